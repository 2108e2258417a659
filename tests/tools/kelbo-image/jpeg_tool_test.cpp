// kelbo-image's jpeg and jpeg-all commands, run as the built program.

#include "tests/imaging/fixtures.h"
#include "tests/tools/kelbo-image/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace kelbo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Quote;
using test::RunTool;
using test::ToolRun;
using test::TempDir;

// An uncompressed 24-bit TGA of Width x Height in one colour.
Bytes Tga(int Width, int Height)
{
    Bytes pixels;
    for (int i = 0; i < Width * Height; ++i)
        pixels.U8(40).U8(120).U8(200);
    return test::TgaFile({.Width = Width, .Height = Height}, pixels);
}

// An uncompressed 24-bit TGA of Width x Height in noise, whose JPEG is some kilobytes.
Bytes NoiseTga(int Width, int Height)
{
    Bytes pixels;
    std::uint32_t state = 99;
    for (int i = 0; i < 3 * Width * Height; ++i) {
        state = state * 1103515245u + 12345u;
        pixels.U8(static_cast<int>(state >> 16) & 0xFF);
    }
    return test::TgaFile({.Width = Width, .Height = Height}, pixels);
}

// The first value of the file's first quantisation table.
int FirstQuantValue(const std::string &File)
{
    const std::size_t dqt = File.find("\xFF\xDB");
    return dqt == std::string::npos || dqt + 5 >= File.size() ? -1 : static_cast<std::uint8_t>(File[dqt + 5]);
}

// Every file under Root by its path below Root, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path &Root)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(Root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), Root).string()] = test::ReadWholeFile(e.path().string());
    return files;
}

bool IsWholeJpeg(const std::string &File)
{
    return File.size() > 4 && File.substr(0, 2) == "\xFF\xD8" && File.substr(File.size() - 2) == "\xFF\xD9";
}

class JpegTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(KELBO_IMAGE_PATH)) << KELBO_IMAGE_PATH; }
};

