// The boxes and dialogs of the main window and of the viewer in a real window system:
// their texts are read off the screen against the ground they stand on, and the window
// manager has room for their whole caption.

#include "browser/convertall.h"
#include "browser/demowindows.h"
#include "browser/listmenu.h"
#include "browser/viewer.h"
#include "dialogs/contrast.h"
#include "dialogs/messages.h"
#include "tests/app/panel_fixture.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using namespace kelbo::test;

using kelbo::ContrastRatio;

// How far a colour lies from another in brightness, to find a text's darkest or lightest ink.
double Luminance(QColor c) { return ContrastRatio(c, Qt::black); }

constexpr double kReadable = kelbo::kReadableContrast;

// A text as the screen shows it: its ground is the commonest colour of its area, its ink
// the colour farthest from the ground (the cores of the glyphs, past their smoothed edges).
struct TextLook {
    QColor ground;
    QColor ink;
    double contrast = 0;
};

TextLook ReadText(const QImage &shot, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y) & 0xFFFFFF];
    TextLook look;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            look.ground = QColor(it.key());
        }
    }
    double farthest = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double distance = std::abs(Luminance(QColor(it.key())) - Luminance(look.ground));
        if (distance > farthest) {
            farthest = distance;
            look.ink = QColor(it.key());
        }
    }
    look.contrast = ContrastRatio(look.ink, look.ground);
    return look;
}

// The window with its frame as the screen shows it. The platform window is asked for
// the frame: it reads it afresh, where the widget learns of it at its next move.
QImage GrabFramed(QWidget *window)
{
    const QRect frame = window->windowHandle()->frameGeometry();
    return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// Pixels of the title bar that stand out from its ground, row by row: the caption, the
// icon and the buttons.
int TitleInk(const QImage &framed, int titleHeight)
{
    int ink = 0;
    for (int y = 2; y < titleHeight - 2; ++y) {
        QHash<QRgb, int> counts;
        for (int x = 0; x < framed.width(); ++x)
            ++counts[framed.pixel(x, y) & 0xFFFFFF];
        QRgb ground = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        }
        for (int x = 0; x < framed.width(); ++x) {
            const QRgb p = framed.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 90)
                ++ink;
        }
    }
    return ink;
}

// Waits until the window manager has framed `window` and the screen shows it.
bool Framed(QWidget *window)
{
    const bool framed = QTest::qWaitFor([window] {
        const QWindow *handle = window->windowHandle();
        return window->isVisible() && handle && handle->isExposed() && !handle->frameMargins().isNull();
    });
    QTest::qWait(250); // painted, and the frame drawn
    return framed;
}

// What a box showed.
struct Seen {
    bool shown = false;
    QString title;
    TextLook text;
    int captionInk = 0;     // as the box opened
    int captionInkWide = 0; // once the box was made wide enough for any caption
};

// Reads the text `textOf` finds in `window` (inside a button's frame), and its caption's
// ink at the box's own width and then at a width where no caption is cut short.
void Look(QWidget *window, const std::function<QWidget *(QWidget *)> &textOf, Seen &seen)
{
    seen.shown = true;
    seen.title = window->windowTitle();
    if (!Framed(window))
        return;
    const QImage shot = GrabFramed(window);
    const QPoint clientInFrame(window->windowHandle()->frameMargins().left(), window->windowHandle()->frameMargins().top());
    if (QWidget *text = textOf(window)) {
        QRect area(text->mapTo(window, QPoint(0, 0)) + clientInFrame, text->size());
        if (qobject_cast<QAbstractButton *>(text))
            area = area.marginsRemoved(QMargins(4, 4, 4, 4));
        seen.text = ReadText(shot, area);
    }
    seen.captionInk = TitleInk(shot, clientInFrame.y());
    // Wide, and on the screen's left so that all of it is on the screen.
    window->setFixedWidth(800);
    window->move(window->screen()->availableGeometry().left(), window->frameGeometry().top());
    QTest::qWait(400);
    seen.captionInkWide = TitleInk(GrabFramed(window), window->windowHandle()->frameMargins().top());
}

