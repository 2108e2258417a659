#pragma once
// The file calls of the image kit that differ between platforms, one source file each
// (kitfile_posix.cpp, kitfile_win.cpp): the kit's readers must never wait on a pipe or
// a device named like a picture, and must seek beyond 2 GB the same way everywhere; a
// converted file reaches the disk before it is put in place.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelbo::kitfile {

// Opens FileName (8-bit, as the kit takes names) for reading when it is a regular file,
// and sets Size to its length; null for anything else (a pipe, a device, a folder, a
// name that cannot be opened), at once and without waiting. The caller closes it.
std::FILE *OpenRegularForReading(const std::string &FileName, std::int64_t &Size);

// Moves File to Position bytes from its start; false when that cannot be done.
bool Seek(std::FILE *File, std::int64_t Position);

// Makes the system write what it holds of the closed file FileName to the disk; false
// when it cannot be opened or the system reports a failure.
bool SyncToDisk(const std::string &FileName);

} // namespace kelbo::kitfile
