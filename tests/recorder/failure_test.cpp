// What a failed file operation tells the user: the message as it always was, the file it
// concerns and what to do, from the composition alone and from real failures on disk.

#include "base/failure.h"

#include "base/ioerror.h"
#include "recorder/script.h"
#include "recorder/settings.h"
#include "tests/base/testfiles.h"

#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

// The expected lines show the message with a period appended, then the file, then the remedy line.
// A missing remedy drops the third line, and a missing file drops the second as well. FailureText
// is those lines joined by newlines.
TEST(FailureLines, MessageThenFileThenRemedy)
{
    struct Case {
        const char *Name;
        FailureReport Report;
        QStringList Lines;
    };
    // A report is {message, file, RemedyAt{kind, path}}. The remedy's path can differ from the
    // file: the folder that holds it, the game folder, or a file that blocks the path.
    // DamagedSettings carries no path.
    const Case cases[] = {
        {"read-only folder", {"File access denied", "/g/baseEF/kelbo.cfg", {Remedy::WriteAccessToFolder, "/g/baseEF"}},
         {"File access denied.", "/g/baseEF/kelbo.cfg", "Kelbo needs write access to the folder /g/baseEF."}},
        {"read-only file", {"File access denied", "/k/Kelbo.ini", {Remedy::WriteAccessToFile, "/k/Kelbo.ini"}},
         {"File access denied.", "/k/Kelbo.ini", "This file is read-only: allow writing to it."}},
        {"disk full", {"Disk full", "/g/baseEF/kelbo.cfg", {Remedy::FreeSpace, "/g/baseEF"}},
         {"Disk full.", "/g/baseEF/kelbo.cfg", "Free some space on the disk that holds /g/baseEF."}},
        {"read-only disk", {"File access denied", "/m/EF/baseEF/kelbo.cfg", {Remedy::ReadOnlyDisk, "/m/EF/baseEF"}},
         {"File access denied.", "/m/EF/baseEF/kelbo.cfg",
          "The disk that holds /m/EF/baseEF is read-only: mount it for writing, or use a folder on another disk."}},
        {"a folder where the file goes", {"File access denied", "/g/baseEF/kelbo.cfg", {Remedy::FolderInTheWay, "/g/baseEF/kelbo.cfg"}},
         {"File access denied.", "/g/baseEF/kelbo.cfg", "This is a folder, not a file: rename or remove the folder."}},
        {"a file where a folder goes", {"Invalid filename", "/c/kelbo/Kelbo.ini", {Remedy::FileInTheWay, "/c/kelbo"}},
         {"Invalid filename.", "/c/kelbo/Kelbo.ini", "/c/kelbo is a file, not a folder: rename or remove that file."}},
        {"game folder gone", {"Invalid filename", "/m/EF/baseEF/kelbo.cfg", {Remedy::GameFolderGone, "/m/EF"}},
         {"Invalid filename.", "/m/EF/baseEF/kelbo.cfg",
          "The game folder /m/EF is not there any more: reconnect its disk, or choose the game folder again."}},
        {"no data folder", {"Invalid filename", "/g/baseEF/kelbo.cfg", {Remedy::NoDataFolder, "/g"}},
         {"Invalid filename.", "/g/baseEF/kelbo.cfg",
          "The game folder /g has no baseEF folder: choose the folder the game is installed in."}},
        {"short settings", {"Read beyond end of file", "/k/Kelbo.ini", {Remedy::DamagedSettings, {}}},
         {"Read beyond end of file.", "/k/Kelbo.ini",
          "The file is shorter than Kelbo's settings, so it is damaged: the next save replaces it with the "
          "settings shown in the window."}},
        {"unreadable folder", {"File access denied", "/g/mods", {Remedy::ReadAccessToFolder, "/g/mods"}},
         {"File access denied.", "/g/mods", "Kelbo needs read access to the folder /g/mods."}},
        // A number without a message of its own: the file, and nothing guessed.
        {"no remedy", {"I/O error 5", "/g/baseEF/kelbo.cfg", {}}, {"I/O error 5.", "/g/baseEF/kelbo.cfg"}},
        // Not a file failure: the message alone, as it always was.
        {"no file", {"Range check error", {}, {}}, {"Range check error."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FailureLines(c.Report), c.Lines);
        EXPECT_EQ(FailureText(c.Report), c.Lines.join(QLatin1Char('\n')));
        // Ties an empty remedy line to Remedy::None in both directions, so each kind listed here
        // must produce text.
        EXPECT_EQ(RemedyLine(c.Report.remedy).isEmpty(), c.Report.remedy.remedy == Remedy::None);
    }
}

// Real failures of the settings file and the script, each as the user meets it.
class FailureOnDisk : public ::testing::Test {
protected:
    // Each test starts in a fresh temporary folder holding EF/baseEF, which is where the script is
    // expected to go.
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        game_ = temp_.filePath(QStringLiteral("EF"));
        test::MakeFolder(game_ + QStringLiteral("/baseEF"));
    }

    // What the operation threw; fails the test when it did not throw.
    static FailureReport Failure(const std::function<void()> &operation)
    {
        // Only ReportedError is caught; any other exception escapes and gtest reports it as a
        // failure of the test.
        try {
            operation();
        } catch (const ReportedError &error) {
            return error.Report();
        }
        // A non-fatal failure, so the default report returned below also makes the caller's
        // comparisons fail and show what was expected.
        ADD_FAILURE() << "the operation did not fail";
        return {};
    }

    QTemporaryDir temp_;
    QString game_;
};

