// PCX reader: run-length or raw rows, top row first, possibly split into colour planes,
// turned into a bottom-up PackedDib. Colours come from the header's 16-entry palette, the
// 256-entry palette at the end of the file, or, for files that carry none (version 3),
// from the standard display palette.

#include "imaging/loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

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
    LoaderState &s = Loader();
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
    LoaderState &s = Loader();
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

// A run of equal bytes that goes on past the span being decoded, into the next row.
struct PcxRun {
    std::uint8_t Value = 0;
    std::int32_t Left = 0;
};

// One token of run-length data: a byte below the flag stands for itself, a byte with
// the flag for (its low six bits) copies of the byte after it.
struct PcxToken {
    std::uint64_t Value; // the byte in every byte of a word
    unsigned Count;
    unsigned Bits;       // of the input it takes: 8 or 16
};

// The token at the low end of Bytes (at least its two bytes), without a branch: kinds
// mix at random in a photo.
inline PcxToken PcxTokenOf(std::uint32_t Bytes)
{
    const unsigned b = Bytes & 0xFF;
    const unsigned isRun = (b + (256u - kPcxRunFlag)) >> 8; // 1 from the flag on
    const unsigned runMask = 0u - isRun;
    const unsigned value = b ^ ((b ^ (Bytes >> 8 & 0xFF)) & runMask);
    return {value * std::uint64_t{0x0101010101010101}, 1u + (((b & kPcxRunCountMask) - 1u) & runMask), 8u << isRun};
}

// Stores a token at To in whole 16-byte steps and moves To past its count (the
// surplus is PcxDecodeSpan's to allow for).
inline void PcxStoreToken(std::uint8_t *&To, const PcxToken &Token)
{
    std::memcpy(To, &Token.Value, 8);
    std::memcpy(To + 8, &Token.Value, 8);
    for (unsigned i = 16; i < Token.Count; i += 16) {
        std::memcpy(To + i, &Token.Value, 8);
        std::memcpy(To + i + 8, &Token.Value, 8);
    }
    To += Token.Count;
}

// Count decoded bytes at To, moving To past what it wrote; runs may cross row and plane
// ends and carry over in Run. False once the input has ended: a run whose value the
// file did not give is one of zeros, and nothing after it is written.
//
// What it may write: never anything outside To .. To + Count. Far from the span's end
// tokens are stored in whole 16-byte steps, so one token writes up to 64 bytes from
// where it starts (the longest run, 63, rounded up; 16 for a run of 0), at most 16 past
// its count. Those stores run only while kSlack (64) bytes are left for one token, or
// twice that for two from one word, so the surplus always lands inside the span, where
// the tokens after it write over it: near the end they go byte by byte up to exactly
// To + Count, and where the input ends first the caller clears from the returned To on.
bool PcxDecodeSpan(std::uint8_t Encoding, PcxRun &Run, std::uint8_t *&To, std::int32_t Count)
{
    LoaderState &s = Loader();
    if (Encoding != kPcxEncodingRle) {
        ReadBytes(To, Count);
        To += Count;
        return !s.InputEnded;
    }
    std::uint8_t *const end = To + Count;
    for (;;) {
        if (Run.Left > 0) {
            const std::int32_t n = std::min<std::int32_t>(Run.Left, static_cast<std::int32_t>(end - To));
            std::memset(To, Run.Value, static_cast<std::size_t>(n));
            To += n;
            Run.Left -= n;
        }
        if (To == end)
            return true;
        // Whole tokens straight from the input buffer. Far from the span's end a token is
        // taken without asking what it is (see above for what that writes); two tokens
        // come from one word, so that where the second starts is known a step sooner than
        // a second load could tell it. Near the end, token by token.
        const std::uint8_t *in = s.InBuf.get() + s.InPos;
        const std::uint8_t *const inEnd = s.InBuf.get() + std::max<std::int32_t>(s.InCount, s.InPos);
        constexpr std::ptrdiff_t kSlack = 64; // the longest run (63) rounded up to words
        while (inEnd - in >= 4 && end - To >= 2 * kSlack) {
            std::uint32_t word = 0;
            std::memcpy(&word, in, 4); // little-endian, as the kit's blocks are
            const PcxToken first = PcxTokenOf(word);
            const PcxToken second = PcxTokenOf(word >> first.Bits);
            in += (first.Bits + second.Bits) / 8;
            PcxStoreToken(To, first);
            PcxStoreToken(To, second);
        }
        while (inEnd - in >= 2 && end - To >= kSlack) {
            const PcxToken token = PcxTokenOf(in[0] | std::uint32_t{in[1]} << 8);
            in += token.Bits / 8;
            PcxStoreToken(To, token);
        }
        while (inEnd - in >= 2 && To < end) {
            const std::uint8_t b = in[0];
            if (b < kPcxRunFlag) {
                *To++ = b;
                ++in;
                continue;
            }
            Run = {in[1], b & kPcxRunCountMask};
            in += 2;
            const std::int32_t n = std::min<std::int32_t>(Run.Left, static_cast<std::int32_t>(end - To));
            std::memset(To, Run.Value, static_cast<std::size_t>(n));
            To += n;
            Run.Left -= n;
        }
        s.InPos = static_cast<std::uint16_t>(in - s.InBuf.get());
        if (To == end)
            return true;
        // A token split by a refill, or the end of the input.
        const std::uint8_t b = ReadByte();
        if (s.InputEnded)
            return false;
        if (b < kPcxRunFlag) {
            *To++ = b;
            continue;
        }
        const std::uint8_t value = ReadByte();
        if (s.InputEnded)
            return false;
        Run = {value, b & kPcxRunCountMask};
    }
}

