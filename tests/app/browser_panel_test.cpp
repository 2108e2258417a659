// The browser panel of the main window on a game folder: the lists, playing a demo
// through a stand-in game, the preview, the viewer and the quality kept with the settings.

#include "browser/viewer.h"
#include "browser/jpgq.h"
#include "browser/panel.h"
#include "tests/app/panel_fixture.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QSlider>
#include <QStyleHints>

#include <cstdio>

namespace {

using namespace kelbo::test;

TEST_F(BrowserPanelTest, OpeningListsEveryFileOnceSortedIgnoringCase)
{
    // Expected order, sorted ignoring case: '.' sorts before letters, so ".h.efdemo" leads; "A"
    // comes before "b"; and "/baseEF" comes before "/mymod". Files from every game subfolder share
    // one list.
    const QStringList demos = {
        QStringLiteral("/baseEF/demos/.h.efdemo"), QStringLiteral("/baseEF/demos/A.efdemo"),
        QStringLiteral("/baseEF/demos/b.efdemo"), QStringLiteral("/mymod/demos/x.efdemo")};
    const QStringList images = {QStringLiteral("/baseEF/screenshots/damaged.tga"),
                                QStringLiteral("/baseEF/screenshots/shot0001.tga")};
    // The panel is opened twice, so a second opening must rebuild the same lists rather than
    // append to them. The second round would catch any entry listed twice.
    for (int opening = 0; opening < 2; ++opening) {
        OpenPanel();
        EXPECT_EQ(frmMain->OuterHeight(), 539);
        EXPECT_EQ(Entries(frmMain->lstDemoFiles), demos) << "opening " << opening;
        EXPECT_EQ(Entries(frmMain->lstImageFiles), images) << "opening " << opening;
        // With no screenshot selected, the preview holds the small logo picture.
        EXPECT_EQ(frmMain->imgPreview->Picture().toImage(), frmMain->imgKelboLogoS->Picture().toImage());
        // OpenPanel toggles the panel, so this call shrinks the window back from 539 to 376.
        OpenPanel(); // closes it
        EXPECT_EQ(frmMain->OuterHeight(), 376);
    }
}

TEST_F(BrowserPanelTest, DoubleClickOnADemoStartsTheGameInItsFolder)
{
    OpenPanel();
    DoubleClickEntry(frmMain->lstDemoFiles, QStringLiteral("/baseEF/demos/A.efdemo"));
    const QString args = game_ + QStringLiteral("/stvoyHM.exe.args");
    // The launched program writes its arguments one per line, ending with the mod folder. Waiting
    // for that last line keeps the read from catching a half-written file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(args).endsWith("baseEF\n"); }, 10000));
    EXPECT_EQ(ReadBytes(args), QByteArray("demo\nA.efdemo\n+set\nfs_game\nbaseEF\n"));
    // Both paths are made canonical so that symbolic links or trailing separators in the temporary
    // folder do not make equal folders compare unequal.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(ReadBytes(game_ + QStringLiteral("/stvoyHM.exe.cwd")).trimmed()))
                  .canonicalFilePath(),
              QFileInfo(game_).canonicalFilePath());
}

TEST_F(BrowserPanelTest, EnterPlaysTheSelectedDemoAndViewsTheSelectedScreenshot)
{
    OpenPanel();
    QListWidget *images = frmMain->lstImageFiles;
    images->setFocus();
    // No current item, so Return has nothing to play or view.
    images->setCurrentItem(nullptr);
    {
        // This box must never appear; Seen().shown stays false only if Return with no entry opens
        // nothing.
        ModalAnswer none(QStringLiteral("OK"), {}, 0);
        QTest::keyClick(images, Qt::Key_Return);
        QTest::qWait(50); // lets the watcher give up before the next one is armed
        EXPECT_FALSE(none.Seen().shown) << "no entry chosen, nothing to view";
    }
    const QString shot = QStringLiteral("/baseEF/screenshots/shot0001.tga");
    // findItems returns an empty list if the entry is missing; value(0) then gives nullptr and
    // row() gives -1, which the ASSERT catches.
    const int shotRow = images->row(images->findItems(shot, Qt::MatchExactly).value(0));
    ASSERT_GE(shotRow, 0);
    // Return and keypad Enter differ in key code and modifier; both must open the viewer.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "keypad Enter");
        images->setCurrentRow(shotRow);
        // The viewer is answered by Escape, so each round leaves no window open for the next.
        ModalAnswer viewer(QString(), [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        QTest::keyClick(images, key, modifiers);
        ASSERT_TRUE(viewer.Seen().shown);
        // The viewer's title is the game folder joined with the listed entry, so the full path on
        // disk.
        EXPECT_EQ(viewer.Seen().title, game_ + shot);
    }

    QListWidget *demos = frmMain->lstDemoFiles;
    demos->setFocus();
    demos->setCurrentItem(demos->findItems(QStringLiteral("/baseEF/demos/A.efdemo"), Qt::MatchExactly).value(0));
    ASSERT_NE(demos->currentItem(), nullptr);
    QTest::keyClick(demos, Qt::Key_Return);
    const QString args = game_ + QStringLiteral("/stvoyHM.exe.args");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(args).endsWith("baseEF\n"); }, 10000));
    EXPECT_EQ(ReadBytes(args), QByteArray("demo\nA.efdemo\n+set\nfs_game\nbaseEF\n"));
}

