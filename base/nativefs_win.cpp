/*
 * Implements the native file calls with Win32 wide-character calls. File keeps a HANDLE cast to an
 * integer in handle_, with -1 standing for INVALID_HANDLE_VALUE. Names given as bytes are UTF-8,
 * converted to wide text with backslashes, and failures return GetLastError codes, which
 * MessageCode maps to the message codes. FolderReader keeps a find handle. The first entry comes
 * with opening and is marked pending for the first Next, and each name is converted to UTF-8 in
 * State so callers handle bytes as on Linux.
 */
#include "base/nativefs.h"

#include "base/ioerror.h"

#include <QDir>
#include <QString>
#include <string>
#include <utility>
#include <windows.h>

namespace kelbo::native {

namespace {

// The file system takes wide names with backslashes; a name given as bytes is UTF-8.
std::wstring WideName(const QString &path)
{
    // On Windows, toStdWString yields UTF-16, the form the wide calls take.
    return QDir::toNativeSeparators(path).toStdWString();
}

std::wstring WideName(const QByteArray &path)
{
    return WideName(QString::fromUtf8(path));
}

bool IsDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

HANDLE Handle(std::intptr_t handle)
{
    // The HANDLE pointer round-trips through the integer stored in handle_.
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t FromHandle(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

constexpr std::intptr_t kNoHandle = -1; // INVALID_HANDLE_VALUE

int LastError()
{
    // GetLastError is read straight after the failing call, before another call can change it.
    return static_cast<int>(GetLastError());
}

// Reads and writes go in pieces a DWORD can count.
constexpr qint64 kLargestPiece = 1 << 30;

} // namespace

// The source is left at -1 so that its destructor closes nothing.
File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        // Whatever this object holds is closed before it takes the other handle; that close's
        // error is dropped.
        Close();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

File::~File()
{
    // The result of CloseHandle is lost here; a caller who needs it calls Close first.
    if (handle_ != kNoHandle)
        CloseHandle(Handle(handle_));
}

int File::OpenReadWrite(const QString &path)
{
    // Others may read meanwhile, not write.
    const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed CreateFileW leaves handle_ at -1, so Close and the destructor skip it.
    handle_ = FromHandle(file);
    return file == INVALID_HANDLE_VALUE ? LastError() : 0;
}

int File::CreateNew(const QString &path)
{
    // Share mode 0 keeps every other opener out while the file is open, and CREATE_NEW fails with
    // ERROR_FILE_EXISTS, which AlreadyExists returns, when the name is taken.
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
    // A request of 3 GiB reads at most 1 GiB (2^30 bytes, which fits a DWORD) in this one call;
    // the caller sees the smaller `got` and asks again.
    const DWORD piece = static_cast<DWORD>(size < kLargestPiece ? size : kLargestPiece);
    if (!ReadFile(Handle(handle_), data, piece, &read, nullptr))
        return LastError();
    // A synchronous ReadFile at the end of the file succeeds with 0 bytes, which gives `got` 0 as
    // the header promises.
    got = read;
    return 0;
}

int File::WriteAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // 2.5 GiB goes out as 1 GiB, 1 GiB and then 0.5 GiB.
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
    // Moves the file pointer to `size`, and SetEndOfFile cuts or extends the file there; the
    // pointer stays at `size` for later writes.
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
    // handle_ is reset before CloseHandle, so the destructor never closes the handle again,
    // whatever the result.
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
    // writeError comes only from the read-only attribute; access rules are not looked at here.
    if (existing.exists && (attributes & FILE_ATTRIBUTE_READONLY))
        existing.writeError = ERROR_ACCESS_DENIED;
    return existing;
}

int Replace(const QString &from, const QString &to)
{
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is on the disk.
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
    // ERROR_DIRECTORY, which CheckEnterable returns for a non-folder, shows as "Invalid filename".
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
    // Only a missing file depends on its folder; ERROR_PATH_NOT_FOUND goes straight to "Invalid
    // filename" through MessageCode.
    return error == ERROR_FILE_NOT_FOUND;
}

bool HasOwnMessage(int error)
{
    // The cases here must match those MessageCode maps; a missing one would make IoErrorFromErrno
    // show "I/O error N" for a mapped code.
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

const char kPathSeparator = '\\';

struct FolderReader::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // the first entry came with the opening
    // The current entry in UTF-8; the pointer Next hands out points into it and is overwritten by
    // the next call.
    QByteArray name;
    int error = 0;

    ~State()
    {
        if (find != INVALID_HANDLE_VALUE)
            FindClose(find);
    }
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() = default;

int FolderReader::Open(const QByteArray &path, bool followLink)
{
    const std::wstring folder = WideName(path);
    if (!followLink) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        // A reparse point covers symbolic links and junctions. When the attributes cannot be read,
        // the find below reports the error.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return ERROR_CANT_ACCESS_FILE; // a link below the game folder is not entered
    }
    // "C:\games" becomes "C:\games\*", and "C:\" becomes "C:\*", without a doubled backslash.
    const std::wstring pattern = folder + (folder.empty() || folder.back() != L'\\' ? L"\\*" : L"*");
    // FindExInfoBasic skips short names, and FIND_FIRST_EX_LARGE_FETCH asks for larger batches.
    state_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state_->find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // ERROR_FILE_NOT_FOUND counts as an empty folder: find stays invalid, so Next returns
        // false at once with Error() 0.
        return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error); // an empty folder
    }
    state_->pending = true;
    return 0;
}

