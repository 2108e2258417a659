// GIF reader: the first image of the file, LZW-decoded into the decode block one colour
// index per byte, then packed into a 1-, 4- or 8-bit bottom-up PackedDib, interlaced
// rows put back in order. Extensions and everything after the first image are skipped.

#include "imaging/loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace kelbo {

namespace {

constexpr std::size_t kGifSignatureBytes = 6;
constexpr std::size_t kGifScreenBytes = 7;
constexpr std::uint8_t kGifExtension = 0x21;   // '!'
constexpr std::uint8_t kGifImage = 0x2C;       // ','
constexpr std::uint8_t kGifTrailer = 0x3B;     // ';'
constexpr std::uint8_t kGifTableFlag = 0x80;   // a colour table follows
constexpr std::uint8_t kGifInterlaceFlag = 0x40;
constexpr std::uint8_t kGifTableSizeMask = 0x07;
constexpr std::size_t kOffScreenFlags = 4;

// Codes are at most 12 bits wide, so the string table has 4096 entries; one spare
// entry keeps every index a 12-bit code can name inside the tables.
constexpr int kMaxLzwBits = 12;
constexpr std::uint16_t kLzwTableFull = 1u << kMaxLzwBits;
constexpr std::size_t kLzwEntries = kLzwTableFull + 1;
// The smallest and largest minimum code size taken. Indices are bytes: a larger size
// would make codes of roots that no colour table has, cut to bytes.
constexpr std::uint8_t kMinLzwCodeSize = 2;
constexpr std::uint8_t kMaxLzwCodeSize = 8;
// Two bytes carried over from the previous sub-block, up to 255 data bytes, and room
// for reading three bytes at a time.
constexpr std::size_t kCodeBufferBytes = 261;
constexpr std::int32_t kCarriedBits = 16;

// Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1.
constexpr std::array<std::int32_t, 4> kPassStart = {0, 4, 2, 1};
constexpr std::array<std::int32_t, 4> kPassStep = {8, 8, 4, 2};

struct LzwState {
    std::array<std::uint16_t, kLzwEntries> Prefix;
    std::array<std::uint8_t, kLzwEntries> Suffix;
    std::array<std::uint8_t, kLzwEntries> Stack;
    std::array<std::uint8_t, kCodeBufferBytes> CodeBuf;
    std::uint16_t MinCodeSize;
    std::uint16_t ClearCode;
    std::uint16_t EndCode;
    std::uint16_t NextFree;
    std::uint16_t CodeSize;
    std::uint16_t Limit;      // 2 to the power of CodeSize
    std::uint16_t FirstChar;
    std::uint16_t OldCode;
    std::uint16_t InCode;
    std::int32_t StackDepth;
    std::int32_t BitPos;      // next unread bit of CodeBuf
    std::int32_t BitLimit;    // bits held in CodeBuf
    std::int32_t BufBytes;    // bytes held in CodeBuf
    bool Done;                // the code stream has ended
    bool Fresh;               // no code read yet: start as after a clear code
};

struct GifImageHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Interlaced = false;
};

bool ReadStreamDirect(void *To, std::size_t Count)
{
    LoaderState &s = Loader;
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(To, Count));
    if (static_cast<std::size_t>(s.LastRead) < Count)
        return false;
    s.Consumed += s.LastRead;
    return true;
}

// The outcome code.
std::uint16_t ReadGifSignature()
{
    std::array<std::uint8_t, kGifSignatureBytes> signature{};
    if (!ReadStreamDirect(signature.data(), signature.size()))
        return kErrRead; // no whole signature
    if (std::memcmp(signature.data(), "GIF", 3) != 0)
        return kErrBadFormat; // not a GIF file (the version letters are not examined)
    return kErrNone;
}

// The logical screen descriptor and the global colour table; only the table is used.
// The outcome code.
std::uint16_t ReadGifScreen()
{
    LoaderState &s = Loader;
    std::array<std::uint8_t, kGifScreenBytes> screen{};
    if (!ReadStreamDirect(screen.data(), screen.size()))
        return kErrRead; // no whole screen descriptor
    const std::uint8_t flags = screen[kOffScreenFlags];
    s.BitCount = static_cast<std::uint16_t>((flags & kGifTableSizeMask) + 1);
    s.Colours = static_cast<std::uint16_t>(1u << s.BitCount);
    if ((flags & kGifTableFlag) && !ReadStreamDirect(s.Palette.data(), 3 * std::size_t{s.Colours}))
        return kErrRead; // the global colour table comes short
    return kErrNone;
}

std::uint16_t ReadWord()
{
    std::uint8_t bytes[2];
    ReadBytes(bytes, 2);
    return LittleEndian<std::uint16_t>(bytes);
}

