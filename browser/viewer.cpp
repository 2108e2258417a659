#include "browser/viewer.h"

#include "browser/nativefs.h"
#include "browser/panel.h"
#include "browser/scan.h"
#include "dialogs/artwork.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"
#include "imaging/conversion.h"
#include "imaging/screenimage.h"

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>

#include <algorithm>

TfrmImage *frmImage = nullptr;

namespace kelbo {

namespace {

constexpr QChar kEscape(27);
constexpr int kExtensionLength = 3; // "TGA" or "tga": the caption's last characters
constexpr const char *kConvertibleExtension = "TGA";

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
    layout.close = QPoint(width - kViewerButtonWidth, height);
    layout.convert = QPoint(layout.close.x() - kViewerButtonWidth, height);
    layout.settings = QPoint(layout.convert.x() - kViewerButtonWidth, height);
    return layout;
}

bool OffersConversion(const QString &caption)
{
    return caption.right(kExtensionLength).toUpper() == QLatin1String(kConvertibleExtension);
}

QString ConvertedFileName(const QString &caption)
{
    const QByteArray bytes = FileNameBytes(caption);
    const std::string jpeg = JpegNameBeside(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return FileNameFromBytes(QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())));
}

QString ImageOpenErrorMessage(const QString &path)
{
    return QStringLiteral("An error occured while trying to open the image:\n\n\"") + path
           + QStringLiteral("\"") + QStringLiteral("\n") + QStringLiteral("\n")
           + QStringLiteral("The file may be corrupted");
}

QString ConversionFailureReason(std::uint16_t code)
{
    switch (code) {
    case kErrOpenWrite:
        return QStringLiteral("The file cannot be created. The folder may be read-only, or another "
                              "program may be using the file.");
    case kErrWrite:
        return QStringLiteral("The file could not be written completely. The disk may be full.");
    case kErrTrueColourOnly:
        return QStringLiteral("Only true-colour images can be converted to JPEG.");
    case kErrNoMemory:
        return QStringLiteral("There is not enough memory.");
    // A batch loads each screenshot first; these are the reader's reasons.
    case kErrBadFormat:
    case kErrPrematureEnd:
        return QStringLiteral("The screenshot is damaged or not a picture this program reads (code %1).").arg(code);
    case kErrRead:
        return QStringLiteral("The screenshot ends early: it may be damaged or still being written.");
    case kErrOpenRead:
        return QStringLiteral("The screenshot cannot be opened for reading.");
    case kErrNotFound:
        return QStringLiteral("The screenshot is no longer there.");
    default:
        return QStringLiteral("The JPEG encoder failed (code %1).").arg(code);
    }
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
        MessageDlg(ConversionFailedMessage(shown, outcome), MsgKind::Error, MsgButtons::Ok, owner);
    return true;
}

QString ConversionFailedMessage(const QString &outputFile, std::uint16_t code)
{
    return QStringLiteral("The image could not be converted and saved as:\n\n")
           + QDir::toNativeSeparators(outputFile) + QStringLiteral("\n\n")
           + ConversionFailureReason(code);
}

} // namespace kelbo

TfrmImage::TfrmImage(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    using kelbo::TImage;
    kelbo::FillFormBackground(this);

    imgImage = new TImage(this);
    imgSettings = new TImage(this);
    imgConvert = new TImage(this);
    imgClose = new TImage(this);
    imgSettings->setPicture(kelbo::art::Command(QStringLiteral("Settings")));
    imgConvert->setPicture(kelbo::art::Command(QStringLiteral("Convert")));
    imgClose->setPicture(kelbo::art::Command(QStringLiteral("Close")));
    for (TImage *button : {imgSettings, imgConvert, imgClose})
        button->setHandCursor(true);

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
    imgImage->setPicture(bitmap);
    const QSize size = bitmap.deviceIndependentSize().toSize();
    const kelbo::ViewerLayout layout = kelbo::ViewerLayoutFor(size.width(), size.height());
    setFixedSize(layout.client);
    setWindowTitle(kelbo::DisplayFileName(path));
    imgImage->move(0, 0);
    imgSettings->move(layout.settings);
    imgConvert->move(layout.convert);
    imgClose->move(layout.close);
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
    if (!shownBefore_) {
        // The first showing is centred on the screen, whatever FormShow chose.
        shownBefore_ = true;
        kelbo::CentreOnScreen(this, kelbo::ScreenArea::Whole);
    }
    QDialog::showEvent(event);
}

