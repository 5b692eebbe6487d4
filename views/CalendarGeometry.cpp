/*
 * Turns dates, times of day and person numbers into pixel positions of the calendar grid, and
 * pixel positions back into cells, times and step counts. Resize or ResizeAnalyse must run first,
 * because they set the margins, cell sizes, hour count and person count that the other geometry
 * methods read. A cell starts at LeftX + column * w and TopY + row * hweek for drawing and for
 * mouse tests alike, so a change to that origin has to be made on both sides. The free functions
 * near the end work on day fractions and step counts without any layout.
 */
#include "views/CalendarGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Rounding to the nearest integer with halves to even, as the layout numbers are defined.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// Floor division for pixel offsets, so that points above or left of the grid do not land in
// the first cell.
int FloorDiv(int a, int b) { return b == 0 ? 0 : static_cast<int>(std::floor(static_cast<double>(a) / b)); }
// The result lies in 0 to b - 1 for a positive b, also when a is negative: -1 with b = 7 gives 6,
// where the % operator would give -1.
int FloorMod(int a, int b) { return b == 0 ? 0 : a - FloorDiv(a, b) * b; }

// Absorbs the float error of summed day fractions when counting whole steps.
constexpr double kStepEps = 1e-9;

QRect Box(int left, int top, int right, int bottom)
{
    // setCoords takes right and bottom as the last pixels inside the rectangle, so the width is
    // right - left + 1.
    QRect r;
    r.setCoords(left, top, right, bottom);
    return r;
}

} // namespace

int CalendarHitTest(const TBrowserList &browser, const QPoint &pt)
{
    // Searching from the end lets the later entry of the list win where boxes overlap.
    for (int i = static_cast<int>(browser.size()) - 1; i >= 0; --i) {
        if (browser[static_cast<size_t>(i)].Area.contains(pt))
            return i;
    }
    return -1;
}

QRgb CalendarDayColour(bool workingDay, bool future)
{
    if (workingDay)
        return future ? qRgb(0xFF, 0xC0, 0xC0) : qRgb(0xFF, 0xFF, 0xFF);
    return future ? qRgb(0xC0, 0xA0, 0xA0) : qRgb(0xA0, 0xA0, 0xA0);
}

QRgb CalendarLineColour(bool future)
{
    return future ? qRgb(0xFF, 0xB0, 0xB0) : qRgb(0xB0, 0xB0, 0xB0);
}

// Takes effect only with the next Resize, which derives LeftX from the character count and
// multiplies it by these factors to get the width lost to the margins. With 5 characters at scale
// 1, LeftX is 50 and the week loses 90 pixels.
void TCalendarGeometry::SetTimeFormatLength(int chars)
{
    TimeFormatChars = chars;
    if (chars < 6) {
        cwWeek = 1.8;
        cwDay = 1.2;
    } else {
        cwWeek = 1.9;
        cwDay = 1.6;
    }
}

// Needs Hours and LeftX already set, and sets TopY itself. Negative periodWeeks means the year, 0
// a single day, and a positive number that many week rows. NoWeek and NoDay are last indexes, not
// counts.
void TCalendarGeometry::layout(int Wi, int He, int periodWeeks, double s, double weekFactor, double dayFactor,
                               int yearReserve)
{
    // In the year a row is a month and a column a day of the month. The hours share only hd, 90 %
    // of the row, so a gap remains between months.
    if (periodWeeks < 0) {
        NoWeek = -1;
        NoDay = 30; // the drawing sets it per month
        TopY = RoundEven(20 * s);
        hweek = RoundEven((He - yearReserve + 6) / 12.0);
        w = (Wi - 1.8 * LeftX) / 31;
        hd = 0.9 * hweek;
        h = hd / Hours;
    } else if (periodWeeks == 0) {
        NoWeek = 0;
        NoDay = 0;
        TopY = RoundEven(35 * s);
        hweek = RoundEven(He - 1.5 * TopY);
        w = Wi - LeftX * dayFactor;
        h = static_cast<double>(hweek) / Hours;
    } else {
        const int n = periodWeeks;
        NoWeek = n - 1;
        NoDay = 6;
        TopY = RoundEven(35 * s);
        hweek = RoundEven((He - 1.5 * TopY + n / 2.0) / n + 0.5);
        w = (Wi - LeftX * weekFactor) / 7;
        // Each further week takes 7.5 % of the row height away from the hours, to separate the
        // rows: with 4 weeks the hours fill 77.5 % of hweek.
        h = hweek * (1 - 0.075 * (n - 1)) / Hours;
    }
}

