/*
 * Checks the date arithmetic behind the day, week, month and year views against tables of known
 * calendar dates. PeriodFor builds a period from a mode and a date; StepPeriod, SwitchMode,
 * GotoToday and GotoDay then change that period in place. LastDay is the first day after the
 * period, while LDay, LWeek and LMonth carry the place remembered for a mode from one call to the
 * next. Week numbers, the mode read from a setting and the fitting of a stored window rectangle
 * are tested as separate functions. Today's date is passed in, so no result depends on the day of
 * the run.
 */
#include "views/MainPeriod.h"

#include <gtest/gtest.h>

namespace {

// Gives failure messages a readable date such as 2024-12-18; an invalid date gives an empty text.
std::string str(const QDate &d) { return d.toString(Qt::ISODate).toStdString(); }

} // namespace

TEST(Period, CalculationByMode)
{
    struct Case {
        TViewMode mode;
        // start differs from first only in month view, where it is the Monday on or before the
        // first. 1 December 2024 is a Sunday, so that month starts at 25 November.
        QDate date, first, start, last;
        // Week rows from start to last, a begun week counting as a full one: 25 November 2024 to 1
        // January 2025 is 37 days, so 6 rows. A day has 0 and a year -1.
        int noWeek;
    };
    const Case cases[] = {
        {_Day, QDate(2024, 12, 18), QDate(2024, 12, 18), QDate(2024, 12, 18), QDate(2024, 12, 19), 0},
        // A Sunday: its week starts on the Monday six days earlier.
        {_Week, QDate(2024, 12, 22), QDate(2024, 12, 16), QDate(2024, 12, 16), QDate(2024, 12, 23), 1},
        {_Week, QDate(2024, 12, 16), QDate(2024, 12, 16), QDate(2024, 12, 16), QDate(2024, 12, 23), 1},
        {_Week, QDate(2025, 1, 1), QDate(2024, 12, 30), QDate(2024, 12, 30), QDate(2025, 1, 6), 1},
        // February 2021 begins on a Monday and has exactly four week rows.
        {_Month, QDate(2021, 2, 17), QDate(2021, 2, 1), QDate(2021, 2, 1), QDate(2021, 3, 1), 4},
        // August 2021 begins on a Sunday: six days earlier, six rows.
        {_Month, QDate(2021, 8, 31), QDate(2021, 8, 1), QDate(2021, 7, 26), QDate(2021, 9, 1), 6},
        {_Month, QDate(2024, 12, 16), QDate(2024, 12, 1), QDate(2024, 11, 25), QDate(2025, 1, 1), 6},
        {_Month, QDate(2024, 2, 29), QDate(2024, 2, 1), QDate(2024, 1, 29), QDate(2024, 3, 1), 5},
        {_Year, QDate(2024, 7, 4), QDate(2024, 1, 1), QDate(2024, 1, 1), QDate(2025, 1, 1), -1},
    };
    for (const Case &c : cases) {
        const TViewPeriod p = PeriodFor(c.mode, c.date);
        const std::string what = std::to_string(c.mode) + " " + str(c.date);
        EXPECT_EQ(p.FirstDay, c.first) << what;
        EXPECT_EQ(p.StartDay, c.start) << what;
        EXPECT_EQ(p.LastDay, c.last) << what;
        EXPECT_EQ(p.NoWeek, c.noWeek) << what;
    }
}

TEST(Period, IsoWeekNumbers)
{
    // An ISO week belongs to the year that holds its Thursday. 1 January 2021 is a Friday, so it
    // still lies in week 53 of 2020, while Tuesday 31 December 2024 already lies in week 1 of
    // 2025.
    const std::pair<QDate, int> cases[] = {
        {QDate(2021, 1, 1), 53},  {QDate(2021, 1, 3), 53},  {QDate(2021, 1, 4), 1},   {QDate(2024, 12, 31), 1},
        {QDate(2024, 12, 29), 52}, {QDate(2020, 12, 31), 53}, {QDate(2026, 12, 31), 53}, {QDate(2015, 12, 31), 53},
        {QDate(2025, 1, 1), 1},   {QDate(2023, 1, 1), 52},  {QDate(2024, 6, 15), 24},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WeekNumber(c.first), c.second) << str(c.first);
        // Qt's own ISO week as an independent check.
        EXPECT_EQ(WeekNumber(c.first), c.first.weekNumber()) << str(c.first);
    }
    // Every day from December 2019 to January 2027, which takes in eight turns of the year and the
    // long years 2020 and 2026. ASSERT stops at the first wrong day, so one error does not fill
    // the log.
    for (QDate d(2019, 12, 1); d < QDate(2027, 2, 1); d = d.addDays(1))
        ASSERT_EQ(WeekNumber(d), d.weekNumber()) << str(d);
}

