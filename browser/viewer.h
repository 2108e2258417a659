#pragma once
// The screenshot viewer: one image at full size, with picture buttons below it to
// close the viewer and, for TGA screenshots, to convert the image to JPEG and to set
// the JPEG quality.

#include "browser/jpgq.h"
#include "imaging/imagekit.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class QListWidget;

namespace kelbo {

class TImage;

// What the viewer asks of the main window: where to stand, and the JPEG quality of
// the settings record (which the quality dialog changes).
class BrowserHost : public JpegQualityOwner {
public:
    // The screen point on which the viewer centres itself.
    virtual QPoint viewerCentre() const = 0;
};

// Where the arrow and page keys take the viewer in the screenshot list.
enum class ViewerStep { Next, Previous, First, Last };

// The picture buttons under the image, all of the same size.
constexpr int kViewerButtonWidth = 132;
constexpr int kViewerButtonHeight = 29;

// Where the viewer's controls go for an image of width W and height H: the client
// area is W by H + 29, the buttons sit at top H, counted from the right edge.
struct ViewerLayout {
    QSize client;
    QPoint settings;
    QPoint convert;
    QPoint close;
};
ViewerLayout ViewerLayoutFor(int width, int height);

// Convert and Settings are offered only for TGA screenshots: the last three
// characters of the caption, in any case.
bool OffersConversion(const QString &caption);

// The JPEG file beside the shown one, by the kit's rule for a screenshot's .jpg.
QString ConvertedFileName(const QString &caption);

// Whether anything (a file, a folder, a link, also a dangling one) has that name.
bool NameTaken(const QString &path);

QString ImageOpenErrorMessage(const QString &path);
// Why a conversion failed, in plain words, from the kit's outcome code (of the JPEG
// writer, or of the load before it).
QString ConversionFailureReason(std::uint16_t code);
QString ConversionFailedMessage(const QString &outputFile, std::uint16_t code);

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
    void setHost(kelbo::BrowserHost *host) { host_ = host; }
    void setQualityDialog(TfrmJPGQ *dialog) { qualityDialog_ = dialog; }

    // Puts `image` on display as its screen bitmap `bitmap` and lays the window out
    // for it; the caption becomes `path` as shown (DisplayFileName). The viewer holds
    // the image (the one that a conversion writes) until the next one or ReleaseImage.
    void ShowImage(kelbo::PackedDibPtr image, const QPixmap &bitmap, const QString &path);
    kelbo::PackedDib viewerImage() const { return image_.get(); }
    void ReleaseImage() { image_.reset(); }

    // Whether a conversion was made since the viewer was last shown: the screenshots
    // are then listed again when it has closed.
    bool imageConverted() const { return converted_; }

    // Right and Page Down ask for the next screenshot of the list, Left and Page Up
    // for the previous one, Home and End for the first and the last.
    void setStepper(std::function<void(kelbo::ViewerStep)> stepper) { stepper_ = std::move(stepper); }

    // Another picture shown in the open viewer (after ShowImage): the buttons and the
    // placement follow it as at a showing; a conversion made before still counts, so
    // the list is walked again when the viewer closes.
    void ShownAgain();

    void FormShow();
    void FormKeyPress(QChar key);
    void imgCloseClick();
    void imgConvertClick();
    void imgSettingsClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Which buttons show, from the caption.
    void UpdateButtons();
    // On the host's centre point.
    void PlaceOnCentre();

    kelbo::BrowserHost *host_ = nullptr;
    TfrmJPGQ *qualityDialog_ = nullptr;
    kelbo::PackedDibPtr image_; // the picture on display
    bool converted_ = false;
    bool shownBefore_ = false;
    QString path_; // the shown file, every byte of its name kept
    std::function<void(kelbo::ViewerStep)> stepper_;
};

extern TfrmImage *frmImage;

namespace kelbo {

class KeptScreenshot;

// The double click on a screenshot: loads the selected file and shows it in
// `viewer` (or reports a file that cannot be shown), lets the viewer step through the
// list (each step selects the entry it shows, loads it once and hands its bitmap, null
// when it cannot be shown, to `showPreview`), and after the viewer has closed lists the
// screenshots again if one was converted, keeping the selected position. The viewer's
// image is released on every path. The picture the preview keeps in `kept` for the
// selected file is taken instead of loading the file again.
void OpenViewer(TfrmImage &viewer, QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                const std::function<void(const QPixmap &)> &showPreview = {}, KeptScreenshot *kept = nullptr);

} // namespace kelbo
