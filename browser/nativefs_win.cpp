/*
 * Supplies the same browser primitives on Windows: folder listing with FindFirstFileExW, attribute
 * checks, a rename that refuses to replace, positional reads and the trash check. Paths arrive as
 * UTF-8 bytes, and WideName turns them into wide strings with native separators; listed names are
 * turned back into UTF-8. Errors are Windows error codes, with 0 for success, and IsExistsError
 * tells callers which codes mean a taken name. Open already receives the first entry, so
 * FolderReader marks it pending and Next returns it before asking for more.
 */
#include "browser/nativefs.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <string>
#include <windows.h>

namespace kelbo::native {

const char kPathSeparator = '\\';

namespace {

// Decodes UTF-8 and switches to backslashes, so "C:/Games/x" becomes C:\Games\x as a wide string.
std::wstring WideName(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path)).toStdWString();
}

bool IsDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

struct FolderReader::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    // Holds the entry last found. The Find calls overwrite it, and IsRealFolder reads its
    // attributes.
    WIN32_FIND_DATAW data{};
    bool pending = false; // the first entry came with the opening
    // A UTF-8 copy of the current name. Next hands out a pointer into it, valid until the next
    // call.
    QByteArray name;
    // The code that ended the listing, or 0 at its normal end.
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
        // The reparse check runs only without followLink. If the attributes cannot be read, the
        // search below reports the failure.
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return ERROR_CANT_ACCESS_FILE; // a link below the game folder is not entered
    }
    const std::wstring pattern = folder + (folder.empty() || folder.back() != L'\\' ? L"\\*" : L"*");
    // FindExInfoBasic leaves out the short 8.3 names, and FIND_FIRST_EX_LARGE_FETCH asks for
    // larger batches.
    state_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state_->find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // When no entry matched, the handle stays invalid and Open reports success, so Next
        // returns false at once.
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
        // A pending first entry is used without calling FindNextFileW.
        if (!state_->pending && !FindNextFileW(state_->find, &state_->data)) {
            const DWORD error = GetLastError();
            // ERROR_NO_MORE_FILES is the normal end, so error() stays 0.
            state_->error = error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
            return false;
        }
        state_->pending = false;
        if (IsDotOrDotDot(state_->data.cFileName))
            continue;
        // Converts the wide name to the UTF-8 bytes that the walk matches its patterns against.
        state_->name = QString::fromWCharArray(state_->data.cFileName).toUtf8();
        name = state_->name.constData();
        length = static_cast<std::size_t>(state_->name.size());
        return true;
    }
}

int FolderReader::error() const
{
    return state_->error;
}

bool FolderReader::IsRealFolder() const
{
    const DWORD attributes = state_->data.dwFileAttributes;
    // A reparse point (a link or junction) is never counted as a folder, so the walk does not
    // descend into it.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int CheckEnterable(const QByteArray &path)
{
    // Only the attributes are read; no permission is checked.
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    return 0;
}

bool EntryExists(const QByteArray &path)
{
    // Any readable attributes mean the name exists; a failure for any reason counts as absent.
    return GetFileAttributesW(WideName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RenameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), 0))
        return 0;
    // A taken name gives ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS, which IsExistsError
    // recognises.
    return static_cast<int>(GetLastError());
}

bool IsExistsError(int error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// to counts as taken when it exists and differs from from beyond letter case. a.dem to A.DEM is
// not taken; a.dem to b.dem is taken when b.dem exists.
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
    // The seconds between the two epochs, times 1000.
    constexpr std::int64_t kMsFrom1601To1970 = 11644473600000;
    // Joins the high and low halves into one 64-bit count.
    const std::int64_t written = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32)
                                 | data.ftLastWriteTime.dwLowDateTime;
    status.exists = true;
    // Anything that is neither a folder nor a device counts as a regular file.
    status.regularFile = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    // Joins the size's two 32-bit halves in the same way.
    status.size = (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Converts steps to milliseconds, then shifts to the Unix epoch: 116,444,736,000,000,000 steps
    // become 11,644,473,600,000 ms, which gives 0.
    status.modifiedMs = written / kStepsPerMs - kMsFrom1601To1970;
    return status;
}

struct RegularFile::State {
    HANDLE file = INVALID_HANDLE_VALUE;

    ~State()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

RegularFile::RegularFile() : state_(std::make_unique<State>()) {}

RegularFile::~RegularFile() = default;

bool RegularFile::Open(const QByteArray &path)
{
    // Sharing read, write and delete lets other programs keep writing, renaming or deleting the
    // file while it is open here.
    state_->file = CreateFileW(WideName(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only FILE_TYPE_DISK is accepted, which excludes pipes and character devices.
    return state_->file != INVALID_HANDLE_VALUE && GetFileType(state_->file) == FILE_TYPE_DISK;
}

bool RegularFile::ReadAt(std::int64_t offset, unsigned char *into, std::size_t count)
{
    if (state_->file == INVALID_HANDLE_VALUE)
        return false;
    while (count > 0) {
        // The OVERLAPPED offset gives each read its own position, independent of the file pointer.
        // The handle is not opened for overlapped use, so ReadFile completes before it returns.
        OVERLAPPED at{};
        // Splits the offset into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // Asks for at most 1 MiB (1,048,576 bytes) per call, which fits ReadFile's DWORD count;
        // larger requests loop.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
        // 0 bytes read means the end of file came first, and the whole read then fails.
        if (!ReadFile(state_->file, into, ask, &got, &at) || got == 0)
            return false;
        into += got;
        offset += got;
        count -= got;
    }
    return true;
}

bool PrepareTrash()
{
    return true; // the Recycle Bin is always there
}

} // namespace kelbo::native
