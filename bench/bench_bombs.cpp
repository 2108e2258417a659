// Size bombs: small files that declare huge pictures, of the kinds that once cost
// seconds and gigabytes, and headers that declare just under the kit's limit of 100
// million pixels, in each format. Each file is loaded by kelbo-image in a fresh process
// ("info", which loads as the program does, the whole file read first) and by stb_image
// in a fresh process beside it. For each: wall time, peak resident memory, outcome, and
// whether the kit's load stayed within 1 second and within twice its image block of
// memory (memory above that of a process loading a 1 x 1 picture, with the file itself
// and 1 MiB of fixed buffers allowed on top).
//
//   bench_bombs [--tool KELBO_IMAGE] [--keep FOLDER]
//
// --tool measures another build of kelbo-image (an older one, to compare); --keep
// leaves the files in FOLDER.

#include "tests/imaging/fixtures.h"

#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kTimeLimitSeconds = 1.0;
constexpr std::int64_t kFixedAllowance = 1 << 20;
// A peer that runs away is stopped: no more than this much address space or time.
constexpr rlim_t kChildAddressSpace = rlim_t{6} << 30;
constexpr int kChildSeconds = 60;
// 10000 x 9999: just under 100 million pixels.
constexpr int kUnderWidth = 10000;
constexpr int kUnderHeight = 9999;
// A GIF's image data that end at once, then the trailer.
const std::string kEmptyDataAndTrailer("\x00\x3B", 2);

// ---------------------------------------------------------------------------------
// Making the files.

class Out {
public:
    Out &U8(int v)
    {
        s_ += static_cast<char>(v & 0xFF);
        return *this;
    }
    Out &U16(int v) { return U8(v).U8(v >> 8); }
    Out &Be16(int v) { return U8(v >> 8).U8(v); }
    Out &U32(std::uint32_t v) { return U16(static_cast<int>(v & 0xFFFF)).U16(static_cast<int>(v >> 16)); }
    Out &Fill(std::size_t n, int v)
    {
        s_.append(n, static_cast<char>(v));
        return *this;
    }
    Out &Add(std::string_view more)
    {
        s_ += more;
        return *this;
    }
    std::string Str() const { return s_; }
    std::size_t Size() const { return s_.size(); }

private:
    std::string s_;
};

std::string Tga(int Type, int Width, int Height, int Depth, const std::string &Data)
{
    Out o;
    o.U8(0).U8(0).U8(Type).U16(0).U16(0).U8(0).U16(0).U16(0).U16(Width).U16(Height).U8(Depth).U8(0);
    return o.Add(Data).Str();
}

// Run packets of 128 equal pixels: 4 bytes give 128 pixels.
std::string TgaRuns(std::size_t Bytes)
{
    Out o;
    for (std::size_t i = 0; i + 4 <= Bytes; i += 4)
        o.U8(0xFF).U8(40).U8(90).U8(160);
    return o.Str();
}

std::string Pcx(int Bits, int Planes, int Width, int Height, const std::string &Data, bool Trailer)
{
    return kelbo::test::PcxFile({.Bits = Bits, .Planes = Planes, .Width = Width, .Height = Height,
                                 .BytesPerLine = (Width * Bits + 7) / 8, .Data = Data, .Trailer = Trailer})
        .Str();
}

// Runs of 63 equal bytes: 2 bytes give 63.
std::string PcxRuns(std::size_t Bytes)
{
    Out o;
    for (std::size_t i = 0; i + 2 <= Bytes; i += 2)
        o.U8(0xFF).U8(0x55);
    return o.Str();
}

std::string GifHead(int Bits, int Width, int Height, int MinCodeSize)
{
    Out o;
    o.Add("GIF89a").U16(Width).U16(Height).U8(0x80 | (Bits - 1)).U8(0).U8(0);
    for (int i = 0; i < (1 << Bits); ++i)
        o.U8(i).U8(255 - i).U8(i / 2);
    o.U8(0x2C).U16(0).U16(0).U16(Width).U16(Height).U8(0).U8(MinCodeSize);
    return o.Str();
}

// LZW codes that expand as far as codes can: each new code the one being defined, so
// strings grow by one a code until the table is full, then the longest string again
// and again. DataBytes of codes, in sub-blocks.
std::string GifBombData(int MinCodeSize, std::size_t DataBytes)
{
    const unsigned clear = 1u << MinCodeSize;
    int size = MinCodeSize + 1;
    unsigned next = clear + 2;
    kelbo::test::LsbBitWriter w;
    w.Put(clear, size);
    w.Put(0, size); // the first root: no entry defined yet
    while (w.Bytes() < DataBytes) {
        const unsigned code = next < 4096 ? next : 4095;
        w.Put(code, size);
        if (next < 4096) {
            ++next;
            if (next >= (1u << size) && size < 12)
                ++size;
        }
    }
    return kelbo::test::GifSubBlocks(w.Finish()) + ";";
}

