/*
 * Converts file names between raw bytes and QString without losing any byte. Valid UTF-8 decodes
 * normally, and each byte that starts no well-formed sequence becomes one lone low surrogate in
 * U+DC80..U+DCFF. FileNameFromBytes first tries a whole-string decode, and otherwise walks the
 * bytes with Utf8SequenceLength. FileNameBytes finds carried code points with IsCarriedByte and
 * re-encodes the text between them. DisplayFileName swaps each carried code point for U+FFFD.
 */
#include "base/filename.h"

#include <QStringView>

namespace kelbo {

namespace {

// A byte outside valid UTF-8 travels as this code point plus the byte.
constexpr char16_t kCarriedByteBase = 0xDC00;
// The carried range starts at base + 0x80 because a byte below 0x80 is ASCII, which
// Utf8SequenceLength always accepts as length 1, so it is never carried.
constexpr char16_t kFirstCarriedByte = kCarriedByteBase + 0x80;
constexpr char16_t kLastCarriedByte = kCarriedByteBase + 0xFF;

bool IsContinuation(unsigned char c)
{
    // A continuation byte has its top two bits 10, i.e. 0x80..0xBF.
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there
// starts none (overlong forms, surrogates and code points past U+10FFFF are not
// well-formed).
qsizetype Utf8SequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size check comes first so that byte(1) and later bytes are read only when the whole
    // sequence fits.
    if (at + length > bytes.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
    }
    return length;
}

bool IsCarriedByte(QStringView name, qsizetype at)
{
    const char16_t c = name[at].unicode();
    // A code point in the range that follows a high surrogate is the second half of a real pair
    // and not a carried byte.
    return c >= kFirstCarriedByte && c <= kLastCarriedByte
           && (at == 0 || !name[at - 1].isHighSurrogate());
}

} // namespace

QString FileNameFromBytes(const QByteArray &bytes)
{
    QString name = QString::fromUtf8(bytes);
    // Invalid input decodes with replacement characters, so its re-encoding differs from `bytes`
    // and the slow path runs.
    if (name.toUtf8() == bytes)
        return name; // valid UTF-8, the usual case
    name.clear();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            // For "a\xFFb", 'a' has length 1, 0xFF is no valid lead and becomes U+DCFF, and 'b'
            // follows; FileNameBytes turns U+DCFF back into 0xFF.
            name.append(QChar(static_cast<char16_t>(kCarriedByteBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            name.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return name;
}

QByteArray FileNameBytes(const QString &name)
{
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!IsCarriedByte(name, at))
            continue;
        // The text since the last carried byte is encoded as UTF-8 before the byte itself is
        // appended, which keeps the original order.
        bytes += QStringView(name).mid(runStart, at - runStart).toUtf8();
        bytes += static_cast<char>(name[at].unicode() - kCarriedByteBase);
        runStart = at + 1;
    }
    bytes += QStringView(name).mid(runStart).toUtf8();
    return bytes;
}

QString DisplayFileName(const QString &name)
{
    QString shown = name;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        if (IsCarriedByte(shown, at))
            shown[at] = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace kelbo
