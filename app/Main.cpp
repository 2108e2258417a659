/*
 * The main window of the demo recorder. The constructor builds the controls, sets their look and
 * wires every signal to its handler through kelbo::Dispatch, then runs FormCreate. FormCreate
 * loads the settings record, may offer a game folder found by a Wine prefix search, and decides
 * which commands are available. While recording is enabled, a five-second timer rewrites the game
 * folder's script with a freshly composed demo name; Disable and quitting write the idle script
 * and save the settings. The text of cmdOK, the enabled state of grpDemos and activeScriptWritten_
 * serve as the state that the handlers test.
 */
#include "app/Main.h"

#include "browser/launcher.h"
#include "browser/panel.h"
#include "dialogs/artwork.h"
#include "dialogs/frmCenter.h"
#include "dialogs/gameoffer.h"
#include "dialogs/info.h"
#include "dialogs/messages.h"
#include "dialogs/seldir.h"
#include "dialogs/widgets.h"
#include "recorder/fileio.h"
#include "recorder/game.h"
#include "recorder/ioerror.h"
#include "recorder/script.h"
#include "recorder/winefinder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <optional>

// Set and cleared together with the Forms owner's unique_ptr to the window; the forms made after
// it reach the window through this pointer.
TfrmMain *frmMain = nullptr;

