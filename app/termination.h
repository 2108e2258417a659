#pragma once
// Ending the program from outside the way closing the main window does: SIGTERM and SIGINT
// on Linux, Ctrl+C, Ctrl+Break and closing the console on Windows. One source file per
// platform (termination_posix.cpp, termination_win.cpp).

namespace kelbo {

// From now on such a request quits the event loop, also one that runs for a box of the
// start-up, so that the forms are destroyed in order and the idle script is written.
void QuitOnTerminationSignals();

// Whether such a request came, also before the main loop ran.
bool TerminationRequested();

} // namespace kelbo
