// PCX reader: run-length or raw rows, top row first, possibly split into colour planes,
// turned into a bottom-up PackedDib. Colours come from the header's 16-entry palette, the
// 256-entry palette at the end of the file, or, for files that carry none (version 3),
// from the standard display palette.

#include "imaging/loader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelbo {

namespace {

constexpr std::int32_t kPcxHeaderBytes = 128;
constexpr std::uint8_t kPcxManufacturer = 10;
// Version 3 files were written for displays whose palette was fixed: they carry none.
constexpr std::uint8_t kPcxVersionWithoutPalette = 3;
constexpr std::uint8_t kPcxEncodingRle = 1;
// A byte with both top bits set is a repeat count for the byte after it.
constexpr std::uint8_t kPcxRunFlag = 0xC0;
constexpr std::uint8_t kPcxRunCountMask = 0x3F;
// The 256-colour palette at the end of the file: a marker byte, then 256 triples.
constexpr std::uint8_t kPcxPaletteMarker = 12;
constexpr std::int32_t kPcxTrailerBytes = 1 + 3 * 256;
constexpr std::int32_t kPcxHeaderPaletteEntries = 16;

// Header fields, little-endian at fixed offsets.
constexpr std::size_t kOffManufacturer = 0;
constexpr std::size_t kOffVersion = 1;
constexpr std::size_t kOffEncoding = 2;
constexpr std::size_t kOffBitsPerPixel = 3;
constexpr std::size_t kOffXMin = 4;
constexpr std::size_t kOffYMin = 6;
constexpr std::size_t kOffXMax = 8;
constexpr std::size_t kOffYMax = 10;
constexpr std::size_t kOffPalette = 16;
constexpr std::size_t kOffPlanes = 65;
constexpr std::size_t kOffBytesPerLine = 66;

struct PcxHeader {
    std::uint8_t Version = 0;
    std::uint8_t Encoding = 0;
    std::uint8_t BitsPerPixel = 0;
    std::uint8_t Planes = 0;
    std::uint16_t Width = 0;  // xmax - xmin + 1, in 16 bits
    std::uint16_t Height = 0; // ymax - ymin + 1, in 16 bits
    std::uint16_t BytesPerLine = 0;
};

// How the decode block's rows become the picture's rows.
enum class PcxLayout {
    CopyRows,   // 1 bit, or 8 bits in any number of planes
    Nibbles,    // 2, 3 or 4 one-bit planes, one pixel per half byte
    Bgr,        // three 8-bit planes red, green, blue
    Bgra,       // four 8-bit planes red, green, blue, alpha
};

// Eight-colour files of three one-bit planes index the header's first 8 colours.
constexpr int kPcxEightColourPlanes = 3;
constexpr int kPcxEightColours = 8;

// The standard VGA palette: the 16 EGA colours, a grey ramp, then 24 hues at three
// saturations and three intensities, in the display's 6-bit steps.
constexpr std::array<RgbTriple, 256> MakeStandardPalette()
{
    constexpr std::uint8_t kEga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // Five steps from the lowest to the highest component, per intensity and saturation.
    constexpr std::uint8_t kSteps[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Around the colour wheel from blue through magenta, red, yellow, green and cyan:
    // which step each of red, green and blue takes for the 24 hues.
    constexpr std::uint8_t kHue[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    auto to8 = [](int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };

    std::array<RgbTriple, 256> p{};
    for (int i = 0; i < 16; ++i)
        p[i] = {to8(kEga[i][0]), to8(kEga[i][1]), to8(kEga[i][2])};
    for (int i = 0; i < 16; ++i)
        p[16 + i] = {to8(kGrey[i]), to8(kGrey[i]), to8(kGrey[i])};
    for (int block = 0; block < 9; ++block)
        for (int h = 0; h < 24; ++h)
            p[32 + 24 * block + h] = {to8(kSteps[block][kHue[h][0]]), to8(kSteps[block][kHue[h][1]]),
                                      to8(kSteps[block][kHue[h][2]])};
    return p; // 248 to 255 stay black
}

constexpr std::array<RgbTriple, 256> kStandardPalette = MakeStandardPalette();

// The conversion for a depth; false for every depth without one, and for depths that
// reach 2, 3, 4, 24 or 32 bits in another way than one-bit planes or 8-bit planes,
// whose rows the conversions would read wrongly.
bool LayoutFor(const PcxHeader &Header, PcxLayout &Layout)
{
    const int bits = Header.BitsPerPixel;
    const int planes = Header.Planes;
    switch (bits * planes) {
    case 1:
    case 8:
        Layout = PcxLayout::CopyRows;
        return true;
    case 2:
    case 3:
    case 4:
        Layout = PcxLayout::Nibbles;
        return bits == 1;
    case 24:
        Layout = PcxLayout::Bgr;
        return bits == 8;
    case 32:
        Layout = PcxLayout::Bgra;
        return bits == 8;
    default:
        return false;
    }
}

// Fills Palette from the 256-colour table at the end of the file; the outcome code.
std::uint16_t ReadTrailerPalette()
{
    LoaderState &s = Loader;
    std::uint8_t marker = 0;
    s.LastRead = 0;
    if (s.FileSize >= kPcxTrailerBytes && s.Stream->Seek(s.FileSize - kPcxTrailerBytes))
        s.LastRead = static_cast<std::int32_t>(s.Stream->Read(&marker, 1));
    if (s.LastRead < 1) {
        s.InputEnded = -1;
        return kErrRead; // too short a file for the table
    }
    if (marker != kPcxPaletteMarker)
        return kErrBadFormat; // no table where an 8-bit file keeps it
    static_assert(sizeof(RgbTriple) == 3 && sizeof s.Palette == 3 * 256);
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(s.Palette.data(), sizeof s.Palette));
    if (s.LastRead < static_cast<std::int32_t>(sizeof s.Palette)) {
        s.InputEnded = -1;
        return kErrRead; // the table comes short
    }
    return kErrNone;
}

// Reads and checks the 128-byte header, sets BitCount and Colours and fills Palette;
// the outcome code. Leaves the stream after the header for ReadByte.
std::uint16_t ReadPcxHeader(PcxHeader &Header, PcxLayout &Layout)
{
    LoaderState &s = Loader;
    std::array<std::uint8_t, kPcxHeaderBytes> raw{};
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(raw.data(), raw.size()));
    if (s.LastRead < kPcxHeaderBytes)
        return kErrRead; // no whole header
    if (raw[kOffManufacturer] != kPcxManufacturer)
        return kErrBadFormat; // not a PCX file
    Header.Version = raw[kOffVersion];
    Header.Encoding = raw[kOffEncoding];
    Header.BitsPerPixel = raw[kOffBitsPerPixel];
    Header.Planes = raw[kOffPlanes];
    const auto word = [&raw](std::size_t Offset) { return LittleEndian<std::uint16_t>(raw.data() + Offset); };
    Header.Width = static_cast<std::uint16_t>(word(kOffXMax) - word(kOffXMin) + 1);
    Header.Height = static_cast<std::uint16_t>(word(kOffYMax) - word(kOffYMin) + 1);
    Header.BytesPerLine = word(kOffBytesPerLine);

    if (!LayoutFor(Header, Layout))
        return kErrBadFormat; // a depth without a conversion
    if (Header.Width == 0 || Header.Height == 0)
        return kErrBadFormat; // an empty picture (max one below min) has nothing to show
    // Each plane's row must hold the width's pixels, or the rows would be read from
    // data that belongs elsewhere (or from nothing at all).
    if (Header.BytesPerLine < (std::int32_t{Header.Width} * Header.BitsPerPixel + 7) / 8)
        return kErrBadFormat; // rows too short for the width

    s.BitCount = static_cast<std::uint16_t>(Header.BitsPerPixel * Header.Planes);
    // Two or three one-bit planes give values 0 to 3 or 0 to 7 in half bytes: a 4-bit
    // image, which the window system shows, with the header's colours.
    if (Layout == PcxLayout::Nibbles)
        s.BitCount = 4;
    s.Colours = static_cast<std::uint16_t>(s.BitCount <= 8 ? 1u << s.BitCount : 0u);
    // Colours the file itself gives; the rest of the table stays black.
    const int fileColours = Header.Planes == kPcxEightColourPlanes && Layout == PcxLayout::Nibbles
                                ? kPcxEightColours
                                : s.Colours;

    if (Header.Version == kPcxVersionWithoutPalette) {
        std::copy_n(kStandardPalette.begin(), fileColours, s.Palette.begin());
    } else if (s.BitCount == 8) {
        if (const std::uint16_t code = ReadTrailerPalette(); code != kErrNone)
            return code;
    } else {
        // The header holds 16 colours; deeper odd depths get black for the rest.
        const int entries = std::min<int>(fileColours, kPcxHeaderPaletteEntries);
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t *t = raw.data() + kOffPalette + 3 * static_cast<std::size_t>(i);
            s.Palette[static_cast<std::size_t>(i)] = {t[0], t[1], t[2]};
        }
        // Many writers leave the palette of a monochrome file empty; two equal colours
        // would show one flat area, so such a file is black and white.
        const RgbTriple &c0 = s.Palette[0];
        const RgbTriple &c1 = s.Palette[1];
        if (s.BitCount == 1 && c0.Red == c1.Red && c0.Green == c1.Green && c0.Blue == c1.Blue) {
            s.Palette[0] = {0, 0, 0};
            s.Palette[1] = {255, 255, 255};
        }
    }

