// The recording session without a window: what the settings file gives it, which commands
// are available after each choice, and what Enable, Disable, the ticks and program end
// leave on disk.

#include "recorder/session.h"

#include "base/ioerror.h"
#include "tests/base/testfiles.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The same idle text as in the script tests. The session must leave exactly these bytes whenever
// it disarms the key.
const QByteArray kIdle =
    "// Kelbo recording script\r\n"
    " echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]\r\n"
    "play sound\\ambience\\scavenger\\redalert.mp3\r\n";

// Keeps only the messages from a list of failures, so tests can compare them without the file and
// remedy of each one.
QStringList Messages(const Failures &failures)
{
    QStringList messages;
    for (const FailureReport &failure : failures)
        messages << failure.message;
    return messages;
}

// The fixture is a temporary game folder EF holding the executable and baseEF, a settings file
// beside it, and a session with a fixed clock.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, every path below would be meaningless.
        ASSERT_TRUE(temp_.isValid());
        game_ = temp_.filePath(QStringLiteral("EF"));
        WriteBytes(game_ + QStringLiteral("/stvoyHM.exe"), "");
        test::MakeFolder(game_ + QStringLiteral("/baseEF"));
        settingsFile_ = temp_.filePath(QStringLiteral("Kelbo.ini"));
        // A fixed clock makes names with date and time the same on every run.
        session_.SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9)); });
    }

    // A session whose settings were saved with this folder and key.
    void StartWith(const QString &folder, const QString &key, bool enableOnStart = false)
    {
        // The record starts zeroed, so the date and time flags are false and the demo name is the
        // prefix ctf alone.
        SettingsRecord record{};
        SetShortString(record.STVloc, folder);
        SetShortString(record.BoundKey, key);
        SetShortString(record.Prefix, QStringLiteral("ctf"));
        record.UsePrefix = 1;
        record.EnableOnStart = enableOnStart ? 1 : 0;
        // A quality other than the default 80 shows that loading took its value from the file.
        record.JpgQualitySetting = 61;
        WriteSettingsFile(settingsFile_, record);
        // Loading must succeed here, and StartupCheck then runs on the loaded choices just as it
        // does at program start.
        ASSERT_TRUE(session_.LoadSettings());
        session_.StartupCheck();
    }

    // The path where the session is expected to write its script, inside the baseEF made in SetUp.
    QString Script() const { return game_ + QStringLiteral("/baseEF/kelbo.cfg"); }

    // Makes every later save fail: the settings file becomes a folder.
    void LockSettingsFile()
    {
        // The file is removed first, so a folder of the same name can take its place.
        ASSERT_TRUE(QFile::remove(settingsFile_));
        test::MakeFolder(settingsFile_);
    }

    QTemporaryDir temp_;
    QString game_;
    QString settingsFile_;
    // The session asks for its settings place through this callback. The false flag tells it that
    // no folder needs to be made for the file.
    RecordingSession session_{[this] { return SettingsPlace{settingsFile_, false}; }};
};

TEST_F(Session, LoadsTheChoicesOrTheDefaultQuality)
{
    // Without a file, LoadSettings returns false and the defaults hold: quality 80, no game
    // folder, and the date in the name.
    EXPECT_FALSE(session_.LoadSettings()) << "no file";
    EXPECT_EQ(session_.Settings().JpgQualitySetting, 80);
    EXPECT_TRUE(session_.Choices().gameFolder.isEmpty());
    EXPECT_TRUE(session_.Choices().naming.useDate);

    StartWith(game_, QStringLiteral("F12"), true);
    EXPECT_EQ(session_.Choices().gameFolder, game_);
    EXPECT_EQ(session_.Choices().key, QStringLiteral("F12"));
    EXPECT_TRUE(session_.Choices().enableOnStart);
    EXPECT_EQ(session_.Settings().JpgQualitySetting, 61);
    // StartWith sets only the prefix flag, so the name is the prefix alone.
    EXPECT_EQ(session_.ComposeDemoName(), QStringLiteral("ctf"));

    // A file that cannot be read leaves the choices as they were.
    WriteBytes(settingsFile_, QByteArray(100, '\0'));
    // 100 bytes are shorter than the 528-byte record, so the read throws and none of the loaded
    // values are taken.
    EXPECT_THROW(session_.LoadSettings(), EInOutError);
    EXPECT_EQ(session_.Choices().gameFolder, game_);
}

