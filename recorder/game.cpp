/*
 * Finds the game's executable and data folder inside a chosen folder, matching names in any letter
 * case, and builds the warnings shown when the game or key is missing. GameFolderRemedy checks the
 * folder itself before its data folder, so a folder that has gone is reported as gone, not as
 * lacking data.
 */
#include "recorder/game.h"

#include "base/fileio.h"
#include "recorder/scripttext.h"

#include <QDir>
#include <QFileInfo>

namespace kelbo {

QString GameExecutablePath(const QString &gameFolder)
{
    // When no entry matches in any case, FindEntryAnyCase returns the exactly joined path, so
    // GameFound then reports false.
    return FindEntryAnyCase(gameFolder, QString::fromLatin1(kGameExecutable));
}

bool GameFound(const QString &gameFolder)
{
    return EntryExists(GameExecutablePath(gameFolder));
}

RemedyAt GameFolderRemedy(const QString &gameFolder, bool dataFolderNeeded)
{
    const QString shown = QDir::toNativeSeparators(gameFolder);
    if (gameFolder.isEmpty() || !QFileInfo(gameFolder).isDir())
        return {Remedy::GameFolderGone, shown};
    if (dataFolderNeeded && !QFileInfo(FindEntryAnyCase(gameFolder, QString::fromLatin1(kGameDataFolder))).isDir())
        return {Remedy::NoDataFolder, shown};
    return {};
}

QString GameNotFoundMessage(const QString &gameFolder)
{
    return QStringLiteral("Star Trek Voyager: Elite Force not found at:\n\n") +
           QDir::toNativeSeparators(gameFolder);
}

QString EnableOnStartRefusedMessage(const QString &gameFolder, bool gameFound, bool keyGiven)
{
    QString text = QStringLiteral("Recording was not enabled on program start.");
    if (!gameFound)
        text += QStringLiteral("\n\n") + GameNotFoundMessage(gameFolder);
    if (!keyGiven)
        text += QStringLiteral("\n\nNo key for recording is entered. Enter the key you bound in the game.");
    return text;
}

bool KeyGiven(const QString &keyText)
{
    // A key of only spaces or control codes counts as not given; ActiveScript trims the key the
    // same way before writing it into the bind line.
    return !TrimControls(keyText).isEmpty();
}

} // namespace kelbo
