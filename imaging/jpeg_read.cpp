// The JPEG reader: a file through libjpeg-turbo into a PackedDib, in true colour, as
// grey levels or through the library's colour cube, with whatever a cut-off file still
// gives.

#include "imaging/jpeg_library.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelbo {

constinit thread_local bool Jpeg256Colours = false;

namespace {

using namespace jpeg_library;

enum class JpegForm {
    TrueColour, // 24 bits, blue, green, red straight from the library
    Cmyk,       // 24 bits, converted here from the library's four bytes per pixel
    Grey,       // 8 bits, 256 grey levels
    ColourCube, // 8 bits, the library's 252-colour cube
};

// The library's own working memory is held to the budget of the largest picture the
// kit takes in true colour; past it the library ends the load with its own error.
constexpr long kJpegLibraryMemory = static_cast<long>(kMaxPixels * 3);
// Real progressive files have about ten scans; thousands of tiny ones only cost time.
constexpr int kMaxJpegScans = 100;

constexpr std::uint16_t kPaletteBits = 8;
constexpr int kPaletteColours = 256;
constexpr int kCmykComponents = 4;
constexpr int kMaxSample = 255;

// The form for a file whose header has been read, or nothing for one the kit refuses.
bool ChooseForm(const jpeg_decompress_struct &Info, JpegForm &Form)
{
    switch (Info.num_components) {
    case 1:
        Form = JpegForm::Grey;
        return true;
    case 3:
        Form = Jpeg256Colours ? JpegForm::ColourCube : JpegForm::TrueColour;
        return true;
    case kCmykComponents:
        Form = JpegForm::Cmyk;
        return true;
    default:
        // Two components or more than four carry no colour meaning we could show.
        return false;
    }
}

void SetOutputParameters(jpeg_decompress_struct &Info, JpegForm Form)
{
    Info.scale_num = 1;
    Info.scale_denom = 1;
    Info.dct_method = JDCT_ISLOW;
    Info.dither_mode = JDITHER_NONE;
    Info.two_pass_quantize = FALSE;
    switch (Form) {
    case JpegForm::TrueColour:
        Info.out_color_space = JCS_EXT_BGR; // the PackedDib's own order: no swapping
        Info.quantize_colors = FALSE;
        break;
    case JpegForm::Cmyk:
        Info.out_color_space = JCS_CMYK; // YCCK files are turned into CMYK by the library
        Info.quantize_colors = FALSE;
        break;
    case JpegForm::Grey:
        // The samples themselves are the indices into the identity grey table; the
        // quantiser would map level k to k - 1.
        Info.out_color_space = JCS_GRAYSCALE;
        Info.quantize_colors = FALSE;
        break;
    case JpegForm::ColourCube:
        Info.out_color_space = JCS_EXT_BGR;
        Info.quantize_colors = TRUE;
        Info.desired_number_of_colors = kPaletteColours;
        break;
    }
}

// The grey levels in order, or the quantiser's colour map, whose rows follow the output
// colour space: blue, green, red.
void FillPalette(const jpeg_decompress_struct &Info, JpegForm Form)
{
    if (Form == JpegForm::Grey) {
        for (int i = 0; i < kPaletteColours; ++i) {
            const auto level = static_cast<std::uint8_t>(i);
            Loader().Palette[i] = {level, level, level};
        }
        return;
    }
    const int count = std::clamp(Info.actual_number_of_colors, 0, kPaletteColours);
    for (int i = 0; i < count; ++i)
        Loader().Palette[i] = {Info.colormap[2][i], Info.colormap[1][i], Info.colormap[0][i]};
}

// Called by the library as it works through the file; ends a file of more scans than
// any real one has.
void CountScans(j_common_ptr Object) noexcept
{
    if (reinterpret_cast<j_decompress_ptr>(Object)->input_scan_number > kMaxJpegScans)
        FailWithKitCode(Object, kErrUnsupported);
}

// True once the file has run dry in its first scan, which alone covers every row: the
// rest of the picture's blocks can only be empty.
bool DataEndedInFirstScan(const jpeg_decompress_struct &Info)
{
    const JpegDataEnd end = DataEndOf(Info);
    return end.Ended && end.Scan <= 1;
}

// Takes the scans of a file of several into the library's store of coefficients, to
// the end of the file, or until its data run out in the first scan: the rows after that
// are read then only as far as the output asks for them, so the store's rows beyond
// are never touched and a header declaring a huge picture costs only its data.
void AbsorbScans(jpeg_decompress_struct &Info)
{
    for (;;) {
        // The library calls the monitor only when it absorbs the file by itself.
        Info.progress->progress_monitor(Common(&Info));
        const int status = jpeg_consume_input(&Info);
        if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED || DataEndedInFirstScan(Info))
            return;
    }
}

