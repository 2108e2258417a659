// kelbo-image's JPEG commands: one conversion, and the batch over a folder of TGA
// screenshots.

#include "tools/kelbo-image/kelbo_image_jpeg.h"

#include "imaging/conversion.h"
#include "imaging/imagekit.h"
#include "tools/kelbo-image/kelbo_image_common.h"
#include "tools/kelbo-image/tool_workers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kelbo {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultQuality = 80;
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// A whole number from 1 to 100: the library would clamp anything else without a word.
bool ParseQuality(std::string_view Text, int &Quality)
{
    const char *end = Text.data() + Text.size();
    const auto [at, ec] = std::from_chars(Text.data(), end, Quality);
    return ec == std::errc() && at == end && Quality >= kMinQuality && Quality <= kMaxQuality;
}

// Outcomes of a conversion besides the kit's codes (which are 0 and 128 and above).
constexpr int kTargetTaken = 1; // the JPEG was made by someone else meanwhile
constexpr int kIncomplete = 2;  // the file ends before its picture does: not converted

// What a conversion does with a file that ends before its picture is complete.
enum class ShortFile {
    Convert, // as the kit loads it, with a warning
    Leave,   // a screenshot still being written: no JPEG, so a later run takes it whole
};

// Loads Source and writes it to Target at Quality; 0 or the outcome, a failure printed.
// Target appears only once it is complete: an interrupted run leaves no cut-off file
// that the next one would skip as done. With Keep, a Target that exists by the time
// the JPEG is put in place stays, and the outcome is kTargetTaken.
int ConvertFile(const std::string &Source, const std::string &Target, int Quality, ShortFile Short,
                ExistingJpeg Existing = ExistingJpeg::Replace)
{
    PackedDibPtr image(LoadImageFile(Source.c_str(), kLoadInMemory));
    if (!image) {
        const std::uint16_t code = ImageError();
        PrintFailure(code, Source);
        return code;
    }
    if (ImageEndedEarly()) {
        if (Short == ShortFile::Leave)
            return kIncomplete;
        std::cerr << "warning: " + Source + ": the file ends before its picture is complete (it may still be "
                     "being written); the rest of the picture is black\n"
                  << std::flush;
    }
    SetJpegQuality(Quality);
    if (!SaveImageAsJpegAtomically(image.get(), Target.c_str(), Existing)) {
        const std::uint16_t code = ImageError();
        std::error_code ec;
        if (Existing == ExistingJpeg::Keep && fs::exists(fs::symlink_status(Target, ec)))
            return kTargetTaken;
        PrintFailure(code, Target);
        return code;
    }
    return kErrNone;
}

// "--jobs N" or "--jobs=N": a whole number from 1.
bool ParseJobs(std::string_view Text, unsigned &Jobs)
{
    const char *end = Text.data() + Text.size();
    const auto [at, ec] = std::from_chars(Text.data(), end, Jobs);
    return ec == std::errc() && at == end && Jobs > 0;
}

unsigned DefaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

bool IsHidden(const fs::path &Path)
{
    const std::string name = Path.filename().string();
    return !name.empty() && name[0] == '.';
}

bool HasTgaExtension(const fs::path &Path)
{
    std::string ext = Path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext == ".tga";
}

// Every .tga under Folder, in name order; hidden folders and links are not entered.
std::vector<fs::path> FindTgaFiles(const fs::path &Folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(Folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        std::error_code kind;
        if (entry.is_symlink(kind))
            continue; // a link may lead out of the folder or round in a circle
        if (entry.is_directory(kind)) {
            if (IsHidden(entry.path()))
                it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(kind) && HasTgaExtension(entry.path()))
            found.push_back(entry.path());
    }
    if (ec)
        std::cerr << "warning: the walk through " << Folder.string() << " stopped early: " << ec.message() << '\n';
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

int RunJpegCommand(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: kelbo-image jpeg FILE OUT [QUALITY]\n";
        return kExitUsage;
    }
    int quality = kDefaultQuality;
    if (argc == 3 && !ParseQuality(argv[2], quality)) {
        std::cerr << "kelbo-image jpeg: the quality must be a whole number from 1 to 100, not \"" << argv[2] << "\"\n";
        return kExitUsage;
    }
    return ConvertFile(argv[0], argv[1], quality, ShortFile::Convert) == kErrNone ? kExitOk : kExitFailed;
}

