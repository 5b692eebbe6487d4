/*
 * Pins the pixel and time arithmetic of a calendar view to exact numbers. A geometry first gets
 * the length of its time format, then a size for a day, week, month or year, and after that it is
 * only queried: for boxes, lines and labels when drawing, for cells, times and step counts when
 * the mouse is used. Times are fractions of a day; columns and rows count from 0, persons in a box
 * from 1. Free functions that need no layout, such as the limits of a move, are tested with plain
 * values.
 */
#include "views/CalendarGeometry.h"

#include <gtest/gtest.h>

namespace {

// Turns a clock time into a fraction of a day of 1440 minutes, so 06:00 is 0.25 and 24:00 is 1.0.
// Hours beyond 23 are accepted, which the range tests use for times past midnight.
double T(int hh, int mm = 0) { return (hh * 60 + mm) / 1440.0; }

// An 800 x 600 area at 96 dpi with the short time format "HH:mm" (5 characters).
TCalendarGeometry Layout(int periodWeeks, int hours = 10, bool calendarOne = true, int persons = 1,
                         int Wi = 800, int He = 600)
{
    // The left margin depends on the length of the time format (50 px for 5 characters, 68 for 8),
    // so the length is set before Resize works out the sizes.
    TCalendarGeometry g;
    g.SetTimeFormatLength(5);
    g.Resize(Wi, He, 0, periodWeeks, hours, calendarOne, persons);
    return g;
}

// QRect counts its last pixel as inside, so the printed right and bottom are left + width - 1 and
// top + height - 1. All expected boxes here use these inclusive corners.
std::string Str(const QRect &r)
{
    return "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + ")-(" +
           std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ")";
}

} // namespace

