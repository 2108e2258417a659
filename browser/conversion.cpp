/*
 * Turns the image kit's conversion rules and outcome codes into what the browser shows: whether a
 * name is offered for JPEG conversion, the JPEG name beside a screenshot, and the reason and
 * remedy for a failed conversion. ConversionFailedMessage joins the output path, the text from
 * ConversionFailureReason and the RemedyLine of what ConversionRemedy found into one error text.
 */
#include "browser/conversion.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "imaging/conversion.h"
#include "imaging/imagekit.h"

#include <QDir>

#include <string>
#include <string_view>

namespace kelbo {

namespace {

constexpr int kExtensionLength = 3; // "TGA" or "tga": the name's last characters
constexpr const char *kConvertibleExtension = "TGA";

} // namespace

bool OffersConversion(const QString &caption)
{
    // Only the last three characters are compared, upper-cased: "Shot.tga" and "SHOT.TGA" match,
    // but "shot.tga.bak" does not.
    return caption.right(kExtensionLength).toUpper() == QLatin1String(kConvertibleExtension);
}

QString ConvertedFileName(const QString &caption)
{
    // The name goes to the kit as bytes and comes back the same way, so a name that is not valid
    // UTF-8 keeps every byte.
    const QByteArray bytes = FileNameBytes(caption);
    const std::string jpeg = JpegNameBeside(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return FileNameFromBytes(QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())));
}

QString ConversionFailureReason(std::uint16_t code)
{
    switch (code) {
    case kErrOpenWrite:
        return QStringLiteral("The file cannot be created. The folder may be read-only, or another "
                              "program may be using the file.");
    case kErrWrite:
        return QStringLiteral("The file could not be written completely. The disk may be full.");
    case kErrTrueColourOnly:
        return QStringLiteral("Only true-colour images can be converted to JPEG.");
    case kErrNoMemory:
        return QStringLiteral("There is not enough memory.");
    // A batch loads each screenshot first; these are the reader's reasons.
    case kErrBadFormat:
    case kErrPrematureEnd:
        // Both reader codes share one sentence, and the number tells them apart.
        return QStringLiteral("The screenshot is damaged or not a picture this program reads (code %1).").arg(code);
    case kErrRead:
        return QStringLiteral("The screenshot ends early: it may be damaged or still being written.");
    case kErrOpenRead:
        return QStringLiteral("The screenshot cannot be opened for reading.");
    case kErrNotFound:
        return QStringLiteral("The screenshot is no longer there.");
    default:
        return QStringLiteral("The JPEG encoder failed (code %1).").arg(code);
    }
}

RemedyAt ConversionRemedy(std::uint16_t code, const QString &outputFile)
{
    // Only the two write failures get a remedy, found by probing the output file's folder; every
    // other code gets an empty RemedyAt.
    switch (code) {
    case kErrOpenWrite:
        return ProbeRemedy(0, outputFile, FileUse::Write);
    case kErrWrite:
        return ProbeRemedy(kIoDiskFull, outputFile, FileUse::Write);
    default:
        return {};
    }
}

QString ConversionFailedMessage(const QString &outputFile, std::uint16_t code, const RemedyAt &remedy)
{
    return QStringLiteral("The image could not be converted and saved as:\n\n")
           + QDir::toNativeSeparators(outputFile) + QStringLiteral("\n\n")
           + ConversionFailureReason(code) + RemedyLine(remedy);
}

} // namespace kelbo
