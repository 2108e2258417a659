#include "base/fileio.h"

#include "base/ioerror.h"
#include "base/nativefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace kelbo {

namespace {

constexpr int kTempNameTries = 16;
// A temporary file older than this was left by a replacement that never ended (the
// program was killed); a younger one may still be in use by another copy of the program.
constexpr qint64 kStaleTempSeconds = 60 * 60;

bool EndsWithSeparator(const QString &folder)
{
    return folder.endsWith(QDir::separator()) || folder.endsWith(u'/');
}

// The folder a name is looked up in: an empty folder text means the root, as JoinPath has it.
QString FolderToScan(const QString &folder)
{
    return folder.isEmpty() ? QString(QDir::separator()) : folder;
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

// Reports a failed step (a non-zero error number) of the replacement of `target`.
void Check(int error, const QString &target)
{
    if (error != 0)
        RaiseIoError(error, target, FileUse::Write);
}

// The temporary file of one replacement. Until it is committed, going out of scope closes
// and removes it, so a failure at any step leaves nothing behind.
class TempFile {
public:
    TempFile(QString path, native::File file) : path_(std::move(path)), file_(std::move(file)) {}
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        if (!committed_) {
            file_.Close();
            native::Remove(path_);
        }
    }

    native::File &File() { return file_; }
    const QString &Path() const { return path_; }
    void Commit() { committed_ = true; }

private:
    QString path_;
    native::File file_;
    bool committed_ = false;
};

// The hidden temporary name of one replacement of `fileName`: ".NAME.XXXXXXXX.tmp" with
// eight lower-case hexadecimal digits. TempNamePattern matches exactly these names.
QString TempName(const QString &fileName)
{
    return QStringLiteral(".%1.%2.tmp")
        .arg(fileName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
}

QRegularExpression TempNamePattern(const QString &fileName)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.") + QRegularExpression::escape(fileName) + QStringLiteral("\\.[0-9a-f]{8}\\.tmp")));
}

// Removes the temporary files of replacements of `target` that a kill left behind, once
// they are old enough that no write can still be using them. Only regular files named
// exactly as TempName names them are touched; a failure is quiet, the next write tries again.
void RemoveStaleTemps(const QString &target)
{
    const QFileInfo info(target);
    const QRegularExpression ours = TempNamePattern(info.fileName());
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries = QDir(info.path()).entryInfoList(
        {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !ours.match(entry.fileName()).hasMatch())
            continue;
        if (entry.lastModified().secsTo(now) > kStaleTempSeconds)
            native::Remove(entry.filePath());
    }
}

// Creates a new, empty temporary file in the folder of `target` into `temp`. Returns 0, or
// the error number when the folder refuses it.
int CreateTempBeside(const QString &target, std::optional<TempFile> &temp)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const QString path = JoinPath(info.path(), TempName(info.fileName()));
        native::File file;
        const int error = file.CreateNew(path);
        if (error == 0) {
            temp.emplace(path, std::move(file));
            return 0;
        }
        if (error != native::AlreadyExists())
            return error;
    }
    return native::AlreadyExists();
}

// Writes `content` over the existing file `target`. The old bytes are written over before
// the file is cut to length, so a file that keeps its size (the settings record) never
// needs new room on the disk and a full disk cannot leave it short.
void WriteInPlace(const QString &target, const QByteArray &content)
{
    native::File file;
    Check(file.OpenWrite(target), target);
    Check(file.WriteAll(content), target);
    Check(file.SetSize(content.size()), target);
    Check(file.Sync(), target);
    Check(file.Close(), target);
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
        RaiseIoError(error.value(), folder, FileUse::Write);
}

void WriteFileAtomically(const QString &path, const QByteArray &content)
{
    const QString target = ResolveLink(path);

    // A rename would replace a file that may not be written: refuse it as an in-place
    // write would, and give the new file the old one's permissions.
    const native::Existing old = native::Inspect(target);
    if (old.exists)
        Check(old.writeError, target);

    std::optional<TempFile> temp;
    if (const int error = CreateTempBeside(target, temp)) {
        // A folder that refuses new files (read-only, or the system's) can still hold a
        // file this process may write: that one is written in place, as it always could be.
        if (old.exists && native::MessageCode(error) == kIoAccessDenied) {
            WriteInPlace(target, content);
            return;
        }
        RaiseIoError(error, target, FileUse::Write);
    }
    if (old.exists)
        Check(temp->File().CopyPermissions(old), target);
    Check(temp->File().WriteAll(content), target);
    Check(temp->File().Sync(), target);
    Check(temp->File().Close(), target);
    Check(native::Replace(temp->Path(), target), target);
    temp->Commit();
    RemoveStaleTemps(target);
}

} // namespace kelbo
