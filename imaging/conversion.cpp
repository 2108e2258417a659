// The JPEG conversion of a screenshot: the name of its .jpg, and the save by way of a
// temporary file beside it.

#include "imaging/conversion.h"

#include "imaging/kitfile.h"
#include "imaging/loader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>

namespace kelbo {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReplacedCharacters = 3; // "tga"
constexpr std::string_view kJpegExtension = "jpg";
// Temporary names are hidden and end in no picture extension, so that neither the
// browser's lists nor a batch conversion ever take one up.
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr int kTemporaryNameAttempts = 100;
constexpr int kRandomCharacters = 8;
// Enough of the target's name to tell what is being written, short enough that the
// temporary name stays within the file system's limit wherever the target's does. A
// longer name keeps its start and its extension.
constexpr std::size_t kTargetNameKept = 100;
constexpr std::size_t kTargetEndKept = 4; // ".jpg"
// A temporary file this old was left by a run that was killed: no write takes so long.
constexpr auto kLeftoverAge = std::chrono::hours(1);

std::mt19937::result_type Seed()
{
    try {
        return std::random_device{}();
    } catch (const std::exception &) {
        return static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

std::string RandomCharacters()
{
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread: batches save side by side.
    thread_local std::mt19937 random{Seed()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string out;
    for (int i = 0; i < kRandomCharacters; ++i)
        out += kAlphabet[pick(random)];
    return out;
}

// The part of Target's name that its temporary names carry.
std::string KeptTargetName(const fs::path &Target)
{
    const std::string name = Target.filename().string();
    if (name.size() <= kTargetNameKept)
        return name;
    return name.substr(0, kTargetNameKept - kTargetEndKept) + name.substr(name.size() - kTargetEndKept);
}

bool IsRandomCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether Name is one of this kit's temporary names for a JPEG: "." + NAME.jpg + "." +
// eight random characters + ".tmp".
bool IsJpegTemporaryName(std::string_view Name)
{
    constexpr std::string_view kJpegEnd = ".jpg";
    const std::size_t tail = 1 + kRandomCharacters + kTemporarySuffix.size();
    if (Name.size() < 1 + kJpegEnd.size() + tail || Name[0] != '.' || !Name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view random = Name.substr(Name.size() - tail + 1, kRandomCharacters);
    if (Name[Name.size() - tail] != '.' || !std::all_of(random.begin(), random.end(), IsRandomCharacter))
        return false;
    std::string end(Name.substr(Name.size() - tail - kJpegEnd.size(), kJpegEnd.size()));
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return end == kJpegEnd;
}

// Removes the temporary JPEG files of runs that were killed from Folder: only files of
// that exact name pattern, and only once they are old enough that no conversion can
// still be writing them. Whatever cannot be read or removed stays.
void RemoveOldLeftovers(const fs::path &Folder)
{
    std::error_code ec;
    const auto oldest = fs::file_time_type::clock::now() - kLeftoverAge;
    fs::directory_iterator it(Folder.empty() ? fs::path(".") : Folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!IsJpegTemporaryName(it->path().filename().string()))
            continue;
        std::error_code status;
        if (!it->is_regular_file(status) || it->is_symlink(status))
            continue;
        const auto written = it->last_write_time(status);
        if (status || written > oldest)
            continue;
        fs::remove(it->path(), status);
    }
}

// Creates a new, empty file beside Target that no other program has made, and returns
// its name; empty when the folder takes no new file.
std::string CreateTemporaryBeside(const fs::path &Target)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const fs::path name = Target.parent_path() /
                              ("." + KeptTargetName(Target) + "." + RandomCharacters() + std::string(kTemporarySuffix));
        // "x": only a file that did not exist yet; its mode follows the user's umask, as
        // a file made in place would.
        if (std::FILE *file = std::fopen(name.c_str(), "wbx")) {
            std::fclose(file);
            return name.string();
        }
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(name, ec)))
            return {}; // not a name clash: the folder cannot be written
    }
    return {};
}

} // namespace

std::string JpegNameBeside(std::string_view ScreenshotName)
{
    std::string name(ScreenshotName.substr(0, ScreenshotName.size() - std::min(kReplacedCharacters, ScreenshotName.size())));
    name += kJpegExtension;
    return name;
}

namespace {

// Puts the finished temporary file in place under Target, unless Target exists. A
// second link to the file fails when the name is taken, also by a file made just
// now; where the file system makes no links, the name is checked just before the
// rename. The temporary name is gone afterwards either way.
std::error_code PlaceWithoutReplacing(const fs::path &Temporary, const fs::path &Target)
{
    std::error_code ec;
    fs::create_hard_link(Temporary, Target, ec);
    if (!ec || ec == std::errc::file_exists) {
        std::error_code removed;
        fs::remove(Temporary, removed);
        return ec;
    }
    std::error_code status;
    if (fs::exists(fs::symlink_status(Target, status)))
        ec = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(Temporary, Target, ec);
    if (ec) {
        std::error_code removed;
        fs::remove(Temporary, removed);
    }
    return ec;
}

} // namespace

bool SaveImageAsJpegAtomically(PackedDib Image, const char *FileName, ExistingJpeg Existing)
{
    // What the writer refuses before it creates a file, and names that hold no file
    // name, are refused by the writer itself, with no temporary file made.
    if (!Image || Image->biBitCount != 24 || !FileName || *FileName == '\0')
        return SaveImageAsJpeg(Image, FileName);
    try {
        const fs::path target(FileName);
        if (target.filename().empty())
            return SaveImageAsJpeg(Image, FileName);
        // A device or a pipe (/dev/null, /dev/stdout) is written in place: a rename over
        // it would put a file where the device was.
        std::error_code kind;
        const fs::file_status status = fs::status(target, kind);
        if (Existing == ExistingJpeg::Replace && fs::exists(status) && !fs::is_regular_file(status))
            return SaveImageAsJpeg(Image, FileName);
        RemoveOldLeftovers(target.parent_path());
        const std::string temporary = CreateTemporaryBeside(target);
        if (temporary.empty()) {
            SetImageError(kErrOpenWrite);
            return false;
        }
        std::error_code ec;
        if (!SaveImageAsJpeg(Image, temporary.c_str())) {
            fs::remove(temporary, ec);
            return false;
        }
        // On the disk before it takes the name: a crash or power loss just after the
        // rename must not leave an empty or partial file under the finished name.
        if (!kitfile::SyncToDisk(temporary)) {
            fs::remove(temporary, ec);
            SetImageError(kErrWrite);
            return false;
        }
        if (Existing == ExistingJpeg::Keep) {
            if (PlaceWithoutReplacing(temporary, target)) {
                SetImageError(kErrOpenWrite);
                return false;
            }
            return true;
        }
        // Replaces a file of that name in one step, on every platform.
        fs::rename(temporary, target, ec);
        if (ec) {
            fs::remove(temporary, ec);
            SetImageError(kErrOpenWrite);
            return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        SetImageError(kErrNoMemory);
        return false;
    }
}

} // namespace kelbo