TEST(Period, EarlierAndLater)
{
    struct Case {
        TViewMode mode;
        QDate from;
        int step;
        QDate first, last;
    };
    // The start date may lie anywhere in its period. 31 March 2024 belongs to the period from 1
    // March, so a step back must show 1 February to 1 March, although February has no day 31.
    const Case cases[] = {
        {_Day, QDate(2024, 3, 1), -1, QDate(2024, 2, 29), QDate(2024, 3, 1)},
        {_Day, QDate(2024, 12, 31), +1, QDate(2025, 1, 1), QDate(2025, 1, 2)},
        {_Week, QDate(2024, 12, 31), +1, QDate(2025, 1, 6), QDate(2025, 1, 13)},
        {_Week, QDate(2024, 1, 3), -1, QDate(2023, 12, 25), QDate(2024, 1, 1)},
        // January back to December of the previous year, and December on to January.
        {_Month, QDate(2024, 1, 20), -1, QDate(2023, 12, 1), QDate(2024, 1, 1)},
        {_Month, QDate(2024, 12, 20), +1, QDate(2025, 1, 1), QDate(2025, 2, 1)},
        {_Month, QDate(2024, 3, 31), -1, QDate(2024, 2, 1), QDate(2024, 3, 1)},
        {_Year, QDate(2024, 5, 5), -1, QDate(2023, 1, 1), QDate(2024, 1, 1)},
        {_Year, QDate(2024, 5, 5), +1, QDate(2025, 1, 1), QDate(2026, 1, 1)},
    };
    for (const Case &c : cases) {
        TViewPeriod p = PeriodFor(c.mode, c.from);
        StepPeriod(p, c.step);
        const std::string what = std::to_string(c.mode) + " " + str(c.from) + " " + std::to_string(c.step);
        EXPECT_EQ(p.FirstDay, c.first) << what;
        EXPECT_EQ(p.LastDay, c.last) << what;
        // The step is remembered for the mode (not in year view).
        if (c.mode == _Day)
            EXPECT_EQ(p.LDay, c.first) << what;
        if (c.mode == _Week)
            EXPECT_EQ(p.LWeek, c.first) << what;
        if (c.mode == _Month)
            EXPECT_EQ(p.LMonth, c.first) << what;
        // PeriodFor leaves the given date in LMonth and a step by a year does not move it: from 5
        // May 2024 on to 2025 it stays 5 May 2024.
        if (c.mode == _Year)
            EXPECT_EQ(p.LMonth, c.from) << what;
    }
}

