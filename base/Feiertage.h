#pragma once
// The program's table of public holidays, its working-day test and its one-line text form.
//
// The table has two halves: fixed holidays (a day and month that is free in every year) and
// variable holidays (single dates, such as the feasts that move with Easter). Its text form is
// what the settings row "Calendar.Freedays" holds, what the first generation's migration writes
// and what travels to the other installations of a cloud account; readers of this unit take and
// give it as a QString and leave the settings rows to their caller.
//
// Text form: one piece per holiday, each closed by "|", no blanks. A fixed holiday is
// "day.month.0" ("25.12.0|"); a variable one "day.month.year" where a year 2001..2099 is written
// minus 2000 ("18.4.25|" is 18 April 2025) and any other year in full. When reading, a year
// below 100 has 2000 added; 0 marks a fixed holiday. Fixed pieces come first (by month, then
// day), then the variable dates in list order.
//
// Pure functions on a plain value; safe on any thread as long as one table is not written and
// read at the same time.
#include "base/DateTimeBase.h"
#include "base/Conversions.h" // EConvertError

#include <QDate>
#include <QString>

#include <array>
#include <vector>

struct TFeiertage
{
    static constexpr int FixedDayCount = 12 * 31;

    // Flag of month m (1..12) and day d (1..31) at FixedDayIndex(m, d). Flags of dates that
    // never exist (31 February) may be set by a text; they simply never match.
    std::array<bool, FixedDayCount> FixedDays{};
    // Day numbers (whole days since 1899-12-30), ascending. The same date may appear twice.
    std::vector<qint64> VariableDays;

    bool operator==(const TFeiertage &other) const
    {
        return FixedDays == other.FixedDays && VariableDays == other.VariableDays;
    }
    bool operator!=(const TFeiertage &other) const { return !(*this == other); }
};

// Index of the fixed flag of day 1..31 of month 1..12.
constexpr int FixedDayIndex(int Month, int Day) { return (Month - 1) * 31 + (Day - 1); }

// Years whose Easter holidays the built-in table carries.
constexpr int DefaultHolidayFirstYear = 2001;
constexpr int DefaultHolidayLastYear = 2050;

// Easter Sunday of the Western church by the Gregorian rule (meaningful from 1583 on).
QDate EasterSunday(int Year);

// Every fixed flag off, no variable dates.
void ClearHolidays(TFeiertage &Table);

// The built-in holidays: fixed 1 and 2 January, 1 and 15 August, 1 November, 25 and 26
// December; for every year from DefaultHolidayFirstYear to DefaultHolidayLastYear Good Friday,
// Easter Monday, Ascension Day and Whit Monday. Replaces whatever the table held.
void SetDefaultHolidays(TFeiertage &Table);

// Texts stored before the built-in table reached DefaultHolidayLastYear end with the Easter
// holidays of an earlier year. When the latest variable date lies in a year Y before
// DefaultHolidayLastYear, the built-in variable dates of Y + 1 .. DefaultHolidayLastYear are
// added and the list sorted. A table without any variable date is left alone (its owner removed
// them all). True when dates were added.
bool ExtendDefaultHolidays(TFeiertage &Table);

// Sorts the variable dates in ascending order.
void SortHolidayDates(TFeiertage &Table);

// True when Date (its whole day; a time of day is ignored) is a working day: no fixed or
// variable holiday, and with CheckWeekend also no Sunday and, while SatFlag is set, no
// Saturday. SatFlag is the settings window's "Wochenende: Samstag": ticked, Saturday belongs
// to the weekend. Without CheckWeekend only holidays count (the weekly target-time plan has
// weekends of its own) and SatFlag is not looked at. A value that is no date (NaN, infinite)
// matches nothing and gives true.
bool IsWorkingDay(const TFeiertage &Table, bool CheckWeekend, TDateTime Date, bool SatFlag);

// The table as its text form (empty for a table without holidays).
QString HolidaysToText(const TFeiertage &Table);

// Replaces the table by the holidays of Text and sorts the variable dates. Text after the last
// "|" is ignored. A fixed piece whose day or month lies outside 1..31 or 1..12 is skipped (the
// table has no flag for it). A piece whose numbers are no whole numbers or whose variable date
// does not exist (30.2.24) throws EConvertError; the table then holds the pieces before it,
// sorted.
void HolidaysFromText(TFeiertage &Table, const QString &Text);
