// The viewer's commands on the shown screenshot: copying the picture, moving it to the
// trash and on to the next, showing it in the file manager.

#include "browser/listmenu.h"
#include "browser/showinfolder.h"
#include "tests/common/env.h"
#include "tests/common/sessionbus.h"
#include "viewer_fixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

namespace kelbo {
namespace {

// The entry is relative to the game folder and begins with a slash, so it is appended to
// game.Path() as it stands.
const QString kFirst = QStringLiteral("/baseEF/screenshots/shot0001.tga");

class ViewerCommands : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        // The fixture's own setup comes first, so that `game` exists before a screenshot is
        // written into it.
        ViewerFixture::SetUp();
        // Larger than the headless screen: the viewer shows it scaled down.
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0001.tga")),
                         test::TgaBytes(1000, 900, 10, 200, 30));
        // The listing is taken after the file is written, so the screenshot is among its rows.
        List();
    }
};

TEST_F(ViewerCommands, CtrlCPutsThePictureItselfOnTheClipboardPngFirst)
{
    // Emptied first, so that whatever an earlier test left on the clipboard cannot pass the checks
    // below.
    QGuiApplication::clipboard()->clear();
    Open(kFirst, [](TfrmImage *viewer) {
        // With 1000 by 900 on the smaller headless screen, the viewer shows a scaled picture; the
        // copy must still be full size.
        EXPECT_TRUE(viewer->Layout().zoomed);
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
    });
    // Gone with its viewer, the picture is still there to paste.
    viewer_.reset();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The order is checked as well: PNG is offered before Qt's own image format.
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")}));
    const QByteArray png = data->data(QStringLiteral("image/png"));
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n"));
    // At 1:1, whatever the zoom on the screen.
    const QImage pasted = QImage::fromData(png, "PNG");
    // 1000 by 900, the file's own size, and not the size scaled for the screen.
    EXPECT_EQ(pasted.size(), QSize(1000, 900));
    // The centre pixel has the colour the TGA was filled with, so the pixels survived the round
    // trip through PNG.
    EXPECT_EQ(pasted.pixelColor(500, 450), QColor(10, 200, 30));
    ASSERT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(1000, 900));
}

// Three small screenshots of three colours, listed in this order, and a trash of the
// test's own.
class ViewerDelete : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // entry.mid(1) drops the leading slash, because game.File takes a path relative to the
        // game folder.
        for (const Shot &shot : kShots)
            test::WriteBytes(game.File(shot.entry.mid(1)),
                             test::TgaBytes(16, 8, shot.colour.red(), shot.colour.green(), shot.colour.blue()));
        List();
    }

    struct Shot {
        QString entry;
        QColor colour;
    };
    // The names sort as a, b, c, which is the row order the cases below rely on.
    static inline const Shot kShots[] = {
        {QStringLiteral("/baseEF/screenshots/a.tga"), QColor(200, 0, 0)},
        {QStringLiteral("/baseEF/screenshots/b.tga"), QColor(0, 200, 0)},
        {QStringLiteral("/baseEF/screenshots/c.tga"), QColor(0, 0, 200)},
    };

    // The entries in row order, for comparing against a case's expected list.
    QStringList Listed() const
    {
        QStringList entries;
        for (int row = 0; row < images.count(); ++row)
            entries << EntryAt(&images, row);
        return entries;
    }
    QColor PreviewColour() const { return preview.Picture().toImage().pixelColor(0, 0); }
    // Where the trash puts a file: for "/baseEF/screenshots/b.tga" this gives dataHome_ +
    // "/Trash/files/b.tga", from the last path section only.
    QString Trashed(const QString &entry) const { return dataHome_ + QStringLiteral("/Trash/files/") + entry.section(u'/', -1); }

    // Members are initialised in declaration order: trash_ must exist before dataHome_ is taken
    // from it, and dataHome_ must be set before xdg_ exports it as XDG_DATA_HOME.
    QTemporaryDir trash_;
    QString dataHome_ = trash_.filePath(QStringLiteral("share"));
    test::ScopedEnv xdg_{"XDG_DATA_HOME", dataHome_};
};

