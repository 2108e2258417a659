// GIF and PCX loads as the user waits for them: LoadImageFile(path, kLoadInMemory) as
// the program calls it, from the file each time and into fresh memory, on a 1920 x 1080
// 8-bit picture made at start. Beside it in every iteration, on the same file: for the
// GIF stb_image's stbi_load, for both the floor of reading the file and filling the
// picture once ("read_copy"). Counters: each peer's time a load and the kit's time over
// it ("x_stb", "x_read_copy").

#include "bench/side_by_side.h"
#include "imaging/imagekit.h"
#include "tests/imaging/fixtures.h"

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

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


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

std::string MakeGif(const std::vector<std::uint8_t> &Pixels, const std::array<std::uint8_t, 768> &Palette)
{
    kelbo::test::Bytes f;
    f.Add("GIF89a").U16(kWidth).U16(kHeight).U8(0xF7).U8(0).U8(0);
    f.Add(std::string(Palette.begin(), Palette.end()));
    f.U8(0x2C).U16(0).U16(0).U16(kWidth).U16(kHeight).U8(0).U8(8);
    f.Add(kelbo::test::GifSubBlocks(kelbo::test::LzwEncode(Pixels, 8)));
    return f.Add(";").Str();
}

// Run-length rows of one 8-bit plane, runs kept within a row, and the trailing palette.
std::string MakePcx(const std::vector<std::uint8_t> &Pixels)
{
    kelbo::test::Bytes data;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t *row = Pixels.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth;) {
            int run = 1;
            while (x + run < kWidth && run < 63 && row[x + run] == row[x])
                ++run;
            if (run > 1 || row[x] >= 0xC0)
                data.U8(0xC0 | run);
            data.U8(row[x]);
            x += run;
        }
    }
    return kelbo::test::PcxFile({.Width = kWidth, .Height = kHeight, .BytesPerLine = kWidth, .Data = data.Str(), .Trailer = true})
        .Str();
}

// The files live in a folder of their own for the run.
struct BenchFiles {
    kelbo::test::TempDir Dir;
    std::vector<std::uint8_t> Pixels = MakePicture();
    std::array<std::uint8_t, 768> Palette = MakePalette();
    std::string Gif = Dir.Write("picture.gif", MakeGif(Pixels, Palette));
    std::string Pcx = Dir.Write("picture.pcx", MakePcx(Pixels));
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
    return kelbo::bench::RunBenchmarks(argc, argv, [] {
        if (KitMatchesSource(Files().Gif) && KitMatchesSource(Files().Pcx) && StbMatchesSource())
            return true;
        std::fprintf(stderr, "a reader's picture differs from the source picture\n");
        return false;
    });
}
