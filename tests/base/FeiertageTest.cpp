#include "base/Feiertage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <initializer_list>
#include <utility>

namespace {

qint64 DN(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

struct Ymd { int y, m, d; };

// A table of the given fixed (day, month) flags and variable dates, in the order given.
TFeiertage MakeTable(std::initializer_list<std::pair<int, int>> fixed, std::initializer_list<Ymd> variable)
{
    TFeiertage t;
    for (const auto &dm : fixed)
        t.FixedDays[FixedDayIndex(dm.second, dm.first)] = true;
    for (const auto &v : variable)
        t.VariableDays.push_back(DN(v.y, v.m, v.d));
    return t;
}

// (day, month) of every set fixed flag, by month then day.
std::vector<std::pair<int, int>> FixedOf(const TFeiertage &t)
{
    std::vector<std::pair<int, int>> out;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            if (t.FixedDays[FixedDayIndex(m, d)])
                out.emplace_back(d, m);
    return out;
}

std::vector<QDate> VariableOf(const TFeiertage &t)
{
    std::vector<QDate> out;
    for (const qint64 n : t.VariableDays)
        out.push_back(DayNumberToDate(n));
    return out;
}

// Gauss's Easter formula with its two exceptions: a second, independent way to the same date.
QDate GaussEaster(int y)
{
    const int a = y % 19, b = y % 4, c = y % 7;
    const int k = y / 100, p = (13 + 8 * k) / 25, q = k / 4;
    const int M = (15 - p + k - q) % 30, N = (4 + k - q) % 7;
    const int d = (19 * a + M) % 30, e = (2 * b + 4 * c + 6 * d + N) % 7;
    if (d == 29 && e == 6)
        return QDate(y, 4, 19);
    if (d == 28 && e == 6 && (11 * M + 11) % 30 < 19)
        return QDate(y, 4, 18);
    return QDate(y, 3, 22).addDays(d + e);
}

} // namespace

TEST(Feiertage, EasterSundayOfKnownYears)
{
    // Checked against python-dateutil's easter() (western); includes the earliest (22 March:
    // 1818, 2285) and latest (25 April: 1943, 2038) dates and the years where Gauss's plain
    // formula needs its exceptions (1954, 1981, 2049, 2076).
    const Ymd cases[] = {
        {1583, 4, 10}, {1818, 3, 22}, {1943, 4, 25}, {1954, 4, 18}, {1981, 4, 19},
        {2000, 4, 23}, {2001, 4, 15}, {2008, 3, 23}, {2011, 4, 24}, {2019, 4, 21},
        {2024, 3, 31}, {2025, 4, 20}, {2026, 4, 5},  {2038, 4, 25}, {2049, 4, 18},
        {2050, 4, 10}, {2076, 4, 19}, {2100, 3, 28}, {2285, 3, 22}, {4099, 4, 19},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EasterSunday(c.y), QDate(c.y, c.m, c.d)) << c.y;
}

TEST(Feiertage, EasterSundayAgreesWithGaussOverTheGregorianYears)
{
    for (int y = 1583; y <= 4099; ++y) {
        const QDate e = EasterSunday(y);
        ASSERT_TRUE(e.isValid()) << y;
        ASSERT_EQ(e.dayOfWeek(), Qt::Sunday) << y;
        ASSERT_GE(e, QDate(y, 3, 22)) << y;
        ASSERT_LE(e, QDate(y, 4, 25)) << y;
        ASSERT_EQ(e, GaussEaster(y)) << y;
    }
}

TEST(Feiertage, DefaultsHoldTheFixedDaysAndTheEasterFeastsOf2001To2050)
{
    TFeiertage t = MakeTable({{24, 12}}, {{2030, 1, 7}});
    SetDefaultHolidays(t);

    const std::vector<std::pair<int, int>> fixed = {{1, 1}, {2, 1}, {1, 8}, {15, 8}, {1, 11}, {25, 12}, {26, 12}};
    EXPECT_EQ(FixedOf(t), fixed);

    ASSERT_EQ(t.VariableDays.size(), 200u);
    EXPECT_TRUE(std::is_sorted(t.VariableDays.begin(), t.VariableDays.end()));
    const std::vector<QDate> v = VariableOf(t);
    const std::vector<QDate> first(v.begin(), v.begin() + 4), last(v.end() - 4, v.end());
    EXPECT_EQ(first, (std::vector<QDate>{QDate(2001, 4, 13), QDate(2001, 4, 16), QDate(2001, 5, 24), QDate(2001, 6, 4)}));
    EXPECT_EQ(last, (std::vector<QDate>{QDate(2050, 4, 8), QDate(2050, 4, 11), QDate(2050, 5, 19), QDate(2050, 5, 30)}));

    // Good Friday, Easter Monday, Ascension and Whit Monday of years whose Easter is known.
    const Ymd feasts[] = {
        {2025, 4, 18}, {2025, 4, 21}, {2025, 5, 29}, {2025, 6, 9},
        {2026, 4, 3},  {2026, 4, 6},  {2026, 5, 14}, {2026, 5, 25},
        {2038, 4, 23}, {2038, 4, 26}, {2038, 6, 3},  {2038, 6, 14},
        {2008, 3, 21}, {2008, 3, 24}, {2008, 5, 1},  {2008, 5, 12},
    };
    for (const auto &f : feasts)
        EXPECT_EQ(std::count(t.VariableDays.begin(), t.VariableDays.end(), DN(f.y, f.m, f.d)), 1)
            << f.y << "-" << f.m << "-" << f.d;
    // Easter Sunday itself and the days around the feasts are not in the list.
    for (const Ymd &f : {Ymd{2026, 4, 5}, Ymd{2026, 4, 2}, Ymd{2026, 4, 7}, Ymd{2026, 5, 15}})
        EXPECT_EQ(std::count(t.VariableDays.begin(), t.VariableDays.end(), DN(f.y, f.m, f.d)), 0)
            << f.y << "-" << f.m << "-" << f.d;
}

TEST(Feiertage, TablesThatEndBeforeTheLastDefaultYearGetTheLaterEasterFeasts)
{
    TFeiertage defaults;
    SetDefaultHolidays(defaults);
    // The built-in table as older programs stored it: the Easter feasts of 2001 to 2025 only.
    TFeiertage upTo2025 = defaults;
    upTo2025.VariableDays.erase(std::remove_if(upTo2025.VariableDays.begin(), upTo2025.VariableDays.end(),
                                               [](qint64 d) { return DayNumberToDate(d).year() > 2025; }),
                                upTo2025.VariableDays.end());
    ASSERT_EQ(upTo2025.VariableDays.size(), 100u);

    struct Case {
        const char *name;
        TFeiertage table;
        bool extended;
        std::vector<int> addedYears; // years whose four feasts must be there afterwards
        std::vector<Ymd> kept;       // dates of the table itself that stay
        size_t size;
    };
    const std::vector<Case> cases = {
        {"the old built-in table becomes the current one", upTo2025, true, {2026, 2037, 2050}, {{2025, 6, 9}}, 200},
        {"a table reaching 2050 stays", defaults, false, {2026, 2050}, {}, 200},
        {"own dates up to 2030", MakeTable({{24, 12}}, {{2030, 12, 24}, {2021, 5, 13}}), true, {2031, 2050},
         {{2030, 12, 24}, {2021, 5, 13}}, 2 + 4 * 20},
        {"a date beyond 2050 already", MakeTable({}, {{2051, 1, 3}}), false, {}, {{2051, 1, 3}}, 1},
        {"no variable dates at all", MakeTable({{25, 12}}, {}), false, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFeiertage t = c.table;
        EXPECT_EQ(ExtendDefaultHolidays(t), c.extended);
        EXPECT_EQ(t.VariableDays.size(), c.size);
        EXPECT_TRUE(std::is_sorted(t.VariableDays.begin(), t.VariableDays.end()));
        EXPECT_EQ(FixedOf(t), FixedOf(c.table));
        for (int year : c.addedYears) {
            const qint64 easter = DateToDayNumber(EasterSunday(year));
            for (int offset : {-2, 1, 39, 50})
                EXPECT_EQ(std::count(t.VariableDays.begin(), t.VariableDays.end(), easter + offset), 1)
                    << year << " " << offset;
        }
        for (const Ymd &k : c.kept)
            EXPECT_EQ(std::count(t.VariableDays.begin(), t.VariableDays.end(), DN(k.y, k.m, k.d)), 1);
    }
    // Own dates up to 2030: the Easter feasts of 2030 itself are not made up.
    TFeiertage own = MakeTable({}, {{2030, 12, 24}});
    ExtendDefaultHolidays(own);
    EXPECT_EQ(std::count(own.VariableDays.begin(), own.VariableDays.end(), DN(2030, 4, 19)), 0);
    // Extended once, nothing more to add.
    TFeiertage old = upTo2025;
    ASSERT_TRUE(ExtendDefaultHolidays(old));
    EXPECT_TRUE(old == defaults);
    EXPECT_FALSE(ExtendDefaultHolidays(old));
}

TEST(Feiertage, DefaultTextBeginningAndEnd)
{
    TFeiertage t;
    SetDefaultHolidays(t);
    const QString text = HolidaysToText(t);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "1.1.0|2.1.0|1.8.0|15.8.0|1.11.0|25.12.0|26.12.0|13.4.1|16.4.1|24.5.1|4.6.1|29.3.2|")))
        << text.left(120).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("|18.4.25|21.4.25|29.5.25|9.6.25|3.4.26|")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("|8.4.50|11.4.50|19.5.50|30.5.50|"))) << text.right(80).toStdString();
    EXPECT_EQ(text.count(QLatin1Char('|')), 207);
    EXPECT_FALSE(text.contains(QLatin1Char(' ')));
}

