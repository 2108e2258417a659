// Playing a demo: the names taken from its path, the refusals, and real launches of
// a stand-in for the game.

#include "base/ioerror.h"
#include "browser/launcher_posix.h"
#include "fixtures.h"
#include <QPushButton> // before modal.h, which uses it
#include "tests/common/env.h"
#include "tests/common/modal.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace kelbo {
namespace {

using test::GameFolder;
using test::ModalAnswer;

// Each case joins a game folder and an entry into a full path, then checks what DemoLaunchFor
// derives from it: the file name, the folder two places above the file, and the parameter text
// built from both.
TEST(Launcher, NamesAndParameterTextFromTheDemoPath)
{
    struct Case {
        const char *gameFolder;
        const char *entry;
        const char *demoName;
        const char *modFolder;
    };
    // Worked example: /Games/EF plus /baseEF/demos/demo0001.efdemo splits into Games, EF, baseEF,
    // demos, demo0001.efdemo. Two places before the name is baseEF, so the parameters read " demo
    // demo0001.efdemo +set fs_game baseEF". The last case joins to "//x.efdemo", whose empty
    // middle component becomes the mod folder.
    static const Case cases[] = {
        {"/Games/EF", "/baseEF/demos/demo0001.efdemo", "demo0001.efdemo", "baseEF"},
        {"/Games/EF", "/mymod/demos/x.efdemo", "x.efdemo", "mymod"},
        // Always two places before the file name, whatever that folder is.
        {"/Games/EF", "/baseEF/demos/old/x.efdemo", "x.efdemo", "demos"},
        {"/Games/EF", "/x.efdemo", "x.efdemo", "Games"},
        // Consecutive separators give an empty component.
        {"/", "/x.efdemo", "x.efdemo", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const DemoLaunch launch =
            DemoLaunchFor(QString::fromLatin1(c.gameFolder) + QString::fromLatin1(c.entry));
        EXPECT_EQ(launch.demoName, QString::fromLatin1(c.demoName));
        EXPECT_EQ(launch.modFolder, QString::fromLatin1(c.modFolder));
        // The parameter text begins with a space, the same layout GameArguments is given below.
        EXPECT_EQ(launch.parameters, QStringLiteral(" demo ") + QString::fromLatin1(c.demoName)
                                         + QStringLiteral(" +set fs_game ") + QString::fromLatin1(c.modFolder));
    }
    // The leading space leaves no empty argument: the text yields exactly five arguments.
    EXPECT_EQ(GameArguments(QStringLiteral(" demo x.efdemo +set fs_game baseEF")),
              (QStringList{QStringLiteral("demo"), QStringLiteral("x.efdemo"), QStringLiteral("+set"),
                           QStringLiteral("fs_game"), QStringLiteral("baseEF")}));
}

// The cases pin the accepted range of '/'-separated components at 3 to 50. Counts of 2 or 51 throw
// ERangeError with the message checked below.
TEST(Launcher, ComponentCountOutsideItsRangeIsARangeError)
{
    // Builds a relative path of n components with no leading separator; for example, 3 gives
    // "c0/c1/c2".
    auto pathOf = [](int components) {
        QStringList parts;
        for (int i = 0; i < components; ++i)
            parts << QStringLiteral("c%1").arg(i);
        return parts.join(QLatin1Char('/'));
    };
    struct Case {
        int components;
        bool accepted;
    };
    static const Case cases[] = {{1, false}, {2, false}, {3, true}, {50, true}, {51, false}, {80, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "components " << c.components);
        if (c.accepted) {
            EXPECT_NO_THROW(DemoLaunchFor(pathOf(c.components)));
        } else {
            // A hand-written try is used, not EXPECT_THROW, so the caught error's message can be
            // checked. Any other exception type escapes and fails the test.
            try {
                DemoLaunchFor(pathOf(c.components));
                ADD_FAILURE() << "accepted";
            } catch (const ERangeError &error) {
                EXPECT_EQ(error.Message(), QStringLiteral("Range check error"));
            }
        }
    }
}

// Children of this process that have ended without being waited for. A launch must
// leave none: the game is started detached.
int ZombieChildren()
{
    int zombies = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = test::ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const qsizetype nameEnd = stat.lastIndexOf(')');
        if (nameEnd < 0)
            continue; // gone, or no process
        // After ") " the first field is the state letter and the second the parent pid, as in "Z
        // 4242 ..." for an ended child of process 4242. The offset nameEnd + 2 skips the ')' and
        // the space.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        // Only ended children of this test process are counted; zombies belonging to other
        // processes are ignored.
        if (fields.size() > 1 && fields[1].toLongLong() == getpid() && fields[0] == "Z")
            ++zombies;
    }
    return zombies;
}

// A game folder whose executable is the recording stand-in.
struct StandIn {
    // Members are initialised in declaration order, so game exists before log takes its path from
    // it. Swapping the two would read an unbuilt folder.
    GameFolder game;
    QString log = game.File(QStringLiteral("launch.log"));
    explicit StandIn(const char *executable = "stvoyHM.exe")
    {
        // The script is written under the executable name given, in whatever letter case, directly
        // inside the game folder.
        test::WriteRecordingScript(game.File(QString::fromLatin1(executable)), log);
    }
    // Canonical form, because the script records its working folder with pwd -P and the temporary
    // folder may lie under a link.
    QString Folder() const { return QFileInfo(game.Path()).canonicalFilePath(); }
};

// PlayDemo is called with a null parent. The test expects the script to record the game folder as
// its working folder, then the demo arguments. The second case gives fs_game "demos", the folder
// two places above x.efdemo.
TEST(Launcher, StartsTheGameInItsFolderWithTheDemoArguments)
{
    struct Case {
        const char *executable;
        const char *entry;
        QStringList arguments;
    };
    const Case cases[] = {
        {"stvoyHM.exe", "/baseEF/demos/demo0001.efdemo",
         {"demo", "demo0001.efdemo", "+set", "fs_game", "baseEF"}},
        // The executable is found in any letter case.
        {"STVOYHM.EXE", "/mymod/demos/old/x.efdemo", {"demo", "x.efdemo", "+set", "fs_game", "demos"}},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh game folder and log, so every record is read alone.
        StandIn standIn(c.executable);
        PlayDemo(nullptr, standIn.game.Path(), QString::fromLatin1(c.entry));
        EXPECT_EQ(test::WaitForRecord(standIn.log),
                  QStringList{standIn.Folder()} + c.arguments + QStringList{QStringLiteral("--end--")})
            << " case: " << c.entry;
    }
    QTest::qWait(100); // the stand-ins have ended by now
    // The short wait above lets both scripts end. A child that was started and then left
    // unwaited-for would count here as a zombie of this process.
    EXPECT_EQ(ZombieChildren(), 0);
}

// Each name holds a character the test expects PlayDemo to refuse: a space, ';', '+', '"' or a
// tab, in either the file name or the mod folder. A refusal shows a warning naming the full path
// and starts nothing.
TEST(Launcher, RefusesNamesTheGameWouldReadAsCommands)
{
    StandIn standIn;
    static const char *const unsafe[] = {
        "/baseEF/demos/my demo.efdemo",
        "/baseEF/demos/x;quit.efdemo",
        "/baseEF/demos/x+set.efdemo",
        "/baseEF/demos/q\"x.efdemo",
        "/baseEF/demos/tab\tx.efdemo",
        "/my mod/demos/x.efdemo",
        "/a+b/demos/x.efdemo",
    };
    for (const char *entry : unsafe) {
        SCOPED_TRACE(entry);
        const QString path = standIn.game.Path() + QString::fromUtf8(entry);
        // The answer is set up before the call, because a modal box would hold PlayDemo until it
        // is answered. Seen() then reports which box was shown.
        ModalAnswer answer(QStringLiteral("OK"));
        PlayDemo(nullptr, standIn.game.Path(), QString::fromUtf8(entry));
        EXPECT_TRUE(answer.Seen().shown);
        EXPECT_EQ(answer.Seen().title, QStringLiteral("Warning"));
        EXPECT_EQ(answer.Seen().icon, QMessageBox::Warning);
        // The text is expected to name the full path, game folder plus entry, in native
        // separators.
        EXPECT_TRUE(answer.Seen().text.contains(QDir::toNativeSeparators(path)));
    }
    // Nothing selected: no box, no launch.
    // (the watcher answers a box that opens within the call, then lapses)
    ModalAnswer none(QStringLiteral("OK"), {}, 0);
    // An empty entry is expected to be ignored without any box.
    PlayDemo(nullptr, standIn.game.Path(), QString());
    // The short wait gives a late box the chance to appear before Seen() is read.
    QTest::qWait(50);
    EXPECT_FALSE(none.Seen().shown);
    // A safe demo after them: the log holds its launch alone.
    PlayDemo(nullptr, standIn.game.Path(), QStringLiteral("/baseEF/demos/ok.efdemo"));
    // Every call in this test shares one log, so exactly one end marker shows that none of the
    // refused names started anything.
    const QStringList record = test::WaitForRecord(standIn.log);
    EXPECT_EQ(record.count(QStringLiteral("--end--")), 1);
    EXPECT_TRUE(record.contains(QStringLiteral("ok.efdemo")));
}

// No executable is written, so PlayDemo must report the game as missing and name the folder's
// path.
TEST(Launcher, WarnsWhenTheGameIsGone)
{
    GameFolder game;
    ModalAnswer answer(QStringLiteral("OK"));
    PlayDemo(nullptr, game.Path(), QStringLiteral("/baseEF/demos/demo0001.efdemo"));
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Warning"));
    EXPECT_EQ(answer.Seen().text, QStringLiteral("Star Trek Voyager: Elite Force not found at:\n\n") + game.Path());
}

TEST(Launcher, WindowsProgramStartsThroughWine)
{
    GameFolder game;
    // The test expects these bytes, as the game's executable, to send the launch through wine.
    test::WriteBytes(game.File(QStringLiteral("stvoyHM.exe")), QByteArray("MZ\x90\0\3\0\0\0", 8));
    GameFolder bin;
    const QString log = bin.File(QStringLiteral("wine.log"));
    // A recording script named wine receives the launch that would have gone to wine.
    test::WriteRecordingScript(bin.File(QStringLiteral("wine")), log);
    // PATH holds only bin, so the search for wine can find nothing but the script.
    const test::ScopedEnv path("PATH", bin.Path());

    PlayDemo(nullptr, game.Path(), QStringLiteral("/baseEF/demos/demo0001.efdemo"));
    // Expected record: the game folder as working folder, the executable's path as wine's first
    // argument, then the demo arguments.
    EXPECT_EQ(test::WaitForRecord(log),
              (QStringList{QFileInfo(game.Path()).canonicalFilePath(), game.File(QStringLiteral("stvoyHM.exe")),
                           QStringLiteral("demo"), QStringLiteral("demo0001.efdemo"), QStringLiteral("+set"),
                           QStringLiteral("fs_game"), QStringLiteral("baseEF"), QStringLiteral("--end--")}));
}

TEST(Launcher, WindowsProgramWithoutWineIsReported)
{
    GameFolder game;
    test::WriteBytes(game.File(QStringLiteral("stvoyHM.exe")), QByteArray("MZ\x90\0\3\0\0\0", 8));
    GameFolder emptyBin;
    // An empty folder as PATH leaves no wine to find.
    const test::ScopedEnv path("PATH", emptyBin.Path());

    ModalAnswer answer(QStringLiteral("OK"));
    PlayDemo(nullptr, game.Path(), QStringLiteral("/baseEF/demos/demo0001.efdemo"));
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Warning"));
    EXPECT_EQ(answer.Seen().text, NoWineMessage(game.File(QStringLiteral("stvoyHM.exe"))));
    // The hint at the end is computed from this machine's own /etc/os-release, so the check holds
    // on any distribution.
    EXPECT_TRUE(answer.Seen().text.contains(QStringLiteral("wine")));
    // And how to get it on this system, on a line of its own.
    EXPECT_TRUE(answer.Seen().text.endsWith(QStringLiteral("\n") +
                                            WineInstallHint(test::ReadBytes(QStringLiteral("/etc/os-release")))))
        << answer.Seen().text.toStdString();
}

// Whole-word matching is checked: a Debian-based system, named by ID or by any word of ID_LIKE,
// gets the apt command. "debianish" and an empty description get a hint without it.
TEST(Launcher, WineHintNamesTheDebianPackageWhereItApplies)
{
    struct Case {
        const char *Name;
        const char *OsRelease;
        bool Debian;
    };
    static const Case cases[] = {
        {"Debian", "PRETTY_NAME=\"Debian GNU/Linux 13\"\nID=debian\n", true},
        {"made from Debian", "ID=ubuntu\nID_LIKE=debian\n", true},
        {"made from one made from Debian", "ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", true},
        {"another system", "ID=fedora\n", false},
        {"a name that only begins alike", "ID=debianish\n", false},
        {"no description", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString hint = WineInstallHint(QByteArray(c.OsRelease));
        EXPECT_EQ(hint.contains(QStringLiteral("sudo apt install wine")), c.Debian) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("Install"))) << "says how, either way";
        // NoWineMessage given an explicit os-release text ends with that same hint on its own
        // line.
        EXPECT_TRUE(NoWineMessage(QStringLiteral("/g/stvoyHM.exe"), QByteArray(c.OsRelease)).endsWith(QStringLiteral("\n") + hint));
    }
}