QWidget *MessageLabel(QWidget *box) { return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")); }
QWidget *OnlyLabel(QWidget *dialog) { return dialog->findChild<QLabel *>(); }

void CloseBox(QWidget *w)
{
    if (auto *box = qobject_cast<QMessageBox *>(w); box && box->escapeButton())
        box->escapeButton()->click();
    else if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
}

class BoxesOnDesktopTest : public BrowserPanelTest {
protected:
    void SetUp() override
    {
        kelbo::UseReadableTexts(); // as the program does at its start
        BrowserPanelTest::SetUp();
    }
};

TEST_F(BoxesOnDesktopTest, EveryBoxShowsItsTextReadablyAndItsWholeCaption)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString shots = game_ + QStringLiteral("/baseEF/screenshots/");
    const QList<kelbo::BatchFile> held = {{shots + QStringLiteral("shot0001.tga"), shots + QStringLiteral("held.jpg")}};
    std::atomic_bool release = false;
    OpenPanel();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->lstImageFiles->count() > 0; }));

    // The viewer, open on a screenshot, owns the last boxes.
    const auto showViewer = [] {
        QPixmap picture(320, 240);
        picture.fill(Qt::darkGreen);
        frmImage->ShowImage(nullptr, picture, QStringLiteral("/tmp/shot0001.tga"));
        frmImage->show();
        frmImage->activateWindow();
        return Framed(frmImage) && QTest::qWaitFor([] { return frmImage->isActiveWindow(); });
    };
    const auto mainInFront = [] {
        frmMain->activateWindow();
        return QTest::qWaitFor([] { return frmMain->isActiveWindow(); });
    };

    struct Case {
        const char *Name;
        bool fromViewer;
        std::function<void()> Open;                           // returns once the box has closed
        std::function<QWidget *()> Find;                       // the box, once open
        std::function<QWidget *(QWidget *)> Text;              // its text
        std::function<void(QWidget *)> Close = CloseBox;
        std::function<void(QWidget *)> Before = {};           // done to the box before it is read
    };
    // The worker of Convert All, held at the first file until the box has been read.
    const auto heldBatch = [&] {
        release = false;
        kelbo::RunBatchWithProgress(frmMain, held, [&](const std::atomic_bool &, const std::function<void(int)> &starting) {
            starting(0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!release && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return kelbo::BatchResult{};
        });
    };
    const auto progressDialog = [] { return qobject_cast<QProgressDialog *>(QApplication::activeModalWidget()); };
    const auto cancelButton = [](QWidget *w) -> QWidget * { return w->findChild<QPushButton *>(); };
    const auto modal = [] { return QApplication::activeModalWidget(); };
    const auto messageBox = [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); };
    const Case cases[] = {
        {"warning", false,
         [this] { kelbo::MessageDlg(QStringLiteral("Star Trek Voyager: Elite Force not found at:\n\n") + game_,
                                    kelbo::MsgKind::Warning, kelbo::MsgButtons::Ok, frmMain); },
         modal, MessageLabel},
        {"confirmation", false,
         [] { kelbo::MessageDlg(QStringLiteral("File already exists!\n\nOverwrite?"), kelbo::MsgKind::Confirmation,
                                kelbo::MsgButtons::YesNo, frmMain); },
         modal, MessageLabel},
        {"information", false,
         [] { kelbo::MessageDlg(QStringLiteral("Image converted and saved as: \n\n/tmp/shot.jpg"),
                                kelbo::MsgKind::Information, kelbo::MsgButtons::Ok, frmMain); },
         modal, MessageLabel},
        {"error box", false, [] { kelbo::ShowErrorBox(QStringLiteral("File access denied")); }, modal, MessageLabel},
        {"rename prompt", false,
         [this] { kelbo::RenameEntry(frmMain, game_, QStringLiteral("/baseEF/demos/b.efdemo"), true); }, modal,
         OnlyLabel},
        {"Convert All progress", false, heldBatch, progressDialog, OnlyLabel, [&](QWidget *) { release = true; }},
        // Cancel greys itself out while the file at hand is finished.
        {"Convert All stopping", false, heldBatch, progressDialog, cancelButton, [&](QWidget *) { release = true; },
         [](QWidget *w) {
             if (auto *cancel = w->findChild<QPushButton *>())
                 cancel->click();
             QTest::qWait(200);
         }},
        {"Convert All summary", false,
         [this] { kelbo::ConvertAllScreenshots(frmMain, game_, frmMain->lstImageFiles, 80); }, messageBox,
         MessageLabel},
        {"viewer's information", true,
         [] { kelbo::MessageDlg(QStringLiteral("Image converted and saved as: \n\n/tmp/shot.jpg"),
                                kelbo::MsgKind::Information, kelbo::MsgButtons::Ok, frmImage); },
         modal, MessageLabel},
        {"viewer's error box", true, [] { kelbo::ShowErrorBox(QStringLiteral("File not found")); }, modal,
         MessageLabel},
    };

    std::printf("%-22s %-38s %8s %8s %8s %11s\n", "box", "caption", "ground", "ink", "contrast", "caption ink");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.fromViewer ? showViewer() : mainInFront());
        Seen seen;
        AnswerNext(c.Find, 20000, [&](QWidget *w) {
            if (c.Before)
                c.Before(w);
            Look(w, c.Text, seen);
            c.Close(w);
        });
        c.Open();
        ASSERT_TRUE(seen.shown);
        std::printf("%-22s %-38s %8s %8s %8.2f %5d/%5d\n", c.Name, qPrintable(seen.title),
                    qPrintable(seen.text.ground.name()), qPrintable(seen.text.ink.name()), seen.text.contrast,
                    seen.captionInk, seen.captionInkWide);
        EXPECT_GE(seen.text.contrast, kReadable)
            << seen.text.ink.name().toStdString() << " on " << seen.text.ground.name().toStdString();
        // The caption cut short ("Kelb… rder") leaves less of it on the bar than it shows
        // at a width where nothing is cut.
        EXPECT_GT(seen.captionInkWide, 0);
        EXPECT_GE(seen.captionInk, seen.captionInkWide * 95 / 100) << seen.title.toStdString() << " is cut short";
    }
    frmImage->hide();
}

