// The batch conversion on every core: the same outcome, counted and listed in the same
// order, whether one thread converts or several, and a cancel that begins no further file.

#include "browser/convertall.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace kelbo::test {
namespace {

// A whole JPEG starts with the start-of-image marker and ends with the end-of-image marker, so a
// JPEG cut short or a file holding other bytes fails this check.
bool IsWholeJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

TEST(ConvertBatch, SeveralThreadsGiveWhatOneGives)
{
    // The same batch runs with one, two and five threads, each time in a fresh game folder, and
    // every expectation below must hold for each thread count alike.
    for (const unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        GameFolder game;
        QList<BatchFile> files;
        const auto add = [&](const QString &name, const QByteArray &bytes) {
            const QString tga = game.File(name);
            WriteBytes(tga, bytes);
            // The JPEG's name swaps the last three characters for "jpg", so twice.tga and
            // twice.TGA both lead to twice.jpg.
            files.append({tga, tga.left(tga.size() - 3) + QStringLiteral("jpg")});
        };
        const QByteArray whole = TgaBytes(320, 200, 0x30, 0x90, 0x30);
        for (int i = 0; i < 6; ++i)
            add(QStringLiteral("shots/shot%1.tga").arg(i), TgaBytes(64 + i, 48, 0x10 * i, 0x80, 0x20));
        add(QStringLiteral("shots/damaged.tga"), "not a picture at all, and too short for a header");
        // Half of a valid TGA is counted as incomplete rather than failed, and no JPEG is left for
        // it.
        add(QStringLiteral("shots/growing.tga"), whole.left(whole.size() / 2));
        add(QStringLiteral("shots/kept.tga"), whole);
        // A JPEG already in place counts as skipped and keeps its bytes, as checked at the end.
        WriteBytes(files.last().jpg, "made meanwhile"); // appeared after the batch was planned
        add(QStringLiteral("shots/twice.tga"), whole);
        add(QStringLiteral("shots/twice.TGA"), whole); // the same JPEG's name: one of the two makes it
        add(QStringLiteral("shots/broken2.tga"), "no picture either, a second failure");

        // The callback can run on several threads at once, so the list of begun indexes is
        // guarded.
        std::mutex order;
        QList<int> begun;
        const std::atomic_bool cancel = false;
        const BatchResult result = ConvertBatch(files, 80, cancel, [&](int k) {
            const std::lock_guard lock(order);
            begun.append(k);
        }, threads);

        QList<int> all;
        for (int k = 0; k < files.size(); ++k)
            all.append(k);
        EXPECT_EQ(begun, all) << "begun in list order";
        // Of the twelve files: six shots plus one of the twice pair are converted (7), kept.jpg
        // and the other of the pair are skipped (2), two fail and one is incomplete, which sums to
        // 12.
        EXPECT_EQ(result.converted, 7);
        EXPECT_EQ(result.skipped, 2);
        EXPECT_EQ(result.notConverted, 0);
        // Failures are listed in the files' list order, whichever thread met them first.
        ASSERT_EQ(result.failed.size(), 2);
        EXPECT_EQ(result.failed[0].tga, game.File(QStringLiteral("shots/damaged.tga")));
        EXPECT_EQ(result.failed[1].tga, game.File(QStringLiteral("shots/broken2.tga")));
        EXPECT_EQ(result.incomplete, QStringList{game.File(QStringLiteral("shots/growing.tga"))});
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(IsWholeJpeg(ReadBytes(game.File(QStringLiteral("shots/shot%1.jpg").arg(i))))) << i;
        EXPECT_TRUE(IsWholeJpeg(ReadBytes(game.File(QStringLiteral("shots/twice.jpg")))));
        EXPECT_EQ(ReadBytes(game.File(QStringLiteral("shots/kept.jpg"))), QByteArray("made meanwhile"));
        EXPECT_FALSE(QFile::exists(game.File(QStringLiteral("shots/growing.jpg"))));
        EXPECT_TRUE(QDir(game.File(QStringLiteral("shots")))
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter(QStringLiteral(".tmp"))
                        .isEmpty())
            << "no temporary file left";
    }
}

TEST(ConvertBatch, CancelBeginsNoFurtherFileOnAnyThread)
{
    GameFolder game;
    QList<BatchFile> files;
    for (int i = 0; i < 12; ++i) {
        const QString tga = game.File(QStringLiteral("shot%1.tga").arg(i, 2, 10, QLatin1Char('0')));
        WriteBytes(tga, TgaBytes(200, 100, 0x40, 0x40, i));
        files.append({tga, tga.left(tga.size() - 3) + QStringLiteral("jpg")});
    }
    // Both values are atomic because the callback runs on the worker threads.
    std::atomic_bool cancel = false;
    std::atomic_int begun = 0;
    // The user cancels as the third file is begun.
    const BatchResult result = ConvertBatch(files, 80, cancel, [&](int k) {
        begun = k + 1;
        if (k == 2)
            cancel = true;
    }, 4);
    // With four threads, setting cancel while index 2 is begun must stop any later index from
    // being begun, so the highest begun count stays 3.
    EXPECT_EQ(begun, 3);
    // The three files already begun run to the end; the other nine are counted as not converted (3
    // + 9 = 12) and get no JPEG.
    EXPECT_EQ(result.converted, 3) << "the files at hand are finished";
    EXPECT_EQ(result.notConverted, 9);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(QFile::exists(files[i].jpg), i < 3) << i;
}

} // namespace
} // namespace kelbo::test
