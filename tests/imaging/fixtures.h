#pragma once
// Builders for the image kit's tests and benchmarks: little-endian byte strings, a
// scratch folder that removes itself, files of each format, and the load both ways.

#include "imaging/imagekit.h"
#include "imaging/loader.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kelbo::test {

// A file's bytes, written little-endian field by field.
class Bytes {
public:
    Bytes() = default;
    Bytes(std::initializer_list<int> List);

    Bytes &U8(int Value);
    Bytes &U16(int Value);
    Bytes &U32(std::uint32_t Value);
    Bytes &I32(std::int32_t Value) { return U32(static_cast<std::uint32_t>(Value)); }
    Bytes &Add(const std::string &More);
    Bytes &Add(const Bytes &More) { return Add(More.Str()); }
    Bytes &Fill(std::size_t Count, int Value);

    const std::string &Str() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    // The first Count bytes.
    std::string Head(std::size_t Count) const { return bytes_.substr(0, Count); }

private:
    std::string bytes_;
};

// A folder of its own under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return path_; }
    // Writes Contents to Name in the folder and returns the file's path.
    std::string Write(const std::string &Name, const std::string &Contents) const;
    std::string Write(const std::string &Name, const Bytes &Contents) const { return Write(Name, Contents.Str()); }

private:
    std::string path_;
};

// A TGA file: the 18-byte header of Spec, an image ID of IdLength bytes, then Data.
struct TgaPicture {
    int Type = 2;
    int Width = 1;
    int Height = 1;
    int Depth = 24;
    int Descriptor = 0;
    int IdLength = 0;
    int ColourMapLength = 0;
};
Bytes TgaFile(const TgaPicture &Spec, const Bytes &Data);

// A Windows bitmap file: file header, info header, Table, Gap filler bytes, PixelBits.
struct BmpPicture {
    int Bits = 24;
    int Width = 2;
    int Height = 2;
    std::uint32_t Compression = 0;
    std::uint32_t SizeImage = 0;
    std::uint32_t ClrUsed = 0;
    Bytes Table{};                           // written right after the info header
    Bytes PixelBits{};
    int Gap = 0;                             // bytes between table and bits
    std::optional<std::uint32_t> FileSize{}; // bfSize when not the true size
    std::uint32_t InfoSize = 40;
    int Signature = 0x4D42;
    int Planes = 1;
};
Bytes BmpFile(const BmpPicture &Spec);

// A PCX file: the 128-byte header, Data, and with Trailer the 256-colour palette after
// its marker. The header palette holds PcxHeaderColour's 16 colours, the trailer
// PcxTrailerColour's 256.
struct PcxPicture {
    int Version = 5;
    int Encoding = 1;
    int Bits = 8;
    int Planes = 1;
    int XMin = 0, YMin = 0;
    int Width = 1, Height = 1;
    int BytesPerLine = 1;
    std::string Data;
    bool Trailer = false;
    int TrailerMarker = 12;
    bool HeaderColours = true; // false: the header palette left all zero
};
Bytes PcxFile(const PcxPicture &Spec);
// The palettes' colours, each entry told apart from the others.
RgbTriple PcxHeaderColour(int Index);
RgbTriple PcxTrailerColour(int Index);

// Codes packed least significant bit first, as GIF stores them.
class LsbBitWriter {
public:
    void Put(unsigned Code, int Size);
    // Whole bytes written so far.
    std::size_t Bytes() const { return out_.size(); }
    // The bytes, the last one filled up with zero bits.
    std::string Finish();

private:
    std::string out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// A plain GIF LZW encoder of indices below 2 to the power of MinCodeSize. With
// ClearWhenFull it starts a new table once 4096 codes are defined; without it, it goes
// on with the full table in 12-bit codes.
std::string LzwEncode(const std::vector<std::uint8_t> &Pixels, int MinCodeSize, bool ClearWhenFull = true);
// Data in GIF sub-blocks of up to Size bytes, ended by a zero-length one with Terminate.
std::string GifSubBlocks(const std::string &Data, std::size_t Size = 255, bool Terminate = true);

// A load of Contents as a file of this extension (".tga", ".PCX", ...), in a file of its
// own name: the outcome of LoadImageFile.
struct Loaded {
    PackedDibPtr Image;
    std::uint16_t Code;
    bool EndedEarly; // the file ended before the picture did
};
// Loads the file from memory and from the open file; both ways must give the same
// outcome, byte for byte (checked here). The load from memory is returned.
Loaded LoadBothWays(const std::string &Extension, const std::string &Contents);
inline Loaded LoadBothWays(const std::string &Extension, const Bytes &Contents)
{
    return LoadBothWays(Extension, Contents.Str());
}

std::string ReadWholeFile(const std::string &Path);

// The pixel bits of a block (after header, colour table and bit-field masks) as a string.
std::string BitsOf(PackedDib Image);
// The bytes of a block from Offset on, Count of them.
std::string BlockBytes(PackedDib Image, std::size_t Offset, std::size_t Count);

} // namespace kelbo::test
