#pragma once
// Playing a demo: the game is started in its folder with the demo and its mod folder
// on the command line. The program does not wait for the game and learns nothing of
// the outcome.

#include <QString>
#include <QStringList>

class QWidget;

namespace kelbo {

// A demo path splits into at least the demo, its folder and the mod folder above it;
// the split holds a fixed number of components.
constexpr int kMinDemoPathComponents = 3;
constexpr int kMaxDemoPathComponents = 50;

// What the game is told about one demo.
struct DemoLaunch {
    QString demoName;   // the last component: the file name with its extension
    QString modFolder;  // the component two places before the last
    QString parameters; // " demo " + demoName + " +set fs_game " + modFolder
};

// The pieces of a path between separators; consecutive separators give an empty
// piece. Throws ERangeError when there are more than kMaxDemoPathComponents.
QStringList SplitDemoPath(const QString &demoPath);

// The names and the parameter text for the demo at `demoPath` (the game folder text
// followed by the entry). Throws ERangeError for fewer than kMinDemoPathComponents or
// more than kMaxDemoPathComponents components.
DemoLaunch DemoLaunchFor(const QString &demoPath);

// The game's command line splits words at spaces, and "+" or ";" starts a console
// command: a name holding whitespace, a double quote, "+" or ";" could make the game
// run commands that a file name chose.
bool SafeOnGameCommandLine(const QString &name);

// The parameter text as the game's command line splits it into arguments.
QStringList GameArguments(const QString &parameters);

QString UnsafeDemoMessage(const QString &demoPath);

// Starts the game for a demo the way this platform starts programs, one source file each:
// launcher_posix.cpp (directly, or a Windows program through wine: launcher_posix.h) and
// launcher_win.cpp (through the shell). Tells the user, in a box owned by `owner`,
// when it cannot.
void StartGameForDemo(QWidget *owner, const QString &gameFolder, const DemoLaunch &launch);

// The warnings when the game's executable is there but cannot be started: it is empty,
// or it is not a program this system can run (`error`, the system's error number, says
// why when it is not the file's fault), naming the file.
QString EmptyGameMessage(const QString &executable);
QString NotAProgramMessage(const QString &executable);
QString GameStartFailedMessage(const QString &executable, int error);

// The double click on a demo entry (an empty entry, nothing selected, does nothing): checks for the game (warning when it is gone),
// splits the path (ERangeError), refuses unsafe names (warning naming the file),
// and starts the game with the parameter text. Message boxes are owned by `owner`.
void PlayDemo(QWidget *owner, const QString &gameFolder, const QString &entry);

} // namespace kelbo
