#include "browser/viewer.h"

#include "base/filename.h"
#include "base/nativefs.h"
#include "browser/conversion.h"
#include "browser/listmenu.h"
#include "browser/panel.h"
#include "browser/showinfolder.h"
#include "dialogs/artwork.h"
#include "dialogs/messages.h"
#include "dialogs/placement.h"
#include "dialogs/widgets.h"
#include "imaging/screenimage.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>

TfrmImage *frmImage = nullptr;

namespace kelbo {

namespace {

constexpr QChar kEscape(27);
// How long after placing the viewer a move by the window manager is still taken for part
// of that placement.
constexpr qint64 kSettleMs = 2000;

// Releases the viewer's image when the double click ends, on every path.
class ViewerImageGuard {
public:
    explicit ViewerImageGuard(TfrmImage &viewer) : viewer_(viewer) {}
    ~ViewerImageGuard() { viewer_.ReleaseImage(); }
    ViewerImageGuard(const ViewerImageGuard &) = delete;
    ViewerImageGuard &operator=(const ViewerImageGuard &) = delete;

private:
    TfrmImage &viewer_;
};

} // namespace

bool NameTaken(const QString &path)
{
    return !path.isEmpty() && native::EntryExists(FileNameBytes(path));
}

ViewerLayout ViewerLayoutFor(int width, int height)
{
    ViewerLayout layout;
    layout.client = QSize(width, height + kViewerButtonHeight);
    layout.view = QRect(0, 0, width, height);
    layout.shown = QSize(width, height);
    layout.close = QPoint(width - kViewerButtonWidth, height);
    layout.convert = QPoint(layout.close.x() - kViewerButtonWidth, height);
    layout.settings = QPoint(layout.convert.x() - kViewerButtonWidth, height);
    return layout;
}

ViewerLayout ViewerLayoutFor(QSize picture, QSize room, ViewerZoom zoom, bool fullScreen)
{
    // In full screen the buttons lie over the picture; else they take a row below it.
    const int row = fullScreen ? 0 : kViewerButtonHeight;
    const QSize area(std::max(0, room.width()), std::max(0, room.height() - row));
    const bool fits = picture.width() <= area.width() && picture.height() <= area.height();
    if (fits && !fullScreen)
        return ViewerLayoutFor(picture.width(), picture.height());

    ViewerLayout layout;
    layout.zoomed = !fits;
    if (!fits && zoom == ViewerZoom::Fit && !picture.isEmpty())
        layout.scale = std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    layout.shown = QSize(std::max(1, qRound(picture.width() * layout.scale)),
                         std::max(1, qRound(picture.height() * layout.scale)));
    const QSize view = layout.shown.boundedTo(area);
    // A picture scaled down to a narrow strip still leaves room for the whole button row.
    layout.client = fullScreen ? room
                               : QSize(std::max(view.width(), kViewerButtonCount * kViewerButtonWidth),
                                       view.height() + row);
    const QSize pictureArea(layout.client.width(), layout.client.height() - row);
    layout.view = QRect(QPoint((pictureArea.width() - view.width()) / 2, (pictureArea.height() - view.height()) / 2),
                        view);
    const int top = layout.client.height() - kViewerButtonHeight;
    layout.close = QPoint(layout.client.width() - kViewerButtonWidth, top);
    layout.convert = QPoint(layout.close.x() - kViewerButtonWidth, top);
    layout.settings = QPoint(layout.convert.x() - kViewerButtonWidth, top);
    return layout;
}

int ZoomPercent(double scale)
{
    // A little above the floor, so that a scale that is 0.5 up to rounding says 50.
    return std::max(1, static_cast<int>(std::floor(scale * 100 + 1e-9)));
}

QString ViewerCaption(const QString &path, const ViewerLayout &layout)
{
    const QString shown = DisplayFileName(path);
    if (!layout.zoomed)
        return shown;
    return QStringLiteral("%1 (%2 %)").arg(shown, QString::number(ZoomPercent(layout.scale)));
}

namespace {

const QString kPngType = QStringLiteral("image/png");
const QString kQtImageType = QStringLiteral("application/x-qt-image");

} // namespace

QStringList PictureMimeData::formats() const
{
    return {kPngType, kQtImageType};
}

bool PictureMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant PictureMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == kQtImageType)
        return picture_;
    if (mimeType != kPngType)
        return QMimeData::retrieveData(mimeType, type);
    if (png_.isEmpty()) {
        QBuffer buffer(&png_);
        buffer.open(QIODevice::WriteOnly);
        picture_.save(&buffer, "PNG");
    }
    return png_;
}