// The main window keeps its own look: silver labels on black, yellow on navy fields.
TEST_F(BoxesOnDesktopTest, MainWindowTextsKeepTheirLookAndAreReadable)
{
    ASSERT_TRUE(Framed(frmMain));
    OpenPanel();
    QTest::qWait(300);
    const QImage shot = frmMain->screen()->grabWindow(0, frmMain->geometry().x(), frmMain->geometry().y(),
                                                      frmMain->width(), frmMain->height()).toImage();
    const auto area = [](const QWidget *w) { return QRect(w->mapTo(frmMain, QPoint(0, 0)), w->size()); };
    QListWidget *demos = frmMain->lstDemoFiles;
    ASSERT_GT(demos->count(), 1);
    const QRect unselectedDemo(demos->viewport()->mapTo(frmMain, QPoint(0, 0)) + demos->visualItemRect(demos->item(1)).topLeft(),
                               demos->visualItemRect(demos->item(1)).size());
    struct Case {
        const char *Name;
        QRect Area;
        QColor Ink;
        QColor Ground;
    };
    const QColor silver(0xC0, 0xC0, 0xC0);
    const Case cases[] = {
        {"folder label", area(frmMain->Label1), silver, Qt::black},
        {"naming label", area(frmMain->Label2), silver, Qt::black},
        {"check box", area(frmMain->cbDate), silver, Qt::black},
        {"credit", area(frmMain->Label4), QColor(0x80, 0x80, 0x80), Qt::black},
        {"example name", area(frmMain->txtExample), Qt::yellow, QColor(0, 0, 0x80)},
        {"hint below the lists", area(frmMain->Label7), silver, Qt::black},
        {"demo list", unselectedDemo, Qt::yellow, QColor(0x80, 0, 0)},
    };
    // Glyph cores come within a few steps of the colour the text is drawn in.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TextLook look = ReadText(shot, c.Area);
        EXPECT_TRUE(near(look.ground, c.Ground)) << look.ground.name().toStdString();
        EXPECT_TRUE(near(look.ink, c.Ink)) << look.ink.name().toStdString();
        EXPECT_GE(look.contrast, kReadable);
    }
}

} // namespace
