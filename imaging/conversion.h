#pragma once
// Converting screenshots to JPEG files, as kelbo-image and the browser do it: the name
// of the .jpg beside a screenshot, and a save that puts the file in place only once it
// is complete.

#include "imaging/imagekit.h"

#include <string>
#include <string_view>

namespace kelbo {

// The JPEG file beside a screenshot: its name without the last three characters (the
// "tga" of its extension, in any case), then "jpg".
std::string JpegNameBeside(std::string_view ScreenshotName);

// What becomes of a file that has the JPEG's name when it is put in place.
enum class ExistingJpeg {
    Replace, // replaced whole
    Keep,    // kept: the save fails with kErrOpenWrite, also for a file made meanwhile
};

// Writes Image as SaveImageAsJpeg does, but into a new temporary file in FileName's
// folder, renamed to FileName only once it is written and closed. So a failure, or an
// interruption, never leaves a partial FileName that a later run would take for a
// finished one; a file of that name stays as it was until it is replaced whole (or,
// with Keep, for good). A device or a pipe of that name is written in place (with
// Replace). False with ImageError() set; the temporary file is removed on every failure.
bool SaveImageAsJpegAtomically(PackedDib Image, const char *FileName, ExistingJpeg Existing = ExistingJpeg::Replace);

} // namespace kelbo
