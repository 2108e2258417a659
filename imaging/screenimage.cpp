// A PackedDib shown as the window system shows a device-independent bitmap. Qt's BMP
// reader understands every form the readers produce (depths, run-length bits, top-down
// rows) once the 14-byte file header is put in front of the block.

#include "imaging/screenimage.h"

#include "imaging/bmpfile.h"
#include "imaging/kitmemory.h"
#include "imaging/loader.h"

#include <QByteArray>
#include <QImageReader>
#include <QList>

#include <cstring>
#include <mutex>

namespace kelbo {

namespace {

constexpr int kKitLimitMiB = static_cast<int>((kMaxBlockBytes + 1) >> 20);

// Raises Qt's image allocation limit to the kit's for as long as it lives. The limit is
// one for the whole program and pictures are made ready on other threads too: one
// raise at a time, so that none puts back what another raised.
class AllocationLimitRaised {
public:
    AllocationLimitRaised() : hold_(Raising()), before_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(kKitLimitMiB);
    }
    ~AllocationLimitRaised() { QImageReader::setAllocationLimit(before_); }
    AllocationLimitRaised(const AllocationLimitRaised &) = delete;
    AllocationLimitRaised &operator=(const AllocationLimitRaised &) = delete;

private:
    static std::mutex &Raising()
    {
        static std::mutex raising;
        return raising;
    }

    std::lock_guard<std::mutex> hold_;
    int before_;
};

// A 24-bit block without compression as the screen's 32-bit pixels, top row first, in
// one pass over its rows: the form Qt's BMP reader would give, without the copy of the
// block and the reading over again that going through it costs.
QImage TrueColourImage(PackedDib Image, std::size_t BitsOffset)
{
    const BitmapInfoHeader &header = *Image;
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // As fresh as the kit's own block, and as large: backed the same way.
    kitmemory::AdviseLargePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
    const std::size_t stride = static_cast<std::size_t>(RowBytes(width, 24));
    const auto *bits = reinterpret_cast<const std::uint8_t *>(Image) + BitsOffset;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *from = bits + stride * static_cast<std::size_t>(header.biHeight < 0 ? y : height - 1 - y);
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, from += 3)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    return image;
}

} // namespace

QImage PackedDibToImage(PackedDib Image)
{
    if (!Image)
        return {};
    BitmapInfoHeader header = *Image;
    if (!CanShowOnScreen(header))
        return {};
    const std::size_t blockBytes = PackedDibSize(Image);
    // The bits follow the fixed 40-byte header, the table that planes and depth call for
    // and, in a bit-field block, the three colour masks.
    const std::size_t bitsOffset = static_cast<std::size_t>(HeaderBitsOffset(header));
    if (bitsOffset > blockBytes)
        return {};
    // Uncompressed rows must all be there: the screen would read past the block.
    if (header.biCompression == kBiRgb || header.biCompression == kBiBitfields) {
        const std::int64_t stride = (std::int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
        const std::int64_t rows = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
        // Compared by division: the largest widths and heights a header can give make a
        // product beyond 64 bits.
        if (rows > static_cast<std::int64_t>(blockBytes - bitsOffset) / stride)
            return {};
    }
    if (header.biBitCount == 24 && header.biCompression == kBiRgb)
        return TrueColourImage(Image, bitsOffset);
    // A table shorter than biClrUsed says would make the bits start elsewhere; such a
    // count means the whole table.
    if (header.biClrUsed > static_cast<std::uint32_t>(ColourCount(header)))
        header.biClrUsed = 0;

    QByteArray file(static_cast<qsizetype>(kFileHeaderBytes + blockBytes), Qt::Uninitialized);
    char *p = file.data();
    const auto fileHeader = FileHeaderFor(Image);
    std::memcpy(p, fileHeader.data(), fileHeader.size());
    std::memcpy(p + kFileHeaderBytes, Image, blockBytes);
    std::memcpy(p + kFileHeaderBytes, &header, sizeof header);

    QImage image;
    {
        // Qt refuses images beyond its own allocation limit (128 MiB by default); the
        // kit's blocks have passed the kit's 31-bit limit, which holds for them here.
        const AllocationLimitRaised limit;
        if (!image.loadFromData(file, "BMP"))
            return {};
    }
    // A pixel may index beyond the colours in use: give it black, as the screen does,
    // rather than no colour at all.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        QList<QRgb> colours = image.colorTable();
        const qsizetype full = qsizetype{1} << image.depth();
        if (colours.size() < full) {
            colours.resize(full, qRgb(0, 0, 0));
            image.setColorTable(colours);
        }
    }
    return image;
}

QPixmap ImageToBitmap(PackedDib Image)
{
    QImage image = PackedDibToImage(Image);
    if (image.isNull())
        return {};
    // Handed over, so that the screen's form can take the pixels without a copy.
    return QPixmap::fromImage(std::move(image));
}

} // namespace kelbo
