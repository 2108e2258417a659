#pragma once
// The screenshots beside the one on display, made ready for the screen in the
// background: loaded on a thread of their own (the image kit keeps one state per
// thread), made into the screen's picture and, where the viewer shows them scaled down,
// scaled, so that a step to either shows it at once. No widgets here: the viewer says
// which files it wants and how it fits a picture, and takes what is ready.

#include "imaging/imagekit.h"
#include "preload/filestamp.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelbo {

// The size at which the viewer shows a picture of the given size when it fits it to its
// room (that same size when it fits at 1:1). Runs on the preloading thread: it may only
// compute from what it holds.
using FittedSize = std::function<QSize(QSize picture)>;

// A screenshot loaded and made ready for the screen.
struct ReadyPicture {
    QByteArray path;    // the file's name, every byte kept
    FileStamp stamp;    // of the file just before it was read
    PackedDibPtr image; // as the kit loaded it; null when it could not
    QImage picture;     // at 1:1; null when it cannot be shown
    QImage fitted;      // scaled down as the viewer shows it fitted; null when that is 1:1

    bool Shows() const { return !picture.isNull(); }
};

// Loads `path` with the calling thread's kit and makes it ready; `fitted` may be empty
// (no scaled picture then).
ReadyPicture MakeReady(const QByteArray &path, const FittedSize &fitted);

class Preloader {
public:
    // Pictures held and under way at most: the two neighbours of the one on display,
    // which the viewer holds, so that three pictures are in memory at most.
    static constexpr int kMaxHeld = 2;

    Preloader() = default;
    // Stops after the load at hand and waits for it.
    ~Preloader();
    Preloader(const Preloader &) = delete;
    Preloader &operator=(const Preloader &) = delete;

    // The files to have ready, the most wanted first (the first kMaxHeld of them), and
    // the viewer's fitting as it stands. What is held of other files is dropped at once;
    // a load under way for another file is dropped when it ends.
    void Want(const QList<QByteArray> &paths, FittedSize fitted);
    // A picture the caller is done with (the one on display before a step): kept when
    // its file is wanted and there is room, else dropped.
    void Offer(ReadyPicture picture);
    // The ready picture of `path`, waiting for it when its load is under way. Nothing
    // when there is none, when it cannot be shown (the caller's own load then reports
    // why), or when the file has changed since it was read (the caller loads it again).
    // Either way the preloader keeps nothing of that file afterwards.
    std::optional<ReadyPicture> Take(const QByteArray &path);
    // The viewer has closed: everything held is dropped, a load under way is dropped
    // when it ends, and nothing more is loaded until the next Want.
    void Cancel();

    // Waits until nothing is under way or left to load; false on the timeout. For tests
    // and benchmarks.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    // The files held ready, not those under way.
    QList<QByteArray> Held() const;
    // Loads begun so far.
    int Loads() const;
    // The most pictures held and under way at one time so far.
    int MostAtOnce() const;

private:
    void Run();
    // The next wanted file that is neither held nor under way; the lock is held.
    std::optional<QByteArray> NextToLoad() const;
    bool Holds(const QByteArray &path) const;
    void CountAtOnce();

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // something to load, or stop
    std::condition_variable ended_; // a load has ended
    QList<QByteArray> wanted_;
    FittedSize fitted_;
    std::vector<ReadyPicture> held_;
    std::optional<QByteArray> underWay_;
    QByteArray awaited_; // a Take waits for it: kept when it ends, wanted or not
    int loads_ = 0;
    int mostAtOnce_ = 0;
    bool stopping_ = false;
    std::thread worker_; // started by the first Want
};

} // namespace kelbo
