// Saving JPEG files: a close that reports a failed write, the save by way of a
// temporary file beside the target, and the name of the .jpg beside a screenshot.
//
// Full disks and network file systems may report a failed write only when the file is
// closed, which a local test disk never does: this program replaces fclose so that the
// close of any file in one chosen folder reports an input/output error.

#include "imaging/conversion.h"
#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tests/imaging/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

} // namespace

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
        EXPECT_FALSE(Loader.StreamOpen);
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