TEST(Period, SwitchingModeKeepsTheRememberedDayOnlyInsideTheShownPeriod)
{
    struct Case {
        const char *what;
        TViewMode from;
        QDate shown;       // period shown before the switch (a date in it)
        QDate remembered;  // LDay, LWeek and LMonth
        TViewMode to;
        QDate first;
    };
    // A remembered date counts only from FirstDay up to, but not including, LastDay, so 1 June is
    // outside May. Otherwise the first day of the shown period decides: 1 May 2024 is a Wednesday,
    // so its week starts on 29 April. The week from 29 April therefore leads to April, though most
    // of its days lie in May.
    const Case cases[] = {
        {"day inside the month", _Month, QDate(2024, 5, 1), QDate(2024, 5, 17), _Day, QDate(2024, 5, 17)},
        {"day outside the month", _Month, QDate(2024, 5, 1), QDate(2024, 6, 3), _Day, QDate(2024, 5, 1)},
        {"day on the first day after", _Month, QDate(2024, 5, 1), QDate(2024, 6, 1), _Day, QDate(2024, 5, 1)},
        {"week inside the month", _Month, QDate(2024, 5, 1), QDate(2024, 5, 16), _Week, QDate(2024, 5, 13)},
        {"week outside: Monday of the first", _Month, QDate(2024, 5, 1), QDate(2024, 7, 1), _Week, QDate(2024, 4, 29)},
        {"month inside the year", _Year, QDate(2024, 1, 1), QDate(2024, 9, 9), _Month, QDate(2024, 9, 1)},
        {"month outside the year", _Year, QDate(2024, 1, 1), QDate(2023, 9, 9), _Month, QDate(2024, 1, 1)},
        {"year from a day", _Day, QDate(2024, 9, 9), QDate(2024, 9, 9), _Year, QDate(2024, 1, 1)},
        {"month from a week across months", _Week, QDate(2024, 4, 29), QDate(2024, 3, 3), _Month, QDate(2024, 4, 1)},
    };
    for (const Case &c : cases) {
        TViewPeriod p = PeriodFor(c.from, c.shown);
        // Set after PeriodFor, which fills in remembered dates of its own. All three get the same
        // date, so each row tests the one its target mode uses.
        p.LDay = p.LWeek = p.LMonth = c.remembered;
        ASSERT_TRUE(SwitchMode(p, c.to)) << c.what;
        EXPECT_EQ(p.Mode, c.to) << c.what;
        EXPECT_EQ(p.FirstDay, c.first) << c.what;
        // The remembered week is moved to its Monday: 16 May 2024 becomes 13 May.
        if (c.to == _Week)
            EXPECT_EQ(p.LWeek, c.first) << c.what;
    }
    // The mode already chosen: nothing changes.
    TViewPeriod p = PeriodFor(_Week, QDate(2024, 5, 15));
    p.LWeek = QDate(2024, 5, 14);
    EXPECT_FALSE(SwitchMode(p, _Week));
    EXPECT_EQ(p.FirstDay, QDate(2024, 5, 13));
}

TEST(Period, TodayAndGotoDay)
{
    TViewPeriod p = PeriodFor(_Month, QDate(2020, 2, 10));
    // The mode stays as it is: the month view goes from February 2020 to December 2024, and the
    // remembered month goes with it.
    GotoToday(p, QDate(2024, 12, 18));
    EXPECT_EQ(p.FirstDay, QDate(2024, 12, 1));
    EXPECT_EQ(p.LMonth, QDate(2024, 12, 1));
    EXPECT_EQ(p.LastDay, QDate(2025, 1, 1));

    // The day view of a date; the week left is remembered.
    p = PeriodFor(_Week, QDate(2024, 12, 18));
    // Unlike GotoToday, this leaves the week view for the day view.
    GotoDay(p, QDate(2025, 3, 4));
    EXPECT_EQ(p.Mode, _Day);
    EXPECT_EQ(p.FirstDay, QDate(2025, 3, 4));
    EXPECT_EQ(p.LastDay, QDate(2025, 3, 5));
    EXPECT_EQ(p.LWeek, QDate(2024, 12, 16));
}

TEST(Period, ModeFromSetting)
{
    EXPECT_EQ(ViewModeFromSetting(0), _Day);
    EXPECT_EQ(ViewModeFromSetting(1), _Week);
    EXPECT_EQ(ViewModeFromSetting(2), _Month);
    EXPECT_EQ(ViewModeFromSetting(3), _Year);
    // Numbers outside 0 to 3 end in the year view too, so an unexpected setting still gives a
    // valid mode.
    EXPECT_EQ(ViewModeFromSetting(-1), _Year);
    EXPECT_EQ(ViewModeFromSetting(17), _Year);
}

TEST(Period, StoredWindowRectangle)
{
    // Two screens side by side: the second begins at x 1920 and is 56 pixels less high.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char *what;
        QRect stored;
        std::optional<QRect> expected;
    };
    // The result is the part of the rectangle on the screen that holds most of it. From y 800,
    // only 280 of 600 pixels fit above 1080. From x 1800 to 2600, 120 pixels lie on the first
    // screen and 680 on the second, so the second wins and the left edge moves to 1920. A
    // rectangle without area on a screen gives nullopt.
    const Case cases[] = {
        {"on the first screen", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"partly off the bottom: cut", QRect(100, 800, 800, 600), QRect(100, 800, 800, 280)},
        {"mostly on the second screen", QRect(1800, 100, 800, 600), QRect(1920, 100, 680, 600)},
        {"on no screen", QRect(5000, 5000, 800, 600), std::nullopt},
        {"left of every screen", QRect(-900, 0, 800, 600), std::nullopt},
        {"nothing stored", QRect(0, 0, 0, 0), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitStoredRect(c.stored, screens), c.expected) << c.what;
}