TEST(Feiertage, EmptyTableIsEmptyText)
{
    TFeiertage t;
    SetDefaultHolidays(t);
    ClearHolidays(t);
    EXPECT_EQ(HolidaysToText(t), QString());
    EXPECT_EQ(t, TFeiertage());
}

TEST(Feiertage, TextRoundTripKeepsTheTable)
{
    TFeiertage defaults;
    SetDefaultHolidays(defaults);

    TFeiertage mixed = MakeTable({{1, 1}, {29, 2}, {31, 2}, {24, 12}, {31, 12}},
                                 {{1999, 12, 31}, {2000, 1, 3}, {2001, 1, 1}, {2024, 5, 5}, {2024, 5, 5},
                                  {2099, 12, 31}, {2100, 1, 1}, {2345, 6, 7}});
    TFeiertage variableOnly = MakeTable({}, {{2031, 10, 10}});
    TFeiertage fixedOnly = MakeTable({{6, 1}}, {});

    for (const TFeiertage *original : {&defaults, &mixed, &variableOnly, &fixedOnly}) {
        const QString text = HolidaysToText(*original);
        TFeiertage back = MakeTable({{3, 3}}, {{2040, 4, 4}});
        HolidaysFromText(back, text);
        EXPECT_EQ(back, *original) << text.toStdString();
        EXPECT_EQ(HolidaysToText(back), text);
    }
}

