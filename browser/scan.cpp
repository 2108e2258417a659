#include "browser/scan.h"

#include "base/ioerror.h"
#include "browser/nativefs.h"
#include "recorder/game.h"

#include <QFile>

#include <cstddef>
#include <memory>

namespace kelbo {

namespace {

const char &kSeparator = native::kPathSeparator;

// A byte outside valid UTF-8 travels as this code point plus the byte.
constexpr char16_t kCarriedByteBase = 0xDC00;
constexpr char16_t kFirstCarriedByte = kCarriedByteBase + 0x80;
constexpr char16_t kLastCarriedByte = kCarriedByteBase + 0xFF;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there
// starts none (overlong forms, surrogates and code points past U+10FFFF are not
// well-formed).
qsizetype Utf8SequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
    }
    return length;
}

bool IsCarriedByte(QStringView name, qsizetype at)
{
    const char16_t c = name[at].unicode();
    return c >= kFirstCarriedByte && c <= kLastCarriedByte
           && (at == 0 || !name[at - 1].isHighSurrogate());
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A pattern folded to lower case once, matched against raw file-name bytes. Names
// are compared byte by byte as the file system stores them; only ASCII letters fold,
// which is all the patterns of the lists need.
class BytePattern {
public:
    explicit BytePattern(const QString &pattern) : folded_(QFile::encodeName(pattern))
    {
        for (char &c : folded_)
            c = FoldCase(c);
    }

    bool Matches(const char *name, std::size_t length) const
    {
        const char *p = folded_.constData();
        const char *const pEnd = p + folded_.size();
        const char *n = name;
        const char *const nEnd = name + length;
        // Greedy match with one backtrack point: the last '*' seen and where the name
        // stood then.
        const char *starP = nullptr;
        const char *starN = nullptr;
        while (n != nEnd) {
            if (p != pEnd && *p == '*') {
                starP = ++p;
                starN = n;
            } else if (p != pEnd && (*p == '?' || *p == FoldCase(*n))) {
                ++p;
                ++n;
            } else if (starP) {
                p = starP;
                n = ++starN;
            } else {
                return false;
            }
        }
        while (p != pEnd && *p == '*')
            ++p;
        return p == pEnd;
    }

private:
    QByteArray folded_;
};

// Depth-first over real folders. Each folder is read completely and closed before
// its sub-folders are entered, so one descriptor is open at a time however deep the
// tree goes, and the matches of a folder come before those of its sub-folders.
class Walker {
public:
    Walker(const QByteArray &root, const QStringList &patterns,
           std::function<void(std::size_t, const QString &)> found,
           std::function<void(const QString &)> walked = nullptr)
        : root_(root), found_(std::move(found)), walked_(std::move(walked))
    {
        for (const QString &pattern : patterns)
            patterns_.emplace_back(pattern);
    }

    void Run()
    {
        QByteArray relative;
        Walk(relative);
    }

private:
    void Walk(QByteArray &relative)
    {
        const QByteArray path = root_ + relative;
        std::vector<QByteArray> subFolders;
        {
            native::FolderReader folder;
            if (const int error = folder.Open(path.isEmpty() ? QByteArray(1, kSeparator) : path,
                                              relative.isEmpty()))
                RaiseIoError(error, QFile::decodeName(path), FileUse::ListFolder);
            if (walked_)
                walked_(FileNameFromBytes(relative));
            const char *name = nullptr;
            std::size_t length = 0;
            while (folder.Next(name, length)) {
                for (std::size_t i = 0; i < patterns_.size(); ++i) {
                    if (patterns_[i].Matches(name, length))
                        found_(i, FileNameFromBytes(relative + kSeparator + name));
                }
                if (name[0] != '.' && folder.IsRealFolder())
                    subFolders.emplace_back(name, static_cast<qsizetype>(length));
            }
            if (folder.error() != 0)
                RaiseIoError(folder.error(), QFile::decodeName(path), FileUse::ListFolder);
        }
        for (const QByteArray &name : subFolders) {
            const qsizetype mark = relative.size();
            relative += kSeparator;
            relative += name;
            Walk(relative);
            relative.truncate(mark);
        }
    }

    QByteArray root_;
    std::vector<BytePattern> patterns_;
    std::function<void(std::size_t, const QString &)> found_;
    std::function<void(const QString &)> walked_;
};

// The root as a byte path without a trailing separator, so that root + relative is
// the full path; the file-system root itself becomes empty.
QByteArray RootBytes(const QString &gameFolder)
{
    QByteArray root = FileNameBytes(gameFolder);
    while (!root.isEmpty() && root.endsWith(kSeparator))
        root.chop(1);
    return root;
}

void Walk(const QString &gameFolder, const QStringList &patterns,
          std::function<void(std::size_t, const QString &)> found,
          std::function<void(const QString &)> walked = nullptr)
{
    if (gameFolder.isEmpty())
        throw EInOutError(kIoFileNotFound);
    Walker(RootBytes(gameFolder), patterns, std::move(found), std::move(walked)).Run();
}

} // namespace

