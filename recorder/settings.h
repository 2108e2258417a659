#pragma once
// The settings file: one fixed-size record, written byte for byte.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
#include <cstdint>

namespace kelbo {

static_assert(std::endian::native == std::endian::little,
              "the settings record is stored in little-endian order");

#pragma pack(push, 1)
// A length byte followed by room for `Capacity` characters.
template <int Capacity>
struct ShortString {
    std::uint8_t Length;
    char Text[Capacity];
};

struct SettingsRecord {
    ShortString<255> Prefix;       // offset 0
    ShortString<255> STVloc;       // offset 256: the game folder
    std::uint8_t UsePrefix;        // offset 512; any byte other than 0 is true
    std::uint8_t UseDate;          // offset 513
    std::uint8_t UseTime;          // offset 514
    ShortString<3> BoundKey;       // offset 515
    std::uint8_t Filler1;          // offset 519
    std::int32_t JpgQualitySetting; // offset 520
    std::uint8_t EnableOnStart;    // offset 524
    std::uint8_t Filler2[3];       // offset 525
};
#pragma pack(pop)
static_assert(sizeof(SettingsRecord) == 528, "the settings file holds one 528-byte record");

constexpr std::int32_t kDefaultJpgQuality = 80;
// Bytes of text the record keeps of the game folder.
constexpr int kGameFolderCapacity = sizeof(SettingsRecord::STVloc.Text);
constexpr const char *kSettingsFileName = "Kelbo.ini";

// A Boolean byte of the record: any byte other than 0 reads as true; true is written as 1.
constexpr bool FlagValue(std::uint8_t byte) { return byte != 0; }
constexpr std::uint8_t FlagByte(bool value) { return value ? 1 : 0; }

// Short strings hold text in the system's 8-bit encoding, the one its file names are
// made of (UTF-8 here, the ANSI code page on Windows), so a game folder with any
// characters in its name comes back whole at the next start. Bytes that are no text in
// that encoding (a record written elsewhere) read as 8-bit characters.
QString ShortStringFromBytes(const char *bytes, int length);
// The text in that encoding, cut to `capacity` bytes between characters.
QByteArray ShortStringBytes(const QString &text, int capacity);

// Whether `text` is kept whole in a short string of `capacity` bytes.
bool FitsShortString(const QString &text, int capacity);

// Bytes of text the record keeps of the bound key: names such as F12. A longer name
// (MOUSE4, KP_ENTER) is kept whole after the record, as a length byte and the name in the
// record's encoding, while the record's field keeps the first characters as ever: a copy
// of the program that knows only the record reads the file from its first 528 bytes.
constexpr int kBoundKeyCapacity = sizeof(SettingsRecord::BoundKey.Text);
// Room for the whole name after the record: one short string of full capacity.
constexpr int kLongKeyLimit = 1 + 255;

// What follows the record for `key`: nothing when the record's field keeps it whole.
QByteArray LongKeyBytes(const QString &key);

// The bound key of a file: the whole name kept after the record when `after` holds one
// that goes on from the record's field, else the field's own text.
QString BoundKeyText(const SettingsRecord &record, const QByteArray &after);

// The warning for a folder whose name the record cannot keep whole.
QString FolderTooLongMessage(const QString &folder);

// The text of a short string; a damaged length byte beyond the capacity is cut to it.
template <int Capacity>
QString ShortStringText(const ShortString<Capacity> &s)
{
    const int length = s.Length < Capacity ? s.Length : Capacity;
    return ShortStringFromBytes(s.Text, length);
}

// Stores text cut to the capacity; the bytes after it are zero.
template <int Capacity>
void SetShortString(ShortString<Capacity> &s, const QString &text)
{
    const QByteArray bytes = ShortStringBytes(text, Capacity);
    s = {};
    s.Length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), s.Text);
}

// The settings file beside the executable: its folder plus "Kelbo.ini".
QString SettingsFileLocation(const QString &executablePath);

// The user's own folder for Kelbo's settings: $XDG_CONFIG_HOME/kelbo (~/.config/kelbo)
// on Linux, the local application data folder's kelbo on Windows.
QString UserSettingsFolder();

// Where this run keeps its settings.
struct SettingsPlace {
    QString file;
    bool makeFolder = false; // the file's folder may not exist yet: made at the first save
};

// Beside the executable when a settings file is already there or its folder may be
// written (a copy kept in a folder of its own, the build folder); otherwise in
// `userFolder`, as for an installed copy, whose folder belongs to the system.
SettingsPlace ChooseSettingsPlace(const QString &executablePath,
                                  const QString &userFolder = UserSettingsFolder());

// Reads the record from `path` straight into `record`, which keeps whatever a short
// read put over its earlier contents, and returns what follows the record (at most
// kLongKeyLimit bytes). The file is opened for reading and writing, so a file that may
// only be read fails. Throws EInOutError (100 for a short file).
QByteArray ReadSettingsFile(const QString &path, SettingsRecord &record);

// Replaces the file with exactly this record (528 bytes) and `after`, in one step.
// Throws EInOutError.
void WriteSettingsFile(const QString &path, const SettingsRecord &record, const QByteArray &after = {});

} // namespace kelbo
