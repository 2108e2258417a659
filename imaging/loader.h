#pragma once
// The readers' shared working state and the routines they are built from: one input
// stream read through a buffer byte by byte (ReadByte), a decode block filled through a
// staging buffer (PutByte), the PackedDib allocation and the common exit (FinishLoad).
// Everything works on the calling thread's one LoaderState: a thread runs one load or
// save at a time, and threads load side by side, each in its own state.

#include "imaging/imagekit.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace kelbo {

// An input or output stream of the kit: an open file.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Bytes delivered, fewer at the end or on an error.
    virtual std::size_t Read(void *To, std::size_t Count) = 0;
    // Bytes written, fewer on an error.
    virtual std::size_t Write(const void *From, std::size_t Count) = 0;
    // Moves to Position bytes from the start; false when that cannot be done.
    virtual bool Seek(std::int64_t Position) = 0;
    virtual std::int64_t Size() const = 0;
    // Pushes written bytes to the file; false when a write error is pending.
    virtual bool Flush() = 0;
    // Closes the file; false when the file layer reports an error there (full disks and
    // network file systems may tell only at close). Reading or writing after it is an error.
    virtual bool Close() = 0;
};

enum class StreamMode { Read, CreateWrite };

// An open file (null when it cannot be opened). CreateWrite replaces any file of that name.
// Read takes regular files only and never waits: a named pipe, a device or a folder
// named like a picture is refused at once.
std::unique_ptr<ByteStream> OpenFileStream(const std::string &FileName, StreamMode Mode);

struct RgbTriple {
    std::uint8_t Red, Green, Blue;
};

struct FreeDeleter {
    void operator()(void *Block) const { std::free(Block); }
};
// The decode block comes from calloc: cleared, and a large one costs no page touching.
using DestBlock = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// Smallest input and staging buffers; a reader may ask for more.
constexpr std::uint16_t kMinBufferSize = 16384;
// Given to PutByte instead of a byte: copy the last staged chunk to the decode block.
// Data bytes are 0..255, so it never collides with one.
constexpr std::uint16_t FlushRequest = 511;
// Every block, decode block and picture must stay within 31 bits.
constexpr std::int64_t kMaxBlockBytes = 0x7FFFFFFF;
constexpr std::int32_t kInfoHeaderBytes = sizeof(BitmapInfoHeader);
// A picture of more pixels is refused before anything is allocated: far above any
// screenshot (an 8K one has 33 million), so that a few header bytes cannot make a load
// take seconds and gigabytes.
constexpr std::int64_t kMaxPixels = 100'000'000;
// The three colour masks that follow the info header of a 16- or 32-bit bit-field block.
constexpr std::int32_t kBitfieldMaskBytes = 12;

// The state of the load under way; cleared before each load and save.
struct LoaderState {
    std::int32_t InputEnded = 0;   // -1 once a read found no more data
    std::int32_t OutputFull = 0;   // -1 once a byte found the decode block full
    std::string FileName;
    bool StreamOpen = false;
    std::unique_ptr<ByteStream> Stream;
    std::int32_t FileSize = 0;
    std::unique_ptr<std::uint8_t[]> InBuf;
    std::uint16_t InBufSize = 0;
    std::uint16_t InPos = 0;       // next unread byte of InBuf
    std::int32_t InCount = 0;      // valid bytes in InBuf
    std::int32_t Consumed = 0;     // bytes of the file taken so far, header included
    std::int32_t LastRead = 0;     // bytes delivered by the last stream read
    DestBlock Dest;                // the picture's rows unpadded, in file order
    std::int32_t DestPos = 0;      // bytes copied into (later: out of) Dest
    std::int32_t DestSize = 0;
    std::int32_t RowLen = 0;       // bytes of one unpadded row in Dest
    std::unique_ptr<std::uint8_t[]> OutBuf;
    std::uint16_t OutBufSize = 0;
    std::uint16_t OutFill = 0;     // bytes waiting in OutBuf
    std::int32_t OutRoom = 0;      // room of the current chunk of Dest
    PackedDibPtr Result;           // the image being built
    std::int32_t BitsOffset = 0;   // 40 plus 4 times Colours
    std::int32_t ImageSize = 0;    // padded row length times height
    std::int32_t Stride = 0;       // padded row length
    std::uint16_t Colours = 0;     // colour-table entries
    std::uint16_t BitCount = 0;    // bits per pixel of Result
    std::array<RgbTriple, 256> Palette{};
};

