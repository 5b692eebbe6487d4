/*
 * Checks the conversions between texts and times, dates, durations, amounts and floating point
 * numbers, mostly as tables whose rows are run one by one. Times are fractions of a day on top of
 * a day number, ticks divide the day into 240000 parts of 0.36 s, and amounts are whole numbers of
 * the currency's smallest unit. Functions that depend on the language read the default locale, so
 * their tests set it through a scope object before the call and have it put back afterwards.
 * Further tests convert there and back to show that nothing is lost.
 */
#include "base/Conversions.h"
#include "tests/support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Sets the program's default locale for one test and puts the previous one back.
class LocaleScope
{
public:
    explicit LocaleScope(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    // Runs on any way out of the scope, also after a failed ASSERT or an exception, so a locale
    // cannot leak into the next row or test.
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    // Default construction copies the default locale in force. Members are built before the
    // constructor's body runs, so this holds the previous locale and not the one just set.
    QLocale m_saved;
};

// Seconds may carry a fraction, which the rounding rows need: At(7, 5, 59.52) is 25559.52 s of
// 86400.
TDateTime At(int h, int m, double s = 0) { return (h * 3600 + m * 60 + s) / 86400.0; }
// Midnight of the date; Day(2024, 1, 1) is 45292.0. Tests add a fraction to get a time on that
// day.
TDateTime Day(int y, int m, int d) { return IntToDate(DateToDayNumber(QDate(y, m, d))); }
// Rounds to whole milliseconds, so the last bits of the day fraction do not decide a comparison.
qint64 MSecs(TDateTime t) { return std::llround(t * 86400000.0); }

} // namespace

