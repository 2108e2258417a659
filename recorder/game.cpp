#include "recorder/game.h"

#include "recorder/fileio.h"

#include <QDir>

namespace kelbo {

QString GameExecutablePath(const QString &gameFolder)
{
    return FindEntryAnyCase(gameFolder, QString::fromLatin1(kGameExecutable));
}

bool GameFound(const QString &gameFolder)
{
    return EntryExists(GameExecutablePath(gameFolder));
}

QString GameNotFoundMessage(const QString &gameFolder)
{
    return QStringLiteral("Star Trek Voyager: Elite Force not found at:\n\n") +
           QDir::toNativeSeparators(gameFolder);
}

QString EnableOnStartRefusedMessage(const QString &gameFolder)
{
    return QStringLiteral("Recording was not enabled on program start.\n\n") +
           GameNotFoundMessage(gameFolder);
}

bool KeyGiven(const QString &keyText)
{
    return !TrimControls(keyText).isEmpty();
}

} // namespace kelbo
