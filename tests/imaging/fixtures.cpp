#include "tests/imaging/fixtures.h"

#include "imaging/loader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    std::snprintf(stem, sizeof stem, "%016zx", std::hash<std::string>{}(Contents));
    const std::string path = std::string(folder) + "/" + stem + std::filesystem::path(Name).extension().string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
}

} // namespace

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
    const std::uint32_t offBits = 54 + static_cast<std::uint32_t>(b.Table.Size() + static_cast<std::size_t>(b.Gap));
    const std::uint32_t total = offBits + static_cast<std::uint32_t>(b.PixelBits.Size());
    Bytes f;
    f.U16(b.Signature).U32(b.FileSize.value_or(total)).U16(0).U16(0).U32(offBits);
    f.U32(b.InfoSize).I32(b.Width).I32(b.Height).U16(b.Planes).U16(b.Bits);
    f.U32(b.Compression).U32(b.SizeImage).I32(0).I32(0).U32(b.ClrUsed).U32(0);
    f.Add(b.Table).Fill(static_cast<std::size_t>(b.Gap), 0xEE).Add(b.PixelBits);
    return f;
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
    const auto offset = static_cast<std::size_t>(HeaderBitsOffset(*Image));
    return BlockBytes(Image, offset, PackedDibSize(Image) - offset);
}

} // namespace kelbo::test
