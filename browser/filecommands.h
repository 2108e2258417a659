#pragma once
// What the lists' file commands decide without widgets: the rules for a new name,
// renaming without replacing, and what an entry's tooltip says.

#include <QDateTime>
#include <QLocale>
#include <QSize>
#include <QString>
#include <cstdint>

namespace kelbo {

// Why a new name is refused, checked in this order.
enum class NameProblem {
    None,
    Empty,         // nothing but whitespace was typed
    Separator,     // the name would lead into another folder
    Exists,        // something of that name is in the folder already
    UnsafeForGame, // a demo the game could not be told to play
};

// The extension of a file name, dot included: ".efdemo" of "demo0001.efdemo"; empty
// when the name has no dot.
QString FileExtension(const QString &fileName);

// The new file name for what the user typed: the typed text followed by the kept
// extension, unless the text already ends with it (in any case of letters).
QString NewFileName(const QString &typed, const QString &extension);

// What the user means by `typed`, edited from the name `original` as offered for
// editing (DisplayFileName: each byte that is not text shown as U+FFFD). What is left
// of the offered text at its start and at its end keeps original's characters, so an
// edit keeps every byte it did not touch, and the offered text unchanged is
// `original` itself.
QString EditedFileName(const QString &original, const QString &typed);

// Checks `newName` (a whole file name) for renaming the file at `oldPath`; a name
// taken only by that file itself (a change of letter case on a file system that
// ignores case) is no clash. `demo` adds the rule that playback sets for demo names.
NameProblem CheckNewName(const QString &oldPath, const QString &newName, bool demo);

// The warning that says why a name is refused.
QString NameProblemMessage(NameProblem problem, const QString &newName);

// Renames `from` to `to` without ever replacing an entry of that name, also one that
// appears meanwhile. Returns 0 or the system's error code (IsExistsError(code) when
// `to` is taken).
int RenameWithoutReplacing(const QString &from, const QString &to);
bool IsExistsError(int code);

// What became of a move to the desktop's trash.
enum class TrashOutcome {
    Moved,
    NoTrash,     // no trash can be had for the file; nothing was touched
    NameNotText, // the trash is reached by text, and the name is not valid UTF-8
    Failed,      // the trash refused it (no permission, for one); nothing was deleted
};

// Moves the file (or folder) at `path` to the desktop's trash. Never deletes.
TrashOutcome MoveToTrash(const QString &path);

// Why "Open Containing Folder" cannot show `folder`, from what entering it needs (that it
// exists, is a folder and may be searched); empty when nothing stands in the way.
QString FolderOpenProblem(const QString &folder);
// The reason when the folder is fine but the desktop started no program to show it.
QString NoFolderViewerReason();

// Size, modification time and, for screenshots, picture size of a listed file.
struct EntryDetails {
    bool exists = false;
    std::int64_t size = 0;
    QDateTime modified;
    QSize picture; // invalid when unknown
    bool notAPicture = false; // its header is one the image kit's reader refuses
};

// Reads the details; the picture size comes from the file's header only. Anything
// but a regular file gives no picture size, and nothing here waits on a device or a
// pipe named like a picture.
EntryDetails ReadEntryDetails(const QString &path, bool screenshot);

// The picture size from a TGA or JPEG header (by the name's extension); invalid when
// the header cannot be read, or when the image kit's reader refuses it, which then
// sets `refused` (when given).
QSize PictureSizeFromHeader(const QString &path, bool *refused = nullptr);

// The tooltip text: size, modification time in the regional format, picture size (or
// that the file is no picture the program can show).
QString EntryToolTip(const EntryDetails &details, bool screenshot, const QLocale &locale);

} // namespace kelbo
