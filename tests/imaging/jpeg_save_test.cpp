// Saving JPEG files: a close that reports a failed write, the save by way of a
// temporary file beside the target, and the name of the .jpg beside a screenshot.
//
// Full disks and network file systems may report a failed write only when the file is
// closed, which a local test disk never does: this program replaces fclose so that the
// close of any file in one chosen folder reports an input/output error. It also
// replaces fsync, link and rename, to see in which order a save calls them and to make
// a flush fail.

#include "imaging/conversion.h"
#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folder whose files fail to close; empty: none. A plain array, so that closes
// during the program's start and end need nothing constructed.
char g_FailClosesIn[PATH_MAX] = "";

bool InFailingFolder(std::FILE *Stream)
{
    if (g_FailClosesIn[0] == '\0' || !Stream)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(Stream));
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const std::size_t folder = std::strlen(g_FailClosesIn);
    return std::strncmp(target, g_FailClosesIn, folder) == 0 && target[folder] == '/' &&
           std::strchr(target + folder + 1, '/') == nullptr;
}

// The folder whose fsync, link and rename calls are written down; empty: none.
char g_WatchIn[PATH_MAX] = "";
// Whether fsync of a file in that folder reports an input/output error.
bool g_FailSyncs = false;
std::vector<std::string> g_Calls;

std::string NameIn(const char *Path)
{
    const char *slash = std::strrchr(Path, '/');
    return slash ? slash + 1 : Path;
}

bool InWatchedFolder(const char *Path)
{
    const std::size_t folder = std::strlen(g_WatchIn);
    return folder > 0 && std::strncmp(Path, g_WatchIn, folder) == 0 && Path[folder] == '/';
}

} // namespace

extern "C" int fsync(int Fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd);
    char target[PATH_MAX];
    const ssize_t n = g_WatchIn[0] != '\0' ? readlink(link, target, sizeof target - 1) : -1;
    if (n > 0) {
        target[n] = '\0';
        if (InWatchedFolder(target)) {
            g_Calls.push_back("fsync " + NameIn(target));
            if (g_FailSyncs) {
                errno = EIO;
                return -1;
            }
        }
    }
    return real(Fd);
}

extern "C" int link(const char *From, const char *To) noexcept
{
    using Link = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    if (InWatchedFolder(To))
        g_Calls.push_back("link " + NameIn(From) + " " + NameIn(To));
    return real(From, To);
}

extern "C" int rename(const char *From, const char *To) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (InWatchedFolder(To))
        g_Calls.push_back("rename " + NameIn(From) + " " + NameIn(To));
    return real(From, To);
}

extern "C" int fclose(std::FILE *Stream)
{
    using Close = int (*)(std::FILE *);
    static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
    const bool fail = InFailingFolder(Stream);
    const int result = real(Stream);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

namespace kelbo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class ClosesFailIn {
public:
    explicit ClosesFailIn(const std::string &Folder)
    {
        const std::string canonical = fs::canonical(Folder).string();
        std::snprintf(g_FailClosesIn, sizeof g_FailClosesIn, "%s", canonical.c_str());
    }
    ~ClosesFailIn() { g_FailClosesIn[0] = '\0'; }
    ClosesFailIn(const ClosesFailIn &) = delete;
    ClosesFailIn &operator=(const ClosesFailIn &) = delete;
};

// Writes down the fsync, link and rename calls on files in Folder while it lives.
class WatchCalls {
public:
    explicit WatchCalls(const std::string &Folder, bool FailSyncs = false)
    {
        const std::string canonical = fs::canonical(Folder).string();
        std::snprintf(g_WatchIn, sizeof g_WatchIn, "%s", canonical.c_str());
        g_FailSyncs = FailSyncs;
        g_Calls.clear();
    }
    ~WatchCalls()
    {
        g_WatchIn[0] = '\0';
        g_FailSyncs = false;
    }
    WatchCalls(const WatchCalls &) = delete;
    WatchCalls &operator=(const WatchCalls &) = delete;
    const std::vector<std::string> &Calls() const { return g_Calls; }
};

// A true-colour picture of noise, so that its JPEG file is some kilobytes long.
PackedDibPtr Noise(int Side)
{
    PackedDibPtr image = NewPackedDib(nullptr, Side, Side, ImageBytes(Side, Side, 24), kInfoHeaderBytes, 24);
    auto *bits = reinterpret_cast<std::uint8_t *>(image.get()) + kInfoHeaderBytes;
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < image->biSizeImage; ++i) {
        state = state * 1103515245u + 12345u;
        bits[i] = static_cast<std::uint8_t>(state >> 16);
    }
    return image;
}

