#include "browser/filecommands.h"

#include "browser/launcher.h"
#include "browser/scan.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// A descriptor closed with the object.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file for reading. O_NONBLOCK: a pipe or a device named like a
// picture must not hold the window while nobody writes to it; it is refused below.
int OpenRegularFile(const QString &path)
{
    const int fd = open(FileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadAt(int fd, off_t offset, unsigned char *into, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = pread(fd, into, count, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

int LittleEndian16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

int BigEndian16(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

// A TGA header: 18 bytes, the width and height at 12 and 14.
QSize TgaSize(int fd)
{
    constexpr std::size_t kHeaderSize = 18;
    constexpr int kWidthAt = 12;
    constexpr int kHeightAt = 14;
    unsigned char header[kHeaderSize];
    if (!ReadAt(fd, 0, header, kHeaderSize))
        return {};
    const QSize size(LittleEndian16(header + kWidthAt), LittleEndian16(header + kHeightAt));
    return size.isEmpty() ? QSize() : size;
}

// The frame header of a JPEG file: the markers are walked from the start of the file
// to the first start-of-frame, which holds the height and the width.
QSize JpegSize(int fd)
{
    constexpr unsigned char kMarker = 0xFF;
    constexpr unsigned char kStartOfImage = 0xD8;
    constexpr unsigned char kEndOfImage = 0xD9;
    constexpr unsigned char kStartOfScan = 0xDA;
    // Real files hold a few dozen segments before their frame; a file that does not
    // reach one in this many is not read further.
    constexpr int kMaxSegments = 1000;

    unsigned char start[2];
    if (!ReadAt(fd, 0, start, 2) || start[0] != kMarker || start[1] != kStartOfImage)
        return {};
    off_t at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        unsigned char marker[2];
        if (!ReadAt(fd, at, marker, 2) || marker[0] != kMarker)
            return {};
        if (marker[1] == kMarker) { // a fill byte before the marker
            ++at;
            continue;
        }
        at += 2;
        const unsigned char code = marker[1];
        const bool standalone = code == 0x01 || (code >= 0xD0 && code <= 0xD7);
        if (standalone)
            continue;
        if (code == kEndOfImage || code == kStartOfScan || code == kStartOfImage)
            return {}; // no frame before the data
        unsigned char length[2];
        if (!ReadAt(fd, at, length, 2) || BigEndian16(length) < 2)
            return {};
        // Start-of-frame markers are C0 to CF, except C4 (Huffman tables), C8
        // (reserved) and CC (arithmetic coding conditions).
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            unsigned char header[5]; // precision, height, width
            if (!ReadAt(fd, at + 2, header, sizeof header))
                return {};
            const QSize size(BigEndian16(header + 3), BigEndian16(header + 1));
            return size.isEmpty() ? QSize() : size;
        }
        at += BigEndian16(length);
    }
    return {};
}

bool SameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString FileExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString NewFileName(const QString &typed, const QString &extension)
{
    if (!extension.isEmpty() && typed.endsWith(extension, Qt::CaseInsensitive))
        return typed;
    return typed + extension;
}

NameProblem CheckNewName(const QString &oldPath, const QString &newName, bool demo)
{
    const QString typed = newName.chopped(std::min(newName.size(), FileExtension(newName).size()));
    if (typed.trimmed().isEmpty())
        return NameProblem::Empty;
    // A null character would cut the name short where the system reads it.
    if (newName.contains(kSeparator) || newName.contains(QChar(0)))
        return NameProblem::Separator;
    const QString folder = oldPath.left(oldPath.lastIndexOf(kSeparator) + 1);
    struct stat existing {};
    struct stat old {};
    if (lstat(FileNameBytes(folder + newName).constData(), &existing) == 0
        && !(lstat(FileNameBytes(oldPath).constData(), &old) == 0 && SameEntry(existing, old)))
        return NameProblem::Exists;
    if (demo && !SafeOnGameCommandLine(newName))
        return NameProblem::UnsafeForGame;
    return NameProblem::None;
}

QString NameProblemMessage(NameProblem problem, const QString &newName)
{
    switch (problem) {
    case NameProblem::None:
        break;
    case NameProblem::Empty:
        return QStringLiteral("The new name must not be empty.");
    case NameProblem::Separator:
        return QStringLiteral("A file name cannot hold \"/\".");
    case NameProblem::Exists:
        return QStringLiteral("A file named \"%1\" already exists in this folder.").arg(DisplayFileName(newName));
    case NameProblem::UnsafeForGame:
        return QStringLiteral("The game cannot play a demo whose name holds a space, a double quote, "
                              "\"+\" or \";\".");
    }
    return QString();
}

int RenameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = FileNameBytes(from);
    const QByteArray target = FileNameBytes(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    struct stat old {};
    struct stat existing {};
    if (error == EEXIST && lstat(source.constData(), &old) == 0
        && lstat(target.constData(), &existing) == 0 && SameEntry(old, existing)) {
        // Only the letter case changes, on a file system that ignores it.
        return rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    }
    if (error != EINVAL && error != ENOSYS)
        return error;
    // The file system cannot refuse to replace by itself: a second link fails when
    // the name is taken; where links are not made (folders, some file systems), the
    // name is checked just before the rename.
    if (link(source.constData(), target.constData()) == 0)
        return unlink(source.constData()) == 0 ? 0 : errno;
    error = errno;
    if (error == EEXIST)
        return error;
    if (lstat(target.constData(), &existing) == 0)
        return EEXIST;
    return rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

TrashOutcome MoveToTrash(const QString &path)
{
    if (QFile::encodeName(path) != FileNameBytes(path))
        return TrashOutcome::NameNotText;
    // Where Qt cannot make the home trash it moves the file into a "files" folder of
    // the current folder and calls that success: make sure the trash is there first,
    // and say there is none when it cannot be made.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return TrashOutcome::NoTrash;
    const QByteArray trash = QFile::encodeName(dataHome + QStringLiteral("/Trash"));
    struct stat info {};
    if (mkdir(trash.constData(), 0700) != 0
        && !(errno == EEXIST && stat(trash.constData(), &info) == 0 && S_ISDIR(info.st_mode)))
        return TrashOutcome::NoTrash;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return TrashOutcome::Failed;
    if (QDir::isRelativePath(inTrash)) {
        // Moved somewhere that is no trash after all: put it back.
        QFile::rename(inTrash, path);
        return TrashOutcome::NoTrash;
    }
    return TrashOutcome::Moved;
}

QSize PictureSizeFromHeader(const QString &path)
{
    const UniqueFd fd(OpenRegularFile(path));
    if (fd.get() < 0)
        return {};
    const QString extension = FileExtension(path).toLower();
    if (extension == QLatin1String(".tga"))
        return TgaSize(fd.get());
    if (extension == QLatin1String(".jpg"))
        return JpegSize(fd.get());
    return {};
}

EntryDetails ReadEntryDetails(const QString &path, bool screenshot)
{
    EntryDetails details;
    struct stat info {};
    if (stat(FileNameBytes(path).constData(), &info) != 0)
        return details;
    details.exists = true;
    details.size = info.st_size;
    details.modified = QDateTime::fromMSecsSinceEpoch(std::int64_t(info.st_mtim.tv_sec) * 1000
                                                      + info.st_mtim.tv_nsec / 1000000);
    if (screenshot && S_ISREG(info.st_mode))
        details.picture = PictureSizeFromHeader(path);
    return details;
}

QString EntryToolTip(const EntryDetails &details, bool screenshot, const QLocale &locale)
{
    if (!details.exists)
        return QStringLiteral("This file is no longer there.");
    QStringList lines;
    lines << QStringLiteral("Size: ") + locale.formattedDataSize(details.size, 1, QLocale::DataSizeSIFormat);
    lines << QStringLiteral("Modified: ") + locale.toString(details.modified, QLocale::ShortFormat);
    if (screenshot) {
        lines << (details.picture.isValid()
                      ? QStringLiteral("Picture: %1 \u00D7 %2 pixels")
                            .arg(details.picture.width())
                            .arg(details.picture.height())
                      : QStringLiteral("Picture: size unknown"));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelbo
