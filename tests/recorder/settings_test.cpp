/*
 * Tests the settings file: a fixed 528-byte record of length-prefixed strings, flag bytes and a
 * 4-byte little-endian quality, which may be followed by a long key name. KnownRecord and
 * KnownRecordImage give the same settings, one built through the struct and one byte by byte, so
 * the layout, saving and loading are checked against an image that does not depend on the struct.
 * Further tests cover short, long, missing and folder-shaped files, flag bytes other than 0 and 1,
 * string capacity and cutting, texts beyond Latin-1, and whether the file is placed beside the
 * executable or in the user's configuration folder.
 */
#include "recorder/settings.h"

#include "base/ioerror.h"
#include "tests/base/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

using test::FolderEntries;
using test::ReadBytes;
using test::WriteBytes;

// The size of the record on disk, which the layout test checks against sizeof.
constexpr int kRecordSize = 528;

// The record of a user who set everything: known values in every field.
SettingsRecord KnownRecord()
{
    // The record starts zeroed, so its filler bytes are 0 just like the zeros of the image.
    SettingsRecord record{};
    SetShortString(record.Prefix, QStringLiteral("ctf"));
    SetShortString(record.STVloc, QStringLiteral("/games/EF"));
    record.UsePrefix = FlagByte(true);
    record.UseDate = FlagByte(false);
    record.UseTime = FlagByte(true);
    SetShortString(record.BoundKey, QStringLiteral("F12"));
    record.JpgQualitySetting = 1000; // out of range on purpose: stored as it is
    record.EnableOnStart = FlagByte(true);
    return record;
}

// The same record, byte by byte, put together without the struct.
QByteArray KnownRecordImage()
{
    // Prefix takes 0 to 255 with its length byte first, STVloc starts at 256, the three flags sit
    // at 512 to 514, BoundKey's length byte is at 515 with its text at 516, the quality is at 520
    // and EnableOnStart at 524. Every other byte stays zero.
    QByteArray image(kRecordSize, '\0');
    image[0] = 3;
    image.replace(1, 3, "ctf");
    // Length 9 for the nine characters of /games/EF.
    image[256] = 9;
    image.replace(257, 9, "/games/EF");
    image[512] = 1;
    image[513] = 0;
    image[514] = 1;
    image[515] = 3;
    image.replace(516, 3, "F12");
    image[520] = '\xe8'; // 1000, little-endian
    image[521] = '\x03';
    image[524] = 1;
    return image;
}

// Every byte is filled, fillers and length bytes included, so a test can see which bytes a read or
// a write changed.
SettingsRecord Filled(unsigned char byte)
{
    SettingsRecord record;
    std::memset(&record, byte, sizeof record);
    return record;
}

// The raw bytes of the record, compared directly with file contents.
QByteArray Bytes(const SettingsRecord &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof record);
}

