// The screenshot preview, the viewer, its conversion to JPEG and the quality dialog.

#include "browser/conversion.h"
#include "tests/common/accessible.h"
#include "viewer_fixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QListWidget>
#include <QSlider>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace kelbo {
namespace {

using test::GameFolder;
using test::ModalAnswer;

// The viewer's own tests: small screenshots, a larger one, a JPEG and a damaged file.
class Viewer : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // Beside the middle of the headless screen (800 by 800), so that a showing centred
        // on the screen and one centred on this point differ, and both are on the screen.
        host.CentreX = 420;
        host.CentreY = 310;
        test::WriteJpeg(game.File(QStringLiteral("baseEF/screenshots/a.jpg")), 16, 8);
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0001.tga")), test::TgaBytes(8, 4, 255, 0, 0));
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0002.TGA")),
                         test::TgaBytes(640, 480, 0, 0, 255));
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/zdamaged.tga")),
                         test::TgaBytes(8, 4, 0, 0, 0).left(10));
        List();
    }

    // Opens the small screenshot, presses Convert, answers the Confirm box with Yes and
    // returns what the box after it showed (answered with OK).
    test::ModalSeen ConvertAnsweringYes();
};

const QString kSmallTga = QStringLiteral("/baseEF/screenshots/shot0001.tga");
const QString kLargeTga = QStringLiteral("/baseEF/screenshots/shot0002.TGA");
const QString kJpeg = QStringLiteral("/baseEF/screenshots/a.jpg");
const QString kDamaged = QStringLiteral("/baseEF/screenshots/zdamaged.tga");
const QString kConverted = QStringLiteral("/baseEF/screenshots/shot0001.jpg");

TEST_F(Viewer, PreviewShowsTheImageOrTheLogo)
{
    struct Case {
        QString entry;
        QColor colour;
    };
    const Case shown[] = {{kSmallTga, QColor(Qt::red)}, {kJpeg, QColor(Qt::green)}};
    for (const Case &c : shown) {
        SCOPED_TRACE(c.entry.toStdString());
        Select(c.entry);
        ShowPreview(game.Path(), &images, &preview, Logo());
        const QImage image = preview.Picture().toImage();
        EXPECT_EQ(image.size(), QSize(kPreviewWidth, kPreviewHeight));
        // JPEG coding may shift the colour a little.
        const QColor pixel = image.pixelColor(40, 30);
        EXPECT_LE(std::abs(pixel.red() - c.colour.red()) + std::abs(pixel.green() - c.colour.green())
                      + std::abs(pixel.blue() - c.colour.blue()),
                  24);
    }

    // A damaged file, and one removed since the list was made: the logo, no message.
    QFile::remove(game.File(QStringLiteral("baseEF/screenshots/a.jpg")));
    for (const QString &entry : {kDamaged, kJpeg}) {
        preview.SetPicture(QPixmap());
        Select(entry);
        ShowPreview(game.Path(), &images, &preview, Logo());
        EXPECT_EQ(preview.Picture().toImage(), Logo().toImage()) << entry.toStdString();
    }
}

TEST_F(Viewer, DoubleClickRightAfterThePreviewTakesItsPictureInsteadOfLoadingAgain)
{
    // The previewed file is replaced before the viewer opens: the picture the viewer
    // shows tells which load it got.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(50);
    struct Case {
        QString previewed;
        bool waitPastDoubleClick;
        QSize client; // of the viewer opened on kSmallTga
    };
    const Case cases[] = {
        {kSmallTga, false, QSize(8, 4 + 29)},   // the preview's picture
        {kSmallTga, true, QSize(20, 10 + 29)},  // kept no longer: loaded again
        {kLargeTga, false, QSize(20, 10 + 29)}, // another file's picture is not taken
    };
    for (const Case &c : cases) {
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0001.tga")), test::TgaBytes(8, 4, 255, 0, 0));
        KeptScreenshot kept;
        Select(c.previewed);
        ShowPreview(game.Path(), &images, &preview, Logo(), &kept);
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0001.tga")),
                         test::TgaBytes(20, 10, 0, 255, 0));
        if (c.waitPastDoubleClick)
            QTest::qWait(200);
        Open(kSmallTga, [&](TfrmImage *viewer) { EXPECT_EQ(viewer->size(), c.client) << c.previewed.toStdString(); },
             &kept);
        // Taken once: a second viewer loads the file.
        if (!c.waitPastDoubleClick && c.previewed == kSmallTga)
            Open(kSmallTga, [](TfrmImage *viewer) { EXPECT_EQ(viewer->size(), QSize(20, 39)); }, &kept);
    }
    hints->setMouseDoubleClickInterval(interval);
}

