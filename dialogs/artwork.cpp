#include "dialogs/artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace kelbo::art {

namespace {

// The console's colours.
const QColor kBlack(0, 0, 0);
const QColor kOrange(0xFF, 0x9C, 0x00);
const QColor kAmber(0xFF, 0xAA, 0x33);
const QColor kPeach(0xFF, 0xCC, 0x99);
const QColor kTan(0xDD, 0x99, 0x66);
const QColor kLilac(0xCC, 0x99, 0xCC);
const QColor kViolet(0x99, 0x99, 0xFF);
const QColor kBlue(0x66, 0x88, 0xCC);
const QColor kRed(0xDD, 0x55, 0x44);
const QColor kRust(0xDD, 0x77, 0x55);

// Geometry shared by both backgrounds.
constexpr int kColumnLeft = 4;
constexpr int kColumnRight = 52;
constexpr int kRightEdge = 569;
constexpr int kTopBarTop = 24;
constexpr int kTopBarBottom = 46;
constexpr int kFrameLine = 4;        // thickness of the command frame
constexpr int kFrameInset = 2;       // black margin between the frame and the commands' room
constexpr QRect kFrameInside = kCommandFrame.adjusted(-kFrameInset, -kFrameInset, kFrameInset, 0);
constexpr int kInnerFillet = 8;      // round inner corners of the lower elbows, clear of the controls
constexpr int kLowerBarTop = kCommandFrame.bottom() + 1; // the frame stands on this bar
constexpr int kLowerBarBottom = kLowerBarTop + 16;
constexpr int kBlockGap = 4;         // black gap between segments of a bar or column

// Every picture is painted on an opaque black canvas at one image pixel per device
// pixel, with the font given in pixels, so the same build gives the same pixels.
QImage Canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBlack);
    return image;
}

// The finished picture, handed over to the pixmap without a copy of its pixels: the
// start-up paints these for the main window, and a copy of a background costs as
// much as painting it.
QPixmap ToPixmap(QPainter &p, QImage &image)
{
    p.end();
    return QPixmap::fromImage(std::move(image));
}

QFont ConsoleFont(int pixels, bool condensed = true)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Bold);
    if (condensed)
        font.setStretch(QFont::Condensed);
    return font;
}

void DrawText(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text,
              int pixels, const QColor &colour, bool condensed = true)
{
    p.setFont(ConsoleFont(pixels, condensed));
    p.setPen(colour);
    p.drawText(box, align, text);
}

qreal TextWidth(const QString &text, int pixels, bool condensed = true)
{
    return QFontMetricsF(ConsoleFont(pixels, condensed)).horizontalAdvance(text);
}

// A bar segment; `roundRight` gives it the console's half-round end cap.
void Bar(QPainter &p, const QRectF &r, const QColor &colour, bool roundRight = false)
{
    QPainterPath path;
    if (roundRight) {
        const qreal radius = r.height() / 2;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, r.height()), 90, -180);
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
    } else {
        path.addRect(r);
    }
    p.fillPath(path, colour);
}

enum class Turn { Down, Up }; // which way the column leaves the bar

// The elbow where the left column turns into a horizontal bar: a large round outer
// corner and a small round inner one. The column is the window's unless given.
void Elbow(QPainter &p, Turn turn, qreal barTop, qreal barBottom, qreal barEnd, qreal columnEnd,
           qreal outer, qreal inner, const QColor &colour, qreal left = kColumnLeft,
           qreal right = kColumnRight)
{
    QPainterPath path;
    if (turn == Turn::Down) {
        path.moveTo(left, columnEnd);
        path.lineTo(left, barTop + outer);
        path.arcTo(QRectF(left, barTop, 2 * outer, 2 * outer), 180, -90);
        path.lineTo(barEnd, barTop);
        path.lineTo(barEnd, barBottom);
        path.lineTo(right + inner, barBottom);
        path.arcTo(QRectF(right, barBottom, 2 * inner, 2 * inner), 90, 90);
        path.lineTo(right, columnEnd);
    } else {
        path.moveTo(left, columnEnd);
        path.lineTo(left, barBottom - outer);
        path.arcTo(QRectF(left, barBottom - 2 * outer, 2 * outer, 2 * outer), 180, 90);
        path.lineTo(barEnd, barBottom);
        path.lineTo(barEnd, barTop);
        path.lineTo(right + inner, barTop);
        path.arcTo(QRectF(right, barTop - 2 * inner, 2 * inner, 2 * inner), 270, -90);
        path.lineTo(right, columnEnd);
    }
    path.closeSubpath();
    p.fillPath(path, colour);
}