TEST_F(Session, AvailabilityFollowsEveryCheckAndChoice)
{
    const QString empty = temp_.filePath(QStringLiteral("empty"));
    test::MakeFolder(empty);
    // Each step acts, and then the refusal and the three availabilities are checked against the
    // state that all the earlier steps left.
    struct Step {
        const char *name;
        std::function<Refusal(RecordingSession &)> act;
        bool refused;
        bool enable;
        bool showDemos;
        bool enableOnStartShown;
    };
    // These builders turn a folder or a key into a step action. A key change can never be refused,
    // so its action returns an empty Refusal.
    const auto choose = [](const QString &folder) {
        return [folder](RecordingSession &s) { return s.ChooseFolder(folder); };
    };
    const auto key = [](const char *text) {
        return [text](RecordingSession &s) {
            s.KeyChanged(QString::fromLatin1(text));
            return Refusal();
        };
    };
    // A refused folder keeps the old folder but makes both commands unavailable. A key typed after
    // that brings back Enable alone, and only choosing the game again brings back Show Demos. The
    // option to enable on start goes away with a blank key but stays shown after a refused folder.
    const Step steps[] = {
        {"the game, no key yet", choose(game_), false, false, true, false},
        {"a key", key("F12"), false, true, true, true},
        {"spaces only are no key", key("  "), false, false, true, false},
        {"the key again", key("F12"), false, true, true, true},
        {"a folder without the game", choose(empty), true, false, false, true},
        {"typing brings Enable back, not Show Demos", key("F1"), false, true, false, true},
        {"the game again", choose(game_), false, true, true, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const Refusal refusal = s.act(session_);
        EXPECT_EQ(refusal.has_value(), s.refused);
        EXPECT_EQ(session_.EnableAvailable(), s.enable);
        EXPECT_EQ(session_.ShowDemosAvailable(), s.showDemos);
        EXPECT_EQ(session_.EnableOnStartShown(), s.enableOnStartShown);
        EXPECT_EQ(session_.Choices().gameFolder, game_) << "a refused folder is not taken";
    }
}

TEST_F(Session, EnableTicksAndDisableLeaveTheScriptsOnDisk)
{
    StartWith(game_, QStringLiteral("F12"));
    // An empty Refusal means that Enable went ahead.
    ASSERT_FALSE(session_.Enable().has_value());
    EXPECT_TRUE(session_.Recording());
    EXPECT_TRUE(session_.SettingsLocked());
    EXPECT_FALSE(QFile::exists(Script())) << "the first script comes with the first tick";

    // Writing the script directly stands in for the first tick, and the demo name is ctf as
    // StartWith set it.
    session_.WriteRecordingScript();
    EXPECT_TRUE(ReadBytes(Script()).contains("\r\nrecord ctf\r\n"));

    // Disable reports no failures and leaves the idle script in place of the active one.
    EXPECT_TRUE(session_.Disable().isEmpty());
    EXPECT_FALSE(session_.Recording());
    EXPECT_FALSE(session_.SettingsLocked());
    EXPECT_EQ(ReadBytes(Script()), kIdle);
}

TEST_F(Session, EnableIsRefusedOrFailsWithoutAChange)
{
    StartWith(game_, QStringLiteral("F12"));
    // The semicolon separates commands in the script, so Enable refuses a key holding one, with a
    // message that names it.
    session_.KeyChanged(QStringLiteral("F;"));
    // The bytes are taken after the key change, so only what Enable might write is compared.
    const QByteArray saved = ReadBytes(settingsFile_);
    EXPECT_TRUE(session_.Enable().value().contains(QStringLiteral("semicolon")));
    EXPECT_FALSE(session_.Recording());
    EXPECT_EQ(ReadBytes(settingsFile_), saved) << "a refused Enable saves nothing";

    session_.KeyChanged(QStringLiteral("F12"));
    // With a good key but a settings file that cannot be saved, Enable throws, and the session
    // must stay stopped and unlocked.
    LockSettingsFile();
    EXPECT_THROW(session_.Enable(), EInOutError);
    EXPECT_FALSE(session_.Recording());
    EXPECT_FALSE(session_.SettingsLocked());
}

TEST_F(Session, TickReportsAFailureOnceUntilAWriteSucceeds)
{
    // Each step is one tick of a single recording. The data folder is made or removed before the
    // tick, which decides whether that tick's write fails.
    struct Step {
        const char *Name;
        bool DataFolder;   // whether the game's data folder is there
        bool ReportOpen;   // an earlier report still on screen
        bool Reported;
    };
    // A failure is reported at its first tick and then held back while it repeats, and a
    // successful write in between clears it. A report still on screen defers the next one until it
    // has been closed.
    static const Step steps[] = {
        {"a write", true, false, false},
        {"the first failure", false, false, true},
        {"the same failure at the next tick", false, false, false},
        {"and at the one after", false, false, false},
        {"a write in between", true, false, false},
        {"a failure while the earlier report is open", false, true, false},
        {"the same failure once it was closed", false, false, true},
        {"again", false, false, false},
    };
    StartWith(game_, QStringLiteral("F12"));
    ASSERT_FALSE(session_.Enable().has_value());
    const QString dataFolder = game_ + QStringLiteral("/baseEF");
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        if (s.DataFolder)
            test::MakeFolder(dataFolder);
        else
            ASSERT_TRUE(QDir(dataFolder).removeRecursively());
        const std::optional<FailureReport> failure = session_.Tick(s.ReportOpen);
        EXPECT_EQ(failure.has_value(), s.Reported);
        if (failure) {
            // Without baseEF the message is invalid filename, and the file is the script path the
            // session tries to write.
            EXPECT_EQ(failure->message, QStringLiteral("Invalid filename"));
            EXPECT_EQ(failure->file, Script());
        }
        // A failed write never stops recording.
        EXPECT_TRUE(session_.Recording());
    }

    // The same failure of the same file with another remedy (the whole game folder went
    // now, not only its data folder) is still a repeat: the lines added to the message
    // do not make it new.
    const QString gone = temp_.filePath(QStringLiteral("EF-unmounted"));
    // With the whole game folder moved away, the write fails with a different remedy but with the
    // same message and file.
    ASSERT_TRUE(QDir().rename(game_, gone));
    try {
        session_.WriteRecordingScript();
        ADD_FAILURE() << "the script was written without its folder";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Report().remedy.remedy, Remedy::GameFolderGone);
    }
    // The tick after that sees the same message and file, so nothing is reported.
    EXPECT_FALSE(session_.Tick(false).has_value());
    // The folder comes back still without baseEF, which the last step removed, so the idle script
    // that Disable writes fails the same way.
    ASSERT_TRUE(QDir().rename(gone, game_));

    // A new Enable reports a failure that lasts from before it.
    EXPECT_EQ(Messages(session_.Disable()), QStringList{QStringLiteral("Invalid filename")});
    ASSERT_FALSE(session_.Enable().has_value());
    // After the new Enable, the first tick reports the failure even though it repeats the one
    // reported before.
    EXPECT_TRUE(session_.Tick(false).has_value());
}

