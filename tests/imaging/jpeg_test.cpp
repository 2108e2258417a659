// The JPEG reader and writer: pixel and row order of both forms, the files the writer
// makes, the failure codes, the warning path, and damaged or hostile files.
//
// Valid JPEG fixtures are made here with the library itself; the reader's results are
// compared with what the library decodes from the same bytes.

#include "imaging/imagekit.h"
#include "imaging/jpeg_kit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kelbo {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------------
// Fixtures made with the library.

struct EncodeOptions {
    // Passed to jpeg_set_quality with force_baseline TRUE, so every table entry the library writes
    // stays within 1 to 255.
    int Quality = 95;
    bool FullChroma = true; // 1x1 sampling for every component, so small pictures keep their colours
    // jpeg_simple_progression replaces the scan list, but EncodeJpeg applies ScanPerComponent and
    // Script after it, so either of those overrides it when set together.
    bool Progressive = false;
    bool Arithmetic = false;
    bool ScanPerComponent = false; // one sequential scan for each component
    // Applied last in EncodeJpeg, so it wins over both Progressive and ScanPerComponent. The
    // vector must stay alive until EncodeJpeg returns, because the library reads the scans through
    // a pointer into it.
    std::vector<jpeg_scan_info> Script{}; // a scan script of its own, when not empty
    // jpeg_set_colorspace runs after jpeg_set_defaults, so it overrides the file colour space and
    // component layout that the defaults chose from In.
    J_COLOR_SPACE FileSpace = JCS_UNKNOWN; // JCS_UNKNOWN: the library's default for the input
};

// Frees the output buffer that jpeg_mem_dest allocates, so it can be owned by a unique_ptr until
// the bytes have been copied out.
struct LibraryFree {
    void operator()(unsigned char *p) const { std::free(p); }
};

