/*
 * Supplies the file browser's POSIX file-system primitives: folder listing through a descriptor,
 * entry checks, a rename that refuses to replace, positional reads of regular files and creation
 * of the user's trash folder. FolderReader and RegularFile each keep their descriptor in a State
 * held by unique_ptr, so it is closed when the object goes away. A FolderReader must be opened
 * before Next is called, and IsRealFolder looks only at the entry the last successful Next
 * returned. Failures come back as errno values, with 0 for success.
 */
#include "browser/nativefs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo::native {

// The walk in scan.cpp puts this between the root and each relative name.
const char kPathSeparator = '/';

// Once fdopendir succeeds, dir owns the descriptor. entry points into readdir's buffer and is
// valid only until the next readdir or closedir.
struct FolderReader::State {
    DIR *dir = nullptr;
    const dirent *entry = nullptr;
    // The errno left by the readdir call that ended the listing; it is 0 when the listing reached
    // its end normally.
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
    // The checks stop at the first terminator, so a one-byte name is never read past its end; ".x"
    // and "..x" do not match.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() = default;

int FolderReader::Open(const QByteArray &path, bool followLink)
{
    // O_DIRECTORY makes open fail with ENOTDIR on a non-folder. Without followLink, O_NOFOLLOW
    // makes a symbolic link in the last component fail instead of being entered.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = open(path.constData(), flags);
    if (fd < 0)
        return errno;
    // On success the DIR owns fd, so only the failure path closes it.
    state_->dir = fdopendir(fd);
    if (!state_->dir) {
        // errno is saved before close, which may change it.
        const int error = errno;
        close(fd);
        return error;
    }
    return 0;
}

bool FolderReader::Next(const char *&name, std::size_t &length)
{
    while (true) {
        // readdir returns null both at the end and on error. errno is reset first so the two can
        // be told apart: if it is still 0 afterwards, the listing simply ended.
        errno = 0;
        state_->entry = readdir(state_->dir);
        if (!state_->entry) {
            state_->error = errno;
            return false;
        }
        if (IsDotOrDotDot(state_->entry->d_name))
            continue;
        // name points into the DIR's buffer and stays valid only until the next call.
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
    // d_type comes with the entry at no cost. A symbolic link reports DT_LNK, not DT_DIR, so a
    // link to a folder counts as no folder.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat info {};
    // Some file systems leave d_type unknown, so the entry is checked with fstatat relative to the
    // open folder. AT_SYMLINK_NOFOLLOW keeps links out here too, and a failed check counts as no
    // folder.
    if (fstatat(dirfd(state_->dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

int CheckEnterable(const QByteArray &path)
{
    struct stat info {};
    // stat follows links, so a link to a folder is enterable.
    if (stat(path.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    // X_OK on a folder is the search permission that entering it needs.
    if (access(path.constData(), X_OK) != 0)
        return errno;
    return 0;
}

bool EntryExists(const QByteArray &path)
{
    struct stat info {};
    // lstat does not follow the link, so a dangling symbolic link still counts as an existing
    // name.
    return lstat(path.constData(), &info) == 0;
}

namespace {

bool SameEntry(const struct stat &a, const struct stat &b)
{
    // Device and inode together identify one file, whichever name reaches it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int RenameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    // RENAME_NOREPLACE makes the kernel check the name and rename in one step.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    // TakenByAnother is false when to resolves to from's own inode, as when demo.dem is renamed to
    // Demo.dem. A plain rename then only changes the spelling.
    if (error == EEXIST && !TakenByAnother(from, to)) {
        // Only the letter case changes, on a file system that ignores it.
        return rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    // EINVAL or ENOSYS mean the flag or the call itself is not supported; any other error is
    // final.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // The file system cannot refuse to replace by itself: a second link fails when the
    // name is taken; where links are not made (folders, some file systems), the name is
    // checked just before the rename.
    if (link(from.constData(), to.constData()) == 0)
        return unlink(from.constData()) == 0 ? 0 : errno;
    // EEXIST, or any entry at to, means the name is taken. Other link failures, such as EPERM for
    // a folder, fall through to the plain rename.
    error = errno;
    if (error == EEXIST || EntryExists(to))
        return EEXIST;
    return rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool IsExistsError(int error)
{
    return error == EEXIST;
}

bool TakenByAnother(const QByteArray &from, const QByteArray &to)
{
    struct stat existing {};
    struct stat old {};
    // With no entry at to, nothing is taken.
    if (lstat(to.constData(), &existing) != 0)
        return false;
    // The name counts as taken unless from can be read and is the same inode as to.
    return !(lstat(from.constData(), &old) == 0 && SameEntry(existing, old));
}

EntryStatus ReadEntryStatus(const QByteArray &path)
{
    EntryStatus status;
    struct stat info {};
    // stat follows links, so a link reports its target. On failure the status is returned as it
    // was default-constructed.
    if (stat(path.constData(), &info) != 0)
        return status;
    status.exists = true;
    status.regularFile = S_ISREG(info.st_mode);
    status.size = info.st_size;
    // Gives milliseconds since the Unix epoch: 12 s and 345,678,901 ns give 12,000 + 345 = 12,345
    // ms.
    status.modifiedMs = std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return status;
}

struct RegularFile::State {
    // -1 until Open succeeds; ReadAt refuses while it is negative.
    int fd = -1;

    ~State()
    {
        if (fd >= 0)
            close(fd);
    }
};

RegularFile::RegularFile() : state_(std::make_unique<State>()) {}

RegularFile::~RegularFile() = default;

bool RegularFile::Open(const QByteArray &path)
{
    // O_NONBLOCK: opening a pipe nobody writes to would wait for a writer.
    state_->fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (state_->fd < 0)
        return false;
    struct stat info {};
    // Any file may open, but only a regular file counts as opened.
    return fstat(state_->fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool RegularFile::ReadAt(std::int64_t offset, unsigned char *into, std::size_t count)
{
    if (state_->fd < 0)
        return false;
    while (count > 0) {
        // pread reads at the given offset and leaves the file position alone. An interrupted call
        // is retried.
        const ssize_t got = pread(state_->fd, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // An error, or 0 bytes (end of file before count bytes were read), fails the whole read.
        if (got <= 0)
            return false;
        // A short read continues after the bytes it got. For example, if 4096 bytes are asked and
        // 1000 arrive, the next call asks for 3096 bytes at offset + 1000.
        into += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool PrepareTrash()
{
    // The user's data home, such as ~/.local/share. mkpath creates it along with any missing
    // parents.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return false;
    const QByteArray trash = QFile::encodeName(dataHome + QStringLiteral("/Trash"));
    // 0700 leaves the trash readable by its owner alone.
    if (mkdir(trash.constData(), 0700) == 0)
        return true;
    struct stat info {};
    // An existing Trash is accepted only when it is a folder; stat follows a link to one.
    return errno == EEXIST && stat(trash.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace kelbo::native
