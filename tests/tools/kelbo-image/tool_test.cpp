// kelbo-image run as the built program: info and bmp on files made here and on files
// written by another program (the JPEG library's djpeg), usage and failure exits.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"
#include "tests/tools/kelbo-image/tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelbo {
namespace {

using test::BmpFile;
using test::Quote;
using test::RunShell;
using test::RunTool;
using test::ToolRun;
using test::Bytes;
using test::TempDir;
using test::TgaFile;

// Each case runs the tool in its own shell and compares the exit code and both output streams
// whole, so an extra line on either stream fails the case.
TEST(KelboImage, InfoPrintsSizeAndDepthOrTheKitsFailure)
{
    TempDir dir;
    const std::string tga = dir.Write("shot.tga", TgaFile({2, 3, 2, 24, 0x20}, Bytes().Fill(18, 7)));
    const std::string rle = dir.Write("run.tga", TgaFile({10, 300, 1, 16}, Bytes().U8(0xFF).U16(1).U8(0xFF).U16(2).U8(0xAB).U16(3)));
    const std::string eight = dir.Write("eight.bmp", BmpFile({.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4,
                                                               .Table = Bytes().Fill(1024, 1), .PixelBits = Bytes{1, 2, 3, 4}}));
    const std::string topDown = dir.Write("down.bmp", BmpFile({.Bits = 32, .Width = 1, .Height = -2, .SizeImage = 8,
                                                               .PixelBits = Bytes().Fill(8, 9)}));
    const std::string bad = dir.Write("bad.tga", TgaFile({3}, Bytes{1}));
    // The bitmap is cut to its first 50 bytes, so the load runs out of file and the expected
    // failure is the read error rather than a format error.
    const std::string cut = dir.Write("cut.bmp", BmpFile({.Width = 1, .Height = 1, .SizeImage = 4, .PixelBits = Bytes{1, 2, 3, 4}}).Head(50));
    // The expected error follows from the .png extension alone; the text in the file plays no
    // part.
    const std::string other = dir.Write("shot.png", "not read");
    struct Case {
        const char *Name;
        std::string Arguments;
        int Exit;
        std::string Out;
        std::string Err; // standard error, exactly
    };
    // The --repeat cases load one file several times in a single run. In the short BMP case, a
    // failing load ends the loop with the same message a single load gives.
    const Case cases[] = {
        {"24-bit TGA", "info " + Quote(tga), 0, "3 2 24\n", ""},
        {"repeated loads", "info --repeat 5 " + Quote(rle), 0, "300 1 24\n", ""},
        {"8-bit BMP", "info " + Quote(eight), 0, "4 1 8\n", ""},
        {"top-down BMP", "info --repeat 1 " + Quote(topDown), 0, "1 2 32\n", ""},
        // The code first, as scripts read it, then the file and what went wrong.
        {"missing file", "info " + Quote(dir.Path() + "/none.tga"), 1, "",
         "error 136: " + dir.Path() + "/none.tga: file not found\n"},
        {"wrong TGA type", "info " + Quote(bad), 1, "",
         "error 131: " + bad + ": damaged, or a kind of picture this tool cannot read\n"},
        {"short BMP", "info --repeat 3 " + Quote(cut), 1, "",
         "error 134: " + cut + ": read error: the file ends early or cannot be read\n"},
        {"unknown extension", "info " + Quote(other), 1, "",
         "error 138: " + other + ": not a picture format this tool reads (.tga, .jpg, .bmp, .dib, .rle, .pcx, .gif)\n"},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the case name to any failure reported by the checks below.
        SCOPED_TRACE(c.Name);
        const ToolRun run = RunTool(c.Arguments);
        // Standard error is streamed with a failed exit check, so the tool's own message shows in
        // the test log.
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, c.Err);
    }
}

// Every argument list here must be refused before any file is loaded, with nothing on standard
// output and the usage text on standard error.
TEST(KelboImage, WrongArgumentsGiveUsageAndExitCode2)
{
    TempDir dir;
    // The file's content never matters, since each list below is refused before a load.
    const std::string tga = dir.Write("shot.tga", TgaFile({}, Bytes{1, 2, 3}));
    // "info --repeat FILE" takes the quoted path as the count, which is not a number. "bmp FILE"
    // lacks OUT, and "bmp FILE a.bmp extra" has one argument too many.
    const std::string cases[] = {
        "",
        "frobnicate " + Quote(tga),
        "info",
        "info " + Quote(tga) + " " + Quote(tga),
        "info --repeat " + Quote(tga),
        "info --repeat 0 " + Quote(tga),
        "info --repeat -3 " + Quote(tga),
        "info --repeat 2x " + Quote(tga),
        "bmp " + Quote(tga),
        "bmp " + Quote(tga) + " a.bmp extra",
    };
    for (const std::string &arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("Usage: kelbo-image"), std::string::npos);
    }
    // --help is the one request here that exits 0 and writes the usage to standard output instead
    // of standard error.
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Out.find("info [--repeat N] FILE"), std::string::npos);
    EXPECT_NE(help.Out.find("bmp FILE OUT"), std::string::npos);
}

