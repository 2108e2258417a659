// File names carried as the file system's bytes, whatever their encoding.

#include "base/filename.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(FileName, KeepsEveryByteAndShowsTheOddOnesAsReplacements)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString shown; // what the list shows
    };
    // Each byte that cannot be decoded shows as one U+FFFD.
    const QString bad(QChar::ReplacementCharacter);
    // Every row must round-trip: FileNameBytes of FileNameFromBytes gives back the exact bytes,
    // even where DisplayFileName shows replacements. For example, the overlong slash's two bytes
    // become two replacements, and the encoded surrogate's three bytes become three.
    const Case cases[] = {
        {"plain", "shot0001.tga", QStringLiteral("shot0001.tga")},
        {"valid UTF-8", "sch\xC3\xB6n.tga", QStringLiteral("sch\u00F6n.tga")},
        {"four-byte character", "\xF0\x9F\x98\x80.tga", QStringLiteral("\U0001F600.tga")},
        {"Latin-1 byte", "sch\xF6n.tga", QStringLiteral("sch") + bad + QStringLiteral("n.tga")},
        {"lone continuation", "\x80x", bad + QStringLiteral("x")},
        {"cut sequence at the end", "a\xC3", QStringLiteral("a") + bad},
        {"overlong slash", "a\xC0\xAF", QStringLiteral("a") + bad + bad},
        {"encoded surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"bad byte after a four-byte character", "\xF0\x90\x82\x80\x80",
         QStringLiteral("\U00010080") + bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = FileNameFromBytes(c.bytes);
        EXPECT_EQ(FileNameBytes(name), c.bytes);
        EXPECT_EQ(DisplayFileName(name), c.shown);
    }
}

} // namespace
} // namespace kelbo
