// The demo reader against demo files built here, byte by byte, from the layout of
// protocol 24: every fact it gives, how far it gets in cut and damaged files, and that
// reading a file and reading its bytes agree.

#include "demo/demoinfo.h"
#include "tests/demo/demowriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace kelbo::demo {

// For readable failures.
void PrintTo(const Player &p, std::ostream *os) { *os << '{' << p.Name << ", " << p.Team << '}'; }
// GoogleTest finds these printers, and the equality operators after them, by argument-dependent
// lookup because they sit in the namespace of Player and MapPlay; EXPECT_EQ on vectors of either
// type needs both.
void PrintTo(const MapPlay &m, std::ostream *os) { *os << '{' << m.Map << ", " << m.LengthMs << '}'; }
// Only the name and the team take part, so players compare equal however their strings reached the
// reader.
bool operator==(const Player &a, const Player &b) { return a.Name == b.Name && a.Team == b.Team; }
bool operator==(const MapPlay &a, const MapPlay &b) { return a.Map == b.Map && a.LengthMs == b.LengthMs; }

namespace {

using namespace test;

namespace fs = std::filesystem;

// The span views the string's own bytes without copying, so it is valid only while that string
// lives; every call passes it straight to ReadDemoInfo for the in-memory path.
std::span<const std::uint8_t> AsBytes(const std::string &Bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size()};
}

// A folder of the test's own, removed at the end.
class ScratchFolder {
public:
    // The process id in the name keeps test processes running side by side apart;
    // create_directories does not fail when the folder is already there.
    ScratchFolder()
    {
        path_ = fs::temp_directory_path() / ("kelbo-demo-test-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A file of the same name is overwritten, as the long test does with cut.efdemo on each cut;
    // the temporary ofstream closes at the end of its statement, so the bytes are on disk before
    // the file is read.
    fs::path Write(const std::string &Name, const std::string &Bytes) const
    {
        const fs::path file = path_ / Name;
        std::ofstream(file, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        KeepAsSeed(Name, Bytes);
        return file;
    }

private:
    // With KELBO_FUZZ_SEEDS naming a folder, scripts/fuzz collects the demos the tests make.
    static void KeepAsSeed(const std::string &Name, const std::string &Bytes)
    {
        // Nothing is kept when the variable is unset or empty, or when a demo is over 64 KiB, so
        // the multi-megabyte demo of the long test never becomes a seed.
        const char *folder = std::getenv("KELBO_FUZZ_SEEDS");
        if (!folder || !*folder || Bytes.size() > 64 * 1024)
            return;
        // 16 hex digits plus the terminating zero; hashing the bytes together with the name gives
        // each kept demo its own file name.
        char stem[17];
        std::snprintf(stem, sizeof stem, "%016zx", std::hash<std::string>{}(Bytes + Name));
        std::ofstream(fs::path(folder) / (std::string(stem) + ".efdemo"), std::ios::binary)
            .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
    // Created by the constructor and removed with everything in it by the destructor.
    fs::path path_;
};

// The player strings of a game of three, at the game's own indexes (544 + client).
std::vector<PlayerString> ThreePlayers(int First = 544)
{
    // Clients 0, 1 and 3 only, so a gap at client 2 sits between them; with First 545 they land at
    // 545, 546 and 548. The names carry colour codes that kThreePlayers lacks, and only the third
    // gives a model.
    return {{First + 0, PlayerInfo("^2Tuvok", 1)},
            {First + 1, PlayerInfo("Seven of ^5Nine", 2)},
            {First + 3, PlayerInfo("Neelix", 3, "neelix/default")}};
}

// The same three as the reader should report them: colour codes gone, in client order.
const std::vector<Player> kThreePlayers = {{"Tuvok", 1}, {"Seven of Nine", 2}, {"Neelix", 3}};

// One level's gamestate and snapshots from Start every 50 ms up to Start + LengthMs.
void AddLevel(DemoWriter &Demo, const LevelSpec &Level, std::int32_t Start, std::int32_t LengthMs)
{
    // Snapshots run from Start to Start + LengthMs inclusive, so the level lasts exactly LengthMs;
    // for Start 10000 and LengthMs 192000 that is 3841 snapshots, the last at 202000, each with 40
    // filler bytes.
    Demo.Record(GamestateMessage(Level));
    for (std::int32_t t = Start; t <= Start + LengthMs; t += 50)
        Demo.Record(MessageWriter().Snapshot(t, 40));
}

// Fields in the order the brace lists of kCases give them: status, map, server, mod, game type,
// players, maps, length, map changes.
struct Expected {
    DemoStatus Status = DemoStatus::Complete;
    std::string Map;
    std::string Server;
    std::string Mod;
    int GameType = -1;
    std::vector<Player> Players;
    std::vector<MapPlay> Maps;
    std::int64_t LengthMs = 0;
    int MapChanges = 0;
};

// Build is a function, so each run makes the demo afresh from its steps.
struct Case {
    const char *Name;
    std::function<DemoWriter()> Build;
    Expected Want;
};

// Only players and baselines are set; the map, server name, mod and game type the cases expect
// come from LevelSpec's own defaults. Six baselines make GamestateMessage write entities 64 to 69.
LevelSpec BorgLevel()
{
    LevelSpec level;
    level.Players = ThreePlayers();
    level.Baselines = 6;
    return level;
}

// Every case is checked twice, once from memory and once from a file, against the same
// expectation.
const Case kCases[] = {
    {"one map, complete",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 10000, 192000);
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 192000}}, 192000, 0}},