    s.Consumed = kPcxHeaderBytes;
    if (!s.Stream->Seek(kPcxHeaderBytes))
        return kErrRead; // cannot go back to the data after the trailer
    return kErrNone;
}

// A run of Count equal bytes, taken as Count PutByte calls would take them; a run that
// fits the current staging chunk is filled at once.
inline void PutRun(std::uint8_t Value, int Count)
{
    LoaderState &s = Loader;
    if (s.OutFill + Count <= s.OutRoom) {
        std::memset(s.OutBuf.get() + s.OutFill, Value, static_cast<std::size_t>(Count));
        s.OutFill = static_cast<std::uint16_t>(s.OutFill + Count);
        return;
    }
    for (; Count > 0 && !s.OutputFull; --Count)
        PutByte(Value);
}

// Runs (or raw bytes) into the decode block until it is full or the file ends. Runs
// may cross row and plane ends.
bool PcxDecode(std::uint8_t Encoding)
{
    LoaderState &s = Loader;
    if (Encoding == kPcxEncodingRle) {
        while (!s.InputEnded && !s.OutputFull) {
            const std::uint8_t b = ReadByte();
            if (b < kPcxRunFlag) {
                PutByte(b);
                continue;
            }
            const std::uint8_t value = ReadByte();
            PutRun(value, b & kPcxRunCountMask);
        }
    } else {
        while (!s.InputEnded && !s.OutputFull)
            PutByte(ReadByte());
    }
    PutByte(FlushRequest);
    return true;
}

