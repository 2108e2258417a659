/*
 * Gives the demo and screenshot lists their context menus, tooltips and Enter and focus handling,
 * and offers the rename, trash and open-folder commands and their message texts to every window
 * that lists files. Entries are paths relative to the game folder, joined by '/', so the game
 * folder plus the entry is the file's path. AttachListCommands makes a ListCommands object that
 * watches both lists and their viewports and builds each menu as it is requested. A command that
 * renames, trashes or converts a file then walks the game folder again for that list and selects
 * the entry that results.
 */
#include "browser/listmenu.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "base/nativefs.h"
#include "browser/conversion.h"
#include "browser/convertall.h"
#include "browser/demowindows.h"
#include "browser/filecommands.h"
#include "browser/panel.h"
#include "browser/showinfolder.h"
#include "browser/viewer.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"
#include "imaging/imagekit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QToolTip>

#include <map>

namespace kelbo {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// Everything before the last '/', without it, so callers add kSeparator again: "/demos/a.dm" gives
// "/demos".
QString FolderOf(const QString &path)
{
    return path.left(path.lastIndexOf(kSeparator));
}

// Everything after the last '/'; with no '/' the whole text, since -1 + 1 is 0.
QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

// A path as messages and the clipboard give it.
QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(DisplayFileName(path));
}

QString RenameLabel(const QString &name, const QString &extension)
{
    QString label = QStringLiteral("New name for %1").arg(DisplayFileName(name));
    if (!extension.isEmpty())
        label += QStringLiteral("\n(the extension %1 is kept)").arg(extension);
    if (DisplayFileName(name) != name)
        label += QStringLiteral("\n(\uFFFD stands for a byte that is not text; what you leave unchanged is kept)");
    return label + QLatin1Char(':');
}

void Warn(QWidget *owner, const QString &text)
{
    MessageDlg(text, MsgKind::Warning, MsgButtons::Ok, owner);
}

// The trash says only that it refused: what can be told is whether the file is still
// there and whether its folder lets it go.
RemedyAt TrashRemedy(const QString &path)
{
    // A file that is no longer there needs no probing of its folder.
    if (!native::EntryExists(FileNameBytes(path)))
        return {Remedy::FileGone, Shown(path)};
    return ProbeRemedy(0, path, FileUse::Move);
}

} // namespace

QString RenameEntry(QWidget *owner, const QString &gameFolder, const QString &entry, bool demo)
{
    // The entry starts with the separator, so joining it to the game folder needs none in between.
    const QString path = gameFolder + entry;
    const QString name = NameOf(entry);
    const QString extension = FileExtension(name);
    // Asked again after each refusal, with what was typed. The name is offered as it
    // is shown; what the user leaves of it keeps the bytes it stands for.
    const QString stem = name.chopped(extension.size());
    QString typed = DisplayFileName(stem);
    QString newName;
    while (true) {
        bool ok = false;
        typed = QInputDialog::getText(owner, QStringLiteral("Rename"), RenameLabel(name, extension),
                                      QLineEdit::Normal, typed, &ok);
        // Cancelling the box renames nothing.
        if (!ok)
            return {};
        newName = NewFileName(EditedFileName(stem, typed), extension);
        // An unchanged name is no rename, and no error either.
        if (newName == name)
            return {};
        // Each refusal warns and loops; `typed` keeps what the user wrote, so the box opens again
        // with it.
        const NameProblem problem = CheckNewName(path, newName, demo);
        if (problem == NameProblem::None)
            break;
        Warn(owner, NameProblemMessage(problem, newName));
    }
    // The name may be taken between the check and the rename; that case gets the same message as
    // the check gives, but ends without asking again.
    const int error = RenameWithoutReplacing(path, FolderOf(path) + kSeparator + newName);
    if (IsExistsError(error)) {
        Warn(owner, NameProblemMessage(NameProblem::Exists, newName));
        return {};
    }
    if (error != 0) {
        // Any other failure gives the system's text for the error number and a remedy worked out
        // from it.
        MessageDlg(RenameFailedMessage(Shown(path), error) + RemedyLine(RemedyFromErrno(error, path, FileUse::Move)),
                   MsgKind::Error, MsgButtons::Ok, owner);
        return {};
    }
    // The new entry keeps the old one's folder part, in the same relative form.
    return FolderOf(entry) + kSeparator + newName;
}

