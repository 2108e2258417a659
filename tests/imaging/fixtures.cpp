/*
 * Builds byte-exact inputs for the image reader tests and checks the reader's two ways of loading.
 * Bytes appends little-endian values to a string. TgaFile, BmpFile and PcxFile lay out file
 * headers from a picture description around data the caller gives. LzwEncode packs GIF-style codes
 * through LsbBitWriter, and GifSubBlocks splits the result into length-prefixed blocks. TempDir
 * makes a scratch folder whose files may also be copied out as fuzz seeds. LoadBothWays writes a
 * file, loads it from disk and in memory, and expects the same code, flag and bytes. BlockBytes
 * and BitsOf read spans back out of a loaded block.
 */
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kelbo::test {

// Each value passes through U8, so only its low byte is kept: 300 gives 44.
Bytes::Bytes(std::initializer_list<int> List)
{
    for (int v : List)
        U8(v);
}

Bytes &Bytes::U8(int Value)
{
    bytes_ += static_cast<char>(Value & 0xFF);
    return *this;
}

// The low byte comes first, so U16(0x1234) appends 34 12.
Bytes &Bytes::U16(int Value)
{
    return U8(Value).U8(Value >> 8);
}

// The low half is written first, giving four bytes in little-endian order.
Bytes &Bytes::U32(std::uint32_t Value)
{
    return U16(static_cast<int>(Value & 0xFFFF)).U16(static_cast<int>(Value >> 16));
}

Bytes &Bytes::Add(const std::string &More)
{
    bytes_ += More;
    return *this;
}

Bytes &Bytes::Fill(std::size_t Count, int Value)
{
    bytes_.append(Count, static_cast<char>(Value & 0xFF));
    return *this;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelbo-imaging-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, nul-terminated copy
    // of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Fixtures up to this size seed the fuzz targets; larger ones only slow them down.
constexpr std::size_t kMaxSeedBytes = 64 * 1024;

// With KELBO_FUZZ_SEEDS naming a folder, scripts/fuzz collects the files the tests make
// there, each named by its contents and keeping its extension.
void KeepAsSeed(const std::string &Name, const std::string &Contents)
{
    const char *folder = std::getenv("KELBO_FUZZ_SEEDS");
    if (!folder || !*folder || Contents.size() > kMaxSeedBytes)
        return;
    char stem[17];
    // The stem is 16 hex digits of the contents' hash, plus the nul, in 17 bytes. Equal contents
    // give one name, so repeated fixtures overwrite a single seed.
    std::snprintf(stem, sizeof stem, "%016zx", std::hash<std::string>{}(Contents));
    const std::string path = std::string(folder) + "/" + stem + std::filesystem::path(Name).extension().string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
}

} // namespace

// An existing file of that name is truncated. The call throws when the write fails and otherwise
// returns the full path.
std::string TempDir::Write(const std::string &Name, const std::string &Contents) const
{
    const std::string path = path_ + "/" + Name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    KeepAsSeed(Name, Contents);
    return path;
}

// The 18-byte header holds the id length, a map type of 1 when a map length is given, the image
// type, a map origin of 0, the map length, 24-bit entries when there is a map, x/y origin 0,
// width, height, depth and descriptor. IdLength bytes of 'i' follow, then Data as given.
Bytes TgaFile(const TgaPicture &t, const Bytes &Data)
{
    Bytes b;
    b.U8(t.IdLength).U8(t.ColourMapLength ? 1 : 0).U8(t.Type);
    b.U16(0).U16(t.ColourMapLength).U8(t.ColourMapLength ? 24 : 0);
    b.U16(0).U16(0).U16(t.Width).U16(t.Height).U8(t.Depth).U8(t.Descriptor);
    b.Fill(static_cast<std::size_t>(t.IdLength), 'i');
    return b.Add(Data);
}

Bytes BmpFile(const BmpPicture &b)
{
    // The bits follow the 54 header bytes, the table and the gap. With a 1024-byte table, no gap
    // and 4 bytes of bits, offBits is 1078 and total is 1082. An explicit FileSize replaces total
    // so tests can declare a wrong size.
    const std::uint32_t offBits = 54 + static_cast<std::uint32_t>(b.Table.Size() + static_cast<std::size_t>(b.Gap));
    const std::uint32_t total = offBits + static_cast<std::uint32_t>(b.PixelBits.Size());
    Bytes f;
    f.U16(b.Signature).U32(b.FileSize.value_or(total)).U16(0).U16(0).U32(offBits);
    f.U32(b.InfoSize).I32(b.Width).I32(b.Height).U16(b.Planes).U16(b.Bits);
    f.U32(b.Compression).U32(b.SizeImage).I32(0).I32(0).U32(b.ClrUsed).U32(0);
    // Gap bytes are 0xEE, so any gap byte copied into a block shows up as a wrong byte.
    f.Add(b.Table).Fill(static_cast<std::size_t>(b.Gap), 0xEE).Add(b.PixelBits);
    return f;
}

RgbTriple PcxHeaderColour(int i)
{
    // Entries differ by index, so a test can tell which palette was used; index 1 gives (16, 239,
    // 2).
    return {static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(255 - 16 * i), static_cast<std::uint8_t>(i + 1)};
}

RgbTriple PcxTrailerColour(int i)
{
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)};
}

