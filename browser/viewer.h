#pragma once
// The screenshot viewer: one image at full size, with picture buttons below it to
// close the viewer and, for TGA screenshots, to convert the image to JPEG and to set
// the JPEG quality.

#include "base/failure.h"
#include "browser/jpgq.h"
#include "imaging/imagekit.h"
#include "preload/preloader.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeySequence>
#include <QMargins>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

class QListWidget;
class QScreen;

namespace kelbo {

class TImage;

// What the viewer asks of the main window: where to stand, and the JPEG quality of
// the settings record (which the quality dialog changes).
class BrowserHost : public JpegQualityOwner {
public:
    // The screen point on which the viewer centres itself.
    virtual QPoint ViewerCentre() const = 0;
};

// The key of Show in Folder in the viewer.
inline const QKeySequence kShowInFolderKey = QKeySequence(Qt::CTRL | Qt::Key_E);

// Where the arrow and page keys take the viewer in the screenshot list.
enum class ViewerStep { Next, Previous, First, Last };

// How a picture larger than the viewer's room is shown: scaled down to fit, or one
// picture pixel per screen pixel, panned.
enum class ViewerZoom { Fit, Actual };

// The picture buttons under the image, all of the same size.
constexpr int kViewerButtonWidth = 132;
constexpr int kViewerButtonHeight = 29;
constexpr int kViewerButtonCount = 3;
// In full screen the buttons lie over the picture: they hide when the pointer has rested
// this long (not on a button), and show again when it moves.
constexpr int kViewerButtonsRestMs = 2000;

// Where the viewer's controls go. For a picture that fits, as ever: the client area is
// W by H + 29, the picture at the top left, the buttons at top H counted from the right
// edge. A picture that does not fit is scaled down or panned in a view, centred in the
// area above the buttons; in full screen the view takes the whole screen and the buttons
// lie over its bottom right corner.
struct ViewerLayout {
    QSize client;
    QRect view;   // the part of the client area that shows the picture
    QSize shown;  // the picture's size on the screen
    double scale = 1;
    bool zoomed = false; // the picture does not fit whole at 1:1: the caption gives the zoom
    QPoint settings;
    QPoint convert;
    QPoint close;
};
ViewerLayout ViewerLayoutFor(int width, int height);
// For `picture` in a window whose client area may be at most `room` (in full screen:
// is exactly `room`).
ViewerLayout ViewerLayoutFor(QSize picture, QSize room, ViewerZoom zoom, bool fullScreen);

// The zoom in whole percent, rounded down, so that a picture shown smaller never says 100.
int ZoomPercent(double scale);
// The caption: the file as shown and, for a picture that does not fit, its zoom.
QString ViewerCaption(const QString &path, const ViewerLayout &layout);

// The picture for other programs: PNG first, which chat programs and browsers paste,
// then Qt's own image form, from which the window system offers the rest (a bitmap on
// Windows). It holds its own copy of the picture, so it outlives the viewer; the PNG
// is made when a program first asks for it.
class PictureMimeData : public QMimeData {
public:
    explicit PictureMimeData(QImage picture) : picture_(std::move(picture)) {}
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QImage picture_;
    mutable QByteArray png_;
};

// Whether anything (a file, a folder, a link, also a dangling one) has that name.
bool NameTaken(const QString &path);

QString ImageOpenErrorMessage(const QString &path);

// Writes `image` as the JPEG file `outputFile` at `quality`, as the viewer's Convert
// does: asks before an existing file is replaced, then says whether it was written.
// Returns whether a write was made (the screenshots are then listed again).
bool ConvertToJpeg(PackedDib image, const QString &outputFile, std::int32_t quality, QWidget *owner);

} // namespace kelbo

