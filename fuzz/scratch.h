#pragma once
// What the fuzz targets share: a scratch folder of the process's own, in which each
// input becomes a file that the kit opens as the program would, and the way to stop on
// a broken promise so that libFuzzer keeps the input.

#include "imaging/imagekit.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelbo::fuzz {

// The path of Name in the scratch folder (made on first use, in memory where the
// system has /dev/shm).
std::string ScratchPath(const std::string &Name);
// Writes Size bytes as the file Name in the scratch folder and returns its path.
std::string WriteScratchFile(const std::string &Name, const std::uint8_t *Data, std::size_t Size);

// Prints what broke and aborts: libFuzzer reports the input as a crash.
[[noreturn]] void Fail(const char *What);

// Stops unless a load's result and ImageError agree: a block with 0, null with a code.
void CheckOutcome(PackedDib Image);

} // namespace kelbo::fuzz
