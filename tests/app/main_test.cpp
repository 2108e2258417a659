// The main window as a user meets it: start-up with and without settings, the folder
// choice, Enable and Disable, the recording script on disk and program end.

#include "tests/app/main_fixture.h"

#include "browser/viewer.h"
#include "dialogs/artwork.h"
#include "dialogs/frmCenter.h"

#include <QIcon>
#include <QScopeGuard>
#include <algorithm>
#include <functional>

namespace {

using namespace kelbo::test;

// With no settings file, no folder or key is known, so Enable, Show Demos and the Enable on start
// box are unavailable while the naming options show their defaults.
TEST_F(MainWindowTest, StartsWithDefaultsWithoutASettingsFile)
{
    // The example name depends on the clock, so it is composed just before and just after start-up
    // and the window's text must equal one of the two; a minute rolling over during start-up is
    // covered that way.
    const auto formats = kelbo::RegionalFormats::FromLocale(QLocale::system());
    const QString before = kelbo::ComposeDemoName({}, formats);
    Start();
    const QString after = kelbo::ComposeDemoName({}, formats);

    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Kelbo Demo Recorder 1.4 - By Harrowell"));
    // 376 is the collapsed layout's height, frame included.
    EXPECT_EQ(frmMain->OuterHeight(), 376);
    EXPECT_EQ(frmMain->width(), 578);
    EXPECT_TRUE(frmMain->txtSTVloc->text().isEmpty());
    EXPECT_TRUE(frmMain->txtPrefix->text().isEmpty());
    EXPECT_FALSE(frmMain->cbPrefix->isChecked());
    EXPECT_TRUE(frmMain->cbDate->isChecked());
    EXPECT_TRUE(frmMain->cbTime->isChecked());
    EXPECT_TRUE(frmMain->txtBoundKey->text().isEmpty());
    EXPECT_TRUE(frmMain->cbEnableOnStart->isHidden());
    EXPECT_FALSE(frmMain->cbEnableOnStart->isChecked());
    EXPECT_TRUE(frmMain->imgRun->isHidden());
    EXPECT_TRUE(frmMain->imgDemos->isHidden());
    EXPECT_FALSE(frmMain->cmdOK->isEnabled());
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_TRUE(frmMain->txtExample->text() == before || frmMain->txtExample->text() == after)
        << frmMain->txtExample->text().toStdString();
    EXPECT_FALSE(frmMain->txtExample->text().isEmpty());
    // 80 is the quality used when nothing was loaded; a damaged file leaves it at 0 instead.
    EXPECT_EQ(frmMain->Settings.JpgQualitySetting, 80);
    EXPECT_TRUE(frmMain->imgSmall->isVisible());
    EXPECT_FALSE(frmMain->imgBig->isVisible());
    EXPECT_FALSE(QFile::exists(settingsPath_)) << "no file is created at start";
}

// A saved game folder and key are enough to make every command available; quality 55 proves the
// saved value is read rather than the default kept.
TEST_F(MainWindowTest, SettingsWithGameAndKeyMakeCommandsAvailable)
{
    WriteSettings(game_, QStringLiteral("F12"), false, 55);
    Start();
    EXPECT_EQ(frmMain->txtSTVloc->text(), game_);
    EXPECT_EQ(frmMain->txtBoundKey->text(), QStringLiteral("F12"));
    EXPECT_TRUE(frmMain->cbPrefix->isChecked());
    EXPECT_TRUE(frmMain->imgRun->isVisible());
    EXPECT_TRUE(frmMain->imgDemos->isVisible());
    EXPECT_TRUE(frmMain->cmdOK->isEnabled());
    EXPECT_TRUE(frmMain->cbEnableOnStart->isVisible());
    EXPECT_EQ(frmMain->Settings.JpgQualitySetting, 55);
    // WriteSettings stores the prefix ctf with UsePrefix set, so the example starts with it and
    // its separator.
    EXPECT_TRUE(frmMain->txtExample->text().startsWith(QStringLiteral("ctf_")));
}

TEST_F(MainWindowTest, EnableOnStartWithTheGameGoneWarnsAndLeavesTheSettingsEditable)
{
    // The saved folder has gone since the last run (a moved Wine prefix); its old
    // script goes with it.
    WriteSettings(game_, QStringLiteral("F12"), true);
    // The script is placed before the folder moves, so it travels with the folder.
    WriteBytes(Script(), "left from the last run");
    const QString moved = temp_.filePath(QStringLiteral("EF-moved"));
    ASSERT_TRUE(QDir().rename(game_, moved));
    // Answers the warning the failed enabling raises during Start.
    ModalAnswer warning(QStringLiteral("OK"));
    Start();
    ASSERT_TRUE(warning.Seen().shown);
    EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
    EXPECT_EQ(warning.Seen().text, QStringLiteral("Recording was not enabled on program start.\n\n"
                                                  "Star Trek Voyager: Elite Force not found at:\n\n") +
                                       game_);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());
    // The Run image still shows the Enable picture, not the Disable one.
    EXPECT_EQ(frmMain->imgRun->Picture().toImage(), frmMain->imgEnable->Picture().toImage());

