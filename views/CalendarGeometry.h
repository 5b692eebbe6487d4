#pragma once
// Geometry of the journal calendar: sizes of the day, week, month and year layouts, the day
// cells and hour lines, the entry boxes, the hit list of the last drawing and the conversion of
// mouse positions into snapped times. No widgets and no database here, so the drawing frame and
// the mouse editing share one set of numbers that tests can check directly.

#include <QDate>
#include <QRect>
#include <QRgb>
#include <QString>

#include <vector>

// One drawn entry: its box on the canvas and what identifies it in the journal.
struct TBrowser {
    QRect Area;        // left, top, right, bottom in pixels (edges belong to the box)
    QString Pers;      // first name, a blank, last name
    QString Text;      // entry text
    int PId = 0;       // person id
    int CId = 0;       // cost-unit id
    qint32 WId = 0;    // category id
    QDate ADate;       // day of the entry
    double STime = 0;  // start as a fraction of the day
    double ETime = 0;  // end as a fraction of the day; an end of 0 is kept as 1.0
};

// The hit list of the last drawing.
using TBrowserList = std::vector<TBrowser>;

// Index of the last hit-list entry whose box contains the point (edges inclusive), -1 for none.
// The last one wins because later entries are drawn over earlier ones.
int CalendarHitTest(const TBrowserList &browser, const QPoint &pt);

// Which edge of an entry box a point is near enough to grab for resizing.
enum class TCalendarEdge { None, Top, Bottom };

// Background colour of a day cell of the period: working day or weekend/holiday, later than now
// (and the future tint not switched off) or not. Days outside the period use the button face.
QRgb CalendarDayColour(bool workingDay, bool future);
// Colour of the hour lines in a day cell of the period.
QRgb CalendarLineColour(bool future);

class TCalendarGeometry {
public:
    // Pixel distance within which a press on an entry grabs its top or bottom edge.
    static constexpr int EdgeGrip = 5;
    // A release farther than this (|dx| + |dy|) from the press is a drag, otherwise a click.
    static constexpr int DragThreshold = 6;
    // Smallest height of a box of an entry that lies wholly outside the shown hours, so it stays
    // visible and can still be clicked.
    static constexpr int MinClippedBox = 4;

    // Label-margin factors from the length of the locale's short time format: wide formats
    // (with seconds) need more room.
    void SetTimeFormatLength(int chars);

    // Computes the layout for a drawing area of Wi x He pixels.
    // periodWeeks: the main window's week count (-1 year, 0 day, n >= 1 week rows);
    // hours: number of hour rows (at least 1); persons: persons shown side by side (ignored
    // when calendarOne); scale: monitor pixels per inch / 96; largeFontFact > 0 when printing.
    void Resize(int Wi, int He, double largeFontFact, int periodWeeks, int hours,
                bool calendarOne, int persons, double scale = 1.0);

    bool IsYear() const { return NoWeek < 0; }

    // ---- The work-time analysis draws on the same grid with margins of its own.
    // Its layout of a paint box of Wi x He pixels: left-margin factor 1.8 in the year, week and
    // month layouts and 1.4 in the day layout, and year rows that leave room for the day
    // numbers below December. analyseOne: only the user's own person (one person column).
    void ResizeAnalyse(int Wi, int He, int periodWeeks, int hours, bool analyseOne, int persons,
                       double scale = 1.0);
    // Bar of a day's actual time (ticks) in person column person (1-based), from the bottom of
    // the cell up, capped at the cell's top; at least one pixel wide however many persons share
    // the day.
    QRect AnalyseBar(int column, int row, int person, qint64 ticks) const;
    // The target line of person column person at a target (ticks): x from left to right at y and
    // y + 1 (two pixels high); a target above the shown hours lies just above the cell.
    struct TTargetLine {
        int Left = 0, Right = 0, Y = 0;
    };
    TTargetLine AnalyseTargetLine(int column, int row, int person, qint64 ticks) const;

    // The outlined day cell (left, top, right, bottom) at the given column and row.
    QRect CellRect(int column, int row) const;
    // The y positions of the solid hour lines inside a cell row (hour boundaries 1..hours-1).
    std::vector<int> HourLines(int row) const;
    // The y positions of the dotted quarter or half hour lines of a cell row.
    std::vector<int> DottedLines(int row) const;
    // The hours 0..hours that get a label at font height q.
    std::vector<int> LabelledHours(int q) const;
    // Top of the hour label t of a row at font height q (the last one is lifted 2 pixels when
    // the hours are packed so tightly that only first and last are written).
    int HourLabelY(int row, int t, int q) const;
    // The lowest pixel row a drawing with font height q reaches: the shadow of the last cell row
    // and the hour label centred on its last line, or the day numbers under December.
    int DrawnBottom(int q) const;
    // Centre x of a day column, for the weekday name, the date and the year's day numbers.
    int ColumnCentreX(int column) const;
    // Top of the month name of year row t.
    int YearMonthLabelY(int t) const;
    bool ShowsDayName() const { return w > 20 && h > 0; }
    bool ShowsDate(int row, int q) const { return w > 45 && (row == 0 || 4 * q < hweek); }

