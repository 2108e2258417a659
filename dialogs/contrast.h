#pragma once
// Text that can be read: contrast as the web's accessibility guidelines measure it.

#include <QColor>
#include <QPalette>

namespace kelbo {

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// What ordinary text needs against its ground.
constexpr double kReadableContrast = 4.5;

// `text` as it is where it stands out from `ground` well enough; otherwise moved toward
// `towards` (a colour that stands out more, such as the enabled text's) just as far as it
// takes, or all the way.
QColor ReadableOn(const QColor &text, const QColor &ground, const QColor &towards);

// The palette with its disabled and placeholder texts made readable on their grounds.
// Themes often draw them faint (light grey on light grey); what already reads is kept.
QPalette WithReadableTexts(QPalette palette);

} // namespace kelbo