    // Ending the program saves; the saved record must keep the user's choice and the vanished path
    // unchanged.
    forms_.reset();
    const kelbo::SettingsRecord saved = ReadSettings();
    EXPECT_EQ(saved.EnableOnStart, 1) << "the user's choice is kept";
    EXPECT_EQ(kelbo::ShortStringText(saved.STVloc), game_);
    EXPECT_FALSE(QFileInfo::exists(game_)) << "nothing was made where the folder was";
    // The old script in the moved folder is neither rewritten nor removed.
    EXPECT_EQ(ReadBytes(moved + QStringLiteral("/baseEF/kelbo.cfg")), "left from the last run");
}

TEST_F(MainWindowTest, ShortSettingsFileIsReportedAndCreationStops)
{
    // 100 bytes is shorter than the 528-byte record the program reads.
    WriteBytes(settingsPath_, QByteArray(100, 'x'));
    ModalAnswer box(QStringLiteral("OK"));
    Start();
    ASSERT_TRUE(box.Seen().shown);
    EXPECT_EQ(box.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
    EXPECT_EQ(box.Seen().text, QStringLiteral("Read beyond end of file.\n") + settingsPath_ +
                                   QStringLiteral("\nThe file is shorter than Kelbo's settings, so it is damaged: the "
                                                  "next save replaces it with the settings shown in the window."));
    EXPECT_EQ(box.Seen().icon, QMessageBox::Critical);
    // Building the window stops at the error, so the title is not set to the full name, the
    // example stays empty and quality is 0 rather than the default 80.
    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Kelbo"));
    EXPECT_TRUE(frmMain->txtExample->text().isEmpty());
    EXPECT_TRUE(frmMain->txtSTVloc->text().isEmpty());
    EXPECT_EQ(frmMain->Settings.JpgQualitySetting, 0);
    EXPECT_EQ(frmMain->OuterHeight(), 376);
    EXPECT_TRUE(frmMain->imgRun->isHidden());
}

TEST_F(MainWindowTest, EnableWritesActiveScriptsAndDisableTheIdleOne)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    frmMain->tmrTimer1->setInterval(50); // the tick itself is what is under test, not its period
    // The Run image acts as the Enable and Disable command.
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);

    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
    EXPECT_EQ(frmMain->imgRun->Picture().toImage(), frmMain->imgDisable->Picture().toImage());
    EXPECT_FALSE(frmMain->grpMain->isEnabled());
    // Enable saves before it starts: the stored key F12 has length 3.
    EXPECT_EQ(ReadSettings().BoundKey.Length, 3);

    // The active script is written by a timer tick, not by the click, so the test waits for it to
    // appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Script()); }));
    const QList<QByteArray> lines = ReadBytes(Script()).split('\n');
    ASSERT_EQ(lines.size(), 8); // seven lines, each ended by CR LF
    EXPECT_EQ(lines[0], "// Kelbo recording script\r");
    // The fifth line records a demo under the composed name, which starts with the saved prefix.
    EXPECT_TRUE(lines[4].startsWith("record ctf_")) << lines[4].toStdString();
    // The chosen key appears by name in both binds of the last line.
    EXPECT_EQ(lines[6], "bind F12 \"stoprecord ;ECHO ^1[^4Ke^3lbo ^1STOPPED ^1RECORDING]; bind F12 "
                        "exec kelbo.cfg\"\r");

    // Disable stops the timer and writes the idle script at once, without waiting for a tick.
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);
}

// Disable straight after Enable, before any tick has run, must leave the idle script and no active
// one written late.
TEST_F(MainWindowTest, EnableThenDisableAtOnceLeavesOnlyTheIdleScript)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);
}

TEST_F(MainWindowTest, EnableFailsWhenTheSettingsCannotBeSaved)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    // A settings path inside a folder that does not exist makes the save on Enable fail.
    TfrmMain::SetSettingsFilePath(temp_.filePath(QStringLiteral("missing/Kelbo.ini")));
    ModalAnswer box(QStringLiteral("OK"));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(box.Seen().shown);
    EXPECT_EQ(box.Seen().text, QStringLiteral("Invalid filename.\n") +
                                   temp_.filePath(QStringLiteral("missing/Kelbo.ini")) +
                                   QStringLiteral("\nThe folder ") + temp_.filePath(QStringLiteral("missing")) +
                                   QStringLiteral(" is not there."));
    // When the save fails, Enable is given up: no timer, and the options stay editable.
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());
    // Restored so program end in TearDown saves to a writable path and raises no unanswered box.
    TfrmMain::SetSettingsFilePath(settingsPath_);
}