TEST_F(FailureOnDisk, EachFailureNamesItsFileAndWhatToDo)
{
    const QString script = game_ + QStringLiteral("/baseEF/kelbo.cfg");
    const QString settings = temp_.filePath(QStringLiteral("Kelbo.ini"));
    // Writes the script for game_; the expected file for these cases is baseEF/kelbo.cfg inside
    // it.
    const auto writeScript = [this] { WriteScriptFile(game_, IdleScript()); };
    struct Case {
        const char *Name;
        std::function<void()> Break;
        std::function<void()> Operation;
        const char *Message;
        QString File;
        RemedyAt Expected;
    };
    // The remedy names where the user must act, not always the file. For both game-folder cases it
    // is game_, FileInTheWay names the blocking file kelbo, and MissingFolder names the first
    // missing folder a rather than a/b.
    const Case cases[] = {
        {"the game folder went (an unmounted disk)",
         [&] { ASSERT_TRUE(QDir(game_).removeRecursively()); }, writeScript,
         "Invalid filename", script, {Remedy::GameFolderGone, game_}},
        {"the game folder has no baseEF",
         [&] { ASSERT_TRUE(QDir(game_ + QStringLiteral("/baseEF")).removeRecursively()); }, writeScript,
         "Invalid filename", script, {Remedy::NoDataFolder, game_}},
        {"the script became a folder", [&] { test::MakeFolder(script); }, writeScript,
         "File access denied", script, {Remedy::FolderInTheWay, script}},
        {"the settings file became a folder, at load", [&] { test::MakeFolder(settings); },
         [&] { SettingsRecord record{}; ReadSettingsFile(settings, record); },
         "File access denied", settings, {Remedy::FolderInTheWay, settings}},
        {"the settings file became a folder, at save", [&] { test::MakeFolder(settings); },
         [&] { WriteSettingsFile(settings, SettingsRecord{}); },
         "File access denied", settings, {Remedy::FolderInTheWay, settings}},
        {"a short settings file", [&] { test::WriteBytes(settings, QByteArray(100, '\0')); },
         [&] { SettingsRecord record{}; ReadSettingsFile(settings, record); },
         "Read beyond end of file", settings, {Remedy::DamagedSettings, {}}},
        {"a file where the settings' folder goes",
         [&] { test::WriteBytes(temp_.filePath(QStringLiteral("kelbo")), "x"); },
         [&] { WriteSettingsFile(temp_.filePath(QStringLiteral("kelbo/Kelbo.ini")), SettingsRecord{}); },
         "Invalid filename", temp_.filePath(QStringLiteral("kelbo/Kelbo.ini")),
         {Remedy::FileInTheWay, temp_.filePath(QStringLiteral("kelbo"))}},
        {"a missing folder on the way",
         [] {}, [&] { WriteSettingsFile(temp_.filePath(QStringLiteral("a/b/Kelbo.ini")), SettingsRecord{}); },
         "Invalid filename", temp_.filePath(QStringLiteral("a/b/Kelbo.ini")),
         {Remedy::MissingFolder, temp_.filePath(QStringLiteral("a"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // An ASSERT inside Break only returns from its lambda; this stops the test instead of
        // running the operation on a disk that was not broken.
        ASSERT_NO_FATAL_FAILURE(c.Break());
        const FailureReport failure = Failure(c.Operation);
        EXPECT_EQ(failure.message, QString::fromLatin1(c.Message));
        EXPECT_EQ(failure.file, c.File);
        // RemedyText is streamed so a mismatch prints readable remedy text as well as the compared
        // values.
        EXPECT_EQ(failure.remedy, c.Expected) << RemedyText(failure.remedy).toStdString();
        // Put back for the next case.
        QDir(temp_.path()).removeRecursively();
        // removeRecursively also deleted the temporary folder itself; isValid reports only that it
        // was created, and MakeFolder is relied on to recreate the whole path.
        ASSERT_TRUE(temp_.isValid());
        test::MakeFolder(game_ + QStringLiteral("/baseEF"));
    }
}

TEST_F(FailureOnDisk, WithoutWriteAccessNamesTheFolderOrTheFile)
{
    // Where permissions are not enforced, the mode changes below would not make writes fail, so
    // the checks could not hold.
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    const QString data = game_ + QStringLiteral("/baseEF");
    const QString script = data + QStringLiteral("/kelbo.cfg");

    // A read-only data folder without the script: the folder needs write access.
    test::SetMode(data, 0555);
    // Mode 0555 lets the folder be read but not written, so creating the script inside it is
    // refused, and the remedy points at the folder.
    FailureReport failure = Failure([this] { WriteScriptFile(game_, IdleScript()); });
    EXPECT_EQ(failure.message, QStringLiteral("File access denied"));
    EXPECT_EQ(failure.file, script);
    EXPECT_EQ(failure.remedy, (RemedyAt{Remedy::WriteAccessToFolder, data}));

    // A read-only script in a writable folder: the file itself.
    test::SetMode(data, 0755);
    // The script is created first so that the file exists; setting 0444 on it then leaves only the
    // file read-only inside a folder that can still be written.
    test::WriteBytes(script, "old");
    test::SetMode(script, 0444);
    failure = Failure([this] { WriteScriptFile(game_, IdleScript()); });
    EXPECT_EQ(failure.message, QStringLiteral("File access denied"));
    EXPECT_EQ(failure.remedy, (RemedyAt{Remedy::WriteAccessToFile, script}));

    // A settings file that may only be read is refused at load, which opens it for both.
    failure = Failure([&] { SettingsRecord record{}; ReadSettingsFile(script, record); });
    // The load opens the file for both reading and writing, so a file that may only be read asks
    // for read and write access rather than write access alone.
    EXPECT_EQ(failure.remedy, (RemedyAt{Remedy::ReadWriteAccessToFile, script}));
}

// ENOSPC, EDQUOT and EROFS point at the folder that holds the file. ENOENT depends on the use: a
// move names the file as gone, and listing a folder names the path given as the missing folder.
// EMFILE maps to the empty RemedyAt.
TEST(FailureRemedy, FromTheSystemsErrorNumber)
{
    QTemporaryDir temp;
    const QString folder = temp.path();
    // The file sits directly in the temporary folder, so its folder is the one the folder-pointing
    // remedies expect.
    const QString file = temp.filePath(QStringLiteral("kelbo.cfg"));
    struct Case {
        const char *Name;
        int Err;
        FileUse Use;
        RemedyAt Expected;
    };
    const Case cases[] = {
        {"a full disk", ENOSPC, FileUse::Write, {Remedy::FreeSpace, folder}},
        {"a quota", EDQUOT, FileUse::Write, {Remedy::FreeSpace, folder}},
        {"a disk mounted read-only", EROFS, FileUse::Write, {Remedy::ReadOnlyDisk, folder}},
        {"a renamed file that went", ENOENT, FileUse::Move, {Remedy::FileGone, file}},
        {"a folder listed that went", ENOENT, FileUse::ListFolder, {Remedy::MissingFolder, file}},
        // Nothing to tell the user beyond the message.
        {"too many open files", EMFILE, FileUse::Write, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RemedyFromErrno(c.Err, file, c.Use), c.Expected);
    }
}

} // namespace
} // namespace kelbo
