// BMP reader: the file's info header, colour table and bits copied into one block as
// they stand; compression, depth and row order stay the file's and the screen side
// decodes them.

#include "imaging/bmpfile.h"
#include "imaging/loader.h"

#include <cstring>

namespace kelbo {

namespace {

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

    BitmapInfoHeader header{};
    if (s.Stream->Read(&header, kInfoHeaderBytes) != kInfoHeaderBytes)
        return FinishLoad(kErrRead) != nullptr;
    // Every check comes before anything is allocated.
    if (!IsWindowsBitmap(fileHeader, header) || !CanShowOnScreen(header))
        return FinishLoad(kErrNotBitmap) != nullptr;
    if (!WithinPixelLimit(header.biWidth, header.biHeight))
        return FinishLoad(kErrNoMemory) != nullptr;

    // Bit-field masks follow the info header when the bits leave room for them; a file
    // without them has the standard layout, which plain RGB names.
    const std::int64_t afterHeaders = kFileHeaderBytes + kInfoHeaderBytes;
    if (header.biCompression == kBiBitfields && fileHeader.bfOffBits < afterHeaders + kBitfieldMaskBytes)
        header.biCompression = kBiRgb;
    const std::int64_t maskBytes = HeaderBitsOffset(header) - kInfoHeaderBytes - ColourTableBytes(header);

    // The block always has the whole table the depth calls for, where the screen looks
    // for the bits; a file may give fewer entries (biClrUsed), and the rest stay black.
    const std::int64_t tableBytes = ColourTableBytes(header);
    const bool shortTable = header.biClrUsed > 0 && header.biClrUsed < static_cast<std::uint32_t>(ColourCount(header));
    const std::int64_t fileTableBytes = shortTable ? 4 * std::int64_t{header.biClrUsed} : tableBytes;
    const std::int64_t imageSize = header.biSizeImage != 0
                                       ? std::int64_t{header.biSizeImage}
                                       : std::int64_t{fileHeader.bfSize} - fileHeader.bfOffBits;
    if (imageSize <= 0)
        return FinishLoad(kErrRead) != nullptr;
    const std::int64_t bitsOffset = kInfoHeaderBytes + tableBytes + maskBytes;
    const std::int64_t blockBytes = bitsOffset + imageSize;
    if (!FitsBlock(blockBytes))
        return FinishLoad(kErrNoMemory) != nullptr;
    // A table or bits that the file cannot hold would come short when read: refuse
    // them before a header-sized promise turns into a large allocation.
    if (afterHeaders + fileTableBytes + maskBytes > fileSize ||
        std::int64_t{fileHeader.bfOffBits} + imageSize > fileSize)
        return FinishLoad(kErrRead) != nullptr;

    s.Result = AllocPackedDib(static_cast<std::size_t>(blockBytes), true);
    if (!s.Result)
        return FinishLoad(kErrNoMemory) != nullptr;
    *s.Result = header;
    auto *block = reinterpret_cast<std::uint8_t *>(s.Result.get());
    // The stream stands right after the info header, at the table or the masks.
    const auto extra = static_cast<std::size_t>(fileTableBytes + maskBytes);
    if (extra > 0 && s.Stream->Read(block + kInfoHeaderBytes, extra) != extra)
        return FinishLoad(kErrRead) != nullptr;
    const auto bits = static_cast<std::size_t>(imageSize);
    if (!s.Stream->Seek(fileHeader.bfOffBits) || s.Stream->Read(block + bitsOffset, bits) != bits)
        return FinishLoad(kErrRead) != nullptr;
    FinishLoad(kErrNone);
    return true;
}

} // namespace kelbo
