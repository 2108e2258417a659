#pragma once
// The 14-byte file header that puts a block (info header, colour table, bits) into a .bmp
// file: read by the BMP reader, written by `kelbo-image bmp` and by the screen side.

#include "imaging/imagekit.h"

#include <array>
#include <cstdint>

namespace kelbo {

constexpr std::int32_t kFileHeaderBytes = 14;
constexpr std::uint16_t kBitmapSignature = 0x4D42; // "BM"

struct BitmapFileHeader {
    std::uint16_t bfType;
    std::uint32_t bfSize;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;
};

// The fields of the first kFileHeaderBytes bytes of a file.
BitmapFileHeader ParseFileHeader(const std::uint8_t *Bytes);

// The file header in front of Image in a .bmp file: the whole file's size and where its
// bits start (after the info header, the table and any bit-field masks).
std::array<std::uint8_t, kFileHeaderBytes> FileHeaderFor(PackedDib Image);

} // namespace kelbo