TEST(Feiertage, TextOfVariableYears)
{
    struct { Ymd date; const char *text; } cases[] = {
        {{2001, 4, 13}, "13.4.1|"},
        {{2025, 6, 9}, "9.6.25|"},
        {{2099, 12, 31}, "31.12.99|"},
        {{2000, 2, 29}, "29.2.2000|"},
        {{1999, 3, 1}, "1.3.1999|"},
        // From 2100 on the year stays in full, so it does not read back as the year 100.
        {{2100, 1, 1}, "1.1.2100|"},
        {{2345, 6, 7}, "7.6.2345|"},
    };
    for (const auto &c : cases) {
        const TFeiertage t = MakeTable({}, {c.date});
        EXPECT_EQ(HolidaysToText(t), QString::fromLatin1(c.text));
    }
}

TEST(Feiertage, ParsesPieces)
{
    using Fixed = std::vector<std::pair<int, int>>;
    struct {
        const char *text;
        Fixed fixed;
        std::vector<QDate> variable;
    } cases[] = {
        {"", {}, {}},
        {"24.12.0|", {{24, 12}}, {}},
        {"24.12.26|", {}, {QDate(2026, 12, 24)}},
        {"24.12.2026|", {}, {QDate(2026, 12, 24)}},
        {"1.1.99|", {}, {QDate(2099, 1, 1)}},
        {"1.1.100|", {}, {QDate(100, 1, 1)}},
        {"1.1.1999|", {}, {QDate(1999, 1, 1)}},
        {"1.1.65535|", {}, {QDate(65535, 1, 1)}},
        // Text after the last bar is dropped.
        {"1.1.0|2.1.0", {{1, 1}}, {}},
        {"no bar at all", {}, {}},
        // Variable dates come out sorted; a date given twice stays twice.
        {"3.3.30|1.1.25|5.5.24|5.5.24|", {}, {QDate(2024, 5, 5), QDate(2024, 5, 5), QDate(2025, 1, 1), QDate(2030, 3, 3)}},
        // Flags of dates that never exist are kept.
        {"29.2.0|31.2.0|31.4.0|", {{29, 2}, {31, 2}, {31, 4}}, {}},
        // A fixed piece outside 1..31 / 1..12 has no flag; the rest is still read.
        {"32.1.0|0.5.0|1.13.0|1.0.0|7.7.0|", {{7, 7}}, {}},
        // Leading zeros and blanks around the numbers are read as numbers.
        {"01.08.0| 6 . 1 .30 |", {{1, 8}}, {QDate(2030, 1, 6)}},
    };
    for (const auto &c : cases) {
        TFeiertage t;
        SetDefaultHolidays(t);
        HolidaysFromText(t, QString::fromLatin1(c.text));
        EXPECT_EQ(FixedOf(t), c.fixed) << c.text;
        EXPECT_EQ(VariableOf(t), c.variable) << c.text;
    }
}