TEST_F(Session, EnableAsksWhenDemoNamesRepeatAndRefusesAnEmptyOne)
{
    struct Case {
        const char *Name;
        NamingOptions Naming;
        bool Refused;
        bool Asked;
        bool Yes; // the answer, when asked
        const char *Says; // what the warning or the question holds
    };
    // Naming is given as prefix on, prefix, date on, time on. With the time in the name, names
    // differ, so Enable asks nothing. Without the time, names repeat, so Enable asks and goes
    // ahead only on yes. With no part, or an empty prefix alone, the name is empty and Enable
    // refuses.
    static const Case cases[] = {
        {"date and time", {true, QStringLiteral("ctf"), true, true}, false, false, false, ""},
        {"time alone", {false, QString(), false, true}, false, false, false, ""},
        {"date alone, no", {false, QString(), true, false}, false, true, false,
         "all demos recorded on one day get the same name (today 13.12.2026)"},
        {"prefix and date, yes", {true, QStringLiteral("ctf"), true, false}, false, true, true,
         "(today ctf_13.12.2026)"},
        {"prefix alone, no", {true, QStringLiteral("ctf"), false, false}, false, true, false,
         "every demo gets the same name, ctf. Demos of the same name replace each other"},
        {"nothing", {false, QStringLiteral("ctf"), false, false}, true, false, true, "The demo name is empty"},
        {"an empty prefix alone", {true, QString(), false, false}, true, false, true, "The demo name is empty"},
    };
    StartWith(game_, QStringLiteral("F12"));
    session_.SetFormats(RegionalFormats{}); // dd.MM.yyyy, whatever this machine's are
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QString asked;
        // The callback records the question it is asked and answers with the case's choice, so
        // asked stays empty when no question comes.
        session_.SetRepeatingNamesQuestion([&](const QString &question) {
            asked = question;
            return c.Yes;
        });
        session_.SetNaming(c.Naming);
        const QByteArray saved = ReadBytes(settingsFile_);
        const Refusal refusal = session_.Enable();
        EXPECT_EQ(refusal.has_value(), c.Refused);
        EXPECT_EQ(!asked.isEmpty(), c.Asked);
        // Refused cases check the refusal text and the others check the question, and value_or
        // picks whichever of the two exists.
        EXPECT_TRUE(refusal.value_or(asked).contains(QString::fromLatin1(c.Says)))
            << refusal.value_or(asked).toStdString();
        // Recording starts only when Enable is not refused and either asks nothing or gets a yes.
        const bool enabled = !c.Refused && (!c.Asked || c.Yes);
        EXPECT_EQ(session_.Recording(), enabled);
        if (enabled) {
            // Each enabled case is stopped, so the next case starts from a stopped session.
            EXPECT_TRUE(session_.Disable().isEmpty());
        } else {
            EXPECT_EQ(ReadBytes(settingsFile_), saved) << "nothing was saved";
        }
    }
}