// A double click on the empty area below the entries hits no item. The panel falls back to the
// current selection and does nothing when there is none.
TEST_F(BrowserPanelTest, DoubleClickBelowTheLastEntryActsOnTheSelectedOne)
{
    OpenPanel();
    QListWidget *images = frmMain->lstImageFiles;
    QListWidget *demos = frmMain->lstDemoFiles;

    // Nothing selected: nothing happens.
    {
        ModalAnswer none(QStringLiteral("OK"), {}, 0);
        DoubleClickBelowTheLastEntry(images);
        EXPECT_FALSE(none.Seen().shown);
        // The stray double click must not select anything either.
        EXPECT_TRUE(images->selectedItems().isEmpty());
        QTest::qWait(50); // the watcher lapses
    }

    // A screenshot selected: the viewer opens on it and the selection stays.
    const QString shot = QStringLiteral("/baseEF/screenshots/damaged.tga");
    QTest::mouseClick(images->viewport(), Qt::LeftButton, {},
                      images->visualItemRect(images->findItems(shot, Qt::MatchExactly).first()).center());
    // damaged.tga cannot be loaded, so an error box answered with OK appears instead of the
    // viewer. Its text naming the full path proves that this file was the one opened.
    ModalAnswer error(QStringLiteral("OK"));
    DoubleClickBelowTheLastEntry(images);
    EXPECT_TRUE(error.Seen().text.contains(game_ + shot)) << "the selected shot was opened";
    // The selection survives the failed open.
    EXPECT_EQ(kelbo::SelectedEntry(images), shot);

    // A demo selected: it is played.
    const QString demo = QStringLiteral("/mymod/demos/x.efdemo");
    QTest::mouseClick(demos->viewport(), Qt::LeftButton, {},
                      demos->visualItemRect(demos->findItems(demo, Qt::MatchExactly).first()).center());
    DoubleClickBelowTheLastEntry(demos);
    const QString args = game_ + QStringLiteral("/stvoyHM.exe.args");
    // x.efdemo lives under /mymod, so the game is told fs_game mymod and not baseEF.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(args).endsWith("mymod\n"); }, 10000));
    EXPECT_EQ(ReadBytes(args), QByteArray("demo\nx.efdemo\n+set\nfs_game\nmymod\n"));
    EXPECT_EQ(kelbo::SelectedEntry(demos), demo);
}

TEST_F(BrowserPanelTest, PreviewShowsTheShotOrFallsBackToTheLogo)
{
    OpenPanel();
    const QImage logo = frmMain->imgKelboLogoS->Picture().toImage();
    QListWidgetItem *shot = frmMain->lstImageFiles->findItems(QStringLiteral("/baseEF/screenshots/shot0001.tga"),
                                                              Qt::MatchExactly).first();
    QTest::mouseClick(frmMain->lstImageFiles->viewport(), Qt::LeftButton, {},
                      frmMain->lstImageFiles->visualItemRect(shot).center());
    const QImage preview = frmMain->imgPreview->Picture().toImage();
    EXPECT_NE(preview, logo);
    // The fixture's shot0001.tga is uniform 0x40 grey, so its centre pixel identifies it.
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(0x40, 0x40, 0x40));

    QListWidgetItem *damaged = frmMain->lstImageFiles->findItems(QStringLiteral("/baseEF/screenshots/damaged.tga"),
                                                                 Qt::MatchExactly).first();
    QTest::mouseClick(frmMain->lstImageFiles->viewport(), Qt::LeftButton, {},
                      frmMain->lstImageFiles->visualItemRect(damaged).center());
    // A file that fails to load puts the logo back rather than leaving the previous picture.
    EXPECT_EQ(frmMain->imgPreview->Picture().toImage(), logo);

    // From damaged.tga the next entry down is shot0001.tga, so the picture must equal the first
    // preview.
    QTest::keyClick(frmMain->lstImageFiles, Qt::Key_Down); // the arrow key previews too
    EXPECT_EQ(frmMain->imgPreview->Picture().toImage(), preview);

    // A click on the entry already selected loads the file again.
    WriteBytes(game_ + QStringLiteral("/baseEF/screenshots/shot0001.tga"), TgaBytes(640, 480, 0x80, 0x80, 0x80));
    // The file now holds 0x80 grey; a cached picture would still show 0x40.
    QTest::mouseClick(frmMain->lstImageFiles->viewport(), Qt::LeftButton, {},
                      frmMain->lstImageFiles->visualItemRect(shot).center());
    const QImage again = frmMain->imgPreview->Picture().toImage();
    EXPECT_EQ(again.pixelColor(again.width() / 2, again.height() / 2), QColor(0x80, 0x80, 0x80));
}

