#pragma once
// What the JPEG reader and writer share at the edge of libjpeg-turbo: the error manager
// that takes every fatal library error back to the caller's setjmp, and the source and
// destination managers over the loader's stream. Only the kit's JPEG files include it.
//
// The library is C: a fatal error must not unwind through its frames as a C++ exception,
// so the error manager leaves by longjmp to a setjmp made before the library object
// exists. The functions that hold that setjmp (the reader's and the writer's) and every
// callback the library calls keep only plain C values, so the jump skips no destructor;
// the library objects live in the caller's frame.

#include "imaging/jpeg_kit.h"
#include "imaging/loader.h"

#include <csetjmp>
#include <cstdint>

namespace kelbo::jpeg_library {

// Rows handed to the library per call, in both directions: fewer calls, and the library
// takes or gives whole groups of rows at once.
constexpr JDIMENSION kRowsPerCall = 16;

constexpr std::uint16_t kTrueColourBits = 24;

template <typename LibraryObject>
j_common_ptr Common(LibraryObject *Object)
{
    return reinterpret_cast<j_common_ptr>(Object);
}

// ---------------------------------------------------------------------------------
// The error manager installed in every library object.

struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so the library's err pointer is also ours
    std::jmp_buf setjmp_buffer;
    // A failure the kit itself finds inside a library call (0: none): it outranks the
    // library's message code.
    std::uint16_t kit_code;
};

// Fatal errors leave by longjmp to Manager's setjmp_buffer; the first warning of an
// object is put to the program's warning handler, whose Cancel ends the call.
void SetUpErrorManager(JpegErrorManager &Manager);

// Ends the library call under way with one of the kit's own codes.
[[noreturn]] void FailWithKitCode(j_common_ptr Object, std::uint16_t Code);

// The outcome of the library call that ended in error_exit.
std::uint16_t ErrorCodeAfterExit(j_common_ptr Object);

// ---------------------------------------------------------------------------------
// The source manager: feeds the decompressor from the loader's input stream. A file
// that ends early gets an end-of-image marker and a warning, so that the picture
// decoded so far is still delivered.

// Installs the source on Stream: the record and its buffer on the first call for an
// object (from its permanent pool, so they go with the object), the methods and the
// stream on every call.
void InstallJpegStreamSource(j_decompress_ptr Info, ByteStream *Stream);

// Where the file ran dry before its end marker, as the source saw it.
struct JpegDataEnd {
    bool Ended;         // the file ended before its end marker
    int Scan;           // the scan the decoder was reading then
    JDIMENSION ImcuRow; // and its row of blocks (iMCU row): no data reached the rows after it
};

JpegDataEnd DataEndOf(const jpeg_decompress_struct &Info);

// ---------------------------------------------------------------------------------
// The destination manager: takes the compressor's output to the loader's stream; a
// failed write, also one the file layer reports only at the flush, ends the call.

void InstallJpegStreamDest(j_compress_ptr Info, ByteStream *Stream);

} // namespace kelbo::jpeg_library