TEST(SettingsFile, RecordLayout)
{
    struct Case {
        const char *field;
        std::size_t offset;
        std::size_t expected;
    };
    // The fields follow one another without padding. BoundKey, a length byte plus 3 characters,
    // ends at 518, and one filler byte puts the 4-byte quality at 520. After EnableOnStart, three
    // filler bytes fill the record up to 528.
    static const Case kCases[] = {
        {"Prefix", offsetof(SettingsRecord, Prefix), 0},
        {"STVloc", offsetof(SettingsRecord, STVloc), 256},
        {"UsePrefix", offsetof(SettingsRecord, UsePrefix), 512},
        {"UseDate", offsetof(SettingsRecord, UseDate), 513},
        {"UseTime", offsetof(SettingsRecord, UseTime), 514},
        {"BoundKey", offsetof(SettingsRecord, BoundKey), 515},
        {"Filler1", offsetof(SettingsRecord, Filler1), 519},
        {"JpgQualitySetting", offsetof(SettingsRecord, JpgQualitySetting), 520},
        {"EnableOnStart", offsetof(SettingsRecord, EnableOnStart), 524},
        {"Filler2", offsetof(SettingsRecord, Filler2), 525},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(c.offset, c.expected) << " field: " << c.field;
    EXPECT_EQ(sizeof(SettingsRecord), 528u);
}

TEST(SettingsFile, FileIsTheRecordByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    WriteSettingsFile(path, KnownRecord());
    EXPECT_EQ(ReadBytes(path), KnownRecordImage());
    // The save leaves no temporary file beside the settings.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("Kelbo.ini")});
}

TEST(SettingsFile, SaveThenLoadGivesEveryValueBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    const SettingsRecord saved = KnownRecord();
    WriteSettingsFile(path, saved);

    SettingsRecord loaded{};
    ReadSettingsFile(path, loaded);
    // Every byte comes back, the out-of-range quality of 1000 included.
    EXPECT_EQ(Bytes(loaded), Bytes(saved));
    EXPECT_EQ(ShortStringText(loaded.Prefix), QStringLiteral("ctf"));
    EXPECT_EQ(ShortStringText(loaded.STVloc), QStringLiteral("/games/EF"));
    EXPECT_EQ(ShortStringText(loaded.BoundKey), QStringLiteral("F12"));
    EXPECT_EQ(loaded.JpgQualitySetting, 1000);
    EXPECT_TRUE(FlagValue(loaded.UsePrefix));
    EXPECT_FALSE(FlagValue(loaded.UseDate));
    EXPECT_TRUE(FlagValue(loaded.UseTime));
    EXPECT_TRUE(FlagValue(loaded.EnableOnStart));

    // A save over a longer file leaves exactly one record.
    WriteBytes(path, KnownRecordImage() + QByteArray(100, 'x'));
    // No long key name is given, so the save cuts the file to the record and the 100 extra bytes
    // go.
    WriteSettingsFile(path, saved);
    EXPECT_EQ(ReadBytes(path).size(), kRecordSize);
}

TEST(SettingsFile, ShortFileKeepsWhatWasReadAndReportsReadBeyondEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    struct Case {
        const char *name;
        int fileSize;
    };
    // Sizes from none at all to one byte short of the record, each of which must fail.
    static const Case kCases[] = {{"empty file", 0}, {"cut inside the folder text", 300},
                                  {"one byte short", kRecordSize - 1}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The file holds 0x11 bytes and the record starts as 0x5a, so the bytes after a read show
        // how far it got.
        WriteBytes(path, QByteArray(c.fileSize, '\x11'));
        SettingsRecord record = Filled(0x5a);
        try {
            ReadSettingsFile(path, record);
            ADD_FAILURE() << "no failure";
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Code(), kIoReadBeyondEnd);
            EXPECT_EQ(error.Message(), QStringLiteral("Read beyond end of file"));
        }
        // The record keeps the bytes it read and its old values after them. For 300 bytes that is
        // 300 bytes of 0x11 followed by 228 of 0x5a.
        const QByteArray expected =
            QByteArray(c.fileSize, '\x11') + QByteArray(kRecordSize - c.fileSize, '\x5a');
        EXPECT_EQ(Bytes(record), expected);
    }
}

TEST(SettingsFile, LongerFileLoadsFromItsFirstRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    const QByteArray file = KnownRecordImage() + QByteArray("trailing bytes");
    WriteBytes(path, file);
    SettingsRecord record{};
    // ReadSettingsFile returns the bytes that follow the record.
    EXPECT_EQ(ReadSettingsFile(path, record), QByteArray("trailing bytes"));
    EXPECT_EQ(Bytes(record), KnownRecordImage());
    // Taken as a key name, these bytes neither match their own length byte nor begin with the
    // field's F12, so the field's key is kept.
    EXPECT_EQ(BoundKeyText(record, "trailing bytes"), QStringLiteral("F12")) << "no key name of ours";
    EXPECT_EQ(ReadBytes(path), file) << "loading changed the file";
}

