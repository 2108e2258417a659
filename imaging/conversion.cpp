// The JPEG conversion of a screenshot: the name of its .jpg, and the save by way of a
// temporary file beside it.

#include "imaging/conversion.h"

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
// temporary name stays within the file system's limit wherever the target's does.
constexpr std::size_t kTargetNameKept = 100;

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
    static std::mt19937 random{Seed()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string out;
    for (int i = 0; i < kRandomCharacters; ++i)
        out += kAlphabet[pick(random)];
    return out;
}

// Creates a new, empty file beside Target that no other program has made, and returns
// its name; empty when the folder takes no new file.
std::string CreateTemporaryBeside(const fs::path &Target)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const fs::path name = Target.parent_path() / ("." + Target.filename().string().substr(0, kTargetNameKept) + "." +
                                                      RandomCharacters() + std::string(kTemporarySuffix));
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