TEST_F(BrowserPanelTest, ViewerShowsAScreenshotAtFullSizeAndReleasesIt)
{
    OpenPanel();
    QSize client;
    QPoint settings, convert, close;
    // The handler runs while the viewer is modal. It records the form's layout and checks the
    // image is held before closing the viewer.
    ModalAnswer viewer(QString(), [&](QWidget *w) {
        auto *form = qobject_cast<TfrmImage *>(w);
        ASSERT_NE(form, nullptr);
        client = form->size();
        settings = form->imgSettings->pos();
        convert = form->imgConvert->pos();
        close = form->imgClose->pos();
        EXPECT_NE(frmImage->ViewerImage(), nullptr) << "held while the viewer is open";
        QTest::keyClick(form, Qt::Key_Escape);
    });
    DoubleClickEntry(frmMain->lstImageFiles, QStringLiteral("/baseEF/screenshots/shot0001.tga"));
    ASSERT_TRUE(viewer.Seen().shown);
    EXPECT_EQ(viewer.Seen().title, game_ + QStringLiteral("/baseEF/screenshots/shot0001.tga"));
    // The 640x480 picture plus a 29-pixel row for the buttons, whose tops sit at y = 480.
    EXPECT_EQ(client, QSize(640, 509));
    // The three buttons are 132 pixels apart along that row.
    EXPECT_EQ(settings, QPoint(244, 480));
    EXPECT_EQ(convert, QPoint(376, 480));
    EXPECT_EQ(close, QPoint(508, 480));
    // Closing the viewer must drop its image; a non-null pointer would show it is still held.
    EXPECT_EQ(frmImage->ViewerImage(), nullptr) << "released after the viewer closed";
}

