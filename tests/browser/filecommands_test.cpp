// The rules behind the lists' file commands: new names, renaming without replacing,
// the picture size from a header, the tooltip text.

#include "base/filename.h"
#include "browser/filecommands.h"
#include "fixtures.h"

#include <QFile>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace kelbo {
namespace {

using test::GameFolder;

TEST(FileCommands, NewNamesKeepTheExtensionAndAreChecked)
{
    GameFolder game;
    game.TouchFile(QStringLiteral("demos/a.efdemo"));
    game.TouchFile(QStringLiteral("demos/taken.efdemo"));
    const QString old = game.File(QStringLiteral("demos/a.efdemo"));

    struct Case {
        const char *typed;
        bool demo;
        const char *newName;
        NameProblem problem;
    };
    static const Case cases[] = {
        {"b", true, "b.efdemo", NameProblem::None},
        {"b.EFDEMO", true, "b.EFDEMO", NameProblem::None}, // the extension typed is not doubled
        {"b.tga", true, "b.tga.efdemo", NameProblem::None},
        {"", true, ".efdemo", NameProblem::Empty},
        {"   ", false, "   .efdemo", NameProblem::Empty},
        {"x/y", true, "x/y.efdemo", NameProblem::Separator},
        {"../up", false, "../up.efdemo", NameProblem::Separator},
        {"taken", true, "taken.efdemo", NameProblem::Exists},
        {"my demo", true, "my demo.efdemo", NameProblem::UnsafeForGame},
        {"q\"x", true, "q\"x.efdemo", NameProblem::UnsafeForGame},
        {"a+b", true, "a+b.efdemo", NameProblem::UnsafeForGame},
        {"a;quit", true, "a;quit.efdemo", NameProblem::UnsafeForGame},
        {"my shot", false, "my shot.efdemo", NameProblem::None}, // the game's rule is for demos
        {"A", true, "A.efdemo", NameProblem::None},              // the letter case alone changes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString newName = NewFileName(QString::fromUtf8(c.typed), QStringLiteral(".efdemo"));
        EXPECT_EQ(newName, QString::fromUtf8(c.newName));
        EXPECT_EQ(CheckNewName(old, newName, c.demo), c.problem);
        EXPECT_EQ(NameProblemMessage(c.problem, newName).isEmpty(), c.problem == NameProblem::None);
    }
    EXPECT_EQ(FileExtension(QStringLiteral("shot.0001.TGA")), QStringLiteral(".TGA"));
    EXPECT_EQ(FileExtension(QStringLiteral("noextension")), QString());
}

// A name that is not valid UTF-8 is offered with U+FFFD for each byte that is not
// text; what the user leaves of the offered text keeps the original bytes.
TEST(FileCommands, AnEditedNameKeepsTheBytesItDidNotTouch)
{
    const QString bad(QChar::ReplacementCharacter);
    struct Case {
        const char *name;
        QByteArray original; // the name's bytes
        QString typed;
        QByteArray result;
    };
    const Case cases[] = {
        {"offered unchanged", "caf\xE9", QStringLiteral("caf") + bad, "caf\xE9"},
        {"appended", "caf\xE9", QStringLiteral("caf") + bad + QStringLiteral("2"), "caf\xE9" "2"},
        {"prepended", "caf\xE9", QStringLiteral("my caf") + bad, "my caf\xE9"},
        {"between two such bytes", "a\xE9" "b\xE8" "c", QStringLiteral("a") + bad + QStringLiteral("X") + bad + QStringLiteral("c"),
         "a\xE9X\xE8" "c"},
        {"one of two removed", "\xE9\xE8", bad, "\xE9"},
        {"the text before replaced", "caf\xE9", QStringLiteral("x") + bad, "x\xE9"},
        {"typed anew", "caf\xE9", QStringLiteral("new"), "new"},
        {"emptied", "caf\xE9", QString(), ""},
        {"valid UTF-8", "caf\xC3\xA9", QStringLiteral("caf\u00E9s"), "caf\xC3\xA9s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString original = FileNameFromBytes(c.original);
        EXPECT_EQ(FileNameBytes(EditedFileName(original, c.typed)), c.result);
    }
}

TEST(FileCommands, RenameNeverReplacesAFile)
{
    GameFolder game;
    test::WriteBytes(game.File(QStringLiteral("a.tga")), "first");
    test::WriteBytes(game.File(QStringLiteral("b.tga")), "second");

    // b.tga is there, as it would be when it appears after the name was checked.
    EXPECT_EQ(RenameWithoutReplacing(game.File(QStringLiteral("a.tga")), game.File(QStringLiteral("b.tga"))), EEXIST);
    EXPECT_EQ(test::ReadBytes(game.File(QStringLiteral("a.tga"))), QByteArray("first"));
    EXPECT_EQ(test::ReadBytes(game.File(QStringLiteral("b.tga"))), QByteArray("second"));

    EXPECT_EQ(RenameWithoutReplacing(game.File(QStringLiteral("a.tga")), game.File(QStringLiteral("c.tga"))), 0);
    EXPECT_FALSE(QFile::exists(game.File(QStringLiteral("a.tga"))));
    EXPECT_EQ(test::ReadBytes(game.File(QStringLiteral("c.tga"))), QByteArray("first"));

    EXPECT_EQ(RenameWithoutReplacing(game.File(QStringLiteral("gone.tga")), game.File(QStringLiteral("d.tga"))),
              ENOENT);
}

// A JPEG's first bytes up to its frame header, made by hand: an application segment,
// fill bytes, then a progressive frame of `width` by `height`.
QByteArray JpegHead(int width, int height)
{
    QByteArray bytes("\xFF\xD8", 2);
    bytes += QByteArray("\xFF\xE1\x00\x08" "Exif\0\0", 10); // a segment to step over
    bytes += QByteArray("\xFF\xFF", 2);                      // fill bytes before a marker
    bytes += QByteArray("\xFF\xC2\x00\x11\x08", 5);
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    bytes += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return bytes;
}

// An 18-byte TGA header: image type, width, height, depth and descriptor; no colour map.
QByteArray TgaHeader(int type, int width, int height, int depth, int descriptor = 0)
{
    QByteArray header(18, '\0');
    header[2] = static_cast<char>(type);
    header[12] = static_cast<char>(width & 0xFF);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 0xFF);
    header[15] = static_cast<char>(height >> 8);
    header[16] = static_cast<char>(depth);
    header[17] = static_cast<char>(descriptor);
    return header;
}

TEST(FileCommands, PictureSizeComesFromTheHeaderAlone)
{
    GameFolder game;
    QByteArray colourMapped = TgaHeader(2, 64, 48, 24);
    colourMapped[5] = 16; // a colour map of 16 entries
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize size;
        bool refused; // a header the kit's TGA reader refuses
    };
    const Case cases[] = {
        {"shot.tga", test::TgaBytes(64, 48, 1, 2, 3).left(18), QSize(64, 48), false}, // the header is enough
        {"SHOT.TGA", test::TgaBytes(3, 2, 1, 2, 3), QSize(3, 2), false},
        {"run-length 16-bit.tga", TgaHeader(10, 320, 200, 16, 0x20), QSize(320, 200), false},
        {"cut.tga", test::TgaBytes(3, 2, 1, 2, 3).left(17), QSize(), false},
        // Headers the reader refuses have no size, whatever their bytes say.
        {"garbage.tga", QByteArray("This is no picture, only text."), QSize(), true},
        {"empty.tga", test::TgaBytes(0, 2, 1, 2, 3), QSize(), true},
        {"palette.tga", TgaHeader(1, 64, 48, 8), QSize(), true},
        {"colour map.tga", colourMapped, QSize(), true},
        {"8-bit.tga", TgaHeader(2, 64, 48, 8), QSize(), true},
        {"interleaved.tga", TgaHeader(2, 64, 48, 24, 0x40), QSize(), true},
        {"beyond the limit.tga", TgaHeader(2, 60796, 29258, 24), QSize(), true},
        {"shot.jpg", JpegHead(1920, 1080), QSize(1920, 1080), false},
        {"cut.jpg", JpegHead(1920, 1080).left(20), QSize(), false},
        {"noframe.jpg", QByteArray("\xFF\xD8\xFF\xD9", 4), QSize(), false},
        {"notjpeg.jpg", QByteArray("GIF89a"), QSize(), false},
        {"segment past the end.jpg", QByteArray("\xFF\xD8\xFF\xE0\xFF\xF0", 6), QSize(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = game.File(QString::fromUtf8(c.name));
        test::WriteBytes(path, c.bytes);
        bool refused = !c.refused;
        EXPECT_EQ(PictureSizeFromHeader(path, &refused), c.size);
        EXPECT_EQ(refused, c.refused);
        const EntryDetails details = ReadEntryDetails(path, true);
        EXPECT_EQ(details.picture, c.size);
        EXPECT_EQ(details.notAPicture, c.refused);
    }

    // A JPEG as an encoder writes it.
    test::WriteJpeg(game.File(QStringLiteral("written.jpg")), 16, 8);
    EXPECT_EQ(PictureSizeFromHeader(game.File(QStringLiteral("written.jpg"))), QSize(16, 8));

    // Nothing that is no regular file is read: a pipe nobody writes to must not hold
    // the window, and a missing file has no size.
    const QString pipe = game.File(QStringLiteral("pipe.tga"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(PictureSizeFromHeader(pipe), QSize());
    EXPECT_FALSE(ReadEntryDetails(pipe, true).picture.isValid());
    EXPECT_EQ(PictureSizeFromHeader(game.File(QStringLiteral("missing.tga"))), QSize());
}

TEST(FileCommands, ToolTipGivesSizeTimeAndPictureSize)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7));
    struct Case {
        const char *name;
        EntryDetails details;
        bool screenshot;
        QLocale locale;
        QString text;
    };
    const Case cases[] = {
        {"demo", {true, 512, when, QSize()}, false, english,
         QStringLiteral("Size: 512 bytes\nModified: ") + english.toString(when, QLocale::ShortFormat)},
        {"screenshot", {true, 6220818, when, QSize(1920, 1080)}, true, english,
         QStringLiteral("Size: 6.2 MB\nModified: ") + english.toString(when, QLocale::ShortFormat)
             + QStringLiteral("\nPicture: 1920 \u00D7 1080 pixels")},
        {"regional format", {true, 6220818, when, QSize(1920, 1080)}, true, german,
         QStringLiteral("Size: 6,2 MB\nModified: ") + german.toString(when, QLocale::ShortFormat)
             + QStringLiteral("\nPicture: 1920 \u00D7 1080 pixels")},
        {"unreadable header", {true, 10, when, QSize()}, true, english,
         QStringLiteral("Size: 10 bytes\nModified: ") + english.toString(when, QLocale::ShortFormat)
             + QStringLiteral("\nPicture: size unknown")},
        {"refused header", {true, 40, when, QSize(), true}, true, english,
         QStringLiteral("Size: 40 bytes\nModified: ") + english.toString(when, QLocale::ShortFormat)
             + QStringLiteral("\nThis file is not a picture this program can show.")},
        {"gone", {}, true, english, QStringLiteral("This file is no longer there.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EntryToolTip(c.details, c.screenshot, c.locale), c.text) << " case: " << c.name;

    // The details as read from a file.
    GameFolder game;
    test::WriteBytes(game.File(QStringLiteral("shot.tga")), test::TgaBytes(4, 2, 1, 2, 3));
    const EntryDetails read = ReadEntryDetails(game.File(QStringLiteral("shot.tga")), true);
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.size, 18 + 4 * 2 * 3);
    EXPECT_EQ(read.modified, QFileInfo(game.File(QStringLiteral("shot.tga"))).lastModified());
    EXPECT_EQ(read.picture, QSize(4, 2));
    EXPECT_FALSE(ReadEntryDetails(game.File(QStringLiteral("shot.tga")), false).picture.isValid());
}

} // namespace
} // namespace kelbo
