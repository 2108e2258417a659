// The panel's Convert All on 40 full-HD TGA screenshots, as the user waits for it: the
// batch from the files on disk to the JPEGs in place (each flushed to the disk and
// renamed). In every iteration the same batch runs on one thread and then on one thread
// per core, timed the same way; the JPEGs of a run are removed before the next one,
// outside the timing. The iteration's time is the batch on every core; the counters
// give one thread's time ("one_thread_ms") and the ratio of the two ("x_one_thread").

#include "bench/screenshots.h"
#include "browser/convertall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int kScreenshots = 40;
constexpr std::int32_t kQuality = 80;

struct Shots {
    QTemporaryDir Dir;
    QList<kelbo::BatchFile> Files;

    Shots()
    {
        const std::string tga = kelbo::bench::ScreenshotTga();
        for (int i = 0; i < kScreenshots; ++i) {
            const QString name = Dir.filePath(QStringLiteral("shot%1").arg(1000 + i));
            std::ofstream(QFile::encodeName(name + QStringLiteral(".tga")).toStdString(), std::ios::binary) << tga;
            Files.append({name + QStringLiteral(".tga"), name + QStringLiteral(".jpg")});
        }
    }

    void RemoveJpegs() const
    {
        for (const kelbo::BatchFile &f : Files)
            QFile::remove(f.jpg);
    }
};

const Shots &Screenshots()
{
    static const Shots shots;
    return shots;
}

// One batch, the JPEGs of the last one removed first (not timed); its seconds.
double TimedBatch(const Shots &shots, unsigned Threads)
{
    shots.RemoveJpegs();
    const std::atomic_bool cancel = false;
    const auto start = std::chrono::steady_clock::now();
    const kelbo::BatchResult result = kelbo::ConvertBatch(shots.Files, kQuality, cancel, {}, Threads);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (result.converted != kScreenshots)
        throw std::runtime_error("the batch did not convert every screenshot");
    return took.count();
}

void BM_ConvertAllEveryCoreBesideOneThread(benchmark::State &State)
{
    const Shots &shots = Screenshots();
    double one = 0, all = 0;
    for (auto _ : State) {
        const double oneThread = TimedBatch(shots, 1);
        const double everyCore = TimedBatch(shots, 0);
        State.SetIterationTime(everyCore);
        one += oneThread;
        all += everyCore;
    }
    shots.RemoveJpegs();
    const double runs = static_cast<double>(State.iterations());
    State.counters["one_thread_ms"] = 1000 * one / runs;
    State.counters["x_one_thread"] = all / one;
    State.counters["cores"] = std::thread::hardware_concurrency();
    State.counters["screenshots"] = kScreenshots;
}
BENCHMARK(BM_ConvertAllEveryCoreBesideOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