TEST_F(MainWindowTest, DisableWithoutDataFolderReportsAndProgramEndReportsAgain)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    // The data folder goes after enabling, so Disable cannot write the idle script there.
    ASSERT_TRUE(QDir(game_ + QStringLiteral("/baseEF")).removeRecursively());
    ModalAnswer box(QStringLiteral("OK"));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(box.Seen().shown);
    // The report names the script's path and says the game folder has no baseEF folder.
    const QString noDataFolder = QStringLiteral("Invalid filename.\n") + Script() + QStringLiteral("\nThe game folder ") +
                                 game_ + QStringLiteral(" has no baseEF folder: choose the folder the game is installed in.");
    EXPECT_EQ(box.Seen().text, noDataFolder);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());

    // Program end reports the same failure and ends all the same.
    ModalAnswer endBox(QStringLiteral("OK"));
    // Destroying the forms runs program end, which tries the idle script again and fails the same
    // way.
    forms_.reset();
    EXPECT_TRUE(endBox.Seen().shown);
    EXPECT_EQ(endBox.Seen().text, noDataFolder);
}

// Disable and program end with a settings file that refuses the save: the key is
// disarmed all the same, before the failure is reported, and no tick arms it again
// while the report is open.
class SaveFailureTest : public MainWindowTest {
protected:
    // Runs one save failure through Disable and then through program end; lockSettings is what
    // makes the settings file refuse the save.
    void ExpectKeyDisarmedThoughTheSaveFails(const std::function<void()> &lockSettings);
};

// Enables, locks the settings file, then disables; afterwards it unlocks, enables again, locks and
// ends the program. Each time the report box is held open for 200 ms while the timer could tick,
// and the script read during that wait must already be the idle one, proving the key was disarmed
// before the report.
void SaveFailureTest::ExpectKeyDisarmedThoughTheSaveFails(const std::function<void()> &lockSettings)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    // At 20 ms, about ten ticks would fall inside the 200 ms the report is held open.
    frmMain->tmrTimer1->setInterval(20);
    // Its ASSERTs leave only the lambda, so each call is wrapped in ASSERT_NO_FATAL_FAILURE to
    // stop the test too.
    const auto enableAndWaitForTheActiveScript = [&] {
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord "); }));
    };
    QByteArray scriptWhileReported;
    const auto reportAfterTicks = [&](QWidget *box) {
        QTest::qWait(200); // ticks would fall in here
        scriptWhileReported = ReadBytes(Script());
        box->close();
    };
    // The saved record, kept to rebuild an unlocked file for the second round.
    const QByteArray unlocked = ReadBytes(settingsPath_);

    ASSERT_NO_FATAL_FAILURE(enableAndWaitForTheActiveScript());
    // Locked only after enabling, so Enable's own save succeeds.
    lockSettings();
    {
        // Scoped so this watcher is gone before the second round raises its own box.
        ModalAnswer box(QString(), reportAfterTicks);
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_TRUE(box.Seen().shown);
        EXPECT_TRUE(box.Seen().text.startsWith(QStringLiteral("File access denied.\n") + settingsPath_))
            << box.Seen().text.toStdString();
    }
    EXPECT_EQ(scriptWhileReported, kIdleScript);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);

    // Undoes either lock: whichever of the read-only file or the folder is there is removed, then
    // the saved bytes are written back.
    QFile::remove(settingsPath_);
    QDir().rmdir(settingsPath_);
    WriteBytes(settingsPath_, unlocked);
    ASSERT_NO_FATAL_FAILURE(enableAndWaitForTheActiveScript());
    lockSettings();
    scriptWhileReported.clear();
    {
        ModalAnswer box(QString(), reportAfterTicks);
        // Program end with the locked file must disarm the key in the same way as Disable.
        forms_.reset();
        ASSERT_TRUE(box.Seen().shown);
        EXPECT_TRUE(box.Seen().text.startsWith(QStringLiteral("File access denied.\n") + settingsPath_))
            << box.Seen().text.toStdString();
    }
    EXPECT_EQ(scriptWhileReported, kIdleScript);
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);
}

TEST_F(SaveFailureTest, ReadOnlySettingsFileStillDisarmsTheKey)
{
    // Mode bits do not stop every user, so the test is skipped where they are not enforced.
    if (!PermissionsEnforced())
        GTEST_SKIP() << kRootSkipReason;
    // 0444 leaves the settings file readable but not writable.
    ExpectKeyDisarmedThoughTheSaveFails([&] { SetMode(settingsPath_, 0444); });
}

TEST_F(SaveFailureTest, SettingsFileThatIsAFolderStillDisarmsTheKey)
{
    // A folder in the settings file's place refuses the save whatever the user's rights, so this
    // case needs no skip.
    ExpectKeyDisarmedThoughTheSaveFails([&] {
        ASSERT_TRUE(QFile::remove(settingsPath_));
        MakeFolder(settingsPath_);
    });
}

