// kelbo-demo run as a user's terminal or script runs it: its blocks, its JSON lines,
// its exit codes.

#include "tests/common/tool_runner.h"
#include "tests/demo/demowriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kelbo::demo::test {
namespace {

namespace fs = std::filesystem;

using kelbo::test::Quote;
using kelbo::test::ToolRun;

// Runs the built kelbo-demo through a shell against demo files written to a scratch folder that is
// named by process id and emptied after each test.
class KelboDemoTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test's SetUp recreates the folder that the previous TearDown removed.
        folder_ = fs::temp_directory_path() / ("kelbo-demo-tool-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Writes the bytes unchanged in binary mode and returns the file's full path, ready to be
    // quoted onto a command line.
    std::string Write(const std::string &Name, const std::string &Bytes)
    {
        const fs::path file = folder_ / Name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the tool reads it.
        std::ofstream(file, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        return file.string();
    }

    ToolRun Tool(const std::string &Arguments)
    {
        // With exec the tool replaces the shell, so the exit code and output seen are the tool's
        // own.
        return kelbo::test::RunShell("exec " + Quote(KELBO_DEMO_PATH) + " " + Arguments);
    }

    // Two levels, players on both teams: every line of a block has something to say.
    std::string TwoLevelDemo(bool Complete = true)
    {
        LevelSpec first;
        first.Hostname = "^1Voyager ^7CTF";
        // The expected output names game type 4 "Capture the flag".
        first.GameType = 4;
        first.Map = "ctf_voy1";
        first.Mod = "gladiator";
        // Team 1 is reported as red and team 2 as blue. The quotes in the second name exercise
        // escaping in both output forms.
        first.Players = {{544, PlayerInfo("Tuvok", 1)}, {545, PlayerInfo("Seven \"7\" of Nine", 2)}};
        DemoWriter demo;
        demo.Record(GamestateMessage(first));
        // Snapshots every 50 ms from 1000 to 61000 span 60 s, reported as "ctf_voy1 1:00" and
        // lengthMs 60000.
        for (std::int32_t t = 1000; t <= 61000; t += 50)
            demo.Record(MessageWriter().Snapshot(t, 20));
        LevelSpec second = first;
        second.Map = "ctf_voy2";
        demo.Record(GamestateMessage(second));
        // From 0 to 72000 the second level spans 72 s, so "1:12". Together with the first that is
        // 132000 ms, "2:12".
        for (std::int32_t t = 0; t <= 72000; t += 50)
            demo.Record(MessageWriter().Snapshot(t, 20));
        // Two stray bytes in place of the end mark make the file end inside a record's header, the
        // cut-short state expected below.
        if (!Complete)
            return demo.Raw("\x01\x02").Bytes();
        return demo.EndMark().Bytes();
    }

    fs::path folder_;
};

TEST_F(KelboDemoTool, ABlockPerFile)
{
    const std::string a = Write("a.efdemo", TwoLevelDemo());
    const std::string b = Write("b.efdemo", TwoLevelDemo(false));
    const ToolRun run = Tool("info " + Quote(a) + " " + Quote(b));
    // A cut-short demo is still readable, so the exit code stays 0.
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    // Both files hold the same two levels; only the second is cut short.
    const std::string facts = "  Map:         ctf_voy1\n"
                              "  Server:      Voyager CTF\n"
                              "  Mod:         gladiator\n"
                              "  Game type:   Capture the flag\n"
                              "  Players:     Tuvok (red), Seven \"7\" of Nine (blue)\n"
                              "  Length:      2:12\n"
                              "  Map changes: 1 (ctf_voy1 1:00, ctf_voy2 1:12)\n";
    // A blank line separates blocks; none follows the last one.
    EXPECT_EQ(run.Out, a + "\n" + facts + "  State:       complete\n\n" +
                           b + "\n" + facts + "  State:       cut short after 2:12 (the file ends inside a record's header)\n");
}

TEST_F(KelboDemoTool, OneJsonObjectPerLine)
{
    // The quotes in this file name must come out escaped in the JSON.
    const std::string a = Write("a \"quoted\".efdemo", TwoLevelDemo());
    const std::string missing = (folder_ / "gone.efdemo").string();
    const ToolRun run = Tool("info --json " + Quote(a) + " " + Quote(missing));
    // A file that cannot be opened turns the exit code to 1, yet it still gets its own JSON line.
    EXPECT_EQ(run.Exit, 1);
    // Builds the expected escaping of the path: each " becomes \", and every other character stays
    // as it is.
    const std::string escaped = [&] {
        std::string e;
        for (char c : a)
            e += c == '"' ? std::string("\\\"") : std::string(1, c);
        return e;
    }();
    EXPECT_EQ(run.Out,
              "{\"file\":\"" + escaped + "\",\"status\":\"complete\",\"state\":\"complete\",\"problem\":\"\","
              "\"map\":\"ctf_voy1\",\"server\":\"Voyager CTF\",\"mod\":\"gladiator\",\"gameType\":4,"
              "\"gameTypeName\":\"Capture the flag\",\"lengthMs\":132000,\"length\":\"2:12\",\"mapChanges\":1,"
              "\"maps\":[{\"map\":\"ctf_voy1\",\"lengthMs\":60000},{\"map\":\"ctf_voy2\",\"lengthMs\":72000}],"
              "\"players\":[{\"name\":\"Tuvok\",\"team\":1,\"teamName\":\"red\"},"
              "{\"name\":\"Seven \\\"7\\\" of Nine\",\"team\":2,\"teamName\":\"blue\"}]}\n"
              "{\"file\":\"" + missing + "\",\"status\":\"cannot-open\",\"state\":\"cannot be read\","
              "\"problem\":\"No such file or directory\"}\n");
    // The error also goes to stderr, with the reason from the system.
    EXPECT_EQ(run.Err, "kelbo-demo: " + missing + ": cannot be read (No such file or directory)\n");
}

TEST_F(KelboDemoTool, ANameThatIsNoUtf8StaysValidJson)
{
    // A lone 0xE9 byte is not valid UTF-8. The JSON is expected to carry U+FFFD (EF BF BD) in its
    // place.
    const std::string a = Write("caf\xe9.efdemo", TwoLevelDemo());
    const ToolRun run = Tool("info --json " + Quote(a));
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(run.Out.find("caf\xef\xbf\xbd.efdemo\""), std::string::npos) << run.Out;
}

TEST_F(KelboDemoTool, NoDemoFailsWithAReason)
{
    // The file has the right extension but holds plain text.
    const std::string text = Write("notes.efdemo", "This is a text file and no demo at all.\n");
    const ToolRun run = Tool("info " + Quote(text));
    EXPECT_EQ(run.Exit, 1);
    // The block is still printed with its reason, and the same reason goes to stderr, with exit
    // code 1.
    EXPECT_EQ(run.Out, text + "\n  State:       not a demo of the game (the first record is not a message of the game)\n");
    EXPECT_EQ(run.Err, "kelbo-demo: " + text + ": not a demo of the game (the first record is not a message of the game)\n");
}

TEST_F(KelboDemoTool, WrongArgumentsExitWithTwo)
{
    // Each of these argument lists is wrong: missing command, missing file, unknown command or
    // unknown option. Each must exit with 2, print usage to stderr and print nothing to stdout.
    for (const char *arguments : {"", "info", "info --json", "play x.efdemo", "info --fast x.efdemo"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_NE(run.Err.find("Usage: kelbo-demo info [--json] FILE..."), std::string::npos);
        EXPECT_EQ(run.Out, "");
    }
    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.Exit, 0);
    // rfind at position 0 tests that the output starts with the text.
    EXPECT_EQ(help.Out.rfind("Usage: kelbo-demo info", 0), 0u);
    // --version output must start with the tool's name and a space.
    EXPECT_EQ(Tool("--version").Out.rfind("kelbo-demo ", 0), 0u);
}

} // namespace
} // namespace kelbo::demo::test
