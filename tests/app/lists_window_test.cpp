// The browser panel's lists in a real window system while they are shown: files the game
// writes show up in time, the preview follows the selection however it moves, and a
// new game folder gets its own lists.

#include "browser/listrefresh.h"
#include "browser/panel.h"
#include "tests/app/panel_fixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScrollBar>

#include <cstdio>

#include <unistd.h>

namespace {

using namespace kelbo::test;

// What a player waits for at most; the waits end as soon as the window shows the change.
constexpr int kDeadlineMs = 2000;

using ListsOnDesktopTest = BrowserPanelTest;

// Whether the list shows `entry` (as the player reads it).
bool Lists(const QListWidget *list, const QString &entry)
{
    return !list->findItems(entry, Qt::MatchExactly).isEmpty();
}

QString TopEntry(const QListWidget *list)
{
    const QListWidgetItem *top = list->itemAt(QPoint(0, 0));
    return top ? kelbo::EntryAt(list, list->row(top)) : QString();
}

QColor PreviewCentre()
{
    const QImage preview = frmMain->imgPreview->Picture().toImage();
    return preview.pixelColor(preview.width() / 2, preview.height() / 2);
}

bool PreviewShowsLogo()
{
    return frmMain->imgPreview->Picture().toImage() == frmMain->imgKelboLogoS->Picture().toImage();
}

bool XDoTool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList MoveTo(const QListWidget *list, const QString &entry)
{
    const QPoint at = list->viewport()->mapToGlobal(
        list->visualItemRect(list->item(kelbo::RowOfEntry(list, entry))).center());
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

// A demo recorded and a screenshot taken while the panel is open show within two
// seconds; the selected entries stay selected and the view stays where the player left
// it, also when the new file sorts above it; a file removed goes.
TEST_F(ListsOnDesktopTest, FilesTheGameWritesShowWhileTheSelectionAndViewStay)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (int i = 10; i < 40; ++i)
        WriteBytes(game_ + QStringLiteral("/baseEF/demos/demo%1.efdemo").arg(i), "demo");
    OpenPanel();
    QListWidget *demos = frmMain->lstDemoFiles;
    QListWidget *images = frmMain->lstImageFiles;
    const QString selected = QStringLiteral("/baseEF/demos/demo30.efdemo");
    const QString top = QStringLiteral("/baseEF/demos/demo25.efdemo");
    demos->scrollToItem(demos->item(kelbo::RowOfEntry(demos, top)), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(demos->viewport(), Qt::LeftButton, {},
                      demos->visualItemRect(demos->item(kelbo::RowOfEntry(demos, selected))).center());
    ASSERT_EQ(kelbo::SelectedEntry(demos), selected);
    ASSERT_EQ(TopEntry(demos), top);
    const QString shot = QStringLiteral("/baseEF/screenshots/shot0001.tga");
    QTest::mouseClick(images->viewport(), Qt::LeftButton, {},
                      images->visualItemRect(images->item(kelbo::RowOfEntry(images, shot))).center());
    const QColor previewed = PreviewCentre();
    ASSERT_EQ(previewed, QColor(0x40, 0x40, 0x40));

    struct Case {
        const char *name;
        QString file; // relative to the game folder
        QListWidget *list;
        QString entry;
        bool listed; // afterwards
    };
    const Case cases[] = {
        {"a demo recorded", QStringLiteral("/baseEF/demos/demo40.efdemo"), demos,
         QStringLiteral("/baseEF/demos/demo40.efdemo"), true},
        {"a demo sorting above the view", QStringLiteral("/baseEF/demos/demo00.efdemo"), demos,
         QStringLiteral("/baseEF/demos/demo00.efdemo"), true},
        {"a screenshot taken", QStringLiteral("/baseEF/screenshots/shot0000.jpg"), images,
         QStringLiteral("/baseEF/screenshots/shot0000.jpg"), true},
        {"a demo in a mod's new folder", QStringLiteral("/newmod/demos/n.efdemo"), demos,
         QStringLiteral("/newmod/demos/n.efdemo"), true},
        {"a demo removed", QStringLiteral("/baseEF/demos/b.efdemo"), demos,
         QStringLiteral("/baseEF/demos/b.efdemo"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.listed)
            WriteBytes(game_ + c.file, "new");
        else
            ASSERT_TRUE(QFile::remove(game_ + c.file));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(c.list, c.entry) == c.listed; }, kDeadlineMs));
        EXPECT_EQ(kelbo::SelectedEntry(demos), selected);
        EXPECT_EQ(TopEntry(demos), top);
        EXPECT_EQ(kelbo::SelectedEntry(images), shot);
        EXPECT_EQ(PreviewCentre(), previewed);
    }
    // Sorted as ever.
    EXPECT_EQ(kelbo::ListedEntries(images),
              (QStringList{QStringLiteral("/baseEF/screenshots/damaged.tga"), QStringLiteral("/baseEF/screenshots/shot0000.jpg"), shot}));

