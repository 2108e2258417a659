/*
 * Tests how the game executable is looked up in a folder and when a typed key counts as given. The
 * lookup must find the file whatever the case of its name, and must look at the disk again on each
 * call rather than remembering an earlier answer.
 */
#include "recorder/game.h"

#include "tests/base/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(GameInterface, ExecutableFoundInAnyCaseAndAskedEachTime)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // An empty folder has no executable yet, which is the baseline the later steps change.
    EXPECT_FALSE(GameFound(folder));

    const QString upper = folder + QStringLiteral("/STVOYHM.EXE");
    test::WriteBytes(upper, "");
    EXPECT_TRUE(GameFound(folder));
    // The returned path is the entry as it exists on disk, so it keeps the upper-case name.
    EXPECT_EQ(GameExecutablePath(folder), upper);

    ASSERT_TRUE(QFile::remove(upper));
    // Removing the file must change the next answer, which shows that the lookup is not cached
    // between calls.
    EXPECT_FALSE(GameFound(folder)) << "a removed executable was still found";

    // An entry of that name with any attributes counts, a folder too.
    test::MakeFolder(folder + QStringLiteral("/stvoyHM.exe"));
    EXPECT_TRUE(GameFound(folder));

    EXPECT_FALSE(GameFound(folder + QStringLiteral("/missing")));
    // With an empty folder the path is built from the separator and the name, and only its
    // spelling up to letter case is checked.
    EXPECT_EQ(GameExecutablePath(QString()).toLower(), QStringLiteral("/stvoyhm.exe"));
}

TEST(GameInterface, KeyGivenWhenTrimmedTextIsNotEmpty)
{
    struct Case {
        const char *key;
        bool given;
    };
    // Tabs, CR and LF count as blank just like spaces, so only text with a visible character gives
    // a key.
    static const Case kCases[] = {
        {"F12", true}, {" F1", true}, {"a", true}, {"", false}, {"   ", false}, {"\t\r\n", false},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(KeyGiven(QString::fromLatin1(c.key)), c.given) << " case: '" << c.key << "'";
}

} // namespace
} // namespace kelbo