std::vector<std::string> FilesIn(const std::string &Folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JpegSave, ACloseThatFailsIsAFailedWrite)
{
    TempDir dir;
    PackedDibPtr image = Noise(16);
    const std::string direct = dir.Path() + "/direct.jpg";
    {
        const ClosesFailIn failing(dir.Path());
        EXPECT_FALSE(SaveImageAsJpeg(image.get(), direct.c_str()));
        EXPECT_EQ(ImageError(), kErrOpenWrite);
        EXPECT_FALSE(Loader().StreamOpen);
    }
    // The same save with a close that works succeeds.
    EXPECT_TRUE(SaveImageAsJpeg(image.get(), direct.c_str())) << ImageError();

    // By way of a temporary file, the target is never put in place.
    const std::string target = dir.Path() + "/shot.jpg";
    dir.Write("shot.jpg", "the old picture");
    {
        const ClosesFailIn failing(dir.Path());
        EXPECT_FALSE(SaveImageAsJpegAtomically(image.get(), target.c_str()));
        EXPECT_EQ(ImageError(), kErrOpenWrite);
    }
    EXPECT_EQ(test::ReadWholeFile(target), "the old picture");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"direct.jpg", "shot.jpg"}));
}

TEST(JpegSave, ByWayOfATemporaryFileWritesWhatTheWriterWrites)
{
    TempDir dir;
    PackedDibPtr image = Noise(24);
    SetJpegQuality(75);
    const std::string plain = dir.Path() + "/plain.jpg";
    ASSERT_TRUE(SaveImageAsJpeg(image.get(), plain.c_str())) << ImageError();
    const std::string fresh = dir.Path() + "/fresh.jpg";
    ASSERT_TRUE(SaveImageAsJpegAtomically(image.get(), fresh.c_str())) << ImageError();
    EXPECT_EQ(ImageError(), kErrNone);
    EXPECT_EQ(test::ReadWholeFile(fresh), test::ReadWholeFile(plain));
    // An existing file is replaced whole.
    const std::string old = dir.Write("old.jpg", "the old picture");
    ASSERT_TRUE(SaveImageAsJpegAtomically(image.get(), old.c_str())) << ImageError();
    EXPECT_EQ(test::ReadWholeFile(old), test::ReadWholeFile(plain));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"fresh.jpg", "old.jpg", "plain.jpg"}));
}

TEST(JpegSave, KeepingAnExistingFileNeverReplacesIt)
{
    TempDir dir;
    PackedDibPtr image = Noise(24);
    const std::string plain = dir.Path() + "/plain.jpg";
    ASSERT_TRUE(SaveImageAsJpeg(image.get(), plain.c_str())) << ImageError();
    const std::string old = dir.Write("old.jpg", "the old picture");
    const std::string dangling = dir.Path() + "/dangling.jpg";
    ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);

    // Taken, by a file or by a link that leads nowhere: refused, nothing left behind.
    for (const std::string &target : {old, dangling}) {
        EXPECT_FALSE(SaveImageAsJpegAtomically(image.get(), target.c_str(), ExistingJpeg::Keep)) << target;
        EXPECT_EQ(ImageError(), kErrOpenWrite) << target;
    }
    EXPECT_EQ(test::ReadWholeFile(old), "the old picture");
    // A free name is written as ever.
    const std::string fresh = dir.Path() + "/fresh.jpg";
    ASSERT_TRUE(SaveImageAsJpegAtomically(image.get(), fresh.c_str(), ExistingJpeg::Keep)) << ImageError();
    EXPECT_EQ(test::ReadWholeFile(fresh), test::ReadWholeFile(plain));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"dangling.jpg", "fresh.jpg", "old.jpg", "plain.jpg"}));
}

