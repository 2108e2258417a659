#pragma once
// Keeps the browser panel's lists current while it is open: a demo the game records or a
// screenshot it takes shows up, and a file removed goes, without closing and opening the
// panel. The folders the last walk read are watched; a change in one of them, the main
// window's activation or F5 walks the game folder again, in the background, and the lists
// take the result keeping their selection and what they show.

#include "base/failure.h"
#include "browser/scan.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <thread>

class QFileSystemWatcher;
class QListWidget;

namespace kelbo {

// A burst of changes (a folder of screenshots copied in, a demo growing where the
// system reports every write) is walked once, this long after its first change; a
// walk takes milliseconds, so a new file shows well within two seconds.
constexpr int kListRefreshDelayMs = 500;
// Each watched folder costs the system a watch of a limited supply: past this many the
// deeper folders are left to F5 and the window's activation.
constexpr int kMaxWatchedFolders = 1000;

class ListRefresher : public QObject {
public:
    struct Lists {
        QListWidget *demos = nullptr;
        QListWidget *images = nullptr;
        std::function<QString()> gameFolder;
        // The selected screenshot is gone from the list, so its preview must go too.
        std::function<void()> selectedShotGone;
        // A walk asked for by the user (F5) failed: the file system's message, the folder
        // and what to do.
        std::function<void(const FailureReport &)> failed;
    };

    explicit ListRefresher(Lists lists, QObject *parent = nullptr);
    ~ListRefresher() override;

    // The lists were just filled by a walk that read `folders` (relative, as
    // GameFolderFiles gives them): watch those and keep the lists current.
    void Start(const QStringList &folders);
    // The panel closed: nothing is watched or walked any more, and a walk under way is
    // disregarded.
    void Stop();
    bool Running() const { return running_; }

    // Walks again at once. `userAsked` (F5) reports a failed walk through `failed`;
    // otherwise a failure leaves the lists as they are, without a word.
    void Refresh(bool userAsked);

    // What is watched, as full paths, and how many walks ended: for the tests.
    QStringList WatchedFolders() const;
    int Walks() const { return walks_; }

private:
    void FolderChanged();
    void Walk();
    void Walked(int generation, const GameFolderFiles &found, const FailureReport &failure);
    void Watch(const QStringList &folders);
    void JoinWalker();

    Lists lists_;
    QFileSystemWatcher *watcher_;
    QTimer delay_;
    std::thread walker_;
    bool running_ = false;
    bool walking_ = false;
    bool again_ = false;       // asked for while a walk was under way
    bool reportAgain_ = false; // and by the user
    bool reportThis_ = false;  // the walk under way was asked for by the user
    int generation_ = 0;       // bumped by Start and Stop: older walks are disregarded
    int walks_ = 0;
    // What the lists held when the walk under way began: a list filled anew meanwhile
    // (a rename, a conversion) must not take an older walk's result.
    QStringList demosAtWalk_;
    QStringList imagesAtWalk_;
};

} // namespace kelbo