// A key name longer than the record's field is kept whole after the record; the record
// stays as it always was, with the name's first characters, for a copy of the program
// that reads only the record.
TEST(SettingsFile, LongKeyNameIsKeptWholeAfterTheRecord)
{
    struct Case {
        const char *Name;
        const char *Key;     // UTF-8
        const char *InField; // what the record's field holds
        int FileSize;
    };
    // The field holds 3 bytes. A longer name follows the record as a length byte and the whole
    // name, while a name that fits adds nothing. For example, MOUSE4 gives 528 + 1 + 6 bytes. Two
    // é letters are 4 bytes, so the field keeps only the first one, since a third byte would cut
    // the second in half.
    static const Case cases[] = {
        {"a name the field keeps", "F12", "F12", kRecordSize},
        {"a mouse button", "MOUSE4", "MOU", kRecordSize + 1 + 6},
        {"the longest name the window takes", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_1234", "ABC", kRecordSize + 1 + 31},
        {"one letter of two bytes", "\xc3\xa9", "\xc3\xa9", kRecordSize},
        {"two letters of two bytes", "\xc3\xa9\xc3\xa9", "\xc3\xa9", kRecordSize + 1 + 4},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QString::fromUtf8(c.Key);
        SettingsRecord saved = KnownRecord();
        SetShortString(saved.BoundKey, key);
        // LongKeyBytes(key) gives the bytes written after the record, built from the full key.
        WriteSettingsFile(path, saved, LongKeyBytes(key));
        const QByteArray file = ReadBytes(path);
        EXPECT_EQ(file.size(), c.FileSize);
        EXPECT_EQ(file.left(kRecordSize), Bytes(saved)) << "the record is as it always was";

        SettingsRecord loaded{};
        const QByteArray after = ReadSettingsFile(path, loaded);
        EXPECT_EQ(Bytes(loaded), Bytes(saved)) << "the record is read from the first 528 bytes";
        EXPECT_EQ(ShortStringText(loaded.BoundKey), QString::fromUtf8(c.InField));
        // The full name comes from the bytes after the record, because they begin with what the
        // field holds.
        EXPECT_EQ(BoundKeyText(loaded, after), key);
    }
}

TEST(SettingsFile, BytesAfterTheRecordThatAreNoKeyNameOfOursLeaveTheFieldsKey)
{
    struct Case {
        const char *Name;
        QByteArray After;
    };
    // The bytes after the record count as a key name only if their length byte matches the bytes
    // that follow, the name is longer than the field can hold, and it begins with the field's
    // text. Each case here breaks one of these rules or is empty.
    const Case cases[] = {
        {"nothing", QByteArray()},
        {"a name that does not go on from the field", QByteArray("\x06" "MOUSE4")},
        {"a name the field would keep", QByteArray("\x03" "F12")},
        {"a name cut short", QByteArray("\x06" "F12KP")},
        {"a length byte alone", QByteArray("\x09")},
    };
    SettingsRecord record = KnownRecord(); // F12
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BoundKeyText(record, c.After), QStringLiteral("F12"));
    }
    EXPECT_EQ(BoundKeyText(record, QByteArray("\x06" "F12_UP")), QStringLiteral("F12_UP")) << "one of ours";
}

TEST(SettingsFile, MissingFileOrFolder)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QString path;
        int code;
    };
    // A missing file and a missing folder give different codes: file not found and invalid
    // filename.
    const Case cases[] = {
        {"no file", dir.filePath(QStringLiteral("Kelbo.ini")), kIoFileNotFound},
        {"no folder", dir.filePath(QStringLiteral("gone/Kelbo.ini")), kIoInvalidFilename},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord record{};
        try {
            ReadSettingsFile(c.path, record);
            ADD_FAILURE() << "no failure";
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Code(), c.code);
        }
    }
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty()) << "loading created a file";
}

TEST(SettingsFile, FolderInPlaceOfTheFileIsAccessDenied)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    // A folder stands where the settings file should be.
    test::MakeFolder(path);
    SettingsRecord record{};
    // The read and the write must both reject it with the same message.
    const std::function<void()> steps[] = {
        [&] { ReadSettingsFile(path, record); },
        [&] { WriteSettingsFile(path, KnownRecord()); },
    };
    for (const auto &step : steps) {
        try {
            step();
            ADD_FAILURE() << "a folder was taken for the settings file";
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
        }
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("Kelbo.ini")});
    // The folder stays empty, so the write put nothing inside it.
    EXPECT_TRUE(FolderEntries(path).isEmpty());
}

TEST(SettingsFile, BooleanBytesOtherThanOneReadAsTrueAndAreWrittenAsOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    QByteArray image = KnownRecordImage();
    // 2 and 0xff read as true and 0 as false, because any nonzero byte is a set flag.
    image[512] = 2;
    image[513] = '\xff';
    image[514] = 0;
    image[524] = '\xff';
    WriteBytes(path, image);

    SettingsRecord loaded{};
    ReadSettingsFile(path, loaded);
    EXPECT_TRUE(FlagValue(loaded.UsePrefix));
    EXPECT_TRUE(FlagValue(loaded.UseDate));
    EXPECT_FALSE(FlagValue(loaded.UseTime));
    EXPECT_TRUE(FlagValue(loaded.EnableOnStart));

    // A save builds the record from the values, as the main window does.
    SettingsRecord saved = loaded;
    // FlagByte turns each value back into 0 or 1, so a save writes 1 in place of 2 or 0xff.
    saved.UsePrefix = FlagByte(FlagValue(loaded.UsePrefix));
    saved.UseDate = FlagByte(FlagValue(loaded.UseDate));
    saved.UseTime = FlagByte(FlagValue(loaded.UseTime));
    saved.EnableOnStart = FlagByte(FlagValue(loaded.EnableOnStart));
    WriteSettingsFile(path, saved);
    const QByteArray written = ReadBytes(path);
    ASSERT_EQ(written.size(), kRecordSize);
    EXPECT_EQ(written[512], 1);
    EXPECT_EQ(written[513], 1);
    EXPECT_EQ(written[514], 0);
    EXPECT_EQ(written[524], 1);
}

