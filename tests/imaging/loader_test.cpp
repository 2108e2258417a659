// The readers' support routines and the kit's front: buffered input, the staged decode
// block, size rules, block allocation, the common exit and the choice of reader.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace kelbo {
namespace {

// A message as 8-bit Latin-1 bytes, empty for a code without one: the table must hold
// only letters that 8-bit text can carry.
std::string ImageErrorTextLatin1(std::uint16_t Code)
{
    const char *text = ImageErrorText(Code);
    std::string out;
    if (!text)
        return out;
    // The table holds only Latin-1 letters, so each two-byte sequence is one byte.
    for (const char *p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c & 0xE0) == 0xC0 && p[1]) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(p[1]) & 0x3F));
            ++p;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

using test::Bytes;
using test::TempDir;

// Opens Path as a reader would, reads a header straight from the stream and sets up
// the buffers.
void OpenForReading(const std::string &Path, LoadMode Memory, std::int32_t HeaderBytes)
{
    ResetLoader(Path.c_str(), Memory);
    ASSERT_TRUE(OpenInput());
    std::string header(static_cast<std::size_t>(HeaderBytes), '\0');
    ASSERT_EQ(Loader().Stream->Read(header.data(), header.size()), header.size());
    Loader().Consumed = HeaderBytes;
    ASSERT_TRUE(AllocBuffers());
}

TEST(ReadByte, DeliversTheBytesAfterTheHeaderThenZerosWithTheEndFlag)
{
    TempDir dir;
    const std::string path = dir.Write("twenty.bin", Bytes().Fill(18, 0xEE).U8(7).U8(9));
    for (LoadMode memory : {kLoadInMemory, kLoadFromFile}) {
        OpenForReading(path, memory, 18);
        EXPECT_EQ(Loader().FileSize, 20) << "memory " << memory;
        EXPECT_EQ(ReadByte(), 7) << "memory " << memory;
        EXPECT_EQ(ReadByte(), 9) << "memory " << memory;
        EXPECT_EQ(Loader().InputEnded, 0) << "memory " << memory;
        EXPECT_EQ(ReadByte(), 0) << "memory " << memory;
        EXPECT_EQ(Loader().InputEnded, -1) << "memory " << memory;
        EXPECT_EQ(ReadByte(), 0) << "memory " << memory;
        EXPECT_EQ(Loader().InputEnded, -1) << "memory " << memory;
        FinishLoad(kErrNone);
        EXPECT_FALSE(Loader().StreamOpen);
    }
}

TEST(ReadByte, RefillsAcrossBufferBoundariesAndReadBytesAgrees)
{
    // 40000 bytes with a pattern that no buffer boundary keeps in step.
    Bytes file;
    for (int i = 0; i < 40000; ++i)
        file.U8(i * 7 + i / 251);
    TempDir dir;
    const std::string path = dir.Write("long.bin", file);
    for (LoadMode memory : {kLoadInMemory, kLoadFromFile}) {
        OpenForReading(path, memory, 0);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(ReadByte(), static_cast<std::uint8_t>(file.Str()[i])) << "byte " << i << " memory " << memory;
        std::string rest(20010, '\x55');
        ReadBytes(reinterpret_cast<std::uint8_t *>(rest.data()), 20010);
        EXPECT_EQ(rest.substr(0, 20000), file.Str().substr(20000)) << "memory " << memory;
        EXPECT_EQ(rest.substr(20000), std::string(10, '\0')) << "memory " << memory;
        EXPECT_EQ(Loader().InputEnded, -1);
        FinishLoad(kErrNone);
    }
}

TEST(ReadByte, AFileThatShrinksWhileItIsReadEndsLikeAShortFile)
{
    // 40000 bytes when the file is opened, cut to 20000 before the first read: a span
    // larger than the input buffer goes straight from the file and comes short.
    Bytes file;
    for (int i = 0; i < 40000; ++i)
        file.U8(i * 11 + i / 257);
    TempDir dir;
    for (LoadMode memory : {kLoadInMemory, kLoadFromFile}) {
        const std::string path = dir.Write("shrinking.bin", file);
        OpenForReading(path, memory, 0);
        std::filesystem::resize_file(path, 20000);
        EXPECT_EQ(Loader().FileSize, 40000) << "memory " << memory;
        std::string read(40000, '\x55');
        ReadBytes(reinterpret_cast<std::uint8_t *>(read.data()), 40000);
        EXPECT_EQ(read.substr(0, 20000), file.Str().substr(0, 20000)) << "memory " << memory;
        EXPECT_EQ(read.substr(20000), std::string(20000, '\0')) << "memory " << memory;
        EXPECT_EQ(Loader().InputEnded, -1) << "memory " << memory;
        EXPECT_EQ(ReadByte(), 0) << "memory " << memory;
        FinishLoad(kErrNone);
    }
}