QString ImageOpenErrorMessage(const QString &path)
{
    return QStringLiteral("An error occured while trying to open the image:\n\n\"") + path
           + QStringLiteral("\"") + QStringLiteral("\n") + QStringLiteral("\n")
           + QStringLiteral("The file may be corrupted");
}

bool ConvertToJpeg(PackedDib image, const QString &outputFile, std::int32_t quality, QWidget *owner)
{
    if (NameTaken(outputFile)
        && MessageDlg(QStringLiteral("File already exists!\n\nOverwrite?"), MsgKind::Confirmation,
                      MsgButtons::YesNo, owner)
               != MsgResult::Yes)
        return false;
    SetJpegQuality(quality);
    const bool saved = SaveImageAsJpeg(image, FileNameBytes(outputFile).constData());
    const std::uint16_t outcome = ImageError();
    const QString shown = DisplayFileName(outputFile);
    if (saved)
        MessageDlg(QStringLiteral("Image converted and saved as: \n\n") + shown, MsgKind::Information,
                   MsgButtons::Ok, owner);
    else
        MessageDlg(ConversionFailedMessage(shown, outcome, ConversionRemedy(outcome, outputFile)), MsgKind::Error,
                   MsgButtons::Ok, owner);
    return true;
}

} // namespace kelbo

TfrmImage::TfrmImage(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    using kelbo::TImage;
    kelbo::FillFormBackground(this);

    // The view comes first so that the buttons lie above it in full screen.
    view_ = new QWidget(this);
    imgImage = new TImage(view_);
    imgSettings = new TImage(this);
    imgConvert = new TImage(this);
    imgClose = new TImage(this);
    // Each button is named by its command, reached by Tab from left to right and by its key.
    const struct {
        TImage *button;
        QString name;
        QKeySequence key;
    } commands[] = {
        {imgSettings, QStringLiteral("Settings"), QKeySequence(Qt::ALT | Qt::Key_S)},
        {imgConvert, QStringLiteral("Convert"), QKeySequence(Qt::ALT | Qt::Key_V)},
        {imgClose, QStringLiteral("Close"), QKeySequence(Qt::ALT | Qt::Key_C)},
    };
    for (const auto &c : commands) {
        c.button->SetPicture(kelbo::art::Command(c.name));
        c.button->SetCommand(c.name, c.key);
    }
    setTabOrder(imgSettings, imgConvert);
    setTabOrder(imgConvert, imgClose);

    // Drags and double clicks on the picture, and the pointer's moves in full screen.
    imgImage->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(this), view_, static_cast<QWidget *>(imgImage)})
        w->setMouseTracking(true);
    buttonsRest_.setSingleShot(true);
    buttonsRest_.setInterval(kelbo::kViewerButtonsRestMs);
    connect(&buttonsRest_, &QTimer::timeout, this, [this] {
        if (imgClose->underMouse() || imgConvert->underMouse() || imgSettings->underMouse()) {
            buttonsRest_.start();
            return;
        }
        buttonsHidden_ = isFullScreen();
        UpdateButtons();
    });

    auto dispatch = [this](void (TfrmImage::*handler)()) {
        return [this, handler] { kelbo::Dispatch([this, handler] { (this->*handler)(); }); };
    };
    connect(imgClose, &TImage::clicked, this, dispatch(&TfrmImage::imgCloseClick));
    connect(imgConvert, &TImage::clicked, this, dispatch(&TfrmImage::imgConvertClick));
    connect(imgSettings, &TImage::clicked, this, dispatch(&TfrmImage::imgSettingsClick));

    ShowImage(nullptr, QPixmap(), QString());
}