namespace {

using kelbo::Dispatch;
using kelbo::TImage;

// The window's width never changes. Picture stores placed at kClientWidth + 8 (x 586) therefore
// lie outside the visible area.
constexpr int kClientWidth = 578;
// Outer heights include the frame and caption. The expanded layout is 539 - 376 = 163 pixels
// taller and makes room for grpDemos.
constexpr int kCompactOuterHeight = 376;
constexpr int kExpandedOuterHeight = 539;
// While recording is enabled, every tick rewrites the script, so the next press of the key records
// under a name composed at most about five seconds earlier.
constexpr int kTimerIntervalMs = 5000;

// Also used as state: cmdOKClick compares cmdOK's text with this caption to choose between
// enabling and disabling, so the button's text must only be set to these two constants.
const QString kEnableCaption = QStringLiteral("Enable");
const QString kDisableCaption = QStringLiteral("Disable");
const QString kShowDemosCaption = QStringLiteral("Show Demos");
const QString kHideDemosCaption = QStringLiteral("Hide Demos");
// Set only at the end of FormCreate's startup steps; until then the title stays as the constructor
// set it.
const QString kMainCaption = QStringLiteral("Kelbo Demo Recorder 1.4 - By Harrowell");

// Chosen at the first use, so that every load and save of the run agree; or set by a test.
std::optional<kelbo::SettingsPlace> gSettingsPlace;

// Returns the same place for every later call in the run. SetSettingsFilePath takes effect only if
// it is called before anything reads the place, or it replaces the place for the calls that
// follow.
const kelbo::SettingsPlace &CurrentSettingsPlace()
{
    if (!gSettingsPlace)
        gSettingsPlace = kelbo::ChooseSettingsPlace(QCoreApplication::applicationFilePath());
    return *gSettingsPlace;
}

QFrame *NewPanel(QWidget *parent, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(geometry);
    return panel;
}

QLabel *NewLabel(QWidget *parent, const QString &text, const QPoint &at)
{
    auto *label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

// With button set, only the cursor changes; clicks reach a handler only through ConnectHandlers.
TImage *NewPicture(QWidget *parent, const QPixmap &picture, const QPoint &at, bool button)
{
    auto *image = new TImage(parent);
    image->setPicture(picture);
    image->move(at);
    image->setHandCursor(button);
    return image;
}

} // namespace

// The window flags leave out a maximise button, and the width is fixed. outerHeight_ is parented
// to the window, so Qt deletes it with the window.
TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      formats_(kelbo::RegionalFormats::FromLocale(QLocale::system())),
      clock_(&QDateTime::currentDateTime),
      outerHeight_(new kelbo::OuterHeight(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelbo"));
    BuildControls();
    ApplyLook();
    ConnectHandlers();
    // Runs only after every control exists and every handler is connected, so the setText and
    // setChecked calls in FormCreate fire the handlers just as user edits would.
    Dispatch([this] { FormCreate(); });
}

// destroying_ makes cmdCancelClick skip close() on a widget already being destroyed. If the user
// never quit through cmdCancelClick, it still runs here to stop the timer, write the idle script
// and save.
TfrmMain::~TfrmMain()
{
    destroying_ = true;
    if (!ended_)
        Dispatch([this] { cmdCancelClick(); });
}

void TfrmMain::BuildControls()
{
    setFixedWidth(kClientWidth);

    // Both backgrounds start kHiddenRows above the client area, so their top rows are cut off.
    // Only the small one is visible at first.
    imgBig = NewPicture(this, kelbo::art::BackgroundBig(), {0, -kelbo::art::kHiddenRows}, false);
    imgBig->hide();
    imgSmall = NewPicture(this, kelbo::art::BackgroundSmall(), {0, -kelbo::art::kHiddenRows}, false);

    // Stores of the command pictures, right of the client area.
    imgDisable = NewPicture(this, kelbo::art::Command(kDisableCaption), {kClientWidth + 8, 0}, false);
    imgEnable = NewPicture(this, kelbo::art::Command(kEnableCaption), {kClientWidth + 8, 40}, false);
    imgShowDemos = NewPicture(this, kelbo::art::Command(kShowDemosCaption), {kClientWidth + 8, 80}, false);
    imgHideDemos = NewPicture(this, kelbo::art::Command(kHideDemosCaption), {kClientWidth + 8, 120}, false);
    // The stores are never shown. imgRun and imgDemos copy their pictures from them whenever the
    // state changes.
    for (TImage *store : {imgDisable, imgEnable, imgShowDemos, imgHideDemos})
        store->hide();
    imgKelboLogoS = NewPicture(this, kelbo::art::Logo(), {kClientWidth + 8, 160}, false);

    // Controls sit where the backgrounds leave room for them; the window shows the
    // backgrounds from their row kHiddenRows down.
    const auto inClient = [](QPoint p) { return p - QPoint(0, kelbo::art::kHiddenRows); };
    // Turns rectangles given in background coordinates into client coordinates by shifting them up
    // kHiddenRows.
    const auto areaInClient = [&](QRect r) { return r.translated(0, -kelbo::art::kHiddenRows); };

    const QRect settings = areaInClient(kelbo::art::kSettingsArea);
    Label1 = NewLabel(this, QStringLiteral("Star Trek Voyager: Elite Force directory"),
                      settings.topLeft() + QPoint(4, 2));
    Image2 = NewPicture(this, kelbo::art::InfoSign(), inClient(kelbo::art::kInfoSignPlace.topLeft()), true);

    // Above the command frame, across the whole settings area.
    const int mainBottom = areaInClient(kelbo::art::kCommandFrameReach).top() - 4;
    // Starts 18 pixels below the settings area's top, leaving room for Label1, and ends 4 pixels
    // above the command frame.
    grpMain = NewPanel(this, {settings.left(), settings.top() + 18, settings.width(),
                              mainBottom - settings.top() - 18});
    txtSTVloc = new QLineEdit(grpMain);
    txtSTVloc->setGeometry(4, 0, 466, 19);
    // Read-only: the folder changes only through loaded settings, the Wine offer or cmdDirClick,
    // each of which checks it first.
    txtSTVloc->setReadOnly(true);
    txtSTVloc->setFocusPolicy(Qt::ClickFocus);
    // The 255 limit only bounds the field. cmdDirClick checks kGameFolderCapacity separately,
    // before the text is set.
    txtSTVloc->setMaxLength(255);
    Image3 = NewPicture(grpMain, kelbo::art::FolderSign(), {476, 1}, true);
    cmdDir = new QPushButton(QStringLiteral("..."), grpMain);
    // Hidden, but connected to the same handler as Image3, which is the visible trigger.
    cmdDir->hide();

    Label2 = NewLabel(grpMain, QStringLiteral("Filename consists of:"), {4, 28});
    cbPrefix = new QCheckBox(QStringLiteral("Prefix"), grpMain);
    cbPrefix->move(4, 46);
    txtPrefix = new QLineEdit(grpMain);
    txtPrefix->setGeometry(76, 46, 180, 19);
    txtPrefix->setMaxLength(40);
    cbDate = new QCheckBox(QStringLiteral("Date"), grpMain);
    cbDate->move(4, 68);
    // Date and time start checked, so without a settings file the names carry both.
    cbDate->setChecked(true);
    cbTime = new QCheckBox(QStringLiteral("Time"), grpMain);
    cbTime->move(4, 88);
    cbTime->setChecked(true);

    Panel1 = new QFrame(grpMain);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(300, 28, 201, 89);
    Label4 = new QLabel(QStringLiteral("Kelbo Demo Recorder\nrecords Elite Force demos under a new "
                                       "name at every press of one key.\nMade by the Kelbo project."),
                        Panel1);
    Label4->setWordWrap(true);
    Label4->setGeometry(6, 4, 189, 81);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label5 = NewLabel(grpMain, QStringLiteral("Enter key for recording (for example F12):"), {4, 116});
    txtBoundKey = new QLineEdit(grpMain);
    txtBoundKey->setGeometry(240, 114, 40, 19);
    // Three characters fit key names such as F12.
    txtBoundKey->setMaxLength(3);
    Label6 = new QLabel(QStringLiteral("You'll also need to bind this key in EF. See the textfile that "
                                       "came with this program for details or press the 'I' button"),
                        grpMain);
    Label6->setWordWrap(true);
    Label6->setGeometry(4, 136, 265, 40);
    cbEnableOnStart = new QCheckBox(QStringLiteral("Enable on program start"), grpMain);
    cbEnableOnStart->move(300, 126);
    // Shown only once a game folder and a key are both accepted.
    cbEnableOnStart->hide();
    Label3 = NewLabel(grpMain, QStringLiteral("Example Filename:"), {4, 184});
    txtExample = new QLineEdit(grpMain);
    txtExample->setGeometry(110, 182, 390, 19);
    txtExample->setReadOnly(true);
    txtExample->setFocusPolicy(Qt::ClickFocus);
    cmdCancel = new QPushButton(QStringLiteral("Quit"), grpMain);
    cmdCancel->hide();

    const QRect frame = areaInClient(kelbo::art::kCommandFrame);
    grpButtons = NewPanel(this, frame);
    imgRun = NewPicture(grpButtons, imgEnable->picture(),
                        inClient(kelbo::art::kRunPlace) - frame.topLeft(), true);
    imgDemos = NewPicture(grpButtons, imgShowDemos->picture(),
                          inClient(kelbo::art::kDemosPlace) - frame.topLeft(), true);
    for (TImage *command : {imgRun, imgDemos}) {
        command->hide();
        command->setEnabled(false);
    }

    grpDemos = NewPanel(this, areaInClient(kelbo::art::kDemosArea));
    lstDemoFiles = new QListWidget(grpDemos);
    lstDemoFiles->setGeometry(0, 0, 200, 110);
    lstImageFiles = new QListWidget(grpDemos);
    lstImageFiles->setGeometry(206, 0, 198, 110);
    imgPreview = new TImage(grpDemos);
    imgPreview->move(410, 0);
    imgPreview->setFixedSize(97, 72); // stretches whatever it shows to this box
    imgPreview->setScaledContents(true);
    Label7 = new QLabel(QStringLiteral("Doubleclick a filename to play the demo."), grpDemos);
    Label7->setGeometry(0, 114, 404, 16);
    Label7->setAlignment(Qt::AlignCenter);
    // Hidden and disabled together. cmdDemosClick reads grpDemos' enabled state to tell which
    // layout is showing.
    grpDemos->hide();
    grpDemos->setEnabled(false);

    // Never shown, but its text is the Enable/Disable state and its enabled flag follows imgRun's.
    cmdOK = new QPushButton(kEnableCaption, this);
    cmdOK->hide();
    cmdOK->setEnabled(false);
    cmdDemos = new QPushButton(kShowDemosCaption, this);
    cmdDemos->hide();

    tmrTimer1 = new QTimer(this);
    // Only configured here; the timer starts when recording is enabled.
    tmrTimer1->setInterval(kTimerIntervalMs);

    setTabOrder(txtPrefix, txtBoundKey);
}

void TfrmMain::ApplyLook()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    setFont(font);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    // Edit fields: no border, navy ground, yellow text. Labels and boxes: silver on black.
    setStyleSheet(QStringLiteral(
        "QLineEdit { border: none; background: navy; color: yellow; }"
        "QLabel, QCheckBox { color: silver; background: transparent; }"
        "QCheckBox::indicator { width: 10px; height: 10px; border: 1px solid silver; background: black; }"
        "QCheckBox::indicator:checked { background: #ff9c00; }"
        "QCheckBox:disabled, QLabel:disabled { color: gray; }"
        "QFrame#grpMain, QFrame#grpButtons, QFrame#grpDemos { background: black; }"
        "QListWidget { border: none; background: maroon; color: yellow; }"));
    // The #grpMain, #grpButtons and #grpDemos selectors in the style sheet match only through
    // these names.
    grpMain->setObjectName(QStringLiteral("grpMain"));
    grpButtons->setObjectName(QStringLiteral("grpButtons"));
    grpDemos->setObjectName(QStringLiteral("grpDemos"));
    Label4->setStyleSheet(QStringLiteral("color: gray;"));
    Label7->setStyleSheet(QStringLiteral("color: silver;"));
}

void TfrmMain::ConnectHandlers()
{
    // Wraps every handler so that it runs inside kelbo::Dispatch rather than directly in the
    // signal's slot.
    auto on = [this](auto *sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { Dispatch([this, handler] { (this->*handler)(); }); });
    };
    on(imgRun, &TImage::clicked, &TfrmMain::cmdOKClick);
    on(cmdOK, &QPushButton::clicked, &TfrmMain::cmdOKClick);
    on(imgDemos, &TImage::clicked, &TfrmMain::cmdDemosClick);
    on(cmdDemos, &QPushButton::clicked, &TfrmMain::cmdDemosClick);
    on(Image3, &TImage::clicked, &TfrmMain::cmdDirClick);
    on(cmdDir, &QPushButton::clicked, &TfrmMain::cmdDirClick);
    on(Image2, &TImage::clicked, &TfrmMain::Image2Click);
    on(cmdCancel, &QPushButton::clicked, &TfrmMain::cmdCancelClick);
    // A check box's click handler runs whenever its state changes, also when set by the program.
    on(cbPrefix, &QCheckBox::toggled, &TfrmMain::cbPrefixClick);
    on(cbDate, &QCheckBox::toggled, &TfrmMain::cbDateClick);
    on(cbTime, &QCheckBox::toggled, &TfrmMain::cbTimeClick);
    on(txtPrefix, &QLineEdit::textChanged, &TfrmMain::txtPrefixChange);
    on(txtBoundKey, &QLineEdit::textChanged, &TfrmMain::txtBoundKeyChange);
    on(lstDemoFiles, &QListWidget::itemDoubleClicked, &TfrmMain::lstDemoFilesDblClick);
    kelbo::KeepSelectionBelowEntries(lstDemoFiles);
    kelbo::KeepSelectionBelowEntries(lstImageFiles);
    // Every click on a screenshot previews it, also on the one already selected; an
    // arrow key that selects another previews it too. A mouse press that changes the
    // selection leaves the preview to its click, so the file is loaded once.
    on(lstImageFiles, &QListWidget::itemClicked, &TfrmMain::lstImageFilesClick);
    connect(lstImageFiles, &QListWidget::itemSelectionChanged, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            Dispatch([this] { lstImageFilesClick(); });
    });
    on(lstImageFiles, &QListWidget::itemDoubleClicked, &TfrmMain::lstImageFilesDblClick);
    // The timer reports a failure once: while its error box is open, later ticks retry
    // without stacking another box every five seconds.
    connect(tmrTimer1, &QTimer::timeout, this, [this] {
        // Only kelbo::ReportedError is caught here; other exceptions leave the slot.
        try {
            tmrTimer1Timer();
        } catch (const kelbo::ReportedError &error) {
            if (tickErrorOpen_)
                return;
            // The flag stays set until the box returns, so ticks that fail meanwhile return
            // silently.
            tickErrorOpen_ = true;
            kelbo::ShowErrorBox(error.message());
            tickErrorOpen_ = false;
        }
    });
}

