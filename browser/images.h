#pragma once
// The screenshot viewer: one image at full size, with picture buttons below it to
// close the viewer and, for TGA screenshots, to convert the image to JPEG and to set
// the JPEG quality.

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

// What the viewer and the quality dialog use of the main window, which owns them.
class BrowserHost {
public:
    virtual ~BrowserHost() = default;
    // The screen point on which the viewer centres itself.
    virtual int centreX() const = 0;
    virtual int centreY() const = 0;
    // Set by a conversion; tells the double click to list the screenshots again.
    virtual bool &imageConverted() = 0;
    // The image on display, held by the main window while the viewer is open.
    virtual PackedDib &viewerImage() = 0;
    // The JPEG quality of the settings record.
    virtual std::int32_t &jpgQualitySetting() = 0;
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

    void setHost(kelbo::BrowserHost *host) { host_ = host; }
    kelbo::BrowserHost *host() const { return host_; }

    // Puts the bitmap of the file at `path` on display and lays the window out for
    // it; the caption becomes the path as shown (DisplayFileName).
    void ShowImage(const QPixmap &bitmap, const QString &path);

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
    bool shownBefore_ = false;
    QString path_; // the shown file, every byte of its name kept
    std::function<void(kelbo::ViewerStep)> stepper_;
};

extern TfrmImage *frmImage;

namespace kelbo {

// The double click on a screenshot: loads the selected file into the host's
// viewerImage, shows it in frmImage (or reports a file that cannot be shown), lets
// the viewer step through the list (each step selects the entry it shows and calls
// `previewSelected`), and after the viewer has closed lists the screenshots again if
// one was converted, keeping the selected position. The image is released on every
// path.
void OpenViewer(BrowserHost &host, QWidget *owner, const QString &gameFolder,
                QListWidget *lstImageFiles, const std::function<void()> &previewSelected = {});

} // namespace kelbo