    // The selected screenshot removed: its preview goes with it.
    ASSERT_TRUE(QFile::remove(game_ + shot));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Lists(images, shot); }, kDeadlineMs));
    EXPECT_TRUE(PreviewShowsLogo());
}

// The panel opened again starts at the top of its lists, with nothing selected.
TEST_F(ListsOnDesktopTest, ListsRebuiltOnShowStartAtTheirTop)
{
    for (int i = 10; i < 40; ++i)
        WriteBytes(game_ + QStringLiteral("/baseEF/demos/demo%1.efdemo").arg(i), "demo");
    OpenPanel();
    QListWidget *demos = frmMain->lstDemoFiles;
    QTest::mouseClick(demos->viewport(), Qt::LeftButton, {}, demos->visualItemRect(demos->item(0)).center());
    QTest::keyClick(demos, Qt::Key_End);
    QTest::qWait(200);
    ASSERT_GT(demos->verticalScrollBar()->value(), 0);
    OpenPanel(); // closes it
    QTest::qWait(200);
    OpenPanel();
    QTest::qWait(200);
    EXPECT_EQ(demos->verticalScrollBar()->value(), 0);
    EXPECT_EQ(TopEntry(demos), kelbo::EntryAt(demos, 0));
    EXPECT_TRUE(demos->selectedItems().isEmpty());
}

// F5 and coming back to the window walk the folder again: they find what no watch can
// see, here a folder whose name is not text.
TEST_F(ListsOnDesktopTest, F5AndTheWindowsActivationFindNewFiles)
{
    const QByteArray folder = QFile::encodeName(game_) + "/baseEF/d\xE9mos";
    struct RemovedAtEnd {
        QByteArray folder;
        ~RemovedAtEnd()
        {
            for (const char *name : {"/a.efdemo", "/b.efdemo"})
                std::remove((folder + name).constData());
            ::rmdir(folder.constData());
        }
    } const removed{folder};
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    OpenPanel();
    const QString bad(QChar::ReplacementCharacter);
    const QString first = QStringLiteral("/baseEF/d") + bad + QStringLiteral("mos/a.efdemo");
    const QString second = QStringLiteral("/baseEF/d") + bad + QStringLiteral("mos/b.efdemo");
    QListWidget *demos = frmMain->lstDemoFiles;

    // The window's first activation walks too: written after it, the file is left to F5.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->isActiveWindow(); }, kDeadlineMs));
    QTest::qWait(3 * kelbo::kListRefreshDelayMs);
    WriteBytesAtNative(folder + "/a.efdemo", "demo");
    QTest::qWait(3 * kelbo::kListRefreshDelayMs);
    ASSERT_FALSE(Lists(demos, first)) << "the folder is watched after all: this test proves nothing";
    QTest::keyClick(frmMain, Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(demos, first); }, kDeadlineMs));

    // Away to another window, a demo recorded, and back.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("the game"));
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.isActiveWindow() && !frmMain->isActiveWindow(); }, kDeadlineMs));
    WriteBytesAtNative(folder + "/b.efdemo", "demo");
    QTest::qWait(3 * kelbo::kListRefreshDelayMs);
    EXPECT_FALSE(Lists(demos, second));
    elsewhere.hide();
    frmMain->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(demos, second); }, kDeadlineMs));
}