void TfrmImage::ShowImage(kelbo::PackedDibPtr image, const QPixmap &bitmap, const QString &path)
{
    image_ = std::move(image);
    path_ = path;
    bitmap_ = bitmap;
    fitted_ = QPixmap();
    stamp_ = {};
    imgImage->SetPicture(QPixmap());
    Relayout();
}

void TfrmImage::ShowReady(kelbo::ReadyPicture ready, const QString &path)
{
    // The screen takes the pictures' pixels as they are, without a copy.
    const QPixmap bitmap = QPixmap::fromImage(std::move(ready.picture));
    QPixmap fitted = QPixmap::fromImage(std::move(ready.fitted));
    const kelbo::FileStamp stamp = ready.stamp;
    image_ = std::move(ready.image);
    path_ = path;
    bitmap_ = bitmap;
    fitted_ = std::move(fitted);
    stamp_ = stamp;
    imgImage->SetPicture(QPixmap());
    Relayout();
}

kelbo::ReadyPicture TfrmImage::TakeReady()
{
    kelbo::ReadyPicture ready;
    ready.path = kelbo::FileNameBytes(path_);
    ready.stamp = stamp_;
    ready.image = std::move(image_);
    ready.picture = bitmap_.toImage();
    ready.fitted = fitted_.toImage();
    return ready;
}

kelbo::FittedSize TfrmImage::FittedSize()
{
    const bool fullScreen = isFullScreen();
    const std::optional<QSize> room = Room(fullScreen, FrameMargins());
    if (!room)
        return {};
    return [room = *room, fullScreen](QSize picture) {
        return kelbo::ViewerLayoutFor(picture, room, kelbo::ViewerZoom::Fit, fullScreen).shown;
    };
}

QScreen *TfrmImage::ViewerScreen(bool fullScreen) const
{
    if (fullScreen && screen())
        return screen();
    if (host_) {
        if (QScreen *atCentre = QGuiApplication::screenAt(host_->ViewerCentre()))
            return atCentre;
    }
    return screen() ? screen() : QGuiApplication::primaryScreen();
}

QMargins TfrmImage::FrameMargins()
{
    const auto framed = [](const QWidget *w) -> QMargins {
        const QWindow *handle = w->windowHandle();
        if (!handle || !w->isVisible() || w->isFullScreen())
            return {};
        return handle->frameMargins();
    };
    if (const QMargins own = framed(this); !own.isNull()) {
        knownFrame_ = own;
        return own;
    }
    // Back from full screen the frame comes again as it was.
    if (!knownFrame_.isNull())
        return knownFrame_;
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (w == this)
            continue;
        if (const QMargins other = framed(w); !other.isNull())
            return other;
    }
    return {};
}

void TfrmImage::Relayout()
{
    Relayout(isFullScreen());
}

std::optional<QSize> TfrmImage::Room(bool fullScreen, const QMargins &frame) const
{
    const QScreen *screen = ViewerScreen(fullScreen);
    if (!screen)
        return std::nullopt;
    return fullScreen ? screen->geometry().size() : screen->availableGeometry().size().shrunkBy(frame);
}

