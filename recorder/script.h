#pragma once
// The console script the game runs when the player presses the bound key.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kelbo {

// Where the script lives: the game folder, its data folder (any letter case), kelbo.cfg.
QString ScriptLocation(const QString &gameFolder);

// The seven lines that start a recording under `demoName` and rebind `key` (trimmed
// of codes 0 to 32) to stop it; every line ends with CR LF.
QByteArray ActiveScript(const QString &demoName, const QString &key);

// The first character of `key`, as the bind line writes it (trimmed of codes 0 to 32),
// that would break the line, or none: a double quote ends the line's command text, a ";"
// splits it into two commands, a space (or another code up to 32) ends the key's name,
// and a character beyond Latin-1 does not reach the 8-bit script.
std::optional<char32_t> KeyCharacterBreakingBind(const QString &key);

// The warning when Enable refuses a key holding such a character; it names the character.
QString KeyRefusedMessage(char32_t character);

// The three lines that only say the recorder is not running.
QByteArray IdleScript();

// Writes a script to the location of `gameFolder` in one step. A folder without its
// data folder fails with "Invalid filename", a script without write access with
// "File access denied". Throws EInOutError.
void WriteScriptFile(const QString &gameFolder, const QByteArray &content);

} // namespace kelbo
