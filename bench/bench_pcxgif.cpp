// GIF and PCX loads as the user waits for them: LoadImageFile(path, kLoadInMemory) as
// the program calls it, from the file each time and into fresh memory, on a 1920 x 1080
// 8-bit picture made at start. Beside it in every iteration, on the same file: for the
// GIF stb_image's stbi_load, for both the floor of reading the file and filling the
// picture once ("read_copy"). Counters: each peer's time a load and the kit's time over
// it ("x_stb", "x_read_copy").

#include "bench/side_by_side.h"
#include "imaging/imagekit.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC // our own copy, built like the kit, beside the system's library
#define STBI_ONLY_GIF
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// A screenshot-like picture: smooth bands and gradients above, a textured half below.
std::vector<std::uint8_t> MakePicture()
{
    std::vector<std::uint8_t> p(kPixels);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t v = 0;
            if (y < kHeight / 2)
                v = static_cast<std::uint8_t>(x * 256 / kWidth / 4 * 4 + (y / 60) % 4);
            else
                v = static_cast<std::uint8_t>((seed >> 16) % 4 == 0 ? (seed >> 20) & 0xFF : (x / 24 + y / 16) * 7);
            p[static_cast<std::size_t>(y) * kWidth + x] = v;
        }
    }
    return p;
}

