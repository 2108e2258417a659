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

TEST(Program, SigtermEndsLikeClosingTheWindow)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString game = temp.filePath(QStringLiteral("EF"));
    ASSERT_TRUE(QDir().mkpath(game + QStringLiteral("/baseEF")));
    QFile exe(game + QStringLiteral("/stvoyHM.exe"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();

    // An executable whose name is not nine characters long still finds its settings.
    const QString program = temp.filePath(QStringLiteral("kelbo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELBO_PROGRAM), program));

    kelbo::SettingsRecord record{};
    kelbo::SetShortString(record.STVloc, game);
    kelbo::SetShortString(record.BoundKey, QStringLiteral("F12"));
    record.UseDate = 1;
    record.UseTime = 1;
    record.JpgQualitySetting = 80;
    record.EnableOnStart = 1;
    record.Filler2[0] = 0x5A; // a save writes a fresh record: this byte tells us it happened
    const QString settings = temp.filePath(QStringLiteral("Kelbo.ini"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(&record), sizeof record);
    }

    QProcess kelbo;
    ASSERT_NO_FATAL_FAILURE(StartProgram(kelbo, program));

    // Enable on start saves the settings first thing: wait for that.
    QElapsedTimer clock;
    clock.start();
    while (ReadBytes(settings).at(525) == 0x5A && clock.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_EQ(ReadBytes(settings).size(), 528);
    ASSERT_EQ(ReadBytes(settings).at(525), 0) << "the program never started recording";

    ::kill(static_cast<pid_t>(kelbo.processId()), SIGTERM);
    ASSERT_TRUE(kelbo.waitForFinished(20000));
    EXPECT_EQ(kelbo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelbo.exitCode(), 0);
    EXPECT_EQ(ReadBytes(game + QStringLiteral("/baseEF/kelbo.cfg")),
              QByteArray("// Kelbo recording script\r\n"
                         " echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]\r\n"
                         "play sound\\ambience\\scavenger\\redalert.mp3\r\n"));
    const QByteArray saved = ReadBytes(settings);
    ASSERT_EQ(saved.size(), 528);
    EXPECT_EQ(saved.at(524), 1) << "enable on start is kept";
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
