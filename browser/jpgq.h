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

// Where the JPEG quality lives (the settings record's field): read by conversions,
// changed by the quality dialog.
class JpegQualityOwner {
public:
    virtual ~JpegQualityOwner() = default;
    virtual std::int32_t JpgQuality() const = 0;
    virtual void SetJpgQuality(std::int32_t quality) = 0;
};

} // namespace kelbo

class TfrmJPGQ : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJPGQ(QWidget *parent = nullptr);

    QLabel *Label1;
    QSlider *tbJPGQ;
    QLabel *lblQuality;
    QPushButton *cmdOk;

    // The stored quality the dialog shows and changes.
    void SetQualityOwner(kelbo::JpegQualityOwner *owner) { owner_ = owner; }

    // Sets the bar from the program: clamped to 1..100, without running
    // tbJPGQChange, so the stored value stays as it is.
    void SetPosition(std::int32_t quality);

    void FormShow();
    void tbJPGQChange();
    void cmdOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    kelbo::JpegQualityOwner *owner_ = nullptr;
};

extern TfrmJPGQ *frmJPGQ;