// Answers every message box: the Confirm with `answer`, others with OK, keeping what
// they said; the viewer, modal too, is left alone.
class BoxAnswers {
public:
    explicit BoxAnswers(QString answer)
        : script_([this, answer](QWidget *w) {
              auto *box = qobject_cast<QMessageBox *>(w);
              if (!box)
                  return;
              titles << box->windowTitle();
              texts << box->text();
              // Only a box titled Confirm receives the scripted answer; any other box, such as an
              // Error, is answered with OK.
              const QString wanted = box->windowTitle() == QStringLiteral("Confirm") ? answer : QStringLiteral("OK");
              for (QAbstractButton *button : box->buttons()) {
                  // Buttons are matched on their plain text, so that formatting in a label does
                  // not stop the match.
                  if (test::PlainText(button->text()) == wanted) {
                      button->click();
                      return;
                  }
              }
              // If no button carries the wanted text, the box is closed so the test is not left
              // waiting on it.
              box->close();
          })
    {
    }
    QStringList titles, texts;

private:
    test::ModalScript script_;
};

TEST_F(ViewerDelete, DeleteAsksThenShowsTheScreenshotThatTakesItsPlace)
{
    const QString a = kShots[0].entry, b = kShots[1].entry, c = kShots[2].entry;
    struct Case {
        const char *name;
        QString shown;
        const char *answer;
        QStringList listed; // afterwards
        QString next;       // shown and selected afterwards
        QColor colour;      // of the preview
    };
    const Case cases[] = {
        {"the next one", b, "Yes", {a, c}, c, kShots[2].colour},
        {"at the end the previous one", c, "Yes", {a, b}, b, kShots[1].colour},
        {"No keeps it", b, "No", {a, b, c}, b, Logo().toImage().pixelColor(0, 0)}, // the preview untouched
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Yes moves the file to the trash; No leaves it in place. The two file checks after the
        // viewer closes depend on this.
        const bool yes = QString::fromLatin1(k.answer) == QStringLiteral("Yes");
        Open(k.shown, [&](TfrmImage *viewer) {
            BoxAnswers boxes(QString::fromLatin1(k.answer));
            QTest::keyClick(viewer, Qt::Key_Delete);
            // Exactly one box is expected: the confirmation, and no error after it.
            EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Confirm")});
            EXPECT_EQ(boxes.texts, QStringList{TrashConfirmMessage(QDir::toNativeSeparators(game.Path() + k.shown))})
                << "the list's own question";
            EXPECT_TRUE(viewer->isVisible());
            // For "No", next is the shown entry itself, so the title does not change.
            EXPECT_EQ(viewer->windowTitle(), game.Path() + k.next);
            EXPECT_EQ(Listed(), k.listed);
            EXPECT_EQ(SelectedEntry(&images), k.next);
            EXPECT_EQ(PreviewColour(), k.colour);
        });
        EXPECT_EQ(QFile::exists(game.Path() + k.shown), !yes);
        EXPECT_EQ(QFile::exists(Trashed(k.shown)), yes);
        // Put back for the next case.
        for (const Shot &shot : kShots)
            test::WriteBytes(game.File(shot.entry.mid(1)),
                             test::TgaBytes(16, 8, shot.colour.red(), shot.colour.green(), shot.colour.blue()));
        // The trash is emptied so that the next case's Trashed check cannot be satisfied by a file
        // left from an earlier case.
        QDir(dataHome_).removeRecursively();
        // The listing is taken again, so the restored files are back in the rows before the next
        // case.
        List();
    }
}