// The image row that file row Row (counted from the top) becomes.
std::uint8_t *ImageRow(std::int32_t Height, std::int32_t Row)
{
    LoaderState &s = Loader;
    auto *bits = reinterpret_cast<std::uint8_t *>(s.Result.get()) + s.BitsOffset;
    return bits + static_cast<std::size_t>(Height - 1 - Row) * static_cast<std::size_t>(s.Stride);
}

// 1 and 8 bits: each row of RowLen bytes as it stands, cut to the image row.
void PcxCopyRows(std::int32_t Height, std::int32_t Rows)
{
    LoaderState &s = Loader;
    const std::size_t n = static_cast<std::size_t>(std::min(s.RowLen, s.Stride));
    s.DestPos = 0;
    for (std::int32_t row = 0; row < Rows; ++row) {
        std::memcpy(ImageRow(Height, row), s.Dest.get() + s.DestPos, n);
        s.DestPos += s.RowLen;
    }
}

// 2, 3 or 4 one-bit planes, plane 0 first in each file row: one pixel per half byte,
// the left pixel in the high half, the last plane the highest bit.
void PcxPlanesToNibbles(std::int32_t Width, std::int32_t Height, std::int32_t Rows, int Planes)
{
    LoaderState &s = Loader;
    // Pixels beyond the bytes a plane's row holds stay 0.
    const std::int32_t pixels = static_cast<std::int32_t>(std::min<std::int64_t>(Width, std::int64_t{s.RowLen} * 8));
    s.DestPos = 0;
    for (std::int32_t row = 0; row < Rows; ++row) {
        const std::uint8_t *fileRow = s.Dest.get() + s.DestPos;
        std::uint8_t *out = ImageRow(Height, row);
        for (std::int32_t x = 0; x < pixels; ++x) {
            const std::size_t byte = static_cast<std::size_t>(x) / 8;
            const int shift = 7 - x % 8;
            int value = 0;
            for (int plane = Planes - 1; plane >= 0; --plane)
                value = value << 1 | (fileRow[static_cast<std::size_t>(plane) * static_cast<std::size_t>(s.RowLen) + byte] >> shift & 1);
            out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | (x % 2 == 0 ? value << 4 : value));
        }
        s.DestPos += s.RowLen * Planes;
    }
}