// Encodes top-down pixels of Components bytes each in the colour space In.
std::string EncodeJpeg(const std::vector<std::uint8_t> &Pixels, int Width, int Height, int Components,
                       J_COLOR_SPACE In, const EncodeOptions &Options = {})
{
    // The error manager must be attached before jpeg_create_compress. The library's standard
    // error_exit ends the process, so a fixture the library rejects stops the test run rather than
    // returning.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer and zero size make jpeg_mem_dest allocate and grow its own buffer. After
    // jpeg_finish_compress they hold the file's address and length.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    // Size, component count and input space must all be set before jpeg_set_defaults, which
    // chooses the file's colour space and components from in_color_space.
    info.image_width = static_cast<JDIMENSION>(Width);
    info.image_height = static_cast<JDIMENSION>(Height);
    info.input_components = Components;
    info.in_color_space = In;
    jpeg_set_defaults(&info);
    if (Options.FileSpace != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, Options.FileSpace);
    jpeg_set_quality(&info, Options.Quality, TRUE);
    // jpeg_set_defaults samples luma 2x2 for YCbCr files, which halves chroma in each direction.
    // Setting every factor to 1 keeps full chroma.
    if (Options.FullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (Options.Progressive)
        jpeg_simple_progression(&info);
    info.arith_code = Options.Arithmetic ? TRUE : FALSE;
    // Declared at function scope, not inside the if, because scan_info still points into it while
    // jpeg_start_compress and the row writes read the script.
    std::vector<jpeg_scan_info> scans;
    if (Options.ScanPerComponent) {
        for (int c = 0; c < info.num_components; ++c) {
            // Zero initialisation leaves Ss, Ah and Al at 0, so each scan is a full-precision
            // sequential pass over coefficients 0 to 63 of one component.
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Se = DCTSIZE2 - 1;
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        // One scan per component, so 5 components give 5 scans. A single interleaved scan can hold
        // at most MAX_COMPS_IN_SCAN (four) components, so the five-component fixture needs this.
        info.num_scans = info.num_components;
    }
    if (!Options.Script.empty()) {
        info.scan_info = Options.Script.data();
        info.num_scans = static_cast<int>(Options.Script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // Rows are packed with no padding, Width * Components bytes each, as Gradient and Solid lay
    // them out. The const_cast is needed because JSAMPROW is not const; the compressor only reads
    // the row.
    const auto stride = static_cast<std::size_t>(Width * Components);
    // One row per call; next_scanline advances by the number of rows the library accepted.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(Pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Taken after jpeg_finish_compress, so the buffer is freed on return, after the returned
    // string has copied size bytes from it.
    std::unique_ptr<unsigned char, LibraryFree> owner(buffer);
    return std::string(reinterpret_cast<const char *>(buffer), size);
}

struct Decoded {
    int Width = 0;
    int Height = 0;
    int Components = 0;
    std::vector<std::uint8_t> Pixels; // top-down
};

// What the library itself makes of a file, with the reader's decoding parameters;
// Quantised asks for its one-pass quantiser with 256 colours and no dithering.
Decoded DecodeWithLibrary(const std::string &File, J_COLOR_SPACE Out, bool Quantised = false)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The decoder reads the string's bytes in place, so File must outlive this function's use of
    // info.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(File.data()), File.size());
    jpeg_read_header(&info, TRUE);
    // These settings take effect only between jpeg_read_header and jpeg_start_decompress. The
    // fixed integer DCT lets the byte-for-byte comparisons with the reader hold.
    info.out_color_space = Out;
    info.dct_method = JDCT_ISLOW;
    // With quantisation on, the library outputs one palette index per pixel, so output_components
    // becomes 1.
    if (Quantised) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = 256;
        info.dither_mode = JDITHER_NONE;
        info.two_pass_quantize = FALSE;
    }
    jpeg_start_decompress(&info);
    Decoded d;
    // The output size and component count are known only after jpeg_start_decompress has run.
    d.Width = static_cast<int>(info.output_width);
    d.Height = static_cast<int>(info.output_height);
    d.Components = info.output_components;
    const auto stride = static_cast<std::size_t>(d.Width * d.Components);
    d.Pixels.resize(stride * static_cast<std::size_t>(d.Height));
    // One row at a time into its place in the top-down buffer; output_scanline advances after each
    // call.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.Pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// A smooth picture with every channel changing, so that any swap or flip shows.
std::vector<std::uint8_t> Gradient(int Width, int Height, int Components)
{
    std::vector<std::uint8_t> p;
    // The x term is computed as x * 255 / Width before it is weighted. On a 16-pixel-wide row, x =
    // 15, y = 0 gives 239, so components 0, 1 and 2 get 239 / 3 = 79, 478 / 3 = 159 and 717 / 3 =
    // 239.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < Components; ++c)
                p.push_back(static_cast<std::uint8_t>((x * 255 / Width * (c + 1) + y * 255 / Height * (3 - c % 3)) / 3));
    return p;
}

std::string ColourJpeg(int Width, int Height, const EncodeOptions &Options = {})
{
    return EncodeJpeg(Gradient(Width, Height, 3), Width, Height, 3, JCS_RGB, Options);
}

std::string GreyJpeg(int Width, int Height, const EncodeOptions &Options = {})
{
    return EncodeJpeg(Gradient(Width, Height, 1), Width, Height, 1, JCS_GRAYSCALE, Options);
}

// A valid progressive script of Count scans (2 to 127) for one component: the DC
// coefficients, the AC ones band by band at half precision, then their last bit.
std::vector<jpeg_scan_info> ProgressiveScript(int Count)
{
    // Zero initialisation leaves component_index[0] at 0, so every scan covers the first (only)
    // component.
    auto scan = [](int Ss, int Se, int Ah, int Al) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.Ss = Ss;
        s.Se = Se;
        s.Ah = Ah;
        s.Al = Al;
        return s;
    };
    // Count - 1 scans over coefficients 1 to 63, in two passes of single-coefficient
    // bands, the last band of each pass taking the rest.
    auto bands = [&](int Scans, int Ah, int Al, std::vector<jpeg_scan_info> &To) {
        // Single-coefficient bands 1 to Scans - 1, then one band from Scans to 63: Scans scans in
        // all.
        for (int k = 1; k < Scans; ++k)
            To.push_back(scan(k, k, Ah, Al));
        To.push_back(scan(Scans, DCTSIZE2 - 1, Ah, Al));
    };
    // The DC scan comes first, as a progressive script needs.
    std::vector<jpeg_scan_info> script{scan(0, 0, 0, 0)};
    // There are only 63 AC coefficients, so the first pass is capped at 63 bands. For Count = 100:
    // first = 63; the first pass adds 63 scans, the second adds 100 - 1 - 63 = 36, and the total
    // is 1 + 63 + 36 = 100.
    const int first = std::min(Count - 2, DCTSIZE2 - 1);
    bands(first, 0, 1, script);
    // Ah = 1, Al = 0 refines the bit that the first pass's Al = 1 left out.
    bands(Count - 1 - first, 1, 0, script);
    return script;
}

const std::uint8_t *BitsStart(PackedDib Image)
{
    // Pixel data follows the info header and the colour table, whose size ColourTableBytes takes
    // from the header.
    return reinterpret_cast<const std::uint8_t *>(Image) + kInfoHeaderBytes + ColourTableBytes(*Image);
}

std::size_t Stride(PackedDib Image)
{
    // The tests below expect 16 bytes for a 5-pixel 24-bit row and 8 for a 5-pixel 8-bit one.
    return static_cast<std::size_t>(RowBytes(Image->biWidth, Image->biBitCount));
}

// The pixel at (X, Y) counted from the top of the picture.
const std::uint8_t *PixelAt(PackedDib Image, int X, int Y)
{
    // With a positive height rows are stored bottom-up, so in a picture 2 rows high Y = 0 is
    // memory row 1. The byte offset within the row is X times biBitCount / 8: 3 at 24 bits, 1 at 8
    // bits.
    const int row = Image->biHeight - 1 - Y;
    return BitsStart(Image) + static_cast<std::size_t>(row) * Stride(Image) +
           static_cast<std::size_t>(X) * (Image->biBitCount / 8);
}

PackedDibPtr Load(const std::string &Path, bool Memory = true)
{
    // The flag goes to LoadImageFile as 1 or 0; several tests load the same file both ways and
    // expect the same outcome.
    return PackedDibPtr(LoadImageFile(Path.c_str(), Memory ? 1 : 0));
}

// Answers every warning the same way and remembers the texts; removes itself.
class WarningRecorder {
public:
    explicit WarningRecorder(JpegWarningAnswer Answer)
    {
        // The lambda captures this, so the recorder must outlive every load it watches and cannot
        // be copied. Each text is copied into a std::string while the call is running.
        SetJpegWarningHandler([this, Answer](const char *Text) {
            texts_.emplace_back(Text);
            return Answer;
        });
    }
    // Clears the process-wide handler, so later loads and tests run with no handler.
    ~WarningRecorder() { SetJpegWarningHandler(nullptr); }
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    const std::vector<std::string> &Texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
};

class Jpeg256ColoursOn {
public:
    // Sets the global flag for the object's lifetime. The destructor resets it even when an ASSERT
    // returns early from the test.
    Jpeg256ColoursOn() { Jpeg256Colours = true; }
    ~Jpeg256ColoursOn() { Jpeg256Colours = false; }
};

// ---------------------------------------------------------------------------------
// Reading.

TEST(JpegLoad, ColourPictureOfThreeByTwoKeepsPixelAndRowOrder)
{
    // Top row red, green, blue; bottom row white, black, yellow.
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0};
    // At quality 100 every colour comes back within the tolerance of 6 used below.
    EncodeOptions o;
    o.Quality = 100;
    TempDir dir;
    const std::string path = dir.Write("six.jpg", EncodeJpeg(rgb, 3, 2, 3, JCS_RGB, o));
    // Both load forms must give the same block.
    for (bool memory : {true, false}) {
        PackedDibPtr image = Load(path, memory);
        ASSERT_TRUE(image) << "memory " << memory << " error " << ImageError();
        EXPECT_EQ(ImageError(), kErrNone);
        EXPECT_EQ(image->biWidth, 3);
        EXPECT_EQ(image->biHeight, 2);
        EXPECT_EQ(image->biBitCount, 24);
        EXPECT_EQ(image->biClrUsed, 0u);
        // Each 3-pixel row holds 9 bytes, padded to 12; two rows make 24.
        EXPECT_EQ(image->biSizeImage, 24u);
        // A 24-bit block has no colour table: 40 header bytes plus 24 of pixels.
        EXPECT_EQ(PackedDibSize(image.get()), 40u + 24u);
        const std::uint8_t *bits = reinterpret_cast<const std::uint8_t *>(image.get()) + 40;
        for (int y = 0; y < 2; ++y) {
            // The top row of the picture is the second row in memory.
            const std::uint8_t *row = bits + (1 - y) * 12;
            for (int x = 0; x < 3; ++x) {
                // Index of pixel (x, y) in the top-down RGB input; x = 2, y = 1 gives 15, the
                // yellow pixel.
                const std::uint8_t *want = &rgb[static_cast<std::size_t>((y * 3 + x) * 3)];
                // The block stores each pixel blue, green, red, the reverse of the input order.
                EXPECT_NEAR(row[3 * x], want[2], 6) << "blue at " << x << "," << y;
                EXPECT_NEAR(row[3 * x + 1], want[1], 6) << "green at " << x << "," << y;
                EXPECT_NEAR(row[3 * x + 2], want[0], 6) << "red at " << x << "," << y;
            }
            // Bytes 9 to 11 are row padding and must be zero.
            EXPECT_EQ(row[9] | row[10] | row[11], 0) << "padding of row " << y;
        }
    }
}

TEST(JpegLoad, CodingsAndColourSpacesDecodeAsTheLibraryDoes)
{
    struct Case {
        const char *Name;
        int Components;
        J_COLOR_SPACE In;
        EncodeOptions Options;
    };
    EncodeOptions subsampled;
    subsampled.FullChroma = false;
    EncodeOptions progressive;
    progressive.Progressive = true;
    // Progressive is also subsampled, so 4:2:0 upsampling is exercised in a multi-scan file.
    progressive.FullChroma = false;
    EncodeOptions arithmetic;
    arithmetic.Arithmetic = true;
    EncodeOptions rgbFile;
    rgbFile.FileSpace = JCS_RGB; // stored as RGB with an Adobe marker, not YCbCr
    const Case cases[] = {
        {"baseline 4:4:4", 3, JCS_RGB, {}},
        {"baseline 4:2:0", 3, JCS_RGB, subsampled},
        {"progressive", 3, JCS_RGB, progressive},
        {"arithmetic", 3, JCS_RGB, arithmetic},
        {"RGB colour space", 3, JCS_RGB, rgbFile},
    };
    TempDir dir;
    for (const Case &c : cases) {
        // Odd sizes, so that partial blocks and row padding both occur.
        const std::string file = EncodeJpeg(Gradient(37, 23, 3), 37, 23, 3, c.In, c.Options);
        // Every case reuses one file name, overwriting the previous case's file.
        const std::string path = dir.Write("coding.jpg", file);
        PackedDibPtr image = Load(path);
        ASSERT_TRUE(image) << c.Name << " error " << ImageError();
        ASSERT_EQ(image->biBitCount, 24) << c.Name;
        // The reference is the library's own RGB decode of the same bytes, and every pixel must
        // match exactly.
        const Decoded want = DecodeWithLibrary(file, JCS_RGB);
        ASSERT_EQ(image->biWidth, want.Width) << c.Name;
        ASSERT_EQ(image->biHeight, want.Height) << c.Name;
        int mismatches = 0;
        for (int y = 0; y < want.Height; ++y)
            for (int x = 0; x < want.Width; ++x) {
                const std::uint8_t *got = PixelAt(image.get(), x, y);
                const std::uint8_t *rgb = &want.Pixels[static_cast<std::size_t>((y * want.Width + x) * 3)];
                // got is blue-green-red and rgb is red-green-blue, hence the crossed indices. Each
                // differing pixel adds 1.
                mismatches += got[0] != rgb[2] || got[1] != rgb[1] || got[2] != rgb[0];
            }
        EXPECT_EQ(mismatches, 0) << c.Name;
    }
}

TEST(JpegLoad, GreyPictureGivesTheEightBitGreyForm)
{
    TempDir dir;
    const std::string file = GreyJpeg(7, 3);
    const std::string path = dir.Write("grey.jpg", file);
    PackedDibPtr image = Load(path);
    ASSERT_TRUE(image) << ImageError();
    EXPECT_EQ(image->biBitCount, 8);
    EXPECT_EQ(image->biClrUsed, 256u);
    // 40 header bytes plus 256 four-byte entries make 1064. Rows of 7 bytes are padded to 8, and
    // three of them make 24.
    EXPECT_EQ(PackedDibSize(image.get()), 1064u + 8u * 3u);
    const std::uint8_t *table = reinterpret_cast<const std::uint8_t *>(image.get()) + 40;
    // The table must be the identity grey ramp: entry i is (i, i, i) with a zero fourth byte.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[4 * i], i) << "entry " << i;
        EXPECT_EQ(table[4 * i + 1], i) << "entry " << i;
        EXPECT_EQ(table[4 * i + 2], i) << "entry " << i;
        EXPECT_EQ(table[4 * i + 3], 0) << "entry " << i;
    }
    // Each pixel is the grey sample itself: its index in the identity table.
    const Decoded level = DecodeWithLibrary(file, JCS_GRAYSCALE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const auto i = static_cast<std::size_t>(y * 7 + x);
            EXPECT_EQ(*PixelAt(image.get(), x, y), level.Pixels[i]) << "at " << x << "," << y;
        }
    // Greyscale changes the form of this file only: the next colour file is 24-bit.
    EXPECT_FALSE(Jpeg256Colours);
    const std::string colour = dir.Write("colour.jpg", ColourJpeg(8, 8));
    PackedDibPtr next = Load(colour);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->biBitCount, 24);
}