TEST_F(ViewerDelete, DeletingEveryScreenshotClosesTheViewerWithTheLast)
{
    bool closed = false;
    Open(kShots[1].entry, [&](TfrmImage *viewer) {
        // b, then c in its place, then a (c was the last), then none.
        BoxAnswers boxes(QStringLiteral("Yes"));
        const QString shownAfter[] = {kShots[2].entry, kShots[0].entry};
        for (const QString &next : shownAfter) {
            QTest::keyClick(viewer, Qt::Key_Delete);
            EXPECT_EQ(viewer->windowTitle(), game.Path() + next);
        }
        QTest::keyClick(viewer, Qt::Key_Delete);
        // Read inside the callback while the viewer pointer is still valid.
        closed = !viewer->isVisible();
        // Three confirmations, one for each screenshot.
        EXPECT_EQ(boxes.titles.size(), 3);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(images.count(), 0);
    EXPECT_EQ(PreviewColour(), Logo().toImage().pixelColor(0, 0));
    // After the last deletion the viewer holds no image.
    EXPECT_EQ(viewer_->ViewerImage(), nullptr);
    for (const Shot &shot : kShots) {
        EXPECT_FALSE(QFile::exists(game.Path() + shot.entry));
        EXPECT_TRUE(QFile::exists(Trashed(shot.entry)));
    }
}

TEST_F(ViewerDelete, AScreenshotInItsPlaceThatCannotBeShownIsToldAndTheViewerCloses)
{
    // Cut to its first 10 bytes, so the file cannot be decoded. Its name sorts between b and c, so
    // it is the one that takes b's place.
    test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/bb-damaged.tga")),
                     test::TgaBytes(8, 4, 0, 0, 0).left(10));
    List();
    const QString damaged = QStringLiteral("/baseEF/screenshots/bb-damaged.tga");
    BoxAnswers *seen = nullptr;
    // Owned outside the callback, so the recorded titles and texts are still there to check after
    // Open returns.
    std::unique_ptr<BoxAnswers> boxes;
    Open(kShots[1].entry, [&](TfrmImage *viewer) {
        boxes = std::make_unique<BoxAnswers>(QStringLiteral("Yes"));
        seen = boxes.get();
        QTest::keyClick(viewer, Qt::Key_Delete);
        // The viewer cannot stay on b, which is now in the trash, and cannot show the damaged file
        // either, so it closes.
        EXPECT_FALSE(viewer->isVisible()) << "the picture on display is in the trash";
    });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->titles, (QStringList{QStringLiteral("Confirm"), QStringLiteral("Error")}));
    EXPECT_EQ(seen->texts.value(1), ImageOpenErrorMessage(game.Path() + damaged));
    // The selection still moves to the damaged entry, even though it could not be shown.
    EXPECT_EQ(SelectedEntry(&images), damaged);
    EXPECT_FALSE(Listed().contains(kShots[1].entry));
}

TEST_F(ViewerDelete, MenuOffersTrashAndShowInFolderFromTheMenuKey)
{
    test::FakeFileManager fileManager;
    Open(kShots[0].entry, [&](TfrmImage *viewer) {
        const auto menuKey = [viewer] {
            // A Keyboard-reason context menu event stands in for pressing the menu key; its
            // position lies inside the viewer.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10), viewer->mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(viewer, &request);
        };
        {
            test::MenuChoice show(kShowInFolderCommand);
            menuKey();
            // Both commands are enabled while a screenshot is shown.
            EXPECT_EQ(show.Seen().enabled, (QStringList{kTrashCommand, kShowInFolderCommand}));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.calls.size() == 1; }, 5000));
        EXPECT_EQ(fileManager.calls.back().uris,
                  QStringList{QUrl::fromLocalFile(game.Path() + kShots[0].entry).toString()});

        // Its key, on the picture shown now.
        QTest::keyClick(viewer, Qt::Key_Right);
        QTest::keySequence(viewer, kShowInFolderKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.calls.size() == 2; }, 5000));
        EXPECT_EQ(fileManager.calls.back().uris,
                  QStringList{QUrl::fromLocalFile(game.Path() + kShots[1].entry).toString()});

        BoxAnswers boxes(QStringLiteral("Yes"));
        test::MenuChoice trash(kTrashCommand);
        menuKey();
        EXPECT_TRUE(trash.Seen().shown);
        EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Confirm")});
        // Trashing b from the menu shows c, the screenshot after it.
        EXPECT_EQ(viewer->windowTitle(), game.Path() + kShots[2].entry);
    });
    // Only b went to the trash; a and c are still listed.
    EXPECT_EQ(Listed(), (QStringList{kShots[0].entry, kShots[2].entry}));
}

} // namespace
} // namespace kelbo
