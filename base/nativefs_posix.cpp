/*
 * Implements the native file calls with POSIX calls on Linux. File keeps a descriptor in handle_,
 * with -1 meaning none. Paths are encoded with QFile::encodeName, while entry names arrive as
 * bytes and are passed unchanged. Each failure returns errno, which MessageCode and HasOwnMessage
 * map for the error box. FolderReader keeps a DIR stream and the last dirent in State, and
 * RenameWithoutReplacing falls back from renameat2 to link plus unlink, and then to a checked
 * rename.
 */
#include "base/nativefs.h"

#include "base/ioerror.h"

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
#include <utility>

namespace kelbo::native {

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the user's umask, as any new file is
// Keeps the permission, setuid, setgid and sticky bits of st_mode and drops its file-type bits.
constexpr mode_t kPermissionBits = 07777;

QByteArray NativeName(const QString &path)
{
    return QFile::encodeName(path);
}

int Fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

bool IsDotOrDotDot(const char *name)
{
    // name[2] is read only when name[1] is '.', so the check never reads past the terminating NUL.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool SameEntry(const struct stat &a, const struct stat &b)
{
    // The same device and inode means both names reach one entry, for example two spellings
    // differing only in case on a case-insensitive file system.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The source is left at -1 so that its destructor closes nothing.
File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        // Whatever this object holds is closed before it takes the other descriptor; that close's
        // error is dropped.
        Close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File()
{
    // The result of close is lost here; a caller who needs it calls Close first.
    if (handle_ >= 0)
        ::close(Fd(handle_));
}

int File::OpenReadWrite(const QString &path)
{
    // On failure open returns -1, so handle_ is left at -1 and both Close and the destructor do
    // nothing.
    handle_ = ::open(NativeName(path).constData(), O_RDWR | O_CLOEXEC);
    return handle_ < 0 ? errno : 0;
}

int File::CreateNew(const QString &path)
{
    // O_EXCL with O_CREAT makes open fail with EEXIST when the name exists, even one that appeared
    // just before.
    handle_ = ::open(NativeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    return handle_ < 0 ? errno : 0;
}

int File::OpenWrite(const QString &path)
{
    // Without O_TRUNC the old contents stay until they are written over or SetSize cuts them.
    handle_ = ::open(NativeName(path).constData(), O_WRONLY | O_CLOEXEC);
    return handle_ < 0 ? errno : 0;
}

int File::Read(char *data, qint64 size, qint64 &got)
{
    // Only EINTR is retried. A short read is returned as it is, and 0 means the end of the file.
    for (;;) {
        const ssize_t n = ::read(Fd(handle_), data, static_cast<size_t>(size));
        if (n >= 0) {
            got = n;
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int File::WriteAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked, so the loop goes on from where the last one stopped.
    while (left > 0) {
        const ssize_t written = ::write(Fd(handle_), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0) // a write that takes nothing does not complete
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

int File::SetSize(qint64 size)
{
    for (;;) {
        if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

int File::Sync()
{
    return ::fsync(Fd(handle_)) == 0 ? 0 : errno;
}

int File::Close()
{
    if (handle_ < 0)
        return 0;
    // handle_ is set to -1 before close, so the destructor never closes the descriptor a second
    // time, whatever close returns.
    const int result = ::close(Fd(std::exchange(handle_, -1)));
    return result == 0 ? 0 : errno;
}

int File::CopyPermissions(const Existing &old)
{
    // Sets the old file's bits exactly, undoing the umask narrowing of the new file.
    return ::fchmod(Fd(handle_), static_cast<mode_t>(old.mode)) == 0 ? 0 : errno;
}

int AlreadyExists()
{
    return EEXIST;
}

Existing Inspect(const QString &path)
{
    const QByteArray name = NativeName(path);
    struct stat old {};
    Existing existing;
    existing.exists = ::stat(name.constData(), &old) == 0;
    if (!existing.exists)
        return existing;
    existing.mode = old.st_mode & kPermissionBits;
    // access tests with the real user and group IDs; its errno, for example EACCES or EROFS,
    // becomes writeError.
    if (::access(name.constData(), W_OK) != 0)
        existing.writeError = errno;
    return existing;
}

int Replace(const QString &from, const QString &to)
{
    return ::rename(NativeName(from).constData(), NativeName(to).constData()) == 0 ? 0 : errno;
}

void Remove(const QString &path)
{
    ::unlink(NativeName(path).constData());
}

int MessageCode(int error)
{
    // ENOSPC gives 101, and an unlisted number such as EIO is returned as it is.
    switch (error) {
    case ENOENT: return kIoFileNotFound;
    case ENOTDIR: return kIoInvalidFilename;
    case EACCES: case EPERM: case EROFS:
    case EISDIR: // a folder where a file is read or written is refused like a locked file
        return kIoAccessDenied;
    case EMFILE: case ENFILE: return kIoTooManyOpenFiles;
    case ENOSPC: case EDQUOT: return kIoDiskFull;
    default: return error;
    }
}

bool IsNotFound(int error)
{
    return error == ENOENT;
}

bool HasOwnMessage(int error)
{
    // The cases here must match those MessageCode maps; a missing one would make IoErrorFromErrno
    // show "I/O error N" for a mapped code.
    switch (error) {
    case ENOENT: case ENOTDIR: case EACCES: case EPERM: case EROFS: case EISDIR:
    case EMFILE: case ENFILE: case ENOSPC: case EDQUOT:
        return true;
    default:
        return false;
    }
}

bool IsReadOnlyDisk(int error)
{
    return error == EROFS;
}

const char kPathSeparator = '/';

struct FolderReader::State {
    DIR *dir = nullptr;
    // Points into readdir's storage, which is valid only until the next readdir or closedir.
    const dirent *entry = nullptr;
    int error = 0;

    ~State()
    {
        if (dir)
            closedir(dir);
    }
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() = default;

int FolderReader::Open(const QByteArray &path, bool followLink)
{
    // O_NOFOLLOW makes open fail when the folder itself is a symbolic link, and O_DIRECTORY makes
    // it fail on a non-folder.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = open(path.constData(), flags);
    if (fd < 0)
        return errno;
    // On success the DIR owns fd, and ~State closes it through closedir; on failure fd is still
    // ours, so it is closed here.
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
        // readdir returns null both at the end and on failure; errno is cleared first so that the
        // end leaves Error() at 0.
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

int FolderReader::Error() const
{
    return state_->error;
}

bool FolderReader::IsRealFolder() const
{
    const dirent &entry = *state_->entry;
    // d_type does not follow links, so a link to a folder reports DT_LNK and gives false;
    // DT_UNKNOWN, which some file systems report, falls back to fstatat.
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
    // stat follows links, so a game folder reached through one is checked at its target.
    if (stat(path.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    // X_OK on a folder is the permission to search it.
    if (access(path.constData(), X_OK) != 0)
        return errno;
    return 0;
}

bool EntryExists(const QByteArray &path)
{
    struct stat info {};
    // lstat does not follow the link, so a link that leads nowhere still counts.
    return lstat(path.constData(), &info) == 0;
}

int RenameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    // EEXIST for a name that resolves to `from` itself means a case-only change on a
    // case-insensitive file system, e.g. "A.txt" to "a.txt", which a plain rename does.
    if (error == EEXIST && !TakenByAnother(from, to)) {
        // Only the letter case changes, on a file system that ignores it.
        return rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    // EINVAL or ENOSYS means renameat2 or its flag is not supported here; every other error is
    // final.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // The file system cannot refuse to replace by itself: a second link fails when the
    // name is taken; where links are not made (folders, some file systems), the name is
    // checked just before the rename.
    if (link(from.constData(), to.constData()) == 0)
        return unlink(from.constData()) == 0 ? 0 : errno;
    error = errno;
    // Any link failure other than EEXIST, for example on folders, falls back to the existence
    // check and a plain rename.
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
    if (lstat(to.constData(), &existing) != 0)
        return false;
    // A missing `to` is not taken; when `from` cannot be read, the existing `to` counts as another
    // entry.
    return !(lstat(from.constData(), &old) == 0 && SameEntry(existing, old));
}

EntryStatus ReadEntryStatus(const QByteArray &path)
{
    EntryStatus status;
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return status;
    status.exists = true;
    status.regularFile = S_ISREG(info.st_mode);
    status.size = info.st_size;
    // A time of 2 s plus 500000000 ns gives 2 * 1000 + 500 = 2500 ms.
    status.modifiedMs = std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return status;
}

bool PrepareTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return false;
    const QByteArray trash = QFile::encodeName(dataHome + QStringLiteral("/Trash"));
    // errno is tested before stat in the chain, so it still holds mkdir's error; an existing entry
    // counts only when it is a folder.
    if (mkdir(trash.constData(), 0700) == 0)
        return true;
    struct stat info {};
    return errno == EEXIST && stat(trash.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace kelbo::native
