/*
 * Turns a failed file operation into what the user reads. ProbeRemedy looks at the file system
 * right after the failure and picks a Remedy with the place it names, helped by MissingOnPath for
 * absent folders and RefusedWrite for refused writes. RemedyText words that remedy, and
 * FailureLines and FailureText put the message, the file and the remedy on lines of their own.
 * Every place is given in native separators.
 */
#include "base/failure.h"

#include "base/fileio.h"
#include "base/ioerror.h"

#include <QDir>
#include <QFileInfo>

namespace kelbo {

namespace {

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The first place on the way down to `path` that is missing, or a file that stands where
// a folder should: what "Invalid filename" is about.
RemedyAt MissingOnPath(const QString &path)
{
    // Made absolute so the walk up can reach the root. `missing` keeps the highest absent path
    // seen so far. For example, with /a present and /a/b absent, /a/b/c gives /a/b/c, then /a/b,
    // then stops at the folder /a, so the answer is /a/b.
    QString probe = QFileInfo(path).absoluteFilePath();
    QString missing;
    while (!probe.isEmpty()) {
        const QFileInfo info(probe);
        if (info.exists()) {
            if (!info.isDir())
                return {Remedy::FileInTheWay, Native(probe)};
            break;
        }
        missing = probe;
        const QString parent = info.path();
        // The root is its own parent, so the walk ends there even if the root itself is not found.
        if (parent == probe)
            break;
        probe = parent;
    }
    // Nothing absent means the first path probed is an existing folder: no remedy.
    if (missing.isEmpty())
        return {};
    return {Remedy::MissingFolder, Native(missing)};
}

RemedyAt RefusedWrite(const QFileInfo &info, FileUse use)
{
    if (info.isDir())
        return {Remedy::FolderInTheWay, Native(info.filePath())};
    // For read-write use, only an existing file that refuses reading or writing is named. A
    // missing file gives no remedy here.
    if (use == FileUse::ReadWrite) {
        if (info.exists() && (!info.isReadable() || !info.isWritable()))
            return {Remedy::ReadWriteAccessToFile, Native(info.filePath())};
        return {};
    }
    // For Write, a read-only file is named before the folder, since the file's own flag is the
    // nearer cause.
    if (info.exists() && !info.isWritable())
        return {Remedy::WriteAccessToFile, Native(info.filePath())};
    // Replacing a file, even a writable one, makes a new file beside it.
    if (info.dir().exists() && !FolderWritable(info.path()))
        return {Remedy::WriteAccessToFolder, Native(info.path())};
    return {};
}

} // namespace

QString RemedyText(const RemedyAt &at)
{
    const QString &place = at.place;
    switch (at.remedy) {
    case Remedy::None:
        return {};
    case Remedy::WriteAccessToFolder:
        return QStringLiteral("Kelbo needs write access to the folder %1.").arg(place);
    case Remedy::WriteAccessToFile:
        return QStringLiteral("This file is read-only: allow writing to it.");
    case Remedy::ReadWriteAccessToFile:
        return QStringLiteral("Kelbo needs to read and write this file: allow both.");
    case Remedy::ReadAccessToFolder:
        return QStringLiteral("Kelbo needs read access to the folder %1.").arg(place);
    case Remedy::ReadOnlyDisk:
        return QStringLiteral("The disk that holds %1 is read-only: mount it for writing, or use a folder "
                              "on another disk.").arg(place);
    case Remedy::FreeSpace:
        return QStringLiteral("Free some space on the disk that holds %1.").arg(place);
    case Remedy::FolderInTheWay:
        return QStringLiteral("This is a folder, not a file: rename or remove the folder.");
    case Remedy::FileInTheWay:
        return QStringLiteral("%1 is a file, not a folder: rename or remove that file.").arg(place);
    case Remedy::MissingFolder:
        return QStringLiteral("The folder %1 is not there.").arg(place);
    case Remedy::GameFolderGone:
        return QStringLiteral("The game folder %1 is not there any more: reconnect its disk, or choose "
                              "the game folder again.").arg(place);
    case Remedy::NoDataFolder:
        return QStringLiteral("The game folder %1 has no baseEF folder: choose the folder the game is "
                              "installed in.").arg(place);
    case Remedy::DamagedSettings:
        return QStringLiteral("The file is shorter than Kelbo's settings, so it is damaged: the next save "
                              "replaces it with the settings shown in the window.");
    case Remedy::FileGone:
        return QStringLiteral("The file is no longer there: it was moved or deleted outside Kelbo.");
    }
    // Reached only with a value outside the enum's listed cases.
    return {};
}

QString RemedyLine(const RemedyAt &remedy)
{
    const QString text = RemedyText(remedy);
    // The line feed comes only with a sentence, so appending an empty result leaves a message
    // unchanged.
    return text.isEmpty() ? text : QLatin1Char('\n') + text;
}

QStringList FailureLines(const FailureReport &report)
{
    // The message always comes first; the file and the remedy follow only when known.
    QStringList lines{ErrorBoxText(report.message)};
    if (!report.file.isEmpty())
        lines << report.file;
    if (const QString remedy = RemedyText(report.remedy); !remedy.isEmpty())
        lines << remedy;
    return lines;
}

QString FailureText(const FailureReport &report)
{
    return FailureLines(report).join(QLatin1Char('\n'));
}

RemedyAt ProbeRemedy(int code, const QString &path, FileUse use, bool readOnlyDisk)
{
    if (path.isEmpty())
        return {};
    // An absolute path makes path() a real parent folder even for a bare relative name.
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    // For ListFolder the path is itself the folder in question; otherwise the folder is the one
    // holding the file.
    const QString folder = use == FileUse::ListFolder ? info.filePath() : info.path();
    // A read-only disk is reported whatever the code says.
    if (readOnlyDisk)
        return {Remedy::ReadOnlyDisk, Native(folder)};
    // A move is judged apart from the codes below, because its refusal comes from the folder and
    // not from the file.
    if (use == FileUse::Move) {
        // A name is changed in its folder: the folder must allow writing.
        if (code == kIoFileNotFound)
            return {Remedy::FileGone, Native(info.filePath())};
        if (code == kIoInvalidFilename)
            return MissingOnPath(info.path());
        // Code 0 means only the place is known, so it is probed as a refusal would be.
        if (code == kIoAccessDenied || code == 0) {
            if (!FolderWritable(info.path()))
                return {Remedy::WriteAccessToFolder, Native(info.path())};
        }
        return {};
    }
    switch (code) {
    case kIoDiskFull:
        return {Remedy::FreeSpace, Native(folder)};
    case kIoFileNotFound:
    case kIoInvalidFilename:
        return MissingOnPath(use == FileUse::ListFolder ? info.filePath() : info.path());
    case kIoAccessDenied:
    case 0:
        if (use == FileUse::ListFolder) {
            if (!info.exists())
                return MissingOnPath(info.filePath());
            if (!info.isDir())
                return {Remedy::FileInTheWay, Native(info.filePath())};
            return {Remedy::ReadAccessToFolder, Native(info.filePath())};
        }
        // A missing parent folder explains a refusal better than permissions do.
        if (!info.dir().exists())
            return MissingOnPath(info.path());
        return RefusedWrite(info, use);
    default:
        return {};
    }
}

} // namespace kelbo