// ---------------------------------------------------------------------------
// Creation, showing and program end

void TfrmMain::FormCreate()
{
    // The order matters. The compact layout is set first. Loaded settings then fire the handlers,
    // and the Wine offer may fill the folder before StartupCheck and the enable on start examine
    // it.
    SetCompactLayout();
    LoadSettings();
    OfferGameFoundUnderWine();
    setWindowTitle(kMainCaption);
    StartupCheck();
    // Set explicitly, because the naming handlers run only on a change: loaded values that equal
    // the built defaults fire nothing.
    txtExample->setText(ComposeDemoName());
    // The preview shows the logo until a screenshot is chosen.
    imgPreview->setPicture(imgKelboLogoS->picture());
    if (cbEnableOnStart->isChecked())
        EnableOnStart();
}

void TfrmMain::EnableOnStart()
{
    // Whether or not Enable is available: the user asked for it. A game folder that has
    // gone since (an unmounted disk, a moved prefix) would leave recording on with every
    // write failing and the settings locked: recording stays off, and the saved choice
    // stays as the user made it.
    if (!kelbo::GameFound(txtSTVloc->text())) {
        kelbo::MessageDlg(kelbo::EnableOnStartRefusedMessage(txtSTVloc->text()),
                          kelbo::MsgKind::Warning, kelbo::MsgButtons::Ok, this);
        return;
    }
    // cmdOK still carries the Enable caption at startup, so this takes the enable path, including
    // the key check and the save.
    cmdOKClick();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centring and FormShow happen on the first show only. Later shows, such as restoring from
    // minimised, keep the position.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen *screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // Uses the frame geometry so that the caption and borders are centred along with the
            // client area.
            move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
        Dispatch([this] { FormShow(); });
    }
}

