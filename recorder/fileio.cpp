#include "recorder/fileio.h"

#include "recorder/descriptor.h"
#include "recorder/ioerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelbo {

namespace {

constexpr char16_t kHighestControlCode = 32;
constexpr mode_t kNewFileMode = 0666; // narrowed by the user's umask, as any new file is
constexpr mode_t kPermissionBits = 07777;
constexpr int kTempNameTries = 16;

bool EndsWithSeparator(const QString &folder)
{
    return folder.endsWith(QDir::separator()) || folder.endsWith(u'/');
}

// The folder a name is looked up in: an empty folder text means the root, as JoinPath has it.
QString FolderToScan(const QString &folder)
{
    return folder.isEmpty() ? QString(QDir::separator()) : folder;
}

QByteArray NativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// A file replaced through a link is the file the link names: the link stays a link.
QString ResolveLink(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// The temporary file of one replacement. Until it is committed, going out of scope closes
// and removes it, so a failure at any step leaves nothing behind.
class TempFile {
public:
    TempFile(QString path, int fd) : path_(std::move(path)), file_(fd) {}
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        if (!committed_)
            ::unlink(NativeName(path_).constData());
    }

    int fd() const { return file_.get(); }
    const QString &path() const { return path_; }
    int Close() { return file_.Close(); }
    void Commit() { committed_ = true; }

private:
    QString path_;
    detail::UniqueFd file_;
    bool committed_ = false;
};

// Creates a new, empty temporary file in the folder of `target`; failures are reported
// for `target`, whose folder is the one that is missing or locked.
TempFile CreateTempBeside(const QString &target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        const QString path = JoinPath(info.path(), name);
        const int fd = ::open(NativeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0)
            return TempFile(path, fd);
        if (errno != EEXIST)
            RaiseIoError(errno, target);
    }
    RaiseIoError(EEXIST, target);
}

void WriteAll(int fd, const QByteArray &content, const QString &target)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseIoError(errno, target);
        }
        if (written == 0) // a write that takes nothing does not complete
            RaiseIoError(ENOSPC, target);
        data += written;
        left -= written;
    }
}

} // namespace

QString JoinPath(const QString &folder, const QString &name)
{
    if (EndsWithSeparator(folder))
        return folder + name;
    return folder + QDir::separator() + name;
}

QString FindEntryAnyCase(const QString &folder, const QString &name)
{
    const QString exact = JoinPath(folder, name);
    if (EntryExists(exact))
        return exact;
    const QDir dir(FolderToScan(folder));
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return JoinPath(folder, entry);
    }
    return exact;
}

bool EntryExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link is an entry too
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool FolderWritable(const QString &folder)
{
    QTemporaryFile probe(JoinPath(folder, QStringLiteral(".kelbo-XXXXXX")));
    return probe.open();
}

void MakeFolders(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(QFileInfo(folder).filesystemAbsoluteFilePath(), error);
    if (error)
        RaiseIoError(error.value(), folder);
}

void WriteFileAtomically(const QString &path, const QByteArray &content)
{
    const QString target = ResolveLink(path);
    const QByteArray targetName = NativeName(target);

    // A rename would replace a file that may not be written: refuse it as an in-place
    // write would, and give the new file the old one's permissions.
    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists && ::access(targetName.constData(), W_OK) != 0)
        RaiseIoError(errno, target);

    TempFile temp = CreateTempBeside(target);
    if (exists && ::fchmod(temp.fd(), old.st_mode & kPermissionBits) != 0)
        RaiseIoError(errno, target);
    WriteAll(temp.fd(), content, target);
    if (::fsync(temp.fd()) != 0)
        RaiseIoError(errno, target);
    if (temp.Close() != 0)
        RaiseIoError(errno, target);
    if (::rename(NativeName(temp.path()).constData(), targetName.constData()) != 0)
        RaiseIoError(errno, target);
    temp.Commit();
}

QByteArray ToAnsi(const QString &text)
{
    return text.toLatin1();
}

QString FromAnsi(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= kHighestControlCode)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= kHighestControlCode)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace kelbo
