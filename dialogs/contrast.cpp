/*
 * Measures how well one colour stands out from another and moves faint text colours just far
 * enough to read. ContrastRatio compares the relative luminance of two colours; ReadableOn first
 * blends a translucent text over its ground with Over, then walks it toward a stronger colour in
 * sixty-fourths with Mix until the ratio reaches kReadableContrast. WithReadableTexts runs
 * ReadableOn over fixed pairs of text and ground roles in a palette.
 */
#include "dialogs/contrast.h"

#include <algorithm>
#include <cmath>

namespace kelbo {

namespace {

double Luminance(const QColor &c)
{
    // Turns an sRGB channel (0 to 1) into linear light: small values scale by 1/12.92, the rest
    // follow the 2.4 power curve.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor Mix(const QColor &from, const QColor &to, double t)
{
    // Rounded per-channel interpolation: t = 0 gives `from`, t = 1 gives `to`, and t = 0.5 from 0
    // to 255 gives 128. The result is always opaque.
    const auto at = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(at(from.red(), to.red()), at(from.green(), to.green()), at(from.blue(), to.blue()));
}

// A colour as it shows over `ground`: a translucent one blends with it.
QColor Over(const QColor &c, const QColor &ground)
{
    // Alpha 1 gives the colour itself, alpha 0 gives `ground`.
    return Mix(ground, QColor(c.red(), c.green(), c.blue()), c.alphaF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Order-free: white against black gives 1.05 / 0.05 = 21, a colour against itself 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor &text, const QColor &ground, const QColor &towards)
{
    // Judged as drawn, but a text that already reads is returned with its own alpha, unblended.
    const QColor shown = Over(text, ground);
    if (ContrastRatio(shown, ground) >= kReadableContrast)
        return text;
    // The least step toward `towards` that reads, in sixty-fourths.
    constexpr int kSteps = 64;
    // Steps 1 to 63; step 64 would equal `towards`, which the fallback returns whether or not it
    // reads.
    for (int step = 1; step < kSteps; ++step) {
        const QColor mixed = Mix(shown, towards, static_cast<double>(step) / kSteps);
        if (ContrastRatio(mixed, ground) >= kReadableContrast)
            return mixed;
    }
    return towards;
}

QPalette WithReadableTexts(QPalette palette)
{
    struct Pair {
        QPalette::ColorRole text;
        QPalette::ColorRole ground;
    };
    static constexpr Pair kPairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::Text, QPalette::Base},
    };
    for (const Pair &pair : kPairs) {
        const QColor enabled = palette.color(QPalette::Active, pair.text);
        // Disabled text is checked against the disabled ground and moved toward the active text
        // colour.
        const QColor ground = palette.color(QPalette::Disabled, pair.ground);
        palette.setColor(QPalette::Disabled, pair.text,
                         ReadableOn(palette.color(QPalette::Disabled, pair.text), ground, enabled));
    }
    // Placeholder text is checked against Base and moved toward Text in the same group; the
    // Disabled group's placeholder is left as it is.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::PlaceholderText,
                         ReadableOn(palette.color(group, QPalette::PlaceholderText), palette.color(group, QPalette::Base),
                                    palette.color(group, QPalette::Text)));
    }
    return palette;
}

} // namespace kelbo
