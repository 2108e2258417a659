#pragma once
// The calls into the file system that differ by platform, with one source file each
// (nativefs_posix.cpp, nativefs_win.cpp) chosen in CMake. A failure comes back as the
// platform's own error number (errno on Linux, the system error code on Windows);
// RaiseIoError turns it into the user's message.
//
// The files the program writes (the settings file, the script) are named by their path;
// the walks and the lists' commands name entries by their bytes (FileNameBytes in
// base/filename.h): as the file system stores them on Linux, UTF-8 on Windows.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelbo::native {

// Files named by their path.

// What an existing entry allows, for a file about to be replaced.
struct Existing {
    bool exists = false;
    int writeError = 0;        // why this process may not write it, or 0
    std::uint32_t mode = 0;    // its permissions, for the file that replaces it
};

// An open file that closes itself. Each call returns 0 or the error number.
class File {
public:
    File() = default;
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // An existing file, for reading and writing: a file that may only be read fails.
    int OpenReadWrite(const QString &path);
    // A new file for writing that nobody shares; fails with AlreadyExists() when the name
    // is taken.
    int CreateNew(const QString &path);
    // An existing file for writing in place, from its start, with its contents kept
    // until they are written over or cut (SetSize).
    int OpenWrite(const QString &path);

    // Up to `size` bytes; `got` is 0 at the end of the file.
    int Read(char *data, qint64 size, qint64 &got);
    // All of `bytes`; a write that takes nothing is a full disk.
    int WriteAll(const QByteArray &bytes);
    // Cuts or extends the file to `size` bytes.
    int SetSize(qint64 size);
    // Onto the disk, before the file replaces another one.
    int Sync();
    // Closes now, so that the caller sees the result (a late write error shows here).
    int Close();
    // Gives this new file the permissions of the one it is to replace.
    int CopyPermissions(const Existing &old);

private:
    std::intptr_t handle_ = -1;
};

// The error of CreateNew for a name that is taken.
int AlreadyExists();

// Whether `path` exists, and what it allows.
Existing Inspect(const QString &path);

// Puts `from` in the place of `to` in one step, replacing it.
int Replace(const QString &from, const QString &to);
// Removes a file, quietly: used where a failure is already being reported.
void Remove(const QString &path);

// The message code of an error number other than "not found" (see IoCodeFromErrno), or
// the number itself when it has no message of its own.
int MessageCode(int error);
// Whether the number says the entry itself is not there (the code then depends on whether
// its folder is), and whether it has a message of its own.
bool IsNotFound(int error);
bool HasOwnMessage(int error);
// Whether the number says the disk is mounted (or switched) read-only.
bool IsReadOnlyDisk(int error);

// Entries named by their bytes.

// The separator the walks put between names: '/' on Linux, '\' on Windows.
extern const char kPathSeparator;

// Reads one folder's entries, in the order the file system gives them.
class FolderReader {
public:
    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;

    // Opens the folder at `path`. The game folder itself may be reached through a link
    // the user chose (`followLink`); below it a link is never followed. 0 or the error.
    int Open(const QByteArray &path, bool followLink);
    // The next entry's name, without "." and ".."; false at the end, and on a failure,
    // which Error() then holds. The name stays valid until the next call.
    bool Next(const char *&name, std::size_t &length);
    int Error() const;
    // Whether the entry Next gave last is a folder itself, not a link to one.
    bool IsRealFolder() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What entering the game folder needs: that it exists, is a folder and may be searched.
// 0 or the error.
int CheckEnterable(const QByteArray &path);

// Whether an entry of that name exists, a link that leads nowhere included.
bool EntryExists(const QByteArray &path);

// Renames `from` to `to` without ever replacing an entry named `to`, also one that
// appears meanwhile. 0 or the error; IsExistsError(error) when `to` is taken.
int RenameWithoutReplacing(const QByteArray &from, const QByteArray &to);
bool IsExistsError(int error);

// Whether `to` names an entry other than `from` itself (a name that differs in letter
// case only leads to the same entry where the file system ignores case).
bool TakenByAnother(const QByteArray &from, const QByteArray &to);

// What a listed entry is, links followed.
struct EntryStatus {
    bool exists = false;
    bool regularFile = false;
    std::int64_t size = 0;
    std::int64_t modifiedMs = 0; // since 1970-01-01 UTC
};
EntryStatus ReadEntryStatus(const QByteArray &path);

// Makes sure the desktop's trash can take a file. Qt on freedesktop desktops moves a
// file into a "files" folder of the current folder, and calls that success, when it
// cannot make the home trash; so it is made here first. False when there is none.
bool PrepareTrash();

} // namespace kelbo::native