void TfrmImage::Relayout(bool fullScreen)
{
    const QSize picture = bitmap_.deviceIndependentSize().toSize();
    QSize room = picture.grownBy(QMargins(0, 0, 0, kelbo::kViewerButtonHeight));
    if (ViewerScreen(fullScreen)) {
        marginsUsed_ = FrameMargins();
        room = *Room(fullScreen, marginsUsed_);
    }
    layout_ = kelbo::ViewerLayoutFor(picture, room, zoom_, fullScreen);

    if (!fullScreen)
        setFixedSize(layout_.client);
    view_->setGeometry(layout_.view);
    if (layout_.shown == picture) {
        if (imgImage->Picture().cacheKey() != bitmap_.cacheKey())
            imgImage->SetPicture(bitmap_);
    } else {
        // Scaled once for its size, here or beforehand (ShowReady), and kept for the
        // next toggle back to fit.
        if (fitted_.isNull() || fitted_.deviceIndependentSize().toSize() != layout_.shown)
            fitted_ = bitmap_.scaled(layout_.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (imgImage->Picture().cacheKey() != fitted_.cacheKey())
            imgImage->SetPicture(fitted_);
    }
    ApplyPan();
    imgSettings->move(layout_.settings);
    imgConvert->move(layout_.convert);
    imgClose->move(layout_.close);
    setWindowTitle(kelbo::ViewerCaption(path_, layout_));
}

bool TfrmImage::Pannable() const
{
    return layout_.shown.width() > layout_.view.width() || layout_.shown.height() > layout_.view.height();
}

void TfrmImage::ApplyPan()
{
    pan_ = QPoint(std::clamp(pan_.x(), 0, std::max(0, layout_.shown.width() - layout_.view.width())),
                  std::clamp(pan_.y(), 0, std::max(0, layout_.shown.height() - layout_.view.height())));
    imgImage->move(-pan_);
    if (dragFrom_)
        imgImage->setCursor(Qt::ClosedHandCursor);
    else if (Pannable())
        imgImage->setCursor(Qt::OpenHandCursor);
    else
        imgImage->unsetCursor();
}

void TfrmImage::PanBy(QPoint delta)
{
    pan_ += delta;
    ApplyPan();
}

void TfrmImage::ToggleZoom(std::optional<QPoint> anchor)
{
    if (!layout_.zoomed)
        return; // the whole picture is in view at 1:1: both are the same
    const QPointF at = anchor ? QPointF(*anchor) : QRectF(QPointF(), layout_.view.size()).center();
    const QPointF inPicture = (at + pan_) / layout_.scale;
    zoom_ = zoom_ == kelbo::ViewerZoom::Fit ? kelbo::ViewerZoom::Actual : kelbo::ViewerZoom::Fit;
    Relayout();
    pan_ = (inPicture * layout_.scale - QRectF(QPointF(), layout_.view.size()).center()).toPoint();
    ApplyPan();
    if (!isFullScreen())
        Place();
}

void TfrmImage::ToggleFullScreen()
{
    if (isFullScreen()) {
        // The window's fixed size first, so that the window manager frames it as such.
        Relayout(false);
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        buttonsRest_.stop();
        buttonsHidden_ = false;
        placeWhenFramed_ = true;
        Place();
    } else {
        // A window of fixed size is not made larger by every window manager.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState(windowState() | Qt::WindowFullScreen);
        Relayout();
        buttonsHidden_ = false;
        buttonsRest_.start();
    }
    UpdateButtons();
}

void TfrmImage::CopyPicture()
{
    if (!bitmap_.isNull())
        QGuiApplication::clipboard()->setMimeData(new kelbo::PictureMimeData(bitmap_.toImage()));
}

void TfrmImage::ShowFileInFolder()
{
    if (!path_.isEmpty())
        kelbo::ShowInFolder(this, path_);
}

void TfrmImage::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    std::map<QAction *, std::function<void()>> commands;
    QAction *trash = menu.addAction(kelbo::kTrashCommand);
    trash->setShortcut(QKeySequence(Qt::Key_Delete));
    trash->setEnabled(static_cast<bool>(trasher_));
    commands[trash] = [this] { trasher_(); };
    QAction *show = menu.addAction(kelbo::kShowInFolderCommand);
    show->setShortcut(kelbo::kShowInFolderKey);
    commands[show] = [this] { ShowFileInFolder(); };
    const auto chosen = commands.find(menu.exec(event->globalPos()));
    if (chosen != commands.end())
        kelbo::Dispatch(chosen->second);
    event->accept();
}

void TfrmImage::PointerMoved()
{
    if (!isFullScreen())
        return;
    buttonsRest_.start();
    if (buttonsHidden_) {
        buttonsHidden_ = false;
        UpdateButtons();
    }
}

void TfrmImage::FrameChanged()
{
    if (!isVisible() || isFullScreen() || windowHandle()->frameMargins().isNull())
        return;
    // A window back from full screen is placed once it is framed again: a position
    // asked for before counts the frame as missing.
    if (placeWhenFramed_ || FrameMargins() != marginsUsed_) {
        Relayout();
        if (placeWhenFramed_)
            PlaceOnCentre();
        placeWhenFramed_ = false;
    }
    // Framed for the first time: centred again where the frame is not the one expected.
    if (centreWhenFramed_) {
        centreWhenFramed_ = false;
        if (FrameMargins() != centredWith_)
            CentreOnScreen();
    }
    // The window manager may still move the window after a placement of the viewer's
    // (one it had asked for earlier, or the place it had before full screen). Moves made
    // later are the user's, and stay.
    if (settling_.isValid() && settling_.elapsed() < kelbo::kSettleMs)
        KeepOnScreen();
}

