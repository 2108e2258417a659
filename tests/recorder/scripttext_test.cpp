/*
 * Tests the text helpers used for script bytes. TrimControls strips characters with codes 0 to 32
 * from both ends of a text only. The ANSI conversion maps each byte to the character of the same
 * code and back again.
 */
#include "recorder/scripttext.h"

#include "tests/base/testfiles.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::FromAnsi;

TEST(ScriptText, TrimControlsRemovesCodesUpToSpaceAtBothEnds)
{
    struct Case {
        const char *name;
        QString text;
        QString trimmed;
    };
    // Code 127 and the no-break space (code 160) lie above 32, so they stay, and runs of spaces
    // inside the text are left untouched.
    const Case cases[] = {
        {"spaces and tabs", QStringLiteral(" \tF12\r\n "), QStringLiteral("F12")},
        {"codes 0 and 31", QString(QChar(0)) + QStringLiteral("a b") + QChar(31), QStringLiteral("a b")},
        {"inner spaces stay", QStringLiteral("a  b"), QStringLiteral("a  b")},
        {"only spaces", QStringLiteral("   "), QString()},
        {"code 127 stays", QStringLiteral("\x7f" "a"), QStringLiteral("\x7f" "a")},
        {"no-break space stays", QStringLiteral("a\u00a0"), QStringLiteral("a\u00a0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrimControls(c.text), c.trimmed) << " case: " << c.name;
}

TEST(ScriptText, AnsiIsLatin1BothWays)
{
    QByteArray all;
    // All 256 byte values are used, so the round trip covers every code.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    // Byte 0xE9 becomes U+00E9, as in Latin-1.
    EXPECT_EQ(text[0xE9], QChar(u'\u00e9'));
    // Converting back gives the same 256 bytes, so no code is lost or replaced.
    EXPECT_EQ(ToAnsi(text), all);
    EXPECT_EQ(ToAnsi(QStringLiteral("d\u00e9mo")), QByteArray("d\xe9mo"));
}

} // namespace
} // namespace kelbo