TEST(SettingsFile, StringLengthsAreCutToCapacity)
{
    SettingsRecord record = Filled(0x41); // 'A' everywhere, length bytes included

    // A damaged key length reads as the three characters there is room for.
    record.BoundKey.Length = 200;
    // The byte after the key's text differs from the A fill, so a read past the field would show a
    // Z in the text.
    record.Filler1 = 'Z';
    EXPECT_EQ(ShortStringText(record.BoundKey), QStringLiteral("AAA"));
    // 255 is exactly the capacity of Prefix, so all 255 characters are read.
    record.Prefix.Length = 255;
    EXPECT_EQ(ShortStringText(record.Prefix).size(), 255);

    // Texts too long for the field are cut when stored.
    SetShortString(record.BoundKey, QStringLiteral("F12X"));
    // F12X is cut to the 3 characters the field holds.
    EXPECT_EQ(record.BoundKey.Length, 3);
    EXPECT_EQ(ShortStringText(record.BoundKey), QStringLiteral("F12"));
    SetShortString(record.STVloc, QString(300, u'p'));
    // 300 characters are cut to 255, and the bytes after the field must stay as they were.
    EXPECT_EQ(record.STVloc.Length, 255);
    EXPECT_EQ(record.Filler1, 'Z') << "a stored text ran past its field";
    EXPECT_EQ(record.UsePrefix, 0x41) << "a stored text ran past its field";
}

TEST(SettingsFile, TextsKeepEveryCharacterThroughSaveAndLoad)
{
    // A game folder may have any characters in its name: what was chosen must come
    // back at the next start, not a folder of question marks.
    struct Case {
        const char *name;
        QString text;
    };
    // Characters beyond Latin-1 must survive a save and a load, including one outside the basic
    // plane.
    const Case cases[] = {
        {"plain", QStringLiteral("/games/EF")},
        {"Latin-1 letters", QStringLiteral("/home/jos\u00e9/Spiele/\u00c9lite")},
        {"Cyrillic", QStringLiteral("/home/u/\u0418\u0433\u0440\u044b/EF")},
        {"outside the basic plane", QStringLiteral("/games/\U0001F680/EF")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord saved{};
        SetShortString(saved.STVloc, c.text);
        SetShortString(saved.Prefix, c.text);
        WriteSettingsFile(path, saved);
        SettingsRecord loaded{};
        ReadSettingsFile(path, loaded);
        EXPECT_EQ(ShortStringText(loaded.STVloc), c.text);
        EXPECT_EQ(ShortStringText(loaded.Prefix), c.text);
    }

    // A text too long for the field is cut between characters, never inside one.
    SettingsRecord record = Filled(0x41);
    const QString wide(200, QChar(0x0416)); // two bytes each
    // 400 bytes do not fit in 255. Cutting only between characters keeps at most 127 whole
    // two-byte characters, or 254 bytes, which is what the check for at least 127 expects.
    SetShortString(record.STVloc, wide);
    EXPECT_LE(record.STVloc.Length, 255);
    const QString kept = ShortStringText(record.STVloc);
    EXPECT_GE(kept.size(), 127);
    EXPECT_TRUE(wide.startsWith(kept)) << "a character was cut in half";
    EXPECT_EQ(record.UsePrefix, 0x41) << "a stored text ran past its field";

    // Bytes that are no text of this system (a record written elsewhere) still load
    // as 8-bit characters.
    SettingsRecord foreign{};
    foreign.STVloc.Length = 8;
    std::memcpy(foreign.STVloc.Text, "C:\\\xc9lite", 8);
    // 0xC9 followed by l is not valid UTF-8, so each byte is read as the Latin-1 character of its
    // code.
    EXPECT_EQ(ShortStringText(foreign.STVloc), QStringLiteral("C:\\\u00c9lite"));
}

TEST(SettingsFile, LocationIsBesideTheExecutableWhateverItsName)
{
    struct Case {
        const char *executable;
        const char *settings;
    };
    // The file is always Kelbo.ini in the executable's folder, whatever the executable is called,
    // and at the root that folder is just the slash.
    static const Case kCases[] = {
        {"/opt/kelbo/Kelbo", "/opt/kelbo/Kelbo.ini"},
        {"/opt/kelbo/Kelbo14", "/opt/kelbo/Kelbo.ini"},
        {"/opt/kelbo/rec", "/opt/kelbo/Kelbo.ini"},
        {"/Kelbo", "/Kelbo.ini"},
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(SettingsFileLocation(QString::fromLatin1(c.executable)),
                  QString::fromLatin1(c.settings))
            << " case: " << c.executable;
    }
}

TEST(SettingsFile, ReadOnlyFileFailsAtOpen)
{
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    WriteBytes(path, KnownRecordImage());
    // The read-only mode makes the open fail before any byte is read, so the zeroed record stays
    // zero.
    test::SetMode(path, 0444);
    SettingsRecord record{};
    try {
        ReadSettingsFile(path, record);
        ADD_FAILURE() << "a read-only settings file was opened for writing";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Code(), kIoAccessDenied);
    }
    EXPECT_EQ(Bytes(record), QByteArray(kRecordSize, '\0')) << "the record was read";
}

