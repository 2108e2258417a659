/*
 * Tests how a recording's file name is built from naming options, regional date and time formats
 * and a clock, and how those formats are read from real locales. DayMonthYear24 and MonthDayYear12
 * build the two base formats, and With copies one and changes a single field for each variant. At
 * fixes the day so that only the time varies. The clock is passed as a callable, so a test decides
 * what each read returns and can count the reads. The expected names show the parts joined by "_",
 * with ":" turned into a backtick and "/" into "-".
 */
#include "recorder/demoname.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelbo {
namespace {

// Day-month-year with "-", four-digit year; 24-hour clock without leading zero.
RegionalFormats DayMonthYear24()
{
    // Fields not set here keep RegionalFormats' defaults, amText and pmText among them; with
    // twelveHour false, the expected names carry no designator.
    RegionalFormats formats;
    formats.shortDateFormat = QStringLiteral("dd-MM-yyyy");
    formats.timeSeparator = QStringLiteral(":");
    formats.twelveHour = false;
    formats.hourLeadingZero = false;
    return formats;
}

// Month/day/year with "/"; 12-hour clock, designator after the time.
RegionalFormats MonthDayYear12()
{
    // designatorFirst is left at its default, and the 12-hour cases that do not set it expect the
    // designator after the time, as in 2`05`09_PM.
    RegionalFormats formats;
    formats.shortDateFormat = QStringLiteral("M/d/yyyy");
    formats.timeSeparator = QStringLiteral(":");
    formats.twelveHour = true;
    formats.hourLeadingZero = false;
    formats.amText = QStringLiteral("AM");
    formats.pmText = QStringLiteral("PM");
    return formats;
}

// Takes the formats by value, so each case changes its own copy and the shared bases stay as
// built; a function pointer only accepts lambdas that capture nothing.
RegionalFormats With(RegionalFormats formats, void (*change)(RegionalFormats &))
{
    change(formats);
    return formats;
}

QDateTime At(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second));
}

// The prefix is stored even when usePrefix is false; the "date and time" cases pass ctf that way
// and expect no trace of it in the name.
NamingOptions Options(bool usePrefix, const QString &prefix, bool useDate, bool useTime)
{
    NamingOptions options;
    options.usePrefix = usePrefix;
    options.prefix = prefix;
    options.useDate = useDate;
    options.useTime = useTime;
    return options;
}

