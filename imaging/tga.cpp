// TGA reader: true-colour files, uncompressed or run-length encoded, 15, 16, 24 or 32
// bits per pixel, always loaded as 24 bits.

#include "imaging/loader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelbo {

namespace {

enum class TgaImageType : std::uint8_t {
    TrueColour = 2,
    TrueColourRle = 10,
};

constexpr std::uint8_t kTopDownBit = 0x20;
// Interleaved row orders of old hardware: no writer of today makes them.
constexpr std::uint8_t kInterleaveBits = 0xC0;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kPacketCountMask = 0x7F;

// A 5-bit component widened to 8 bits: (i * 255) / 31.
constexpr std::array<std::uint8_t, 32> Expand5 = [] {
    std::array<std::uint8_t, 32> table{};
    for (int i = 0; i < 32; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 255 / 31);
    return table;
}();

struct TgaHeader {
    std::uint8_t IdLength;
    std::uint8_t ColourMapType;
    std::uint8_t ImageType;
    std::uint16_t FirstEntry;
    std::uint16_t ColourMapLength;
    std::uint8_t EntrySize;
    std::uint16_t XOrigin;
    std::uint16_t YOrigin;
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint8_t Depth;
    std::uint8_t Descriptor;
};

// The pixel of the current run packet and the counters of the current packet.
struct TgaPixel {
    std::uint8_t Bytes[4] = {}; // as the file has it
    std::uint8_t Out[3] = {};   // blue, green, red
    std::int16_t RunLeft = 0;   // repeats left of a run packet
    std::int16_t RawLeft = 0;   // pixels left to read of a raw packet
};

// Takes the 18-byte header apart and checks it; the outcome code.
std::uint16_t ParseTgaHeader(const std::uint8_t *Raw, TgaHeader &Header)
{
    const auto le16 = [Raw](std::size_t Offset) { return LittleEndian<std::uint16_t>(Raw + Offset); };
    Header = TgaHeader{Raw[0], Raw[1],    Raw[2],    le16(3),  le16(5), Raw[7],
                       le16(8), le16(10), le16(12), le16(14), Raw[16], Raw[17]};
    if (Header.Depth == 15)
        Header.Depth = 16;

    const int bytesPerPixel = Header.Depth / 8;
    if (Header.ColourMapLength != 0)
        return kErrBadFormat; // colour-mapped pictures are not taken
    if (Header.Depth % 8 != 0 || bytesPerPixel < 2 || bytesPerPixel > 4)
        return kErrBadFormat; // only 16, 24 and 32 bits a pixel
    if ((Header.Descriptor & kInterleaveBits) != 0)
        return kErrBadFormat; // interleaved rows
    if (Header.ImageType != static_cast<std::uint8_t>(TgaImageType::TrueColour) &&
        Header.ImageType != static_cast<std::uint8_t>(TgaImageType::TrueColourRle))
        return kErrBadFormat; // neither raw nor run-length true colour
    if (Header.Width == 0 || Header.Height == 0)
        return kErrBadFormat; // a picture without pixels is no screenshot
    return kErrNone;
}

// Whether a 24-bit picture of that size stays within the kit's limits.
bool TgaSizeWithinLimits(std::int32_t Width, std::int32_t Height)
{
    const std::int32_t imageSize = ImageBytes(Width, Height, 24);
    return WithinPixelLimit(Width, Height) && imageSize >= 0 && FitsBlock(std::int64_t{imageSize} + kInfoHeaderBytes);
}

// Reads and checks the 18-byte header; the outcome code.
std::uint16_t ReadTgaHeader(TgaHeader &Header)
{
    LoaderState &s = Loader();
    std::uint8_t raw[kTgaHeaderBytes] = {};
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(raw, kTgaHeaderBytes));
    if (s.LastRead != kTgaHeaderBytes) {
        s.InputEnded = -1;
        return kErrRead; // no whole header
    }
    s.Consumed = kTgaHeaderBytes;
    return ParseTgaHeader(raw, Header);
}

