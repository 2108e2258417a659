#pragma once
// Finds the game in the usual Wine prefixes, so that a player who runs it under Wine need
// not dig its folder out of a hidden prefix by hand.

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <vector>

namespace kelbo {

// A folder holding the game executable, and the drive_c of the prefix it was found in.
struct WineGame {
    QString folder; // native separators, as the directory dialog gives a folder
    QString driveC;
};

struct WineSearch {
    QStringList driveFolders;   // every prefix's drive_c that was searched, in order
    std::vector<WineGame> games; // in the order of the prefixes, shallow folders first

    QStringList GameFolders() const;
    // Where a search by hand is best begun: the drive_c of the first game found, else of
    // the first prefix; empty without Wine.
    QString StartFolder() const;
};

// Deepest folder below drive_c that is looked into: the launchers' usual places, such as
// Program Files (x86)/Steam/steamapps/common/<game>, are 5 deep.
constexpr int kWineSearchDepth = 5;
// How long a start-up may spend on the search, in all.
constexpr int kWineSearchMs = 1000;

// The drive_c folders of the Wine prefixes that exist, each once, in the order they are
// searched: `winePrefix` ($WINEPREFIX), ~/.wine, then the prefixes of the common game
// launchers (Lutris and Heroic under ~/Games, Bottles, Proton and PlayOnLinux).
QStringList WineDriveFolders(const QString &home, const QString &winePrefix);

// The folders that hold the game executable (in any letter case) under each of
// `driveFolders`, at most kWineSearchDepth folders deep, never through a link. Stops
// where it is when `deadline` passes.
std::vector<WineGame> FindGamesUnder(const QStringList &driveFolders, QDeadlineTimer deadline);

// Both, for this user ($HOME and $WINEPREFIX), within kWineSearchMs.
WineSearch SearchWinePrefixes();

} // namespace kelbo
