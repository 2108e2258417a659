// Blocks as the screen shows them: every depth and compression the readers produce,
// bottom-up and top-down rows, and the blocks that give no bitmap.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "imaging/screenimage.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <cstring>
#include <vector>

namespace kelbo {
namespace {

using test::BmpFile;
using test::BmpPicture;
using test::Bytes;
using test::TempDir;
using test::TgaFile;
using test::TgaPicture;

// Writes Contents under Name in a temporary directory and loads it with LoadImageFile, so the file
// name, extension included, is part of what each case sets. A failed load is only recorded here,
// with ImageError's code; the caller's ASSERT_TRUE on the null block is what stops the case.
PackedDibPtr LoadAs(const std::string &Name, const Bytes &Contents)
{
    TempDir dir;
    const std::string path = dir.Write(Name, Contents);
    PackedDibPtr image(LoadImageFile(path.c_str(), 1));
    EXPECT_TRUE(image) << Name << " error " << ImageError();
    return image;
}

// A colour table of the given red, green, blue entries, padded with black to Count.
Bytes Table(std::initializer_list<QRgb> Colours, int Count)
{
    // Entries are written blue, green, red, then a zero byte, which is a bitmap colour table's
    // order. For example, Table({kBlue, kWhite}, 256) gives 8 bytes of entries and then 1016 zero
    // bytes, so unused indices read as black.
    Bytes b;
    for (QRgb c : Colours)
        b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c)).U8(0);
    return b.Fill(static_cast<std::size_t>(4 * (Count - static_cast<int>(Colours.size()))), 0);
}

constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
// These are the colours that the byte triples 1,2,3 / 4,5,6 / 7,8,9 / 10,11,12 give when stored
// blue, green, red: bytes 1, 2, 3 put 3 in red, 2 in green and 1 in blue, which is 0x030201.
constexpr QRgb kA = 0x030201, kB = 0x060504, kC = 0x090807, kD = 0x0C0B0A;

// A raw (not run-length) PCX file whose header palette starts with Colours.
Bytes PcxFile(int Bits, int Planes, int Width, int Height, int BytesPerLine, std::initializer_list<QRgb> Colours,
              const Bytes &Data)
{
    // The header is 128 bytes: marker 10, version 5, encoding 0, the depth, a window from 0,0 to
    // Width-1,Height-1, the dots per inch, a 48-byte palette, a reserved byte, the planes, the
    // bytes per plane line, palette type 1 and 58 zeros.
    Bytes b;
    b.U8(10).U8(5).U8(0).U8(Bits).U16(0).U16(0).U16(Width - 1).U16(Height - 1).U16(72).U16(72);
    // Unlike the bitmap table, this palette stores red first, and Fill pads it to sixteen 3-byte
    // entries; eight colours leave 24 zero bytes.
    for (QRgb c : Colours)
        b.U8(qRed(c)).U8(qGreen(c)).U8(qBlue(c));
    b.Fill(48 - 3 * Colours.size(), 0);
    b.U8(0).U8(Planes).U16(BytesPerLine).U16(1).Fill(58, 0);
    return b.Add(Data);
}