// The game's executable is there but is no program: the player is told, by its name,
// instead of nothing happening.
TEST(Launcher, AGameFileThatIsNoProgramIsReportedByName)
{
    // Message points to the function that builds the expected text from the executable's path, so
    // each case states which of the two messages applies.
    struct Case {
        const char *Name;
        QByteArray Bytes;
        QFile::Permissions Permissions;
        QString (*Message)(const QString &);
    };
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
    // An empty file gets EmptyGameMessage and non-empty text gets NotAProgramMessage, with or
    // without the execute bit. Permissions therefore do not change which message is chosen.
    const Case cases[] = {
        {"empty", QByteArray(), runnable, &EmptyGameMessage},
        {"empty and not runnable", QByteArray(), readable, &EmptyGameMessage},
        {"text the system cannot run", "not a program\n", runnable, &NotAProgramMessage},
        {"text without the permission to run", "not a program\n", readable, &NotAProgramMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder per case, since the executable's content and permissions differ each
        // time.
        GameFolder game;
        const QString executable = game.File(QStringLiteral("stvoyHM.exe"));
        test::WriteBytes(executable, c.Bytes);
        // ASSERT ends the test at the first case whose permissions cannot be set, since that case
        // would check nothing.
        ASSERT_TRUE(QFile::setPermissions(executable, c.Permissions));
        ModalAnswer answer(QStringLiteral("OK"));
        PlayDemo(nullptr, game.Path(), QStringLiteral("/baseEF/demos/demo0001.efdemo"));
        EXPECT_TRUE(answer.Seen().shown) << "nothing was said";
        EXPECT_EQ(answer.Seen().title, QStringLiteral("Warning"));
        EXPECT_EQ(answer.Seen().text, c.Message(executable));
        EXPECT_TRUE(answer.Seen().text.contains(QDir::toNativeSeparators(executable)));
    }
}

} // namespace
} // namespace kelbo