// A column block with a bar leaving it to the right, joined by small round fillets.
void Junction(QPainter &p, qreal blockTop, qreal blockBottom, qreal barTop, qreal barBottom,
              qreal barEnd, qreal fillet, const QColor &colour)
{
    const qreal right = kColumnRight;
    QPainterPath block;
    block.addRect(QRectF(kColumnLeft, blockTop, right - kColumnLeft, blockBottom - blockTop));
    QPainterPath bar;
    bar.addRect(QRectF(right - 1, barTop, barEnd - right + 1, barBottom - barTop));
    QPainterPath upper;
    upper.moveTo(right, barTop - fillet);
    upper.arcTo(QRectF(right, barTop - 2 * fillet, 2 * fillet, 2 * fillet), 180, 90);
    upper.lineTo(right, barTop);
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(right, barBottom + fillet);
    lower.arcTo(QRectF(right, barBottom, 2 * fillet, 2 * fillet), 180, -90);
    lower.lineTo(right, barBottom);
    lower.closeSubpath();
    p.fillPath(block.united(bar).united(upper).united(lower), colour);
}

// A small black code in the lower right corner of a column block.
void BlockCode(QPainter &p, qreal top, qreal bottom, const QString &code)
{
    DrawText(p, QRectF(kColumnLeft, top, kColumnRight - kColumnLeft - 4, bottom - top - 2),
             Qt::AlignRight | Qt::AlignBottom, code, 10, kBlack);
}

void ColumnBlock(QPainter &p, qreal top, qreal bottom, const QColor &colour, const QString &code)
{
    p.fillRect(QRectF(kColumnLeft, top, kColumnRight - kColumnLeft, bottom - top), colour);
    BlockCode(p, top, bottom, code);
}

// The top of both backgrounds: the upper elbow, the title bar with its title, the
// column down to the command frame, and the frame itself.
void PaintUpperPart(QPainter &p)
{
    const qreal elbowBarEnd = 150;
    const qreal elbowColumnEnd = 118;
    Elbow(p, Turn::Down, kTopBarTop, kTopBarBottom, elbowBarEnd, elbowColumnEnd, 26, 12, kOrange);
    BlockCode(p, kTopBarBottom, elbowColumnEnd, QStringLiteral("01-4400"));

    // The title bar: segments, then the title in the bar's own height, right-aligned
    // so that it ends just before the "i" sign.
    const QString title = QStringLiteral("DEMO RECORDER");
    const int titlePixels = 24;
    const qreal titleRight = kInfoSignPlace.left() - 10;
    const qreal titleLeft = titleRight - TextWidth(title, titlePixels);
    const qreal barHeight = kTopBarBottom - kTopBarTop;
    Bar(p, QRectF(elbowBarEnd + kBlockGap, kTopBarTop, 78, barHeight), kLilac);
    Bar(p, QRectF(236, kTopBarTop, 26, barHeight), kPeach);
    Bar(p, QRectF(266, kTopBarTop, titleLeft - 8 - 266, barHeight), kBlue);
    DrawText(p, QRectF(titleLeft, kTopBarTop - 6, titleRight - titleLeft, barHeight + 6),
             Qt::AlignRight | Qt::AlignBottom, title, titlePixels, kOrange);

    ColumnBlock(p, elbowColumnEnd + kBlockGap, 176, kLilac, QStringLiteral("02-0528"));
    ColumnBlock(p, 176 + kBlockGap, 252, kViolet, QStringLiteral("03-0005"));
    ColumnBlock(p, 252 + kBlockGap, 300, kPeach, QStringLiteral("04-376"));

    // The command frame: a violet bracket open at the bottom, standing on the lower
    // bar, with its name let into the top line.
    const QRectF outer(kFrameInside.left() - kFrameLine, kFrameInside.top() - kFrameLine,
                       kFrameInside.width() + 2 * kFrameLine, kFrameInside.height() + 2 * kFrameLine);
    QPainterPath frame;
    frame.addRoundedRect(outer, 9, 9);
    // Rounded inside too, but far enough out that its corners leave the commands' room whole.
    QPainterPath inside;
    inside.addRoundedRect(QRectF(kFrameInside.left(), kFrameInside.top(), kFrameInside.width(),
                                 kFrameInside.height() + kFrameLine + 1), 5, 5);
    p.fillPath(frame.subtracted(inside), kViolet);
    const QString name = QStringLiteral("COMMAND");
    const qreal nameLeft = kFrameInside.left() + 10;
    const qreal nameWidth = TextWidth(name, 11);
    p.fillRect(QRectF(nameLeft - 3, outer.top(), nameWidth + 6, kFrameLine), kBlack);
    DrawText(p, QRectF(nameLeft, outer.top() - 6, nameWidth + 1, 14), Qt::AlignLeft | Qt::AlignVCenter,
             name, 11, kViolet);
}