TEST_F(JpegTool, ConvertsOneFileAtTheGivenOrDefaultQuality)
{
    TempDir dir;
    const std::string tga = dir.Write("shot.tga", Tga(20, 10));
    struct Case {
        const char *Name;
        std::string Quality;
        int FirstValue; // 16 scaled by the quality
    };
    const Case cases[] = {{"default", "", 6}, {"50", " 50", 16}, {"100", " 100", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = dir.Path() + "/out.jpg";
        const ToolRun run = RunTool("jpeg " + Quote(tga) + " " + Quote(out) + c.Quality);
        EXPECT_EQ(run.Exit, 0) << run.All();
        const std::string file = test::ReadWholeFile(out);
        EXPECT_EQ(file.substr(0, 2), "\xFF\xD8");
        EXPECT_EQ(FirstQuantValue(file), c.FirstValue);
    }
}

TEST_F(JpegTool, FailuresExitWithOneAndTheCodeAndMessage)
{
    TempDir dir;
    const std::string tga = dir.Write("shot.tga", Tga(4, 4));
    const std::string missing = dir.Path() + "/none.tga";
    const std::string noFolder = dir.Path() + "/no/such/out.jpg";
    struct Case {
        const char *Name;
        std::string Arguments;
        int Exit;
        std::string Output;
    };
    const std::string out = dir.Path() + "/out.jpg";
    const Case cases[] = {
        // The code first, as scripts read it, then the file and what went wrong.
        {"missing input", "jpeg " + Quote(missing) + " " + Quote(out), 1, "error 136: " + missing + ": file not found\n"},
        {"output folder missing", "jpeg " + Quote(tga) + " " + Quote(noFolder), 1,
         "error 133: " + noFolder + ": cannot be created; is the folder writable?\n"},
        {"too few arguments", "jpeg " + Quote(tga), 2, ""},
        // A quality the library would clamp without a word is refused.
        {"quality not a number", "jpeg " + Quote(tga) + " " + Quote(out) + " high", 2, ""},
        {"quality 0", "jpeg " + Quote(tga) + " " + Quote(out) + " 0", 2, ""},
        {"quality 101", "jpeg " + Quote(tga) + " " + Quote(out) + " 101", 2, ""},
        {"quality -5", "jpeg " + Quote(tga) + " " + Quote(out) + " -5", 2, ""},
        {"batch quality 0", "jpeg-all " + Quote(dir.Path()) + " 0", 2, ""},
        {"batch quality 250", "jpeg-all " + Quote(dir.Path()) + " 250 --jobs 1", 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const ToolRun run = RunTool(c.Arguments);
        EXPECT_EQ(run.Exit, c.Exit) << run.All();
        if (!c.Output.empty()) {
            EXPECT_EQ(run.All(), c.Output);
        }
        if (c.Exit == 2) {
            EXPECT_EQ(run.Out, "");
            EXPECT_NE(run.Err, "");
        }
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(dir.Path() + "/shot.jpg"));
    }
    // The ends of the range are qualities.
    for (const char *quality : {"1", "100"}) {
        EXPECT_EQ(RunTool("jpeg " + Quote(tga) + " " + Quote(out) + " " + quality).Exit, 0) << quality;
        EXPECT_TRUE(fs::remove(out)) << quality;
    }
}

// A screenshot the game is still writing ends early. A batch leaves it without a JPEG
// (which a later run would take for done) and counts it apart; the next run, once the
// file is whole, converts it. One conversion on its own converts what there is and
// says so.
TEST_F(JpegTool, ScreenshotsThatEndEarlyAreLeftForALaterBatch)
{
    TempDir dir;
    const fs::path root = dir.Path();
    const Bytes whole = NoiseTga(64, 48);
    dir.Write("done.tga", whole);
    const std::string growing = dir.Write("growing.tga", whole.Head(whole.Size() / 2));

    const ToolRun first = RunTool("jpeg-all " + Quote(root.string()));
    EXPECT_EQ(first.Exit, 1) << first.All();
    EXPECT_NE(first.Out.find("converted 1, skipped 0, failed 0, incomplete 1\n"), std::string::npos) << first.All();
    EXPECT_NE(first.Out.find("  incomplete: " + growing + " "), std::string::npos) << first.All();
    EXPECT_TRUE(IsWholeJpeg(test::ReadWholeFile((root / "done.jpg").string())));
    EXPECT_FALSE(fs::exists(root / "growing.jpg"));
    EXPECT_EQ(FilesUnder(root).size(), 3u) << "no temporary file is left";

    // One conversion converts it as it loads, with a warning that names the file.
    const std::string out = (root / "single.jpg").string();
    const ToolRun single = RunTool("jpeg " + Quote(growing) + " " + Quote(out));
    EXPECT_EQ(single.Exit, 0) << single.All();
    EXPECT_EQ(single.Err.rfind("warning: " + growing + ": ", 0), 0u) << single.Err;
    EXPECT_TRUE(IsWholeJpeg(test::ReadWholeFile(out)));
    fs::remove(out);

    dir.Write("growing.tga", whole);
    const ToolRun next = RunTool("jpeg-all " + Quote(root.string()));
    EXPECT_EQ(next.Exit, 0) << next.All();
    EXPECT_NE(next.Out.find("converted 1, skipped 1, failed 0\n"), std::string::npos) << next.All();
    EXPECT_TRUE(IsWholeJpeg(test::ReadWholeFile((root / "growing.jpg").string())));
    // A whole file converts without a word.
    const ToolRun quiet = RunTool("jpeg " + Quote(growing) + " " + Quote(out));
    EXPECT_EQ(quiet.Exit, 0);
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(JpegTool, ConvertsEveryTgaUnderAFolderAndSkipsExistingJpegs)
{
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / ".hidden");
    dir.Write("a.tga", Tga(8, 8));
    dir.Write("B.TGA", Tga(8, 8));
    dir.Write("sub/deeper/c.Tga", Tga(8, 8));
    dir.Write(".hidden/d.tga", Tga(8, 8));
    dir.Write("e.tga", Tga(8, 8));
    dir.Write("e.jpg", "keep me");
    dir.Write("broken.tga", "not a picture");
    dir.Write("notes.txt", "no picture either");
    fs::create_directory_symlink(root / "sub", root / "link");

    const ToolRun run = RunTool("jpeg-all " + Quote(root.string()) + " 70");
    EXPECT_EQ(run.Exit, 1) << run.All(); // broken.tga failed
    for (const char *name : {"a.jpg", "B.jpg", "sub/deeper/c.jpg"})
        EXPECT_EQ(test::ReadWholeFile((root / name).string()).substr(0, 2), "\xFF\xD8") << name;
    EXPECT_EQ(test::ReadWholeFile((root / "e.jpg").string()), "keep me");
    EXPECT_FALSE(fs::exists(root / ".hidden" / "d.jpg"));
    EXPECT_FALSE(fs::exists(root / "broken.jpg"));
    for (int k = 1; k <= 5; ++k)
        EXPECT_NE(run.All().find("[" + std::to_string(k) + "/5] "), std::string::npos) << k << "\n" << run.All();
    EXPECT_EQ(run.All().find("[6/"), std::string::npos) << run.All();
    EXPECT_NE(run.All().find("converted 3, skipped 1, failed 1\n"), std::string::npos) << run.All();
    EXPECT_NE(run.All().find(": " + (root / "broken.tga").string() + "\n"), std::string::npos) << run.All();

    // With --overwrite the existing JPEG is replaced and nothing fails but the broken file.
    const ToolRun again = RunTool("jpeg-all --overwrite " + Quote(root.string()));
    EXPECT_NE(again.All().find("converted 4, skipped 0, failed 1\n"), std::string::npos) << again.All();
    EXPECT_EQ(test::ReadWholeFile((root / "e.jpg").string()).substr(0, 2), "\xFF\xD8");

    // A folder with nothing wrong in it exits with 0.
    fs::remove(root / "broken.tga");
    const ToolRun clean = RunTool("jpeg-all " + Quote(root.string()));
    EXPECT_EQ(clean.Exit, 0) << clean.All();
    EXPECT_NE(clean.All().find("converted 0, skipped 4, failed 0\n"), std::string::npos) << clean.All();
}

TEST_F(JpegTool, AnInterruptedBatchLeavesNoCutOffJpeg)
{
    TempDir dir;
    const fs::path root = dir.Path();
    dir.Write("shot.tga", NoiseTga(64, 64));
    // Files may not grow beyond 1 KB: the conversion stops in the middle of the JPEG,
    // as when the machine goes down or the user ends the batch.
    const ToolRun cut = RunTool("jpeg-all " + Quote(root.string()), "ulimit -f 2; ");
    EXPECT_NE(cut.Exit, 0) << cut.All();
    EXPECT_FALSE(fs::exists(root / "shot.jpg"));
    // So the next run converts the screenshot instead of skipping it as done.
    const ToolRun next = RunTool("jpeg-all " + Quote(root.string()));
    EXPECT_EQ(next.Exit, 0) << next.All();
    EXPECT_NE(next.All().find("converted 1, skipped 0, failed 0\n"), std::string::npos) << next.All();
    EXPECT_EQ(test::ReadWholeFile((root / "shot.jpg").string()).substr(0, 2), "\xFF\xD8");

    // One conversion the same way: an existing file stays whole.
    const std::string out = (root / "out.jpg").string();
    dir.Write("out.jpg", "the old picture");
    const ToolRun single = RunTool("jpeg " + Quote((root / "shot.tga").string()) + " " + Quote(out), "ulimit -f 2; ");
    EXPECT_NE(single.Exit, 0) << single.All();
    EXPECT_EQ(test::ReadWholeFile(out), "the old picture");
}

TEST_F(JpegTool, JobsSideBySideGiveWhatOneAtATimeGives)
{
    // The same folder converted one at a time and four at a time.
    TempDir one, four;
    for (const TempDir *dir : {&one, &four}) {
        fs::create_directories(fs::path(dir->Path()) / "sub");
        for (int i = 0; i < 12; ++i)
            dir->Write((i % 2 ? "sub/shot" : "shot") + std::to_string(i) + ".tga", NoiseTga(40 + i, 30));
        dir->Write("broken.tga", "not a picture");
        dir->Write("sub/shot3.jpg", "keep me");
    }
    const ToolRun single = RunTool("jpeg-all --jobs 1 " + Quote(one.Path()));
    const ToolRun side = RunTool("jpeg-all " + Quote(four.Path()) + " --jobs=4");
    for (const ToolRun *run : {&single, &side}) {
        EXPECT_EQ(run->Exit, 1) << run->All(); // broken.tga
        EXPECT_NE(run->All().find("converted 11, skipped 1, failed 1\n"), std::string::npos) << run->All();
        for (int k = 1; k <= 13; ++k)
            EXPECT_NE(run->All().find("[" + std::to_string(k) + "/13] "), std::string::npos) << k << run->All();
        EXPECT_NE(run->All().find("error 134: "), std::string::npos) << run->All();
    }
    EXPECT_EQ(FilesUnder(one.Path()), FilesUnder(four.Path()));
    EXPECT_EQ(FilesUnder(four.Path()).size(), 13u + 1u + 11u);
}

TEST_F(JpegTool, JobsMustBeAWholeNumberFromOne)
{
    TempDir dir;
    dir.Write("shot.tga", Tga(4, 4));
    for (const char *jobs : {"--jobs 0", "--jobs x", "--jobs=-1", "--jobs=", "--jobs 2.5", "--jobs"}) {
        const ToolRun run = RunTool("jpeg-all " + Quote(dir.Path()) + " " + jobs);
        EXPECT_EQ(run.Exit, 2) << jobs << ": " << run.All();
        EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "shot.jpg")) << jobs;
    }
}