namespace detail {
// This thread's state once made; a plain pointer, so that reaching it costs one read and
// no per-access check for a first use, which a thread-local object with a destructor would.
extern constinit thread_local LoaderState *ThreadLoader;
LoaderState &MakeThreadLoader();
} // namespace detail

// The calling thread's state, made at its first use and released when the thread ends.
inline LoaderState &Loader()
{
    LoaderState *s = detail::ThreadLoader;
    return s ? *s : detail::MakeThreadLoader();
}
// The InMemory flag of this thread's current load.
extern constinit thread_local LoadMode InputMode;

void SetImageError(std::uint16_t Code);
// Clears the state, ImageError and the load mode and sets the file name.
void ResetLoader(const char *FileName, LoadMode Mode);

// Opens FileName as Stream, read in chunks in either load mode, and sets FileSize;
// false with kErrOpenRead when it cannot be opened.
bool OpenInput();
void CloseInput();
// Creates FileName for writing as Stream; false with kErrOpenWrite.
bool OpenOutput();
// Raises InBufSize and OutBufSize to the minimum and allocates both; false with
// kErrNoMemory.
bool AllocBuffers();
void FreeBuffers();
// Allocates and clears the decode block of DestSize bytes; false with kErrNoMemory.
bool AllocDest();
void FreeDest();

// The refill behind ReadByte: reads the next InBufSize bytes, or marks the end.
std::uint8_t RefillInput();

// The next byte of the input, or 0 (with InputEnded set) after its end.
inline std::uint8_t ReadByte()
{
    LoaderState &s = Loader();
    if (s.InPos < s.InCount)
        return s.InBuf[s.InPos++];
    return RefillInput();
}

// The chunk copy behind PutByte, and the final flush.
void PutByteSlow(std::uint16_t Value);

// Appends a byte to the decode block; FlushRequest copies the last staged chunk.
inline void PutByte(std::uint16_t Value)
{
    LoaderState &s = Loader();
    if (Value != FlushRequest && s.OutFill < s.OutRoom) {
        s.OutBuf[s.OutFill++] = static_cast<std::uint8_t>(Value);
        return;
    }
    PutByteSlow(Value);
}

// Three PutByte calls at once, as readers of true-colour pixels send them.
inline void PutPixel3(std::uint8_t First, std::uint8_t Second, std::uint8_t Third)
{
    LoaderState &s = Loader();
    if (s.OutFill + 3 <= s.OutRoom) {
        std::uint8_t *to = s.OutBuf.get() + s.OutFill;
        to[0] = First;
        to[1] = Second;
        to[2] = Third;
        s.OutFill = static_cast<std::uint16_t>(s.OutFill + 3);
        return;
    }
    PutByte(First);
    PutByte(Second);
    PutByte(Third);
}

// A little-endian field of a file's header, from its first byte.
template <std::unsigned_integral T>
constexpr T LittleEndian(const std::uint8_t *Bytes)
{
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>(value << 8 | Bytes[i]);
    return value;
}

// Count bytes as Count ReadByte calls would deliver them (zeros after the end); a large
// span is read from the file straight into To.
void ReadBytes(std::uint8_t *To, std::int32_t Count);