TEST(OpenInput, MissingFileGives132)
{
    TempDir dir;
    for (LoadMode memory : {kLoadInMemory, kLoadFromFile}) {
        ResetLoader((dir.Path() + "/none.tga").c_str(), memory);
        EXPECT_FALSE(OpenInput());
        EXPECT_EQ(ImageError(), kErrOpenRead);
        EXPECT_FALSE(Loader().StreamOpen);
        EXPECT_EQ(FinishLoad(ImageError()), nullptr);
    }
}

TEST(OpenInput, AFolderIsNoFileToRead)
{
    TempDir dir;
    for (LoadMode memory : {kLoadInMemory, kLoadFromFile}) {
        ResetLoader(dir.Path().c_str(), memory);
        EXPECT_FALSE(OpenInput());
        EXPECT_EQ(ImageError(), kErrOpenRead);
        EXPECT_FALSE(Loader().StreamOpen);
    }
}

// Sets up a decode block of DestSize bytes behind a staging buffer of the smallest size.
void SetUpDest(std::int32_t DestSize)
{
    ResetLoader("", kLoadFromFile);
    Loader().DestSize = DestSize;
    ASSERT_TRUE(AllocBuffers());
    ASSERT_TRUE(AllocDest());
}

TEST(PutByte, ASmallDecodeBlockTakesOnlyWhatFitsOnTheFlush)
{
    SetUpDest(300);
    for (int i = 0; i < 300; ++i)
        PutByte(static_cast<std::uint16_t>(i & 0xFF));
    PutByte(0xAB); // the 301st is staged, not yet refused
    EXPECT_EQ(Loader().OutputFull, 0);
    PutByte(FlushRequest);
    EXPECT_EQ(Loader().OutputFull, 0);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Loader().Dest[i], i & 0xFF) << "byte " << i;
    FinishLoad(kErrNone);
    EXPECT_EQ(Loader().Dest, nullptr);
}

TEST(PutByte, MovesChunksOfTheStagingBufferAndDropsTheByteAfterTheLast)
{
    SetUpDest(40000);
    struct Step {
        int BytesSent;          // total sent after this step
        std::int32_t DestPos;   // bytes moved into the block so far
        std::int32_t OutputFull;
    };
    const Step steps[] = {
        {16384, 0, 0},     // the first chunk is staged whole
        {16385, 16384, 0}, // the next byte moves it
        {32769, 32768, 0},
        {40000, 32768, 0}, // 7232 bytes staged in a chunk of that size
        {40001, 40000, -1},
        {40100, 40000, -1},
    };
    int sent = 0;
    for (const Step &step : steps) {
        for (; sent < step.BytesSent; ++sent)
            PutByte(static_cast<std::uint16_t>(sent % 253));
        EXPECT_EQ(Loader().DestPos, step.DestPos) << "after " << step.BytesSent;
        EXPECT_EQ(Loader().OutputFull, step.OutputFull) << "after " << step.BytesSent;
    }
    PutByte(FlushRequest);
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(Loader().Dest[i], i % 253) << "byte " << i;
    FinishLoad(kErrNone);
}

TEST(PutByte, BulkAndPixelFormsFillTheBlockAsSingleBytesDo)
{
    Bytes data;
    for (int i = 0; i < 50000; ++i)
        data.U8(i * 13 + i / 97);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.Str().data());
    SetUpDest(40003);
    PutBytes(bytes, 123);
    for (int i = 123; i + 3 <= 30000; i += 3)
        PutPixel3(bytes[i], bytes[i + 1], bytes[i + 2]);
    PutBytes(bytes + 30000, 50000 - 30000);
    EXPECT_EQ(Loader().OutputFull, -1);
    PutByte(FlushRequest);
    EXPECT_EQ(std::memcmp(Loader().Dest.get(), bytes, 40003), 0);
    FinishLoad(kErrNone);
}