// A JPEG made by hand, with Huffman tables of one short code each: the DC difference 0
// and, for AC, a run of 16384 empty blocks (or end of block, in a sequential file).
struct JpegFrame {
    bool Progressive = false;
    int Width = 16;
    int Height = 16;
    int Components = 3;
    int LumaSampling = 0x22; // horizontal and vertical factors of the first component
};

std::string JpegHeaders(const JpegFrame &f)
{
    Out o;
    o.U8(0xFF).U8(0xD8);
    o.U8(0xFF).U8(0xDB).Be16(67).U8(0).Fill(64, 1);
    o.U8(0xFF).U8(f.Progressive ? 0xC2 : 0xC0).Be16(8 + 3 * f.Components).U8(8).Be16(f.Height).Be16(f.Width);
    o.U8(f.Components);
    for (int c = 0; c < f.Components; ++c)
        o.U8(c + 1).U8(c == 0 ? f.LumaSampling : 0x11).U8(0);
    // DC: one code of length 1 for category 0. AC: one code of length 1 for 0xE0.
    o.U8(0xFF).U8(0xC4).Be16(2 + 17 + 1).U8(0x00).U8(1).Fill(15, 0).U8(0x00);
    o.U8(0xFF).U8(0xC4).Be16(2 + 17 + 1).U8(0x10).U8(1).Fill(15, 0).U8(0xE0);
    return o.Str();
}

std::string JpegScanHeader(int Components, int Ss, int Se)
{
    Out o;
    o.U8(0xFF).U8(0xDA).Be16(6 + 2 * Components).U8(Components);
    for (int c = 0; c < Components; ++c)
        o.U8(c + 1).U8(0x00);
    return o.U8(Ss).U8(Se).U8(0).Str();
}

std::size_t BlockCount(const JpegFrame &f, int Component)
{
    const int h = Component == 0 ? f.LumaSampling >> 4 : 1;
    const int v = Component == 0 ? f.LumaSampling & 15 : 1;
    const int hMax = f.Components == 1 ? 1 : f.LumaSampling >> 4;
    const int vMax = f.Components == 1 ? 1 : f.LumaSampling & 15;
    const std::size_t mcusAcross = (static_cast<std::size_t>(f.Width) + 8 * hMax - 1) / (8 * hMax);
    const std::size_t mcusDown = (static_cast<std::size_t>(f.Height) + 8 * vMax - 1) / (8 * vMax);
    return mcusAcross * mcusDown * static_cast<std::size_t>(h * v);
}

// The first scan's data for a flat picture: one bit a block, every block.
std::string FlatDcData(const JpegFrame &f)
{
    std::size_t blocks = 0;
    for (int c = 0; c < f.Components; ++c)
        blocks += BlockCount(f, c);
    return std::string((blocks + 7) / 8, '\0');
}

// A progressive grey picture with one DC scan and then Scans - 1 AC scans that each
// skip every block by runs of empty blocks.
std::string JpegManyScans(int Side, int Scans)
{
    JpegFrame f{.Progressive = true, .Width = Side, .Height = Side, .Components = 1, .LumaSampling = 0x11};
    std::string file = JpegHeaders(f) + JpegScanHeader(1, 0, 0) + FlatDcData(f);
    // 16 bits of the run code and 14 extra bits of 0: 16384 blocks a run.
    const std::size_t runs = (BlockCount(f, 0) + 16383) / 16384;
    const std::string acData((runs * 15 + 7) / 8, '\0');
    for (int s = 1; s < Scans; ++s)
        file += JpegScanHeader(1, 1, 63) + acData;
    return file + "\xFF\xD9";
}

// ---------------------------------------------------------------------------------
// Running one load in a fresh process.

struct Outcome {
    std::string Text;        // "ok W H BITS", "error N", "killed by signal N", ...
    double Seconds = 0;
    double CpuSeconds = 0; // user and system: what the load costs on a machine of its own
    std::int64_t PeakBytes = 0;
    std::int64_t BlockBytes = -1; // of the loaded picture, when one was loaded
};

std::int64_t RowBytes(std::int64_t Width, int Bits)
{
    if (Bits == 32)
        return 4 * Width;
    if (Bits == 16 || Bits == 15)
        Bits = 24;
    return (Width * Bits + 31) / 32 * 4;
}

