// The viewer's steps to screenshots made ready in the background: what a step shows
// comes from the preloading unless the file has changed since, stays within the two
// neighbours, and leaves a JPEG's warning to the user as before.

#include "base/filename.h"
#include "viewer_fixture.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace kelbo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPatience = 20s;

// Five screenshots of one colour each; the third larger than the headless screen, so
// that the viewer fits it.
class ViewerPreloading : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        host.CentreX = 400;
        host.CentreY = 400;
        for (int i = 0; i < 5; ++i)
            WriteShot(i, i == 2 ? QSize(1600, 1200) : QSize(64, 48), static_cast<std::uint8_t>(40 * i));
        List();
    }
    void TearDown() override
    {
        stepper.reset();
        viewer_->close();
    }

    static QString Entry(int i) { return QStringLiteral("/baseEF/screenshots/shot%1.tga").arg(i); }
    QString Path(int i) const { return game.Path() + Entry(i); }
    void WriteShot(int i, QSize size, std::uint8_t red)
    {
        test::WriteBytes(game.File(Entry(i).mid(1)), test::TgaBytes(size.width(), size.height(), red, 0x40, 0x80));
    }
    QRgb ShownColour() const { return viewer_->Bitmap().toImage().pixel(0, 0); }

    // The viewer open on `entry` as the double click opens it, without its modal loop.
    void OpenOn(int i)
    {
        Select(Entry(i));
        viewer_->ShowReady(MakeReady(FileNameBytes(Path(i)), viewer_->FittedSize()), Path(i));
        viewer_->show();
        stepper = std::make_unique<ViewerStepper>(
            *viewer_, game.Path(), &images, [this](const QPixmap &bitmap) { ShowPreviewOf(bitmap, &preview, Logo()); });
        stepper->PreloadNeighbours();
    }
    void Settle() { ASSERT_TRUE(stepper->Preloading().WaitUntilIdle(kPatience)); }

    std::unique_ptr<ViewerStepper> stepper;
};

TEST_F(ViewerPreloading, StepShowsWhatWasMadeReadyUnlessTheFileChangedSince)
{
    OpenOn(0);
    Settle();
    // Rewritten behind the stamp's back (same size, the old time put back): what the
    // step shows is the picture made ready before.
    const fs::path next = FileNameBytes(Path(1)).toStdString();
    const auto time = fs::last_write_time(next);
    WriteShot(1, QSize(64, 48), 0xEE);
    fs::last_write_time(next, time);
    stepper->Step(ViewerStep::Next);
    EXPECT_EQ(viewer_->windowTitle(), Path(1));
    EXPECT_EQ(qRed(ShownColour()), 40) << "the picture made ready";
    EXPECT_EQ(SelectedEntry(&images), Entry(1));

    // Changed as a file is when written again: the step loads it anew.
    Settle();
    WriteShot(0, QSize(64, 48), 0xDD);
    fs::last_write_time(FileNameBytes(Path(0)).toStdString(), time + 2s);
    stepper->Step(ViewerStep::Previous);
    EXPECT_EQ(qRed(ShownColour()), 0xDD) << "the file as it is now";
    EXPECT_EQ(preview.Picture().toImage().pixel(10, 10), ShownColour()) << "the preview follows";
}

TEST_F(ViewerPreloading, LargePictureIsShownFittedAsMadeReady)
{
    OpenOn(1);
    Settle();
    stepper->Step(ViewerStep::Next);
    const ViewerLayout &layout = viewer_->Layout();
    ASSERT_TRUE(layout.zoomed);
    EXPECT_EQ(viewer_->imgImage->Picture().size(), layout.shown);
    EXPECT_EQ(viewer_->imgImage->Picture().toImage(),
              MakeReady(FileNameBytes(Path(2)), viewer_->FittedSize()).fitted);
    EXPECT_TRUE(viewer_->windowTitle().endsWith(QStringLiteral(" %)"))) << viewer_->windowTitle().toStdString();
    // 1:1 and back to fit keep working on the picture made ready.
    viewer_->ToggleZoom();
    EXPECT_EQ(viewer_->imgImage->Picture().size(), QSize(1600, 1200));
    viewer_->ToggleZoom();
    EXPECT_EQ(viewer_->imgImage->Picture().size(), viewer_->Layout().shown);
}

TEST_F(ViewerPreloading, MemoryHoldsTheShownPictureAndTwoNeighboursAtMost)
{
    OpenOn(0);
    for (int k = 1; k < 5; ++k) {
        if (k % 2 == 0)
            Settle();
        stepper->Step(ViewerStep::Next);
        EXPECT_LE(stepper->Preloading().Held().size(), 2) << k;
    }
    for (int k = 0; k < 4; ++k) {
        stepper->Step(ViewerStep::Previous);
        EXPECT_LE(stepper->Preloading().Held().size(), 2) << k;
    }
    stepper->Step(ViewerStep::Last);
    stepper->Step(ViewerStep::First);
    Settle();
    EXPECT_EQ(SelectedEntry(&images), Entry(0));
    EXPECT_EQ(qRed(ShownColour()), 0);
    EXPECT_LE(stepper->Preloading().MostAtOnce(), Preloader::kMaxHeld) << "beside the one on display";
    EXPECT_EQ(stepper->Preloading().Held(), QList<QByteArray>{FileNameBytes(Path(1))});
}

TEST_F(ViewerPreloading, JpegWarningOfANeighbourIsAskedWhenSteppedTo)
{
    // A JPEG cut short, between two screenshots.
    const QString jpeg = game.File(QStringLiteral("baseEF/screenshots/shot1.jpg"));
    test::WriteJpeg(jpeg, 640, 480);
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    List();
    int asked = 0;
    SetJpegWarningHandler([&asked](const char *) {
        ++asked;
        return JpegWarningAnswer::Ok;
    });
    OpenOn(0);
    Settle();
    EXPECT_EQ(asked, 0) << "nobody is asked for a picture not yet on display";
    stepper->Step(ViewerStep::Next);
    SetJpegWarningHandler(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(SelectedEntry(&images), QStringLiteral("/baseEF/screenshots/shot1.jpg"));
    EXPECT_EQ(viewer_->windowTitle(), jpeg);
}

} // namespace
} // namespace kelbo