Bytes PcxFile(const PcxPicture &f)
{
    Bytes b;
    b.U8(10).U8(f.Version).U8(f.Encoding).U8(f.Bits);
    // The window's end is start + size - 1, so a width of 8 at XMin 0 writes XMax 7.
    b.U16(f.XMin).U16(f.YMin).U16(f.XMin + f.Width - 1).U16(f.YMin + f.Height - 1);
    b.U16(72).U16(72);
    for (int i = 0; i < 16; ++i) {
        const RgbTriple c = f.HeaderColours ? PcxHeaderColour(i) : RgbTriple{0, 0, 0};
        b.U8(c.Red).U8(c.Green).U8(c.Blue);
    }
    // Together with the earlier fields, this completes the 128-byte header; the palette-info field
    // is set to 1.
    b.U8(0).U8(f.Planes).U16(f.BytesPerLine).U16(1).Fill(58, 0);
    b.Add(f.Data);
    // The trailer is a marker byte followed by 256 colours, 768 bytes.
    if (f.Trailer) {
        b.U8(f.TrailerMarker);
        for (int i = 0; i < 256; ++i) {
            const RgbTriple c = PcxTrailerColour(i);
            b.U8(c.Red).U8(c.Green).U8(c.Blue);
        }
    }
    return b;
}

void LsbBitWriter::Put(unsigned Code, int Size)
{
    // New bits go above those already held, least significant bit first. Code must fit in Size
    // bits, or it spills into the next code.
    acc_ |= std::uint64_t{Code} << bits_;
    bits_ += Size;
    while (bits_ >= 8) {
        out_ += static_cast<char>(acc_ & 0xFF);
        acc_ >>= 8;
        bits_ -= 8;
    }
}

std::string LsbBitWriter::Finish()
{
    // A partial last byte is written with zeros in its high bits.
    if (bits_ > 0)
        out_ += static_cast<char>(acc_ & 0xFF);
    acc_ = 0;
    bits_ = 0;
    return out_;
}

