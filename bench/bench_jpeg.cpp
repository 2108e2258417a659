// The JPEG reader and writer on a 1920 x 1080 photo-like picture at quality 80, beside
// libjpeg-turbo's own djpeg and cjpeg run as whole processes on the same files.
//
// The tools' times include starting a process; the *Startup benchmarks run the same
// tools on a 1 x 1 picture, so their time is what to subtract before comparing. Like
// the writer, cjpeg writes a file, replacing the one of its last run; djpeg's picture
// goes to /dev/null, as the reader's stays in memory.

#include "bench/process.h"
#include "imaging/imagekit.h"
#include "imaging/loader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelbo {
namespace {

namespace fs = std::filesystem;
using bench::RunProcess;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 80;

// Smooth shading with edges and a little grain, so that the coder sees what a
// screenshot or a photo gives it rather than flat colour or pure noise.
std::vector<std::uint8_t> PhotoLikeBgr(int Width, int Height)
{
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(Width) * Height * 3);
    std::uint32_t seed = 12345;
    std::size_t i = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double grain = static_cast<double>(seed >> 28) - 8.0;
            const double sky = 120 + 80 * std::sin(x * 0.004) * std::cos(y * 0.006);
            const double hills = (y > Height / 2 + 90 * std::sin(x * 0.01)) ? 60.0 : 0.0;
            const double stripes = ((x / 37 + y / 53) % 7 == 0) ? 40.0 : 0.0;
            const double base = sky - hills + stripes + grain;
            const double channel[3] = {base + 40 * std::cos(y * 0.01), base - 20 + hills, base + 30 * std::sin(x * 0.02)};
            for (double v : channel)
                bgr[i++] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    return bgr;
}

PackedDibPtr MakeImage(int Width, int Height)
{
    const std::vector<std::uint8_t> bgr = PhotoLikeBgr(Width, Height);
    PackedDibPtr image = NewPackedDib(nullptr, Width, Height, ImageBytes(Width, Height, 24), kInfoHeaderBytes, 24);
    const auto stride = static_cast<std::size_t>(RowBytes(Width, 24));
    auto *bits = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
    for (int y = 0; y < Height; ++y)
        std::copy_n(&bgr[static_cast<std::size_t>(y) * Width * 3], static_cast<std::size_t>(Width) * 3,
                    bits + static_cast<std::size_t>(Height - 1 - y) * stride);
    return image;
}

void WritePpm(const std::string &Path, int Width, int Height)
{
    const std::vector<std::uint8_t> bgr = PhotoLikeBgr(Width, Height);
    std::ofstream out(Path, std::ios::binary);
    out << "P6\n" << Width << ' ' << Height << "\n255\n";
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        const char rgb[3] = {static_cast<char>(bgr[i + 2]), static_cast<char>(bgr[i + 1]), static_cast<char>(bgr[i])};
        out.write(rgb, 3);
    }
}

// The files every benchmark uses, made once.
struct Files {
    fs::path Folder;
    std::string Jpeg, Ppm, TinyJpeg, TinyPpm, Out, ToolOut;
    PackedDibPtr Image;

    Files()
    {
        Folder = fs::temp_directory_path() / ("kelbo-bench-jpeg-" + std::to_string(::getpid()));
        fs::create_directories(Folder);
        Jpeg = (Folder / "photo.jpg").string();
        Ppm = (Folder / "photo.ppm").string();
        TinyJpeg = (Folder / "tiny.jpg").string();
        TinyPpm = (Folder / "tiny.ppm").string();
        Out = (Folder / "out.jpg").string();
        ToolOut = (Folder / "cjpeg.jpg").string();
        Image = MakeImage(kWidth, kHeight);
        SetJpegQuality(kQuality);
        if (!SaveImageAsJpeg(Image.get(), Jpeg.c_str()))
            std::abort();
        PackedDibPtr tiny = MakeImage(1, 1);
        if (!SaveImageAsJpeg(tiny.get(), TinyJpeg.c_str()))
            std::abort();
        WritePpm(Ppm, kWidth, kHeight);
        WritePpm(TinyPpm, 1, 1);
    }
    ~Files()
    {
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
};

Files &Shared()
{
    static Files files;
    return files;
}

void BM_KitDecode(benchmark::State &State)
{
    const Files &f = Shared();
    for (auto _ : State) {
        PackedDibPtr image(LoadImageFile(f.Jpeg.c_str(), 1));
        if (!image)
            State.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_KitEncode(benchmark::State &State)
{
    Files &f = Shared();
    for (auto _ : State) {
        SetJpegQuality(kQuality);
        if (!SaveImageAsJpeg(f.Image.get(), f.Out.c_str()))
            State.SkipWithError("save failed");
    }
}

void BM_Djpeg(benchmark::State &State, bool Tiny)
{
    const Files &f = Shared();
    for (auto _ : State)
        if (!RunProcess({"djpeg", "-dct", "int", Tiny ? f.TinyJpeg : f.Jpeg}))
            State.SkipWithError("djpeg failed");
}

void BM_Cjpeg(benchmark::State &State, bool Tiny)
{
    const Files &f = Shared();
    for (auto _ : State)
        if (!RunProcess({"cjpeg", "-quality", std::to_string(kQuality), "-dct", "int", "-outfile", f.ToolOut,
                         Tiny ? f.TinyPpm : f.Ppm}))
            State.SkipWithError("cjpeg failed");
}

BENCHMARK(BM_KitDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Djpeg, Photo, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Djpeg, Startup, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_KitEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Cjpeg, Photo, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Cjpeg, Startup, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
} // namespace kelbo

BENCHMARK_MAIN();
