/*
 * Works out which days the main window shows and moves that span about. FirstDay is aligned to its
 * mode and CalcPeriod derives StartDay, LastDay and NoWeek from it, so each navigation function
 * sets Mode or FirstDay and calls it afterwards. LDay, LWeek and LMonth let a mode switch return
 * to an earlier place. The week number and the fitting of a stored window rectangle stand apart
 * from this.
 */
#include "views/MainPeriod.h"

#include <cmath>

TViewMode ViewModeFromSetting(int Value)
{
    switch (Value) {
    case 0:
        return _Day;
    case 1:
        return _Week;
    case 2:
        return _Month;
    default:
        return _Year;
    }
}

namespace {

QDate mondayOf(const QDate &d) { return d.addDays(1 - d.dayOfWeek()); }

// Call it while Mode and FirstDay still belong together; a year has no field and is not stored.
void remember(TViewPeriod &P)
{
    switch (P.Mode) {
    case _Day:
        P.LDay = P.FirstDay;
        break;
    case _Week:
        P.LWeek = P.FirstDay;
        break;
    case _Month:
        P.LMonth = P.FirstDay;
        break;
    case _Year:
        break;
    }
}

} // namespace

QDate AlignFirstDay(TViewMode Mode, const QDate &Date)
{
    switch (Mode) {
    case _Day:
        return Date;
    case _Week:
        return mondayOf(Date);
    case _Month:
        return QDate(Date.year(), Date.month(), 1);
    case _Year:
        return QDate(Date.year(), 1, 1);
    }
    return Date;
}

void CalcPeriod(TViewPeriod &P)
{
    P.FirstDay = AlignFirstDay(P.Mode, P.FirstDay);
    switch (P.Mode) {
    case _Day:
        P.StartDay = P.FirstDay;
        P.LastDay = P.FirstDay.addDays(1);
        P.NoWeek = 0;
        break;
    case _Week:
        P.StartDay = P.FirstDay;
        P.LastDay = P.FirstDay.addDays(7);
        P.NoWeek = 1;
        break;
    case _Month:
        P.StartDay = mondayOf(P.FirstDay);
        P.LastDay = P.FirstDay.addMonths(1);
        // Rounds up to whole weeks. May 2024 starts on a Wednesday, so StartDay is 29 April, 33
        // days before 1 June, and (33 + 6) / 7 gives 5 rows.
        P.NoWeek = static_cast<int>((P.StartDay.daysTo(P.LastDay) + 6) / 7);
        break;
    case _Year:
        P.StartDay = P.FirstDay;
        P.LastDay = P.FirstDay.addYears(1);
        P.NoWeek = -1;
        break;
    }
}

TViewPeriod PeriodFor(TViewMode Mode, const QDate &Date)
{
    TViewPeriod P;
    P.Mode = Mode;
    P.FirstDay = Date;
    P.LDay = P.LWeek = P.LMonth = Date;
    CalcPeriod(P);
    return P;
}

// Mode and LastDay must still describe the old period during the switch, because Contains tests
// against them. From May, a remembered 15 May is taken up again; a day in June is ignored and
// FirstDay stays.
bool SwitchMode(TViewPeriod &P, TViewMode Mode)
{
    if (P.Mode == Mode)
        return false;
    // The remembered day counts only when it lies in the period shown so far.
    switch (Mode) {
    case _Day:
        if (P.Contains(P.LDay))
            P.FirstDay = P.LDay;
        break;
    case _Week:
        if (P.Contains(P.LWeek))
            P.FirstDay = P.LWeek;
        P.FirstDay = mondayOf(P.FirstDay);
        P.LWeek = P.FirstDay;
        break;
    case _Month:
        if (P.Contains(P.LMonth))
            P.FirstDay = P.LMonth;
        break;
    case _Year:
        break;
    }
    P.Mode = Mode;
    CalcPeriod(P);
    return true;
}

void StepPeriod(TViewPeriod &P, int Step)
{
    switch (P.Mode) {
    case _Day:
        P.FirstDay = P.FirstDay.addDays(Step);
        break;
    case _Week:
        P.FirstDay = P.FirstDay.addDays(7 * Step);
        break;
    case _Month:
        // Day 1 exists in each month, so addMonths never has to shorten the date.
        P.FirstDay = QDate(P.FirstDay.year(), P.FirstDay.month(), 1).addMonths(Step);
        break;
    case _Year:
        P.FirstDay = QDate(P.FirstDay.year() + Step, 1, 1);
        break;
    }
    CalcPeriod(P);
    remember(P);
}

void GotoToday(TViewPeriod &P, const QDate &Today)
{
    P.FirstDay = Today;
    CalcPeriod(P);
    remember(P);
}

void GotoDay(TViewPeriod &P, const QDate &Date)
{
    // Must come before Mode changes, or a week or month being left would not reach its own field.
    remember(P);
    P.Mode = _Day;
    P.FirstDay = Date;
    CalcPeriod(P);
}

int WeekNumber(const QDate &Date)
{
    const qint64 d = Date.toJulianDay();
    const int w = Date.dayOfWeek();
    // 1 January of the year of the Thursday of this week.
    const QDate thursday = Date.addDays(4 - w);
    const qint64 j = QDate(thursday.year(), 1, 1).toJulianDay();
    // Adds 7 to the days from 1 January to this week's Monday. In week 1 that distance is -3 to 3,
    // so the quotient rounds to 1. Friday 1 January 2021 counts from 1 January 2020: (366 + 8 - 5)
    // / 7 is 52.7, week 53.
    return static_cast<int>(std::lround(static_cast<double>(d + 8 - w - j) / 7.0));
}

std::optional<QRect> FitStoredRect(const QRect &Stored, const QList<QRect> &Screens)
{
    if (Stored.width() <= 0 || Stored.height() <= 0)
        return std::nullopt;
    qint64 best = 0;
    QRect bestScreen;
    for (const QRect &s : Screens) {
        const QRect part = Stored.intersected(s);
        const qint64 area = part.isEmpty() ? 0 : qint64(part.width()) * part.height();
        // With equal areas the earlier screen in the list wins.
        if (area > best) {
            best = area;
            bestScreen = s;
        }
    }
    if (best == 0)
        return std::nullopt;
    return Stored.intersected(bestScreen);
}
