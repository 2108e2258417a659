// The readers' shared state and support routines.

#include "imaging/loader.h"

#include "imaging/kitfile.h"
#include "imaging/kitmemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace kelbo {

namespace detail {

constinit thread_local LoaderState *ThreadLoader = nullptr;

namespace {

// Owns a thread's state for the thread's life; the pointer does not outlive it.
struct ThreadLoaderOwner {
    LoaderState State;
    // Clears the pointer when the owner is destroyed at thread exit, so ThreadLoader never points
    // at a destroyed state.
    ~ThreadLoaderOwner() { ThreadLoader = nullptr; }
};

} // namespace

// The function-local thread_local is built on this thread's first call; every later call re-points
// ThreadLoader at the same State and returns it, so repeated calls never make a second state.
LoaderState &MakeThreadLoader()
{
    thread_local ThreadLoaderOwner owner;
    ThreadLoader = &owner.State;
    return owner.State;
}

} // namespace detail

// The mode of the current load, set by ResetLoader each time.
constinit thread_local LoadMode InputMode = kLoadFromFile;

namespace {

// The last error of this thread's load or save; ResetLoader sets it to kErrNone, and many routines
// below report success by testing it.
constinit thread_local std::uint16_t g_ImageError = 0;

struct FileCloser {
    void operator()(std::FILE *File) const { std::fclose(File); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Owns its FILE through file_; Size is the length measured at open and never re-read, and stays 0
// for a stream opened for writing.
class FileStream final : public ByteStream {
public:
    FileStream(FilePtr File, std::int64_t Size) : file_(std::move(File)), size_(Size) {}

    // Short only at the end of the file or on an error: a file that shrank since it was
    // opened ends here like any short file.
    std::size_t Read(void *To, std::size_t Count) override
    {
        return Count == 0 ? 0 : std::fread(To, 1, Count, file_.get());
    }
    std::size_t Write(const void *From, std::size_t Count) override
    {
        return Count == 0 ? 0 : std::fwrite(From, 1, Count, file_.get());
    }
    bool Seek(std::int64_t Position) override
    {
        return kitfile::Seek(file_.get(), Position);
    }
    std::int64_t Size() const override { return size_; }
    // ferror catches an earlier failed write whose error flag is still set, even when this fflush
    // itself succeeds.
    bool Flush() override { return std::fflush(file_.get()) == 0 && !std::ferror(file_.get()); }
    // The pointer is released before fclose so the deleter cannot close it a second time; a stream
    // with no file counts as closed, and fclose's result carries any failure of the final buffered
    // write.
    bool Close() override { return !file_ || std::fclose(file_.release()) == 0; }

private:
    FilePtr file_;
    std::int64_t size_;
};

// The hidden prefix of every PackedDib: the block's length, so that a block can be
// shown or written out without trusting its header. 16 bytes keep the header aligned.
constexpr std::size_t kDibPrefix = 16;

// Valid only for pointers made by DibFromBase; it steps back over the length prefix to the address
// malloc or calloc returned.
std::uint8_t *DibBase(PackedDib Image)
{
    return reinterpret_cast<std::uint8_t *>(Image) - kDibPrefix;
}

// Stores Bytes, the block's size without the prefix, at the base through memcpy so no alignment is
// assumed; for Bytes 1000 the allocation is 1016 bytes and the header starts at base + 16.
PackedDib DibFromBase(void *Base, std::size_t Bytes)
{
    auto *base = static_cast<std::uint8_t *>(Base);
    std::memcpy(base, &Bytes, sizeof Bytes);
    return reinterpret_cast<PackedDib>(base + kDibPrefix);
}

} // namespace

std::uint16_t ImageError()
{
    return g_ImageError;
}

void SetImageError(std::uint16_t Code)
{
    g_ImageError = Code;
}

// Replaces the whole state, so any open stream, buffers, decode block or result from the previous
// call are released; a null name becomes an empty string.
void ResetLoader(const char *FileName, LoadMode Mode)
{
    LoaderState &s = Loader();
    s = LoaderState{};
    s.FileName = FileName ? FileName : "";
    InputMode = Mode;
    g_ImageError = kErrNone;
}

std::unique_ptr<ByteStream> OpenFileStream(const std::string &FileName, StreamMode Mode)
{
    std::int64_t size = 0;
    // Reading goes through the regular-file check; writing with "w+b" creates the file or
    // truncates an existing one.
    FilePtr file = Mode == StreamMode::Read ? FilePtr(kitfile::OpenRegularForReading(FileName, size))
                                            : FilePtr(std::fopen(FileName.c_str(), "w+b"));
    if (!file)
        return nullptr;
    // Read unbuffered: the readers keep buffers of their own, and a large read then goes
    // from the file straight to where it is wanted.
    if (Mode == StreamMode::Read && std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0)
        return nullptr;
    return std::make_unique<FileStream>(std::move(file), size);
}

bool OpenInput()
{
    LoaderState &s = Loader();
    // Cleared first so that every failure below leaves StreamOpen false.
    s.StreamOpen = false;
    // Either load mode reads the open file in chunks: a copy of the whole file would
    // only be one more picture-sized block to fill and fault in.
    std::unique_ptr<ByteStream> stream = OpenFileStream(s.FileName, StreamMode::Read);
    if (!stream) {
        SetImageError(kErrOpenRead);
        return false;
    }
    const std::int64_t size = stream->Size();
    // FileSize and every position after it are 31-bit; no picture needs a larger file.
    if (!FitsBlock(size)) {
        SetImageError(kErrNoMemory);
        return false;
    }
    s.Stream = std::move(stream);
    s.FileSize = static_cast<std::int32_t>(size);
    s.StreamOpen = true;
    return true;
}

void CloseInput()
{
    LoaderState &s = Loader();
    if (s.StreamOpen) {
        s.Stream.reset();
        s.StreamOpen = false;
    }
}

bool OpenOutput()
{
    LoaderState &s = Loader();
    s.StreamOpen = false;
    // Assigning replaces any previous stream, so a failure leaves Stream null.
    s.Stream = OpenFileStream(s.FileName, StreamMode::CreateWrite);
    if (!s.Stream) {
        SetImageError(kErrOpenWrite);
        return false;
    }
    s.StreamOpen = true;
    return true;
}

bool AllocBuffers()
{
    LoaderState &s = Loader();
    s.InBufSize = std::max(s.InBufSize, kMinBufferSize);
    // InPos equal to InBufSize with InCount 0 marks the input buffer empty, so the first read goes
    // through RefillInput.
    s.InPos = s.InBufSize;
    s.InCount = 0;
    s.OutBufSize = std::max(s.OutBufSize, kMinBufferSize);
    s.OutRoom = s.OutBufSize;
    try {
        s.InBuf = std::make_unique_for_overwrite<std::uint8_t[]>(s.InBufSize);
        s.OutBuf = std::make_unique_for_overwrite<std::uint8_t[]>(s.OutBufSize);
    } catch (const std::bad_alloc &) {
        SetImageError(kErrNoMemory);
    }
    // The result is the thread's error code, not the allocation alone, so a code already set
    // before the call also makes this false.
    return g_ImageError == kErrNone;
}

void FreeBuffers()
{
    Loader().InBuf.reset();
    Loader().OutBuf.reset();
}

bool AllocDest()
{
    LoaderState &s = Loader();
    // A negative size reaches here from an overflowing size computation and is refused as a lack
    // of memory.
    if (s.DestSize < 0) {
        SetImageError(kErrNoMemory);
        return false;
    }
    // One byte at least, so that an empty picture still has a block to point at.
    s.Dest.reset(static_cast<std::uint8_t *>(std::calloc(std::max(s.DestSize, 1), 1)));
    if (!s.Dest)
        SetImageError(kErrNoMemory);
    return g_ImageError == kErrNone;
}

void FreeDest()
{
    Loader().Dest.reset();
}

std::uint8_t RefillInput()
{
    LoaderState &s = Loader();
    // Consumed counts the bytes asked of the file, not those received. With FileSize 10000,
    // Consumed 8192 and InBufSize 8192, the next read asks for 1808.
    std::int32_t n = s.FileSize - s.Consumed;
    s.InCount = n;
    if (n <= 0 || !s.Stream || !s.InBuf) {
        s.InCount = 0;
        s.InputEnded = -1;
        return 0;
    }
    n = std::min<std::int32_t>(n, s.InBufSize);
    s.Consumed += n;
    s.LastRead = static_cast<std::int32_t>(s.Stream->Read(s.InBuf.get(), static_cast<std::size_t>(n)));
    // A file that gives less than it promised ends here; the buffer's stale rest is
    // never handed out.
    s.InCount = s.LastRead;
    if (s.InCount <= 0) {
        s.InCount = 0;
        s.InputEnded = -1;
        return 0;
    }
    // The first byte is returned at once and InPos 1 points at the second; at the end of input the
    // return is 0 with InputEnded set to -1.
    s.InPos = 1;
    return s.InBuf[0];
}

namespace {

// Copies up to Count staged bytes to the decode block, never past its end; returns
// the number copied.
std::int32_t CopyToDest(std::int32_t Count)
{
    LoaderState &s = Loader();
    // Clamped to the room left after DestPos; DestPos itself is left for the caller to advance.
    const std::int32_t n = std::min(Count, s.DestSize - s.DestPos);
    if (n <= 0 || !s.Dest || !s.OutBuf)
        return 0;
    std::memcpy(s.Dest.get() + s.DestPos, s.OutBuf.get(), static_cast<std::size_t>(n));
    return n;
}

} // namespace

void PutByteSlow(std::uint16_t Value)
{
    LoaderState &s = Loader();
    // A flush request copies what is staged to DestPos and leaves DestPos and OutFill as they are.
    if (Value == FlushRequest) {
        if (s.OutFill > 0)
            CopyToDest(s.OutFill);
        return;
    }
    if (!s.OutBuf) {
        s.OutputFull = -1;
        return;
    }
    if (s.OutFill < s.OutRoom) {
        s.OutBuf[s.OutFill++] = static_cast<std::uint8_t>(Value);
        return;
    }
    // The full window goes to the block and the next window is sized to what remains of it: with
    // DestSize 10000 and OutBufSize 4096 the windows are 4096, 4096 and 1808, so staging never
    // runs past the block's end.
    s.DestPos += CopyToDest(s.OutRoom);
    s.OutRoom = s.DestSize - s.DestPos;
    // With the block full the byte is dropped and OutputFull marks the rest of the output as lost.
    if (s.OutRoom <= 0) {
        s.OutputFull = -1;
        s.OutFill = 0;
        return;
    }
    s.OutRoom = std::min<std::int32_t>(s.OutRoom, s.OutBufSize);
    s.OutBuf[0] = static_cast<std::uint8_t>(Value);
    s.OutFill = 1;
}

// Always fills all Count bytes at To: from the buffer, straight from the file for large spans, or
// one byte at a time through a refill; whatever the input cannot supply is zeroed.
void ReadBytes(std::uint8_t *To, std::int32_t Count)
{
    LoaderState &s = Loader();
    while (Count > 0) {
        const std::int32_t ready = s.InCount - s.InPos;
        if (ready > 0) {
            const std::int32_t n = std::min(ready, Count);
            std::memcpy(To, s.InBuf.get() + s.InPos, static_cast<std::size_t>(n));
            s.InPos = static_cast<std::uint16_t>(s.InPos + n);
            To += n;
            Count -= n;
            continue;
        }
        // With the buffer empty, a span of a buffer or more goes straight from the file
        // to its place, counted as refills would count it.
        if (Count >= s.InBufSize && s.InBuf && s.Stream) {
            const std::int32_t n = std::min(Count, s.FileSize - s.Consumed);
            if (n > 0) {
                s.Consumed += n;
                s.LastRead = static_cast<std::int32_t>(s.Stream->Read(To, static_cast<std::size_t>(n)));
                if (s.LastRead > 0) {
                    To += s.LastRead;
                    Count -= s.LastRead;
                    continue;
                }
            }
            // A read that reached the end or failed marks input ended, like an empty refill.
            s.InCount = 0;
            s.InputEnded = -1;
            std::memset(To, 0, static_cast<std::size_t>(Count));
            return;
        }
        *To++ = RefillInput();
        --Count;
        // RefillInput has already returned 0 for the end; the rest of the span is zeroed and the
        // loop stops.
        if (s.InputEnded) {
            std::memset(To, 0, static_cast<std::size_t>(Count));
            return;
        }
    }
}

void PutBytes(const std::uint8_t *From, std::int32_t Count)
{
    LoaderState &s = Loader();
    while (Count > 0) {
        // Room in the current staging window; when it is spent, PutByteSlow hands the window to
        // the block and opens the next one.
        const std::int32_t room = s.OutRoom - s.OutFill;
        if (room > 0) {
            const std::int32_t n = std::min(room, Count);
            std::memcpy(s.OutBuf.get() + s.OutFill, From, static_cast<std::size_t>(n));
            s.OutFill = static_cast<std::uint16_t>(s.OutFill + n);
            From += n;
            Count -= n;
            continue;
        }
        PutByteSlow(*From++);
        --Count;
        // Once the block is full every further byte is dropped.
        if (s.OutputFull && s.OutFill == 0)
            return;
    }
}

std::int32_t ColourCount(const BitmapInfoHeader &Header)
{
    // Planes times bits: one plane of 8 bits gives 256 colours, 24 bits gives 0, which means no
    // colour table.
    const std::int64_t bits = std::int64_t{Header.biPlanes} * Header.biBitCount;
    return bits <= 8 ? std::int32_t{1} << bits : 0;
}

std::int32_t ColourTableBytes(const BitmapInfoHeader &Header)
{
    return 4 * ColourCount(Header);
}

bool CanShowOnScreen(const BitmapInfoHeader &Header)
{
    // Only positive widths, nonzero heights and a single plane pass; a negative height, which
    // marks top-down rows, is allowed.
    if (Header.biWidth <= 0 || Header.biHeight == 0 || Header.biPlanes != 1)
        return false;
    switch (Header.biBitCount) {
    case 1:
    case 24:
        return Header.biCompression == kBiRgb;
    case 4:
        return Header.biCompression == kBiRgb || Header.biCompression == kBiRle4;
    case 8:
        return Header.biCompression == kBiRgb || Header.biCompression == kBiRle8;
    case 16:
    case 32:
        return Header.biCompression == kBiRgb || Header.biCompression == kBiBitfields;
    default:
        return false;
    }
}

std::int32_t HeaderBitsOffset(const BitmapInfoHeader &Header)
{
    const bool masks = Header.biCompression == kBiBitfields && (Header.biBitCount == 16 || Header.biBitCount == 32);
    // For an 8-bit image this is kInfoHeaderBytes plus a 1024-byte table; the masks follow the
    // header only for 16- and 32-bit bitfield images.
    return kInfoHeaderBytes + ColourTableBytes(Header) + (masks ? kBitfieldMaskBytes : 0);
}

std::int64_t RowBytes(std::int64_t Width, std::uint16_t Bits)
{
    switch (Bits) {
    case 1:
        // Rows are padded to whole 4-byte units: a 1-bit row 33 pixels wide takes (33 + 31) / 32 *
        // 4 = 8 bytes.
        return (Width + 31) / 32 * 4;
    case 2:
    case 4:
        return (Width + 7) / 8 * 4;
    case 8:
        return (Width + 3) / 4 * 4;
    case 15:
    case 16:
    case 24:
        // For 24 bits a row 5 pixels wide takes (15 + 3) / 4 * 4 = 16 bytes.
        return (3 * Width + 3) / 4 * 4;
    default:
        // Any other bit count has no row size here, and ImageBytes then gives 0.
        return 0;
    }
}

std::int32_t ImageBytes(std::int32_t Width, std::int32_t Height, std::uint16_t Bits)
{
    if (Width < 0 || Height < 0)
        return -1;
    const std::int64_t row = RowBytes(Width, Bits);
    // Refuses any size above kMaxBlockBytes by dividing rather than multiplying, so row * Height
    // cannot overflow.
    if (row > 0 && Height > kMaxBlockBytes / row)
        return -1;
    return static_cast<std::int32_t>(row * Height);
}

PackedDibPtr AllocPackedDib(std::size_t Bytes, bool Cleared)
{
    // Never smaller than a header, so the header fields can always be written.
    Bytes = std::max<std::size_t>(Bytes, kInfoHeaderBytes);
    if (Bytes > static_cast<std::size_t>(kMaxBlockBytes)) {
        SetImageError(kErrNoMemory);
        return nullptr;
    }
    void *base = Cleared ? std::calloc(kDibPrefix + Bytes, 1) : std::malloc(kDibPrefix + Bytes);
    if (!base) {
        SetImageError(kErrNoMemory);
        return nullptr;
    }
    // The advice covers the prefix too, since it is part of the same allocation.
    kitmemory::AdviseLargePages(base, kDibPrefix + Bytes);
    return PackedDibPtr(DibFromBase(base, Bytes));
}

void FreeImage(PackedDib Image)
{
    // Only for blocks from AllocPackedDib, whose allocation starts kDibPrefix bytes before the
    // header.
    if (Image)
        std::free(DibBase(Image));
}

// The size recorded by DibFromBase, without the prefix; 0 for a null image.
std::size_t PackedDibSize(PackedDib Image)
{
    if (!Image)
        return 0;
    std::size_t bytes = 0;
    std::memcpy(&bytes, DibBase(Image), sizeof bytes);
    return bytes;
}

PackedDibPtr NewPackedDib(const RgbTriple *Palette, std::int32_t Width, std::int32_t Height,
                          std::int32_t ImageSize, std::int32_t BitsOffset, std::uint16_t Bits, BitsFill Fill)
{
    const std::int64_t total = std::int64_t{BitsOffset} + ImageSize;
    if (BitsOffset < kInfoHeaderBytes || ImageSize < 0 || !FitsBlock(total)) {
        SetImageError(kErrNoMemory);
        return nullptr;
    }
    const bool cleared = Fill == BitsFill::Cleared;
    PackedDibPtr image = AllocPackedDib(static_cast<std::size_t>(total), cleared);
    if (!image)
        return nullptr;
    // An uncleared block gets only its header and colour table zeroed; the bits are left for the
    // caller to write.
    if (!cleared)
        std::memset(image.get(), 0, static_cast<std::size_t>(BitsOffset));
    BitmapInfoHeader &h = *image;
    h.biSize = kInfoHeaderBytes;
    h.biWidth = Width;
    h.biHeight = Height;
    h.biPlanes = 1;
    h.biBitCount = Bits;
    h.biCompression = kBiRgb;
    h.biSizeImage = static_cast<std::uint32_t>(ImageSize);
    // A full table is claimed for palette images, for example 16 entries for 4 bits.
    h.biClrUsed = Bits <= 8 ? std::uint32_t{1} << Bits : 0;
    if (Bits <= 8 && Palette) {
        // Never more entries than the caller made room for.
        const std::int32_t entries =
            std::min<std::int64_t>(h.biClrUsed, (BitsOffset - kInfoHeaderBytes) / 4);
        std::uint8_t *table = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
        for (std::int32_t i = 0; i < entries; ++i) {
            // Entries are stored blue, green, red; the fourth byte of each keeps the zero from the
            // clearing above.
            table[4 * i] = Palette[i].Blue;
            table[4 * i + 1] = Palette[i].Green;
            table[4 * i + 2] = Palette[i].Red;
        }
    }
    return image;
}

void ClearRows(std::int32_t FirstRow, std::int32_t Rows)
{
    // Up to this much is cleared in place, where moving would cost more.
    constexpr std::size_t kClearInPlaceBytes = std::size_t{1} << 20;
    LoaderState &s = Loader();
    if (Rows <= 0 || !s.Result)
        return;
    auto *block = reinterpret_cast<std::uint8_t *>(s.Result.get());
    // FirstRow counts rows in memory order from the start of the bits, not picture rows from the
    // top.
    const std::size_t from = static_cast<std::size_t>(s.BitsOffset) +
                             static_cast<std::size_t>(FirstRow) * static_cast<std::size_t>(s.Stride);
    const std::size_t bytes = static_cast<std::size_t>(Rows) * static_cast<std::size_t>(s.Stride);
    const std::size_t total = PackedDibSize(s.Result.get());
    // Saved because AllocPackedDib sets kErrNoMemory when it fails, and that failure only means
    // clearing in place.
    const std::uint16_t code = ImageError();
    PackedDibPtr cleared = bytes > kClearInPlaceBytes ? AllocPackedDib(total, true) : nullptr;
    SetImageError(code); // no memory for the move: cleared in place after all
    if (!cleared) {
        std::memset(block + from, 0, bytes);
        return;
    }
    auto *to = reinterpret_cast<std::uint8_t *>(cleared.get());
    std::memcpy(to, block, from);
    // Only the bytes around the cleared range are copied; the range itself keeps the new block's
    // zeros from calloc.
    std::memcpy(to + from + bytes, block + from + bytes, total - from - bytes);
    s.Result = std::move(cleared);
}

// Releases the stream, decode block and buffers; the result survives only when Code is kErrNone.
// The pointer returned stays owned by the loader state, and is null on failure.
PackedDib FinishLoad(std::uint16_t Code)
{
    CloseInput();
    FreeDest();
    FreeBuffers();
    if (Loader().Result && Code != kErrNone)
        Loader().Result.reset();
    SetImageError(Code);
    return Loader().Result.get();
}

} // namespace kelbo
