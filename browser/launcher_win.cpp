#include "browser/launcher.h"

#include "dialogs/messages.h"
#include "recorder/game.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <windows.h>
#include <shellapi.h>

namespace kelbo {

namespace {

const QChar kSeparator = QDir::separator();

} // namespace

void StartGameForDemo(QWidget *owner, const QString &gameFolder, const DemoLaunch &launch)
{
    // The shell would start nothing, and say nothing, for a file that is no program.
    const QString executable = GameExecutablePath(gameFolder);
    QFile game(executable);
    if (game.open(QIODevice::ReadOnly)) {
        const QByteArray head = game.read(2);
        if (head.isEmpty()) {
            MessageDlg(EmptyGameMessage(executable), MsgKind::Warning, MsgButtons::Ok, owner);
            return;
        }
        if (head != QByteArrayLiteral("MZ")) {
            MessageDlg(NotAProgramMessage(executable), MsgKind::Warning, MsgButtons::Ok, owner);
            return;
        }
    }
    const QByteArray file = QDir::toNativeSeparators(gameFolder + kSeparator
                                                     + QString::fromLatin1(kGameExecutable))
                                .toLocal8Bit();
    const QByteArray parameters = launch.parameters.toLocal8Bit();
    const QByteArray directory = gameFolder.toLocal8Bit();
    // The outcome of the shell is not examined: the game reports its own failures.
    ShellExecuteA(owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr, nullptr,
                  file.constData(), parameters.constData(), directory.constData(), SW_HIDE);
}

} // namespace kelbo
