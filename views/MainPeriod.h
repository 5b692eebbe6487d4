#pragma once
// The view period of the main window (day, week, month, year) and its navigation, as plain
// values so that every rule can be checked without a window. Dates are whole days.
#include <QDate>
#include <QRect>
#include <QList>

#include <optional>

enum TViewMode { _Day = 0, _Week = 1, _Month = 2, _Year = 3 };

// "Display.Intervall": 0 day, 1 week, 2 month, any other value year.
TViewMode ViewModeFromSetting(int Value);

struct TViewPeriod {
    TViewMode Mode = _Week;
    QDate FirstDay;   // first day as the header shows it
    QDate StartDay;   // first day the views display (month view: the Monday on or before FirstDay)
    QDate LastDay;    // first day after the period
    int NoWeek = 1;   // week rows of the month view; 0 day, 1 week, -1 year
    // The first day last used in day, week and month view.
    QDate LDay, LWeek, LMonth;

    bool Contains(const QDate &d) const { return FirstDay <= d && d < LastDay; }
    bool Shows(const QDate &d) const { return StartDay <= d && d < LastDay; }
};

// FirstDay moved back to what the mode starts a period with.
QDate AlignFirstDay(TViewMode Mode, const QDate &Date);
// StartDay, LastDay and NoWeek from Mode and FirstDay.
void CalcPeriod(TViewPeriod &P);
// A new period of the given mode for that date (LDay, LWeek, LMonth all that date).
TViewPeriod PeriodFor(TViewMode Mode, const QDate &Date);

// Navigation; each recomputes the period.
// Switch of the view mode; false when the mode was already the chosen one (nothing changes).
bool SwitchMode(TViewPeriod &P, TViewMode Mode);
// One period earlier (Step -1) or later (Step +1).
void StepPeriod(TViewPeriod &P, int Step);
void GotoToday(TViewPeriod &P, const QDate &Today);
// Day view of that date; the day left is remembered by the current mode.
void GotoDay(TViewPeriod &P, const QDate &Date);

// ISO 8601 week number (weeks begin on Monday, week 1 holds the year's first Thursday).
int WeekNumber(const QDate &Date);

// The part of a stored window rectangle that the window gets back: the rectangle cut to the
// screen that holds the largest part of it; none when it lies on no screen or is empty.
std::optional<QRect> FitStoredRect(const QRect &Stored, const QList<QRect> &Screens);