    {"a map change: the server time starts again, the lengths add up",
     [] {
         // The second level's clock starts at 500, below the 70000 where the first ended, and the
         // expected length is 60000 + 30000 = 90000 with one map change.
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 10000, 60000);
         LevelSpec second = BorgLevel();
         second.Map = "ctf_voy1";
         second.GameType = 4;
         second.CommandSequence = 40;
         // Tuvok at the same index 544 stays first in the expected list with the new team 2, so a
         // player seen again is updated in place; Kim at 546 comes last.
         second.Players = {{544, PlayerInfo("Tuvok", 2)}, {546, PlayerInfo("Kim", 1)}};
         AddLevel(demo, second, 500, 30000);
         return demo.EndMark();
     },
     // The facts of the first level stand for the demo; players are everyone seen.
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0,
      {{"Tuvok", 2}, {"Seven of Nine", 2}, {"Neelix", 3}, {"Kim", 1}},
      {{"hm_borg1", 60000}, {"ctf_voy1", 30000}}, 90000, 1}},

    {"cut in the gamestate: the strings before the cut are known",
     [] {
         // BitWriter::String writes text byte-aligned and verbatim, which is why find can locate
         // the second player's name in the raw message bytes.
         const std::string gamestate = GamestateMessage(BorgLevel()).Bytes();
         // Up to the first player's string: server and system info are whole.
         const std::size_t cut = gamestate.find("Seven of");
         DemoWriter demo;
         // The header claims the whole gamestate but only the bytes before the cut follow, so the
         // file ends inside the message; with no snapshot read the map's length is 0.
         return demo.Header(static_cast<std::int32_t>(gamestate.size()), gamestate.substr(0, cut));
     },
     {DemoStatus::CutShort, "hm_borg1", "Red Alert", "", 0, {{"Tuvok", 1}}, {{"hm_borg1", 0}}, 0, 0}},

    {"cut in a message: the length up to the last whole record",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 192000);
         // Its header claims the full snapshot while only 3 bytes follow, so the expected length
         // stays at the 192000 of the last whole record.
         const std::string next = MessageWriter().Snapshot(193050, 400).Bytes();
         return demo.Header(static_cast<std::int32_t>(next.size()), next.substr(0, 3));
     },
     {DemoStatus::CutShort, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 192000}}, 192000, 0}},

    {"cut in a record header",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // Three bytes are fewer than the 8 of a record header, which holds two 4-byte longs.
         return demo.Raw("\x07\x00\x00");
     },
     {DemoStatus::CutShort, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"no end mark: the game stopped without closing the file",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // Returned without EndMark, so the file stops after the last snapshot record.
         return demo;
     },
     {DemoStatus::CutShort, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"a length of -1 ends the demo, whatever follows",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // A header of length -1 with no bytes, not the -1/-1 pair EndMark writes; the snapshot at
         // 90000 after it does not count, so the length stays 5000.
         demo.Header(-1);
         return demo.Record(MessageWriter().Snapshot(90000));
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"an unknown command: damaged where the game would stop",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // The unknown command byte comes before a snapshot at 7000; neither that snapshot nor the
         // one at 8000 counts, so the length stays 5000.
         demo.Record(MessageWriter().Command(42).Snapshot(7000));
         return demo.Record(MessageWriter().Snapshot(8000)).EndMark();
     },
     {DemoStatus::Damaged, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"a huge length: damaged, nothing read beyond",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // Only 100 bytes follow the huge length; Damaged and not CutShort means the length is
         // judged before the reader looks for the bytes.
         demo.Header(0x7FFFFFF0, std::string(100, 'x'));
         return demo.Record(MessageWriter().Snapshot(90000)).EndMark();
     },
     {DemoStatus::Damaged, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"a length one past the game's bound",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         // All 16385 bytes are present, so Damaged comes from the length alone.
         return demo.Header(16385, std::string(16385, '\x08')).EndMark();
     },
     {DemoStatus::Damaged, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"a message of exactly the game's bound is read",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 5000);
         MessageWriter big;
         // A snapshot adds 13 bytes to its filler (command byte, two 4-byte longs, three flag
         // bytes and the end byte), so 16384 - 13 filler bytes make exactly 16384; the expected
         // length is 9000 - 1000 = 8000.
         big.Snapshot(9000, 16384 - 13);
         EXPECT_EQ(big.Bytes().size(), 16384u);
         return demo.Record(big).EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 8000}}, 8000, 0}},

    {"a mod with shifted indexes: players are found where their strings are",
     [] {
         LevelSpec level = BorgLevel();
         // The server name's ^3 must vanish, giving "Holodeck Two", and the players sit one index
         // higher than the base game's.
         level.Mod = "rpg-x2";
         level.Hostname = "Holodeck ^3Two";
         level.Players = ThreePlayers(545);
         DemoWriter demo;
         AddLevel(demo, level, 1000, 61000);
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Holodeck Two", "rpg-x2", 0, kThreePlayers, {{"hm_borg1", 61000}}, 61000, 0}},

    {"a mod whose player strings the reader cannot tell: no players, the rest read",
     [] {
         LevelSpec level = BorgLevel();
         level.Mod = "oddmod";
         // The keys are "name" and "team", not the "n" and "t" PlayerInfo writes, and the index is
         // outside the others; the expectation has no players while map, server and length are
         // still read.
         level.Players = {{600, "name\\Tuvok\\team\\1"}};
         DemoWriter demo;
         AddLevel(demo, level, 1000, 2000);
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "oddmod", 0, {}, {{"hm_borg1", 2000}}, 2000, 0}},

    {"players join, change team and leave through server commands; a resent old command is ignored",
     [] {
         LevelSpec level = BorgLevel();
         level.Players = {{544, PlayerInfo("Tuvok", 1)}};
         // Commands go on from the gamestate's sequence 10, so 11 is the first new one. Traced: 11
         // adds Janeway (team 2), 11 resent is skipped, 13 moves Tuvok to team 3, 12 arriving late
         // is skipped, 14 empties 545; length 4100 - 1000 = 3100.
         level.CommandSequence = 10;
         DemoWriter demo;
         demo.Record(GamestateMessage(level));
         demo.Record(MessageWriter().Snapshot(1000));
         demo.Record(MessageWriter()
                         .ServerCommand(11, "cs 545 \"" + PlayerInfo("Janeway", 2) + "\"")
                         .ServerCommand(12, "print \"Janeway entered the game\n\"")
                         .Snapshot(1050));
         // The server resends 11 with 13 until the client has them both.
         demo.Record(MessageWriter()
                         .ServerCommand(11, "cs 545 \"" + PlayerInfo("Janeway", 2) + "\"")
                         .ServerCommand(13, "cs 544 \"" + PlayerInfo("Tuvok", 3) + "\"")
                         .Snapshot(1100));
         // This 12 holds other text than the 12 already read; Janeway stays in the expected
         // players after 14 empties her string, since players are everyone seen.
         demo.Record(MessageWriter()
                         .ServerCommand(12, "cs 544 \"" + PlayerInfo("Tuvok", 1) + "\"") // stale: must not undo 13
                         .ServerCommand(14, "cs 545 \"\"")
                         .Snapshot(4100));
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0, {{"Tuvok", 3}, {"Janeway", 2}}, {{"hm_borg1", 3100}}, 3100, 0}},

    {"a server name changed by a long string sent in pieces (bcs0, bcs1, bcs2)",
     [] {
         // The new server info is split at arbitrary points, 700 + 700 + the rest, so it has to be
         // joined before its keys can be read; it gives game type 3 and a new name, while the map,
         // and so the one map entry, stays.
         DemoWriter demo;
         demo.Record(GamestateMessage(BorgLevel()));
         demo.Record(MessageWriter().Snapshot(2000));
         const std::string info = "\\sv_hostname\\^4Deep Space\\mapname\\hm_borg1\\g_gametype\\3\\x\\" + std::string(1500, 'y');
         demo.Record(MessageWriter()
                         .ServerCommand(4, "bcs0 0 \"" + info.substr(0, 700) + "\"")
                         .ServerCommand(5, "bcs1 0 \"" + info.substr(700, 700) + "\"")
                         .ServerCommand(6, "bcs2 0 \"" + info.substr(1400) + "\"")
                         .Snapshot(3000));
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Deep Space", "", 3, kThreePlayers, {{"hm_borg1", 1000}}, 1000, 0}},

    {"the server clock going back within a level: the runs add up",
     [] {
         DemoWriter demo;
         demo.Record(GamestateMessage(BorgLevel()));
         // Two runs: 5000 to 9000 is 4000, 200 to 1200 is 1000, 5000 in all, with no map change
         // counted.
         for (std::int32_t t : {5000, 6000, 9000, 200, 1200})
             demo.Record(MessageWriter().Snapshot(t));
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 5000}}, 5000, 0}},

    {"an unknown command among the gamestate's strings: damaged, the strings before it known",
     [] {
         // No GamestateEnd is written: reading stops at the unknown command, so Paris at 544 is
         // never reached and the later snapshot at 100 adds no length.
         MessageWriter message;
         message.Gamestate(3)
             .ConfigString(0, "\\sv_hostname\\Early\\mapname\\hm_voy1\\g_gametype\\0")
             .Command(42)
             .ConfigString(544, PlayerInfo("Paris", 1));
         return DemoWriter().Record(message).Record(MessageWriter().Snapshot(100)).EndMark();
     },
     {DemoStatus::Damaged, "hm_voy1", "Early", "", 0, {}, {{"hm_voy1", 0}}, 0, 0}},

    {"a configuration string index beyond the game's: damaged",
     [] {
         DemoWriter demo;
         AddLevel(demo, BorgLevel(), 1000, 1000);
         // With AddLevel's snapshots at 1000 to 2000 the length is 1000; the snapshot at 5000 in
         // the same message as the bad index does not count.
         demo.Record(MessageWriter().ServerCommand(9, "cs 1024 \"x\"").Snapshot(5000));
         return demo.EndMark();
     },
     {DemoStatus::Damaged, "hm_borg1", "Red Alert", "", 0, kThreePlayers, {{"hm_borg1", 1000}}, 1000, 0}},

    {"a configuration string after the baselines is reached through them",
     [] {
         // Baselines are interleaved with the strings in all three kinds, so Chakotay at 547 and
         // the mod after entity 73 are found only if every baseline is decoded bit by bit; length
         // 400 - 100 = 300.
         MessageWriter message;
         message.Gamestate(3)
             .ConfigString(0, "\\sv_hostname\\Late\\mapname\\hm_kln1\\g_gametype\\1")
             .BaselineEntity(70, Baseline::AllChanged)
             .BaselineEntity(71, Baseline::Item)
             .BaselineEntity(72, Baseline::Unchanged)
             .ConfigString(547, PlayerInfo("Chakotay", 0))
             .BaselineEntity(73, Baseline::Item)
             .ConfigString(1, "\\fs_game\\late")
             .GamestateEnd();
         DemoWriter demo;
         demo.Record(message);
         demo.Record(MessageWriter().Snapshot(100)).Record(MessageWriter().Snapshot(400));
         return demo.EndMark();
     },
     {DemoStatus::Complete, "hm_kln1", "Late", "late", 1, {{"Chakotay", 0}}, {{"hm_kln1", 300}}, 300, 0}},
};

// Problem must be empty exactly when the status is Complete; streaming it shows the reader's
// reason when that check fails.
void CheckFacts(const DemoInfo &Got, const Expected &Want)
{
    EXPECT_EQ(Got.Status, Want.Status);
    EXPECT_EQ(Got.Problem.empty(), Want.Status == DemoStatus::Complete) << Got.Problem;
    EXPECT_EQ(Got.Map, Want.Map);
    EXPECT_EQ(Got.Server, Want.Server);
    EXPECT_EQ(Got.Mod, Want.Mod);
    EXPECT_EQ(Got.GameType, Want.GameType);
    EXPECT_EQ(Got.Players, Want.Players);
    EXPECT_EQ(Got.Maps, Want.Maps);
    EXPECT_EQ(Got.LengthMs, Want.LengthMs);
    EXPECT_EQ(Got.MapChanges, Want.MapChanges);
}

// The counter gives each case its own file name, case0.efdemo onward, so the files and any kept
// seeds do not overwrite each other.
TEST(DemoInfo, EveryFactOfEachCaseFromBytesAndFromTheFile)
{
    ScratchFolder folder;
    int n = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = c.Build().Bytes();
        CheckFacts(ReadDemoInfo(AsBytes(bytes)), c.Want);
        CheckFacts(ReadDemoInfo(folder.Write("case" + std::to_string(n++) + ".efdemo", bytes)), c.Want);
    }
}