void TCalendarGeometry::Resize(int Wi, int He, double largeFontFact, int periodWeeks, int hours,
                               bool calendarOne, int persons, double scale)
{
    const double s = scale > 0 ? scale : 1.0;
    // At least one hour, since layout divides by Hours.
    Hours = std::max(1, hours);
    LeftX = RoundEven((TimeFormatChars * 6 + 20) * s);
    if (largeFontFact > 0)
        LeftX = RoundEven(largeFontFact * LeftX);
    // The year keeps its header height free above and below the months.
    layout(Wi, He, periodWeeks, s, cwWeek, cwDay, 2 * RoundEven(20 * s));
    Noxx = calendarOne ? 1 : std::max(1, persons);
    // Scaled only after layout, so hweek and h still come from the unscaled TopY, while the
    // enlarged LeftX has already narrowed the columns.
    if (largeFontFact > 0)
        TopY = Trunc(largeFontFact * TopY);
}

void TCalendarGeometry::ResizeAnalyse(int Wi, int He, int periodWeeks, int hours, bool analyseOne, int persons,
                                      double scale)
{
    const double s = scale > 0 ? scale : 1.0;
    Hours = std::max(1, hours);
    LeftX = RoundEven((TimeFormatChars * 6 + 20) * s);
    layout(Wi, He, periodWeeks, s, 1.8, 1.4, RoundEven(52.5 * s));
    Noxx = analyseOne ? 1 : std::max(1, persons);
}

// The bar stands on the cell's bottom and grows upward, 10000 ticks being one hour. With Hours =
// 10, h = 20 and 25000 ticks, it reaches from y + 150 to y + 198. Persons count from 1.
QRect TCalendarGeometry::AnalyseBar(int column, int row, int person, qint64 ticks) const
{
    const double cw = w / Noxx;
    const int m = Trunc(cw * 0.1) + 1;
    const double u = 0.95 * cw;
    const int x = LeftX + Trunc(column * w);
    const int y = TopY + row * hweek;
    const int left = x + Trunc(u * (person - 1)) + m;
    const int right = std::max(left, x + Trunc(u * person) - m);
    const int bottom = y + Trunc(Hours * h) - 2;
    const double hoursDone = ticks / 10000.0;
    int top = hoursDone < Hours ? y + Trunc((Hours - hoursDone) * h) : y;
    // With 0 ticks the computed top lies below the bottom; this leaves a bar one pixel high.
    top = std::min(top, bottom);
    return Box(left, top, right, bottom);
}

TCalendarGeometry::TTargetLine TCalendarGeometry::AnalyseTargetLine(int column, int row, int person,
                                                                   qint64 ticks) const
{
    const double cw = w / Noxx;
    const int m = Trunc(cw * 0.1) + 1;
    const double u = 0.95 * cw;
    // A target beyond the shown hours is drawn a twentieth of an hour above the cell: at h = 40
    // that is 2 pixels over the row's top.
    const double level = ticks > Hours * 10000LL ? -0.05 : Hours - ticks / 10000.0;
    TTargetLine line;
    line.Left = LeftX + m + Trunc(column * w + 1 + u * (person - 1));
    line.Right = std::max(line.Left, LeftX + Trunc(column * w - 1 + u * person) - m);
    line.Y = TopY + row * hweek + Trunc(level * h);
    return line;
}

QRect TCalendarGeometry::CellRect(int column, int row) const
{
    const int x = LeftX + Trunc(column * w);
    const int y = TopY + row * hweek;
    const int height = IsYear() ? Trunc(hd) : Trunc(Hours * h);
    return Box(x, y, x + Trunc(0.95 * w) + 1, y + height + 1);
}