// Count pixels of the file's form widened or cut to blue, green, red.
template <int BytesPerPixel>
inline void TgaConvertPixels(const std::uint8_t *From, std::uint8_t *To, std::int32_t Count)
{
    for (std::int32_t i = 0; i < Count; ++i, From += BytesPerPixel, To += 3) {
        if constexpr (BytesPerPixel == 2) {
            const unsigned v = LittleEndian<std::uint16_t>(From);
            To[0] = Expand5[v & 31];
            To[1] = Expand5[(v >> 5) & 31];
            To[2] = Expand5[(v >> 10) & 31];
        } else {
            To[0] = From[0];
            To[1] = From[1];
            To[2] = From[2];
        }
    }
}

// Count stored pixels from the input at To, moving To past what it wrote; false once
// the input has ended. The pixel during which it ended is written with zeros for its
// missing bytes, as every byte read after the end is 0.
template <int BytesPerPixel>
bool TgaNextPixels(std::uint8_t *&To, std::int32_t Count)
{
    LoaderState &s = Loader();
    if constexpr (BytesPerPixel == 3) {
        ReadBytes(To, 3 * Count); // the file's form is the image's
        To += 3 * Count;
        return !s.InputEnded;
    }
    while (Count > 0) {
        // Whole pixels straight from the input buffer; one split by a refill on its own.
        const std::int32_t whole = std::min((s.InCount - s.InPos) / BytesPerPixel, Count);
        if (whole > 0) {
            TgaConvertPixels<BytesPerPixel>(s.InBuf.get() + s.InPos, To, whole);
            s.InPos = static_cast<std::uint16_t>(s.InPos + whole * BytesPerPixel);
            To += 3 * whole;
            Count -= whole;
            continue;
        }
        std::uint8_t pixel[BytesPerPixel];
        ReadBytes(pixel, BytesPerPixel);
        TgaConvertPixels<BytesPerPixel>(pixel, To, 1);
        To += 3;
        --Count;
        if (s.InputEnded)
            return false;
    }
    return true;
}

// Count pixels of run-length data at To, moving To past what it wrote; the packets run
// on across rows in Pixel. False once the input has ended: the pixel during which it
// ended is the last one written, and a run whose pixel came short is not repeated.
template <int BytesPerPixel>
bool TgaNextRunLengthPixels(TgaPixel &Pixel, std::uint8_t *&To, std::int32_t Count)
{
    const LoaderState &s = Loader();
    while (Count > 0) {
        if (Pixel.RunLeft > 0) {
            const std::int32_t n = std::min<std::int32_t>(Pixel.RunLeft, Count);
            for (std::int32_t i = 0; i < n; ++i, To += 3)
                std::memcpy(To, Pixel.Out, 3);
            Pixel.RunLeft = static_cast<std::int16_t>(Pixel.RunLeft - n);
            Count -= n;
            continue;
        }
        if (Pixel.RawLeft > 0) {
            const std::int32_t n = std::min<std::int32_t>(Pixel.RawLeft, Count);
            Pixel.RawLeft = static_cast<std::int16_t>(Pixel.RawLeft - n);
            Count -= n;
            if (!TgaNextPixels<BytesPerPixel>(To, n))
                return false;
            continue;
        }
        const std::uint8_t packet = ReadByte();
        if (s.InputEnded)
            return false;
        if (packet & kRunPacketBit) {
            ReadBytes(Pixel.Bytes, BytesPerPixel);
            TgaConvertPixels<BytesPerPixel>(Pixel.Bytes, Pixel.Out, 1);
            std::memcpy(To, Pixel.Out, 3);
            To += 3;
            --Count;
            if (s.InputEnded)
                return false;
            Pixel.RunLeft = packet & kPacketCountMask;
        } else {
            Pixel.RawLeft = static_cast<std::int16_t>((packet & kPacketCountMask) + 1);
        }
    }
    return true;
}