// periodWeeks selects the layout: 0 is a day, -1 a year, and a positive number gives the rows of
// weeks. NoWeek and NoDay are the last row and column counted from 0, so five weeks give 4 and 6;
// a year has 30 as its last column and keeps NoWeek at -1.
TEST(CalendarGeometry, SizesOfTheLayouts)
{
    struct Case {
        const char *what;
        int periodWeeks, Wi, He, timeChars;
        double scale, largeFont;
        int hours;
        bool calendarOne;
        int persons;
        int noWeek, noDay, leftX, topY, hweek, noxx;
        double w, h;
    };
    // The column width is what remains after a multiple of the left margin: a week has (800 - 1.8
    // x 50) / 7 = 710 / 7, a day 800 - 1.2 x 50 = 740. The hour height is the usable row height
    // divided by the hours, so 548 / 10 = 54.8 and 548 / 16 = 34.25.
    const Case cases[] = {
        {"week", 1, 800, 600, 5, 1, 0, 10, true, 4, 0, 6, 50, 35, 548, 1, 710 / 7.0, 54.8},
        // 547.5 rounds to the even 548.
        {"day", 0, 800, 600, 5, 1, 0, 10, true, 1, 0, 0, 50, 35, 548, 1, 740, 54.8},
        // 110.5 rounds to the even 110; the cells use 70 % of the row.
        {"month of five rows", 5, 800, 600, 5, 1, 0, 10, true, 1, 4, 6, 50, 35, 110, 1, 710 / 7.0, 7.7},
        {"month of six rows", 6, 800, 600, 5, 1, 0, 10, true, 1, 5, 6, 50, 35, 92, 1, 710 / 7.0, 5.75},
        {"year", -1, 800, 600, 5, 1, 0, 10, true, 1, -1, 30, 50, 20, 47, 1, 710 / 31.0, 4.23},
        // Time format with seconds: wider margins.
        {"week, long time format", 1, 800, 600, 8, 1, 0, 10, true, 1, 0, 6, 68, 35, 548, 1, (800 - 68 * 1.9) / 7, 54.8},
        {"day, long time format", 0, 800, 600, 8, 1, 0, 10, true, 1, 0, 0, 68, 35, 548, 1, 800 - 68 * 1.6, 54.8},
        // 144 dpi: 52.5 rounds to the even 52.
        {"week at 144 dpi", 1, 800, 600, 5, 1.5, 0, 10, true, 1, 0, 6, 75, 52, 523, 1, (800 - 75 * 1.8) / 7, 52.3},
        // Printing: the row height uses the unscaled header, the header is scaled afterwards.
        {"week printed", 1, 1600, 1000, 5, 1, 2, 10, true, 1, 0, 6, 100, 70, 948, 1, 1420 / 7.0, 94.8},
        {"three persons", 1, 800, 600, 5, 1, 0, 10, false, 3, 0, 6, 50, 35, 548, 3, 710 / 7.0, 54.8},
        {"no persons yet", 1, 800, 600, 5, 1, 0, 10, false, 0, 0, 6, 50, 35, 548, 1, 710 / 7.0, 54.8},
        {"evening at 24:00", 1, 800, 600, 5, 1, 0, 16, true, 1, 0, 6, 50, 35, 548, 1, 710 / 7.0, 34.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that no size from the previous layout can hide a value
        // that Resize leaves unset.
        TCalendarGeometry g;
        g.SetTimeFormatLength(c.timeChars);
        g.Resize(c.Wi, c.He, c.largeFont, c.periodWeeks, c.hours, c.calendarOne, c.persons, c.scale);
        EXPECT_EQ(g.NoWeek, c.noWeek);
        EXPECT_EQ(g.NoDay, c.noDay);
        EXPECT_EQ(g.LeftX, c.leftX);
        EXPECT_EQ(g.TopY, c.topY);
        EXPECT_EQ(g.hweek, c.hweek);
        EXPECT_EQ(g.Noxx, c.noxx);
        // Column width and hour height stay fractions, because rounding them here would add up
        // across the columns and hours. The row height and the margins above are whole pixels and
        // are compared exactly.
        EXPECT_NEAR(g.w, c.w, 1e-9);
        EXPECT_NEAR(g.h, c.h, 1e-9);
    }
    // A year cell uses 90 % of its row: 0.9 x 47 = 42.3, and a tenth of that for each of ten hours
    // gives the 4.23 in the table.
    const TCalendarGeometry year = Layout(-1);
    EXPECT_NEAR(year.hd, 42.3, 1e-9);
}

// An entry's box comes from its cell, its person's share of the column and its times relative to
// the morning. The times are cut to the shown hours first, so a box never leaves its cell.
TEST(CalendarGeometry, EntryBoxes)
{
    struct Case {
        const char *what;
        int periodWeeks, hours;
        bool calendarOne;
        int persons, column, row, person;
        double start, end, morning, evening;
        const char *box;
    };
    // Tuesday 13:00 is five hours below the morning: 35 + 5 x 54.8 = 309, plus one pixel of inset
    // gives 310. The end at 14:30 is 35 + 6.5 x 54.8 = 391.2, cut to 391 and less one pixel 390.
    // The evening of 1.0 in the 16-hour case is 24:00.
    const Case cases[] = {
        {"Monday 08:00-10:00", 1, 10, true, 1, 0, 0, 1, T(8), T(10), T(8), T(18), "(61,36)-(135,143)"},
        {"Tuesday 13:00-14:30", 1, 10, true, 1, 1, 0, 1, T(13), T(14, 30), T(8), T(18), "(162,310)-(236,390)"},
        // Begins before the morning: from the top edge to the 09:00 line.
        {"07:00-09:00", 1, 10, true, 1, 0, 0, 1, T(7), T(9), T(8), T(18), "(61,36)-(135,88)"},
        // A stored end of 0 is 24:00 and reaches the bottom of the cell.
        {"22:00-24:00", 1, 16, true, 1, 0, 0, 1, T(22), 0, T(8), 1.0, "(61,515)-(135,582)"},
        // The middle third of 95 % of the column, inset by a tenth of the sub-column.
        {"second of three persons", 1, 10, false, 3, 0, 0, 2, T(8), T(10), T(8), T(18), "(86,36)-(110,143)"},
        // Wholly outside the hours: a thin box at the edge it lies beyond.
        {"before the morning", 1, 10, true, 1, 0, 0, 1, T(6), T(7), T(8), T(18), "(61,36)-(135,39)"},
        {"after the evening", 1, 10, true, 1, 0, 0, 1, T(19), T(20), T(8), T(18), "(61,579)-(135,582)"},
        {"year, 15 March", -1, 10, true, 1, 14, 2, 1, T(8), T(10), T(8), T(18), "(373,115)-(388,121)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCalendarGeometry g = Layout(c.periodWeeks, c.hours, c.calendarOne, c.persons);
        EXPECT_EQ(Str(g.EntryBox(c.column, c.row, c.person, c.start, c.end, c.morning, c.evening)), c.box);
    }
    // The rubber band has no one-pixel inset at top and bottom.
    EXPECT_EQ(Str(Layout(1).RubberBand(0, 0, 1, T(8), T(10), T(8), T(18))), "(61,35)-(135,145)");
}

// Cell corners are cut to whole pixels after multiplying, not before: the seventh column starts at
// 50 + 6 x 101.43 = 658.57, hence 658. Multiplying an already cut width of 101 would give 656.
TEST(CalendarGeometry, CellsAndPlaces)
{
    const TCalendarGeometry week = Layout(1);
    EXPECT_EQ(Str(week.CellRect(0, 0)), "(50,35)-(147,584)");
    EXPECT_EQ(Str(week.CellRect(6, 0)), "(658,35)-(755,584)");
    EXPECT_EQ(Str(Layout(-1).CellRect(0, 0)), "(50,20)-(72,63)");
    EXPECT_EQ(Str(Layout(6).CellRect(1, 2)), "(151,219)-(248,277)");

    struct Place {
        int periodWeeks;
        QDate start, date;
        int column, row;
    };
    // In weeks the days since the start are split by seven: 25 November to 31 December is 36 days,
    // which is row 5, column 1. In a year the row is the month and the column the day of the
    // month, both less one, so 15 March is row 2, column 14.
    const Place places[] = {
        {1, QDate(2024, 12, 16), QDate(2024, 12, 18), 2, 0},
        {6, QDate(2024, 11, 25), QDate(2024, 12, 16), 0, 3},
        {6, QDate(2024, 11, 25), QDate(2024, 12, 31), 1, 5},
        {-1, QDate(2024, 1, 1), QDate(2024, 3, 15), 14, 2},
    };
    for (const Place &p : places) {
        SCOPED_TRACE(p.date.toString(Qt::ISODate).toStdString());
        // Both start at -1, which no case expects, so an output that is not written shows up as a
        // failure.
        int column = -1, row = -1;
        Layout(p.periodWeeks).CellOfDate(p.date, p.start, column, row);
        EXPECT_EQ(column, p.column);
        EXPECT_EQ(row, p.row);
    }
}

// Lines and labels are spaced by the hour height, and the finer ones are dropped step by step as
// the hours get too low to keep them apart.
TEST(CalendarGeometry, HourLinesAndLabels)
{
    const TCalendarGeometry week = Layout(1);
    // Ten hours have nine lines between them; the top and bottom edges of the cell are not among
    // them. The first is 35 + 54.8 = 89.8, cut to 89.
    EXPECT_EQ(week.HourLines(0), (std::vector<int>{89, 144, 199, 254, 309, 363, 418, 473, 528}));
    // More than 20 pixels per hour: quarter-hour lines.
    const std::vector<int> quarters = week.DottedLines(0);
    // Three lines in each of ten hours, because the full hours belong to HourLines: after 76 comes
    // 103, not 89. This check must stop the test on failure, since the next line reads four
    // elements.
    ASSERT_EQ(quarters.size(), 30u);
    EXPECT_EQ(std::vector<int>(quarters.begin(), quarters.begin() + 4), (std::vector<int>{48, 62, 76, 103}));
    // 15 pixels per hour: half-hour lines only.
    const TCalendarGeometry day15 = Layout(0, 10, true, 1, 800, 202);
    // The height of 202 was picked for this: 202 - 52.5 = 149.5 rounds to the even 150, which is
    // 15 px for each of ten hours.
    ASSERT_DOUBLE_EQ(day15.h, 15);
    const std::vector<int> halves = day15.DottedLines(0);
    ASSERT_EQ(halves.size(), 10u);
    EXPECT_EQ(halves[0], 42);
    EXPECT_EQ(halves[1], 57);
    // Under 10 pixels per hour: none.
    EXPECT_TRUE(Layout(6).DottedLines(0).empty());

    struct Labels {
        int periodWeeks, q;
        std::vector<int> hours;
    };
    // q is the height of a label in pixels. With 5.75 px per hour, two hours take 11.5 px and are
    // too narrow for 12, while four take 23 and fit, so 0, 4 and 8 are labelled and 10 falls out
    // of the pattern. For a label of 24 even four hours are too narrow, which leaves the first and
    // last.
    const Labels labels[] = {
        {1, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {5, 12, {0, 2, 4, 6, 8, 10}}, // 7.7 px per hour
        {6, 12, {0, 4, 8}},            // 5.75 px per hour
        {6, 24, {0, 10}},              // only first and last, the row is higher than two lines
        {6, 50, {}},                   // not even those
    };
    for (const Labels &l : labels) {
        SCOPED_TRACE(l.q);
        EXPECT_EQ(Layout(l.periodWeeks).LabelledHours(l.q), l.hours);
    }
    // Label tops: half the font height above the hour line.
    EXPECT_EQ(week.HourLabelY(0, 0, 12), 29);
    // 35 + 7 x 54.8 = 418.6 is cut to 418 before the half height of 6 is taken off.
    EXPECT_EQ(week.HourLabelY(0, 7, 12), 412);
    EXPECT_EQ(week.HourLabelY(0, 10, 12), 577);
    // Packed hours: the last label is lifted so it does not run into the next row.
    EXPECT_EQ(Layout(6).HourLabelY(1, 10, 24), 127 + 57 - 12 - 2);
    // Hour 9 of the same row is not the last label and keeps its normal place: 9 x 5.75 = 51.75,
    // cut to 51.
    EXPECT_EQ(Layout(6).HourLabelY(1, 9, 24), 127 + 51 - 12);
    EXPECT_EQ(week.ColumnCentreX(0), 100);
    EXPECT_EQ(week.ColumnCentreX(6), 709);
    const TCalendarGeometry year = Layout(-1);
    EXPECT_EQ(year.YearMonthLabelY(0), 36);
    // December lies eleven rows of 47 px below January: 36 + 517 = 553.
    EXPECT_EQ(year.YearMonthLabelY(11), 553);

    EXPECT_TRUE(week.ShowsDayName());
    EXPECT_TRUE(week.ShowsDate(0, 12));
    // In a month of six rows only the first row has room for the date above the cell.
    EXPECT_TRUE(Layout(6).ShowsDate(0, 24));
    // Between the 57.5 px cell and the next row of 92 px only 34.5 px are free. A font of 24 px is
    // too high for that gap, one of 22 px still passes.
    EXPECT_FALSE(Layout(6).ShowsDate(1, 24));
    EXPECT_TRUE(Layout(6).ShowsDate(1, 22));
}

// Entries may overlap on the screen, and the one painted last must win, because that is the one
// the user sees under the pointer.
TEST(CalendarGeometry, HitTestAndEdges)
{
    TBrowserList list(3);
    list[0].Area = QRect(QPoint(61, 36), QPoint(135, 143));
    list[1].Area = QRect(QPoint(61, 144), QPoint(135, 200));
    list[2].Area = QRect(QPoint(100, 100), QPoint(120, 160)); // drawn over both
    struct Hit {
        QPoint pt;
        int index;
    };
    // The corners of a box belong to it, so (61,36) and (135,143) hit while one pixel further left
    // or right misses. (110,120) lies in boxes 0 and 2 and (110,150) in boxes 1 and 2; both give
    // 2, the later entry.
    const Hit hits[] = {
        {{61, 36}, 0},   {{135, 143}, 0}, {{136, 143}, -1}, {{60, 36}, -1},
        {{61, 144}, 1},  {{110, 120}, 2}, {{110, 150}, 2},  {{130, 150}, 1},
        {{70, 201}, -1},
    };
    for (const Hit &h : hits) {
        SCOPED_TRACE(std::to_string(h.pt.x()) + "," + std::to_string(h.pt.y()));
        EXPECT_EQ(CalendarHitTest(list, h.pt), h.index);
    }
    EXPECT_EQ(CalendarHitTest(TBrowserList(), QPoint(0, 0)), -1);

    const TCalendarGeometry g = Layout(1);
    const QRect box = list[0].Area;
    // Six pixels at each end of a box count as its edge, the border pixel included: 36 to 41 at
    // the top and 138 to 143 at the bottom. Between them a press takes hold of the entry as a
    // whole.
    const std::pair<int, TCalendarEdge> edges[] = {
        {36, TCalendarEdge::Top},     {41, TCalendarEdge::Top},     {42, TCalendarEdge::None},
        {137, TCalendarEdge::None},   {138, TCalendarEdge::Bottom}, {143, TCalendarEdge::Bottom},
    };
    for (const auto &e : edges) {
        SCOPED_TRACE(e.first);
        EXPECT_EQ(g.EdgeAt(box, e.first), e.second);
    }
}

// The way back from pixels to cells must agree with the drawing, or a click would land beside the
// cell the user sees.
TEST(CalendarGeometry, PointsToCells)
{
    const TCalendarGeometry week = Layout(1);
    // Left of and above the grid is no cell, not the first one.
    EXPECT_EQ(week.ColumnAt(49), -1);
    // The second column begins at 50 + 101.43 = 151.43, so pixel 151 still belongs to the first
    // one and 152 to the next.
    EXPECT_EQ(week.ColumnAt(50), 0);
    EXPECT_EQ(week.ColumnAt(151), 0);
    EXPECT_EQ(week.ColumnAt(152), 1);
    EXPECT_EQ(week.RowAt(34), -1);
    EXPECT_EQ(week.RowAt(35), 0);
    EXPECT_EQ(Layout(5).RowAt(144), 0);
    EXPECT_EQ(Layout(5).RowAt(145), 1);

    struct Inside {
        int x, y;
        bool inside;
    };
    // The borders are excluded on all four sides. On the right the limit is the 95 % of the column
    // used for entries, 50 + 96.36 = 146.36, so the free strip beside it does not count as inside
    // the cell.
    const Inside points[] = {
        {50, 100, false}, {51, 100, true}, {145, 100, true}, {146, 100, false},
        {100, 35, false}, {100, 36, true}, {100, 582, true}, {100, 583, false},
    };
    for (const Inside &p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(week.InsideCell(p.x, p.y, 0, 0), p.inside);
    }

    // The middle of the used part of the third column: 50 + 2 x 101.43 = 252.86, cut to 252, plus
    // half of 96.36, cut to 48.
    EXPECT_EQ(week.OwnColumnX(2, 0), 300);
    const TCalendarGeometry three = Layout(1, 10, false, 3);
    // With three persons each share is 32.12 px wide, so the first has its middle at 50 + 16 = 66
    // and the second 32 px further right.
    EXPECT_EQ(three.OwnColumnX(0, 1), 66);
    EXPECT_EQ(three.OwnColumnX(0, 2), 98);
}

// A press and a time are snapped differently: SnapPressY goes down to the step the pointer is in,
// SnappedTime goes to the nearest step.
TEST(CalendarGeometry, SnappingOfPressesAndTimes)
{
    const TCalendarGeometry week = Layout(1); // 54.8 px per hour
    struct Press {
        int y, steps, snapped;
    };
    // A press 13 px into the cell has not completed a step of 13.7 px and goes back to the top,
    // while 14 px have reached the first step at 48.7, cut to 48.
    const Press presses[] = {
        {135, 4, 130}, // 100 px into the cell: 7 quarter hours of 13.7 px
        {48, 4, 35},
        {49, 4, 48},
        {35, 4, 35},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.y);
        EXPECT_EQ(week.SnapPressY(p.y, p.steps), p.snapped);
    }
    // Second row of a month: snapped within that row.
    EXPECT_EQ(Layout(5).SnapPressY(165, 2), 164);

    // A day with 40 pixels per hour, quarter-hour steps.
    const TCalendarGeometry day = Layout(0, 10, true, 1, 800, 452);
    // 452 - 52.5 = 399.5 rounds to the even 400, so a quarter of an hour is exactly 10 px in this
    // test.
    ASSERT_DOUBLE_EQ(day.h, 40);
    struct Snap {
        int y;
        double time;
    };
    // 165 is 130 px below the top, or 3.25 hours after 08:00, which is 11:15. 434 is 399 px,
    // nearest to step 40, and so gives the evening although the bottom is not reached.
    const Snap snaps[] = {
        {115, T(10)}, {165, T(11, 15)}, {75, T(9)}, {35, T(8)}, {36, T(8)}, {434, T(18)},
    };
    for (const Snap &s : snaps) {
        SCOPED_TRACE(s.y);
        EXPECT_NEAR(day.SnappedTime(s.y, 4, T(8), T(18)), s.time, 1e-9);
    }
    // In a month the row is higher than the cell: below the cell means the evening.
    EXPECT_NEAR(Layout(5).SnappedTime(135, 4, T(8), T(18)), T(18), 1e-9);
}

// Three step counts with different signs: a shift and a release follow the pointer, positive
// downwards, while the feedback during a resize is positive when the entry grows.
TEST(CalendarGeometry, StepsOfMovesAndResizes)
{
    const TCalendarGeometry g = Layout(0, 10, true, 1, 800, 452); // 40 px per hour
    struct Shift {
        int dy, steps;
    };
    // A step is 10 px high. The values for up and down are not mirror images: 10 px down is one
    // step, 10 px up is none and 15 px up is one.
    const Shift shifts[] = {{10, 1}, {30, 3}, {50, 5}, {0, 0}, {-10, 0}, {-15, -1}, {-30, -2}};
    for (const Shift &s : shifts) {
        SCOPED_TRACE(s.dy);
        EXPECT_EQ(g.ShiftSteps(s.dy, 4), s.steps);
    }

    struct Feedback {
        const char *what;
        TCalendarEdge edge;
        int e, y;
        bool overSelf, overOther;
        int steps;
    };
    // Growing counts over free ground, but shrinking counts only while the pointer is over the
    // entry itself; the same 10 px below a top edge give -1 there and 0 elsewhere. Over another
    // entry the result is 0, so the feedback does not grow across a neighbour.
    const Feedback feedback[] = {
        {"top pulled up", TCalendarEdge::Top, 100, 90, false, false, 1},
        {"top below the edge, free", TCalendarEdge::Top, 100, 110, false, false, 0},
        {"top pushed into the entry", TCalendarEdge::Top, 100, 110, true, false, -1},
        {"top barely moved", TCalendarEdge::Top, 100, 95, true, false, 0},
        {"over another entry", TCalendarEdge::Top, 100, 60, false, true, 0},
        {"bottom pulled down", TCalendarEdge::Bottom, 200, 215, false, false, 2},
        {"bottom above the edge, free", TCalendarEdge::Bottom, 200, 190, false, false, 0},
        {"bottom pushed into the entry", TCalendarEdge::Bottom, 200, 180, true, false, -2},
    };
    for (const Feedback &f : feedback) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(g.ResizeFeedbackSteps(f.edge, f.e, f.y, f.overSelf, f.overOther, 4), f.steps);
    }

    struct Release {
        int e, y, steps;
    };
    // The edge is not passed in, so a bottom edge pulled down and a top edge pushed down both give
    // a positive count, and the caller must know which end moved.
    const Release releases[] = {{100, 110, 1}, {100, 102, 0}, {100, 100, 0}, {100, 90, -1}, {100, 40, -6}};
    for (const Release &r : releases) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(g.ResizeReleaseSteps(r.e, r.y, 4), r.steps);
    }
}

