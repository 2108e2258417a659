// One reader, chosen by the extension KELBO_FUZZ_EXTENSION, fed each input as a file.
// The program loads in memory mode; the kit also takes the file mode. Both loads must
// end alike, byte for byte, and a block the kit builds itself must hold what its
// header describes.

#include "fuzz/scratch.h"
#include "imaging/imagekit.h"
#include "imaging/loader.h"

#include <cstring>
#include <string_view>

namespace {

using namespace kelbo;

constexpr bool kHeaderFromFile = std::string_view(KELBO_FUZZ_EXTENSION) == ".bmp";

// Every reader but the BMP one fills the header itself: its bits must lie in the block.
void CheckBuiltHeader(PackedDib Image)
{
    const BitmapInfoHeader &h = *Image;
    if (h.biSize != kInfoHeaderBytes || h.biPlanes != 1)
        fuzz::Fail("a built header is not a plain 40-byte one-plane header");
    const std::size_t described = kInfoHeaderBytes + static_cast<std::size_t>(ColourTableBytes(h)) + h.biSizeImage;
    if (described > PackedDibSize(Image))
        fuzz::Fail("a built header describes more bits than its block holds");
}

void CheckSame(PackedDib Whole, std::uint16_t WholeError, PackedDib Chunks, std::uint16_t ChunksError)
{
    if (WholeError != ChunksError)
        fuzz::Fail("loading from memory and from the open file end with different codes");
    if (!Whole || !Chunks)
        return;
    const std::size_t bytes = PackedDibSize(Whole);
    if (bytes != PackedDibSize(Chunks) || std::memcmp(Whole, Chunks, bytes) != 0)
        fuzz::Fail("loading from memory and from the open file give different blocks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    const std::string path = fuzz::WriteScratchFile("input" KELBO_FUZZ_EXTENSION, Data, Size);

    const PackedDibPtr whole(LoadImageFile(path.c_str(), kLoadInMemory));
    const std::uint16_t wholeError = ImageError();
    fuzz::CheckOutcome(whole.get());
    if (whole && !kHeaderFromFile)
        CheckBuiltHeader(whole.get());

    const PackedDibPtr chunks(LoadImageFile(path.c_str(), kLoadFromFile));
    fuzz::CheckOutcome(chunks.get());
    CheckSame(whole.get(), wholeError, chunks.get(), ImageError());
    return 0;
}
