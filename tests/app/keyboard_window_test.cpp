// The main window from the keyboard in a real window system: keys sent through the X
// server, as a user's are, move the focus through the window in its order, act on the
// picture commands, and show the focus mark on the screen.

#include "tests/app/main_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using namespace kelbo::test;

class KeyboardOnDesktopTest : public MainWindowTest {
protected:
    // The window with a game folder and a key, so that every command shows, and active.
    void StartActive()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
            << "xdotool is missing (scripts/setup.sh installs it)";
        WriteSettings(game_, QStringLiteral("F12"));
        Start();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    }

    // Types `key` (xdotool's name for it) into the main window through the X server.
    static bool Type(const QString &key)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("key"), QStringLiteral("--window"),
                                  QString::number(frmMain->winId()), key})
               == 0;
    }

    static std::string Described(const QWidget *w)
    {
        if (!w)
            return "nothing";
        return std::string(w->metaObject()->className()) + " \"" + w->accessibleName().toStdString() + "\"";
    }

    // `widget` as the screen shows it.
    static QImage OnScreen(const QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    }
};

TEST_F(KeyboardOnDesktopTest, TabGoesThroughTheWindowInItsOrderAndAltDShowsThePanel)
{
    StartActive();
    // Alt+D opens the panel, whose lists then join the order, and leaves the focus on its command.
    ASSERT_TRUE(Type(QStringLiteral("alt+d")));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->grpDemos->isVisible(); })) << "Alt+D did not show the panel";
    EXPECT_EQ(frmMain->OuterHeight(), 539);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == frmMain->imgDemos; }))
        << Described(QApplication::focusWidget());

    struct Stop {
        const char *Name;
        QWidget *Widget;
    };
    // The window's order, starting after the command Alt+D focused and coming round to it.
    const Stop order[] = {
        {"info sign", frmMain->Image2},          {"demo list", frmMain->lstDemoFiles},
        {"screenshot list", frmMain->lstImageFiles}, {"folder sign", frmMain->Image3},
        {"Prefix box", frmMain->cbPrefix},       {"prefix field", frmMain->txtPrefix},
        {"Date box", frmMain->cbDate},           {"Time box", frmMain->cbTime},
        {"key field", frmMain->txtBoundKey},     {"start box", frmMain->cbEnableOnStart},
        {"Enable", frmMain->imgRun},             {"Hide Demos", frmMain->imgDemos},
    };
    for (const Stop &stop : order) {
        SCOPED_TRACE(stop.Name);
        ASSERT_TRUE(Type(QStringLiteral("Tab")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == stop.Widget; }, 2000))
            << "the focus is on " << Described(QApplication::focusWidget());
    }
    ASSERT_TRUE(Type(QStringLiteral("shift+Tab")));
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == frmMain->imgRun; }, 2000))
        << "Shift+Tab goes back; the focus is on " << Described(QApplication::focusWidget());
}

TEST_F(KeyboardOnDesktopTest, SpaceAndEnterOnAFocusedPictureActAsAClick)
{
    StartActive();
    struct Case {
        const char *Name;
        kelbo::TImage *Command;
        const char *Key;
        QString Modal; // the title of the window it opens, if any
        std::function<bool()> Done;
    };
    const Case cases[] = {
        {"Space on Show Demos", frmMain->imgDemos, "space", {}, [] { return frmMain->grpDemos->isVisible(); }},
        {"Enter on Hide Demos", frmMain->imgDemos, "Return", {}, [] { return !frmMain->grpDemos->isVisible(); }},
        {"keypad Enter on Show Demos", frmMain->imgDemos, "KP_Enter", {}, [] { return frmMain->grpDemos->isVisible(); }},
        {"Space on Enable", frmMain->imgRun, "space", {}, [] { return frmMain->cmdOK->text() == QLatin1String("Disable"); }},
        {"Enter on Disable", frmMain->imgRun, "Return", {}, [] { return frmMain->cmdOK->text() == QLatin1String("Enable"); }},
        {"Enter on the info sign", frmMain->Image2, "Return", QStringLiteral("Kelbo Demo Recorder Info"), [] { return true; }},
        {"Space on the folder sign", frmMain->Image3, "space", QStringLiteral("Select a directory"), [] { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Command->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.Command; }));
        std::optional<ModalAnswer> answer;
        if (!c.Modal.isEmpty())
            answer.emplace(QString(), [](QWidget *w) { w->close(); });
        ASSERT_TRUE(Type(QLatin1String(c.Key)));
        EXPECT_TRUE(QTest::qWaitFor(c.Done, 2000));
        if (answer) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return answer->Seen().shown; }, 2000));
            EXPECT_EQ(answer->Seen().title, c.Modal);
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        }
    }
}