// The block of a picture of Width x Height at Bits, as the kit lays it out.
std::int64_t BlockOf(std::int64_t Width, std::int64_t Height, int Bits)
{
    const std::int64_t table = Bits <= 8 ? 4 << Bits : 0;
    return 40 + table + RowBytes(Width, Bits) * Height;
}

Outcome RunChild(const std::vector<std::string> &Arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {"no pipe"};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const rlimit space{kChildAddressSpace, kChildAddressSpace};
        setrlimit(RLIMIT_AS, &space);
        alarm(kChildSeconds);
        std::vector<char *> argv;
        for (const std::string &a : Arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Outcome o;
    o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.PeakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    o.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFSIGNALED(status)) {
        o.Text = WTERMSIG(status) == SIGALRM ? "stopped after " + std::to_string(kChildSeconds) + " s"
                                              : "killed by signal " + std::to_string(WTERMSIG(status));
        return o;
    }
    // Warnings may come first; the outcome is the line that says it.
    o.Text = "exit " + std::to_string(WEXITSTATUS(status));
    std::size_t from = 0;
    while (from < output.size()) {
        const std::size_t end = std::min(output.find('\n', from), output.size());
        const std::string line = output.substr(from, end - from);
        from = end + 1;
        long width = 0, height = 0;
        int bits = 0, code = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %d %c", &width, &height, &bits, &rest) == 3) {
            o.Text = "ok " + std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
            o.BlockBytes = BlockOf(width, height, bits);
        } else if (std::sscanf(line.c_str(), "error %d", &code) == 1) {
            o.Text = "error " + std::to_string(code);
        } else if (line.rfind("fail", 0) == 0) {
            o.Text = line;
        }
    }
    return o;
}

// The peer, in this program's own fresh process: stb_image's load of the file.
int PeerLoad(const char *Path)
{
    int w = 0, h = 0, n = 0;
    stbi_uc *pixels = stbi_load(Path, &w, &h, &n, 0);
    if (!pixels) {
        std::printf("fail %s\n", stbi_failure_reason());
        return 1;
    }
    std::printf("%d %d %d\n", w, h, 8 * n);
    stbi_image_free(pixels);
    return 0;
}

// Each file is made only when its turn comes, so that this program stays small: the
// loads run in processes forked from it.
struct Bomb {
    std::string Name;
    std::int64_t DeclaredBlock; // the kit's block for the picture the header declares
    std::function<std::string()> Make;
    bool PeerReads = true; // stb_image has no PCX reader
};

