/*
 * Asks the user to confirm a game folder from a list of candidates. OfferGameFolder returns empty
 * for no candidates, uses MessageDlg's Confirm box for one, and builds its own Confirm-style
 * dialog in ChooseFromList for several. Either way the answer is the candidate string exactly as
 * passed in, or an empty string.
 */
#include "dialogs/gameoffer.h"

#include "dialogs/messages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kelbo {

namespace {

QString ChooseFromList(const QStringList &folders, QWidget *parent)
{
    QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QStringLiteral("Confirm"));

    auto *sign = new QLabel(&dialog);
    // The sign takes the style's message-box icon size, matching the question sign MessageDlg
    // shows.
    const int signSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    sign->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &dialog)
                        .pixmap(signSize, signSize));
    sign->setAlignment(Qt::AlignTop);
    auto *question = new QLabel(QStringLiteral("Use one of these folders as the game folder?"), &dialog);

    auto *list = new QListWidget(&dialog);
    // Entries show native separators, but the answer is taken from `folders` by row, so the caller
    // gets the string it passed.
    for (const QString &folder : folders)
        list->addItem(QDir::toNativeSeparators(folder));
    // The first folder is preselected, so Yes without a click returns it.
    list->setCurrentRow(0);
    // Wide enough for the widest entry plus both frame edges and 24 pixels more.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *yes = buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::YesRole);
    buttons->addButton(QStringLiteral("&No"), QDialogButtonBox::NoRole);
    // Enter presses Yes.
    yes->setDefault(true);
    // Yes accepts, No rejects (as Escape and closing do), a double click takes the folder.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating an item makes it current before accepting, so the activated folder is the one
    // returned.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(question);
    text->addWidget(list);
    auto *row = new QHBoxLayout;
    row->addWidget(sign);
    row->addLayout(text, 1);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);

    // With no current item even Yes yields an empty answer.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return {};
    return folders.at(list->currentRow());
}

} // namespace

QString OfferGameFolder(const QStringList &folders, QWidget *parent)
{
    if (folders.isEmpty())
        return {};
    // Exactly one folder remains here.
    if (folders.size() > 1)
        return ChooseFromList(folders, parent);
    const QString &folder = folders.front();
    const QString question =
        QStringLiteral("Use %1 as the game folder?").arg(QDir::toNativeSeparators(folder));
    // The folder is returned unconverted, not in the native-separator form shown.
    return MessageDlg(question, MsgKind::Confirmation, MsgButtons::YesNo, parent) == MsgResult::Yes
               ? folder
               : QString();
}

} // namespace kelbo