// Trace of "everything, month/day/year": the date M/d/yyyy gives 12/13/2026, which becomes
// 12-13-2026; 14:05:09 on the 12-hour clock gives 2`05`09; PM follows last, each part joined by
// "_".
TEST(DemoName, ComposedNames)
{
    const QString ctf = QStringLiteral("ctf");
    const RegionalFormats dmy = DayMonthYear24();
    const RegionalFormats mdy = MonthDayYear12();
    struct Case {
        const char *name;
        NamingOptions options;
        RegionalFormats formats;
        QDateTime now;
        const char *expected;
    };
    // In the prefix cases, " ab " on its own keeps both spaces as underscores. When a part
    // follows, leading spaces go, but a trailing space still becomes "_" before the joining one,
    // so "ab " plus the date gives ab__13-12-2026.
    const Case cases[] = {
        {"everything, day-month-year", Options(true, ctf, true, true), dmy, At(14, 5, 9),
         "ctf_13-12-2026_14`05`09"},
        {"date and time, day-month-year", Options(false, ctf, true, true), dmy, At(14, 5, 9),
         "13-12-2026_14`05`09"},
        {"everything, month/day/year", Options(true, ctf, true, true), mdy, At(14, 5, 9),
         "ctf_12-13-2026_2`05`09_PM"},
        {"date and time, month/day/year", Options(false, ctf, true, true), mdy, At(14, 5, 9),
         "12-13-2026_2`05`09_PM"},
        {"all off", Options(false, ctf, false, false), dmy, At(14, 5, 9), ""},
        {"empty prefix alone", Options(true, QString(), false, false), dmy, At(14, 5, 9), ""},
        {"prefix alone is not trimmed", Options(true, QStringLiteral(" ab "), false, false), dmy,
         At(14, 5, 9), "_ab_"},
        {"trailing prefix space stays", Options(true, QStringLiteral("ab "), true, false), dmy,
         At(14, 5, 9), "ab__13-12-2026"},
        {"leading prefix spaces go", Options(true, QStringLiteral("  ab"), false, true), dmy,
         At(14, 5, 9), "ab_14`05`09"},
        {"colon in the prefix", Options(true, QStringLiteral("a:b"), false, false), dmy,
         At(14, 5, 9), "a`b"},
        {"time alone, morning", Options(false, ctf, false, true), dmy, At(9, 3, 7), "9`03`07"},
        {"hour with leading zero", Options(false, ctf, false, true),
         With(dmy, [](RegionalFormats &f) { f.hourLeadingZero = true; }), At(9, 3, 7),
         "09`03`07"},
        {"other separator", Options(false, ctf, false, true),
         With(dmy, [](RegionalFormats &f) { f.timeSeparator = QStringLiteral("."); }),
         At(14, 5, 9), "14.05.09"},
        {"midnight on a 12-hour clock", Options(false, ctf, false, true), mdy, At(0, 0, 0),
         "12`00`00_AM"},
        {"noon on a 12-hour clock", Options(false, ctf, false, true), mdy, At(12, 0, 0),
         "12`00`00_PM"},
        {"designator first", Options(false, ctf, false, true),
         With(mdy, [](RegionalFormats &f) { f.designatorFirst = true; }), At(14, 5, 9),
         "PM_2`05`09"},
    };
    for (const Case &c : cases) {
        // Copied to a local so the lambda can capture it by value with a plain capture list.
        const QDateTime now = c.now;
        EXPECT_EQ(ComposeDemoName(c.options, c.formats, [now] { return now; }),
                  QString::fromLatin1(c.expected))
            << " case: " << c.name;
    }
}

// The round trip through Latin-1 matches only when every character of the name lies in Latin-1, so
// anything beyond it must already have been replaced.
TEST(DemoName, IsAlwaysOneFileNameTheScriptCarries)
{
    // Each name must stand as one file name on the player's Windows system and reach
    // the 8-bit script unchanged.
    const QDateTime now = At(14, 5, 9);
    const auto clock = [now] { return now; };
    struct Case {
        const char *name;
        NamingOptions options;
        RegionalFormats formats;
        QString expected;
    };
    // The "\x1f" "c" split keeps c from being read as another hex digit. Each barred character
    // becomes "-", nine in all here. Each of the two Korean characters becomes "_" after the
    // joining "_", which gives three in a row. The right-to-left mark becomes "_" before the "-".
    // The emoji, a surrogate pair inside QString, yields a single "_".
    const Case cases[] = {
        {"US short date", Options(false, {}, true, false),
         With(MonthDayYear12(), [](RegionalFormats &f) { f.shortDateFormat = QStringLiteral("MM/dd/yy"); }),
         QStringLiteral("12-13-26")},
        {"every barred character in the prefix", Options(true, QStringLiteral("a\\/*?\"<>|;b"), false, false),
         DayMonthYear24(), QStringLiteral("a---------b")},
        {"control codes inside the prefix", Options(true, QStringLiteral("a\tb\x1f" "c"), false, false),
         DayMonthYear24(), QStringLiteral("a-b-c")},
        {"Latin-1 letters stay", Options(true, QStringLiteral("\u00e9t\u00e9"), false, false),
         DayMonthYear24(), QStringLiteral("\u00e9t\u00e9")},
        {"Korean designator", Options(false, {}, false, true),
         With(MonthDayYear12(), [](RegionalFormats &f) { f.pmText = QStringLiteral("\uc624\ud6c4"); }),
         QStringLiteral("2`05`09___")},
        {"right-to-left mark in the date", Options(false, {}, true, false),
         With(DayMonthYear24(), [](RegionalFormats &f) { f.shortDateFormat = QStringLiteral("dd\u200f/MM\u200f/yyyy"); }),
         QStringLiteral("13_-12_-2026")},
        {"a character beyond 16 bits is one", Options(true, QStringLiteral("a\U0001F3AEb"), false, false),
         DayMonthYear24(), QStringLiteral("a_b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = ComposeDemoName(c.options, c.formats, clock);
        EXPECT_EQ(name, c.expected);
        EXPECT_EQ(QString::fromLatin1(name.toLatin1()), name);
    }
}

TEST(DemoName, DateAndTimeAreReadFromTheClockSeparately)
{
    // The clock passes midnight between the two reads.
    std::vector<QDateTime> readings = {QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)),
                                       QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0))};
    std::size_t reads = 0;
    // Each call returns the next reading, and at() throws on a third, so an extra read fails the
    // test.
    const auto clock = [&] { return readings.at(reads++); };
    // The date comes from the first read and the time from the second, so the expected name takes
    // its date from before midnight and its time from after it.
    EXPECT_EQ(ComposeDemoName(Options(false, QString(), true, true), DayMonthYear24(), clock),
              QStringLiteral("13-12-2026_0`00`00"));
    EXPECT_EQ(reads, 2u);

    reads = 0;
    // With neither date nor time wanted, the name must be built without calling the clock at all.
    ComposeDemoName(Options(true, QStringLiteral("ctf"), false, false), DayMonthYear24(), clock);
    EXPECT_EQ(reads, 0u) << "the clock was read for a name without date or time";
}

