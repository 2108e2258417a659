/*
 * Reads a demo recording, from bytes in memory or from a file, record by record, and reports its
 * facts from the decoder with a status: complete with its end mark, cut short, damaged, not a
 * demo, or not openable. Both sources offer the same Take and Failed pair, so the one template
 * Walk serves both. FileSource keeps a sliding buffer so that each header and message comes back
 * as one contiguous span. The functions after ReadDemoInfo turn a DemoInfo's length, status, game
 * type, team and mod into text.
 */
#include "demo/demoinfo.h"

#include "demo/protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace kelbo::demo {

namespace {

using namespace detail;

// Each record: the message's sequence number and its length, both 32-bit
// little-endian, then the message. A length of -1 is the end mark the game writes when
// it stops recording.
constexpr std::size_t kRecordHeaderBytes = 8;
constexpr std::int32_t kEndMark = -1;

// Pieces of a file read at once: large enough that a file costs few reads, small
// enough that a thousand readers side by side stay modest.
constexpr std::size_t kFileBufferBytes = 256 * 1024;
// A header plus the longest message must fit in the buffer together, so that after a refill
// FileSource::Take can always return a whole record as one span.
static_assert(kFileBufferBytes >= kMaxMessageBytes + kRecordHeaderBytes);

std::int32_t LittleLong(const std::uint8_t *p)
{
    // The bytes are joined low byte first in unsigned arithmetic, so the shifts stay defined. The
    // cast back to signed turns four bytes of 0xFF into -1, the end mark.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Bytes already in memory.
class MemorySource {
public:
    explicit MemorySource(std::span<const std::uint8_t> Bytes) : bytes_(Bytes) {}

    // Up to Count bytes; fewer only at the end of the file.
    std::span<const std::uint8_t> Take(std::size_t Count)
    {
        // at_ never passes bytes_.size(), so the subtraction cannot wrap. Once the end is reached,
        // Take returns empty spans.
        const std::size_t got = std::min(Count, bytes_.size() - at_);
        const std::span<const std::uint8_t> piece = bytes_.subspan(at_, got);
        at_ += got;
        return piece;
    }
    // Memory cannot fail, so Walk reads a short piece from this source as the true end of the
    // data.
    bool Failed() const { return false; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// A file read front to back through one buffer of fixed size.
class FileSource {
public:
    explicit FileSource(std::ifstream &In) : in_(In), buffer_(new std::uint8_t[kFileBufferBytes]) {}

    // Up to Count (at most a record) bytes in one piece; fewer only at the end.
    std::span<const std::uint8_t> Take(std::size_t Count)
    {
        // A refill happens only when fewer than Count unread bytes remain. Once atEnd_ is set, the
        // short remainder is handed back as it is.
        if (end_ - at_ < Count && !atEnd_)
            Refill();
        const std::size_t got = std::min(Count, end_ - at_);
        const std::span<const std::uint8_t> piece(buffer_.get() + at_, got);
        at_ += got;
        return piece;
    }
    bool Failed() const { return failed_; }

private:
    void Refill()
    {
        // The unread tail moves to the front so the piece being taken stays contiguous. For
        // example, with at_ = 262140 and end_ = 262144, four bytes move to positions 0 to 3 and
        // reading resumes at 4.
        std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        while (end_ < kFileBufferBytes && !atEnd_) {
            in_.read(reinterpret_cast<char *>(buffer_.get() + end_), static_cast<std::streamsize>(kFileBufferBytes - end_));
            const auto got = static_cast<std::size_t>(in_.gcount());
            end_ += got;
            // bad() marks a read error, not the end of the file. Walk uses failed_ to tell "could
            // not be read" apart from a file that simply ends.
            if (in_.bad())
                failed_ = true;
            // A short read sets failbit along with eofbit, so the loop stops at the file's end
            // instead of spinning.
            if (!in_ || got == 0)
                atEnd_ = true;
        }
    }

    std::ifstream &in_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// Starts from what the decoder has gathered so far, so a cut-short or damaged demo still reports
// its facts up to that point.
DemoInfo Ended(const DemoDecoder &Decoder, DemoStatus Status, std::string Problem)
{
    DemoInfo info = Decoder.Facts();
    info.Status = Status;
    info.Problem = std::move(Problem);
    return info;
}

DemoInfo NotADemo(std::string Problem)
{
    DemoInfo info;
    info.Status = DemoStatus::NotADemo;
    info.Problem = std::move(Problem);
    return info;
}

// Walks the records one after the other. Each message is decoded only up to its
// snapshot's server time, so the cost of a record beyond its header stays small.
template <typename Source>
DemoInfo Walk(Source &In)
{
    DemoDecoder decoder;
    // first is true only for the first record. Failures there mean the file is not a demo; later
    // failures end a demo that keeps its facts so far.
    for (bool first = true;; first = false) {
        const std::span<const std::uint8_t> header = In.Take(kRecordHeaderBytes);
        if (header.size() < kRecordHeaderBytes) {
            if (first)
                return NotADemo(header.empty() ? "the file is empty" : "the file is too short for a demo");
            if (In.Failed())
                return Ended(decoder, DemoStatus::CutShort, "the file could not be read to its end");
            return Ended(decoder, DemoStatus::CutShort,
                         header.empty() ? "the file ends without the end mark the game writes when it stops recording"
                                        : "the file ends inside a record's header");
        }
        const std::int32_t length = LittleLong(header.data() + 4);
        // An end mark in place of the first record means there is no gamestate, so the file is not
        // a demo.
        if (length == kEndMark)
            return first ? NotADemo("the file ends before its gamestate") : Ended(decoder, DemoStatus::Complete, {});
        // The length is checked before Take is called, which also keeps the request within what
        // FileSource's buffer can hold.
        if (length < 0 || static_cast<std::size_t>(length) > kMaxMessageBytes) {
            if (first)
                return NotADemo("the first record is not a message of the game");
            char text[128];
            std::snprintf(text, sizeof text, "a record gives its message as %ld bytes; the game reads at most %zu",
                          static_cast<long>(length), kMaxMessageBytes);
            return Ended(decoder, DemoStatus::Damaged, text);
        }
        const std::span<const std::uint8_t> message = In.Take(static_cast<std::size_t>(length));
        const bool whole = message.size() == static_cast<std::size_t>(length);
        // The message is decoded even when it is partial, and the gamestate test comes before the
        // wholeness test. So a first record that breaks off is judged on the bytes it has.
        const bool understood = decoder.Decode(message);
        if (first && !decoder.SawGamestate())
            return NotADemo("the file does not begin with a gamestate of protocol 24");
        if (!whole)
            return Ended(decoder, DemoStatus::CutShort,
                         In.Failed() ? "the file could not be read to its end" : "the file ends inside a message");
        if (!understood)
            return Ended(decoder, DemoStatus::Damaged, decoder.Problem());
    }
}

} // namespace

DemoInfo ReadDemoInfo(std::span<const std::uint8_t> Bytes)
{
    MemorySource source(Bytes);
    return Walk(source);
}

DemoInfo ReadDemoInfo(const std::filesystem::path &File)
{
    // errno is cleared first so that only an error set by this open is reported, not an earlier
    // one.
    errno = 0;
    std::ifstream in(File, std::ios::binary);
    if (!in) {
        DemoInfo info;
        info.Status = DemoStatus::CannotOpen;
        info.Problem = errno ? std::strerror(errno) : "the file cannot be opened";
        return info;
    }
    FileSource source(in);
    return Walk(source);
}

std::string FormatLength(std::int64_t Ms)
{
    // A length of zero or less shows as 0:00. For example, 125000 ms gives "2:05", and 3725000 ms
    // gives 3725 s, shown as "1:02:05".
    const std::int64_t seconds = Ms > 0 ? Ms / 1000 : 0;
    char text[48];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

std::string DescribeStatus(const DemoInfo &Info)
{
    switch (Info.Status) {
    case DemoStatus::Complete:
        return "complete";
    case DemoStatus::CutShort:
        return "cut short after " + FormatLength(Info.LengthMs);
    case DemoStatus::Damaged:
        return "damaged after " + FormatLength(Info.LengthMs);
    case DemoStatus::NotADemo:
        return "not a demo of the game";
    case DemoStatus::CannotOpen:
        return "cannot be read";
    }
    // Reached only for a Status value that none of the cases lists.
    return {};
}

std::string GameTypeName(int GameType)
{
    static const char *const kNames[] = {"Free for all", "Tournament", "Single player", "Team", "Capture the flag"};
    // A negative value gives an empty string; a value past the table gives text such as "game type
    // 7".
    if (GameType < 0)
        return {};
    if (GameType < static_cast<int>(std::size(kNames)))
        return kNames[GameType];
    return "game type " + std::to_string(GameType);
}

std::string TeamName(int Team)
{
    static const char *const kNames[] = {"free", "red", "blue", "spectator"};
    // Same scheme as GameTypeName: negative gives empty, past the table gives "team N".
    if (Team < 0)
        return {};
    if (Team < static_cast<int>(std::size(kNames)))
        return kNames[Team];
    return "team " + std::to_string(Team);
}

std::string ModName(const DemoInfo &Info)
{
    // An empty Mod is shown under the name "baseEF".
    return Info.Mod.empty() ? "baseEF" : Info.Mod;
}

} // namespace kelbo::demo