TEST_F(Viewer, LaysItselfOutForTheImage)
{
    // Shown twice: the first showing is centred on the screen, later ones on the
    // host's point. A conversion in the first counts no more at the second.
    for (int showing = 1; showing <= 2; ++showing) {
        Open(kLargeTga, [&](TfrmImage *viewer) {
            EXPECT_EQ(viewer->size(), QSize(640, 509));
            EXPECT_EQ(viewer->windowTitle(), game.Path() + kLargeTga);
            EXPECT_EQ(viewer->imgImage->geometry(), QRect(0, 0, 640, 480));
            EXPECT_EQ(viewer->imgSettings->geometry(), QRect(244, 480, 132, 29));
            EXPECT_EQ(viewer->imgConvert->geometry(), QRect(376, 480, 132, 29));
            EXPECT_EQ(viewer->imgClose->geometry(), QRect(508, 480, 132, 29));
            EXPECT_TRUE(viewer->imgSettings->isVisible());
            EXPECT_TRUE(viewer->imgConvert->isVisible());
            EXPECT_FALSE(viewer->ImageConverted());
            const QSize outer = viewer->frameGeometry().size();
            if (showing == 2) {
                EXPECT_EQ(viewer->frameGeometry().topLeft(),
                          QPoint(host.CentreX - outer.width() / 2, host.CentreY - outer.height() / 2));
            } else {
                const QRect screen = viewer->screen()->geometry();
                EXPECT_EQ(viewer->frameGeometry().topLeft(),
                          QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                                 std::max(0, (screen.height() - outer.height()) / 2)));
                ModalAnswer info(QStringLiteral("OK"));
                Click(viewer->imgConvert);
                EXPECT_TRUE(viewer->ImageConverted());
            }
            Click(viewer->imgClose);
            EXPECT_FALSE(viewer->isVisible());
        });
        EXPECT_EQ(viewer_->ViewerImage(), nullptr);
    }
}