// Folders that refuse new files (a game installed by the system, a settings file kept
// beside a program in a folder of the system's) with files in them that may be written.
TEST_F(MainWindowTest, ReadOnlyFoldersWithWritableFilesSaveAndRecordWithoutABox)
{
    if (!PermissionsEnforced())
        GTEST_SKIP() << kRootSkipReason;
    const QString settingsFolder = temp_.filePath(QStringLiteral("program"));
    const QString dataFolder = game_ + QStringLiteral("/baseEF");
    // The settings move into a folder of their own so that folder can be made read-only.
    settingsPath_ = settingsFolder + QStringLiteral("/Kelbo.ini");
    TfrmMain::SetSettingsFilePath(settingsPath_);
    WriteSettings(game_, QStringLiteral("F12"));
    // The script exists beforehand, so only writing into an existing file is needed.
    WriteBytes(Script(), kIdleScript);
    // 0555 lets the folders be read and entered but take no new files.
    SetMode(settingsFolder, 0555);
    SetMode(dataFolder, 0555);
    // Restores write access on any exit, so the scratch folder can still be removed.
    const auto unlock = qScopeGuard([&] {
        SetMode(settingsFolder, 0755);
        SetMode(dataFolder, 0755);
    });

    QStringList boxes;
    // Any window that opens is noted and closed, so an unexpected box fails the check below
    // instead of hanging the test.
    ModalScript answer([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        boxes << (box ? box->text() : w->windowTitle());
        w->close();
    });
    Start();
    frmMain->tmrTimer1->setInterval(20);
    // Typing x after the loaded prefix gives ctfx, proving Enable saved the edited window and not
    // the loaded record.
    QTest::keyClicks(frmMain->txtPrefix, QStringLiteral("x"));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
    EXPECT_EQ(kelbo::ShortStringText(ReadSettings().Prefix), QStringLiteral("ctfx"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord ctfx_"); }));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);
    forms_.reset();
    // No box at all, and each folder holds only its own file: nothing else was created or left
    // behind.
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(QDir(settingsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Kelbo.ini")});
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kelbo.cfg")});
}

// Hidden temporary files that killed runs left beside the settings and the script.
TEST_F(MainWindowTest, EnableAndDisableSweepAwayTheirOwnOldLeftovers)
{
    constexpr qint64 kTwoHours = 2 * 60 * 60;
    constexpr qint64 kMinute = 60;
    const QString dataFolder = game_ + QStringLiteral("/baseEF");
    const QString settingsFolder = QFileInfo(settingsPath_).path();
    // One leftover: its folder, its file name, how old it is made in seconds, and whether Enable
    // and Disable should remove it.
    struct Leftover {
        QString folder;
        const char *name;
        qint64 age;
        bool removed;
    };
    // Only the two-hour-old leftovers named after the settings file and the script are expected to
    // go; the minute-old ones and the leftover named after another file stay.
    const Leftover leftovers[] = {
        {settingsFolder, ".Kelbo.ini.0badf00d.tmp", kTwoHours, true},
        {settingsFolder, ".Kelbo.ini.1badf00d.tmp", kMinute, false},
        {dataFolder, ".kelbo.cfg.2badf00d.tmp", kTwoHours, true},
        {dataFolder, ".kelbo.cfg.3badf00d.tmp", kMinute, false},
        {dataFolder, ".autoexec.cfg.4badf00d.tmp", kTwoHours, false},
    };
    for (const Leftover &l : leftovers) {
        WriteBytes(l.folder + QLatin1Char('/') + QString::fromLatin1(l.name), "cut short");
        // Backdates the file by its age so the program sees it as old.
        MakeOlder(l.folder + QLatin1Char('/') + QString::fromLatin1(l.name), l.age);
    }
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_EQ(ReadBytes(Script()), kIdleScript);
    // SCOPED_TRACE names the leftover in any failure.
    for (const Leftover &l : leftovers) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(QFileInfo::exists(l.folder + QLatin1Char('/') + QString::fromLatin1(l.name)), !l.removed);
    }
}

TEST_F(MainWindowTest, FailingTickReportsOnceWhileItsBoxIsOpen)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    // The data folder goes before Enable, so every tick fails to write the script.
    ASSERT_TRUE(QDir(game_ + QStringLiteral("/baseEF")).removeRecursively());
    frmMain->tmrTimer1->setInterval(20);
    int boxesOpen = 0;
    // While the box is open for 300 ms, about fifteen 20 ms ticks fall due; the handler counts the
    // message boxes then visible.
    ModalAnswer box(QString(), [&](QWidget *w) {
        QTest::qWait(300); // many ticks fall inside the open box
        for (QWidget *top : QApplication::topLevelWidgets())
            boxesOpen += (qobject_cast<QMessageBox *>(top) && top->isVisible()) ? 1 : 0;
        w->close();
    });
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.Seen().shown; }));
    // Exactly one box: ticks failing while the report is open do not stack further reports.
    EXPECT_EQ(boxesOpen, 1);
    EXPECT_TRUE(box.Seen().text.startsWith(QStringLiteral("Invalid filename.\n") + Script() + QLatin1Char('\n')))
        << box.Seen().text.toStdString();
    ModalAnswer endBox(QStringLiteral("OK")); // program end fails the same way
    forms_.reset();
}

TEST_F(MainWindowTest, TimerKeepsTickingWhileAModalWindowIsOpen)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    frmMain->tmrTimer1->setInterval(20);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    bool writtenWhileOpen = false;
    // Waits up to two seconds inside the modal info window for the script to appear, which needs
    // ticks to run under the modal's event loop.
    ModalAnswer info(QString(), [&](QWidget *w) {
        EXPECT_EQ(w, frmInfo);
        writtenWhileOpen = QTest::qWaitFor([&] { return QFile::exists(Script()); }, 2000);
        w->close();
    });
    // Image2 opens the info window.
    QTest::mouseClick(frmMain->Image2, Qt::LeftButton);
    EXPECT_TRUE(info.Seen().shown);
    EXPECT_TRUE(writtenWhileOpen);
}

