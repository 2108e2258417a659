#include "tests/imaging/fixtures.h"

#include "imaging/loader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kelbo::test {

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

Bytes &Bytes::U16(int Value)
{
    return U8(Value).U8(Value >> 8);
}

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
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string &Name, const std::string &Contents) const
{
    const std::string path = path_ + "/" + Name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ReadWholeFile(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string BlockBytes(PackedDib Image, std::size_t Offset, std::size_t Count)
{
    const auto *p = reinterpret_cast<const char *>(Image);
    return std::string(p + Offset, Count);
}

std::string BitsOf(PackedDib Image)
{
    const std::size_t offset = kInfoHeaderBytes + static_cast<std::size_t>(ColourTableBytes(*Image));
    return BlockBytes(Image, offset, PackedDibSize(Image) - offset);
}

} // namespace kelbo::test
