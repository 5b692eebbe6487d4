#pragma once
// The background the journal calendar and the work-time analysis share: day cells coloured by
// working day, holiday, weekend and future, hour lines, weekday and date labels, and the month
// names and day numbers of the year layout. The analysis writes its hour labels counting down
// (the hours a bar reaches) where the calendar writes the times of day. Main thread only.
#include "views/CalendarGeometry.h"
#include "base/Feiertage.h"

#include <QColor>
#include <QDate>
#include <QString>

class QPainter;
class QWidget;
class TFormMain;
class TSettings;

// The seven two-letter weekday names, Monday first (filled by FillDayNames).
extern QString DayNames[7];
void FillDayNames();

// Today by the data module's clock (tests fix it), else by the system's.
QDate CalendarToday();

// What a background takes from the main window and the settings.
struct TCalendarDays {
    QDate StartDay, FirstDay, LastDay, Today;
    double Morning = 8 / 24.0; // first hour of a cell (fraction of the day)
    int Hours = 10;            // hour rows of a cell
    bool Industrie = false;    // hours as decimal numbers
    bool DisableFuCol = false; // no red tint for the future
    bool SatFlag = true;       // Saturday belongs to the weekend
    bool Contains(const QDate &d) const { return FirstDay <= d && d < LastDay; }
};

// The settings the views draw with: the program's settings object, or its defaults while there is
// none (tests, start-up).
const TSettings &ViewSettings();
// The holiday table the views colour their days by (the built-in one without settings).
const TFeiertage &ViewHolidays();
// Pixels per inch of the widget's screen / 96; 1 without a screen.
double ScreenScale(const QWidget *Widget);
// The main window's period, today and the settings' working day.
TCalendarDays CalendarDaysOf(const TFormMain *Main);

enum class TGridLabels {
    Calendar, // times of day from the morning on; right labels a font height right of the grid
    Analysis  // hours counting down to 00:00 at the cell bottom; label strips cleared first
};

// Text of hour label t (0 at the top of a cell).
QString CalendarHourLabel(TGridLabels Labels, int t, int Hours, double Morning, bool Industrie);

// Draws the background of a Wi pixels wide drawing. Outside: the colour of days outside the
// period; Background: the colour the label strips are cleared with.
void DrawCalendarGrid(QPainter &p, const TCalendarGeometry &g, int Wi, const TCalendarDays &v,
                      const TFeiertage &Holidays, const QColor &Outside, const QColor &Background,
                      TGridLabels Labels);

// Text in the shadow style: white at (x, y), then the colour one pixel up and left. Align:
// Qt::AlignLeft, AlignRight or AlignHCenter to x, AlignBottom puts the text's bottom at y.
void DrawShadowText(QPainter &p, int x, int y, const QString &text, int align, const QColor &colour);

// A rectangle given as left, top and the exclusive right and bottom: fill and one-pixel outline
// cover left..right-1 and top..bottom-1.
void DrawBox(QPainter &p, int left, int top, int right, int bottom);
void DrawBox(QPainter &p, const QRect &r);

// Grey of the labels' shadow text and of the cells' and boxes' shadow lines.
extern const QColor CalendarLabelGrey;
extern const QColor CalendarShadowGrey;
