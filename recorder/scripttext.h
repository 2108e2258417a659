#pragma once
// The texts of the game's script and of the demo names in it.

#include <QByteArray>
#include <QString>

namespace kelbo {

// The game reads its script as 8-bit text: this converts where its bytes are made. (The
// settings record keeps its texts in the system's own 8-bit encoding, see settings.h.)
QByteArray ToAnsi(const QString &text);
// Whether ToAnsi keeps the character as it is.
constexpr bool AnsiCarries(char32_t c) { return c <= 0xFF; }

// Removes leading and trailing characters of codes 0 to 32.
QString TrimControls(const QString &text);

} // namespace kelbo