std::array<std::uint8_t, 768> MakePalette()
{
    std::array<std::uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i) {
        pal[3 * i] = static_cast<std::uint8_t>(i);
        pal[3 * i + 1] = static_cast<std::uint8_t>(i * 5);
        pal[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    return pal;
}

class BitWriter {
public:
    void Put(unsigned Code, int Size)
    {
        acc_ |= std::uint64_t{Code} << bits_;
        bits_ += Size;
        while (bits_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<std::uint8_t> Finish()
    {
        if (bits_ > 0)
            out_.push_back(static_cast<std::uint8_t>(acc_));
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// LZW with 8-bit roots; a new table once 4096 codes are defined.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t> &Pixels)
{
    constexpr unsigned kClear = 256;
    constexpr unsigned kEnd = 257;
    std::vector<std::uint16_t> table(4096 * 256, 0); // (prefix, index) -> code; 0: none
    BitWriter w;
    int size = 9;
    unsigned next = kEnd + 1;
    w.Put(kClear, size);
    unsigned prefix = Pixels[0];
    for (std::size_t i = 1; i < Pixels.size(); ++i) {
        std::uint16_t &slot = table[prefix * 256 + Pixels[i]];
        if (slot != 0) {
            prefix = slot;
            continue;
        }
        w.Put(prefix, size);
        if (next < 4096) {
            slot = static_cast<std::uint16_t>(next++);
            if (next > (1u << size) && size < 12)
                ++size;
        } else {
            w.Put(kClear, size);
            std::fill(table.begin(), table.end(), 0);
            size = 9;
            next = kEnd + 1;
        }
        prefix = Pixels[i];
    }
    w.Put(prefix, size);
    if (next < 4096 && next + 1 > (1u << size) && size < 12)
        ++size;
    w.Put(kEnd, size);
    return w.Finish();
}

void Put16(std::vector<std::uint8_t> &Out, int Value)
{
    Out.push_back(static_cast<std::uint8_t>(Value));
    Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

std::vector<std::uint8_t> MakeGif(const std::vector<std::uint8_t> &Pixels, const std::array<std::uint8_t, 768> &Palette)
{
    std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(f, kWidth);
    Put16(f, kHeight);
    f.insert(f.end(), {0xF7, 0, 0});
    f.insert(f.end(), Palette.begin(), Palette.end());
    f.push_back(0x2C);
    Put16(f, 0);
    Put16(f, 0);
    Put16(f, kWidth);
    Put16(f, kHeight);
    f.push_back(0);
    f.push_back(8);
    const std::vector<std::uint8_t> data = LzwEncode(Pixels);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        f.push_back(static_cast<std::uint8_t>(n));
        f.insert(f.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

// Run-length rows of one 8-bit plane, runs kept within a row, and the trailing palette.
std::vector<std::uint8_t> MakePcx(const std::vector<std::uint8_t> &Pixels, const std::array<std::uint8_t, 768> &Palette)
{
    std::vector<std::uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = static_cast<std::uint8_t>(kWidth - 1);
    f[9] = static_cast<std::uint8_t>((kWidth - 1) >> 8);
    f[10] = static_cast<std::uint8_t>(kHeight - 1);
    f[11] = static_cast<std::uint8_t>((kHeight - 1) >> 8);
    f[65] = 1;
    f[66] = static_cast<std::uint8_t>(kWidth);
    f[67] = static_cast<std::uint8_t>(kWidth >> 8);
    f[68] = 1;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t *row = Pixels.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth;) {
            int run = 1;
            while (x + run < kWidth && run < 63 && row[x + run] == row[x])
                ++run;
            if (run > 1 || row[x] >= 0xC0)
                f.push_back(static_cast<std::uint8_t>(0xC0 | run));
            f.push_back(row[x]);
            x += run;
        }
    }
    f.push_back(12);
    f.insert(f.end(), Palette.begin(), Palette.end());
    return f;
}

// The files live in a folder of their own for the run.
struct BenchFiles {
    std::string Dir;
    std::string Gif;
    std::string Pcx;
    std::vector<std::uint8_t> Pixels;
    std::array<std::uint8_t, 768> Palette{};

    BenchFiles()
    {
        Dir = (std::filesystem::temp_directory_path() / ("kelbo-bench-pcxgif-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(Dir);
        Pixels = MakePicture();
        Palette = MakePalette();
        Gif = Write("picture.gif", MakeGif(Pixels, Palette));
        Pcx = Write("picture.pcx", MakePcx(Pixels, Palette));
    }
    ~BenchFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    std::string Write(const std::string &Name, const std::vector<std::uint8_t> &Bytes) const
    {
        const std::string path = Dir + "/" + Name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
        return path;
    }
};

const BenchFiles &Files()
{
    static const BenchFiles files;
    return files;
}

// The kit's picture must hold the same indices as the source, or the timing means nothing.
bool KitMatchesSource(const std::string &Path)
{
    const BenchFiles &f = Files();
    kelbo::PackedDibPtr image(kelbo::LoadImageFile(Path.c_str(), kelbo::kLoadInMemory));
    if (!image || image->biWidth != kWidth || image->biHeight != kHeight || image->biBitCount != 8)
        return false;
    const auto *bits = reinterpret_cast<const std::uint8_t *>(image.get()) + 40 + 4 * 256;
    for (int y = 0; y < kHeight; ++y)
        if (std::memcmp(bits + static_cast<std::size_t>(kHeight - 1 - y) * kWidth,
                        f.Pixels.data() + static_cast<std::size_t>(y) * kWidth, kWidth) != 0)
            return false;
    return true;
}

bool StbMatchesSource()
{
    const BenchFiles &f = Files();
    int w = 0, h = 0, comp = 0;
    stbi_uc *rgba = stbi_load(f.Gif.c_str(), &w, &h, &comp, 4);
    bool same = rgba && w == kWidth && h == kHeight;
    for (std::size_t i = 0; same && i < kPixels; ++i)
        same = std::memcmp(rgba + 4 * i, f.Palette.data() + 3 * f.Pixels[i], 3) == 0;
    stbi_image_free(rgba);
    return same;
}

bool StbLoad(const std::string &Path)
{
    int w = 0, h = 0, comp = 0;
    stbi_uc *pixels = stbi_load(Path.c_str(), &w, &h, &comp, 0);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

void BM_Gif(benchmark::State &State)
{
    const std::string &path = Files().Gif;
    kelbo::bench::SideBySide(State, [&] { return kelbo::bench::KitLoad(path); },
                             {{"stb", [&] { return StbLoad(path); }},
                              {"read_copy", [&] { return kelbo::bench::ReadAndCopy(path, kPixels); }}});
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * kPixels));
}
BENCHMARK(BM_Gif)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Pcx(benchmark::State &State)
{
    const std::string &path = Files().Pcx;
    kelbo::bench::SideBySide(State, [&] { return kelbo::bench::KitLoad(path); },
                             {{"read_copy", [&] { return kelbo::bench::ReadAndCopy(path, kPixels); }}});
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * kPixels));
}
BENCHMARK(BM_Pcx)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    kelbo::bench::UseFreshMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!KitMatchesSource(Files().Gif) || !KitMatchesSource(Files().Pcx) || !StbMatchesSource()) {
        std::fprintf(stderr, "a reader's picture differs from the source picture\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