// A block made straight from a bitmap file's bytes, past any reader's checks.
PackedDibPtr BlockFromBmp(const Bytes &File)
{
    // Dropping the 14-byte file header leaves the info header, the table or masks, and the bits
    // back to back, which is a block's layout. Because no reader checks it, a case can hold values
    // a reader would refuse.
    const std::string bytes = File.Str().substr(14);
    PackedDibPtr block = AllocPackedDib(bytes.size(), false);
    if (block)
        std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

TEST(ScreenImage, ShowsEveryFormTheReadersProduce)
{
    // These are four pixels, kA to kD, in file order. With descriptor 0 the first file row is the
    // bottom one, so the top row shows kC, kD; descriptor 0x20 makes the first file row the top.
    const Bytes tgaData{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char *Name;
        std::string FileName;
        Bytes File;
        int Width, Height;
        // For the three-plane PCX, the plane bytes 0x90, 0x50, 0x30 give pixel 0 the bits 1,0,0,
        // which is index 1. Pixel 1 gets index 2, pixel 2 index 4, and pixel 3 index 7. With four
        // 8-bit planes, the first three give red, green and blue, and the fourth is not shown.
        std::vector<QRgb> Pixels; // top row first, left to right
    };
    // Bitmaps are bottom-up unless Height is negative. In the 1-bit case the first stored row,
    // 0xA0 (bits 1,0,1), is the bottom row: white, black, white. In the run-length 8-bit case, 2,1
    // paints two reds on the bottom row and 0,0 ends that row. Then 1,2 and 1,3 put green and blue
    // on the top row, and 0,1 ends the picture.
    const Case cases[] = {
        {"TGA bottom-up", "a.tga", TgaFile({2, 2, 2, 24, 0}, tgaData), 2, 2, {kC, kD, kA, kB}},
        {"TGA top-down", "a.tga", TgaFile({2, 2, 2, 24, 0x20}, tgaData), 2, 2, {kA, kB, kC, kD}},
        {"1-bit", "a.bmp",
         BmpFile({.Bits = 1, .Width = 3, .SizeImage = 8, .Table = Table({kBlack, kWhite}, 2),
                  .PixelBits = Bytes{0xA0, 0, 0, 0, 0x40, 0, 0, 0}}),
         3, 2, {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
        {"4-bit", "a.bmp",
         BmpFile({.Bits = 4, .Width = 3, .Height = 1, .SizeImage = 4, .Table = Table({kBlack, kRed, kGreen}, 16),
                  .PixelBits = Bytes{0x12, 0x00, 0, 0}}),
         3, 1, {kRed, kGreen, kBlack}},
        {"8-bit with fewer colours used", "a.bmp",
         BmpFile({.Bits = 8, .Width = 2, .Height = 1, .SizeImage = 4, .ClrUsed = 2, .Table = Table({kBlue, kWhite}, 256),
                  .PixelBits = Bytes{1, 0, 0, 0}}),
         2, 1, {kWhite, kBlue}},
        {"8-bit with a colour count beyond its table", "a.bmp",
         BmpFile({.Bits = 8, .Width = 2, .Height = 1, .SizeImage = 4, .ClrUsed = 300, .Table = Table({kBlue, kGreen}, 256),
                  .PixelBits = Bytes{1, 0, 0, 0}}),
         2, 1, {kGreen, kBlue}},
        // Five-bit components are shifted up, as the screen does: 31 becomes 248.
        {"8-bit index beyond the colours in use is black", "a.bmp",
         BmpFile({.Bits = 8, .Width = 2, .Height = 1, .SizeImage = 4, .ClrUsed = 2, .Table = Table({kBlue, kWhite}, 256),
                  .PixelBits = Bytes{5, 1, 0, 0}}),
         2, 1, {kBlack, kWhite}},
        {"16-bit", "a.bmp",
         BmpFile({.Bits = 16, .Width = 2, .Height = 1, .SizeImage = 4, .PixelBits = Bytes().U16(0x7C00).U16(0x001F)}),
         2, 1, {0xF80000, 0x0000F8}},
        {"32-bit ignores the fourth byte", "a.bmp",
         BmpFile({.Bits = 32, .Width = 2, .Height = 1, .SizeImage = 8, .PixelBits = Bytes{1, 2, 3, 0, 4, 5, 6, 0}}),
         2, 1, {kA, kB}},
        {"top-down 24-bit", "a.bmp",
         BmpFile({.Width = 1, .Height = -2, .SizeImage = 8, .PixelBits = Bytes{1, 2, 3, 0, 4, 5, 6, 0}}),
         1, 2, {kA, kB}},
        {"run-length 8-bit", "a.rle",
         BmpFile({.Bits = 8, .Compression = kBiRle8, .SizeImage = 10, .Table = Table({kBlack, kRed, kGreen, kBlue}, 256),
                  .PixelBits = Bytes{2, 1, 0, 0, 1, 2, 1, 3, 0, 1}}),
         2, 2, {kGreen, kBlue, kRed, kRed}},
        {"run-length 4-bit", "a.rle",
         BmpFile({.Bits = 4, .Width = 4, .Height = 1, .Compression = kBiRle4, .SizeImage = 4,
                  .Table = Table({kBlack, kRed, kGreen}, 16), .PixelBits = Bytes{4, 0x12, 0, 1}}),
         4, 1, {kRed, kGreen, kRed, kGreen}},
        {"8-bit with a short colour table", "a.bmp",
         BmpFile({.Bits = 8, .Width = 3, .Height = 1, .SizeImage = 4, .ClrUsed = 2, .Table = Table({kBlue, kWhite}, 2),
                  .PixelBits = Bytes{1, 0, 7, 0}}),
         3, 1, {kWhite, kBlue, kBlack}},
        // Bit fields with their masks: 5-6-5, where the standard 5-5-5 would misread
        // them. Components are shifted up, as the screen does.
        {"16-bit bit fields", "a.bmp",
         BmpFile({.Bits = 16, .Width = 3, .Height = 1, .Compression = kBiBitfields, .SizeImage = 8,
                  .Table = Bytes().U32(0xF800).U32(0x07E0).U32(0x001F),
                  .PixelBits = Bytes().U16(0xF800).U16(0x07E0).U16(0x001F).U16(0)}),
         3, 1, {0xF80000, 0x00FC00, 0x0000F8}},
        {"32-bit bit fields, red in the low byte", "a.bmp",
         BmpFile({.Bits = 32, .Width = 2, .Height = 1, .Compression = kBiBitfields, .SizeImage = 8,
                  .Table = Bytes().U32(0x000000FF).U32(0x0000FF00).U32(0x00FF0000),
                  .PixelBits = Bytes{0xFF, 0, 0, 0, 1, 2, 3, 0}}),
         2, 1, {kRed, 0x010203}},
        {"16-bit bit fields without masks", "a.bmp",
         BmpFile({.Bits = 16, .Width = 2, .Height = 1, .Compression = kBiBitfields, .SizeImage = 4,
                  .PixelBits = Bytes().U16(0x7C00).U16(0x001F)}),
         2, 1, {0xF80000, 0x0000F8}},
        // Eight colours in three one-bit planes: pixels 1, 2, 4, 7.
        {"PCX of three planes", "a.pcx",
         PcxFile(1, 3, 4, 1, 1, {kBlack, kRed, kGreen, kBlue, kWhite, kA, kB, kD}, Bytes{0x90, 0x50, 0x30}),
         4, 1, {kRed, kGreen, kWhite, kD}},
        {"PCX of four 8-bit planes", "a.pcx", PcxFile(8, 4, 2, 1, 2, {}, Bytes{1, 4, 2, 5, 3, 6, 255, 0}), 2, 1,
         {0x010203, 0x040506}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr block = LoadAs(c.FileName, c.File);
        ASSERT_TRUE(block);
        // Row 0 of the QImage is the top. In the 5-6-5 case, green's six bits of 63 show as 252
        // (0xFC), and five-bit red and blue of 31 show as 248 (0xF8).
        const QImage image = PackedDibToImage(block.get());
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), c.Width);
        ASSERT_EQ(image.height(), c.Height);
        // QImage::pixel reports an alpha byte and the expected colours carry none, so an opaque
        // 0xFF alpha is added before comparing.
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                EXPECT_EQ(image.pixel(x, y), 0xFF000000u | c.Pixels[static_cast<std::size_t>(y * c.Width + x)])
                    << "at " << x << ", " << y;

        const QPixmap pixmap = ImageToBitmap(block.get());
        EXPECT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), image.size());
    }
}