// Decodes the pixel data straight into the image's rows, the file's k-th row into the
// k-th row in memory for bottom-up data, the k-th from the end for top-down data, until
// the picture is complete or the input ends; whatever follows the picture is not read.
// The image comes uncleared: padding, the rest of a row the data left and the rows it
// never reached are cleared here, black as a short file leaves them.
template <int BytesPerPixel>
void TgaDecodeRows(bool RunLength, bool BottomUp, std::int32_t Width, std::int32_t Height)
{
    const LoaderState &s = Loader();
    TgaPixel pixel;
    for (std::int32_t k = 0; k < Height; ++k) {
        std::uint8_t *row = ResultRow(BottomUp ? k : Height - 1 - k);
        std::uint8_t *to = row;
        const bool more = RunLength ? TgaNextRunLengthPixels<BytesPerPixel>(pixel, to, Width)
                                    : TgaNextPixels<BytesPerPixel>(to, Width);
        std::memset(to, 0, static_cast<std::size_t>(row + s.Stride - to));
        if (!more) {
            ClearRows(BottomUp ? k + 1 : 0, Height - 1 - k);
            return;
        }
    }
}

void TgaDecode(int BytesPerPixel, bool RunLength, bool BottomUp, std::int32_t Width, std::int32_t Height)
{
    const LoaderState &s = Loader();
    // Raw 24-bit rows without padding, bottom-up, lie in the file as in memory, when the
    // file holds them all.
    // An empty input buffer stands at its end (InPos past InCount): it holds nothing.
    const std::int64_t buffered = std::max<std::int64_t>(0, std::int64_t{s.InCount} - s.InPos);
    const std::int64_t available = std::int64_t{s.FileSize} - s.Consumed + buffered;
    if (!RunLength && BytesPerPixel == 3 && BottomUp && s.Stride == s.RowLen && available >= s.DestSize)
        ReadBytes(ResultRow(0), s.DestSize);
    else if (BytesPerPixel == 2)
        TgaDecodeRows<2>(RunLength, BottomUp, Width, Height);
    else if (BytesPerPixel == 3)
        TgaDecodeRows<3>(RunLength, BottomUp, Width, Height);
    else
        TgaDecodeRows<4>(RunLength, BottomUp, Width, Height);
}

} // namespace

std::uint16_t CheckTgaHeader(const std::uint8_t *Header, std::int32_t &Width, std::int32_t &Height)
{
    TgaHeader header{};
    if (const std::uint16_t code = ParseTgaHeader(Header, header); code != kErrNone)
        return code;
    if (!TgaSizeWithinLimits(header.Width, header.Height))
        return kErrNoMemory; // a picture beyond the limits
    Width = header.Width;
    Height = header.Height;
    return kErrNone;
}

std::uint16_t TgaLoad()
{
    LoaderState &s = Loader();
    if (!OpenInput())
        return ImageError(); // cannot be opened, or too large a file
    TgaHeader header{};
    if (const std::uint16_t code = ReadTgaHeader(header); code != kErrNone)
        return code;

    s.BitCount = 24;
    s.Colours = 0;
    s.BitsOffset = kInfoHeaderBytes;
    // Every size is checked before anything is allocated.
    if (!TgaSizeWithinLimits(header.Width, header.Height))
        return kErrNoMemory; // a picture beyond the limits
    s.ImageSize = ImageBytes(header.Width, header.Height, 24);
    s.Stride = static_cast<std::int32_t>(RowBytes(header.Width, 24));
    s.RowLen = 3 * header.Width;
    s.DestSize = s.RowLen * header.Height; // at most ImageSize

    const int bytesPerPixel = header.Depth / 8;
    const bool runLength = header.ImageType == static_cast<std::uint8_t>(TgaImageType::TrueColourRle);
    const bool bottomUp = (header.Descriptor & kTopDownBit) == 0;

    s.InBufSize = static_cast<std::uint16_t>(s.Stride);
    s.OutBufSize = static_cast<std::uint16_t>(3 * static_cast<std::uint16_t>(s.RowLen));
    if (!AllocBuffers())
        return ImageError(); // no memory for the buffers

    for (int i = 0; i < header.IdLength; ++i)
        ReadByte();
    if (s.InputEnded)
        return kErrRead; // the file ends inside the image ID

    s.Result = NewPackedDib(s.Palette.data(), header.Width, header.Height, s.ImageSize, s.BitsOffset, s.BitCount,
                            BitsFill::WrittenByReader);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    TgaDecode(bytesPerPixel, runLength, bottomUp, header.Width, header.Height);
    CloseInput();
    return kErrNone;
}

} // namespace kelbo
