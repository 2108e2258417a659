// The JPEG conversion: a picture loaded by any reader is written as JPEG at a quality
// the input chooses. A file the writer reports written must load again as a picture
// of the same size; a picture the writer refuses must leave a code.
//
// Input: one byte choosing the reader, one byte for the quality, then the file.

#include "fuzz/scratch.h"
#include "imaging/imagekit.h"

#include <array>
#include <cstdlib>

namespace {

using namespace kelbo;

// Screenshots are TGA files: that reader has the most of the choice.
constexpr std::array kExtensions{".tga", ".bmp", ".pcx", ".gif", ".jpg", ".tga", ".tga", ".tga"};
// Qualities below 1 and above 100 as well, which the library clamps.
constexpr int kLowestQuality = -20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    if (Size < 2)
        return 0;
    const std::string source =
        fuzz::WriteScratchFile(std::string("source") + kExtensions[Data[0] % kExtensions.size()], Data + 2, Size - 2);
    const PackedDibPtr picture(LoadImageFile(source.c_str(), kLoadInMemory));
    fuzz::CheckOutcome(picture.get());
    if (!picture)
        return 0;

    SetJpegQuality(kLowestQuality + Data[1]);
    const std::string target = fuzz::ScratchPath("written.jpg");
    if (!SaveImageAsJpeg(picture.get(), target.c_str())) {
        if (ImageError() == kErrNone)
            fuzz::Fail("a refused write left no failure code");
        return 0;
    }
    if (ImageError() != kErrNone)
        fuzz::Fail("a write reported done left a failure code");

    const PackedDibPtr written(LoadImageFile(target.c_str(), kLoadInMemory));
    if (!written)
        fuzz::Fail("a JPEG file the writer made does not load");
    const std::int64_t rows = std::abs(std::int64_t{picture->biHeight}); // negative: top-down rows
    if (written->biWidth != picture->biWidth || written->biHeight != rows)
        fuzz::Fail("a JPEG file the writer made has another size than its picture");
    return 0;
}
