#pragma once
// Failures that end the handler in which they happen. The event dispatch catches
// them and shows the error box; the program then goes on with the next event.

#include "base/failure.h"

#include <QString>
#include <stdexcept>

namespace kelbo {

// Codes of the file-error messages the user sees.
enum IoCode : int {
    kIoFileNotFound = 2,
    kIoInvalidFilename = 3,
    kIoTooManyOpenFiles = 4,
    kIoAccessDenied = 5,
    kIoReadBeyondEnd = 100,
    kIoDiskFull = 101,
    kIoInvalidNumeric = 106,
};

// Base of every failure reported through the error box.
class ReportedError : public std::runtime_error {
public:
    explicit ReportedError(const QString &message);
    QString Message() const { return report_.message; }
    // The message with the file it concerns and what the user can do, for the error box.
    const FailureReport &Report() const { return report_; }
    // Names the file, or a better remedy than the one found where the failure happened.
    void SetFile(const QString &file) { report_.file = file; }
    void SetRemedy(const RemedyAt &remedy) { report_.remedy = remedy; }

private:
    FailureReport report_;
};

// A failed file operation, by its code.
class EInOutError : public ReportedError {
public:
    explicit EInOutError(int code);
    // A code whose message is not the table's (an error number that collides with one).
    EInOutError(int code, const QString &message);
    int Code() const { return code_; }

private:
    int code_;
};

// An index outside a fixed range.
class ERangeError : public ReportedError {
public:
    ERangeError();
};

// "File not found", "Invalid filename", ..., "I/O error N".
QString IoErrorMessage(int code);

// The text of the error box: the message with a full stop added when its last
// character sorts after ".".
QString ErrorBoxText(const QString &message);

// A file failure as the error box shows it: the message, the file (`path`, shown in
// native separators) and what the user can do, found by looking at the file system now.
EInOutError FileFailure(int code, const QString &path, FileUse use, bool readOnlyDisk = false);

// Maps the error number of an operation on `path` (errno; on Windows the system's error
// code, whose values the message codes come from) to the message codes above. On Linux:
// ENOENT is 2, or 3 when a folder on the path is missing; ENOTDIR is 3; EACCES, EPERM,
// EROFS and EISDIR are 5; EMFILE and ENFILE are 4; ENOSPC and EDQUOT are 101; any other
// value stays as it is ("I/O error N").
int IoCodeFromErrno(int err, const QString &path);

// The failure for an errno value of an operation on `path`, used as `use` says, naming
// the file and the remedy. An error number without a message of its own keeps
// "I/O error N" even where N is one of the codes above (EIO).
EInOutError IoErrorFromErrno(int err, const QString &path, FileUse use);

// What the user can do about the error number `err` of `use` on `path`.
RemedyAt RemedyFromErrno(int err, const QString &path, FileUse use);

[[noreturn]] void RaiseIoError(int err, const QString &path, FileUse use);

} // namespace kelbo
