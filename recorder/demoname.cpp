#include "recorder/demoname.h"

#include "recorder/scripttext.h"

namespace kelbo {

namespace {

constexpr int kHoursPerHalfDay = 12;
constexpr int kTwoDigits = 2;
constexpr int kDecimal = 10;
constexpr char16_t kQuote = u'\'';
constexpr char32_t kFirstPrintable = 32;

// Characters no Windows file name may hold, and ";", which would end the game's record
// command inside the name.
constexpr char16_t kBarredFromName[] = u"\\/*?\"<>|;";

bool BarredFromName(char32_t c)
{
    return c < kFirstPrintable ||
           (c < 0x80 && QStringView(kBarredFromName).contains(QChar(static_cast<char16_t>(c))));
}

// The game records the demo into a file of this name on the player's Windows system,
// and the script carries it in 8 bits: a barred character becomes "-", one the script
// cannot carry "_", so the name shown is the name recorded.
QString OneFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (BarredFromName(c))
            safe += u'-';
        else if (!AnsiCarries(c))
            safe += u'_';
        else
            safe += QChar(static_cast<char16_t>(c));
    }
    return safe;
}

// One piece of a QLocale time format: a field letter run, or literal text.
struct FormatToken {
    QChar field;    // the field letter, or null for literal text
    int length = 0; // letters in the run
    QString text;   // the literal text, quotes removed
};

bool IsDesignatorLetter(QChar c)
{
    return c == u'A' || c == u'a';
}

bool IsFieldLetter(QChar c)
{
    return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u't' ||
           IsDesignatorLetter(c);
}

// Splits a QLocale time format into fields and literal text ('quoted' text, with ''
// for one quote, is literal; so are letters that name no field).
QList<FormatToken> Tokenize(const QString &format)
{
    QList<FormatToken> tokens;
    const auto appendLiteral = [&tokens](const QString &text) {
        if (tokens.isEmpty() || !tokens.back().field.isNull())
            tokens.append(FormatToken{});
        tokens.back().text += text;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == kQuote) {
            if (i + 1 < format.size() && format[i + 1] == kQuote) {
                appendLiteral(QString(kQuote));
                i += 2;
                continue;
            }
            const qsizetype close = format.indexOf(kQuote, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            appendLiteral(format.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (!IsFieldLetter(c)) {
            appendLiteral(QString(c));
            ++i;
            continue;
        }
        FormatToken token{c, 0, {}};
        if (IsDesignatorLetter(c)) {
            // "AP", "ap", "A" or "a": one designator
            token.length = 1;
            if (i + 1 < format.size() && format[i + 1].toLower() == u'p')
                ++token.length;
        } else {
            while (i + token.length < format.size() && format[i + token.length] == c)
                ++token.length;
        }
        tokens.append(token);
        i += token.length;
    }
    return tokens;
}

qsizetype FindField(const QList<FormatToken> &tokens, qsizetype from, bool (*match)(QChar))
{
    for (qsizetype i = from; i < tokens.size(); ++i) {
        if (!tokens[i].field.isNull() && match(tokens[i].field))
            return i;
    }
    return -1;
}

bool IsHourLetter(QChar c)
{
    return c == u'h' || c == u'H';
}

bool IsMinuteLetter(QChar c)
{
    return c == u'm';
}

// Reads the clock conventions of one time format into `formats`; false when the format
// names no hours.
bool ReadTimeFormat(const QString &format, RegionalFormats &formats)
{
    const QList<FormatToken> tokens = Tokenize(format);
    const qsizetype hour = FindField(tokens, 0, IsHourLetter);
    if (hour < 0)
        return false;
    const qsizetype designator = FindField(tokens, 0, IsDesignatorLetter);
    // As QLocale reads it: "h" counts to 12 only with a designator, "H" always to 23.
    formats.twelveHour = designator >= 0 && tokens[hour].field == u'h';
    formats.designatorFirst = formats.twelveHour && designator < hour;
    formats.hourLeadingZero = tokens[hour].length >= kTwoDigits;

    const qsizetype minute = FindField(tokens, hour + 1, IsMinuteLetter);
    if (minute >= 0) {
        QString separator;
        for (qsizetype i = hour + 1; i < minute; ++i)
            separator += tokens[i].text;
        formats.timeSeparator = separator;
    }
    return true;
}

} // namespace

RegionalFormats RegionalFormats::FromLocale(const QLocale &locale)
{
    RegionalFormats formats;
    formats.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    formats.amText = locale.amText();
    formats.pmText = locale.pmText();
    // The short format has the plainest separator; the long one is asked only when the
    // short one names no hours.
    if (!ReadTimeFormat(locale.timeFormat(QLocale::ShortFormat), formats))
        ReadTimeFormat(locale.timeFormat(QLocale::LongFormat), formats);
    return formats;
}

QString FormatDemoDate(const QDate &date, const RegionalFormats &formats)
{
    return date.toString(formats.shortDateFormat);
}

QString FormatDemoTime(const QTime &time, const RegionalFormats &formats)
{
    int hour = time.hour();
    if (formats.twelveHour) {
        hour %= kHoursPerHalfDay;
        if (hour == 0)
            hour = kHoursPerHalfDay;
    }
    const QString hours = formats.hourLeadingZero
                              ? QStringLiteral("%1").arg(hour, kTwoDigits, kDecimal, QChar(u'0'))
                              : QString::number(hour);
    const QString clock = hours + formats.timeSeparator +
                          QStringLiteral("%1").arg(time.minute(), kTwoDigits, kDecimal, QChar(u'0')) +
                          formats.timeSeparator +
                          QStringLiteral("%1").arg(time.second(), kTwoDigits, kDecimal, QChar(u'0'));
    if (!formats.twelveHour)
        return clock;
    const QString &designator = time.hour() < kHoursPerHalfDay ? formats.amText : formats.pmText;
    return formats.designatorFirst ? designator + u' ' + clock : clock + u' ' + designator;
}

QString ComposeDemoName(const NamingOptions &options, const RegionalFormats &formats,
                        const std::function<QDateTime()> &clock)
{
    QString name;
    if (options.usePrefix)
        name += options.prefix;
    // Trimming here drops the joining space when nothing came before, and leading
    // spaces of the prefix; a prefix alone is taken as typed.
    if (options.useDate)
        name = TrimControls(name + u' ' + FormatDemoDate(clock().date(), formats));
    if (options.useTime)
        name = TrimControls(name + u' ' + FormatDemoTime(clock().time(), formats));
    // The game's record command takes the name as one word, and a colon cannot stand in a
    // file name.
    name.replace(u' ', u'_');
    name.replace(u':', u'`');
    return OneFileName(name);
}

QString RepeatingNamesQuestion(const NamingOptions &options, const QString &example)
{
    const QString which =
        options.useDate
            ? QStringLiteral("Without the time in the name, all demos recorded on one day get the same "
                             "name (today %1).")
            : QStringLiteral("Without the date and the time in the name, every demo gets the same name, %1.");
    return which.arg(example) +
           QStringLiteral(" Demos of the same name replace each other: each recording overwrites the "
                          "one before it.\n\nEnable recording all the same?");
}

QString EmptyDemoNameMessage()
{
    return QStringLiteral("The demo name is empty, so the game would have no name to record under.\n\n"
                          "Tick Date or Time, or tick Prefix and type a prefix.");
}

} // namespace kelbo
