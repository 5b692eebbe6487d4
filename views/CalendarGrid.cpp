/*
 * Paints the background that two views draw their own content on: day cells with shadows, hour
 * lines and labels, for either a twelve-month year or rows of weeks. CalendarDaysOf collects the
 * period, today's date and the working-day settings into one TCalendarDays, and DrawCalendarGrid
 * combines that with a geometry that has already been sized. Positions mostly come from the
 * geometry, and boxes and texts go through DrawBox and DrawShadowText. FillDayNames has to run
 * before a week layout is drawn, because the weekday captions are read from a global array that
 * starts out empty.
 */
#include "views/CalendarGrid.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "views/MainForm.h"
#include "views/ViewStrings.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Indexed by QDate::dayOfWeek() - 1, so entry 0 is Monday and entry 6 is Sunday.
QString DayNames[7];

const QColor CalendarLabelGrey(0x50, 0x50, 0x50);
const QColor CalendarShadowGrey(0x80, 0x80, 0x80);

namespace {

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

} // namespace

void FillDayNames()
{
    // The letters are stored as pairs run together, so day i starts at character 2 * i: Thursday
    // (i = 3) takes characters 6 and 7.
    for (int i = 0; i < 7; ++i)
        DayNames[i] = ViewText::WeekDayLetters.mid(i * 2, 2);
}

QDate CalendarToday()
{
    // The clock gives a day number with the time of day as its fraction; floor drops the time and
    // keeps the day.
    if (DataMain && DataMain->Now)
        return DayNumberToDate(static_cast<qint64>(std::floor(DataMain->Now())));
    return QDate::currentDate();
}

const TSettings &ViewSettings()
{
    if (ProgramSettings)
        return *ProgramSettings;
    // Built on the first call that needs it and kept until the program ends, so the returned
    // reference stays valid.
    static const TSettings defaults;
    return defaults;
}

const TFeiertage &ViewHolidays() { return ViewSettings().Feiertag; }

double ScreenScale(const QWidget *Widget)
{
    const QScreen *s = Widget ? Widget->screen() : nullptr;
    // 96 dots per inch counts as 1.0, so a screen reporting 120 gives 1.25.
    return s ? s->logicalDotsPerInch() / 96.0 : 1.0;
}

TCalendarDays CalendarDaysOf(const TFormMain *Main)
{
    TCalendarDays v;
    v.Today = CalendarToday();
    // Without a main window the three period dates stay invalid. DrawCalendarGrid then draws no
    // week rows, and its year layout falls back to the year of Today.
    if (Main) {
        const TViewPeriod &p = Main->Period();
        v.StartDay = p.StartDay;
        v.FirstDay = p.FirstDay;
        v.LastDay = p.LastDay;
    }
    const TSettings &s = ViewSettings();
    v.Morning = s.MorningTime;
    v.Hours = s.GetHours();
    v.DisableFuCol = s.DisableFuCol;
    v.SatFlag = s.SatFlag;
    v.Industrie = DataMain && DataMain->UseIndustrieMinutes;
    return v;
}

