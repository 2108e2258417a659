// The JPEG reader and writer: libjpeg-turbo behind the kit's loader state.
//
// All contact with the library is in this file. The library is C: a fatal error must
// not unwind through its frames as a C++ exception, so JpegErrorExit leaves by longjmp
// to a setjmp made before the library object exists. The functions that hold that
// setjmp (DecodeWithLibrary, EncodeWithLibrary) and every callback the library calls
// keep only plain C values, so the jump skips no destructor; the library objects live
// in the caller's frame.

#include "imaging/jpeg_kit.h"
#include "imaging/loader.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace kelbo {

constinit thread_local bool Jpeg256Colours = false;

namespace {

// Each thread's own, like the loader state: a thread sets the quality for its own saves,
// and only the thread that installed a handler (the program's window thread) asks it.
constinit thread_local int g_JpegQuality = 0;
thread_local JpegWarningHandler g_WarningHandler;

// ---------------------------------------------------------------------------------
// Library message codes by name. Other libjpeg builds number their messages
// differently, so the codes are matched by the names of the library's own list.

struct NamedCode {
    std::string_view Name;
    std::uint16_t Code;
};

constexpr NamedCode kNamedCodes[] = {
    {"JERR_BAD_VIRTUAL_ACCESS", kErrNoMemory},
    {"JERR_OUT_OF_MEMORY", kErrNoMemory},
    {"JERR_VIRTUAL_BUG", kErrNoMemory},

    {"JERR_MISMATCHED_QUANT_TABLE", kErrBadFormat},

    // Structure the decoder cannot follow.
    {"JERR_BAD_COMPONENT_ID", kErrRead},
    {"JERR_BAD_LENGTH", kErrRead},
    {"JERR_BAD_MCU_SIZE", kErrRead},
    {"JERR_BAD_PRECISION", kErrRead},
    {"JERR_BAD_PROGRESSION", kErrRead},
    {"JERR_BAD_PROG_SCRIPT", kErrRead},
    {"JERR_BAD_SAMPLING", kErrRead},
    {"JERR_BAD_SCAN_SCRIPT", kErrRead},
    {"JERR_BAD_STATE", kErrRead},
    {"JERR_COMPONENT_COUNT", kErrRead},
    {"JERR_CONVERSION_NOTIMPL", kErrRead},
    {"JERR_DAC_INDEX", kErrRead},
    {"JERR_DAC_VALUE", kErrRead},
    {"JERR_DHT_COUNTS", kErrRead},
    {"JERR_DHT_INDEX", kErrRead},
    {"JERR_DQT_INDEX", kErrRead},
    {"JERR_EMPTY_IMAGE", kErrRead},
    {"JERR_EOI_EXPECTED", kErrRead},
    {"JERR_FILE_READ", kErrRead},
    {"JERR_HUFF_CLEN_OVERFLOW", kErrRead},
    {"JERR_HUFF_MISSING_CODE", kErrRead},
    {"JERR_INPUT_EMPTY", kErrRead},
    {"JERR_MISSING_DATA", kErrRead},
    {"JERR_MODE_CHANGE", kErrRead},
    {"JERR_QUANT_COMPONENTS", kErrRead},
    {"JERR_SOF_DUPLICATE", kErrRead},
    {"JERR_SOF_NO_SOS", kErrRead},
    {"JERR_SOF_UNSUPPORTED", kErrRead},
    {"JERR_SOI_DUPLICATE", kErrRead},
    {"JERR_SOS_NO_SOF", kErrRead},
    {"JERR_TOO_LITTLE_DATA", kErrRead},
    {"JERR_UNKNOWN_MARKER", kErrRead},

    {"JERR_FILE_WRITE", kErrWrite},

    // Files or requests this kit does not handle.
    {"JERR_ARITH_NOTIMPL", kErrUnsupported},
    {"JERR_CCIR601_NOTIMPL", kErrUnsupported},
    {"JERR_FRACT_SAMPLE_NOTIMPL", kErrUnsupported},
    {"JERR_IMAGE_TOO_BIG", kErrUnsupported},
    {"JERR_NOTIMPL", kErrUnsupported},
    {"JERR_NOT_COMPILED", kErrUnsupported},
    {"JERR_NO_BACKING_STORE", kErrUnsupported},
    {"JERR_NO_HUFF_TABLE", kErrUnsupported},
    {"JERR_NO_IMAGE", kErrUnsupported},
    {"JERR_NO_QUANT_TABLE", kErrUnsupported},
    {"JERR_NO_SOI", kErrUnsupported},
    {"JERR_WIDTH_OVERFLOW", kErrUnsupported},

    {"JERR_INPUT_EOF", kErrPrematureEnd},
};

// The names of the library's messages in the order of their codes, from the library's
// own list.
constexpr std::string_view kLibraryMessageNames[] = {
#define JMESSAGE(code, string) #code,
#include <jerror.h>
};
static_assert(std::size(kLibraryMessageNames) == JMSG_LASTMSGCODE);

constexpr std::uint16_t ErrorForMessageName(std::string_view Name)
{
    // Trace and warning messages never end an operation by themselves; they reach
    // the code only when the user cancels at a warning.
    if (Name.starts_with("JTRC_") || Name.starts_with("JWRN_"))
        return kErrUserAbort;
    for (const NamedCode &n : kNamedCodes)
        if (n.Name == Name)
            return n.Code;
    return kErrLibrary;
}

constexpr auto kErrorByMessageCode = [] {
    std::array<std::uint16_t, std::size(kLibraryMessageNames)> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = ErrorForMessageName(kLibraryMessageNames[i]);
    return codes;
}();

static_assert(kErrorByMessageCode[JERR_NO_SOI] == kErrUnsupported);
static_assert(kErrorByMessageCode[JWRN_JPEG_EOF] == kErrUserAbort);
static_assert(kErrorByMessageCode[JMSG_NOMESSAGE] == kErrLibrary);

// ---------------------------------------------------------------------------------
// The error manager installed in every library object.

struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so the library's err pointer is also ours
    std::jmp_buf setjmp_buffer;
    // A failure the kit itself finds inside a library call (0: none): it outranks the
    // library's message code.
    std::uint16_t kit_code;
};