std::vector<int> TCalendarGeometry::HourLines(int row) const
{
    std::vector<int> ys;
    const int y = TopY + row * hweek;
    // Starts at 1 and stops before Hours, as the first and last lines coincide with the cell's
    // edges.
    for (int t = 1; t < Hours; ++t)
        ys.push_back(y + Trunc(t * h));
    return ys;
}

std::vector<int> TCalendarGeometry::DottedLines(int row) const
{
    std::vector<int> ys;
    const int y = TopY + row * hweek;
    for (int t = 0; t < Hours; ++t) {
        if (h > 20) {
            ys.push_back(y + Trunc(t * h + h / 4));
            ys.push_back(y + Trunc(t * h + h / 2));
            ys.push_back(y + Trunc(t * h + 3 * h / 4));
        } else if (h > 10) {
            ys.push_back(y + Trunc(t * h + h / 2));
        }
    }
    return ys;
}

// Thins out the labels as the hours get lower, with q as the label height. For q = 12, h = 7
// labels the even hours and h = 4 each fourth hour. At h = 3 only the first and last hour remain,
// and only if two labels fit into the row.
std::vector<int> TCalendarGeometry::LabelledHours(int q) const
{
    std::vector<int> hours;
    for (int t = 0; t <= Hours; ++t) {
        bool shown;
        if (h > q)
            shown = true;
        else if (h > q / 2.0)
            shown = t % 2 == 0;
        else if (h > q / 4.0)
            shown = t % 4 == 0;
        else
            shown = (t == 0 || t == Hours) && 2 * q < hweek;
        if (shown)
            hours.push_back(t);
    }
    return hours;
}

int TCalendarGeometry::HourLabelY(int row, int t, int q) const
{
    int y = TopY + row * hweek + Trunc(t * h) - q / 2;
    if (t == Hours && h <= q / 4.0)
        y -= 2;
    return y;
}

int TCalendarGeometry::DrawnBottom(int q) const
{
    if (IsYear())
        return TopY + 12 * hweek + 5 + q;
    const QRect last = CellRect(NoDay, std::max(0, NoWeek));
    // The last hour label is centred on its line and can reach below the cell, so the lower of the
    // two counts.
    return std::max(last.bottom() + 2, HourLabelY(std::max(0, NoWeek), Hours, q) + q);
}

int TCalendarGeometry::ColumnCentreX(int column) const { return LeftX + Trunc((column + 0.5) * w); }

int TCalendarGeometry::YearMonthLabelY(int t) const { return TopY + Trunc(hweek * t + hd / 2) - 5; }

void TCalendarGeometry::CellOfDate(const QDate &date, const QDate &startDay, int &column,
                                   int &row) const
{
    if (IsYear()) {
        column = date.day() - 1;
        row = date.month() - 1;
        return;
    }
    // Dates before startDay get a negative row and still a valid column: one day earlier is column
    // 6, row -1. Nine days later is column 2, row 1.
    const int d = static_cast<int>(startDay.daysTo(date));
    column = FloorMod(d, 7);
    row = FloorDiv(d, 7);
}

double TCalendarGeometry::HoursFromMorning(double time, double morning, double evening,
                                           bool isEnd) const
{
    if (isEnd && time == 0)
        time = 1.0;
    if (time < morning)
        return 0;
    if (time > evening)
        return Hours;
    return (time - morning) * 24;
}

