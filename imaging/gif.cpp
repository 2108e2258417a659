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

// The decoder's state for one image. Code c from ClearCode + 2 on stands for the string
// of code Prefix[c] followed by the index Suffix[c]; a root (below ClearCode) stands for
// itself. The ranges hold for every defined code and are what the bounds below rely on.
struct LzwState {
    std::array<std::uint16_t, kLzwEntries> Prefix; // 0 ..= c - 1: always an older code
    std::array<std::uint8_t, kLzwEntries> Suffix;  // 0 ..= ClearCode - 1
    std::array<std::uint16_t, kLzwEntries> Length; // of each code's string: 1 ..= c - ClearCode
    // Where each code's string already stands whole in the image, or null.
    std::array<const std::uint8_t *, kLzwEntries> Where;
    // A string that does not fit in what is left of the row, before it is spread over
    // this row and the next: at most 4096 - ClearCode indices.
    std::array<std::uint8_t, kLzwEntries> Stack;
    std::array<std::uint8_t, kCodeBufferBytes> CodeBuf;
    const std::uint8_t *ImageEnd;  // the end of the image's block: Where copies read no further
    std::uint16_t MinCodeSize;     // 2 ..= 8
    std::uint16_t ClearCode;       // 2 to the power of MinCodeSize: 4 ..= 256
    std::uint16_t EndCode;         // ClearCode + 1
    std::uint16_t NextFree;        // the code defined next: ClearCode + 2 ..= 4096
    std::uint16_t CodeSize;        // bits of a code: MinCodeSize + 1 ..= 12
    std::uint16_t Limit;           // 2 to the power of CodeSize: 8 ..= 4096
    std::uint16_t FirstChar;       // first index of the last string: 0 ..= ClearCode - 1
    std::uint16_t OldCode;         // the last code taken: 0 ..= NextFree - 1
    std::int32_t BitPos;           // next unread bit of CodeBuf: 0 ..= BitLimit
    std::int32_t BitLimit;         // bits held in CodeBuf: 0, then 8 * BufBytes
    std::int32_t BufBytes;         // bytes held in CodeBuf, the two carried over included: 2 ..= 257
    bool Done;                     // the code stream has ended
};

struct GifImageHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Interlaced = false;
};

bool ReadStreamDirect(void *To, std::size_t Count)
{
    LoaderState &s = Loader();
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
    LoaderState &s = Loader();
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
    LoaderState &s = Loader();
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
    if (Loader().InputEnded)
        return kErrRead; // the file ends inside the extension
    return kErrNone;
}