void TfrmMain::FormShow()
{
    // Half of the centring form's maximised size; the viewer reads it through centreX() and
    // centreY(). Forms::CreateRest calls FormShow again while the window is visible.
    CentreX = frmCenterTest->maximisedWidth() / 2;
    CentreY = frmCenterTest->maximisedHeight() / 2;
}

void TfrmMain::changeEvent(QEvent *event)
{
    // The regional formats are read again when the system's change; the next name uses them.
    if (event->type() == QEvent::LocaleChange)
        formats_ = kelbo::RegionalFormats::FromLocale(QLocale::system());
    QWidget::changeEvent(event);
}

void TfrmMain::Image2Click()
{
    // Modal: returns only once the info dialog closes.
    frmInfo->exec();
}

void TfrmMain::cmdCancelClick()
{
    // Marks the run as ended, so that the destructor does not repeat this shutdown.
    ended_ = true;
    if (!destroying_)
        close();
    // The key is disarmed first, whatever the save does: a failed save reports after it.
    tmrTimer1->stop();
    Dispatch([this] { WriteIdleScript(); });
    SaveSettings();
}

// ---------------------------------------------------------------------------
// Settings

QString TfrmMain::SettingsFilePath()
{
    return CurrentSettingsPlace().file;
}

void TfrmMain::SetSettingsFilePath(const QString &path)
{
    // makeFolder is false, so SaveSettings writes to this path without creating folders.
    gSettingsPlace = kelbo::SettingsPlace{path, false};
}

