#pragma once
// What a multiplayer demo of the game (".efdemo", network protocol 24) holds, read
// from the file without playing it: map, server, mod, game type, players, length and
// how the file ends. Damaged and cut files give what was read before the damage.
// Plain C++, no windows; safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelbo::demo {

// How far the file could be read.
enum class DemoStatus {
    Complete,   // every record read, up to the end mark the game writes when it stops recording
    CutShort,   // the file ends early: inside a record, or without the end mark
    Damaged,    // a record the game would refuse (a length beyond its bounds, an unknown command)
    NotADemo,   // no gamestate where the file must begin with one
    CannotOpen, // the file could not be opened or read
};

struct Player {
    std::string Name; // colour codes removed, UTF-8
    int Team = -1;    // 0 free, 1 red, 2 blue, 3 spectator; -1 when not given
};

// One level of the demo: the first gamestate and one more for every map change.
struct MapPlay {
    std::string Map;
    std::int64_t LengthMs = 0;
};

struct DemoInfo {
    DemoStatus Status = DemoStatus::NotADemo;
    std::string Problem; // what ended the reading early, in words; empty when complete

    std::string Map;     // the first level's map
    std::string Server;  // the server's name, colour codes removed
    std::string Mod;     // the mod folder; empty for the game itself
    int GameType = -1;   // -1 when not given
    // Everyone who had a player string during the demo, once per name, with the team
    // last given; in the order they were first seen.
    std::vector<Player> Players;
    std::vector<MapPlay> Maps;
    std::int64_t LengthMs = 0; // summed over the levels
    int MapChanges = 0;        // gamestates after the first
};

// Reads the demo at File. Reads it front to back once, in large pieces, keeping no
// more of it in memory than one buffer of fixed size.
DemoInfo ReadDemoInfo(const std::filesystem::path &File);
// The same for a demo file's bytes already in memory.
DemoInfo ReadDemoInfo(std::span<const std::uint8_t> Bytes);

// "3:12" or "1:02:03" (hours only when there are any); negative lengths count as 0.
std::string FormatLength(std::int64_t Ms);
// "complete", "cut short after 3:12", "damaged after 3:12", "not a demo of the game",
// "cannot be read".
std::string DescribeStatus(const DemoInfo &Info);
// "Free for all", "Tournament", ... or "game type N" for a number a mod added; empty
// for -1.
std::string GameTypeName(int GameType);
// "free", "red", "blue", "spectator", or "team N"; empty for -1.
std::string TeamName(int Team);
// The mod as a player knows it: the mod folder, or "baseEF" for the game itself.
std::string ModName(const DemoInfo &Info);

} // namespace kelbo::demo