// The lower bar under the command frame: the same segments in both backgrounds.
void PaintLowerBarSegments(QPainter &p, qreal firstEnd)
{
    const qreal height = kLowerBarBottom - kLowerBarTop;
    const qreal frameLeft = kFrameInside.left() - kFrameLine;
    Bar(p, QRectF(firstEnd + kBlockGap, kLowerBarTop, frameLeft - kBlockGap - firstEnd - kBlockGap, height),
        kPeach);
    Bar(p, QRectF(frameLeft, kLowerBarTop, kRightEdge - frameLeft, height), kViolet, true);
}

QPixmap PaintBackground(QSize size, bool expanded)
{
    QImage image = Canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintUpperPart(p);

    const qreal lowerBarEnd = 240;
    if (!expanded) {
        Elbow(p, Turn::Up, kLowerBarTop, kLowerBarBottom, lowerBarEnd, 300 + kBlockGap, 22, kInnerFillet, kTan);
        BlockCode(p, 300 + kBlockGap, kLowerBarTop - 8, QStringLiteral("05"));
        PaintLowerBarSegments(p, lowerBarEnd);
        return ToPixmap(p, image);
    }

    // Expanded: the lower bar becomes a divider leaving the column, and the column
    // goes on down past the browser panel to a second lower elbow.
    const qreal junctionBottom = 380;
    Junction(p, 300 + kBlockGap, junctionBottom, kLowerBarTop, kLowerBarBottom, lowerBarEnd, kInnerFillet, kTan);
    BlockCode(p, kLowerBarBottom, junctionBottom, QStringLiteral("05"));
    PaintLowerBarSegments(p, lowerBarEnd);

    ColumnBlock(p, junctionBottom + kBlockGap, 440, kLilac, QStringLiteral("06-0157"));
    const qreal bottomBarTop = kDemosArea.bottom() + 7;
    const qreal bottomBarBottom = bottomBarTop + 16;
    const qreal bottomElbowEnd = 200;
    Elbow(p, Turn::Up, bottomBarTop, bottomBarBottom, bottomElbowEnd, 440 + kBlockGap, 22, kInnerFillet, kOrange);
    BlockCode(p, 440 + kBlockGap, bottomBarTop - 8, QStringLiteral("07"));
    const qreal height = bottomBarBottom - bottomBarTop;
    Bar(p, QRectF(bottomElbowEnd + kBlockGap, bottomBarTop, 136, height), kPeach);
    Bar(p, QRectF(344, bottomBarTop, 176, height), kBlue);
    Bar(p, QRectF(524, bottomBarTop, kRightEdge - 524, height), kOrange, true);
    return ToPixmap(p, image);
}

// Each command keeps one colour wherever it appears.
QColor CommandColour(const QString &label)
{
    struct Entry {
        const char *label;
        QColor colour;
    };
    const Entry table[] = {
        {"Enable", kAmber},    {"Disable", kRed},      {"Show Demos", kLilac},
        {"Hide Demos", kViolet}, {"Settings", kBlue},  {"Convert", kPeach},
        {"Close", kRust},
    };
    for (const Entry &e : table)
        if (label.compare(QLatin1String(e.label), Qt::CaseInsensitive) == 0)
            return e.colour;
    return kPeach;
}

} // namespace

