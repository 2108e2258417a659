#pragma once
// Demo names: prefix, date and time, safe to pass as one word to the game's record command.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>

namespace kelbo {

// The user's regional formats that a demo name depends on.
struct RegionalFormats {
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy"); // QLocale date format syntax
    QString timeSeparator = QStringLiteral(":");
    bool twelveHour = false;
    bool hourLeadingZero = true;
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
    bool designatorFirst = false; // AM/PM before the time

    static RegionalFormats FromLocale(const QLocale &locale);
};

struct NamingOptions {
    bool usePrefix = false;
    QString prefix;
    bool useDate = true;
    bool useTime = true;
};

// The date text and the time text of one moment, in the regional formats.
QString FormatDemoDate(const QDate &date, const RegionalFormats &formats);
QString FormatDemoTime(const QTime &time, const RegionalFormats &formats);

// Builds the demo name: spaces become "_" and colons "`", then characters no Windows
// file name may hold (and ";") become "-" and characters the 8-bit script cannot carry
// "_". `clock` is read once for the date and once for the time.
QString ComposeDemoName(const NamingOptions &options, const RegionalFormats &formats,
                        const std::function<QDateTime()> &clock = &QDateTime::currentDateTime);

// Without the time in it, every demo of a day (or every demo at all) gets the same name,
// and the game replaces the demo of that name at each recording: the question Enable asks
// then. `example` is the name of this moment.
QString RepeatingNamesQuestion(const NamingOptions &options, const QString &example);

// The warning when Enable refuses an empty demo name.
QString EmptyDemoNameMessage();

} // namespace kelbo
