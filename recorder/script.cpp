#include "recorder/script.h"

#include "base/fileio.h"
#include "recorder/scripttext.h"
#include "base/ioerror.h"
#include "recorder/game.h"

#include <QStringList>

namespace kelbo {

namespace {

constexpr const char *kScriptHeader = "// Kelbo recording script";
constexpr const char *kLineEnd = "\r\n";
// The game's console splits a line into words at these codes, as it does at a space.
constexpr char32_t kLastSpaceCode = 32;

QByteArray ScriptText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += ToAnsi(line) + kLineEnd;
    return text;
}

} // namespace

QString ScriptLocation(const QString &gameFolder)
{
    const QString dataFolder = FindEntryAnyCase(gameFolder, QString::fromLatin1(kGameDataFolder));
    return JoinPath(dataFolder, QString::fromLatin1(kScriptFileName));
}

QByteArray ActiveScript(const QString &demoName, const QString &key)
{
    const QString k = TrimControls(key);
    return ScriptText({
        QString::fromLatin1(kScriptHeader),
        QStringLiteral(" echo ^1[^4Ke^3lbo ^1START ^1RECORDING]"),
        QStringLiteral("sv_fps 60"),
        QStringLiteral("g_syncronousclients 1"),
        QStringLiteral("record ") + demoName,
        QStringLiteral("g_syncronousclients 0"),
        QStringLiteral("bind ") + k +
            QStringLiteral(" \"stoprecord ;ECHO ^1[^4Ke^3lbo ^1STOPPED ^1RECORDING]; bind ") + k +
            QStringLiteral(" exec kelbo.cfg\""),
    });
}

std::optional<char32_t> KeyCharacterBreakingBind(const QString &key)
{
    for (const char32_t c : TrimControls(key).toUcs4()) {
        if (c == U'"' || c == U';' || c <= kLastSpaceCode || !AnsiCarries(c))
            return c;
    }
    return std::nullopt;
}

QString KeyRefusedMessage(char32_t character)
{
    const QString code = QStringLiteral("U+") + QString::number(character, 16).toUpper().rightJustified(4, u'0');
    QString what;
    QString why = QStringLiteral("the game's script would break at it.");
    if (character == U'"') {
        what = QStringLiteral("the character \" (double quote)");
    } else if (character == U';') {
        what = QStringLiteral("the character ; (semicolon)");
    } else if (character == U' ') {
        what = QStringLiteral("a space");
    } else if (character <= kLastSpaceCode) {
        what = QStringLiteral("the control character ") + code;
    } else {
        what = QStringLiteral("the character %1 (%2)").arg(QString::fromUcs4(&character, 1), code);
        why = QStringLiteral("the game's script is 8-bit text and cannot carry it.");
    }
    return QStringLiteral("The key for recording cannot contain %1: %2").arg(what, why);
}

QByteArray IdleScript()
{
    return ScriptText({
        QString::fromLatin1(kScriptHeader),
        QStringLiteral(" echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]"),
        // The game's own path syntax, not a path of this system.
        QStringLiteral("play sound\\ambience\\scavenger\\redalert.mp3"),
    });
}

void WriteScriptFile(const QString &gameFolder, const QByteArray &content)
{
    // Replaced in one step, so a key press in the game never runs half a script. A game
    // folder without its data folder fails creating the temporary file there, with
    // "Invalid filename"; the data folder is never created.
    try {
        WriteFileAtomically(ScriptLocation(gameFolder), content);
    } catch (EInOutError &error) {
        // Said in the game's terms: the folder the user chose, not a path below it.
        if (const RemedyAt remedy = GameFolderRemedy(gameFolder, true); remedy.remedy != Remedy::None)
            error.SetRemedy(remedy);
        throw;
    }
}

} // namespace kelbo
