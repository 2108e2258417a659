// A PackedDib shown as the window system shows a device-independent bitmap. Qt's BMP
// reader understands every form the readers produce (depths, run-length bits, top-down
// rows) once the 14-byte file header is put in front of the block.

#include "imaging/screenimage.h"

#include "imaging/bmpfile.h"
#include "imaging/loader.h"

#include <QByteArray>
#include <QImageReader>
#include <QList>

#include <cstring>

namespace kelbo {

namespace {

constexpr int kKitLimitMiB = static_cast<int>((kMaxBlockBytes + 1) >> 20);

// Raises Qt's image allocation limit to the kit's for as long as it lives.
class AllocationLimitRaised {
public:
    AllocationLimitRaised() : before_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(kKitLimitMiB);
    }
    ~AllocationLimitRaised() { QImageReader::setAllocationLimit(before_); }
    AllocationLimitRaised(const AllocationLimitRaised &) = delete;
    AllocationLimitRaised &operator=(const AllocationLimitRaised &) = delete;

private:
    int before_;
};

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
    const QImage image = PackedDibToImage(Image);
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image);
}

} // namespace kelbo
