// The viewer in a real window system, framed and placed by a window manager: what the
// headless platform cannot show. The screen is 1920 by 1080 unless KELBO_TEST_SCREEN
// says otherwise.

#include "tests/common/env.h"
#include "viewer_fixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

namespace kelbo {
namespace {

const QString kFullHd = QStringLiteral("/baseEF/screenshots/shot0001.tga");

class ViewerOnDesktop : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ViewerFixture::SetUp();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        host.CentreX = screen.center().x();
        host.CentreY = screen.center().y();
        test::WriteBytes(game.File(QStringLiteral("baseEF/screenshots/shot0001.tga")),
                         test::TgaBytes(1920, 1080, 200, 120, 40));
        List();
    }

    static bool Framed(const QWidget *w) { return w->frameGeometry() != w->geometry(); }

    // The window manager's frame and the layout that follows it come in several steps:
    // waits until the frame lies on the working area and stays there a while.
    static void Settle(const TfrmImage *viewer)
    {
        const QRect area = viewer->screen()->availableGeometry();
        // Without it the checks that follow say what is wrong.
        if (QTest::qWaitFor([&] { return Framed(viewer) && area.contains(viewer->frameGeometry()); }))
            QTest::qWait(200);
    }

    // The frame lies on the working area, and every button on the screen.
    static void ExpectWhollyOnScreen(const TfrmImage *viewer)
    {
        const QRect area = viewer->screen()->availableGeometry();
        const QRect frame = viewer->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height() << " on " << area.width() << "x"
                                          << area.height();
        for (const QWidget *button : {viewer->imgSettings, viewer->imgConvert, viewer->imgClose}) {
            EXPECT_TRUE(button->isVisible());
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(viewer->screen()->geometry().contains(onScreen))
                << "button at " << onScreen.x() << "," << onScreen.y();
        }
    }
};

TEST_F(ViewerOnDesktop, FullHdPictureFitsTheScreenWithItsButtons)
{
    Open(kFullHd, [&](TfrmImage *viewer) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(viewer); })) << "no frame from the window manager";
        Settle(viewer);
        ExpectWhollyOnScreen(viewer);
        EXPECT_TRUE(viewer->windowTitle().endsWith(QStringLiteral(" %)"))) << viewer->windowTitle().toStdString();
        EXPECT_LT(viewer->imgImage->Picture().width(), 1920);

        // At 1:1 the window keeps to the screen as well, and shows part of the picture.
        QTest::keyClick(viewer, Qt::Key_1);
        Settle(viewer);
        ExpectWhollyOnScreen(viewer);
        EXPECT_EQ(viewer->imgImage->Picture().size(), QSize(1920, 1080));
        EXPECT_EQ(viewer->windowTitle(), game.Path() + kFullHd + QStringLiteral(" (100 %)"));
    });
}

TEST_F(ViewerOnDesktop, FullScreenCoversTheScreenUntilEscape)
{
    Open(kFullHd, [&](TfrmImage *viewer) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(viewer); })) << "no frame from the window manager";
        Settle(viewer);
        const QRect screen = viewer->screen()->geometry();
        QTest::keyClick(viewer, Qt::Key_F11);
        // The client area covers the screen (what Qt knows of the frame may lag behind).
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->geometry() == screen; }))
            << "client " << viewer->geometry().x() << "," << viewer->geometry().y() << " "
            << viewer->geometry().width() << "x" << viewer->geometry().height();
        const QRect view(viewer->imgImage->parentWidget()->mapToGlobal(QPoint(0, 0)),
                         viewer->imgImage->parentWidget()->size());
        EXPECT_TRUE(screen.contains(view));
        // A full-HD picture on a full-HD screen is shown pixel for pixel.
        if (screen.size() == QSize(1920, 1080)) {
            EXPECT_EQ(view, screen);
        }
        const QRect close(viewer->imgClose->mapToGlobal(QPoint(0, 0)), viewer->imgClose->size());
        EXPECT_EQ(close.bottomRight(), screen.bottomRight());

        QTest::keyClick(viewer, Qt::Key_Escape);
        Settle(viewer);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_FALSE(viewer->isFullScreen());
        ExpectWhollyOnScreen(viewer);
        QTest::keyClick(viewer, Qt::Key_Escape);
        EXPECT_FALSE(viewer->isVisible());
    });
}

