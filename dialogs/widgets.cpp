#include "dialogs/widgets.h"

#include "dialogs/placement.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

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
        return image()->IsCommand() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Accelerator && image()->IsCommand())
            return image()->CommandKey().toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (image()->IsCommand())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && image()->IsCommand()) {
            if (image()->isEnabled())
                image()->Click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && !image()->CommandKey().isEmpty())
            return {image()->CommandKey().toString(QKeySequence::NativeText)};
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

void TImage::SetPicture(const QPixmap &picture)
{
    if (picture.cacheKey() != picture_.cacheKey())
        focusMark_ = QPixmap();
    picture_ = picture;
    setPixmap(picture);
    resize(picture.deviceIndependentSize().toSize());
}

void TImage::SetCommand(const QString &name, const QKeySequence &key)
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
                Click();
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

QKeySequence TImage::CommandKey() const
{
    return key_ ? key_->key() : QKeySequence();
}

void TImage::Click()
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
            Click();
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

namespace {

const QScreen *ScreenOf(const QWidget *window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// How often, and for how long after its showing, a window is looked for on the screen.
constexpr int kShownCheckMs = 500;
constexpr int kShownChecks = 20;
// Checks in a row that find the window off the screen before it is shown again: a
// manager under load takes a while.
constexpr int kUnseenChecks = 3;
// Moves within this time after the placement that counts the frame are the window
// manager's, and are undone; a few times at most, should the manager insist.
constexpr qint64 kSettleMs = 2000;
constexpr int kMostReplacements = 5;

} // namespace

void CentreOnScreen(QWidget *window, ScreenArea area)
{
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect whole = screen->geometry();
    // An empty work area is one the window manager has not told yet: the whole screen then.
    const QRect room = area == ScreenArea::Working ? screen->availableGeometry() : whole;
    // The frame that the window has, or the client area alone before it is framed.
    const QSize outer = window->frameGeometry().size();
    window->move(PlaceWindow({whole, room, QMargins(), outer, std::nullopt}));
}

void MoveFrameTo(QWidget *window, QPoint at, QMargins frame)
{
    // A move places the client area off by the frame the widget last learnt of, which
    // lags behind the window manager's (none before the first framing, an old one after
    // the window was shown again): the client area is placed by hand.
    const QPoint client = at + QPoint(frame.left(), frame.top());
    const QPoint strut = window->geometry().topLeft() - window->frameGeometry().topLeft();
    if (window->geometry().topLeft() != client)
        window->move(client - strut);
}

WindowPlacer::WindowPlacer(QWidget *window, std::function<std::optional<QPoint>()> centre)
    : QObject(window), window_(window), centre_(std::move(centre))
{
    shownCheck_.setInterval(kShownCheckMs);
    connect(&shownCheck_, &QTimer::timeout, this, &WindowPlacer::CheckShown);
}

void WindowPlacer::Shown()
{
    if (!watching_) {
        watching_ = true;
        // The window learns of its frame by the expose, move or resize that brings it.
        if (QWindow *handle = window_->windowHandle())
            handle->installEventFilter(this);
        if (const QScreen *screen = ScreenOf(window_))
            connect(screen, &QScreen::availableGeometryChanged, this, &WindowPlacer::WorkAreaChanged);
    }
    placedFramed_ = Framed();
    Place();
    checks_ = 0;
    unseen_ = 0;
    shownCheck_.start();
}

bool WindowPlacer::Framed() const
{
    const QWindow *handle = window_->windowHandle();
    return handle && !handle->frameMargins().isNull();
}

void WindowPlacer::Place()
{
    const QScreen *screen = ScreenOf(window_);
    if (!screen)
        return;
    // Before the window is framed, it is placed as if it had no frame; placed again once framed.
    const QMargins frame = Framed() ? window_->windowHandle()->frameMargins() : QMargins();
    const QPoint at = PlaceWindow({screen->geometry(), screen->availableGeometry(), frame, window_->size(),
                                   centre_ ? centre_() : std::nullopt});
    placedAt_ = at;
    MoveFrameTo(window_, at, frame);
}

bool WindowPlacer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == window_->windowHandle()
        && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize))
        QMetaObject::invokeMethod(this, &WindowPlacer::Settle, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::Settle()
{
    if (!window_->isVisible() || !Framed())
        return;
    // No one can have moved a window that had no frame to hold it by.
    if (!placedFramed_) {
        placedFramed_ = true;
        settling_.start();
        replaced_ = 0;
        Place();
        return;
    }
    // The manager may still move the window after that placement, as it settles a
    // position it was given earlier; moves made later are the user's, and stay.
    if (settling_.isValid() && settling_.elapsed() < kSettleMs && replaced_ < kMostReplacements && placedAt_
        && window_->windowHandle()->frameGeometry().topLeft() != *placedAt_) {
        ++replaced_;
        Place();
    }
}

void WindowPlacer::WorkAreaChanged()
{
    if (!window_->isVisible() || window_->isFullScreen() || window_->isMaximized())
        return;
    if (!placedFramed_ || (placedAt_ && window_->windowHandle()->frameGeometry().topLeft() == *placedAt_))
        Place();
}

void WindowPlacer::CheckShown()
{
    const QWindow *handle = window_->windowHandle();
    if (!handle || !window_->isVisible() || window_->isMinimized() || ++checks_ > kShownChecks) {
        shownCheck_.stop();
        return;
    }
    if (handle->isExposed()) {
        unseen_ = 0;
        return;
    }
    // Off the screen for a while: ask the window manager again, and place the window once
    // it is framed.
    if (++unseen_ < kUnseenChecks)
        return;
    unseen_ = 0;
    window_->hide();
    window_->show();
    placedFramed_ = false;
}

int CaptionRoom(const QString &caption)
{
    // The platform theme's title font where it names one, else the program's font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // A title bar's buttons are about as wide as the bar is high, which follows its font.
    constexpr int kFrameButtons = 4; // the icon, minimise, maximise, close
    constexpr int kPadding = 8;      // at each end of the bar and around the caption
    const int button = metrics.height() + kPadding;
    return metrics.horizontalAdvance(caption) + kFrameButtons * button + 4 * kPadding;
}

void FitCaption(QWidget *window)
{
    window->setMinimumWidth(std::max(window->minimumWidth(), CaptionRoom(window->windowTitle())));
}

void FillFormBackground(QWidget *form, const QColor &colour)
{
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, colour);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
}

} // namespace kelbo