// The first output row after which no row got data of the file, or the picture's
// height when the data did not end early. When the source ran dry, the decoder still
// held up to 64 bits of real data, at least one bit a block in Huffman coding, so up to
// 64 blocks more; and it reads a row of blocks ahead for smooth upsampling. Rows after
// those stay as the cleared block has them. Arithmetic coding can pack far more blocks
// into those bits, so such files are decoded to their end.
JDIMENSION RowsWithData(const jpeg_decompress_struct &Info)
{
    constexpr std::uint64_t kBlocksStillBuffered = 64;
    // In a file of several scans the first covers every row; a later one that ends
    // early still leaves data everywhere.
    if (!DataEndedInFirstScan(Info) || Info.arith_code)
        return Info.output_height;
    const std::uint64_t mcuWidth = static_cast<std::uint64_t>(Info.max_h_samp_factor) * DCTSIZE;
    const std::uint64_t blocksPerImcuRow = std::max<std::uint64_t>(1, (Info.image_width + mcuWidth - 1) / mcuWidth);
    const std::uint64_t imcuRowsAhead = (kBlocksStillBuffered + blocksPerImcuRow - 1) / blocksPerImcuRow + 2;
    const std::uint64_t rowsPerImcu = static_cast<std::uint64_t>(Info.max_v_samp_factor) * DCTSIZE;
    const std::uint64_t rows = (std::uint64_t{DataEndOf(Info).ImcuRow} + imcuRowsAhead) * rowsPerImcu;
    return static_cast<JDIMENSION>(std::min<std::uint64_t>(rows, Info.output_height));
}

// Four bytes per pixel in the inverted form Adobe's programs write (255 is no ink) to
// blue, green, red.
void CmykRowToBgr(const JSAMPLE *From, std::uint8_t *To, JDIMENSION Width)
{
    for (JDIMENSION x = 0; x < Width; ++x, From += kCmykComponents, To += 3) {
        const unsigned k = From[3];
        To[0] = static_cast<std::uint8_t>((From[2] * k + kMaxSample / 2) / kMaxSample);
        To[1] = static_cast<std::uint8_t>((From[1] * k + kMaxSample / 2) / kMaxSample);
        To[2] = static_cast<std::uint8_t>((From[0] * k + kMaxSample / 2) / kMaxSample);
    }
}

std::uint16_t RefuseDecode(jpeg_decompress_struct &Info, std::uint16_t Code)
{
    jpeg_destroy_decompress(&Info);
    return Code;
}

// The row of Result that takes output row Y: the library delivers the top row first,
// the PackedDib keeps it last.
std::uint8_t *OutputRow(JDIMENSION Y)
{
    return ResultRow(Loader().Result->biHeight - 1 - static_cast<std::int32_t>(Y));
}

// Zero where the library wrote nothing, as in a cleared block: the padding after the
// PixelBytes of every row it delivered, and the rows after the last of them (the bottom
// of the picture, the first rows in memory).
void ClearUnwritten(std::size_t PixelBytes, JDIMENSION RowsWritten)
{
    const LoaderState &s = Loader();
    const std::int32_t height = s.Result->biHeight;
    const auto unwritten = height - static_cast<std::int32_t>(RowsWritten);
    const auto stride = static_cast<std::size_t>(s.Stride);
    if (PixelBytes < stride)
        for (std::int32_t row = unwritten; row < height; ++row)
            std::memset(ResultRow(row) + PixelBytes, 0, stride - PixelBytes);
    ClearRows(0, unwritten);
}

