#pragma once
// What every kelbo-image command shares: its exit codes and the way it tells a failure.

#include "imaging/imagekit.h"

#include <cstdint>
#include <iostream>

namespace kelbo {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The kit's message as its table holds it, or the tool's words for a code without one.
inline void PrintFailure(std::uint16_t Code)
{
    const char *text = ImageErrorText(Code);
    std::cerr << "error " << Code << ": " << (text ? text : "library failure") << '\n';
}

} // namespace kelbo
