#include "preload/preloader.h"

#include "imaging/screenimage.h"

#include <algorithm>
#include <utility>

namespace kelbo {

ReadyPicture MakeReady(const QByteArray &path, const FittedSize &fitted)
{
    ReadyPicture ready;
    ready.path = path;
    // Taken first: a change while the file is read makes the stamp differ afterwards.
    ready.stamp = ReadFileStamp(path);
    ready.image.reset(LoadImageFile(path.constData(), kLoadInMemory));
    ready.picture = PackedDibToImage(ready.image.get());
    if (ready.Shows() && fitted) {
        const QSize shown = fitted(ready.picture.size());
        if (!shown.isEmpty() && shown != ready.picture.size())
            ready.fitted = ready.picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return ready;
}

Preloader::~Preloader()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void Preloader::Want(const QList<QByteArray> &paths, FittedSize fitted)
{
    std::vector<ReadyPicture> dropped;
    {
        const std::lock_guard lock(mutex_);
        wanted_ = paths.mid(0, kMaxHeld);
        fitted_ = std::move(fitted);
        for (auto it = held_.begin(); it != held_.end();) {
            if (wanted_.contains(it->path)) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = held_.erase(it);
            }
        }
        if (!worker_.joinable())
            worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

void Preloader::Offer(ReadyPicture picture)
{
    const std::lock_guard lock(mutex_);
    const int atOnce = static_cast<int>(held_.size()) + (underWay_ ? 1 : 0);
    if (!wanted_.contains(picture.path) || Holds(picture.path) || underWay_ == picture.path || atOnce >= kMaxHeld)
        return; // dropped on the way out, after the lock
    held_.push_back(std::move(picture));
    CountAtOnce();
}

std::optional<ReadyPicture> Preloader::Take(const QByteArray &path)
{
    std::optional<ReadyPicture> taken;
    {
        std::unique_lock lock(mutex_);
        wanted_.removeAll(path);
        if (underWay_ == path) {
            awaited_ = path;
            ended_.wait(lock, [&] { return underWay_ != path; });
            awaited_.clear();
        }
        const auto it = std::find_if(held_.begin(), held_.end(), [&](const ReadyPicture &p) { return p.path == path; });
        if (it == held_.end())
            return std::nullopt;
        taken = std::move(*it);
        held_.erase(it);
    }
    // A file rewritten since (a screenshot the game was still writing, one edited
    // meanwhile) is loaded again by the caller.
    if (!taken->Shows() || ReadFileStamp(path) != taken->stamp)
        return std::nullopt;
    return taken;
}

void Preloader::Cancel()
{
    std::vector<ReadyPicture> dropped;
    const std::lock_guard lock(mutex_);
    wanted_.clear();
    fitted_ = {};
    dropped = std::move(held_);
    held_.clear();
}

bool Preloader::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [&] { return stopping_ || (!underWay_ && !NextToLoad()); });
}

QList<QByteArray> Preloader::Held() const
{
    const std::lock_guard lock(mutex_);
    QList<QByteArray> paths;
    for (const ReadyPicture &p : held_)
        paths.append(p.path);
    return paths;
}

int Preloader::Loads() const
{
    const std::lock_guard lock(mutex_);
    return loads_;
}

int Preloader::MostAtOnce() const
{
    const std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

std::optional<QByteArray> Preloader::NextToLoad() const
{
    for (const QByteArray &path : wanted_)
        if (!Holds(path) && underWay_ != path)
            return path;
    return std::nullopt;
}

bool Preloader::Holds(const QByteArray &path) const
{
    return std::any_of(held_.begin(), held_.end(), [&](const ReadyPicture &p) { return p.path == path; });
}

void Preloader::CountAtOnce()
{
    mostAtOnce_ = std::max(mostAtOnce_, static_cast<int>(held_.size()) + (underWay_ ? 1 : 0));
}

void Preloader::Run()
{
    // A JPEG warning is the user's to answer, in a box on the window's thread: here the
    // load gives up, and a step to that file loads it there, as without preloading.
    SetJpegWarningHandler([](const char *) { return JpegWarningAnswer::Cancel; });
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || NextToLoad(); });
        if (stopping_)
            return;
        const QByteArray path = *NextToLoad();
        const FittedSize fitted = fitted_;
        underWay_ = path;
        ++loads_;
        CountAtOnce();
        lock.unlock();

        std::optional<ReadyPicture> ready;
        try {
            ready = MakeReady(path, fitted);
        } catch (...) {
            // Out of memory on the way: nothing ready, so a step loads it itself and
            // reports what it meets.
            ready.emplace();
            ready->path = path;
        }

        lock.lock();
        underWay_.reset();
        if (!stopping_ && (wanted_.contains(path) || awaited_ == path) && !Holds(path))
            held_.push_back(std::move(*ready));
        ended_.notify_all();
        // A picture nobody wants any more (what is left of one kept is empty) is released
        // outside the lock.
        lock.unlock();
        ready.reset();
        lock.lock();
    }
}

} // namespace kelbo