class TfrmImage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImage(QWidget *parent = nullptr);

    kelbo::TImage *imgImage;
    kelbo::TImage *imgSettings;
    kelbo::TImage *imgConvert;
    kelbo::TImage *imgClose;

    // What the viewer works with, given once by the program: the host (its centre
    // point and the JPEG quality) and the quality dialog of the Settings button.
    void SetHost(kelbo::BrowserHost *host) { host_ = host; }
    void SetQualityDialog(TfrmJPGQ *dialog) { qualityDialog_ = dialog; }

    // Puts `image` on display as its screen bitmap `bitmap` and lays the window out
    // for it; the caption becomes `path` as shown (DisplayFileName). The viewer holds
    // the image (the one that a conversion writes) until the next one or ReleaseImage.
    void ShowImage(kelbo::PackedDibPtr image, const QPixmap &bitmap, const QString &path);
    kelbo::PackedDib ViewerImage() const { return image_.get(); }
    // Its screen bitmap at 1:1.
    const QPixmap &Bitmap() const { return bitmap_; }
    void ReleaseImage() { image_.reset(); }
    // The same for a picture made ready beforehand (its scaled picture, when it has one,
    // is shown as it is when the viewer fits it). `path` is the file as ShowImage takes it.
    void ShowReady(kelbo::ReadyPicture ready, const QString &path);
    // Hands the picture on display over, as made ready (to keep it for a step back),
    // just before another is shown.
    kelbo::ReadyPicture TakeReady();
    // How the viewer fits a picture to its room as it stands now, for pictures made
    // ready elsewhere: the size a picture of that size is shown at when fitted.
    kelbo::FittedSize FittedSize();

    // Whether a conversion was made since the viewer was last shown: the screenshots
    // are then listed again when it has closed.
    bool ImageConverted() const { return converted_; }

    // Page Down ask for the next screenshot of the list, Page Up for the previous one,
    // Home and End for the first and the last; so do Right and Left, unless the arrow
    // keys pan a picture shown at 1:1 that is larger than the window.
    void SetStepper(std::function<void(kelbo::ViewerStep)> stepper) { stepper_ = std::move(stepper); }
    // Delete asks for the shown file to go to the trash, as the list's command does, and
    // for the screenshot that takes its place in the list to be shown.
    void SetTrasher(std::function<void()> trasher) { trasher_ = std::move(trasher); }
    // The shown file, every byte of its name kept.
    const QString &ShownPath() const { return path_; }

    // Another picture shown in the open viewer (after ShowImage): the buttons and the
    // placement follow it as at a showing; a conversion made before still counts, so
    // the list is walked again when the viewer closes. The zoom chosen stays.
    void ShownAgain();

    // Key 1, or a double click on the picture: a picture larger than the window is shown
    // scaled down to fit, or at 1:1 (and can then be panned). The picture's point under
    // `anchor` (in the view; its centre when not given) comes to the middle of the view.
    void ToggleZoom(std::optional<QPoint> anchor = std::nullopt);
    kelbo::ViewerZoom Zoom() const { return zoom_; }
    // F11 or F: the whole screen, the picture fitted to it; Escape leaves it first.
    void ToggleFullScreen();
    // Ctrl+C: the picture itself, at 1:1, on the clipboard (PictureMimeData).
    void CopyPicture();
    // Ctrl+E: the file manager, with the shown file selected.
    void ShowFileInFolder();
    // The top left of the part of the picture in view, in pixels of the picture as shown.
    QPoint PanOffset() const { return pan_; }
    void PanBy(QPoint delta);
    const kelbo::ViewerLayout &Layout() const { return layout_; }

    void FormShow();
    void FormKeyPress(QChar key);
    void imgCloseClick();
    void imgConvertClick();
    void imgSettingsClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The commands on the shown file, also from the Menu key.
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Which buttons show, from the caption (and, in full screen, the pointer's rest).
    void UpdateButtons();
    // On the host's centre point.
    void PlaceOnCentre();
    // In the middle of the whole screen, frame counted: the first showing's place.
    void CentreOnScreen();
    // Within the screen's working area.
    void KeepOnScreen();
    // On the centre point, within the working area, as the window manager settles it.
    void Place();
    // Lays the window out for the picture, the zoom and the screen's room.
    void Relayout();
    void Relayout(bool fullScreen);
    QScreen *ViewerScreen(bool fullScreen) const;
    // The most the client area may take (in full screen: takes) inside a window frame of
    // `frame`, or nothing without a screen.
    std::optional<QSize> Room(bool fullScreen, const QMargins &frame) const;
    // What the window manager's frame adds around the client area: the viewer's own once
    // it is framed, before that another window's of the program, which the same manager framed.
    QMargins FrameMargins();
    // Whether the arrow keys and a drag pan the picture.
    bool Pannable() const;
    void ApplyPan();
    // The window manager framed the window, or changed its frame.
    void FrameChanged();
    // In full screen the buttons show while the pointer moves and hide when it rests.
    void PointerMoved();

    kelbo::BrowserHost *host_ = nullptr;
    TfrmJPGQ *qualityDialog_ = nullptr;
    kelbo::PackedDibPtr image_; // the picture on display
    QPixmap bitmap_;            // its screen bitmap at 1:1
    QPixmap fitted_;            // and scaled down, as last shown fitted
    kelbo::FileStamp stamp_;    // of its file before it was read, when known
    QWidget *view_;             // holds imgImage, which it clips when panned
    kelbo::ViewerLayout layout_;
    QMargins marginsUsed_;      // the frame that the layout counted with
    QMargins knownFrame_;       // the viewer's own frame, when it last had one
    kelbo::ViewerZoom zoom_ = kelbo::ViewerZoom::Fit;
    QPoint pan_;
    std::optional<QPoint> dragFrom_; // where a drag that pans was last seen, globally
    QElapsedTimer settling_; // since the viewer last placed itself
    QTimer buttonsRest_;
    bool buttonsHidden_ = false;
    bool placeWhenFramed_ = false; // back from full screen, not yet framed again
    bool centreWhenFramed_ = false; // shown the first time, not yet framed
    QMargins centredWith_;          // the frame that the first showing's place counted with
    bool converted_ = false;
    bool shownBefore_ = false;
    QString path_; // the shown file, every byte of its name kept
    std::function<void(kelbo::ViewerStep)> stepper_;
    std::function<void()> trasher_;
};