// A dragged range belongs to the day where the press happened, and its start never lies after its
// end, whichever way the mouse went.
TEST(CalendarGeometry, NewRanges)
{
    struct Case {
        const char *what;
        int periodWeeks, He, pressY, releaseY;
        double start, end;
    };
    // In the month case the press is 161 - 145 = 16 px into the second row, 2.08 hours at 7.7 px,
    // nearest to 10:00. A release in a later row extends the range to the evening, one in an
    // earlier row back to the morning.
    const Case cases[] = {
        {"downward", 0, 452, 115, 165, T(10), T(11, 15)},
        {"upward is exchanged", 0, 452, 115, 75, T(9), T(10)},
        // Month of five rows, 7.7 px per hour: pressed at 10:00 in the second row.
        {"into the next row", 5, 600, 161, 260, T(10), T(18)},
        {"into the previous row", 5, 600, 161, 50, T(8), T(10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCalendarGeometry g = Layout(c.periodWeeks, 10, true, 1, 800, c.He);
        double start = -1, end = -1;
        g.NewRange(c.pressY, c.releaseY, 4, T(8), T(18), start, end);
        EXPECT_NEAR(start, c.start, 1e-9);
        EXPECT_NEAR(end, c.end, 1e-9);
    }

    struct Length {
        double start, end;
        bool enough;
    };
    // With four steps per hour the shortest range is 15 minutes, and 14 are refused. The order of
    // the two times does not matter, so a drag can be checked before it is sorted.
    const Length lengths[] = {
        {T(10), T(10, 15), true}, {T(10), T(10, 14), false}, {T(10, 15), T(10), true}, {T(10), T(10), false},
    };
    for (const Length &l : lengths) {
        EXPECT_EQ(CalendarRangeLongEnough(l.start, l.end, 4), l.enough);
    }
}

TEST(CalendarGeometry, YearClicks)
{
    const TCalendarGeometry g = Layout(-1);
    struct Click {
        int x, y, year;
        QDate date;
    };
    // A year row always has 31 columns, so some cells have no date and must give an invalid QDate.
    // x 702 is (702 - 50) / 22.9 = 28.5, the 29th, and y 77 is (77 - 20) / 47 = 1.2, February. The
    // grid ends at 20 + 12 x 47 = 584, which is already outside.
    const Click clicks[] = {
        {702, 77, 2024, QDate(2024, 2, 29)},
        {702, 77, 2023, QDate()},         // 29 February of a common year
        {748, 171, 2024, QDate()},        // 31 April
        {748, 547, 2024, QDate(2024, 12, 31)},
        {60, 30, 2024, QDate(2024, 1, 1)},
        {60, 19, 2024, QDate()},          // above the grid
        {49, 30, 2024, QDate()},          // in the label margin
        {60, 584, 2024, QDate()},         // below December
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(g.YearDateAt(c.x, c.y, c.year), c.date);
    }
}

TEST(CalendarGeometry, MoveArithmetic)
{
    // The arguments are column and row of the source, then of the target. From column 4 in the
    // second row to column 2 in the first is -2 days and one week back, -9 in all.
    EXPECT_EQ(CalendarDayOffset(2, 0, 4, 0), 2);
    EXPECT_EQ(CalendarDayOffset(4, 1, 2, 0), -9);
    EXPECT_EQ(CalendarDayOffset(6, 0, 0, 1), 1);

    struct Limit {
        const char *what;
        double start, end;
        int s, steps, limited;
    };
    // The shift is cut to whole steps that keep the entry within its day, and its length stays the
    // same. 22:00-23:00 has one hour left, so four half-hour steps become two; 00:10 has less than
    // one half-hour before it, so it stays. An end of 0 is read as 24:00.
    const Limit limits[] = {
        {"23:00-24:00 later", T(23), 0, 1, 2, 0},
        {"00:00-01:00 earlier", T(0), T(1), -1, 2, 0},
        {"free earlier", T(10), T(11), -3, 2, -3},
        {"22:00-23:00 by two hours", T(22), T(23), 4, 2, 2},
        {"00:10 cannot go a full step back", T(0, 10), T(1), -1, 2, 0},
        {"quarter steps up to midnight", T(1), T(2), -9, 4, -4},
    };
    for (const Limit &l : limits) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(CalendarLimitShift(l.start, l.end, l.s, l.steps), l.limited);
    }

    struct Fit {
        double start, end, fittedStart, fittedEnd;
        bool ok;
    };
    // A range that crosses midnight is moved as a whole: 23:30-24:30 becomes 23:00-24:00 and is
    // still an hour long. One that ends before it starts is refused and left as it was.
    const Fit fits[] = {
        {-T(0, 30), T(0, 30), 0, T(1), true},
        {T(23, 30), T(24, 30), T(23), 1, true},
        {T(10), T(11), T(10), T(11), true},
        {T(10), T(9), T(10), T(9), false},
    };
    for (const Fit &f : fits) {
        double start = f.start, end = f.end;
        EXPECT_EQ(CalendarFitRange(start, end), f.ok);
        EXPECT_NEAR(start, f.fittedStart, 1e-9);
        EXPECT_NEAR(end, f.fittedEnd, 1e-9);
    }

    // Small jitter must not turn a click into a drag. The horizontal and vertical distances here
    // add up to 4 and 6 for a click and to 7 in both drags.
    EXPECT_FALSE(CalendarIsDrag(QPoint(100, 100), QPoint(104, 100)));
    EXPECT_FALSE(CalendarIsDrag(QPoint(100, 100), QPoint(103, 97)));
    EXPECT_TRUE(CalendarIsDrag(QPoint(100, 100), QPoint(100, 107)));
    EXPECT_TRUE(CalendarIsDrag(QPoint(100, 100), QPoint(97, 104)));
}

TEST(CalendarGeometry, HatchesAndColours)
{
    // The six patterns repeat, so 13 gives the same as 1. For -1 the last pattern is expected; the
    // C++ remainder of a negative number is itself negative and could not serve as an index.
    const std::pair<int, Qt::BrushStyle> hatches[] = {
        {0, Qt::HorPattern},   {1, Qt::VerPattern},   {2, Qt::FDiagPattern},
        {3, Qt::BDiagPattern}, {4, Qt::CrossPattern}, {5, Qt::DiagCrossPattern},
        {6, Qt::HorPattern},   {13, Qt::VerPattern},  {-1, Qt::DiagCrossPattern},
    };
    for (const auto &h : hatches) {
        SCOPED_TRACE(h.first);
        EXPECT_EQ(CalendarHatch(h.first), h.second);
    }
    EXPECT_EQ(CalendarDayColour(true, false), qRgb(255, 255, 255));
    EXPECT_EQ(CalendarDayColour(true, true), qRgb(0xFF, 0xC0, 0xC0));
    EXPECT_EQ(CalendarDayColour(false, false), qRgb(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(CalendarDayColour(false, true), qRgb(0xC0, 0xA0, 0xA0));
    EXPECT_EQ(CalendarLineColour(true), qRgb(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(CalendarLineColour(false), qRgb(0xB0, 0xB0, 0xB0));
}

TEST(CalendarGeometry, SizesOfTheAnalysisLayouts)
{
    struct Case {
        const char *what;
        int periodWeeks;
        double scale;
        bool analyseOne;
        int persons;
        int leftX, topY, hweek, noxx;
        double w, h;
    };
    // The day is narrower than in the normal view: 800 - 1.4 x 50 = 730 instead of 740. With
    // analyseOne set, five persons still give a single sub-column, and zero persons are treated as
    // one, which avoids a division by zero.
    const Case cases[] = {
        {"week", 1, 1, false, 1, 50, 35, 548, 1, 710 / 7.0, 54.8},
        {"day: 1.4 margins", 0, 1, false, 1, 50, 35, 548, 1, 730, 54.8},
        {"month of five rows", 5, 1, false, 1, 50, 35, 110, 1, 710 / 7.0, 7.7},
        // 52.5 rounds to the even 52: (600 - 52 + 6) / 12 = 46.17.
        {"year", -1, 1, false, 1, 50, 20, 46, 1, 710 / 31.0, 4.14},
        {"year at 144 dpi", -1, 1.5, false, 1, 75, 30, 44, 1, (800 - 1.8 * 75) / 31, 3.96},
        {"five persons", 1, 1, false, 5, 50, 35, 548, 5, 710 / 7.0, 54.8},
        {"only the own person", 1, 1, true, 5, 50, 35, 548, 1, 710 / 7.0, 54.8},
        {"no persons yet", 1, 1, false, 0, 50, 35, 548, 1, 710 / 7.0, 54.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCalendarGeometry g;
        g.SetTimeFormatLength(5);
        g.ResizeAnalyse(800, 600, c.periodWeeks, 10, c.analyseOne, c.persons, c.scale);
        EXPECT_EQ(g.LeftX, c.leftX);
        EXPECT_EQ(g.TopY, c.topY);
        EXPECT_EQ(g.hweek, c.hweek);
        EXPECT_EQ(g.Noxx, c.noxx);
        EXPECT_NEAR(g.w, c.w, 1e-9);
        EXPECT_NEAR(g.h, c.h, 1e-9);
    }
}

// Bars show amounts of time, not times of day, so they grow from the bottom of the cell and the
// morning plays no part.
TEST(CalendarGeometry, AnalysisBarsAndTargetLines)
{
    auto layout = [](int periodWeeks, int persons) {
        TCalendarGeometry g;
        g.SetTimeFormatLength(5);
        g.ResizeAnalyse(800, 600, periodWeeks, 10, false, persons);
        return g;
    };
    struct Bar {
        const char *what;
        int periodWeeks, persons, column, row, person;
        qint64 ticks;
        const char *box;
    };
    // 10000 ticks are one hour, so 85000 is 8.5 x 54.8 = 465.8 px above the bottom at 583, which
    // puts the top at 117. An amount above ten hours is cut to the cell, and one tick still gets a
    // pixel so that it stays visible.
    const Bar bars[] = {
        {"8:30 on Monday", 1, 1, 0, 0, 1, 85000, "(61,117)-(135,581)"},
        {"9:30 on Tuesday", 1, 1, 1, 0, 1, 95000, "(162,62)-(236,581)"},
        {"the whole range", 1, 1, 0, 0, 1, 100000, "(61,35)-(135,581)"},
        {"more than the range: capped at the cell", 1, 1, 0, 0, 1, 130000, "(61,35)-(135,581)"},
        {"a moment: one pixel high", 1, 1, 0, 0, 1, 1, "(61,581)-(135,581)"},
        {"second of three persons", 1, 3, 0, 0, 2, 50000, "(86,309)-(110,581)"},
        // x: 50 + trunc(14 x 22.90) + 3; y: 20 + 2 x 46, the cell 41 high.
        {"year, 15 March", -1, 1, 14, 2, 1, 50000, "(373,132)-(388,151)"},
    };
    for (const Bar &b : bars) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(Str(layout(b.periodWeeks, b.persons).AnalyseBar(b.column, b.row, b.person, b.ticks)), b.box);
    }

    // A hundred persons in a year cell: every bar keeps a pixel and stays in its cell.
    const TCalendarGeometry year = layout(-1, 100);
    // A hundred persons share about 21.8 px, less than a quarter of a pixel each, so plain
    // rounding could give empty or reversed boxes. The first, a middle and the last column start
    // at different fractions of a pixel and so round differently.
    for (int column : {0, 17, 30}) {
        const QRect cell = year.CellRect(column, 5);
        for (int p = 1; p <= 100; ++p) {
            const QRect bar = year.AnalyseBar(column, 5, p, 80000);
            ASSERT_GE(bar.right(), bar.left()) << p;
            ASSERT_GE(bar.left(), cell.left()) << p;
            ASSERT_LE(bar.right(), cell.right()) << p;
            const TCalendarGeometry::TTargetLine line = year.AnalyseTargetLine(column, 5, p, 84000);
            ASSERT_GE(line.Right, line.Left) << p;
        }
    }

    // The target line is one pixel shorter than the bar at both ends: 62 to 134 inside 61 to 135.
    // Its height is measured like a bar's: 583 - 8.4 x 54.8 = 122.7, cut to 122.
    const TCalendarGeometry week = layout(1, 1);
    const TCalendarGeometry::TTargetLine line = week.AnalyseTargetLine(0, 0, 1, 84000);
    EXPECT_EQ(line.Left, 62);
    EXPECT_EQ(line.Right, 134);
    EXPECT_EQ(line.Y, 122);
    // A target above the shown hours lies just above the cell.
    EXPECT_EQ(week.AnalyseTargetLine(0, 0, 1, 110000).Y, 33);
    // A target of exactly the ten shown hours is still inside and lies on the top edge of the
    // cell.
    EXPECT_EQ(week.AnalyseTargetLine(3, 0, 1, 100000).Y, 35);
}
