// The TGA reader: pixel forms, row orders, run-length packets, header checks and
// files that end early, each loaded from the open file and from a memory copy.

#include "imaging/imagekit.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::Bytes;
using test::LoadBothWays;
using test::TempDir;
using test::TgaFile;
using test::TgaPicture;

// Row one is bytes 1 to 6 and row two is 7 to 12, in file order.
const Bytes kTwoByTwo{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(TgaReader, LoadsPixelFormsAndRowOrders)
{
    struct Case {
        const char *Name;
        TgaPicture Spec;
        Bytes Data;
        // Every picture comes out at 24 bits with rows padded to four bytes, so two pixels take 6
        // bytes plus 2 of padding.
        Bytes Bits; // rows in memory, bottom row first, padded
    };
    // Each 16-bit field widens by n * 255 / 31. So 0x001F is blue 255, giving bytes 255, 0, 0, and
    // 0x7C00 | 1 gives 8, 0, 255; the top bit of 0xFFFF is ignored. In the packet cases, 0x81
    // repeats the next pixel twice and 0x01 copies two raw ones. In the row-crossing case, 0x82
    // gives three of 1,2,3 and 0x00 one of 4,5,6, so the bottom row of the top-down picture holds
    // 1,2,3 and then 4,5,6.
    const Case cases[] = {
        {"24-bit, bottom-up", {2, 2, 2, 24, 0}, kTwoByTwo, Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
        {"24-bit, top-down", {2, 2, 2, 24, 0x20}, kTwoByTwo, Bytes{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}},
        {"alpha bits and right-to-left are ignored", {2, 2, 2, 24, 0x18}, kTwoByTwo,
         Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
        {"32-bit drops the fourth byte", {2, 2, 1, 32, 0}, Bytes{1, 2, 3, 99, 4, 5, 6, 98},
         Bytes{1, 2, 3, 4, 5, 6, 0, 0}},
        {"16-bit words widen to 8-bit components", {2, 3, 1, 16, 0}, Bytes().U16(0x7FFF).U16(0x001F).U16(0xFFFF),
         Bytes{255, 255, 255, 255, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"16-bit green and red fields", {2, 2, 1, 16, 0}, Bytes().U16(0x03E0).U16(0x7C00 | 0x0001),
         Bytes{0, 255, 0, 8, 0, 255, 0, 0}},
        {"15 is taken as 16", {2, 1, 1, 15, 0}, Bytes().U16(0x7FFF), Bytes{255, 255, 255, 0}},
        {"run packet then raw packet", {10, 4, 1, 24, 0}, Bytes{0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9},
         Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"packets run across row ends", {10, 2, 2, 24, 0x20}, Bytes{0x82, 1, 2, 3, 0x00, 4, 5, 6},
         Bytes{1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 1, 2, 3, 0, 0}},
        {"a run longer than the picture", {10, 1, 2, 24, 0}, Bytes{0xFF, 1, 2, 3},
         Bytes{1, 2, 3, 0, 1, 2, 3, 0}},
        {"run-length 16-bit", {10, 2, 1, 16, 0}, Bytes().U8(0x81).U16(0x001F), Bytes{255, 0, 0, 255, 0, 0, 0, 0}},
        {"run-length 32-bit", {10, 2, 1, 32, 0}, Bytes{0x01, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes{1, 2, 3, 5, 6, 7, 0, 0}},
        {"a complete image ID is skipped", {2, 1, 1, 24, 0, 40}, Bytes{1, 2, 3}, Bytes{1, 2, 3, 0}},
        {"a footer after the pixels has no effect", {2, 1, 1, 24, 0}, Bytes{1, 2, 3}.Fill(26, 0x77),
         Bytes{1, 2, 3, 0}},
        {"data that stops halfway leaves black", {2, 2, 2, 24, 0}, Bytes{1, 2, 3, 4, 5},
         Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"run-length data that stops inside a packet", {10, 3, 1, 24, 0}, Bytes{0x02, 1, 2, 3, 4},
         Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no pixel data at all", {2, 2, 1, 24, 0}, Bytes{}, Bytes().Fill(8, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr image = LoadBothWays(".tga", TgaFile(c.Spec, c.Data)).Image;
        ASSERT_TRUE(image) << "error " << ImageError();
        EXPECT_EQ(ImageError(), kErrNone);
        // Whatever the TGA depth or packing, the block has a bare 40-byte header: 24 bits, one
        // plane, no compression, no table, and a bits size equal to the padded rows.
        const BitmapInfoHeader &h = *image;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.Spec.Width);
        EXPECT_EQ(h.biHeight, c.Spec.Height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, c.Bits.Size());
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(PackedDibSize(image.get()), 40 + c.Bits.Size());
        EXPECT_EQ(test::BitsOf(image.get()), c.Bits.Str());
    }
}

TEST(TgaReader, RefusesWhatItCannotRead)
{
    struct Case {
        const char *Name;
        std::string File;
        std::uint16_t Error;
    };
    const Bytes pixel{1, 2, 3};
    // Files under the 18-byte header fail with kErrRead. The size cases test width times height:
    // 10000 by 10001 is 100,010,000 pixels, just over the limit, while 10000 by 10000 loads in the
    // next test. The 16-bit case has the same count, so depth does not move the limit.
    const Case cases[] = {
        {"empty file", "", kErrRead},
        {"17 bytes", TgaFile({}, pixel).Head(17), kErrRead},
        {"depth 8", TgaFile({2, 1, 1, 8}, pixel).Str(), kErrBadFormat},
        {"depth 12", TgaFile({2, 1, 1, 12}, pixel).Str(), kErrBadFormat},
        {"depth 40", TgaFile({2, 1, 1, 40}, pixel).Str(), kErrBadFormat},
        {"colour-mapped type 1", TgaFile({1}, pixel).Str(), kErrBadFormat},
        {"grey type 3", TgaFile({3}, pixel).Str(), kErrBadFormat},
        {"type 9", TgaFile({9}, pixel).Str(), kErrBadFormat},
        {"type 11", TgaFile({11}, pixel).Str(), kErrBadFormat},
        {"colour map present", TgaFile({2, 1, 1, 24, 0, 0, 1}, pixel).Str(), kErrBadFormat},
        {"interleave bit 6", TgaFile({2, 1, 1, 24, 0x40}, pixel).Str(), kErrBadFormat},
        {"interleave bit 7", TgaFile({2, 1, 1, 24, 0x80}, pixel).Str(), kErrBadFormat},
        {"width 0", TgaFile({2, 0, 1, 24}, pixel).Str(), kErrBadFormat},
        {"height 0", TgaFile({10, 5, 0, 24}, pixel).Str(), kErrBadFormat},
        {"file ends inside the image ID", TgaFile({2, 1, 1, 24, 0, 40}, {}).Head(18 + 10), kErrRead},
        {"picture beyond 31 bits", TgaFile({2, 65535, 65535, 24}, pixel).Str(), kErrNoMemory},
        {"run-length picture beyond 31 bits", TgaFile({10, 65535, 11000, 32}, pixel).Str(), kErrNoMemory},
        {"one row beyond 100 million pixels", TgaFile({2, 10000, 10001, 24}, pixel).Str(), kErrNoMemory},
        {"16-bit, one column beyond 100 million pixels", TgaFile({2, 10001, 10000, 16}, pixel).Str(), kErrNoMemory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        PackedDibPtr image = LoadBothWays(".tga", c.File).Image;
        EXPECT_FALSE(image);
        EXPECT_EQ(ImageError(), c.Error);
    }
}

TEST(TgaReader, AHeaderAloneAtThePixelLimitGivesABlackPicture)
{
    // 100 million pixels declared, one given: the rows without data stay black.
    TempDir dir;
    // Type 2 reads the three bytes as one raw pixel. Type 10 needs a packet byte first, and 0 is a
    // raw packet of one pixel.
    for (int type : {2, 10}) {
        const std::string path = dir.Write("limit.tga", TgaFile({type, 10000, 10000, 24}, type == 2 ? Bytes{1, 2, 3} : Bytes{0, 1, 2, 3}));
        PackedDibPtr image(LoadImageFile(path.c_str(), 1));
        ASSERT_TRUE(image) << "type " << type << " error " << ImageError();
        EXPECT_EQ(image->biWidth, 10000);
        EXPECT_EQ(image->biHeight, 10000);
        // The first stored pixel, right after the 40-byte header, is the one pixel the file gave.
        EXPECT_EQ(test::BlockBytes(image.get(), 40, 4), Bytes({1, 2, 3, 0}).Str()) << "type " << type;
        // Rows are 30000 bytes, a multiple of four, so 40 + 30000 * 9999 is the start of the last
        // stored row. That row is the top one, and it got no data.
        EXPECT_EQ(test::BlockBytes(image.get(), 40 + 3 * 10000 * 9999, 3), std::string(3, '\0'));
    }
}

TEST(TgaReader, ExtensionInAnyCaseAndSuccessClearsTheLastError)
{
    TempDir dir;
    const std::string bad = dir.Write("bad.tga", "");
    const std::string good = dir.Write("Shot0001.TGA", TgaFile({}, Bytes{1, 2, 3}));
    // The empty file sets kErrRead; the successful load after it must reset the code to kErrNone
    // rather than keep it.
    EXPECT_EQ(LoadImageFile(bad.c_str(), 1), nullptr);
    EXPECT_EQ(ImageError(), kErrRead);
    PackedDibPtr image(LoadImageFile(good.c_str(), 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageError(), kErrNone);
    EXPECT_EQ(ImageDimensions(image.get()), 0x00010001u);
}

// Run-length encodes a stream of pixels of Size bytes each: runs of equal pixels as run
// packets, everything else as raw packets, packets crossing row ends as they may.
Bytes EncodeRle(const std::string &Pixels, std::size_t Size)
{
    Bytes out;
    const std::size_t count = Pixels.size() / Size;
    auto pixel = [&](std::size_t i) { return Pixels.substr(i * Size, Size); };
    std::size_t i = 0;
    // A packet's low seven bits hold its pixel count minus one, so no packet passes 128 pixels.
    // For pixels A A A B C, the output is 0x82 A, then 0x01 B C.
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && pixel(i + run) == pixel(i))
            ++run;
        if (run > 1) {
            out.U8(0x80 | static_cast<int>(run - 1)).Add(pixel(i));
            i += run;
            continue;
        }
        std::size_t raw = 1;
        // A raw packet grows while each pixel differs from the one before it, so it stops before a
        // repeat. The repeat's second pixel then starts the next packet.
        while (i + raw < count && raw < 128 && pixel(i + raw) != pixel(i + raw - 1))
            ++raw;
        out.U8(static_cast<int>(raw - 1)).Add(Pixels.substr(i * Size, raw * Size));
        i += raw;
    }
    return out;
}

// A wide picture whose rows are longer than the smallest buffers, so refills and chunk
// moves fall inside pixels and rows (a 3-byte image ID shifts the pixels in the buffer).
TEST(TgaReader, WidePicturesCrossBufferBoundaries)
{
    const int width = 2731, height = 5; // 8193 bytes a row: not a multiple of 3, 4 or 16384
    // Output rows round 8193 bytes up to 8196, the next multiple of four.
    const int stride = (3 * width + 3) / 4 * 4;
    for (int depth : {16, 24, 32}) {
        Bytes pixels;
        std::string rows(static_cast<std::size_t>(stride * height), '\0');
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // v fits in 15 bits, so as a 16-bit word its top bit stays clear. The x / 5 gives
                // each value five columns, which makes runs for the encoder.
                const int v = ((x / 5) * 31 + y * 7) & 0x7FFF; // runs of five equal pixels
                std::uint8_t b = static_cast<std::uint8_t>(v), g = static_cast<std::uint8_t>(y),
                             r = static_cast<std::uint8_t>(v >> 8);
                if (depth == 16) {
                    pixels.U16(v);
                    // These expected bytes widen each 5-bit field by n * 255 / 31, as the reader's
                    // 16-bit cases show.
                    b = static_cast<std::uint8_t>((v & 31) * 255 / 31);
                    g = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
                    r = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
                } else {
                    // Pixels are stored blue, green, red, and 32-bit adds a fourth byte, 0xAA,
                    // that the output must drop.
                    pixels.U8(b).U8(g).U8(r);
                    if (depth == 32)
                        pixels.U8(0xAA);
                }
                char *p = rows.data() + y * stride + 3 * x;
                p[0] = static_cast<char>(b);
                p[1] = static_cast<char>(g);
                p[2] = static_cast<char>(r);
            }
        }
        const Bytes encoded = EncodeRle(pixels.Str(), static_cast<std::size_t>(depth / 8));
        for (int type : {2, 10}) {
            // The raw and run-length files carry the same pixels, behind a 3-byte image ID.
            const Bytes file = TgaFile({type, width, height, depth, 0, 3}, type == 10 ? encoded : pixels);
            PackedDibPtr image = LoadBothWays(".tga", file).Image;
            ASSERT_TRUE(image) << "depth " << depth << " type " << type;
            // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 40,980-byte
            // buffers.
            EXPECT_TRUE(test::BitsOf(image.get()) == rows) << "depth " << depth << " type " << type;
        }
    }
}

// Hostile input: every truncation and every byte set to extreme values must give a
// code or an image, never a crash, a hang or a read outside a buffer.
TEST(TgaReaderHostile, TruncatedAndMutatedFilesEndCleanly)
{
    // The three files are a raw picture behind a 3-byte ID, a top-down 32-bit run-length one whose
    // last run of 128 overshoots its 12 pixels, and a 16-bit one whose final raw packet of 128 has
    // no data.
    const std::string files[] = {
        TgaFile({2, 3, 2, 24, 0, 3}, Bytes().Fill(18, 0x42)).Str(),
        TgaFile({10, 4, 3, 32, 0x20}, Bytes{0x83, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xFF, 1, 2, 3, 4})
            .Str(),
        TgaFile({10, 3, 3, 16}, Bytes{0x85, 0x1F, 0x00, 0x02, 1, 2, 3, 4, 5, 6, 0x7F}).Str(),
    };
    TempDir dir;
    const std::string path = dir.Path() + "/cut.tga";
    for (const std::string &file : files) {
        for (std::size_t length = 0; length <= file.size(); ++length) {
            dir.Write("cut.tga", file.substr(0, length));
            PackedDibPtr image(LoadImageFile(path.c_str(), static_cast<int>(length % 2)));
            // Under 18 bytes the header is incomplete, and below 18 plus the ID length in byte 0
            // the image ID is incomplete. Past that, however little pixel data remains, a picture
            // is expected.
            if (length < 18)
                EXPECT_EQ(ImageError(), kErrRead) << "length " << length;
            else if (length < 18 + static_cast<std::size_t>(static_cast<unsigned char>(file[0])))
                EXPECT_EQ(ImageError(), kErrRead) << "length " << length;
            else
                EXPECT_TRUE(image) << "length " << length << " error " << ImageError();
        }
        for (std::size_t at = 0; at < file.size(); ++at) {
            for (int value : {0x00, 0x7F, 0x80, 0xFF}) {
                std::string mutated = file;
                mutated[at] = static_cast<char>(value);
                dir.Write("cut.tga", mutated);
                PackedDibPtr image(LoadImageFile(path.c_str(), 1));
                // Whatever a byte becomes, a null result must come with an error code and a
                // picture with kErrNone.
                EXPECT_EQ(image == nullptr, ImageError() != kErrNone) << "byte " << at << " = " << value;
            }
        }
    }
}

} // namespace
} // namespace kelbo