TEST(ScreenImage, GivesNoBitmapWhereTheScreenRefuses)
{
    EXPECT_TRUE(PackedDibToImage(nullptr).isNull());
    EXPECT_TRUE(ImageToBitmap(nullptr).isNull());

    // Two bits per pixel: a depth no screen bitmap has.
    PackedDibPtr twoBits = NewPackedDib(nullptr, 4, 1, ImageBytes(4, 1, 2), 40 + 4 * 4, 2);
    // The block holds a 40-byte header and four 4-byte table entries, the colours two bits can
    // index. Making it succeeds, so only the conversions refuse it.
    ASSERT_TRUE(twoBits);
    EXPECT_TRUE(PackedDibToImage(twoBits.get()).isNull());
    EXPECT_TRUE(ImageToBitmap(twoBits.get()).isNull());

    struct Case {
        const char *Name;
        Bytes File;
    };
    // These files go through BlockFromBmp rather than a reader, so the conversion alone must
    // refuse them. In the first case, 24 bits at width 4 need 12 bytes a row and 48 for four rows,
    // but only 8 are given.
    const Case cases[] = {
        {"uncompressed bits shorter than the rows", BmpFile({.Width = 4, .Height = 4, .SizeImage = 8, .PixelBits = Bytes().Fill(8, 1)})},
        {"several planes", [] {
             Bytes f = BmpFile({.Width = 1, .Height = 1, .SizeImage = 4, .PixelBits = Bytes{1, 2, 3, 0}});
             std::string s = f.Str();
             // The info header starts after the 14-byte file header, and biPlanes sits at offset
             // 12 within it, after biSize, biWidth and biHeight.
             s[14 + 12] = 2; // biPlanes
             return Bytes().Add(s);
         }()},
        {"24-bit with a run-length compression", BmpFile({.Width = 1, .Height = 1, .Compression = kBiRle8, .SizeImage = 4, .PixelBits = Bytes{1, 2, 0, 1}})},
        {"width 0", BmpFile({.Width = 0, .Height = 1, .SizeImage = 4, .PixelBits = Bytes{1, 2, 3, 0}})},
        // Rows times row length beyond what 64 bits can count.
        {"largest width and height", BmpFile({.Bits = 32, .Width = 0x7FFFFFFF, .Height = -0x7FFFFFFF - 1, .SizeImage = 4,
                                               .PixelBits = Bytes{1, 2, 3, 0}})},
        {"largest 24-bit rows", BmpFile({.Width = 0x7FFFFFFF, .Height = 0x7FFFFFFF, .SizeImage = 4, .PixelBits = Bytes{1, 2, 3, 0}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr block = BlockFromBmp(c.File);
        ASSERT_TRUE(block);
        EXPECT_TRUE(PackedDibToImage(block.get()).isNull());
        EXPECT_TRUE(ImageToBitmap(block.get()).isNull());
    }
}

TEST(ScreenImage, ShowsPicturesBeyondQtsOwnAllocationLimit)
{
    // 6000 x 6000 in 32-bit screen pixels is 137 MiB, over Qt's default of 128 MiB.
    constexpr int kSide = 6000;
    // The block has no colour table, so its bits begin at kInfoHeaderBytes. Each row is 6000 * 3 =
    // 18000 bytes, already a multiple of four, so the rows carry no padding.
    PackedDibPtr block = NewPackedDib(nullptr, kSide, kSide, ImageBytes(kSide, kSide, 24), kInfoHeaderBytes, 24);
    ASSERT_TRUE(block);
    auto *bits = reinterpret_cast<std::uint8_t *>(block.get()) + kInfoHeaderBytes;
    // Height is positive, so the first stored pixel is the bottom-left one, and its third byte is
    // red.
    bits[2] = 255; // the bottom-left pixel red
    // The limit is kept so the test can check that converting leaves Qt's global reader limit as
    // it found it.
    const int limitBefore = QImageReader::allocationLimit();
    const QImage image = PackedDibToImage(block.get());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kSide, kSide));
    EXPECT_EQ(image.pixel(0, kSide - 1), 0xFF000000u | kRed);
    EXPECT_EQ(image.pixel(kSide - 1, 0), 0xFF000000u | kBlack);
    // The limit is raised for the kit's blocks only.
    EXPECT_EQ(QImageReader::allocationLimit(), limitBefore);
}

} // namespace
} // namespace kelbo