    // Column and row of the cell that shows a date: in the year layout day and month, otherwise
    // counted in weeks from startDay.
    void CellOfDate(const QDate &date, const QDate &startDay, int &column, int &row) const;

    // Hours below the top of the cell for a time of day (fraction), clipped to the shown hours.
    double HoursFromMorning(double time, double morning, double evening, bool isEnd) const;

    // Box of an entry of the person in sub-column person (1-based) of the cell, for start and
    // end as fractions of the day (an end of 0 is 24:00).
    QRect EntryBox(int column, int row, int person, double start, double end, double morning,
                   double evening) const;
    // The rubber band of a gesture: an entry box without the one-pixel inset at top and bottom.
    QRect RubberBand(int column, int row, int person, double start, double end, double morning,
                     double evening) const;

    // Edge of a box under y, for the size cursor and the resize gestures.
    TCalendarEdge EdgeAt(const QRect &box, int y) const;

    // Column and row of the cell under a point (floor division, so points left of or above the
    // grid give negative numbers instead of the first cell).
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // Strictly inside the outlined cell at column, row.
    bool InsideCell(int x, int y, int column, int row) const;

    // x of the test point in the middle of the own person's sub-column of a column:
    // ownOrder is the own person's 1-based sub-column, or 0 when only the own person is shown.
    int OwnColumnX(int column, int ownOrder) const;
    // A press y snapped down to the grid of `steps` intervals per hour.
    int SnapPressY(int y, int steps) const;

    // Steps of a move from a pixel shift dy (rounded by half a step).
    int ShiftSteps(int dy, int steps) const;
    // Steps a resize feedback shows: grabbing edge e at y. overSelf: the mouse is over the entry
    // itself (it may shrink); overOther: over another entry (refused: 0).
    int ResizeFeedbackSteps(TCalendarEdge edge, int e, int y, bool overSelf, bool overOther,
                            int steps) const;
    // Steps of a resize on release: from the edge pixel e to y, signed.
    int ResizeReleaseSteps(int e, int y, int steps) const;

    // Time (fraction of the day) at a y of a cell row, snapped to the interval and limited to
    // the shown hours.
    double SnappedTime(int y, int steps, double morning, double evening) const;
    // Start and end of a new range drawn from pressY (already snapped) to releaseY. A release in
    // a row above counts as the top of the press row, one in a row below as the evening.
    void NewRange(int pressY, int releaseY, int steps, double morning, double evening,
                  double &start, double &end) const;

    // Date of a year-layout cell at a point, invalid when the point is not on a day of the year.
    QDate YearDateAt(int x, int y, int year) const;

    int NoWeek = 0;       // -1 year, 0 day, otherwise the index of the last week row
    int NoDay = 0;        // index of the last day column (6 in week and month layouts)
    double h = 0;         // pixels per hour
    double w = 0;         // width of a day column
    double hd = 0;        // height of a day cell in the year layout
    int TopY = 0;         // header height above the grid
    int LeftX = 0;        // width of the left label margin
    double cwWeek = 1.8;  // margin factors for week/month and day layouts
    double cwDay = 1.2;
    int hweek = 0;        // height of one grid row
    int Noxx = 1;         // person sub-columns per day column
    int Hours = 1;        // hour rows
    int TimeFormatChars = 5;

private:
    // The layouts both views share: the left-margin factors of the week/month and of the day
    // layout, and the height the year keeps free for its header and day numbers.
    void layout(int Wi, int He, int periodWeeks, double s, double weekFactor, double dayFactor, int yearReserve);
};

// Hatch of a person's entry boxes from the person's style number (cycles through six hatches).
Qt::BrushStyle CalendarHatch(int style);

// Free functions of the editing arithmetic (times are fractions of a day).

// Day offset between two cells of the day, week and month layouts.
int CalendarDayOffset(int fromColumn, int fromRow, int toColumn, int toRow);
// Limits a shift of s steps so that start stays >= 00:00 and end <= 24:00.
int CalendarLimitShift(double start, double end, int s, int steps);
// Puts a moved range back into the day keeping its length; false when the result is empty.
bool CalendarFitRange(double &start, double &end);
// True when a drawn range covers at least one interval step.
bool CalendarRangeLongEnough(double start, double end, int steps);
// Drag or click: the press and release positions in pixels. Resize gestures keep their cell
// numbers apart from the press pixel, so a plain click on an edge is never taken for a drag.
bool CalendarIsDrag(const QPoint &press, const QPoint &release);
