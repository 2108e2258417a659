// kelbo-image jpeg-all on a folder of 40 full-HD TGA screenshots, as a user runs it:
// the whole program, from the files on disk to the JPEGs beside them. The peer is the
// same command one file at a time (--jobs 1), timed the same way in the same run; the
// JPEGs of a run are removed before the next one, outside the timing.

#include "bench/process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kScreenshots = 40;

// An uncompressed 24-bit TGA with soft shading, hard edges and some grain, as a game
// screenshot has them.
std::string ScreenshotTga()
{
    std::string tga(18, '\0');
    tga[2] = 2; // true colour, uncompressed
    tga[12] = static_cast<char>(kWidth & 0xFF);
    tga[13] = static_cast<char>(kWidth >> 8);
    tga[14] = static_cast<char>(kHeight & 0xFF);
    tga[15] = static_cast<char>(kHeight >> 8);
    tga[16] = 24;
    tga.reserve(tga.size() + std::size_t(kWidth) * kHeight * 3);
    std::uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            const bool panel = (x / 160 + y / 120) % 5 == 0;
            const int shade = static_cast<int>(90 + 60 * std::sin(x * 0.003) + 40 * std::cos(y * 0.005));
            const int base = shade + grain + (panel ? 70 : 0);
            for (const int channel : {base + 20, base, base - 30})
                tga += static_cast<char>(std::clamp(channel, 0, 255));
        }
    }
    return tga;
}

struct Folder {
    fs::path Path;

    Folder()
    {
        Path = fs::temp_directory_path() / ("kelbo-bench-jpeg-all-" + std::to_string(::getpid()));
        fs::create_directories(Path);
        const std::string tga = ScreenshotTga();
        for (int i = 0; i < kScreenshots; ++i)
            std::ofstream(Path / ("shot" + std::to_string(1000 + i) + ".tga"), std::ios::binary) << tga;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }

    void RemoveJpegs() const
    {
        for (const fs::directory_entry &e : fs::directory_iterator(Path))
            if (e.path().extension() == ".jpg")
                fs::remove(e.path());
    }
};

const Folder &Shots()
{
    static const Folder folder;
    return folder;
}

// Jobs 0: the tool's default, one per core.
void BM_JpegAll(benchmark::State &State, int Jobs)
{
    const Folder &shots = Shots();
    std::vector<std::string> arguments = {KELBO_IMAGE_TOOL, "jpeg-all", shots.Path.string()};
    if (Jobs > 0)
        arguments.insert(arguments.end(), {"--jobs", std::to_string(Jobs)});
    for (auto _ : State) {
        State.PauseTiming();
        shots.RemoveJpegs();
        State.ResumeTiming();
        if (!kelbo::bench::RunProcess(arguments))
            State.SkipWithError("jpeg-all failed");
    }
    State.counters["screenshots"] = kScreenshots;
}

BENCHMARK_CAPTURE(BM_JpegAll, JobsDefault, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_JpegAll, Jobs1, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
