#pragma once
// Writes demo files of protocol 24 for the tests, the benchmark and the fuzz seeds:
// messages built command by command as the game's recording client and server write
// them, framed in records. Written from the layout alone, apart from the reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::demo::test {

// Bits least significant first; strings from the byte after the next boundary when
// the bits before them end inside a byte, as the game writes them.
class BitWriter {
public:
    void Bits(std::uint32_t Value, int Count);
    void Byte(int Value) { Bits(static_cast<std::uint32_t>(Value) & 0xFF, 8); }
    void Short(int Value) { Bits(static_cast<std::uint32_t>(Value) & 0xFFFF, 16); }
    void Long(std::int32_t Value) { Bits(static_cast<std::uint32_t>(Value), 32); }
    void String(std::string_view Text);
    const std::string &Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t bit_ = 0;
};

// The baselines a gamestate can carry; each exercises a way the game sends one.
enum class Baseline {
    AllChanged,     // every field sent: the 50 change bits follow the vector index
    Item,           // predefined change vector 23 (an item lying on the map)
    Unchanged,      // "no delta": two bits after the number
};

// One message.
class MessageWriter {
public:
    // svc_gamestate and the server command sequence it starts from.
    MessageWriter &Gamestate(std::int32_t CommandSequence);
    MessageWriter &ConfigString(int Index, std::string_view Value);
    MessageWriter &BaselineEntity(int Number, Baseline Kind);
    // The byte that ends a gamestate in a recording (svc_bad).
    MessageWriter &GamestateEnd();
    MessageWriter &ServerCommand(std::int32_t Sequence, std::string_view Text);
    // svc_snapshot: the acknowledged command, the server time, then Filler bytes that
    // stand for the player state and entities, then svc_EOF.
    MessageWriter &Snapshot(std::int32_t ServerTime, std::size_t Filler = 0);
    MessageWriter &Command(int Svc); // one command byte of any value
    MessageWriter &End();            // svc_EOF

    const std::string &Bytes() const { return bits_.Bytes(); }

private:
    BitWriter bits_;
    std::uint32_t fill_ = 12345;
};

// A demo file: records of sequence number, length and message.
class DemoWriter {
public:
    DemoWriter &Record(const MessageWriter &Message) { return Record(Message.Bytes()); }
    DemoWriter &Record(std::string_view Message);
    // A record header with any length, followed by Bytes as they are.
    DemoWriter &Header(std::int32_t Length, std::string_view Bytes = {});
    // The two -1 the game writes when it stops recording.
    DemoWriter &EndMark();
    DemoWriter &Raw(std::string_view Bytes);

    const std::string &Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::string bytes_;
    std::int32_t sequence_ = 100;
};

struct PlayerString {
    int Index; // configuration string index (544 + client number in the game itself)
    std::string Value;
};

// One level as a server describes it.
struct LevelSpec {
    std::string Map = "hm_borg1";
    std::string Hostname = "^1Red ^7Alert";
    int GameType = 0;
    std::string Mod;          // fs_game; empty for the game itself
    std::vector<PlayerString> Players;
    std::int32_t CommandSequence = 3;
    int Baselines = 0;        // entities before the end of the gamestate
};

// The message a recording client writes first (and a server sends at a map change):
// server info, system info, a few other strings, the players and the baselines.
MessageWriter GamestateMessage(const LevelSpec &Level);
// A player string as the game writes one.
std::string PlayerInfo(std::string_view Name, int Team, std::string_view Model = "munro/red");

} // namespace kelbo::demo::test