TEST(Feiertage, BadTextThrowsAndKeepsThePiecesBeforeSorted)
{
    struct {
        const char *text;
        std::vector<std::pair<int, int>> fixed;
        std::vector<QDate> variable;
    } cases[] = {
        {"x.1.0|", {}, {}},
        {"1.1|", {}, {}},
        {"1|", {}, {}},
        {"|", {}, {}},
        {"1.1.|", {}, {}},
        {"1.1.0.0|", {}, {}},
        {"-1.1.0|", {}, {}},
        {"1.1.-5|", {}, {}},
        {"1.1.+5|", {}, {}},
        {"1.1.65536|", {}, {}},
        {"1.1.99999999999999999999|", {}, {}},
        {"1.1.1e3|", {}, {}},
        {"30.2.24|", {}, {}},
        {"31.4.2030|", {}, {}},
        {"29.2.25|", {}, {}},
        {"0.1.25|", {}, {}},
        {"1.13.25|", {}, {}},
        {"5.5.30|24.12.0|4.4.29|a.b.c|2.1.0|6.6.22|", {{24, 12}}, {QDate(2029, 4, 4), QDate(2030, 5, 5)}},
    };
    for (const auto &c : cases) {
        TFeiertage t;
        SetDefaultHolidays(t);
        EXPECT_THROW(HolidaysFromText(t, QString::fromLatin1(c.text)), EConvertError) << c.text;
        EXPECT_EQ(FixedOf(t), c.fixed) << c.text;
        EXPECT_EQ(VariableOf(t), c.variable) << c.text;
    }
}

TEST(Feiertage, BadTextMessageNamesThePiece)
{
    TFeiertage t;
    try {
        HolidaysFromText(t, QStringLiteral("1.1.0|30.2.24|"));
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"30.2.24\""))) << e.message().toStdString();
    }
}

