#include "browser/scan.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "base/nativefs.h"
#include "recorder/game.h"

#include <QFile>

#include <cstddef>
#include <memory>

namespace kelbo {

namespace {

const char &kSeparator = native::kPathSeparator;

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
            if (folder.Error() != 0)
                RaiseIoError(folder.Error(), QFile::decodeName(path), FileUse::ListFolder);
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
