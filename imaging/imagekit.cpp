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

struct ErrorMessage {
    std::uint16_t Code;
    const char *Text; // UTF-8
};

// The kit's messages, kept in its string table under these identifiers.
constexpr std::array kMessages{
    ErrorMessage{128, "Funktionsabbruch durch Benutzer."},
    ErrorMessage{129, "Nicht genügend Speicher."},
    ErrorMessage{130, "Speicher kann nicht fixiert werden."},
    ErrorMessage{131, "Das Bild hat ein falsches Format: "},
    ErrorMessage{132, "Fehler beim Öffnen zum Lesen, Datei "},
    ErrorMessage{133, "Fehler beim Öffnen zum Schreiben, Datei "},
    ErrorMessage{134, "Lesefehler Datei "},
    ErrorMessage{135, "Schreibfehler Datei "},
    ErrorMessage{136, "Datei nicht gefunden: "},
    ErrorMessage{137, "Diese Datei ist keine Windows-Bitmap: "},
    ErrorMessage{138, "Dieses Grafik-Format wird nicht unterstützt: "},
    ErrorMessage{139, "Diese Funktion geht nur mit TrueColor-Bildern. Das Bild hat weniger Farben: "},
    ErrorMessage{140, "Diese Funktion geht nicht mit TrueColor-Bildern: "},
    ErrorMessage{141, "Vorzeitiges Bildende: "},
    ErrorMessage{142, "Die Zielbildmaße müssen beim Verkleinern beide kleiner sein als die Originalbildmaße: "},
    ErrorMessage{143, "Die Zielbildmaße müssen beim Vergrößern beide größer sein als die Originalbildmaße: "},
    ErrorMessage{144, "In Ihrem System befindet sich eine veraltete Pixolan.dll.\nBesorgen Sie sich die aktuelle Version "},
    ErrorMessage{145, "Pixolan.dll - JPEG-Warnung"},
    ErrorMessage{146, "Nur Echtfarb-Bilder können in dieser Version in JPEG-Bilder konvertiert werden."},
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

bool RunReader(ImageFormat Format)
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
    return false;
}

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
    bool ok = false;
    // Taking the name in and looking the file up allocate as well: a lack of memory
    // there ends the load like one in a reader.
    try {
        ResetLoader(FileName, InMemory != 0);
        const std::string &name = Loader.FileName;

        std::error_code ec;
        const auto status = std::filesystem::status(std::filesystem::path(name), ec);
        if (name.empty() || ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
            SetImageError(kErrNotFound);
            return nullptr;
        }

        const ImageFormat format = FormatFromExtension(LowerExtension(name));
        if (format == ImageFormat::None) {
            SetImageError(kErrUnsupported);
            return nullptr;
        }

        ok = RunReader(format);
    } catch (const std::bad_alloc &) {
        FinishLoad(kErrNoMemory);
    } catch (...) {
        FinishLoad(kErrLibrary);
    }
    if (!ok || ImageError() != kErrNone || !Loader.Result) {
        if (ImageError() == kErrNone)
            SetImageError(kErrLibrary); // a reader that failed without saying why
        FinishLoad(ImageError());
        return nullptr;
    }
    return Loader.Result.release();
}

std::uint32_t ImageDimensions(PackedDib Image)
{
    if (!Image)
        return 0;
    return (static_cast<std::uint32_t>(Image->biHeight) << 16) |
           (static_cast<std::uint32_t>(Image->biWidth) & 0xFFFF);
}

} // namespace kelbo
