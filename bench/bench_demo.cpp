// The details of a thousand demos of 2 MB each, read cold from their files as the
// demo list window reads them, beside two peers timed the same way in every iteration:
// walking each file's record headers and nothing else (the least any reader that finds
// a demo's length must do), and reading each file whole. Before each side the files'
// pages are dropped from the system's cache (posix_fadvise DONTNEED), so every side
// reads from the disk.
//
// The demos are made once with the tests' writer in KELBO_BENCH_DEMO_DIR (by default
// kelbo-bench-demos in the temporary folder) and kept for later runs.

#include "demo/demoinfo.h"
#include "tests/demo/demowriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kelbo::demo;
using namespace kelbo::demo::test;

constexpr int kDemoCount = 1000;
constexpr std::size_t kDemoBytes = 2 * 1024 * 1024;

fs::path DemoFolder()
{
    const char *folder = std::getenv("KELBO_BENCH_DEMO_DIR");
    return folder && *folder ? fs::path(folder) : fs::temp_directory_path() / "kelbo-bench-demos";
}

// What follows the gamestate in every demo: snapshots 20 times a second of some 480
// bytes each, as a busy server sends them, with a server command now and then.
std::string DemoBody()
{
    DemoWriter body;
    std::int32_t time = 250000;
    for (int i = 0; body.Size() < kDemoBytes - 4096; ++i, time += 50) {
        MessageWriter message;
        if (i % 40 == 0)
            message.ServerCommand(10 + i / 40, "cs " + std::to_string(544 + i / 40 % 8) + " \"" +
                                                   PlayerInfo("Player " + std::to_string(i / 40 % 8), i / 40 % 4) + "\"");
        message.Snapshot(time, 420 + static_cast<std::size_t>(i * 7919 % 120));
        body.Record(message);
    }
    return body.EndMark().Bytes();
}

std::string Gamestate(int Number)
{
    LevelSpec level;
    level.Hostname = "^3Bench server " + std::to_string(Number);
    level.GameType = 4;
    level.Map = "ctf_voy" + std::to_string(Number % 5);
    for (int client = 0; client < 8; ++client)
        level.Players.push_back({544 + client, PlayerInfo("Player " + std::to_string(client), client % 2 + 1)});
    level.Baselines = 200;
    return DemoWriter().Record(GamestateMessage(level)).Bytes();
}

std::vector<fs::path> MakeDemos()
{
    const fs::path folder = DemoFolder();
    fs::create_directories(folder);
    std::vector<fs::path> files;
    std::string body;
    for (int i = 0; i < kDemoCount; ++i) {
        const fs::path file = folder / ("demo" + std::to_string(i) + ".efdemo");
        files.push_back(file);
        std::error_code ec;
        if (fs::exists(file, ec) && fs::file_size(file, ec) > kDemoBytes - 8192)
            continue;
        if (body.empty())
            body = DemoBody();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string head = Gamestate(i);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    ::sync(); // the pages must be clean before they can be dropped
    return files;
}

const std::vector<fs::path> &Demos()
{
    static const std::vector<fs::path> files = MakeDemos();
    return files;
}

void DropFromCache(const std::vector<fs::path> &Files)
{
    for (const fs::path &file : Files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The reader's side: every demo's details as the list window asks for them.
bool ReadAllDetails(const std::vector<fs::path> &Files)
{
    std::int64_t total = 0;
    for (const fs::path &file : Files) {
        const DemoInfo info = ReadDemoInfo(file);
        if (info.Status != DemoStatus::Complete)
            return false;
        total += info.LengthMs;
    }
    benchmark::DoNotOptimize(total);
    return true;
}

// Peer: the record headers walked to the end mark through the same size of buffer, no
// message looked into.
bool WalkAllRecordHeaders(const std::vector<fs::path> &Files)
{
    constexpr std::size_t kBuffer = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    std::int64_t records = 0;
    for (const fs::path &file : Files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        std::size_t have = 0, at = 0;
        bool ended = false;
        while (!ended) {
            if (have - at < 8 + 16384) {
                std::memmove(buffer.get(), buffer.get() + at, have - at);
                have -= at;
                at = 0;
                const ssize_t got = ::read(fd, buffer.get() + have, kBuffer - have);
                if (got <= 0)
                    break;
                have += static_cast<std::size_t>(got);
            }
            while (have - at >= 8) {
                std::int32_t length;
                std::memcpy(&length, buffer.get() + at + 4, 4);
                if (length < 0) {
                    ended = true;
                    break;
                }
                if (have - at < 8 + static_cast<std::size_t>(length))
                    break;
                at += 8 + static_cast<std::size_t>(length);
                ++records;
            }
        }
        ::close(fd);
        if (!ended)
            return false;
    }
    benchmark::DoNotOptimize(records);
    return true;
}

// Peer: each file read whole into memory.
bool ReadAllWhole(const std::vector<fs::path> &Files)
{
    const std::unique_ptr<char[]> buffer(new char[kDemoBytes + 65536]);
    std::int64_t bytes = 0;
    for (const fs::path &file : Files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        ssize_t got;
        while ((got = ::read(fd, buffer.get(), kDemoBytes + 65536)) > 0)
            bytes += got;
        ::close(fd);
    }
    benchmark::DoNotOptimize(bytes);
    return bytes > 0;
}

double TimedCold(const std::vector<fs::path> &Files, const std::function<bool(const std::vector<fs::path> &)> &Side,
                 bool &Ok)
{
    DropFromCache(Files);
    const auto start = std::chrono::steady_clock::now();
    Ok = Side(Files);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The iteration's time is the reader's over all thousand demos; the counters give each
// peer's time for the same thousand ("..._s") and the reader's time over it ("x_...").
void BM_ThousandDemosCold(benchmark::State &State)
{
    const std::vector<fs::path> &files = Demos();
    double reader = 0, walk = 0, whole = 0;
    for (auto _ : State) {
        bool ok = false;
        const double seconds = TimedCold(files, ReadAllDetails, ok);
        if (!ok) {
            State.SkipWithError("the reader did not read every demo whole");
            return;
        }
        State.SetIterationTime(seconds);
        reader += seconds;
        walk += TimedCold(files, WalkAllRecordHeaders, ok);
        if (!ok) {
            State.SkipWithError("the record walk failed");
            return;
        }
        whole += TimedCold(files, ReadAllWhole, ok);
        if (!ok) {
            State.SkipWithError("reading whole files failed");
            return;
        }
    }
    const double n = static_cast<double>(State.iterations());
    State.counters["headers_walk_s"] = walk / n;
    State.counters["whole_read_s"] = whole / n;
    State.counters["x_headers_walk"] = reader / walk;
    State.counters["x_whole_read"] = reader / whole;
    State.counters["MB"] = static_cast<double>(kDemoCount) * static_cast<double>(kDemoBytes) / 1e6;
}
BENCHMARK(BM_ThousandDemosCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