TEST_F(Viewer, StepsThroughTheListFromTheKeyboard)
{
    // The list: a.jpg, shot0001.tga, shot0002.TGA, zdamaged.tga.
    struct Step {
        Qt::Key key;
        QString shown; // the entry on display afterwards
        QSize client;
        bool conversion;
    };
    const Step steps[] = {
        {Qt::Key_Right, kSmallTga, QSize(8, 4 + 29), true},
        {Qt::Key_PageDown, kLargeTga, QSize(640, 509), true},
        {Qt::Key_Left, kSmallTga, QSize(8, 33), true},
        {Qt::Key_PageUp, kJpeg, QSize(16, 8 + 29), false},
        {Qt::Key_PageUp, kJpeg, QSize(16, 37), false}, // the first stays the first
        {Qt::Key_End, kDamaged, QSize(16, 37), false},  // cannot be shown: reported, below
        {Qt::Key_Home, kJpeg, QSize(16, 37), false},
    };
    Open(kJpeg, [&](TfrmImage *viewer) {
        for (const Step &s : steps) {
            SCOPED_TRACE(testing::Message() << "key " << s.key);
            // Answers an error box; the viewer is modal too and is left alone.
            QStringList errors;
            const test::ModalScript answer([&errors](QWidget *w) {
                if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    errors << box->text();
                    box->close();
                }
            });
            QTest::keyClick(viewer, s.key);
            EXPECT_TRUE(viewer->isVisible());
            EXPECT_EQ(SelectedEntry(&images), s.shown);
            if (s.shown == kDamaged) {
                EXPECT_EQ(errors, QStringList{ImageOpenErrorMessage(game.Path() + kDamaged)});
                EXPECT_EQ(viewer->windowTitle(), game.Path() + kJpeg) << "the last picture stays";
            } else {
                EXPECT_EQ(viewer->windowTitle(), game.Path() + s.shown);
                EXPECT_TRUE(errors.isEmpty());
            }
            EXPECT_EQ(viewer->size(), s.client);
            EXPECT_EQ(viewer->imgConvert->isVisible(), s.conversion);
            EXPECT_EQ(viewer->imgSettings->isVisible(), s.conversion);
            EXPECT_EQ(viewer->imgClose->geometry().topRight(), QPoint(s.client.width() - 1, s.client.height() - 29));
            const QSize outer = viewer->frameGeometry().size();
            EXPECT_EQ(viewer->frameGeometry().topLeft(),
                      QPoint(host.CentreX - outer.width() / 2, host.CentreY - outer.height() / 2));
        }
    });
    EXPECT_EQ(viewer_->ViewerImage(), nullptr);
}

TEST_F(Viewer, ConversionBeforeASteppedPictureStillListsTheJpeg)
{
    Open(kSmallTga, [&](TfrmImage *viewer) {
        {
            ModalAnswer info(QStringLiteral("OK"));
            Click(viewer->imgConvert);
        }
        QTest::keyClick(viewer, Qt::Key_Right);
        EXPECT_EQ(viewer->windowTitle(), game.Path() + kLargeTga);
        EXPECT_TRUE(viewer_->ImageConverted());
    });
    EXPECT_EQ(images.findItems(kConverted, Qt::MatchExactly).size(), 1);
    EXPECT_TRUE(QFile::exists(game.Path() + kConverted));
}

TEST_F(Viewer, OffersConversionForTgaOnly)
{
    Open(kJpeg, [](TfrmImage *viewer) {
        EXPECT_FALSE(viewer->imgSettings->isVisible());
        EXPECT_FALSE(viewer->imgConvert->isVisible());
        EXPECT_TRUE(viewer->imgClose->isVisible());
    });
    EXPECT_TRUE(OffersConversion(QStringLiteral("/g/baseEF/screenshots/shot0001.Tga")));
    EXPECT_FALSE(OffersConversion(QStringLiteral("/g/x.jpg")));
    EXPECT_FALSE(OffersConversion(QStringLiteral("ga")));
}

TEST_F(Viewer, EscapeClosesOtherKeysDoNot)
{
    Open(kSmallTga, [](TfrmImage *viewer) {
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space, Qt::Key_Q}) {
            QTest::keyClick(viewer, key);
            EXPECT_TRUE(viewer->isVisible()) << " key " << key;
        }
        QTest::keyClick(viewer, Qt::Key_Escape);
        EXPECT_FALSE(viewer->isVisible());
    });
    // Closing without a conversion leaves the list and its selection alone.
    EXPECT_EQ(SelectedEntry(&images), kSmallTga);
    EXPECT_EQ(images.count(), 4);
}

