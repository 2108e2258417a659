#include "dialogs/widgets.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace kelbo {

TImage::TImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
}

void TImage::setPicture(const QPixmap &picture)
{
    picture_ = picture;
    setPixmap(picture);
    resize(picture.deviceIndependentSize().toSize());
}

void TImage::setHandCursor(bool on)
{
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // The release that ends a double click is not a second click, and a press that
    // is dragged off the picture before release is no click at all.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

void TImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    emit doubleClicked();
}

void CentreOnScreen(QWidget *window, ScreenArea area)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = area == ScreenArea::Working ? screen->availableGeometry() : screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(room.x() + std::max(0, (room.width() - size.width()) / 2),
                 room.y() + std::max(0, (room.height() - size.height()) / 2));
}

void FillFormBackground(QWidget *form, const QColor &colour)
{
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, colour);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
}

} // namespace kelbo