JpegErrorManager &ManagerOf(j_common_ptr Object)
{
    return *reinterpret_cast<JpegErrorManager *>(Object->err);
}

// Every fatal library error ends here; the message code stays in msg_code for the
// handler behind the setjmp.
[[noreturn]] void JpegErrorExit(j_common_ptr Object) noexcept
{
    std::longjmp(ManagerOf(Object).setjmp_buffer, 1);
}

// The library's rule, with the text bounded by the buffer the library promises.
void JpegFormatMessage(j_common_ptr Object, char *Buffer) noexcept
{
    const jpeg_error_mgr &err = *Object->err;
    const int code = err.msg_code;
    const char *text = nullptr;
    if (code > 0 && code <= err.last_jpeg_message)
        text = err.jpeg_message_table[code];
    else if (err.addon_message_table && code >= err.first_addon_message && code <= err.last_addon_message)
        text = err.addon_message_table[code - err.first_addon_message];
    if (!text) {
        // "Bogus message code %d" with the unknown number.
        std::snprintf(Buffer, JMSG_LENGTH_MAX, err.jpeg_message_table[0], code);
        return;
    }
    // A message with %s takes the string parameter; all others take the integers.
    if (std::strstr(text, "%s")) {
        std::snprintf(Buffer, JMSG_LENGTH_MAX, text, err.msg_parm.s);
        return;
    }
    const int *p = err.msg_parm.i;
    std::snprintf(Buffer, JMSG_LENGTH_MAX, text, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// Asks the program's handler about a warning; a handler that fails counts as Cancel.
JpegWarningAnswer AskAboutWarning(const char *Text) noexcept
{
    try {
        // A copy, so that a handler that installs another one while its box is open
        // does not destroy itself under its own call.
        const JpegWarningHandler handler = g_WarningHandler;
        return handler ? handler(Text) : JpegWarningAnswer::Ok;
    } catch (...) {
        return JpegWarningAnswer::Cancel;
    }
}

// The library passes only the first warning of an object here (trace_level 0).
void JpegOutputMessage(j_common_ptr Object) noexcept
{
    char text[JMSG_LENGTH_MAX];
    Object->err->format_message(Object, text);
    if (AskAboutWarning(text) == JpegWarningAnswer::Cancel) {
        SetImageError(JpegErrorCode(Object));
        Object->err->error_exit(Object);
    }
}

void SetUpErrorManager(JpegErrorManager &Manager)
{
    jpeg_std_error(&Manager.pub);
    Manager.pub.error_exit = JpegErrorExit;
    Manager.pub.output_message = JpegOutputMessage;
    Manager.pub.format_message = JpegFormatMessage;
    Manager.pub.trace_level = 0;
}

[[noreturn]] void FailWith(j_common_ptr Object, int MessageCode)
{
    Object->err->msg_code = MessageCode;
    Object->err->error_exit(Object);
    std::abort(); // error_exit never returns
}

// Ends the library call under way with one of the kit's own codes.
[[noreturn]] void FailWithKitCode(j_common_ptr Object, std::uint16_t Code)
{
    ManagerOf(Object).kit_code = Code;
    Object->err->error_exit(Object);
    std::abort(); // error_exit never returns
}

// The outcome of the library call that ended in error_exit.
std::uint16_t ErrorCodeAfterExit(j_common_ptr Object)
{
    const std::uint16_t kit = ManagerOf(Object).kit_code;
    return kit != kErrNone ? kit : JpegErrorCode(Object);
}

void WarnWith(j_common_ptr Object, int MessageCode)
{
    Object->err->msg_code = MessageCode;
    Object->err->emit_message(Object, -1);
}

template <typename LibraryObject>
j_common_ptr Common(LibraryObject *Object)
{
    return reinterpret_cast<j_common_ptr>(Object);
}

// ---------------------------------------------------------------------------------
// The source manager: feeds the decompressor from the loader's input stream.

// A JPEG file comes in and goes out in few large reads and writes.
constexpr std::size_t kJpegIoBufferSize = 65536;

struct JpegStreamSource {
    jpeg_source_mgr pub; // first, so the library's src pointer is also ours
    ByteStream *stream;
    JOCTET *buffer;
    boolean start_of_file;
    // Set once the file has ended before its end marker, with the scan and the row of
    // blocks (iMCU row) the decoder was reading then: no data reached the rows after it.
    boolean data_ended;
    int ended_in_scan;
    JDIMENSION ended_in_imcu_row;
};

JpegStreamSource &SourceOf(j_decompress_ptr Info)
{
    return *reinterpret_cast<JpegStreamSource *>(Info->src);
}

// Called by jpeg_read_header before the first byte is wanted.
void InitSource(j_decompress_ptr Info) noexcept
{
    JpegStreamSource &src = SourceOf(Info);
    src.start_of_file = TRUE;
    src.data_ended = FALSE;
}

// Called whenever the buffer is used up. A file that ends early gets an end-of-image
// marker and a warning, so that the picture decoded so far is still delivered.
boolean FillInputBuffer(j_decompress_ptr Info) noexcept
{
    JpegStreamSource &src = SourceOf(Info);
    std::size_t count = src.stream ? src.stream->Read(src.buffer, kJpegIoBufferSize) : 0;
    if (count == 0) {
        if (src.start_of_file)
            FailWith(Common(Info), JERR_INPUT_EMPTY);
        WarnWith(Common(Info), JWRN_JPEG_EOF);
        if (!src.data_ended) {
            src.data_ended = TRUE;
            Loader().InputEnded = -1; // as the other readers mark a short file
            src.ended_in_scan = Info->input_scan_number;
            src.ended_in_imcu_row = Info->input_iMCU_row;
        }
        src.buffer[0] = 0xFF;
        src.buffer[1] = JPEG_EOI;
        count = 2;
    }
    src.pub.next_input_byte = src.buffer;
    src.pub.bytes_in_buffer = count;
    src.start_of_file = FALSE;
    return TRUE;
}

// Called to pass over markers the decoder does not need.
void SkipInputData(j_decompress_ptr Info, long Count) noexcept
{
    if (Count <= 0)
        return;
    JpegStreamSource &src = SourceOf(Info);
    auto remaining = static_cast<std::size_t>(Count);
    while (remaining > src.pub.bytes_in_buffer) {
        remaining -= src.pub.bytes_in_buffer;
        FillInputBuffer(Info);
    }
    src.pub.next_input_byte += remaining;
    src.pub.bytes_in_buffer -= remaining;
}

// Called by jpeg_finish_decompress; the stream is closed by FinishLoad.
void TermSource(j_decompress_ptr) noexcept {}

// Installs the source on Stream: the record and its buffer on the first call for an
// object (from its permanent pool, so they go with the object), the methods and the
// stream on every call.
void InstallJpegStreamSource(j_decompress_ptr Info, ByteStream *Stream)
{
    if (!Info->src) {
        auto *src = static_cast<JpegStreamSource *>(
            Info->mem->alloc_small(Common(Info), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
        src->buffer = static_cast<JOCTET *>(
            Info->mem->alloc_small(Common(Info), JPOOL_PERMANENT, kJpegIoBufferSize * sizeof(JOCTET)));
        Info->src = &src->pub;
    }
    JpegStreamSource &src = SourceOf(Info);
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    src.stream = Stream;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    src.data_ended = FALSE;
}

// ---------------------------------------------------------------------------------
// The destination manager: takes the compressor's output to the loader's stream.

struct JpegStreamDest {
    jpeg_destination_mgr pub; // first, so the library's dest pointer is also ours
    ByteStream *stream;
    JOCTET *buffer;
};

JpegStreamDest &DestOf(j_compress_ptr Info)
{
    return *reinterpret_cast<JpegStreamDest *>(Info->dest);
}

// Called by jpeg_start_compress.
void InitDestination(j_compress_ptr Info) noexcept
{
    JpegStreamDest &dest = DestOf(Info);
    dest.buffer = static_cast<JOCTET *>(
        Info->mem->alloc_small(Common(Info), JPOOL_IMAGE, kJpegIoBufferSize * sizeof(JOCTET)));
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kJpegIoBufferSize;
}

// Called whenever the buffer is full.
boolean EmptyOutputBuffer(j_compress_ptr Info) noexcept
{
    JpegStreamDest &dest = DestOf(Info);
    if (dest.stream->Write(dest.buffer, kJpegIoBufferSize) != kJpegIoBufferSize)
        FailWith(Common(Info), JERR_FILE_WRITE);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kJpegIoBufferSize;
    return TRUE;
}

// Called by jpeg_finish_compress: the rest of the buffer goes out, and a write error
// the file layer still holds counts as well. The stream is closed by FinishLoad.
void TermDestination(j_compress_ptr Info) noexcept
{
    JpegStreamDest &dest = DestOf(Info);
    const std::size_t count = kJpegIoBufferSize - dest.pub.free_in_buffer;
    if (count > 0 && dest.stream->Write(dest.buffer, count) != count)
        FailWith(Common(Info), JERR_FILE_WRITE);
    if (!dest.stream->Flush())
        FailWith(Common(Info), JERR_FILE_WRITE);
}

void InstallJpegStreamDest(j_compress_ptr Info, ByteStream *Stream)
{
    if (!Info->dest) {
        Info->dest = static_cast<jpeg_destination_mgr *>(
            Info->mem->alloc_small(Common(Info), JPOOL_PERMANENT, sizeof(JpegStreamDest)));
    }
    JpegStreamDest &dest = DestOf(Info);
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.stream = Stream;
}

// ---------------------------------------------------------------------------------
// Rows handed to the library per call, in both directions: fewer calls, and the library
// takes or gives whole groups of rows at once.
constexpr JDIMENSION kRowsPerCall = 16;

// ---------------------------------------------------------------------------------
// The reader.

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

constexpr std::uint16_t kTrueColourBits = 24;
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
    const JpegStreamSource &src = *reinterpret_cast<const JpegStreamSource *>(Info.src);
    return src.data_ended && src.ended_in_scan <= 1;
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
    const JpegStreamSource &src = *reinterpret_cast<const JpegStreamSource *>(Info.src);
    const std::uint64_t mcuWidth = static_cast<std::uint64_t>(Info.max_h_samp_factor) * DCTSIZE;
    const std::uint64_t blocksPerImcuRow = std::max<std::uint64_t>(1, (Info.image_width + mcuWidth - 1) / mcuWidth);
    const std::uint64_t imcuRowsAhead = (kBlocksStillBuffered + blocksPerImcuRow - 1) / blocksPerImcuRow + 2;
    const std::uint64_t rowsPerImcu = static_cast<std::uint64_t>(Info.max_v_samp_factor) * DCTSIZE;
    const std::uint64_t rows = (std::uint64_t{src.ended_in_imcu_row} + imcuRowsAhead) * rowsPerImcu;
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

// ---------------------------------------------------------------------------------
// The writer.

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

// ---------------------------------------------------------------------------------

std::uint16_t JpegMessageCodeToError(int MessageCode)
{
    if (MessageCode < 0 || static_cast<std::size_t>(MessageCode) >= kErrorByMessageCode.size())
        return kErrLibrary;
    return kErrorByMessageCode[static_cast<std::size_t>(MessageCode)];
}

std::uint16_t JpegErrorCode(j_common_ptr Object)
{
    return JpegMessageCodeToError(Object->err->msg_code);
}

std::uint16_t JpegErrorCode(j_decompress_ptr Object)
{
    return JpegErrorCode(Common(Object));
}

std::uint16_t JpegErrorCode(j_compress_ptr Object)
{
    return JpegErrorCode(Common(Object));
}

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

void SetJpegWarningHandler(JpegWarningHandler Handler)
{
    g_WarningHandler = std::move(Handler);
}

} // namespace kelbo
