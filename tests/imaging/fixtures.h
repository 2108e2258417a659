#pragma once
// Builders for the image kit's tests: little-endian byte strings and a scratch folder
// that removes itself.

#include "imaging/imagekit.h"

#include <cstdint>
#include <initializer_list>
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

std::string ReadWholeFile(const std::string &Path);

// The pixel bits of a block (after header and colour table) as a string.
std::string BitsOf(PackedDib Image);
// The bytes of a block from Offset on, Count of them.
std::string BlockBytes(PackedDib Image, std::size_t Offset, std::size_t Count);

} // namespace kelbo::test