TEST(JpegLoad, FlatGreysKeepTheirLevelWithAndWithout256Colours)
{
    // Flat 8 x 8 greys at quality 100 decode exactly: the index must be the level, where
    // the quantiser once made 76 into 75 and never reached 255.
    EncodeOptions exact;
    exact.Quality = 100;
    TempDir dir;
    // The levels include both extremes and 76.
    for (int level : {0, 1, 76, 128, 254, 255}) {
        const std::string path = dir.Write("flat.jpg", EncodeJpeg(std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(level)),
                                                                 8, 8, 1, JCS_GRAYSCALE, exact));
        for (bool cube : {false, true}) {
            // The flag is cleared straight after the load and before any ASSERT, so an early
            // return cannot leave it set for later tests.
            Jpeg256Colours = cube;
            PackedDibPtr image = Load(path);
            Jpeg256Colours = false;
            ASSERT_TRUE(image) << level << " error " << ImageError();
            // A grey file gives 8 bits whether or not the flag is set.
            EXPECT_EQ(image->biBitCount, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(*PixelAt(image.get(), x, y), level) << "level " << level << " 256 colours " << cube << " at " << x << "," << y;
        }
    }
}

TEST(JpegLoad, RowsOfAPictureFivePixelsWideArePaddedToFourBytes)
{
    struct Case {
        const char *Name;
        std::string File;
        std::uint16_t Bits;
        std::size_t Stride;
        std::size_t BitsOffset;
    };
    // A colour row of 5 x 3 = 15 bytes pads to 16; a grey row of 5 pads to 8, after the 1064-byte
    // header and table.
    const Case cases[] = {
        {"colour", ColourJpeg(5, 4), 24, 16, 40},
        {"grey", GreyJpeg(5, 4), 8, 8, 1064},
    };
    TempDir dir;
    for (const Case &c : cases) {
        PackedDibPtr image = Load(dir.Write("five.jpg", c.File));
        ASSERT_TRUE(image) << c.Name;
        EXPECT_EQ(image->biBitCount, c.Bits) << c.Name;
        EXPECT_EQ(image->biSizeImage, c.Stride * 4) << c.Name;
        EXPECT_EQ(PackedDibSize(image.get()), c.BitsOffset + c.Stride * 4) << c.Name;
        const std::uint8_t *bits = reinterpret_cast<const std::uint8_t *>(image.get()) + c.BitsOffset;
        // Bytes of real pixels per row: 15 at 24 bits, 5 at 8 bits. Everything after them up to
        // the stride is padding.
        const std::size_t used = 5 * c.Bits / 8;
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t i = used; i < c.Stride; ++i)
                EXPECT_EQ(bits[row * c.Stride + i], 0) << c.Name << " padding byte " << i << " of row " << row;
    }
}

