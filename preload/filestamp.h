#pragma once
// What tells a file changed since it was read: its size and its time of last change, as
// the file system gives them. One source file per platform (filestamp_posix.cpp,
// filestamp_win.cpp) chosen in CMake.

#include <QByteArray>
#include <cstdint>

namespace kelbo {

struct FileStamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // in the file system's own steps, as fine as it keeps them

    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file named by `path` (its name's bytes, as the kit takes them); links
// followed. `exists` is false when there is nothing of that name.
FileStamp ReadFileStamp(const QByteArray &path);

} // namespace kelbo
