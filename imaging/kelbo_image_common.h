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

// The kit's message as its table holds it, or the tool's words for a code without one.
// The line is written whole, so that workers converting side by side do not mix lines.
inline void PrintFailure(std::uint16_t Code)
{
    const char *text = ImageErrorText(Code);
    const std::string line = "error " + std::to_string(Code) + ": " + (text ? text : "library failure") + '\n';
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

} // namespace kelbo
