#pragma once
// The program's date-time value: days since 1899-12-30 as a double, the time of day as the
// fraction. Day numbers in the database are the whole part; journal times are ticks of the
// fraction (240000 a day).
#include <QDate>
#include <QDateTime>

using TDateTime = double;

constexpr qint64 TicksPerDay = 240000;
// Julian day of 1899-12-30, the day number 0.
constexpr qint64 DayZeroJulian = 2415019;

inline QDate DayNumberToDate(qint64 day) { return QDate::fromJulianDay(day + DayZeroJulian); }
inline qint64 DateToDayNumber(const QDate &d) { return d.toJulianDay() - DayZeroJulian; }

// Local date and time to TDateTime, exact to the millisecond.
TDateTime QtToDateTime(const QDateTime &dt);
// TDateTime to local date and time, rounded to the millisecond. Negative values count
// the date backwards and the time forwards, as the value's whole part and fraction.
QDateTime DateTimeToQt(TDateTime value);
// The current local time.
TDateTime NowDateTime();
// Today's day number.
qint64 TodayDayNumber();
