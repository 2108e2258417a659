/*
 * Turns a demo's path into what the game is told, and refuses names the game would read as
 * commands. SplitDemoPath cuts the path at the native separator, and DemoLaunchFor takes the last
 * piece and the piece two places before it. PlayDemo checks that the game is there, builds the
 * launch, checks both names with SafeOnGameCommandLine, and only then hands over to
 * StartGameForDemo. The start-failure messages share one opening line and the same reinstall
 * advice.
 */
#include "browser/launcher.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "dialogs/messages.h"
#include "recorder/game.h"

#include <QDir>
#include <QWidget>

namespace kelbo {

namespace {

// Only the native separator splits; a path written with the other separator stays one piece.
const QChar kSeparator = QDir::separator();

} // namespace

QStringList SplitDemoPath(const QString &demoPath)
{
    // Starts with one empty piece, so a path without separators gives one piece and a leading
    // separator gives an empty first piece.
    QStringList components(1);
    for (const QChar c : demoPath) {
        if (c == kSeparator) {
            // Checked before appending, so at most 50 pieces are ever made and the 50th separator
            // throws.
            if (components.size() == kMaxDemoPathComponents)
                throw ERangeError();
            components.append(QString());
        } else {
            components.last().append(c);
        }
    }
    return components;
}

DemoLaunch DemoLaunchFor(const QString &demoPath)
{
    const QStringList components = SplitDemoPath(demoPath);
    const qsizetype count = components.size();
    // "/g/base/demos/d1.efdemo" splits into "", "g", "base", "demos", "d1.efdemo": the count is 5,
    // demoName is "d1.efdemo", modFolder is "base", and parameters is " demo d1.efdemo +set
    // fs_game base".
    if (count < kMinDemoPathComponents)
        throw ERangeError();
    DemoLaunch launch;
    launch.demoName = components[count - 1];
    launch.modFolder = components[count - 3];
    launch.parameters = QStringLiteral(" demo ") + launch.demoName + QStringLiteral(" +set fs_game ")
                        + launch.modFolder;
    return launch;
}

bool SafeOnGameCommandLine(const QString &name)
{
    for (const QChar c : name) {
        // isSpace also catches tabs and line breaks, which would split a word just as a space
        // does.
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('+') || c == QLatin1Char(';'))
            return false;
    }
    return true;
}

QStringList GameArguments(const QString &parameters)
{
    // The leading space gives an empty piece, which is skipped; the safety check keeps each name
    // one argument.
    return parameters.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString UnsafeDemoMessage(const QString &demoPath)
{
    return QStringLiteral("This demo cannot be played:\n\n") + QDir::toNativeSeparators(demoPath)
           + QStringLiteral("\n\nIts name or the name of its mod folder holds a space, a double "
                            "quote, \"+\" or \";\", which the game would read as commands. "
                            "Rename the file or the folder to play it.");
}

namespace {

QString CannotStart(const QString &executable)
{
    return QStringLiteral("The game cannot be started:\n\n") + QDir::toNativeSeparators(executable);
}

const QString kReinstall = QStringLiteral(" Reinstall the game, or choose the folder it is installed in.");

} // namespace

QString EmptyGameMessage(const QString &executable)
{
    return CannotStart(executable) + QStringLiteral("\n\nis an empty file, not a program.") + kReinstall;
}

QString NotAProgramMessage(const QString &executable)
{
    return CannotStart(executable)
           + QStringLiteral("\n\nis not a program: it does not begin as a Windows program does (\"MZ\"), "
                            "and this system cannot run it.")
           + kReinstall;
}

QString GameStartFailedMessage(const QString &executable, int error)
{
    return CannotStart(executable) + QStringLiteral("\n\n") + qt_error_string(error);
}

void PlayDemo(QWidget *owner, const QString &gameFolder, const QString &entry)
{
    if (entry.isEmpty())
        return; // nothing selected
    // The entry is appended as is, so the separators of both texts decide the split.
    const QString demoPath = gameFolder + entry;
    if (!GameFound(gameFolder)) {
        MessageDlg(GameNotFoundMessage(gameFolder), MsgKind::Warning, MsgButtons::Ok, owner);
        return;
    }
    // An ERangeError from here is not caught and leaves PlayDemo before anything is started.
    const DemoLaunch launch = DemoLaunchFor(demoPath);
    if (!SafeOnGameCommandLine(launch.demoName) || !SafeOnGameCommandLine(launch.modFolder)) {
        // The path goes through DisplayFileName, so bytes that are not text show as U+FFFD in the
        // warning.
        MessageDlg(UnsafeDemoMessage(DisplayFileName(demoPath)), MsgKind::Warning, MsgButtons::Ok, owner);
        return;
    }
    StartGameForDemo(owner, gameFolder, launch);
}

} // namespace kelbo
