#include "recorder/script.h"

#include "recorder/fileio.h"
#include "recorder/game.h"

#include <QStringList>

namespace kelbo {

namespace {

constexpr const char *kScriptHeader = "// Kelbo recording script";
constexpr const char *kLineEnd = "\r\n";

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

QChar KeyCharacterBreakingBind(const QString &key)
{
    for (const QChar c : key) {
        if (c == u'"' || c == u';')
            return c;
    }
    return {};
}

QString KeyRefusedMessage(QChar character)
{
    const QString name = character == u'"' ? QStringLiteral("double quote") : QStringLiteral("semicolon");
    return QStringLiteral("The key for recording cannot contain the character %1 (%2): the game's "
                          "script would break at it.")
        .arg(character)
        .arg(name);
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
    WriteFileAtomically(ScriptLocation(gameFolder), content);
}

} // namespace kelbo