std::vector<Bomb> MakeBombs()
{
    std::vector<Bomb> b;
    // The kinds that once took seconds and gigabytes.
    b.push_back({"gif-header-65535x32767-1bit.gif", BlockOf(65535, 32767, 1),
                 [] { return GifHead(1, 65535, 32767, 2) + kEmptyDataAndTrailer; }});
    b.push_back({"gif-800k-lzw-65535x32767-1bit.gif", BlockOf(65535, 32767, 1),
                 [] { return GifHead(1, 65535, 32767, 2) + GifBombData(2, 800000); }});
    b.push_back({"pcx-header-65535x65535-4planes.pcx", BlockOf(65535, 65535, 32),
                 [] { return Pcx(8, 4, 65535, 65535, "", false); }, false});
    b.push_back({"jpeg-baseline-header-65500x10928.jpg", BlockOf(65500, 10928, 24),
                 [] { return JpegHeaders({.Width = 65500, .Height = 10928}) + JpegScanHeader(3, 0, 63); }});
    b.push_back({"jpeg-progressive-4096x4096-6000-scans.jpg", BlockOf(4096, 4096, 8),
                 [] { return JpegManyScans(4096, 6000); }});
    b.push_back({"jpeg-progressive-65500x32767-1-scan.jpg", BlockOf(65500, 32767, 24), [] {
                     return JpegHeaders({.Progressive = true, .Width = 65500, .Height = 32767}) + JpegScanHeader(3, 0, 0);
                 }});

    // Just under the limit, from a header alone or with up to 1 MB of data.
    constexpr int w = kUnderWidth;
    constexpr int h = kUnderHeight;
    b.push_back({"tga-header-10000x9999.tga", BlockOf(w, h, 24), [] { return Tga(2, w, h, 24, ""); }});
    b.push_back({"tga-1mb-runs-10000x9999.tga", BlockOf(w, h, 24), [] { return Tga(10, w, h, 24, TgaRuns(1 << 20)); }});
    b.push_back({"pcx-header-10000x9999-1bit.pcx", BlockOf(w, h, 1), [] { return Pcx(1, 1, w, h, "", false); }, false});
    b.push_back({"pcx-header-10000x9999-8bit.pcx", BlockOf(w, h, 8), [] { return Pcx(8, 1, w, h, "", true); }, false});
    b.push_back({"pcx-header-10000x9999-24bit.pcx", BlockOf(w, h, 24), [] { return Pcx(8, 3, w, h, "", false); }, false});
    b.push_back({"pcx-header-10000x9999-32bit.pcx", BlockOf(w, h, 32), [] { return Pcx(8, 4, w, h, "", false); }, false});
    b.push_back({"pcx-1mb-runs-10000x9999-8bit.pcx", BlockOf(w, h, 8),
                 [] { return Pcx(8, 1, w, h, PcxRuns(1 << 20), true); }, false});
    b.push_back({"pcx-1mb-runs-10000x9999-24bit.pcx", BlockOf(w, h, 24),
                 [] { return Pcx(8, 3, w, h, PcxRuns(1 << 20), false); }, false});
    b.push_back({"gif-header-10000x9999-8bit.gif", BlockOf(w, h, 8),
                 [] { return GifHead(8, w, h, 8) + kEmptyDataAndTrailer; }});
    for (int bits : {1, 4, 8}) {
        const int minCodeSize = std::max(2, bits);
        b.push_back({"gif-800k-lzw-10000x9999-" + std::to_string(bits) + "bit.gif", BlockOf(w, h, bits),
                     [=] { return GifHead(bits, w, h, minCodeSize) + GifBombData(minCodeSize, 800000); }});
    }
    b.push_back({"jpeg-baseline-header-10000x9999.jpg", BlockOf(w, h, 24),
                 [] { return JpegHeaders({.Width = w, .Height = h}) + JpegScanHeader(3, 0, 63); }});
    const JpegFrame grey{.Width = w, .Height = h, .Components = 1, .LumaSampling = 0x11};
    b.push_back({"jpeg-baseline-grey-header-10000x9999.jpg", BlockOf(w, h, 8),
                 [=] { return JpegHeaders(grey) + JpegScanHeader(1, 0, 63); }});
    b.push_back({"jpeg-progressive-header-10000x9999.jpg", BlockOf(w, h, 24),
                 [] { return JpegHeaders({.Progressive = true, .Width = w, .Height = h}) + JpegScanHeader(3, 0, 0); }});
    JpegFrame progressiveGrey = grey;
    progressiveGrey.Progressive = true;
    b.push_back({"jpeg-progressive-grey-header-10000x9999.jpg", BlockOf(w, h, 8),
                 [=] { return JpegHeaders(progressiveGrey) + JpegScanHeader(1, 0, 0); }});
    // Full chroma: 6 bytes a pixel of library memory, near the most its budget allows.
    const JpegFrame full{.Progressive = true, .Width = 7000, .Height = 7000, .LumaSampling = 0x11};
    b.push_back({"jpeg-progressive-444-header-7000x7000.jpg", BlockOf(7000, 7000, 24),
                 [=] { return JpegHeaders(full) + JpegScanHeader(3, 0, 0); }});
    b.push_back({"jpeg-progressive-444-flat-7000x7000.jpg", BlockOf(7000, 7000, 24),
                 [=] { return JpegHeaders(full) + JpegScanHeader(3, 0, 0) + FlatDcData(full) + "\xFF\xD9"; }});
    b.push_back({"jpeg-progressive-4096x4096-100-scans.jpg", BlockOf(4096, 4096, 8),
                 [] { return JpegManyScans(4096, 100); }});
    // Run-length bits: an end-of-bitmap code alone for the whole picture.
    b.push_back({"bmp-rle8-10000x9999.rle", BlockOf(w, h, 8), [] {
                     Out bmp;
                     bmp.U16(0x4D42).U32(14 + 40 + 1024 + 2).U32(0).U32(14 + 40 + 1024);
                     bmp.U32(40).U32(w).U32(h).U16(1).U16(8).U32(1).U32(2).U32(0).U32(0).U32(0).U32(0);
                     return bmp.Fill(1024, 0).U8(0).U8(1).Str();
                 }});
    return b;
}

std::string Megabytes(std::int64_t Bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(Bytes) / (1 << 20));
    return text;
}

} // namespace