// The image row that file row Row (counted from the top) becomes.
std::uint8_t *ImageRow(std::int32_t Height, std::int32_t Row)
{
    return ResultRow(Height - 1 - Row);
}

// 1 and 8 bits: a file row of RowLen bytes as it stands, cut to the image row, the
// rest of which is cleared.
void PcxCopyRows(const std::uint8_t *FileRow, std::uint8_t *Out)
{
    const LoaderState &s = Loader();
    const std::size_t n = static_cast<std::size_t>(std::min(s.RowLen, s.Stride));
    std::memcpy(Out, FileRow, n);
    std::memset(Out + n, 0, static_cast<std::size_t>(s.Stride) - n);
}

// 2, 3 or 4 one-bit planes, plane 0 first in the file row: one pixel per half byte,
// the left pixel in the high half, the last plane the highest bit.
void PcxPlanesToNibbles(const std::uint8_t *FileRow, std::uint8_t *Out, std::int32_t Width, int Planes)
{
    const LoaderState &s = Loader();
    std::memset(Out, 0, static_cast<std::size_t>(s.Stride));
    // Pixels beyond the bytes a plane's row holds stay 0.
    const std::int32_t pixels = static_cast<std::int32_t>(std::min<std::int64_t>(Width, std::int64_t{s.RowLen} * 8));
    for (std::int32_t x = 0; x < pixels; ++x) {
        const std::size_t byte = static_cast<std::size_t>(x) / 8;
        const int shift = 7 - x % 8;
        int value = 0;
        for (int plane = Planes - 1; plane >= 0; --plane)
            value = value << 1 | (FileRow[static_cast<std::size_t>(plane) * static_cast<std::size_t>(s.RowLen) + byte] >> shift & 1);
        Out[x / 2] = static_cast<std::uint8_t>(Out[x / 2] | (x % 2 == 0 ? value << 4 : value));
    }
}

// Three 8-bit planes red, green, blue (and a fourth, alpha): blue, green, red (alpha)
// pixels of Planes bytes, the rest of the image row cleared.
void PcxPlanesToPixels(const std::uint8_t *FileRow, std::uint8_t *Out, std::int32_t Width, int Planes)
{
    const LoaderState &s = Loader();
    const std::int32_t pixels = std::min(Width, s.RowLen);
    const std::size_t plane = static_cast<std::size_t>(s.RowLen);
    const std::uint8_t *red = FileRow;
    const std::uint8_t *green = red + plane;
    const std::uint8_t *blue = green + plane;
    std::uint8_t *const rowEnd = Out + s.Stride;
    if (Planes == 4) {
        const std::uint8_t *alpha = blue + plane;
        for (std::int32_t x = 0; x < pixels; ++x, Out += 4) {
            Out[0] = blue[x];
            Out[1] = green[x];
            Out[2] = red[x];
            Out[3] = alpha[x];
        }
    } else {
        for (std::int32_t x = 0; x < pixels; ++x, Out += 3) {
            Out[0] = blue[x];
            Out[1] = green[x];
            Out[2] = red[x];
        }
    }
    std::memset(Out, 0, static_cast<std::size_t>(rowEnd - Out));
}

// Decodes the picture's rows, the top one first, straight into the image rows where a
// file row is the image row's own form (1 and 8 bits, rows that fit), else through
// Row, one file row long, and the layout's conversion. The image comes uncleared: the
// rest of a row the data left and the rows it never reached are cleared here.
void PcxDecode(const PcxHeader &Header, PcxLayout Layout, std::uint8_t *Row)
{
    const LoaderState &s = Loader();
    const std::int32_t height = Header.Height;
    // 1- and 8-bit rows are taken RowLen bytes apart, whatever the planes.
    const std::int32_t fileRowBytes = Layout == PcxLayout::CopyRows ? s.RowLen : s.RowLen * Header.Planes;
    const bool inPlace = Layout == PcxLayout::CopyRows && s.RowLen <= s.Stride;
    PcxRun run;
    for (std::int32_t r = 0; r < height; ++r) {
        std::uint8_t *out = ImageRow(height, r);
        std::uint8_t *to = inPlace ? out : Row;
        const bool more = PcxDecodeSpan(Header.Encoding, run, to, fileRowBytes);
        if (inPlace) {
            std::memset(to, 0, static_cast<std::size_t>(out + s.Stride - to));
        } else {
            std::memset(to, 0, static_cast<std::size_t>(Row + fileRowBytes - to));
            switch (Layout) {
            case PcxLayout::CopyRows:
                PcxCopyRows(Row, out);
                break;
            case PcxLayout::Nibbles:
                PcxPlanesToNibbles(Row, out, Header.Width, Header.Planes);
                break;
            case PcxLayout::Bgr:
            case PcxLayout::Bgra:
                PcxPlanesToPixels(Row, out, Header.Width, Header.Planes);
                break;
            }
        }
        if (!more) {
            ClearRows(0, height - 1 - r);
            return;
        }
    }
}

} // namespace

std::uint16_t PcxLoad()
{
    LoaderState &s = Loader();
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
    if (!AllocBuffers())
        return ImageError(); // no memory for the buffers

    // One file row, where it cannot be decoded in place.
    std::unique_ptr<std::uint8_t[]> row;
    if (layout != PcxLayout::CopyRows || s.RowLen > s.Stride) {
        try {
            row = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(s.RowLen) * header.Planes);
        } catch (const std::bad_alloc &) {
            return kErrNoMemory; // no memory for the row
        }
    }
    s.Result = NewPackedDib(s.Palette.data(), width, height, s.ImageSize, s.BitsOffset, s.BitCount,
                            BitsFill::WrittenByReader);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    PcxDecode(header, layout, row.get());
    CloseInput();
    return kErrNone;
}

} // namespace kelbo
