/*
 * Converts between QDateTime and the double day value, with local time on the Qt side in both
 * directions.
 */
#include "base/DateTimeBase.h"

#include <cmath>

TDateTime QtToDateTime(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const qint64 msOfDay = local.time().msecsSinceStartOfDay();
    const double day = static_cast<double>(DateToDayNumber(local.date()));
    const double frac = static_cast<double>(msOfDay) / 86400000.0;
    // Dates before day zero keep their time as a positive fraction of a negative number.
    return day >= 0 ? day + frac : day - frac;
}

QDateTime DateTimeToQt(TDateTime value)
{
    // trunc cuts towards zero, so -1.25 gives day -1 and fraction 0.25: 1899-12-29, 06:00.
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    qint64 day = static_cast<qint64>(whole);
    // Rounding can reach a full 24 hours, which QTime cannot hold. The carry goes away from zero:
    // -1.9999999999 becomes day -2, 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        day += value < 0 ? -1 : 1;
    }
    return QDateTime(DayNumberToDate(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime NowDateTime() { return QtToDateTime(QDateTime::currentDateTime()); }

qint64 TodayDayNumber() { return DateToDayNumber(QDate::currentDate()); }