TEST(JpegLoad, With256ColoursAColourPictureUsesTheColourCube)
{
    Jpeg256ColoursOn on;
    // Left half pure red, right half pure blue.
    std::vector<std::uint8_t> rgb;
    // The colour change at x = 8 falls on an 8x8 block boundary, and at full chroma no block mixes
    // the two colours.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool red = x < 8;
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(red ? 255 : 0), 0, static_cast<std::uint8_t>(red ? 0 : 255)});
        }
    TempDir dir;
    PackedDibPtr image = Load(dir.Write("cube.jpg", EncodeJpeg(rgb, 16, 16, 3, JCS_RGB)));
    ASSERT_TRUE(image) << ImageError();
    EXPECT_EQ(image->biBitCount, 8);
    const std::uint8_t *table = reinterpret_cast<const std::uint8_t *>(image.get()) + 40;
    // 6 levels of red, 7 of green, 6 of blue: 252 colours, the rest black.
    for (int i = 252; i < 256; ++i)
        EXPECT_EQ(table[4 * i] | table[4 * i + 1] | table[4 * i + 2], 0) << "entry " << i;
    // Sampled at x = 2 and x = 13, away from the edge at x = 8. Each pixel value is an index into
    // the table.
    const std::uint8_t *left = table + 4 * *PixelAt(image.get(), 2, 5);
    const std::uint8_t *right = table + 4 * *PixelAt(image.get(), 13, 5);
    // Table entries are blue, green, red, so pure red is {0, 0, 255}.
    EXPECT_EQ((std::array<int, 3>{left[0], left[1], left[2]}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ((std::array<int, 3>{right[0], right[1], right[2]}), (std::array<int, 3>{255, 0, 0}));
}

TEST(JpegLoad, FourComponentFilesAreConvertedFromInvertedCmyk)
{
    // Inverted CMYK as Adobe's programs store it: 255 means no ink.
    std::vector<std::uint8_t> cmyk;
    // The four channels vary with x, with y and with both, so a swapped channel or a wrong row
    // order shows.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            cmyk.insert(cmyk.end(), {static_cast<std::uint8_t>(255 - x * 20), static_cast<std::uint8_t>(255 - y * 25),
                                     static_cast<std::uint8_t>(40 + x * 10), static_cast<std::uint8_t>(255 - x * y * 2)});
    EncodeOptions ycck;
    ycck.FileSpace = JCS_YCCK;
    struct Case {
        const char *Name;
        EncodeOptions Options;
    };
    // With no options the CMYK input is stored as CMYK. The YCCK case stores the same ink values
    // transformed.
    const Case cases[] = {{"CMYK", {}}, {"YCCK", ycck}};
    TempDir dir;
    for (const Case &c : cases) {
        const std::string file = EncodeJpeg(cmyk, 11, 9, 4, JCS_CMYK, c.Options);
        PackedDibPtr image = Load(dir.Write("cmyk.jpg", file));
        ASSERT_TRUE(image) << c.Name << " error " << ImageError();
        ASSERT_EQ(image->biBitCount, 24) << c.Name;
        // The library's decode, still in CMYK, is the reference; the reader's result is compared
        // against it.
        const Decoded want = DecodeWithLibrary(file, JCS_CMYK);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 11; ++x) {
                const std::uint8_t *k = &want.Pixels[static_cast<std::size_t>((y * 11 + x) * 4)];
                const std::uint8_t *got = PixelAt(image.get(), x, y);
                // Each colour is the inverted ink times K, divided by 255 with rounding. For
                // example, k[0] = 200 and k[3] = 128 give red (25600 + 127) / 255 = 100.
                EXPECT_EQ(got[0], (k[2] * k[3] + 127) / 255) << c.Name << " blue at " << x << "," << y;
                EXPECT_EQ(got[1], (k[1] * k[3] + 127) / 255) << c.Name << " green at " << x << "," << y;
                EXPECT_EQ(got[2], (k[0] * k[3] + 127) / 255) << c.Name << " red at " << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------------------------
// Writing.

// A bottom-up 24-bit block from top-down blue, green, red pixels.
PackedDibPtr TrueColourImage(int Width, int Height, const std::vector<std::uint8_t> &Bgr)
{
    // ImageBytes gives the padded size of the pixel data for this width, height and depth.
    const std::int32_t size = ImageBytes(Width, Height, 24);
    PackedDibPtr image = NewPackedDib(nullptr, Width, Height, size, kInfoHeaderBytes, 24);
    const auto stride = static_cast<std::size_t>(RowBytes(Width, 24));
    auto *bits = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
    // Top-down row y goes to memory row Height - 1 - y. Only Width * 3 bytes are copied, so the
    // padding keeps whatever NewPackedDib put there.
    for (int y = 0; y < Height; ++y)
        std::memcpy(bits + static_cast<std::size_t>(Height - 1 - y) * stride,
                    &Bgr[static_cast<std::size_t>(y * Width * 3)], static_cast<std::size_t>(Width * 3));
    return image;
}

std::vector<std::uint8_t> Solid(int Width, int Height, std::uint8_t B, std::uint8_t G, std::uint8_t R)
{
    std::vector<std::uint8_t> p;
    // Each pixel is pushed as blue, green, red, the order TrueColourImage copies into the block.
    for (int i = 0; i < Width * Height; ++i)
        p.insert(p.end(), {B, G, R});
    return p;
}

struct Segment {
    int Marker;
    std::string Body; // without the length bytes
};

// The marker segments of a file up to its first scan, then the scan's end marker.
std::vector<Segment> Segments(const std::string &File)
{
    std::vector<Segment> out;
    // Starts past the 2-byte start-of-image marker.
    std::size_t at = 2;
    // Stops when fewer than 4 bytes are left or the next byte does not begin a marker.
    while (at + 4 <= File.size() && static_cast<std::uint8_t>(File[at]) == 0xFF) {
        const int marker = static_cast<std::uint8_t>(File[at + 1]);
        // The length is big-endian and counts its own two bytes. The body is therefore length - 2
        // bytes, and the next marker sits 2 + length bytes further on.
        const std::size_t length = static_cast<std::uint8_t>(File[at + 2]) * 256u + static_cast<std::uint8_t>(File[at + 3]);
        out.push_back({marker, File.substr(at + 4, length - 2)});
        at += 2 + length;
        // Entropy-coded data follows the scan header and has no length field, so the walk ends
        // here.
        if (marker == 0xDA)
            break;
    }
    return out;
}

// Annex K's tables in natural (row by row) order.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural-order index of each zigzag position: along the anti-diagonals, alternating.
std::array<int, 64> ZigzagToNatural()
{
    std::array<int, 64> order{};
    int k = 0;
    // The 15 anti-diagonals have row + column = s, for s from 0 to 14. low and high bound the rows
    // that lie inside the 8x8 block.
    for (int s = 0; s < 15; ++s) {
        const int low = std::max(0, s - 7);
        const int high = std::min(s, 7);
        for (int i = 0; i <= high - low; ++i) {
            // Even diagonals run from the highest row down, odd ones from the lowest row up. This
            // gives the order 0, 1, 8, 16, 9, 2, and so on.
            const int row = s % 2 == 0 ? high - i : low + i;
            order[static_cast<std::size_t>(k++)] = row * 8 + (s - row);
        }
    }
    return order;
}

// The table as the file must hold it for a quality, in zigzag order.
std::array<int, 64> ScaledTable(const std::array<int, 64> &Basic, int Quality)
{
    // Quality outside 1 to 100 is clamped, so 0 scales like 1.
    const int q = std::clamp(Quality, 1, 100);
    // At quality 80 the scale is 40, so an entry of 20 becomes (20 * 40 + 50) / 100 = 8. Quality
    // 50 leaves entries unchanged. Quality 100 gives a scale of 0, and every entry is clamped to
    // 1.
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    const std::array<int, 64> order = ZigzagToNatural();
    std::array<int, 64> out{};
    // Position k of the file's zigzag order reads the natural-order entry order[k]. The result is
    // kept between 1 and 255, the range of 8-bit entries.
    for (std::size_t k = 0; k < 64; ++k)
        out[k] = std::clamp((Basic[static_cast<std::size_t>(order[k])] * scale + 50) / 100, 1, 255);
    return out;
}

std::string SaveToString(PackedDib Image, const std::string &Path, int Quality)
{
    // Quality is process-wide state, so it is set before every save.
    SetJpegQuality(Quality);
    // EXPECT rather than ASSERT, so the caller still gets the file's bytes to compare.
    EXPECT_TRUE(SaveImageAsJpeg(Image, Path.c_str())) << "quality " << Quality << " error " << ImageError();
    EXPECT_EQ(ImageError(), kErrNone);
    return test::ReadWholeFile(Path);
}

TEST(SaveImageAsJpeg, WritesABaselineJfifFileWithTheStandardLayout)
{
    TempDir dir;
    PackedDibPtr image = TrueColourImage(9, 7, Solid(9, 7, 10, 100, 200));
    const std::string file = SaveToString(image.get(), dir.Path() + "/out.jpg", 80);
    // The saved file must start with exactly these 20 bytes.
    const std::string head = {'\xFF', '\xD8', '\xFF', '\xE0', 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(file.substr(0, head.size()), head);
    // The file must end with the end-of-image marker.
    EXPECT_EQ(file.substr(file.size() - 2), "\xFF\xD9");
    std::vector<int> markers;
    std::string frame;
    for (const Segment &s : Segments(file)) {
        markers.push_back(s.Marker);
        if (s.Marker == 0xC0)
            frame = s.Body;
    }
    // The expected order is the JFIF marker, two quantisation tables, a baseline frame, four
    // Huffman tables and then the scan.
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    // 8-bit precision, 7 rows of 9, then Y, Cb, Cr sampled 2x2, 1x1, 1x1 with tables 0, 1, 1.
    const std::string want = {8, 0, 7, 0, 9, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    EXPECT_EQ(frame, want);
}

TEST(SaveImageAsJpeg, QuantisationTablesFollowTheQuality)
{
    TempDir dir;
    PackedDibPtr image = TrueColourImage(16, 16, Solid(16, 16, 50, 60, 70));
    // Each quality, 0 included, is checked against the table ScaledTable derives for it.
    for (int quality : {0, 1, 50, 80, 100}) {
        const std::string file = SaveToString(image.get(), dir.Path() + "/q.jpg", quality);
        std::vector<std::string> tables;
        for (const Segment &s : Segments(file))
            if (s.Marker == 0xDB)
                tables.push_back(s.Body);
        // Exactly two quantisation table segments, one table each.
        ASSERT_EQ(tables.size(), 2u) << "quality " << quality;
        const std::array<int, 64> *basic[] = {&kLuminance, &kChrominance};
        for (std::size_t t = 0; t < 2; ++t) {
            // 65 bytes: one byte of precision and table number, then 64 one-byte entries.
            ASSERT_EQ(tables[t].size(), 65u) << "quality " << quality;
            // A zero high nibble means 8-bit precision, and the low nibble is the table number t.
            EXPECT_EQ(tables[t][0], static_cast<char>(t)) << "8-bit table " << t;
            const std::array<int, 64> want = ScaledTable(*basic[t], quality);
            for (std::size_t k = 0; k < 64; ++k)
                EXPECT_EQ(static_cast<std::uint8_t>(tables[t][k + 1]), want[k])
                    << "quality " << quality << " table " << t << " position " << k;
        }
    }
    // Quality 0 is taken as 1.
    EXPECT_EQ(SaveToString(image.get(), dir.Path() + "/a.jpg", 0), SaveToString(image.get(), dir.Path() + "/b.jpg", 1));
}

double Luma(int R, int G, int B)
{
    // The BT.601 luma weights.
    return 0.299 * R + 0.587 * G + 0.114 * B;
}

TEST(SaveImageAsJpeg, RoundTripKeepsSizeBrightnessAndRowOrder)
{
    // Every pixel of a different brightness.
    const std::vector<std::uint8_t> bgr = {20, 40, 60, 30, 90, 150, 200, 10, 10, 250, 240, 230, 10, 200, 10, 120, 120, 250};
    TempDir dir;
    PackedDibPtr image = TrueColourImage(3, 2, bgr);
    const std::string path = dir.Path() + "/round.jpg";
    // Quality 100 keeps the per-pixel brightness within the tolerance of 4 below.
    const std::string file = SaveToString(image.get(), path, 100);
    // The top row of the file is the last row in memory.
    const Decoded plain = DecodeWithLibrary(file, JCS_RGB);
    ASSERT_EQ(plain.Width, 3);
    ASSERT_EQ(plain.Height, 2);
    PackedDibPtr back = Load(path);
    ASSERT_TRUE(back) << ImageError();
    EXPECT_EQ(back->biBitCount, 24);
    EXPECT_EQ(back->biWidth, 3);
    EXPECT_EQ(back->biHeight, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t *want = &bgr[static_cast<std::size_t>((y * 3 + x) * 3)];
            const std::uint8_t *rgb = &plain.Pixels[static_cast<std::size_t>((y * 3 + x) * 3)];
            const std::uint8_t *got = PixelAt(back.get(), x, y);
            // Chroma is shared by 2 x 2 pixels at any quality; brightness is kept per pixel.
            EXPECT_NEAR(Luma(rgb[0], rgb[1], rgb[2]), Luma(want[2], want[1], want[0]), 4)
                << "file at " << x << "," << y;
            // The reader must match the library's RGB decode exactly, in reversed channel order.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[c], rgb[2 - c]) << "reader at " << x << "," << y << " channel " << c;
        }
}

TEST(SaveImageAsJpeg, PureRedStaysRed)
{
    TempDir dir;
    PackedDibPtr image = TrueColourImage(16, 16, Solid(16, 16, 0, 0, 255));
    const Decoded d = DecodeWithLibrary(SaveToString(image.get(), dir.Path() + "/red.jpg", 90), JCS_RGB);
    // The decode is packed RGB, so i steps one pixel at a time.
    for (std::size_t i = 0; i < d.Pixels.size(); i += 3) {
        EXPECT_GE(d.Pixels[i], 240) << "red of pixel " << i / 3;
        EXPECT_LE(d.Pixels[i + 1], 15) << "green of pixel " << i / 3;
        EXPECT_LE(d.Pixels[i + 2], 15) << "blue of pixel " << i / 3;
    }
}

TEST(SaveImageAsJpeg, TopDownImageIsWrittenTopRowFirst)
{
    TempDir dir;
    std::vector<std::uint8_t> bgr = Solid(8, 8, 0, 0, 0);
    // The first Width * 3 bytes are the top row, which TrueColourImage puts last in memory.
    std::fill(bgr.begin(), bgr.begin() + 8 * 3, 255); // top row white
    PackedDibPtr image = TrueColourImage(8, 8, bgr);
    // The same picture stored top-down: reverse the rows and negate the height.
    const auto stride = static_cast<std::size_t>(RowBytes(8, 24));
    auto *bits = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
    // Swapping rows r and 7 - r for r = 0 to 3 reverses all 8 rows.
    for (std::size_t r = 0; r < 4; ++r)
        std::swap_ranges(bits + r * stride, bits + (r + 1) * stride, bits + (7 - r) * stride);
    // A negative height marks the rows as stored top-down.
    image->biHeight = -8;
    const Decoded d = DecodeWithLibrary(SaveToString(image.get(), dir.Path() + "/top.jpg", 95), JCS_GRAYSCALE);
    ASSERT_EQ(d.Height, 8);
    // Pixels[0] is the first pixel of the top row; Pixels[7 * 8] is the first pixel of the bottom
    // row.
    EXPECT_GT(d.Pixels[0], 200);
    EXPECT_LT(d.Pixels[7 * 8], 50);
}

TEST(SaveImageAsJpeg, FailuresLeaveTheirCodes)
{
    TempDir dir;
    PackedDibPtr colour = TrueColourImage(4, 4, Solid(4, 4, 1, 2, 3));
    std::array<RgbTriple, 256> palette{};
    // For depths up to 8 the block gets a table of 2^bits four-byte entries; deeper blocks get
    // none. The data size is never below 0.
    auto block = [&](std::uint16_t bits) {
        return NewPackedDib(palette.data(), 4, 4, std::max(ImageBytes(4, 4, bits), 0),
                            kInfoHeaderBytes + 4 * (bits <= 8 ? 1 << bits : 0), bits);
    };
    // The width is raised after allocation, so the header describes far more pixel data than the
    // block holds.
    PackedDibPtr lying = TrueColourImage(4, 4, Solid(4, 4, 1, 2, 3));
    lying->biWidth = 400; // more rows than the block holds
    PackedDibPtr empty = TrueColourImage(4, 4, Solid(4, 4, 1, 2, 3));
    empty->biWidth = 0;
    // One pixel wider than 65500.
    PackedDibPtr wide = TrueColourImage(65501, 1, Solid(65501, 1, 1, 2, 3));

    struct Case {
        const char *Name;
        PackedDib Image;
        std::string Target;
        std::uint16_t Code;
        bool FileKept; // an existing file of that name is left as it was
    };
    // keep owns the blocks, so the raw pointers in cases stay valid through the loop.
    std::vector<PackedDibPtr> keep;
    for (std::uint16_t bits : {1, 4, 8, 15, 16, 32})
        keep.push_back(block(bits));
    std::vector<Case> cases = {
        {"1 bit", keep[0].get(), "t.jpg", kErrTrueColourOnly, true},
        {"4 bits", keep[1].get(), "t.jpg", kErrTrueColourOnly, true},
        {"8 bits", keep[2].get(), "t.jpg", kErrTrueColourOnly, true},
        {"15 bits", keep[3].get(), "t.jpg", kErrTrueColourOnly, true},
        {"16 bits", keep[4].get(), "t.jpg", kErrTrueColourOnly, true},
        {"32 bits", keep[5].get(), "t.jpg", kErrTrueColourOnly, true},
        {"no image", nullptr, "t.jpg", kErrTrueColourOnly, true},
        {"header larger than the block", lying.get(), "t.jpg", kErrBadFormat, true},
        {"missing folder", colour.get(), "no/such/folder/t.jpg", kErrOpenWrite, false},
        {"a folder as the file", colour.get(), "", kErrOpenWrite, false},
        {"width 0", empty.get(), "t.jpg", kErrRead, false},
        {"wider than 65500", wide.get(), "t.jpg", kErrUnsupported, false},
    };
    // Writing to /dev/full fails with no space left, which exercises the write failure code.
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({"disk full", colour.get(), "/dev/full", kErrWrite, false});
    for (const Case &c : cases) {
        // Absolute targets are used as given. An empty target becomes the directory path followed
        // by a slash, which names the folder itself.
        const bool absolute = !c.Target.empty() && c.Target[0] == '/';
        const std::string path = absolute ? c.Target : dir.Path() + "/" + c.Target;
        // Pre-written only for cases that must leave an existing file untouched.
        if (c.FileKept)
            dir.Write(c.Target, "old contents");
        SetJpegQuality(75);
        EXPECT_FALSE(SaveImageAsJpeg(c.Image, path.c_str())) << c.Name;
        EXPECT_EQ(ImageError(), c.Code) << c.Name;
        // Every failure must leave the loader's stream closed.
        EXPECT_FALSE(Loader().StreamOpen) << c.Name;
        if (c.FileKept) {
            EXPECT_EQ(test::ReadWholeFile(path), "old contents") << c.Name;
        }
    }
    // A failure clears nothing for the next save.
    EXPECT_TRUE(SaveImageAsJpeg(colour.get(), (dir.Path() + "/t.jpg").c_str()));
    // The successful save must reset the failure code left by the last case.
    EXPECT_EQ(ImageError(), kErrNone);
}

TEST(SaveImageAsJpeg, ReplacesAnExistingFile)
{
    TempDir dir;
    // The old file is far larger than any 8x8 save.
    const std::string path = dir.Write("old.jpg", std::string(100000, 'x'));
    PackedDibPtr image = TrueColourImage(8, 8, Solid(8, 8, 9, 9, 9));
    const std::string file = SaveToString(image.get(), path, 80);
    // A new file under 2000 bytes shows the old one was truncated, not overwritten in place.
    EXPECT_LT(file.size(), 2000u);
    EXPECT_EQ(file.substr(0, 2), "\xFF\xD8");
}

// ---------------------------------------------------------------------------------
// Library messages and failure codes.

TEST(JpegErrorCode, MapsLibraryMessagesByName)
{
    struct Case {
        const char *Name;
        int Message;
        std::uint16_t Code;
    };
    // Traces and warnings map to user abort; out-of-range codes, negative codes and codes not
    // listed map to kErrLibrary.
    const Case cases[] = {
        {"trace", JTRC_SOI, kErrUserAbort},
        {"warning", JWRN_JPEG_EOF, kErrUserAbort},
        {"late warning", JWRN_BOGUS_ICC, kErrUserAbort},
        {"out of memory", JERR_OUT_OF_MEMORY, kErrNoMemory},
        {"virtual array", JERR_BAD_VIRTUAL_ACCESS, kErrNoMemory},
        {"quant table", JERR_MISMATCHED_QUANT_TABLE, kErrBadFormat},
        {"empty input", JERR_INPUT_EMPTY, kErrRead},
        {"unknown marker", JERR_UNKNOWN_MARKER, kErrRead},
        {"write", JERR_FILE_WRITE, kErrWrite},
        {"no SOI", JERR_NO_SOI, kErrUnsupported},
        {"too big", JERR_IMAGE_TOO_BIG, kErrUnsupported},
        {"input EOF", JERR_INPUT_EOF, kErrPrematureEnd},
        {"no message", JMSG_NOMESSAGE, kErrLibrary},
        {"version", JMSG_VERSION, kErrLibrary},
        {"bad struct size", JERR_BAD_STRUCT_SIZE, kErrLibrary},
        {"not named in the kit's table", JERR_BAD_HUFF_TABLE, kErrLibrary},
        {"beyond the list", JMSG_LASTMSGCODE + 3, kErrLibrary},
        {"negative", -1, kErrLibrary},
    };
    // Only the error manager is attached; each case changes msg_code and nothing else.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    for (const Case &c : cases) {
        errors.msg_code = c.Message;
        EXPECT_EQ(JpegErrorCode(&info), c.Code) << c.Name;
    }
}

// A valid small file to damage: 16 x 16, colour.
std::string SmallJpeg()
{
    // 4:2:0 at quality 75 keeps the file small for the byte-by-byte tests.
    EncodeOptions o;
    o.FullChroma = false;
    o.Quality = 75;
    return EncodeJpeg(Gradient(16, 16, 3), 16, 16, 3, JCS_RGB, o);
}

std::size_t FindMarker(const std::string &File, int Marker)
{
    // Returns the first 0xFF followed by Marker, or npos when there is none.
    for (std::size_t i = 0; i + 1 < File.size(); ++i)
        if (static_cast<std::uint8_t>(File[i]) == 0xFF && static_cast<std::uint8_t>(File[i + 1]) == Marker)
            return i;
    return std::string::npos;
}

// The file with its frame header (baseline or progressive) saying Width x Height.
std::string WithSize(std::string File, int Width, int Height)
{
    // Uses the baseline frame if there is one, otherwise the progressive one.
    std::size_t sof = FindMarker(File, 0xC0);
    if (sof == std::string::npos)
        sof = FindMarker(File, 0xC2);
    // After the marker's two bytes come two length bytes and one precision byte. Height is at +5
    // and +6, and width at +7 and +8, both big-endian; 65500 is written as 0xFF, 0xDC.
    File[sof + 5] = static_cast<char>(Height >> 8);
    File[sof + 6] = static_cast<char>(Height & 0xFF);
    File[sof + 7] = static_cast<char>(Width >> 8);
    File[sof + 8] = static_cast<char>(Width & 0xFF);
    return File;
}

TEST(JpegLoad, FailuresLeaveTheirCodes)
{
    const std::string good = SmallJpeg();
    const std::string soi = "\xFF\xD8";
    std::string twelveBit = good;
    // The precision byte just after the frame length.
    twelveBit[FindMarker(good, 0xC0) + 4] = 12;
    const std::size_t sos = FindMarker(good, 0xDA);
    std::string grey = EncodeJpeg(Gradient(16, 16, 1), 16, 16, 1, JCS_GRAYSCALE);
    EncodeOptions perComponent;
    perComponent.ScanPerComponent = true;
    struct Case {
        const char *Name;
        std::string File;
        std::uint16_t Code;
    };
    const Case cases[] = {
        {"empty file", "", kErrRead},
        {"text file", "This is not a picture.\n", kErrUnsupported},
        // The source's made-up end marker follows, and the picture is missing.
        {"start marker only", soi, kErrUnsupported},
        {"tables without a picture", good.substr(0, FindMarker(good, 0xC0)) + "\xFF\xD9", kErrUnsupported},
        {"scan before frame", good.substr(0, FindMarker(good, 0xC0)) + good.substr(sos), kErrRead},
        {"frame without a scan", good.substr(0, sos) + "\xFF\xD9", kErrRead},
        {"missing start marker", good.substr(2), kErrUnsupported},
        {"zero height", WithSize(good, 16, 0), kErrRead},
        {"zero width", WithSize(good, 0, 16), kErrRead},
        {"wider than 65500", WithSize(good, 65501, 16), kErrUnsupported},
        {"higher than 65500", WithSize(good, 16, 65535), kErrUnsupported},
        {"picture beyond 31 bits", WithSize(good, 65500, 65500), kErrNoMemory},
        {"colour picture just beyond 31 bits", WithSize(good, 40000, 17900), kErrNoMemory},
        {"grey picture beyond 31 bits", WithSize(grey, 65500, 65500), kErrNoMemory},
        {"12-bit samples", twelveBit, kErrRead},
        {"two components", EncodeJpeg(Gradient(8, 8, 2), 8, 8, 2, JCS_UNKNOWN), kErrUnsupported},
        {"five components", EncodeJpeg(Gradient(8, 8, 5), 8, 8, 5, JCS_UNKNOWN, perComponent), kErrUnsupported},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.Write("bad.jpg", c.File);
        // Both load forms must give the same code, an empty result and a closed stream.
        for (bool memory : {true, false}) {
            PackedDibPtr image = Load(path, memory);
            EXPECT_FALSE(image) << c.Name << " memory " << memory;
            EXPECT_EQ(ImageError(), c.Code) << c.Name << " memory " << memory;
            EXPECT_FALSE(Loader().StreamOpen) << c.Name;
            EXPECT_FALSE(Loader().Result) << c.Name;
        }
    }
}

// The file up to the end of its first scan header: not a byte of scan data.
std::string HeaderAlone(const std::string &File)
{
    const std::size_t sos = FindMarker(File, 0xDA);
    // The scan header's big-endian length counts its own bytes, so the cut falls right after the
    // header.
    const std::size_t length = static_cast<std::uint8_t>(File[sos + 2]) << 8 | static_cast<std::uint8_t>(File[sos + 3]);
    return File.substr(0, sos + 2 + length);
}

TEST(JpegLoad, SizeBombsAreRefusedOrCostOnlyTheirData)
{
    EncodeOptions progressive;
    progressive.Progressive = true;
    EncodeOptions scans100;
    scans100.Script = ProgressiveScript(100);
    EncodeOptions scans101;
    scans101.Script = ProgressiveScript(101);
    const std::string baseline = SmallJpeg();
    const std::string fullChroma = ColourJpeg(16, 16, progressive);
    struct Case {
        const char *Name;
        std::string File;
        std::uint16_t Code;
    };
    // The cases bound the pixel limit: 10000 x 10000 = 100,000,000 loads, while 10000 x 10001 =
    // 100,010,000 is refused. 65500 x 10928 stays under 2^31 bytes but is still refused for its
    // pixel count.
    const Case cases[] = {
        {"baseline header for 65500 x 10928", HeaderAlone(WithSize(baseline, 65500, 10928)), kErrNoMemory},
        {"progressive header for 65500 x 32767", HeaderAlone(WithSize(fullChroma, 65500, 32767)), kErrNoMemory},
        {"one row beyond 100 million pixels", HeaderAlone(WithSize(baseline, 10000, 10001)), kErrNoMemory},
        // Loads without a row of it being decoded but the first.
        {"baseline header for exactly 100 million pixels", HeaderAlone(WithSize(baseline, 10000, 10000)), kErrNone},
        // A progressive file holds all its samples at once, 6 bytes a pixel at full
        // chroma: 486 MB here, beyond the library's budget.
        {"progressive beyond the library's memory", HeaderAlone(WithSize(fullChroma, 9000, 9000)), kErrUnsupported},
        {"100 scans", GreyJpeg(16, 16, scans100), kErrNone},
        {"101 scans", GreyJpeg(16, 16, scans101), kErrUnsupported},
    };
    TempDir dir;
    int serial = 0;
    for (const Case &c : cases) {
        // Each case gets its own file name.
        const std::string path = dir.Write("bomb" + std::to_string(++serial) + ".jpg", c.File);
        PackedDibPtr image = Load(path);
        EXPECT_EQ(ImageError(), c.Code) << c.Name;
        // An image must be returned exactly when the expected code is kErrNone.
        EXPECT_EQ(image != nullptr, c.Code == kErrNone) << c.Name;
        EXPECT_FALSE(Loader().StreamOpen) << c.Name;
    }
}

TEST(JpegLoad, RowsBeyondAnEarlyEndStayBlack)
{
    // White, in rows of blocks 16 pixels high, cut a quarter into the data of its first
    // scan: the one scan of a baseline file, the DC scan of a progressive one.
    constexpr int kWidth = 1024;
    // 512 rows are 32 bands of 16 rows, so a quarter of the data ends near band 8, about row 128.
    constexpr int kHeight = 512;
    EncodeOptions baseline;
    baseline.FullChroma = false;
    // Copies the 4:2:0 settings and adds progression.
    EncodeOptions progressive = baseline;
    progressive.Progressive = true;
    struct Case {
        const char *Name;
        int Components;
        EncodeOptions Options;
    };
    const Case cases[] = {
        {"baseline colour", 3, baseline},
        {"progressive colour", 3, progressive},
        {"progressive grey", 1, progressive},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const J_COLOR_SPACE space = c.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        const std::vector<std::uint8_t> white(std::size_t{kWidth} * kHeight * c.Components, 255);
        const std::string file = EncodeJpeg(white, kWidth, kHeight, c.Components, space, c.Options);
        // Offset where the first scan's entropy data begins.
        const std::size_t data = HeaderAlone(file).size();
        // A progressive file has a next scan header. A baseline one has none, and its only scan
        // then runs to the end of the file.
        const std::size_t nextScan = FindMarker(file.substr(data), 0xDA);
        const std::size_t scanEnd = nextScan == std::string::npos ? file.size() : data + nextScan;
        // Keeps the headers plus a quarter of the first scan's data. If that scan holds 4000
        // bytes, 1000 of them remain.
        const std::string cut = file.substr(0, data + (scanEnd - data) / 4);
        PackedDibPtr image = Load(dir.Write("cut.jpg", cut));
        ASSERT_TRUE(image) << c.Name << " error " << ImageError();
        ASSERT_EQ(image->biHeight, kHeight) << c.Name;
        // Each row is the library's own or black; black ones come after the data only.
        const Decoded library = DecodeWithLibrary(cut, c.Components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR);
        const std::size_t rowBytes = std::size_t{kWidth} * c.Components;
        const std::string black(rowBytes, '\0');
        // kHeight means no black row has been seen yet.
        int firstBlack = kHeight;
        for (int y = 0; y < kHeight; ++y) {
            const std::string ours(reinterpret_cast<const char *>(PixelAt(image.get(), 0, y)), rowBytes);
            const std::string theirs(reinterpret_cast<const char *>(library.Pixels.data()) + rowBytes * y, rowBytes);
            // All-zero rows are not compared with the library; only the first one's position is
            // kept.
            if (ours == black) {
                firstBlack = std::min(firstBlack, y);
                continue;
            }
            EXPECT_EQ(ours, theirs) << c.Name << " row " << y;
            // A non-black row after a black one fails, so black rows must form one run at the
            // bottom.
            EXPECT_LT(y, firstBlack) << c.Name << " row " << y << " after a black one";
        }
        // The black run may start at most one 16-row band before row 512 / 4 = 128, so no earlier
        // than row 112.
        EXPECT_GE(firstBlack, kHeight / 4 - 16) << c.Name;
        EXPECT_LT(firstBlack, kHeight) << c.Name;
    }
}

// ---------------------------------------------------------------------------------
// Warnings.

TEST(JpegLoad, WarningsAskTheHandlerOnceAndCancelEndsTheLoad)
{
    const std::string good = ColourJpeg(64, 48);
    // Cut at three fifths of the file, inside the scan data.
    const std::string cut = good.substr(0, good.size() * 3 / 5);
    // Bytes between two marker segments that belong to neither.
    const std::size_t frame = FindMarker(good, 0xC0);
    // Three stray bytes just before the frame marker.
    const std::string extraneous = good.substr(0, frame) + "\x12\x34\x56" + good.substr(frame);
    struct Case {
        const char *Name;
        std::string File;
        const char *Text;
    };
    const Case cases[] = {
        {"cut off", cut, "Premature end of JPEG file"},
        {"extraneous bytes", extraneous, "Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.Write("warn.jpg", c.File);
        {
            // Each recorder lives in its own block, so its destructor clears the handler before
            // the next stage.
            WarningRecorder ok(JpegWarningAnswer::Ok);
            PackedDibPtr image = Load(path);
            ASSERT_TRUE(image) << c.Name << " error " << ImageError();
            EXPECT_EQ(ImageError(), kErrNone) << c.Name;
            EXPECT_EQ(image->biWidth, 64) << c.Name;
            EXPECT_EQ(image->biHeight, 48) << c.Name;
            // The handler is called exactly once, with exactly this text.
            EXPECT_EQ(ok.Texts(), std::vector<std::string>{c.Text}) << c.Name;
        }
        {
            WarningRecorder cancel(JpegWarningAnswer::Cancel);
            PackedDibPtr image = Load(path);
            EXPECT_FALSE(image) << c.Name;
            // Cancel must fail the load with user abort and leave no result and no open stream.
            EXPECT_EQ(ImageError(), kErrUserAbort) << c.Name;
            EXPECT_FALSE(Loader().Result) << c.Name;
            EXPECT_FALSE(Loader().StreamOpen) << c.Name;
            EXPECT_EQ(cancel.Texts(), std::vector<std::string>{c.Text}) << c.Name;
        }
        // Without a handler a warning is taken as OK.
        PackedDibPtr image = Load(path);
        // Both recorders are gone by now, so no handler is installed.
        EXPECT_TRUE(image) << c.Name;
        EXPECT_EQ(ImageError(), kErrNone) << c.Name;
    }
}

TEST(JpegLoad, AHandlerThatThrowsCountsAsCancel)
{
    TempDir dir;
    const std::string good = ColourJpeg(32, 32);
    const std::string path = dir.Write("cut.jpg", good.substr(0, good.size() / 2));
    // The load must turn the thrown exception into user abort rather than let it escape.
    SetJpegWarningHandler([](const char *) -> JpegWarningAnswer { throw std::runtime_error("box failed"); });
    PackedDibPtr image = Load(path);
    // Cleared before the checks, so later tests run with no handler.
    SetJpegWarningHandler(nullptr);
    EXPECT_FALSE(image);
    EXPECT_EQ(ImageError(), kErrUserAbort);
}

// ---------------------------------------------------------------------------------
// Damaged files: every one gives an image or a code, never a crash or a leak (the
// sanitizer build watches the rest).

void ExpectImageOrCode(const std::string &Path, const std::string &What)
{
    // Used for damaged files that may or may not load; either outcome must leave consistent state.
    PackedDibPtr image = Load(Path);
    if (image) {
        EXPECT_EQ(ImageError(), kErrNone) << What;
        EXPECT_GT(image->biWidth, 0) << What;
        EXPECT_GT(image->biHeight, 0) << What;
        // A returned block's size must be exactly header plus colour table plus biSizeImage, so no
        // size field disagrees with the allocation.
        EXPECT_EQ(PackedDibSize(image.get()),
                  static_cast<std::size_t>(kInfoHeaderBytes + ColourTableBytes(*image)) + image->biSizeImage)
            << What;
    } else {
        // A failure must always leave a code.
        EXPECT_NE(ImageError(), kErrNone) << What;
    }
    // The stream is closed whether the load succeeds or fails.
    EXPECT_FALSE(Loader().StreamOpen) << What;
}

TEST(JpegLoadHostile, TruncatedCopiesAtEveryLength)
{
    TempDir dir;
    EncodeOptions progressive;
    progressive.Progressive = true;
    struct Case {
        const char *Name;
        std::string File;
        bool FinishedFromTheScan; // a cut inside the one scan still gives the picture
    };
    const Case cases[] = {
        {"baseline", SmallJpeg(), true},
        // A cut can fall inside the tables between its scans, which fails.
        {"progressive", ColourJpeg(24, 16, progressive), false},
    };
    for (const Case &c : cases) {
        // Position of the scan header; the baseline check below depends on it.
        const std::size_t scan = FindMarker(c.File, 0xDA);
        // Every prefix from empty to one byte short of the whole file.
        for (std::size_t length = 0; length < c.File.size(); ++length) {
            const std::string what = std::string(c.Name) + " cut at " + std::to_string(length);
            ExpectImageOrCode(dir.Write(std::string(c.Name) + std::to_string(length) + ".jpg", c.File.substr(0, length)), what);
            // With no handler installed, a baseline file cut more than 20 bytes past its scan
            // marker must load with no error code.
            if (c.FinishedFromTheScan && length > scan + 20) {
                EXPECT_EQ(ImageError(), kErrNone) << what;
            }
        }
    }
}

TEST(JpegLoadHostile, CorruptBytesAnywhere)
{
    TempDir dir;
    const std::string good = SmallJpeg();
    // Each byte in turn set to values that make markers, lengths and codes go wrong.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int value : {0x00, 0xFF, 0x7F ^ static_cast<int>(at)}) {
            // Each position takes three values: 0x00, 0xFF and 0x7F XOR the position. The third
            // varies along the file. When the position passes 255, the cast to char keeps only the
            // low 8 bits.
            std::string bad = good;
            bad[at] = static_cast<char>(value);
            ExpectImageOrCode(dir.Write(std::to_string(at) + "_" + std::to_string(value) + ".jpg", bad), "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
}

TEST(JpegLoadHostile, CorruptEntropyDataWithCancelAndOk)
{
    TempDir dir;
    const std::string good = ColourJpeg(48, 48);
    // The scan marker's 2 bytes plus its length field of 12: 2 for the length, 1 for the count, 2
    // for each of 3 components and 3 for the spectral bytes.
    const std::size_t data = FindMarker(good, 0xDA) + 14; // past the scan header
    // The loop starts 10 bytes into the data, changes every 17th byte and stops 2 bytes short, so
    // the end marker is kept.
    std::string bad = good;
    // Flipped bits that make no marker and break no byte stuffing.
    for (std::size_t i = data + 10; i + 2 < bad.size(); i += 17) {
        const auto before = static_cast<std::uint8_t>(bad[i - 1]);
        const auto flipped = static_cast<std::uint8_t>(bad[i] ^ 0x5A);
        // A byte after 0xFF, or one that is or would become 0xFF, is left alone. This keeps
        // stuffed zeros and markers intact.
        if (before != 0xFF && static_cast<std::uint8_t>(bad[i]) != 0xFF && flipped != 0xFF)
            bad[i] = static_cast<char>(flipped);
    }
    const std::string path = dir.Write("noise.jpg", bad);
    // With no handler, any outcome that passes ExpectImageOrCode is accepted.
    ExpectImageOrCode(path, "noise without a handler");
    {
        WarningRecorder cancel(JpegWarningAnswer::Cancel);
        PackedDibPtr image = Load(path);
        // Cancel ends the load at the first warning, so exactly one text arrives.
        ASSERT_EQ(cancel.Texts().size(), 1u);
        // rfind from position 0 returns 0 only when the text begins with this prefix.
        EXPECT_EQ(cancel.Texts()[0].rfind("Corrupt JPEG data", 0), 0u) << cancel.Texts()[0];
        EXPECT_FALSE(image);
        EXPECT_EQ(ImageError(), kErrUserAbort);
    }
    WarningRecorder ok(JpegWarningAnswer::Ok);
    PackedDibPtr image = Load(path);
    EXPECT_TRUE(image) << ImageError();
    // Even when the answer is OK, the handler is asked only once per load.
    EXPECT_EQ(ok.Texts().size(), 1u);
}

} // namespace
} // namespace kelbo
