#pragma once
// Show in Folder: the desktop's file manager opens the file's folder with the file
// selected. Where the desktop cannot be asked for that, or refuses, the folder itself is
// opened as the desktop opens folders.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace kelbo {

// The file URL of `path`, naming it byte for byte, also where its name is not UTF-8.
QUrl FileUrl(const QString &path);

// Opens a folder, given as a file URL; false when it could not. QDesktopServices by
// default; the tests catch the call here.
using FolderOpener = std::function<bool(const QUrl &folder)>;

// Opens `folder` through `openFolder` (QDesktopServices when empty), and warns in a box
// owned by `owner` when that fails.
void OpenFolder(QWidget *owner, const QString &folder, const FolderOpener &openFolder = {});

// Asks the file manager to show `path` selected; falls back to OpenFolder on the file's
// folder. The file manager answers later, so the fallback may come after this returns;
// `owner` may be gone by then, and the box then has none.
void ShowInFolder(QWidget *owner, const QString &path, FolderOpener openFolder = {});

// The warning when `folder` could not be opened: the folder, then why, from what the
// folder is now (gone, a file, not to be entered) or else that no program showed it.
QString FolderOpenFailedMessage(const QString &folder);

namespace native {

// Asks this desktop's file manager to show `path` selected, one source file per platform
// (showinfolder_posix.cpp: the freedesktop FileManager1 interface on the session bus,
// which is reached only now; showinfolder_win.cpp: Explorer). `done` runs once, now or
// later on this thread, with whether the file manager took the request.
void ShowItemSelected(const QString &path, std::function<void(bool shown)> done);

} // namespace native

} // namespace kelbo
