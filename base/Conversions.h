#pragma once
// Conversions between the integers stored in the database and the texts and date-time values
// the windows, reports and the data module work with.
//
// Units: a date is a day number (whole days since 1899-12-30); a time of day is ticks since
// midnight, 240000 a day (a ten-thousandth of an hour); a duration uses the same tick, so 10000
// is one hour; money is an integer in the smallest unit of the currency, scaled by the currency
// decimals of the current default locale (QLocale()). Ticks and money round to nearest with
// halves to even.
//
// Texts use the decimal separator of QLocale(), read on every call, so a change of the default
// locale takes effect at once. Pure functions; safe on any thread as long as the default locale
// is not being changed at the same time.
#include "base/DateTimeBase.h"

#include <QDate>
#include <QString>

#include <stdexcept>

// A text that cannot be converted into the value asked for (a time that is no time).
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Duration ticks as "%6d:%2d" hours and minutes, or with IndustrieMinutes as "%6d.%2d" hours
// and hundredths; the minutes keep their leading zero and a negative duration gets a "-" in
// front ("-    0:30").
QString Time100MinToStr(bool IndustrieMinutes, qint64 Value);

// Time of day as "HH:MM"; "24:00" within 24 seconds of the end of the day (1.0).
QString TimeToStr24(TDateTime Time);

// As TimeToStr24, or with IndustrieMinutes decimal hours "HH.hh" with the locale's separator.
QString TimeToStrInd(bool IndustrieMinutes, TDateTime Time);

// "24:00" gives 1.0; otherwise a time of day ("8:30", "08:30:15" or the locale's short time
// format). Throws EConvertError for a text that is no time.
TDateTime StrToTime24(const QString &Text);

bool IsLeapYearOfDate(TDateTime Date);
// Days of the date's month, 28 to 31.
int DaysOfMonth(TDateTime Date);
// Days of month 1..12 of the year; -1 for a month outside 1..12.
int DaysOfMonthYear(int Month, int Year);
// Zero-based day of the month and zero-based month of the date.
void DateToMonthDayIndex(int &DayIndex, int &MonthIndex, TDateTime Date);

// Day number (the date truncated) as decimal text.
QString DateToIntStr(TDateTime Date);
TDateTime IntToDate(qint64 DayNumber);

// round(fraction of the day x 240000), halves to even. 1.0 has no fraction left and gives 0.
qint64 TimeToTicks(TDateTime Time);
QString TimeToTickStr(TDateTime Time);
TDateTime TicksToTime(qint64 Ticks);

// Number of decimals of the currency of QLocale(): 2 for de_CH, 0 for ja_JP, 3 for ar_KW.
int CurrencyDecimals();
// A stored amount (smallest currency unit) as CurrToStrFmt text.
QString AmountToStr(qint64 Amount);
// "%6.<d>f" of the value with the locale's decimal separator and no grouping.
QString CurrToStrFmt(double Value);
// Text in the locale's number format to a stored amount: round(value x 10^d), halves to even
// in decimal. A text that is no number (or does not fit) gives Default whole units x 10^d.
qint64 StrToAmount(const QString &Text, qint64 Default);

// Shortest text that reads back as the same double, always with a full stop.
QString FloatToSQLStr(double Value);

// Whether an entry of that day is an old one that the lock right makes read-only: it lies in an
// earlier calendar month than today and more than 7 days back, so the first days of a month
// can still correct the end of the previous one.
bool IsLockedOldEntry(const QDate &Date, const QDate &Today);