TEST(DemoName, FormatsFromRealLocales)
{
    struct Case {
        const char *locale;
        const char *timeSeparator;
        bool twelveHour;
        bool hourLeadingZero;
        bool designatorFirst;
        const char *afternoon; // the time text at 14:05:09
    };
    // Each row gives what the locale's time format yields at 14:05:09. fr_CA checks that the
    // quoted text " h " in its format is taken as the separator.
    static const Case kCases[] = {
        {"en_US", ":", true, false, false, "2:05:09 PM"},
        {"de_DE", ":", false, true, false, "14:05:09"},
        {"en_GB", ":", false, true, false, "14:05:09"},
        {"fi_FI", ".", false, false, false, "14.05.09"},
        {"fr_CA", " h ", false, true, false, "14 h 05 h 09"}, // quoted text in the format
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        const RegionalFormats formats = RegionalFormats::FromLocale(locale);
        // The short date format is expected verbatim from QLocale, so this row depends on no fixed
        // date text.
        EXPECT_EQ(formats.shortDateFormat, locale.dateFormat(QLocale::ShortFormat));
        EXPECT_EQ(formats.timeSeparator, QString::fromLatin1(c.timeSeparator));
        EXPECT_EQ(formats.twelveHour, c.twelveHour);
        EXPECT_EQ(formats.hourLeadingZero, c.hourLeadingZero);
        EXPECT_EQ(formats.designatorFirst, c.designatorFirst);
        EXPECT_EQ(FormatDemoTime(QTime(14, 5, 9), formats), QString::fromLatin1(c.afternoon));
    }

    // A locale that puts the designator before the time.
    const QLocale korean(QStringLiteral("ko_KR"));
    // The designator text is taken from korean.pmText() rather than written out, and it is
    // expected before the time with a space between.
    const RegionalFormats formats = RegionalFormats::FromLocale(korean);
    EXPECT_TRUE(formats.twelveHour);
    EXPECT_TRUE(formats.designatorFirst);
    EXPECT_EQ(FormatDemoTime(QTime(14, 5, 9), formats),
              korean.pmText() + QStringLiteral(" 2:05:09"));
}

} // namespace
} // namespace kelbo