QRect TCalendarGeometry::EntryBox(int column, int row, int person, double start, double end,
                                  double morning, double evening) const
{
    // Needed for the comparisons with morning and evening below; an end at midnight would
    // otherwise count as lying before the morning.
    if (end == 0)
        end = 1.0;
    const double cw = w / Noxx;
    const int m = Trunc(cw * 0.1);
    const double u = 0.95 * cw;
    const int x = LeftX + Trunc(column * w);
    const int y = TopY + row * hweek;
    // Each person gets an equal share of 95 % of the day's width, less a margin on both sides.
    // With w = 100 and two persons, the second box spans x + 53 to x + 89.
    const int left = x + Trunc(u * (person - 1)) + m + 1;
    const int right = x + Trunc(u * person) - m - 1;
    int top = y + Trunc(HoursFromMorning(start, morning, evening, false) * h) + 1;
    int bottom = y + Trunc(HoursFromMorning(end, morning, evening, true) * h) - 1;
    // An entry wholly before the morning or after the evening would collapse to nothing; keep
    // a thin box at the edge it lies beyond so it can be seen and clicked.
    if (end <= morning)
        bottom = std::max(bottom, top + MinClippedBox - 1);
    else if (start >= evening)
        top = std::min(top, bottom - MinClippedBox + 1);
    return Box(left, top, right, bottom);
}

QRect TCalendarGeometry::RubberBand(int column, int row, int person, double start, double end,
                                    double morning, double evening) const
{
    QRect r = EntryBox(column, row, person, start, end, morning, evening);
    if (end == 0)
        end = 1.0;
    const int y = TopY + row * hweek;
    // Replaces the vertical edges with the plain time positions, so the band surrounds the box and
    // the minimum height of clipped entries does not apply.
    r.setTop(y + Trunc(HoursFromMorning(start, morning, evening, false) * h));
    r.setBottom(y + Trunc(HoursFromMorning(end, morning, evening, true) * h) + 1);
    return r;
}

TCalendarEdge TCalendarGeometry::EdgeAt(const QRect &box, int y) const
{
    // Tested first, so the top edge wins on a box so low that y is near both edges. The x position
    // is not looked at.
    if (std::abs(y - box.top()) <= EdgeGrip)
        return TCalendarEdge::Top;
    if (std::abs(box.bottom() - y) <= EdgeGrip)
        return TCalendarEdge::Bottom;
    return TCalendarEdge::None;
}

int TCalendarGeometry::ColumnAt(int x) const
{
    if (w <= 0)
        return -1;
    // There is no upper limit: right of the last column the result simply goes on counting, and
    // callers have to check it.
    return static_cast<int>(std::floor((x - LeftX) / w));
}

int TCalendarGeometry::RowAt(int y) const { return hweek > 0 ? FloorDiv(y - TopY, hweek) : -1; }

bool TCalendarGeometry::InsideCell(int x, int y, int column, int row) const
{
    const int cx = LeftX + Trunc(column * w);
    const int cy = TopY + row * hweek;
    // Stricter than ColumnAt and RowAt, which also assign the gaps between cells to a column or
    // row.
    return x > cx && x < cx + Trunc(0.95 * w) && y > cy && y < cy + Trunc(Hours * h);
}

int TCalendarGeometry::OwnColumnX(int column, int ownOrder) const
{
    const int x = LeftX + Trunc(column * w);
    if (ownOrder <= 0)
        return x + Trunc(0.95 * w * 0.5);
    return x + Trunc(0.95 * w / Noxx * (ownOrder - 0.5));
}

int TCalendarGeometry::SnapPressY(int y, int steps) const
{
    const int row = RowAt(y);
    const int within = FloorMod(y - TopY, hweek);
    const double step = h / steps;
    // Rounds down to the start of the step: with h = 40 and 4 steps an hour, 37 pixels into the
    // row snaps to 30.
    const int k = step > 0 ? Trunc(within / step) : 0;
    return TopY + row * hweek + Trunc(k * h / steps);
}

int TCalendarGeometry::ShiftSteps(int dy, int steps) const
{
    return h > 0 ? Trunc((dy * steps + h / 2) / h) : 0;
}

int TCalendarGeometry::ResizeFeedbackSteps(TCalendarEdge edge, int e, int y, bool overSelf,
                                           bool overOther, int steps) const
{
    if (overOther || h <= 0 || edge == TCalendarEdge::None)
        return 0;
    // Distance the edge is pulled outward (positive grows the entry).
    const int outward = edge == TCalendarEdge::Top ? e - y : y - e;
    // Inside the entry the edge is pulled inward, so the result is negative or 0. With h = 40 and
    // 4 steps, 12 pixels inward give -1, and less than half a step gives 0.
    if (overSelf)
        return Trunc((outward * steps - h / 2) / h);
    return outward > 0 ? Trunc((h / 2 + outward * steps) / h) : 0;
}

