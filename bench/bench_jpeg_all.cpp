// kelbo-image jpeg-all on a folder of 40 full-HD TGA screenshots, as a user runs it:
// the whole program, from the files on disk to the JPEGs beside them. The peer is the
// same command one file at a time (--jobs 1), timed the same way in the same run; the
// JPEGs of a run are removed before the next one, outside the timing.

#include "bench/process.h"
#include "bench/screenshots.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kScreenshots = 40;

struct Folder {
    fs::path Path;

    Folder()
    {
        Path = fs::temp_directory_path() / ("kelbo-bench-jpeg-all-" + std::to_string(::getpid()));
        fs::create_directories(Path);
        const std::string tga = kelbo::bench::ScreenshotTga();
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
