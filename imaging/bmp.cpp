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

std::uint16_t BmpLoad()
{
    LoaderState &s = Loader();
    // The open file is read whatever the InMemory flag says.
    s.Stream = OpenFileStream(s.FileName, StreamMode::Read);
    if (!s.Stream)
        return kErrOpenRead; // cannot be opened
    s.StreamOpen = true;
    const std::int64_t fileSize = s.Stream->Size();

    std::uint8_t raw[kFileHeaderBytes];
    if (s.Stream->Read(raw, kFileHeaderBytes) != kFileHeaderBytes)
        return kErrRead; // no whole file header
    const BitmapFileHeader fileHeader = ParseFileHeader(raw);

    BitmapInfoHeader header{};
    if (s.Stream->Read(&header, kInfoHeaderBytes) != kInfoHeaderBytes)
        return kErrRead; // no whole info header
    // Every check comes before anything is allocated.
    if (!IsWindowsBitmap(fileHeader, header))
        return kErrNotBitmap; // no "BM" signature, or another header than the 40-byte one
    if (!CanShowOnScreen(header))
        return kErrNotBitmap; // a depth or compression the screen cannot show
    if (!WithinPixelLimit(header.biWidth, header.biHeight))
        return kErrNoMemory; // a picture beyond the pixel limit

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
        return kErrRead; // no bits at all
    const std::int64_t bitsOffset = kInfoHeaderBytes + tableBytes + maskBytes;
    const std::int64_t blockBytes = bitsOffset + imageSize;
    if (!FitsBlock(blockBytes))
        return kErrNoMemory; // a block beyond 31 bits
    // A table or bits that the file cannot hold would come short when read: refuse
    // them before a header-sized promise turns into a large allocation.
    if (afterHeaders + fileTableBytes + maskBytes > fileSize ||
        std::int64_t{fileHeader.bfOffBits} + imageSize > fileSize)
        return kErrRead; // more promised than the file holds

    // Uncleared: the file fills all of it but the entries a short table leaves out.
    s.Result = AllocPackedDib(static_cast<std::size_t>(blockBytes), false);
    if (!s.Result)
        return kErrNoMemory; // no memory for the image
    *s.Result = header;
    auto *block = reinterpret_cast<std::uint8_t *>(s.Result.get());
    // The stream stands right after the info header, at the table or the masks.
    const auto extra = static_cast<std::size_t>(fileTableBytes + maskBytes);
    if (extra > 0 && s.Stream->Read(block + kInfoHeaderBytes, extra) != extra)
        return kErrRead; // the table or the masks come short
    std::memset(block + kInfoHeaderBytes + extra, 0, static_cast<std::size_t>(bitsOffset - kInfoHeaderBytes) - extra);
    const auto bits = static_cast<std::size_t>(imageSize);
    if (!s.Stream->Seek(fileHeader.bfOffBits) || s.Stream->Read(block + bitsOffset, bits) != bits)
        return kErrRead; // the bits come short
    return kErrNone;
}

} // namespace kelbo
