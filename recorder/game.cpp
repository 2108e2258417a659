#include "recorder/game.h"

#include "recorder/fileio.h"

namespace kelbo {

QString GameExecutablePath(const QString &gameFolder)
{
    return FindEntryAnyCase(gameFolder, QString::fromLatin1(kGameExecutable));
}

bool GameFound(const QString &gameFolder)
{
    return EntryExists(GameExecutablePath(gameFolder));
}

bool KeyGiven(const QString &keyText)
{
    return !TrimControls(keyText).isEmpty();
}

} // namespace kelbo
