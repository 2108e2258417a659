/*
 * Tests the recording script texts and how they are written. ActiveScript and IdleScript are
 * compared byte for byte with fixed copies that have CR LF line ends. ScriptLocation is checked
 * for finding the data folder whatever its letter case. WriteScriptFile is checked for replacing
 * the script in place and for the messages it throws when the data folder is missing, a folder
 * stands where the file should be, or the file or folder has no write access. Every write test
 * also checks that no extra file is left beside the script.
 */
#include "recorder/script.h"

#include "base/ioerror.h"
#include "tests/base/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::FolderEntries;
using test::ReadBytes;
using test::WriteBytes;

// The active script expected for key F12 and the demo name below, with each line ending in CR LF.
// The last line binds the key to stop recording and then to bind itself back to exec kelbo.cfg.
const QByteArray kActiveF12 =
    "// Kelbo recording script\r\n"
    " echo ^1[^4Ke^3lbo ^1START ^1RECORDING]\r\n"
    "sv_fps 60\r\n"
    "g_syncronousclients 1\r\n"
    "record ctf_13-12-2026_14`05`09\r\n"
    "g_syncronousclients 0\r\n"
    "bind F12 \"stoprecord ;ECHO ^1[^4Ke^3lbo ^1STOPPED ^1RECORDING]; bind F12 exec kelbo.cfg\"\r\n";

// The idle script holds only a message and a sound and has no record command, so pressing the key
// while it is in place records nothing.
const QByteArray kIdle =
    "// Kelbo recording script\r\n"
    " echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]\r\n"
    "play sound\\ambience\\scavenger\\redalert.mp3\r\n";

// Splits on LF only, so each line keeps its trailing CR. For example, "a\r\nb\r\n" gives "a\r" and
// "b\r" once the empty piece after the final LF is dropped.
QList<QByteArray> Lines(const QByteArray &script)
{
    QList<QByteArray> lines = script.split('\n');
    lines.removeLast(); // after the last line end
    return lines;
}

