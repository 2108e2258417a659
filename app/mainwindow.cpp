// The main window's handlers: each hands the user's action to the recording session or
// the browser, and UpdateCommands shows the state that results.

#include "app/mainwindow.h"

#include "app/termination.h"
#include "base/ioerror.h"
#include "browser/launcher.h"
#include "browser/panel.h"
#include "dialogs/artwork.h"
#include "dialogs/frmCenter.h"
#include "dialogs/gameoffer.h"
#include "dialogs/info.h"
#include "dialogs/messages.h"
#include "dialogs/seldir.h"
#include "dialogs/widgets.h"
#include "recorder/winefinder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <cstdio>
#include <optional>

TfrmMain *frmMain = nullptr;

namespace {

using kelbo::Dispatch;

constexpr int kCompactOuterHeight = 376;
constexpr int kExpandedOuterHeight = 539;

// The version in the caption is the project's, as --version prints it.
const QString kMainCaption = QStringLiteral("Kelbo Demo Recorder " KELBO_VERSION " - By Harrowell");

// Chosen at the first use, so that every load and save of the run agree; or set by a test.
std::optional<kelbo::SettingsPlace> gSettingsPlace;

const kelbo::SettingsPlace &CurrentSettingsPlace()
{
    if (!gSettingsPlace)
        gSettingsPlace = kelbo::ChooseSettingsPlace(QCoreApplication::applicationFilePath());
    return *gSettingsPlace;
}

// Shows one state of a command: its hidden button and its picture together.
void SetCommandAvailable(QPushButton *button, kelbo::TImage *picture, bool on)
{
    button->setEnabled(on);
    picture->setEnabled(on);
    picture->setVisible(on);
}

// What failed, where no box can be shown: as the error box words it, the lines after
// the message indented below it.
void ReportOnStandardError(const kelbo::Failures &failures)
{
    for (const kelbo::FailureReport &failure : failures)
        std::fprintf(stderr, "kelbo: %s\n",
                     kelbo::FailureLines(failure).join(QStringLiteral("\n  ")).toLocal8Bit().constData());
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      session_([] { return CurrentSettingsPlace(); }),
      Settings(session_.Settings()),
      outerHeight_(new kelbo::OuterHeight(this)),
      placer_(new kelbo::WindowPlacer(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelbo"));
    BuildControls();
    ApplyLook();
    ConnectHandlers();
    session_.SetRepeatingNamesQuestion([this](const QString &question) {
        UpdateCommands();
        return kelbo::MessageDlg(question, kelbo::MsgKind::Confirmation, kelbo::MsgButtons::YesNo, this) ==
               kelbo::MsgResult::Yes;
    });
    Dispatch([this] { FormCreate(); });
    UpdateCommands();
}

TfrmMain::~TfrmMain()
{
    destroying_ = true;
    if (!ended_)
        Dispatch([this] { cmdCancelClick(); });
}

// ---------------------------------------------------------------------------
// The state shown

void TfrmMain::UpdateCommands()
{
    const bool recording = session_.Recording();
    cmdOK->setText(recording ? kDisableCaption : kEnableCaption);
    imgRun->SetPicture((recording ? imgDisable : imgEnable)->Picture());
    imgRun->SetCommand(recording ? kDisableCaption : kEnableCaption);
    SetCommandAvailable(cmdOK, imgRun, session_.EnableAvailable());
    // Hide Demos stays while the panel is open, whatever a refused folder choice made of
    // Show Demos: the panel can always be closed.
    SetCommandAvailable(cmdDemos, imgDemos, session_.ShowDemosAvailable() || demosShown_);
    cbEnableOnStart->setVisible(session_.EnableOnStartShown());
    grpMain->setEnabled(!session_.SettingsLocked());
    // Started once per Enable: a restart would put the next tick off.
    if (recording != tmrTimer1->isActive()) {
        if (recording)
            tmrTimer1->start();
        else
            tmrTimer1->stop();
    }

    outerHeight_->Set(demosShown_ ? kExpandedOuterHeight : kCompactOuterHeight);
    cmdDemos->setText(demosShown_ ? kHideDemosCaption : kShowDemosCaption);
    imgDemos->SetPicture((demosShown_ ? imgHideDemos : imgShowDemos)->Picture());
    imgDemos->SetCommand(demosShown_ ? kHideDemosCaption : kShowDemosCaption);
    if (demosShown_ && imgBig->Picture().isNull())
        imgBig->SetPicture(kelbo::art::BackgroundBig());
    imgBig->setVisible(demosShown_);
    imgSmall->setVisible(!demosShown_);
    grpDemos->setEnabled(demosShown_);
    grpDemos->setVisible(demosShown_);
}

void TfrmMain::Warn(const QString &text)
{
    UpdateCommands();
    kelbo::MessageDlg(text, kelbo::MsgKind::Warning, kelbo::MsgButtons::Ok, this);
}

void TfrmMain::Report(const kelbo::Failures &failures)
{
    UpdateCommands();
    for (const kelbo::FailureReport &failure : failures)
        kelbo::ShowErrorBox(failure);
}

// ---------------------------------------------------------------------------
// Creation, showing and program end

void TfrmMain::FormCreate()
{
    UpdateCommands(); // the compact layout
    LoadSettings();
    OfferGameFoundUnderWine();
    setWindowTitle(kMainCaption);
    session_.StartupCheck();
    txtExample->setText(session_.ComposeDemoName());
    imgPreview->SetPicture(imgKelboLogoS->Picture());
    if (session_.Choices().enableOnStart) {
        if (const kelbo::Refusal refusal = session_.EnableOnStart())
            Warn(*refusal);
    }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        placer_->Shown();
        // The centring form is made after the first paint (kelbo::Forms), which runs
        // this then.
        if (frmCenterTest)
            Dispatch([this] { FormShow(); });
    }
}

void TfrmMain::FormShow()
{
    CentreX = frmCenterTest->MaximisedWidth() / 2;
    CentreY = frmCenterTest->MaximisedHeight() / 2;
}

void TfrmMain::changeEvent(QEvent *event)
{
    // Back from the game, perhaps with new demos or screenshots.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && demosShown_)
        listRefresher_->Refresh(false);
    // The regional formats are read again when the system's change; the next name uses them.
    if (event->type() == QEvent::LocaleChange)
        session_.SetFormats(kelbo::RegionalFormats::FromLocale(QLocale::system()));
    QWidget::changeEvent(event);
}

void TfrmMain::Image2Click()
{
    frmInfo->exec();
}

void TfrmMain::cmdCancelClick()
{
    ended_ = true;
    if (!destroying_)
        close();
    const kelbo::Failures failures = session_.End();
    // Ended by the system (log-out, shutdown): no one may be there to close a box, and
    // the program must not outlive the request.
    if (kelbo::TerminationRequested())
        ReportOnStandardError(failures);
    else
        Report(failures);
}

// ---------------------------------------------------------------------------
// Settings

QString TfrmMain::SettingsFilePath()
{
    return CurrentSettingsPlace().file;
}

void TfrmMain::SetSettingsFilePath(const QString &path)
{
    gSettingsPlace = kelbo::SettingsPlace{path, false};
}

void TfrmMain::LoadSettings()
{
    if (!session_.LoadSettings())
        return;
    // Each assignment runs the control's handler when it changes the value, as a user's
    // would; the handlers hand the values back to the session.
    const kelbo::RecorderChoices loaded = session_.Choices();
    txtPrefix->setText(loaded.naming.prefix);
    txtSTVloc->setText(loaded.gameFolder);
    cbPrefix->setChecked(loaded.naming.usePrefix);
    cbDate->setChecked(loaded.naming.useDate);
    cbTime->setChecked(loaded.naming.useTime);
    txtBoundKey->setText(loaded.key);
    cbEnableOnStart->setChecked(loaded.enableOnStart);
}

// ---------------------------------------------------------------------------
// Demo names and the recording script

void TfrmMain::RefreshExample()
{
    kelbo::NamingOptions naming;
    naming.usePrefix = cbPrefix->isChecked();
    naming.prefix = txtPrefix->text();
    naming.useDate = cbDate->isChecked();
    naming.useTime = cbTime->isChecked();
    session_.SetNaming(naming);
    txtExample->setText(session_.ComposeDemoName());
}

void TfrmMain::cbPrefixClick() { RefreshExample(); }
void TfrmMain::txtPrefixChange() { RefreshExample(); }
void TfrmMain::cbDateClick() { RefreshExample(); }
void TfrmMain::cbTimeClick() { RefreshExample(); }

void TfrmMain::tmrTimer1Timer()
{
    // A tick changes nothing the window shows. Its failure is reported once it has
    // returned: a timer does not fire again while its own handler runs, and the script
    // must keep getting fresh names while the box stays open.
    const std::optional<kelbo::FailureReport> failure = session_.Tick(tickReportOpen_);
    if (!failure)
        return;
    tickReportOpen_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, report = *failure] {
            kelbo::ShowErrorBox(report);
            tickReportOpen_ = false;
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Enable, disable and the input checks

// Without a folder that holds the game, look for it under Wine and offer what is found,
// before the checks and the enable on start see the folder. The directory dialog opens in
// the current folder: make that the prefix's drive_c, where a search by hand begins.
void TfrmMain::OfferGameFoundUnderWine()
{
    if (session_.GameFound())
        return;
    const kelbo::WineSearch search = kelbo::SearchWinePrefixes();
    if (const QString start = search.StartFolder(); !start.isEmpty())
        QDir::setCurrent(start);
    // Asked before the window shows, so the question stands on its own in the screen's middle.
    const QString folder = kelbo::OfferGameFolder(search.GameFolders());
    if (folder.isEmpty())
        return;
    if (const kelbo::Refusal refusal = session_.ChooseFolder(folder))
        Warn(*refusal);
    else
        txtSTVloc->setText(folder);
}

void TfrmMain::txtBoundKeyChange()
{
    session_.KeyChanged(txtBoundKey->text());
}

void TfrmMain::cmdOKClick()
{
    if (!session_.Recording()) {
        if (const kelbo::Refusal refusal = session_.Enable())
            Warn(*refusal);
        return;
    }
    Report(session_.Disable());
}

void TfrmMain::cmdDirClick()
{
    frmDirSelect->exec();
    if (frmDirSelect->Cancelled)
        return;
    if (const kelbo::Refusal refusal = session_.ChooseFolder(frmDirSelect->Directory())) {
        Warn(*refusal);
        return;
    }
    const QString former = txtSTVloc->text();
    txtSTVloc->setText(session_.Choices().gameFolder);
    // The open lists name files of the former folder; played or shown from the new one
    // they would be other files, or none.
    if (demosShown_ && txtSTVloc->text() != former)
        FillLists();
}

// ---------------------------------------------------------------------------
// The browser panel

void TfrmMain::cmdDemosClick()
{
    demosShown_ = !demosShown_;
    UpdateCommands();
    if (demosShown_)
        FillLists();
    else
        listRefresher_->Stop();
}

void TfrmMain::FillLists()
{
    listRefresher_->Stop();
    QStringList folders;
    try {
        kelbo::FillBrowserLists(txtSTVloc->text(), lstDemoFiles, lstImageFiles, imgPreview,
                                imgKelboLogoS->Picture(), &folders);
    } catch (...) {
        listRefresher_->Start(folders);
        throw;
    }
    listRefresher_->Start(folders);
}

void TfrmMain::lstDemoFilesDblClick()
{
    kelbo::PlayDemo(this, txtSTVloc->text(), kelbo::SelectedEntry(lstDemoFiles));
}

void TfrmMain::lstImageFilesClick()
{
    kelbo::ShowPreview(txtSTVloc->text(), lstImageFiles, imgPreview, imgKelboLogoS->Picture(), &keptScreenshot_);
}

void TfrmMain::lstImageFilesDblClick()
{
    kelbo::OpenViewer(
        *frmImage, this, txtSTVloc->text(), lstImageFiles,
        [this](const QPixmap &bitmap) { kelbo::ShowPreviewOf(bitmap, imgPreview, imgKelboLogoS->Picture()); },
        &keptScreenshot_);
}