// Clear is 2^MinCodeSize, end is clear + 1 and new codes start at clear + 2. With MinCodeSize 2
// that is 4, 5 and 6 at width 3. After code 8 is assigned, next is 9, which exceeds 8, so the
// width becomes 4. Width stops at 12. At 4096 codes the encoder either emits clear and starts
// over, or keeps coding with the table frozen.
std::string LzwEncode(const std::vector<std::uint8_t> &Pixels, int MinCodeSize, bool ClearWhenFull)
{
    constexpr int kFull = 4096;
    const int clear = 1 << MinCodeSize;
    const int end = clear + 1;
    int size = MinCodeSize + 1;
    int next = clear + 2;
    // A slot holds the code for a prefix followed by a pixel. 0 can mark an empty slot because
    // assigned codes start at clear + 2.
    std::vector<std::uint16_t> table(std::size_t{kFull} * 256, 0); // (prefix code, index) -> code; 0: none
    LsbBitWriter w;
    w.Put(static_cast<unsigned>(clear), size);
    // Empty input still yields a valid stream: clear, then end.
    if (Pixels.empty()) {
        w.Put(static_cast<unsigned>(end), size);
        return w.Finish();
    }
    int prefix = Pixels[0];
    for (std::size_t i = 1; i < Pixels.size(); ++i) {
        std::uint16_t &slot = table[static_cast<std::size_t>(prefix) * 256 + Pixels[i]];
        if (slot != 0) {
            prefix = slot;
            continue;
        }
        // The longest known string's code is emitted, and that string plus this pixel becomes the
        // next code.
        w.Put(static_cast<unsigned>(prefix), size);
        if (next < kFull) {
            slot = static_cast<std::uint16_t>(next++);
            if (next > (1 << size) && size < 12)
                ++size;
        } else if (ClearWhenFull) {
            // The clear code goes out at the current width, before the width is reset.
            w.Put(static_cast<unsigned>(clear), size);
            std::fill(table.begin(), table.end(), std::uint16_t{0});
            size = MinCodeSize + 1;
            next = clear + 2;
        }
        // The pixel that ended the match starts the next string.
        prefix = Pixels[i];
    }
    w.Put(static_cast<unsigned>(prefix), size);
    // The decoder defines one more code on reading the last one, and may widen for it.
    if (next < kFull && next + 1 > (1 << size) && size < 12)
        ++size;
    w.Put(static_cast<unsigned>(end), size);
    return w.Finish();
}

std::string GifSubBlocks(const std::string &Data, std::size_t Size, bool Terminate)
{
    std::string out;
    // Each piece of up to Size bytes is led by its length byte. Size must be between 1 and 255: 0
    // never advances, and above 255 the length does not fit. 600 bytes at 255 give blocks of 255,
    // 255 and 90.
    for (std::size_t at = 0; at < Data.size(); at += Size) {
        const std::string part = Data.substr(at, Size);
        out += static_cast<char>(part.size());
        out += part;
    }
    if (Terminate)
        out += '\0';
    return out;
}

Loaded LoadBothWays(const std::string &Extension, const std::string &Contents)
{
    // Each load gets a file of its own name: rewriting one file over and over is slow on
    // file systems that discard freed blocks at once.
    static const TempDir dir;
    static int serial = 0;
    const std::string path = dir.Write("picture" + std::to_string(++serial) + Extension, Contents);
    // The code and the ended-early flag are taken right after each load, before the next load sets
    // them again.
    const PackedDibPtr fromFile(LoadImageFile(path.c_str(), kLoadFromFile));
    const std::uint16_t fileCode = ImageError();
    const bool fileEndedEarly = ImageEndedEarly();
    Loaded r{PackedDibPtr(LoadImageFile(path.c_str(), kLoadInMemory)), ImageError(), ImageEndedEarly()};
    EXPECT_EQ(r.Code, fileCode) << "the two ways disagree";
    EXPECT_EQ(r.EndedEarly, fileEndedEarly) << "the two ways disagree";
    EXPECT_EQ(!r.Image, !fromFile) << "the two ways disagree";
    EXPECT_EQ(r.Image == nullptr, r.Code != kErrNone);
    if (r.Image && fromFile) {
        const std::size_t size = PackedDibSize(r.Image.get());
        EXPECT_EQ(PackedDibSize(fromFile.get()), size) << "the two ways disagree";
        // Bytes are compared only when the sizes match, so memcmp stays within both blocks.
        if (PackedDibSize(fromFile.get()) == size) {
            EXPECT_EQ(std::memcmp(fromFile.get(), r.Image.get(), size), 0) << "the two ways disagree";
        }
    }
    return r;
}

std::string ReadWholeFile(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string BlockBytes(PackedDib Image, std::size_t Offset, std::size_t Count)
{
    const auto *p = reinterpret_cast<const char *>(Image);
    // The caller keeps Offset + Count within the block.
    return std::string(p + Offset, Count);
}

std::string BitsOf(PackedDib Image)
{
    // The bits run from the header's bits offset to the end of the block.
    const auto offset = static_cast<std::size_t>(HeaderBitsOffset(*Image));
    return BlockBytes(Image, offset, PackedDibSize(Image) - offset);
}

} // namespace kelbo::test