// A key typed into the field and whether Enable, its button and the Enable on start box should
// then be available.
struct KeyCase {
    const char *name;
    const char *key;
    bool enableAvailable;
};

// A key counts only when it has something besides spaces; a leading space does not make it
// invalid.
TEST_F(MainWindowTest, KeyCheckFollowsEveryChange)
{
    static const KeyCase cases[] = {
        {"a key", "F12", true},
        {"spaces only", "   ", false},
        {"leading space", " F1", true},
        {"empty", "", false},
    };
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first so each case starts from an empty field; keyClicks then types one
        // character at a time, so the check runs on every change.
        frmMain->txtBoundKey->clear();
        QTest::keyClicks(frmMain->txtBoundKey, QString::fromLatin1(c.key));
        EXPECT_EQ(!frmMain->imgRun->isHidden(), c.enableAvailable);
        EXPECT_EQ(frmMain->cmdOK->isEnabled(), c.enableAvailable);
        EXPECT_EQ(!frmMain->cbEnableOnStart->isHidden(), c.enableAvailable);
        EXPECT_FALSE(frmMain->imgDemos->isHidden()) << "Show Demos is not touched";
    }
}

TEST_F(MainWindowTest, EnableRefusesAKeyThatBreaksTheBindLine)
{
    struct Case {
        const char *key;
        const char *warning;
    };
    static const Case cases[] = {
        {"F;", "The key for recording cannot contain the character ; (semicolon): the game's "
               "script would break at it."},
        {"\"F", "The key for recording cannot contain the character \" (double quote): the "
                "game's script would break at it."},
        // The game would bind MOUSE and take 4 as the command.
        {"MOUSE 4", "The key for recording cannot contain a space: the game's script would break at it."},
        {"F\t1", "The key for recording cannot contain the control character U+0009: the game's "
                  "script would break at it."},
        // The 8-bit script would carry a "?" in its place.
        {"F\u0436", "The key for recording cannot contain the character \u0436 (U+0436): the game's "
                    "script is 8-bit text and cannot carry it."},
        {"\U0001F3AE", "The key for recording cannot contain the character \U0001F3AE (U+1F3AE): the "
                       "game's script is 8-bit text and cannot carry it."},
    };
    WriteSettings(game_, QStringLiteral("F12"));
    // The file as written, to prove each refused key leaves it untouched.
    const QByteArray settings = ReadBytes(settingsPath_);
    Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // setText puts the whole key, tab included, into the field at once.
        frmMain->txtBoundKey->setText(QString::fromUtf8(c.key));
        // A fresh watcher per case, so each case must raise its own warning.
        ModalAnswer warning(QStringLiteral("OK"));
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_TRUE(warning.Seen().shown);
        EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
        EXPECT_EQ(warning.Seen().text.toStdString(), c.warning);
        EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
        EXPECT_FALSE(frmMain->tmrTimer1->isActive());
        EXPECT_EQ(ReadBytes(settingsPath_), settings) << "nothing was saved";
    }
    // Spaces around the name are no part of it: the script drops them.
    frmMain->txtBoundKey->setText(QStringLiteral(" MOUSE4 "));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    // The trimmed name is accepted and recording is enabled.
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
}

TEST_F(MainWindowTest, ClearingTheKeyHidesButKeepsEnableOnStart)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    // The box is shown because a folder and key were loaded, so one click ticks it.
    QTest::mouseClick(frmMain->cbEnableOnStart, Qt::LeftButton);
    ASSERT_TRUE(frmMain->cbEnableOnStart->isChecked());
    // Clearing the key hides the box but leaves it ticked.
    frmMain->txtBoundKey->clear();
    EXPECT_TRUE(frmMain->cbEnableOnStart->isHidden());
    EXPECT_TRUE(frmMain->cbEnableOnStart->isChecked());
    forms_.reset(); // program end saves
    // The saved record keeps the ticked box together with an empty key.
    EXPECT_EQ(ReadSettings().EnableOnStart, 1);
    EXPECT_EQ(ReadSettings().BoundKey.Length, 0);
}

