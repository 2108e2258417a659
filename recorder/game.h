#pragma once
// What Kelbo relies on from the game: its folder, executable and data folder.

#include "base/failure.h"

#include <QString>

namespace kelbo {

constexpr const char *kGameExecutable = "stvoyHM.exe";
constexpr const char *kGameDataFolder = "baseEF";
constexpr const char *kScriptFileName = "kelbo.cfg";

// The game executable's path in `gameFolder`, found in any letter case.
QString GameExecutablePath(const QString &gameFolder);

// Whether the game executable exists in `gameFolder`; asked of the file system each time.
bool GameFound(const QString &gameFolder);

// What the user can do when a file in the game folder fails because the game folder is
// not there any more (a disk unmounted, a folder moved), or, where `dataFolderNeeded`,
// because it holds no data folder. Remedy::None when neither is the case.
RemedyAt GameFolderRemedy(const QString &gameFolder, bool dataFolderNeeded);

// The warning when a folder has no game: the folder stands after an empty line.
QString GameNotFoundMessage(const QString &gameFolder);

// The warning when enable on start finds no game in the saved folder, or no key: says
// which of the two is missing.
QString EnableOnStartRefusedMessage(const QString &gameFolder, bool gameFound, bool keyGiven);

// The longest key name the window takes: the game's own names (F12, MOUSE4, KP_ENTER,
// MWHEELDOWN) are far shorter.
constexpr int kMaxKeyLength = 31;

// A key is given when the text, trimmed of codes 0 to 32, is not empty.
bool KeyGiven(const QString &keyText);

} // namespace kelbo