// Ctrl+C reaches the tool's whole process group, and so does a request to end at
// log-out: the workers finish the files at hand and report them, and the summary
// counts exactly the JPEG files that are there.
TEST_F(JpegTool, InterruptOrEndRequestStopsAfterTheFilesAtHand)
{
    struct Case {
        const char *Name;
        int Signal;
    };
    const Case cases[] = {{"Ctrl+C", SIGINT}, {"request to end", SIGTERM}};
    // Screenshots large enough that the third worker is in the middle of its file when
    // the signal comes, shortly after the file was announced.
    const Bytes shot = NoiseTga(1280, 720);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir, scratch;
        constexpr int kShots = 10;
        for (int i = 0; i < kShots; ++i)
            dir.Write("shot" + std::to_string(100 + i) + ".tga", shot);
        // The tool leads a process group of its own, as in a terminal; its id is the
        // group's, to signal the whole group once the third file is begun.
        const std::string pidFile = scratch.Path() + "/pid";
        const std::string command = "echo $$ > " + Quote(pidFile) + "; exec setsid " + Quote(KELBO_IMAGE_PATH) +
                                    " jpeg-all --jobs 2 " + Quote(dir.Path()) + " 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char line[4096];
        bool signalled = false;
        while (std::fgets(line, sizeof line, pipe)) {
            output += line;
            if (!signalled && std::string(line).rfind("[3/", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                kill(-std::stoi(test::ReadWholeFile(pidFile)), c.Signal);
                signalled = true;
            }
        }
        const int status = pclose(pipe);
        ASSERT_TRUE(signalled) << output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
        EXPECT_NE(output.find("stopped: "), std::string::npos) << output;
        EXPECT_EQ(output.find("[" + std::to_string(kShots) + "/"), std::string::npos) << output;

        // Whatever is there is whole, and the summary counts it; nothing half-made is left.
        int jpegs = 0;
        for (const auto &[name, bytes] : FilesUnder(dir.Path())) {
            EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") {
                EXPECT_TRUE(IsWholeJpeg(bytes)) << name;
                ++jpegs;
            }
        }
        EXPECT_GE(jpegs, 2) << output;
        EXPECT_NE(output.find("converted " + std::to_string(jpegs) + ", skipped 0, failed 0\n"), std::string::npos)
            << output;
    }
}

} // namespace
} // namespace kelbo
