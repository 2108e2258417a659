// The panel's lists kept current while they are shown: files the game writes or removes
// show in them within two seconds, however many changes come at once.

#include "browser/listrefresh.h"
#include "browser/panel.h"
#include "dialogs/widgets.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::GameFolder;

// What a player waits for at most; the waits end as soon as the list shows the change.
constexpr int kDeadlineMs = 2000;

class ListRefresherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::BuildBrowserTree(game_);
        Fill();
    }

    // As opening the panel does.
    void Fill()
    {
        QStringList folders;
        FillBrowserLists(game_.Path(), &demos_, &images_, &preview_, QPixmap(), &folders);
        refresher_.Start(folders);
    }

    bool Lists(const QListWidget &list, const QString &entry) const { return RowOfEntry(&list, entry) >= 0; }

    GameFolder game_;
    QListWidget demos_;
    QListWidget images_;
    TImage preview_;
    int shotGone_ = 0;
    QList<FailureReport> failures_;
    ListRefresher refresher_{{&demos_, &images_, [this] { return game_.Path(); }, [this] { ++shotGone_; },
                              [this](const FailureReport &failure) { failures_ << failure; }}};
};

TEST_F(ListRefresherTest, FilesWrittenAndRemovedShowWhileTheSelectionStays)
{
    const QString demo = QStringLiteral("/baseEF/demos/demo0001.efdemo");
    const QString shot = QStringLiteral("/baseEF/screenshots/shot0001.tga");
    SelectRow(&demos_, RowOfEntry(&demos_, demo));
    SelectRow(&images_, RowOfEntry(&images_, shot));

    struct Case {
        const char *name;
        std::function<void()> change;
        QListWidget *list;
        QString entry;
        bool listed; // afterwards
    };
    const Case cases[] = {
        {"a demo recorded", [&] { game_.TouchFile(QStringLiteral("baseEF/demos/demo0009.efdemo")); }, &demos_,
         QStringLiteral("/baseEF/demos/demo0009.efdemo"), true},
        {"a screenshot taken", [&] { game_.TouchFile(QStringLiteral("baseEF/screenshots/shot0009.jpg")); }, &images_,
         QStringLiteral("/baseEF/screenshots/shot0009.jpg"), true},
        // The game makes its demos folder at the first recording in a mod.
        {"a mod's first demo", [&] { game_.TouchFile(QStringLiteral("newmod/demos/n1.efdemo")); }, &demos_,
         QStringLiteral("/newmod/demos/n1.efdemo"), true},
        {"then its second", [&] { game_.TouchFile(QStringLiteral("newmod/demos/n2.efdemo")); }, &demos_,
         QStringLiteral("/newmod/demos/n2.efdemo"), true},
        {"a demo removed", [&] { QFile::remove(game_.File(QStringLiteral("x.efdemo"))); }, &demos_,
         QStringLiteral("/x.efdemo"), false},
        {"a folder of them removed", [&] { QDir(game_.File(QStringLiteral("mymod"))).removeRecursively(); }, &demos_,
         QStringLiteral("/mymod/demos/m1.efdemo"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(*c.list, c.entry) == c.listed; }, kDeadlineMs));
        EXPECT_EQ(SelectedEntry(&demos_), demo);
        EXPECT_EQ(SelectedEntry(&images_), shot);
    }
    EXPECT_EQ(shotGone_, 0);
    EXPECT_TRUE(failures_.isEmpty());

    // The selected screenshot removed: the preview is told.
    QFile::remove(game_.File(QStringLiteral("baseEF/screenshots/shot0001.tga")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shotGone_ == 1; }, kDeadlineMs));
    EXPECT_FALSE(Lists(images_, shot));
    EXPECT_TRUE(SelectedEntry(&images_).isEmpty());
}

TEST_F(ListRefresherTest, ABurstOfChangesIsWalkedOnce)
{
    // A folder of screenshots copied in at once, then a demo written on in small pieces.
    for (int i = 0; i < 100; ++i)
        game_.TouchFile(QStringLiteral("baseEF/screenshots/copy%1.tga").arg(i, 3, 10, QLatin1Char('0')));
    QFile demo(game_.File(QStringLiteral("baseEF/demos/growing.efdemo")));
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i) {
        demo.write("0123456789abcdef");
        demo.flush();
    }
    demo.close();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Lists(images_, QStringLiteral("/baseEF/screenshots/copy099.tga"))
               && Lists(demos_, QStringLiteral("/baseEF/demos/growing.efdemo"));
    }, kDeadlineMs));
    QTest::qWait(2 * kListRefreshDelayMs); // any walk still to come
    // One walk per change would be hundreds; a slow machine may split the burst in two.
    EXPECT_LE(refresher_.Walks(), 3);
    EXPECT_EQ(images_.count(), test::ExpectedImageEntries().size() + 100);
}

TEST_F(ListRefresherTest, ClosedPanelWatchesNothing)
{
    EXPECT_TRUE(refresher_.WatchedFolders().contains(game_.File(QStringLiteral("baseEF/demos"))));
    refresher_.Stop();
    EXPECT_TRUE(refresher_.WatchedFolders().isEmpty());
    game_.TouchFile(QStringLiteral("baseEF/demos/demo0009.efdemo"));
    refresher_.Refresh(true);
    QTest::qWait(kDeadlineMs);
    EXPECT_FALSE(Lists(demos_, QStringLiteral("/baseEF/demos/demo0009.efdemo")));
    EXPECT_EQ(refresher_.Walks(), 0);

    // Opened again: watched again.
    Fill();
    EXPECT_TRUE(Lists(demos_, QStringLiteral("/baseEF/demos/demo0009.efdemo")));
    game_.TouchFile(QStringLiteral("baseEF/demos/demo0010.efdemo"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(demos_, QStringLiteral("/baseEF/demos/demo0010.efdemo")); },
                                kDeadlineMs));
}

TEST_F(ListRefresherTest, AFailedWalkIsToldOnlyWhenTheUserAskedForIt)
{
    const QStringList demos = ListedEntries(&demos_);
    const QString moved = game_.Path() + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(game_.Path(), moved));
    QTest::qWait(2 * kListRefreshDelayMs); // the walk the move itself may start
    struct Case {
        const char *name;
        bool userAsked;
        int failures;
    };
    const Case cases[] = {{"the window activated", false, 0}, {"F5", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int walks = refresher_.Walks();
        refresher_.Refresh(c.userAsked);
        EXPECT_TRUE(QTest::qWaitFor([&] { return refresher_.Walks() > walks; }, kDeadlineMs));
        EXPECT_EQ(failures_.size(), c.failures);
        EXPECT_EQ(ListedEntries(&demos_), demos) << "the lists stay as they were";
    }
    EXPECT_EQ(failures_.value(0).message, QStringLiteral("File not found"));
    EXPECT_EQ(failures_.value(0).file, game_.Path()) << "the folder it concerns";
    EXPECT_EQ(failures_.value(0).remedy, (RemedyAt{Remedy::GameFolderGone, game_.Path()})) << "and what to do";
    ASSERT_TRUE(QDir().rename(moved, game_.Path()));
}

} // namespace
} // namespace kelbo