TEST(DemoInfo, WhatEndedTheReadingIsSaid)
{
    // DemoWriter(demo) copies, so each variant starts from the same records while demo itself
    // stays without an end mark for the unfinished check.
    DemoWriter demo;
    AddLevel(demo, BorgLevel(), 1000, 192000);
    const std::string whole = DemoWriter(demo).EndMark().Bytes();

    // The last 20 bytes are the 8-byte end mark and 12 bytes of the last 53-byte snapshot, so the
    // file ends inside a message.
    const DemoInfo cut = ReadDemoInfo(AsBytes(whole.substr(0, whole.size() - 20)));
    EXPECT_EQ(DescribeStatus(cut), "cut short after 3:12");
    EXPECT_EQ(cut.Problem, "the file ends inside a message");

    const DemoInfo unfinished = ReadDemoInfo(AsBytes(demo.Bytes()));
    EXPECT_EQ(unfinished.Problem, "the file ends without the end mark the game writes when it stops recording");

    // The header claims 1073741824 bytes and none follow; the problem names the bound, not the
    // missing bytes, and the status is Damaged.
    const std::string huge = DemoWriter(demo).Header(1 << 30).Bytes();
    const DemoInfo damaged = ReadDemoInfo(AsBytes(huge));
    EXPECT_EQ(DescribeStatus(damaged), "damaged after 3:12");
    EXPECT_EQ(damaged.Problem, "a record gives its message as 1073741824 bytes; the game reads at most 16384");

    // A message holding only the command byte 9; the problem quotes the number.
    const std::string unknown = DemoWriter(demo).Record(MessageWriter().Command(9)).Bytes();
    EXPECT_EQ(ReadDemoInfo(AsBytes(unknown)).Problem, "a message holds a command the game does not know (9)");

    EXPECT_EQ(DescribeStatus(ReadDemoInfo(AsBytes(whole))), "complete");
}