void TfrmMain::LoadSettings()
{
    const QString path = SettingsFilePath();
    // Without a file, only the JPEG quality gets a default; every control keeps the value
    // BuildControls gave it.
    if (!kelbo::EntryExists(path)) {
        Settings.JpgQualitySetting = kelbo::kDefaultJpgQuality;
        return;
    }
    kelbo::ReadSettingsFile(path, Settings);
    // Each assignment runs the control's handler when it changes the value, as a user's would.
    txtPrefix->setText(kelbo::ShortStringText(Settings.Prefix));
    // The folder is set before the key: txtBoundKeyChange, fired by the key's change, then checks
    // the loaded folder instead of an empty one.
    txtSTVloc->setText(kelbo::ShortStringText(Settings.STVloc));
    cbPrefix->setChecked(kelbo::FlagValue(Settings.UsePrefix));
    cbDate->setChecked(kelbo::FlagValue(Settings.UseDate));
    cbTime->setChecked(kelbo::FlagValue(Settings.UseTime));
    txtBoundKey->setText(kelbo::ShortStringText(Settings.BoundKey));
    cbEnableOnStart->setChecked(kelbo::FlagValue(Settings.EnableOnStart));
}

void TfrmMain::SaveSettings()
{
    // Zero-initialised, then rebuilt from the controls. Only the JPEG quality comes from Settings,
    // which the viewer's quality dialog changes through jpgQualitySetting().
    kelbo::SettingsRecord record{};
    kelbo::SetShortString(record.Prefix, txtPrefix->text());
    kelbo::SetShortString(record.STVloc, txtSTVloc->text());
    record.UsePrefix = kelbo::FlagByte(cbPrefix->isChecked());
    record.UseDate = kelbo::FlagByte(cbDate->isChecked());
    record.UseTime = kelbo::FlagByte(cbTime->isChecked());
    kelbo::SetShortString(record.BoundKey, txtBoundKey->text());
    record.JpgQualitySetting = Settings.JpgQualitySetting;
    record.EnableOnStart = kelbo::FlagByte(cbEnableOnStart->isChecked());
    const kelbo::SettingsPlace &place = CurrentSettingsPlace();
    // Creates the folder chain for a place that asks for it before the file is written.
    if (place.makeFolder)
        kelbo::MakeFolders(QFileInfo(place.file).path());
    kelbo::WriteSettingsFile(place.file, record);
}

