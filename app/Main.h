#pragma once
// The main window: game folder, naming options, the bound key, the Enable/Disable
// command and, in a panel that opens below, the demo and screenshot browser.

#include "app/outerheight.h"
#include "browser/images.h"
#include "imaging/imagekit.h"
#include "recorder/demoname.h"
#include "recorder/settings.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace kelbo {
class TImage;
}

class TfrmMain : public QWidget, public kelbo::BrowserHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Fields besides the controls.
    int CentreX = 0;
    int CentreY = 0;
    bool ImageConverted = false;
    kelbo::PackedDib ViewerImage = nullptr;
    kelbo::SettingsRecord Settings{};

    // Controls on the form.
    kelbo::TImage *imgBig;
    kelbo::TImage *imgSmall;
    kelbo::TImage *imgDisable;
    kelbo::TImage *imgEnable;
    kelbo::TImage *imgShowDemos;
    kelbo::TImage *imgHideDemos;
    kelbo::TImage *imgKelboLogoS;
    QLabel *Label1;
    kelbo::TImage *Image2;
    QFrame *grpMain;
    QFrame *grpButtons;
    QFrame *grpDemos;
    QPushButton *cmdOK;
    QPushButton *cmdDemos;
    QTimer *tmrTimer1;

    // Controls in grpMain.
    QLineEdit *txtSTVloc;
    kelbo::TImage *Image3;
    QPushButton *cmdDir;
    QLabel *Label2;
    QCheckBox *cbPrefix;
    QLineEdit *txtPrefix;
    QCheckBox *cbDate;
    QCheckBox *cbTime;
    QFrame *Panel1;
    QLabel *Label4;
    QLabel *Label5;
    QLineEdit *txtBoundKey;
    QLabel *Label6;
    QCheckBox *cbEnableOnStart;
    QLabel *Label3;
    QLineEdit *txtExample;
    QPushButton *cmdCancel;

    // Controls in grpButtons.
    kelbo::TImage *imgRun;
    kelbo::TImage *imgDemos;

    // Controls in grpDemos.
    QListWidget *lstDemoFiles;
    QListWidget *lstImageFiles;
    kelbo::TImage *imgPreview;
    QLabel *Label7;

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

    // Settings file.
    void LoadSettings();
    void SaveSettings();

    // Demo names and scripts.
    QString ComposeDemoName() const;
    void WriteRecordingScript();
    void WriteIdleScript();

    // Where the settings file is (kelbo::ChooseSettingsPlace), unless a test chose another.
    static QString SettingsFilePath();
    static void SetSettingsFilePath(const QString &path);

    // The clock read for demo names; tests may set their own.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    const kelbo::RegionalFormats &Formats() const { return formats_; }
    void SetFormats(const kelbo::RegionalFormats &formats) { formats_ = formats; }

    // The window's outer height, frame and caption included.
    void SetOuterHeight(int height);
    int OuterHeight() const;
    void SetFrameProbe(kelbo::OuterHeight::FrameProbe probe) { outerHeight_->SetFrameProbe(std::move(probe)); }

    // What the viewer and the quality dialog use of the main window.
    int centreX() const override { return CentreX; }
    int centreY() const override { return CentreY; }
    bool &imageConverted() override { return ImageConverted; }
    kelbo::PackedDib &viewerImage() override { return ViewerImage; }
    std::int32_t &jpgQualitySetting() override { return Settings.JpgQualitySetting; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void ApplyLook();

    // Availability: each sets the controls that show it together.
    void SetEnableAvailable(bool on);
    void SetShowDemosAvailable(bool on);
    void SetEnableOnStartShown(bool on);
    void StartupCheck();
    void OfferGameFoundUnderWine();
    void EnableOnStart();
    void RefreshExample();

    // The two layouts of the window.
    void SetCompactLayout();
    void SetExpandedLayout();

    kelbo::RegionalFormats formats_;
    std::function<QDateTime()> clock_;
    kelbo::OuterHeight *outerHeight_;
    bool shownOnce_ = false;
    bool ended_ = false;
    bool destroying_ = false;
    bool tickErrorOpen_ = false;
    bool activeScriptWritten_ = false; // since the last idle script

};

extern TfrmMain *frmMain;
