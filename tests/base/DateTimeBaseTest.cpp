/*
 * Pins the day numbering, in which a date is a count of days and the time of day a fraction, by
 * converting known dates there and back.
 */
#include "base/DateTimeBase.h"

#include <gtest/gtest.h>

TEST(DateTimeBase, DayNumbersCountFrom30December1899)
{
    // 1 March 1900 is 61 because February 1900 has 28 days: 2 + 31 + 28.
    struct { int y, m, d; qint64 n; } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
        {2000, 1, 1, 36526}, {2024, 12, 16, 45642}, {1899, 12, 29, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateToDayNumber(QDate(c.y, c.m, c.d)), c.n) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(DayNumberToDate(c.n), QDate(c.y, c.m, c.d));
    }
}

TEST(DateTimeBase, RoundTripsToTheMillisecond)
{
    const QDateTime cases[] = {
        QDateTime(QDate(2024, 12, 16), QTime(0, 0)),
        QDateTime(QDate(2024, 12, 16), QTime(12, 0)),
        QDateTime(QDate(2024, 12, 16), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
    };
    for (const auto &dt : cases)
        EXPECT_EQ(DateTimeToQt(QtToDateTime(dt)), dt) << dt.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_DOUBLE_EQ(QtToDateTime(QDateTime(QDate(2024, 12, 16), QTime(6, 0))), 45642.25);
    // Before day 0 the fraction counts away from zero: day -1 at 06:00 is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(QtToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}