// From the creation of the decompressor to its destruction; the outcome code. The
// setjmp here is the way back from every fatal library error.
std::uint16_t DecodeWithLibrary(jpeg_decompress_struct &Info, JpegErrorManager &Errors, jpeg_progress_mgr &Progress)
{
    SetUpErrorManager(Errors);
    Info.err = &Errors.pub;
    if (setjmp(Errors.setjmp_buffer)) {
        const std::uint16_t code = ErrorCodeAfterExit(Common(&Info));
        return RefuseDecode(Info, code);
    }
    jpeg_create_decompress(&Info);
    Info.mem->max_memory_to_use = kJpegLibraryMemory;
    Progress.progress_monitor = CountScans;
    Info.progress = &Progress;
    InstallJpegStreamSource(&Info, Loader().Stream.get());
    jpeg_read_header(&Info, TRUE);
    if (!WithinPixelLimit(Info.image_width, Info.image_height))
        return RefuseDecode(Info, kErrNoMemory);

    JpegForm form = JpegForm::TrueColour;
    if (!ChooseForm(Info, form))
        return RefuseDecode(Info, kErrUnsupported);
    SetOutputParameters(Info, form);
    jpeg_calc_output_dimensions(&Info);

    LoaderState &s = Loader();
    const bool palette = form == JpegForm::Grey || form == JpegForm::ColourCube;
    const JDIMENSION width = Info.output_width;
    const JDIMENSION height = Info.output_height;
    s.BitCount = palette ? kPaletteBits : kTrueColourBits;
    s.BitsOffset = kInfoHeaderBytes + 4 * (palette ? kPaletteColours : 0);
    s.ImageSize = ImageBytes(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), s.BitCount);
    if (s.ImageSize < 0)
        return RefuseDecode(Info, kErrNoMemory);
    s.Stride = static_cast<std::int32_t>(RowBytes(width, s.BitCount));

    // A file of several scans is absorbed here rather than by jpeg_start_decompress,
    // which would take every row of every scan even after the data ran out. The one-pass
    // quantiser needs nothing more: jpeg_start_decompress enables it as the parameters
    // select it, and jpeg_start_output makes its colour map.
    const bool severalScans = jpeg_has_multiple_scans(&Info);
    Info.buffered_image = severalScans ? TRUE : FALSE;
    jpeg_start_decompress(&Info);
    if (severalScans) {
        AbsorbScans(Info);
        jpeg_start_output(&Info, Info.input_scan_number);
    }
    if (palette)
        FillPalette(Info, form);

    s.Result = NewPackedDib(s.Palette.data(), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                            s.ImageSize, s.BitsOffset, s.BitCount, BitsFill::WrittenByReader);
    if (!s.Result)
        return RefuseDecode(Info, kErrNoMemory);

    // The library writes output_width times the output components into a row: straight
    // into the picture's rows, except for CMYK, whose four bytes a pixel are converted
    // from a row of its own.
    JSAMPARRAY cmykRow = form == JpegForm::Cmyk
                             ? Info.mem->alloc_sarray(Common(&Info), JPOOL_IMAGE, width * kCmykComponents, 1)
                             : nullptr;
    std::array<JSAMPROW, kRowsPerCall> rows{};
    for (JDIMENSION limit = RowsWithData(Info); Info.output_scanline < limit; limit = RowsWithData(Info)) {
        const JDIMENSION first = Info.output_scanline;
        JDIMENSION count = 0;
        if (cmykRow) {
            count = jpeg_read_scanlines(&Info, cmykRow, 1);
            if (count == 1)
                CmykRowToBgr(cmykRow[0], OutputRow(first), width);
        } else {
            // Never a row past the last with data: the library would fill it.
            const JDIMENSION wanted = std::min(kRowsPerCall, limit - first);
            for (JDIMENSION i = 0; i < wanted; ++i)
                rows[i] = OutputRow(first + i);
            count = jpeg_read_scanlines(&Info, rows.data(), wanted);
        }
        if (count == 0)
            break; // cannot happen without suspension; jpeg_finish_decompress then objects
    }
    ClearUnwritten(std::size_t{width} * (palette ? 1 : 3), Info.output_scanline);
    // A file whose data ended early is not taken to its end: the library would only
    // make rows of nothing.
    if (Info.output_scanline == height) {
        if (severalScans)
            jpeg_finish_output(&Info);
        jpeg_finish_decompress(&Info);
    }
    jpeg_destroy_decompress(&Info);
    return kErrNone;
}

} // namespace

std::uint16_t JpegLoad()
{
    if (!OpenInput())
        return ImageError(); // cannot be opened, or too large a file
    // Plain C objects: the longjmp back into DecodeWithLibrary leaves them intact.
    JpegErrorManager errors{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct info{};
    return DecodeWithLibrary(info, errors, progress);
}

} // namespace kelbo