bool FolderReader::Next(const char *&name, std::size_t &length)
{
    while (true) {
        if (state_->find == INVALID_HANDLE_VALUE)
            return false;
        // While the opening's entry is pending, FindNextFileW is skipped once so that this entry
        // is not lost.
        if (!state_->pending && !FindNextFileW(state_->find, &state_->data)) {
            const DWORD error = GetLastError();
            // ERROR_NO_MORE_FILES is the normal end and leaves Error() at 0.
            state_->error = error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
            return false;
        }
        state_->pending = false;
        if (IsDotOrDotDot(state_->data.cFileName))
            continue;
        state_->name = QString::fromWCharArray(state_->data.cFileName).toUtf8();
        name = state_->name.constData();
        length = static_cast<std::size_t>(state_->name.size());
        return true;
    }
}

int FolderReader::Error() const
{
    return state_->error;
}

bool FolderReader::IsRealFolder() const
{
    const DWORD attributes = state_->data.dwFileAttributes;
    // A junction or a folder link carries both flags and so gives false.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int CheckEnterable(const QByteArray &path)
{
    // Only existence and the folder flag are checked here; no search permission is tested.
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    return 0;
}

bool EntryExists(const QByteArray &path)
{
    return GetFileAttributesW(WideName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RenameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), 0))
        return 0;
    // A taken name gives one of the errors that IsExistsError accepts.
    return static_cast<int>(GetLastError());
}

bool IsExistsError(int error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool TakenByAnother(const QByteArray &from, const QByteArray &to)
{
    // Names that differ in letter case only lead to the same entry here.
    return EntryExists(to) && QString::fromUtf8(from).compare(QString::fromUtf8(to), Qt::CaseInsensitive) != 0;
}

EntryStatus ReadEntryStatus(const QByteArray &path)
{
    EntryStatus status;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WideName(path).c_str(), GetFileExInfoStandard, &data))
        return status;
    // File times count 100-nanosecond steps from 1601-01-01.
    constexpr std::int64_t kStepsPerMs = 10000;
    constexpr std::int64_t kMsFrom1601To1970 = 11644473600000;
    // The high and low 32-bit halves are joined into one count of steps.
    const std::int64_t written = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32)
                                 | data.ftLastWriteTime.dwLowDateTime;
    status.exists = true;
    // Anything that is neither a folder nor a device counts as a regular file.
    status.regularFile = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    status.size = (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // A write time of exactly 1970-01-01 is 116444736000000000 steps, giving 11644473600000 ms,
    // minus the offset, 0.
    status.modifiedMs = written / kStepsPerMs - kMsFrom1601To1970;
    return status;
}

bool PrepareTrash()
{
    return true; // the Recycle Bin is always there
}

} // namespace kelbo::native
