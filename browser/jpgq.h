#pragma once
// The JPEG quality dialog: a track bar whose every move is stored in the settings at
// once; there is no cancel.

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QPushButton;
class QSlider;

namespace kelbo {

constexpr int kMinJpgQuality = 1;
constexpr int kMaxJpgQuality = 100;

// "80 %"
QString QualityText(int quality);

} // namespace kelbo

class TfrmJPGQ : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJPGQ(QWidget *parent = nullptr);

    QLabel *Label1;
    QSlider *tbJPGQ;
    QLabel *lblQuality;
    QPushButton *cmdOk;

    // The stored quality the dialog shows and changes (the settings record's field).
    void setQualitySetting(std::int32_t *setting) { setting_ = setting; }

    // Sets the bar from the program: clamped to 1..100, without running
    // tbJPGQChange, so the stored value stays as it is.
    void SetPosition(std::int32_t quality);

    void FormShow();
    void tbJPGQChange();
    void cmdOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::int32_t *setting_ = nullptr;
};

extern TfrmJPGQ *frmJPGQ;
