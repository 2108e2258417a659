// TGA reader: true-colour files, uncompressed or run-length encoded, 15, 16, 24 or 32
// bits per pixel, always loaded as 24 bits.

#include "imaging/loader.h"

#include <array>
#include <cstring>

namespace kelbo {

namespace {

constexpr std::int32_t kTgaHeaderBytes = 18;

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

// The pixel being decoded and the counters of the current run-length packet.
struct TgaPixel {
    std::uint8_t Bytes[4] = {};
    std::int16_t RunLeft = 0;  // repeats left of a run packet
    std::int16_t RawLeft = 0;  // pixels left of a raw packet
};

// Reads and checks the 18-byte header; the outcome code.
std::uint16_t ReadTgaHeader(TgaHeader &Header)
{
    LoaderState &s = Loader;
    std::uint8_t raw[kTgaHeaderBytes] = {};
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(raw, kTgaHeaderBytes));
    if (s.LastRead != kTgaHeaderBytes) {
        s.InputEnded = -1;
        return kErrRead; // no whole header
    }
    s.Consumed = kTgaHeaderBytes;

    const auto le16 = [&raw](std::size_t Offset) { return LittleEndian<std::uint16_t>(raw + Offset); };
    Header = TgaHeader{raw[0], raw[1],    raw[2],    le16(3),  le16(5), raw[7],
                       le16(8), le16(10), le16(12), le16(14), raw[16], raw[17]};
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

// Fetches the next pixel: straight from the input, or through the packet counters.
template <int BytesPerPixel>
inline void TgaNextPixel(TgaPixel &Pixel, bool RunLength)
{
    if (RunLength) {
        if (Pixel.RunLeft > 0) {
            --Pixel.RunLeft;
            return;
        }
        if (--Pixel.RawLeft < 0) {
            const std::uint8_t packet = ReadByte();
            if (packet & kRunPacketBit) {
                Pixel.RunLeft = packet & kPacketCountMask;
                Pixel.RawLeft = 0;
            } else {
                Pixel.RawLeft = packet & kPacketCountMask;
            }
        }
    }
    for (int i = 0; i < BytesPerPixel; ++i)
        Pixel.Bytes[i] = ReadByte();
}

template <int BytesPerPixel>
inline void PutTgaPixel(const std::uint8_t *Bytes)
{
    if constexpr (BytesPerPixel == 2) {
        const unsigned v = LittleEndian<std::uint16_t>(Bytes);
        PutPixel3(Expand5[v & 31], Expand5[(v >> 5) & 31], Expand5[(v >> 10) & 31]);
    } else {
        PutPixel3(Bytes[0], Bytes[1], Bytes[2]);
    }
}

// Decodes pixel by pixel until the input ends or the decode block is full; the loop
// counts neither pixels nor rows.
template <int BytesPerPixel>
void TgaDecodePixels(bool RunLength)
{
    const LoaderState &s = Loader;
    TgaPixel pixel;
    do {
        TgaNextPixel<BytesPerPixel>(pixel, RunLength);
        PutTgaPixel<BytesPerPixel>(pixel.Bytes);
    } while (!s.InputEnded && !s.OutputFull);
}

// Uncompressed pixels are taken straight from the input buffer while whole ones are
// there; a pixel split by a refill goes through ReadByte.
template <int BytesPerPixel>
void TgaDecodeRawPixels()
{
    LoaderState &s = Loader;
    TgaPixel pixel;
    while (!s.InputEnded && !s.OutputFull) {
        const std::int32_t whole = (s.InCount - s.InPos) / BytesPerPixel;
        if (whole <= 0) {
            TgaNextPixel<BytesPerPixel>(pixel, false);
            PutTgaPixel<BytesPerPixel>(pixel.Bytes);
            continue;
        }
        const std::uint8_t *from = s.InBuf.get() + s.InPos;
        std::int32_t taken = 0;
        while (taken < whole && !s.OutputFull) {
            PutTgaPixel<BytesPerPixel>(from + taken * BytesPerPixel);
            ++taken;
        }
        s.InPos = static_cast<std::uint16_t>(s.InPos + taken * BytesPerPixel);
    }
}

// Uncompressed 24-bit data is the decode block's own form: whole spans of the input
// buffer go through at once, as byte by byte they would.
void TgaDecodeRaw24()
{
    LoaderState &s = Loader;
    while (!s.InputEnded && !s.OutputFull) {
        const std::int32_t ready = s.InCount - s.InPos;
        if (ready <= 0) {
            const std::uint8_t first = ReadByte();
            if (!s.InputEnded)
                PutByte(first);
            continue;
        }
        PutBytes(s.InBuf.get() + s.InPos, ready);
        s.InPos = static_cast<std::uint16_t>(s.InPos + ready);
    }
}

bool TgaDecode(int BytesPerPixel, bool RunLength)
{
    if (!RunLength && BytesPerPixel == 3)
        TgaDecodeRaw24();
    else if (!RunLength && BytesPerPixel == 2)
        TgaDecodeRawPixels<2>();
    else if (!RunLength)
        TgaDecodeRawPixels<4>();
    else if (BytesPerPixel == 2)
        TgaDecodePixels<2>(true);
    else if (BytesPerPixel == 3)
        TgaDecodePixels<3>(true);
    else
        TgaDecodePixels<4>(true);
    PutByte(FlushRequest);
    return true;
}

// Moves the decode block's rows into the image: the k-th row of a bottom-up file to
// the k-th row in memory, of a top-down file to the k-th from the end. Rows the data
// never reached stay black, as the cleared image has them.
void TgaCopyRows(bool BottomUp, std::int32_t RowsWithData)
{
    LoaderState &s = Loader;
    const std::int32_t height = s.Result->biHeight;
    std::uint8_t *bits = reinterpret_cast<std::uint8_t *>(s.Result.get()) + s.BitsOffset;
    s.DestPos = 0;
    for (std::int32_t k = 0; k < RowsWithData; ++k) {
        const std::int32_t row = BottomUp ? k : height - 1 - k;
        std::memcpy(bits + std::int64_t{row} * s.Stride, s.Dest.get() + s.DestPos, static_cast<std::size_t>(s.RowLen));
        s.DestPos += s.RowLen;
    }
}

} // namespace

std::uint16_t TgaLoad()
{
    LoaderState &s = Loader;
    if (!OpenInput())
        return ImageError(); // cannot be opened, or too large a file
    TgaHeader header{};
    if (const std::uint16_t code = ReadTgaHeader(header); code != kErrNone)
        return code;

    s.BitCount = 24;
    s.Colours = 0;
    s.BitsOffset = kInfoHeaderBytes;
    s.ImageSize = ImageBytes(header.Width, header.Height, 24);
    // Every size is checked before anything is allocated.
    if (!WithinPixelLimit(header.Width, header.Height) || s.ImageSize < 0 ||
        !FitsBlock(std::int64_t{s.ImageSize} + s.BitsOffset))
        return kErrNoMemory; // a picture beyond the limits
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

    if (!AllocDest())
        return ImageError(); // no memory for the decode block
    TgaDecode(bytesPerPixel, runLength);
    CloseInput();
    const std::int32_t rowsWithData = FilledRows(s.RowLen);

    s.Result = NewPackedDib(s.Palette.data(), header.Width, header.Height, s.ImageSize, s.BitsOffset, s.BitCount);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    TgaCopyRows(bottomUp, rowsWithData);
    FreeDest();
    return kErrNone;
}

} // namespace kelbo
