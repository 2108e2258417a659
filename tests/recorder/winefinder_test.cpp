// The search for the game under Wine, over fake prefixes laid out in a scratch home.

#include "recorder/winefinder.h"

#include "tests/common/env.h"
#include "tests/base/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::MakeFolder;
using test::WriteBytes;

// A scratch home folder with Wine prefixes in it.
class WineHome : public ::testing::Test {
protected:
    // Every path in these tests is built under the temporary folder, so a failure to create it
    // stops the test at once rather than later on paths under a folder that does not exist.
    void SetUp() override { ASSERT_TRUE(temp_.isValid()); }

    QString Home(const QString &relative = {}) const
    {
        // An empty relative path gives the home folder itself; otherwise the path is joined to it,
        // e.g. ".wine" gives "<home>/.wine".
        return relative.isEmpty() ? temp_.path() : temp_.filePath(relative);
    }
    // A prefix: a folder with a drive_c.
    QString Prefix(const QString &relative) const
    {
        // A folder counts as a prefix only with a drive_c inside it, so drive_c is what gets
        // created.
        MakeFolder(Home(relative + QStringLiteral("/drive_c")));
        // The drive_c path is returned in native separators, because the results it is compared
        // with are expected in that form.
        return QDir::toNativeSeparators(Home(relative + QStringLiteral("/drive_c")));
    }
    // The game installed at `relative` under the home folder, its executable named `name`.
    QString Game(const QString &relative, const QString &name = QStringLiteral("stvoyHM.exe")) const
    {
        WriteBytes(Home(relative + u'/' + name), "MZ");
        // The game's folder is returned, not its executable, because WineGame::folder is what the
        // tests compare against.
        return QDir::toNativeSeparators(Home(relative));
    }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed, so each
    // test starts from an empty home.
    QTemporaryDir temp_;
};

// The expected order is $WINEPREFIX first, then ~/.wine, then the launchers' folders. A prefix
// found twice appears once.
TEST_F(WineHome, PrefixesOfWineAndTheLaunchersInOrderEachOnce)
{
    const QString own = Prefix(QStringLiteral("elsewhere/ef-prefix"));
    const QString wine = Prefix(QStringLiteral(".wine"));
    const QString lutris = Prefix(QStringLiteral("Games/elite-force"));
    const QString heroic = Prefix(QStringLiteral("Games/Heroic/Prefixes/default/Elite Force"));
    const QString bottles = Prefix(QStringLiteral(".local/share/bottles/bottles/EF"));
    const QString proton = Prefix(QStringLiteral(".local/share/Steam/steamapps/compatdata/2000/pfx"));
    const QString playOnLinux = Prefix(QStringLiteral(".PlayOnLinux/wineprefix/EliteForce"));
    // A folder under Games without drive_c must not be taken for a prefix.
    MakeFolder(Home(QStringLiteral("Games/not-a-prefix/data"))); // no drive_c
    // A folder in bottles without drive_c is skipped as well.
    MakeFolder(Home(QStringLiteral(".local/share/bottles/bottles/empty")));

    EXPECT_EQ(WineDriveFolders(Home(), Home(QStringLiteral("elsewhere/ef-prefix"))),
              QStringList({own, wine, lutris, heroic, bottles, proton, playOnLinux}));
    // $WINEPREFIX naming ~/.wine (as it often does, with a trailing slash) counts once.
    EXPECT_EQ(WineDriveFolders(Home(), Home(QStringLiteral(".wine/"))).count(wine), 1);
    // A prefix reached through a link counts once too.
    ASSERT_TRUE(QFile::link(Home(QStringLiteral(".wine")), Home(QStringLiteral("Games/wine-link"))));
    // With no $WINEPREFIX, elsewhere/ef-prefix is not searched. The link Games/wine-link leads
    // back to .wine and is not counted again. That leaves wine, lutris, heroic, bottles, proton
    // and playOnLinux: 6.
    EXPECT_EQ(WineDriveFolders(Home(), {}).size(), 6);
    // A home folder that does not exist yields no prefixes, not an error.
    EXPECT_TRUE(WineDriveFolders(Home(QStringLiteral("nobody")), {}).isEmpty());
}

