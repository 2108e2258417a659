#include "base/nativefs.h"

#include "base/ioerror.h"

#include <QDir>
#include <string>
#include <utility>
#include <windows.h>

namespace kelbo::native {

namespace {

// The file system takes wide names with backslashes.
std::wstring WideName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t FromHandle(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

constexpr std::intptr_t kNoHandle = -1; // INVALID_HANDLE_VALUE

int LastError()
{
    return static_cast<int>(GetLastError());
}

// Reads and writes go in pieces a DWORD can count.
constexpr qint64 kLargestPiece = 1 << 30;

} // namespace

File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

File::~File()
{
    if (handle_ != kNoHandle)
        CloseHandle(Handle(handle_));
}

int File::OpenReadWrite(const QString &path)
{
    // Others may read meanwhile, not write.
    const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = FromHandle(file);
    return file == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int File::CreateNew(const QString &path)
{
    const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = FromHandle(file);
    return file == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int File::OpenWrite(const QString &path)
{
    // Others may read meanwhile, not write.
    const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = FromHandle(file);
    return file == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int File::Read(char *data, qint64 size, qint64 &got)
{
    DWORD read = 0;
    const DWORD piece = static_cast<DWORD>(size < kLargestPiece ? size : kLargestPiece);
    if (!ReadFile(Handle(handle_), data, piece, &read, nullptr))
        return LastError();
    got = read;
    return 0;
}

int File::WriteAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(left < kLargestPiece ? left : kLargestPiece);
        if (!WriteFile(Handle(handle_), data, piece, &written, nullptr))
            return LastError();
        if (written == 0) // a write that takes nothing does not complete
            return ERROR_DISK_FULL;
        data += written;
        left -= written;
    }
    return 0;
}

int File::SetSize(qint64 size)
{
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (!SetFilePointerEx(Handle(handle_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(handle_)))
        return LastError();
    return 0;
}

int File::Sync()
{
    return FlushFileBuffers(Handle(handle_)) ? 0 : LastError();
}

int File::Close()
{
    if (handle_ == kNoHandle)
        return 0;
    return CloseHandle(Handle(std::exchange(handle_, kNoHandle))) ? 0 : LastError();
}

int File::CopyPermissions(const Existing &)
{
    // A new file takes the access rules of its folder, as the old one did.
    return 0;
}

int AlreadyExists()
{
    return ERROR_FILE_EXISTS;
}

Existing Inspect(const QString &path)
{
    Existing existing;
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    existing.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (existing.exists && (attributes & FILE_ATTRIBUTE_READONLY))
        existing.writeError = ERROR_ACCESS_DENIED;
    return existing;
}

int Replace(const QString &from, const QString &to)
{
    return MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
}

void Remove(const QString &path)
{
    DeleteFileW(WideName(path).c_str());
}

int MessageCode(int error)
{
    // The system's codes are the messages' codes where they meet.
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return kIoFileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return kIoInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES: return kIoTooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT: return kIoAccessDenied;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return kIoDiskFull;
    default: return error;
    }
}

bool IsNotFound(int error)
{
    return error == ERROR_FILE_NOT_FOUND;
}

bool HasOwnMessage(int error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: case ERROR_DIRECTORY: case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT: case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return true;
    default:
        return false;
    }
}

bool IsReadOnlyDisk(int error)
{
    return error == ERROR_WRITE_PROTECT;
}

} // namespace kelbo::native
