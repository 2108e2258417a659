// The drawn artwork (sizes, repeatability, the room left for controls) and the
// picture control that shows it.

#include "dialogs/artwork.h"
#include "dialogs/widgets.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

namespace art = kelbo::art;

bool AllBlack(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

TEST(Artwork, SizesRepeatableAndNotBlank)
{
    struct Case {
        const char *name;
        std::function<QPixmap()> draw;
        QSize size;
    };
    const Case cases[] = {
        {"small background", art::BackgroundSmall, QSize(575, 367)},
        {"big background", art::BackgroundBig, QSize(575, 524)},
        {"Enable", [] { return art::Command(QStringLiteral("Enable")); }, QSize(132, 29)},
        {"Show Demos", [] { return art::Command(QStringLiteral("Show Demos")); }, QSize(132, 29)},
        {"a long unknown label", [] { return art::Command(QStringLiteral("Very Long Command Name")); }, QSize(132, 29)},
        {"info sign", art::InfoSign, QSize(29, 29)},
        {"folder sign", art::FolderSign, QSize(25, 17)},
        {"logo", art::Logo, QSize(97, 72)},
    };
    for (const Case &c : cases) {
        const QImage first = c.draw().toImage();
        EXPECT_EQ(first.size(), c.size) << " case: " << c.name;
        EXPECT_FALSE(AllBlack(first, first.rect())) << " case: " << c.name;
        EXPECT_EQ(first, c.draw().toImage()) << " case: " << c.name << " (drawn twice alike)";
    }
}

TEST(Artwork, IconAtEveryThemeSizeIsATileOnTransparency)
{
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QImage icon = art::AppIcon(size);
        ASSERT_EQ(icon.size(), QSize(size, size)) << " size " << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << " size " << size;
        // Round corners: the outermost corner pixels show the desktop through.
        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1),
                                    QPoint(size - 1, size - 1)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << " size " << size;
        // The middle is drawn, opaque, and not a plain black tile.
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << " size " << size;
        EXPECT_FALSE(AllBlack(icon.convertToFormat(QImage::Format_RGB32), icon.rect())) << " size " << size;
    }
    EXPECT_EQ(art::AppIcon(48), art::AppIcon(48));
}

TEST(Artwork, EachCommandReadsDifferently)
{
    const char *labels[] = {"Enable", "Disable", "Show Demos", "Hide Demos", "Settings", "Convert", "Close"};
    for (const char *a : labels)
        for (const char *b : labels)
            if (a != b) {
                EXPECT_NE(art::Command(QString::fromLatin1(a)).toImage(),
                          art::Command(QString::fromLatin1(b)).toImage())
                    << a << " and " << b;
            }
}

TEST(Artwork, CommandsReadTheirLabelsAsWritten)
{
    // "Enable", "Disable", "Show Demos", "Hide Demos": the words the user reads, letter
    // case included, not a restyled spelling of them.
    for (const char *label : {"Enable", "Disable", "Show Demos", "Hide Demos"}) {
        const QString written = QString::fromLatin1(label);
        EXPECT_NE(art::Command(written).toImage(), art::Command(written.toUpper()).toImage())
            << label;
    }
}

TEST(Artwork, BackgroundsLeaveTheirPlacesForControlsFree)
{
    const QImage small = art::BackgroundSmall().toImage();
    const QImage big = art::BackgroundBig().toImage();
    const QRect run(art::kRunPlace, art::kCommandSize);
    const QRect demos(art::kDemosPlace, art::kCommandSize);
    for (const QImage *background : {&small, &big}) {
        const char *name = background == &small ? "small" : "big";
        EXPECT_TRUE(AllBlack(*background, art::kInfoSignPlace)) << name;
        EXPECT_TRUE(AllBlack(*background, art::kCommandFrame)) << name;
        EXPECT_TRUE(art::kCommandFrame.contains(run) && art::kCommandFrame.contains(demos)) << name;
        EXPECT_FALSE(run.intersects(demos)) << name;
        // The settings area is free except where the frame reaches into it.
        const QRect frameOuter = art::kCommandFrameReach;
        EXPECT_TRUE(frameOuter.contains(art::kCommandFrame)) << name;
        const QRect settings = art::kSettingsArea;
        EXPECT_TRUE(AllBlack(*background, QRect(settings.left(), settings.top(), settings.width(),
                                                frameOuter.top() - settings.top())))
            << name;
        EXPECT_TRUE(AllBlack(*background, QRect(settings.left(), frameOuter.top(),
                                                frameOuter.left() - settings.left(),
                                                settings.bottom() - frameOuter.top() + 1)))
            << name;
        // The frame is drawn around the commands' place.
        EXPECT_FALSE(AllBlack(*background, QRect(art::kCommandFrame.left() - 4, art::kCommandFrame.top(), 4,
                                                 art::kCommandFrame.height())))
            << name;
    }
    EXPECT_TRUE(AllBlack(big, art::kDemosArea));
    // Both show the same upper part, so the window's controls stay put when it grows.
    const int left = art::kSettingsArea.left();
    const QRect shared(left, 0, 575 - left, art::kCommandFrame.bottom() + 1);
    EXPECT_EQ(small.copy(shared), big.copy(shared));
}

TEST(TImage, TakesPictureSizeAndClicksLikeAButton)
{
    kelbo::TImage image;
    image.setPicture(art::Command(QStringLiteral("Enable")));
    EXPECT_EQ(image.size(), QSize(132, 29));
    image.setPicture(art::InfoSign());
    EXPECT_EQ(image.size(), QSize(29, 29));
    image.setHandCursor(true);
    EXPECT_EQ(image.cursor().shape(), Qt::PointingHandCursor);

    QSignalSpy clicks(&image, &kelbo::TImage::clicked);
    QSignalSpy doubleClicks(&image, &kelbo::TImage::doubleClicked);
    const QPoint inside(10, 10);
    const QPoint outside(100, 100);

    QTest::mouseClick(&image, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(&image, Qt::RightButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1) << "right button";
    QTest::mousePress(&image, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, outside);
    EXPECT_EQ(clicks.count(), 1) << "released outside";

    // A double click as the mouse sends it: one click, then one double click.
    QTest::mousePress(&image, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, inside);
    QTest::mouseDClick(&image, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(doubleClicks.count(), 1);
}

} // namespace