// A JPEG whose picture data is cut off: the library warns, and without a box to ask
// the tool tells the warning and goes on as OK would, for every command that loads.
TEST(KelboImage, JpegWarningsGoOnAsOkAndLibraryFailuresHaveTheToolsWords)
{
    TempDir dir;
    PackedDibPtr picture = NewPackedDib(nullptr, 32, 24, ImageBytes(32, 24, 24), kInfoHeaderBytes, 24);
    ASSERT_TRUE(picture);
    // The pixel bits follow the info header inside the same block, so they start kInfoHeaderBytes
    // past its start.
    auto *bits = reinterpret_cast<std::uint8_t *>(picture.get()) + kInfoHeaderBytes;
    for (std::int32_t i = 0; i < ImageBytes(32, 24, 24); ++i)
        bits[i] = static_cast<std::uint8_t>(i * 37 + i / 96);
    const std::string whole = dir.Path() + "/whole.jpg";
    SetJpegQuality(90);
    ASSERT_TRUE(SaveImageAsJpeg(picture.get(), whole.c_str())) << ImageError();
    const std::string bytes = test::ReadWholeFile(whole);
    // Keeping the first two thirds (600 bytes of a 900-byte file, say) drops the tail of the
    // compressed data, along with the end marker a JPEG file closes with.
    const std::string cut = dir.Write("cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    const std::string warning = "warning: Premature end of JPEG file\n";

    // The cut file must still load, with the full size on standard output and only the library's
    // warning line on standard error.
    const ToolRun info = RunTool("info " + Quote(cut));
    EXPECT_EQ(info.Exit, 0) << info.Err;
    EXPECT_EQ(info.Out, "32 24 24\n");
    EXPECT_EQ(info.Err, warning);
    const ToolRun bmp = RunTool("bmp " + Quote(cut) + " " + Quote(dir.Path() + "/cut.bmp"));
    EXPECT_EQ(bmp.Exit, 0) << bmp.Err;
    EXPECT_EQ(bmp.Err, warning);
    // The conversion also says that the picture it wrote is cut short.
    const ToolRun jpeg = RunTool("jpeg " + Quote(cut) + " " + Quote(dir.Path() + "/again.jpg"));
    EXPECT_EQ(jpeg.Exit, 0) << jpeg.Err;
    EXPECT_EQ(jpeg.Err, warning + "warning: " + cut +
                            ": the file ends before its picture is complete (it may still be being written); "
                            "the rest of the picture is black\n");
    // A whole file has nothing to tell.
    const ToolRun clean = RunTool("info " + Quote(whole));
    // The complete file must load with nothing at all on standard error.
    EXPECT_EQ(clean.Exit, 0);
    EXPECT_EQ(clean.Err, "");

    // A Huffman table with more codes of length 2 than there are: a library failure
    // for which the kit has no message.
    std::string damaged = bytes;
    // The search finds the first Huffman table marker. Adding 5 skips the two marker bytes, the
    // two length bytes and the class/id byte, which lands on the first of the sixteen counts of
    // codes per code length.
    const std::size_t counts = damaged.find("\xFF\xC4") + 5;
    // Both counts changed below must lie inside the file.
    ASSERT_LT(counts + 2, damaged.size());
    // Moving the whole length-3 count into length 2 keeps the sum of the counts, so the segment's
    // length still matches its contents.
    damaged[counts + 1] = static_cast<char>(damaged[counts + 1] + damaged[counts + 2]);
    damaged[counts + 2] = 0;
    const std::string huffman = dir.Write("huffman.jpg", damaged);
    const ToolRun failed = RunTool("info " + Quote(huffman));
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_EQ(failed.Out, "");
    // A library failure the kit has no message for is reported with code 255 and a generic text.
    EXPECT_EQ(failed.Err, "error 255: " + huffman + ": library failure\n");
}

// The written file is the 14-byte file header and the loaded block unchanged.
void ExpectBitmapFileOf(const std::string &Source, const std::string &Written, std::uint32_t BitsOffset)
{
    // The source is loaded again in this process to get the block the tool should have written.
    PackedDibPtr block(LoadImageFile(Source.c_str(), 1));
    ASSERT_TRUE(block) << Source;
    const std::string blockBytes = test::BlockBytes(block.get(), 0, PackedDibSize(block.get()));
    const std::string file = test::ReadWholeFile(Written);
    // These are the standard bitmap file header fields: the signature 0x4D42 ("BM" stored
    // little-endian), the total file size, two reserved zero words, and the offset of the pixel
    // bits from the start of the file.
    const Bytes header = Bytes().U16(0x4D42).U32(static_cast<std::uint32_t>(14 + blockBytes.size())).U16(0).U16(0).U32(BitsOffset);
    ASSERT_EQ(file.size(), 14 + blockBytes.size()) << Source;
    EXPECT_EQ(file.substr(0, 14), header.Str()) << Source;
    // EXPECT_TRUE on == keeps a mismatch from printing both binary blocks in full.
    EXPECT_TRUE(file.substr(14) == blockBytes) << Source;
}

TEST(KelboImage, BmpWritesTheLoadedBlockBehindAFileHeader)
{
    TempDir dir;
    Bytes pixels;
    // This makes 45 bytes rising by 5, from 0 up to 220, so each fits in one byte.
    for (int i = 0; i < 5 * 3 * 3; ++i)
        pixels.U8(i * 5);
    const std::string tga = dir.Write("shot.tga", TgaFile({2, 5, 3, 24}, pixels));
    const std::string eight = dir.Write("eight.bmp", BmpFile({.Bits = 8, .Width = 4, .Height = 1, .SizeImage = 4, .ClrUsed = 3,
                                                               .Table = Bytes().Fill(1024, 0x40), .PixelBits = Bytes{1, 2, 3, 4}}));
    const std::string rle = dir.Write("four.rle", BmpFile({.Bits = 4, .Width = 4, .Height = 1, .Compression = kBiRle4, .SizeImage = 4,
                                                            .Table = Bytes().Fill(64, 0x20), .PixelBits = Bytes{4, 0x12, 0, 1}}));
    // Bit fields keep their masks between the header and the bits.
    const std::string masks = dir.Write("masks.bmp", BmpFile({.Bits = 16, .Width = 2, .Height = 1, .Compression = kBiBitfields,
                                                               .SizeImage = 4, .Table = Bytes().U32(0xF800).U32(0x07E0).U32(0x1F),
                                                               .PixelBits = Bytes{1, 2, 3, 4}}));
    // Three one-bit planes load as 4 bits per pixel, a depth every reader of bitmaps takes.
    const std::string planes = dir.Write("eight.pcx", Bytes{10, 5, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 72, 0, 72, 0}
                                                          .Fill(48, 0x33).U8(0).U8(3).U16(1).U16(1).Fill(58, 0)
                                                          .Add(Bytes{0x90, 0x50, 0x30}));
    struct Case {
        std::string Source;
        std::uint32_t BitsOffset;
    };
    // 54 is the 14-byte file header plus the 40-byte info header. eight.bmp adds a full 1024-byte
    // table even though its ClrUsed is 3. The 4-bit cases add 64 bytes of table, and the bit-field
    // case adds its three 4-byte masks (12 bytes).
    const Case cases[] = {{tga, 54}, {eight, 54 + 1024}, {rle, 54 + 64}, {masks, 54 + 12}, {planes, 54 + 64}};
    for (const Case &c : cases) {
        // Every case writes the same output path. The tool opens it with "wb", which truncates the
        // earlier file.
        const std::string out = dir.Path() + "/out.bmp";
        const ToolRun run = RunTool("bmp " + Quote(c.Source) + " " + Quote(out));
        ASSERT_EQ(run.Exit, 0) << c.Source << "\n" << run.Err;
        EXPECT_EQ(run.Out, "");
        ExpectBitmapFileOf(c.Source, out, c.BitsOffset);
        // What was written loads back into the same block.
        PackedDibPtr again(LoadImageFile(out.c_str(), 0));
        PackedDibPtr first(LoadImageFile(c.Source.c_str(), 0));
        ASSERT_TRUE(again && first) << c.Source;
        EXPECT_EQ(test::BlockBytes(again.get(), 0, PackedDibSize(again.get())),
                  test::BlockBytes(first.get(), 0, PackedDibSize(first.get())))
            << c.Source;
    }

    // The folder does not exist, so opening OUT fails after the source loaded. The error names
    // OUT, not the source.
    const ToolRun missingFolder = RunTool("bmp " + Quote(tga) + " " + Quote(dir.Path() + "/no/such/out.bmp"));
    EXPECT_EQ(missingFolder.Exit, 1);
    EXPECT_EQ(missingFolder.Err,
              "error 133: " + dir.Path() + "/no/such/out.bmp: cannot be created; is the folder writable?\n");
    // The source is loaded before OUT is opened, so a missing source fails with its own code and
    // x.bmp is never created.
    const ToolRun badSource = RunTool("bmp " + Quote(dir.Path() + "/none.gif") + " " + Quote(dir.Path() + "/x.bmp"));
    EXPECT_EQ(badSource.Exit, 1);
    EXPECT_EQ(badSource.Err, "error 136: " + dir.Path() + "/none.gif: file not found\n");
}

// Files written by another program: the JPEG library's own tools decode one picture to
// a TGA and to a BMP file, which must load into the same pixels.
TEST(KelboImage, FilesWrittenByDjpeg)
{
    TempDir dir;
    // The test is skipped when djpeg or cjpeg is not found. The redirects keep command -v from
    // printing anything.
    if (std::system("command -v djpeg >/dev/null 2>&1 && command -v cjpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg and cjpeg are not installed";
    Bytes ppm;
    // This is a binary PPM header: magic P6, width 37, height 21 and maximum value 255. RGB
    // triples follow row by row.
    ppm.Add("P6\n37 21\n255\n");
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ppm.U8(x * 7).U8(y * 12).U8((x + y) * 4);
    const std::string source = dir.Write("source.ppm", ppm);
    const std::string d = Quote(dir.Path());
    // The commands run in one shell, chained with &&, so the first tool that fails stops the rest
    // and makes the exit code nonzero.
    const ToolRun made = RunShell("cd " + d + " && cjpeg -quality 90 source.ppm > pic.jpg && djpeg -targa pic.jpg > pic.tga && "
                                "djpeg -bmp pic.jpg > pic.bmp && djpeg -bmp -colors 16 pic.jpg > few.bmp && "
                                "djpeg -targa -grayscale pic.jpg > grey.tga && djpeg -os2 pic.jpg > os2.bmp");
    ASSERT_EQ(made.Exit, 0) << made.Err;

    struct Case {
        const char *File;
        int Exit;
        std::string Out;
        std::string ErrStart;
    };
    const Case cases[] = {
        {"pic.tga", 0, "37 21 24\n", ""},
        {"pic.bmp", 0, "37 21 24\n", ""},
        {"few.bmp", 0, "37 21 8\n", ""},
        {"grey.tga", 1, "", "error 131: "}, // grey TGA files are not read
        {"os2.bmp", 1, "", "error 137: "},  // nor bitmaps with the older header
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File);
        const ToolRun run = RunTool("info " + Quote(dir.Path() + "/" + c.File));
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        // rfind at position 0 matches only at the start of the string, so this is a prefix check.
        // An empty ErrStart sits at position 0 of any string.
        EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << run.Err;
    }

    const std::string tgaPath = dir.Path() + "/pic.tga", bmpPath = dir.Path() + "/pic.bmp";
    PackedDibPtr fromTga(LoadImageFile(tgaPath.c_str(), 1));
    PackedDibPtr fromBmp(LoadImageFile(bmpPath.c_str(), 0));
    ASSERT_TRUE(fromTga && fromBmp);
    // djpeg decoded both files from the same JPEG, so once loaded, their pixel bits must be
    // identical.
    EXPECT_TRUE(test::BitsOf(fromTga.get()) == test::BitsOf(fromBmp.get()));

    const ToolRun converted = RunTool("bmp " + Quote(dir.Path() + "/few.bmp") + " " + Quote(dir.Path() + "/again.bmp"));
    ASSERT_EQ(converted.Exit, 0) << converted.Err;
    const std::string fewPath = dir.Path() + "/few.bmp", againPath = dir.Path() + "/again.bmp";
    // few.bmp, decoded to 16 colours, is 8 bits deep (info prints 8), so the written file carries
    // a 1024-byte table after the 54 header bytes.
    ExpectBitmapFileOf(fewPath, againPath, 54 + 1024);
}

} // namespace
} // namespace kelbo
