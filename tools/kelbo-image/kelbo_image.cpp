// kelbo-image: the image kit from the command line. Loads files as the program does and
// tells their size, or writes what was loaded as a Windows bitmap file.

#include "imaging/bmpfile.h"
#include "imaging/imagekit.h"
#include "imaging/loader.h"
#include "tools/kelbo-image/kelbo_image_common.h"
#include "tools/kelbo-image/kelbo_image_jpeg.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace kelbo;

const char *const kUsage =
    "Usage: kelbo-image COMMAND ARGUMENTS\n"
    "\n"
    "Loads image files (.tga, .jpg, .bmp, .dib, .rle, .pcx, .gif) as Kelbo does.\n"
    "\n"
    "Commands:\n"
    "  info [--repeat N] FILE   print WIDTH HEIGHT BITS of the loaded image\n"
    "                           (N loads, each released again; 1 by default)\n"
    "  bmp FILE OUT             write the loaded image to OUT as a Windows bitmap file\n"
    "  jpeg FILE OUT [QUALITY]  write a true-colour image to OUT as a JPEG file\n"
    "  jpeg-all FOLDER [QUALITY] [--overwrite] [--jobs N]\n"
    "                           convert every .tga under FOLDER to a .jpg beside it,\n"
    "                           N at a time (default: one per core)\n"
    "  --help                   show this text\n"
    "  --version                print the version\n"
    "\n"
    "QUALITY is a whole number from 1 to 100 (default 80).\n"
    "\n"
    "Exit codes: 0 done, 1 a file failed (\"error CODE: FILE: MESSAGE\" on standard\n"
    "error) or was not converted, 2 wrong arguments.\n";

int Usage(std::string_view Problem)
{
    std::cerr << "kelbo-image: " << Problem << "\n\n" << kUsage;
    return kExitUsage;
}

// The failure line is printed through PrintFailure and exit code 1 is returned, so a command can
// return this call directly.
int Failure(std::uint16_t Code, const std::string &File)
{
    PrintFailure(Code, File);
    return kExitFailed;
}

// The program asks the user about a JPEG library warning; here it is told on standard
// error and the load goes on, as OK in the program's box would.
JpegWarningAnswer PrintWarning(const char *Text)
{
    // Returning Ok lets the load continue past the warning.
    std::cerr << "warning: " << Text << '\n';
    return JpegWarningAnswer::Ok;
}

int Info(int argc, char **argv)
{
    long repeat = 1;
    int next = 0;
    if (next < argc && std::string_view(argv[next]) == "--repeat") {
        if (next + 1 >= argc)
            return Usage("--repeat needs a count");
        const std::string_view count = argv[next + 1];
        // from_chars accepts no leading '+' or space. The end check rejects trailing text such as
        // "2x", and repeat < 1 rejects "0" and "-3".
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), repeat);
        if (error != std::errc() || end != count.data() + count.size() || repeat < 1)
            return Usage("the count of --repeat must be a whole number of 1 or more");
        next += 2;
    }
    // Exactly one argument, the FILE, must remain after the option.
    if (argc - next != 1)
        return Usage("info takes one FILE");
    const std::string file = argv[next];

    PackedDibPtr image;
    for (long i = 0; i < repeat; ++i) {
        // Each load as the program makes it: the picture before it already released.
        image.reset();
        image.reset(LoadImageFile(file.c_str(), kLoadInMemory));
        // A failure on any pass ends the loop and reports ImageError from that pass.
        if (!image)
            return Failure(ImageError(), file);
    }
    // A top-down block stores a negative height, and its magnitude is printed, so a biHeight of -2
    // shows as 2.
    const std::int64_t height = image->biHeight;
    std::cout << image->biWidth << ' ' << (height < 0 ? -height : height) << ' ' << image->biBitCount << '\n';
    return kExitOk;
}

// This deleter lets unique_ptr close the stream on every early return.
struct FileCloser {
    void operator()(std::FILE *File) const { std::fclose(File); }
};

int Bmp(int argc, char **argv)
{
    if (argc != 2)
        return Usage("bmp takes FILE and OUT");
    const std::string file = argv[0];
    const std::string out = argv[1];
    PackedDibPtr image(LoadImageFile(file.c_str(), kLoadInMemory));
    if (!image)
        return Failure(ImageError(), file);

    const std::size_t blockBytes = PackedDibSize(image.get());
    // The load and its check come before OUT is opened, so a failed load creates no output file.
    const auto header = FileHeaderFor(image.get());

    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(out.c_str(), "wb"));
    if (!stream)
        return Failure(kErrOpenWrite, out);
    // Because of &&, the block is not written when the header write comes up short.
    const bool written = std::fwrite(header.data(), 1, header.size(), stream.get()) == header.size() &&
                         std::fwrite(image.get(), 1, blockBytes, stream.get()) == blockBytes;
    // release() hands the stream to this fclose, so the deleter does not close it a second time.
    // fclose's result counts as well, because buffered data is flushed there and that flush can
    // fail.
    if (std::fclose(stream.release()) != 0 || !written)
        return Failure(kErrWrite, out);
    return kExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage("no command given");
    const std::string_view command = argv[1];
    // The handler is set before dispatch, so every command that loads a JPEG prints warnings
    // instead of asking.
    SetJpegWarningHandler(PrintWarning);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "kelbo-image " KELBO_VERSION "\n";
        return kExitOk;
    }
    // Each command receives only the arguments after its own name.
    if (command == "info")
        return Info(argc - 2, argv + 2);
    if (command == "bmp")
        return Bmp(argc - 2, argv + 2);
    if (command == "jpeg")
        return RunJpegCommand(argc - 2, argv + 2);
    if (command == "jpeg-all")
        return RunJpegAllCommand(argc - 2, argv + 2);
    return Usage("unknown command '" + std::string(command) + "'");
}