// Takes one sub-block; true when it held data and the input goes on.
bool SkipGifSubBlock()
{
    LoaderState &s = Loader;
    const std::uint8_t count = ReadByte();
    if (s.InputEnded || count == 0)
        return false;
    for (int i = 0; i < count; ++i)
        ReadByte();
    return !s.InputEnded;
}

// The outcome code.
std::uint16_t SkipGifExtension()
{
    ReadByte(); // the label: no extension changes how the first image is read
    while (SkipGifSubBlock()) {
    }
    if (Loader.InputEnded)
        return kErrRead; // the file ends inside the extension
    return kErrNone;
}

// The outcome code.
std::uint16_t ReadGifImageHeader(GifImageHeader &Header)
{
    LoaderState &s = Loader;
    ReadWord(); // left and top: the image's place on the screen does not matter here
    ReadWord();
    Header.Width = ReadWord();
    Header.Height = ReadWord();
    const std::uint8_t flags = ReadByte();
    Header.Interlaced = (flags & kGifInterlaceFlag) != 0;
    if (flags & kGifTableFlag) {
        // The local table takes the place of the global one's first entries.
        s.BitCount = static_cast<std::uint16_t>((flags & kGifTableSizeMask) + 1);
        s.Colours = static_cast<std::uint16_t>(1u << s.BitCount);
        for (std::size_t i = 0; i < s.Colours; ++i) {
            const std::uint8_t red = ReadByte();
            const std::uint8_t green = ReadByte();
            s.Palette[i] = {red, green, ReadByte()};
        }
    }
    if (s.InputEnded)
        return kErrRead; // the file ends inside the image descriptor or its table
    return kErrNone;
}

void GifResetCodes(LzwState &z)
{
    z.CodeSize = static_cast<std::uint16_t>(z.MinCodeSize + 1);
    z.Limit = static_cast<std::uint16_t>(2 * z.ClearCode);
    z.NextFree = static_cast<std::uint16_t>(z.ClearCode + 2);
    z.StackDepth = 0;
}

// Brings the next data sub-block in behind the bits not yet taken. False (with Done
// set) when the code stream or the input has ended.
bool GifFetchSubBlock(LzwState &z)
{
    LoaderState &s = Loader;
    // Fewer than CodeSize (at most 12) bits are left, so the last two bytes hold them.
    z.CodeBuf[0] = z.CodeBuf[static_cast<std::size_t>(z.BufBytes - 2)];
    z.CodeBuf[1] = z.CodeBuf[static_cast<std::size_t>(z.BufBytes - 1)];
    const std::uint8_t count = ReadByte();
    if (s.InputEnded || count == 0) {
        z.Done = true;
        return false;
    }
    ReadBytes(z.CodeBuf.data() + 2, count);
    if (s.InputEnded) {
        z.Done = true;
        return false;
    }
    z.BitPos = z.BitPos - z.BitLimit + kCarriedBits;
    z.BufBytes = count + 2;
    z.BitLimit = 8 * z.BufBytes;
    return true;
}

// The next CodeSize bits of the stream, least significant bit first; EndCode once the
// stream has ended.
inline std::uint16_t GifNextCode(LzwState &z)
{
    // A sub-block shorter than a code (valid, if rare) needs the one after it too.
    while (z.BitPos + z.CodeSize > z.BitLimit) {
        if (z.Done || !GifFetchSubBlock(z))
            return z.EndCode;
    }
    const std::size_t k = static_cast<std::size_t>(z.BitPos >> 3);
    const std::uint32_t window = z.CodeBuf[k] | std::uint32_t{z.CodeBuf[k + 1]} << 8 |
                                 std::uint32_t{z.CodeBuf[k + 2]} << 16;
    const int shift = z.BitPos & 7;
    z.BitPos += z.CodeSize;
    return static_cast<std::uint16_t>((window >> shift) & (z.Limit - 1u));
}

// One colour index per call: the rest of the current string from the stack, or the
// first index of the next code's string.
std::uint16_t GifNextPixelSlow(LzwState &z);

inline std::uint16_t GifNextPixel(LzwState &z)
{
    if (z.StackDepth > 0)
        return z.Stack[static_cast<std::size_t>(--z.StackDepth)];
    return GifNextPixelSlow(z);
}

