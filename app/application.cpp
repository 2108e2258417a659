#include "app/application.h"

#include "app/mainwindow.h"
#include "browser/viewer.h"
#include "browser/jpgq.h"
#include "dialogs/artwork.h"
#include "dialogs/frmCenter.h"
#include "dialogs/info.h"
#include "dialogs/messages.h"
#include "dialogs/seldir.h"
#include "imaging/imagekit.h"
#include "recorder/ioerror.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstring>

namespace kelbo {

KelboApplication::KelboApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The name only: a display name would be appended to every window's caption.
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // The desktop entry's name, so that the desktop matches the window to its entry and icon.
    setDesktopFileName(QStringLiteral(KELBO_APP_ID));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(art::AppIcon(size)));
    setWindowIcon(icon);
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
    try {
        return QApplication::notify(receiver, event);
    } catch (const ReportedError &error) {
        ShowErrorBox(error.message());
        return true;
    }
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

Forms::Forms()
{
    Create(main_, frmMain);
    Create(dirSelect_, frmDirSelect);
    Create(info_, frmInfo);
    Create(image_, frmImage);
    Create(centerTest_, frmCenterTest);
    Create(jpgq_, frmJPGQ);
    // The viewer asks the main window for its place and the quality, and opens the
    // quality dialog.
    frmImage->setHost(frmMain);
    frmImage->setQualityDialog(frmJPGQ);
}

Forms::~Forms()
{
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
        box.exec();
        return box.clickedButton() == ok ? JpegWarningAnswer::Ok : JpegWarningAnswer::Cancel;
    });
}

} // namespace kelbo
