// The drawn artwork (sizes, repeatability, the room left for controls) and the
// picture control that shows it.

#include "dialogs/artwork.h"
#include "dialogs/widgets.h"

#include <QApplication>

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        SCOPED_TRACE(c.name);
        const QImage first = c.draw().toImage();
        EXPECT_EQ(first.size(), c.size);
        EXPECT_FALSE(AllBlack(first, first.rect()));
        EXPECT_EQ(first, c.draw().toImage()) << "drawn twice alike";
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
    image.SetPicture(art::Command(QStringLiteral("Enable")));
    EXPECT_EQ(image.size(), QSize(132, 29));
    image.SetPicture(art::InfoSign());
    EXPECT_EQ(image.size(), QSize(29, 29));
    image.SetCommand(QStringLiteral("Info"));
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

// A picture command as the keyboard and assistive technology meet it.
TEST(TImage, CommandTakesTheFocusActsOnSpaceAndEnterAndIsANamedButton)
{
    QWidget window;
    kelbo::TImage picture(&window);
    picture.SetPicture(art::InfoSign());
    kelbo::TImage command(&window);
    command.SetPicture(art::Command(QStringLiteral("Enable")));
    command.SetCommand(QStringLiteral("Enable"), QKeySequence(Qt::ALT | Qt::Key_E));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A plain picture is a graphic the keyboard passes by.
    EXPECT_EQ(picture.focusPolicy(), Qt::NoFocus);
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&picture);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->role(), QAccessible::Graphic);
    EXPECT_FALSE(plain->state().focusable);

    EXPECT_TRUE(command.focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&command);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Enable"));
    EXPECT_EQ(button->text(QAccessible::Accelerator), QStringLiteral("Alt+E"));
    EXPECT_EQ(command.toolTip(), QStringLiteral("Enable (Alt+E)"));
    EXPECT_TRUE(button->state().focusable);

    QSignalSpy clicks(&command, &kelbo::TImage::clicked);
    command.setFocus(Qt::TabFocusReason);
    struct Key {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool AutoRepeat;
        int Clicks; // how many clicks the key makes
    };
    const Key keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"Enter", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Space held down", Qt::Key_Space, Qt::NoModifier, true, 0},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const Key &k : keys) {
        SCOPED_TRACE(k.Name);
        clicks.clear();
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, QString(), k.AutoRepeat);
        QApplication::sendEvent(&command, &press);
        EXPECT_EQ(clicks.count(), k.Clicks);
        EXPECT_EQ(press.isAccepted(), k.Clicks > 0 || k.AutoRepeat) << "keys it does not take go on to the window";
    }

    // Its key, and a screen reader's press, while it is available; neither once it is not.
    clicks.clear();
    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 2);
    command.setEnabled(false);
    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 2);
    command.setEnabled(true);
    command.hide();
    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2);
    command.show();

    // Named again as its state changes, keeping its key.
    command.SetCommand(QStringLiteral("Disable"));
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Disable"));
    EXPECT_EQ(command.toolTip(), QStringLiteral("Disable (Alt+E)"));
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double Luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The focus mark of every picture command, as a black window shows it: along the lines
// across the middle of the picture, at both ends, the mark changes a band at least 2 pixels thick by a
// contrast of at least 3 : 1 against the unfocused picture (what the accessibility
// guidelines ask of a focus mark), and its outer edge stands out from the black around
// the picture by at least 3 : 1.
TEST(TImage, FocusMarkStandsOutAllRoundOnEveryCommand)
{
    struct Case {
        const char *Name;
        QPixmap Picture;
    };
    const Case cases[] = {
        {"Enable", art::Command(QStringLiteral("Enable"))},
        {"Disable", art::Command(QStringLiteral("Disable"))},
        {"Show Demos", art::Command(QStringLiteral("Show Demos"))},
        {"Hide Demos", art::Command(QStringLiteral("Hide Demos"))},
        {"Settings", art::Command(QStringLiteral("Settings"))},
        {"Convert", art::Command(QStringLiteral("Convert"))},
        {"Close", art::Command(QStringLiteral("Close"))},
        {"info sign", art::InfoSign()},
        {"folder sign", art::FolderSign()},
    };
    constexpr int kMargin = 4;
    constexpr int kBand = 2;
    constexpr int kSearch = 5;     // how far in from an end the band may start
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        kelbo::FillFormBackground(&window);
        kelbo::TImage other(&window); // takes the focus away
        other.SetPicture(art::InfoSign());
        other.SetCommand(QStringLiteral("other"));
        other.move(200, 0);
        kelbo::TImage command(&window);
        command.SetPicture(c.Picture);
        command.SetCommand(QString::fromLatin1(c.Name));
        command.move(kMargin, kMargin);
        window.resize(260, 60);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other.setFocus(Qt::TabFocusReason);
        const QRect area = command.geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
        const QImage plain = window.grab(area).toImage();
        command.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(command.hasFocus());
        const QImage marked = window.grab(area).toImage();
        const QRgb background = qRgb(0, 0, 0);

        // The pictures are drawn on black: a line from outside meets the shape at its
        // first bright pixel.
        const QImage alpha = c.Picture.toImage().convertToFormat(QImage::Format_ARGB32);
        const auto opaque = [&](int x, int y) {
            const QRgb p = alpha.pixel(x, y);
            return qAlpha(p) >= 128 && std::max({qRed(p), qGreen(p), qBlue(p)}) >= 0x80;
        };
        // Walks in from one end of a line of the picture: `at(i)` is the i-th pixel from that end.
        const auto checkEnd = [&](const char *end, int line, int length, const std::function<QPoint(int)> &at) {
            int first = 0;
            while (first < length && !opaque(at(first).x(), at(first).y()))
                ++first;
            int last = length - 1;
            while (last >= 0 && !opaque(at(last).x(), at(last).y()))
                --last;
            ASSERT_LT(first, last) << end << " end of line " << line << " crosses no picture";
            const auto shown = [&](const QImage &image, int i) { return image.pixel(at(i) + QPoint(kMargin, kMargin)); };
            int run = 0;
            int bandStart = -1;
            for (int i = first; i < first + kSearch + kBand && bandStart < 0; ++i) {
                run = Contrast(shown(marked, i), shown(plain, i)) >= 3 ? run + 1 : 0;
                if (run == kBand)
                    bandStart = i - kBand + 1;
            }
            EXPECT_GE(bandStart, 0) << end << " end of line " << line << ": no band of 3:1 change";
            EXPECT_GE(Contrast(shown(marked, first), background), 3.0)
                << end << " end of line " << line << ": the mark's edge is lost against the window";
        };
        const int w = alpha.width();
        const int h = alpha.height();
        QRect shape;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (opaque(x, y))
                    shape |= QRect(x, y, 1, 1);
        // Lines through the middle third of the shape, which meet its edge head on.
        for (int y = shape.top() + shape.height() / 3; y <= shape.bottom() - shape.height() / 3; ++y) {
            checkEnd("left", y, w, [y](int i) { return QPoint(i, y); });
            checkEnd("right", y, w, [y, w](int i) { return QPoint(w - 1 - i, y); });
        }
        for (int x = shape.left() + shape.width() / 3; x <= shape.right() - shape.width() / 3; ++x) {
            checkEnd("top", x, h, [x](int i) { return QPoint(x, i); });
            checkEnd("bottom", x, h, [x, h](int i) { return QPoint(x, h - 1 - i); });
        }
    }
}

} // namespace
