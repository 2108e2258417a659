#include "browser/launcher_posix.h"

#include "base/filename.h"
#include "dialogs/messages.h"
#include "recorder/game.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelbo {

namespace {

// The two bytes that open every Windows executable.
constexpr char kWindowsExecutableMagic[] = {'M', 'Z'};
constexpr const char *kWineProgram = "wine";
// The system's description is a few hundred bytes; more is not read.
constexpr qint64 kMaxOsReleaseBytes = 64 * 1024;

// Starts `program` in `folder`, detached: a child forks the program's process and
// ends at once, so the game is nobody's child here and leaves no zombie. Arguments
// are handed over as bytes, so a demo whose name is not valid UTF-8 reaches the game
// as the file system spells it. Returns 0 when the program's image was started, else
// the error number.
int SpawnDetached(const QByteArray &program, const QList<QByteArray> &arguments,
                  const QByteArray &folder)
{
    // Everything the children use is made before the fork: after it only calls that
    // are safe in a forked copy of a threaded process remain.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);

    // The program's process reports a failed exec through this pipe; a successful one
    // closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (child == 0) {
        close(report[0]);
        const pid_t game = fork();
        if (game == 0) {
            setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGPIPE, SIG_DFL);
            if (chdir(folder.constData()) == 0)
                execv(program.constData(), argv.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        if (game < 0) {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == 0)
        return 0;
    return got == static_cast<ssize_t>(sizeof error) && error != 0 ? error : ECHILD;
}
} // namespace

QString WineInstallHint(const QByteArray &osRelease)
{
    // ID=debian, or ID_LIKE naming debian (Ubuntu, Mint, ...), in any quoting.
    bool debianLike = false;
    for (const QByteArray &line : osRelease.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("ID=") && !trimmed.startsWith("ID_LIKE="))
            continue;
        QByteArray value = trimmed.mid(trimmed.indexOf('=') + 1);
        value.replace('"', ' ').replace('\'', ' ');
        for (const QByteArray &word : value.split(' '))
            debianLike = debianLike || word == "debian";
    }
    if (debianLike)
        return QStringLiteral("Install the package wine (sudo apt install wine), then play the demo again.");
    return QStringLiteral("Install Wine with your system's package manager (or from winehq.org), then play "
                          "the demo again.");
}

QString NoWineMessage(const QString &executable, const QByteArray &osRelease)
{
    return QStringLiteral("The game cannot be started:\n\n") + QDir::toNativeSeparators(executable)
           + QStringLiteral("\n\nis a Windows program, and \"wine\" was not found to run it.\n")
           + WineInstallHint(osRelease);
}

QString NoWineMessage(const QString &executable)
{
    QFile release(QStringLiteral("/etc/os-release"));
    QByteArray text;
    if (release.open(QIODevice::ReadOnly))
        text = release.read(kMaxOsReleaseBytes);
    return NoWineMessage(executable, text);
}

LaunchKind LaunchKindFor(const QString &executable, QString *wine)
{
    QFile file(executable);
    char head[sizeof kWindowsExecutableMagic] = {};
    const bool opened = file.open(QIODevice::ReadOnly);
    const qint64 got = opened ? file.read(head, sizeof head) : -1;
    if (got == 0)
        return LaunchKind::Empty;
    const bool windowsProgram = got == qint64(sizeof head)
                                && std::equal(std::begin(head), std::end(head),
                                              std::begin(kWindowsExecutableMagic));
    if (!windowsProgram)
        return LaunchKind::Direct;
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(kWineProgram));
    if (wine)
        *wine = found;
    return found.isEmpty() ? LaunchKind::NoRunner : LaunchKind::Wine;
}

int StartGame(const QString &executable, const QString &folder, const QStringList &arguments,
              LaunchKind kind, const QString &wine)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.append(FileNameBytes(argument));
    switch (kind) {
    case LaunchKind::Direct:
        return SpawnDetached(FileNameBytes(executable), bytes, FileNameBytes(folder));
    case LaunchKind::Wine:
        bytes.prepend(FileNameBytes(executable));
        return SpawnDetached(FileNameBytes(wine), bytes, FileNameBytes(folder));
    case LaunchKind::NoRunner:
    case LaunchKind::Empty:
        break;
    }
    return ENOEXEC;
}

void StartGameForDemo(QWidget *owner, const QString &gameFolder, const DemoLaunch &launch)
{
    const QString executable = GameExecutablePath(gameFolder);
    QString wine;
    const LaunchKind kind = LaunchKindFor(executable, &wine);
    if (kind == LaunchKind::NoRunner) {
        MessageDlg(NoWineMessage(executable), MsgKind::Warning, MsgButtons::Ok, owner);
        return;
    }
    if (kind == LaunchKind::Empty) {
        MessageDlg(EmptyGameMessage(executable), MsgKind::Warning, MsgButtons::Ok, owner);
        return;
    }
    // Only a start that never began is reported: once begun, the game reports its own
    // failures, and it may still be starting when this returns.
    const int error = StartGame(executable, gameFolder, GameArguments(launch.parameters), kind, wine);
    if (error == 0)
        return;
    // A file the system refuses to run (not a program, or without the permission to run
    // it) is not the game's executable, whatever its name.
    const bool notAProgram = kind == LaunchKind::Direct && (error == ENOEXEC || error == EACCES);
    MessageDlg(notAProgram ? NotAProgramMessage(executable) : GameStartFailedMessage(executable, error),
               MsgKind::Warning, MsgButtons::Ok, owner);
}

} // namespace kelbo
