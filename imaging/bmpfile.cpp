/*
 * Reads and writes the 14-byte little-endian BMP file header. ParseFileHeader takes its fields at
 * byte offsets 0, 2, 6, 8 and 10.
 */
#include "imaging/bmpfile.h"

#include "imaging/loader.h"

namespace kelbo {

namespace {

void PutLeField(std::uint8_t *To, std::uint32_t Value, int Count)
{
    for (int i = 0; i < Count; ++i)
        To[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

} // namespace

BitmapFileHeader ParseFileHeader(const std::uint8_t *Bytes)
{
    return {LittleEndian<std::uint16_t>(Bytes), LittleEndian<std::uint32_t>(Bytes + 2),
            LittleEndian<std::uint16_t>(Bytes + 6), LittleEndian<std::uint16_t>(Bytes + 8),
            LittleEndian<std::uint32_t>(Bytes + 10)};
}

std::array<std::uint8_t, kFileHeaderBytes> FileHeaderFor(PackedDib Image)
{
    std::array<std::uint8_t, kFileHeaderBytes> bytes{};
    PutLeField(bytes.data(), kBitmapSignature, 2);
    // The file's size counts this header: a block of 1000 bytes gives 1014.
    PutLeField(bytes.data() + 2, static_cast<std::uint32_t>(kFileHeaderBytes + PackedDibSize(Image)), 4);
    // Both reserved fields stay zero.
    PutLeField(bytes.data() + 10, static_cast<std::uint32_t>(kFileHeaderBytes + HeaderBitsOffset(*Image)), 4);
    return bytes;
}

} // namespace kelbo
