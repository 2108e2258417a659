// The main window in a real window system, with a window manager that frames and places
// it: what the offscreen platform cannot show.

#include "tests/app/main_fixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

namespace {

using namespace kelbo::test;

using MainWindowOnDesktopTest = MainWindowTest;

bool Framed() { return frmMain->frameGeometry() != frmMain->geometry(); }

// The frame lies in the middle of the working area, give or take a pixel of rounding.
bool CentredOnTheWorkArea()
{
    const QRect area = frmMain->screen()->availableGeometry();
    const QRect frame = frmMain->frameGeometry();
    return Framed() && area.contains(frame) && std::abs(frame.center().x() - area.center().x()) <= 1
           && std::abs(frame.center().y() - area.center().y()) <= 1;
}

TEST_F(MainWindowOnDesktopTest, OpensFramedAndWhollyOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Start();
    // The manager's frame arrives after the map, and the window is placed again once it
    // has come: wait for that.
    ASSERT_TRUE(QTest::qWaitFor(Framed)) << "no frame from the window manager";
    const bool centred = QTest::qWaitFor(CentredOnTheWorkArea);
    const QRect frame = frmMain->frameGeometry();
    EXPECT_TRUE(centred) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                         << frame.height();
    EXPECT_EQ(frmMain->OuterHeight(), 376);
}

// A window whose request to be shown the window manager missed (as when both start
// together) is shown again. Taken off the screen behind the program's back here, by
// another client of the X server, as the manager's miss leaves it.
TEST_F(MainWindowOnDesktopTest, ComesBackWhenTheWindowManagerMissedIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/setup.sh installs it)";
    Start();
    ASSERT_TRUE(QTest::qWaitFor(Framed));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowunmap"), QString::number(frmMain->winId())}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmMain->windowHandle()->isExposed(); })) << "the window stayed on the screen";
    EXPECT_TRUE(QTest::qWaitFor([] { return frmMain->windowHandle()->isExposed(); }, 8000)) << "the window stayed away";
    EXPECT_TRUE(QTest::qWaitFor(CentredOnTheWorkArea)) << "framed and placed again";

}

} // namespace
