#include "dialogs/frmCenter.h"

#include <QGuiApplication>
#include <QScreen>

TfrmCenterTest *frmCenterTest = nullptr;

namespace {
// The form's own size, used when there is no screen to maximise on.
constexpr int kDesignWidth = 434;
constexpr int kDesignHeight = 278;
} // namespace

TfrmCenterTest::TfrmCenterTest(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("frmCenterTest"));
    resize(kDesignWidth, kDesignHeight);
    setWindowState(Qt::WindowMaximized);
}

QRect TfrmCenterTest::MaximisedGeometry() const
{
    // Asked of the screen rather than of the window, which is never shown and so
    // never gets its maximised size from the window manager.
    // An empty work area is one the window manager has not told yet: the whole screen
    // is what a maximised window covers then.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry();
    return QRect(0, 0, kDesignWidth, kDesignHeight);
}

int TfrmCenterTest::MaximisedWidth() const { return MaximisedGeometry().width(); }

int TfrmCenterTest::MaximisedHeight() const { return MaximisedGeometry().height(); }
