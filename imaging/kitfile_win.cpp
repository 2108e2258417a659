#include "imaging/kitfile.h"

#include <io.h>
#include <windows.h>

namespace kelbo::kitfile {

// The name is opened without sharing restrictions first and only then asked what it
// is: opening a pipe or a console name does not wait on Windows, reading it would.
std::FILE *OpenRegularForReading(const std::string &FileName, std::int64_t &Size)
{
    std::FILE *file = std::fopen(FileName.c_str(), "rbN");
    if (!file)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    LARGE_INTEGER length{};
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(handle, &length)) {
        std::fclose(file);
        return nullptr;
    }
    Size = length.QuadPart;
    return file;
}

bool Seek(std::FILE *File, std::int64_t Position)
{
    return Position >= 0 && ::_fseeki64(File, Position, SEEK_SET) == 0;
}

bool SyncToDisk(const std::string &FileName)
{
    // FlushFileBuffers wants a handle that may write.
    const HANDLE handle = ::CreateFileA(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    return flushed;
}

} // namespace kelbo::kitfile