// The buttons for the keyboard and for a screen reader: named buttons, Tab from left to
// right, Space, Enter and their keys; a fresh viewer keeps the keys to itself, so that
// only Escape closes it until Tab reaches a button.
TEST_F(Viewer, ButtonsAreNamedReachedByTabAndPressedFromTheKeyboard)
{
    struct Way {
        const char *Name;
        Qt::Key Key; // typed with the focus on Close
        Qt::KeyboardModifiers Modifiers;
    };
    const Way ways[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Alt+C", Qt::Key_C, Qt::AltModifier},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.Name);
        bool closed = false;
        Open(kSmallTga, [&](TfrmImage *viewer) {
            ASSERT_TRUE(QTest::qWaitFor([viewer] { return viewer->isActiveWindow(); }));
            EXPECT_EQ(QApplication::focusWidget(), viewer);
            QTest::keyClick(viewer, Qt::Key_Space);
            ASSERT_TRUE(viewer->isVisible()) << "Space on a fresh viewer";

            const QList<test::AccessibleControl> found = test::FocusableControls(viewer);
            ASSERT_EQ(found.size(), 3);
            const std::pair<TImage *, QString> buttons[] = {{viewer->imgSettings, QStringLiteral("Settings")},
                                                            {viewer->imgConvert, QStringLiteral("Convert")},
                                                            {viewer->imgClose, QStringLiteral("Close")}};
            for (const auto &[button, name] : buttons) {
                const auto at = std::find_if(found.begin(), found.end(),
                                             [&](const test::AccessibleControl &f) { return f.widget == button; });
                ASSERT_NE(at, found.end()) << name.toStdString();
                EXPECT_EQ(at->role, QAccessible::Button);
                EXPECT_EQ(at->name, name);
            }
            // Tab goes along the row and round again.
            for (TImage *next : {viewer->imgSettings, viewer->imgConvert, viewer->imgClose, viewer->imgSettings,
                                 viewer->imgConvert, viewer->imgClose}) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), next) << next->accessibleName().toStdString();
            }
            ASSERT_TRUE(viewer->imgClose->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), way.Key, way.Modifiers);
            closed = !viewer->isVisible();
        });
        EXPECT_TRUE(closed);
    }
}

TEST_F(Viewer, DamagedFileIsReportedAndOpensNoViewer)
{
    Select(kDamaged);
    ModalAnswer answer(QStringLiteral("OK"));
    OpenViewer(*viewer_, nullptr, game.Path(), &images);
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Error"));
    EXPECT_EQ(answer.Seen().icon, QMessageBox::Critical);
    EXPECT_EQ(answer.Seen().text, QStringLiteral("An error occured while trying to open the image:\n\n\"") +
                                      game.Path() + kDamaged + QStringLiteral("\"\n\nThe file may be corrupted"));
    EXPECT_FALSE(viewer_->isVisible());
    EXPECT_EQ(viewer_->ViewerImage(), nullptr);
}

// Answers the next box with Yes, arming `next` (answering `nextButton`) for the box
// that follows it.
ModalAnswer YesThen(std::unique_ptr<ModalAnswer> &next, const QString &nextButton)
{
    return ModalAnswer(QString(), [&next, nextButton](QWidget *box) {
        next = std::make_unique<ModalAnswer>(nextButton);
        for (auto *button : box->findChildren<QAbstractButton *>())
            if (test::PlainText(button->text()) == QStringLiteral("Yes"))
                button->click();
    });
}

test::ModalSeen Viewer::ConvertAnsweringYes()
{
    test::ModalSeen after;
    Open(kSmallTga, [&](TfrmImage *viewer) {
        std::unique_ptr<ModalAnswer> next;
        const ModalAnswer confirm = YesThen(next, QStringLiteral("OK"));
        Click(viewer->imgConvert);
        EXPECT_TRUE(confirm.Seen().shown);
        ASSERT_TRUE(next);
        after = next->Seen();
        Click(viewer->imgClose);
    });
    return after;
}

// Whether the file starts as a JPEG does.
bool IsJpeg(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3));
}