// Three 8-bit planes red, green, blue (and a fourth, alpha): blue, green, red (alpha)
// pixels of Planes bytes.
void PcxPlanesToPixels(std::int32_t Width, std::int32_t Height, std::int32_t Rows, int Planes)
{
    LoaderState &s = Loader;
    const std::int32_t pixels = std::min(Width, s.RowLen);
    const std::size_t plane = static_cast<std::size_t>(s.RowLen);
    s.DestPos = 0;
    for (std::int32_t row = 0; row < Rows; ++row) {
        const std::uint8_t *red = s.Dest.get() + s.DestPos;
        const std::uint8_t *green = red + plane;
        const std::uint8_t *blue = green + plane;
        std::uint8_t *out = ImageRow(Height, row);
        if (Planes == 4) {
            const std::uint8_t *alpha = blue + plane;
            for (std::int32_t x = 0; x < pixels; ++x, out += 4) {
                out[0] = blue[x];
                out[1] = green[x];
                out[2] = red[x];
                out[3] = alpha[x];
            }
        } else {
            for (std::int32_t x = 0; x < pixels; ++x, out += 3) {
                out[0] = blue[x];
                out[1] = green[x];
                out[2] = red[x];
            }
        }
        s.DestPos += Planes * s.RowLen;
    }
}

} // namespace

std::uint16_t PcxLoad()
{
    LoaderState &s = Loader;
    if (!OpenInput())
        return ImageError(); // cannot be opened, or too large a file
    PcxHeader header;
    PcxLayout layout = PcxLayout::CopyRows;
    if (const std::uint16_t code = ReadPcxHeader(header, layout); code != kErrNone)
        return code;

    const std::int32_t width = header.Width;
    const std::int32_t height = header.Height;
    // Every block must be known to fit before the first is asked for.
    if (!WithinPixelLimit(width, height))
        return kErrNoMemory; // a picture beyond the pixel limit
    if (layout == PcxLayout::Bgra) {
        // Whole 4-byte pixels: rows need no padding. Within the pixel limit the size fits.
        s.Stride = 4 * width;
        s.ImageSize = s.Stride * height;
    } else {
        s.ImageSize = ImageBytes(width, height, s.BitCount);
        s.Stride = static_cast<std::int32_t>(RowBytes(width, s.BitCount));
    }
    s.BitsOffset = kInfoHeaderBytes + 4 * s.Colours;
    s.RowLen = header.BytesPerLine;
    const std::int64_t destSize = std::int64_t{s.RowLen} * height * header.Planes;
    if (s.ImageSize < 0 || !FitsBlock(destSize) || !FitsBlock(std::int64_t{s.BitsOffset} + s.ImageSize))
        return kErrNoMemory; // a block beyond 31 bits
    s.DestSize = static_cast<std::int32_t>(destSize);
    s.InBufSize = static_cast<std::uint16_t>(s.Stride);
    s.OutBufSize = static_cast<std::uint16_t>(3 * static_cast<std::uint16_t>(s.RowLen));

    if (!AllocBuffers() || !AllocDest())
        return ImageError(); // no memory for the buffers or the decode block
    PcxDecode(header.Encoding);
    CloseInput();
    // 1- and 8-bit rows are taken RowLen bytes apart, whatever the planes.
    const std::int64_t fileRowBytes = layout == PcxLayout::CopyRows ? s.RowLen : std::int64_t{s.RowLen} * header.Planes;
    const std::int32_t rowsWithData = std::min(height, FilledRows(fileRowBytes));

    s.Result = NewPackedDib(s.Palette.data(), width, height, s.ImageSize, s.BitsOffset, s.BitCount);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    switch (layout) {
    case PcxLayout::CopyRows:
        PcxCopyRows(height, rowsWithData);
        break;
    case PcxLayout::Nibbles:
        PcxPlanesToNibbles(width, height, rowsWithData, header.Planes);
        break;
    case PcxLayout::Bgr:
    case PcxLayout::Bgra:
        PcxPlanesToPixels(width, height, rowsWithData, header.Planes);
        break;
    }
    FreeDest();
    return kErrNone;
}

} // namespace kelbo
