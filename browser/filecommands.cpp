#include "browser/filecommands.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "base/nativefs.h"
#include "browser/launcher.h"
#include "imaging/imagekit.h"
#include "imaging/kitfile.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>


namespace kelbo {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

int BigEndian16(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

// A picture's file, opened as the kit opens it to load it: a pipe or a device named like a
// picture is not opened, and opening never waits on one, so a tooltip cannot hold the window.
class HeaderReader {
public:
    explicit HeaderReader(const QByteArray &path) : file_(kitfile::OpenRegularForReading(path.toStdString(), size_)) {}

    bool IsOpen() const { return file_ != nullptr; }
    // Exactly `count` bytes from `offset`, or false.
    bool ReadAt(std::int64_t offset, unsigned char *into, std::size_t count)
    {
        return file_ && kitfile::Seek(file_.get(), offset) && std::fread(into, 1, count, file_.get()) == count;
    }

private:
    struct Closer {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    std::int64_t size_ = 0; // set by the opening, before file_ is
    std::unique_ptr<std::FILE, Closer> file_;
};

// A TGA header, checked as the kit's reader checks it: a header the reader refuses
// gives no size (a damaged file's bytes would give any), and sets `refused`.
QSize TgaSize(HeaderReader &file, bool &refused)
{
    unsigned char header[kTgaHeaderBytes];
    if (!file.ReadAt(0, header, sizeof header))
        return {};
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (CheckTgaHeader(header, width, height) != kErrNone) {
        refused = true;
        return {};
    }
    return QSize(width, height);
}

// The frame header of a JPEG file: the markers are walked from the start of the file
// to the first start-of-frame, which holds the height and the width.
QSize JpegSize(HeaderReader &file)
{
    constexpr unsigned char kMarker = 0xFF;
    constexpr unsigned char kStartOfImage = 0xD8;
    constexpr unsigned char kEndOfImage = 0xD9;
    constexpr unsigned char kStartOfScan = 0xDA;
    // Real files hold a few dozen segments before their frame; a file that does not
    // reach one in this many is not read further.
    constexpr int kMaxSegments = 1000;

    unsigned char start[2];
    if (!file.ReadAt(0, start, 2) || start[0] != kMarker || start[1] != kStartOfImage)
        return {};
    std::int64_t at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        unsigned char marker[2];
        if (!file.ReadAt(at, marker, 2) || marker[0] != kMarker)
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
        if (!file.ReadAt(at, length, 2) || BigEndian16(length) < 2)
            return {};
        // Start-of-frame markers are C0 to CF, except C4 (Huffman tables), C8
        // (reserved) and CC (arithmetic coding conditions).
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            unsigned char header[5]; // precision, height, width
            if (!file.ReadAt(at + 2, header, sizeof header))
                return {};
            const QSize size(BigEndian16(header + 3), BigEndian16(header + 1));
            return size.isEmpty() ? QSize() : size;
        }
        at += BigEndian16(length);
    }
    return {};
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

QString EditedFileName(const QString &original, const QString &typed)
{
    // The offered text has one character for each of original's, in the same places.
    const QString offered = DisplayFileName(original);
    qsizetype prefix = 0;
    while (prefix < typed.size() && prefix < offered.size() && typed[prefix] == offered[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < typed.size() - prefix && suffix < offered.size() - prefix &&
           typed[typed.size() - 1 - suffix] == offered[offered.size() - 1 - suffix])
        ++suffix;
    return original.left(prefix) + typed.mid(prefix, typed.size() - prefix - suffix) + original.right(suffix);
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
    if (native::TakenByAnother(FileNameBytes(oldPath), FileNameBytes(folder + newName)))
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
    return native::RenameWithoutReplacing(FileNameBytes(from), FileNameBytes(to));
}

bool IsExistsError(int code)
{
    return native::IsExistsError(code);
}

TrashOutcome MoveToTrash(const QString &path)
{
    if (QFile::encodeName(path) != FileNameBytes(path))
        return TrashOutcome::NameNotText;
    if (!native::PrepareTrash())
        return TrashOutcome::NoTrash;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return TrashOutcome::Failed;
    if (QDir::isRelativePath(inTrash)) {
        // Moved somewhere that is no trash after all (see PrepareTrash): put it back.
        QFile::rename(inTrash, path);
        return TrashOutcome::NoTrash;
    }
    return TrashOutcome::Moved;
}

QString FolderOpenProblem(const QString &folder)
{
    const QByteArray bytes = FileNameBytes(folder);
    const int error = native::CheckEnterable(bytes);
    if (error == 0)
        return {};
    switch (IoCodeFromErrno(error, folder)) {
    case kIoFileNotFound:
        return QStringLiteral("It is no longer there: it was moved or deleted outside Kelbo.");
    case kIoInvalidFilename:
        return native::EntryExists(bytes)
                   ? QStringLiteral("It is not a folder any more, but a file.")
                   : QStringLiteral("It is no longer there: it was moved or deleted outside Kelbo.");
    case kIoAccessDenied:
        return QStringLiteral("You have no permission to open it: it needs read access for you.");
    default:
        return IoErrorMessage(IoCodeFromErrno(error, folder)) + QLatin1Char('.');
    }
}

QString NoFolderViewerReason()
{
    return QStringLiteral("The desktop started no program to show folders: install a file manager "
                          "(and xdg-open, which on Debian is in the package xdg-utils).");
}

QSize PictureSizeFromHeader(const QString &path, bool *refused)
{
    bool refusedHere = false;
    bool &refusedFlag = refused ? *refused : refusedHere;
    refusedFlag = false;
    HeaderReader file(FileNameBytes(path));
    if (!file.IsOpen())
        return {};
    const QString extension = FileExtension(path).toLower();
    if (extension == QLatin1String(".tga"))
        return TgaSize(file, refusedFlag);
    if (extension == QLatin1String(".jpg"))
        return JpegSize(file);
    return {};
}

EntryDetails ReadEntryDetails(const QString &path, bool screenshot)
{
    EntryDetails details;
    const native::EntryStatus status = native::ReadEntryStatus(FileNameBytes(path));
    if (!status.exists)
        return details;
    details.exists = true;
    details.size = status.size;
    details.modified = QDateTime::fromMSecsSinceEpoch(status.modifiedMs);
    if (screenshot && status.regularFile)
        details.picture = PictureSizeFromHeader(path, &details.notAPicture);
    return details;
}

QString EntryToolTip(const EntryDetails &details, bool screenshot, const QLocale &locale)
{
    if (!details.exists)
        return QStringLiteral("This file is no longer there.");
    QStringList lines;
    lines << QStringLiteral("Size: ") + locale.formattedDataSize(details.size, 1, QLocale::DataSizeSIFormat);
    lines << QStringLiteral("Modified: ") + locale.toString(details.modified, QLocale::ShortFormat);
    if (screenshot && details.picture.isValid()) {
        lines << QStringLiteral("Picture: %1 \u00D7 %2 pixels").arg(details.picture.width()).arg(details.picture.height());
    } else if (screenshot) {
        lines << (details.notAPicture ? QStringLiteral("This file is not a picture this program can show.")
                                      : QStringLiteral("Picture: size unknown"));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelbo
