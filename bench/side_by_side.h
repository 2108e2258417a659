#pragma once
// A load timed as the user waits for it, beside peers that do the same work on the same
// file, one after the other in every iteration of the same run: what slows the machine
// down slows both sides alike, and the ratios hold.

#include "imaging/imagekit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

namespace kelbo::bench {

// Every picture-sized block is mapped afresh and handed back to the system when it is
// released, on both sides: each load pays for its memory as the first one after the
// program starts does, instead of reusing pages a former iteration left warm. (Setting
// the threshold, glibc's default, also stops glibc from raising it after a release.)
inline void UseFreshMemory()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

// The main of a side-by-side program: fresh memory for every load, then the benchmarks.
// Ready, when given, checks the inputs first; false ends the run with exit code 1.
inline int RunBenchmarks(int argc, char **argv, const std::function<bool()> &Ready = {})
{
    UseFreshMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (Ready && !Ready())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The kit's side: a load as the program makes it, from the file into a fresh block.
inline bool KitLoad(const std::string &Path)
{
    const PackedDibPtr image(LoadImageFile(Path.c_str(), kLoadInMemory));
    benchmark::DoNotOptimize(image.get());
    return image != nullptr;
}

struct Peer {
    const char *Name;
    std::function<bool()> Load; // false when it failed
};

// Times Kit and then each peer in every iteration. The iteration's time is the kit's
// (register with UseManualTime); for each peer the counters "NAME_ms" (its time for one
// load) and "x_NAME" (the kit's time over the peer's).
inline void SideBySide(benchmark::State &State, const std::function<bool()> &Kit, std::initializer_list<Peer> Peers)
{
    using Clock = std::chrono::steady_clock;
    double kitSeconds = 0;
    std::vector<double> peerSeconds(Peers.size(), 0.0);
    for (auto _ : State) {
        const Clock::time_point start = Clock::now();
        if (!Kit()) {
            State.SkipWithError("the kit failed to load the file");
            return;
        }
        const std::chrono::duration<double> kit = Clock::now() - start;
        State.SetIterationTime(kit.count());
        kitSeconds += kit.count();
        std::size_t i = 0;
        for (const Peer &peer : Peers) {
            const Clock::time_point from = Clock::now();
            if (!peer.Load()) {
                State.SkipWithError((std::string(peer.Name) + " failed on the file").c_str());
                return;
            }
            peerSeconds[i++] += std::chrono::duration<double>(Clock::now() - from).count();
        }
    }
    const double loads = static_cast<double>(State.iterations());
    std::size_t i = 0;
    for (const Peer &peer : Peers) {
        State.counters[std::string(peer.Name) + "_ms"] = 1000 * peerSeconds[i] / loads;
        State.counters[std::string("x_") + peer.Name] = kitSeconds / peerSeconds[i];
        ++i;
    }
}

struct FreeDeleter {
    void operator()(void *Block) const { std::free(Block); }
};

// The floor of a load: the whole file read into fresh memory and a fresh picture of
// PictureBytes filled once, with the file's bytes as far as they go.
inline bool ReadAndCopy(const std::string &Path, std::size_t PictureBytes)
{
    std::FILE *file = std::fopen(Path.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::unique_ptr<std::uint8_t, FreeDeleter> bytes(static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(size))));
    const bool read = bytes && size >= 0 && std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size);
    std::fclose(file);
    std::unique_ptr<std::uint8_t, FreeDeleter> picture(static_cast<std::uint8_t *>(std::malloc(PictureBytes)));
    if (!read || !picture)
        return false;
    const std::size_t copied = std::min(PictureBytes, static_cast<std::size_t>(size));
    std::memcpy(picture.get(), bytes.get(), copied);
    std::memset(picture.get() + copied, 0, PictureBytes - copied);
    benchmark::DoNotOptimize(picture.get());
    benchmark::ClobberMemory();
    return true;
}

} // namespace kelbo::bench
