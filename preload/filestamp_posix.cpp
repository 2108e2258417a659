/*
 * Gets a file's stamp from POSIX stat, which follows links; an empty name or a failed stat gives
 * the default stamp, with exists false.
 */
#include "preload/filestamp.h"

#include <sys/stat.h>

namespace kelbo {

FileStamp ReadFileStamp(const QByteArray &path)
{
    struct stat info {};
    if (path.isEmpty() || stat(path.constData(), &info) != 0)
        return {};
    // Whole seconds times a billion plus the nanoseconds make one count, so two stamps compare in
    // a single field.
    return {true, std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace kelbo
