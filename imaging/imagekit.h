#pragma once
// The image kit's public face: load an image file into one packed device-independent
// bitmap, ask for its size, release it, and store a true-colour one as a JPEG file.
// No exception leaves these routines; a failure is a null result or false, with the
// reason left in ImageError(). Each thread has its own loader state, ImageError(), JPEG
// quality and warning handler: a thread loads or saves one picture at a time, and
// several threads may do so side by side.

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelbo {

// Blocks are the window system's packed DIB: its header is little-endian on disk and
// the BMP reader copies file bytes straight into it.
static_assert(std::endian::native == std::endian::little, "the packed DIB layout is little-endian");

// The 40-byte header at the start of every PackedDib.
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight; // positive: rows stored bottom-up; negative: top-down
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

constexpr std::uint32_t kBiRgb = 0;  // uncompressed
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// One allocated block: header, colour table (blue, green, red, 0 entries, only up to
// 8 bits per pixel) and the pixel rows, bottom row first, each padded to 4 bytes.
// Owned by the caller of LoadImageFile until handed to FreeImage.
using PackedDib = BitmapInfoHeader *;

void FreeImage(PackedDib Image);

struct PackedDibDeleter {
    void operator()(PackedDib Image) const { FreeImage(Image); }
};
// For callers that want the block released on every path.
using PackedDibPtr = std::unique_ptr<BitmapInfoHeader, PackedDibDeleter>;

// Bytes of the whole block (header, colour table and bits); 0 for null.
std::size_t PackedDibSize(PackedDib Image);

// Outcome codes of a load or save. Each (except 255) is also the identifier of a
// message in the kit's table.
constexpr std::uint16_t kErrNone = 0;
constexpr std::uint16_t kErrUserAbort = 128;
constexpr std::uint16_t kErrNoMemory = 129;
constexpr std::uint16_t kErrCannotLock = 130;
constexpr std::uint16_t kErrBadFormat = 131;
constexpr std::uint16_t kErrOpenRead = 132;
constexpr std::uint16_t kErrOpenWrite = 133;
constexpr std::uint16_t kErrRead = 134;
constexpr std::uint16_t kErrWrite = 135;
constexpr std::uint16_t kErrNotFound = 136;
constexpr std::uint16_t kErrNotBitmap = 137;
constexpr std::uint16_t kErrUnsupported = 138;
constexpr std::uint16_t kErrTrueColourRequired = 139;
constexpr std::uint16_t kErrNotTrueColour = 140;
constexpr std::uint16_t kErrPrematureEnd = 141;
constexpr std::uint16_t kErrShrinkSize = 142;
constexpr std::uint16_t kErrEnlargeSize = 143;
constexpr std::uint16_t kErrOldLibrary = 144;
constexpr std::uint16_t kMsgJpegWarningCaption = 145; // a caption, never an outcome
constexpr std::uint16_t kErrTrueColourOnly = 146;
constexpr std::uint16_t kErrLibrary = 255; // a library failure without a message

// The outcome of the last LoadImageFile or SaveImageAsJpeg: 0 for success.
std::uint16_t ImageError();

// The message of a code as UTF-8, or null for a code without one (0, 255, ...).
const char *ImageErrorText(std::uint16_t Code);

enum class ImageFormat : std::uint8_t {
    None = 0,
    Bmp = 1,
    Jpeg = 2,
    Tga = 3,
    Pcx = 4,
    Gif = 5,
};

// The reader for an extension that includes its leading dot and is already in lower
// case; ImageFormat::None when there is none.
ImageFormat FormatFromExtension(std::string_view Extension);

// How a load takes its file in. LoadImageFile takes it as a 32-bit boolean, so the
// values are the program's false and true; there any non-zero value means in memory.
// Both read the open file once, in chunks, and give the same result: a copy of the
// whole file would only be one more picture-sized block to fill and fault in.
enum LoadMode : int {
    kLoadFromFile = 0,  // the open file
    kLoadInMemory = -1, // what the program passes
};

// Loads FileName (an 8-bit path), InMemory being a LoadMode. Returns the caller's
// block or null, with ImageError() set either way.
PackedDib LoadImageFile(const char *FileName, int InMemory);

// Whether the file of the last LoadImageFile ended before its picture was complete,
// as a file still being written does: the picture holds what the file gave, and the
// rest as its reader leaves a short file. False after a complete load and after a
// failed one.
bool ImageEndedEarly();

// The bytes of a TGA file's header.
constexpr std::int32_t kTgaHeaderBytes = 18;
// Checks the first kTgaHeaderBytes bytes of a TGA file as the TGA reader does before it
// reads any further: kErrNone with the picture's size, or the code the reader would
// fail with (its kind, depth or row order not taken, no pixels, beyond the kit's limits).
std::uint16_t CheckTgaHeader(const std::uint8_t *Header, std::int32_t &Width, std::int32_t &Height);

// Low 16 bits: the width; high 16 bits: the height; 0 for null.
std::uint32_t ImageDimensions(PackedDib Image);

// The JPEG writer. The quality goes to the library unchanged (it clamps to 1..100);
// it holds for the saves of the thread that sets it.
void SetJpegQuality(int Quality);
// Writes a true-colour block as a baseline JFIF file; false with ImageError() set.
bool SaveImageAsJpeg(PackedDib Image, const char *FileName);

// A library warning during a JPEG load is put to this handler (the program shows it
// in a box with OK and Cancel); Cancel ends the load with kErrUserAbort. Without a
// handler every warning is answered Ok. The handler serves the loads of the thread that
// installs it; loads on other threads go without it.
enum class JpegWarningAnswer { Ok, Cancel };
using JpegWarningHandler = std::function<JpegWarningAnswer(const char *message)>;
void SetJpegWarningHandler(JpegWarningHandler Handler);

} // namespace kelbo
