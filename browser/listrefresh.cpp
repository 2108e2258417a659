#include "browser/listrefresh.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "browser/panel.h"

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QSet>

#include <algorithm>

namespace kelbo {

ListRefresher::ListRefresher(Lists lists, QObject *parent)
    : QObject(parent), lists_(std::move(lists)), watcher_(new QFileSystemWatcher(this))
{
    delay_.setSingleShot(true);
    delay_.setInterval(kListRefreshDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] { Walk(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { FolderChanged(); });
}

ListRefresher::~ListRefresher()
{
    ++generation_;
    JoinWalker();
}

void ListRefresher::JoinWalker()
{
    if (walker_.joinable())
        walker_.join();
}

void ListRefresher::Start(const QStringList &folders)
{
    ++generation_;
    running_ = true;
    again_ = reportAgain_ = false;
    delay_.stop();
    Watch(folders);
}

void ListRefresher::Stop()
{
    ++generation_;
    running_ = false;
    again_ = reportAgain_ = false;
    delay_.stop();
    if (const QStringList watched = watcher_->directories(); !watched.isEmpty())
        watcher_->removePaths(watched);
}

QStringList ListRefresher::WatchedFolders() const
{
    return watcher_->directories();
}

void ListRefresher::Refresh(bool userAsked)
{
    if (!running_)
        return;
    if (walking_) {
        again_ = true;
        reportAgain_ = reportAgain_ || userAsked;
        return;
    }
    reportThis_ = userAsked;
    delay_.stop();
    Walk();
}

void ListRefresher::FolderChanged()
{
    // Not restarted by the changes that follow: a file written on for minutes must not
    // put the walk off for as long.
    if (running_ && !delay_.isActive())
        delay_.start();
}

void ListRefresher::Walk()
{
    if (!running_)
        return;
    if (walking_) {
        again_ = true;
        return;
    }
    JoinWalker(); // ended already: its result has arrived
    walking_ = true;
    demosAtWalk_ = ListedEntries(lists_.demos);
    imagesAtWalk_ = ListedEntries(lists_.images);
    const int generation = generation_;
    walker_ = std::thread([this, generation, folder = lists_.gameFolder()] {
        GameFolderFiles found;
        FailureReport failure;
        try {
            EnterGameFolder(folder);
            ScanGameFolder(folder, found);
        } catch (const EInOutError &error) {
            failure = error.Report();
        }
        QMetaObject::invokeMethod(
            this, [this, generation, found = std::move(found), failure] { Walked(generation, found, failure); },
            Qt::QueuedConnection);
    });
}

void ListRefresher::Walked(int generation, const GameFolderFiles &found, const FailureReport &failure)
{
    walking_ = false;
    ++walks_;
    const bool report = reportThis_;
    reportThis_ = false;
    const bool current = generation == generation_ && running_;
    const bool filledMeanwhile =
        ListedEntries(lists_.demos) != demosAtWalk_ || ListedEntries(lists_.images) != imagesAtWalk_;
    if (current && failure.message.isEmpty()) {
        if (filledMeanwhile) {
            // Walked again, so the result is not older than the lists.
            if (!delay_.isActive())
                delay_.start();
        } else {
            ReplaceEntries(lists_.demos, found.demos);
            if (!ReplaceEntries(lists_.images, found.images) && lists_.selectedShotGone)
                lists_.selectedShotGone();
            Watch(found.folders);
        }
    }
    if (again_ && running_) {
        again_ = false;
        reportThis_ = reportAgain_;
        reportAgain_ = false;
        Walk();
    }
    // Last: the box runs its own event loop.
    if (current && !failure.message.isEmpty() && report && lists_.failed)
        lists_.failed(failure);
}

void ListRefresher::Watch(const QStringList &folders)
{
    // The shallow folders first: the game's own demos and screenshots folders lie one or
    // two levels down, in baseEF and in each mod's folder.
    QStringList byDepth;
    for (const QString &folder : folders) {
        // A name that is not valid text cannot be handed to the watcher; F5 and the
        // window's activation still find what is put there.
        if (DisplayFileName(folder) == folder)
            byDepth.append(folder);
    }
    const auto depth = [](const QString &folder) {
        return folder.count(QLatin1Char('/')) + folder.count(QLatin1Char('\\'));
    };
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&depth](const QString &a, const QString &b) { return depth(a) < depth(b); });
    if (byDepth.size() > kMaxWatchedFolders)
        byDepth.resize(kMaxWatchedFolders);

    const QString root = lists_.gameFolder();
    QSet<QString> wanted;
    for (const QString &folder : std::as_const(byDepth))
        wanted.insert(folder.isEmpty() ? root : root + folder);
    QStringList gone;
    QSet<QString> watched;
    for (const QString &path : watcher_->directories()) {
        if (wanted.contains(path))
            watched.insert(path);
        else
            gone.append(path);
    }
    if (!gone.isEmpty())
        watcher_->removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added.append(path);
    }
    // Folders the system refuses to watch are left to F5 and the activation.
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

} // namespace kelbo
