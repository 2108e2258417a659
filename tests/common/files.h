#pragma once
// Small file helpers for tests that build their fixtures on disk.

#include "tests/imaging/fixtures.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo::test {

inline void MakeFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// Writes `bytes` as the whole file, making its folder first.
inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    MakeFolder(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

// Writes a file whose name is given as the file system's bytes (which need not be
// valid UTF-8); its folder must exist.
inline void WriteBytesAtNative(const QByteArray &path, const QByteArray &bytes)
{
    std::FILE *file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr) << path.toStdString();
    const std::size_t written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    ASSERT_EQ(std::fclose(file), 0) << path.toStdString();
    ASSERT_EQ(written, static_cast<std::size_t>(bytes.size())) << path.toStdString();
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void SetMode(const QString &path, unsigned mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Sets the modification time of `path` itself (not of what a link names) `seconds` ago.
inline void MakeOlder(const QString &path, qint64 seconds)
{
    const timespec then{static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - seconds), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// Whether file permissions stop this process. Root (as in CI) writes anything, and a
// test of a refused write would then prove nothing: such tests skip instead, and run
// again as an unprivileged user (tests/common/unprivileged.sh).
inline bool PermissionsEnforced()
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
inline constexpr const char *kRootSkipReason =
    "file permissions are not enforced for this user (root): a refused write cannot be made";

// An uncompressed 24-bit TGA: the 18-byte header, then the rows bottom-up, every
// pixel of the colour (red, green, blue).
inline QByteArray TgaBytes(int width, int height, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue)
{
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.U8(blue).U8(green).U8(red);
    return QByteArray::fromStdString(TgaFile({.Width = width, .Height = height}, pixels).Str());
}

} // namespace kelbo::test
