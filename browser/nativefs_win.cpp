#include "browser/nativefs.h"

#include <QDir>
#include <QString>
#include <string>
#include <windows.h>

namespace kelbo::native {

const char kPathSeparator = '\\';

namespace {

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
    WIN32_FIND_DATAW data{};
    bool pending = false; // the first entry came with the opening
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
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return ERROR_CANT_ACCESS_FILE; // a link below the game folder is not entered
    }
    const std::wstring pattern = folder + (folder.empty() || folder.back() != L'\\' ? L"\\*" : L"*");
    state_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state_->find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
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
        if (!state_->pending && !FindNextFileW(state_->find, &state_->data)) {
            const DWORD error = GetLastError();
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

int FolderReader::error() const
{
    return state_->error;
}

bool FolderReader::IsRealFolder() const
{
    const DWORD attributes = state_->data.dwFileAttributes;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int CheckEnterable(const QByteArray &path)
{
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

} // namespace kelbo::native
