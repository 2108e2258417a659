/*
 * Builds the JPEG quality dialog at a fixed 250 by 120 size, with every widget placed by hand: a
 * caption, a slider over kMinJpgQuality..kMaxJpgQuality, a label with the value as text, and an OK
 * button. At each showing, the stored quality is read from the owner into the slider without being
 * written back. After that, each move of the slider writes its value to the owner at once and
 * updates the label. OK only accepts, since the value is already stored.
 */
#include "browser/jpgq.h"

#include "dialogs/widgets.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

TfrmJPGQ *frmJPGQ = nullptr;

namespace kelbo {

namespace {

// Arrow keys move the bar by 2 and Page Up or Page Down by 10; a tick mark is drawn every 5.
constexpr int kArrowStep = 2;
constexpr int kPageStep = 10;
constexpr int kTickEvery = 5;
constexpr int kLabelFontPixels = 13;

constexpr int kClientWidth = 250;
constexpr int kClientHeight = 120;

} // namespace

QString QualityText(int quality)
{
    return QString::number(quality) + QStringLiteral(" %");
}

} // namespace kelbo

TfrmJPGQ::TfrmJPGQ(QWidget *parent)
    // Above the viewer, which stays on top of other windows and opens this dialog.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    using namespace kelbo;
    setWindowTitle(QStringLiteral("JPG Quality Settings"));
    setFixedSize(kClientWidth, kClientHeight);
    FillFormBackground(this, Qt::darkBlue);

    Label1 = new QLabel(QStringLiteral("JPG quality setting"), this);
    Label1->setGeometry(0, 10, kClientWidth, 18);
    Label1->setAlignment(Qt::AlignCenter);
    QFont small = Label1->font();
    small.setPixelSize(kLabelFontPixels);
    Label1->setFont(small);
    Label1->setStyleSheet(QStringLiteral("color: silver;"));

    tbJPGQ = new QSlider(Qt::Horizontal, this);
    tbJPGQ->setGeometry(10, 34, kClientWidth - 20, 30);
    tbJPGQ->setRange(kMinJpgQuality, kMaxJpgQuality);
    tbJPGQ->setSingleStep(kArrowStep);
    tbJPGQ->setPageStep(kPageStep);
    tbJPGQ->setTickInterval(kTickEvery);
    tbJPGQ->setTickPosition(QSlider::TicksBelow);

    lblQuality = new QLabel(this);
    lblQuality->setGeometry(0, 66, kClientWidth, 18);
    lblQuality->setAlignment(Qt::AlignCenter);
    QFont bold = lblQuality->font();
    bold.setBold(true);
    lblQuality->setFont(bold);
    lblQuality->setStyleSheet(QStringLiteral("color: white;"));

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    // Centred in the client width: (250 - 75) / 2 = 87.
    cmdOk->setGeometry((kClientWidth - 75) / 2, 88, 75, 25);
    cmdOk->setDefault(true);

    // SetPosition blocks this signal, so only a move that is not made by the program reaches
    // tbJPGQChange and the stored quality.
    connect(tbJPGQ, &QSlider::valueChanged, this, [this] { tbJPGQChange(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
}

void TfrmJPGQ::SetPosition(std::int32_t quality)
{
    // With the signal blocked, the clamped value is not written back: a stored 0 shows as 1 on the
    // bar but stays 0 in the settings.
    const QSignalBlocker quiet(tbJPGQ);
    tbJPGQ->setValue(std::clamp<std::int32_t>(quality, kelbo::kMinJpgQuality, kelbo::kMaxJpgQuality));
}

void TfrmJPGQ::showEvent(QShowEvent *event)
{
    // Runs before the base class shows the window, so the bar and label already hold the stored
    // value when it appears.
    FormShow();
    // A dialog is centred again at every showing unless it counts as placed: this one
    // is centred at its first showing only, and then opens where it was last.
    setAttribute(Qt::WA_Moved);
    QDialog::showEvent(event);
}

void TfrmJPGQ::FormShow()
{
    if (owner_)
        SetPosition(owner_->JpgQuality());
    // The label must be set here because SetPosition blocked the signal that would have updated
    // it; it shows the bar's clamped value, not the raw stored one.
    lblQuality->setText(kelbo::QualityText(tbJPGQ->value()));
}

void TfrmJPGQ::tbJPGQChange()
{
    lblQuality->setText(kelbo::QualityText(tbJPGQ->value()));
    // Without an owner, a move changes only the label.
    if (owner_)
        owner_->SetJpgQuality(tbJPGQ->value());
}

void TfrmJPGQ::cmdOkClick()
{
    accept();
}
