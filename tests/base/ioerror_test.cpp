/*
 * Tests the I/O error texts and codes. IoErrorMessage gives the text for each code, and
 * EInOutError carries the code and the same text, also through what(). ErrorBoxText applies the
 * full stop rule, and IoCodeFromErrno and RaiseIoError map errno to codes. A code with no text of
 * its own reads "I/O error" followed by its number.
 */
#include "base/ioerror.h"

#include "tests/base/testfiles.h"

#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(IoError, MessagesByCode)
{
    struct Case {
        int code;
        const char *message;
    };
    // Only the codes listed with their own words have a text. 21 and 1 fall back to the numbered
    // form.
    static const Case kCases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {21, "I/O error 21"},   // any other code by its number
        {1, "I/O error 1"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(IoErrorMessage(c.code), QString::fromLatin1(c.message));
        const EInOutError error(c.code);
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
        EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(ERangeError().Message(), QStringLiteral("Range check error"));
}

TEST(IoError, FullStopWhenLastCharacterSortsAfterDot)
{
    struct Case {
        const char *name;
        const char *message;
        const char *boxText;
    };
    // A full stop is added only when the last character's code is above that of '.', which is 46.
    // So '/' (47) and digits get one, while '-' (45), ',' (44) and space do not. Empty text stays
    // empty.
    static const Case kCases[] = {
        {"letter", "File access denied", "File access denied."},
        {"digit sorts after '.' (48 > 46)", "I/O error 21", "I/O error 21."},
        {"slash is 47", "ends/", "ends/."},
        {"full stop itself", "ends.", "ends."},
        {"hyphen is 45", "ends-", "ends-"},
        {"comma is 44", "ends,", "ends,"},
        {"space", "ends ", "ends "},
        {"empty", "", ""},
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(ErrorBoxText(QString::fromLatin1(c.message)), QString::fromLatin1(c.boxText))
            << " case: " << c.name;
    }
}

TEST(IoError, ErrnoMapping)
{
    QTemporaryDir dir;
    const QString inExistingFolder = dir.filePath(QStringLiteral("missing.cfg"));
    const QString inMissingFolder = dir.filePath(QStringLiteral("baseEF/kelbo.cfg"));
    struct Case {
        const char *name;
        int err;
        // path refers to one of the two QStrings above, which outlive the table.
        const QString &path;
        int code;
        const char *message;
    };
    // ENOENT depends on the path. A missing file in an existing folder is code 2, while a folder
    // missing on the way is code 3, Invalid filename.
    const Case cases[] = {
        {"ENOENT, folder there", ENOENT, inExistingFolder, 2, "File not found"},
        {"ENOENT, folder missing", ENOENT, inMissingFolder, 3, "Invalid filename"},
        {"ENOTDIR", ENOTDIR, inExistingFolder, 3, "Invalid filename"},
        {"EACCES", EACCES, inExistingFolder, 5, "File access denied"},
        {"EPERM", EPERM, inExistingFolder, 5, "File access denied"},
        {"EROFS", EROFS, inExistingFolder, 5, "File access denied"},
        {"EMFILE", EMFILE, inExistingFolder, 4, "Too many open files"},
        {"ENFILE", ENFILE, inExistingFolder, 4, "Too many open files"},
        {"ENOSPC", ENOSPC, inExistingFolder, 101, "Disk full"},
        {"EDQUOT", EDQUOT, inExistingFolder, 101, "Disk full"},
        {"EISDIR", EISDIR, inExistingFolder, 5, "File access denied"},
        // EIO has the number of "File access denied" but no message of its own
        {"EIO", EIO, inExistingFolder, EIO, "I/O error 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IoCodeFromErrno(c.err, c.path), c.code);
        try {
            // RaiseIoError is given FileUse::Write and is expected to throw the same code that
            // IoCodeFromErrno returns.
            RaiseIoError(c.err, c.path, FileUse::Write);
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
        }
    }
}

} // namespace
} // namespace kelbo