bool TrashEntry(QWidget *owner, const QString &gameFolder, const QString &entry)
{
    const QString path = gameFolder + entry;
    // Anything but Yes leaves the file in place.
    if (MessageDlg(TrashConfirmMessage(Shown(path)), MsgKind::Confirmation, MsgButtons::YesNo, owner) != MsgResult::Yes)
        return false;
    // Only Moved returns true; each refusal has its own message, and only Failed adds a remedy
    // line.
    switch (MoveToTrash(path)) {
    case TrashOutcome::Moved:
        return true;
    case TrashOutcome::NoTrash:
        Warn(owner, NoTrashMessage(Shown(path)));
        return false;
    case TrashOutcome::NameNotText:
        Warn(owner, TrashNameNotTextMessage(Shown(path)));
        return false;
    case TrashOutcome::Failed:
        MessageDlg(TrashFailedMessage(Shown(path)) + RemedyLine(TrashRemedy(path)), MsgKind::Error, MsgButtons::Ok,
                   owner);
        return false;
    }
    return false;
}

void OpenContainingFolder(QWidget *owner, const QString &gameFolder, const QString &entry)
{
    // The folder that holds the file is opened, not the file itself.
    OpenFolder(owner, FolderOf(gameFolder + entry));
}

namespace {

// Parented to the panel's owner, so Qt deletes it with that widget; it holds its own copy of the
// panel.
class ListCommands : public QObject {
public:
    explicit ListCommands(const BrowserPanel &panel) : QObject(panel.owner), panel_(panel)
    {
        for (QListWidget *list : {panel_.demos, panel_.images}) {
            // Mouse requests reach the viewport, the Menu key the list itself.
            list->installEventFilter(this);
            list->viewport()->installEventFilter(this);
        }
        // The shortcut sits on the owner, so Ctrl+F opens the demo list window wherever the focus
        // is in it.
        auto *find = new QShortcut(QKeySequence::Find, panel_.owner);
        connect(find, &QShortcut::activated, this, [this] { ShowDemoList(); });
    }

protected:
    // True consumes an event; focus-in is only noted and then passes on to the list.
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
        if (event->type() == QEvent::FocusIn && watched == list && ByKeyboard(*static_cast<QFocusEvent *>(event)))
            // Tabbed into, a list with nothing selected selects the entry it marks (its
            // first, once Qt has marked it), so that the entry shows as plainly as the list.
            QMetaObject::invokeMethod(list, [list] { SelectCurrentEntry(list); }, Qt::QueuedConnection);
        // Enter is consumed even when nothing is selected or no handler is set, so the list's own
        // Enter handling never runs.
        if (event->type() == QEvent::KeyPress && watched == list && Activates(*static_cast<QKeyEvent *>(event))) {
            // Enter plays or views the selected entry, as a double click does; with
            // nothing selected, the entry the list marks.
            SelectCurrentEntry(list);
            if (!SelectedEntry(list).isEmpty()) {
                const std::function<void()> &open = IsDemoList(list) ? panel_.playDemo : panel_.viewImage;
                if (open)
                    Dispatch(open);
            }
            return true;
        }
        // Item positions are viewport coordinates, so only the viewport's tooltip requests are
        // answered.
        if (event->type() == QEvent::ToolTip && watched == list->viewport()) {
            ShowToolTip(list, *static_cast<QHelpEvent *>(event));
            return true;
        }
        return false;
    }

private:
    // Maps a list or its viewport to the list; null for anything else, which the filter passes on.
    QListWidget *ListOf(QObject *watched) const
    {
        for (QListWidget *list : {panel_.demos, panel_.images}) {
            if (watched == list || watched == list->viewport())
                return list;
        }
        return nullptr;
    }

    bool IsDemoList(const QListWidget *list) const { return list == panel_.demos; }