void TfrmImage::mouseMoveEvent(QMouseEvent *event)
{
    PointerMoved();
    QDialog::mouseMoveEvent(event);
}

bool TfrmImage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        // The window learns of its frame by the expose, move or resize that brings it;
        // the widget takes it in when the event is handled, after this.
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)
            QMetaObject::invokeMethod(this, &TfrmImage::FrameChanged, Qt::QueuedConnection);
        return false;
    }
    if (watched != imgImage)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        dragFrom_.reset();
        ToggleZoom(imgImage->mapTo(view_, mouse->position().toPoint()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !Pannable())
            break;
        dragFrom_ = mouse->globalPosition().toPoint();
        ApplyPan();
        return true;
    }
    case QEvent::MouseMove: {
        PointerMoved();
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!dragFrom_)
            break;
        const QPoint at = mouse->globalPosition().toPoint();
        PanBy(*dragFrom_ - at);
        dragFrom_ = at;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !dragFrom_)
            break;
        dragFrom_.reset();
        ApplyPan();
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmImage::showEvent(QShowEvent *event)
{
    // The window system shows the viewer again when it is restored from minimised;
    // that is no new showing, and must not forget a conversion or move the window.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    FormShow();
    // A fresh viewer takes the keys itself, whichever button had the focus before: Escape
    // closes it and other keys act on no button until Tab reaches one.
    setFocus(Qt::OtherFocusReason);
    if (!shownBefore_) {
        // The first showing is centred on the screen, whatever FormShow chose.
        shownBefore_ = true;
        CentreOnScreen();
        centreWhenFramed_ = true;
    }
    KeepOnScreen();
    settling_.start();
    QDialog::showEvent(event);
    // The frame comes from the window manager once the window is mapped.
    if (QWindow *handle = windowHandle())
        handle->installEventFilter(this);
}

void TfrmImage::CentreOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Until the window manager frames the viewer, the frame it gave the program's other
    // windows stands in for the viewer's own, so that the frame is centred from the start.
    centredWith_ = FrameMargins();
    const QRect whole = screen->geometry();
    kelbo::MoveFrameTo(this, kelbo::PlaceWindow({whole, whole, centredWith_, layout_.client, std::nullopt}),
                       centredWith_);
}

void TfrmImage::FormShow()
{
    converted_ = false;
    // Every opening starts in a window, the picture fitted.
    if (isFullScreen())
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    buttonsRest_.stop();
    buttonsHidden_ = false;
    zoom_ = kelbo::ViewerZoom::Fit;
    pan_ = QPoint();
    dragFrom_.reset();
    Relayout();
    UpdateButtons();
    PlaceOnCentre();
}

void TfrmImage::ShownAgain()
{
    UpdateButtons();
    if (!isFullScreen())
        Place();
}

void TfrmImage::Place()
{
    PlaceOnCentre();
    KeepOnScreen();
    settling_.start();
}