// The outcome code.
std::uint16_t ReadGifImageHeader(GifImageHeader &Header)
{
    LoaderState &s = Loader();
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

// The code reader: codes of CodeSize bits packed from the least significant bit on,
// carried in sub-blocks. Nothing else takes bits from the stream.

// Brings the next data sub-block in behind the bits not yet taken. False (with Done
// set) when the code stream or the input has ended.
bool GifFetchSubBlock(LzwState &z)
{
    LoaderState &s = Loader();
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

// The next code; EndCode once the stream has ended.
inline std::uint16_t GifNextCode(LzwState &z)
{
    // A sub-block shorter than a code (valid, if rare) needs the one after it too.
    while (z.BitPos + z.CodeSize > z.BitLimit) {
        if (z.Done || !GifFetchSubBlock(z))
            return z.EndCode;
    }
    // Three bytes always hold a code of up to 12 bits at any bit offset; the buffer has
    // room for the third beyond the last sub-block's end.
    const std::size_t k = static_cast<std::size_t>(z.BitPos >> 3);
    const std::uint32_t window = z.CodeBuf[k] | std::uint32_t{z.CodeBuf[k + 1]} << 8 |
                                 std::uint32_t{z.CodeBuf[k + 2]} << 16;
    const int shift = z.BitPos & 7;
    z.BitPos += z.CodeSize;
    return static_cast<std::uint16_t>((window >> shift) & (z.Limit - 1u));
}

// Whether a code can still come: once the stream has ended, only those left in the buffer.
inline bool GifCodesLeft(const LzwState &z)
{
    return !z.Done || z.BitPos + z.CodeSize <= z.BitLimit;
}

// The row sink: decoded indices go straight into the image's rows, bottom-up, the
// picture's rows in the order the passes of an interlaced image give them. 1- and 4-bit
// images take a row of indices first and pack it once it is full.
struct GifRows {
    std::uint8_t *Row = nullptr;     // indices of the current row
    std::int32_t X = 0;              // how many it holds: 0 ..= Width - 1 between strings
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Finished = 0;       // rows done: 0 ..= Height
    std::int32_t Y = 0;              // picture row (0 the top) of the current row
    std::size_t Pass = 0;
    bool Interlaced = false;
    std::uint8_t *Indices = nullptr; // the row of indices at 1 and 4 bits, else null
};

std::uint8_t *GifImageRow(const GifRows &Rows)
{
    return ResultRow(Rows.Height - 1 - Rows.Y);
}

// Indices packed as the image keeps them: 8 a byte at 1 bit (the leftmost in bit 7), 2
// at 4 bits (the left one in the high half), cut to the depth; the rest of the image
// row cleared.
void GifPackRow(const std::uint8_t *Indices, std::int32_t Width, std::uint8_t *Out)
{
    const LoaderState &s = Loader();
    const int bits = s.BitCount;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    std::int32_t x = 0;
    std::uint8_t *out = Out;
    while (x < Width) {
        unsigned byte = 0;
        for (int i = 0; i < perByte; ++i, ++x)
            byte = byte << bits | (x < Width ? Indices[x] & mask : 0u);
        *out++ = static_cast<std::uint8_t>(byte);
    }
    std::memset(out, 0, static_cast<std::size_t>(Out + s.Stride - out));
}

// Ends the current row (packing it, clearing its padding) and starts the next one.
void GifFinishRow(GifRows &Rows)
{
    const LoaderState &s = Loader();
    if (Rows.Indices)
        GifPackRow(Rows.Indices, Rows.Width, GifImageRow(Rows));
    else
        std::memset(Rows.Row + Rows.Width, 0, static_cast<std::size_t>(s.Stride - Rows.Width));
    ++Rows.Finished;
    if (!Rows.Interlaced) {
        ++Rows.Y;
    } else {
        Rows.Y += kPassStep[Rows.Pass];
        while (Rows.Y >= Rows.Height && Rows.Pass + 1 < kPassStart.size()) {
            ++Rows.Pass;
            Rows.Y = kPassStart[Rows.Pass];
        }
        if (Rows.Y >= Rows.Height)
            Rows.Finished = Rows.Height; // every row placed
    }
    Rows.X = 0;
    if (Rows.Finished < Rows.Height)
        Rows.Row = Rows.Indices ? Rows.Indices : GifImageRow(Rows);
}

// Takes Count indices that were written in place at the current position.
inline void GifTakeInPlace(GifRows &Rows, std::int32_t Count)
{
    Rows.X += Count;
    if (Rows.X == Rows.Width)
        GifFinishRow(Rows);
}

// A string of indices spread over the rows from the current one on; whatever would go
// past the last row is dropped.
void GifPutString(GifRows &Rows, const std::uint8_t *String, std::int32_t Length)
{
    while (Length > 0 && Rows.Finished < Rows.Height) {
        const std::int32_t n = std::min(Length, Rows.Width - Rows.X);
        std::memcpy(Rows.Row + Rows.X, String, static_cast<std::size_t>(n));
        Rows.X += n;
        String += n;
        Length -= n;
        if (Rows.X == Rows.Width)
            GifFinishRow(Rows);
    }
}

// The table: a clear code empties it, each later code defines one entry.
void GifResetCodes(LzwState &z)
{
    z.CodeSize = static_cast<std::uint16_t>(z.MinCodeSize + 1);
    z.Limit = static_cast<std::uint16_t>(2 * z.ClearCode);
    z.NextFree = static_cast<std::uint16_t>(z.ClearCode + 2);
}

// Defines the next code as the string of OldCode followed by FirstChar, standing whole
// at Where in the image (or null), and widens the codes once the next one needs
// another bit. A full table stays as it is, in 12-bit codes, until the next clear code.
inline void GifAddCode(LzwState &z, const std::uint8_t *Where)
{
    if (z.NextFree >= kLzwTableFull)
        return;
    z.Prefix[z.NextFree] = z.OldCode;
    z.Suffix[z.NextFree] = static_cast<std::uint8_t>(z.FirstChar);
    z.Length[z.NextFree] = static_cast<std::uint16_t>(z.Length[z.OldCode] + 1);
    z.Where[z.NextFree] = Where;
    ++z.NextFree;
    if (z.NextFree >= z.Limit && z.CodeSize < kMaxLzwBits) {
        ++z.CodeSize;
        z.Limit = static_cast<std::uint16_t>(z.Limit * 2);
    }
}

// After a clear code: empties the table and takes the first code of the new one (more
// clear codes before it change nothing). That code must be a root: anything else, or
// the input's end, counts as index 0. Returns the index.
std::uint8_t GifClearTable(LzwState &z)
{
    GifResetCodes(z);
    std::uint16_t c = 0;
    do {
        c = GifNextCode(z);
    } while (c == z.ClearCode && !Loader().InputEnded);
    if (c > z.ClearCode || Loader().InputEnded)
        c = 0;
    z.FirstChar = z.OldCode = c;
    return static_cast<std::uint8_t>(c);
}

// The string expander: writes the string of Code, Length[Code] indices, at To and
// returns its first index. Slack is how many bytes after the string may be written over.
inline std::uint8_t GifExpandString(const LzwState &z, std::uint16_t Code, std::uint8_t *To, std::int32_t Slack)
{
    const std::int32_t length = z.Length[Code];
    if (const std::uint8_t *from = z.Where[Code]) {
        // A string that stands in the image already is copied from there; short ones in
        // whole words where the row and the block leave room for the surplus (what
        // follows writes over it).
        if (Slack >= 7 && z.ImageEnd - from >= length + 7) {
            for (std::int32_t i = 0; i < length; i += 8)
                std::memcpy(To + i, from + i, 8);
        } else {
            std::memcpy(To, from, static_cast<std::size_t>(length));
        }
        return from[0];
    }
    // From the last index back to the first. Every defined code's prefix is an older
    // code and its length one less, so the walk ends at a root at the start; the bound
    // only guards against that ever being untrue.
    std::uint16_t c = Code;
    std::uint8_t *p = To + length - 1;
    while (c >= z.ClearCode && p > To) {
        *p-- = z.Suffix[c];
        c = z.Prefix[c];
    }
    *p = static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(c);
}

// Takes codes and gives out their whole strings until the picture is complete, the
// input ends or only zeros can follow. A string goes straight into the row where it
// fits, else by way of the stack. Each new code is the string before it plus one index,
// and the two stand one after the other: where that lies within a row of an 8-bit
// image, the code's string is copied from there later instead of walked.
void GifDecodeStrings(LzwState &z, GifRows &Rows)
{
    const LoaderState &s = Loader();
    // Packed images reuse one row of indices: nothing stays where it was written.
    const bool copyable = Rows.Indices == nullptr;
    const std::uint8_t *last = nullptr; // where the string of OldCode was just written
    // The stream starts as after a clear code.
    bool fresh = true;
    while (Rows.Finished < Rows.Height && !s.InputEnded && GifCodesLeft(z)) {
        std::uint8_t *const at = Rows.Row + Rows.X;
        std::uint16_t c = fresh ? z.ClearCode : GifNextCode(z);
        fresh = false;
        if (c == z.ClearCode) {
            *at = GifClearTable(z);
            last = copyable ? at : nullptr;
            GifTakeInPlace(Rows, 1);
            continue;
        }
        if (c == z.EndCode) {
            if (!z.Done)
                SkipGifSubBlock(); // the zero-length sub-block that ends the data
            z.Done = true;
            *at = 0;
            last = nullptr;
            GifTakeInPlace(Rows, 1);
            continue;
        }
        // The code being defined right now stands for the previous string plus that
        // string's first index; a code beyond it is damage and taken the same way.
        std::uint16_t inCode = c;
        const bool pending = c >= z.NextFree;
        if (pending) {
            if (c > z.NextFree)
                inCode = 0;
            c = z.OldCode;
        }
        const std::int32_t count = z.Length[c] + (pending ? 1 : 0);
        const std::int32_t room = Rows.Width - Rows.X;
        const bool fits = room >= count;
        std::uint8_t *const to = fits ? at : z.Stack.data();
        const std::uint16_t pendingIndex = z.FirstChar;
        z.FirstChar = GifExpandString(z, c, to, fits ? room - count : 0);
        if (pending)
            to[count - 1] = static_cast<std::uint8_t>(pendingIndex);
        GifAddCode(z, last && last + z.Length[z.OldCode] == at ? last : nullptr);
        z.OldCode = inCode;
        // What was written is the string of the new OldCode, unless damage or a stale
        // index made it another.
        const bool faithful = !pending || (inCode != 0 && pendingIndex == z.FirstChar);
        last = copyable && fits && faithful ? at : nullptr;
        if (fits)
            GifTakeInPlace(Rows, count);
        else
            GifPutString(Rows, to, count);
    }
}

// LZW-decodes the image data straight into the image's rows; the outcome code. Where
// the data end early, the rest of the last row and the rows never reached are black
// (index 0).
std::uint16_t GifDecode(const GifImageHeader &Header)
{
    LoaderState &s = Loader();
    std::unique_ptr<LzwState> tables;
    std::unique_ptr<std::uint8_t[]> indices;
    try {
        tables = std::make_unique<LzwState>(); // value-initialised: all zero
        if (s.BitCount != 8)
            indices = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(Header.Width));
    } catch (const std::bad_alloc &) {
        return kErrNoMemory; // no memory for the string table or the row of indices
    }
    LzwState &z = *tables;

    const std::uint8_t minCodeSize = ReadByte();
    if (minCodeSize < kMinLzwCodeSize)
        return kErrRead; // too small a code size (also where the file ends here)
    if (minCodeSize > kMaxLzwCodeSize)
        return kErrBadFormat; // codes for indices wider than a byte
    z.MinCodeSize = minCodeSize;
    z.ClearCode = static_cast<std::uint16_t>(1u << minCodeSize);
    z.EndCode = static_cast<std::uint16_t>(z.ClearCode + 1);
    for (std::uint16_t root = 0; root < z.ClearCode; ++root)
        z.Length[root] = 1;
    z.BufBytes = 2;
    z.ImageEnd = reinterpret_cast<const std::uint8_t *>(s.Result.get()) + PackedDibSize(s.Result.get());
    GifResetCodes(z);

    GifRows rows;
    rows.Width = Header.Width;
    rows.Height = Header.Height;
    rows.Interlaced = Header.Interlaced;
    rows.Indices = indices.get();
    rows.Row = rows.Indices ? rows.Indices : GifImageRow(rows);
    GifDecodeStrings(z, rows);
    if (rows.Finished == rows.Height)
        return kErrNone;

    // The data ended early.
    if (rows.X > 0) {
        std::memset(rows.Row + rows.X, 0, static_cast<std::size_t>(rows.Width - rows.X));
        GifFinishRow(rows);
    }
    // An interlaced image came cleared; the rows after the last one reached lie together.
    if (!rows.Interlaced)
        ClearRows(0, rows.Height - rows.Finished);
    return kErrNone;
}

// Settles the image's depth from the colour table's: 2 and 3 bits become 4, 5 to 7
// become 8; entries the file did not give stay black.
void GifSettleDepth()
{
    LoaderState &s = Loader();
    if (s.BitCount == 2 || s.BitCount == 3)
        s.BitCount = 4;
    else if (s.BitCount >= 5 && s.BitCount <= 7)
        s.BitCount = 8;
    s.Colours = static_cast<std::uint16_t>(1u << s.BitCount);
}

// The first image, from its descriptor on; the outcome code.
std::uint16_t GifLoadImage()
{
    LoaderState &s = Loader();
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
    // The rows of an interlaced image are reached out of order: where its data end early
    // the rows never reached lie apart, so it comes cleared.
    s.Result = NewPackedDib(s.Palette.data(), header.Width, header.Height, s.ImageSize, s.BitsOffset, s.BitCount,
                            header.Interlaced ? BitsFill::Cleared : BitsFill::WrittenByReader);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    if (const std::uint16_t code = GifDecode(header); code != kErrNone)
        return code;
    CloseInput();
    return kErrNone;
}

} // namespace

std::uint16_t GifLoad()
{
    LoaderState &s = Loader();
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
