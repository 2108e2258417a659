// The GIF reader: depths by colour table, LZW with growing codes, full tables and clear
// codes, interlace, extensions and later images skipped, failure codes, and damaged or
// hostile code streams.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kelbo {
namespace {

using test::BitsOf;
using test::BlockBytes;
using test::Bytes;
using test::GifSubBlocks;
using test::LoadBothWays;
using test::Loaded;
using test::LsbBitWriter;
using test::LzwEncode;

using Indices = std::vector<std::uint8_t>;

// Entry i of a test colour table is red i, green 255 minus i and blue the salt, so global entry 1
// is (1, 254, 7). The salt lets a check on the loaded block tell a global table's colours from a
// local one's.
RgbTriple TableColour(int i, int Salt)
{
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(Salt)};
}

// Builds 1 << Bits entries of three bytes each, in red, green, blue order. Bits 2 gives 12 bytes
// and Bits 8 gives 768.
std::string ColourTable(int Bits, int Salt)
{
    Bytes b;
    for (int i = 0; i < (1 << Bits); ++i) {
        const RgbTriple c = TableColour(i, Salt);
        b.U8(c.Red).U8(c.Green).U8(c.Blue);
    }
    return b.Str();
}

// These are the blue values of the global and local tables. They must differ for the checks that
// tell which table a picture took.
constexpr int kGlobalSalt = 7;
constexpr int kLocalSalt = 99;

// Signature, screen descriptor and, with GlobalBits 1 to 8, a global table.
std::string GifHead(int GlobalBits, const std::string &Signature = "GIF89a")
{
    // Six signature bytes come first, then a 640 x 480 screen. The flags byte for GlobalBits 4 is
    // 0x80 | 3 = 0x83, and the background index and aspect ratio are zero, so the head is 13 bytes
    // plus three per table entry.
    Bytes b;
    b.Add(Signature).U16(640).U16(480);
    b.U8(GlobalBits > 0 ? 0x80 | (GlobalBits - 1) : 0).U8(0).U8(0);
    if (GlobalBits > 0)
        b.Add(ColourTable(GlobalBits, kGlobalSalt));
    return b.Str();
}

// One image block to build. With Data empty, Pixels are LZW-encoded at MinCodeSize and split into
// sub-blocks of SubBlock bytes.
struct GifImage {
    int Width = 1;
    int Height = 1;
    Indices Pixels{};      // top row first, in picture order
    int LocalBits = 0;     // 0: no local table
    bool Interlaced = false;
    int MinCodeSize = 8;
    std::size_t SubBlock = 255;
    std::string Data{};    // LZW bytes to use instead of encoding Pixels
};

// The rows in the order an interlaced file stores them.
std::vector<int> InterlacedOrder(int Height)
{
    // There are four passes: every eighth row from 0, every eighth from 4, every fourth from 2 and
    // every second from 1. Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; short pictures skip empty
    // passes, so Height 1 gives just 0.
    std::vector<int> order;
    const int start[] = {0, 4, 2, 1};
    const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < Height; y += step[pass])
            order.push_back(y);
    return order;
}

std::string ImageBlock(const GifImage &g)
{
    Bytes b;
    // The separator 0x2C comes first, then left 3, top 4 and the size. The flags byte carries 0x40
    // for interlace and, for LocalBits 4, 0x80 | 3.
    b.U8(0x2C).U16(3).U16(4).U16(g.Width).U16(g.Height);
    int flags = g.Interlaced ? 0x40 : 0;
    if (g.LocalBits > 0)
        flags |= 0x80 | (g.LocalBits - 1);
    b.U8(flags);
    if (g.LocalBits > 0)
        b.Add(ColourTable(g.LocalBits, kLocalSalt));
    b.U8(g.MinCodeSize);
    // An empty Data means the Pixels are encoded, so a test that wants an empty code stream must
    // pass at least one byte of its own.
    std::string data = g.Data;
    if (data.empty()) {
        Indices stored = g.Pixels;
        // Pixels are kept in picture order, but interlaced files store rows in pass order, so they
        // are regrouped row by row before encoding.
        if (g.Interlaced) {
            stored.clear();
            for (int y : InterlacedOrder(g.Height))
                stored.insert(stored.end(), g.Pixels.begin() + y * g.Width, g.Pixels.begin() + (y + 1) * g.Width);
        }
        data = LzwEncode(stored, g.MinCodeSize);
    }
    // GifSubBlocks closes the data with a zero-length sub-block, as the reader needs to find the
    // next block.
    b.Add(GifSubBlocks(data, g.SubBlock));
    return b.Str();
}

