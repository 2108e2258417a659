// The main window's construction: its controls, their look and their handlers.

#include "app/mainwindow.h"

#include "browser/listmenu.h"
#include "browser/panel.h"
#include "dialogs/artwork.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"
#include "recorder/game.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <iterator>
#include <utility>

namespace {

using kelbo::Dispatch;
using kelbo::TImage;

constexpr int kClientWidth = 578;
constexpr int kTimerIntervalMs = 5000;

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

TImage *NewPicture(QWidget *parent, const QPixmap &picture, const QPoint &at)
{
    auto *image = new TImage(parent);
    image->SetPicture(picture);
    image->move(at);
    return image;
}

// Names for assistive technology, taken from the label that stands beside a control.
QString NameFromLabel(const QLabel *label)
{
    QString name = label->text();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

} // namespace

void TfrmMain::BuildControls()
{
    setFixedWidth(kClientWidth);

    // Painted when the expanded layout is first shown (UpdateCommands), not at start.
    imgBig = NewPicture(this, QPixmap(), {0, -kelbo::art::kHiddenRows});
    imgBig->hide();
    imgSmall = NewPicture(this, kelbo::art::BackgroundSmall(), {0, -kelbo::art::kHiddenRows});

    // Stores of the command pictures, right of the client area.
    imgDisable = NewPicture(this, kelbo::art::Command(kDisableCaption), {kClientWidth + 8, 0});
    imgEnable = NewPicture(this, kelbo::art::Command(kEnableCaption), {kClientWidth + 8, 40});
    imgShowDemos = NewPicture(this, kelbo::art::Command(kShowDemosCaption), {kClientWidth + 8, 80});
    imgHideDemos = NewPicture(this, kelbo::art::Command(kHideDemosCaption), {kClientWidth + 8, 120});
    for (TImage *store : {imgDisable, imgEnable, imgShowDemos, imgHideDemos})
        store->hide();
    imgKelboLogoS = NewPicture(this, kelbo::art::Logo(), {kClientWidth + 8, 160});

    // Controls sit where the backgrounds leave room for them; the window shows the
    // backgrounds from their row kHiddenRows down.
    const auto inClient = [](QPoint p) { return p - QPoint(0, kelbo::art::kHiddenRows); };
    const auto areaInClient = [&](QRect r) { return r.translated(0, -kelbo::art::kHiddenRows); };

    const QRect settings = areaInClient(kelbo::art::kSettingsArea);
    Label1 = NewLabel(this, QStringLiteral("Star Trek Voyager: Elite Force directory"),
                      settings.topLeft() + QPoint(4, 2));
    Image2 = NewPicture(this, kelbo::art::InfoSign(), inClient(kelbo::art::kInfoSignPlace.topLeft()));

    // Above the command frame, across the whole settings area.
    const int mainBottom = areaInClient(kelbo::art::kCommandFrameReach).top() - 4;
    grpMain = NewPanel(this, {settings.left(), settings.top() + 18, settings.width(),
                              mainBottom - settings.top() - 18});
    txtSTVloc = new QLineEdit(grpMain);
    txtSTVloc->setGeometry(4, 0, 466, 19);
    txtSTVloc->setReadOnly(true);
    txtSTVloc->setFocusPolicy(Qt::ClickFocus);
    txtSTVloc->setMaxLength(255);
    Image3 = NewPicture(grpMain, kelbo::art::FolderSign(), {476, 1});
    cmdDir = new QPushButton(QStringLiteral("..."), grpMain);
    cmdDir->hide();

    Label2 = NewLabel(grpMain, QStringLiteral("Filename consists of:"), {4, 28});
    cbPrefix = new QCheckBox(QStringLiteral("Prefix"), grpMain);
    cbPrefix->move(4, 46);
    txtPrefix = new QLineEdit(grpMain);
    txtPrefix->setGeometry(76, 46, 180, 19);
    txtPrefix->setMaxLength(40);
    cbDate = new QCheckBox(QStringLiteral("Date"), grpMain);
    cbDate->move(4, 68);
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

    Label5 = NewLabel(grpMain, QStringLiteral("Enter key for recording (for example F12):"), {4, 119});
    txtBoundKey = new QLineEdit(grpMain);
    // Below the credit's panel, wide enough for names such as KP_ENTER and MWHEELDOWN; a
    // longer name scrolls.
    txtBoundKey->setGeometry(240, 117, 100, 19);
    txtBoundKey->setMaxLength(kelbo::kMaxKeyLength);
    Label6 = new QLabel(QStringLiteral("You'll also need to bind this key in EF. See the textfile that "
                                       "came with this program for details or press the 'I' button"),
                        grpMain);
    Label6->setWordWrap(true);
    Label6->setGeometry(4, 136, 265, 40);
    cbEnableOnStart = new QCheckBox(QStringLiteral("Enable on program start"), grpMain);
    cbEnableOnStart->move(300, 142);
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
    imgRun = NewPicture(grpButtons, imgEnable->Picture(),
                        inClient(kelbo::art::kRunPlace) - frame.topLeft());
    imgDemos = NewPicture(grpButtons, imgShowDemos->Picture(),
                          inClient(kelbo::art::kDemosPlace) - frame.topLeft());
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
    grpDemos->hide();
    grpDemos->setEnabled(false);

    cmdOK = new QPushButton(kEnableCaption, this);
    cmdOK->hide();
    cmdOK->setEnabled(false);
    cmdDemos = new QPushButton(kShowDemosCaption, this);
    cmdDemos->hide();

    tmrTimer1 = new QTimer(this);
    tmrTimer1->setInterval(kTimerIntervalMs);

    MakeReachable();
}

void TfrmMain::MakeReachable()
{
    // The picture commands act as buttons for the keyboard and for assistive technology;
    // Enable/Disable and Show/Hide Demos are named again as their state changes.
    Image3->SetCommand(kChooseFolderName, QKeySequence(Qt::ALT | Qt::Key_F));
    imgRun->SetCommand(kEnableCaption, QKeySequence(Qt::ALT | Qt::Key_E));
    imgDemos->SetCommand(kShowDemosCaption, QKeySequence(Qt::ALT | Qt::Key_D));
    Image2->SetCommand(QStringLiteral("Info"), QKeySequence(Qt::ALT | Qt::Key_I));
    cmdDir->setAccessibleName(kChooseFolderName);

    // The boxes' texts carry no '&', so that they read as they always have: their access
    // keys are named in their tooltips instead.
    kelbo::AddAccessKey(cbPrefix, QKeySequence(Qt::ALT | Qt::Key_P), cbPrefix->text());
    kelbo::AddAccessKey(cbDate, QKeySequence(Qt::ALT | Qt::Key_A), cbDate->text());
    kelbo::AddAccessKey(cbTime, QKeySequence(Qt::ALT | Qt::Key_T), cbTime->text());
    kelbo::AddAccessKey(cbEnableOnStart, QKeySequence(Qt::ALT | Qt::Key_S), cbEnableOnStart->text());

    // Fields are named by the labels beside them.
    const std::pair<QLabel *, QLineEdit *> labelled[] = {
        {Label1, txtSTVloc}, {Label5, txtBoundKey}, {Label3, txtExample}};
    for (const auto &[label, field] : labelled) {
        label->setBuddy(field);
        field->setAccessibleName(NameFromLabel(label));
    }
    txtPrefix->setAccessibleName(cbPrefix->text());
    kelbo::AddAccessKey(txtBoundKey, QKeySequence(Qt::ALT | Qt::Key_K), txtBoundKey->accessibleName());
    lstDemoFiles->setAccessibleName(QStringLiteral("Demos"));
    lstImageFiles->setAccessibleName(QStringLiteral("Screenshots"));
    imgPreview->setAccessibleName(QStringLiteral("Preview"));

    // Tab goes through the window as it reads: the settings from the folder down, the
    // commands in their frame, the info sign, then the lists of the open panel.
    QWidget *const order[] = {Image3,          cbPrefix, txtPrefix, cbDate, cbTime,       txtBoundKey,
                              cbEnableOnStart, imgRun,   imgDemos,  Image2, lstDemoFiles, lstImageFiles};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmMain::ApplyLook()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    setFont(font);

    kelbo::FillFormBackground(this);

    // The rules below find the panels by name, as the style sheet is applied.
    grpMain->setObjectName(QStringLiteral("grpMain"));
    grpButtons->setObjectName(QStringLiteral("grpButtons"));
    grpDemos->setObjectName(QStringLiteral("grpDemos"));
    // Edit fields: no border, navy ground, yellow text. Labels and boxes: silver on black.
    // A style sheet reaches every window the form owns, its boxes and dialogs too: each
    // rule names the form's own controls as the direct children of the form or of its
    // panels, so that those windows keep the system's look.
    setStyleSheet(QStringLiteral(
        "#grpMain > QLineEdit { border: none; background: navy; color: yellow; }"
        "#frmMain > QLabel, #grpMain > QLabel, #grpMain > QCheckBox, #grpButtons > QLabel, #grpDemos > QLabel"
        " { color: silver; background: transparent; }"
        "#grpMain > QCheckBox::indicator { width: 10px; height: 10px; border: 1px solid silver; background: black; }"
        "#grpMain > QCheckBox::indicator:checked { background: #ff9c00; }"
        "#grpMain > QCheckBox:disabled, #grpMain > QLabel:disabled { color: gray; }"
        // The box the keys act on stands in yellow, as the picture commands' focus ring does.
        "#grpMain > QCheckBox:focus { color: black; background: yellow; }"
        "QFrame#grpMain, QFrame#grpButtons, QFrame#grpDemos { background: black; }"
        "#grpDemos > QListWidget { border: 1px solid maroon; background: maroon; color: yellow; }"
        // The list the keys act on stands out; its entry is the selected one.
        "#grpDemos > QListWidget:focus { border: 1px solid yellow; }"));
    Label4->setStyleSheet(QStringLiteral("color: gray;"));
    Label7->setStyleSheet(QStringLiteral("color: silver;"));
}

void TfrmMain::ConnectHandlers()
{
    // Every handler is followed by UpdateCommands, also one that failed.
    auto on = [this](auto *sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            Dispatch([this, handler] { (this->*handler)(); });
            UpdateCommands();
        });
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
    connect(cbEnableOnStart, &QCheckBox::toggled, this,
            [this](bool checked) { session_.SetEnableOnStart(checked); });
    on(lstDemoFiles, &QListWidget::itemDoubleClicked, &TfrmMain::lstDemoFilesDblClick);
    kelbo::KeepSelectionBelowEntries(lstDemoFiles);
    kelbo::KeepSelectionBelowEntries(lstImageFiles);
    // Every click on a screenshot previews it, also on the one already selected, and so
    // does every other way of selecting one.
    previewFollower_ = new kelbo::PreviewFollower(lstImageFiles, [this] {
        Dispatch([this] { lstImageFilesClick(); });
        UpdateCommands();
    });
    kelbo::AttachListCommands({this, lstDemoFiles, lstImageFiles, imgPreview, imgKelboLogoS, this,
                               [this] { return txtSTVloc->text(); }, [this] { lstDemoFilesDblClick(); },
                               [this] { lstImageFilesDblClick(); }, [this] { previewFollower_->Clicked(); }});
    on(lstImageFiles, &QListWidget::itemDoubleClicked, &TfrmMain::lstImageFilesDblClick);
    connect(tmrTimer1, &QTimer::timeout, this, &TfrmMain::tmrTimer1Timer);

    listRefresher_ = new kelbo::ListRefresher(
        {lstDemoFiles, lstImageFiles, [this] { return txtSTVloc->text(); },
         [this] { imgPreview->SetPicture(imgKelboLogoS->Picture()); },
         [this](const kelbo::FailureReport &failure) {
             UpdateCommands();
             kelbo::ShowErrorBox(failure);
         }},
        this);
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, [this] {
        if (demosShown_)
            listRefresher_->Refresh(true);
    });
}

