/*
 * Checks that SortEntries orders full paths ignoring case throughout. So /B/a.tga falls between
 * the /a and /b entries, and shot0001.jpg comes before Shot0001.tga.
 */
#include "base/nameorder.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(NameOrder, EntriesSortIgnoringCase)
{
    QStringList entries = {QStringLiteral("/b/Shot0001.tga"), QStringLiteral("/B/a.tga"),
                           QStringLiteral("/b/shot0001.jpg"), QStringLiteral("/a/Z.tga"),
                           QStringLiteral("/a/y.tga")};
    SortEntries(entries);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("/a/y.tga"), QStringLiteral("/a/Z.tga"),
                                    QStringLiteral("/B/a.tga"), QStringLiteral("/b/shot0001.jpg"),
                                    QStringLiteral("/b/Shot0001.tga")}));
}

} // namespace
} // namespace kelbo
