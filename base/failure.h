#pragma once
// What a failed file operation tells the user: its message as the error box has always
// worded it, the file it concerns, and what the user can do about it, each on a line of
// its own. Composed here, without widgets, for the error box and for every other message
// that reports a file failure.

#include <QString>
#include <QStringList>

namespace kelbo {

// What the user can do about a failure, where the file system lets us tell.
enum class Remedy {
    None,
    WriteAccessToFolder,   // the folder refuses new files
    WriteAccessToFile,     // the file may not be written
    ReadWriteAccessToFile, // the file may not be opened for reading and writing
    ReadAccessToFolder,    // the folder may not be listed or entered
    ReadOnlyDisk,          // the disk holding the folder is mounted read-only
    FreeSpace,             // the disk holding the folder is full
    FolderInTheWay,        // a folder stands where the file should be
    FileInTheWay,          // a file stands where a folder should be
    MissingFolder,         // a folder on the path is not there
    GameFolderGone,        // the chosen game folder is not there any more
    NoDataFolder,          // the game folder holds no baseEF folder
    DamagedSettings,       // the settings file is shorter than its record
    FileGone,              // a listed file is no longer there
};

// The place a remedy names: a folder, a disk or a file, in native separators.
struct RemedyAt {
    Remedy remedy = Remedy::None;
    QString place;
    bool operator==(const RemedyAt &) const = default;
};

struct FailureReport {
    QString message; // as the error box's convention words it, before its full stop
    QString file;    // the file (or folder) it concerns; empty when none
    RemedyAt remedy;
    bool operator==(const FailureReport &) const = default;
    // The same failure of the same file, however the remedy is worded: a repeat.
    bool SameFailure(const FailureReport &other) const
    {
        return message == other.message && file == other.file;
    }
};

// The sentence that says what to do; empty for Remedy::None.
QString RemedyText(const RemedyAt &remedy);

// The error box's lines: the message with the full-stop rule, then the file, then the
// remedy, leaving out what is not known.
QStringList FailureLines(const FailureReport &report);
QString FailureText(const FailureReport &report);

// How a failed operation used its file, which decides what a refusal means.
enum class FileUse {
    Write,      // the file is created or replaced
    ReadWrite,  // an existing file is opened for reading and writing
    ListFolder, // the path is a folder that is entered or listed
    Move,       // an existing entry is renamed or moved out of its folder
};

// The remedy as one more line of a message that says what failed in its own words:
// empty for Remedy::None, else a line feed and the sentence.
QString RemedyLine(const RemedyAt &remedy);

// Looks at the file system for what the user can do about a failure of `use` on `path`
// with the message code `code` (ioerror.h's codes; 0 when only the place is known, as
// for the image kit's failures). `readOnlyDisk` says the system reported a read-only
// disk. Asked right after the failure, while things are as they were.
RemedyAt ProbeRemedy(int code, const QString &path, FileUse use, bool readOnlyDisk = false);

} // namespace kelbo
