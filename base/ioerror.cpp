#include "base/ioerror.h"

#include "base/nativefs.h"

#include <QDir>
#include <QFileInfo>

namespace kelbo {

namespace {

constexpr char16_t kFullStop = u'.';

// Whether the folder that would hold `path` is there; a missing one turns "not found"
// into "Invalid filename", as a missing folder on a path is reported.
bool ParentFolderExists(const QString &path)
{
    const QFileInfo parent(QFileInfo(path).path());
    return parent.isDir();
}

bool IsMessageCode(int code)
{
    switch (code) {
    case kIoFileNotFound: case kIoInvalidFilename: case kIoTooManyOpenFiles:
    case kIoAccessDenied: case kIoReadBeyondEnd: case kIoDiskFull: case kIoInvalidNumeric:
        return true;
    default:
        return false;
    }
}

QString OtherIoErrorMessage(int code)
{
    return QStringLiteral("I/O error %1").arg(code);
}

} // namespace

ReportedError::ReportedError(const QString &message)
    : std::runtime_error(message.toStdString()), report_{message, {}, {}}
{
}

EInOutError::EInOutError(int code) : EInOutError(code, IoErrorMessage(code)) {}

EInOutError::EInOutError(int code, const QString &message) : ReportedError(message), code_(code) {}

ERangeError::ERangeError() : ReportedError(QStringLiteral("Range check error")) {}

QString IoErrorMessage(int code)
{
    switch (code) {
    case kIoFileNotFound: return QStringLiteral("File not found");
    case kIoInvalidFilename: return QStringLiteral("Invalid filename");
    case kIoTooManyOpenFiles: return QStringLiteral("Too many open files");
    case kIoAccessDenied: return QStringLiteral("File access denied");
    case kIoReadBeyondEnd: return QStringLiteral("Read beyond end of file");
    case kIoDiskFull: return QStringLiteral("Disk full");
    case kIoInvalidNumeric: return QStringLiteral("Invalid numeric input");
    default: return OtherIoErrorMessage(code);
    }
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > kFullStop)
        return message + QChar(kFullStop);
    return message;
}

int IoCodeFromErrno(int err, const QString &path)
{
    if (native::IsNotFound(err))
        return ParentFolderExists(path) ? kIoFileNotFound : kIoInvalidFilename;
    return native::MessageCode(err);
}

EInOutError FileFailure(int code, const QString &path, FileUse use, bool readOnlyDisk)
{
    EInOutError error(code);
    error.SetFile(QDir::toNativeSeparators(path));
    error.SetRemedy(ProbeRemedy(code, path, use, readOnlyDisk));
    return error;
}

EInOutError IoErrorFromErrno(int err, const QString &path, FileUse use)
{
    const int code = IoCodeFromErrno(err, path);
    // An error number without a message of its own can share its value with one of the
    // message codes (EIO is 5, as "File access denied" is): it keeps the plain number text,
    // and no remedy is guessed from that code.
    if (!native::HasOwnMessage(err) && IsMessageCode(code)) {
        EInOutError error(code, OtherIoErrorMessage(code));
        error.SetFile(QDir::toNativeSeparators(path));
        return error;
    }
    return FileFailure(code, path, use, native::IsReadOnlyDisk(err));
}

RemedyAt RemedyFromErrno(int err, const QString &path, FileUse use)
{
    return ProbeRemedy(IoCodeFromErrno(err, path), path, use, native::IsReadOnlyDisk(err));
}

void RaiseIoError(int err, const QString &path, FileUse use)
{
    throw IoErrorFromErrno(err, path, use);
}

} // namespace kelbo
