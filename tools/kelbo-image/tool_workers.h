#pragma once
// kelbo-image's way of doing many files at once: the kit keeps one loader state per
// process, so files are converted side by side in processes of their own, as many at
// a time as asked for. One source file per platform (tool_workers_posix.cpp,
// tool_workers_win.cpp) chosen in CMake.

#include <cstddef>
#include <functional>

namespace kelbo {

// What a worker that ended without reporting (killed, crashed) counts as.
constexpr int kWorkerLost = 255;

// Asks that an interrupt (Ctrl+C) or a request to end stops the work after the files
// at hand instead of cutting them off.
void StopOnInterrupt();
// Whether such a stop was asked for.
bool StopRequested();

// Runs Work(i) for every i from 0 to Count - 1, up to Jobs at a time, each in a process
// of its own where the system starts such processes (else one after another here).
// Begin(i) runs in this process, in order, before i is handed out; it returns false
// for an item that needs no work. Done(i, outcome) runs here when i has ended, with
// Work's result (0 to 255) or kWorkerLost. Once a stop is requested no further item
// is begun, and the items at work are waited for. Returns how many items were not
// begun.
std::size_t RunWorkers(std::size_t Count, unsigned Jobs, const std::function<bool(std::size_t)> &Begin,
                       const std::function<int(std::size_t)> &Work,
                       const std::function<void(std::size_t, int)> &Done);

} // namespace kelbo