// The program's windows from the bottom to the top, as the window manager stacks them.
QList<WId> Stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    EXPECT_TRUE(xprop.waitForFinished(10000));
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x200007, 0x400003"
    const QString ids = QString::fromLatin1(xprop.readAllStandardOutput()).section(u'#', 1);
    QList<WId> windows;
    for (const QString &id : ids.split(u',', Qt::SkipEmptyParts))
        windows << id.trimmed().toULongLong(nullptr, 16);
    return windows;
}

TEST_F(ViewerOnDesktop, DeleteInFullScreenAsksAboveThePictureAndGoesOnToTheNext)
{
    QTemporaryDir trash;
    const test::ScopedEnv xdg("XDG_DATA_HOME", trash.path());
    const QString next = QStringLiteral("/baseEF/screenshots/shot0002.tga");
    test::WriteBytes(game.Path() + next, test::TgaBytes(1920, 1080, 40, 120, 200));
    List();
    bool asked = false;
    Open(kFullHd, [&](TfrmImage *viewer) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(viewer); })) << "no frame from the window manager";
        Settle(viewer);
        QTest::keyClick(viewer, Qt::Key_F11);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->geometry() == viewer->screen()->geometry(); }));

        // The box comes above the full-screen picture and has the keyboard: Return, typed
        // through the X server, answers its default, Yes.
        test::AnswerNext([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, 5000,
                         [&](QWidget *box) {
                             asked = true;
                             EXPECT_TRUE(QTest::qWaitForWindowActive(box));
                             QTest::qWait(200);
                             const QList<WId> stacking = Stacking();
                             EXPECT_GE(stacking.indexOf(viewer->winId()), 0);
                             EXPECT_GT(stacking.indexOf(box->winId()), stacking.indexOf(viewer->winId()))
                                 << "the box is below the picture";
                             QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
                             if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 5000))
                                 box->close();
                         });
        QTest::keyClick(viewer, Qt::Key_Delete);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(viewer->isFullScreen());
        // With its zoom on a smaller screen.
        EXPECT_TRUE(viewer->windowTitle().startsWith(game.Path() + next)) << viewer->windowTitle().toStdString();
        EXPECT_EQ(viewer->imgImage->Picture().toImage().pixelColor(10, 10), QColor(40, 120, 200));
    });
    EXPECT_FALSE(QFile::exists(game.Path() + kFullHd));
    EXPECT_TRUE(QFile::exists(trash.filePath(QStringLiteral("Trash/files/shot0001.tga"))));
    EXPECT_EQ(SelectedEntry(&images), next);
    EXPECT_EQ(images.count(), 1);
}

// Reads the clipboard as another program does, with xclip, while this one answers it
// (so without blocking its event loop).
QByteArray PasteElsewhere(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-o"), QStringLiteral("-t"), target});
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return xclip.readAllStandardOutput();
}

TEST_F(ViewerOnDesktop, CopiedPictureIsPastedElsewhereAsPngAfterTheViewerHasClosed)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        << "xclip is missing (scripts/setup.sh installs it)";
    Open(kFullHd, [](TfrmImage *viewer) { QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier); });
    ASSERT_FALSE(viewer_->isVisible());
    const QList<QByteArray> targets = PasteElsewhere(QStringLiteral("TARGETS")).split('\n');
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_EQ(targets.first(), QByteArray("image/png"));
    const QImage pasted = QImage::fromData(PasteElsewhere(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(pasted.size(), QSize(1920, 1080));
    EXPECT_EQ(pasted.pixelColor(960, 540), QColor(200, 120, 40));
}

} // namespace
} // namespace kelbo
