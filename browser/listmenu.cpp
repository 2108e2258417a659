#include "browser/listmenu.h"

#include "browser/convertall.h"
#include "browser/filecommands.h"
#include "browser/panel.h"
#include "browser/scan.h"
#include "browser/viewer.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"
#include "imaging/imagekit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QToolTip>
#include <QUrl>

#include <map>

namespace kelbo {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

QString FolderOf(const QString &path)
{
    return path.left(path.lastIndexOf(kSeparator));
}

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

// A path as messages and the clipboard give it.
QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(DisplayFileName(path));
}

// A file URL that names the folder byte for byte, also where its name is not UTF-8.
QUrl FolderUrl(const QString &folder)
{
    return QUrl::fromEncoded("file://" + FileNameBytes(folder).toPercentEncoding("/"));
}

QString RenameLabel(const QString &name, const QString &extension)
{
    QString label = QStringLiteral("New name for %1").arg(DisplayFileName(name));
    if (!extension.isEmpty())
        label += QStringLiteral("\n(the extension %1 is kept)").arg(extension);
    return label + QLatin1Char(':');
}

class ListCommands : public QObject {
public:
    explicit ListCommands(const BrowserPanel &panel) : QObject(panel.owner), panel_(panel)
    {
        for (QListWidget *list : {panel_.demos, panel_.images}) {
            // Mouse requests reach the viewport, the Menu key the list itself.
            list->installEventFilter(this);
            list->viewport()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QListWidget *list = ListOf(watched);
        if (!list)
            return false;
        if (event->type() == QEvent::ContextMenu) {
            auto *request = static_cast<QContextMenuEvent *>(event);
            Dispatch([this, list, request] { ShowMenu(list, *request); });
            return true;
        }
        if (event->type() == QEvent::ToolTip && watched == list->viewport()) {
            ShowToolTip(list, *static_cast<QHelpEvent *>(event));
            return true;
        }
        return false;
    }

private:
    QListWidget *ListOf(QObject *watched) const
    {
        for (QListWidget *list : {panel_.demos, panel_.images}) {
            if (watched == list || watched == list->viewport())
                return list;
        }
        return nullptr;
    }

    bool IsDemoList(const QListWidget *list) const { return list == panel_.demos; }

    static bool ListsTga(const QListWidget *list)
    {
        for (int row = 0; row < list->count(); ++row) {
            if (OffersConversion(EntryAt(list, row)))
                return true;
        }
        return false;
    }

    QString PathOf(const QString &entry) const { return panel_.gameFolder() + entry; }

    void ShowMenu(QListWidget *list, const QContextMenuEvent &request)
    {
        const QString entry = SelectedEntry(list);
        QPoint at = request.globalPos();
        if (request.reason() == QContextMenuEvent::Mouse) {
            // The right press has selected the entry under the pointer: its preview
            // follows, as after a click.
            if (!IsDemoList(list) && !entry.isEmpty() && panel_.previewImage)
                panel_.previewImage();
        } else {
            const QList<QListWidgetItem *> selected = list->selectedItems();
            at = selected.isEmpty()
                     ? list->mapToGlobal(QPoint(0, 0))
                     : list->viewport()->mapToGlobal(list->visualItemRect(selected.first()).bottomLeft());
        }

        QMenu menu(list);
        std::map<QAction *, std::function<void()>> commands;
        const bool selected = !entry.isEmpty();
        auto add = [&](const QString &text, bool enabled, std::function<void()> command) {
            QAction *action = menu.addAction(text);
            action->setEnabled(enabled);
            commands[action] = std::move(command);
        };
        if (IsDemoList(list)) {
            add(kPlayCommand, selected, panel_.playDemo);
        } else {
            add(kViewCommand, selected, panel_.viewImage);
            add(kConvertCommand, selected && OffersConversion(entry), [this, entry] { Convert(entry); });
        }
        menu.addSeparator();
        add(kRenameCommand, selected, [this, list, entry] { Rename(list, entry); });
        add(kTrashCommand, selected, [this, list, entry] { Trash(list, entry); });
        menu.addSeparator();
        add(kOpenFolderCommand, selected, [this, entry] { OpenContainingFolder(entry); });
        add(kCopyPathCommand, selected, [this, entry] { CopyPath(entry); });
        if (!IsDemoList(list)) {
            menu.addSeparator();
            add(kConvertAllCommand, ListsTga(list), [this] {
                ConvertAllScreenshots(panel_.owner, panel_.gameFolder(), panel_.images,
                                      panel_.host->jpgQuality());
            });
        }

        const auto chosen = commands.find(menu.exec(at));
        if (chosen != commands.end() && chosen->second)
            chosen->second();
    }

    void ShowToolTip(QListWidget *list, const QHelpEvent &help)
    {
        const QListWidgetItem *item = list->itemAt(help.pos());
        if (!item) {
            QToolTip::hideText();
            return;
        }
        const bool screenshot = !IsDemoList(list);
        const EntryDetails details = ReadEntryDetails(PathOf(EntryAt(list, list->row(item))), screenshot);
        QToolTip::showText(help.globalPos(), EntryToolTip(details, screenshot, QLocale::system()),
                           list->viewport(), list->visualItemRect(item));
    }

    // Walks the game folder for the list again and selects `entry` when it is listed.
    void Relist(QListWidget *list, const QString &entry)
    {
        if (IsDemoList(list))
            RefillDemoList(panel_.gameFolder(), list);
        else
            RefillImageList(panel_.gameFolder(), list);
        SelectRow(list, RowOfEntry(list, entry));
    }

    void Warn(const QString &text) { MessageDlg(text, MsgKind::Warning, MsgButtons::Ok, panel_.owner); }

    void Rename(QListWidget *list, const QString &entry)
    {
        const QString path = PathOf(entry);
        const QString name = NameOf(entry);
        const QString extension = FileExtension(name);
        const bool demo = IsDemoList(list);
        // Asked again after each refusal, with what was typed.
        QString typed = DisplayFileName(name.chopped(extension.size()));
        QString newName;
        while (true) {
            bool ok = false;
            typed = QInputDialog::getText(panel_.owner, QStringLiteral("Rename"), RenameLabel(name, extension),
                                          QLineEdit::Normal, typed, &ok);
            if (!ok)
                return;
            newName = NewFileName(typed, extension);
            if (newName == name)
                return;
            const NameProblem problem = CheckNewName(path, newName, demo);
            if (problem == NameProblem::None)
                break;
            Warn(NameProblemMessage(problem, newName));
        }
        const int error = RenameWithoutReplacing(path, FolderOf(path) + kSeparator + newName);
        if (IsExistsError(error)) {
            Warn(NameProblemMessage(NameProblem::Exists, newName));
            return;
        }
        if (error != 0) {
            MessageDlg(RenameFailedMessage(Shown(path), error), MsgKind::Error, MsgButtons::Ok, panel_.owner);
            return;
        }
        Relist(list, FolderOf(entry) + kSeparator + newName);
    }

    void Trash(QListWidget *list, const QString &entry)
    {
        const QString path = PathOf(entry);
        if (MessageDlg(TrashConfirmMessage(Shown(path)), MsgKind::Confirmation, MsgButtons::YesNo, panel_.owner)
            != MsgResult::Yes)
            return;
        switch (MoveToTrash(path)) {
        case TrashOutcome::Moved:
            break;
        case TrashOutcome::NoTrash:
            Warn(NoTrashMessage(Shown(path)));
            return;
        case TrashOutcome::NameNotText:
            Warn(TrashNameNotTextMessage(Shown(path)));
            return;
        case TrashOutcome::Failed:
            MessageDlg(TrashFailedMessage(Shown(path)), MsgKind::Error, MsgButtons::Ok, panel_.owner);
            return;
        }
        if (!IsDemoList(list) && panel_.preview && panel_.logo)
            panel_.preview->setPicture(panel_.logo->picture());
        Relist(list, QString());
    }

    void OpenContainingFolder(const QString &entry)
    {
        const QString folder = FolderOf(PathOf(entry));
        if (!QDesktopServices::openUrl(FolderUrl(folder)))
            Warn(QStringLiteral("The folder cannot be opened:\n\n") + Shown(folder));
    }

    void CopyPath(const QString &entry) { QGuiApplication::clipboard()->setText(Shown(PathOf(entry))); }

    // The viewer's conversion, without the viewer.
    void Convert(const QString &entry)
    {
        const QString path = PathOf(entry);
        const PackedDibPtr image(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
        if (!image) {
            MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, panel_.owner);
            return;
        }
        if (ConvertToJpeg(image.get(), ConvertedFileName(path), panel_.host->jpgQuality(), panel_.owner))
            Relist(panel_.images, entry);
    }

    BrowserPanel panel_;
};

} // namespace

void AttachListCommands(const BrowserPanel &panel)
{
    new ListCommands(panel);
}

QString TrashConfirmMessage(const QString &path)
{
    return QStringLiteral("Move this file to the trash?\n\n") + path;
}

QString NoTrashMessage(const QString &path)
{
    return QStringLiteral("There is no trash for this file, so it was not moved and nothing was deleted:\n\n")
           + path;
}

QString TrashNameNotTextMessage(const QString &path)
{
    return QStringLiteral("This file cannot be moved to the trash, because its name is not valid text. "
                          "Rename it first:\n\n")
           + path;
}

QString TrashFailedMessage(const QString &path)
{
    return QStringLiteral("The file could not be moved to the trash, and nothing was deleted:\n\n") + path;
}

QString RenameFailedMessage(const QString &path, int error)
{
    return QStringLiteral("The file could not be renamed:\n\n") + path + QStringLiteral("\n\n")
           + qt_error_string(error);
}

} // namespace kelbo
