// The JPEG writer: a 24-bit PackedDib through libjpeg-turbo into a file, at the quality
// the thread set.

#include "imaging/jpeg_library.h"

#include <algorithm>
#include <array>
#include <new>

namespace kelbo {

namespace {

using namespace jpeg_library;

// Each thread's own, like the loader state: a thread sets the quality for its own saves.
constinit thread_local int g_JpegQuality = 0;

// The picture as the writer reads it from a PackedDib.
struct WriterRows {
    std::uint8_t *Bits; // the first row in memory
    JDIMENSION Width;
    JDIMENSION Height;
    bool BottomUp;
};

// Where row Y of the picture (0 at the top) lies in the block.
std::uint8_t *WriterRow(const WriterRows &Rows, JDIMENSION Y, std::size_t Stride)
{
    const JDIMENSION fromFirst = Rows.BottomUp ? Rows.Height - 1 - Y : Y;
    return Rows.Bits + std::size_t{fromFirst} * Stride;
}

bool RefuseEncode(jpeg_compress_struct &Info, std::uint16_t Code)
{
    jpeg_destroy_compress(&Info);
    FinishLoad(Code);
    return false;
}

bool OpenOutputNoThrow()
{
    try {
        return OpenOutput();
    } catch (const std::bad_alloc &) {
        SetImageError(kErrNoMemory);
        return false;
    }
}

// From the creation of the compressor to its destruction. The setjmp here is the
// way back from every fatal library error; whatever was written stays on disk.
bool EncodeWithLibrary(jpeg_compress_struct &Info, JpegErrorManager &Errors, const WriterRows &Rows)
{
    SetUpErrorManager(Errors);
    Info.err = &Errors.pub;
    if (setjmp(Errors.setjmp_buffer)) {
        const std::uint16_t code = ErrorCodeAfterExit(Common(&Info));
        return RefuseEncode(Info, code);
    }
    jpeg_create_compress(&Info);
    if (!OpenOutputNoThrow())
        return RefuseEncode(Info, ImageError());
    InstallJpegStreamDest(&Info, Loader().Stream.get());

    Info.image_width = Rows.Width;
    Info.image_height = Rows.Height;
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR; // the PackedDib's own order: no swapping
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, g_JpegQuality, TRUE);
    jpeg_start_compress(&Info, TRUE);

    // jpeg_start_compress has refused empty and oversized pictures, so the rows below
    // lie within the block. The library reads them where they lie and never writes them.
    const auto stride = static_cast<std::size_t>(Loader().Stride);
    std::array<JSAMPROW, kRowsPerCall> rows{};
    while (Info.next_scanline < Info.image_height) {
        const JDIMENSION count = std::min(kRowsPerCall, Info.image_height - Info.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = WriterRow(Rows, Info.next_scanline + i, stride);
        if (jpeg_write_scanlines(&Info, rows.data(), count) != count)
            break; // cannot happen without suspension; jpeg_finish_compress then objects
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // Full disks and network file systems may report a failed write only at close: a
    // file that did not close cleanly is no success.
    const bool closed = Loader().Stream->Close();
    FinishLoad(closed ? kErrNone : kErrOpenWrite);
    return closed;
}

// The row geometry of a true-colour image; false when the block is shorter than its
// header says.
bool DescribeWriterRows(PackedDib Image, WriterRows &Rows)
{
    LoaderState &s = Loader();
    const std::int32_t width = Image->biWidth;
    const std::int32_t height = Image->biHeight;
    Rows.Bits = reinterpret_cast<std::uint8_t *>(Image) + kInfoHeaderBytes;
    // A negative height marks top-down rows; an empty or negative width reaches the
    // library as it is and is refused there.
    Rows.BottomUp = height >= 0;
    Rows.Width = static_cast<JDIMENSION>(width);
    Rows.Height = height >= 0 ? static_cast<JDIMENSION>(height) : 0U - static_cast<JDIMENSION>(height);
    s.BitsOffset = kInfoHeaderBytes;
    if (width <= 0 || height == 0 || Rows.Height > static_cast<JDIMENSION>(kMaxBlockBytes))
        return true;
    s.ImageSize = ImageBytes(width, static_cast<std::int32_t>(Rows.Height), s.BitCount);
    s.Stride = static_cast<std::int32_t>(RowBytes(width, s.BitCount));
    return s.ImageSize >= 0 &&
           std::int64_t{s.BitsOffset} + s.ImageSize <= static_cast<std::int64_t>(PackedDibSize(Image));
}

} // namespace

void SetJpegQuality(int Quality)
{
    g_JpegQuality = Quality;
}

bool SaveImageAsJpeg(PackedDib Image, const char *FileName)
{
    try {
        ResetLoader(FileName, kLoadFromFile);
    } catch (const std::bad_alloc &) {
        FinishLoad(kErrNoMemory);
        return false;
    }
    LoaderState &s = Loader();
    // Only 24-bit rows can be handed over as they are; palette images and the 15-,
    // 16- and 32-bit forms, whose rows the kit cannot size, are refused alike.
    s.BitCount = Image ? Image->biBitCount : 0;
    if (s.BitCount != kTrueColourBits) {
        FinishLoad(kErrTrueColourOnly);
        return false;
    }
    WriterRows rows{};
    if (!DescribeWriterRows(Image, rows)) {
        FinishLoad(kErrBadFormat);
        return false;
    }
    JpegErrorManager errors{};
    jpeg_compress_struct info{};
    return EncodeWithLibrary(info, errors, rows);
}

} // namespace kelbo
