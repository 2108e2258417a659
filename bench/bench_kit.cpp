// The TGA reader on full-HD screenshots (24-bit raw, 24-bit run-length, 16-bit) beside
// stb_image on the same files and a plain memcpy of the picture's bytes. The counter
// "x_memcpy" is the time of one load divided by the time of that memcpy.

#include "imaging/imagekit.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 3;

struct Pixel {
    std::uint8_t B, G, R;
    bool operator==(const Pixel &) const = default;
};

// A screenshot-like picture: smooth gradients, flat panels and a noisy band, so that
// run-length coding finds runs in some places and none in others.
Pixel PictureAt(int x, int y)
{
    if (y > 900)
        return {40, 40, 48}; // a flat console panel
    if (x > 1500 && y < 300) {
        const unsigned h = static_cast<unsigned>(x * 2654435761u ^ y * 40503u);
        return {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h >> 16)};
    }
    return {static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(y / 5), static_cast<std::uint8_t>((x + y) / 12)};
}

std::string TgaHeader(int Type, int Depth)
{
    std::string h(18, '\0');
    h[2] = static_cast<char>(Type);
    h[12] = static_cast<char>(kWidth & 0xFF);
    h[13] = static_cast<char>(kWidth >> 8);
    h[14] = static_cast<char>(kHeight & 0xFF);
    h[15] = static_cast<char>(kHeight >> 8);
    h[16] = static_cast<char>(Depth);
    return h;
}

std::string PixelBytes(const Pixel &p, int Depth)
{
    if (Depth == 16) {
        const unsigned v = (p.B >> 3) | ((p.G >> 3) << 5) | ((p.R >> 3) << 10);
        return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    }
    return {static_cast<char>(p.B), static_cast<char>(p.G), static_cast<char>(p.R)};
}

std::string RawTga(int Depth)
{
    std::string file = TgaHeader(2, Depth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            file += PixelBytes(PictureAt(x, y), Depth);
    return file;
}

// Run packets for repeated pixels, raw packets for the rest, as screenshot tools write.
std::string RleTga()
{
    std::string file = TgaHeader(10, 24);
    std::vector<Pixel> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            row[static_cast<std::size_t>(x)] = PictureAt(x, y);
        std::size_t i = 0;
        while (i < row.size()) {
            std::size_t run = 1;
            while (i + run < row.size() && run < 128 && row[i + run] == row[i])
                ++run;
            if (run > 1) {
                file += static_cast<char>(0x80 | (run - 1));
                file += PixelBytes(row[i], 24);
                i += run;
                continue;
            }
            std::size_t raw = 1;
            while (i + raw < row.size() && raw < 128 && !(row[i + raw] == row[i + raw - 1]))
                ++raw;
            file += static_cast<char>(raw - 1);
            for (std::size_t k = 0; k < raw; ++k)
                file += PixelBytes(row[i + k], 24);
            i += raw;
        }
    }
    return file;
}

struct Files {
    std::string Folder;
    std::string Raw24, Rle24, Raw16;

    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelbo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Folder = pattern;
        Raw24 = Write("raw24.tga", RawTga(24));
        Rle24 = Write("rle24.tga", RleTga());
        Raw16 = Write("raw16.tga", RawTga(16));
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::string Write(const char *Name, const std::string &Contents) const
    {
        const std::string path = Folder + "/" + Name;
        std::ofstream(path, std::ios::binary).write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
        return path;
    }
};

const Files &TestFiles()
{
    static const Files files;
    return files;
}

// Seconds of one memcpy of the picture's bytes, measured once.
double MemcpySeconds()
{
    static const double seconds = [] {
        std::vector<std::uint8_t> from(kPictureBytes, 1), to(kPictureBytes);
        constexpr int kRounds = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            std::memcpy(to.data(), from.data(), kPictureBytes);
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return took.count() / kRounds;
    }();
    return seconds;
}

template <typename Load>
void Measure(benchmark::State &State, Load &&LoadOnce)
{
    const double memcpySeconds = MemcpySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : State)
        LoadOnce();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(kPictureBytes));
    State.counters["x_memcpy"] = took.count() / static_cast<double>(State.iterations()) / memcpySeconds;
}

void KitLoad(benchmark::State &State, const std::string &Path)
{
    Measure(State, [&] {
        kelbo::PackedDibPtr image(kelbo::LoadImageFile(Path.c_str(), kelbo::kLoadInMemory));
        if (!image)
            State.SkipWithError("the kit failed to load the file");
        benchmark::DoNotOptimize(image.get());
    });
}

void StbLoad(benchmark::State &State, const std::string &Path)
{
    Measure(State, [&] {
        int w = 0, h = 0, n = 0;
        stbi_uc *pixels = stbi_load(Path.c_str(), &w, &h, &n, 0);
        if (!pixels)
            State.SkipWithError("stb_image failed to load the file");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    });
}

void BM_Memcpy(benchmark::State &State)
{
    std::vector<std::uint8_t> from(kPictureBytes, 1), to(kPictureBytes);
    Measure(State, [&] {
        std::memcpy(to.data(), from.data(), kPictureBytes);
        benchmark::ClobberMemory();
    });
}

void BM_KitTga24Raw(benchmark::State &State) { KitLoad(State, TestFiles().Raw24); }
void BM_StbTga24Raw(benchmark::State &State) { StbLoad(State, TestFiles().Raw24); }
void BM_KitTga24Rle(benchmark::State &State) { KitLoad(State, TestFiles().Rle24); }
void BM_StbTga24Rle(benchmark::State &State) { StbLoad(State, TestFiles().Rle24); }
void BM_KitTga16Raw(benchmark::State &State) { KitLoad(State, TestFiles().Raw16); }
void BM_StbTga16Raw(benchmark::State &State) { StbLoad(State, TestFiles().Raw16); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTga24Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbTga24Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTga24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbTga24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTga16Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbTga16Raw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
