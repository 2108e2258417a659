#include "app/application.h"

#include "app/mainwindow.h"
#include "base/ioerror.h"
#include "browser/viewer.h"
#include "browser/jpgq.h"
#include "dialogs/artwork.h"
#include "dialogs/contrast.h"
#include "dialogs/frmCenter.h"
#include "dialogs/info.h"
#include "dialogs/messages.h"
#include "dialogs/seldir.h"
#include "imaging/imagekit.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace kelbo {

KelboApplication::KelboApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The name only: a display name would be appended to every window's caption.
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // The desktop entry's name, so that the desktop matches the window to its entry and icon.
    setDesktopFileName(QStringLiteral(KELBO_APP_ID));
    AddWindowIconSizes(kFirstIconSizes);
}

void AddWindowIconSizes(std::initializer_list<int> sizes)
{
    QIcon icon = QApplication::windowIcon();
    for (const int size : sizes)
        icon.addPixmap(QPixmap::fromImage(art::AppIcon(size)));
    QApplication::setWindowIcon(icon);
}

void UseReadableTexts()
{
    // Boxes and dialogs have the system's look, but its faint texts (a disabled button,
    // a search field's hint) are darkened or lightened until they can be read.
    QApplication::setPalette(WithReadableTexts(QApplication::palette()));
}

std::optional<int> AnswerCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    const char *option = argv[1];
    if (std::strcmp(option, "--version") == 0) {
        std::printf("kelbo %s\n", KELBO_VERSION);
        return 0;
    }
    if (std::strcmp(option, "--help") != 0 && std::strcmp(option, "-h") != 0)
        return std::nullopt; // the window system's own options are the application's
    // The settings file depends on where the executable is, which the application knows.
    QCoreApplication core(argc, argv);
    const QString settings = QDir::toNativeSeparators(TfrmMain::SettingsFilePath());
    std::printf("Usage: kelbo [--help | --version]\n"
                "\n"
                "Kelbo Demo Recorder: one key bound in Star Trek Voyager: Elite Force starts a\n"
                "demo recording under a new name, the next press stops it. Started without\n"
                "arguments, it opens its window.\n"
                "\n"
                "  --help     show this text\n"
                "  --version  print the version\n"
                "\n"
                "Settings file: %s\n",
                QFile::encodeName(settings).constData());
    return 0;
}

bool KelboApplication::notify(QObject *receiver, QEvent *event)
{
    // An event whose handler failed counts as handled.
    bool handled = true;
    Dispatch([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {

// A form and its global reference come and go together.
template <typename Form>
void Create(std::unique_ptr<Form> &form, Form *&global)
{
    form = std::make_unique<Form>();
    global = form.get();
}

template <typename Form>
void Destroy(std::unique_ptr<Form> &form, Form *&global)
{
    form.reset();
    global = nullptr;
}

} // namespace

// Watches every event of the program until the forms after the main window exist: the
// main window's first paint asks for them once the event loop is free again; an input
// event that may reach a handler makes them at once, before it is delivered.
class Forms::RestTrigger : public QObject {
public:
    explicit RestTrigger(Forms &forms) : forms_(forms)
    {
        qApp->installEventFilter(this);
        // Where the window system never lets the window paint (started minimised), they
        // are made all the same.
        QTimer::singleShot(kLatestMs, this, [this] { forms_.CreateRest(); });
    }
    ~RestTrigger() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (!paintSeen_ && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == frmMain) {
                paintSeen_ = true;
                QMetaObject::invokeMethod(this, [this] { forms_.CreateRest(); }, Qt::QueuedConnection);
            }
        } else if (ReachesHandlers(event->type())) {
            forms_.CreateRest();
        }
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;

    static bool ReachesHandlers(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return true;
        default:
            return false;
        }
    }

    Forms &forms_;
    bool paintSeen_ = false;
};

Forms::Forms()
{
    Create(main_, frmMain);
    restTrigger_ = std::make_unique<RestTrigger>(*this);
}

void Forms::CreateRest()
{
    if (!restTrigger_)
        return;
    // Gone first: the forms' own construction sends events of its own.
    restTrigger_.reset();
    Create(dirSelect_, frmDirSelect);
    Create(info_, frmInfo);
    Create(image_, frmImage);
    Create(centerTest_, frmCenterTest);
    Create(jpgq_, frmJPGQ);
    AddWindowIconSizes(kLaterIconSizes);
    // The viewer asks the main window for its place and the quality, and opens the
    // quality dialog.
    frmImage->SetHost(frmMain);
    frmImage->SetQualityDialog(frmJPGQ);
    // The main window's first showing waited for the centring form.
    if (frmMain->isVisible())
        Dispatch([] { frmMain->FormShow(); });
}

Forms::~Forms()
{
    restTrigger_.reset();
    Destroy(jpgq_, frmJPGQ);
    Destroy(centerTest_, frmCenterTest);
    Destroy(image_, frmImage);
    Destroy(info_, frmInfo);
    Destroy(dirSelect_, frmDirSelect);
    Destroy(main_, frmMain);
}

void InstallJpegWarningBox()
{
    SetJpegWarningHandler([](const char *message) {
        // Application-modal, so that no second load can start on the kit's one state
        // while the first waits for the answer.
        QMessageBox box(QMessageBox::Critical,
                        QString::fromUtf8(ImageErrorText(kMsgJpegWarningCaption)),
                        QString::fromLocal8Bit(message));
        QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setWindowModality(Qt::ApplicationModal);
        WidenForCaption(box);
        box.exec();
        return box.clickedButton() == ok ? JpegWarningAnswer::Ok : JpegWarningAnswer::Cancel;
    });
}

} // namespace kelbo
