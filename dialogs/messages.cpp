#include "dialogs/messages.h"

#include "base/ioerror.h"
#include "dialogs/widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace kelbo {

namespace {

struct KindLook {
    const char *caption;
    QMessageBox::Icon icon;
};

KindLook LookOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning: return {"Warning", QMessageBox::Warning};
    case MsgKind::Error: return {"Error", QMessageBox::Critical};
    case MsgKind::Information: return {"Information", QMessageBox::Information};
    case MsgKind::Confirmation: return {"Confirm", QMessageBox::Question};
    }
    return {"Information", QMessageBox::Information};
}

// Our own button texts, so they read the same whatever translation Qt has loaded.
constexpr const char *kOkText = "OK";
constexpr const char *kYesText = "&Yes";
constexpr const char *kNoText = "&No";

} // namespace

void WidenForCaption(QMessageBox &box)
{
    // A box sizes itself at its showing, to its text and to a caption with a little
    // room that a window manager's icon and buttons overrun ("Kelb… rder"). A spacer
    // across the top row, no higher than nothing, holds the layout open instead.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = CaptionRoom(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0, 1,
                  std::max(1, grid->columnCount()));
}

MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons, QWidget *parent)
{
    const KindLook look = LookOf(kind);
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(look.caption));
    box.setIcon(look.icon);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);

    QPushButton *ok = nullptr;
    QPushButton *yes = nullptr;
    QPushButton *no = nullptr;
    if (buttons == MsgButtons::Ok) {
        ok = box.addButton(QString::fromLatin1(kOkText), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    } else {
        yes = box.addButton(QString::fromLatin1(kYesText), QMessageBox::YesRole);
        no = box.addButton(QString::fromLatin1(kNoText), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
    }
    WidenForCaption(box);
    box.exec();

    // A box closed by the window manager counts as its Escape answer.
    const QAbstractButton *pressed = box.clickedButton();
    if (yes && pressed == yes)
        return MsgResult::Yes;
    if (no)
        return MsgResult::No;
    return MsgResult::Ok;
}

void ShowErrorBox(const QString &message)
{
    ShowErrorBox(FailureReport{message, {}, {}});
}

void ShowErrorBox(const FailureReport &failure)
{
    // Parented to the window in front, so the box is not hidden behind a dialog
    // that stays on top.
    QWidget *front = QApplication::activeModalWidget();
    QMessageBox box(front ? front : QApplication::activeWindow());
    box.setWindowTitle(QString::fromLatin1(kApplicationTitle));
    box.setIcon(QMessageBox::Critical);
    box.setText(FailureText(failure));
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QString::fromLatin1(kOkText), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    WidenForCaption(box);
    box.exec();
}

} // namespace kelbo
