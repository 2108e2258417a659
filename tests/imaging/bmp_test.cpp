// The BMP reader: the file's header, colour table and bits copied unchanged, sizes
// taken from the header or the file header, and the files it refuses.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::Bytes;
using test::LoadBothWays;
using test::TempDir;
using test::BmpFile;
using test::BmpPicture;

// Each byte is Start + i, masked by U8 to its low byte, so Ramp(1024) runs 0 to 255 four times.
// Distinct neighbouring values make a byte copied from the wrong place show.
Bytes Ramp(int Count, int Start = 0)
{
    Bytes b;
    for (int i = 0; i < Count; ++i)
        b.U8(Start + i);
    return b;
}

// The loaded block is the 40-byte info header from file offset 14, then the colour table from
// offset 54, then the bits. Any Gap bytes between the table and the bits are dropped. The count of
// bits is SizeImage when it is set. With SizeImage unset, as in "size from the file header", it is
// the file size less the bits offset: 4 bytes for the 1 by 1 case. A SizeImage of 4 over 10 bytes
// keeps only 4.
TEST(BmpReader, CopiesHeaderTableAndBitsAsTheyStand)
{
    struct Case {
        const char *Name;
        BmpPicture Spec;
        std::size_t TableBytes; // expected colour table in the block
        std::size_t BitsBytes;  // expected bits in the block
    };
    const Case cases[] = {
        {"24-bit 2 by 2 with its size", {.SizeImage = 16, .PixelBits = Ramp(16, 100), .Gap = 6}, 0, 16},
        {"8-bit with every colour used", {.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 256,
                                          .Table = Ramp(1024), .PixelBits = Ramp(4, 200)},
         1024, 4},
        {"size from the file header", {.Width = 1, .Height = 1, .PixelBits = Ramp(4, 9), .Gap = 2}, 0, 4},
        {"run-length 8-bit keeps its compression",
         {.Bits = 8, .Width = 4, .Compression = 1, .SizeImage = 8, .Table = Ramp(1024), .PixelBits = Bytes{4, 7, 0, 0, 4, 9, 0, 1}},
         1024, 8},
        {"run-length 4-bit",
         {.Bits = 4, .Width = 4, .Height = 1, .Compression = 2, .SizeImage = 6, .Table = Ramp(64), .PixelBits = Bytes{4, 0x12, 0, 0, 0, 1}},
         64, 6},
        {"1-bit",
         {.Bits = 1, .Width = 8, .SizeImage = 8, .Table = Bytes{0, 0, 0, 0, 255, 255, 255, 0}, .PixelBits = Bytes{0xA5, 0, 0, 0, 0x5A, 0, 0, 0}},
         8, 8},
        {"top-down 32-bit", {.Bits = 32, .Width = 1, .Height = -2, .SizeImage = 8, .PixelBits = Ramp(8)}, 0, 8},
        {"16-bit bits beyond the size are left", {.Bits = 16, .Width = 1, .Height = 1, .SizeImage = 4, .PixelBits = Ramp(10)}, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = BmpFile(c.Spec);
        PackedDibPtr image = LoadBothWays(".bmp", file).Image;
        ASSERT_TRUE(image) << "error " << ImageError();
        // The expected size holds no file header and no gap, so any extra byte copied into the
        // block fails here.
        EXPECT_EQ(PackedDibSize(image.get()), 40 + c.TableBytes + c.BitsBytes);
        EXPECT_EQ(test::BlockBytes(image.get(), 0, 40), file.Str().substr(14, 40));
        EXPECT_EQ(test::BlockBytes(image.get(), 40, c.TableBytes), file.Str().substr(54, c.TableBytes));
        // Head(BitsBytes) is the leading part of the bits that the reader should have kept.
        EXPECT_EQ(test::BitsOf(image.get()), c.Spec.PixelBits.Head(c.BitsBytes));
    }
}

// A short table is padded with zero entries up to 2^bits entries: 256 at 8 bits, 16 at 4 bits and
// 2 at 1 bit. For the 16-entry 8-bit case, 64 bytes are copied and 960 zero bytes added, so the
// block is 40 + 1024 + 4 = 1068 bytes. In the "counting 16 of a full table" case the file holds
// 1024 table bytes, but everything past entry 16 must still come out black. The bits are found
// from the bits offset, not from the count.
TEST(BmpReader, ShortColourTablesAreCompletedWithBlack)
{
    struct Case {
        const char *Name;
        BmpPicture Spec;
        std::size_t FileEntries;  // entries taken from the file
        std::size_t BlockEntries; // entries of the block's table
    };
    const Case cases[] = {
        // As common writers make them: 16 entries, then the bits.
        {"8-bit with 16 entries", {.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 16, .Table = Ramp(64),
                                   .PixelBits = Ramp(4, 200)}, 16, 256},
        // A full table after a short count: what follows the counted entries is no colour.
        {"8-bit counting 16 of a full table", {.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 16,
                                               .Table = Ramp(1024), .PixelBits = Ramp(4, 200)}, 16, 256},
        {"4-bit with 3 entries", {.Bits = 4, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 3, .Table = Ramp(12),
                                  .PixelBits = Ramp(4, 9)}, 3, 16},
        {"1-bit with 1 entry", {.Bits = 1, .Width = 8, .Height = 1, .SizeImage = 4, .ClrUsed = 1, .Table = Ramp(4),
                                .PixelBits = Ramp(4, 9)}, 1, 2},
        // Counts of 0 and beyond the depth's table mean the whole table.
        {"count 0", {.Bits = 4, .Width = 4, .Height = 1, .SizeImage = 4, .Table = Ramp(64), .PixelBits = Ramp(4)}, 16, 16},
        {"count beyond the table", {.Bits = 4, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 40, .Table = Ramp(64),
                                    .PixelBits = Ramp(4)}, 16, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = BmpFile(c.Spec);
        PackedDibPtr image = LoadBothWays(".bmp", file).Image;
        ASSERT_TRUE(image) << "error " << ImageError();
        // The size is the header, the full table of the depth, and all the bits.
        EXPECT_EQ(PackedDibSize(image.get()), 40 + 4 * c.BlockEntries + c.Spec.PixelBits.Size());
        EXPECT_EQ(test::BlockBytes(image.get(), 0, 40), file.Str().substr(14, 40));
        EXPECT_EQ(test::BlockBytes(image.get(), 40, 4 * c.BlockEntries),
                  file.Str().substr(54, 4 * c.FileEntries) + std::string(4 * (c.BlockEntries - c.FileEntries), '\0'));
        EXPECT_EQ(test::BitsOf(image.get()), c.Spec.PixelBits.Str());
    }
}

// With bit-field compression, three 4-byte masks directly after the header are kept at block
// offset 40. The 5-6-5 case gives 40 + 12 + 4 = 56 bytes. When the bits offset leaves fewer than
// 12 bytes for masks (none at all, or a gap of 8), the block gets no masks and its compression
// becomes kBiRgb.
TEST(BmpReader, KeepsBitfieldMasksWhenTheFileHasThem)
{
    // Each mask is written as four little-endian bytes.
    const Bytes masks565 = Bytes().U32(0xF800).U32(0x07E0).U32(0x001F);
    const Bytes masksRgba = Bytes().U32(0x000000FF).U32(0x0000FF00).U32(0x00FF0000);
    struct Case {
        const char *Name;
        BmpPicture Spec;
        std::string Masks;          // kept in the block after the header, when any
        std::uint32_t Compression;  // of the block
    };
    const Case cases[] = {
        {"16-bit 5-6-5", {.Bits = 16, .Width = 2, .Height = 1, .Compression = kBiBitfields, .SizeImage = 4, .Table = masks565,
                          .PixelBits = Ramp(4)}, masks565.Str(), kBiBitfields},
        {"32-bit red in the low byte", {.Bits = 32, .Width = 1, .Height = 2, .Compression = kBiBitfields, .SizeImage = 8,
                                        .Table = masksRgba, .PixelBits = Ramp(8)}, masksRgba.Str(), kBiBitfields},
        // The bits start right after the header: no masks, so the standard layout.
        {"16-bit without masks", {.Bits = 16, .Width = 2, .Height = 1, .Compression = kBiBitfields, .SizeImage = 4,
                                  .PixelBits = Ramp(4)}, "", kBiRgb},
        {"32-bit with too little room for masks", {.Bits = 32, .Width = 1, .Height = 1, .Compression = kBiBitfields,
                                                   .SizeImage = 4, .PixelBits = Ramp(4), .Gap = 8}, "", kBiRgb},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = BmpFile(c.Spec);
        PackedDibPtr image = LoadBothWays(".bmp", file).Image;
        ASSERT_TRUE(image) << "error " << ImageError();
        EXPECT_EQ(image->biCompression, c.Compression);
        EXPECT_EQ(PackedDibSize(image.get()), 40 + c.Masks.size() + c.Spec.PixelBits.Size());
        EXPECT_EQ(test::BlockBytes(image.get(), 40, c.Masks.size()), c.Masks);
        EXPECT_EQ(test::BitsOf(image.get()), c.Spec.PixelBits.Str());
    }
}

TEST(BmpReader, ExtensionsDibAndRle)
{
    const Bytes file = BmpFile({.Width = 1, .Height = 1, .SizeImage = 4, .PixelBits = Ramp(4)});
    // Extension matching ignores letter case, and .dib and .rle are read as BMP as well.
    for (const char *extension : {".dib", ".RLE", ".Bmp"}) {
        PackedDibPtr image = LoadBothWays(extension, file).Image;
        EXPECT_TRUE(image) << extension;
    }
}

TEST(BmpReader, RefusesWhatItCannotRead)
{
    const BmpPicture eight{.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 16, .Table = Ramp(1024), .PixelBits = Ramp(4)};
    BmpPicture shortTable = eight;
    // A count of 0 at 8 bits needs the full 1024-byte table, but the file has 1000 bytes and no
    // bits after them.
    shortTable.ClrUsed = 0;
    shortTable.Table = Ramp(1000);
    shortTable.PixelBits = {};
    shortTable.SizeImage = 4;
    BmpPicture shortCounted = eight;
    // A count of 16 needs 64 table bytes, and the file gives 60.
    shortCounted.Table = Ramp(60);
    shortCounted.PixelBits = {};
    BmpPicture signature{};
    signature.Signature = 0x4142; // "BA"
    signature.PixelBits = Ramp(16);
    BmpPicture v5{};
    v5.InfoSize = 108;
    v5.PixelBits = Ramp(16);
    BmpPicture core{};
    core.InfoSize = 12;
    core.PixelBits = Ramp(16);
    BmpPicture noSize{.PixelBits = Ramp(16)};
    noSize.FileSize = 0;
    BmpPicture sizeAtBits = noSize;
    // With no table and no gap the bits start at 54, so a file size of 54 declares zero bits. A
    // file size of 20 lies below the bits offset.
    sizeAtBits.FileSize = 54;
    BmpPicture sizeBeforeBits = noSize;
    sizeBeforeBits.FileSize = 20;
    // An image size beyond 31 bits is refused as kErrNoMemory before any read. The 100000-byte
    // promise over 16 real bytes is caught as a short read instead.
    const BmpPicture huge{.SizeImage = 0xFFFFFFF0u, .PixelBits = Ramp(16)};
    const BmpPicture promised{.SizeImage = 100000, .PixelBits = Ramp(16)};

    struct Case {
        const char *Name;
        std::string File;
        std::uint16_t Error;
    };
    const Case cases[] = {
        {"empty", "", kErrRead},
        {"13 bytes", BmpFile(eight).Head(13), kErrRead},
        {"53 bytes, signature not yet looked at", BmpFile(signature).Head(53), kErrRead},
        {"signature BA", BmpFile(signature).Str(), kErrNotBitmap},
        {"108-byte info header", BmpFile(v5).Str(), kErrNotBitmap},
        {"12-byte core header", BmpFile(core).Str(), kErrNotBitmap},
        {"colour table shorter than 1024 bytes", BmpFile(shortTable).Str(), kErrRead},
        {"colour table shorter than its count", BmpFile(shortCounted).Str(), kErrRead},
        {"ends in the middle of its bits", BmpFile(eight).Head(54 + 1024 + 2), kErrRead},
        {"bits promised far beyond the file", BmpFile(promised).Str(), kErrRead},
        {"no image size anywhere", BmpFile(noSize).Str(), kErrRead},
        {"file size at the bits", BmpFile(sizeAtBits).Str(), kErrRead},
        {"file size before the bits", BmpFile(sizeBeforeBits).Str(), kErrRead},
        {"image size beyond 31 bits", BmpFile(huge).Str(), kErrNoMemory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr image = LoadBothWays(".bmp", c.File).Image;
        EXPECT_FALSE(image);
        EXPECT_EQ(ImageError(), c.Error);
    }
}

TEST(BmpReader, RefusesHeadersTheScreenCannotShowBeforeAllocating)
{
    // Each header also promises bits far beyond 31 bits, which would give 129 if its
    // form were looked at after the sizes.
    struct Case {
        const char *Name;
        BmpPicture Spec;
    };
    // The base header promises an image size that on its own would be refused with kErrNoMemory.
    // Getting kErrNotBitmap in every case shows the picture's form is checked first. The cases
    // imply the accepted forms: exactly one plane; a depth of 1, 4, 8, 16, 24 or 32; run-length 8
    // only at 8 bits; run-length 4 only at 4 bits; and bit fields only at 16 or 32 bits.
    const BmpPicture base{.Width = 2, .Height = 2, .SizeImage = 0xFFFFFFF0u, .PixelBits = Ramp(16)};
    // `with` copies the base and applies one change, so each case differs from it in a single
    // field.
    auto with = [&](auto Change) {
        BmpPicture b = base;
        Change(b);
        return b;
    };
    const Case cases[] = {
        {"width 0", with([](BmpPicture &b) { b.Width = 0; })},
        {"negative width", with([](BmpPicture &b) { b.Width = -2; })},
        {"height 0", with([](BmpPicture &b) { b.Height = 0; })},
        {"no planes", with([](BmpPicture &b) { b.Planes = 0; })},
        {"two planes", with([](BmpPicture &b) { b.Planes = 2; })},
        {"0 bits", with([](BmpPicture &b) { b.Bits = 0; })},
        {"2 bits", with([](BmpPicture &b) { b.Bits = 2; })},
        {"15 bits", with([](BmpPicture &b) { b.Bits = 15; })},
        {"64 bits", with([](BmpPicture &b) { b.Bits = 64; })},
        {"run-length 8 at 4 bits", with([](BmpPicture &b) { b.Bits = 4; b.Compression = kBiRle8; })},
        {"run-length 8 at 24 bits", with([](BmpPicture &b) { b.Compression = kBiRle8; })},
        {"run-length 4 at 8 bits", with([](BmpPicture &b) { b.Bits = 8; b.Compression = kBiRle4; })},
        {"bit fields at 24 bits", with([](BmpPicture &b) { b.Compression = kBiBitfields; })},
        {"bit fields at 8 bits", with([](BmpPicture &b) { b.Bits = 8; b.Compression = kBiBitfields; })},
        {"embedded JPEG", with([](BmpPicture &b) { b.Compression = 4; })},
        {"embedded PNG", with([](BmpPicture &b) { b.Compression = 5; })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr image = LoadBothWays(".bmp", BmpFile(c.Spec)).Image;
        EXPECT_FALSE(image);
        EXPECT_EQ(ImageError(), kErrNotBitmap);
    }
}

TEST(BmpReader, PicturesBeyondOneHundredMillionPixelsAreRefused)
{
    // Run-length bits need not cover the picture: a few bytes can declare any size.
    const Bytes endOfBitmap{0, 1};
    struct Case {
        const char *Name;
        int Width, Height;
        std::uint16_t Error;
    };
    // The limit is width × |height| ≤ 100,000,000. A top-down picture counts by the size of its
    // height, and 10000 × 10001 = 100,010,000 is refused. The largest header, whose product is far
    // past 32 bits, must be refused too.
    const Case cases[] = {
        {"exactly 100 million", 10000, 10000, kErrNone},
        {"top-down, exactly 100 million", 10000, -10000, kErrNone},
        {"one row more", 10000, 10001, kErrNoMemory},
        {"largest header", 0x7FFFFFFF, 0x7FFFFFFF, kErrNoMemory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A SizeImage of 2 covers only the two-byte end-of-bitmap code, so the declared size alone
        // decides the outcome.
        const Bytes file = BmpFile({.Bits = 8, .Width = c.Width, .Height = c.Height, .Compression = kBiRle8,
                                    .SizeImage = 2, .Table = Ramp(1024), .PixelBits = endOfBitmap});
        PackedDibPtr image = LoadBothWays(".bmp", file).Image;
        EXPECT_EQ(ImageError(), c.Error);
        // An image comes back exactly when the code is kErrNone.
        EXPECT_EQ(image != nullptr, c.Error == kErrNone);
    }
}

// Hostile input: every truncation of a file and extreme values in every header byte
// give a code or a block, never a crash or a read outside a buffer.
TEST(BmpReaderHostile, TruncatedAndMutatedFilesEndCleanly)
{
    // This is an 8-bit run-length file 3 pixels wide with 10 bytes of bits, 54 + 1024 + 10 = 1088
    // bytes in all.
    const std::string file = BmpFile({.Bits = 8, .Width = 3, .Compression = 1, .SizeImage = 10, .Table = Ramp(1024),
                                      .PixelBits = Bytes{3, 1, 0, 0, 2, 5, 0, 1, 0, 0}})
                                 .Str();
    TempDir dir;
    const std::string path = dir.Path() + "/cut.bmp";
    // Lengths step by one through the headers (below 60) and through the end of the table and the
    // bits (above 1070), and by 97 across the middle of the table. Every cut short of the full
    // length must give kErrRead.
    for (std::size_t length = 0; length <= file.size(); length += (length < 60 || length > 1070 ? 1 : 97)) {
        dir.Write("cut.bmp", file.substr(0, length));
        PackedDibPtr image(LoadImageFile(path.c_str(), 1));
        EXPECT_EQ(ImageError(), length == file.size() ? kErrNone : kErrRead) << "length " << length;
    }
    // Each of the 54 header bytes is set to four extreme values in turn. An image must come back
    // exactly when there is no error, and an accepted block may be no larger than the file.
    for (std::size_t at = 0; at < 54; ++at) {
        for (int value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string mutated = file;
            mutated[at] = static_cast<char>(value);
            dir.Write("cut.bmp", mutated);
            PackedDibPtr image(LoadImageFile(path.c_str(), 0));
            EXPECT_EQ(image == nullptr, ImageError() != kErrNone) << "byte " << at << " = " << value;
            if (image) {
                EXPECT_LE(PackedDibSize(image.get()), file.size()) << "byte " << at << " = " << value;
            }
        }
    }
}

} // namespace
} // namespace kelbo