TEST(SizeRules, ImageBytesAndColourCount)
{
    struct Case {
        std::int32_t Width, Height;
        std::uint16_t Bits;
        std::int32_t Bytes;
    };
    const Case cases[] = {
        {3, 2, 24, 24},
        {33, 1, 1, 8},
        {9, 1, 4, 8},
        {5, 1, 8, 8},
        {10, 10, 32, 0},    // no padded form for 32 bits
        {3, 1, 16, 12},     // 16-bit rows are sized as 24-bit rows
        {0, 100, 24, 0},
        {1920, 1080, 24, 1920 * 1080 * 3},
        {65535, 65535, 24, -1},        // beyond 31 bits
        {0x7FFFFFFF, 1, 24, -1},       // the row alone is too long
        {0x7FFFFFFF, 0x7FFFFFFF, 1, -1}, // the product would wrap even in 64 bits of rows
        {-4, 2, 24, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageBytes(c.Width, c.Height, c.Bits), c.Bytes)
            << "case: " << c.Width << " x " << c.Height << " x " << c.Bits;

    struct Colours {
        std::uint16_t Planes, Bits;
        std::int32_t Count;
    };
    const Colours colours[] = {{1, 1, 2}, {1, 4, 16}, {1, 8, 256}, {1, 24, 0}, {1, 32, 0}, {2, 1, 4}, {4, 1, 16}, {3, 8, 0}};
    for (const Colours &c : colours) {
        SCOPED_TRACE(std::to_string(c.Planes) + " planes of " + std::to_string(c.Bits));
        BitmapInfoHeader h{};
        h.biPlanes = c.Planes;
        h.biBitCount = c.Bits;
        EXPECT_EQ(ColourCount(h), c.Count);
        EXPECT_EQ(ColourTableBytes(h), 4 * c.Count);
    }
}

TEST(NewPackedDib, FillsHeaderAndColourTableFromThePalette)
{
    ResetLoader("", kLoadFromFile);
    Loader().Palette[0] = {255, 0, 0};
    Loader().Palette[255] = {1, 2, 3};
    PackedDibPtr image = NewPackedDib(Loader().Palette.data(), 5, 3, ImageBytes(5, 3, 8), 40 + 4 * 256, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(PackedDibSize(image.get()), 1064u + 24u);
    const BitmapInfoHeader &h = *image;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 24u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(test::BlockBytes(image.get(), 40, 4), std::string("\0\0\xFF\0", 4));
    EXPECT_EQ(test::BlockBytes(image.get(), 40 + 4 * 255, 4), std::string("\3\2\1\0", 4));
    EXPECT_EQ(test::BitsOf(image.get()), std::string(24, '\0'));

    // 24 bits: no colour table even with a palette, bits at 40.
    PackedDibPtr colour = NewPackedDib(Loader().Palette.data(), 3, 1, ImageBytes(3, 1, 24), 40, 24);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->biClrUsed, 0u);
    EXPECT_EQ(PackedDibSize(colour.get()), 40u + 12u);
    EXPECT_EQ(test::BitsOf(colour.get()), std::string(12, '\0'));

    // A size beyond 31 bits is refused before anything is asked for.
    EXPECT_FALSE(NewPackedDib(nullptr, 1, 1, 0x7FFFFFF0, 1064, 8));
    EXPECT_EQ(ImageError(), kErrNoMemory);
}

#ifdef __linux__
// The flags of the mapping that holds Address, from /proc/self/smaps; empty when none.
std::string MappingFlags(const void *Address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(Address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long start = 0, end = 0;
        // A mapping's first line starts with its range; field lines with a name.
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2)
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

TEST(AllocPackedDib, APictureSizedBlockAsksForLargePages)
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(setting, modes) || modes.find("[never]") != std::string::npos)
        GTEST_SKIP() << "this system has no large pages to ask for";
    // A full-HD picture: at least two large pages lie wholly inside its block.
    constexpr std::size_t kBytes = 1920 * 1080 * 3;
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    for (const bool cleared : {true, false}) {
        PackedDibPtr block = AllocPackedDib(kBytes, cleared);
        ASSERT_TRUE(block);
        const auto start = reinterpret_cast<std::uintptr_t>(block.get());
        const std::uintptr_t firstLarge = (start + kLargePage - 1) & ~(kLargePage - 1);
        const std::string flags = MappingFlags(reinterpret_cast<const void *>(firstLarge));
        if (flags.empty())
            GTEST_SKIP() << "this system does not show the flags of its mappings";
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags << (cleared ? " (cleared)" : "");
        // The memory is the caller's to the last byte.
        auto *bytes = reinterpret_cast<std::uint8_t *>(block.get());
        std::memset(bytes, 0xA5, kBytes);
        EXPECT_EQ(bytes[kBytes - 1], 0xA5);
    }
}
#endif

