#pragma once
// The main window: game folder, naming options, the bound key, the Enable/Disable
// command and, in a panel that opens below, the demo and screenshot browser. What the
// recording control decides lives in kelbo::RecordingSession; the window shows its state
// (UpdateCommands) and hands the user's actions to it.

#include "app/outerheight.h"
#include "browser/listrefresh.h"
#include "browser/panel.h"
#include "browser/viewer.h"
#include "imaging/imagekit.h"
#include "recorder/session.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace kelbo {
class TImage;
class WindowPlacer;
}

class TfrmMain : public QWidget, public kelbo::BrowserHost {
    Q_OBJECT

    // First, so that it exists before the fields that refer into it.
    kelbo::RecordingSession session_;

public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Fields besides the controls.
    int CentreX = 0;
    int CentreY = 0;
    kelbo::SettingsRecord &Settings; // the session's record

    // Controls on the form.
    kelbo::TImage *imgBig;
    kelbo::TImage *imgSmall;
    kelbo::TImage *imgDisable;
    kelbo::TImage *imgEnable;
    kelbo::TImage *imgShowDemos;
    kelbo::TImage *imgHideDemos;
    kelbo::TImage *imgKelboLogoS;
    QLabel *Label1;         // "Star Trek Voyager: Elite Force directory", above the folder field
    kelbo::TImage *Image2;  // the "i" sign: shows the information window
    QFrame *grpMain;
    QFrame *grpButtons;
    QFrame *grpDemos;
    QPushButton *cmdOK;
    QPushButton *cmdDemos;
    QTimer *tmrTimer1;

    // Controls in grpMain.
    QLineEdit *txtSTVloc;
    kelbo::TImage *Image3;  // the folder sign beside the folder field: the folder choice
    QPushButton *cmdDir;
    QLabel *Label2;         // "Filename consists of:", above the naming options
    QCheckBox *cbPrefix;
    QLineEdit *txtPrefix;
    QCheckBox *cbDate;
    QCheckBox *cbTime;
    QFrame *Panel1;
    QLabel *Label4;         // the credit, framed by Panel1
    QLabel *Label5;         // "Enter key for recording (for example F12):", before the key field
    QLineEdit *txtBoundKey;
    QLabel *Label6;         // the reminder to bind the key in the game, below the key field
    QCheckBox *cbEnableOnStart;
    QLabel *Label3;         // "Example Filename:", before the example name
    QLineEdit *txtExample;
    QPushButton *cmdCancel;

    // Controls in grpButtons.
    kelbo::TImage *imgRun;
    kelbo::TImage *imgDemos;

    // Controls in grpDemos.
    QListWidget *lstDemoFiles;
    QListWidget *lstImageFiles;
    kelbo::TImage *imgPreview;
    QLabel *Label7;         // "Doubleclick a filename to play the demo.", below the lists

    // Handlers.
    void FormCreate();
    void FormShow();
    void Image2Click();
    void cmdCancelClick();
    void cmdOKClick();
    void cmdDirClick();
    void cmdDemosClick();
    void lstDemoFilesDblClick();
    void lstImageFilesClick();
    void lstImageFilesDblClick();
    void txtBoundKeyChange();
    void cbPrefixClick();
    void txtPrefixChange();
    void cbDateClick();
    void cbTimeClick();
    void tmrTimer1Timer();

    // Sets every enabled and visible flag, the command pictures and captions, the layout
    // and the timer from the session's state and the browser panel's. Runs after every
    // handler, and before any box a handler shows.
    void UpdateCommands();

    // Settings file: the session's, put into the controls and taken from them.
    void LoadSettings();

    // Where the settings file is (kelbo::ChooseSettingsPlace), unless a test chose another.
    static QString SettingsFilePath();
    static void SetSettingsFilePath(const QString &path);

    // The window's outer height, frame and caption included.
    int OuterHeight() const { return outerHeight_->Get(); }
    void SetFrameProbe(kelbo::OuterHeight::FrameProbe probe) { outerHeight_->SetFrameProbe(std::move(probe)); }

    // What the viewer and the quality dialog ask of the main window.
    QPoint ViewerCentre() const override { return QPoint(CentreX, CentreY); }
    std::int32_t JpgQuality() const override { return Settings.JpgQualitySetting; }
    void SetJpgQuality(std::int32_t quality) override { Settings.JpgQualitySetting = quality; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The form's construction (mainwindow_form.cpp).
    void BuildControls();
    // Names every control for assistive technology, gives the access keys and sets the
    // Tab order.
    void MakeReachable();
    void ApplyLook();
    void ConnectHandlers();

    void OfferGameFoundUnderWine();
    // Fills both lists afresh from the game folder and keeps them current from then on.
    void FillLists();
    void RefreshExample();
    // Shows a warning once the window shows the state that led to it.
    void Warn(const QString &text);
    // Reports failures in error boxes, once the window shows the state they left.
    void Report(const kelbo::Failures &failures);

    static inline const QString kEnableCaption = QStringLiteral("Enable");
    static inline const QString kDisableCaption = QStringLiteral("Disable");
    static inline const QString kShowDemosCaption = QStringLiteral("Show Demos");
    static inline const QString kHideDemosCaption = QStringLiteral("Hide Demos");
    static inline const QString kChooseFolderName = QStringLiteral("Choose game folder");

    kelbo::OuterHeight *outerHeight_;
    kelbo::WindowPlacer *placer_;
    // The screenshot a click just previewed, for the viewer of a double click.
    kelbo::KeptScreenshot keptScreenshot_;
    kelbo::ListRefresher *listRefresher_ = nullptr;
    kelbo::PreviewFollower *previewFollower_ = nullptr;
    bool demosShown_ = false; // the expanded layout, with the browser panel
    bool shownOnce_ = false;
    bool ended_ = false;
    bool destroying_ = false;
    bool tickReportOpen_ = false; // the error box of a failed tick
};

extern TfrmMain *frmMain;