TEST(DemoInfo, FilesThatAreNoDemoOfTheGame)
{
    // Each input must give NotADemo with its own problem text.
    struct NotDemo {
        const char *Name;
        std::string Bytes;
        const char *Problem;
    };
    // A well-formed record whose message begins with a snapshot instead of a gamestate.
    const std::string snapshotFirst = DemoWriter().Record(MessageWriter().Snapshot(100)).EndMark().Bytes();
    const NotDemo cases[] = {
        {"empty", "", "the file is empty"},
        {"shorter than a record header", "abc", "the file is too short for a demo"},
        {"an end mark at once", DemoWriter().EndMark().Bytes(), "the file ends before its gamestate"},
        {"text", "This is a text file and no demo at all.\n", "the first record is not a message of the game"},
        {"a snapshot where the gamestate belongs", snapshotFirst, "the file does not begin with a gamestate of protocol 24"},
    };
    // Besides the problem text, none of these may report a map or a map list.
    for (const NotDemo &c : cases) {
        SCOPED_TRACE(c.Name);
        const DemoInfo info = ReadDemoInfo(AsBytes(c.Bytes));
        EXPECT_EQ(info.Status, DemoStatus::NotADemo);
        EXPECT_EQ(info.Problem, c.Problem);
        EXPECT_EQ(DescribeStatus(info), "not a demo of the game");
        EXPECT_TRUE(info.Map.empty());
        EXPECT_TRUE(info.Maps.empty());
    }
}

