// The PCX reader: run-length and raw data, every plane layout it converts, the three
// palette sources, failure codes, and damaged or hostile files.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kelbo {
namespace {

using test::BitsOf;
using test::BlockBytes;
using test::Bytes;
using test::LoadBothWays;
using test::Loaded;
using test::PcxFile;
using test::PcxHeaderColour;
using test::PcxPicture;
using test::PcxTrailerColour;

std::string B(std::initializer_list<int> List)
{
    return Bytes(List).Str();
}

// Colour-table bytes (blue, green, red, 0) for the given colours.
std::string Table(const std::vector<RgbTriple> &Colours)
{
    Bytes b;
    for (const RgbTriple &c : Colours)
        b.U8(c.Blue).U8(c.Green).U8(c.Red).U8(0);
    return b.Str();
}

std::vector<RgbTriple> HeaderColours(int Count)
{
    std::vector<RgbTriple> v;
    for (int i = 0; i < Count; ++i)
        v.push_back(PcxHeaderColour(i));
    return v;
}

std::vector<RgbTriple> TrailerColours()
{
    std::vector<RgbTriple> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(PcxTrailerColour(i));
    return v;
}

struct GoodCase {
    const char *Name;
    PcxPicture File;
    int Bits;             // of the image
    std::string Colours;  // the whole colour table
    std::string Pixels;   // the image's bits, bottom row first, padding included
};

TEST(PcxLoad, DecodesEachLayoutWithItsColours)
{
    const GoodCase cases[] = {
        // A run of three 5s, then a single 7; colours from the trailer.
        {"8-bit run", {.Width = 4, .BytesPerLine = 4, .Data = B({195, 5, 7}), .Trailer = true},
         8, Table(TrailerColours()), B({5, 5, 5, 7})},
        // A count of 0 writes nothing.
        {"empty run", {.Width = 4, .BytesPerLine = 4, .Data = B({192, 9, 1, 2, 3, 4}), .Trailer = true},
         8, Table(TrailerColours()), B({1, 2, 3, 4})},
        // A run crosses from the top row into the next; rows come out bottom first.
        {"run across rows", {.Width = 3, .Height = 2, .BytesPerLine = 3, .Data = B({0xC4, 9, 1, 2}), .Trailer = true},
         8, Table(TrailerColours()), B({9, 1, 2, 0, 9, 9, 9, 0})},
        // Raw data: bytes of 192 and more are pixels, not counts.
        {"raw", {.Encoding = 0, .Width = 3, .BytesPerLine = 3, .Data = B({200, 201, 7}), .Trailer = true},
         8, Table(TrailerColours()), B({200, 201, 7, 0})},
        // Three planes red, green, blue become blue, green, red pixels.
        {"24-bit", {.Planes = 3, .Width = 2, .BytesPerLine = 2, .Data = B({10, 20, 30, 40, 50, 60})},
         24, "", B({50, 30, 10, 60, 40, 20, 0, 0})},
        // Pixels 1, 2, 4, 15 in four one-bit planes, plane 3 the highest bit.
        {"4 planes", {.Bits = 1, .Planes = 4, .Width = 4, .BytesPerLine = 1, .Data = B({0x90, 0x50, 0x30, 0x10})},
         4, Table(HeaderColours(16)), B({0x12, 0x4F, 0, 0})},
        // Eight colours in three one-bit planes, plane 2 the highest bit: pixels 1, 2, 4,
        // 7, 0, 5 with the header's first 8 colours and black for the rest.
        {"3 planes", {.Bits = 1, .Planes = 3, .Width = 6, .BytesPerLine = 1, .Data = B({0x94, 0x50, 0x34})},
         4, Table(HeaderColours(8)) + std::string(4 * 8, '\0'), B({0x12, 0x47, 0x05, 0})},
        // Red, green, blue and alpha planes become blue, green, red, alpha pixels.
        {"32-bit", {.Planes = 4, .Width = 2, .Height = 2, .BytesPerLine = 2,
                    .Data = B({10, 20, 30, 40, 50, 60, 70, 80, 11, 21, 31, 41, 51, 61, 71, 81})},
         32, "", B({51, 31, 11, 71, 61, 41, 21, 81, 50, 30, 10, 70, 60, 40, 20, 80})},
        // Pixels 0 to 3 in two one-bit planes: half bytes with the header's 16 colours.
        {"2 planes", {.Bits = 1, .Planes = 2, .Width = 4, .BytesPerLine = 1, .Data = B({0x50, 0x30})},
         4, Table(HeaderColours(16)), B({0x01, 0x23, 0, 0})},
        // An odd width leaves the last half byte's low half 0.
        {"4 planes odd width", {.Bits = 1, .Planes = 4, .Width = 3, .BytesPerLine = 1, .Data = B({0xC1, 0xE0, 0, 0, 0xC1, 0xE0})},
         4, Table(HeaderColours(16)), B({0x99, 0x90, 0, 0})},
        // Monochrome, two rows of 10 pixels, colours from the first two header triples.
        {"monochrome", {.Bits = 1, .Width = 10, .Height = 2, .BytesPerLine = 2, .Data = B({0xC1, 0xFF, 0xC1, 0xC0, 0x01, 0x00})},
         1, Table(HeaderColours(2)), B({0x01, 0x00, 0, 0, 0xFF, 0xC0, 0, 0})},
        // Monochrome with an empty header palette, as many writers leave it: black and white.
        {"monochrome without colours", {.Bits = 1, .Width = 8, .BytesPerLine = 1, .Data = B({0x5A}), .HeaderColours = false},
         1, Table({{0, 0, 0}, {255, 255, 255}}), B({0x5A, 0, 0, 0})},
        // Two planes of 4 bits make 8: copied as one 8-bit plane, with the trailer's colours.
        {"2 planes of 4 bits", {.Bits = 4, .Planes = 2, .Width = 2, .BytesPerLine = 2, .Data = B({1, 2, 3, 4}), .Trailer = true},
         8, Table(TrailerColours()), B({1, 2, 0, 0})},
        // Header coordinates need not start at 0.
        {"offset origin", {.XMin = 100, .YMin = 200, .Width = 2, .BytesPerLine = 2, .Data = B({0xC2, 6}), .Trailer = true},
         8, Table(TrailerColours()), B({6, 6, 0, 0})},
    };
    for (const GoodCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Loaded r = LoadBothWays(".pcx", PcxFile(c.File));
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        EXPECT_EQ(r.Code, kErrNone);
        const BitmapInfoHeader &h = *r.Image;
        EXPECT_EQ(h.biWidth, c.File.Width);
        EXPECT_EQ(h.biHeight, c.File.Height);
        EXPECT_EQ(h.biBitCount, c.Bits);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biSizeImage, c.Pixels.size());
        EXPECT_EQ(BlockBytes(r.Image.get(), kInfoHeaderBytes, c.Colours.size()), c.Colours);
        EXPECT_EQ(BitsOf(r.Image.get()), c.Pixels);
    }
}

