// The kit's entry points when memory runs out: each allocation of a load or a save is
// made to fail in turn, and every one must end in code 129 (or, where the kit does not
// need that allocation, in success), never in an exception that leaves the kit, a
// stream left open or an image left behind. The sanitizer build watches for leaks.

#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

// Allocations through operator new that may still succeed before one fails; negative
// while no failure is planned. The failure comes once, then allocation works again.
long g_allocationsBeforeFailure = -1;
bool g_failed = false;

} // namespace

void *operator new(std::size_t Size)
{
    if (g_allocationsBeforeFailure == 0) {
        g_allocationsBeforeFailure = -1;
        g_failed = true;
        throw std::bad_alloc();
    }
    if (g_allocationsBeforeFailure > 0)
        --g_allocationsBeforeFailure;
    if (void *block = std::malloc(Size > 0 ? Size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *Block) noexcept
{
    std::free(Block);
}

void operator delete(void *Block, std::size_t) noexcept
{
    std::free(Block);
}

namespace kelbo {
namespace {

using test::Bytes;
using test::TempDir;

// Runs Operation with the k-th allocation failing, for k = 0, 1, ... until it runs
// without reaching a failure; Check sees each outcome.
template <typename Operation, typename Check>
void FailEachAllocationInTurn(const std::string &Name, Operation &&Run, Check &&CheckOutcome)
{
    for (long k = 0;; ++k) {
        g_failed = false;
        g_allocationsBeforeFailure = k;
        bool threw = false;
        try {
            Run();
        } catch (...) {
            threw = true;
        }
        g_allocationsBeforeFailure = -1;
        EXPECT_FALSE(threw) << Name << ": an exception left the kit at allocation " << k;
        EXPECT_FALSE(Loader().StreamOpen) << Name << " at allocation " << k;
        EXPECT_FALSE(Loader().Result) << Name << " at allocation " << k;
        CheckOutcome(g_failed, k);
        if (!g_failed || threw || k > 1000)
            return;
    }
}

TEST(OutOfMemory, EveryReaderEndsWith129)
{
    TempDir dir;
    const std::string tga = test::TgaFile({.Width = 2}, Bytes{1, 2, 3, 4, 5, 6}).Str();
    const std::string bmp = test::BmpFile({.Width = 1, .Height = 1, .SizeImage = 4, .PixelBits = Bytes{1, 2, 3, 0}}).Str();
    Bytes pcx;
    pcx.U8(10).U8(5).U8(1).U8(8).U16(0).U16(0).U16(1).U16(0).U16(72).U16(72).Fill(48, 9).U8(0).U8(1).U16(2).U16(1).Fill(58, 0);
    pcx.U8(0xC2).U8(7).U8(12).Fill(768, 3);
    // A 1 x 1 GIF of index 1: clear code, 1, end code in 3-bit codes.
    const Bytes gif = Bytes().Add("GIF89a").U16(1).U16(1).U8(0x81).U8(0).U8(0).Fill(12, 200).U8(0x2C).U16(0).U16(0).U16(1).U16(1).U8(0).U8(2).U8(2).U8(0x4C).U8(0x01).U8(0).U8(0x3B);
    struct Case {
        const char *Name;
        std::string File;
        std::string Contents;
    };
    const Case cases[] = {
        {"TGA", "picture.tga", tga}, {"BMP", "picture.bmp", bmp}, {"PCX", "picture.pcx", pcx.Str()},
        {"GIF", "picture.gif", gif.Str()}, {"missing file", "none.tga", ""}, {"unknown extension", "picture.xyz", "x"},
    };
    for (const Case &c : cases) {
        const std::string path = c.Contents.empty() ? dir.Path() + "/" + c.File : dir.Write(c.File, c.Contents);
        for (int memory : {1, 0}) {
            PackedDibPtr image;
            FailEachAllocationInTurn(
                c.Name, [&] { image.reset(LoadImageFile(path.c_str(), memory)); },
                [&](bool Failed, long k) {
                    if (Failed) {
                        EXPECT_FALSE(image) << c.Name << " at allocation " << k;
                        EXPECT_EQ(ImageError(), kErrNoMemory) << c.Name << " at allocation " << k;
                    } else if (c.Contents.empty()) {
                        EXPECT_EQ(ImageError(), kErrNotFound) << c.Name;
                    } else if (c.Contents == "x") {
                        EXPECT_EQ(ImageError(), kErrUnsupported) << c.Name;
                    } else {
                        EXPECT_TRUE(image) << c.Name << " error " << ImageError();
                    }
                });
        }
    }
}

TEST(OutOfMemory, TheJpegWriterAndReaderEndWith129)
{
    TempDir dir;
    PackedDibPtr picture = NewPackedDib(nullptr, 8, 8, ImageBytes(8, 8, 24), kInfoHeaderBytes, 24);
    ASSERT_TRUE(picture);
    const std::string path = dir.Path() + "/picture.jpg";
    SetJpegQuality(75);
    FailEachAllocationInTurn(
        "writer", [&] { SaveImageAsJpeg(picture.get(), path.c_str()); },
        [&](bool Failed, long k) {
            EXPECT_EQ(ImageError(), Failed ? kErrNoMemory : kErrNone) << "writer at allocation " << k;
        });
    PackedDibPtr image;
    FailEachAllocationInTurn(
        "reader", [&] { image.reset(LoadImageFile(path.c_str(), 1)); },
        [&](bool Failed, long k) {
            EXPECT_EQ(ImageError(), Failed ? kErrNoMemory : kErrNone) << "reader at allocation " << k;
            EXPECT_EQ(image == nullptr, Failed) << "reader at allocation " << k;
        });
}

} // namespace
} // namespace kelbo
