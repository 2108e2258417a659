// kelbo-demo: what a demo holds, from the command line. One block of lines per file,
// or one JSON object per line with --json.

#include "demo/demoinfo.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelbo::demo;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char *const kUsage =
    "Usage: kelbo-demo info [--json] FILE...\n"
    "\n"
    "Reads demos of Star Trek Voyager: Elite Force (.efdemo) as Kelbo does and prints\n"
    "their map, server, mod, game type, players, length, map changes and whether the\n"
    "file is complete: one block per file, or one JSON object per line with --json.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  print the version\n"
    "\n"
    "Exit codes: 0 every file read (also one cut short or damaged), 1 a file could not\n"
    "be read or is no demo, 2 wrong arguments.\n";

// The problem and the full usage go to standard error. The usage exit code is returned so that
// callers can simply return this call.
int Usage(std::string_view Problem)
{
    std::cerr << "kelbo-demo: " << Problem << "\n\n" << kUsage;
    return kExitUsage;
}

// Only these two states count as failures. A demo that is cut short or damaged still counts as
// read, which matches the exit codes in the usage text.
bool Failed(const DemoInfo &Info)
{
    return Info.Status == DemoStatus::NotADemo || Info.Status == DemoStatus::CannotOpen;
}

// The names are joined with ", ", and a team name is added only for a team of 0 or more.
std::string PlayerList(const DemoInfo &Info)
{
    std::string list;
    for (const Player &player : Info.Players) {
        if (!list.empty())
            list += ", ";
        list += player.Name;
        if (player.Team >= 0)
            list += " (" + TeamName(player.Team) + ")";
    }
    return list.empty() ? "none found" : list;
}

// The line is DescribeStatus's text, with the problem in parentheses only when there is one.
std::string StatusLine(const DemoInfo &Info)
{
    std::string line = DescribeStatus(Info);
    if (!Info.Problem.empty())
        line += " (" + Info.Problem + ")";
    return line;
}

// For a failed file the block holds just the file name and the State line.
void PrintBlock(const std::string &File, const DemoInfo &Info)
{
    std::string out = File + "\n";
    if (!Failed(Info)) {
        out += "  Map:         " + Info.Map + "\n";
        out += "  Server:      " + Info.Server + "\n";
        out += "  Mod:         " + ModName(Info) + "\n";
        out += "  Game type:   " + (Info.GameType < 0 ? std::string("not given") : GameTypeName(Info.GameType)) + "\n";
        out += "  Players:     " + PlayerList(Info) + "\n";
        out += "  Length:      " + FormatLength(Info.LengthMs) + "\n";
        out += "  Map changes: " + std::to_string(Info.MapChanges);
        // The count printed is MapChanges, but the listed entries come from Info.Maps, each with
        // its name and length.
        if (Info.MapChanges > 0) {
            out += " (";
            for (std::size_t i = 0; i < Info.Maps.size(); ++i)
                out += (i ? ", " : "") + Info.Maps[i].Map + " " + FormatLength(Info.Maps[i].LengthMs);
            out += ")";
        }
        out += "\n";
    }
    out += "  State:       " + StatusLine(Info) + "\n";
    // The whole block is built first and then written with one insertion.
    std::cout << out;
}

// Text as a JSON string. Bytes that are no UTF-8 (a file name can hold any) become
// U+FFFD, so every line stays valid JSON.
std::string Json(std::string_view Text)
{
    std::string out = "\"";
    // i moves on by one byte for ASCII, escaped and invalid bytes, and by the whole sequence
    // length for a valid multibyte sequence.
    for (std::size_t i = 0; i < Text.size();) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // A lead byte from 0xC2 to 0xDF starts two bytes, and one from 0xF0 to 0xF4 starts
            // four. Bytes 0x80 to 0xC1 give length 0, so each is replaced on its own.
            const std::size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            bool valid = length > 0 && i + length <= Text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(Text.substr(i, length));
                i += length;
            } else {
                // Only one byte is replaced, and the next byte is examined afresh, so "\xC3A"
                // becomes U+FFFD followed by A.
                out += "\xEF\xBF\xBD";
                ++i;
            }
        }
    }
    return out + "\"";
}

