#include "base/nativefs.h"

#include "base/ioerror.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelbo::native {

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the user's umask, as any new file is
constexpr mode_t kPermissionBits = 07777;

QByteArray NativeName(const QString &path)
{
    return QFile::encodeName(path);
}

int Fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File()
{
    if (handle_ >= 0)
        ::close(Fd(handle_));
}

int File::OpenReadWrite(const QString &path)
{
    handle_ = ::open(NativeName(path).constData(), O_RDWR | O_CLOEXEC);
    return handle_ < 0 ? errno : 0;
}

int File::CreateNew(const QString &path)
{
    handle_ = ::open(NativeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    return handle_ < 0 ? errno : 0;
}

int File::OpenWrite(const QString &path)
{
    handle_ = ::open(NativeName(path).constData(), O_WRONLY | O_CLOEXEC);
    return handle_ < 0 ? errno : 0;
}

int File::Read(char *data, qint64 size, qint64 &got)
{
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
    const int result = ::close(Fd(std::exchange(handle_, -1)));
    return result == 0 ? 0 : errno;
}

int File::CopyPermissions(const Existing &old)
{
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

} // namespace kelbo::native