void TfrmImage::PlaceOnCentre()
{
    if (host_) {
        const QSize outer = frameGeometry().size();
        const QPoint centre = host_->ViewerCentre();
        move(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    }
}

void TfrmImage::KeepOnScreen()
{
    const QScreen *screen = ViewerScreen(false);
    if (!screen || isFullScreen())
        return;
    const QRect room = screen->availableGeometry();
    const QRect outer(frameGeometry().topLeft(), layout_.client.grownBy(FrameMargins()));
    const auto within = [](int at, int size, int first, int length) {
        return std::max(first, std::min(at, first + length - size));
    };
    move(within(outer.x(), outer.width(), room.x(), room.width()),
         within(outer.y(), outer.height(), room.y(), room.height()));
}

void TfrmImage::UpdateButtons()
{
    const bool tga = kelbo::OffersConversion(path_);
    imgConvert->setVisible(tga && !buttonsHidden_);
    imgSettings->setVisible(tga && !buttonsHidden_);
    imgClose->setVisible(!buttonsHidden_);
}

void TfrmImage::keyPressEvent(QKeyEvent *event)
{
    // Typed characters, and the keys that step through the list; every key is taken
    // here so that none closes or accepts the dialog on its own.
    using kelbo::ViewerStep;
    static const std::pair<int, ViewerStep> steps[] = {
        {Qt::Key_Right, ViewerStep::Next},     {Qt::Key_PageDown, ViewerStep::Next},
        {Qt::Key_Left, ViewerStep::Previous},  {Qt::Key_PageUp, ViewerStep::Previous},
        {Qt::Key_Home, ViewerStep::First},     {Qt::Key_End, ViewerStep::Last},
    };
    // At 1:1 the arrow keys pan a picture larger than its view, a tenth of the view a press.
    static const std::pair<int, QPoint> pans[] = {
        {Qt::Key_Left, QPoint(-1, 0)}, {Qt::Key_Right, QPoint(1, 0)},
        {Qt::Key_Up, QPoint(0, -1)},   {Qt::Key_Down, QPoint(0, 1)},
    };
    const int key = event->key();
    const auto pan = std::find_if(std::begin(pans), std::end(pans), [key](const auto &p) { return p.first == key; });
    const auto step = std::find_if(std::begin(steps), std::end(steps), [key](const auto &s) { return s.first == key; });
    if (pan != std::end(pans) && Pannable()) {
        const QSize view = layout_.view.size();
        PanBy(QPoint(pan->second.x() * std::max(1, view.width() / 10), pan->second.y() * std::max(1, view.height() / 10)));
    } else if (step != std::end(steps)) {
        if (stepper_)
            kelbo::Dispatch([this, to = step->second] { stepper_(to); });
    } else if (event->matches(QKeySequence::Copy)) {
        CopyPicture();
    } else if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (trasher_)
            kelbo::Dispatch(trasher_);
    } else if (QKeySequence(event->keyCombination()) == kelbo::kShowInFolderKey) {
        ShowFileInFolder();
    } else if (key == Qt::Key_1 && !(event->modifiers() & ~Qt::KeypadModifier)) {
        ToggleZoom();
    } else if (key == Qt::Key_F11 || (key == Qt::Key_F && event->modifiers() == Qt::NoModifier)) {
        ToggleFullScreen();
    } else if (key == Qt::Key_Escape) {
        FormKeyPress(kelbo::kEscape);
    } else if (!event->text().isEmpty()) {
        FormKeyPress(event->text().front());
    }
    event->accept();
}

void TfrmImage::FormKeyPress(QChar key)
{
    if (key != kelbo::kEscape)
        return;
    if (isFullScreen())
        ToggleFullScreen();
    else
        close();
}

void TfrmImage::imgCloseClick()
{
    close();
}

void TfrmImage::imgConvertClick()
{
    if (host_ && kelbo::ConvertToJpeg(image_.get(), kelbo::ConvertedFileName(path_), host_->JpgQuality(), this))
        converted_ = true;
}

void TfrmImage::imgSettingsClick()
{
    if (!host_ || !qualityDialog_)
        return;
    qualityDialog_->SetQualityOwner(host_);
    qualityDialog_->SetPosition(host_->JpgQuality());
    qualityDialog_->exec();
}

