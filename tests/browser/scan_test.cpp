// The walks over a game folder and the lists of the browser panel.

#include "base/ioerror.h"
#include "browser/panel.h"
#include "browser/scan.h"
#include "dialogs/widgets.h"
#include "fixtures.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPixmap>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo {
namespace {

using test::ExpectedDemoEntries;
using test::ExpectedImageEntries;
using test::GameFolder;

// Returns a copy in SortEntries' order, the same order the expected lists use, so results compare
// directly with EXPECT_EQ.
QStringList Sorted(QStringList entries)
{
    SortEntries(entries);
    return entries;
}

// One walk for one screenshot pattern, as the list was filled before one walk served both.
QStringList WalkFor(const QString &gameFolder, const char *pattern)
{
    // ScanForPatterns fills one list per pattern; with a single pattern the result is the first
    // list.
    std::vector<QStringList> found;
    ScanForPatterns(gameFolder, {QString::fromLatin1(pattern)}, found);
    // at(0) throws if no list was added, instead of reading out of range.
    return found.at(0);
}

// Row texts in row order, so a comparison also checks the list's order.
QStringList Texts(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

// A picture of one colour. Comparing toImage() of two of them tells which picture the preview
// holds.
QPixmap Filled(Qt::GlobalColor colour, int width = 97, int height = 72)
{
    QPixmap picture(width, height);
    picture.fill(colour);
    return picture;
}

// Below `parent`, a chain of folders whose full path is longer than the system lets a
// path be: the walk cannot enter its deepest folders, whoever runs it. Removed with
// the object, level by level, since no path reaches the bottom.
class TooDeepChain {
public:
    // 25 levels of 200 characters plus separators gives a path of about 5025 characters.
    static constexpr int kLevels = 25; // of 200 characters each: beyond 4096
    // Each level is made with mkdirat and opened with openat, relative to the folder above. No
    // call ever needs the full path, which the system would refuse.
    explicit TooDeepChain(const QString &parent) : name_(200, 'd')
    {
        int fd = open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(fd, 0);
        // Each opened folder stays open in fds_. The loop stops early if an open fails.
        for (int level = 0; level < kLevels && fd >= 0; ++level) {
            fds_.push_back(fd);
            EXPECT_EQ(mkdirat(fd, name_.c_str(), 0755), 0);
            fd = openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY);
        }
        // The deepest folder is opened only to check it exists; it is not kept, since nothing is
        // made inside it.
        if (fd >= 0)
            close(fd);
    }
    ~TooDeepChain()
    {
        // Removal runs from the deepest level up, each folder through its still-open parent.
        // AT_REMOVEDIR needs an empty folder, hence the reverse order.
        for (auto it = fds_.rbegin(); it != fds_.rend(); ++it) {
            unlinkat(*it, name_.c_str(), AT_REMOVEDIR);
            close(*it);
        }
    }
    // Copying is disabled because two objects would close and remove the same descriptors twice.
    TooDeepChain(const TooDeepChain &) = delete;
    TooDeepChain &operator=(const TooDeepChain &) = delete;

private:
    std::string name_;
    std::vector<int> fds_;
};

// Matching ignores case and must cover the whole name, so shot.jpg.txt fails. '*' may match
// nothing, so ".tga" matches "*.tga" while "tga" does not, and '?' matches one character.
TEST(Scan, PatternsMatchInAnyCase)
{
    struct Case {
        const char *name;
        const char *pattern;
        bool matches;
    };
    static const Case cases[] = {
        {"demo0001.efdemo", "*.efdemo", true},
        {"DEMO.EFDEMO", "*.efdemo", true},
        {"shot.Tga", "*.tga", true},
        {"shot.jpeg", "*.jpg", false},
        {"shot.jpg.txt", "*.jpg", false},
        {".tga", "*.tga", true},   // a hidden file whose whole name is the extension
        {"tga", "*.tga", false},
        {"a.b.tga", "*.tga", true},
        {"x1.efdemo", "x?.efdemo", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesPattern(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.matches)
            << " case: " << c.name << " ~ " << c.pattern;
}

TEST(Scan, FindsEveryFileOnceAndOnlyRealFolders)
{
    GameFolder game;
    test::BuildBrowserTree(game);

    QStringList demos;
    ScanDemoFiles(game.Path(), [&](const QString &entry) { demos << entry; });
    // The tga walk and the jpg walk are joined; Sorted interleaves them into the expected order.
    const QStringList images = WalkFor(game.Path(), kTgaPattern) + WalkFor(game.Path(), kJpgPattern);
    EXPECT_EQ(Sorted(demos), ExpectedDemoEntries());
    EXPECT_EQ(Sorted(images), ExpectedImageEntries());

    // The one pass gives the same lists.
    GameFolderFiles found;
    ScanGameFolder(game.Path(), found);
    EXPECT_EQ(Sorted(found.demos), ExpectedDemoEntries());
    EXPECT_EQ(Sorted(found.images), ExpectedImageEntries());

    // Every real folder it read, hidden ones and links left out: what a refresh watches.
    QStringList folders = found.folders;
    // Only the contents of found.folders are checked, not its order.
    folders.sort();
    // Folders are relative to the game folder, which itself is the empty string and sorts first.
    // .hiddenmod, baseEF/.cache and both links are absent.
    EXPECT_EQ(folders, (QStringList{QString(), QStringLiteral("/baseEF"), QStringLiteral("/baseEF/demos"),
                                    QStringLiteral("/baseEF/screenshots"), QStringLiteral("/folder.efdemo"),
                                    QStringLiteral("/mymod"), QStringLiteral("/mymod/demos"),
                                    QStringLiteral("/mymod/screenshots")}));

    // A trailing separator on the game folder changes nothing.
    ScanGameFolder(game.Path() + QLatin1Char('/'), found);
    // found is reused, and its demos still match exactly, so the second scan does not append to
    // what the first left.
    EXPECT_EQ(Sorted(found.demos), ExpectedDemoEntries());
}

// A link given as the game folder is followed, unlike links met inside the tree. Entries stay
// relative to the path given.
TEST(Scan, GameFolderReachedThroughALinkIsWalked)
{
    GameFolder game;
    test::BuildBrowserTree(game);
    GameFolder other;
    const QString link = other.File(QStringLiteral("EF"));
    ASSERT_EQ(symlink(QFile::encodeName(game.Path()).constData(), QFile::encodeName(link).constData()), 0);

    GameFolderFiles found;
    ScanGameFolder(link, found);
    EXPECT_EQ(Sorted(found.demos), ExpectedDemoEntries());
}

TEST(Scan, GameFolderThatCannotBeEnteredFails)
{
    GameFolder game;
    struct Case {
        const char *name;
        QString folder;
        int code;
    };
    // A missing folder gives kIoFileNotFound, while a missing parent or a plain file gives
    // kIoInvalidFilename.
    const Case cases[] = {
        {"vanished", game.File(QStringLiteral("gone")), kIoFileNotFound},
        {"parent vanished", game.File(QStringLiteral("gone/EF")), kIoInvalidFilename},
        {"a file", game.File(QStringLiteral("file")), kIoInvalidFilename},
    };
    // Written after the cases are built, since the cases needed only its path.
    game.TouchFile(QStringLiteral("file"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EnterGameFolder(c.folder);
            ADD_FAILURE() << "no failure";
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Code(), c.code);
        }
        GameFolderFiles found;
        // ScanGameFolder fails for the same folders with the same exception type.
        EXPECT_THROW(ScanGameFolder(c.folder, found), EInOutError);
    }
    // An existing folder is entered without throwing.
    EXPECT_NO_THROW(EnterGameFolder(game.Path()));
}

TEST(Scan, FolderThatCannotBeEnteredEndsTheWalkKeepingEarlierDemos)
{
    GameFolder game;
    // The game folder's own matches are added before any sub-folder is entered.
    game.TouchFile(QStringLiteral("a.efdemo"));
    game.TouchFile(QStringLiteral("a.tga"));
    // The chain lies inside the game folder, so the walk meets it only once it enters sub-folders.
    const TooDeepChain chain(game.Path());

    GameFolderFiles found;
    // The one pass behaves as the three walks run in order: the demo walk fails after adding
    // a.efdemo, and the screenshot walks never start.
    EXPECT_THROW(ScanGameFolder(game.Path(), found), EInOutError);
    // As the three walks one after another: the demo walk kept what it found, the
    // screenshot walks never ran.
    EXPECT_EQ(found.demos, QStringList{QStringLiteral("/a.efdemo")});
    EXPECT_TRUE(found.images.isEmpty());

    QStringList screenshots;
    // Run alone, the screenshot walk keeps the a.tga it found before failing.
    EXPECT_THROW(ScanScreenshots(game.Path(), screenshots), EInOutError);
    EXPECT_EQ(screenshots, QStringList{QStringLiteral("/a.tga")});

    QStringList demos;
    EXPECT_THROW(ScanDemoFiles(game.Path(), [&](const QString &entry) { demos << entry; }), EInOutError);
    EXPECT_EQ(demos, QStringList{QStringLiteral("/a.efdemo")});
}

// Each pass fills the same widgets and yields exactly the expected lists, so old rows are cleared
// before new ones are added.
TEST(Panel, FillingTheListsClearsThemSortsAndShowsTheLogo)
{
    GameFolder game;
    test::BuildBrowserTree(game);
    QListWidget demos, images;
    TImage preview;
    const QPixmap logo = Filled(Qt::blue);
    // Red is shown first so the check below can tell that filling replaced it with the logo.
    preview.SetPicture(Filled(Qt::red));

    // Twice, as opening the panel twice does: every file once.
    for (int opening = 1; opening <= 2; ++opening) {
        FillBrowserLists(game.Path(), &demos, &images, &preview, logo);
        EXPECT_EQ(Texts(demos), ExpectedDemoEntries()) << " opening " << opening;
        EXPECT_EQ(Texts(images), ExpectedImageEntries()) << " opening " << opening;
        EXPECT_TRUE(demos.selectedItems().isEmpty());
        EXPECT_EQ(preview.Picture().toImage(), logo.toImage());
    }

    // A demo recorded since shows at the next opening.
    game.TouchFile(QStringLiteral("baseEF/demos/demo0003.efdemo"));
    FillBrowserLists(game.Path(), &demos, &images, &preview, logo);
    EXPECT_TRUE(Texts(demos).contains(QStringLiteral("/baseEF/demos/demo0003.efdemo")));
}

TEST(Panel, VanishedGameFolderLeavesEmptyListsAndThePreview)
{
    GameFolder game;
    test::BuildBrowserTree(game);
    QListWidget demos, images;
    TImage preview;
    FillBrowserLists(game.Path(), &demos, &images, &preview, Filled(Qt::blue));
    const QPixmap shown = Filled(Qt::red);
    preview.SetPicture(shown);

    const QString gone = game.File(QStringLiteral("gone"));
    try {
        // The earlier fill left rows in both lists; the failed fill must empty them yet keep the
        // red picture.
        FillBrowserLists(gone, &demos, &images, &preview, Filled(Qt::blue));
        ADD_FAILURE() << "no failure";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File not found"));
    }
    EXPECT_EQ(demos.count(), 0);
    EXPECT_EQ(images.count(), 0);
    EXPECT_EQ(preview.Picture().toImage(), shown.toImage());
}

// The list keeps the demo found before the deep chain stopped the walk. The screenshot list stays
// empty, since its walk never ran.
TEST(Panel, WalkFailureKeepsTheDemosFoundBeforeIt)
{
    GameFolder game;
    game.TouchFile(QStringLiteral("a.efdemo"));
    game.TouchFile(QStringLiteral("a.tga"));
    const TooDeepChain chain(game.Path());
    QListWidget demos, images;
    TImage preview;
    EXPECT_THROW(FillBrowserLists(game.Path(), &demos, &images, &preview, Filled(Qt::blue)), EInOutError);
    EXPECT_EQ(Texts(demos), QStringList{QStringLiteral("/a.efdemo")});
    EXPECT_EQ(images.count(), 0);
}

// A refresh of a shown list: the selection follows its file, the entry at the top of the
// view stays there, and the list's handlers do not run.
TEST(Panel, ReplacingEntriesKeepsTheSelectedFileAndTheView)
{
    // Fifty entries, d10 to d59.
    QStringList entries;
    for (int i = 10; i < 60; ++i)
        entries << QStringLiteral("/baseEF/demos/d%1.efdemo").arg(i);
    QListWidget list;
    // At 200 by 110 pixels only a few rows fit, so the list scrolls and a row other than the first
    // can be at the top.
    list.resize(200, 110);
    AddEntries(&list, entries);
    list.show();
    // Every selection change is counted; a replace must cause none.
    QSignalSpy selections(&list, &QListWidget::itemSelectionChanged);

    struct Case {
        const char *name;
        QStringList added;
        QStringList removed;
        QString top;      // at the top of the view afterwards
        QString selected; // afterwards; empty: nothing
        bool kept;        // what ReplaceEntries returns
    };
    const QString top = QStringLiteral("/baseEF/demos/d30.efdemo");
    const QString selected = QStringLiteral("/baseEF/demos/d33.efdemo");
    // If the top entry is removed, the scroll position is kept instead. If the selected entry is
    // removed, nothing stays selected and ReplaceEntries returns false.
    const Case cases[] = {
        {"one at the end", {QStringLiteral("/baseEF/demos/d99.efdemo")}, {}, top, selected, true},
        {"one above the view", {QStringLiteral("/a.efdemo"), QStringLiteral("/baseEF/demos/d1.efdemo")}, {}, top,
         selected, true},
        {"the top one removed", {}, {top}, {}, selected, true},
        {"the selected one removed", {}, {selected}, top, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same 50 entries, d33 selected and d30 scrolled to the top.
        ReplaceEntries(&list, entries);
        SelectRow(&list, RowOfEntry(&list, selected));
        list.scrollToItem(list.item(RowOfEntry(&list, top)), QAbstractItemView::PositionAtTop);
        // Lets the scroll and layout settle before the position is read.
        QApplication::processEvents();
        const int scrolled = list.verticalScrollBar()->value();
        // A position of zero would make the kept-position check below prove nothing.
        ASSERT_GT(scrolled, 0);
        selections.clear();

        QStringList after = entries + c.added;
        for (const QString &gone : c.removed)
            after.removeAll(gone);
        EXPECT_EQ(ReplaceEntries(&list, after), c.kept);
        QApplication::processEvents();
        // Added entries are passed at the end, unsorted; the list must sort them in.
        EXPECT_EQ(ListedEntries(&list), Sorted(after)) << "in the list's order";
        EXPECT_EQ(SelectedEntry(&list), c.selected);
        EXPECT_EQ(selections.count(), 0) << "the preview is not run";
        // The item under the view's top-left corner is the first row shown.
        const QListWidgetItem *first = list.itemAt(QPoint(0, 0));
        ASSERT_NE(first, nullptr);
        if (!c.top.isEmpty())
            EXPECT_EQ(EntryAt(&list, list.row(first)), c.top);
        else
            EXPECT_EQ(list.verticalScrollBar()->value(), scrolled) << "where the view was";
    }

    // The same entries again: nothing is rebuilt.
    const QListWidgetItem *item = list.item(0);
    // Passing the listed entries back returns true and keeps the same item objects.
    EXPECT_TRUE(ReplaceEntries(&list, ListedEntries(&list)));
    EXPECT_EQ(list.item(0), item);
}

// Entries added in two calls merge into one order in which case does not decide: A, b, c, D.
TEST(Panel, AddingEntriesKeepsTheListSorted)
{
    QListWidget list;
    AddEntries(&list, {QStringLiteral("/b.tga"), QStringLiteral("/D.tga")});
    AddEntries(&list, {QStringLiteral("/c.jpg"), QStringLiteral("/A.jpg")});
    EXPECT_EQ(Texts(list), (QStringList{QStringLiteral("/A.jpg"), QStringLiteral("/b.tga"),
                                        QStringLiteral("/c.jpg"), QStringLiteral("/D.tga")}));
}

} // namespace
} // namespace kelbo