TEST_F(BrowserPanelTest, ADoubleClickLoadsTheScreenshotOnce)
{
    // The file is replaced between the click and the second press: the viewer shows
    // what the click loaded. A slow machine must not split the double click.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    // A long interval keeps the click and the press together as one double click even on a slow
    // machine. It is restored before the first ASSERT so a failure cannot leave it changed.
    hints->setMouseDoubleClickInterval(10000);
    OpenPanel();
    QSize client;
    ModalAnswer viewer(QString(), [&](QWidget *w) {
        client = w->size();
        w->close();
    });
    QListWidget *list = frmMain->lstImageFiles;
    const QPoint at = list->visualItemRect(list->findItems(QStringLiteral("/baseEF/screenshots/shot0001.tga"),
                                                           Qt::MatchExactly)
                                               .first())
                          .center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // Replaces the file with a 20x10 picture between the click and the double click.
    WriteBytes(game_ + QStringLiteral("/baseEF/screenshots/shot0001.tga"), TgaBytes(20, 10, 0, 0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    hints->setMouseDoubleClickInterval(interval);
    ASSERT_TRUE(viewer.Seen().shown);
    // 640x509 is the 640x480 picture loaded by the click. The 20x10 file would have given a much
    // smaller window.
    EXPECT_EQ(client, QSize(640, 509));
}

TEST_F(BrowserPanelTest, ViewerStepsThroughThreeScreenshotsAndTheListFollows)
{
    // Removing the unloadable file leaves three loadable shots, adjacent in sorted order.
    QFile::remove(game_ + QStringLiteral("/baseEF/screenshots/damaged.tga"));
    WriteBytes(game_ + QStringLiteral("/baseEF/screenshots/shot0002.tga"), TgaBytes(320, 200, 0xC0, 0, 0));
    QImage green(16, 8, QImage::Format_RGB32);
    green.fill(QColor(0, 0xC0, 0));
    // Quality 100 keeps the JPEG's colour close enough for the tolerance used below.
    ASSERT_TRUE(green.save(game_ + QStringLiteral("/baseEF/screenshots/shot0003.jpg"), "JPG", 100));
    OpenPanel();
    const QString shots[] = {QStringLiteral("/baseEF/screenshots/shot0001.tga"),
                             QStringLiteral("/baseEF/screenshots/shot0002.tga"),
                             QStringLiteral("/baseEF/screenshots/shot0003.jpg")};
    const QColor colours[] = {QColor(0x40, 0x40, 0x40), QColor(0xC0, 0, 0), QColor(0, 0xC0, 0)};
    // Each picture's height plus the 29-pixel button row: 480+29 = 509, 200+29 = 229, 8+29 = 37.
    const QSize clients[] = {QSize(640, 509), QSize(320, 229), QSize(16, 37)};
    struct Step {
        Qt::Key key;
        int shown; // index into shots afterwards
    };
    // Forward to the end and past it, back to the start and past it, then the ends.
    static const Step steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
        {Qt::Key_PageUp, 0}, {Qt::Key_Left, 0},    {Qt::Key_End, 2},   {Qt::Key_Home, 0},
        {Qt::Key_PageDown, 1},
    };
    ModalAnswer viewer(QString(), [&](QWidget *w) {
        auto *form = qobject_cast<TfrmImage *>(w);
        ASSERT_NE(form, nullptr);
        for (const Step &s : steps) {
            SCOPED_TRACE(testing::Message() << "key " << s.key);
            QTest::keyClick(form, s.key);
            EXPECT_EQ(form->windowTitle(), game_ + shots[s.shown]);
            EXPECT_EQ(form->size(), clients[s.shown]);
            // The third file is already a JPEG, so the convert button is hidden only for it.
            EXPECT_EQ(form->imgConvert->isVisible(), s.shown != 2);
            // Every step moves the list's selection and the preview along with the viewer.
            EXPECT_EQ(kelbo::SelectedEntry(frmMain->lstImageFiles), shots[s.shown]);
            const QImage preview = frmMain->imgPreview->Picture().toImage();
            const QColor centre = preview.pixelColor(preview.width() / 2, preview.height() / 2);
            // The summed per-channel difference may reach 12, allowing for the JPEG's lossy
            // colours.
            EXPECT_LE(std::abs(centre.red() - colours[s.shown].red()) + std::abs(centre.green() - colours[s.shown].green())
                          + std::abs(centre.blue() - colours[s.shown].blue()),
                      12);
        }
        QTest::keyClick(form, Qt::Key_Escape);
    });
    DoubleClickEntry(frmMain->lstImageFiles, shots[0]);
    ASSERT_TRUE(viewer.Seen().shown);
    // The last step left index 1 shown, and the selection stays there after closing.
    EXPECT_EQ(kelbo::SelectedEntry(frmMain->lstImageFiles), shots[1]) << "the last one shown stays selected";
    EXPECT_EQ(frmImage->ViewerImage(), nullptr);
}

TEST_F(BrowserPanelTest, QualityChosenInTheViewerReachesTheSettingsFile)
{
    OpenPanel();
    ModalAnswer viewer(QString(), [&](QWidget *w) {
        auto *form = qobject_cast<TfrmImage *>(w);
        ASSERT_NE(form, nullptr);
        ModalAnswer quality(QString(), [&](QWidget *d) {
            auto *dialog = qobject_cast<TfrmJPGQ *>(d);
            ASSERT_NE(dialog, nullptr);
            // Home moves the quality slider to its lowest value, which the check below expects to
            // be 1.
            QTest::keyClick(dialog->tbJPGQ, Qt::Key_Home);
            QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        });
        // The settings button opens the quality dialog, which is answered while the viewer stays
        // open.
        QTest::mouseClick(form->imgSettings, Qt::LeftButton);
        EXPECT_TRUE(quality.Seen().shown);
        QTest::mouseClick(form->imgClose, Qt::LeftButton);
    });
    DoubleClickEntry(frmMain->lstImageFiles, QStringLiteral("/baseEF/screenshots/shot0001.tga"));
    ASSERT_TRUE(viewer.Seen().shown);
    EXPECT_EQ(frmMain->Settings.JpgQualitySetting, 1);

    // Enabling writes the settings record, so the chosen quality reaches the file.
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton); // Enable saves the settings
    kelbo::SettingsRecord saved{};
    const QByteArray bytes = ReadBytes(settingsPath_);
    // The settings file is a fixed-size binary record, read back raw into SettingsRecord.
    ASSERT_EQ(bytes.size(), 528);
    std::memcpy(&saved, bytes.constData(), sizeof saved);
    EXPECT_EQ(saved.JpgQualitySetting, 1);
}

