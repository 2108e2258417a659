#pragma once
// Inside the browser library: its calls into the file system, which differ by platform,
// with one source file each (nativefs_posix.cpp, nativefs_win.cpp) chosen in CMake. Names
// are bytes (FileNameBytes): as the file system stores them on Linux, UTF-8 on Windows.
// Failures are the platform's error numbers, for RaiseIoError.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelbo::native {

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
    // which error() then holds. The name stays valid until the next call.
    bool Next(const char *&name, std::size_t &length);
    int error() const;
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

// A regular file opened for reading. A pipe or a device is not opened, and opening
// never waits on one: a name like a picture must not hold the window.
class RegularFile {
public:
    RegularFile();
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool Open(const QByteArray &path);
    // Exactly `count` bytes from `offset`, or false.
    bool ReadAt(std::int64_t offset, unsigned char *into, std::size_t count);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Makes sure the desktop's trash can take a file. Qt on freedesktop desktops moves a
// file into a "files" folder of the current folder, and calls that success, when it
// cannot make the home trash; so it is made here first. False when there is none.
bool PrepareTrash();

} // namespace kelbo::native
