// Where a window goes, from what the window system reports at that moment.

#include "dialogs/placement.h"

#include <gtest/gtest.h>

namespace {

using kelbo::PlaceWindow;
using kelbo::PlacementInput;

TEST(PlaceWindow, FollowsTheWorkAreaWhereItIsKnownAndTheScreenWhereNot)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 200, 1280, 1024); // right of the first, lower down
    const QMargins frame(1, 20, 1, 1);         // a title bar and a thin border
    const QSize main(578, 355);                // 580 x 376 framed
    struct Case {
        const char *Name;
        QRect Screen;
        QRect WorkArea;
        QMargins Frame;
        QSize Client;
        std::optional<QPoint> Centre;
        QPoint Expected; // the frame's top left
    };
    const Case cases[] = {
        // While the window manager starts, the work area is empty: the middle of the screen.
        {"empty work area", screen, QRect(), frame, main, std::nullopt, {670, 352}},
        {"empty work area with a place asked for", screen, QRect(0, 0, 0, 0), frame, main, QPoint(10, 10), {670, 352}},
        {"work area off the screen", screen, QRect(5000, 0, 800, 600), frame, main, std::nullopt, {670, 352}},
        {"no frame yet", screen, QRect(), QMargins(), main, std::nullopt, {671, 362}},
        {"work area is the full screen", screen, screen, frame, main, std::nullopt, {670, 352}},
        {"top panel", screen, QRect(0, 30, 1920, 1050), frame, main, std::nullopt, {670, 367}},
        {"bottom panel", screen, QRect(0, 0, 1920, 1040), frame, main, std::nullopt, {670, 332}},
        {"second screen", second, QRect(1920, 200, 1280, 1000), frame, main, std::nullopt, {2270, 512}},
        {"second screen, empty work area", second, QRect(), frame, main, std::nullopt, {2270, 524}},
        {"second screen, work area of both screens", second, QRect(0, 0, 3200, 1224), frame, main, std::nullopt,
         {2270, 524}},
        // A point to centre on, as the viewer has; kept within the work area.
        {"centred on a point", screen, QRect(0, 30, 1920, 1050), frame, QSize(640, 509), QPoint(960, 525),
         {639, 260}},
        {"point near the top", screen, QRect(0, 30, 1920, 1050), frame, QSize(640, 509), QPoint(960, 100), {639, 30}},
        {"point off the right", screen, screen, frame, QSize(640, 509), QPoint(1900, 540), {1278, 275}},
        {"larger than the work area", screen, QRect(0, 30, 1920, 1050), frame, QSize(2000, 1200), std::nullopt,
         {0, 30}},
        {"larger than the screen, work area empty", screen, QRect(), frame, QSize(2000, 1200), QPoint(960, 540),
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QPoint at = PlaceWindow({c.Screen, c.WorkArea, c.Frame, c.Client, c.Centre});
        EXPECT_EQ(at.x(), c.Expected.x());
        EXPECT_EQ(at.y(), c.Expected.y());
    }
}

} // namespace
