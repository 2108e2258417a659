#include "browser/scan.h"

#include "recorder/ioerror.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelbo {

namespace {

constexpr char kSeparator = '/';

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

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a folder for listing. The game folder itself may be reached through a link
// the user chose; below it, a link in the last component is never followed.
DirHandle OpenFolder(const QByteArray &path, bool followLink)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = open(path.constData(), flags);
    if (fd < 0)
        return nullptr;
    DIR *dir = fdopendir(fd);
    if (!dir)
        close(fd);
    return DirHandle(dir);
}

// Depth-first over real folders. Each folder is read completely and closed before
// its sub-folders are entered, so one descriptor is open at a time however deep the
// tree goes, and the matches of a folder come before those of its sub-folders.
class Walker {
public:
    Walker(const QByteArray &root, const QStringList &patterns,
           std::function<void(std::size_t, const QString &)> found)
        : root_(root), found_(std::move(found))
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
            errno = 0;
            DirHandle dir = OpenFolder(path.isEmpty() ? QByteArray(1, kSeparator) : path,
                                       relative.isEmpty());
            if (!dir)
                RaiseIoError(errno, QFile::decodeName(path));
            while (true) {
                errno = 0;
                const dirent *entry = readdir(dir.get());
                if (!entry) {
                    if (errno != 0)
                        RaiseIoError(errno, QFile::decodeName(path));
                    break;
                }
                const char *name = entry->d_name;
                if (IsDotOrDotDot(name))
                    continue;
                const std::size_t length = std::char_traits<char>::length(name);
                for (std::size_t i = 0; i < patterns_.size(); ++i) {
                    if (patterns_[i].Matches(name, length))
                        found_(i, QFile::decodeName(relative + kSeparator + name));
                }
                if (name[0] != '.' && IsRealFolder(dir.get(), *entry))
                    subFolders.emplace_back(name, static_cast<qsizetype>(length));
            }
        }
        for (const QByteArray &name : subFolders) {
            const qsizetype mark = relative.size();
            relative += kSeparator;
            relative += name;
            Walk(relative);
            relative.truncate(mark);
        }
    }

    // A folder, not a link to one.
    static bool IsRealFolder(DIR *dir, const dirent &entry)
    {
        if (entry.d_type != DT_UNKNOWN)
            return entry.d_type == DT_DIR;
        struct stat info {};
        if (fstatat(dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        return S_ISDIR(info.st_mode);
    }

    QByteArray root_;
    std::vector<BytePattern> patterns_;
    std::function<void(std::size_t, const QString &)> found_;
};

// The root as a byte path without a trailing separator, so that root + relative is
// the full path; the file-system root itself becomes empty.
QByteArray RootBytes(const QString &gameFolder)
{
    QByteArray root = QFile::encodeName(gameFolder);
    while (!root.isEmpty() && root.endsWith(kSeparator))
        root.chop(1);
    return root;
}

void Walk(const QString &gameFolder, const QStringList &patterns,
          std::function<void(std::size_t, const QString &)> found)
{
    if (gameFolder.isEmpty())
        RaiseIoError(ENOENT, gameFolder);
    Walker(RootBytes(gameFolder), patterns, std::move(found)).Run();
}

} // namespace

bool MatchesPattern(const QString &name, const QString &pattern)
{
    const QByteArray bytes = QFile::encodeName(name);
    return BytePattern(pattern).Matches(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void EnterGameFolder(const QString &gameFolder)
{
    const QByteArray path = QFile::encodeName(gameFolder);
    struct stat info {};
    // What changing into the folder needs: that it exists, is a folder and may be
    // searched.
    if (stat(path.constData(), &info) != 0)
        RaiseIoError(errno, gameFolder);
    if (!S_ISDIR(info.st_mode))
        RaiseIoError(ENOTDIR, gameFolder);
    if (access(path.constData(), X_OK) != 0)
        RaiseIoError(errno, gameFolder);
}

void ScanDemoFiles(const QString &gameFolder, const EntrySink &add)
{
    ScanImageFiles(gameFolder, QString::fromLatin1(kDemoPattern), add);
}

void ScanImageFiles(const QString &gameFolder, const QString &pattern, const EntrySink &add)
{
    Walk(gameFolder, {pattern}, [&add](std::size_t, const QString &entry) { add(entry); });
}

void ScanForPatterns(const QString &gameFolder, const QStringList &patterns,
                     std::vector<QStringList> &found)
{
    found.assign(static_cast<std::size_t>(patterns.size()), QStringList());
    try {
        Walk(gameFolder, patterns,
             [&found](std::size_t i, const QString &entry) { found[i].append(entry); });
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
                        lists);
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

bool EntryLess(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void SortEntries(QStringList &entries)
{
    std::sort(entries.begin(), entries.end(), EntryLess);
}

} // namespace kelbo