extern TfrmImage *frmImage;

namespace kelbo {

class KeptScreenshot;

// The open viewer's steps through the screenshot list. Each step selects the entry it
// shows (also one that cannot be shown, so that the next step goes on from there) and
// hands its bitmap, null when it cannot be shown, to `showPreview`. Meanwhile the
// neighbours of the picture on display are made ready in the background, so that a step
// to either shows it at once; what the viewer has shown is kept for a step back.
class ViewerStepper {
public:
    ViewerStepper(TfrmImage &viewer, QString gameFolder, QListWidget *lstImageFiles,
                  std::function<void(const QPixmap &)> showPreview);
    // Stops the preloading: after the load at hand, which it waits for.
    ~ViewerStepper();
    ViewerStepper(const ViewerStepper &) = delete;
    ViewerStepper &operator=(const ViewerStepper &) = delete;

    void Step(ViewerStep step);
    // Delete: the list's Move to Trash on the shown file; its entry leaves the list, and
    // the next screenshot (at the end the previous one) is shown and selected. The
    // viewer closes when none is left or the one in its place cannot be shown.
    void TrashShown();
    // Makes the neighbours of the selected entry ready, for the viewer as it fits now.
    void PreloadNeighbours();
    Preloader &Preloading() { return preloader_; }

private:
    // Shows the screenshot at `row` and selects it, also when it cannot be shown (which
    // is told); false then.
    bool ShowRow(int row);

    TfrmImage &viewer_;
    QString gameFolder_;
    QListWidget *list_;
    std::function<void(const QPixmap &)> showPreview_;
    Preloader preloader_;
};

// The double click on a screenshot: loads the selected file and shows it in
// `viewer` (or reports a file that cannot be shown), lets the viewer step through the
// list (ViewerStepper), lets Delete move the shown file to the trash (its entry leaves
// the list, and the next screenshot, or at the end the previous one, is shown and
// selected; the viewer closes when none is left or the one in its place cannot be
// shown), and after the viewer has closed lists the
// screenshots again if one was converted, keeping the selected position. The viewer's
// image is released on every path. The picture the preview keeps in `kept` for the
// selected file is taken instead of loading the file again.
void OpenViewer(TfrmImage &viewer, QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                const std::function<void(const QPixmap &)> &showPreview = {}, KeptScreenshot *kept = nullptr);

} // namespace kelbo