TEST_F(BrowserPanelTest, NamesThatAreNotUtf8OpenTheFileTheListShows)
{
    // Names written in Latin-1: 0xE9 is no valid UTF-8 on its own.
    const QByteArray folder = QFile::encodeName(game_);
    // The temporary folder cannot remove names it cannot spell, so they go here, also
    // when a check ends the test early.
    struct RemovedAtEnd {
        // Raw native byte names, removed by the destructor even if an ASSERT returns early.
        QByteArrayList names;
        ~RemovedAtEnd()
        {
            for (const QByteArray &name : names)
                std::remove(name.constData());
        }
    } const written{{folder + "/baseEF/screenshots/shot\xE9.tga", folder + "/baseEF/screenshots/shot\xE9.jpg",
                     folder + "/baseEF/demos/d\xE9mo.efdemo"}};
    // Written through the native byte name, since a QString path could not spell 0xE9 as a lone
    // byte.
    WriteBytesAtNative(folder + "/baseEF/screenshots/shot\xE9.tga", TgaBytes(640, 480, 0x40, 0x40, 0x40));
    WriteBytesAtNative(folder + "/baseEF/demos/d\xE9mo.efdemo", "demo");
    // The list shows the undecodable byte as U+FFFD, the replacement character, so the entries are
    // looked up by that spelling.
    const QString bad(QChar::ReplacementCharacter);
    const QString shot = QStringLiteral("/baseEF/screenshots/shot") + bad + QStringLiteral(".tga");
    const QString demo = QStringLiteral("/baseEF/demos/d") + bad + QStringLiteral("mo.efdemo");
    OpenPanel();
    ASSERT_EQ(frmMain->lstImageFiles->findItems(shot, Qt::MatchExactly).size(), 1);

    // The preview and the viewer load it, and the conversion writes the JPEG beside it.
    QListWidgetItem *item = frmMain->lstImageFiles->findItems(shot, Qt::MatchExactly).first();
    QTest::mouseClick(frmMain->lstImageFiles->viewport(), Qt::LeftButton, {},
                      frmMain->lstImageFiles->visualItemRect(item).center());
    const QImage preview = frmMain->imgPreview->Picture().toImage();
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(0x40, 0x40, 0x40));
    // Filled inside the viewer's handler and checked after the viewer has closed.
    ModalSeen info;
    ModalAnswer viewer(QString(), [&](QWidget *w) {
        auto *form = qobject_cast<TfrmImage *>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), game_ + shot);
        EXPECT_TRUE(form->imgConvert->isVisible());
        // Converting reports with an information box answered with OK.
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::mouseClick(form->imgConvert, Qt::LeftButton);
        info = answer.Seen();
        QTest::mouseClick(form->imgClose, Qt::LeftButton);
    });
    DoubleClickEntry(frmMain->lstImageFiles, shot);
    ASSERT_TRUE(viewer.Seen().shown);
    EXPECT_EQ(info.title, QStringLiteral("Information"));
    // Opened by raw bytes: the JPEG must carry the same undecodable name as its source.
    std::FILE *jpeg = std::fopen((folder + "/baseEF/screenshots/shot\xE9.jpg").constData(), "rb");
    ASSERT_NE(jpeg, nullptr) << "the JPEG is beside the screenshot, under the same bytes";
    char head[3] = {};
    EXPECT_EQ(std::fread(head, 1, 3, jpeg), 3u);
    std::fclose(jpeg);
    // FF D8 is the JPEG start-of-image marker, and FF begins the next marker.
    EXPECT_EQ(QByteArray(head, 3), QByteArray("\xFF\xD8\xFF", 3));
    // The new JPEG is added to the list under the same replacement-character spelling.
    EXPECT_EQ(frmMain->lstImageFiles->findItems(QStringLiteral("/baseEF/screenshots/shot") + bad
                                                    + QStringLiteral(".jpg"), Qt::MatchExactly).size(), 1);

    // The game is handed the demo's name as the file system spells it.
    DoubleClickEntry(frmMain->lstDemoFiles, demo);
    const QString args = game_ + QStringLiteral("/stvoyHM.exe.args");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(args).endsWith("baseEF\n"); }, 10000));
    // The game receives the raw 0xE9 byte, not the replacement character the list shows.
    EXPECT_EQ(ReadBytes(args), QByteArray("demo\nd\xE9mo.efdemo\n+set\nfs_game\nbaseEF\n"));
}

} // namespace