// ---------------------------------------------------------------------------
// Demo names and the recording script

QString TfrmMain::ComposeDemoName() const
{
    // Reads the controls' current state, so the example and the script follow every edit made
    // before recording starts.
    kelbo::NamingOptions options;
    options.usePrefix = cbPrefix->isChecked();
    options.prefix = txtPrefix->text();
    options.useDate = cbDate->isChecked();
    options.useTime = cbTime->isChecked();
    return kelbo::ComposeDemoName(options, formats_, clock_);
}

void TfrmMain::RefreshExample()
{
    txtExample->setText(ComposeDemoName());
}

void TfrmMain::cbPrefixClick() { RefreshExample(); }
void TfrmMain::txtPrefixChange() { RefreshExample(); }
void TfrmMain::cbDateClick() { RefreshExample(); }
void TfrmMain::cbTimeClick() { RefreshExample(); }

void TfrmMain::tmrTimer1Timer()
{
    // Nothing is written when recording is enabled; the first script appears at the first tick,
    // five seconds later.
    WriteRecordingScript();
}

void TfrmMain::WriteRecordingScript()
{
    kelbo::WriteScriptFile(txtSTVloc->text(), kelbo::ActiveScript(ComposeDemoName(), txtBoundKey->text()));
    // Set only after WriteScriptFile returns, so a failed write leaves the flag as it was.
    activeScriptWritten_ = true;
}

