#include "browser/launcher.h"

#include "recorder/game.h"

#include <QDir>
#include <QWidget>

#include <windows.h>
#include <shellapi.h>

namespace kelbo {

namespace {

const QChar kSeparator = QDir::separator();

} // namespace

void StartGameForDemo(QWidget *owner, const QString &gameFolder, const DemoLaunch &launch)
{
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
