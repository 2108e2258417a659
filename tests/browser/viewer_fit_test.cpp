// The viewer on a screen too small for the picture: scaled down to fit, shown at 1:1
// and panned, and full screen.

#include "viewer_fixture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace kelbo {
namespace {

TEST(ViewerLayout, FitsScalesOrPansThePictureAndKeepsTheButtonsInTheWindow)
{
    struct Case {
        const char *Name;
        QSize picture, room;
        ViewerZoom zoom;
        bool fullScreen;
        QSize client;
        QRect view;
        QSize shown;
        bool zoomed;
        int percent;
    };
    static const Case cases[] = {
        // A picture that fits is shown as ever, whatever the zoom.
        {"fits", {640, 480}, {1918, 1028}, ViewerZoom::Actual, false, {640, 509}, {0, 0, 640, 480}, {640, 480}, false, 100},
        {"fits exactly", {800, 571}, {800, 600}, ViewerZoom::Fit, false, {800, 600}, {0, 0, 800, 571}, {800, 571}, false, 100},
        // Full HD in the room a framed window has on a full-HD screen: its height decides.
        {"full HD fitted", {1920, 1080}, {1918, 1028}, ViewerZoom::Fit, false, {1776, 1028}, {0, 0, 1776, 999}, {1776, 999}, true, 92},
        {"full HD at 1:1", {1920, 1080}, {1918, 1028}, ViewerZoom::Actual, false, {1918, 1028}, {0, 0, 1918, 999}, {1920, 1080}, true, 100},
        // And on 1366 by 768.
        {"full HD on a small screen", {1920, 1080}, {1364, 743}, ViewerZoom::Fit, false, {1269, 743}, {0, 0, 1269, 714}, {1269, 714}, true, 66},
        // A tall strip keeps the whole button row; the picture is centred above it.
        {"narrow strip", {300, 3000}, {1918, 1028}, ViewerZoom::Fit, false, {396, 1028}, {148, 0, 100, 999}, {100, 999}, true, 33},
        // Full screen: the whole screen, the buttons over the picture.
        {"full screen exact", {1920, 1080}, {1920, 1080}, ViewerZoom::Fit, true, {1920, 1080}, {0, 0, 1920, 1080}, {1920, 1080}, false, 100},
        {"full screen small", {640, 480}, {1920, 1080}, ViewerZoom::Fit, true, {1920, 1080}, {640, 300, 640, 480}, {640, 480}, false, 100},
        {"full screen large", {2560, 1440}, {1920, 1080}, ViewerZoom::Fit, true, {1920, 1080}, {0, 0, 1920, 1080}, {1920, 1080}, true, 75},
        {"full screen large at 1:1", {2560, 1440}, {1920, 1080}, ViewerZoom::Actual, true, {1920, 1080}, {0, 0, 1920, 1080}, {2560, 1440}, true, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const ViewerLayout layout = ViewerLayoutFor(c.picture, c.room, c.zoom, c.fullScreen);
        EXPECT_EQ(layout.client, c.client);
        EXPECT_EQ(layout.view, c.view);
        EXPECT_EQ(layout.shown, c.shown);
        EXPECT_EQ(layout.zoomed, c.zoomed);
        EXPECT_EQ(ZoomPercent(layout.scale), c.percent);
        if (!c.fullScreen) {
            EXPECT_LE(layout.client.width(), std::max(c.room.width(), 396));
            EXPECT_LE(layout.client.height(), c.room.height());
        }
        // The buttons touch each other in the bottom row, the last at the right edge.
        EXPECT_EQ(layout.close, QPoint(layout.client.width() - 132, layout.client.height() - 29));
        EXPECT_EQ(layout.convert, layout.close - QPoint(132, 0));
        EXPECT_EQ(layout.settings, layout.convert - QPoint(132, 0));
    }
}

TEST(ViewerLayout, CaptionGivesTheZoomOfAPictureThatDoesNotFit)
{
    ViewerLayout zoomed;
    zoomed.zoomed = true;
    zoomed.scale = 0.5;
    // A name holding what looks like a place for an argument keeps it.
    EXPECT_EQ(ViewerCaption(QStringLiteral("/g/shot%1.tga"), zoomed), QStringLiteral("/g/shot%1.tga (50 %)"));
    EXPECT_EQ(ViewerCaption(QStringLiteral("/g/shot.tga"), ViewerLayout()), QStringLiteral("/g/shot.tga"));
    // Never 100 for a picture shown smaller, never 0.
    EXPECT_EQ(ZoomPercent(0.999), 99);
    EXPECT_EQ(ZoomPercent(0.29), 29);
    EXPECT_EQ(ZoomPercent(0.0001), 1);
}

const QString kBig = QStringLiteral("/baseEF/screenshots/big1.tga");
const QString kBig2 = QStringLiteral("/baseEF/screenshots/big2.tga");
const QString kSmall = QStringLiteral("/baseEF/screenshots/small.tga");
constexpr QSize kBigSize(1600, 1200);

// Pictures larger than the headless screen (800 by 800) and one that fits.
class ViewerRoom : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        host.CentreX = Screen().center().x();
        host.CentreY = Screen().center().y();
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/big1.tga")),
                         test::TgaBytes(kBigSize.width(), kBigSize.height(), 255, 0, 0));
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/big2.tga")),
                         test::TgaBytes(kBigSize.width(), kBigSize.height(), 0, 255, 0));
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/small.tga")),
                         test::TgaBytes(480, 300, 0, 0, 255));
        List();
    }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
    static QRect WorkingArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QString Caption(const QString &entry, int percent) const
    {
        return QStringLiteral("%1%2 (%3 %)").arg(game.Path(), entry).arg(percent);
    }
    static QSize ViewSize(const TfrmImage *viewer) { return viewer->imgImage->parentWidget()->size(); }

    // The window and its buttons lie on the working area, the picture above the buttons.
    static void ExpectOnScreen(const TfrmImage *viewer)
    {
        const QRect frame = viewer->frameGeometry();
        EXPECT_TRUE(WorkingArea().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_TRUE(viewer->imgClose->isVisible());
        EXPECT_TRUE(viewer->rect().contains(viewer->imgClose->geometry()));
        EXPECT_TRUE(viewer->rect().contains(viewer->imgSettings->geometry()));
        EXPECT_LE(viewer->imgImage->parentWidget()->geometry().bottom(), viewer->imgClose->geometry().top() - 1);
    }
};