TEST_F(MainWindowTest, ChoosingFoldersAcceptsOnlyTheGame)
{
    const QString other = temp_.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    Start();
    // A key is typed first so that Enable depends only on the folder choice.
    QTest::keyClicks(frmMain->txtBoundKey, QStringLiteral("F12"));

    {
        ModalAnswer dialog = ChooseFolderWith(game_, QStringLiteral("OK"));
        // Image3 opens the directory dialog.
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(dialog.Seen().shown);
    }
    EXPECT_EQ(frmMain->txtSTVloc->text(), game_);
    EXPECT_FALSE(frmMain->imgDemos->isHidden());
    EXPECT_FALSE(frmMain->imgRun->isHidden());
    EXPECT_TRUE(frmMain->cbEnableOnStart->isHidden()) << "the folder choice does not show the box";

    {
        ModalAnswer dialog = ChooseFolderWith(other, QStringLiteral("OK"));
        // Two watchers: the first answers the directory dialog, the second the warning that the
        // chosen folder is not the game.
        ModalAnswer warning(QStringLiteral("OK"));
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(warning.Seen().shown);
        EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
        EXPECT_EQ(warning.Seen().text, QStringLiteral("Star Trek Voyager: Elite Force not found at:\n\n") + other);
    }
    // The rejected folder does not replace the text, yet Run and Show Demos are hidden as if no
    // folder had been accepted.
    EXPECT_EQ(frmMain->txtSTVloc->text(), game_);
    EXPECT_TRUE(frmMain->imgDemos->isHidden());
    EXPECT_TRUE(frmMain->imgRun->isHidden());

    // Typing in the key field brings Enable back; Show Demos stays unavailable.
    QTest::keyClick(frmMain->txtBoundKey, Qt::Key_Backspace);
    QTest::keyClicks(frmMain->txtBoundKey, QStringLiteral("2"));
    EXPECT_FALSE(frmMain->imgRun->isHidden());
    EXPECT_TRUE(frmMain->imgDemos->isHidden());

    {
        // The dialog is left with Cancel, so neither the folder nor the commands change.
        ModalAnswer dialog = ChooseFolderWith(game_, QStringLiteral("Cancel"));
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(dialog.Seen().shown);
    }
    EXPECT_FALSE(frmMain->imgRun->isHidden()) << "Cancel changes nothing";
}

// A folder path of exactly `bytes` bytes under `base`: components of `fill` (a letter of
// one or two bytes in UTF-8), then one of "a" that makes up the rest.
QString FolderOfBytes(const QString &base, int bytes, QChar fill)
{
    // Each full component is a slash and 60 fill letters, so component is 61 bytes for a one-byte
    // letter and 121 for a two-byte one.
    constexpr int kLetters = 60;
    const int component = 1 + kLetters * static_cast<int>(QString(fill).toUtf8().size());
    QString path = base;
    int left = bytes - static_cast<int>(path.toUtf8().size());
    // Full components are added while more than two fit, so the last one takes between one and two
    // components' worth. For a base of 60 bytes and 256 bytes of 'a': left 196, then 135, then 74,
    // so the last component is a slash and 73 letters and the total is 60+61+61+74 = 256.
    while (left > 2 * component) {
        path += QLatin1Char('/') + QString(kLetters, fill);
        left -= component;
    }
    // The slash takes one of the bytes left; the rest are single-byte letters.
    return path + QLatin1Char('/') + QString(left - 1, u'a');
}

