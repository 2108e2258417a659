#pragma once
// Inside the browser library: its calls into the file system, which differ by platform,
// with one source file each (nativefs_posix.cpp, nativefs_win.cpp) chosen in CMake. Names
// are bytes (FileNameBytes): as the file system stores them on Linux, UTF-8 on Windows.
// Failures are the platform's error numbers, for RaiseIoError.

#include <QByteArray>
#include <cstddef>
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

} // namespace kelbo::native
