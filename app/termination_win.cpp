#include "app/termination.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <windows.h>

namespace kelbo {

namespace {

std::atomic<bool> gTerminationRequested{false};

// Called on a thread of the system's own: the quit is handed to the event loop's thread.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        gTerminationRequested = true;
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void QuitOnTerminationSignals()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool TerminationRequested()
{
    return gTerminationRequested;
}

} // namespace kelbo
