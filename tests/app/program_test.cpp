// The program itself, started as a user starts it: settings beside the executable,
// enable on start, and an orderly end on SIGTERM.

#include "recorder/settings.h"
#include "tests/common/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <cstring>

namespace {

using kelbo::test::ReadBytes;

// Starts a copy of the program at `program`, headless, as a user would: no arguments. Its
// folder is also its home, so that no Wine prefix of the user's is searched.
void StartProgram(QProcess &kelbo, const QString &program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QFileInfo(program).path());
    env.remove(QStringLiteral("WINEPREFIX"));
    kelbo.setProcessEnvironment(env);
    kelbo.start(program, {});
    ASSERT_TRUE(kelbo.waitForStarted());
}

// A copy of the program beside its settings, which name a game folder (EF) and the key
// F12, with enable on start.
class RecordingProgram {
public:
    RecordingProgram()
    {
        EXPECT_TRUE(temp_.isValid());
        game_ = temp_.filePath(QStringLiteral("EF"));
        EXPECT_TRUE(QDir().mkpath(game_ + QStringLiteral("/baseEF")));
        QFile exe(game_ + QStringLiteral("/stvoyHM.exe"));
        EXPECT_TRUE(exe.open(QIODevice::WriteOnly));
        // An executable whose name is not nine characters long still finds its settings.
        program_ = temp_.filePath(QStringLiteral("kelbo"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KELBO_PROGRAM), program_));
    }

    // Starts the program and waits until recording is on.
    void StartRecording()
    {
        kelbo::SettingsRecord record{};
        kelbo::SetShortString(record.STVloc, game_);
        kelbo::SetShortString(record.BoundKey, QStringLiteral("F12"));
        record.UseDate = 1;
        record.UseTime = 1;
        record.JpgQualitySetting = 80;
        record.EnableOnStart = 1;
        record.Filler2[0] = 0x5A; // a save writes a fresh record: this byte tells us it happened
        {
            QFile file(Settings());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char *>(&record), sizeof record);
        }
        ASSERT_NO_FATAL_FAILURE(StartProgram(kelbo_, program_));

        // Enable on start saves the settings first thing: wait for that.
        QElapsedTimer clock;
        clock.start();
        while (ReadBytes(Settings()).at(525) == 0x5A && clock.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_EQ(ReadBytes(Settings()).size(), 528);
        ASSERT_EQ(ReadBytes(Settings()).at(525), 0) << "the program never started recording";
    }

    void Terminate() { ::kill(static_cast<pid_t>(kelbo_.processId()), SIGTERM); }

    QString Settings() const { return temp_.filePath(QStringLiteral("Kelbo.ini")); }
    QString DataFolder() const { return game_ + QStringLiteral("/baseEF"); }
    QString Script() const { return DataFolder() + QStringLiteral("/kelbo.cfg"); }
    QProcess &Process() { return kelbo_; }

private:
    QTemporaryDir temp_;
    QString game_;
    QString program_;
    QProcess kelbo_;
};

TEST(Program, SigtermEndsLikeClosingTheWindow)
{
    RecordingProgram program;
    ASSERT_NO_FATAL_FAILURE(program.StartRecording());
    QProcess &kelbo = program.Process();

    program.Terminate();
    ASSERT_TRUE(kelbo.waitForFinished(20000));
    EXPECT_EQ(kelbo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelbo.exitCode(), 0);
    EXPECT_EQ(ReadBytes(program.Script()),
              QByteArray("// Kelbo recording script\r\n"
                         " echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]\r\n"
                         "play sound\\ambience\\scavenger\\redalert.mp3\r\n"));
    const QByteArray saved = ReadBytes(program.Settings());
    ASSERT_EQ(saved.size(), 528);
    EXPECT_EQ(saved.at(524), 1) << "enable on start is kept";
    EXPECT_FALSE(kelbo.readAllStandardError().contains("kelbo: ")) << "nothing failed";
}

// At log-out nobody closes a box: whatever the end fails to write, the program ends
// promptly and says what failed on its standard error.
TEST(Program, SigtermEndsPromptlyWhenTheEndCannotWrite)
{
    struct Case {
        const char *Name;
        bool NeedsPermissions;
        std::function<void(RecordingProgram &)> Break;
        const char *Failure;
    };
    const Case cases[] = {
        {"the game's data folder vanished", false,
         [](RecordingProgram &p) { ASSERT_TRUE(QDir(p.DataFolder()).removeRecursively()); },
         "Invalid filename."},
        {"the settings file became a folder", false,
         [](RecordingProgram &p) {
             ASSERT_TRUE(QFile::remove(p.Settings()));
             ASSERT_TRUE(QDir().mkdir(p.Settings()));
         },
         "File access denied."},
        {"the game's data folder and script became read-only", true,
         [](RecordingProgram &p) {
             kelbo::test::WriteBytes(p.Script(), "left from before");
             kelbo::test::SetMode(p.Script(), 0444);
             kelbo::test::SetMode(p.DataFolder(), 0555);
         },
         "File access denied."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsPermissions && !kelbo::test::PermissionsEnforced()) {
            std::fprintf(stderr, "%s: skipped, %s\n", c.Name, kelbo::test::kRootSkipReason);
            continue;
        }
        RecordingProgram program;
        ASSERT_NO_FATAL_FAILURE(program.StartRecording());
        ASSERT_NO_FATAL_FAILURE(c.Break(program));
        QProcess &kelbo = program.Process();

        QElapsedTimer clock;
        clock.start();
        program.Terminate();
        const bool ended = kelbo.waitForFinished(5000);
        const qint64 took = clock.elapsed();
        if (!ended) {
            kelbo.kill();
            kelbo.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running 5 s after SIGTERM";
        EXPECT_LT(took, 5000);
        EXPECT_EQ(kelbo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelbo.exitCode(), 0);
        EXPECT_TRUE(QString::fromLocal8Bit(kelbo.readAllStandardError()).contains(QLatin1String(c.Failure)))
            << "what failed is on the standard error";
        if (c.NeedsPermissions)
            kelbo::test::SetMode(program.DataFolder(), 0755); // so the temporary folder can go
    }
}

TEST(Program, SigtermWhileTheStartUpErrorBoxIsOpenStillEndsInOrder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString program = temp.filePath(QStringLiteral("kelbo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELBO_PROGRAM), program));
    const QString settings = temp.filePath(QStringLiteral("Kelbo.ini"));
    {
        QFile file(settings); // too short: start-up reports it in a box and waits
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }

    QProcess kelbo;
    ASSERT_NO_FATAL_FAILURE(StartProgram(kelbo, program));
    // Nothing outside shows the box; give the program ample time to reach it.
    QThread::msleep(3000);
    ::kill(static_cast<pid_t>(kelbo.processId()), SIGTERM);
    ASSERT_TRUE(kelbo.waitForFinished(20000)) << "the signal was lost while the box was open";
    EXPECT_EQ(kelbo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelbo.exitCode(), 0);
    EXPECT_EQ(ReadBytes(settings).size(), 528) << "program end saves a whole record";
}

} // namespace