    // Making the current row current again selects it; in an empty list currentRow is -1 and
    // nothing happens.
    static void SelectCurrentEntry(QListWidget *list)
    {
        if (list->selectedItems().isEmpty() && list->currentRow() >= 0)
            list->setCurrentRow(list->currentRow());
    }

    // A mouse click is left out: it selects the clicked entry itself.
    static bool ByKeyboard(const QFocusEvent &focus)
    {
        return focus.reason() == Qt::TabFocusReason || focus.reason() == Qt::BacktabFocusReason ||
               focus.reason() == Qt::ShortcutFocusReason;
    }

    // Enter on either keyboard, without Alt, Ctrl or Shift.
    static bool Activates(const QKeyEvent &key)
    {
        // The keypad flag is masked off so that the number pad's Enter counts.
        return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
               (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    // Stops at the first entry that offers conversion; an empty list gives false, which disables
    // Convert All.
    static bool ListsTga(const QListWidget *list)
    {
        for (int row = 0; row < list->count(); ++row) {
            if (OffersConversion(EntryAt(list, row)))
                return true;
        }
        return false;
    }

    // The game folder is asked for on each call, not kept.
    QString PathOf(const QString &entry) const { return panel_.gameFolder() + entry; }

    void ShowMenu(QListWidget *list, const QContextMenuEvent &request)
    {
        const QString entry = SelectedEntry(list);
        QPoint at = request.globalPos();
        // A keyboard request has no pointer position: the menu opens below the first selected
        // entry, or at the list's top left when nothing is selected.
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
        // Each action maps to its command, so the action menu.exec returns picks what runs.
        std::map<QAction *, std::function<void()>> commands;
        const bool selected = !entry.isEmpty();
        auto add = [&](const QString &text, bool enabled, std::function<void()> command) {
            QAction *action = menu.addAction(text);
            action->setEnabled(enabled);
            commands[action] = std::move(command);
        };
        if (IsDemoList(list)) {
            add(kPlayCommand, selected, panel_.playDemo);
            // The entry is captured by value when the menu opens, so the command acts on the file
            // the menu was opened for.
            add(kDetailsCommand, selected, [this, entry] { ShowDemoDetails(panel_.owner, PathOf(entry), demos_.Get(PathOf(entry))); });
        } else {
            add(kViewCommand, selected, panel_.viewImage);
            add(kConvertCommand, selected && OffersConversion(entry), [this, entry] { Convert(entry); });
        }
        menu.addSeparator();
        add(kRenameCommand, selected, [this, list, entry] { Rename(list, entry); });
        add(kTrashCommand, selected, [this, list, entry] { Trash(list, entry); });
        menu.addSeparator();
        add(kOpenFolderCommand, selected, [this, entry] { OpenContainingFolder(entry); });
        add(kShowInFolderCommand, selected, [this, entry] { ShowInFolder(panel_.owner, PathOf(entry)); });
        add(kCopyPathCommand, selected, [this, entry] { CopyPath(entry); });
        if (IsDemoList(list)) {
            menu.addSeparator();
            // Added outside `add` so that it stays enabled without a selection and shows its
            // Ctrl+F shortcut.
            QAction *demoList = menu.addAction(kDemoListCommand);
            demoList->setShortcut(QKeySequence::Find);
            commands[demoList] = [this] { ShowDemoList(); };
        } else {
            menu.addSeparator();
            // Enabled by what the list holds, not by the selection.
            add(kConvertAllCommand, ListsTga(list), [this] {
                ConvertAllScreenshots(panel_.owner, panel_.gameFolder(), panel_.images,
                                      panel_.host->JpgQuality());
            });
        }

        // A dismissed menu returns null, which is in no map; an empty handler from the panel is
        // skipped too.
        const auto chosen = commands.find(menu.exec(at));
        if (chosen != commands.end() && chosen->second)
            chosen->second();
    }

    void ShowToolTip(QListWidget *list, const QHelpEvent &help)
    {
        const QListWidgetItem *item = list->itemAt(help.pos());
        // With no entry under the pointer, a tooltip still showing is hidden.
        if (!item) {
            QToolTip::hideText();
            return;
        }
        const bool screenshot = !IsDemoList(list);
        const QString path = PathOf(EntryAt(list, list->row(item)));
        const EntryDetails details = ReadEntryDetails(path, screenshot);
        // Screenshots and demos that are gone get the general tooltip; a demo still there also
        // gets what the cache holds about it.
        const QString text = screenshot || !details.exists
                                 ? EntryToolTip(details, screenshot, QLocale::system())
                                 : DemoToolTip(details, demos_.Get(path), QLocale::system());
        // Passing the entry's rectangle lets Qt hide the tip once the pointer leaves that entry.
        QToolTip::showText(help.globalPos(), text, list->viewport(), list->visualItemRect(item));
    }

    // The demo list window: one, raised when it is open already, listing afresh.
    void ShowDemoList()
    {
        // The QPointer turns null once a closed window deletes itself, so the next call makes a
        // new window.
        if (!demoList_) {
            demoList_ = new DemoListWindow(panel_.owner, panel_.gameFolder, &demos_, [this] {
                Relist(panel_.demos, SelectedEntry(panel_.demos));
            });
            demoList_->setAttribute(Qt::WA_DeleteOnClose);
        }
        demoList_->show();
        demoList_->raise();
        demoList_->activateWindow();
        // Refreshed on every call, also when it was open already.
        demoList_->Refresh();
    }

    // Walks the game folder for the list again and selects `entry` when it is listed.
    void Relist(QListWidget *list, const QString &entry)
    {
        if (IsDemoList(list))
            RefillDemoList(panel_.gameFolder(), list);
        else
            RefillImageList(panel_.gameFolder(), list);
        // Trash passes an empty entry, since its file is gone.
        SelectRow(list, RowOfEntry(list, entry));
    }

    void Rename(QListWidget *list, const QString &entry)
    {
        const QString renamed = RenameEntry(panel_.owner, panel_.gameFolder(), entry, IsDemoList(list));
        if (!renamed.isEmpty())
            Relist(list, renamed);
    }

    void Trash(QListWidget *list, const QString &entry)
    {
        if (!TrashEntry(panel_.owner, panel_.gameFolder(), entry))
            return;
        // The previewed picture may be the file just moved, so the preview goes back to the logo's
        // picture; both widgets must be set.
        if (!IsDemoList(list) && panel_.preview && panel_.logo)
            panel_.preview->SetPicture(panel_.logo->Picture());
        Relist(list, QString());
    }

    void OpenContainingFolder(const QString &entry) { kelbo::OpenContainingFolder(panel_.owner, panel_.gameFolder(), entry); }

    void CopyPath(const QString &entry) { QGuiApplication::clipboard()->setText(Shown(PathOf(entry))); }

    // The viewer's conversion, without the viewer.
    void Convert(const QString &entry)
    {
        const QString path = PathOf(entry);
        // Loaded by the name's bytes, so a name that is not valid text still opens.
        const PackedDibPtr image(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
        if (!image) {
            MessageDlg(ImageOpenErrorMessage(DisplayFileName(path)), MsgKind::Error, MsgButtons::Ok, panel_.owner);
            return;
        }
        // Relisted only after a conversion that succeeded, with the source entry selected again.
        if (ConvertToJpeg(image.get(), ConvertedFileName(path), panel_.host->JpgQuality(), panel_.owner))
            Relist(panel_.images, entry);
    }

    BrowserPanel panel_;
    // Shared by pointer with the demo list window, and lives as long as this object.
    DemoInfoCache demos_; // what demos hold, for the tooltips and the windows
    QPointer<DemoListWindow> demoList_;
};

} // namespace

void AttachListCommands(const BrowserPanel &panel)
{
    // The pointer is not kept: the QObject parent set in the constructor owns the object.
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
    // qt_error_string gives the system's text for the error number.
    return QStringLiteral("The file could not be renamed:\n\n") + path + QStringLiteral("\n\n")
           + qt_error_string(error);
}

} // namespace kelbo