TEST(PcxLoad, VersionThreeTakesTheStandardDisplayColours)
{
    // No palette in the file: the EGA colours for 16 colours, the VGA palette for 256.
    Loaded four = LoadBothWays(".pcx", PcxFile({.Version = 3, .Bits = 1, .Planes = 4, .Width = 2, .BytesPerLine = 1,
                                                .Data = B({0, 0, 0, 0})}));
    ASSERT_TRUE(four.Image);
    EXPECT_EQ(BlockBytes(four.Image.get(), kInfoHeaderBytes + 4 * 0, 4), B({0, 0, 0, 0}));
    EXPECT_EQ(BlockBytes(four.Image.get(), kInfoHeaderBytes + 4 * 1, 4), B({170, 0, 0, 0}));   // blue
    EXPECT_EQ(BlockBytes(four.Image.get(), kInfoHeaderBytes + 4 * 6, 4), B({0, 85, 170, 0}));  // brown
    EXPECT_EQ(BlockBytes(four.Image.get(), kInfoHeaderBytes + 4 * 9, 4), B({255, 85, 85, 0})); // light blue
    EXPECT_EQ(BlockBytes(four.Image.get(), kInfoHeaderBytes + 4 * 15, 4), B({255, 255, 255, 0}));

    // An 8-bit file of version 3 needs no trailer.
    Loaded eight = LoadBothWays(".pcx", PcxFile({.Version = 3, .Width = 2, .BytesPerLine = 2, .Data = B({40, 44})}));
    ASSERT_TRUE(eight.Image) << eight.Code;
    EXPECT_EQ(BitsOf(eight.Image.get()), B({40, 44, 0, 0}));
    struct Entry {
        int Index;
        std::string Bgr0;
    };
    const Entry entries[] = {
        {4, B({0, 0, 170, 0})},      // EGA red
        {16, B({0, 0, 0, 0})},       // grey ramp from black
        {31, B({255, 255, 255, 0})}, // to white
        {32, B({255, 0, 0, 0})},     // the hues start at blue
        {40, B({0, 0, 255, 0})},     // red
        {44, B({0, 255, 255, 0})},   // yellow
        {48, B({0, 255, 0, 0})},     // green
        {255, B({0, 0, 0, 0})},      // the last eight are black
    };
    for (const Entry &e : entries)
        EXPECT_EQ(BlockBytes(eight.Image.get(), kInfoHeaderBytes + 4 * static_cast<std::size_t>(e.Index), 4), e.Bgr0)
            << "entry " << e.Index;
}