TEST_F(Viewer, ConvertsBesideTheScreenshotAndListsTheResult)
{
    host.JpgQualitySetting = 100;
    const int row = images.row(images.findItems(kSmallTga, Qt::MatchExactly).first());
    test::ModalSeen info;
    Open(kSmallTga, [&](TfrmImage *viewer) {
        ModalAnswer answer(QStringLiteral("OK"));
        Click(viewer->imgConvert);
        info = answer.Seen();
        EXPECT_TRUE(viewer->isVisible()); // the viewer stays open
        Click(viewer->imgClose);
    });
    const QString output = game.Path() + kConverted;
    EXPECT_EQ(info.title, QStringLiteral("Information"));
    EXPECT_EQ(info.text, QStringLiteral("Image converted and saved as: \n\n") + output);
    const QByteArray jpeg = test::ReadBytes(output);
    ASSERT_TRUE(IsJpeg(jpeg));
    // Written at the stored quality: at 100 every quantisation step is 1.
    const qsizetype table = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(table, 0);
    EXPECT_EQ(jpeg.mid(table + 5, 64), QByteArray(64, '\1'));

    EXPECT_TRUE(viewer_->ImageConverted());
    EXPECT_EQ(viewer_->ViewerImage(), nullptr);
    // The list was walked again: the new file sorts before its TGA, and the selection
    // stays at the same position, which now holds the JPEG.
    EXPECT_EQ(images.count(), 5);
    EXPECT_EQ(images.item(row)->text(), kConverted);
    EXPECT_EQ(SelectedRow(&images), row);
}

TEST_F(Viewer, RestoredFromMinimisedIsNoNewShowing)
{
    // The window system shows the viewer again when it is restored; that is not a
    // new showing, so a conversion made before still counts and the viewer stays put.
    Open(kSmallTga, [&](TfrmImage *viewer) {
        {
            ModalAnswer answer(QStringLiteral("OK"));
            Click(viewer->imgConvert);
        }
        const QPoint placed = viewer->pos();
        viewer->setWindowState(Qt::WindowMinimized);
        viewer->setWindowState(Qt::WindowNoState);
        EXPECT_TRUE(viewer_->ImageConverted());
        EXPECT_EQ(viewer->pos(), placed);
        Click(viewer->imgClose);
    });
    EXPECT_TRUE(viewer_->ImageConverted());
    EXPECT_EQ(images.findItems(kConverted, Qt::MatchExactly).size(), 1);
}

TEST_F(Viewer, AsksBeforeOverwritingAnExistingJpeg)
{
    const QString output = game.Path() + kConverted;
    const QByteArray old("an older file");
    test::WriteBytes(output, old);

    // No: nothing is written and nothing counts as converted.
    Open(kSmallTga, [&](TfrmImage *viewer) {
        ModalAnswer confirm(QStringLiteral("No"));
        Click(viewer->imgConvert);
        EXPECT_EQ(confirm.Seen().title, QStringLiteral("Confirm"));
        EXPECT_EQ(confirm.Seen().text, QStringLiteral("File already exists!\n\nOverwrite?"));
        EXPECT_EQ(confirm.Seen().icon, QMessageBox::Question);
        EXPECT_EQ(confirm.Seen().defaultButton, QStringLiteral("Yes"));
        Click(viewer->imgClose);
    });
    EXPECT_EQ(test::ReadBytes(output), old);
    EXPECT_FALSE(viewer_->ImageConverted());

    // Yes: the file is written again and the success is shown.
    const test::ModalSeen info = ConvertAnsweringYes();
    EXPECT_TRUE(IsJpeg(test::ReadBytes(output)));
    EXPECT_EQ(info.title, QStringLiteral("Information"));
    EXPECT_TRUE(viewer_->ImageConverted());
}

TEST_F(Viewer, FailedConversionSaysWhyAndNamesTheFile)
{
    // A folder stands where the JPEG would go: it counts as an existing entry, and the
    // file cannot be created over it.
    const QString output = game.Path() + kConverted;
    test::MakeFolder(output);
    const test::ModalSeen error = ConvertAnsweringYes();
    EXPECT_EQ(error.title, QStringLiteral("Error"));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text, ConversionFailedMessage(output, kErrOpenWrite,
                                                  {Remedy::FolderInTheWay, QDir::toNativeSeparators(output)}));
    EXPECT_TRUE(error.text.contains(output));
    EXPECT_TRUE(error.text.endsWith(QStringLiteral("\nThis is a folder, not a file: rename or remove the folder.")));
    // Still counts as converted: the list shows whatever the writer left.
    EXPECT_TRUE(viewer_->ImageConverted());
}

