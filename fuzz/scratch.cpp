/*
 * Gives each fuzzing process its own scratch folder, named by the prefix and the process id, under
 * /dev/shm where that is a directory and otherwise under the system's temporary folder. The first
 * ScratchPath call makes it through a function-local static, after clearing folders of processes
 * that have ended. The static's destructor removes it at a normal exit.
 */
#include "fuzz/scratch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace kelbo::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr const char *kFolderPrefix = "kelbo-fuzz-";

fs::path ScratchRoot()
{
    std::error_code ec;
    // The error code makes a failed check fall back to the temporary folder rather than throw.
    if (fs::is_directory("/dev/shm", ec))
        return "/dev/shm";
    return fs::temp_directory_path();
}

// Folders of earlier processes that crashed (and so never removed theirs).
void RemoveFoldersOfEndedProcesses(const fs::path &Root)
{
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(Root, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0)
            continue;
        // The digits after the prefix give the process id: "kelbo-fuzz-1234" gives 1234, and a
        // name with no number gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kFolderPrefix), nullptr, 10);
        // Signal 0 only tests whether the process exists. Only ESRCH, no such process, removes the
        // folder, so one whose owner still runs as another user stays.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), ec);
    }
}

struct ScratchFolder {
    fs::path Path;

    ScratchFolder()
    {
        const fs::path root = ScratchRoot();
        RemoveFoldersOfEndedProcesses(root);
        // The process id keeps fuzzing processes running side by side out of each other's files.
        Path = root / (kFolderPrefix + std::to_string(getpid()));
        std::error_code ec;
        fs::create_directories(Path, ec);
        if (ec)
            Fail("cannot make the scratch folder");
    }
    // Runs only at a normal exit. Fail's abort skips it, which leaves the folders the next process
    // clears.
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

const fs::path &Folder()
{
    static const ScratchFolder folder;
    return folder.Path;
}

} // namespace

std::string ScratchPath(const std::string &Name)
{
    return (Folder() / Name).string();
}

std::string WriteScratchFile(const std::string &Name, const std::uint8_t *Data, std::size_t Size)
{
    const std::string path = ScratchPath(Name);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        Fail("cannot write the input file");
    const bool written = std::fwrite(Data, 1, Size, file) == Size;
    // A write can fail only when fclose flushes the buffer, so both outcomes are checked.
    if (std::fclose(file) != 0 || !written)
        Fail("cannot write the input file");
    return path;
}

void Fail(const char *What)
{
    std::fprintf(stderr, "kelbo fuzz: %s\n", What);
    std::abort();
}

void CheckOutcome(PackedDib Image)
{
    if (Image && ImageError() != kErrNone)
        Fail("a load returned a block together with a failure code");
    if (!Image && ImageError() == kErrNone)
        Fail("a load returned no block and no failure code");
}

} // namespace kelbo::fuzz