TEST(Conversions, DurationsAsHoursAndMinutesOrHundredths)
{
    // Values are ticks, 10000 to the hour. 12345 is 1 hour and 2345 ticks, which is 14.07 minutes
    // (1:14) or 23.45 hundredths (1.23). The minus sign takes the first place and stays even when
    // the rest rounds to zero, as for -10. LLONG_MIN has no positive counterpart in 64 bits, so it
    // shows that the sign is split off without overflow.
    struct { bool ind; qint64 value; const char *text; } cases[] = {
        {false, 0, "     0:00"},
        {false, 12345, "     1:14"},
        {true, 12345, "     1.23"},
        {false, -5000, "-    0:30"},
        {false, -120000, "-   12:00"},
        {true, -10, "-    0.00"},
        // Rounding to the nearest minute: half a minute is 83.3 ticks.
        {false, 83, "     0:00"},
        {false, 84, "     0:01"},
        // The rounded minutes or hundredths carry into the hour.
        {false, 9916, "     0:59"},
        {false, 9917, "     1:00"},
        {false, 9999, "     1:00"},
        {true, 9949, "     0.99"},
        {true, 9950, "     1.00"},
        {true, 1000000, "   100.00"},
        {false, 9999990000LL, "999999:00"},
        {false, -999990000, "-99999:00"},
        // Hours wider than their six places keep every digit; the sign goes in front.
        {false, 1234567890, "123456:47"},
        {false, -1234567890, "-123456:47"},
        {false, LLONG_MIN, "-922337203685477:35"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Time100MinToStr(c.ind, c.value), QString::fromLatin1(c.text)) << c.ind << " " << c.value;
}

TEST(Conversions, TimeOfDayAsHoursAndMinutes)
{
    // A time within 24 s of 1.0, on either side, is the end of the day and reads 24:00, whereas
    // 0.0 reads 00:00. Other times get 0.48 s added and are then cut to the minute: 7:05:59.52
    // just reaches 07:06, 7:05:59.51 does not.
    struct { TDateTime time; const char *text; } cases[] = {
        {0.0, "00:00"},
        {0.5, "12:00"},
        {0.99975, "24:00"},              // 23:59:38.4
        {1.0, "24:00"},
        {1.0 - 23.0 / 86400, "24:00"},
        {1.0 + 10.0 / 86400, "24:00"},
        {1.0 - 25.0 / 86400, "23:59"},   // outside the 24 s of the end of the day
        {TicksToTime(239999), "24:00"},
        {TicksToTime(81666), "08:10"},   // 8:09:59.76 plus 0.48 s
        {TicksToTime(81665), "08:09"},   // 8:09:59.40 plus 0.48 s
        {At(7, 5, 59.52), "07:06"},
        {At(7, 5, 59.51), "07:05"},
        // The date part does not count; negative dates keep the time forwards.
        {45642.25, "06:00"},
        {-1.25, "06:00"},
        {1.5, "12:00"},
        // Not the end of the first day: the round-up carries to the next day's midnight.
        {2.0 - 0.2 / 86400, "00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeToStr24(c.time), QString::fromLatin1(c.text)) << c.time;
}

TEST(Conversions, TimeOfDayAsDecimalHours)
{
    // Only the decimal form takes its separator from the locale; the other form keeps the colon.
    // The 0.48 s are 1.33 ticks here and are added before rounding to hundredths: 84949 becomes
    // 84950.33, so 08.50, while 84948 becomes 84949.33 and stays 08.49.
    struct { const char *locale; bool ind; TDateTime time; const char *text; } cases[] = {
        {"de_CH", false, 0.5, "12:00"},
        {"de_CH", false, 1.0, "24:00"},
        {"de_CH", true, 0.5, "12.00"},
        {"de_CH", true, TicksToTime(85000), "08.50"},
        {"de_CH", true, 0.0, "00.00"},
        {"de_CH", true, 0.99975, "24.00"},
        {"de_CH", true, 1.0, "24.00"},
        {"de_CH", true, TicksToTime(99999), "10.00"},
        {"de_CH", true, TicksToTime(84949), "08.50"},  // 8.4949 h + 0.48 s rounds up
        {"de_CH", true, TicksToTime(84948), "08.49"},
        {"de_CH", true, TicksToTime(235000), "23.50"},
        {"de_DE", true, TicksToTime(85000), "08,50"},
        {"de_DE", true, TicksToTime(225000), "22,50"},
        {"de_DE", true, 1.0, "24,00"},
        {"de_DE", false, TicksToTime(85000), "08:30"},
    };
    for (const auto &c : cases) {
        // Lives for one row only and must be set before the call below, which reads the default
        // locale.
        LocaleScope locale(c.locale);
        EXPECT_EQ(TimeToStrInd(c.ind, c.time), QString::fromUtf8(c.text)) << c.locale << " " << c.time;
    }
}

TEST(Conversions, TextToTimeOfDay)
{
    // A single digit after the colon counts as minutes, not tens: "8:5" is 8:05, or 29100 s.
    // "24:00" is a full day and not 0. Under en_US both the PM form and the 24-hour form give
    // 20:30.
    struct { const char *locale; const char *text; qint64 ms; } cases[] = {
        {"de_CH", "24:00", 86400000},
        {"de_CH", "24:00:00", 86400000},
        {"de_CH", "00:00", 0},
        {"de_CH", "12:00", 43200000},
        {"de_CH", "08:30", 30600000},
        {"de_CH", "8:30", 30600000},
        {"de_CH", " 7:15 ", 26100000},
        {"de_CH", "8:5", 29100000},
        {"de_CH", "23:59:59", 86399000},
        {"en_US", "8:30 PM", 73800000},
        {"en_US", "20:30", 73800000},
    };
    for (const auto &c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(MSecs(StrToTime24(QString::fromLatin1(c.text))), c.ms) << c.locale << " " << c.text;
    }
    // Compared exactly, because the milliseconds above would hide a value slightly off 1.0, the
    // end of the day.
    EXPECT_EQ(StrToTime24(QStringLiteral("24:00")), 1.0);
}

TEST(Conversions, TextThatIsNoTimeRaises)
{
    LocaleScope locale("de_CH");
    // 24:00 is the last time accepted, so 24:01 already fails. A bare hour, a full stop in place
    // of the colon, a sign and trailing words are refused too.
    for (const char *text : {"", "  ", "abc", "25:00", "24:01", "12:60", "8", "12.30", "-1:00", "12:00 Uhr"}) {
        try {
            StrToTime24(QString::fromLatin1(text));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining texts are still tried.
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const EConvertError &e) {
            // The message has to repeat the text exactly as it was entered, including blanks.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(text))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("keine gültige Uhrzeit"))) << e.message().toStdString();
        }
    }
}

TEST(Conversions, LeapYearsAndDaysPerMonth)
{
    // Century years are leap years only when divisible by 400: 2000 and 2400 are, 1900 and 2100
    // are not.
    struct { int year; bool leap; } years[] = {
        {1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {2400, true},
    };
    for (const auto &y : years) {
        // The 0.75 puts the time at 18:00, which must not affect the year.
        EXPECT_EQ(IsLeapYearOfDate(Day(y.year, 6, 1) + 0.75), y.leap) << y.year;
        EXPECT_EQ(DaysOfMonthYear(2, y.year), y.leap ? 29 : 28) << y.year;
    }

    // A month outside 1 to 12 gives -1 and raises nothing, so callers have to check for it.
    struct { int month, year, days; } months[] = {
        {1, 2023, 31}, {2, 2024, 29}, {2, 2100, 28}, {3, 2023, 31}, {4, 2023, 30}, {6, 2023, 30},
        {7, 2023, 31}, {8, 2023, 31}, {9, 2023, 30}, {11, 2023, 30}, {12, 2023, 31},
        {0, 2024, -1}, {13, 2024, -1}, {-1, 2024, -1},
    };
    for (const auto &m : months)
        EXPECT_EQ(DaysOfMonthYear(m.month, m.year), m.days) << m.month << "/" << m.year;

    // The time of day must not push a date into the next month: 28 February 2100 plus 0.99 is
    // still February. Day 0 is 30 December 1899.
    struct { TDateTime date; int days; } dates[] = {
        {Day(2024, 2, 10), 29}, {Day(2100, 2, 28) + 0.99, 28}, {Day(2024, 4, 30) + 0.5, 30},
        {Day(2024, 12, 31), 31}, {-1.25, 31} /* 29 December 1899 */,
    };
    for (const auto &d : dates)
        EXPECT_EQ(DaysOfMonth(d.date), d.days) << d.date;
}

TEST(Conversions, DayAndMonthIndexAndDayNumbers)
{
    // Both indexes count from 0, so 31 December gives 30 and 11. Negative dates drop the fraction
    // towards zero: -1.25 is day -1, 29 December 1899, at 6:00.
    struct { TDateTime date; int day, month; const char *number; } cases[] = {
        {Day(2024, 1, 1), 0, 0, "45292"},
        {Day(2024, 12, 31) + 0.999, 30, 11, "45657"},
        {Day(2024, 2, 29) + 0.5, 28, 1, "45351"},
        {0.5, 29, 11, "0"},
        {-1.25, 28, 11, "-1"},
    };
    for (const auto &c : cases) {
        // No valid index is -7, so an output that the call leaves unset shows up.
        int day = -7, month = -7;
        // The day comes before the month in the parameters, the reverse of the order in the name.
        DateToMonthDayIndex(day, month, c.date);
        EXPECT_EQ(day, c.day) << c.date;
        EXPECT_EQ(month, c.month) << c.date;
        EXPECT_EQ(DateToIntStr(c.date), QString::fromLatin1(c.number));
    }
    EXPECT_EQ(IntToDate(45642), 45642.0);
    EXPECT_EQ(DayNumberToDate(static_cast<qint64>(IntToDate(45642))), QDate(2024, 12, 16));
}

TEST(Conversions, TimeToTicksAndBack)
{
    // Only the time of day counts, so 1.0 gives 0 just like 0.0. The 256ths are exact in binary,
    // which makes their products with 240000 true halves: 937.5 goes up to 938 and 2812.5 down to
    // 2812.
    struct { TDateTime time; const char *ticks; } cases[] = {
        {1.0, "0"},
        {0.5, "120000"},
        {0.0, "0"},
        {45642.25, "60000"},
        {-1.25, "60000"},
        {At(8, 9, 59.76), "81666"},
        // Exact half ticks round to the even neighbour.
        {1.0 / 256, "938"},   // 937.5
        {3.0 / 256, "2812"},  // 2812.5
        // A hair before midnight rounds to a full day; readers take 240000 as the end of the
        // day just like 0.
        {1.0 - 1e-9, "240000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeToTickStr(c.time), QString::fromLatin1(c.ticks)) << c.time;

    EXPECT_EQ(TicksToTime(0), 0.0);
    EXPECT_EQ(TicksToTime(120000), 0.5);
    // This direction does not wrap: 240000 ticks are 1.0, yet 1.0 turns back into 0 ticks. The
    // loop below therefore stops one tick short of the full day.
    EXPECT_EQ(TicksToTime(240000), 1.0);
    // Every tick of the day survives the trip to a time and back, also on a later date.
    for (qint64 t = 0; t < TicksPerDay; ++t) {
        // ASSERT ends the test at the first bad tick instead of reporting up to 240000 of them.
        ASSERT_EQ(TimeToTicks(TicksToTime(t)), t);
        // A large day number leaves fewer bits for the fraction, so this checks that rounding to
        // the nearest tick absorbs the loss.
        ASSERT_EQ(TimeToTicks(45642.0 + TicksToTime(t)), t);
    }
}

TEST(Conversions, CurrencyDecimalsFollowTheLocale)
{
    // The number of decimals sets the scale of every stored amount, so the same whole number means
    // a different sum under another locale.
    struct { const char *locale; int decimals; } cases[] = {
        {"de_CH", 2}, {"de_DE", 2}, {"en_US", 2}, {"ja_JP", 0}, {"ko_KR", 0}, {"es_CL", 0},
        {"ar_KW", 3}, {"ar_TN", 3},
    };
    for (const auto &c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(CurrencyDecimals(), c.decimals) << c.locale;
    }
}

TEST(Conversions, AmountsAsText)
{
    // 1250 reads as 12.50, 1250 or 1.250 with two, no or three decimals. Texts are padded on the
    // left to six characters, longer ones keep their full width, and thousands are not grouped.
    struct { const char *locale; qint64 amount; const char *text; } cases[] = {
        {"de_CH", 1250, " 12.50"},
        {"de_CH", 0, "  0.00"},
        {"de_CH", 5, "  0.05"},
        {"de_CH", -1250, "-12.50"},
        {"de_CH", 123456789, "1234567.89"},
        {"de_DE", 1250, " 12,50"},
        {"de_DE", 123456789, "1234567,89"},
        {"ja_JP", 1250, "  1250"},
        {"ar_KW", 1250, " 1٫250"},
    };
    for (const auto &c : cases) {
        LocaleScope locale(c.locale);
        // Read as UTF-8, since the Arabic decimal separator in the table is not Latin-1.
        EXPECT_EQ(AmountToStr(c.amount), QString::fromUtf8(c.text)) << c.locale << " " << c.amount;
    }

    // These values are in whole currency units, not the smallest one, and are rounded to the
    // currency's decimals: 1234.5678 gives 1234.57, and 1234.6 yen gives 1235.
    struct { const char *locale; double value; const char *text; } values[] = {
        {"de_CH", 12.5, " 12.50"},
        {"de_CH", 1234.5678, "1234.57"},
        {"de_CH", -0.5, " -0.50"},
        {"de_DE", 7.0, "  7,00"},
        {"ja_JP", 1234.6, "  1235"},
    };
    for (const auto &c : values) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(CurrToStrFmt(c.value), QString::fromUtf8(c.text)) << c.locale << " " << c.value;
    }
}

TEST(Conversions, TextToAmount)
{
    // The default is in whole currency units and is scaled like a typed sum: 3 becomes 300, 3 or
    // 3000 depending on the decimals. It replaces texts that are no number in the locale, so
    // "12,5" falls back under de_CH but is 1250 under de_DE. At the upper end 9e16 still fits as
    // 9e18 in 64 bits, while 1e17 would need 1e19 and falls back.
    struct { const char *locale; const char *text; qint64 deflt; qint64 amount; } cases[] = {
        {"de_CH", "12.5", 0, 1250},
        {"de_CH", " 12.50 ", 0, 1250},
        {"de_CH", "-3.25", 0, -325},
        {"de_CH", "1’250.5", 0, 125050},
        {"de_CH", "1e3", 0, 100000},
        {"de_CH", "abc", 0, 0},
        {"de_CH", "abc", 3, 300},
        {"de_CH", "", 3, 300},
        {"de_CH", "12,5", 7, 700},
        {"de_CH", "nan", 1, 100},
        {"de_CH", "inf", 1, 100},
        // Halves go to the even cent by the digits typed, not by the binary value.
        {"de_CH", "0.125", 0, 12},
        {"de_CH", "0.135", 0, 14},
        {"de_CH", "0.545", 0, 54},  // 0.545 x 100 is 54.500000000000007 in binary
        {"de_CH", "0.575", 0, 58},  // 57.499999999999993
        {"de_CH", "1.015", 0, 102},
        {"de_CH", "1.225", 0, 122},
        {"de_CH", "0.1251", 0, 13},
        {"de_CH", "0.1249", 0, 12},
        {"de_CH", "-0.125", 0, -12},
        {"de_CH", "-0.135", 0, -14},
        {"de_CH", "-0.575", 0, -58},
        // Amounts beyond the stored range are no amount.
        {"de_CH", "9e16", 0, 9000000000000000000LL},
        {"de_CH", "1e17", 5, 500},
        {"de_CH", "1e30", 5, 500},
        {"de_DE", "12,5", 0, 1250},
        {"de_DE", "1.250,75", 0, 125075},
        {"de_DE", "1.250", 0, 125000},
        {"de_DE", "12.5", 2, 200},
        {"ja_JP", "12.5", 0, 12},
        {"ja_JP", "13.5", 0, 14},
        {"ja_JP", "abc", 3, 3},
        {"ar_KW", "abc", 3, 3000},
    };
    for (const auto &c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(StrToAmount(QString::fromUtf8(c.text), c.deflt), c.amount) << c.locale << " \"" << c.text << "\"";
    }
}

TEST(Conversions, AmountTextReadsBackAsTheSameAmount)
{
    for (const char *name : {"de_CH", "de_DE", "ja_JP", "ar_TN"}) {
        LocaleScope locale(name);
        // The default of -1 would come back as -1, or scaled as -100 or -1000. None of these is in
        // the list, so a rejected text cannot pass. The padding blanks of small amounts have to be
        // accepted on the way back.
        for (qint64 amount : {0LL, 1LL, 5LL, 99LL, 1250LL, -1250LL, 123456789LL, 9007199254740LL})
            EXPECT_EQ(StrToAmount(AmountToStr(amount), -1), amount) << name << " " << amount;
    }
}

TEST(Conversions, FloatsAsShortestTextWithAFullStop)
{
    // A locale with a decimal comma, to show that the text keeps the full stop regardless.
    LocaleScope locale("de_DE");
    struct { double value; const char *text; } cases[] = {
        {1.5, "1.5"},
        {0.0, "0"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {45642.123456, "45642.123456"},
        {1e20, "1e+20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToSQLStr(c.value), QString::fromLatin1(c.text)) << c.text;

    // Includes the largest double and the smallest above zero, the ends of the exponent range.
    for (double v : {1.5, 0.1 + 0.2, M_PI, 45642.999999999, 1e-300, DBL_MAX, DBL_TRUE_MIN, -1e-7}) {
        const QString text = FloatToSQLStr(v);
        EXPECT_FALSE(text.contains(QLatin1Char(','))) << text.toStdString();
        // Compared without tolerance: the text has to give back the very same double.
        EXPECT_EQ(std::strtod(text.toLatin1().constData(), nullptr), v) << text.toStdString();
        // Seventeen significant digits are enough to restore any double, so the shortest form must
        // not be longer.
        EXPECT_LE(text.size(), QString::number(v, 'g', 17).size()) << text.toStdString();
    }
}

TEST(Conversions, OldEntriesAreLockedOnlyInAnEarlierMonthAndMoreThanAWeekBack)
{
    struct Case {
        QDate date, today;
        bool locked;
    };
    // Both conditions must hold. From 30 September to 8 October is 8 days and another month, so
    // the entry is locked; 1 to 31 October is 30 days but the same month, so it stays open. A null
    // date is never locked.
    const std::vector<Case> cases = {
        {QDate(2024, 9, 30), QDate(2024, 10, 8), true},   // 8 days, earlier month
        {QDate(2024, 9, 30), QDate(2024, 10, 7), false},  // 7 days is still open
        {QDate(2024, 10, 1), QDate(2024, 10, 31), false}, // same month, however old
        {QDate(2023, 12, 31), QDate(2024, 1, 9), true},   // across the year
        {QDate(2024, 11, 1), QDate(2024, 10, 8), false},  // future
        {QDate(), QDate(2024, 10, 8), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " on " + c.today.toString(Qt::ISODate).toStdString());
        // The current day is passed in, so the result does not depend on when the test runs.
        EXPECT_EQ(IsLockedOldEntry(c.date, c.today), c.locked);
    }
}
