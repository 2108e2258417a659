// TGA loads as the user waits for them: LoadImageFile(path, kLoadInMemory) as the
// program calls it, from the file each time and into fresh memory, on full-HD
// screenshots (24-bit raw, 24-bit run-length, 16-bit). Beside it in every iteration, on
// the same file: stb_image's stbi_load, and the floor of reading the file and filling
// the picture once ("read_copy"). Counters: each peer's time a load ("stb_ms",
// "read_copy_ms") and the kit's time over it ("x_stb", "x_read_copy").

#include "bench/side_by_side.h"
#include "imaging/imagekit.h"
#include "tests/imaging/fixtures.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <string>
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
    kelbo::test::TempDir Folder;
    std::string Raw24 = Folder.Write("raw24.tga", RawTga(24));
    std::string Rle24 = Folder.Write("rle24.tga", RleTga());
    std::string Raw16 = Folder.Write("raw16.tga", RawTga(16));
};

const Files &TestFiles()
{
    static const Files files;
    return files;
}

bool StbLoad(const std::string &Path)
{
    int w = 0, h = 0, n = 0;
    stbi_uc *pixels = stbi_load(Path.c_str(), &w, &h, &n, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

void BM_TgaLoad(benchmark::State &State, std::string Files::*File)
{
    const std::string &path = TestFiles().*File;
    kelbo::bench::SideBySide(State, [&] { return kelbo::bench::KitLoad(path); },
                             {{"stb", [&] { return StbLoad(path); }},
                              {"read_copy", [&] { return kelbo::bench::ReadAndCopy(path, kPictureBytes); }}});
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(kPictureBytes));
}

BENCHMARK_CAPTURE(BM_TgaLoad, raw24, &Files::Raw24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TgaLoad, rle24, &Files::Rle24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TgaLoad, raw16, &Files::Raw16)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kelbo::bench::RunBenchmarks(argc, argv);
}