void TfrmMain::WriteIdleScript()
{
    // Only for a folder and key that were accepted (the Enable picture shows exactly
    // then), or where this run left an active script, which must not outlive recording.
    if (imgRun->isHidden() && !activeScriptWritten_)
        return;
    kelbo::WriteScriptFile(txtSTVloc->text(), kelbo::IdleScript());
    activeScriptWritten_ = false;
}

// ---------------------------------------------------------------------------
// Enable, disable and the input checks

void TfrmMain::SetEnableAvailable(bool on)
{
    // cmdOK is never shown, so only its enabled flag matters. imgRun carries both visibility and
    // enabled state.
    cmdOK->setEnabled(on);
    imgRun->setEnabled(on);
    imgRun->setVisible(on);
}

void TfrmMain::SetShowDemosAvailable(bool on)
{
    cmdDemos->setEnabled(on);
    imgDemos->setEnabled(on);
    imgDemos->setVisible(on);
}

void TfrmMain::SetEnableOnStartShown(bool on)
{
    cbEnableOnStart->setVisible(on);
}

// A missing game folder leaves both commands off. The demo browser needs only the folder; Enable
// and the start option also need a key.
void TfrmMain::StartupCheck()
{
    if (!kelbo::GameFound(txtSTVloc->text()))
        return;
    SetShowDemosAvailable(true);
    if (kelbo::KeyGiven(txtBoundKey->text())) {
        SetEnableAvailable(true);
        SetEnableOnStartShown(true);
    }
}

// Without a folder that holds the game, look for it under Wine and offer what is found,
// before the checks and the enable on start see the folder. The directory dialog opens in
// the current folder: make that the prefix's drive_c, where a search by hand begins.
void TfrmMain::OfferGameFoundUnderWine()
{
    if (kelbo::GameFound(txtSTVloc->text()))
        return;
    // The search's start folder, if any, becomes the process's current folder, which the directory
    // dialog opens in.
    const kelbo::WineSearch search = kelbo::SearchWinePrefixes();
    if (const QString start = search.StartFolder(); !start.isEmpty())
        QDir::setCurrent(start);
    // Asked before the window shows, so the question stands on its own in the screen's middle.
    const QString folder = kelbo::OfferGameFolder(search.GameFolders());
    // An empty answer means no folder was taken; the field keeps its text.
    if (!folder.isEmpty())
        txtSTVloc->setText(folder);
}

void TfrmMain::txtBoundKeyChange()
{
    // Runs for each keystroke and for the loaded key; it changes only Enable and the start option,
    // never Show Demos.
    const bool ready = kelbo::GameFound(txtSTVloc->text()) && kelbo::KeyGiven(txtBoundKey->text());
    SetEnableAvailable(ready);
    SetEnableOnStartShown(ready);
}

void TfrmMain::cmdOKClick()
{
    if (cmdOK->text() == kEnableCaption) {
        // A null character means the key passed; otherwise the first barred character is named and
        // nothing changes.
        if (const QChar barred = kelbo::KeyCharacterBreakingBind(txtBoundKey->text()); !barred.isNull()) {
            kelbo::MessageDlg(kelbo::KeyRefusedMessage(barred), kelbo::MsgKind::Warning,
                              kelbo::MsgButtons::Ok, this);
            return;
        }
        SaveSettings(); // a failure leaves recording disabled
        cmdOK->setText(kDisableCaption);
        imgRun->setPicture(imgDisable->picture());
        // Recording is armed: the timer starts, and grpMain is disabled so the folder, naming
        // options and key cannot change under it.
        tmrTimer1->start();
        grpMain->setEnabled(false);
    } else {
        // Disable happens whatever the save does, and the key is disarmed before it.
        cmdOK->setText(kEnableCaption);
        // Stopped before the idle script is queued, so no tick writes the active script after it.
        tmrTimer1->stop();
        imgRun->setPicture(imgEnable->picture());
        Dispatch([this] {
            WriteIdleScript();
            grpMain->setEnabled(true); // stays locked until an idle script is written
        });
        SaveSettings();
    }
}

