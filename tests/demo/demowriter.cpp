/*
 * Builds demo bytes for the tests from the pieces of protocol 24. BitWriter packs values into
 * bytes lowest bit first; MessageWriter chains server commands (gamestate, configuration strings,
 * baselines, server commands, snapshots) into one BitWriter; DemoWriter frames each message as a
 * record of sequence number, length and bytes, and can also write an end mark, a length that
 * misstates its bytes, or raw bytes. PlayerInfo and GamestateMessage turn a LevelSpec into a whole
 * gamestate message.
 */
#include "tests/demo/demowriter.h"

namespace kelbo::demo::test {

namespace {

// kSvcBad closes a gamestate's list of strings and baselines.
constexpr int kSvcBad = 0;
constexpr int kSvcGamestate = 2;
constexpr int kSvcConfigString = 3;
constexpr int kSvcBaseline = 4;
constexpr int kSvcServerCommand = 5;
constexpr int kSvcSnapshot = 7;
constexpr int kSvcEof = 8;

// Widths of the 50 entity fields in the order protocol 24 sends them; 0 for a float.
// Kept here on its own, apart from the reader's table, so that the tests catch a slip
// in either.
constexpr int kFieldBits[50] = {
    8, 24, 8, 32, 32, 0, 0, 0, 0, 0, 0,  // eType, eFlags, pos: type, time, duration, base, delta
    8, 32, 32, 0, 0, 0, 0, 0, 0,         // apos
    32, 32,                              // time, time2
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // origin, origin2, angles, angles2
    10, 10, 10,                          // otherEntityNum, otherEntityNum2, groundEntityNum
    16, 32, 8, 8, 16, 8, 24,             // loopSound, constantLight, modelindex, modelindex2, frame, clientNum, solid
    10, 8, 16, 8, 8, 8,                  // event, eventParm, powerups, weapon, legsAnim, torsoAnim
};
// Predefined vector 23: eType, pos.trBase, origin, groundEntityNum, modelindex.
constexpr std::uint64_t kItemVector = 0x0000009001c000e1;
// Written in 5 bits in place of the value 31, which announces an explicit 50-bit mask.
constexpr std::uint32_t kItemVectorIndex = 23;

// For each set bit of Changed, in field order: a field with a width gets a made-up value cut to
// that width; float fields alternate between the short integer form for odd numbers and the 32-bit
// form for even ones. Field 5, for instance, writes 0 and then 4146 in 13 bits.
void WriteFields(BitWriter &Out, std::uint64_t Changed)
{
    for (int field = 0; field < 50; ++field) {
        if (!((Changed >> field) & 1))
            continue;
        if (kFieldBits[field] != 0) {
            Out.Bits(static_cast<std::uint32_t>(field * 37 + 1) & ((1u << (kFieldBits[field] % 32)) - 1), kFieldBits[field]);
        } else if (field % 2) {
            Out.Bits(0, 1); // a whole number, biased by 4096
            Out.Bits(4096 + static_cast<std::uint32_t>(field) * 10, 13);
        } else {
            Out.Bits(1, 1); // full 32 bits
            Out.Bits(0x40490FDB, 32);
        }
    }
}

} // namespace

// Bits go lowest first; a zero byte is appended each time bit_ enters a new byte. Bits(5, 3) on an
// empty writer gives the single byte 0x05 with bit_ at 3.
void BitWriter::Bits(std::uint32_t Value, int Count)
{
    for (int i = 0; i < Count; ++i, ++bit_) {
        if ((bit_ & 7) == 0)
            bytes_ += '\0';
        if ((Value >> i) & 1)
            bytes_.back() = static_cast<char>(bytes_.back() | (1 << (bit_ & 7)));
    }
}

// A partly filled byte stays as it is and one more zero byte follows, so the text starts
// byte-aligned and appears verbatim in the bytes, ended by a zero.
void BitWriter::String(std::string_view Text)
{
    if (bit_ & 7) {
        bytes_ += '\0'; // the unused byte after a byte left partly filled
        bit_ = bytes_.size() * 8;
    }
    for (char c : Text)
        Byte(static_cast<unsigned char>(c));
    Byte(0);
}

// Configuration strings and baselines follow, and GamestateEnd closes the list.
MessageWriter &MessageWriter::Gamestate(std::int32_t CommandSequence)
{
    bits_.Byte(kSvcGamestate);
    bits_.Long(CommandSequence);
    return *this;
}

MessageWriter &MessageWriter::ConfigString(int Index, std::string_view Value)
{
    bits_.Byte(kSvcConfigString);
    bits_.Short(Index);
    bits_.String(Value);
    return *this;
}

// Number in 10 bits, then a removed bit and a changed bit. Unchanged stops there; Item names
// vector 23 and writes its fields; AllChanged writes 31, a 50-bit mask of six 0xFF bytes and two
// set bits, and then every field.
MessageWriter &MessageWriter::BaselineEntity(int Number, Baseline Kind)
{
    bits_.Byte(kSvcBaseline);
    bits_.Bits(static_cast<std::uint32_t>(Number), 10);
    bits_.Bits(0, 1); // not removed
    if (Kind == Baseline::Unchanged) {
        bits_.Bits(0, 1);
        return *this;
    }
    bits_.Bits(1, 1);
    if (Kind == Baseline::Item) {
        bits_.Bits(kItemVectorIndex, 5);
        WriteFields(bits_, kItemVector);
        return *this;
    }
    bits_.Bits(31, 5);
    for (int byte = 0; byte < 6; ++byte)
        bits_.Bits(0xFF, 8);
    bits_.Bits(3, 2);
    WriteFields(bits_, (std::uint64_t{1} << 50) - 1);
    return *this;
}

MessageWriter &MessageWriter::GamestateEnd()
{
    bits_.Byte(kSvcBad);
    return *this;
}

MessageWriter &MessageWriter::ServerCommand(std::int32_t Sequence, std::string_view Text)
{
    bits_.Byte(kSvcServerCommand);
    bits_.Long(Sequence);
    bits_.String(Text);
    return *this;
}

// The fixed part is 13 bytes, so a snapshot is 13 + Filler bytes. fill_ carries the generator
// across calls on the same writer, so successive snapshots get different filler, which may hold
// any byte value before the closing kSvcEof.
MessageWriter &MessageWriter::Snapshot(std::int32_t ServerTime, std::size_t Filler)
{
    bits_.Byte(kSvcSnapshot);
    bits_.Long(77); // acknowledged client command
    bits_.Long(ServerTime);
    bits_.Byte(0);  // not a delta
    bits_.Byte(0);  // flags
    bits_.Byte(0);  // no area mask
    for (std::size_t i = 0; i < Filler; ++i) {
        fill_ = fill_ * 1103515245u + 12345u;
        bits_.Byte(static_cast<int>(fill_ >> 16));
    }
    bits_.Byte(kSvcEof);
    return *this;
}

// Writes any command number as it is, which is how the tests put in commands the game does not
// know.
MessageWriter &MessageWriter::Command(int Svc)
{
    bits_.Byte(Svc);
    return *this;
}

MessageWriter &MessageWriter::End()
{
    bits_.Byte(kSvcEof);
    return *this;
}

// The length is the message's own size, so header and bytes agree.
DemoWriter &DemoWriter::Record(std::string_view Message)
{
    return Header(static_cast<std::int32_t>(Message.size()), Message);
}

// The sequence number goes up with each record while Length is written as given, whether or not
// Bytes holds that many, which lets cases claim lengths the file does not have.
DemoWriter &DemoWriter::Header(std::int32_t Length, std::string_view Bytes)
{
    BitWriter header;
    header.Long(sequence_++);
    header.Long(Length);
    bytes_ += header.Bytes();
    bytes_ += Bytes;
    return *this;
}

// Two -1 longs, 8 bytes; the record sequence does not advance.
DemoWriter &DemoWriter::EndMark()
{
    BitWriter mark;
    mark.Long(-1);
    mark.Long(-1);
    bytes_ += mark.Bytes();
    return *this;
}

// No header: the bytes go onto the end of the file as they are.
DemoWriter &DemoWriter::Raw(std::string_view Bytes)
{
    bytes_ += Bytes;
    return *this;
}

// Keys "n" and "t" carry name and team; the fixed keys after the model complete the string.
std::string PlayerInfo(std::string_view Name, int Team, std::string_view Model)
{
    return "n\\" + std::string(Name) + "\\t\\" + std::to_string(Team) + "\\model\\" + std::string(Model) +
           "\\hc\\100\\w\\0\\l\\0\\skill\\0";
}

// Strings 0 and 1 carry server and system info, fs_game only for a mod; 20 and 32 are strings that
// are not players. With six baselines, 64 to 69 go AllChanged, Item, Unchanged, AllChanged, Item,
// Unchanged.
MessageWriter GamestateMessage(const LevelSpec &Level)
{
    MessageWriter message;
    message.Gamestate(Level.CommandSequence);
    message.ConfigString(0, "\\sv_hostname\\" + Level.Hostname + "\\mapname\\" + Level.Map + "\\g_gametype\\" +
                                std::to_string(Level.GameType) + "\\sv_maxclients\\16\\protocol\\24");
    std::string system = "\\sv_serverid\\4711\\sv_pure\\0";
    if (!Level.Mod.empty())
        system += "\\fs_game\\" + Level.Mod;
    message.ConfigString(1, system);
    message.ConfigString(20, "baseEF-1"); // not a player string: no "n"
    message.ConfigString(32, "models/mapobjects/borg/plant.md3");
    for (const PlayerString &player : Level.Players)
        message.ConfigString(player.Index, player.Value);
    for (int i = 0; i < Level.Baselines; ++i)
        message.BaselineEntity(64 + i, i % 3 == 0 ? Baseline::AllChanged : i % 3 == 1 ? Baseline::Item : Baseline::Unchanged);
    message.GamestateEnd();
    return message;
}

} // namespace kelbo::demo::test