std::uint16_t GifNextPixelSlow(LzwState &z)
{
    LoaderState &s = Loader;
    std::uint16_t c = 0;
    if (z.Fresh) {
        z.Fresh = false;
        c = z.ClearCode;
    } else {
        c = GifNextCode(z);
    }

    if (c == z.ClearCode) {
        GifResetCodes(z);
        do {
            c = GifNextCode(z);
        } while (c == z.ClearCode && !s.InputEnded);
        // The first code after a clear must be a root: anything else counts as index 0.
        if (c > z.ClearCode || s.InputEnded)
            c = 0;
        z.FirstChar = z.OldCode = c;
        return c;
    }
    if (c == z.EndCode) {
        if (!z.Done)
            SkipGifSubBlock(); // the zero-length sub-block that ends the data
        z.Done = true;
        return 0;
    }

    z.InCode = c;
    if (c >= z.NextFree) {
        // The code being defined right now (its string is the previous one plus that
        // string's first index); a code beyond it is damage and taken the same way.
        if (c > z.NextFree)
            z.InCode = 0;
        z.Stack[static_cast<std::size_t>(z.StackDepth++)] = static_cast<std::uint8_t>(z.FirstChar);
        c = z.OldCode;
    }
    // Every defined code's prefix is a smaller code, so this walk ends at a root;
    // the stack bound only guards against that ever being untrue.
    while (c >= z.ClearCode && z.StackDepth < static_cast<std::int32_t>(kLzwEntries)) {
        z.Stack[static_cast<std::size_t>(z.StackDepth++)] = z.Suffix[c];
        c = z.Prefix[c];
    }
    z.FirstChar = c;

    if (z.NextFree < kLzwTableFull) {
        z.Prefix[z.NextFree] = z.OldCode;
        z.Suffix[z.NextFree] = static_cast<std::uint8_t>(z.FirstChar);
        ++z.NextFree;
        // A full table keeps 12-bit codes until the next clear code.
        if (z.NextFree >= z.Limit && z.CodeSize < kMaxLzwBits) {
            ++z.CodeSize;
            z.Limit = static_cast<std::uint16_t>(z.Limit * 2);
        }
    }
    z.OldCode = z.InCode;
    return z.FirstChar;
}

// Whether nothing but index 0 can come any more: the code stream has ended and every
// string and code already read has been given out.
bool GifOnlyZerosLeft(const LzwState &z)
{
    return z.Done && z.StackDepth == 0 && z.BitPos + z.CodeSize > z.BitLimit;
}

// Indices packed as the image keeps them, so the decode block is no larger than the
// image: 8 a byte at 1 bit (the leftmost in bit 7), 2 at 4 bits (the left one in the
// high half); every row starts a new byte.
struct GifPacker {
    int Bits;
    int PerByte;
    unsigned Mask;
    std::int32_t Width;
    std::int32_t X = 0;  // pixel of the current row
    unsigned Acc = 0;    // indices of the byte being packed
    int Held = 0;        // how many
};

GifPacker MakePacker(std::uint16_t Bits, std::int32_t Width)
{
    return {Bits, 8 / Bits, (1u << Bits) - 1, Width};
}

void PutPacked(GifPacker &p)
{
    PutByte(static_cast<std::uint8_t>(p.Acc << (p.Bits * (p.PerByte - p.Held))));
    p.Acc = 0;
    p.Held = 0;
    if (p.X == p.Width)
        p.X = 0;
}

inline void PackIndex(GifPacker &p, std::uint16_t Index)
{
    p.Acc = p.Acc << p.Bits | (Index & p.Mask);
    ++p.Held;
    if (++p.X == p.Width || p.Held == p.PerByte)
        PutPacked(p);
}

// LZW-decodes the image data into the decode block, rows packed at the image's depth;
// the outcome code.
std::uint16_t GifDecode(std::int32_t Width)
{
    LoaderState &s = Loader;
    std::unique_ptr<LzwState> tables;
    try {
        tables = std::make_unique<LzwState>(); // value-initialised: all zero
    } catch (const std::bad_alloc &) {
        return kErrNoMemory; // no memory for the string table
    }
    LzwState &z = *tables;

    std::uint16_t code = kErrNone;
    const std::uint8_t minCodeSize = ReadByte();
    if (minCodeSize < kMinLzwCodeSize) {
        code = kErrRead; // too small a code size (also where the file ends here)
    } else if (minCodeSize > kMaxLzwCodeSize) {
        code = kErrBadFormat; // codes for indices wider than a byte
    } else {
        z.MinCodeSize = minCodeSize;
        z.ClearCode = static_cast<std::uint16_t>(1u << minCodeSize);
        z.EndCode = static_cast<std::uint16_t>(z.ClearCode + 1);
        z.BufBytes = 2;
        z.Fresh = true;
        GifResetCodes(z);
        // The decode block is cleared, so once only zeros can follow the loop may stop.
        if (s.BitCount == 8) {
            while (!s.OutputFull && !s.InputEnded && !GifOnlyZerosLeft(z))
                PutByte(GifNextPixel(z));
        } else {
            GifPacker packer = MakePacker(s.BitCount, Width);
            while (!s.OutputFull && !s.InputEnded && !GifOnlyZerosLeft(z))
                PackIndex(packer, GifNextPixel(z));
            if (packer.Held > 0 && !s.OutputFull)
                PutPacked(packer);
        }
    }
    PutByte(FlushRequest);
    return code;
}