void TfrmMain::cmdDirClick()
{
    frmDirSelect->exec();
    // A cancelled dialog changes nothing, including availability.
    if (frmDirSelect->Cancelled)
        return;
    // Both commands are withdrawn before any check, so a rejected choice leaves them off although
    // txtSTVloc still holds the earlier folder.
    SetEnableAvailable(false);
    SetShowDemosAvailable(false);
    const QString folder = frmDirSelect->Directory();
    if (!kelbo::FitsShortString(folder, kelbo::kGameFolderCapacity)) {
        // Cut, it would name another folder in every script written and every later start.
        kelbo::MessageDlg(kelbo::FolderTooLongMessage(folder), kelbo::MsgKind::Warning,
                          kelbo::MsgButtons::Ok, this);
        return;
    }
    if (!kelbo::GameFound(folder)) {
        kelbo::MessageDlg(kelbo::GameNotFoundMessage(folder), kelbo::MsgKind::Warning,
                          kelbo::MsgButtons::Ok, this);
        return;
    }
    // Only a folder that passed both checks is stored; it is saved at the next Enable, Disable or
    // quit.
    txtSTVloc->setText(folder);
    SetShowDemosAvailable(true);
    if (kelbo::KeyGiven(txtBoundKey->text()))
        SetEnableAvailable(true);
}

// ---------------------------------------------------------------------------
// Layouts

void TfrmMain::SetOuterHeight(int height)
{
    // Delegated to kelbo::OuterHeight, which converts between outer and client height using its
    // frame probe.
    outerHeight_->Set(height);
}

int TfrmMain::OuterHeight() const
{
    return outerHeight_->Get();
}

void TfrmMain::SetCompactLayout()
{
    SetOuterHeight(kCompactOuterHeight);
    // grpDemos is disabled as well as hidden, because its enabled state is the layout flag that
    // cmdDemosClick tests.
    imgDemos->setPicture(imgShowDemos->picture());
    grpDemos->setEnabled(false);
    cmdDemos->setText(kShowDemosCaption);
    grpDemos->hide();
    imgSmall->show();
    imgBig->hide();
}

void TfrmMain::SetExpandedLayout()
{
    // The larger background replaces the smaller one, so the area below the command frame is drawn
    // before grpDemos appears over it.
    SetOuterHeight(kExpandedOuterHeight);
    imgDemos->setPicture(imgHideDemos->picture());
    grpDemos->setEnabled(true);
    cmdDemos->setText(kHideDemosCaption);
    imgBig->show();
    imgSmall->hide();
    grpDemos->show();
}

void TfrmMain::cmdDemosClick()
{
    if (grpDemos->isEnabled()) {
        SetCompactLayout();
        return;
    }
    SetExpandedLayout();
    // The lists are filled again at every opening, so files added since the last opening show up.
    kelbo::FillBrowserLists(txtSTVloc->text(), lstDemoFiles, lstImageFiles, imgPreview,
                            imgKelboLogoS->picture());
}

// ---------------------------------------------------------------------------
// The browser panel's lists

void TfrmMain::lstDemoFilesDblClick()
{
    // Plays the entry selected in the demo list from the current game folder.
    kelbo::PlayDemo(this, txtSTVloc->text(), kelbo::SelectedEntry(lstDemoFiles));
}

void TfrmMain::lstImageFilesClick()
{
    // Loads the selected screenshot into imgPreview; the logo serves as its fallback picture.
    kelbo::ShowPreview(txtSTVloc->text(), lstImageFiles, imgPreview, imgKelboLogoS->picture());
}

void TfrmMain::lstImageFilesDblClick()
{
    // Passes the window itself as the viewer's host, giving the viewer the centre, the
    // converted-image flag and the JPEG quality.
    kelbo::OpenViewer(*this, this, txtSTVloc->text(), lstImageFiles);
}