// The start of row Row of Result's bits in memory order: row 0 is the bottom row of the
// picture. Readers decode straight into these rows.
inline std::uint8_t *ResultRow(std::int32_t Row)
{
    const LoaderState &s = Loader();
    return reinterpret_cast<std::uint8_t *>(s.Result.get()) + s.BitsOffset +
           static_cast<std::size_t>(Row) * static_cast<std::size_t>(s.Stride);
}
// Count bytes as Count PutByte calls would take them.
void PutBytes(const std::uint8_t *From, std::int32_t Count);

// Colour-table entries of a header: 2 to the power of planes times bits when that is
// at most 8, else 0.
std::int32_t ColourCount(const BitmapInfoHeader &Header);
std::int32_t ColourTableBytes(const BitmapInfoHeader &Header);
// Where the bits of a block start: after the header, the colour table and, for 16- and
// 32-bit bit-field blocks, the three colour masks.
std::int32_t HeaderBitsOffset(const BitmapInfoHeader &Header);
// Whether the screen can show a block of this header: one plane, a width and a height,
// a depth it knows (1, 4, 8, 16, 24, 32) and a compression that fits that depth.
bool CanShowOnScreen(const BitmapInfoHeader &Header);
// Whether a picture of Width by Height pixels (either may be negative, for a row order)
// stays within kMaxPixels.
constexpr bool WithinPixelLimit(std::int64_t Width, std::int64_t Height)
{
    const std::int64_t w = Width < 0 ? -Width : Width;
    const std::int64_t h = Height < 0 ? -Height : Height;
    return w == 0 || h <= kMaxPixels / w;
}

// The padded row length for Bits (15- and 16-bit rows sized as 24-bit rows), 0 for
// other depths; computed in 64 bits so no header can make it wrap.
std::int64_t RowBytes(std::int64_t Width, std::uint16_t Bits);
// RowBytes times Height, or -1 when that does not fit in 31 bits (or a size is negative).
std::int32_t ImageBytes(std::int32_t Width, std::int32_t Height, std::uint16_t Bits);
// Whether a product of sizes stays within 31 bits.
constexpr bool FitsBlock(std::int64_t Bytes) { return Bytes >= 0 && Bytes <= kMaxBlockBytes; }

// Whether NewPackedDib clears the bits. A reader that writes every byte of them itself,
// padding and what a short file leaves included, spares the picture-sized clearing pass.
enum class BitsFill { Cleared, WrittenByReader };

// Allocates a block of BitsOffset plus ImageSize bytes with its header, and the colour
// table from Palette (red, green, blue triples; may be null) up to 8 bits; everything
// else in the block is zero. Null with kErrNoMemory when it cannot be had.
PackedDibPtr NewPackedDib(const RgbTriple *Palette, std::int32_t Width, std::int32_t Height,
                          std::int32_t ImageSize, std::int32_t BitsOffset, std::uint16_t Bits,
                          BitsFill Fill = BitsFill::Cleared);
// Clears Rows rows of Result from memory row FirstRow on: the rows a short file never
// reached. A large stretch is not written over: the other rows move into a fresh
// cleared block instead, whose untouched pages cost nothing.
void ClearRows(std::int32_t FirstRow, std::int32_t Rows);

// Allocates a block of Bytes bytes, cleared or not; null with kErrNoMemory. The large
// pages wholly inside it are asked for (kitmemory::AdviseLargePages).
PackedDibPtr AllocPackedDib(std::size_t Bytes, bool Cleared);

// The common exit of every load: releases the stream, the buffers and the decode
// block, releases Result unless Code is kErrNone, sets ImageError and returns Result.
// LoadImageFile calls it once, whichever way the reader left.
PackedDib FinishLoad(std::uint16_t Code);

// Reader entries: each works from Loader() and returns its outcome, kErrNone with the
// image in Result or the code of its failure; none of them finishes the load.
std::uint16_t TgaLoad();
std::uint16_t BmpLoad();
std::uint16_t PcxLoad();
std::uint16_t GifLoad();
std::uint16_t JpegLoad();

} // namespace kelbo
