// The kit on several threads at once: each thread loads and saves in a state of its own,
// so what a thread gets (pictures, outcome codes, a short file's mark, JPEG bytes at its
// quality) is what it would get alone, whatever the other threads do meanwhile.

#include "imaging/imagekit.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace kelbo::test {
namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 12;

// A true-colour TGA with a pattern that differs by Seed, large enough that loads overlap.
Bytes PatternTga(int Width, int Height, int Seed)
{
    Bytes data;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            data.U8((x * 7 + Seed) & 0xFF).U8((y * 3 + Seed) & 0xFF).U8((x ^ y) & 0xFF);
    return TgaFile({.Width = Width, .Height = Height}, data);
}

// Runs Work(t) on kThreads threads that all start at once.
void SideBySide(const std::function<void(int)> &Work)
{
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            Work(t);
        });
    for (std::thread &thread : threads)
        thread.join();
}

// What one load gives, as a thread sees it right after the call.
struct LoadOutcome {
    std::uint16_t Code = 0;
    bool EndedEarly = false;
    std::string Bits;

    bool operator==(const LoadOutcome &) const = default;
};

LoadOutcome LoadOnce(const std::string &Path)
{
    const PackedDibPtr image(LoadImageFile(Path.c_str(), kLoadInMemory));
    return {ImageError(), ImageEndedEarly(), image ? BitsOf(image.get()) : std::string()};
}

TEST(KitThreads, LoadsSideBySideGiveWhatEachGivesAlone)
{
    TempDir dir;
    const Bytes whole = PatternTga(320, 240, 1);
    const std::string jpegSource = dir.Write("for_jpeg.tga", PatternTga(200, 150, 2));
    const PackedDibPtr forJpeg(LoadImageFile(jpegSource.c_str(), kLoadInMemory));
    ASSERT_TRUE(forJpeg);
    SetJpegQuality(90);
    ASSERT_TRUE(SaveImageAsJpeg(forJpeg.get(), (dir.Path() + "/shot.jpg").c_str()));

    // Successes and failures of every kind mixed, so that a code, a picture or a short
    // file's mark leaking from one thread to another shows.
    const std::vector<std::string> files = {
        dir.Write("whole.tga", whole),
        dir.Write("short.tga", whole.Head(whole.Size() / 2)), // ends early: still a picture
        dir.Write("other.tga", PatternTga(97, 31, 3)),
        dir.Path() + "/shot.jpg",
        dir.Write("damaged.tga", TgaFile({.Type = 9, .Depth = 7}, Bytes{})), // refused: 131
        dir.Path() + "/missing.tga",                                          // 136
        dir.Write("shot.jpeg", whole),                                        // 138
    };
    std::vector<LoadOutcome> alone;
    for (const std::string &file : files)
        alone.push_back(LoadOnce(file));
    ASSERT_TRUE(alone[1].EndedEarly);
    ASSERT_EQ(alone[4].Code, kErrBadFormat);
    ASSERT_EQ(alone[5].Code, kErrNotFound);
    ASSERT_EQ(alone[6].Code, kErrUnsupported);

    std::atomic_int differing = 0;
    SideBySide([&](int t) {
        for (int round = 0; round < kRounds; ++round)
            for (std::size_t i = 0; i < files.size(); ++i) {
                // Each thread walks the files from another start.
                const std::size_t k = (i + static_cast<std::size_t>(t)) % files.size();
                if (!(LoadOnce(files[k]) == alone[k]))
                    ++differing;
            }
    });
    EXPECT_EQ(differing, 0);
}

TEST(KitThreads, SavesSideBySideEachAtItsThreadsQuality)
{
    TempDir dir;
    const std::string source = dir.Write("shot.tga", PatternTga(320, 240, 5));
    const PackedDibPtr image(LoadImageFile(source.c_str(), kLoadInMemory));
    ASSERT_TRUE(image);
    const int qualities[kThreads] = {5, 40, 75, 100};
    std::vector<std::string> alone;
    for (int t = 0; t < kThreads; ++t) {
        const std::string path = dir.Path() + "/alone" + std::to_string(t) + ".jpg";
        SetJpegQuality(qualities[t]);
        ASSERT_TRUE(SaveImageAsJpeg(image.get(), path.c_str()));
        alone.push_back(ReadWholeFile(path));
    }
    ASSERT_NE(alone[0], alone[3]);

    std::atomic_int differing = 0;
    SideBySide([&](int t) {
        SetJpegQuality(qualities[t]);
        for (int round = 0; round < kRounds; ++round) {
            const std::string path = dir.Path() + "/t" + std::to_string(t) + "_" + std::to_string(round) + ".jpg";
            if (!SaveImageAsJpeg(image.get(), path.c_str()) || ImageError() != kErrNone
                || ReadWholeFile(path) != alone[static_cast<std::size_t>(t)])
                ++differing;
        }
    });
    EXPECT_EQ(differing, 0);
}

TEST(KitThreads, WarningHandlerServesOnlyTheThreadThatInstalledIt)
{
    TempDir dir;
    const std::string source = dir.Write("shot.tga", PatternTga(160, 120, 7));
    const PackedDibPtr image(LoadImageFile(source.c_str(), kLoadInMemory));
    ASSERT_TRUE(image);
    const std::string jpeg = dir.Path() + "/whole.jpg";
    SetJpegQuality(80);
    ASSERT_TRUE(SaveImageAsJpeg(image.get(), jpeg.c_str()));
    // Cut short: the library warns of the premature end.
    const std::string whole = ReadWholeFile(jpeg);
    const std::string cut = dir.Write("cut.jpg", whole.substr(0, whole.size() / 2));

    int asked = 0;
    SetJpegWarningHandler([&asked](const char *) {
        ++asked;
        return JpegWarningAnswer::Cancel;
    });
    std::uint16_t elsewhere = 0xFFFF;
    std::thread([&] {
        // No handler here: the warning is answered Ok and the picture loads.
        const PackedDibPtr loaded(LoadImageFile(cut.c_str(), kLoadInMemory));
        elsewhere = loaded ? ImageError() : 0xFFFE;
    }).join();
    EXPECT_EQ(elsewhere, kErrNone);
    EXPECT_EQ(asked, 0);

    const PackedDibPtr here(LoadImageFile(cut.c_str(), kLoadInMemory));
    EXPECT_FALSE(here);
    EXPECT_EQ(ImageError(), kErrUserAbort);
    EXPECT_EQ(asked, 1);
    SetJpegWarningHandler(nullptr);
}

} // namespace
} // namespace kelbo::test