TEST(SettingsFile, FailedSaveLeavesTheOldFileWhole)
{
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelbo.ini"));
    const QByteArray old = KnownRecordImage();
    WriteBytes(path, old);
    SettingsRecord changed = KnownRecord();
    SetShortString(changed.Prefix, QStringLiteral("new"));

    // Neither the folder nor the file may be written (a writable file in a read-only
    // folder is written in place).
    test::SetMode(path, 0444);
    // The folder is made read-only too, so the save can neither put a new file in place nor write
    // the old one in place.
    test::SetMode(dir.path(), 0555);
    try {
        WriteSettingsFile(path, changed);
        ADD_FAILURE() << "saved into a folder and a file without write access";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
    }
    // Write access is restored, so the temporary folder can be removed.
    test::SetMode(dir.path(), 0755);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("Kelbo.ini")});
}

// Where an executable in `folder` keeps its settings, and whether a Kelbo.ini already
// there counts, for a folder that may and one that may not be written.
TEST(SettingsFile, PlaceBesideTheExecutableOrInTheUserFolderWhenReadOnly)
{
    struct Case {
        const char *name;
        bool folderWritable;
        bool settingsThere;
        bool expectBeside;
    };
    // The settings go beside the executable when its folder is writable or already holds them.
    // Otherwise they go in the user folder, and makeFolder says that folder must be created.
    static const Case kCases[] = {
        {"portable copy, first start", true, false, true},
        {"portable copy with its settings", true, true, true},
        // An installed copy: the folder belongs to the system.
        {"read-only folder", false, false, false},
        // A copy whose settings were put beside it keeps using them.
        {"read-only folder holding the settings", false, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (!c.folderWritable && !test::PermissionsEnforced())
            continue; // root writes anything; the unprivileged run covers these
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        test::MakeFolder(bin);
        const QString beside = bin + QStringLiteral("/Kelbo.ini");
        if (c.settingsThere)
            WriteBytes(beside, KnownRecordImage());
        if (!c.folderWritable)
            test::SetMode(bin, 0555);
        const QString user = dir.filePath(QStringLiteral("config/kelbo"));

        // The executable path is bin/kelbo, and only its folder decides the place.
        const SettingsPlace place = ChooseSettingsPlace(bin + QStringLiteral("/kelbo"), user);
        EXPECT_EQ(place.file, c.expectBeside ? beside : user + QStringLiteral("/Kelbo.ini"));
        EXPECT_EQ(place.makeFolder, !c.expectBeside);
        // Asking leaves nothing behind in the executable's folder.
        EXPECT_EQ(FolderEntries(bin), c.settingsThere ? QStringList{QStringLiteral("Kelbo.ini")} : QStringList{});
        // Write access is restored, so the temporary folder can be removed.
        test::SetMode(bin, 0755);
    }
}

TEST(SettingsFile, UserFolderFollowsXdgConfigHome)
{
    QTemporaryDir dir;
    // The old value is kept so it can be put back, leaving the environment unchanged for other
    // tests.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // The user folder is the kelbo folder inside XDG_CONFIG_HOME.
    EXPECT_EQ(UserSettingsFolder(), dir.filePath(QStringLiteral("kelbo")));
    // An empty old value is taken as unset, so the variable is removed rather than set to an empty
    // string.
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

} // namespace
} // namespace kelbo
