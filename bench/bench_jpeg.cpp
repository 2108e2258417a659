// The JPEG reader and writer as the user waits for them, beside libjpeg-turbo driven
// directly on the same 1920 x 1080 picture in the same run:
//   Decode     a load from the file into a fresh picture (LoadImageFile as the program
//              calls it; the library into one buffer of bottom-up BGR rows);
//   Save       a loaded picture written to a JPEG file at quality 80;
//   ConvertTga a raw TGA screenshot loaded and written as a JPEG file (the library's
//              side reads the TGA with one fread).
// Each iteration allocates and releases its own memory and opens its own files, on both
// sides alike.

#include "imaging/imagekit.h"
#include "imaging/loader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace kelbo {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 80;
constexpr std::size_t kTgaHeaderBytes = 18;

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

// The picture as a PackedDib: bottom row first; 1920 pixels need no row padding.
PackedDibPtr MakeImage()
{
    const std::vector<std::uint8_t> bgr = PhotoLikeBgr(kWidth, kHeight);
    PackedDibPtr image = NewPackedDib(nullptr, kWidth, kHeight, ImageBytes(kWidth, kHeight, 24), kInfoHeaderBytes, 24);
    const std::size_t row = std::size_t{kWidth} * 3;
    auto *bits = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(&bgr[static_cast<std::size_t>(y) * row], row, bits + static_cast<std::size_t>(kHeight - 1 - y) * row);
    return image;
}

// A raw 24-bit TGA of the picture, bottom row first, as the game writes its screenshots.
void WriteTga(const std::string &Path, PackedDib Image)
{
    std::string header(kTgaHeaderBytes, '\0');
    header[2] = 2; // uncompressed true colour
    header[12] = static_cast<char>(kWidth & 0xFF);
    header[13] = static_cast<char>(kWidth >> 8);
    header[14] = static_cast<char>(kHeight & 0xFF);
    header[15] = static_cast<char>(kHeight >> 8);
    header[16] = 24;
    std::ofstream out(Path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char *>(Image) + kInfoHeaderBytes, static_cast<std::streamsize>(Image->biSizeImage));
}

// ---------------------------------------------------------------------------------
// libjpeg-turbo driven directly. The functions that hold a setjmp keep only plain C
// values, so the jump skips no destructor.

struct LibraryErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void LibraryErrorExit(j_common_ptr Object)
{
    std::longjmp(reinterpret_cast<LibraryErrors *>(Object->err)->jump, 1);
}

// The whole picture as 24-bit BGR rows, bottom row first, into one fresh buffer.
bool LibraryDecode(std::FILE *File)
{
    jpeg_decompress_struct info{};
    LibraryErrors errors{};
    std::uint8_t *volatile pixels = nullptr;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LibraryErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, File);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 3;
    pixels = static_cast<std::uint8_t *>(std::malloc(stride * info.output_height));
    if (!pixels)
        std::longjmp(errors.jump, 1);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + stride * (info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
    return true;
}

// Bottom-up BGR rows of Stride bytes at quality 80 into File.
bool LibraryEncode(const std::uint8_t *Bits, std::size_t Stride, std::FILE *File)
{
    jpeg_compress_struct info{};
    LibraryErrors errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LibraryErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, File);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(Bits + Stride * (info.image_height - 1 - info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

struct FileCloser {
    void operator()(std::FILE *File) const { std::fclose(File); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct FreeBlock {
    void operator()(void *Block) const { std::free(Block); }
};

// ---------------------------------------------------------------------------------

// The files every benchmark uses, made once.
struct Files {
    fs::path Folder;
    std::string Jpeg, Tga, KitOut, LibraryOut;
    PackedDibPtr Image;

    Files()
    {
        Folder = fs::temp_directory_path() / ("kelbo-bench-jpeg-" + std::to_string(::getpid()));
        fs::create_directories(Folder);
        Jpeg = (Folder / "photo.jpg").string();
        Tga = (Folder / "photo.tga").string();
        KitOut = (Folder / "kit.jpg").string();
        LibraryOut = (Folder / "library.jpg").string();
        Image = MakeImage();
        SetJpegQuality(kQuality);
        if (!SaveImageAsJpeg(Image.get(), Jpeg.c_str()))
            std::abort();
        WriteTga(Tga, Image.get());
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

void BM_DecodeKit(benchmark::State &State)
{
    const Files &f = Shared();
    for (auto _ : State) {
        PackedDibPtr image(LoadImageFile(f.Jpeg.c_str(), 1));
        if (!image)
            State.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_DecodeLibrary(benchmark::State &State)
{
    const Files &f = Shared();
    for (auto _ : State) {
        FilePtr file(std::fopen(f.Jpeg.c_str(), "rb"));
        if (!file || !LibraryDecode(file.get()))
            State.SkipWithError("decode failed");
    }
}

void BM_SaveKit(benchmark::State &State)
{
    const Files &f = Shared();
    for (auto _ : State) {
        SetJpegQuality(kQuality);
        if (!SaveImageAsJpeg(f.Image.get(), f.KitOut.c_str()))
            State.SkipWithError("save failed");
    }
}

void BM_SaveLibrary(benchmark::State &State)
{
    const Files &f = Shared();
    const auto *bits = reinterpret_cast<const std::uint8_t *>(f.Image.get()) + kInfoHeaderBytes;
    for (auto _ : State) {
        FilePtr file(std::fopen(f.LibraryOut.c_str(), "wb"));
        if (!file || !LibraryEncode(bits, std::size_t{kWidth} * 3, file.get()))
            State.SkipWithError("encode failed");
    }
}

void BM_ConvertTgaKit(benchmark::State &State)
{
    const Files &f = Shared();
    for (auto _ : State) {
        PackedDibPtr image(LoadImageFile(f.Tga.c_str(), 1));
        SetJpegQuality(kQuality);
        if (!image || !SaveImageAsJpeg(image.get(), f.KitOut.c_str()))
            State.SkipWithError("conversion failed");
    }
}

void BM_ConvertTgaLibrary(benchmark::State &State)
{
    const Files &f = Shared();
    const std::size_t bytes = kTgaHeaderBytes + std::size_t{kWidth} * kHeight * 3;
    for (auto _ : State) {
        std::unique_ptr<std::uint8_t, FreeBlock> tga(static_cast<std::uint8_t *>(std::malloc(bytes)));
        FilePtr in(std::fopen(f.Tga.c_str(), "rb"));
        if (!tga || !in || std::fread(tga.get(), 1, bytes, in.get()) != bytes) {
            State.SkipWithError("TGA read failed");
            break;
        }
        in.reset();
        FilePtr out(std::fopen(f.LibraryOut.c_str(), "wb"));
        if (!out || !LibraryEncode(tga.get() + kTgaHeaderBytes, std::size_t{kWidth} * 3, out.get()))
            State.SkipWithError("encode failed");
    }
}

BENCHMARK(BM_DecodeKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodeLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SaveKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertTgaKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertTgaLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
} // namespace kelbo

BENCHMARK_MAIN();
