// The JPEG reader's and writer's contact with libjpeg-turbo: the library's message codes
// in the kit's terms, the error manager, and the source and destination managers over
// the loader's stream. The library calls everything here from C frames, so none of it
// throws.

#include "imaging/jpeg_library.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace kelbo {

namespace {

// Each thread's own, like the loader state: only the thread that installed a handler
// (the program's window thread) asks it.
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
} // namespace

namespace jpeg_library {

// A JPEG file comes in and goes out in few large reads and writes.
constexpr std::size_t kJpegIoBufferSize = 65536;

// ---------------------------------------------------------------------------------
// The error manager.

namespace {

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

[[noreturn]] void FailWith(j_common_ptr Object, int MessageCode)
{
    Object->err->msg_code = MessageCode;
    Object->err->error_exit(Object);
    std::abort(); // error_exit never returns
}

void WarnWith(j_common_ptr Object, int MessageCode)
{
    Object->err->msg_code = MessageCode;
    Object->err->emit_message(Object, -1);
}

} // namespace

void SetUpErrorManager(JpegErrorManager &Manager)
{
    jpeg_std_error(&Manager.pub);
    Manager.pub.error_exit = JpegErrorExit;
    Manager.pub.output_message = JpegOutputMessage;
    Manager.pub.format_message = JpegFormatMessage;
    Manager.pub.trace_level = 0;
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

// ---------------------------------------------------------------------------------
// The source manager.

namespace {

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

} // namespace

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

JpegDataEnd DataEndOf(const jpeg_decompress_struct &Info)
{
    const JpegStreamSource &src = *reinterpret_cast<const JpegStreamSource *>(Info.src);
    return {src.data_ended != FALSE, src.ended_in_scan, src.ended_in_imcu_row};
}

// ---------------------------------------------------------------------------------
// The destination manager.

namespace {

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

} // namespace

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

} // namespace jpeg_library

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
    return JpegErrorCode(jpeg_library::Common(Object));
}

std::uint16_t JpegErrorCode(j_compress_ptr Object)
{
    return JpegErrorCode(jpeg_library::Common(Object));
}

void SetJpegWarningHandler(JpegWarningHandler Handler)
{
    g_WarningHandler = std::move(Handler);
}

} // namespace kelbo