// Extensions as files carry them: animation control, a comment, a looping application block.
std::string Extensions()
{
    // Each extension ends in a zero-length sub-block. The control block has 4 data bytes, the
    // comment goes through GifSubBlocks, and the application block's 11-byte name is followed by a
    // 3-byte sub-block and a zero.
    std::string out;
    out += Bytes({0x21, 0xF9, 4, 0x05, 10, 0, 3, 0}).Str();
    out += Bytes({0x21, 0xFE}).Str() + GifSubBlocks("made for the tests, not a picture");
    out += Bytes({0x21, 0xFF, 11}).Str() + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0}).Str();
    return out;
}

// Each index is (3x + 5y + xy) mod Colours, which varies along rows and columns and covers the
// whole range. With 4 colours, pixel (2, 1) is 13 mod 4 = 1.
Indices Pattern(int Width, int Height, int Colours)
{
    Indices p;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            p.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % Colours));
    return p;
}

// The index of pixel (x, y), y = 0 the top row, read back from a block.
int PixelAt(PackedDib Image, int X, int Y)
{
    // Rows are padded to a multiple of four bytes: 13 pixels at 4 bits take 52 bits, and (52 + 31)
    // / 32 * 4 = 8 bytes. The block stores rows bottom up after the header and colour table, so
    // picture row Y is block row biHeight - 1 - Y.
    const BitmapInfoHeader &h = *Image;
    const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const auto *row = reinterpret_cast<const std::uint8_t *>(Image) + kInfoHeaderBytes + ColourTableBytes(h) +
                      static_cast<std::size_t>(h.biHeight - 1 - Y) * stride;
    // Narrow pixels fill a byte from its high bits down. At 1 bit, pixel 0 is bit 7; at 4 bits,
    // even pixels take the high nibble.
    switch (h.biBitCount) {
    case 1:
        return row[X / 8] >> (7 - X % 8) & 1;
    case 4:
        return X % 2 ? row[X / 2] & 0x0F : row[X / 2] >> 4;
    default:
        return row[X];
    }
}

// One colour-table entry as the block stores it.
std::string B4(const RgbTriple &c)
{
    // Blue, green, red and a zero reserved byte: the reverse of the order the file stores.
    return Bytes({c.Blue, c.Green, c.Red, 0}).Str();
}