namespace kelbo {

namespace {

int StepTarget(ViewerStep step, int current, int count)
{
    switch (step) {
    case ViewerStep::Next:
        return std::min(current + 1, count - 1);
    case ViewerStep::Previous:
        return std::max(current - 1, 0);
    case ViewerStep::First:
        return 0;
    case ViewerStep::Last:
        return count - 1;
    }
    return current;
}

} // namespace

ViewerStepper::ViewerStepper(TfrmImage &viewer, QString gameFolder, QListWidget *lstImageFiles,
                             std::function<void(const QPixmap &)> showPreview)
    : viewer_(viewer), gameFolder_(std::move(gameFolder)), list_(lstImageFiles), showPreview_(std::move(showPreview))
{
}

ViewerStepper::~ViewerStepper()
{
    preloader_.Cancel();
}

bool ViewerStepper::ShowRow(int row)
{
    SelectRow(list_, row);
    const QString path = gameFolder_ + EntryAt(list_, row);
    const QByteArray name = FileNameBytes(path);
    std::optional<ReadyPicture> ready = preloader_.Take(name);
    if (!ready)
        ready = MakeReady(name, viewer_.FittedSize());
    if (!ready->Shows()) {
        if (showPreview_)
            showPreview_(QPixmap());
        MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, &viewer_);
        PreloadNeighbours();
        return false;
    }
    ReadyPicture before = viewer_.TakeReady();
    viewer_.ShowReady(std::move(*ready), path);
    viewer_.ShownAgain();
    if (showPreview_)
        showPreview_(viewer_.Bitmap());
    PreloadNeighbours();
    // Kept when it is a neighbour now, for a step back.
    preloader_.Offer(std::move(before));
    return true;
}

void ViewerStepper::Step(ViewerStep step)
{
    const int current = SelectedRow(list_);
    const int target = StepTarget(step, current, list_->count());
    if (target >= 0 && target != current)
        ShowRow(target);
}

void ViewerStepper::TrashShown()
{
    const QString path = viewer_.ShownPath();
    if (path.isEmpty() || !path.startsWith(gameFolder_))
        return;
    const QString entry = path.mid(gameFolder_.size());
    const int listedAt = RowOfEntry(list_, entry);
    if (!TrashEntry(&viewer_, gameFolder_, entry))
        return;
    // Looked up again: the list may have been filled afresh while the box was open.
    int row = RowOfEntry(list_, entry);
    if (row >= 0)
        delete list_->takeItem(row);
    else
        row = listedAt;
    const int count = list_->count();
    // The shown picture is gone: without one to take its place, the viewer closes.
    if (row < 0 || count == 0 || !ShowRow(std::min(row, count - 1))) {
        if (count == 0) {
            SelectRow(list_, -1);
            if (showPreview_)
                showPreview_(QPixmap());
        }
        viewer_.close();
    }
}

void ViewerStepper::PreloadNeighbours()
{
    const int row = SelectedRow(list_);
    QList<QByteArray> neighbours;
    // The next one first: the way players mostly step.
    for (const int at : {row + 1, row - 1})
        if (row >= 0 && at >= 0 && at < list_->count())
            neighbours.append(FileNameBytes(gameFolder_ + EntryAt(list_, at)));
    preloader_.Want(neighbours, viewer_.FittedSize());
}

void OpenViewer(TfrmImage &viewer, QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                const std::function<void(const QPixmap &)> &showPreview, KeptScreenshot *kept)
{
    const QString entry = SelectedEntry(lstImageFiles);
    if (entry.isEmpty())
        return;
    const QString path = gameFolder + entry;
    const QByteArray name = FileNameBytes(path);
    ReadyPicture ready;
    PackedDibPtr image;
    QPixmap bitmap;
    if (kept && kept->Take(path, image, bitmap)) {
        // The preview's picture, loaded moments ago.
        ready.path = name;
        ready.stamp = ReadFileStamp(name);
        ready.image = std::move(image);
        ready.picture = bitmap.toImage();
        bitmap = QPixmap(); // the picture's only holder, so the viewer takes it without a copy
    } else {
        ready = MakeReady(name, viewer.FittedSize());
    }
    if (!ready.Shows()) {
        MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, owner);
        return;
    }
    const ViewerImageGuard release(viewer);
    viewer.ShowReady(std::move(ready), path);
    {
        ViewerStepper stepper(viewer, gameFolder, lstImageFiles, showPreview);
        viewer.SetStepper([&stepper](ViewerStep step) { stepper.Step(step); });
        viewer.SetTrasher([&stepper] { stepper.TrashShown(); });
        stepper.PreloadNeighbours();
        viewer.exec();
        viewer.SetStepper({});
        viewer.SetTrasher({});
    } // the preloading stops with the viewer

    const int row = SelectedRow(lstImageFiles);
    if (viewer.ImageConverted())
        RefillImageList(gameFolder, lstImageFiles);
    SelectRow(lstImageFiles, row);
}

} // namespace kelbo
