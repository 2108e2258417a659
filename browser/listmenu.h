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
inline const QString kCopyPathCommand = QStringLiteral("Copy Path");
inline const QString kConvertCommand = QStringLiteral("Convert to JPEG");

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

// Gives both lists their context menus and tooltips. The commands live as long as
// `panel.owner`.
void AttachListCommands(const BrowserPanel &panel);

// Messages of the commands.
QString TrashConfirmMessage(const QString &path);
QString NoTrashMessage(const QString &path);
QString TrashNameNotTextMessage(const QString &path);
QString TrashFailedMessage(const QString &path);
QString RenameFailedMessage(const QString &path, int error);

} // namespace kelbo