struct BadCase {
    const char *Name;
    std::string File;
    std::uint16_t Code;
};

TEST(PcxLoad, RefusesDamagedHeadersWithTheirCodes)
{
    const std::string good = PcxFile({.Width = 4, .BytesPerLine = 4, .Data = B({195, 5, 7}), .Trailer = true}).Str();
    std::string notPcx = good;
    notPcx[0] = 11;
    const BadCase cases[] = {
        {"manufacturer byte not 10", notPcx, kErrBadFormat},
        {"header shorter than 128 bytes", good.substr(0, 127), kErrRead},
        {"empty file", "", kErrRead},
        {"trailer marker 11", PcxFile({.Width = 4, .BytesPerLine = 4, .Data = B({195, 5, 7}), .Trailer = true, .TrailerMarker = 11}).Str(), kErrBadFormat},
        {"8-bit file shorter than the trailer", PcxFile({.Width = 4, .BytesPerLine = 4, .Data = B({195, 5, 7})}).Str(), kErrRead},
        // One byte less moves the trailer: a data byte stands where the marker should.
        {"trailer moved by a cut", good.substr(0, good.size() - 1), kErrBadFormat},
        // Depths the plane conversions cannot read.
        {"2 bits in one plane", PcxFile({.Bits = 2, .Width = 4, .BytesPerLine = 1, .Data = B({0})}).Str(), kErrBadFormat},
        {"4 bits in one plane", PcxFile({.Bits = 4, .Width = 4, .BytesPerLine = 2, .Data = B({0, 0})}).Str(), kErrBadFormat},
        {"2 bits in two planes", PcxFile({.Bits = 2, .Planes = 2, .Width = 4, .BytesPerLine = 1, .Data = B({0, 0})}).Str(), kErrBadFormat},
        {"24 bits in one plane", PcxFile({.Bits = 24, .Width = 4, .BytesPerLine = 12, .Data = B({0})}).Str(), kErrBadFormat},
        {"3 bits in one plane", PcxFile({.Bits = 3, .Width = 4, .BytesPerLine = 2, .Data = B({0})}).Str(), kErrBadFormat},
        {"32 bits in two planes", PcxFile({.Bits = 16, .Planes = 2, .Width = 4, .BytesPerLine = 8, .Data = B({0})}).Str(), kErrBadFormat},
        // Depths without a conversion, which once gave an all-black picture.
        {"16 bits", PcxFile({.Planes = 2, .Width = 2, .BytesPerLine = 2, .Data = B({1, 2, 3, 4})}).Str(), kErrBadFormat},
        {"255 one-bit planes", PcxFile({.Bits = 1, .Planes = 255, .Width = 4, .Height = 2, .BytesPerLine = 1, .Data = B({0xFF, 1})}).Str(), kErrBadFormat},
        {"no planes", PcxFile({.Planes = 0, .Width = 2, .BytesPerLine = 2, .Data = B({1, 2})}).Str(), kErrBadFormat},
        // Rows of a plane that cannot hold the width.
        {"bytes per line 0", PcxFile({.Planes = 3, .Width = 2, .Height = 2, .BytesPerLine = 0, .Data = B({0xFF, 1})}).Str(), kErrBadFormat},
        {"8-bit short rows", PcxFile({.Width = 10, .Height = 2, .BytesPerLine = 3, .Data = B({1, 2, 3, 4, 5, 6}), .Trailer = true}).Str(), kErrBadFormat},
        {"24-bit short rows", PcxFile({.Planes = 3, .Width = 3, .Height = 1, .BytesPerLine = 2, .Data = B({1, 2, 3})}).Str(), kErrBadFormat},
        {"one-bit planes short rows", PcxFile({.Bits = 1, .Planes = 4, .Width = 20, .Height = 1, .BytesPerLine = 2, .Data = B({0xC8, 0xFF})}).Str(), kErrBadFormat},
        {"mono short rows", PcxFile({.Bits = 1, .Width = 9, .Height = 1, .BytesPerLine = 1, .Data = B({0xAA})}).Str(), kErrBadFormat},
        // xmax one below xmin, ymax one below ymin.
        {"width 0", PcxFile({.XMin = 5, .Width = 0, .BytesPerLine = 1, .Data = {}, .Trailer = true}).Str(), kErrBadFormat},
        {"height 0", PcxFile({.YMin = 0, .Height = 0, .BytesPerLine = 1, .Data = {}, .Trailer = true}).Str(), kErrBadFormat},
        // Sizes whose blocks cannot fit in 31 bits.
        {"huge 8-bit", PcxFile({.XMin = 1, .YMin = 1, .Width = 65535, .Height = 65535, .BytesPerLine = 65535, .Data = B({0}), .Trailer = true}).Str(), kErrNoMemory},
        {"huge 24-bit", PcxFile({.Planes = 3, .XMin = 1, .YMin = 1, .Width = 65535, .Height = 65535, .BytesPerLine = 65535, .Data = B({0})}).Str(), kErrNoMemory},
        {"header alone, 65535 x 65535 in four planes", PcxFile({.Planes = 4, .XMin = 1, .YMin = 1, .Width = 65535, .Height = 65535, .BytesPerLine = 65535, .Data = {}}).Str(), kErrNoMemory},
        {"just over 100 million pixels", PcxFile({.Bits = 1, .Width = 10001, .Height = 10000, .BytesPerLine = 1251, .Data = {}}).Str(), kErrNoMemory},
        {"huge planes", PcxFile({.Bits = 1, .Planes = 4, .XMin = 1, .YMin = 1, .Width = 40, .Height = 65535, .BytesPerLine = 65535, .Data = B({0})}).Str(), kErrNoMemory},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Loaded r = LoadBothWays(".pcx", c.File);
        EXPECT_FALSE(r.Image);
        EXPECT_EQ(r.Code, c.Code);
    }
}