// The decode block's rows, packed already, put into the image bottom-up; with
// interlacing the r-th decoded row goes to the picture row its pass gives it. Rows
// the data never reached stay as the cleared image has them (index 0).
void GifCopyRows(bool Interlaced, std::int32_t Height, std::int32_t RowsWithData)
{
    LoaderState &s = Loader;
    auto *bits = reinterpret_cast<std::uint8_t *>(s.Result.get()) + s.BitsOffset;
    std::size_t pass = 0;
    std::int32_t y = 0;
    s.DestPos = 0;
    for (std::int32_t r = 0; r < RowsWithData; ++r) {
        std::uint8_t *to = bits + static_cast<std::size_t>(Height - 1 - y) * static_cast<std::size_t>(s.Stride);
        std::memcpy(to, s.Dest.get() + s.DestPos, static_cast<std::size_t>(s.RowLen));
        s.DestPos += s.RowLen;

        if (!Interlaced) {
            ++y;
            continue;
        }
        y += kPassStep[pass];
        while (y >= Height && pass + 1 < kPassStart.size()) {
            ++pass;
            y = kPassStart[pass];
        }
        if (y >= Height)
            break; // every row placed
    }
}

// Settles the image's depth from the colour table's: 2 and 3 bits become 4, 5 to 7
// become 8; entries the file did not give stay black.
void GifSettleDepth()
{
    LoaderState &s = Loader;
    if (s.BitCount == 2 || s.BitCount == 3)
        s.BitCount = 4;
    else if (s.BitCount >= 5 && s.BitCount <= 7)
        s.BitCount = 8;
    s.Colours = static_cast<std::uint16_t>(1u << s.BitCount);
}

// The first image, from its descriptor on; the outcome code.
std::uint16_t GifLoadImage()
{
    LoaderState &s = Loader;
    GifImageHeader header;
    if (const std::uint16_t code = ReadGifImageHeader(header); code != kErrNone)
        return code;
    // An empty image, or one too large, cannot be had; nothing is allocated for it.
    if (header.Width == 0 || header.Height == 0 || !WithinPixelLimit(header.Width, header.Height))
        return kErrNoMemory; // an empty picture or one beyond the pixel limit
    GifSettleDepth();
    s.BitsOffset = kInfoHeaderBytes + 4 * s.Colours;
    s.ImageSize = ImageBytes(header.Width, header.Height, s.BitCount);
    s.Stride = static_cast<std::int32_t>(RowBytes(header.Width, s.BitCount));
    s.RowLen = static_cast<std::int32_t>((std::int64_t{header.Width} * s.BitCount + 7) / 8);
    const std::int64_t destSize = std::int64_t{s.RowLen} * header.Height;
    if (!FitsBlock(destSize) || s.ImageSize < 0 || !FitsBlock(std::int64_t{s.BitsOffset} + s.ImageSize))
        return kErrNoMemory; // a block beyond 31 bits
    s.DestSize = static_cast<std::int32_t>(destSize);
    if (!AllocDest())
        return ImageError(); // no memory for the decode block
    if (const std::uint16_t code = GifDecode(header.Width); code != kErrNone)
        return code;
    CloseInput();
    const std::int32_t rowsWithData = FilledRows(s.RowLen);

    s.Result = NewPackedDib(s.Palette.data(), header.Width, header.Height, s.ImageSize, s.BitsOffset, s.BitCount);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    GifCopyRows(header.Interlaced, header.Height, rowsWithData);
    FreeDest();
    return kErrNone;
}

} // namespace

std::uint16_t GifLoad()
{
    LoaderState &s = Loader;
    if (!OpenInput())
        return ImageError(); // cannot be opened, or too large a file
    s.InBufSize = kMinBufferSize;
    s.OutBufSize = kMinBufferSize;
    if (!AllocBuffers())
        return ImageError(); // no memory for the buffers
    if (const std::uint16_t code = ReadGifSignature(); code != kErrNone)
        return code;
    if (const std::uint16_t code = ReadGifScreen(); code != kErrNone)
        return code;
    for (;;) {
        const std::uint8_t introducer = ReadByte();
        if (s.InputEnded)
            return kErrRead; // the file ends before its first image
        switch (introducer) {
        case kGifExtension:
            if (const std::uint16_t code = SkipGifExtension(); code != kErrNone)
                return code;
            break;
        case kGifImage:
            return GifLoadImage();
        case kGifTrailer:
            return kErrBadFormat; // the file ends without a picture
        default:
            break; // stray bytes between blocks are passed over
        }
    }
}

} // namespace kelbo