TEST_F(Session, DisableAndEndDisarmTheKeyWhateverFails)
{
    StartWith(game_, QStringLiteral("F12"));
    using Stop = Failures (RecordingSession::*)();
    const std::pair<const char *, Stop> stops[] = {
        {"Disable", &RecordingSession::Disable},
        {"program end", &RecordingSession::End},
    };
    for (const auto &[name, stop] : stops) {
        ASSERT_FALSE(session_.Enable().has_value()) << name;
        session_.WriteRecordingScript();
        // With the settings impossible to save, each stop reports access denied, yet it still
        // writes the idle script and unlocks the settings.
        LockSettingsFile();
        EXPECT_EQ(Messages((session_.*stop)()), QStringList{QStringLiteral("File access denied")}) << name;
        EXPECT_FALSE(session_.Recording()) << name;
        EXPECT_FALSE(session_.SettingsLocked()) << name;
        EXPECT_EQ(ReadBytes(Script()), kIdle) << name;
        // The folder is removed, so the next Enable, which saves the settings, can write the file
        // again.
        ASSERT_TRUE(QDir(settingsFile_).removeRecursively());
    }
}

TEST_F(Session, FailedIdleScriptStillUnlocksTheSettingsAndIsWrittenAtTheEnd)
{
    // The game folder goes while recording (an unmounted disk): the user must be able
    // to choose another one.
    StartWith(game_, QStringLiteral("F12"));
    ASSERT_FALSE(session_.Enable().has_value());
    session_.WriteRecordingScript();
    const QString gone = temp_.filePath(QStringLiteral("EF-unmounted"));
    ASSERT_TRUE(QDir().rename(game_, gone));
    // With the game folder gone, Disable cannot write the idle script.
    const Failures failures = session_.Disable();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].message, QStringLiteral("Invalid filename"));
    EXPECT_EQ(failures[0].file, Script()) << "the file it concerns";
    // The remedy holds both its kind and the path of the game folder that went away.
    EXPECT_EQ(failures[0].remedy, (RemedyAt{Remedy::GameFolderGone, game_})) << "choose the folder again";
    EXPECT_FALSE(session_.Recording());
    EXPECT_FALSE(session_.SettingsLocked());

    // Back before the program ends: the active script left there is disarmed then.
    ASSERT_TRUE(QDir().rename(gone, game_));
    // End writes the idle script that the failed Disable could not write, because the active
    // script was still on disk.
    EXPECT_TRUE(session_.End().isEmpty());
    EXPECT_EQ(ReadBytes(Script()), kIdle);
}