// The preview shows the selected screenshot however the selection moves: the arrow keys,
// Home, End, and a press dragged from one entry to another.
TEST_F(ListsOnDesktopTest, PreviewFollowsTheSelectionByKeysAndByADrag)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/setup.sh installs it)";
    const QString shots = game_ + QStringLiteral("/baseEF/screenshots/");
    WriteBytes(shots + QStringLiteral("shot0002.tga"), TgaBytes(64, 48, 0xC0, 0, 0));
    WriteBytes(shots + QStringLiteral("shot0003.tga"), TgaBytes(64, 48, 0, 0xC0, 0));
    OpenPanel();
    QListWidget *images = frmMain->lstImageFiles;
    const QString damaged = QStringLiteral("/baseEF/screenshots/damaged.tga");
    const QString shot1 = QStringLiteral("/baseEF/screenshots/shot0001.tga");
    const QString shot2 = QStringLiteral("/baseEF/screenshots/shot0002.tga");
    const QString shot3 = QStringLiteral("/baseEF/screenshots/shot0003.tga");
    const QColor grey(0x40, 0x40, 0x40), red(0xC0, 0, 0), green(0, 0xC0, 0);
    QTest::mouseClick(images->viewport(), Qt::LeftButton, {}, images->visualItemRect(images->item(0)).center());
    ASSERT_EQ(kelbo::SelectedEntry(images), damaged);
    ASSERT_TRUE(PreviewShowsLogo());

    struct Step {
        Qt::Key key;
        QString selected;
        QColor centre; // invalid: the logo
    };
    const Step steps[] = {
        {Qt::Key_Down, shot1, grey}, {Qt::Key_Down, shot2, red}, {Qt::Key_End, shot3, green},
        {Qt::Key_Up, shot2, red},    {Qt::Key_Home, damaged, {}}, {Qt::Key_PageDown, shot3, green},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.key);
        QTest::keyClick(images, s.key);
        EXPECT_EQ(kelbo::SelectedEntry(images), s.selected);
        if (s.centre.isValid())
            EXPECT_EQ(PreviewCentre(), s.centre);
        else
            EXPECT_TRUE(PreviewShowsLogo());
    }

    // Pressed on one entry and dragged to another: the preview follows before the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return images->window()->isActiveWindow(); }, kDeadlineMs));
    ASSERT_TRUE(XDoTool(MoveTo(images, shot1)));
    ASSERT_TRUE(XDoTool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kelbo::SelectedEntry(images) == shot1 && PreviewCentre() == grey; },
                                kDeadlineMs));
    ASSERT_TRUE(XDoTool(MoveTo(images, shot2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kelbo::SelectedEntry(images) == shot2 && PreviewCentre() == red; },
                                kDeadlineMs))
        << "the preview stays on the entry the press began on";
    ASSERT_TRUE(XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTest::qWait(100);
    EXPECT_EQ(kelbo::SelectedEntry(images), shot2);
    EXPECT_EQ(PreviewCentre(), red);
}

// Another game folder chosen while the panel is open: the lists are those of the new
// folder, so a double click plays the new folder's demo, and it is the new folder that
// is watched.
TEST_F(ListsOnDesktopTest, AnotherGameFolderGetsItsOwnLists)
{
    const QString other = temp_.filePath(QStringLiteral("EF2"));
    const QString exe = other + QStringLiteral("/stvoyHM.exe");
    WriteBytes(exe, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteBytes(other + QStringLiteral("/othermod/demos/o.efdemo"), "demo");
    // The same entry in both folders: the old list would play the old folder's file.
    WriteBytes(other + QStringLiteral("/baseEF/demos/A.efdemo"), "demo");
    WriteBytes(other + QStringLiteral("/baseEF/screenshots/other.tga"), TgaBytes(64, 48, 0, 0, 0xC0));
    OpenPanel();
    QListWidget *demos = frmMain->lstDemoFiles;
    QListWidget *images = frmMain->lstImageFiles;
    QTest::mouseClick(images->viewport(), Qt::LeftButton, {},
                      images->visualItemRect(images->item(kelbo::RowOfEntry(images, QStringLiteral("/baseEF/screenshots/shot0001.tga")))).center());
    ASSERT_FALSE(PreviewShowsLogo());

    {
        ModalAnswer chooser = ChooseFolderWith(other, QStringLiteral("OK"));
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(chooser.Seen().shown);
    }
    ASSERT_EQ(frmMain->txtSTVloc->text(), other);
    EXPECT_EQ(Entries(demos), (QStringList{QStringLiteral("/baseEF/demos/A.efdemo"), QStringLiteral("/othermod/demos/o.efdemo")}));
    EXPECT_EQ(Entries(images), QStringList{QStringLiteral("/baseEF/screenshots/other.tga")});
    EXPECT_TRUE(PreviewShowsLogo()) << "the former folder's screenshot is not previewed any more";

    DoubleClickEntry(demos, QStringLiteral("/baseEF/demos/A.efdemo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(exe + QStringLiteral(".args")).endsWith("baseEF\n"); }, 10000))
        << "the new folder's game plays it";
    EXPECT_FALSE(QFile::exists(GameArgumentsFile()));

    // The new folder is watched, the former one no more.
    WriteBytes(game_ + QStringLiteral("/baseEF/demos/former.efdemo"), "demo");
    WriteBytes(other + QStringLiteral("/baseEF/demos/new.efdemo"), "demo");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lists(demos, QStringLiteral("/baseEF/demos/new.efdemo")); }, kDeadlineMs));
    EXPECT_FALSE(Lists(demos, QStringLiteral("/baseEF/demos/former.efdemo")));
}

} // namespace
