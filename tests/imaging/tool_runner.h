#pragma once
// Runs the built kelbo-image (KELBO_IMAGE_PATH, set by CMake) through the shell, as a
// user's terminal or script would.

#include "tests/imaging/fixtures.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kelbo::test {

struct ToolRun {
    int Exit = -1; // -1 when the tool did not end by itself
    std::string Out;
    std::string Err;
    std::string All() const { return Out + Err; }
};

// Text as one shell word.
inline std::string Quote(const std::string &Text)
{
    std::string q = "'";
    for (char c : Text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A shell command line run to its end: its standard output, its standard error, its exit.
inline ToolRun RunShell(const std::string &Command)
{
    ToolRun run;
    const TempDir scratch;
    const std::string errFile = scratch.Path() + "/stderr.txt";
    FILE *pipe = popen((Command + " 2>" + Quote(errFile)).c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Out.append(buffer, n);
    const int status = pclose(pipe);
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadWholeFile(errFile);
    return run;
}

// kelbo-image with Arguments (already quoted as needed); Before is shell code run first
// in the same shell (a file size limit, say).
inline ToolRun RunTool(const std::string &Arguments, const std::string &Before = "")
{
    return RunShell(Before + "exec " + Quote(KELBO_IMAGE_PATH) + " " + Arguments);
}

} // namespace kelbo::test
