// The viewer's preloading: which pictures are kept ready, for how long, and when one
// is not taken because its file has changed or nobody wants it any more.

#include "preload/preloader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kelbo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// A true-colour TGA whose pixels depend on Seed.
std::string PatternTga(int Width, int Height, int Seed)
{
    Bytes data;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            data.U8((x + Seed) & 0xFF).U8((y * 5 + Seed) & 0xFF).U8((x * y + Seed) & 0xFF);
    return TgaFile({.Width = Width, .Height = Height}, data).Str();
}

QByteArray Name(const std::string &path)
{
    return QByteArray::fromStdString(path);
}

// The viewer's fitting on a screen that halves every picture wider than 200 pixels.
QSize HalfWhenWide(QSize picture)
{
    return picture.width() > 200 ? picture / 2 : picture;
}

class Preloading : public ::testing::Test {
protected:
    // Writes shot<k>.tga, each another picture.
    QByteArray Shot(int k, int width = 320, int height = 200)
    {
        return Name(dir.Write("shot" + std::to_string(k) + ".tga", PatternTga(width, height, k)));
    }

    TempDir dir;
    Preloader preloader;
};

TEST_F(Preloading, StepTakesThePictureMadeReadyEvenWhileItIsUnderWay)
{
    const QByteArray next = Shot(1, 1920, 1080);
    preloader.Want({next}, HalfWhenWide);
    // Taken as soon as its load has begun: waits for it rather than loading it again.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (preloader.Loads() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const std::optional<ReadyPicture> ready = preloader.Take(next);
    ASSERT_TRUE(ready);
    EXPECT_EQ(preloader.Loads(), 1);
    const ReadyPicture fresh = MakeReady(next, HalfWhenWide);
    EXPECT_EQ(ready->picture, fresh.picture);
    EXPECT_EQ(ready->fitted.size(), QSize(960, 540));
    EXPECT_EQ(ready->fitted, fresh.fitted);
    EXPECT_TRUE(ready->image);
    EXPECT_TRUE(preloader.Held().isEmpty()) << "taken, not kept as well";
}