TEST(JpegSave, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile)
{
    TempDir dir;
    PackedDibPtr colour = Noise(8);
    PackedDibPtr palette = NewPackedDib(nullptr, 4, 4, ImageBytes(4, 4, 8), kInfoHeaderBytes + 1024, 8);
    fs::create_directory(dir.Path() + "/folder.jpg");
    dir.Write("old.jpg", "the old picture");
    struct Case {
        const char *Name;
        PackedDib Image;
        std::string Target; // in the scratch folder
        std::uint16_t Code;
    };
    const Case cases[] = {
        {"palette image", palette.get(), "old.jpg", kErrTrueColourOnly},
        {"no image", nullptr, "old.jpg", kErrTrueColourOnly},
        {"folder missing", colour.get(), "none/old.jpg", kErrOpenWrite},
        {"a folder of that name", colour.get(), "folder.jpg", kErrOpenWrite},
    };
    for (const Case &c : cases) {
        const std::string target = dir.Path() + "/" + c.Target;
        EXPECT_FALSE(SaveImageAsJpegAtomically(c.Image, target.c_str())) << c.Name;
        EXPECT_EQ(ImageError(), c.Code) << c.Name;
        EXPECT_EQ(test::ReadWholeFile(dir.Path() + "/old.jpg"), "the old picture") << c.Name;
        EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"folder.jpg", "old.jpg"})) << c.Name;
    }

    // A write that fails half-way, in a process of its own whose files may not grow
    // beyond 1 KB: the old file stays whole.
    const std::string old = dir.Path() + "/old.jpg";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        PackedDibPtr big = Noise(128);
        SetJpegQuality(90); // some 40 KB of noise
        const bool saved = SaveImageAsJpegAtomically(big.get(), old.c_str());
        _exit(saved ? 0 : ImageError());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kErrWrite);
    EXPECT_EQ(test::ReadWholeFile(old), "the old picture");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"folder.jpg", "old.jpg"}));
}

// A crash or a power loss just after the rename must not leave an empty JPEG under the
// finished name: the temporary file is flushed to the disk first, whichever way it is
// put in place; a flush that fails is a failed write.
TEST(JpegSave, TheFileReachesTheDiskBeforeItTakesItsName)
{
    TempDir dir;
    PackedDibPtr image = Noise(16);
    const std::string longName(150, 'n');
    struct Case {
        const char *Name;
        std::string Target;
        ExistingJpeg Existing;
        const char *PutInPlace; // the call that gives the file its name
    };
    const Case cases[] = {
        {"replacing", "shot.jpg", ExistingJpeg::Replace, "rename"},
        {"keeping", "kept.jpg", ExistingJpeg::Keep, "link"},
        // A long name keeps its start and its extension in the temporary name.
        {"long name", longName + ".jpg", ExistingJpeg::Replace, "rename"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const WatchCalls watch(dir.Path());
        ASSERT_TRUE(SaveImageAsJpegAtomically(image.get(), (dir.Path() + "/" + c.Target).c_str(), c.Existing))
            << ImageError();
        ASSERT_EQ(watch.Calls().size(), 2u) << ::testing::PrintToString(watch.Calls());
        const std::string synced = watch.Calls()[0].substr(std::strlen("fsync "));
        EXPECT_EQ(watch.Calls()[0], "fsync " + synced);
        EXPECT_EQ(watch.Calls()[1], std::string(c.PutInPlace) + " " + synced + " " + c.Target);
        EXPECT_EQ(synced.front(), '.');
        EXPECT_TRUE(synced.ends_with(".jpg." + synced.substr(synced.size() - 12))) << synced;
        EXPECT_LE(synced.size(), 1u + 100u + 1u + 8u + 4u) << synced;
    }

    dir.Write("old.jpg", "the old picture");
    {
        const WatchCalls failing(dir.Path(), true);
        EXPECT_FALSE(SaveImageAsJpegAtomically(image.get(), (dir.Path() + "/old.jpg").c_str()));
        EXPECT_EQ(ImageError(), kErrWrite);
        EXPECT_EQ(failing.Calls().size(), 1u) << "put in place after a failed flush";
    }
    EXPECT_EQ(test::ReadWholeFile(dir.Path() + "/old.jpg"), "the old picture");
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"kept.jpg", longName + ".jpg", "old.jpg", "shot.jpg"}));
}

