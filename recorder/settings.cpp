#include "recorder/settings.h"

#include "base/fileio.h"
#include "base/ioerror.h"
#include "base/nativefs.h"

#include <QDir>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kelbo {

namespace {

constexpr qsizetype kRecordSize = sizeof(SettingsRecord);

// Reads until `size` bytes are in or the file ends; returns how many came.
qsizetype ReadUpTo(native::File &file, char *into, qsizetype size, const QString &path)
{
    qsizetype got = 0;
    while (got < size) {
        qint64 n = 0;
        if (const int error = file.Read(into + got, size - got, n))
            RaiseIoError(error, path, FileUse::ReadWrite);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

QString ShortStringFromBytes(const char *bytes, int length)
{
    const QByteArrayView view(bytes, length);
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(view);
    return decoder.hasError() ? QString::fromLatin1(view) : text;
}

QByteArray ShortStringBytes(const QString &text, int capacity)
{
    // No character takes less than one byte, so no more than `capacity` of them fit.
    QString kept = text.left(capacity);
    QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    const auto encode = [&encoder](const QString &t) { return QByteArray(encoder.encode(t)); };
    QByteArray bytes = encode(kept);
    while (bytes.size() > capacity || (!kept.isEmpty() && kept.back().isHighSurrogate())) {
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
        bytes = encode(kept);
    }
    return bytes;
}

bool FitsShortString(const QString &text, int capacity)
{
    QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    return QByteArray(encoder.encode(text)).size() <= capacity;
}

QByteArray LongKeyBytes(const QString &key)
{
    if (FitsShortString(key, kBoundKeyCapacity))
        return {};
    const QByteArray name = ShortStringBytes(key, kLongKeyLimit - 1);
    return static_cast<char>(name.size()) + name;
}

QString BoundKeyText(const SettingsRecord &record, const QByteArray &after)
{
    const QString field = ShortStringText(record.BoundKey);
    if (after.isEmpty())
        return field;
    // Only a name that the field could not keep and that begins as the field does: bytes
    // of another origin after the record leave the field's key.
    const auto length = static_cast<std::uint8_t>(after[0]);
    const QByteArray name = after.mid(1, length);
    const int fieldLength = record.BoundKey.Length < kBoundKeyCapacity ? record.BoundKey.Length : kBoundKeyCapacity;
    if (name.size() != length || length <= kBoundKeyCapacity ||
        !name.startsWith(QByteArrayView(record.BoundKey.Text, fieldLength)))
        return field;
    return ShortStringFromBytes(name.constData(), length);
}

QString FolderTooLongMessage(const QString &folder)
{
    return QStringLiteral("The folder name is longer than the %1 bytes the settings can keep:\n\n")
               .arg(kGameFolderCapacity) +
           QDir::toNativeSeparators(folder);
}

QString SettingsFileLocation(const QString &executablePath)
{
    // The folder of the executable, whatever the executable is called.
    return JoinPath(QFileInfo(executablePath).path(), QString::fromLatin1(kSettingsFileName));
}

QString UserSettingsFolder()
{
    // The generic location with a folder name of our own: the application's name is its
    // title, which would make a folder name with spaces.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::toNativeSeparators(config + QStringLiteral("/kelbo"));
}

SettingsPlace ChooseSettingsPlace(const QString &executablePath, const QString &userFolder)
{
    const QString beside = SettingsFileLocation(executablePath);
    if (EntryExists(beside) || FolderWritable(QFileInfo(executablePath).path()))
        return {beside, false};
    return {JoinPath(userFolder, QString::fromLatin1(kSettingsFileName)), true};
}

QByteArray ReadSettingsFile(const QString &path, SettingsRecord &record)
{
    // Opened for reading and writing, as the record file always was: a file that may
    // only be read is refused here.
    native::File file;
    if (const int error = file.OpenReadWrite(path))
        RaiseIoError(error, path, FileUse::ReadWrite);

    // Straight into the record: a short file leaves its bytes over the earlier contents.
    const qsizetype got = ReadUpTo(file, reinterpret_cast<char *>(&record), kRecordSize, path);
    // Then what follows it: the whole name of a long key.
    QByteArray after(kLongKeyLimit, '\0');
    after.truncate(got == kRecordSize ? ReadUpTo(file, after.data(), after.size(), path) : 0);

    if (const int error = file.Close())
        RaiseIoError(error, path, FileUse::ReadWrite);
    if (got < kRecordSize) {
        EInOutError error(kIoReadBeyondEnd);
        error.SetFile(QDir::toNativeSeparators(path));
        error.SetRemedy({Remedy::DamagedSettings, QString()});
        throw error;
    }
    return after;
}

void WriteSettingsFile(const QString &path, const SettingsRecord &record, const QByteArray &after)
{
    WriteFileAtomically(path, QByteArray(reinterpret_cast<const char *>(&record), kRecordSize) + after);
}

} // namespace kelbo