// What this machine takes to give a fresh process Bytes of new memory and write them:
// the part of every large load that no reader can avoid.
int TouchMemory(const char *Bytes)
{
    const std::size_t n = std::strtoull(Bytes, nullptr, 10);
    auto *block = static_cast<char *>(std::calloc(n, 1));
    if (!block)
        return 1;
    std::memset(block, 1, n);
    std::printf("%d\n", block[n / 2]);
    std::free(block);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--peer")
        return PeerLoad(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "--touch")
        return TouchMemory(argv[2]);

    const std::string self = fs::canonical("/proc/self/exe").string();
    std::string tool = (fs::path(self).parent_path() / "kelbo-image").string();
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--tool")
            tool = argv[i + 1];
        else if (std::string_view(argv[i]) == "--keep")
            keep = argv[i + 1];
    }
    std::string folder = keep;
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "kelbo-bombs-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
    }
    fs::create_directories(folder);

    auto write = [&](const std::string &Name, const std::string &Contents) {
        const std::string path = folder + "/" + Name;
        std::ofstream(path, std::ios::binary).write(Contents.data(), static_cast<std::streamsize>(Contents.size()));
        return path;
    };
    // The floor: a process that loads a 1 x 1 picture.
    const std::string tiny = write("floor.tga", Tga(2, 1, 1, 24, "abc"));
    std::int64_t floor = 0;
    for (int i = 0; i < 3; ++i)
        floor = std::max(floor, RunChild({tool, "info", tiny}).PeakBytes);
    std::int64_t peerFloor = 0;
    for (int i = 0; i < 3; ++i)
        peerFloor = std::max(peerFloor, RunChild({self, "--peer", tiny}).PeakBytes);

    std::printf("kelbo-image: %s\nfloor: %s MB (kelbo-image), %s MB (stb_image)\n", tool.c_str(),
                Megabytes(floor).c_str(), Megabytes(peerFloor).c_str());
    const std::int64_t touched = BlockOf(kUnderWidth, kUnderHeight, 24);
    const Outcome touch = RunChild({self, "--touch", std::to_string(touched)});
    std::printf("this machine: %.0f ms (%.0f ms of processor time) to make and write %s MB of fresh memory\n",
                touch.Seconds * 1000, touch.CpuSeconds * 1000, Megabytes(touched).c_str());
    std::printf("target: at most %.0f ms, and memory above the floor at most 2 x block + file + 1 MiB\n"
                "(a refused file: the block its header declares)\n\n",
                kTimeLimitSeconds * 1000);
    std::printf("%-44s %8s | %-22s %7s %7s %9s %9s %-5s | %-24s %7s %7s %9s\n", "file", "bytes", "kelbo-image", "ms",
                "cpu ms", "extra MB", "block MB", "", "stb_image", "ms", "cpu ms", "extra MB");
    int over = 0;
    for (const Bomb &bomb : MakeBombs()) {
        std::string contents = bomb.Make();
        const std::string path = write(bomb.Name, contents);
        const auto size = static_cast<std::int64_t>(contents.size());
        std::string().swap(contents); // not carried into the forked loads
        const Outcome kit = RunChild({tool, "info", path});
        const std::int64_t extra = std::max<std::int64_t>(0, kit.PeakBytes - floor);
        const std::int64_t block = std::max<std::int64_t>(0, kit.BlockBytes);
        // A refused file is held to the block its header declares.
        const std::int64_t allowed = 2 * (kit.BlockBytes < 0 ? bomb.DeclaredBlock : block) + size + kFixedAllowance;
        const bool fits = kit.Seconds <= kTimeLimitSeconds && extra <= allowed;
        over += fits ? 0 : 1;
        std::printf("%-44s %8" PRId64 " | %-22s %7.0f %7.0f %9s %9s %-5s | ", bomb.Name.c_str(), size,
                    kit.Text.c_str(), kit.Seconds * 1000, kit.CpuSeconds * 1000, Megabytes(extra).c_str(),
                    kit.BlockBytes < 0 ? "-" : Megabytes(block).c_str(), fits ? "ok" : "OVER");
        if (bomb.PeerReads) {
            const Outcome peer = RunChild({self, "--peer", path});
            std::printf("%-24.24s %7.0f %7.0f %9s\n", peer.Text.c_str(), peer.Seconds * 1000, peer.CpuSeconds * 1000,
                        Megabytes(std::max<std::int64_t>(0, peer.PeakBytes - peerFloor)).c_str());
        } else {
            std::printf("%-30s\n", "(no reader)");
        }
        std::fflush(stdout);
        if (keep.empty())
            fs::remove(path);
    }
    if (keep.empty())
        fs::remove_all(folder);
    std::printf("\n%d of the files over the target\n", over);
    return 0;
}