// The sign here means direction, positive being down, whereas ResizeFeedbackSteps counts growth as
// positive. Pulling the top edge up by one step gives 1 there and -1 here.
int TCalendarGeometry::ResizeReleaseSteps(int e, int y, int steps) const
{
    if (h <= 0)
        return 0;
    if (y > e)
        return Trunc((h / 2 + (y - e) * steps) / h);
    return -Trunc((h / 2 + (e - y) * steps) / h);
}

double TCalendarGeometry::SnappedTime(int y, int steps, double morning, double evening) const
{
    const int within = FloorMod(y - TopY, hweek);
    // Rounds to the nearest step, unlike SnapPressY: 37 pixels at h = 40 and 4 steps become step
    // 4, one hour after the morning.
    const int k = h > 0 ? Trunc(within / h * steps + 0.5) : 0;
    const double t = morning + k / (24.0 * steps);
    return std::clamp(t, morning, evening);
}

void TCalendarGeometry::NewRange(int pressY, int releaseY, int steps, double morning,
                                 double evening, double &start, double &end) const
{
    const int r0 = RowAt(pressY);
    const int r1 = RowAt(releaseY);
    start = SnappedTime(pressY, steps, morning, evening);
    // The range stays on the day of the press; a release in another row extends it to the morning
    // or evening on that side.
    if (r1 < r0)
        end = morning;
    else if (r1 > r0)
        end = evening;
    else
        end = SnappedTime(releaseY, steps, morning, evening);
    if (start > end)
        std::swap(start, end);
}

QDate TCalendarGeometry::YearDateAt(int x, int y, int year) const
{
    const int d = ColumnAt(x);
    const int m = RowAt(y);
    // The validity check also rejects columns past the month's end, such as 30 February, and
    // yields a null date.
    if (m < 0 || m > 11 || d < 0 || !QDate::isValid(year, m + 1, d + 1))
        return QDate();
    return QDate(year, m + 1, d + 1);
}

Qt::BrushStyle CalendarHatch(int style)
{
    static const Qt::BrushStyle hatches[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return hatches[FloorMod(style, 6)];
}

int CalendarDayOffset(int fromColumn, int fromRow, int toColumn, int toRow)
{
    return (toColumn - fromColumn) + (toRow - fromRow) * 7;
}

// Limits a shift of s steps so that the entry stays within its day. For 06:00 to 23:30 in quarter
// hours the range is -24 to 2, so a shift of 5 becomes 2.
int CalendarLimitShift(double start, double end, int s, int steps)
{
    const double step = 1.0 / (24.0 * steps);
    if (end == 0)
        end = 1.0;
    const int earliest = -static_cast<int>(std::floor(start / step + kStepEps));
    const int latest = static_cast<int>(std::floor((1.0 - end) / step + kStepEps));
    // Happens only when the entry already reaches outside the day.
    if (latest < earliest)
        return 0;
    return std::clamp(s, earliest, latest);
}

// Moves the range into the day without changing its length: -0.1 to 0.2 becomes 0 to 0.3. An end
// of 0 is not read as midnight here, so pass 1.0 for it.
bool CalendarFitRange(double &start, double &end)
{
    if (start < 0) {
        end -= start;
        start = 0;
    }
    if (end > 1) {
        start -= end - 1;
        end = 1;
    }
    return end > start;
}

bool CalendarRangeLongEnough(double start, double end, int steps)
{
    // The added second lets a range of exactly one step pass despite float error.
    return std::abs(end - start) + 1.0 / 86400 > 1.0 / (24.0 * steps);
}

bool CalendarIsDrag(const QPoint &press, const QPoint &release)
{
    // Adds the horizontal and vertical distances; a sum equal to the threshold still counts as a
    // click.
    return std::abs(release.x() - press.x()) + std::abs(release.y() - press.y())
           > TCalendarGeometry::DragThreshold;
}