TEST(Feiertage, WorkingDays)
{
    TFeiertage t;
    SetDefaultHolidays(t);
    TFeiertage own;
    HolidaysFromText(own, QStringLiteral("29.2.0|24.12.26|"));

    struct {
        const TFeiertage *table;
        Ymd date;
        bool weekendNoSat; // CheckWeekend, Saturday a working day
        bool weekendSat;   // CheckWeekend, Saturday free
        bool holidaysOnly; // CheckWeekend off
    } cases[] = {
        // Easter week 2026: Thursday, Good Friday, Saturday, Easter Sunday, Easter Monday, Tuesday.
        {&t, {2026, 4, 2}, true, true, true},
        {&t, {2026, 4, 3}, false, false, false},
        {&t, {2026, 4, 4}, true, false, true},
        {&t, {2026, 4, 5}, false, false, true},
        {&t, {2026, 4, 6}, false, false, false},
        {&t, {2026, 4, 7}, true, true, true},
        // Ascension and Whit Monday 2026, the Friday after Ascension.
        {&t, {2026, 5, 14}, false, false, false},
        {&t, {2026, 5, 15}, true, true, true},
        {&t, {2026, 5, 25}, false, false, false},
        // The feasts of the first and last built-in years.
        {&t, {2001, 4, 13}, false, false, false},
        {&t, {2050, 5, 30}, false, false, false},
        // Fixed holidays on a weekday, on a Saturday (1 August 2026) and on a Sunday (1 November 2026).
        {&t, {2025, 12, 25}, false, false, false},
        {&t, {2025, 12, 24}, true, true, true},
        {&t, {2026, 8, 1}, false, false, false},
        {&t, {2026, 11, 1}, false, false, false},
        {&t, {2026, 1, 2}, false, false, false},
        // An ordinary week around a weekend: Friday, Saturday, Sunday, Monday.
        {&t, {2026, 6, 5}, true, true, true},
        {&t, {2026, 6, 6}, true, false, true},
        {&t, {2026, 6, 7}, false, false, true},
        {&t, {2026, 6, 8}, true, true, true},
        // 29 February only in leap years; a variable date only in its year.
        {&own, {2024, 2, 29}, false, false, false},
        {&own, {2023, 3, 1}, true, true, true},
        {&own, {2024, 12, 24}, true, true, true},
        {&own, {2026, 12, 24}, false, false, false},
        {&own, {2026, 4, 3}, true, true, true},
    };
    for (const auto &c : cases) {
        const TDateTime day = static_cast<TDateTime>(DN(c.date.y, c.date.m, c.date.d));
        const QString what = QStringLiteral("%1-%2-%3").arg(c.date.y).arg(c.date.m).arg(c.date.d);
        EXPECT_EQ(IsWorkingDay(*c.table, true, day, false), c.weekendNoSat) << what.toStdString();
        EXPECT_EQ(IsWorkingDay(*c.table, true, day, true), c.weekendSat) << what.toStdString();
        EXPECT_EQ(IsWorkingDay(*c.table, false, day, false), c.holidaysOnly) << what.toStdString();
        EXPECT_EQ(IsWorkingDay(*c.table, false, day, true), c.holidaysOnly) << what.toStdString();
        // A time of day on the date changes nothing.
        EXPECT_EQ(IsWorkingDay(*c.table, false, day + 0.75, false), c.holidaysOnly) << what.toStdString();
    }
}

TEST(Feiertage, WorkingDayAfterDatesWereAppendedUnsorted)
{
    // The settings window appends a date before it sorts the list again.
    TFeiertage t;
    SetDefaultHolidays(t);
    t.VariableDays.push_back(DN(2027, 3, 3));
    t.VariableDays.push_back(DN(2002, 7, 9));
    EXPECT_FALSE(IsWorkingDay(t, false, DN(2027, 3, 3), false));
    EXPECT_FALSE(IsWorkingDay(t, false, DN(2002, 7, 9), false));
    EXPECT_TRUE(IsWorkingDay(t, false, DN(2002, 7, 10), false));

    SortHolidayDates(t);
    EXPECT_TRUE(std::is_sorted(t.VariableDays.begin(), t.VariableDays.end()));
    EXPECT_EQ(t.VariableDays.size(), 202u);
    EXPECT_EQ(t.VariableDays.front(), DN(2001, 4, 13));
}

TEST(Feiertage, ValueThatIsNoDateIsLookedUpSafely)
{
    TFeiertage t;
    SetDefaultHolidays(t);
    for (const TDateTime v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_TRUE(IsWorkingDay(t, true, v, true)) << v;
}
