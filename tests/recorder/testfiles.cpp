#include "tests/recorder/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo::test {

bool PermissionsEnforced()
{
    if (::geteuid() == 0)
        return false;
    // Some sandboxes grant every write all the same: probe a file without write access.
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("probe"));
    WriteBytes(probe, "x");
    SetMode(probe, 0444);
    const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY);
    if (fd >= 0)
        ::close(fd);
    return fd < 0;
}




void SetMode(const QString &path, unsigned mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace kelbo::test
