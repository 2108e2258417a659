// The main window in a real window system, with a window manager that frames and places
// it: what the offscreen platform cannot show.

#include "tests/app/main_fixture.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

using namespace kelbo::test;

using MainWindowOnDesktopTest = MainWindowTest;

TEST_F(MainWindowOnDesktopTest, OpensFramedAndWhollyOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Start();
    // The manager's frame arrives after the map: wait until the window knows of it.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->frameGeometry() != frmMain->geometry(); }))
        << "no frame from the window manager";
    const QRect screen = frmMain->screen()->geometry();
    const QRect frame = frmMain->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height();
    EXPECT_EQ(frmMain->OuterHeight(), 376);
}

} // namespace
