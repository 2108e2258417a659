#include "browser/nativefs.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo::native {

const char kPathSeparator = '/';

struct FolderReader::State {
    DIR *dir = nullptr;
    const dirent *entry = nullptr;
    int error = 0;

    ~State()
    {
        if (dir)
            closedir(dir);
    }
};

namespace {

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() = default;

int FolderReader::Open(const QByteArray &path, bool followLink)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = open(path.constData(), flags);
    if (fd < 0)
        return errno;
    state_->dir = fdopendir(fd);
    if (!state_->dir) {
        const int error = errno;
        close(fd);
        return error;
    }
    return 0;
}

bool FolderReader::Next(const char *&name, std::size_t &length)
{
    while (true) {
        errno = 0;
        state_->entry = readdir(state_->dir);
        if (!state_->entry) {
            state_->error = errno;
            return false;
        }
        if (IsDotOrDotDot(state_->entry->d_name))
            continue;
        name = state_->entry->d_name;
        length = std::strlen(name);
        return true;
    }
}

int FolderReader::error() const
{
    return state_->error;
}

bool FolderReader::IsRealFolder() const
{
    const dirent &entry = *state_->entry;
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat info {};
    if (fstatat(dirfd(state_->dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

int CheckEnterable(const QByteArray &path)
{
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (access(path.constData(), X_OK) != 0)
        return errno;
    return 0;
}

bool EntryExists(const QByteArray &path)
{
    struct stat info {};
    return lstat(path.constData(), &info) == 0;
}

} // namespace kelbo::native