void TfrmImage::FormShow()
{
    converted_ = false;
    UpdateButtons();
    PlaceOnCentre();
}

void TfrmImage::ShownAgain()
{
    UpdateButtons();
    PlaceOnCentre();
}

void TfrmImage::PlaceOnCentre()
{
    if (host_) {
        const QSize outer = frameGeometry().size();
        const QPoint centre = host_->viewerCentre();
        move(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    }
}

void TfrmImage::UpdateButtons()
{
    const bool tga = kelbo::OffersConversion(path_);
    imgConvert->setVisible(tga);
    imgSettings->setVisible(tga);
    imgClose->setVisible(true);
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
    const auto step = std::find_if(std::begin(steps), std::end(steps),
                                   [event](const auto &s) { return s.first == event->key(); });
    if (step != std::end(steps)) {
        if (stepper_)
            kelbo::Dispatch([this, to = step->second] { stepper_(to); });
    } else if (event->key() == Qt::Key_Escape) {
        FormKeyPress(kelbo::kEscape);
    } else if (!event->text().isEmpty()) {
        FormKeyPress(event->text().front());
    }
    event->accept();
}

void TfrmImage::FormKeyPress(QChar key)
{
    if (key == kelbo::kEscape)
        close();
}

void TfrmImage::imgCloseClick()
{
    close();
}

void TfrmImage::imgConvertClick()
{
    if (host_ && kelbo::ConvertToJpeg(image_.get(), kelbo::ConvertedFileName(path_), host_->jpgQuality(), this))
        converted_ = true;
}

void TfrmImage::imgSettingsClick()
{
    if (!host_ || !qualityDialog_)
        return;
    qualityDialog_->setQualityOwner(host_);
    qualityDialog_->SetPosition(host_->jpgQuality());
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

// Shows another screenshot of the list in the open viewer. The list's selection and
// the preview move to it, also when it cannot be shown, so that the next step goes
// on from there; the one load serves both.
void StepViewer(TfrmImage &viewer, const QString &gameFolder, QListWidget *lstImageFiles,
                const std::function<void(const QPixmap &)> &showPreview, ViewerStep step)
{
    const int current = SelectedRow(lstImageFiles);
    const int target = StepTarget(step, current, lstImageFiles->count());
    if (target < 0 || target == current)
        return;
    SelectRow(lstImageFiles, target);
    const QString path = gameFolder + EntryAt(lstImageFiles, target);
    PackedDibPtr image(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
    const QPixmap bitmap = ImageToBitmap(image.get());
    if (showPreview)
        showPreview(bitmap);
    if (bitmap.isNull()) {
        MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, &viewer);
        return;
    }
    viewer.ShowImage(std::move(image), bitmap, path);
    viewer.ShownAgain();
}

} // namespace

void OpenViewer(TfrmImage &viewer, QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                const std::function<void(const QPixmap &)> &showPreview, KeptScreenshot *kept)
{
    const QString entry = SelectedEntry(lstImageFiles);
    if (entry.isEmpty())
        return;
    const QString path = gameFolder + entry;
    PackedDibPtr image;
    QPixmap bitmap;
    if (!kept || !kept->Take(path, image, bitmap)) {
        image.reset(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
        bitmap = ImageToBitmap(image.get());
    }
    if (bitmap.isNull()) {
        MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, owner);
        return;
    }
    const ViewerImageGuard release(viewer);
    viewer.ShowImage(std::move(image), bitmap, path);
    viewer.setStepper(
        [&](ViewerStep step) { StepViewer(viewer, gameFolder, lstImageFiles, showPreview, step); });
    viewer.exec();
    viewer.setStepper({});

    const int row = SelectedRow(lstImageFiles);
    if (viewer.imageConverted())
        RefillImageList(gameFolder, lstImageFiles);
    SelectRow(lstImageFiles, row);
}

} // namespace kelbo
