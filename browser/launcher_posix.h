#pragma once
// Starting the game where it is a Windows program run through wine: everywhere but Windows.

#include "browser/launcher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelbo {

// How to get wine: the package's name where the system is Debian or one made from it
// (`osRelease` is the text of /etc/os-release), the general way elsewhere.
QString WineInstallHint(const QByteArray &osRelease);
// The warning when there is no wine: names the file and says how to get wine here.
QString NoWineMessage(const QString &executable, const QByteArray &osRelease);
QString NoWineMessage(const QString &executable);

// How an executable is started on this system.
enum class LaunchKind {
    Direct,   // a native program or a script
    Wine,     // a Windows program, through wine
    NoRunner, // a Windows program, and no wine to run it
    Empty,    // an empty file, which is no program at all
};

// Looks at the file's first bytes: "MZ" is a Windows program, which needs wine
// (searched on PATH; its path is returned in `wine`).
LaunchKind LaunchKindFor(const QString &executable, QString *wine = nullptr);

// Starts `executable` in `folder` with `arguments`, detached: no waiting, no zombie.
// Returns 0, or the system's error number when nothing could be started (ENOEXEC for a
// file that is not a program).
int StartGame(const QString &executable, const QString &folder, const QStringList &arguments,
              LaunchKind kind, const QString &wine);

} // namespace kelbo