TEST(FinishLoad, ReleasesTheImageOnFailureAndHandsItOverOnSuccess)
{
    ResetLoader("", kLoadFromFile);
    Loader().Result = NewPackedDib(nullptr, 2, 2, ImageBytes(2, 2, 24), 40, 24);
    ASSERT_TRUE(Loader().Result);
    EXPECT_EQ(FinishLoad(kErrNoMemory), nullptr);
    EXPECT_EQ(ImageError(), kErrNoMemory);
    EXPECT_FALSE(Loader().Result);

    Loader().Result = NewPackedDib(nullptr, 2, 2, ImageBytes(2, 2, 24), 40, 24);
    PackedDib kept = Loader().Result.get();
    EXPECT_EQ(FinishLoad(kErrNone), kept);
    EXPECT_EQ(ImageError(), kErrNone);
}

TEST(ImageKit, FormatFromExtension)
{
    struct Case {
        const char *Extension;
        ImageFormat Format;
    };
    const Case cases[] = {
        {".bmp", ImageFormat::Bmp}, {".dib", ImageFormat::Bmp}, {".rle", ImageFormat::Bmp},
        {".jpg", ImageFormat::Jpeg}, {".tga", ImageFormat::Tga}, {".pcx", ImageFormat::Pcx},
        {".gif", ImageFormat::Gif}, {".jpeg", ImageFormat::None}, {".TGA", ImageFormat::None},
        {"tga", ImageFormat::None}, {"", ImageFormat::None}, {".png", ImageFormat::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFromExtension(c.Extension), c.Format) << "case: " << c.Extension;
}

TEST(ImageKit, LoadImageFileRefusesMissingNamesThenUnknownExtensions)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() + "/a.b");
    std::filesystem::create_directories(dir.Path() + "/folder.tga");
    struct Case {
        std::string Name;   // relative to the scratch folder
        bool Create;        // a file of that name exists
        std::uint16_t Error;
    };
    const Case cases[] = {
        {"missing.tga", false, kErrNotFound},
        {"missing.xyz", false, kErrNotFound}, // the existence test comes first
        {"folder.tga", false, kErrNotFound},  // a folder is no file
        {"shot.jpeg", true, kErrUnsupported},
        {"shot", true, kErrUnsupported},
        {"a.b/shot", true, kErrUnsupported},  // the last dot lies in a folder name
        {"shot.", true, kErrUnsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.Path() + "/" + c.Name;
        if (c.Create)
            dir.Write(c.Name, "data");
        for (int memory : {1, 0}) {
            EXPECT_EQ(LoadImageFile(path.c_str(), memory), nullptr);
            EXPECT_EQ(ImageError(), c.Error);
        }
    }
}

TEST(ImageKit, PipesAndDevicesNamedLikePicturesAreRefusedAtOnce)
{
    // Opening a pipe without a writer, or reading one, would wait for good; a device
    // gives data without end. Each reader must refuse them without waiting.
    TempDir dir;
    for (const char *ext : {"tga", "jpg", "bmp", "pcx", "gif"}) {
        const std::string fifo = dir.Path() + "/shot." + ext;
        const std::string device = dir.Path() + "/zero." + ext;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
        std::filesystem::create_symlink("/dev/zero", device);
        for (const std::string &path : {fifo, device}) {
            for (int memory : {1, 0}) {
                EXPECT_EQ(LoadImageFile(path.c_str(), memory), nullptr) << path;
                EXPECT_EQ(ImageError(), kErrOpenRead) << path;
                EXPECT_FALSE(Loader().StreamOpen) << path;
            }
        }
    }
}

