#pragma once
// What every kelbo-image command shares: its exit codes and the way it tells a failure.

#include "imaging/imagekit.h"

#include <cstdint>
#include <iostream>
#include <string>

namespace kelbo {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What went wrong, in the tool's words. The kit's own table holds its messages in
// German and without the file they are about.
inline const char *FailureText(std::uint16_t Code)
{
    switch (Code) {
    case kErrUserAbort:
        return "cancelled";
    case kErrNoMemory:
        return "not enough memory (or a picture beyond the size this tool takes)";
    case kErrBadFormat:
        return "damaged, or a kind of picture this tool cannot read";
    case kErrOpenRead:
        return "cannot be opened for reading";
    case kErrOpenWrite:
        return "cannot be created; is the folder writable?";
    case kErrRead:
        return "read error: the file ends early or cannot be read";
    case kErrWrite:
        return "write error; is the disk full?";
    case kErrNotFound:
        return "file not found";
    case kErrNotBitmap:
        return "not a Windows bitmap this tool can read";
    case kErrUnsupported:
        return "not a picture format this tool reads (.tga, .jpg, .bmp, .dib, .rle, .pcx, .gif)";
    case kErrPrematureEnd:
        return "the JPEG data end early";
    case kErrTrueColourOnly:
        return "only true-colour pictures can be written as JPEG";
    case kErrLibrary:
        return "library failure";
    default:
        return "failed";
    }
}

// "error CODE: FILE: what went wrong": the code first, as scripts read it. The line is
// written whole, so that workers converting side by side do not mix lines.
inline void PrintFailure(std::uint16_t Code, const std::string &File)
{
    const std::string line = "error " + std::to_string(Code) + ": " + File + ": " + FailureText(Code) + '\n';
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

} // namespace kelbo