TEST_F(Session, IdleScriptOnlyForAnAcceptedFolderOrAfterAnActiveOne)
{
    // A saved folder and no key: Enable is unavailable.
    StartWith(game_, QString());
    ASSERT_FALSE(session_.EnableAvailable());
    // Without a key nothing was accepted or armed, so End writes nothing and reports nothing.
    EXPECT_TRUE(session_.End().isEmpty());
    EXPECT_FALSE(QFile::exists(Script())) << "nothing was ever accepted or armed";

    // Enable does not look at availability; what it armed is disarmed at the end.
    ASSERT_FALSE(session_.Enable().has_value());
    // The active script is written here, so End has something to disarm.
    session_.WriteRecordingScript();
    EXPECT_TRUE(session_.End().isEmpty());
    EXPECT_EQ(ReadBytes(Script()), kIdle) << "the active script must not outlive recording";
}

TEST_F(Session, EnableOnStartNeedsTheGameInTheSavedFolderAndAKey)
{
    const QString gone = temp_.filePath(QStringLiteral("gone"));
    // After its first line, the warning lists each reason behind two line breaks. When both
    // reasons hold, the missing game comes first and the missing key second.
    const QString gameGone = QStringLiteral("\n\nStar Trek Voyager: Elite Force not found at:\n\n") + gone;
    const QString noKey = QStringLiteral("\n\nNo key for recording is entered. Enter the key you bound in the game.");
    struct Case {
        const char *name;
        QString folder;
        QString key;
        QString reasons; // after the first line of the warning
    };
    const Case cases[] = {
        {"the folder has gone", gone, QStringLiteral("F12"), gameGone},
        {"an empty key", game_, QString(), noKey},
        {"a key of spaces", game_, QStringLiteral("   "), noKey},
        {"a key of control codes", game_, QStringLiteral("\t\r"), noKey},
        {"both, in one warning", gone, QString(), gameGone + noKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves its own settings and loads them again, so no state carries over from the
        // case before.
        StartWith(c.folder, c.key, true);
        const QByteArray saved = ReadBytes(settingsFile_);
        const Refusal refusal = session_.EnableOnStart();
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, QStringLiteral("Recording was not enabled on program start.") + c.reasons);
        EXPECT_FALSE(session_.Recording());
        EXPECT_FALSE(session_.SettingsLocked());
        EXPECT_TRUE(session_.Choices().enableOnStart) << "the user's choice is kept";
        EXPECT_EQ(ReadBytes(settingsFile_), saved) << "nothing is saved";
    }
    // Across all the refusals, no script was ever written.
    EXPECT_FALSE(QFile::exists(Script()));
}

} // namespace
} // namespace kelbo
