#include "dialogs/widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelbo {

namespace {

// How assistive technology sees a picture: a button named by its command when it acts as
// one, otherwise a graphic.
class TImageAccessible : public QAccessibleWidget {
public:
    explicit TImageAccessible(TImage *image) : QAccessibleWidget(image, QAccessible::Graphic) {}

    QAccessible::Role role() const override
    {
        return image()->isCommand() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Accelerator && image()->isCommand())
            return image()->commandKey().toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (image()->isCommand())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && image()->isCommand()) {
            if (image()->isEnabled())
                image()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && !image()->commandKey().isEmpty())
            return {image()->commandKey().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    TImage *image() const { return static_cast<TImage *>(widget()); }
};

QAccessibleInterface *TImageAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TImage::staticMetaObject.className()) && object && object->isWidgetType())
        return new TImageAccessible(static_cast<TImage *>(object));
    return nullptr;
}

QString WithKey(const QString &name, const QKeySequence &key)
{
    return QStringLiteral("%1 (%2)").arg(name, key.toString(QKeySequence::NativeText));
}

} // namespace

TImage::TImage(QWidget *parent) : QLabel(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&TImageAccessibleFactory);
        return true;
    }();
    (void)accessibleInstalled;
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
}

void TImage::setPicture(const QPixmap &picture)
{
    if (picture.cacheKey() != picture_.cacheKey())
        focusMark_ = QPixmap();
    picture_ = picture;
    setPixmap(picture);
    resize(picture.deviceIndependentSize().toSize());
}

void TImage::setCommand(const QString &name, const QKeySequence &key)
{
    command_ = true;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (!key.isEmpty()) {
        if (!key_) {
            // Parented to the picture, the key is dead while the picture is hidden or
            // disabled, as the command is.
            key_ = new QShortcut(this);
            connect(key_, &QShortcut::activated, this, [this] {
                ShowFocusMarks();
                setFocus(Qt::ShortcutFocusReason);
                click();
            });
        }
        key_->setKey(key);
    }
    if (accessibleName() != name)
        setAccessibleName(name);
    const QString tip = key_ ? WithKey(name, key_->key()) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

QKeySequence TImage::commandKey() const
{
    return key_ ? key_->key() : QKeySequence();
}

void TImage::click()
{
    emit clicked();
}

QImage TImage::FocusMark(const QImage &picture)
{
    // Ring widths in pixels, counted inward from the picture's edge: wide enough to be
    // seen at a glance, narrow enough to leave the picture readable.
    constexpr double kYellowWidth = 2;
    constexpr double kBlackWidth = 2;
    constexpr int kReach = 4; // kYellowWidth + kBlackWidth, rounded up
    // The pictures are drawn on black, as the window's ground: what lies around the shape
    // is the dark ground that reaches the corners. Dark parts within the shape (letters,
    // cuts) are not its edge. Darker than this, a pixel is ground; brighter ones of the
    // ground are the soft edge of the shape.
    constexpr int kGroundBelow = 0x80;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width();
    const int h = source.height();
    const auto brightness = [&](int x, int y) {
        const QRgb p = source.pixel(x, y);
        return qAlpha(p) * std::max({qRed(p), qGreen(p), qBlue(p)}) / 255;
    };
    std::vector<char> ground(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x); };
    std::vector<QPoint> open;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        open.push_back(corner);
    while (!open.empty()) {
        const QPoint p = open.back();
        open.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || ground[at(p.x(), p.y())]
            || brightness(p.x(), p.y()) >= kGroundBelow)
            continue;
        ground[at(p.x(), p.y())] = 1;
        open.insert(open.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    const auto inShape = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && !ground[at(x, y)]; };

    QImage mark(source.size(), QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!inShape(x, y)) {
                // The soft edge just outside the shape takes the ring's colour, as strong
                // as the shape was there.
                const int soft = brightness(x, y);
                if (soft > 0)
                    mark.setPixel(x, y, qRgba(kFocusMarkColour.red(), kFocusMarkColour.green(),
                                              kFocusMarkColour.blue(), soft));
                continue;
            }
            double nearest = kReach + 1;
            for (int dy = -kReach; dy <= kReach; ++dy)
                for (int dx = -kReach; dx <= kReach; ++dx)
                    if (!inShape(x + dx, y + dy))
                        nearest = std::min(nearest, std::hypot(dx, dy));
            if (nearest <= kYellowWidth)
                mark.setPixel(x, y, kFocusMarkColour.rgb());
            else if (nearest <= kYellowWidth + kBlackWidth)
                mark.setPixel(x, y, black);
        }
    }
    return mark;
}

void TImage::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // As buttons do, the mark shows while the window is used from the keyboard: after Tab,
    // an access key or a key on the command, not after a click.
    if (!command_ || !hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange) || picture_.isNull())
        return;
    if (focusMark_.isNull())
        focusMark_ = QPixmap::fromImage(FocusMark(picture_.toImage()));
    QPainter painter(this);
    painter.drawPixmap(rect(), focusMark_);
}

void TImage::ShowFocusMarks()
{
    // The window's flag for it, which Qt's own controls follow too.
    if (!window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        window()->update();
    }
}

void TImage::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (command_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
        ShowFocusMarks();
    QLabel::focusInEvent(event);
}

void TImage::keyPressEvent(QKeyEvent *event)
{
    if (command_)
        ShowFocusMarks();
    const int key = event->key();
    const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (command_ && activates && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // A held key clicks once.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    if (command_ && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The window is used with the pointer now: its focus marks go, as after a click
        // that moves the focus.
        window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        window()->update();
    }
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

void AddAccessKey(QWidget *control, const QKeySequence &key, const QString &name)
{
    // Parented to the control: the key is dead while the control is hidden or disabled.
    auto *shortcut = new QShortcut(key, control);
    QObject::connect(shortcut, &QShortcut::activated, control, [control] {
        control->setFocus(Qt::ShortcutFocusReason);
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
    });
    control->setToolTip(WithKey(name, key));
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
