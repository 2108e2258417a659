/*
 * Turns script text into Latin-1 bytes, and trims characters of codes 0 to 32 from both ends of a
 * text.
 */
#include "recorder/scripttext.h"

namespace kelbo {

namespace {

constexpr char16_t kHighestControlCode = 32;

} // namespace

QByteArray ToAnsi(const QString &text)
{
    return text.toLatin1();
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= kHighestControlCode)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= kHighestControlCode)
        --end;
    // For example, " \tF12 " gives "F12", and a text of only spaces gives an empty string.
    return text.mid(begin, end - begin);
}

} // namespace kelbo
