#pragma once
// The walks that find demos and screenshots anywhere under the game folder.
//
// An entry is a found file's path relative to the game folder, beginning with the
// separator ("/baseEF/demos/demo0001.efdemo"); the game folder text followed by the
// entry is the file's full path again. Names match their pattern in any letter case;
// hidden files are listed, hidden folders (names beginning with a dot) are not
// entered, and a symbolic link is never followed into a folder, so a link loop
// cannot make a walk endless. An entry keeps every byte of the name it was found under
// (base/filename.h), so FileNameBytes(gameFolder + entry) opens exactly the file the walk
// found.

#include "base/nameorder.h" // the order of the list boxes: SortEntries

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kelbo {

constexpr const char *kDemoPattern = "*.efdemo";
constexpr const char *kTgaPattern = "*.tga";
constexpr const char *kJpgPattern = "*.jpg";

// Called for each match, in the order the walk finds them.
using EntrySink = std::function<void(const QString &entry)>;

// Whether `name` matches a wildcard pattern ('*' any run, '?' one character),
// ignoring the case of letters.
bool MatchesPattern(const QString &name, const QString &pattern);

// Checks that the game folder can be entered before a walk starts. Throws
// EInOutError with the file system's reason (a vanished folder: "File not found").
// The process's current folder is left alone: the walks use full paths.
void EnterGameFolder(const QString &gameFolder);

// The demo walk alone, for the refresh after a file command. A folder that cannot be
// entered ends the walk with EInOutError; the entries found before it have been delivered.
void ScanDemoFiles(const QString &gameFolder, const EntrySink &add);

// One walk for several patterns, giving the same lists as one walk per pattern run
// one after another: found[i] holds the entries of patterns[i]. When a folder cannot
// be entered, found[0] keeps the entries found before it and the other lists stay
// empty, because the walks after the first would not have run; then EInOutError is
// thrown. `folders`, when given, receives every folder the walk read, as entries are
// written ("" for the game folder itself, then "/baseEF", ...).
void ScanForPatterns(const QString &gameFolder, const QStringList &patterns,
                     std::vector<QStringList> &found, QStringList *folders = nullptr);

// The two lists of the browser panel, filled by one walk.
struct GameFolderFiles {
    QStringList demos;  // "*.efdemo"
    QStringList images; // "*.tga", then "*.jpg"
    QStringList folders; // every folder walked, relative as entries are; "" is the game folder
};

// Fills `found` (which it clears first) with the demos and screenshots under the
// game folder, unsorted. Fails as ScanForPatterns does: the demos found so far stay,
// no screenshots are kept, EInOutError is thrown.
void ScanGameFolder(const QString &gameFolder, GameFolderFiles &found);

// Screenshots only ("*.tga", then "*.jpg"), for the refresh after a conversion. On
// failure the TGA entries found so far stay and EInOutError is thrown.
void ScanScreenshots(const QString &gameFolder, QStringList &found);

} // namespace kelbo
