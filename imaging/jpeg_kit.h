#pragma once
// The JPEG side of the image kit that the rest of the kit, the tool and the tests see
// beyond imagekit.h: the 256-colour switch and the library-message-to-code mapping.

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

namespace kelbo {

// While true, every colour JPEG is decoded through the library's 252-colour cube into
// an 8-bit image. False from the start; greyscale files give 8-bit grey images either
// way and leave it alone. Each thread has its own.
extern constinit thread_local bool Jpeg256Colours;

// The ImageError value for the message code in a library object's error manager:
// kErrUserAbort for trace and warning codes, the kit's code for the library errors it
// knows by name, kErrLibrary for everything else.
std::uint16_t JpegErrorCode(j_common_ptr Object);
std::uint16_t JpegErrorCode(j_decompress_ptr Object);
std::uint16_t JpegErrorCode(j_compress_ptr Object);

// The same mapping for a bare message code.
std::uint16_t JpegMessageCodeToError(int MessageCode);

} // namespace kelbo
