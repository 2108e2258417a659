#include "imaging/kitfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelbo::kitfile {

// Checked before the name is opened and once more after (it may have been swapped in
// between), with the open itself non-blocking: opening a pipe or a device can block
// for good.
std::FILE *OpenRegularForReading(const std::string &FileName, std::int64_t &Size)
{
    struct stat status {};
    if (::stat(FileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    Size = status.st_size;
    return file;
}

bool Seek(std::FILE *File, std::int64_t Position)
{
    return Position >= 0 && ::fseeko(File, static_cast<off_t>(Position), SEEK_SET) == 0;
}

bool SyncToDisk(const std::string &FileName)
{
    // fsync works on any descriptor of the file, a reading one included.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    // A file system that keeps nothing to flush says so; that is no failure.
    return result == 0 || error == EINVAL || error == ENOTSUP;
}

} // namespace kelbo::kitfile
