#include "app/outerheight.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace kelbo {

namespace {

// Asked of the platform window, which reads the frame afresh, rather than of the
// widget's geometry, which is updated only by a move or resize. Nothing is known of a
// frame before the window is shown.
int PlatformFrameHeight(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (!handle || !window.isVisible())
        return 0;
    const QMargins frame = handle->frameMargins();
    return frame.top() + frame.bottom();
}

} // namespace

OuterHeight::OuterHeight(QWidget *window)
    : QObject(window), window_(window), frame_(&PlatformFrameHeight)
{
    window_->installEventFilter(this);
}

void OuterHeight::Set(int height)
{
    height_ = height;
    Apply();
}

int OuterHeight::Get() const
{
    return window_->height() + frame_(*window_);
}

void OuterHeight::Apply()
{
    const int client = height_ - frame_(*window_);
    if (window_->minimumHeight() != client || window_->maximumHeight() != client)
        window_->setFixedHeight(client);
}

bool OuterHeight::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // The platform window exists from the first showing; its exposes come with a
        // frame that is mapped, reparented or redrawn.
        if (!watchingHandle_ && watched == window_ && window_->windowHandle()) {
            window_->windowHandle()->installEventFilter(this);
            watchingHandle_ = true;
        }
        Apply();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        Apply();
        break;
    default:
        break;
    }
    return false;
}

} // namespace kelbo