TEST_F(Preloading, ChangedFileIsLoadedAgain)
{
    struct Case {
        const char *Name;
        std::function<void(const std::string &)> Change;
        bool Taken;
    };
    const Case cases[] = {
        {"unchanged", [](const std::string &) {}, true},
        // Rewritten with the same size, a second later.
        {"rewritten", [](const std::string &p) {
             const auto time = fs::last_write_time(p);
             std::ofstream(p, std::ios::binary) << PatternTga(320, 200, 99);
             fs::last_write_time(p, time + 1s);
         }, false},
        // Grown (the game still writing), its time put back as it was.
        {"grown", [](const std::string &p) {
             const auto time = fs::last_write_time(p);
             std::ofstream(p, std::ios::binary | std::ios::app) << "more";
             fs::last_write_time(p, time);
         }, false},
        {"touched", [](const std::string &p) { fs::last_write_time(p, fs::last_write_time(p) - 1h); }, false},
        {"removed", [](const std::string &p) { fs::remove(p); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray shot = Shot(7);
        preloader.Want({shot}, {});
        ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
        ASSERT_EQ(preloader.Held(), QList<QByteArray>{shot});
        c.Change(shot.toStdString());
        const std::optional<ReadyPicture> ready = preloader.Take(shot);
        EXPECT_EQ(ready.has_value(), c.Taken);
        EXPECT_TRUE(preloader.Held().isEmpty());
        if (ready) {
            EXPECT_EQ(ready->picture, MakeReady(shot, {}).picture);
        }
    }
}

TEST_F(Preloading, MemoryHoldsTheTwoNeighboursAtMost)
{
    constexpr int kShots = 8;
    QList<QByteArray> shots;
    for (int k = 0; k < kShots; ++k)
        shots.append(Shot(k));
    // Steps through the list and back as the viewer makes them: take the next one, hand
    // back the one shown, ask for the new neighbours. Every other step comes before the
    // preloading has finished.
    int shown = 0;
    ReadyPicture onDisplay = MakeReady(shots[0], {});
    int readyAtStep = 0;
    const auto stepTo = [&](int to, bool waitFirst) {
        if (waitFirst) {
            ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
        }
        std::optional<ReadyPicture> ready = preloader.Take(shots[to]);
        if (ready)
            ++readyAtStep;
        ReadyPicture before = std::exchange(onDisplay, ready ? std::move(*ready) : MakeReady(shots[to], {}));
        shown = to;
        QList<QByteArray> neighbours;
        if (shown + 1 < kShots)
            neighbours.append(shots[shown + 1]);
        if (shown > 0)
            neighbours.append(shots[shown - 1]);
        preloader.Want(neighbours, {});
        preloader.Offer(std::move(before));
        EXPECT_LE(preloader.Held().size(), Preloader::kMaxHeld);
        EXPECT_EQ(onDisplay.picture, MakeReady(shots[to], {}).picture) << "step to " << to;
    };
    preloader.Want({shots[1]}, {});
    for (int k = 1; k < kShots; ++k)
        stepTo(k, k % 2 == 0);
    for (int k = kShots - 2; k >= 0; --k)
        stepTo(k, k % 2 == 0);
    ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
    EXPECT_LE(preloader.MostAtOnce(), Preloader::kMaxHeld) << "with the one on display, three at most";
    EXPECT_EQ(preloader.Held(), QList<QByteArray>{shots[1]});
    // Every step back found the picture handed back, and a step after a wait found its
    // neighbour ready.
    EXPECT_GE(readyAtStep, kShots - 1);
}

TEST_F(Preloading, WrongNeighbourIsDiscarded)
{
    const QByteArray left = Shot(1, 1920, 1080), right = Shot(2), far = Shot(3);
    preloader.Want({left}, {});
    // The viewer jumped elsewhere before (or while) the first was loaded.
    preloader.Want({right}, {});
    ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
    EXPECT_EQ(preloader.Held(), QList<QByteArray>{right});
    EXPECT_FALSE(preloader.Take(left));
    EXPECT_FALSE(preloader.Take(far)) << "never wanted";
    // A picture handed back that is nobody's neighbour is not kept.
    preloader.Offer(MakeReady(far, {}));
    EXPECT_EQ(preloader.Held(), QList<QByteArray>{right});
    // Only the file asked for is handed over.
    preloader.Want({right, far}, {});
    ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
    const std::optional<ReadyPicture> ready = preloader.Take(far);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->path, far);
    EXPECT_EQ(ready->picture, MakeReady(far, {}).picture);
}

TEST_F(Preloading, PictureThatCannotBeShownIsLeftToTheCallersLoad)
{
    // The caller's own load reports these: a file the kit refuses, and a JPEG whose
    // library warning the user is to answer on the window's thread.
    const QByteArray damaged = Name(dir.Write("damaged.tga", TgaFile({.Type = 9, .Depth = 7}, Bytes{}).Str()));
    const PackedDibPtr image(LoadImageFile(Shot(4).constData(), kLoadInMemory));
    ASSERT_TRUE(image);
    const std::string jpeg = dir.Path() + "/whole.jpg";
    SetJpegQuality(80);
    ASSERT_TRUE(SaveImageAsJpeg(image.get(), jpeg.c_str()));
    const std::string bytes = ReadWholeFile(jpeg);
    const QByteArray cut = Name(dir.Write("cut.jpg", bytes.substr(0, bytes.size() / 2)));

    preloader.Want({damaged, cut}, {});
    ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
    EXPECT_EQ(preloader.Loads(), 2) << "each tried once";
    EXPECT_FALSE(preloader.Take(damaged));
    EXPECT_FALSE(preloader.Take(cut));
    // This thread, without a warning handler, loads the cut JPEG.
    EXPECT_TRUE(MakeReady(cut, {}).Shows());
}

TEST_F(Preloading, CancelDropsEverythingAndLoadsNothingMore)
{
    const QByteArray a = Shot(1, 1920, 1080), b = Shot(2, 1920, 1080);
    preloader.Want({a, b}, HalfWhenWide);
    preloader.Cancel();
    const int begun = preloader.Loads();
    ASSERT_TRUE(preloader.WaitUntilIdle(kPatience));
    EXPECT_TRUE(preloader.Held().isEmpty());
    EXPECT_EQ(preloader.Loads(), begun) << "no load begun after the cancel";
    EXPECT_FALSE(preloader.Take(a));
    EXPECT_FALSE(preloader.Take(b));
}

} // namespace
} // namespace kelbo::test