// A screenshot the game is still writing ends early. The readers give what the file
// holds either way; the kit tells such a load from a whole one.
TEST(ImageKit, TellsAFileThatEndsEarlyFromAWholeOne)
{
    TempDir dir;
    const auto pixels = [](int Count) {
        Bytes b;
        for (int i = 0; i < Count; ++i)
            b.U8(i * 7 + 3);
        return b;
    };
    PackedDibPtr picture = NewPackedDib(nullptr, 48, 32, ImageBytes(48, 32, 24), kInfoHeaderBytes, 24);
    ASSERT_TRUE(picture);
    auto *bits = reinterpret_cast<std::uint8_t *>(picture.get()) + kInfoHeaderBytes;
    for (std::uint32_t i = 0; i < picture->biSizeImage; ++i)
        bits[i] = static_cast<std::uint8_t>(i * 37 + i / 144); // busy enough that its data outweigh its tables
    const std::string jpeg = dir.Path() + "/whole.jpg";
    ASSERT_TRUE(SaveImageAsJpeg(picture.get(), jpeg.c_str())) << ImageError();
    const std::string jpegBytes = test::ReadWholeFile(jpeg);
    const std::string raw = test::TgaFile({2, 40, 30, 24}, pixels(40 * 30 * 3)).Str();
    const std::string topDown = test::TgaFile({2, 40, 30, 24, 0x20}, pixels(40 * 30 * 3)).Str();
    const std::string sixteen = test::TgaFile({2, 40, 30, 16}, pixels(40 * 30 * 2)).Str();
    // Run packets of 32-bit pixels: 3 runs of 128 and one of 32 make 40 x 10.
    const std::string runs = test::TgaFile({10, 40, 10, 32}, Bytes{0xFF, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8, 0xFF, 9, 10, 11, 12,
                                                                   0x9F, 13, 14, 15, 16}).Str();
    struct Case {
        const char *Name;
        std::string File;
        bool EndedEarly;
    };
    const Case cases[] = {
        {"raw TGA", raw, false},
        {"raw TGA cut in its rows", raw.substr(0, raw.size() / 2), true},
        {"raw TGA of its header alone", raw.substr(0, 18), true},
        {"raw TGA one byte short", raw.substr(0, raw.size() - 1), true},
        {"raw TGA with a footer after the picture", raw + "TRUEVISION-XFILE.", false},
        {"top-down TGA", topDown, false},
        {"top-down TGA cut", topDown.substr(0, 1000), true},
        {"16-bit TGA", sixteen, false},
        {"16-bit TGA cut inside a pixel", sixteen.substr(0, 18 + 2 * 100 + 1), true},
        {"run-length TGA", runs, false},
        {"run-length TGA cut inside its last run", runs.substr(0, runs.size() - 2), true},
        {"run-length TGA cut before its last packet", runs.substr(0, runs.size() - 5), true},
        {"JPEG", jpegBytes, false},
        {"JPEG cut in its data", jpegBytes.substr(0, jpegBytes.size() - jpegBytes.size() / 5), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.Write(c.Name[0] == 'J' ? "shot.jpg" : "shot.tga", c.File);
        for (int memory : {1, 0}) {
            PackedDibPtr image(LoadImageFile(path.c_str(), memory));
            ASSERT_TRUE(image) << ImageError();
            EXPECT_EQ(ImageEndedEarly(), c.EndedEarly);
        }
    }
    // A failed load, and a whole one after a short one, end nothing early.
    const std::string cut = dir.Write("cut.tga", raw.substr(0, 100));
    PackedDibPtr shortLoad(LoadImageFile(cut.c_str(), 1));
    ASSERT_TRUE(ImageEndedEarly());
    EXPECT_EQ(LoadImageFile(dir.Write("bad.tga", raw.substr(0, 10)).c_str(), 1), nullptr);
    EXPECT_FALSE(ImageEndedEarly());
    ASSERT_TRUE(PackedDibPtr(LoadImageFile(cut.c_str(), 1)));
    ASSERT_TRUE(PackedDibPtr(LoadImageFile(dir.Write("whole.tga", raw).c_str(), 1)));
    EXPECT_FALSE(ImageEndedEarly());
}

TEST(ImageKit, ImageDimensionsAndNulls)
{
    PackedDibPtr image = NewPackedDib(nullptr, 640, 480, ImageBytes(640, 480, 24), 40, 24);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageDimensions(image.get()), 31457920u);
    EXPECT_EQ(ImageDimensions(nullptr), 0u);
    FreeImage(nullptr);
    EXPECT_EQ(PackedDibSize(nullptr), 0u);
}

TEST(ImageKit, MessageTable)
{
    EXPECT_STREQ(ImageErrorText(129), "Nicht genügend Speicher.");
    EXPECT_STREQ(ImageErrorText(145), "Pixolan.dll - JPEG-Warnung");
    EXPECT_STREQ(ImageErrorText(144), "In Ihrem System befindet sich eine veraltete Pixolan.dll.\n"
                                      "Besorgen Sie sich die aktuelle Version ");
    EXPECT_EQ(ImageErrorText(0), nullptr);
    EXPECT_EQ(ImageErrorText(255), nullptr);
    EXPECT_EQ(ImageErrorText(147), nullptr);
    for (std::uint16_t code = 128; code <= 146; ++code)
        EXPECT_NE(ImageErrorText(code), nullptr) << "code " << code;
    // 8-bit text where bytes are needed: one byte per letter.
    EXPECT_EQ(ImageErrorTextLatin1(132), "Fehler beim \xD6" "ffnen zum Lesen, Datei ");
    EXPECT_EQ(ImageErrorTextLatin1(143), "Die Zielbildma\xDF" "e m\xFC" "ssen beim Vergr\xF6\xDF"
                                         "ern beide gr\xF6\xDF" "er sein als die Originalbildma\xDF" "e: ");
    EXPECT_EQ(ImageErrorTextLatin1(255), "");
}

} // namespace
} // namespace kelbo
