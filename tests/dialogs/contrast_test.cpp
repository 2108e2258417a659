// Contrast of texts on their grounds, and the palette's faint texts made readable.

#include "dialogs/contrast.h"

#include <gtest/gtest.h>

namespace {

using kelbo::ContrastRatio;
using kelbo::kReadableContrast;

// Each expected ratio is given to two decimals, which is why the comparison below allows 0.01.
// Worked case: black has luminance 0 and white 1, so (1 + 0.05) / (0 + 0.05) = 21; two equal
// colours give the same number above and below, so 1. The last case passes the lighter colour
// first and still expects a ratio above 1, so the argument order must not matter.
TEST(Contrast, MeasuresAsTheGuidelinesDo)
{
    struct Case {
        const char *Name;
        // A and B are the two colours measured against each other; Expected is the guidelines'
        // ratio for them.
        QColor A, B;
        double Expected;
    };
    const Case cases[] = {
        {"black on white", Qt::black, Qt::white, 21.0},
        {"the same colour", QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99), 1.0},
        {"silver on a light grey ground", QColor(0xC0, 0xC0, 0xC0), QColor(0xEF, 0xEF, 0xEF), 1.58},
        {"silver on black", QColor(0xC0, 0xC0, 0xC0), Qt::black, 11.54},
        {"grey on black", QColor(0x80, 0x80, 0x80), Qt::black, 5.32},
        {"yellow on navy", Qt::yellow, QColor(0, 0, 0x80), 14.91},
        {"order does not matter", Qt::white, QColor(0x77, 0x77, 0x77), 4.48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Expected, 0.01);
    }
}

// Builds a palette with one ground colour, one enabled text colour, one disabled text colour and
// one placeholder colour, then checks what WithReadableTexts makes of the faint ones.
TEST(Contrast, FaintTextsOfAPaletteBecomeReadableAndReadableOnesStay)
{
    struct Case {
        const char *Name;
        QColor Window, Text, Disabled, Placeholder;
        // True only where the disabled colour already reaches kReadableContrast on the ground, so
        // it must come back unchanged.
        bool DisabledKept;
    };
    const Case cases[] = {
        // Light grey on light grey, and half-transparent black on white.
        {"light theme", QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0xBE, 0xBE, 0xBE), QColor(0, 0, 0, 128), false},
        {"dark theme", QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x60, 0x60, 0x60), QColor(255, 255, 255, 100),
         false},
        {"already readable", QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0x60, 0x60, 0x60), QColor(0x50, 0x50, 0x50),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QPalette palette;
        // Window, Button and Base share one colour, so c.Window is the ground that every text role
        // below is measured against.
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            palette.setColor(role, c.Window);
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(role, c.Text);
        // Only the Disabled group gets these colours; the Active and Inactive groups keep c.Text
        // from the loop above.
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(QPalette::Disabled, role, c.Disabled);
        // Without a group argument the placeholder is set in every group, so reading it from
        // Active below sees it.
        palette.setColor(QPalette::PlaceholderText, c.Placeholder);

        const QPalette readable = kelbo::WithReadableTexts(palette);
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            const QColor disabled = readable.color(QPalette::Disabled, role);
            EXPECT_GE(ContrastRatio(disabled, c.Window), kReadableContrast);
            // Still set apart from the enabled text, unless nothing less would read.
            EXPECT_LT(ContrastRatio(disabled, c.Window), ContrastRatio(c.Text, c.Window));
            // A faint disabled colour must be replaced by a different one; a readable one must
            // come back exactly as it was.
            EXPECT_EQ(disabled == c.Disabled, c.DisabledKept);
        }
        // Opaque once changed, so that what is measured is what shows.
        const QColor placeholder = readable.color(QPalette::Active, QPalette::PlaceholderText);
        // A translucent colour shows blended with the ground, so a ratio measured on its own RGB
        // would not match what the user sees.
        EXPECT_EQ(placeholder.alpha(), 255);
        EXPECT_GE(ContrastRatio(placeholder, c.Window), kReadableContrast);
    }
}

} // namespace
