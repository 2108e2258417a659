#include "tools/kelbo-image/tool_workers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace kelbo {

namespace {

volatile std::sig_atomic_t g_StopRequested = 0;

void RequestStop(int)
{
    g_StopRequested = 1;
}

// Waits for one worker to end; its outcome, or kWorkerLost when it did not report.
pid_t WaitForWorker(int &Outcome)
{
    int status = 0;
    pid_t pid;
    do {
        pid = waitpid(-1, &status, 0);
    } while (pid < 0 && errno == EINTR);
    Outcome = (pid > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : kWorkerLost;
    return pid;
}

} // namespace

void StopOnInterrupt()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested()
{
    return g_StopRequested != 0;
}

std::size_t RunWorkers(std::size_t Count, unsigned Jobs, const std::function<bool(std::size_t)> &Begin,
                       const std::function<int(std::size_t)> &Work,
                       const std::function<void(std::size_t, int)> &Done)
{
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0;
    const auto finishOne = [&] {
        int outcome = kWorkerLost;
        const pid_t pid = WaitForWorker(outcome);
        const auto worker = running.find(pid);
        if (worker == running.end()) {
            running.clear(); // no child left to wait for
            return;
        }
        Done(worker->second, outcome);
        running.erase(worker);
    };
    while (next < Count && !StopRequested()) {
        if (running.size() >= (Jobs == 0 ? 1u : Jobs)) {
            finishOne();
            continue;
        }
        const std::size_t item = next++;
        if (!Begin(item))
            continue;
        // What this process has buffered must not be written twice by the worker.
        std::cout.flush();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // The terminal's Ctrl+C, and a request to end sent to the whole group (as
            // at log-out), reach the worker too: it finishes its file and reports it,
            // so the summary tells what is on disk.
            std::signal(SIGINT, SIG_IGN);
            std::signal(SIGTERM, SIG_IGN);
            const int outcome = Work(item);
            std::cerr.flush();
            _exit(outcome & 0xFF);
        }
        if (pid < 0) {
            Done(item, Work(item)); // no process to be had: this one does it
            continue;
        }
        running.emplace(pid, item);
    }
    while (!running.empty())
        finishOne();
    return Count - next;
}

} // namespace kelbo