int RunJpegAllCommand(int argc, char **argv)
{
    constexpr std::string_view kUsage = "usage: kelbo-image jpeg-all FOLDER [QUALITY] [--overwrite] [--jobs N]\n";
    constexpr std::string_view kJobsOption = "--jobs";
    std::vector<std::string_view> positional;
    bool overwrite = false;
    unsigned jobs = DefaultJobs();
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--overwrite") {
            overwrite = true;
        } else if (arg == kJobsOption || arg.substr(0, kJobsOption.size() + 1) == "--jobs=") {
            const std::string_view value =
                arg == kJobsOption ? (i + 1 < argc ? std::string_view(argv[++i]) : std::string_view())
                                   : arg.substr(kJobsOption.size() + 1);
            if (!ParseJobs(value, jobs)) {
                std::cerr << "kelbo-image jpeg-all: --jobs needs a whole number from 1, not \"" << value << "\"\n";
                return kExitUsage;
            }
        } else {
            positional.push_back(arg);
        }
    }
    int quality = kDefaultQuality;
    if (positional.empty() || positional.size() > 2) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    if (positional.size() == 2 && !ParseQuality(positional[1], quality)) {
        std::cerr << "kelbo-image jpeg-all: the quality must be a whole number from 1 to 100, not \"" << positional[1]
                  << "\"\n" << kUsage;
        return kExitUsage;
    }
    const fs::path folder(positional[0]);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "kelbo-image jpeg-all: not a folder: " << folder.string() << '\n';
        return kExitFailed;
    }

    const std::vector<fs::path> files = FindTgaFiles(folder);
    std::vector<std::string> jpegs;
    for (const fs::path &tga : files)
        jpegs.push_back(JpegNameBeside(tga.string()));
    const ExistingJpeg existing = overwrite ? ExistingJpeg::Replace : ExistingJpeg::Keep;
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t incomplete = 0;
    std::vector<std::pair<fs::path, int>> failed;
    const auto skip = [&](std::size_t k) {
        std::cout << "  skipped: " << jpegs[k] << " exists\n";
        ++skipped;
    };

    // Ctrl+C stops the batch after the files at hand, which are finished.
    StopOnInterrupt();
    const std::size_t notBegun = RunWorkers(
        files.size(), jobs,
        [&](std::size_t k) {
            std::cout << '[' << k + 1 << '/' << files.size() << "] " << files[k].string() << std::endl;
            std::error_code exists;
            if (!overwrite && fs::exists(fs::symlink_status(jpegs[k], exists))) {
                skip(k);
                return false;
            }
            return true;
        },
        [&](std::size_t k) { return ConvertFile(files[k].string(), jpegs[k], quality, ShortFile::Leave, existing); },
        [&](std::size_t k, int outcome) {
            if (outcome == kErrNone) {
                ++converted;
            } else if (outcome == kTargetTaken) {
                skip(k);
            } else if (outcome == kIncomplete) {
                std::cout << "  incomplete: " << files[k].string()
                          << " ends before its picture does (still being written?); not converted\n";
                ++incomplete;
            } else {
                if (outcome == kWorkerLost)
                    std::cerr << "error: the conversion of " << files[k].string() << " ended without a result\n";
                failed.emplace_back(files[k], outcome);
            }
        });

    // Incomplete files are counted only where there are any, so the usual line stays
    // as scripts know it.
    std::cout << "converted " << converted << ", skipped " << skipped << ", failed " << failed.size();
    if (incomplete > 0)
        std::cout << ", incomplete " << incomplete;
    std::cout << '\n';
    for (const auto &[path, code] : failed)
        std::cout << "  failed " << code << ": " << path.string() << '\n';
    if (notBegun > 0) {
        std::cout << "stopped: " << notBegun << " not converted\n";
        return kExitFailed;
    }
    return failed.empty() && incomplete == 0 ? kExitOk : kExitFailed;
}

} // namespace kelbo