TEST_F(MainWindowTest, ChoosingAFolderTheSettingsCannotKeepWholeIsRefused)
{
    struct Case {
        const char *name;
        int bytes;
        QChar fill;
        bool accepted;
    };
    // The accepted folder comes last: its unused warning watcher would answer the next
    // directory dialog.
    static const Case cases[] = {
        {"256 bytes", 256, u'a', false},
        {"fewer than 255 letters, of two bytes each", 300, u'\u00e9', false},
        {"255 bytes", 255, u'a', true},
    };
    Start();
    QTest::keyClicks(frmMain->txtBoundKey, QStringLiteral("F12"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its folder under a name of its own, so cases cannot share paths.
        const QString folder = FolderOfBytes(temp_.filePath(c.name), c.bytes, c.fill);
        // Guards the builder itself: the path must have exactly the intended size.
        ASSERT_EQ(folder.toUtf8().size(), c.bytes);
        MakeFolder(folder + QStringLiteral("/baseEF"));
        // An empty executable is enough for the folder to be taken as the game.
        WriteBytes(folder + QStringLiteral("/stvoyHM.exe"), "");
        const QString before = frmMain->txtSTVloc->text();
        ModalAnswer dialog = ChooseFolderWith(folder, QStringLiteral("OK"));
        ModalAnswer warning(QStringLiteral("OK"), {}, c.accepted ? 500 : 5000);
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(dialog.Seen().shown);
        EXPECT_EQ(warning.Seen().shown, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(frmMain->txtSTVloc->text(), folder);
            EXPECT_FALSE(frmMain->imgRun->isHidden());
            continue;
        }
        EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
        EXPECT_EQ(warning.Seen().text,
                  QStringLiteral("The folder name is longer than the 255 bytes the settings can keep:\n\n") + folder);
        // A refused folder is not cut down to fit and the previous text stays.
        EXPECT_EQ(frmMain->txtSTVloc->text(), before) << "nothing is cut";
        EXPECT_TRUE(frmMain->imgRun->isHidden());
        EXPECT_TRUE(frmMain->imgDemos->isHidden());
    }
    forms_.reset();
    // The 255-byte folder, accepted last, survives program end whole.
    EXPECT_EQ(kelbo::ShortStringText(ReadSettings().STVloc).toUtf8().size(), 255) << "kept whole";
}

TEST_F(MainWindowTest, GameFolderIsFoundInAnyLetterCase)
{
    const QString upper = temp_.filePath(QStringLiteral("UPPER"));
    // Both the data folder and the executable exist only in capitals.
    ASSERT_TRUE(QDir().mkpath(upper + QStringLiteral("/BASEEF")));
    WriteBytes(upper + QStringLiteral("/STVOYHM.EXE"), "");
    WriteSettings(upper, QStringLiteral("F12"));
    Start();
    EXPECT_FALSE(frmMain->imgRun->isHidden());
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    // The script is written under the lower-case name inside the capitalised data folder.
    EXPECT_EQ(ReadBytes(upper + QStringLiteral("/BASEEF/kelbo.cfg")), kIdleScript);
}

TEST_F(MainWindowTest, ProgramEndSavesSettingsAndWritesTheIdleScript)
{
    WriteSettings(game_, QStringLiteral("F12"), false, 37);
    Start();
    QTest::keyClicks(frmMain->txtPrefix, QStringLiteral("x"));
    // Closing leaves the forms in place; destroying them afterwards completes program end.
    frmMain->close(); // the title bar's close box
    forms_.reset();
    const kelbo::SettingsRecord saved = ReadSettings();
    // The typed x is saved after the loaded prefix, and the loaded quality 37 is kept.
    EXPECT_EQ(kelbo::ShortStringText(saved.Prefix), QStringLiteral("ctfx"));
    EXPECT_EQ(saved.JpgQualitySetting, 37);
    EXPECT_EQ(ReadBytes(Script()), kIdleScript);
}

TEST_F(MainWindowTest, ProgramEndWithoutAnAcceptedFolderLeavesTheScriptAlone)
{
    // A folder that does not exist is never accepted, so program end has nowhere to write a
    // script.
    WriteSettings(temp_.filePath(QStringLiteral("nothing")), QStringLiteral("F12"));
    Start();
    forms_.reset();
    EXPECT_FALSE(QFile::exists(Script()));
    // Settings are still saved at program end.
    EXPECT_TRUE(QFile::exists(settingsPath_));
}

TEST_F(MainWindowTest, OtherFormsAreMadeAfterTheFirstPaint)
{
    WriteSettings(game_, QStringLiteral("F12"));
    // As the program starts: the window appears with the small icons only.
    QApplication::setWindowIcon(QIcon());
    kelbo::AddWindowIconSizes(kelbo::kFirstIconSizes);
    const auto iconSides = [] {
        QList<int> sides;
        for (const QSize size : QApplication::windowIcon().availableSizes())
            sides.append(size.width());
        std::sort(sides.begin(), sides.end());
        return sides;
    };
    // Forms are created without being shown, so no paint has happened yet.
    forms_ = std::make_unique<kelbo::Forms>();
    EXPECT_NE(frmMain, nullptr);
    EXPECT_EQ(frmDirSelect, nullptr);
    EXPECT_EQ(frmCenterTest, nullptr);
    EXPECT_EQ(frmJPGQ, nullptr);
    // Before the first paint only the small icon sizes are present.
    EXPECT_EQ(iconSides(), QList<int>({16, 32, 48, 64}));

    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmJPGQ != nullptr; }));
    EXPECT_EQ(iconSides(), QList<int>({16, 32, 48, 64, 128, 256})) << "the large icons come with the other forms";
    // Every later form exists once the main window has painted.
    for (const QWidget *form : std::initializer_list<const QWidget *>{frmDirSelect, frmInfo, frmImage, frmCenterTest})
        EXPECT_NE(form, nullptr);
    // The first showing's handler waited for the centring form.
    EXPECT_EQ(frmMain->CentreX, frmCenterTest->MaximisedWidth() / 2);
    // The centre is half the size the centring form reports for a maximised window, in each
    // direction.
    EXPECT_EQ(frmMain->CentreY, frmCenterTest->MaximisedHeight() / 2);
    EXPECT_GT(frmMain->CentreX, 0);
}

// Notes whether the forms after the main window exist when a key reaches a control.
class KeyArrival : public QObject {
public:
    // Set once any key press passes through the filter.
    bool seen = false;
    // Whether frmJPGQ existed when that key arrived.
    bool formsThere = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            seen = true;
            formsThere = frmJPGQ != nullptr;
        }
        // Returns false, so the key still reaches the control after being noted.
        return false;
    }
};

TEST_F(MainWindowTest, OtherFormsExistBeforeAnyInputReachesAHandler)
{
    WriteSettings(game_, QStringLiteral("F12"));
    // Created but never shown, so the key below comes before any paint.
    forms_ = std::make_unique<kelbo::Forms>();
    ASSERT_EQ(frmDirSelect, nullptr);
    KeyArrival arrival; // a key before any paint
    frmMain->txtPrefix->installEventFilter(&arrival);
    QTest::keyClick(frmMain->txtPrefix, Qt::Key_A);
    // Removed while the filter is still alive, so the control never calls a destroyed object.
    frmMain->txtPrefix->removeEventFilter(&arrival);
    ASSERT_TRUE(arrival.seen);
    // The later forms must be made before the key reaches the control's handler.
    EXPECT_TRUE(arrival.formsThere);
}

