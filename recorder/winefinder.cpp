#include "recorder/winefinder.h"

#include "recorder/game.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <deque>

namespace kelbo {

namespace {

// Where the common launchers keep their prefixes, below the home folder; "*" stands for
// each folder there.
const char *const kLauncherPrefixes[] = {
    "Games/*",                                          // Lutris
    "Games/Heroic/Prefixes/default/*",                  // Heroic
    "Games/Heroic/Prefixes/*",                          // Heroic, older releases
    ".local/share/bottles/bottles/*",                   // Bottles
    ".var/app/com.usebottles.bottles/data/bottles/bottles/*", // Bottles as a Flatpak
    ".local/share/Steam/steamapps/compatdata/*/pfx",    // Proton
    ".PlayOnLinux/wineprefix/*",                        // PlayOnLinux
};

// Wine's own system folder: thousands of files and never a game.
const QString kWindowsFolder = QStringLiteral("windows");

// Every folder that `pattern` names below `base`, in name order.
QStringList ExpandPattern(const QString &base, const QString &pattern)
{
    QStringList folders{base};
    for (const QString &part : pattern.split(u'/', Qt::SkipEmptyParts)) {
        QStringList next;
        for (const QString &folder : folders) {
            if (part != u'*') {
                next << folder + u'/' + part;
                continue;
            }
            for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                next << folder + u'/' + name;
        }
        folders = next;
    }
    return folders;
}

} // namespace

QStringList WineSearch::GameFolders() const
{
    QStringList folders;
    for (const WineGame &game : games)
        folders << game.folder;
    return folders;
}

QString WineSearch::StartFolder() const
{
    if (!games.empty())
        return games.front().driveC;
    return driveFolders.isEmpty() ? QString() : driveFolders.front();
}

QStringList WineDriveFolders(const QString &home, const QString &winePrefix)
{
    QStringList prefixes;
    if (!winePrefix.isEmpty())
        prefixes << winePrefix;
    if (!home.isEmpty()) {
        prefixes << home + QStringLiteral("/.wine");
        for (const char *pattern : kLauncherPrefixes)
            prefixes << ExpandPattern(home, QString::fromLatin1(pattern));
    }

    QStringList drives;
    QSet<QString> seen; // $WINEPREFIX is often ~/.wine, and one prefix may be reached twice
    for (const QString &prefix : prefixes) {
        const QFileInfo drive(prefix + QStringLiteral("/drive_c"));
        const QString canonical = drive.canonicalFilePath();
        if (!drive.isDir() || canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        drives << QDir::toNativeSeparators(QDir::cleanPath(drive.absoluteFilePath()));
    }
    return drives;
}

std::vector<WineGame> FindGamesUnder(const QStringList &driveFolders, QDeadlineTimer deadline)
{
    const QString executable = QString::fromLatin1(kGameExecutable);
    std::vector<WineGame> games;
    for (const QString &drive : driveFolders) {
        // Level by level, so that the usual shallow places are looked at before time runs out.
        struct Pending {
            QString folder;
            int depth;
        };
        std::deque<Pending> pending{{drive, 0}};
        while (!pending.empty()) {
            if (deadline.hasExpired())
                return games;
            const Pending here = pending.front();
            pending.pop_front();
            const QFileInfoList entries = QDir(here.folder).entryInfoList(
                QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            bool found = false;
            for (const QFileInfo &entry : entries)
                if (entry.isFile() && entry.fileName().compare(executable, Qt::CaseInsensitive) == 0)
                    found = true;
            if (found) {
                games.push_back({QDir::toNativeSeparators(here.folder), drive});
                continue; // below the game are its own data folders
            }
            if (here.depth == kWineSearchDepth)
                continue;
            for (const QFileInfo &entry : entries) {
                if (!entry.isDir() || entry.isSymLink())
                    continue; // links lead out of the prefix (to the home folder, to /)
                if (here.depth == 0 && entry.fileName().compare(kWindowsFolder, Qt::CaseInsensitive) == 0)
                    continue;
                pending.push_back({entry.filePath(), here.depth + 1});
            }
        }
    }
    return games;
}

WineSearch SearchWinePrefixes()
{
    const QDeadlineTimer deadline(kWineSearchMs);
    WineSearch search;
    search.driveFolders = WineDriveFolders(QDir::homePath(), qEnvironmentVariable("WINEPREFIX"));
    search.games = FindGamesUnder(search.driveFolders, deadline);
    return search;
}

} // namespace kelbo