// Depth counts folders below drive_c: "a/b/c/d/e" is five deep and found, "a/b/c/d/e/f" is six and
// not. The executable name matches in any case, and any other name is not the game.
TEST_F(WineHome, FindsTheGameInAnyCaseUpToFiveDeepNeverThroughLinks)
{
    struct Case {
        const char *name;
        const char *folder; // below drive_c
        const char *executable;
        bool found;
    };
    static const Case kCases[] = {
        {"usual place", "Program Files/Raven/Star Trek Voyager Elite Force", "stvoyHM.exe", true},
        {"name in capitals", "GOG Games/Elite Force", "STVOYHM.EXE", true},
        {"five deep", "a/b/c/d/e", "stvoyhm.exe", true},
        {"six deep", "a/b/c/d/e/f", "stvoyHM.exe", false},
        {"another program", "Program Files/Other", "stvoyMP.exe", false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scratch folder, so files from earlier cases cannot add games to
        // later ones.
        QTemporaryDir scratch;
        const QString drive = QDir::toNativeSeparators(scratch.filePath(QStringLiteral("drive_c")));
        WriteBytes(drive + u'/' + QLatin1String(c.folder) + u'/' + QLatin1String(c.executable), "MZ");
        // The deadline gives the search five seconds, far more than a handful of folders needs.
        const std::vector<WineGame> games = FindGamesUnder({drive}, QDeadlineTimer(5000));
        if (!c.found) {
            EXPECT_TRUE(games.empty());
            continue;
        }
        ASSERT_EQ(games.size(), 1u);
        // The game's folder is the one holding the executable, given in native separators like the
        // drive.
        EXPECT_EQ(games[0].folder, QDir::toNativeSeparators(drive + u'/' + QLatin1String(c.folder)));
        EXPECT_EQ(games[0].driveC, drive);
    }
}

TEST_F(WineHome, LinksInsideThePrefixAreNotFollowed)
{
    // Wine links the user's folders to the home folder; a game outside the prefix, reached
    // only through such a link, is not the prefix's.
    const QString drive = Prefix(QStringLiteral(".wine"));
    // Only this game lies inside the prefix itself.
    const QString inside = Game(QStringLiteral(".wine/drive_c/GOG Games/EF"));
    // This game lies outside the prefix and is reachable from it only through the Documents link
    // made below.
    Game(QStringLiteral("Documents/EF"));
    MakeFolder(Home(QStringLiteral(".wine/drive_c/users/player")));
    ASSERT_TRUE(QFile::link(Home(QStringLiteral("Documents")),
                            Home(QStringLiteral(".wine/drive_c/users/player/Documents"))));
    // Exactly one game is expected, so the search must not have followed users/player/Documents
    // into the home folder.
    const std::vector<WineGame> games = FindGamesUnder({drive}, QDeadlineTimer(5000));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].folder, inside);
}

// Results follow the order of the prefixes passed in. Within one prefix, shallower games come
// first: z-EF (one deep) comes before a/b/c/EF (four deep), though it sorts after it by name.
TEST_F(WineHome, SeveralGamesInPrefixOrderShallowFirst)
{
    const QString wine = Prefix(QStringLiteral(".wine"));
    const QString bottles = Prefix(QStringLiteral(".local/share/bottles/bottles/EF"));
    const QString deep = Game(QStringLiteral(".wine/drive_c/a/b/c/EF"));
    const QString shallow = Game(QStringLiteral(".wine/drive_c/z-EF"));
    const QString bottled = Game(QStringLiteral(".local/share/bottles/bottles/EF/drive_c/GOG Games/EF"));

    const std::vector<WineGame> games = FindGamesUnder({wine, bottles}, QDeadlineTimer(5000));
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].folder, shallow);
    EXPECT_EQ(games[1].folder, deep);
    EXPECT_EQ(games[2].folder, bottled);
    // Each game carries the drive_c of the prefix it was found in.
    EXPECT_EQ(games[2].driveC, bottles);
}

TEST_F(WineHome, StopsWhenTheTimeIsUp)
{
    const QString drive = Prefix(QStringLiteral(".wine"));
    Game(QStringLiteral(".wine/drive_c/EF"));
    // The same prefix is searched twice: with time it yields its one game.
    EXPECT_EQ(FindGamesUnder({drive}, QDeadlineTimer(5000)).size(), 1u);
    // A zero deadline has already expired, so the search returns nothing even though the game is
    // there.
    EXPECT_TRUE(FindGamesUnder({drive}, QDeadlineTimer(0)).empty());
}

TEST_F(WineHome, SearchOfThisUserReadsHomeAndWinePrefix)
{
    const QString own = Prefix(QStringLiteral("prefixes/ef"));
    const QString game = Game(QStringLiteral("prefixes/ef/drive_c/EF"));
    const QString lutris = Prefix(QStringLiteral("Games/other"));
    // Pointing HOME and WINEPREFIX at the scratch home makes SearchWinePrefixes read only the
    // prefixes laid out here.
    test::ScopedEnv home("HOME", Home());
    test::ScopedEnv prefix("WINEPREFIX", Home(QStringLiteral("prefixes/ef")));

    const WineSearch search = SearchWinePrefixes();
    // $WINEPREFIX comes first, then the launcher prefix found under Games.
    EXPECT_EQ(search.driveFolders, QStringList({own, lutris}));
    ASSERT_EQ(search.games.size(), 1u);
    EXPECT_EQ(search.games[0].folder, game);
    // The start folder is the drive_c of the prefix that holds the game.
    EXPECT_EQ(search.StartFolder(), own);
    EXPECT_EQ(search.GameFolders(), QStringList{game});
}

// StartFolder gives an empty string when there are no prefixes. Otherwise it gives the first
// prefix, unless a game was found, in which case it gives that game's driveC, even when that is
// not the first prefix.
TEST(WineSearch, StartFolderIsTheGamesPrefixElseTheFirstPrefix)
{
    WineSearch search;
    EXPECT_EQ(search.StartFolder(), QString());
    search.driveFolders = {QStringLiteral("/a/drive_c"), QStringLiteral("/b/drive_c")};
    EXPECT_EQ(search.StartFolder(), QStringLiteral("/a/drive_c"));
    search.games = {{QStringLiteral("/b/drive_c/EF"), QStringLiteral("/b/drive_c")}};
    // /b/drive_c wins over the first prefix /a/drive_c because the game lives there.
    EXPECT_EQ(search.StartFolder(), QStringLiteral("/b/drive_c"));
}

} // namespace
} // namespace kelbo