// Temporary files of runs that were killed pile up otherwise. The next save in the
// folder removes them once they are an hour old, and nothing else: not a younger one
// that another run may be writing, nor any name that only looks alike.
TEST(JpegSave, ASaveRemovesOldLeftoversOfItsOwnNamePatternOnly)
{
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directory(root / "sub");
    struct Case {
        const char *Name;
        bool Old;
        bool Removed;
    };
    const Case cases[] = {
        {".shot0001.jpg.aB3dE5gH.tmp", true, true},
        {".Shot0002.JPG.Zz09Aa12.tmp", true, true},
        {".young.jpg.aB3dE5gH.tmp", false, false},      // may still be being written
        {".shot.jpg.aB3dE5g.tmp", true, false},         // seven random characters
        {".shot.jpg.aB3dE5gHi.tmp", true, false},       // nine
        {".shot.jpg.aB3d-5gH.tmp", true, false},        // not one of the random characters
        {"shot.jpg.aB3dE5gH.tmp", true, false},         // not hidden
        {".shot.png.aB3dE5gH.tmp", true, false},        // not a JPEG's
        {".shot.jpg.aB3dE5gH.tmp.keep", true, false},
        {".kelbo.cfg.aB3dE5gH.tmp", true, false},       // another writer's
        {".jpg.aB3dE5gH.tmp", true, false},             // no name before the extension
        {"sub/.deeper.jpg.aB3dE5gH.tmp", true, false},  // another folder
    };
    const auto hoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Case &c : cases) {
        dir.Write(c.Name, "left over");
        if (c.Old)
            fs::last_write_time(root / c.Name, hoursAgo);
    }
    // Of the right name, but no file: a folder and a link are never removed.
    fs::create_directory(root / ".folder.jpg.aB3dE5gH.tmp");
    fs::last_write_time(root / ".folder.jpg.aB3dE5gH.tmp", hoursAgo);
    fs::create_symlink(root / "sub", root / ".link.jpg.aB3dE5gH.tmp");

    PackedDibPtr image = Noise(8);
    ASSERT_TRUE(SaveImageAsJpegAtomically(image.get(), (root / "new.jpg").c_str())) << ImageError();
    for (const Case &c : cases)
        EXPECT_EQ(fs::exists(root / c.Name), !c.Removed) << c.Name;
    EXPECT_TRUE(fs::is_directory(root / ".folder.jpg.aB3dE5gH.tmp"));
    EXPECT_TRUE(fs::is_symlink(root / ".link.jpg.aB3dE5gH.tmp"));
}

TEST(JpegSave, ADeviceOrPipeOfThatNameIsWrittenInPlace)
{
    TempDir dir;
    PackedDibPtr image = Noise(8); // a file far smaller than a pipe holds
    const std::string pipe = dir.Path() + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(SaveImageAsJpegAtomically(image.get(), pipe.c_str())) << ImageError();
    std::string got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 4);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(got.substr(got.size() - 2), "\xFF\xD9");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"pipe.jpg"}));
}

TEST(JpegSave, TheJpegBesideAScreenshot)
{
    struct Case {
        const char *Screenshot;
        const char *Jpeg;
    };
    const Case cases[] = {
        {"/g/baseEF/screenshots/shot0001.tga", "/g/baseEF/screenshots/shot0001.jpg"},
        {"shot0001.TGA", "shot0001.jpg"},
        {"a.b/Shot.Tga", "a.b/Shot.jpg"},
        {"ab", "jpg"},
        {"", "jpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JpegNameBeside(c.Screenshot), c.Jpeg) << c.Screenshot;
}

} // namespace
} // namespace kelbo