// A damaged file gives its code or a finished picture of the header's size, never a
// read or write outside a buffer (the sanitizer build watches that).
void ExpectImageOrCode(const Loaded &r, int Width, int Height)
{
    if (r.Image) {
        EXPECT_EQ(r.Code, kErrNone);
        EXPECT_EQ(r.Image->biWidth, Width);
        EXPECT_EQ(r.Image->biHeight, Height);
        EXPECT_EQ(PackedDibSize(r.Image.get()),
                  kInfoHeaderBytes + 4 * static_cast<std::size_t>(ColourCount(*r.Image)) + r.Image->biSizeImage);
    } else {
        EXPECT_NE(r.Code, kErrNone);
    }
}

TEST(PcxLoad, TruncatedCopiesGiveTheirCodeOrAFinishedPicture)
{
    // A 24-bit file (no trailer): every cut from 128 bytes on loads, black where data is missing.
    std::string data24;
    for (int row = 0; row < 3; ++row)
        data24 += B({0xC5, 10 + row, 0xC5, 20 + row, 0xC5, 30 + row});
    const std::string file24 = PcxFile({.Planes = 3, .Width = 5, .Height = 3, .BytesPerLine = 5, .Data = data24}).Str();
    // An 8-bit file: the trailer moves with the cut, so its marker decides.
    const std::string file8 = PcxFile({.Width = 5, .Height = 3, .BytesPerLine = 5, .Data = B({0xCF, 77}), .Trailer = true}).Str();

    for (std::size_t len = 0; len <= file24.size(); ++len) {
        SCOPED_TRACE("24-bit cut at " + std::to_string(len));
        Loaded r = LoadBothWays(".pcx", file24.substr(0, len));
        if (len < 128) {
            EXPECT_FALSE(r.Image);
            EXPECT_EQ(r.Code, kErrRead);
            continue;
        }
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        ExpectImageOrCode(r, 5, 3);
        EXPECT_EQ(r.EndedEarly, len < file24.size());
        if (len == 128) {
            EXPECT_EQ(BitsOf(r.Image.get()), std::string(3 * 16, '\0'));
        }
    }
    for (std::size_t len = 0; len <= file8.size(); ++len) {
        SCOPED_TRACE("8-bit cut at " + std::to_string(len));
        Loaded r = LoadBothWays(".pcx", file8.substr(0, len));
        std::uint16_t expected = kErrRead;
        if (len >= 128 && len >= 769)
            expected = file8[len - 769] == 12 ? kErrNone : kErrBadFormat;
        EXPECT_EQ(r.Code, expected);
        ExpectImageOrCode(r, 5, 3);
    }
}