QPixmap BackgroundSmall() { return PaintBackground(kBackgroundSmallSize, false); }

QPixmap BackgroundBig() { return PaintBackground(kBackgroundBigSize, true); }

QPixmap Command(const QString &label)
{
    QImage image = Canvas(kCommandSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kCommandSize.width(), kCommandSize.height());
    const qreal radius = box.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(box, radius, radius);
    p.fillPath(pill, CommandColour(label));
    // The left cap is set off from the body by a black cut, as console keys are.
    const qreal cut = 18;
    p.fillRect(QRectF(cut, 0, 3, box.height()), kBlack);

    const QString &text = label; // as written: the words the user reads
    const qreal textRight = box.width() - 12;
    const qreal room = textRight - (cut + 3 + 4);
    int pixels = 15;
    while (pixels > 8 && TextWidth(text, pixels) > room)
        --pixels;
    DrawText(p, QRectF(cut + 3, 0, textRight - cut - 3, box.height() - 4), Qt::AlignRight | Qt::AlignBottom,
             text, pixels, kBlack);
    return ToPixmap(p, image);
}

QPixmap InfoSign()
{
    QImage image = Canvas(kInfoSignSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal centre = kInfoSignSize.width() / 2.0;
    p.setBrush(kViolet);
    p.drawEllipse(QPointF(centre, centre), centre - 0.5, centre - 0.5);
    // The letter is drawn, not typeset, so it looks the same with any fonts.
    p.setBrush(kBlack);
    p.drawEllipse(QPointF(centre, 8.5), 2.6, 2.6);
    p.drawRoundedRect(QRectF(centre - 2.3, 12.5, 4.6, 10.5), 1.2, 1.2);
    return ToPixmap(p, image);
}

QPixmap FolderSign()
{
    QImage image = Canvas(kFolderSignSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTan);
    p.drawRoundedRect(QRectF(1.5, 1.5, 9, 5), 1.5, 1.5);   // the tab
    p.drawRoundedRect(QRectF(1.5, 3.5, 22, 12), 2, 2);     // the back
    p.setBrush(kPeach);
    p.drawRoundedRect(QRectF(1.5, 6.5, 22, 9), 2, 2);      // the front
    return ToPixmap(p, image);
}

QPixmap Logo()
{
    QImage image = Canvas(kLogoSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal width = kLogoSize.width();
    const qreal height = kLogoSize.height();

    // A small frame of the same elbows as the main window, drawn in logo scale.
    Elbow(p, Turn::Down, 0, 8, 66, 40, 12, 6, kOrange, 0, 12);
    Bar(p, QRectF(69, 0, width - 69, 8), kPeach, true);
    Elbow(p, Turn::Up, height - 8, height, 58, 43, 10, 5, kLilac, 0, 12);
    Bar(p, QRectF(61, height - 8, width - 61, 8), kViolet, true);

    DrawText(p, QRectF(14, 9, width - 16, 34), Qt::AlignHCenter | Qt::AlignBottom,
             QStringLiteral("KELBO"), 27, kPeach);
    DrawText(p, QRectF(14, 44, width - 16, 16), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("DEMO RECORDER"), 9, kOrange);
    return ToPixmap(p, image);
}

QImage AppIcon(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256-unit square; the main window's elbows and bars in icon scale.
    constexpr qreal kUnits = 256;
    p.scale(pixels / kUnits, pixels / kUnits);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    p.fillPath(tile, kBlack);

    // The upper elbow with a bar beyond it, the lower one the other way up, as in the logo.
    Elbow(p, Turn::Down, 28, 60, 150, 120, 48, 16, kOrange, 28, 68);
    Bar(p, QRectF(160, 28, 68, 32), kPeach, true);
    Elbow(p, Turn::Up, 196, 228, 130, 130, 48, 16, kLilac, 28, 68);
    Bar(p, QRectF(140, 196, 88, 32), kViolet, true);

    // The recording light, with a thin ring of the console's blue around it.
    const QPointF light(160, 128);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(light, 46, 46);
    p.setBrush(kBlack);
    p.drawEllipse(light, 38, 38);
    p.setBrush(kRed);
    p.drawEllipse(light, 32, 32);
    return image;
}

} // namespace kelbo::art
