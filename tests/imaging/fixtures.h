#pragma once
// Builders for the image kit's tests: little-endian byte strings and a scratch folder
// that removes itself.

#include "imaging/imagekit.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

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

std::string ReadWholeFile(const std::string &Path);

// The pixel bits of a block (after header, colour table and bit-field masks) as a string.
std::string BitsOf(PackedDib Image);
// The bytes of a block from Offset on, Count of them.
std::string BlockBytes(PackedDib Image, std::size_t Offset, std::size_t Count);

} // namespace kelbo::test
