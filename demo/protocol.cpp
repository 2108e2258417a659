#include "demo/protocol.h"

#include <algorithm>
#include <cstdio>

namespace kelbo::demo::detail {

namespace {

// Configuration strings the game itself reserves.
constexpr int kServerInfo = 0;
constexpr int kSystemInfo = 1;

constexpr int kEntityNumberBits = 10;

// An entity's fields as protocol 24 sends them, in the order of its change bits.
// Bits 0: a float, sent as 13 bits biased by 4096 or as 32 raw bits.
struct NetField {
    const char *Name;
    int Bits;
};
constexpr NetField kEntityFields[] = {
    {"eType", 8},          {"eFlags", 24},          {"pos.trType", 8},       {"pos.trTime", 32},
    {"pos.trDuration", 32}, {"pos.trBase[0]", 0},   {"pos.trBase[1]", 0},    {"pos.trBase[2]", 0},
    {"pos.trDelta[0]", 0}, {"pos.trDelta[1]", 0},   {"pos.trDelta[2]", 0},   {"apos.trType", 8},
    {"apos.trTime", 32},   {"apos.trDuration", 32}, {"apos.trBase[0]", 0},   {"apos.trBase[1]", 0},
    {"apos.trBase[2]", 0}, {"apos.trDelta[0]", 0},  {"apos.trDelta[1]", 0},  {"apos.trDelta[2]", 0},
    {"time", 32},          {"time2", 32},           {"origin[0]", 0},        {"origin[1]", 0},
    {"origin[2]", 0},      {"origin2[0]", 0},       {"origin2[1]", 0},       {"origin2[2]", 0},
    {"angles[0]", 0},      {"angles[1]", 0},        {"angles[2]", 0},        {"angles2[0]", 0},
    {"angles2[1]", 0},     {"angles2[2]", 0},       {"otherEntityNum", 10},  {"otherEntityNum2", 10},
    {"groundEntityNum", 10}, {"loopSound", 16},     {"constantLight", 32},   {"modelindex", 8},
    {"modelindex2", 8},    {"frame", 16},           {"clientNum", 8},        {"solid", 24},
    {"event", 10},         {"eventParm", 8},        {"powerups", 16},        {"weapon", 8},
    {"legsAnim", 8},       {"torsoAnim", 8},
};
constexpr int kEntityFieldCount = static_cast<int>(std::size(kEntityFields));
static_assert(kEntityFieldCount == 50, "protocol 24 sends 50 entity fields");

constexpr int kFloatIntBits = 13;

// The change vectors an entity update can name by a 5-bit index instead of sending
// its 50 change bits; index 31 means the bits follow. Bit N stands for field N.
constexpr int kVectorIndexBits = 5;
constexpr unsigned kVectorFollows = 31;
constexpr std::uint64_t kChangeVectors[kVectorFollows] = {
    0x0000000000008060, //  0: pos.trBase[0,1], apos.trBase[1]
    0x000000000000c060, //  1: pos.trBase[0,1], apos.trBase[0,1]
    0x0000000000000060, //  2: pos.trBase[0,1]
    0x0000000000008040, //  3: pos.trBase[1], apos.trBase[1]
    0x0000000000008020, //  4: pos.trBase[0], apos.trBase[1]
    0x0000000000000002, //  5: eFlags
    0x000000000000c020, //  6: pos.trBase[0], apos.trBase[0,1]
    0x000000000000c040, //  7: pos.trBase[1], apos.trBase[0,1]
    0x0000000000004060, //  8: pos.trBase[0,1], apos.trBase[0]
    0x0000000000000020, //  9: pos.trBase[0]
    0x0000000000000040, // 10: pos.trBase[1]
    0x0000100000008060, // 11: pos.trBase[0,1], apos.trBase[1], event
    0x0000000100008060, // 12: pos.trBase[0,1], apos.trBase[1], angles2[1]
    0x0000100000000000, // 13: event
    0x000000000000c000, // 14: apos.trBase[0,1]
    0x000000000000c0e0, // 15: pos.trBase, apos.trBase[0,1]
    0x000000010000c060, // 16: pos.trBase[0,1], apos.trBase[0,1], angles2[1]
    0x000010000000c060, // 17: pos.trBase[0,1], apos.trBase[0,1], event
    0x0000000000008000, // 18: apos.trBase[1]
    0x000100010000c060, // 19: pos.trBase[0,1], apos.trBase[0,1], angles2[1], legsAnim
    0x000210000000c060, // 20: pos.trBase[0,1], apos.trBase[0,1], event, torsoAnim
    0x0001000100008060, // 21: pos.trBase[0,1], apos.trBase[1], angles2[1], legsAnim
    0x0000100000000060, // 22: pos.trBase[0,1], event
    0x0000009001c000e1, // 23: an item: eType, pos.trBase, origin, groundEntityNum, modelindex
    0x00003000000007ed, // 24: a missile: eType, pos.trType, trTime, trBase, trDelta, event, eventParm
    0x000200000000c060, // 25: pos.trBase[0,1], apos.trBase[0,1], torsoAnim
    0x000200000000c062, // 26: eFlags, pos.trBase[0,1], apos.trBase[0,1], torsoAnim
    0x0000100000000002, // 27: eFlags, event
    0x00000000000080e0, // 28: pos.trBase, apos.trBase[1]
    0x00000000000000e0, // 29: pos.trBase
    0x0002000000008060, // 30: pos.trBase[0,1], apos.trBase[1], torsoAnim
};

// Windows-1252 characters 0x80 ..= 0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string &Out, char32_t Code)
{
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

bool EqualIgnoringCase(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

// A whole decimal number of at most 9 digits, or -1.
int SmallNumber(std::string_view Text)
{
    if (Text.empty() || Text.size() > 9)
        return -1;
    int value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The index of a "cs" command as the game reads it: an optional sign and the digits
// that start the word; anything else counts as 0.
long CommandIndex(std::string_view Word)
{
    std::size_t at = 0;
    const bool negative = at < Word.size() && Word[at] == '-';
    if (negative || (at < Word.size() && Word[at] == '+'))
        ++at;
    long value = 0;
    for (; at < Word.size() && Word[at] >= '0' && Word[at] <= '9'; ++at)
        value = std::min(value * 10 + (Word[at] - '0'), 1000000L);
    return negative ? -value : value;
}

// A server command split into words the way the game's console splits a line: spaces
// part words, double quotes hold one, "//" ends the line and "/* */" is skipped.
std::vector<std::string_view> Words(std::string_view Text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < Text.size()) {
        while (at < Text.size() && static_cast<unsigned char>(Text[at]) <= ' ')
            ++at;
        if (at >= Text.size())
            break;
        if (Text.compare(at, 2, "//") == 0)
            break;
        if (Text.compare(at, 2, "/*") == 0) {
            const std::size_t close = Text.find("*/", at + 2);
            if (close == std::string_view::npos)
                break;
            at = close + 2;
            continue;
        }
        if (Text[at] == '"') {
            const std::size_t close = Text.find('"', at + 1);
            const std::size_t end = close == std::string_view::npos ? Text.size() : close;
            words.push_back(Text.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        const std::size_t start = at;
        while (at < Text.size() && static_cast<unsigned char>(Text[at]) > ' ' && Text[at] != '"' &&
               Text.compare(at, 2, "//") != 0 && Text.compare(at, 2, "/*") != 0)
            ++at;
        words.push_back(Text.substr(start, at - start));
    }
    return words;
}

std::string JoinFrom(const std::vector<std::string_view> &Words, std::size_t First)
{
    std::string joined;
    for (std::size_t i = First; i < Words.size(); ++i) {
        if (i > First)
            joined += ' ';
        joined += Words[i];
    }
    return joined;
}

bool LooksLikePlayer(std::string_view Value)
{
    return !InfoValue(Value, "n").empty() && (HasInfoKey(Value, "t") || HasInfoKey(Value, "model"));
}

} // namespace

std::uint32_t BitReader::Bits(int Count)
{
    std::uint32_t value = 0;
    int got = 0;
    while (got < Count) {
        const std::size_t byte = bit_ >> 3;
        if (byte >= data_.size()) {
            overrun_ = true;
            return 0;
        }
        const int offset = static_cast<int>(bit_ & 7);
        const int take = std::min(8 - offset, Count - got);
        const std::uint32_t piece = (static_cast<std::uint32_t>(data_[byte]) >> offset) & ((1u << take) - 1);
        value |= piece << got;
        bit_ += static_cast<std::size_t>(take);
        got += take;
    }
    return value;
}

int BitReader::Byte()
{
    const std::size_t total = data_.size() * 8;
    if (bit_ >= total || total - bit_ < 8) {
        overrun_ = true;
        return -1;
    }
    return static_cast<int>(Bits(8));
}

std::string BitReader::String(std::size_t Limit)
{
    // Data ending inside a byte is followed by a whole unused byte: both engines that
    // speak this protocol write and read a string from the byte after the next one.
    if (bit_ & 7)
        bit_ = ((bit_ >> 3) + 2) * 8;
    std::string text;
    for (;;) {
        const int c = Byte();
        if (c <= 0)
            break;
        if (text.size() + 1 < Limit)
            text += static_cast<char>(c);
    }
    return text;
}

bool SkipEntityDelta(BitReader &In)
{
    if (In.Bits(1))                 // removed
        return !In.Overrun();
    if (!In.Bits(1))                // the same as the baseline it comes from
        return !In.Overrun();
    std::uint64_t changed = 0;
    const std::uint32_t index = In.Bits(kVectorIndexBits);
    if (index == kVectorFollows) {
        // Whole bytes for every eight fields, then the few left over.
        int field = 0;
        for (; field + 8 < kEntityFieldCount; field += 8)
            changed |= static_cast<std::uint64_t>(In.Bits(8)) << field;
        changed |= static_cast<std::uint64_t>(In.Bits(kEntityFieldCount - field)) << field;
    } else {
        changed = kChangeVectors[index];
    }
    for (int field = 0; field < kEntityFieldCount && !In.Overrun(); ++field) {
        if (!((changed >> field) & 1))
            continue;
        const int bits = kEntityFields[field].Bits;
        if (bits == 0)
            In.Bits(In.Bits(1) ? 32 : kFloatIntBits);
        else
            In.Bits(bits);
    }
    return !In.Overrun();
}

std::string CleanText(std::string_view Raw)
{
    std::string text;
    text.reserve(Raw.size());
    for (std::size_t i = 0; i < Raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(Raw[i]);
        if (c == '^' && i + 1 < Raw.size() && Raw[i + 1] != '^' && Raw[i + 1] != '\0') {
            ++i; // a colour code
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c < 0x80)
            text += static_cast<char>(c);
        else if (c < 0xA0) {
            if (kCp1252High[c - 0x80])
                AppendUtf8(text, kCp1252High[c - 0x80]);
        } else
            AppendUtf8(text, c);
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

// Calls Visit(key, value) for each pair of an info string until it returns true.
template <typename Visitor>
bool ForEachInfoPair(std::string_view Info, Visitor Visit)
{
    std::size_t at = 0;
    if (at < Info.size() && Info[at] == '\\')
        ++at;
    while (at < Info.size()) {
        const std::size_t keyEnd = std::min(Info.find('\\', at), Info.size());
        const std::string_view key = Info.substr(at, keyEnd - at);
        std::string_view value;
        at = keyEnd + 1;
        if (keyEnd < Info.size()) {
            const std::size_t valueEnd = std::min(Info.find('\\', at), Info.size());
            value = Info.substr(at, valueEnd - at);
            at = valueEnd + 1;
        }
        if (Visit(key, value))
            return true;
    }
    return false;
}

} // namespace

std::string_view InfoValue(std::string_view Info, std::string_view Key)
{
    std::string_view found;
    ForEachInfoPair(Info, [&](std::string_view key, std::string_view value) {
        if (!EqualIgnoringCase(key, Key))
            return false;
        found = value;
        return true;
    });
    return found;
}

bool HasInfoKey(std::string_view Info, std::string_view Key)
{
    return ForEachInfoPair(Info, [&](std::string_view key, std::string_view) { return EqualIgnoringCase(key, Key); });
}

bool DemoDecoder::Fail(std::string Problem)
{
    problem_ = std::move(Problem);
    return false;
}

bool DemoDecoder::Decode(std::span<const std::uint8_t> Message)
{
    BitReader in(Message);
    for (;;) {
        const int command = in.Byte();
        if (command < 0 || command == kSvcEof)
            return true;
        switch (command) {
        case kSvcNop:
            break;
        case kSvcServerCommand: {
            const std::int32_t sequence = in.Long();
            const std::string text = in.String(kMaxCommandChars);
            if (in.Overrun())
                return true; // the message was cut inside the command
            // The server sends a command again until the client says it has it.
            if (levels_ == 0 || sequence <= commandSequence_)
                break;
            commandSequence_ = sequence;
            if (!ServerCommand(text))
                return false;
            break;
        }
        case kSvcGamestate:
            // Nothing after a gamestate's end is read: a recording client writes
            // nothing there, and what a server may add is not a fact of the demo.
            return Gamestate(in);
        case kSvcSnapshot: {
            in.Long(); // the acknowledged client command, which protocol 24 sends here
            const std::int32_t time = in.Long();
            if (!in.Overrun() && levels_ > 0)
                ServerTime(time);
            return true; // the rest of a snapshot is not needed
        }
        case kSvcDownload:
            // The game does not follow a download while it plays a demo either.
            return true;
        default: {
            char text[96];
            std::snprintf(text, sizeof text, "a message holds a command the game does not know (%d)", command);
            return Fail(text);
        }
        }
    }
}

bool DemoDecoder::Gamestate(BitReader &In)
{
    if (levels_ > 0)
        FinishLevel();
    StartLevel();
    commandSequence_ = In.Long();
    bool inBaselines = false;
    for (;;) {
        const int command = In.Byte();
        if (command <= 0 || command == kSvcEof)
            return true;
        // In a recording only the end follows the baselines. Should a baseline be laid
        // out otherwise than the table says, what comes after it is no command: the
        // gamestate's end is taken as reached rather than the demo called damaged.
        if (inBaselines && command != kSvcBaseline && command != kSvcConfigString)
            return true;
        if (command == kSvcConfigString) {
            const int index = In.Short();
            const std::string value = In.String(kMaxBigStringChars);
            if (In.Overrun())
                return true; // cut inside the string: it is not known whole
            if (!SetConfigString(index, value))
                return false;
        } else if (command == kSvcBaseline) {
            inBaselines = true;
            In.Bits(kEntityNumberBits);
            if (!SkipEntityDelta(In))
                return true;
        } else {
            char text[96];
            std::snprintf(text, sizeof text, "the gamestate holds a command the game does not know (%d)", command);
            return Fail(text);
        }
    }
}

bool DemoDecoder::ServerCommand(std::string_view Text)
{
    const std::vector<std::string_view> words = Words(Text);
    if (words.empty())
        return true;
    // A configuration string too long for one command comes as "bcs0", "bcs1" ... "bcs2".
    if (words[0] == "bcs0") {
        bigString_ = "cs " + std::string(words.size() > 1 ? words[1] : "") + " \"" +
                     std::string(words.size() > 2 ? words[2] : "");
        inBigString_ = true;
        return true;
    }
    if (words[0] == "bcs1" || words[0] == "bcs2") {
        if (!inBigString_)
            return true;
        const std::string_view piece = words.size() > 2 ? words[2] : "";
        if (bigString_.size() + piece.size() + 1 >= kMaxBigStringChars)
            return Fail("a configuration string sent in pieces is longer than the game allows");
        bigString_ += piece;
        if (words[0] == "bcs1")
            return true;
        bigString_ += '"';
        inBigString_ = false;
        const std::string whole = std::move(bigString_);
        bigString_.clear();
        return ServerCommand(whole);
    }
    if (words[0] != "cs" || words.size() < 2)
        return true;
    const long index = CommandIndex(words[1]);
    if (index < 0 || index >= kMaxConfigStrings) {
        char text[96];
        std::snprintf(text, sizeof text, "a configuration string has the index %ld, beyond the game's %d", index,
                      kMaxConfigStrings - 1);
        return Fail(text);
    }
    return SetConfigString(static_cast<int>(index), JoinFrom(words, 2));
}

bool DemoDecoder::SetConfigString(int Index, std::string_view Value)
{
    if (Index < 0 || Index >= kMaxConfigStrings) {
        char text[96];
        std::snprintf(text, sizeof text, "a configuration string has the index %d, beyond the game's %d", Index,
                      kMaxConfigStrings - 1);
        return Fail(text);
    }
    // The game keeps a level's strings in 16,000 characters, each with its NUL.
    const std::size_t length = Value.empty() ? 0 : std::min(Value.size(), kMaxBigStringChars) + 1;
    const std::size_t total = totalChars_ - lengths_[Index] + length;
    if (total > kMaxGamestateChars)
        return Fail("the level's configuration strings are longer than the game allows");
    totalChars_ = total;
    lengths_[Index] = static_cast<std::uint16_t>(length);

    if (Index == kServerInfo) {
        serverInfo_ = Value;
        info_.Maps.back().Map = CleanText(InfoValue(serverInfo_, "mapname"));
        if (levels_ == 1)
            TakeFirstLevelFacts();
    } else if (Index == kSystemInfo) {
        systemInfo_ = Value;
        if (levels_ == 1)
            TakeFirstLevelFacts();
    } else if (LooksLikePlayer(Value)) {
        NotePlayer(Value);
    }
    return true;
}

void DemoDecoder::TakeFirstLevelFacts()
{
    info_.Map = info_.Maps.front().Map;
    info_.Server = CleanText(InfoValue(serverInfo_, "sv_hostname"));
    info_.GameType = SmallNumber(InfoValue(serverInfo_, "g_gametype"));
    info_.Mod = CleanText(InfoValue(systemInfo_, "fs_game"));
}

void DemoDecoder::NotePlayer(std::string_view Value)
{
    std::string name = CleanText(InfoValue(Value, "n"));
    if (name.empty())
        return;
    const int team = SmallNumber(InfoValue(Value, "t"));
    const auto known = playerIndex_.find(name);
    if (known != playerIndex_.end()) {
        info_.Players[known->second].Team = team;
        return;
    }
    if (info_.Players.size() >= kMaxPlayersKept)
        return;
    playerIndex_.emplace(name, info_.Players.size());
    info_.Players.push_back({std::move(name), team});
}

void DemoDecoder::ServerTime(std::int32_t Time)
{
    if (!haveTime_) {
        haveTime_ = true;
        runStart_ = lastTime_ = Time;
        return;
    }
    if (Time < lastTime_) {
        // The server's clock went back without a new level: count what ran so far.
        levelBefore_ += static_cast<std::int64_t>(lastTime_) - runStart_;
        runStart_ = Time;
    }
    lastTime_ = Time;
}

void DemoDecoder::StartLevel()
{
    ++levels_;
    info_.Maps.push_back({});
    serverInfo_.clear();
    systemInfo_.clear();
    lengths_.fill(0);
    totalChars_ = 1; // the game's store begins with one NUL
    inBigString_ = false;
    bigString_.clear();
    haveTime_ = false;
    levelBefore_ = 0;
}

void DemoDecoder::FinishLevel()
{
    const std::int64_t length = levelBefore_ + (haveTime_ ? static_cast<std::int64_t>(lastTime_) - runStart_ : 0);
    info_.Maps.back().LengthMs = length;
    info_.LengthMs += length;
}

DemoInfo DemoDecoder::Facts() const
{
    DemoInfo facts = info_;
    if (levels_ > 0) {
        const std::int64_t length = levelBefore_ + (haveTime_ ? static_cast<std::int64_t>(lastTime_) - runStart_ : 0);
        facts.Maps.back().LengthMs = length;
        facts.LengthMs += length;
    }
    facts.MapChanges = std::max(0, levels_ - 1);
    return facts;
}

} // namespace kelbo::demo::detail
