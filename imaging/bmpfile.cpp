#include "imaging/bmpfile.h"

#include "imaging/loader.h"

namespace kelbo {

namespace {

std::uint32_t LeField(const std::uint8_t *Bytes, int Count)
{
    std::uint32_t value = 0;
    for (int i = Count - 1; i >= 0; --i)
        value = (value << 8) | Bytes[i];
    return value;
}

void PutLeField(std::uint8_t *To, std::uint32_t Value, int Count)
{
    for (int i = 0; i < Count; ++i)
        To[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

} // namespace

BitmapFileHeader ParseFileHeader(const std::uint8_t *Bytes)
{
    return {static_cast<std::uint16_t>(LeField(Bytes, 2)), LeField(Bytes + 2, 4),
            static_cast<std::uint16_t>(LeField(Bytes + 6, 2)), static_cast<std::uint16_t>(LeField(Bytes + 8, 2)),
            LeField(Bytes + 10, 4)};
}

std::array<std::uint8_t, kFileHeaderBytes> FileHeaderFor(PackedDib Image)
{
    std::array<std::uint8_t, kFileHeaderBytes> bytes{};
    PutLeField(bytes.data(), kBitmapSignature, 2);
    PutLeField(bytes.data() + 2, static_cast<std::uint32_t>(kFileHeaderBytes + PackedDibSize(Image)), 4);
    // Both reserved fields stay zero.
    PutLeField(bytes.data() + 10, static_cast<std::uint32_t>(kFileHeaderBytes + HeaderBitsOffset(*Image)), 4);
    return bytes;
}

} // namespace kelbo