QString FileNameFromBytes(const QByteArray &bytes)
{
    QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() == bytes)
        return name; // valid UTF-8, the usual case
    name.clear();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            name.append(QChar(static_cast<char16_t>(kCarriedByteBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            name.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return name;
}

QByteArray FileNameBytes(const QString &name)
{
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!IsCarriedByte(name, at))
            continue;
        bytes += QStringView(name).mid(runStart, at - runStart).toUtf8();
        bytes += static_cast<char>(name[at].unicode() - kCarriedByteBase);
        runStart = at + 1;
    }
    bytes += QStringView(name).mid(runStart).toUtf8();
    return bytes;
}

QString DisplayFileName(const QString &name)
{
    QString shown = name;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        if (IsCarriedByte(shown, at))
            shown[at] = QChar::ReplacementCharacter;
    }
    return shown;
}

bool MatchesPattern(const QString &name, const QString &pattern)
{
    const QByteArray bytes = FileNameBytes(name);
    return BytePattern(pattern).Matches(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void EnterGameFolder(const QString &gameFolder)
{
    // What changing into the folder needs: that it exists, is a folder and may be searched.
    if (const int error = native::CheckEnterable(FileNameBytes(gameFolder))) {
        EInOutError failure = IoErrorFromErrno(error, gameFolder, FileUse::ListFolder);
        if (const RemedyAt remedy = GameFolderRemedy(gameFolder, false); remedy.remedy != Remedy::None)
            failure.SetRemedy(remedy);
        throw failure;
    }
}

void ScanDemoFiles(const QString &gameFolder, const EntrySink &add)
{
    Walk(gameFolder, {QString::fromLatin1(kDemoPattern)},
         [&add](std::size_t, const QString &entry) { add(entry); });
}

void ScanForPatterns(const QString &gameFolder, const QStringList &patterns,
                     std::vector<QStringList> &found, QStringList *folders)
{
    found.assign(static_cast<std::size_t>(patterns.size()), QStringList());
    if (folders)
        folders->clear();
    try {
        Walk(gameFolder, patterns,
             [&found](std::size_t i, const QString &entry) { found[i].append(entry); },
             folders ? std::function<void(const QString &)>([folders](const QString &folder) { folders->append(folder); })
                     : nullptr);
    } catch (const EInOutError &) {
        for (std::size_t i = 1; i < found.size(); ++i)
            found[i].clear();
        throw;
    }
}

void ScanGameFolder(const QString &gameFolder, GameFolderFiles &found)
{
    found = {};
    std::vector<QStringList> lists;
    try {
        ScanForPatterns(gameFolder,
                        {QString::fromLatin1(kDemoPattern), QString::fromLatin1(kTgaPattern),
                         QString::fromLatin1(kJpgPattern)},
                        lists, &found.folders);
    } catch (const EInOutError &) {
        found.demos = std::move(lists[0]);
        throw;
    }
    found.demos = std::move(lists[0]);
    found.images = std::move(lists[1]) + lists[2];
}

void ScanScreenshots(const QString &gameFolder, QStringList &found)
{
    found.clear();
    std::vector<QStringList> lists;
    try {
        ScanForPatterns(gameFolder,
                        {QString::fromLatin1(kTgaPattern), QString::fromLatin1(kJpgPattern)}, lists);
    } catch (const EInOutError &) {
        found = std::move(lists[0]);
        throw;
    }
    found = std::move(lists[0]) + lists[1];
}

} // namespace kelbo
