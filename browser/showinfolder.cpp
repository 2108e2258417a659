/*
 * Opens a file's folder in the desktop's file manager with the file selected, and otherwise opens
 * the folder alone. ShowInFolder asks native::ShowItemSelected first, and calls OpenFolder only
 * when that reports false; OpenFolder builds the URL and warns through MessageDlg if the opener
 * fails.
 */
#include "browser/showinfolder.h"

#include "base/filename.h"
#include "browser/filecommands.h"
#include "dialogs/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace kelbo {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

} // namespace

QUrl FileUrl(const QString &path)
{
    return QUrl::fromEncoded("file://" + FileNameBytes(path).toPercentEncoding("/"));
}

QString FolderOpenFailedMessage(const QString &folder)
{
    QString reason = FolderOpenProblem(folder);
    // An empty answer means the folder itself looks fine, so the reason given is that no program
    // showed it.
    if (reason.isEmpty())
        reason = NoFolderViewerReason();
    return QStringLiteral("The folder cannot be opened:\n\n") + QDir::toNativeSeparators(DisplayFileName(folder)) +
           QLatin1Char('\n') + reason;
}

void OpenFolder(QWidget *owner, const QString &folder, const FolderOpener &openFolder)
{
    const QUrl url = FileUrl(folder);
    const bool opened = openFolder ? openFolder(url) : QDesktopServices::openUrl(url);
    if (!opened)
        MessageDlg(FolderOpenFailedMessage(folder), MsgKind::Warning, MsgButtons::Ok, owner);
}

void ShowInFolder(QWidget *owner, const QString &path, FolderOpener openFolder)
{
    // Keeps the text before the last '/', so "/games/shot.tga" gives "/games"; a path with no '/'
    // stays whole, since left(-1) returns everything.
    const QString folder = path.left(path.lastIndexOf(kSeparator));
    // QPointer turns into null if the owner is destroyed before the file manager answers, so the
    // warning then has no owner instead of a dangling one.
    native::ShowItemSelected(path, [owner = QPointer<QWidget>(owner), folder, openFolder](bool shown) {
        if (!shown)
            OpenFolder(owner, folder, openFolder);
    });
}

} // namespace kelbo