TEST(RecordingScript, ActiveScriptByteForByte)
{
    const QString name = QStringLiteral("ctf_13-12-2026_14`05`09");
    struct Case {
        const char *name;
        QString key;
    };
    // The key is trimmed before it is used: a leading space, a tab and a trailing space all give
    // the same bytes as plain F12.
    const Case cases[] = {
        {"key as typed", QStringLiteral("F12")},
        {"leading space", QStringLiteral(" F12")},
        {"tab and trailing space", QStringLiteral("\tF12 ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActiveScript(name, c.key), kActiveF12) << " case: " << c.name;

    // The script has seven lines, and the bind line holds exactly two quotes, so all the nested
    // commands sit inside one quoted argument.
    const QList<QByteArray> lines = Lines(kActiveF12);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[6].count('"'), 2);
}

TEST(RecordingScript, ActiveScriptNameLine)
{
    struct Case {
        const char *name;
        QString demoName;
        QByteArray line5;
    };
    // An empty name still gives the record line with its trailing space. A non-ASCII character is
    // written as one Latin-1 byte (é as 0xE9), not as two UTF-8 bytes.
    const Case cases[] = {
        {"empty name", QString(), "record \r"},
        {"8-bit text", QStringLiteral("d\u00e9mo"), "record d\xe9mo\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> lines = Lines(ActiveScript(c.demoName, QStringLiteral("F1")));
        ASSERT_EQ(lines.size(), 7);
        // Index 4 is the record line, and the CR stays on it because Lines splits on LF.
        EXPECT_EQ(lines[4], c.line5);
    }
}

TEST(RecordingScript, IdleScriptByteForByte)
{
    EXPECT_EQ(IdleScript(), kIdle);
}

TEST(RecordingScript, LocationFindsTheDataFolderInAnyCase)
{
    QTemporaryDir dir;
    const QString lower = dir.filePath(QStringLiteral("lower"));
    const QString upper = dir.filePath(QStringLiteral("upper"));
    // Two game folders, one with the data folder in mixed case and one in upper case.
    test::MakeFolder(lower + QStringLiteral("/baseEF"));
    test::MakeFolder(upper + QStringLiteral("/BASEEF"));
    // The returned path keeps the data folder's name exactly as it is found on disk.
    EXPECT_EQ(ScriptLocation(lower), lower + QStringLiteral("/baseEF/kelbo.cfg"));
    EXPECT_EQ(ScriptLocation(upper), upper + QStringLiteral("/BASEEF/kelbo.cfg"));
    // Where there is no data folder, the path is built with the spelling baseEF.
    EXPECT_EQ(ScriptLocation(dir.filePath(QStringLiteral("none"))),
              dir.filePath(QStringLiteral("none/baseEF/kelbo.cfg")));
}

TEST(RecordingScript, WriteReplacesTheScript)
{
    QTemporaryDir dir;
    // The data folder is named in yet another case, so WriteScriptFile must find the existing
    // folder rather than build a path of its own.
    const QString data = dir.filePath(QStringLiteral("BaseEf"));
    test::MakeFolder(data);
    const QString script = data + QStringLiteral("/kelbo.cfg");
    WriteBytes(script, kActiveF12);

    // WriteScriptFile is given the game folder, not the data folder, and the old active script
    // must be replaced.
    WriteScriptFile(dir.path(), IdleScript());
    EXPECT_EQ(ReadBytes(script), kIdle);
    // Only kelbo.cfg remains, so neither a temporary file nor a backup is left behind.
    EXPECT_EQ(FolderEntries(data), QStringList{QStringLiteral("kelbo.cfg")});
}

TEST(RecordingScript, GameFolderWithoutDataFolderIsInvalidFilename)
{
    QTemporaryDir dir;
    // A game folder that holds the executable but no data folder.
    test::MakeFolder(dir.filePath(QStringLiteral("game")));
    WriteBytes(dir.filePath(QStringLiteral("game/stvoyHM.exe")), "");
    // A game folder without baseEF and a folder that does not exist at all must both give the same
    // message.
    const QString cases[] = {dir.filePath(QStringLiteral("game")),
                             dir.filePath(QStringLiteral("nowhere"))};
    for (const QString &folder : cases) {
        try {
            WriteScriptFile(folder, IdleScript());
            ADD_FAILURE() << "no failure for " << folder.toStdString();
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Invalid filename")) << folder.toStdString();
        }
    }
    // The failed writes created neither a data folder nor a script.
    EXPECT_EQ(FolderEntries(dir.filePath(QStringLiteral("game"))),
              QStringList{QStringLiteral("stvoyHM.exe")});
}

TEST(RecordingScript, FolderInPlaceOfTheScriptIsAccessDenied)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("baseEF"));
    // A folder named kelbo.cfg stands where the script should be.
    test::MakeFolder(data + QStringLiteral("/kelbo.cfg"));
    try {
        WriteScriptFile(dir.path(), kIdle);
        ADD_FAILURE() << "a folder was taken for the script";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
    }
    // The folder stays where it was and nothing else appears beside it.
    EXPECT_EQ(FolderEntries(data), QStringList{QStringLiteral("kelbo.cfg")});
}

TEST(RecordingScript, ScriptOrDataFolderWithoutWriteAccessIsAccessDeniedOrWrittenInPlace)
{
    // Where the system does not enforce permissions, the modes below would stop no write, so the
    // test is skipped.
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("baseEF"));
    test::MakeFolder(data);
    const QString script = data + QStringLiteral("/kelbo.cfg");

    struct Case {
        const char *name;
        unsigned scriptMode;
        unsigned dataMode;
        bool written;
    };
    // The modes are octal permission bits. A write succeeds only when the script itself is
    // writable, whatever the data folder allows, so the file is written in place and not made anew
    // in baseEF.
    const Case cases[] = {
        {"read-only kelbo.cfg", 0444, 0755, false},
        {"read-only kelbo.cfg in a read-only baseEF", 0444, 0555, false},
        // A game installed read-only with a script the player may write.
        {"writable kelbo.cfg in a read-only baseEF", 0644, 0555, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the idle script, so the final check knows which bytes a failed
        // write must leave untouched.
        WriteBytes(script, kIdle);
        test::SetMode(script, c.scriptMode);
        test::SetMode(data, c.dataMode);
        try {
            WriteScriptFile(dir.path(), kActiveF12);
            EXPECT_TRUE(c.written) << "no failure";
        } catch (const EInOutError &error) {
            EXPECT_FALSE(c.written) << error.Message().toStdString();
            EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
        }
        // Write access is restored before reading, so the next case can write and the temporary
        // folder can be removed.
        test::SetMode(data, 0755);
        test::SetMode(script, 0644);
        EXPECT_EQ(ReadBytes(script), c.written ? kActiveF12 : kIdle);
        EXPECT_EQ(FolderEntries(data), QStringList{QStringLiteral("kelbo.cfg")});
    }
}

} // namespace
} // namespace kelbo