TEST_F(KeyboardOnDesktopTest, EnterOnTheScreenshotListOpensTheViewer)
{
    const QString shots[] = {game_ + QStringLiteral("/baseEF/screenshots/shot0001.tga"),
                             game_ + QStringLiteral("/baseEF/screenshots/shot0002.tga")};
    for (const QString &shot : shots)
        WriteBytes(shot, TgaBytes(64, 48, 0x40, 0x40, 0x40));
    StartActive();
    ASSERT_TRUE(Type(QStringLiteral("alt+d")));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->lstImageFiles->count() == 2; })) << "the panel did not list the shots";
    frmMain->lstImageFiles->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == frmMain->lstImageFiles; }));

    struct Step {
        const char *Name;
        const char *Keys; // before Enter
        QString Shown;
    };
    // Tabbed into, the list selects its first entry, which shows the focus plainly.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->lstImageFiles->selectedItems().size() == 1; }));
    EXPECT_EQ(frmMain->lstImageFiles->selectedItems().first()->text(), QStringLiteral("/baseEF/screenshots/shot0001.tga"));
    const Step steps[] = {{"Enter at once", nullptr, shots[0]}, {"Down, then Enter", "Down", shots[1]}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.Keys) {
            ASSERT_TRUE(Type(QLatin1String(step.Keys)));
        }
        ModalAnswer viewer(QString(), [](QWidget *w) { w->close(); });
        ASSERT_TRUE(Type(QStringLiteral("Return")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.Seen().shown; }, 5000)) << "Enter opened no viewer";
        EXPECT_EQ(viewer.Seen().title, step.Shown);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

// The mark shows on the screen while the window is used from the keyboard: a ring in the
// window's yellow along the picture's edge, standing out from the black around it; a click
// with the pointer leaves none.
TEST_F(KeyboardOnDesktopTest, FocusMarkShowsAfterTabAndNotAfterAClick)
{
    StartActive();
    kelbo::TImage *command = frmMain->imgRun;
    frmMain->cbEnableOnStart->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->cbEnableOnStart->hasFocus(); }));
    QTest::qWait(100);
    // The middle of each edge of the picture.
    const QSize size = command->size();
    const QPoint edges[] = {{size.width() / 2, 0}, {size.width() / 2, size.height() - 1},
                            {1, size.height() / 2}, {size.width() - 2, size.height() / 2}};
    const auto yellowAt = [](const QImage &shown, QPoint p) { return (shown.pixel(p) & 0xFFFFFF) == 0xFFFF00; };
    const auto ringShown = [&] {
        const QImage shown = OnScreen(command);
        return std::all_of(std::begin(edges), std::end(edges), [&](QPoint p) { return yellowAt(shown, p); });
    };
    const auto noRing = [&] {
        const QImage shown = OnScreen(command);
        return std::none_of(std::begin(edges), std::end(edges), [&](QPoint p) { return yellowAt(shown, p); });
    };
    EXPECT_TRUE(noRing()) << "a mark before the command has the focus";

    ASSERT_TRUE(Type(QStringLiteral("Tab")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return command->hasFocus(); }, 2000)) << Described(QApplication::focusWidget());
    EXPECT_TRUE(QTest::qWaitFor(ringShown, 2000)) << "no yellow ring along the picture's edge";

    // The pointer: the command takes the focus, but the window is no longer used from
    // the keyboard, so the mark goes.
    const QPoint centre = command->mapToGlobal(command->rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->cmdOK->text() == QLatin1String("Disable"); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor(noRing, 2000)) << "the mark stayed after a click";
    EXPECT_TRUE(command->hasFocus());
}

// The boxes and the lists show the focus as plainly on the screen: a box turns yellow,
// a list gets a yellow border; the one that loses the focus goes back.
TEST_F(KeyboardOnDesktopTest, BoxesAndListsShowTheFocusInYellow)
{
    StartActive();
    ASSERT_TRUE(Type(QStringLiteral("alt+d")));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->grpDemos->isVisible(); }));
    const auto yellow = [](const QImage &shown, int x, int y) { return (shown.pixel(x, y) & 0xFFFFFF) == 0xFFFF00; };
    // A box: a good part of it is yellow ground, behind the text (whose antialiased
    // edges blend into it) and beside the square.
    const auto boxMarked = [](const QImage &shown) {
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 200 && c.blue() < 80;
            }
        return count * 4 > shown.width() * shown.height();
    };
    // A list: its whole left edge.
    const auto listMarked = [&](const QImage &shown) {
        for (int y = 0; y < shown.height(); ++y)
            if (!yellow(shown, 0, y))
                return false;
        return true;
    };
    struct Case {
        const char *Name;
        QWidget *Widget;
        std::function<bool(const QImage &)> Marked;
    };
    const Case cases[] = {
        {"Prefix box", frmMain->cbPrefix, boxMarked},
        {"Date box (ticked)", frmMain->cbDate, boxMarked},
        {"demo list", frmMain->lstDemoFiles, listMarked},
        {"screenshot list", frmMain->lstImageFiles, listMarked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        frmMain->Image3->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([] { return frmMain->Image3->hasFocus(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.Marked(OnScreen(c.Widget)); }, 2000)) << "marked without the focus";
        c.Widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.Widget->hasFocus(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.Marked(OnScreen(c.Widget)); }, 2000)) << "no yellow mark with the focus";
    }
}

} // namespace
