#pragma once
// Runs a built program through the shell, as a user's terminal or script would.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kelbo::test {

struct ToolRun {
    int Exit = -1; // -1 when the program did not end by itself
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
    std::string errFile = (std::filesystem::temp_directory_path() / "kelbo-stderr-XXXXXX").string();
    const int fd = mkstemp(errFile.data());
    if (fd < 0)
        return run;
    close(fd);
    if (FILE *pipe = popen((Command + " 2>" + Quote(errFile)).c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.Out.append(buffer, n);
        const int status = pclose(pipe);
        run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile, std::ios::binary);
        run.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(errFile, ec);
    return run;
}

} // namespace kelbo::test
