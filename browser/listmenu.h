#pragma once
// The file commands of the demo and screenshot lists: a context menu on each (right
// click, or the Menu key) and a tooltip on each entry.

#include <QObject>
#include <QString>
#include <functional>

class QContextMenuEvent;
class QListWidget;
class QWidget;

namespace kelbo {

class BrowserHost;
class TImage;

// The texts of the menu entries.
inline const QString kPlayCommand = QStringLiteral("Play");
inline const QString kViewCommand = QStringLiteral("View");
inline const QString kRenameCommand = QStringLiteral("Rename\u2026");
inline const QString kTrashCommand = QStringLiteral("Move to Trash\u2026");
inline const QString kOpenFolderCommand = QStringLiteral("Open Containing Folder");
inline const QString kShowInFolderCommand = QStringLiteral("Show in Folder");
inline const QString kCopyPathCommand = QStringLiteral("Copy Path");
inline const QString kConvertCommand = QStringLiteral("Convert to JPEG");
inline const QString kDetailsCommand = QStringLiteral("Details\u2026");
inline const QString kDemoListCommand = QStringLiteral("Demo List\u2026");

// What the commands work on: the panel's controls and the main window's handlers.
struct BrowserPanel {
    QWidget *owner = nullptr; // parents the boxes and owns the commands
    QListWidget *demos = nullptr;
    QListWidget *images = nullptr;
    TImage *preview = nullptr;
    TImage *logo = nullptr; // the preview's neutral picture
    BrowserHost *host = nullptr;
    std::function<QString()> gameFolder;
    std::function<void()> playDemo;     // the demo list's double click
    std::function<void()> viewImage;    // the screenshot list's double click
    std::function<void()> previewImage; // the screenshot list's click
};

// Gives both lists their context menus and tooltips, and the owner the key that opens
// the demo list window (Ctrl+F). The commands live as long as `panel.owner`.
void AttachListCommands(const BrowserPanel &panel);

// The file commands on one entry, as the lists give them, for every window that lists
// files. Messages are owned by `owner`.
// Asks for a new name and renames; returns the new entry, or an empty text when
// nothing was renamed.
QString RenameEntry(QWidget *owner, const QString &gameFolder, const QString &entry, bool demo);
// Asks, then moves the file to the trash; true when it was moved.
bool TrashEntry(QWidget *owner, const QString &gameFolder, const QString &entry);
void OpenContainingFolder(QWidget *owner, const QString &gameFolder, const QString &entry);

// Messages of the commands.
QString TrashConfirmMessage(const QString &path);
QString NoTrashMessage(const QString &path);
QString TrashNameNotTextMessage(const QString &path);
QString TrashFailedMessage(const QString &path);
QString RenameFailedMessage(const QString &path, int error);

} // namespace kelbo