TEST(DemoInfo, AFileThatCannotBeOpenedSaysWhy)
{
    // The expected text is the C library's message for a missing file; DescribeStatus gives its
    // own wording.
    const DemoInfo info = ReadDemoInfo(fs::path("/nonexistent-folder/demo.efdemo"));
    EXPECT_EQ(info.Status, DemoStatus::CannotOpen);
    EXPECT_EQ(info.Problem, "No such file or directory");
    EXPECT_EQ(DescribeStatus(info), "cannot be read");
}

// Records cross the reader's buffer many times over; cutting the file anywhere gives
// the facts up to the last whole record from the file as from memory.
TEST(DemoInfo, ALongDemoReadThroughTheFileBufferAgreesWithMemory)
{
    // 12001 snapshots with filler cycling from 0 to 699 bytes, so record sizes keep changing.
    ScratchFolder folder;
    DemoWriter demo;
    demo.Record(GamestateMessage(BorgLevel()));
    for (std::int32_t t = 0; t <= 600000; t += 50)
        demo.Record(MessageWriter().Snapshot(t, static_cast<std::size_t>(t / 50 % 700)));
    demo.EndMark();
    const std::string bytes = demo.Bytes();
    // Guards that the demo stays far larger than the reader's buffer, whatever the filler does.
    ASSERT_GT(bytes.size(), 3u * 1024 * 1024);

    const DemoInfo whole = ReadDemoInfo(folder.Write("long.efdemo", bytes));
    EXPECT_EQ(whole.Status, DemoStatus::Complete);
    EXPECT_EQ(whole.LengthMs, 600000);
    // Cuts at 262144 and five bytes past it, past the middle, and 9 bytes before the end, which
    // removes the 8-byte end mark and one byte of the last snapshot; each must be CutShort.
    for (std::size_t cut : {std::size_t{262144}, std::size_t{262149}, bytes.size() / 2 + 3, bytes.size() - 9}) {
        SCOPED_TRACE(cut);
        const std::string part = bytes.substr(0, cut);
        const DemoInfo fromFile = ReadDemoInfo(folder.Write("cut.efdemo", part));
        const DemoInfo fromMemory = ReadDemoInfo(AsBytes(part));
        EXPECT_EQ(fromFile.Status, DemoStatus::CutShort);
        EXPECT_EQ(fromFile.LengthMs, fromMemory.LengthMs);
        EXPECT_EQ(fromFile.Problem, fromMemory.Problem);
        // Even the first cut, 256 KiB in, holds enough snapshots for a length above zero.
        EXPECT_GT(fromFile.LengthMs, 0);
    }
}