TEST_F(ViewerRoom, LargePictureIsScaledDownToFitTheScreenWithItsButtons)
{
    Open(kBig, [&](TfrmImage *viewer) {
        ExpectOnScreen(viewer);
        // It takes the room the screen has across or down.
        const QSize outer = viewer->frameGeometry().size();
        EXPECT_TRUE(outer.width() == WorkingArea().width() || outer.height() == WorkingArea().height());
        // The whole picture, scaled down smoothly with its proportions kept.
        const QPixmap shown = viewer->imgImage->Picture();
        EXPECT_EQ(viewer->imgImage->geometry(), QRect(QPoint(0, 0), shown.size()));
        EXPECT_EQ(ViewSize(viewer), shown.size());
        EXPECT_LT(shown.width(), kBigSize.width());
        EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.01);
        EXPECT_EQ(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
        EXPECT_EQ(viewer->windowTitle(), Caption(kBig, ZoomPercent(double(shown.width()) / kBigSize.width())));
        EXPECT_EQ(viewer->Zoom(), ViewerZoom::Fit);
    });
}

TEST_F(ViewerRoom, KeyOneAndADoubleClickToggleBetweenFitAndOneToOne)
{
    Open(kBig, [&](TfrmImage *viewer) {
        const QSize fitted = viewer->imgImage->Picture().size();
        const QString fittedCaption = viewer->windowTitle();

        QTest::keyClick(viewer, Qt::Key_1);
        EXPECT_EQ(viewer->Zoom(), ViewerZoom::Actual);
        EXPECT_EQ(viewer->imgImage->Picture().size(), kBigSize);
        EXPECT_EQ(viewer->windowTitle(), Caption(kBig, 100));
        ExpectOnScreen(viewer);
        const QSize view = ViewSize(viewer);
        EXPECT_TRUE(view.width() < kBigSize.width() && view.height() < kBigSize.height());
        // Key 1 keeps the middle of the picture in the middle of the view.
        const QPoint middle((kBigSize.width() - view.width()) / 2, (kBigSize.height() - view.height()) / 2);
        EXPECT_LE((viewer->PanOffset() - middle).manhattanLength(), 2);
        EXPECT_EQ(viewer->imgImage->pos(), -viewer->PanOffset());

        QTest::keyClick(viewer, Qt::Key_1);
        EXPECT_EQ(viewer->Zoom(), ViewerZoom::Fit);
        EXPECT_EQ(viewer->imgImage->Picture().size(), fitted);
        EXPECT_EQ(viewer->windowTitle(), fittedCaption);

        // A double click brings the point clicked into view: near a corner, that corner.
        struct Corner {
            const char *Name;
            QPoint at; // in the fitted picture
            QPoint pan;
        };
        const Corner corners[] = {
            {"top left", {2, 2}, {0, 0}},
            {"bottom right", {fitted.width() - 3, fitted.height() - 3},
             {kBigSize.width() - view.width(), kBigSize.height() - view.height()}},
        };
        for (const Corner &c : corners) {
            SCOPED_TRACE(c.Name);
            QTest::mouseDClick(viewer->imgImage, Qt::LeftButton, {}, c.at);
            EXPECT_EQ(viewer->Zoom(), ViewerZoom::Actual);
            EXPECT_EQ(viewer->PanOffset(), c.pan);
            QTest::mouseDClick(viewer->imgImage, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_EQ(viewer->Zoom(), ViewerZoom::Fit);
        }
    });
}

// What a mouse drag sends to the picture: a press, moves with the button held, a release.
// The pointer's places on the screen are those of the widget where the drag starts.
void Drag(QWidget *w, QPoint from, QPoint to)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const auto send = [w, origin](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, origin + at, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST_F(ViewerRoom, AtOneToOneArrowsAndADragPanWhilePageKeysStep)
{
    Open(kBig, [&](TfrmImage *viewer) {
        QTest::keyClick(viewer, Qt::Key_1);
        const QSize view = ViewSize(viewer);
        const QPoint start = viewer->PanOffset();
        const QPoint across(view.width() / 10, 0), down(0, view.height() / 10);
        struct Press {
            Qt::Key key;
            QPoint pan;
        };
        const Press presses[] = {
            {Qt::Key_Right, start + across},
            {Qt::Key_Down, start + across + down},
            {Qt::Key_Left, start + down},
            {Qt::Key_Up, start},
        };
        for (const Press &p : presses) {
            SCOPED_TRACE(testing::Message() << "key " << p.key);
            QTest::keyClick(viewer, p.key);
            EXPECT_EQ(viewer->PanOffset(), p.pan);
            EXPECT_EQ(viewer->imgImage->pos(), -p.pan);
            EXPECT_EQ(SelectedEntry(&images), kBig) << "the arrows pan, they do not step";
        }
        // The picture follows the pointer: dragged left and up, it shows more of its right and bottom.
        Drag(viewer->imgImage, viewer->PanOffset() + QPoint(300, 200), viewer->PanOffset() + QPoint(270, 180));
        EXPECT_EQ(viewer->PanOffset(), start + QPoint(30, 20));
        // It stops at its edges.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(viewer, Qt::Key_Left);
        EXPECT_EQ(viewer->PanOffset().x(), 0);

        // Page Down steps; the next picture is shown at 1:1 as well, in the same place.
        const QPoint pan = viewer->PanOffset();
        QTest::keyClick(viewer, Qt::Key_PageDown);
        EXPECT_EQ(SelectedEntry(&images), kBig2);
        EXPECT_EQ(viewer->windowTitle(), Caption(kBig2, 100));
        EXPECT_EQ(viewer->PanOffset(), pan);
        // A picture that fits has nothing to pan: Left steps again.
        QTest::keyClick(viewer, Qt::Key_End);
        EXPECT_EQ(viewer->windowTitle(), game.Path() + kSmall);
        QTest::keyClick(viewer, Qt::Key_Left);
        EXPECT_EQ(SelectedEntry(&images), kBig2);
    });
}

TEST_F(ViewerRoom, PictureThatFitsIgnoresTheZoom)
{
    Open(kSmall, [&](TfrmImage *viewer) {
        const QSize client = viewer->size();
        QTest::keyClick(viewer, Qt::Key_1);
        QTest::mouseDClick(viewer->imgImage, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(viewer->Zoom(), ViewerZoom::Fit);
        EXPECT_EQ(viewer->size(), client);
        EXPECT_EQ(client, QSize(480, 329));
        EXPECT_EQ(viewer->windowTitle(), game.Path() + kSmall);
        EXPECT_EQ(viewer->PanOffset(), QPoint(0, 0));
    });
}

TEST_F(ViewerRoom, FullScreenShowsThePictureOnTheWholeScreenAndEscapeLeavesItFirst)
{
    struct Case {
        QString entry;
        Qt::Key key;
        QSize shown;
        QString caption;
    };
    const Case cases[] = {
        // Never enlarged: centred on the black screen.
        {kSmall, Qt::Key_F11, {480, 300}, game.Path() + kSmall},
        // Fitted to the whole screen.
        {kBig, Qt::Key_F, {800, 600}, Caption(kBig, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        Open(c.entry, [&](TfrmImage *viewer) {
            const QSize windowed = viewer->size();
            QTest::keyClick(viewer, c.key);
            EXPECT_TRUE(viewer->isFullScreen());
            EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->geometry() == Screen(); }));
            const QRect view = viewer->imgImage->parentWidget()->geometry();
            EXPECT_EQ(view.size(), c.shown);
            EXPECT_EQ(view.center(), viewer->rect().center());
            EXPECT_EQ(viewer->windowTitle(), c.caption);
            // The buttons lie over the bottom right corner, and hide once the pointer rests.
            EXPECT_TRUE(viewer->imgClose->isVisible());
            EXPECT_EQ(viewer->imgClose->geometry().bottomRight(), viewer->rect().bottomRight());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer->imgClose->isVisible(); }, kViewerButtonsRestMs * 3));
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), viewer->imgImage->mapToGlobal(QPointF(3, 3)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewer->imgImage, &move);
            EXPECT_TRUE(viewer->imgClose->isVisible());

            QTest::keyClick(viewer, Qt::Key_Escape);
            EXPECT_TRUE(viewer->isVisible());
            EXPECT_FALSE(viewer->isFullScreen());
            EXPECT_EQ(viewer->size(), windowed);
            EXPECT_TRUE(viewer->imgClose->isVisible());
            QTest::keyClick(viewer, c.key);
            EXPECT_TRUE(viewer->isFullScreen());
            QTest::keyClick(viewer, c.key);
            EXPECT_FALSE(viewer->isFullScreen());
            QTest::keyClick(viewer, Qt::Key_Escape);
            EXPECT_FALSE(viewer->isVisible());
        });
    }
    // Closed in full screen, it opens in a window again, fitted.
    Open(kBig, [](TfrmImage *viewer) {
        QTest::keyClick(viewer, Qt::Key_1);
        QTest::keyClick(viewer, Qt::Key_F11);
        viewer->close();
    });
    Open(kBig, [&](TfrmImage *viewer) {
        EXPECT_FALSE(viewer->isFullScreen());
        EXPECT_EQ(viewer->Zoom(), ViewerZoom::Fit);
        ExpectOnScreen(viewer);
    });
}

TEST_F(ViewerRoom, StaysOnTheWorkingAreaWhereverItsCentrePointIs)
{
    const QRect area = WorkingArea();
    const QPoint centres[] = {area.topLeft(), area.bottomRight(), QPoint(area.right(), area.top())};
    for (const QPoint &centre : centres) {
        host.CentreX = centre.x();
        host.CentreY = centre.y();
        for (const QString &entry : {kSmall, kBig}) {
            Open(entry, [&](TfrmImage *viewer) {
                ExpectOnScreen(viewer);
                // A step places it again, on the working area as well.
                QTest::keyClick(viewer, Qt::Key_PageDown);
                ExpectOnScreen(viewer);
            });
        }
    }
}

} // namespace
} // namespace kelbo