const char *StatusWord(DemoStatus Status)
{
    switch (Status) {
    case DemoStatus::Complete:
        return "complete";
    case DemoStatus::CutShort:
        return "cut-short";
    case DemoStatus::Damaged:
        return "damaged";
    case DemoStatus::NotADemo:
        return "not-a-demo";
    case DemoStatus::CannotOpen:
        return "cannot-open";
    }
    // This is reached only for a value outside the listed enumerators, and gives an empty status
    // word.
    return "";
}

void PrintJson(const std::string &File, const DemoInfo &Info)
{
    // file, status, state and problem are written for every file, failed or not. problem is an
    // empty string when there is none.
    std::string out = "{\"file\":" + Json(File) + ",\"status\":\"" + StatusWord(Info.Status) +
                      "\",\"state\":" + Json(DescribeStatus(Info)) + ",\"problem\":" + Json(Info.Problem);
    if (!Failed(Info)) {
        // gameType is written as the raw number even when negative, whereas the text block prints
        // "not given" for that case.
        out += ",\"map\":" + Json(Info.Map) + ",\"server\":" + Json(Info.Server) + ",\"mod\":" + Json(ModName(Info)) +
               ",\"gameType\":" + std::to_string(Info.GameType) + ",\"gameTypeName\":" + Json(GameTypeName(Info.GameType)) +
               ",\"lengthMs\":" + std::to_string(Info.LengthMs) + ",\"length\":" + Json(FormatLength(Info.LengthMs)) +
               ",\"mapChanges\":" + std::to_string(Info.MapChanges) + ",\"maps\":[";
        for (std::size_t i = 0; i < Info.Maps.size(); ++i)
            out += std::string(i ? "," : "") + "{\"map\":" + Json(Info.Maps[i].Map) +
                   ",\"lengthMs\":" + std::to_string(Info.Maps[i].LengthMs) + "}";
        out += "],\"players\":[";
        for (std::size_t i = 0; i < Info.Players.size(); ++i)
            out += std::string(i ? "," : "") + "{\"name\":" + Json(Info.Players[i].Name) +
                   ",\"team\":" + std::to_string(Info.Players[i].Team) + ",\"teamName\":" + Json(TeamName(Info.Players[i].Team)) + "}";
        out += "]";
    }
    std::cout << out << "}\n";
}

int Info(const std::vector<std::string> &Arguments)
{
    bool json = false;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string &argument : Arguments) {
        // Options count anywhere before "--", so "a.efdemo --json" also turns on JSON. After "--"
        // every argument is a file. A lone "-" is a file too, since only arguments longer than one
        // character that start with '-' are options.
        if (!optionsEnded && argument == "--json")
            json = true;
        else if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.size() > 1 && argument[0] == '-')
            return Usage("unknown option " + argument);
        else
            files.push_back(argument);
    }
    if (files.empty())
        return Usage("info needs at least one FILE");

    int exit = kExitOk;
    // Every file is read and printed even after one fails. Once any file has failed, the exit code
    // stays 1.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const DemoInfo info = ReadDemoInfo(std::filesystem::path(files[i]));
        if (json) {
            PrintJson(files[i], info);
        } else {
            if (i > 0)
                std::cout << '\n';
            PrintBlock(files[i], info);
        }
        if (Failed(info)) {
            // Standard output is flushed before the error line, so the file's output comes before
            // its error when both streams share a terminal.
            std::cout.flush();
            std::cerr << "kelbo-demo: " << files[i] << ": " << DescribeStatus(info) << " (" << info.Problem << ")\n";
            exit = kExitFailed;
        }
    }
    return exit;
}

} // namespace

int main(int argc, char **argv)
{
    // C++ streams are no longer synced with C stdio. All output here goes through std::cout and
    // std::cerr; snprintf writes only to a buffer.
    std::ios::sync_with_stdio(false);
    if (argc < 2)
        return Usage("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        // KELBO_VERSION is pasted next to the string literals, so it must expand to a string
        // literal.
        std::cout << "kelbo-demo " KELBO_VERSION "\n";
        return kExitOk;
    }
    if (command != "info")
        return Usage("unknown command " + std::string(command));
    // Only the arguments after "info" are passed on.
    return Info(std::vector<std::string>(argv + 2, argv + argc));
}
