#include "preload/filestamp.h"

#include <QString>
#include <string>
#include <windows.h>

namespace kelbo {

FileStamp ReadFileStamp(const QByteArray &path)
{
    // Names are UTF-8 on Windows.
    const std::wstring name = QString::fromUtf8(path).toStdWString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.isEmpty() || !GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return {};
    // File times count 100-nanosecond steps from 1601-01-01; only equality matters here.
    constexpr std::int64_t kNsPerStep = 100;
    const std::int64_t written = (std::int64_t(data.ftLastWriteTime.dwHighDateTime) << 32)
                                 | data.ftLastWriteTime.dwLowDateTime;
    return {true, (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, written * kNsPerStep};
}

} // namespace kelbo