void DrawBox(QPainter &p, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    // Without a pen, drawRect covers just the size it is given, so the reduced size used for
    // outlined boxes would leave the last column and row unpainted. The fill therefore takes the
    // full size.
    if (p.pen().style() == Qt::NoPen) {
        p.fillRect(QRect(left, top, right - left, bottom - top), p.brush());
        return;
    }
    // The reduced size would be 0 in one direction here, so a box one pixel thick is drawn as a
    // line.
    if (right - left == 1 || bottom - top == 1) {
        p.drawLine(left, top, right - 1, bottom - 1);
        return;
    }
    // Qt's one-pixel outline reaches one pixel beyond the given width and height. For left 10 and
    // right 20 a width of 9 is passed, which paints columns 10 to 19.
    p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

// The rectangle's right() and bottom() are used as the exclusive edges, although QRect itself
// counts them as inside: a right() of 20 paints up to column 19.
void DrawBox(QPainter &p, const QRect &r) { DrawBox(p, r.left(), r.top(), r.right(), r.bottom()); }

void DrawShadowText(QPainter &p, int x, int y, const QString &text, int align, const QColor &colour)
{
    const QFontMetrics fm = p.fontMetrics();
    const int tw = fm.horizontalAdvance(text);
    const int th = fm.height();
    int left = x;
    if (align & Qt::AlignRight)
        left = x - tw;
    else if (align & Qt::AlignHCenter)
        left = x - tw / 2;
    const int top = (align & Qt::AlignBottom) ? y - th : y;
    // Two spare pixels in width, so that a glyph reaching past the measured advance is not cut
    // off.
    const QRect r(left, top, tw + 2, th);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
    p.setPen(colour);
    // The coloured text has to come second, or the white copy would cover it. The painter keeps
    // this pen afterwards, so callers set their own before drawing a box.
    p.drawText(r.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, text);
}

QString CalendarHourLabel(TGridLabels Labels, int t, int Hours, double Morning, bool Industrie)
{
    // With 10 hours the analysis writes 10 hours at t = 0 and zero at t = 10. The calendar adds t
    // to the morning instead: 8:00 and t = 3 give 11:00.
    if (Labels == TGridLabels::Analysis)
        return TimeToStrInd(Industrie, (Hours - t) / 24.0);
    return TimeToStrInd(Industrie, Morning + t / 24.0);
}

void DrawCalendarGrid(QPainter &p, const TCalendarGeometry &g, int Wi, const TCalendarDays &v,
                      const TFeiertage &Holidays, const QColor &Outside, const QColor &Background,
                      TGridLabels Labels)
{
    const int q = p.fontMetrics().height();
    const QLocale locale;
    const bool analysis = Labels == TGridLabels::Analysis;
    // In opaque mode Qt would also fill the gaps of the dotted lines and the area behind the
    // texts.
    p.setBackgroundMode(Qt::TransparentMode);

    auto dayColour = [&](const QDate &d) {
        const bool future = d > v.Today && !v.DisableFuCol;
        const bool working = IsWorkingDay(Holidays, true, static_cast<TDateTime>(DateToDayNumber(d)), v.SatFlag);
        return QColor::fromRgb(CalendarDayColour(working, future));
    };
    // The box ends at right() - 1, so the two shadow lines take the next two columns and rows: a
    // cell from 10 to 50 gets them at x = 50 and 51. Starting a little below the top and right of
    // the left edge makes the shadow look offset.
    auto cellShadow = [&](const QRect &cell) {
        const int X = cell.left(), Y = cell.top();
        const int W = cell.right() - 1 - X, H = cell.bottom() - 1 - Y;
        p.setPen(CalendarShadowGrey);
        p.drawPolyline(QPolygon({QPoint(X + 1, Y + H + 1), QPoint(X + W + 1, Y + H + 1), QPoint(X + W + 1, Y + 2)}));
        p.drawPolyline(QPolygon({QPoint(X + 1, Y + H + 2), QPoint(X + W + 2, Y + H + 2), QPoint(X + W + 2, Y + 2)}));
    };

    if (g.IsYear()) {
        const int year = v.StartDay.isValid() ? v.StartDay.year() : v.Today.year();
        // The analysis keeps its January numbers just above the grid.
        const int januaryY = analysis ? g.TopY - 20 : 0;
        for (int t = 0; t < 12; ++t) {
            const QString name = locale.monthName(t + 1, QLocale::ShortFormat);
            const int y = g.YearMonthLabelY(t);
            DrawShadowText(p, g.LeftX - 10, y, name, Qt::AlignRight, CalendarLabelGrey);
            DrawShadowText(p, Wi - g.LeftX + 15, y, name, Qt::AlignLeft, CalendarLabelGrey);
            // Shorter months leave their last columns empty; February gets 28 or 29 cells
            // depending on the year.
            const int days = QDate(year, t + 1, 1).daysInMonth();
            for (int r = 0; r < days; ++r) {
                const QDate d(year, t + 1, r + 1);
                // January and December both have 31 days, so their numbers label every column
                // above and below the grid.
                if (t == 0)
                    DrawShadowText(p, g.ColumnCentreX(r), januaryY, QString::number(r + 1), Qt::AlignHCenter,
                                   CalendarLabelGrey);
                if (t == 11) {
                    // Kept inside the drawing area so the last row's numbers are not cut off.
                    const int deviceHeight =
                        Trunc(p.device()->height() / std::max<qreal>(1, p.device()->devicePixelRatioF()));
                    const int y12 = std::min(g.TopY + 12 * g.hweek + 5, deviceHeight - q);
                    DrawShadowText(p, g.ColumnCentreX(r), y12, QString::number(r + 1), Qt::AlignHCenter,
                                   CalendarLabelGrey);
                }
                const QRect cell = g.CellRect(r, t);
                // Set for each cell, because the labels and the previous cell's shadow have
                // changed the pen.
                p.setPen(d == v.Today ? Qt::red : Qt::black);
                p.setBrush(dayColour(d));
                DrawBox(p, cell);
                cellShadow(cell);
            }
        }
        return;
    }

    if (!v.StartDay.isValid())
        return; // no period to show
    // Runs on through all rows without being reset: with seven columns, row k starts at StartDay +
    // 7 * k.
    QDate d = v.StartDay;
    const std::vector<int> labelled = g.LabelledHours(q);
    const int rightLabelX = analysis ? Wi - g.LeftX + 10 : Wi - g.LeftX + q;
    for (int k = 0; k <= g.NoWeek; ++k) {
        if (analysis) {
            // The row's band of the label strip; the first reaches up to the top of the drawing.
            const int top = k == 0 ? 0 : g.TopY + k * g.hweek;
            // Has to come before this row's labels, which would otherwise be wiped out.
            p.fillRect(QRect(0, top, g.LeftX, g.TopY + (k + 1) * g.hweek - top), Background);
        }
        for (int t : labelled) {
            const QString text = CalendarHourLabel(Labels, t, g.Hours, v.Morning, v.Industrie);
            const int y = g.HourLabelY(k, t, q);
            DrawShadowText(p, g.LeftX - 10, y, text, Qt::AlignRight, CalendarLabelGrey);
            DrawShadowText(p, rightLabelX, y, text, Qt::AlignLeft, CalendarLabelGrey);
        }
        for (int c = 0; c <= g.NoDay; ++c, d = d.addDays(1)) {
            const bool isToday = d == v.Today;
            const QColor labelColour = isToday ? QColor(Qt::red) : CalendarLabelGrey;
            if (g.ShowsDayName()) {
                // The name ends a font height and 3 pixels above the grid, which leaves room for
                // the date beneath it.
                if (k == 0)
                    DrawShadowText(p, g.ColumnCentreX(c), g.TopY - q - 3, DayNames[d.dayOfWeek() - 1],
                                   Qt::AlignHCenter | Qt::AlignBottom, labelColour);
                if (g.ShowsDate(k, q))
                    DrawShadowText(p, g.ColumnCentreX(c), g.TopY + k * g.hweek,
                                   locale.toString(d, locale.dateFormat(QLocale::ShortFormat)),
                                   Qt::AlignHCenter | Qt::AlignBottom, labelColour);
            }
            const bool inPeriod = v.Contains(d);
            const bool future = d > v.Today && !v.DisableFuCol;
            const QRect cell = g.CellRect(c, k);
            p.setPen(Qt::black);
            p.setBrush(inPeriod ? dayColour(d) : Outside);
            DrawBox(p, cell);
            cellShadow(cell);
            // Days outside the period keep their box and shadow but get no hour lines; the loop
            // header still moves d on.
            if (!inPeriod)
                continue;
            const int X = cell.left();
            // The lines stop short of the cell's sides: with a column width of 100, W is 95 and
            // the solid lines run from X + 3 to X + 91.
            const int W = Trunc(0.95 * g.w);
            const QColor lineColour = QColor::fromRgb(CalendarLineColour(future));
            p.setPen(QPen(lineColour, 1, Qt::SolidLine));
            for (int y : g.HourLines(k))
                p.drawLine(X + 3, y, X + W - 4, y);
            p.setPen(QPen(lineColour, 1, Qt::DotLine));
            for (int y : g.DottedLines(k))
                p.drawLine(X + 2, y, X + W - 3, y);
        }
    }
}