TEST(PcxLoad, HostileRowsAndRunsStayInsideTheirBlocks)
{
    struct Case {
        const char *Name;
        PcxPicture File;
        std::string Pixels; // when known
    };
    const Case cases[] = {
        // Longer rows than the image needs: only what fits is kept.
        {"8-bit long rows", {.Width = 2, .Height = 1, .BytesPerLine = 9, .Data = B({1, 2, 3, 4, 5, 6, 7, 8, 9}), .Trailer = true},
         B({1, 2, 3, 4})},
        // A run that goes on past the end of the picture.
        {"run past the picture", {.Width = 2, .Height = 2, .BytesPerLine = 2, .Data = B({0xFF, 8, 0xFF, 9}), .Trailer = true},
         B({8, 8, 0, 0, 8, 8, 0, 0})},
        // The file ends on a count byte whose value byte is missing.
        {"run past the file", {.Planes = 3, .Width = 2, .Height = 1, .BytesPerLine = 2, .Data = B({1, 2, 0xC3})}, ""},
        // Nothing but empty runs.
        {"only empty runs", {.Planes = 3, .Width = 2, .Height = 1, .BytesPerLine = 2, .Data = std::string(4000, '\xC0')},
         std::string(8, '\0')},
        // The data end inside the second of three rows: the third stays black.
        {"data ending in a row", {.Planes = 4, .Width = 1, .Height = 3, .BytesPerLine = 1, .Data = B({1, 2, 3, 4, 5, 6})},
         B({0, 0, 0, 0, 0, 6, 5, 0, 3, 2, 1, 4})},
        // A header alone for exactly 100 million pixels: a black picture, with no row
        // converted.
        {"header alone at the pixel limit", {.Bits = 1, .Width = 10000, .Height = 10000, .BytesPerLine = 1250, .Data = {}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Loaded r = LoadBothWays(".pcx", PcxFile(c.File));
        ASSERT_TRUE(r.Image) << "code " << r.Code;
        ExpectImageOrCode(r, c.File.Width, c.File.Height);
        if (!c.Pixels.empty()) {
            EXPECT_EQ(BitsOf(r.Image.get()), c.Pixels);
        }
    }
}

} // namespace
} // namespace kelbo