// Answers the next modal window with Act when it is the quality dialog; anything else
// is closed as a failure.
ModalAnswer AnswerQualityDialog(std::function<void(TfrmJPGQ *)> Act)
{
    return ModalAnswer(QString(), [Act](QWidget *w) {
        auto *q = qobject_cast<TfrmJPGQ *>(w);
        if (!q) {
            ADD_FAILURE() << "not the quality dialog";
            w->close();
            return;
        }
        Act(q);
    });
}

TEST_F(Viewer, QualityDialogShowsTheStoredValueClampedWithoutChangingIt)
{
    struct Case {
        std::int32_t stored;
        int shown;
    };
    static const Case cases[] = {{80, 80}, {0, 1}, {150, 100}, {-7, 1}, {1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        host.JpgQualitySetting = c.stored;
        Open(kSmallTga, [&](TfrmImage *viewer) {
            ModalAnswer dialog = AnswerQualityDialog([&](TfrmJPGQ *q) {
                EXPECT_EQ(q->windowTitle(), QStringLiteral("JPG Quality Settings"));
                EXPECT_EQ(q->tbJPGQ->value(), c.shown);
                EXPECT_EQ(q->lblQuality->text(), QStringLiteral("%1 %").arg(c.shown));
                Click(q->cmdOk);
            });
            Click(viewer->imgSettings);
            EXPECT_TRUE(dialog.Seen().shown);
            Click(viewer->imgClose);
        });
        EXPECT_EQ(host.JpgQualitySetting, c.stored);
    }
}

TEST_F(Viewer, MovingTheBarStoresTheQualityAtOnce)
{
    host.JpgQualitySetting = 80;
    Open(kSmallTga, [&](TfrmImage *viewer) {
        ModalAnswer dialog = AnswerQualityDialog([&](TfrmJPGQ *q) {
            struct Step {
                Qt::Key key;
                int expected;
            };
            static const Step steps[] = {
                {Qt::Key_Right, 82}, {Qt::Key_PageUp, 92}, {Qt::Key_Left, 90}, {Qt::Key_End, 100}, {Qt::Key_Home, 1},
            };
            q->tbJPGQ->setFocus();
            for (const Step &s : steps) {
                QTest::keyClick(q->tbJPGQ, s.key);
                EXPECT_EQ(host.JpgQualitySetting, s.expected) << " key " << s.key;
                EXPECT_EQ(q->lblQuality->text(), QStringLiteral("%1 %").arg(s.expected));
            }
            Click(q->cmdOk);
            EXPECT_FALSE(q->isVisible());
        });
        Click(viewer->imgSettings);
        EXPECT_TRUE(dialog.Seen().shown);
        Click(viewer->imgClose);
    });
    EXPECT_EQ(host.JpgQualitySetting, 1);
}

TEST_F(Viewer, QualityDialogOpensWhereItWasLast)
{
    // The user drags the dialog away at its first showing; the second opens there.
    const QPoint dragged(10, 20);
    QPoint opened;
    for (int showing = 1; showing <= 2; ++showing) {
        Open(kSmallTga, [&](TfrmImage *viewer) {
            ModalAnswer dialog(QString(), [&](QWidget *w) {
                opened = w->frameGeometry().topLeft();
                w->windowHandle()->setFramePosition(dragged);
                QTest::qWait(20);
                w->close();
            });
            Click(viewer->imgSettings);
            EXPECT_TRUE(dialog.Seen().shown);
            Click(viewer->imgClose);
        });
        if (showing == 1) {
            EXPECT_NE(opened, dragged);
        }
    }
    EXPECT_EQ(opened, dragged);
}

} // namespace
} // namespace kelbo
