// The front of the image kit: choosing the reader, the message table, the small
// accessors of a PackedDib.

#include "imaging/imagekit.h"
#include "imaging/loader.h"

#include <array>
#include <filesystem>
#include <new>
#include <system_error>

namespace kelbo {

namespace {

constinit thread_local bool g_EndedEarly = false;

struct ErrorMessage {
    std::uint16_t Code;
    const char *Text; // UTF-8
};

// The kit's messages, kept in its string table under these identifiers.
constexpr std::array kMessages{
    ErrorMessage{kErrUserAbort, "Funktionsabbruch durch Benutzer."},
    ErrorMessage{kErrNoMemory, "Nicht genügend Speicher."},
    ErrorMessage{kErrCannotLock, "Speicher kann nicht fixiert werden."},
    ErrorMessage{kErrBadFormat, "Das Bild hat ein falsches Format: "},
    ErrorMessage{kErrOpenRead, "Fehler beim Öffnen zum Lesen, Datei "},
    ErrorMessage{kErrOpenWrite, "Fehler beim Öffnen zum Schreiben, Datei "},
    ErrorMessage{kErrRead, "Lesefehler Datei "},
    ErrorMessage{kErrWrite, "Schreibfehler Datei "},
    ErrorMessage{kErrNotFound, "Datei nicht gefunden: "},
    ErrorMessage{kErrNotBitmap, "Diese Datei ist keine Windows-Bitmap: "},
    ErrorMessage{kErrUnsupported, "Dieses Grafik-Format wird nicht unterstützt: "},
    ErrorMessage{kErrTrueColourRequired, "Diese Funktion geht nur mit TrueColor-Bildern. Das Bild hat weniger Farben: "},
    ErrorMessage{kErrNotTrueColour, "Diese Funktion geht nicht mit TrueColor-Bildern: "},
    ErrorMessage{kErrPrematureEnd, "Vorzeitiges Bildende: "},
    ErrorMessage{kErrShrinkSize, "Die Zielbildmaße müssen beim Verkleinern beide kleiner sein als die Originalbildmaße: "},
    ErrorMessage{kErrEnlargeSize, "Die Zielbildmaße müssen beim Vergrößern beide größer sein als die Originalbildmaße: "},
    ErrorMessage{kErrOldLibrary, "In Ihrem System befindet sich eine veraltete Pixolan.dll.\nBesorgen Sie sich die aktuelle Version "},
    ErrorMessage{kMsgJpegWarningCaption, "Pixolan.dll - JPEG-Warnung"},
    ErrorMessage{kErrTrueColourOnly, "Nur Echtfarb-Bilder können in dieser Version in JPEG-Bilder konvertiert werden."},
};

// The extensions in the order they are compared.
struct ExtensionFormat {
    std::string_view Extension;
    ImageFormat Format;
};
constexpr std::array kExtensions{
    ExtensionFormat{".bmp", ImageFormat::Bmp}, ExtensionFormat{".dib", ImageFormat::Bmp},
    ExtensionFormat{".rle", ImageFormat::Bmp}, ExtensionFormat{".jpg", ImageFormat::Jpeg},
    ExtensionFormat{".tga", ImageFormat::Tga}, ExtensionFormat{".pcx", ImageFormat::Pcx},
    ExtensionFormat{".gif", ImageFormat::Gif},
};

// '/' and a drive's ':' everywhere, and the platform's own separator ('\\' on Windows).
bool IsPathSeparator(char c)
{
    return c == '/' || c == ':' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// The text from the last dot to the end, when no separator follows that dot.
std::string LowerExtension(std::string_view Name)
{
    const std::size_t dot = Name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string ext(Name.substr(dot));
    for (char &c : ext) {
        if (IsPathSeparator(c))
            return {};
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

std::uint16_t RunReader(ImageFormat Format)
{
    switch (Format) {
    case ImageFormat::Bmp:
        return BmpLoad();
    case ImageFormat::Jpeg:
        return JpegLoad();
    case ImageFormat::Tga:
        return TgaLoad();
    case ImageFormat::Pcx:
        return PcxLoad();
    case ImageFormat::Gif:
        return GifLoad();
    case ImageFormat::None:
        break;
    }
    return kErrUnsupported;
}

// Finds the file and runs its reader; the outcome, kErrNone with the image in Result.
std::uint16_t RunLoad(const char *FileName, LoadMode Mode) noexcept
{
    // Taking the name in and looking the file up allocate as well: a lack of memory
    // there ends the load like one in a reader.
    try {
        ResetLoader(FileName, Mode);
        const std::string &name = Loader().FileName;

        std::error_code ec;
        const auto status = std::filesystem::status(std::filesystem::path(name), ec);
        if (name.empty() || ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
            return kErrNotFound;

        const ImageFormat format = FormatFromExtension(LowerExtension(name));
        if (format == ImageFormat::None)
            return kErrUnsupported;

        std::uint16_t code = RunReader(format);
        // A reader that says success over a failure a routine recorded, or without an
        // image, has failed all the same.
        if (code == kErrNone)
            code = ImageError();
        if (code == kErrNone && !Loader().Result)
            code = kErrLibrary;
        return code;
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    } catch (...) {
        return kErrLibrary;
    }
}

// Finishes the load under way once, on every way out of LoadImageFile, with the
// outcome the load has come to by then.
class LoadFinisher {
public:
    explicit LoadFinisher(const std::uint16_t &Code) : code_(Code) {}
    LoadFinisher(const LoadFinisher &) = delete;
    LoadFinisher &operator=(const LoadFinisher &) = delete;
    ~LoadFinisher() { FinishLoad(code_); }

private:
    const std::uint16_t &code_;
};

} // namespace

const char *ImageErrorText(std::uint16_t Code)
{
    for (const ErrorMessage &m : kMessages)
        if (m.Code == Code)
            return m.Text;
    return nullptr;
}

ImageFormat FormatFromExtension(std::string_view Extension)
{
    for (const ExtensionFormat &e : kExtensions)
        if (e.Extension == Extension)
            return e.Format;
    return ImageFormat::None;
}

PackedDib LoadImageFile(const char *FileName, int InMemory)
{
    std::uint16_t code = kErrLibrary;
    {
        const LoadFinisher finish(code);
        code = RunLoad(FileName, InMemory != 0 ? kLoadInMemory : kLoadFromFile);
    }
    // Readers stop where the file gives no more and finish the picture from there; a
    // read past the end is what tells a short file from a whole one.
    g_EndedEarly = code == kErrNone && Loader().InputEnded != 0;
    // FinishLoad has released the image of a failed load.
    return Loader().Result.release();
}

bool ImageEndedEarly()
{
    return g_EndedEarly;
}

std::uint32_t ImageDimensions(PackedDib Image)
{
    if (!Image)
        return 0;
    return (static_cast<std::uint32_t>(Image->biHeight) << 16) |
           (static_cast<std::uint32_t>(Image->biWidth) & 0xFFFF);
}

} // namespace kelbo