TEST(DemoInfo, NamesInTheGamesCharactersBecomeReadableText)
{
    LevelSpec level = BorgLevel();
    // The expected server name shows the leading and trailing spaces, the colour code ^3, and the
    // control byte \x01 all dropped, and the bytes above 127 turned into their UTF-8 text.
    level.Hostname = "  ^^1Caf\xe9 ^3\x80uro\x01 ";
    // The first name is two colour codes before its text; the second is nothing but a colour code.
    level.Players = {{544, PlayerInfo("^1^2\x93Q\x94", 0)}, {545, PlayerInfo("^7", 0)}};
    DemoWriter demo;
    demo.Record(GamestateMessage(level)).EndMark();
    const DemoInfo info = ReadDemoInfo(AsBytes(demo.Bytes()));
    // "^^" is no colour code; its second caret starts one.
    EXPECT_EQ(info.Server, "^Caf\xc3\xa9 \xe2\x82\xacuro");
    // A name that is nothing but colour codes names no one.
    ASSERT_EQ(info.Players.size(), 1u);
    EXPECT_EQ(info.Players[0].Name, "\xe2\x80\x9cQ\xe2\x80\x9d");
}

TEST(DemoInfo, LengthsAndNamesForPeople)
{
    // FormatLength drops part-seconds (192999 gives 3:12), adds hours from one hour up (3723000 is
    // 1:02:03) and shows a negative length as 0:00.
    EXPECT_EQ(FormatLength(0), "0:00");
    EXPECT_EQ(FormatLength(192999), "3:12");
    EXPECT_EQ(FormatLength(3723000), "1:02:03");
    EXPECT_EQ(FormatLength(-5), "0:00");
    // A number without a name comes back as "game type N"; -1, the unread value, gives an empty
    // string, as it does for TeamName.
    EXPECT_EQ(GameTypeName(4), "Capture the flag");
    EXPECT_EQ(GameTypeName(9), "game type 9");
    EXPECT_EQ(GameTypeName(-1), "");
    EXPECT_EQ(TeamName(3), "spectator");
    EXPECT_EQ(TeamName(-1), "");
    DemoInfo info;
    // A DemoInfo with no mod names the base game.
    EXPECT_EQ(ModName(info), "baseEF");
    info.Mod = "rpg-x2";
    EXPECT_EQ(ModName(info), "rpg-x2");
}

} // namespace
} // namespace kelbo::demo