TEST_F(MainWindowTest, OtherFormsAreMadeAlsoWhenTheWindowNeverPaints)
{
    forms_ = std::make_unique<kelbo::Forms>();
    ASSERT_EQ(frmDirSelect, nullptr);
    // The window is never shown, yet the later forms must still appear within three seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return frmJPGQ != nullptr; }, 3000)) << "started minimised, say";
}

TEST_F(MainWindowTest, EscapeDoesNothing)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::keyClick(frmMain, Qt::Key_Escape);
    // Gives any queued close time to run before the window is checked.
    QTest::qWait(50);
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(MainWindowTest, NamingOptionsRefreshTheExample)
{
    Start();
    QTest::mouseClick(frmMain->cbDate, Qt::LeftButton);
    QTest::mouseClick(frmMain->cbTime, Qt::LeftButton);
    // With date and time unticked and no prefix, the example name is empty.
    EXPECT_TRUE(frmMain->txtExample->text().isEmpty());
    QTest::keyClicks(frmMain->txtPrefix, QStringLiteral(" a:b "));
    EXPECT_TRUE(frmMain->txtExample->text().isEmpty()) << "the prefix counts only when ticked";
    QTest::mouseClick(frmMain->cbPrefix, Qt::LeftButton);
    // Ticking the prefix shows it with the spaces at both ends as underscores and the colon as a
    // backquote.
    EXPECT_EQ(frmMain->txtExample->text(), QStringLiteral("_a`b_"));
}

TEST_F(MainWindowTest, ExampleShowsTheNameTheScriptRecords)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->cbDate, Qt::LeftButton);
    QTest::mouseClick(frmMain->cbTime, Qt::LeftButton);
    frmMain->txtPrefix->setText(QStringLiteral("a/b;c\u00e9\uc624"));
    // Slash and semicolon become hyphens and é is kept; the last letter, which 8-bit text cannot
    // carry, does not appear.
    EXPECT_EQ(frmMain->txtExample->text(), QStringLiteral("a-b-c\u00e9_"));
    frmMain->tmrTimer1->setInterval(20);
    ModalAnswer sameName(QStringLiteral("Yes")); // every demo gets this one name
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    // With date and time off every demo would get the same name, and the program asks before
    // enabling.
    ASSERT_TRUE(sameName.Seen().shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord "); }));
    // The script records the name the example showed, é as a single byte.
    EXPECT_EQ(ReadBytes(Script()).split('\n').value(4), QByteArray("record a-b-c\xe9_\r"));
}

TEST_F(MainWindowTest, ShowDemosSwitchesTheLayout)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    // 539 is the expanded layout's height, frame included.
    EXPECT_EQ(frmMain->OuterHeight(), 539);
    EXPECT_TRUE(frmMain->imgBig->isVisible());
    EXPECT_EQ(frmMain->imgBig->Picture().toImage(), kelbo::art::BackgroundBig().toImage())
        << "painted at its first showing, it is the expanded layout's background all the same";
    EXPECT_FALSE(frmMain->imgSmall->isVisible());
    EXPECT_TRUE(frmMain->grpDemos->isVisible());
    EXPECT_EQ(frmMain->cmdDemos->text(), QStringLiteral("Hide Demos"));
    EXPECT_EQ(frmMain->imgDemos->Picture().toImage(), frmMain->imgHideDemos->Picture().toImage());

    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    EXPECT_EQ(frmMain->OuterHeight(), 376);
    EXPECT_TRUE(frmMain->imgSmall->isVisible());
    EXPECT_FALSE(frmMain->grpDemos->isVisible());
    // The demos group is disabled as well as hidden when the layout collapses.
    EXPECT_FALSE(frmMain->grpDemos->isEnabled());
    EXPECT_EQ(frmMain->cmdDemos->text(), QStringLiteral("Show Demos"));
}

TEST_F(MainWindowTest, OuterHeightsHoldWhenTheFrameIsReportedLate)
{
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    int frame = 0; // what the window manager has told so far: nothing
    // From here the window learns its frame height from this probe instead of from the window
    // manager.
    frmMain->SetFrameProbe([&frame](const QWidget &) { return frame; });
    QTest::qWait(600); // a busy desktop: the frame comes after any fixed moment

    // The frame arrives; as the client is placed inside it, the window moves.
    frame = 21;
    frmMain->move(frmMain->pos() + QPoint(0, 1));
    // Once the 21-pixel frame is known, the client shrinks to 376 − 21 = 355, so the outer height
    // stays 376.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->height() == 376 - 21; }));
    EXPECT_EQ(frmMain->OuterHeight(), 376);

    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    EXPECT_EQ(frmMain->OuterHeight(), 539);
    // The expanded layout keeps the same frame: 539 − 21 = 518.
    EXPECT_EQ(frmMain->height(), 539 - 21);

    // A frame that changes later (another theme) is followed as well.
    frame = 30;
    frmMain->move(frmMain->pos() + QPoint(0, 1));
    // The frame grown to 30 makes the client 539 − 30 = 509.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->height() == 539 - 30; }));
    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    EXPECT_EQ(frmMain->OuterHeight(), 376);
    // Collapsing then gives 376 − 30 = 346.
    EXPECT_EQ(frmMain->height(), 376 - 30);
}

} // namespace