// Compares every pixel with Pixels masked by Mask. It reports the first three mismatches by
// position and then the total, so a wholly wrong picture gives few messages; the assertion stops
// the check on a null block.
void ExpectPixels(PackedDib Image, const GifImage &g, int Mask)
{
    ASSERT_TRUE(Image);
    EXPECT_EQ(Image->biWidth, g.Width);
    EXPECT_EQ(Image->biHeight, g.Height);
    int wrong = 0;
    for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x)
            if (PixelAt(Image, x, y) != (g.Pixels[static_cast<std::size_t>(y * g.Width + x)] & Mask) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

TEST(GifLoad, TakesItsDepthFromTheColourTable)
{
    struct Case {
        const char *Name;
        int GlobalBits;
        int LocalBits;
        int ImageBits;
        int Entries;  // of the image's table
        int Supplied; // entries that come from the file
        int Salt;
    };
    // Depth is 1 bit for 2 colours, 4 bits for up to 16 and 8 bits for up to 256. The block's
    // table has 2, 16 or 256 entries, filled only as far as the file supplies them: with 4
    // colours, 4 entries come from the file and 12 are zero.
    const Case cases[] = {
        {"2 colours", 1, 0, 1, 2, 2, kGlobalSalt},
        {"4 colours", 2, 0, 4, 16, 4, kGlobalSalt},
        {"8 colours", 3, 0, 4, 16, 8, kGlobalSalt},
        {"16 colours", 4, 0, 4, 16, 16, kGlobalSalt},
        {"32 colours", 5, 0, 8, 256, 32, kGlobalSalt},
        {"128 colours", 7, 0, 8, 256, 128, kGlobalSalt},
        {"256 colours", 8, 0, 8, 256, 256, kGlobalSalt},
        // A local table larger than the global one decides the depth.
        {"local 256 over global 2", 1, 8, 8, 256, 256, kLocalSalt},
        {"local 16 without a global table", 0, 4, 4, 16, 16, kLocalSalt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A local table, when present, is the one the image uses.
        const int tableBits = c.LocalBits ? c.LocalBits : c.GlobalBits;
        // The minimum code size stays at 2 or more, since the reader refuses 1 and 0 with
        // kErrRead.
        GifImage g{.Width = 13, .Height = 5, .Pixels = Pattern(13, 5, 1 << tableBits), .LocalBits = c.LocalBits,
                   .MinCodeSize = std::max(2, tableBits)};
        Loaded r = LoadBothWays(".gif", GifHead(c.GlobalBits) + ImageBlock(g) + ";");
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        EXPECT_EQ(r.Code, kErrNone);
        const BitmapInfoHeader &h = *r.Image;
        EXPECT_EQ(h.biBitCount, c.ImageBits);
        EXPECT_EQ(h.biClrUsed, static_cast<std::uint32_t>(c.Entries));
        // The image size is the padded row length times the 5 rows.
        EXPECT_EQ(h.biSizeImage, static_cast<std::uint32_t>(RowBytes(13, static_cast<std::uint16_t>(c.ImageBits)) * 5));
        Bytes table;
        for (int i = 0; i < c.Entries; ++i) {
            // Entries past those the file supplies are expected as black.
            const RgbTriple t = i < c.Supplied ? TableColour(i, c.Salt) : RgbTriple{0, 0, 0};
            table.U8(t.Blue).U8(t.Green).U8(t.Red).U8(0);
        }
        EXPECT_EQ(BlockBytes(r.Image.get(), kInfoHeaderBytes, table.Size()), table.Str());
        ExpectPixels(r.Image.get(), g, 0xFF);
    }
}

TEST(GifLoad, DecodesCodeStreamsOfEveryShape)
{
    // 300 x 200 indices that repeat little, so the table fills up and starts over.
    Indices noisy;
    // A fixed seed gives the same indices on every run.
    std::mt19937 random(1234);
    // The data are mostly runs of i / 97, with about one pixel in seven random. The 60000 indices
    // in all fill the 4096-code table several times over.
    for (int i = 0; i < 300 * 200; ++i)
        noisy.push_back(static_cast<std::uint8_t>(random() % 7 == 0 ? random() % 256 : i / 97 % 256));
    struct Case {
        const char *Name;
        GifImage Image;
        std::string Data; // LZW bytes, when not the plain encoding
    };
    const Case cases[] = {
        {"codes widening to 12 bits and clear codes", {.Width = 300, .Height = 200, .Pixels = noisy}, ""},
        {"full table kept without a clear code", {.Width = 300, .Height = 200, .Pixels = noisy},
         LzwEncode(noisy, 8, false)},
        // Sub-blocks shorter than one code.
        {"one-byte sub-blocks", {.Width = 300, .Height = 20, .Pixels = Indices(noisy.begin(), noisy.begin() + 6000),
                                 .SubBlock = 1}, ""},
        {"long runs", {.Width = 200, .Height = 100, .Pixels = Indices(20000, 3)}, ""},
        {"minimum code size 2", {.Width = 31, .Height = 7, .Pixels = Pattern(31, 7, 4), .MinCodeSize = 2}, ""},
        // Larger than the table needs: the indices still fit.
        {"minimum code size 8 for 4 colours", {.Width = 40, .Height = 30, .Pixels = Pattern(40, 30, 4), .MinCodeSize = 8}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        GifImage g = c.Image;
        // c.Data replaces the image's own Data; when it is empty, Pixels get the plain encoding.
        g.Data = c.Data;
        Loaded r = LoadBothWays(".gif", GifHead(8) + ImageBlock(g) + ";");
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        ExpectPixels(r.Image.get(), g, 0xFF);
    }
}

TEST(GifLoad, InterlacedRowsComeOutInPictureOrder)
{
    // Each row's pixels are its picture row number (within 16), so the order shows directly.
    for (int height : {1, 2, 3, 4, 5, 8, 9, 10, 17}) {
        // Heights up to 17 include pictures where later passes hold no row: height 1 has only the
        // first pass, and height 2 skips the second and third.
        GifImage g{.Width = 5, .Height = height, .MinCodeSize = 4};
        for (int y = 0; y < height; ++y)
            g.Pixels.insert(g.Pixels.end(), 5, static_cast<std::uint8_t>(y % 16));
        SCOPED_TRACE("height " + std::to_string(height));
        Loaded plain = LoadBothWays(".gif", GifHead(4) + ImageBlock(g) + ";");
        g.Interlaced = true;
        Loaded interlaced = LoadBothWays(".gif", GifHead(4) + ImageBlock(g) + ";");
        ASSERT_TRUE(plain.Image);
        ASSERT_TRUE(interlaced.Image);
        ExpectPixels(interlaced.Image.get(), g, 0x0F);
        // Apart from the row order, the interlaced load must match the plain one byte for byte.
        EXPECT_EQ(BitsOf(interlaced.Image.get()), BitsOf(plain.Image.get()));
    }
    // The stored order spelled out: decoded row r goes to picture row order[r].
    for (const auto &[height, order] : {std::pair{10, std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                                        std::pair{3, std::vector<int>{0, 2, 1}}}) {
        // Decoded row r holds index r, so each row's value names its place in the stored order.
        // Data also skips the reordering ImageBlock would do.
        Indices stored;
        for (int r = 0; r < height; ++r)
            stored.insert(stored.end(), 2, static_cast<std::uint8_t>(r));
        GifImage g{.Width = 2, .Height = height, .Interlaced = true, .MinCodeSize = 4, .Data = LzwEncode(stored, 4)};
        Loaded r = LoadBothWays(".gif", GifHead(4) + ImageBlock(g) + ";");
        ASSERT_TRUE(r.Image) << height;
        for (int row = 0; row < height; ++row)
            EXPECT_EQ(PixelAt(r.Image.get(), 0, order[static_cast<std::size_t>(row)]), row) << "height " << height;
    }
}

TEST(GifLoad, TakesTheFirstImageAndSkipsExtensions)
{
    // The second image differs in size, indices and colour table, so taking it instead would fail
    // every check below.
    GifImage first{.Width = 6, .Height = 3, .Pixels = Pattern(6, 3, 256)};
    GifImage second{.Width = 20, .Height = 9, .Pixels = Indices(180, 200), .LocalBits = 2, .MinCodeSize = 8};
    // Stray bytes between blocks are passed over.
    const std::string file = GifHead(8) + Extensions() + "\x01\x02" + ImageBlock(first) + Extensions() +
                             ImageBlock(second) + ";";
    Loaded r = LoadBothWays(".gif", file);
    ASSERT_TRUE(r.Image) << r.Code;
    EXPECT_EQ(r.Image->biBitCount, 8);
    ExpectPixels(r.Image.get(), first, 0xFF);
    // Entry 1 of the block's table is the global table's colour (1, 254, 7), so the second image's
    // local table was not used.
    EXPECT_EQ(BlockBytes(r.Image.get(), kInfoHeaderBytes + 4, 4), B4(TableColour(1, kGlobalSalt)));
}

TEST(GifLoad, EarlyEndsFinishThePictureWithIndexZero)
{
    // A 4 x 2 picture of index 9 whose code stream stops after three pixels.
    const Indices three(3, 9);
    LsbBitWriter withEnd;
    // At minimum code size 8 the codes are 9 bits: clear 256, index 9 three times, then end 257.
    // The second and third literals add only entries 258 and 259, so the width stays at 9.
    withEnd.Put(256, 9);
    for (int i = 0; i < 3; ++i)
        withEnd.Put(9, 9);
    withEnd.Put(257, 9);
    // These are the same codes with no end code. The stream then stops at the zero-length
    // sub-block that ImageBlock adds.
    LsbBitWriter withoutEnd;
    withoutEnd.Put(256, 9);
    for (int i = 0; i < 3; ++i)
        withoutEnd.Put(9, 9);
    // Rows are stored bottom up: the bottom row is never decoded and stays zero, and the top row
    // is 9, 9, 9 and one zero.
    const std::string expected = Bytes({0, 0, 0, 0, 9, 9, 9, 0}).Str();
    const struct {
        const char *Name;
        std::string Data;
    } cases[] = {
        {"end code", withEnd.Finish()},
        {"zero-length sub-block", withoutEnd.Finish()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        GifImage g{.Width = 4, .Height = 2, .Data = c.Data};
        Loaded r = LoadBothWays(".gif", GifHead(8) + ImageBlock(g) + ";");
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        EXPECT_EQ(BitsOf(r.Image.get()), expected);
    }
}

TEST(GifLoad, DataEndingMidRowLeavesTheRestAtIndexZeroAtEveryDepth)
{
    // 13 pixels a row end inside a byte at 1 and 4 bits; the data stop inside a row
    // and inside a byte.
    constexpr int kWidth = 13;
    constexpr int kHeight = 11;
    // kDecoded = 13 * 5 + 6 = 71 indices: five whole rows and six pixels of the sixth. At 1 bit,
    // those six pixels end inside a byte.
    constexpr std::size_t kDecoded = kWidth * 5 + 6;
    for (int bits : {1, 4, 8}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + " bits" + (interlaced ? " interlaced" : ""));
            const Indices picture = Pattern(kWidth, kHeight, 1 << bits);
            // Stored row r is picture row order[r]: the identity for plain files and the pass
            // order for interlaced ones.
            std::vector<int> order(kHeight);
            for (int y = 0; y < kHeight; ++y)
                order[static_cast<std::size_t>(y)] = y;
            if (interlaced)
                order = InterlacedOrder(kHeight);
            Indices stored;
            for (int y : order)
                stored.insert(stored.end(), picture.begin() + y * kWidth, picture.begin() + (y + 1) * kWidth);
            // Only the first 71 stored indices are kept, so the code stream stops there.
            stored.resize(kDecoded);
            const int minCodeSize = std::max(2, bits);
            GifImage g{.Width = kWidth, .Height = kHeight, .Interlaced = interlaced, .MinCodeSize = minCodeSize,
                       .Data = LzwEncode(stored, minCodeSize)};
            // GifHead(bits) gives a global table of exactly 2, 16 or 256 entries, which sets the
            // depth checked next.
            Loaded r = LoadBothWays(".gif", GifHead(bits) + ImageBlock(g) + ";");
            ASSERT_TRUE(r.Image) << "code " << r.Code;
            EXPECT_EQ(r.Image->biBitCount, bits);
            // Index i of the stored stream lands at x = i mod 13 in picture row order[i / 13].
            // Past index 71, the picture must hold zero.
            for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth * kHeight); ++i) {
                const int x = static_cast<int>(i % kWidth);
                const int y = order[i / kWidth];
                EXPECT_EQ(PixelAt(r.Image.get(), x, y), i < kDecoded ? stored[i] : 0) << "at " << x << "," << y;
            }
        }
    }
}

TEST(GifLoad, RefusesBrokenFilesWithTheirCodes)
{
    const GifImage small{.Width = 3, .Height = 2, .Pixels = Pattern(3, 2, 4), .MinCodeSize = 2};
    // One data byte follows the code size byte, so the file reaches the check of that size.
    auto withCodeSize = [&](int Size) {
        GifImage g = small;
        g.MinCodeSize = Size;
        g.Data = "\x01";
        return GifHead(2) + ImageBlock(g) + ";";
    };
    // Only the dimensions change; the code stream still holds the 3 x 2 picture.
    auto sized = [&](int Width, int Height) {
        GifImage g = small;
        g.Width = Width;
        g.Height = Height;
        return GifHead(2) + ImageBlock(g) + ";";
    };
    const std::string head = GifHead(2);
    // 10001 x 10000 is 100,010,000 pixels, and 65535 x 32769 = 2,147,516,415 is just past 2^31 -
    // 1. In the local table case, flags 0x87 announce 256 entries, 768 bytes, of which three are
    // present.
    const struct {
        const char *Name;
        std::string File;
        std::uint16_t Code;
    } cases[] = {
        {"lower-case signature", GifHead(2, "gif89a") + ImageBlock(small) + ";", kErrBadFormat},
        {"not a GIF at all", std::string("BM") + std::string(60, 'x'), kErrBadFormat},
        {"shorter than the signature", "GIF8", kErrRead},
        {"empty file", "", kErrRead},
        {"screen descriptor cut", head.substr(0, 10), kErrRead},
        {"global table cut", head.substr(0, head.size() - 1), kErrRead},
        // The mend: a file without a picture is not a loaded picture.
        {"trailer before any image", head + Extensions() + ";", kErrBadFormat},
        {"no block after the screen", head, kErrRead},
        {"file ends in an extension", head + "\x21\xFE\x05" + "ab", kErrRead},
        {"file ends in the image descriptor", head + Bytes({0x2C, 0, 0, 0, 0, 3}).Str(), kErrRead},
        {"file ends in the local table", head + Bytes({0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x87}).Str() + "abc", kErrRead},
        // Roots beyond a byte: their indices would be cut, and 511 taken for a flush.
        {"minimum code size 9", withCodeSize(9), kErrBadFormat},
        {"minimum code size 11", withCodeSize(11), kErrBadFormat},
        {"minimum code size 12", withCodeSize(12), kErrBadFormat},
        {"minimum code size 255", withCodeSize(255), kErrBadFormat},
        {"minimum code size 1", withCodeSize(1), kErrRead},
        {"minimum code size 0", withCodeSize(0), kErrRead},
        {"width 0", sized(0, 2), kErrNoMemory},
        {"height 0", sized(3, 0), kErrNoMemory},
        {"just over 100 million pixels", sized(10001, 10000), kErrNoMemory},
        {"65535 x 65535", sized(65535, 65535), kErrNoMemory},
        {"just over 31 bits", sized(65535, 32769), kErrNoMemory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Loaded r = LoadBothWays(".gif", c.File);
        // Every refusal gives no block and exactly the listed code.
        EXPECT_FALSE(r.Image);
        EXPECT_EQ(r.Code, c.Code);
    }
}

TEST(GifLoad, TruncatedCopiesGiveTheirCodeOrAFinishedPicture)
{
    // The image has a 16-entry local table, is interlaced and uses 10-byte sub-blocks. It comes
    // after the extensions, so the cuts fall inside every kind of block.
    GifImage g{.Width = 9, .Height = 7, .Pixels = Pattern(9, 7, 16), .LocalBits = 4, .Interlaced = true,
               .MinCodeSize = 4, .SubBlock = 10};
    const std::string before = GifHead(2) + Extensions();
    const std::string image = ImageBlock(g);
    const std::string file = before + image + ";";
    // Up to the minimum code size byte the file is cut before its picture starts.
    const std::size_t dataStart = before.size() + 10 + 3 * 16 + 1;
    for (std::size_t len = 0; len <= file.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        Loaded r = LoadBothWays(".gif", file.substr(0, len));
        if (len < dataStart) {
            EXPECT_FALSE(r.Image);
            EXPECT_EQ(r.Code, kErrRead);
            continue;
        }
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        EXPECT_EQ(r.Code, kErrNone);
        EXPECT_EQ(r.Image->biWidth, 9);
        EXPECT_EQ(r.Image->biHeight, 7);
        // The block size does not depend on where the cut falls: the header, 16 four-byte entries
        // and seven 8-byte rows.
        EXPECT_EQ(PackedDibSize(r.Image.get()), static_cast<std::size_t>(kInfoHeaderBytes + 4 * 16 + RowBytes(9, 4) * 7));
        if (len >= before.size() + image.size()) {
            ExpectPixels(r.Image.get(), g, 0x0F);
            EXPECT_FALSE(r.EndedEarly); // only the trailer is missing
        } else if (len + 3 < file.size()) {
            EXPECT_TRUE(r.EndedEarly); // the codes of the last pixels are missing
        }
    }
}

TEST(GifLoad, HostileCodeStreamsNeverCrashOrHang)
{
    // Each code is written at its own width, least significant bit first.
    struct Case {
        const char *Name;
        std::vector<std::pair<int, int>> Codes; // code, width in bits
        Bytes Pixels;                           // the 4-bit rows expected, when known
    };
    // Minimum code size 2: clear 4, end 5, first free code 6.
    const Case cases[] = {
        // A code defined by its own use: the previous string plus its first index.
        {"code defined by its use", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, Bytes({0x11, 0x10, 0, 0})},
        // The first code after a clear names no string yet.
        {"table code after clear", {{4, 3}, {7, 3}, {2, 3}, {5, 3}}, Bytes({0x02, 0x00, 0, 0})},
        {"end code right after clear", {{4, 3}, {5, 3}, {3, 3}, {3, 3}}, {}},
        {"code beyond the next free one", {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 3}}, {}},
        {"nothing but clear codes", std::vector<std::pair<int, int>>(200, {4, 3}), Bytes({0, 0, 0, 0})},
        {"no clear code first", {{1, 3}, {2, 3}, {3, 3}, {6, 3}, {7, 3}}, {}},
        {"empty code stream", {}, Bytes({0, 0, 0, 0})},
    };
    // An expected row is 4 pixels at 4 bits, two bytes plus two padding bytes. In the first case,
    // codes 1 and 6 give 1 and then 1, 1, so the row is 1, 1, 1, 0, packed as 0x11, 0x10.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        LsbBitWriter w;
        for (const auto &[code, size] : c.Codes)
            w.Put(code, size);
        // Minimum code size 2 matches the 4-entry global table from GifHead(2), so codes start 3
        // bits wide.
        GifImage g{.Width = 4, .Height = 1, .MinCodeSize = 2, .Data = w.Finish()};
        if (g.Data.empty())
            g.Data = std::string(1, '\0'); // one data byte of zero bits
        Loaded r = LoadBothWays(".gif", GifHead(2) + ImageBlock(g) + ";");
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        EXPECT_EQ(r.Image->biWidth, 4);
        // Cases with Pixels left empty only need a picture of the right width.
        if (c.Pixels.Size() > 0) {
            EXPECT_EQ(BitsOf(r.Image.get()), c.Pixels.Str());
        }
    }

    // Random code streams of every minimum code size: each gives a picture or a code.
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        // Sizes run from 2 to 11 in turn, so those above 8 must be refused.
        const int minCodeSize = 2 + round % 10;
        std::string data;
        const int length = static_cast<int>(random() % 2000);
        for (int i = 0; i < length; ++i)
            data += static_cast<char>(random() & 0xFF);
        const int width = 1 + static_cast<int>(random() % 64);
        const int height = 1 + static_cast<int>(random() % 64);
        GifImage g{.Width = width, .Height = height, .Interlaced = round % 3 == 0, .MinCodeSize = minCodeSize,
                   .SubBlock = 1 + random() % 255, .Data = data.empty() ? std::string("\x80") : data};
        // No trailer byte follows the image block.
        std::string file = GifHead(8) + ImageBlock(g);
        if (round % 4 == 0)
            file.resize(file.size() - random() % 8); // and cut inside the data at times
        SCOPED_TRACE("round " + std::to_string(round));
        Loaded r = LoadBothWays(".gif", file);
        if (r.Image) {
            // A picture may come only from minimum code sizes up to 8.
            EXPECT_LE(minCodeSize, 8);
            EXPECT_EQ(r.Code, kErrNone);
            EXPECT_EQ(r.Image->biWidth, width);
            EXPECT_EQ(r.Image->biHeight, height);
        } else {
            // Sizes above 8 are refused as a bad format; for the rest, a failure can only be a
            // read failure.
            EXPECT_EQ(r.Code, minCodeSize > 8 ? kErrBadFormat : kErrRead);
        }
    }
}

} // namespace
} // namespace kelbo
