#pragma once
// The message layer of protocol 24 as the reader needs it: the bit reader and the
// decoder that takes one message at a time and keeps what the demo has said so far.
// Internal to the demo module.

#include "demo/demoinfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelbo::demo::detail {

// Bounds of the game's own, which a file cannot raise.
constexpr std::size_t kMaxMessageBytes = 16384;  // the longest message the game reads
constexpr int kMaxConfigStrings = 1024;          // configuration string indexes 0 ..= 1023
constexpr std::size_t kMaxGamestateChars = 16000; // all configuration strings of a level together
constexpr std::size_t kMaxCommandChars = 1024;   // one server command
constexpr std::size_t kMaxBigStringChars = 8192; // one configuration string in a gamestate
constexpr std::size_t kMaxPlayersKept = 1024;    // distinct names a demo lists; more is no real game

// Message commands from the server.
enum Svc : int {
    kSvcBad = 0,
    kSvcNop = 1,
    kSvcGamestate = 2,
    kSvcConfigString = 3,
    kSvcBaseline = 4,
    kSvcServerCommand = 5,
    kSvcDownload = 6,
    kSvcSnapshot = 7,
    kSvcEof = 8,
};

// Protocol-24 messages are a plain bit stream, least significant bit first, without
// the Huffman coding of later protocols. Reading past the end gives 0 (a byte gives
// -1) and marks the reader overrun, as the game's reader ends a message.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> Data) : data_(Data) {}

    // Count is 1 ..= 32.
    std::uint32_t Bits(int Count);
    int Byte();
    std::int32_t Long() { return static_cast<std::int32_t>(Bits(32)); }
    int Short() { return static_cast<std::int16_t>(Bits(16)); }
    // A NUL-ended string, which starts on a byte boundary; keeps at most Limit - 1
    // characters but reads on to the NUL, as the game does.
    std::string String(std::size_t Limit);

    bool Overrun() const { return overrun_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t bit_ = 0;
    bool overrun_ = false;
};

// Skips one entity of a gamestate's baselines after its number, field by field as the
// game's table lays them out. False when the message ended inside it.
bool SkipEntityDelta(BitReader &In);

// Takes the messages of a demo in order and keeps the facts they give.
class DemoDecoder {
public:
    // Decodes what the message holds up to its snapshot's server time. False when the
    // game would refuse the message; Problem() then says why. A message cut short is
    // decoded as far as it goes.
    bool Decode(std::span<const std::uint8_t> Message);

    bool SawGamestate() const { return levels_ > 0; }
    const std::string &Problem() const { return problem_; }
    // The facts so far; the current level's length is counted in.
    DemoInfo Facts() const;

private:
    bool Gamestate(BitReader &In);
    bool ServerCommand(std::string_view Text);
    bool SetConfigString(int Index, std::string_view Value);
    void ServerTime(std::int32_t Time);
    void FinishLevel();
    void StartLevel();
    void TakeFirstLevelFacts();
    void NotePlayer(std::string_view Value);
    bool Fail(std::string Problem);

    // The configuration strings the facts come from; of the others only their lengths,
    // which the game's budget of characters counts.
    std::string serverInfo_;
    std::string systemInfo_;
    std::array<std::uint16_t, kMaxConfigStrings> lengths_{};
    std::size_t totalChars_ = 0;
    std::string bigString_;                            // a long configuration string arriving in pieces
    bool inBigString_ = false;

    std::int32_t commandSequence_ = 0; // the last server command taken; resent ones are older
    int levels_ = 0;

    bool haveTime_ = false;
    std::int32_t runStart_ = 0; // server time where the current run of snapshots began
    std::int32_t lastTime_ = 0;
    std::int64_t levelBefore_ = 0; // of the current level, in runs that ended when time went back

    DemoInfo info_;
    std::unordered_map<std::string, std::size_t> playerIndex_; // name -> place in info_.Players
    std::string problem_;
};

// Player and server text as a person reads it: colour codes ("^1") and control
// characters removed, the game's 8-bit characters (Windows-1252) as UTF-8, outer
// spaces trimmed.
std::string CleanText(std::string_view Raw);
// The value of Key in an info string ("\key\value\key\value"), keys ignoring case;
// empty when absent.
std::string_view InfoValue(std::string_view Info, std::string_view Key);
bool HasInfoKey(std::string_view Info, std::string_view Key);

} // namespace kelbo::demo::detail
