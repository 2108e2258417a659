#pragma once
// Converting screenshots to JPEG as the viewer and Convert All show it: which files
// are offered, the name of the JPEG beside one, and why a conversion failed with what
// the user can do about it. The kit's side of the same rules is imaging/conversion.h.

#include "base/failure.h"

#include <QString>
#include <cstdint>

namespace kelbo {

// Conversion is offered only for TGA screenshots: the last three characters of the
// name, in any case.
bool OffersConversion(const QString &caption);

// The JPEG file beside a screenshot, by the kit's rule, every byte of the name kept.
QString ConvertedFileName(const QString &caption);

// Why a conversion failed, in plain words, from the kit's outcome code (of the JPEG
// writer, or of the load before it).
QString ConversionFailureReason(std::uint16_t code);
// What the user can do about a failed write of `outputFile`, found by looking at its
// folder; Remedy::None for the other codes.
RemedyAt ConversionRemedy(std::uint16_t code, const QString &outputFile);
// The error box's text for a conversion that failed: the output file, the reason, and
// the remedy when there is one.
QString ConversionFailedMessage(const QString &outputFile, std::uint16_t code, const RemedyAt &remedy = {});

} // namespace kelbo
