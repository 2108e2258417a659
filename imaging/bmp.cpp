// BMP reader: the file's info header, colour table and bits copied into one block as
// they stand; compression, depth and row order stay the file's and the screen side
// decodes them.

#include "imaging/loader.h"

#include <cstring>

namespace kelbo {

namespace {

constexpr std::int32_t kFileHeaderBytes = 14;
constexpr std::uint16_t kBitmapSignature = 0x4D42; // "BM"

struct BitmapFileHeader {
    std::uint16_t bfType;
    std::uint32_t bfSize;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;
};

BitmapFileHeader ParseFileHeader(const std::uint8_t *p)
{
    auto le16 = [](const std::uint8_t *q) { return static_cast<std::uint16_t>(q[0] | (q[1] << 8)); };
    auto le32 = [](const std::uint8_t *q) {
        return static_cast<std::uint32_t>(q[0]) | (static_cast<std::uint32_t>(q[1]) << 8) |
               (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
    };
    return {le16(p), le32(p + 2), le16(p + 6), le16(p + 8), le32(p + 10)};
}

// Only the 40-byte info header is taken: older and newer headers are laid out otherwise.
bool IsWindowsBitmap(const BitmapFileHeader &FileHeader, const BitmapInfoHeader &InfoHeader)
{
    return FileHeader.bfType == kBitmapSignature && InfoHeader.biSize == kInfoHeaderBytes;
}

} // namespace

bool BmpLoad()
{
    LoaderState &s = Loader;
    // The open file is read whatever the InMemory flag says.
    s.Stream = OpenFileStream(s.FileName, StreamMode::Read);
    if (!s.Stream)
        return FinishLoad(kErrOpenRead) != nullptr;
    s.StreamOpen = true;
    const std::int64_t fileSize = s.Stream->Size();

    std::uint8_t raw[kFileHeaderBytes];
    if (s.Stream->Read(raw, kFileHeaderBytes) != kFileHeaderBytes)
        return FinishLoad(kErrRead) != nullptr;
    const BitmapFileHeader fileHeader = ParseFileHeader(raw);

    s.Result = AllocPackedDib(kInfoHeaderBytes, false);
    if (!s.Result)
        return FinishLoad(kErrNoMemory) != nullptr;
    if (s.Stream->Read(s.Result.get(), kInfoHeaderBytes) != kInfoHeaderBytes)
        return FinishLoad(kErrRead) != nullptr;
    if (!IsWindowsBitmap(fileHeader, *s.Result))
        return FinishLoad(kErrNotBitmap) != nullptr;

    const std::int64_t tableBytes = ColourTableBytes(*s.Result);
    const std::int64_t imageSize = s.Result->biSizeImage != 0
                                       ? std::int64_t{s.Result->biSizeImage}
                                       : std::int64_t{fileHeader.bfSize} - fileHeader.bfOffBits;
    if (imageSize <= 0)
        return FinishLoad(kErrRead) != nullptr;
    const std::int64_t blockBytes = kInfoHeaderBytes + tableBytes + imageSize;
    if (!FitsBlock(blockBytes))
        return FinishLoad(kErrNoMemory) != nullptr;
    // A table or bits that the file cannot hold would come short when read: refuse
    // them before a header-sized promise turns into a large allocation.
    if (kFileHeaderBytes + kInfoHeaderBytes + tableBytes > fileSize ||
        std::int64_t{fileHeader.bfOffBits} + imageSize > fileSize)
        return FinishLoad(kErrRead) != nullptr;

    if (!ResizePackedDib(s.Result, static_cast<std::size_t>(blockBytes)))
        return FinishLoad(kErrNoMemory) != nullptr;
    auto *block = reinterpret_cast<std::uint8_t *>(s.Result.get());
    const auto table = static_cast<std::size_t>(tableBytes);
    if (table > 0 && s.Stream->Read(block + kInfoHeaderBytes, table) != table)
        return FinishLoad(kErrRead) != nullptr;
    const auto bits = static_cast<std::size_t>(imageSize);
    if (!s.Stream->Seek(fileHeader.bfOffBits) || s.Stream->Read(block + kInfoHeaderBytes + table, bits) != bits)
        return FinishLoad(kErrRead) != nullptr;
    FinishLoad(kErrNone);
    return true;
}

} // namespace kelbo
