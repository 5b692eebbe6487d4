/*
 * Draws the journal entries of a period as boxes in a day grid and turns mouse gestures into
 * moved, copied, resized or new entries. A drawing takes its settings from periodView, its
 * coordinates from the shared geometry fGeo, and leaves a hit list that hovering and clicking
 * search. On the screen the result is a cached image, copied by each paint with the rubber band on
 * top; printing borrows fGeo and must put it back. A gesture runs from press through move to
 * release, carried by fDragMode, fDragged and fCursor, and MoveEntry and ResizeEntry redraw after
 * their write.
 */
#include "views/CalendarFrame.h"

#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "base/Conversions.h"
#include "views/MainForm.h"
#include "views/MainRights.h"
#include "base/Profiler.h"
#include "data/Settings.h"
#include "base/SqlUtil.h"
#include "data/UserRights.h"
#include "views/ViewStrings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSqlQuery>
#include <QToolTip>

#include <cmath>
#include <cstdlib>

namespace {

// Cuts toward zero, so 2.9 gives 2 and -0.5 gives 0.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// Takes the magnitude only: a caller that wants a sign puts it in front itself, as
// showMoveFeedback does.
QString HHMM(double dayFraction) { return TimeToStr24(std::abs(dayFraction)); }


// A frame without a main window counts as key level 0.
quint32 KeyLevelOf(const TFormMain *main) { return main ? main->KeyLevel() : 0; }

} // namespace

// Shortens from the left, so the end of the text stays readable behind two dots.
QString CutPanelText(const QString &Text, int panelWidth, const QFontMetrics &Metrics)
{
    // 16 pixels of the panel are kept free of text.
    const int room = panelWidth - 16;
    if (Metrics.horizontalAdvance(Text) <= room)
        return Text;
    const QString dotted = QStringLiteral("..") + Text;
    // The number of characters is estimated from the average width. With a panel of 116 pixels the
    // room is 100; a text of 40 characters that is 200 pixels wide with its dots keeps 40 * 100 /
    // 200 = 20 characters.
    const int n = Trunc(static_cast<double>(Text.length()) * std::max(0, room) / Metrics.horizontalAdvance(dotted));
    return QStringLiteral("..") + Text.right(std::max(0, n));
}

// Everything a drawing takes from the main window and the settings.
struct TFrameCalendar::TPeriodView : TCalendarDays {
    // Negative in the year view, where drawEntries reserves the larger hit list.
    int NoWeek = 1;
    // True shows only the entries of PersonID, all of them in sub-column 1.
    bool CalendarOne = false;
    // Stays -1 without a main window.
    qint64 PersonID = -1;
    // Times are fractions of a day here, so 18 hours are 0.75.
    double Evening = 18 / 24.0;
    // Steps per hour that dragging snaps to: 4 gives quarter hours, one step being 1 / (24 * 4) of
    // a day.
    int Steps = 4;
    // When set, the entries on the screen are drawn without their person's hatch.
    bool ColError = false;
};

// Main may be null; the menu actions and the other methods test fMain each time they use it.
TFrameCalendar::TFrameCalendar(TFormMain *Main, QWidget *parent) : QWidget(parent), fMain(Main)
{
    setObjectName(QStringLiteral("FrameCalendar"));
    // Without tracking, Qt sends move events only while a button is down, and hover would never
    // run.
    setMouseTracking(true);
    // The Ctrl key events that switch between moving and copying arrive only while the frame has
    // the focus, which a click gives it.
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // frame; the cached image does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A smaller font than the window's keeps the hour labels inside their margins.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    fPopup = new QMenu(this);
    fPopup->addAction(ViewText::CopyToClipboard, this, [this] {
        if (fMain)
            fMain->CopyPaintBox(this);
    });
    // Kept in a member because contextMenuEvent enables or disables it for each opening.
    fPrintAction = fPopup->addAction(ViewText::Print, this, [this] {
        if (fMain)
            fMain->mnPrintClick();
    });
}

TFrameCalendar::~TFrameCalendar() = default;

void TFrameCalendar::Init()
{
    FillDayNames();
    found = -1;
    // This is the length of the format pattern, not of a formatted time: "HH:mm" counts as 5.
    fGeo.SetTimeFormatLength(QLocale().timeFormat(QLocale::ShortFormat).length());
}

// Collected anew for every drawing and mouse step, so a changed period, person or setting takes
// effect at the next call without any notice to the frame.
TFrameCalendar::TPeriodView TFrameCalendar::periodView() const
{
    TPeriodView v;
    static_cast<TCalendarDays &>(v) = CalendarDaysOf(fMain);
    if (fMain) {
        v.NoWeek = fMain->Period().NoWeek;
        v.CalendarOne = fMain->CalendarOne;
        v.PersonID = fMain->PersonID();
    }
    const TSettings &s = ViewSettings();
    v.Evening = s.EveningTime;
    // Zero or a negative setting falls back to 4, because the step length is computed by dividing
    // by Steps.
    v.Steps = s.IntervallDD > 0 ? s.IntervallDD : 4;
    v.ColError = s.ColError;
    return v;
}

// The sub-column of the logged-in person: 0 when only one person is shown, -1 when the person has
// no known place. A press refuses a negative value, and showNewRangeFeedback raises 0 to 1.
int TFrameCalendar::ownOrder() const
{
    if (!fMain || fMain->CalendarOne)
        return 0;
    const qint64 id = fMain->PersonID();
    // The id is an index into PersOrder, so its range is checked before the cast to int and the
    // access.
    if (!DataMain || id < 0 || id >= DataMain->PersOrder.size())
        return -1;
    return DataMain->PersOrder[static_cast<int>(id)];
}

// ---- Geometry

void TFrameCalendar::ResizeCalendar(int Wi, int He, double LargeFontFact)
{
    TProfiler::Start(QStringLiteral("FrameCalendar.Resize"));
    const TPeriodView v = periodView();
    // Without the data module the grid is laid out for one person.
    const int persons = DataMain ? DataMain->NoPersonal : 1;
    // A factor above 0 means printing, which takes the scale 1.0; a factor of 0 means the screen
    // and its own scale.
    fGeo.Resize(Wi, He, LargeFontFact, v.NoWeek, v.Hours, v.CalendarOne, persons, LargeFontFact > 0 ? 1.0 : ScreenScale(this));
    TProfiler::Ende(QStringLiteral("FrameCalendar.Resize"));
}

// The factor 0 selects the screen layout in ResizeCalendar.
void TFrameCalendar::FrameResize() { ResizeCalendar(width(), height(), 0); }

// ---- Drawing

void TFrameCalendar::DrawCalendar(bool Repaint, QPainter *Can, int Wi)
{
    // A drawing started while another one runs is dropped, since both would use the same geometry
    // and background colour.
    if (bCritialSect)
        return;
    // No painter means the frame's own picture; with a painter the drawing goes straight to that
    // device and leaves the cache alone.
    if (!Can) {
        // A hidden frame saves the database queries and only notes the need; showEvent catches up.
        if (!isVisible()) {
            fCacheStale = true;
            return;
        }
        rebuildCache();
        update();
        return;
    }
    bCritialSect = true;
    // White for the paper; rebuildCache sets the window colour again before it draws for the
    // screen.
    BkC = Qt::white;
    const int wi = Wi < 0 ? width() : Wi;
    // The fill reaches two pixels past the left, right, top and bottom, so nothing of an earlier
    // content is left at the edges.
    if (Repaint && Can->device())
        Can->fillRect(QRect(-2, -2, wi + 4, Can->device()->height() + 4), BkC);
    const TPeriodView v = periodView();
    // Thrown away afterwards: the hit list of the screen must keep the screen's boxes, not the
    // paper's.
    TBrowserList printed;
    // A failed query must not leave this method by an exception, or bCritialSect would stay set
    // and block every later drawing.
    try {
        drawGrid(*Can, fGeo, wi, v, false);
        drawEntries(*Can, fGeo, v, false, printed);
    } catch (const std::exception &e) {
        if (fMain)
            fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
    }
    bCritialSect = false;
}

// Builds image and hit list together and swaps both in at the end, so a hit test finds boxes that
// belong to the picture shown.
void TFrameCalendar::rebuildCache()
{
    if (bCritialSect)
        return;
    if (width() <= 0 || height() <= 0) {
        // Not laid out yet: drawn once it has a size.
        fCacheStale = true;
        return;
    }
    bCritialSect = true;
    // The boxes are computed from fGeo, so it has to match the present size before anything is
    // drawn.
    FrameResize();
    const qreal dpr = devicePixelRatioF();
    // The image is as large as the device's real pixels: 800 x 600 at a ratio of 1.5 gives 1200 x
    // 900. With the ratio set on it, the drawing code still works in widget coordinates.
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    BkC = palette().color(QPalette::Window);
    image.fill(BkC);
    const TPeriodView v = periodView();
    TBrowserList browser;
    {
        // The inner block ends the painter before the image is moved away; a painter must not be
        // active on an image at that time.
        QPainter p(&image);
        p.setFont(font());
        try {
            drawGrid(p, fGeo, width(), v, true);
            drawEntries(p, fGeo, v, true, browser);
        } catch (const std::exception &e) {
            if (fMain)
                fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
        }
    }
    // This is reached after a caught error too: the part drawn so far is shown and the cache
    // counts as current, so a lasting database error is not met again at each paint.
    fCache = std::move(image);
    fBrowser.swap(browser);
    // The boxes may have moved: the next hover finds its entry again.
    found = -1;
    fCacheStale = false;
    ++fCacheBuilds;
    bCritialSect = false;
}

// Drops the picture and the hit list, so no hover or click finds an old entry; the stale mark lets
// the next paint build both again.
void TFrameCalendar::ClearCalendar()
{
    fCache = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    fCache.setDevicePixelRatio(devicePixelRatioF());
    fCache.fill(palette().color(QPalette::Button));
    fBrowser.clear();
    found = -1;
    fCacheStale = true;
    update();
}

void TFrameCalendar::drawGrid(QPainter &p, const TCalendarGeometry &g, int Wi, const TPeriodView &v, bool onScreen)
{
    // Days outside the period get the button colour on the screen and stay white on paper.
    const QColor outside = onScreen ? palette().color(QPalette::Button) : QColor(Qt::white);
    // BkC must already hold the background of the target; both callers set it before they draw.
    DrawCalendarGrid(p, g, Wi, v, ViewHolidays(), outside, BkC, TGridLabels::Calendar);
}

void TFrameCalendar::drawEntries(QPainter &p, const TCalendarGeometry &g, const TPeriodView &v, bool onScreen,
                                 TBrowserList &browser)
{
    // Without a connection or a valid period there is only the empty grid and an empty hit list.
    if (!DataMain || !DataMain->IsConnected() || !v.FirstDay.isValid())
        return;
    // Colours and short texts of the few cost units and categories first, so that the rows
    // of the period (a hundred thousand in a year of all persons) carry only their own columns.
    QHash<int, QColor> colours;
    QHash<int, QString> shortTexts;
    {
        QSqlQuery look(DataMain->Database());
        look.setForwardOnly(true);
        RunSql(look, QStringLiteral("SELECT CostId, Color FROM Cost"), {});
        // The sign of the stored colour is dropped before it is converted.
        while (look.next())
            colours.insert(look.value(0).toInt(), ColorFromStored(std::llabs(look.value(1).toLongLong())));
        RunSql(look, QStringLiteral("SELECT CatId, ShortText FROM Cat"), {});
        while (look.next())
            shortTexts.insert(look.value(0).toInt(), look.value(1).toString());
    }
    QSqlQuery q(DataMain->Database());
    q.setForwardOnly(true);
    // LastDay itself is excluded: a week from Monday the 1st has the 8th as its LastDay.
    QString sql = QStringLiteral("SELECT ActDate, StartTime, EndTime, PersId, CostId, CatId, Text FROM Journal "
                                 "WHERE ActDate >= :first AND ActDate < :last");
    if (v.CalendarOne)
        sql += QStringLiteral(" AND PersId = :pers");
    PrepareOrThrow(q, sql);
    q.bindValue(QStringLiteral(":first"), DateToDayNumber(v.FirstDay));
    q.bindValue(QStringLiteral(":last"), DateToDayNumber(v.LastDay));
    // Bound under the same condition that added the placeholder, since the statement has no :pers
    // otherwise.
    if (v.CalendarOne)
        q.bindValue(QStringLiteral(":pers"), v.PersonID);
    ExecOrThrow(q);

    const QVector<int> &order = DataMain->PersOrder;
    const QVector<int> &styles = DataMain->PersBSTab;
    // Hatches tell the persons apart on the screen; on paper the boxes are plain outlines.
    const bool hatched = onScreen && !v.ColError;
    // The width of one person's sub-column; at least 1 as divisor covers a geometry without
    // persons. A day of 120 pixels with 4 persons gives 30 and the wide shadow, with 6 persons it
    // gives 20 and the narrow one.
    const double sub = g.w / std::max(1, g.Noxx);
    const QFontMetrics fm = p.fontMetrics();
    // Each person's name is fetched once per drawing and not for each row.
    QHash<int, QString> names;
    const QString noText;
    browser.clear();
    browser.reserve(v.NoWeek < 0 ? 4096 : 256);
    while (q.next()) {
        TBrowser b;
        b.PId = q.value(3).toInt();
        b.CId = q.value(4).toInt();
        // Entries of a person or cost unit that no longer exists are not shown.
        const auto colour = colours.constFind(b.CId);
        // The two range checks must come before the access to order. A place below 1 means the
        // person has no sub-column.
        if (b.PId < 0 || b.PId >= order.size() || order[b.PId] < 1 || colour == colours.constEnd())
            continue;
        b.ADate = DayNumberToDate(q.value(0).toLongLong());
        b.STime = TicksToTime(q.value(1).toLongLong());
        const qint64 endTicks = q.value(2).toLongLong();
        // An end of 0 or from 240000 on becomes 1.0, the end of the day; taken as time 0 it would
        // lie before the start.
        b.ETime = endTicks == 0 || endTicks >= 240000 ? 1.0 : TicksToTime(endTicks);
        const QVariant cat = q.value(5);
        // An entry without a category gets -1, which is also what the edit callback receives.
        b.WId = cat.isNull() ? -1 : cat.toInt();
        b.Text = q.value(6).toString();
        auto name = names.find(b.PId);
        if (name == names.end())
            name = names.insert(b.PId, DataMain->GetPersName(b.PId));
        b.Pers = *name;
        const auto shortText = shortTexts.constFind(b.WId);

        int column = 0, row = 0;
        g.CellOfDate(b.ADate, v.StartDay, column, row);
        // With one person shown there is just sub-column 1, whatever the person's place among all
        // persons.
        const int person = v.CalendarOne ? 1 : order[b.PId];
        b.Area = g.EntryBox(column, row, person, b.STime, b.ETime, v.Morning, v.Evening);
        drawEntryBox(p, b.Area, *colour, hatched ? CalendarHatch(styles.value(b.PId)) : Qt::NoBrush, sub > 20, fm,
                     shortText == shortTexts.constEnd() ? noText : *shortText);
        // Done last, because the move empties b, whose box is needed for the drawing above.
        browser.push_back(std::move(b));
    }
}

// Draws one entry: white ground, outline with optional hatch, a shadow at the right and bottom,
// and the short text if it fits.
void TFrameCalendar::drawEntryBox(QPainter &p, const QRect &area, const QColor &colour, Qt::BrushStyle hatch,
                                  bool wideShadow, const QFontMetrics &fm, const QString &shortText)
{
    const int left = area.left(), top = area.top(), right = area.right(), bottom = area.bottom();
    // Sub-columns narrower than the insets (many persons in a narrow column) leave a box of a
    // pixel or two: a bar in the cost colour shows the entry where an outline would not fit.
    if (right - left < 3 || bottom - top < 3) {
        // The edges can even be swapped when the insets exceed the width: left 50 and right 48
        // give a bar from 48 with width 2, and equal edges still give one pixel.
        const int l = std::min(left, right), r = std::max(left, right);
        const int t = std::min(top, bottom), b = std::max(top, bottom);
        p.fillRect(QRect(l, t, std::max(1, r - l), std::max(1, b - t)), colour);
        return;
    }
    // White goes first so that the grid lines do not show through the gaps of the hatch.
    p.fillRect(QRect(left, top, right - left, bottom - top), Qt::white);
    p.setPen(colour);
    p.setBrush(hatch == Qt::NoBrush ? QBrush(Qt::NoBrush) : QBrush(colour, hatch));
    DrawBox(p, area);
    // These lines double the bottom and right edges, starting two pixels in, which looks like a
    // shadow.
    p.drawPolyline(QPolygon({QPoint(left + 2, bottom), QPoint(right, bottom), QPoint(right, top)}));
    p.drawLine(right + 1, top + 2, right + 1, bottom + 1);
    if (wideShadow)
        p.drawLine(right + 2, top + 3, right + 2, bottom + 1);
    // The category's short text where the box has room for it, on white so the hatch does not
    // hide it.
    if (!shortText.isEmpty()) {
        const int tw = fm.horizontalAdvance(shortText);
        // The margins count too: a text 20 pixels wide in a font 14 pixels high needs a box of at
        // least 26 by 18.
        if (right - left >= tw + 6 && bottom - top >= fm.height() + 4) {
            const QRect label(left + 2, top + 2, tw + 2, fm.height());
            p.fillRect(label, Qt::white);
            p.setPen(Qt::black);
            p.drawText(label, Qt::AlignCenter, shortText);
        }
    }
}

// Lays the shared geometry out for the page, draws through DrawCalendar and returns to the screen
// layout.
void TFrameCalendar::PrintCalendar(QPainter &Can, const QRect &Page)
{
    // The font follows the page height: a page of 3000 pixels gives 40.
    const int fontHeight = std::max(1, Page.height() / 75);
    QFont f = font();
    f.setPixelSize(fontHeight);
    Can.save();
    // The geometry starts at 0, so the painter's origin is moved to the page's corner.
    Can.translate(Page.topLeft());
    Can.setFont(f);
    // The margins grow with the print font as it is larger than the screen font, so the
    // labels keep the room they have on the screen.
    const double largeFontFact =
        static_cast<double>(QFontMetrics(f).height()) / std::max(1, QFontMetrics(font()).height());
    // A start value that leaves 2.5 percent free below: 2925 of 3000 pixels.
    int he = Trunc(Page.height() * 0.975);
    ResizeCalendar(Page.width(), he, largeFontFact);
    // The header grows with the print font only after the rows are laid out, which pushes the
    // last row and its hour label past the paper's edge: the rows are laid out shorter by that
    // much (twice at most, for the rounding of the row heights).
    const int q = Can.fontMetrics().height();
    // If the drawing would end at 3040 on a page of 3000, the height goes from 2925 to 2885 and
    // the rows are laid out again.
    for (int pass = 0; pass < 2 && fGeo.DrawnBottom(q) > Page.height(); ++pass) {
        he -= fGeo.DrawnBottom(q) - Page.height();
        ResizeCalendar(Page.width(), he, largeFontFact);
    }
    DrawCalendar(true, &Can, Page.width());
    Can.restore();
    // Until this call fGeo describes the paper; hit tests and drags on the screen would work with
    // the wrong cells without it.
    FrameResize();
}

// ---- Painting

void TFrameCalendar::paintEvent(QPaintEvent *)
{
    // The size test also notices a move to a screen with another pixel ratio, where the frame's
    // own size stays the same.
    if (fCacheStale || fCache.size() != size() * devicePixelRatioF())
        rebuildCache();
    QPainter p(this);
    p.drawImage(0, 0, fCache);
    // A top above 0 is the sign that a rubber band exists. It is painted over the image, so
    // dragging needs no rebuild and no query.
    if (fLastRect.top() > 0) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(QBrush(QColor(0xC0, 0xC0, 0xC0), CalendarHatch(LastBS)));
        DrawBox(p, fLastRect);
    }
}

void TFrameCalendar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The band's pixels belong to the old layout.
    eraseRubberBand();
    DrawCalendar(true);
}

// The counterpart to DrawCalendar on a hidden frame, which only marks the picture stale.
void TFrameCalendar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (fCacheStale)
        rebuildCache();
}

void TFrameCalendar::contextMenuEvent(QContextMenuEvent *event)
{
    // The rights may have changed since the last time (another login, the users dialog).
    fPrintAction->setEnabled(fMain && RightsFor(fMain->KeyLevel(), false).Print);
    // The hint would otherwise stay open beside the menu.
    setHint(QString(), false);
    fPopup->popup(event->globalPos());
}

// ---- Hints and status bar

void TFrameCalendar::setHint(const QString &text, bool on)
{
    fHint = text;
    // An empty text never counts as a hint, even if the caller asks for it.
    fHintOn = on && !text.isEmpty();
    if (!fHintOn)
        QToolTip::hideText();
}

void TFrameCalendar::CancelHint()
{
    setHint(QString(), false);
    if (fMain)
        fMain->ShowStatusPanels(QString(), QString(), QString(), false);
}

// The flag records that a drag text covers the status panels, so that releaseGesture knows it has
// to bring them back.
void TFrameCalendar::showSimpleStatus(const QString &text)
{
    fSimpleStatus = true;
    if (fMain)
        fMain->ShowSimpleStatus(text);
}

bool TFrameCalendar::event(QEvent *event)
{
    // The tooltip is answered here, because its text belongs to the entry under the mouse and not
    // to the frame. During a drag it stays hidden.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (fHintOn && fDragMode == _Off)
            QToolTip::showText(help->globalPos(), fHint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TFrameCalendar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A running drag keeps its state when the mouse leaves. Otherwise found is reset, so coming
    // back to the same entry shows its details again.
    if (fDragMode == _Off && found >= 0) {
        found = -1;
        CancelHint();
    }
}

// The kind is more than a shape: releaseGesture reads fCursor to decide whether the drop or the
// new size may be carried out.
void TFrameCalendar::setCursorKind(TCalendarCursor kind)
{
    fCursor = kind;
    switch (kind) {
    case TCalendarCursor::Default:
        unsetCursor();
        break;
    case TCalendarCursor::Size:
        setCursor(Qt::SizeVerCursor);
        break;
    case TCalendarCursor::Drag:
        setCursor(Qt::DragMoveCursor);
        break;
    case TCalendarCursor::Copy:
        setCursor(Qt::DragCopyCursor);
        break;
    case TCalendarCursor::NoDrop:
    case TCalendarCursor::No:
        setCursor(Qt::ForbiddenCursor);
        break;
    }
}

// ---- Rubber band

void TFrameCalendar::setRubberBand(const QRect &r, int style)
{
    // Many mouse moves stay within one step and give the same band, which needs no repaint.
    if (r == fLastRect && style == LastBS)
        return;
    // The old rectangle has to be scheduled for repainting before it is overwritten, or its
    // outline would remain on the screen.
    eraseRubberBand();
    fLastRect = r;
    LastBS = style;
    // One pixel more on each side covers the outline itself.
    update(r.adjusted(-1, -1, 1, 1));
}

void TFrameCalendar::eraseRubberBand()
{
    if (fLastRect.top() > 0)
        update(fLastRect.adjusted(-1, -1, 1, 1));
    // The top of -1 marks that there is no band; paintEvent tests for it.
    fLastRect = QRect(0, -1, 0, 0);
}

// ---- Mouse

bool TFrameCalendar::isDragged(int index) const
{
    // Accepts the hit test's -1, which is no entry and so not the dragged one.
    if (index < 0 || index >= static_cast<int>(fBrowser.size()))
        return false;
    const TBrowser &b = fBrowser[static_cast<size_t>(index)];
    // Compared by person, day and start and not by index, since a redraw during the drag can
    // replace the list. The times come from the same conversion, so equality is exact.
    return b.PId == fDragged.PId && b.ADate == fDragged.ADate && b.STime == fDragged.STime;
}

void TFrameCalendar::hover(const QPoint &pos)
{
    // The cursor is set before the test for an unchanged hit, because it changes between the edge
    // and the middle of one and the same entry.
    const int hit = CalendarHitTest(fBrowser, pos);
    if (!fGeo.IsYear() && hit >= 0 && fGeo.EdgeAt(fBrowser[static_cast<size_t>(hit)].Area, pos.y()) != TCalendarEdge::None)
        setCursorKind(TCalendarCursor::Size);
    else
        setCursorKind(TCalendarCursor::Default);
    if (hit == found)
        return;
    // Stored before the names are read: if that fails, the next move on the same entry does not
    // try again.
    found = hit;
    if (hit < 0) {
        CancelHint();
        return;
    }
    const TBrowser &b = fBrowser[static_cast<size_t>(hit)];
    QString cost;
    if (DataMain)
        cost = ViewSettings().UseLongCName ? DataMain->GetCostPosFullPath(b.CId) : DataMain->GetCostPosName(b.CId);
    QString times = HHMM(b.STime) + QStringLiteral(" - ") + HHMM(b.ETime) + QStringLiteral(" : ") + b.Text;
    // A day's place is hard to read in the year view, so its date goes in front of the times.
    if (fGeo.IsYear())
        times = QLocale().toString(b.ADate, QStringLiteral("dd.MMM")) + QLatin1Char(' ') + times;
    // The panels shown next replace any drag text.
    fSimpleStatus = false;
    if (fMain) {
        const QFontMetrics fm(fMain->statusBar()->font());
        fMain->ShowStatusPanels(CutPanelText(cost, fMain->StatusPanelWidth(1), fm), b.Pers, times, true);
    }
    // While the edit dialog is open the panels still follow the mouse, but no hint appears.
    const bool dialogOpen = IsEditDialogVisible && IsEditDialogVisible();
    setHint(b.Text, !dialogOpen);
}

void TFrameCalendar::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The start point for CalendarIsDrag, which separates a click from a drag at release.
    fPress = pos;
    if (fGeo.IsYear()) {
        // No gesture starts in the year view; a plain click there opens the day at release.
        DragX = pos.x();
        DragY = pos.y();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setHint(QString(), false);
    found = CalendarHitTest(fBrowser, pos);
    if (found >= 0) {
        // A copy, because a redraw during the drag replaces the hit list.
        fDragged = fBrowser[static_cast<size_t>(found)];
        eraseRubberBand();
        const TCalendarEdge edge = fGeo.EdgeAt(fDragged.Area, pos.y());
        if (edge != TCalendarEdge::None) {
            fDragMode = edge == TCalendarEdge::Top ? _SizeTop : _SizeBottom;
            // For a size change DragX and DragY hold the column and row of the cell, not pixels:
            // with LeftX 40 and a width of 100, x = 250 gives column 2.
            DragX = Trunc((pos.x() - fGeo.LeftX) / fGeo.w);
            DragY = (pos.y() - fGeo.TopY) / fGeo.hweek;
        } else {
            fDragMode = _Shift;
            // For a move they hold the pressed pixel, from which moveTarget measures the vertical
            // distance.
            DragX = pos.x();
            DragY = pos.y();
        }
        return;
    }
    // A free place: the new range goes into the own person's sub-column of the pressed day.
    const int column = fGeo.ColumnAt(pos.x());
    const int row = fGeo.RowAt(pos.y());
    const int own = ownOrder();
    if (column < 0 || column > fGeo.NoDay || row < 0 || row > fGeo.NoWeek || own < 0 ||
        !fGeo.InsideCell(pos.x(), pos.y(), column, row))
        return;
    const TPeriodView v = periodView();
    if (!v.Contains(v.StartDay.addDays(column + row * 7)))
        return; // a day of the neighbouring month: its entries are not shown here
    // For a new range DragX is a pixel inside the own sub-column. The mouse may be over another
    // person's part of the day, so the test for a taken place uses this x.
    DragX = fGeo.OwnColumnX(column, own);
    if (CalendarHitTest(fBrowser, QPoint(DragX, pos.y())) >= 0) {
        if (fMain)
            fMain->ShowErrorStatus(ViewText::AlreadyTaken);
        return;
    }
    // Set only after all tests have passed, so a refused press starts no range.
    fDragMode = _New;
    eraseRubberBand();
    fPressColumn = column;
    fPressRow = row;
    // The first end of the range lies on a step at once; the second is snapped while moving.
    DragY = fGeo.SnapPressY(pos.y(), v.Steps);
}

void TFrameCalendar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (fDragMode == _Off) {
        try {
            hover(pos);
        } catch (const std::exception &e) {
            // The cost unit's name could not be read: the panels stay as they are.
            if (DataMain)
                DataMain->AuditTrailNoThrow(taDB, iError, QString::fromUtf8(e.what()));
        }
        return;
    }
    // After a press the feedback follows only while the left button is held.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Read on each move, so pressing or releasing Ctrl changes between copy and move during the
    // drag.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (fDragMode) {
    case _Shift:
        showMoveFeedback(pos, ctrl);
        break;
    case _SizeTop:
    case _SizeBottom:
        showResizeFeedback(pos);
        break;
    case _New:
        showNewRangeFeedback(pos);
        break;
    case _Off:
        break;
    }
}

// Where a dragged entry lands at pos: the date and the times, and the target cell. False when
// pos is on no day cell of the period or over another entry.
bool TFrameCalendar::moveTarget(const QPoint &pos, QDate &date, double &start, double &end, int &column, int &row) const
{
    column = fGeo.ColumnAt(pos.x());
    row = fGeo.RowAt(pos.y());
    if (column < 0 || column > fGeo.NoDay || row < 0 || row > fGeo.NoWeek ||
        !fGeo.InsideCell(pos.x(), pos.y(), column, row))
        return false;
    const TPeriodView v = periodView();
    // Cells count seven days per row: column 3 in row 2 is 17 days after StartDay.
    const QDate target = v.StartDay.addDays(column + row * 7);
    if (!v.Contains(target))
        return false;
    const int over = CalendarHitTest(fBrowser, pos);
    // The dragged entry's own box is no obstacle, or a short shift that overlaps the old place
    // would be impossible.
    if (over >= 0 && !isDragged(over))
        return false;
    int fromColumn = 0, fromRow = 0;
    fGeo.CellOfDate(fDragged.ADate, v.StartDay, fromColumn, fromRow);
    const int offset = CalendarDayOffset(fromColumn, fromRow, column, row);
    date = fDragged.ADate.addDays(offset);
    start = fDragged.STime;
    end = fDragged.ETime;
    // The time changes only within the same day. A drop on another day keeps the times, however
    // far the mouse moved vertically.
    if (offset == 0) {
        // With 4 steps per hour a shift of -2 turns 9:00 into 8:30; start and end move by the same
        // amount, so the length stays.
        const int s = CalendarLimitShift(start, end, fGeo.ShiftSteps(pos.y() - DragY, v.Steps), v.Steps);
        const double st = 1.0 / (24.0 * v.Steps);
        start += s * st;
        end += s * st;
    }
    return true;
}

void TFrameCalendar::showMoveFeedback(const QPoint &pos, bool ctrl)
{
    QDate date;
    double start = 0, end = 0;
    int column = 0, row = 0;
    if (!moveTarget(pos, date, start, end, column, row)) {
        // This cursor also makes releaseGesture refuse the move.
        setCursorKind(TCalendarCursor::NoDrop);
        eraseRubberBand();
        return;
    }
    setCursorKind(ctrl ? TCalendarCursor::Copy : TCalendarCursor::Drag);
    const TPeriodView v = periodView();
    // A person without a place falls back to sub-column 1, so the band always has one.
    const int person = v.CalendarOne ? 1 : std::max(1, DataMain ? DataMain->PersOrder.value(fDragged.PId, 1) : 1);
    const int style = DataMain ? DataMain->PersBSTab.value(fDragged.PId, 0) : 0;
    setRubberBand(fGeo.RubberBand(column, row, person, start, end, v.Morning, v.Evening), style);
    const qint64 offset = fDragged.ADate.daysTo(date);
    QString text;
    // Either days or a time are shown, as moveTarget never changes both. The tolerance of 1e-9 of
    // a day, under a tenth of a millisecond, hides rounding.
    if (offset != 0)
        text = ViewText::ShiftBy + QString::number(offset) + ViewText::ShiftDays;
    else if (std::abs(start - fDragged.STime) > 1e-9)
        text = ViewText::ShiftBy + (start < fDragged.STime ? QStringLiteral("-") : QString()) +
               HHMM(start - fDragged.STime);
    showSimpleStatus((ctrl ? ViewText::CopyEntry : ViewText::MoveEntry) + text);
}

void TFrameCalendar::showResizeFeedback(const QPoint &pos)
{
    const TPeriodView v = periodView();
    // DragX and DragY are the cell of the pressed edge; a size change cannot leave its day.
    if (!fGeo.InsideCell(pos.x(), pos.y(), DragX, DragY)) {
        setCursorKind(TCalendarCursor::No);
        eraseRubberBand();
        return;
    }
    const bool top = fDragMode == _SizeTop;
    const TCalendarEdge edge = top ? TCalendarEdge::Top : TCalendarEdge::Bottom;
    const int e = top ? fDragged.Area.top() : fDragged.Area.bottom();
    const int over = CalendarHitTest(fBrowser, pos);
    const bool overSelf = isDragged(over);
    const bool overOther = over >= 0 && !overSelf;
    // Positive steps mean a longer entry at both edges, negative ones a shorter entry.
    const int c = fGeo.ResizeFeedbackSteps(edge, e, pos.y(), overSelf, overOther, v.Steps);
    if (overOther)
        setCursorKind(TCalendarCursor::No);
    else if (overSelf || (top ? pos.y() < e : pos.y() > e))
        setCursorKind(TCalendarCursor::Size);
    else
        setCursorKind(TCalendarCursor::No);
    const double st = 1.0 / (24.0 * v.Steps);
    // With 4 steps per hour and c = 2, a start of 8:00 becomes 7:30, or an end of 12:00 becomes
    // 12:30.
    const double start = top ? fDragged.STime - c * st : fDragged.STime;
    const double end = top ? fDragged.ETime : fDragged.ETime + c * st;
    int column = 0, row = 0;
    fGeo.CellOfDate(fDragged.ADate, v.StartDay, column, row);
    const int person = v.CalendarOne ? 1 : std::max(1, DataMain ? DataMain->PersOrder.value(fDragged.PId, 1) : 1);
    const int style = DataMain ? DataMain->PersBSTab.value(fDragged.PId, 0) : 0;
    // The band is cut to the day, from 0 to 1, as ResizeEntry does with the times.
    setRubberBand(fGeo.RubberBand(column, row, person, std::max(0.0, start), std::min(1.0, end), v.Morning, v.Evening),
                  style);
    QString text;
    if (c > 0)
        text = ViewText::GrowEntry + HHMM(c * st);
    else if (c < 0)
        text = ViewText::ShrinkEntry + HHMM(-c * st);
    showSimpleStatus(text);
}

void TFrameCalendar::showNewRangeFeedback(const QPoint &pos)
{
    const TPeriodView v = periodView();
    // The range grows in the own sub-column, so an entry there stops it, not one of another
    // person beside it.
    if (fGeo.ColumnAt(pos.x()) != fPressColumn || fGeo.RowAt(pos.y()) != fPressRow ||
        CalendarHitTest(fBrowser, QPoint(DragX, pos.y())) >= 0)
        return;
    // Both ends are snapped to steps. On leaving the cell or touching an entry the method returns
    // earlier, and the last band stays.
    const double start = fGeo.SnappedTime(DragY, v.Steps, v.Morning, v.Evening);
    const double end = fGeo.SnappedTime(pos.y(), v.Steps, v.Morning, v.Evening);
    const int own = std::max(1, ownOrder());
    const int style = DataMain && fMain ? DataMain->PersBSTab.value(static_cast<int>(fMain->PersonID()), 0) : 0;
    // Dragging upwards gives an end before the start, so the two are ordered for the band.
    setRubberBand(fGeo.RubberBand(fPressColumn, fPressRow, own, std::min(start, end), std::max(start, end), v.Morning,
                                  v.Evening),
                  style);
    showSimpleStatus(FormatText(ViewText::NewRangeFormat, {HHMM(start), HHMM(end)}));
}

void TFrameCalendar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    try {
        releaseGesture(pos, ctrl);
    } catch (const std::exception &e) {
        // A failed write leaves the journal as it was; say why.
        if (DataMain)
            DataMain->AuditTrailNoThrow(taDB, iError, QString::fromUtf8(e.what()));
        if (fMain)
            fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
    }
    // Reset only now, since releaseGesture reads mode and cursor; placed after the handler, it
    // also runs when a write failed.
    fDragMode = _Off;
    setCursorKind(TCalendarCursor::Default);
}

void TFrameCalendar::releaseGesture(const QPoint &pos, bool ctrl)
{
    const bool drag = CalendarIsDrag(fPress, pos);
    if (fGeo.IsYear()) {
        // Only a click opens a day, not a drag.
        if (drag || !fMain)
            return;
        const QDate d = fGeo.YearDateAt(pos.x(), pos.y(), fMain->Period().StartDay.year());
        if (d.isValid())
            fMain->GotoDay(d);
        return;
    }
    // The band goes first, whatever the gesture leads to.
    eraseRubberBand();
    if (fSimpleStatus && fMain) {
        fSimpleStatus = false;
        fMain->ShowStatusPanels(QString(), QString(), QString(), true);
    }
    const TPeriodView v = periodView();
    const double st = 1.0 / (24.0 * v.Steps);
    const TDragMode mode = fDragMode;
    // The cursor shows whether the last move found a valid target; moveTarget then checks the
    // release point itself.
    if (mode == _Shift && drag && (fCursor == TCalendarCursor::Drag || fCursor == TCalendarCursor::Copy)) {
        QDate date;
        double start = 0, end = 0;
        int column = 0, row = 0;
        if (!moveTarget(pos, date, start, end, column, row))
            return;
        // Both the old day and the target day have to be open to change.
        if (!mayChange(fDragged, date))
            return;
        // Back at the old place there is nothing to write, neither for a move nor for a copy.
        if (date == fDragged.ADate && std::abs(start - fDragged.STime) < 1e-9)
            return;
        MoveEntry(fDragged, date, start, end, !ctrl);
        return;
    }
    if ((mode == _SizeTop || mode == _SizeBottom) && drag && fCursor == TCalendarCursor::Size) {
        if (!mayChange(fDragged, fDragged.ADate))
            return;
        if (mode == _SizeTop) {
            // Here positive steps mean later for both edges, unlike in the feedback: -2 at the top
            // edge with 4 steps per hour moves a start of 8:00 to 7:30.
            const int f = fGeo.ResizeReleaseSteps(fDragged.Area.top(), pos.y(), v.Steps);
            if (f != 0)
                ResizeEntry(fDragged, fDragged.STime + f * st, fDragged.ETime);
        } else {
            const int e = fGeo.ResizeReleaseSteps(fDragged.Area.bottom(), pos.y(), v.Steps);
            if (e != 0)
                ResizeEntry(fDragged, fDragged.STime, fDragged.ETime + e * st);
        }
        return;
    }
    if (mode == _New && drag) {
        double start = 0, end = 0;
        fGeo.NewRange(DragY, pos.y(), v.Steps, v.Morning, v.Evening, start, end);
        // A range that is too short is dropped without a dialog.
        if (CalendarRangeLongEnough(start, end, v.Steps)) {
            if (OnNewCalendar && fMain)
                OnNewCalendar(fMain->PersonID(), v.StartDay.addDays(fPressColumn + fPressRow * 7), start, end);
        } else {
            setHint(QString(), false);
        }
        return;
    }
    fHintOn = !fHint.isEmpty();
    // Reached by a plain click and by any gesture that none of the branches above took.
    editEntryAtMouse(pos);
}

void TFrameCalendar::editEntryAtMouse(const QPoint &pos)
{
    const int hit = CalendarHitTest(fBrowser, pos);
    setHint(QString(), false);
    if (hit < 0) {
        if (fMain)
            fMain->ShowErrorStatus(ViewText::NoEntrySelected);
        return;
    }
    // A copy, so the arguments stay valid if the callback leads to a redraw that replaces the
    // list.
    const TBrowser b = fBrowser[static_cast<size_t>(hit)];
    if (fMain && b.PId != fMain->PersonID() && !UserRights::HasRight(KeyLevelOf(fMain), UserRights::rbChangeAll)) {
        fMain->ShowErrorStatus(ViewText::NoRightOthers);
        return;
    }
    if (OnMutate)
        OnMutate(b.PId, b.ADate, b.STime, b.ETime, b.Text, b.CId, b.WId);
}

// The rights of a change: another person's entry needs the right to change other persons'
// entries; with the month lock neither the entry's day nor the target day may be locked.
bool TFrameCalendar::mayChange(const TBrowser &entry, const QDate &target)
{
    // Called before a write: it reports the reason in the status bar and the caller simply stops.
    const quint32 key = KeyLevelOf(fMain);
    if (fMain && entry.PId != fMain->PersonID() && !UserRights::HasRight(key, UserRights::rbChangeAll)) {
        fMain->ShowErrorStatus(ViewText::NoRightOthers);
        return false;
    }
    // This right is a restriction: the lock applies to those who have it, also for their own
    // entries.
    if (UserRights::HasRight(key, UserRights::rbLockOldEntries)) {
        const QDate today = CalendarToday();
        if (IsLockedOldEntry(entry.ADate, today) || IsLockedOldEntry(target, today)) {
            if (fMain)
                fMain->ShowErrorStatus(ViewText::LockedOldEntry);
            return false;
        }
    }
    return true;
}

void TFrameCalendar::changed()
{
    // Runs after a refused write as well, so the picture shows what the database holds.
    DrawCalendar(true);
    if (DataMain)
        DataMain->RefreshJournal(-1, -1, 0, 0);
}

// Does not ask for rights; the caller passes mayChange first, as releaseGesture does. With Move
// false the old entry stays and a second one is added.
bool TFrameCalendar::MoveEntry(const TBrowser &Entry, const QDate &NewDate, double NewStart, double NewEnd, bool Move)
{
    if (!DataMain)
        return false;
    if (!CalendarFitRange(NewStart, NewEnd))
        return false;
    const QString origin = DataMain->CurrentUserName;
    const TDateTime oldDate = static_cast<TDateTime>(DateToDayNumber(Entry.ADate));
    const TDateTime newDate = static_cast<TDateTime>(DateToDayNumber(NewDate));
    bool done = false;
    if (Move) {
        // The old entry is named by person, day and its old start, so Entry must still carry the
        // times from before the move.
        const TJournalReplace r =
            DataMain->ReplaceInJournal(Entry.PId, oldDate, Entry.STime, Entry.PId, Entry.CId, newDate, NewStart, NewEnd,
                                       Entry.Text, origin, Entry.WId, uaCloudSynch);
        done = r == TJournalReplace::Done;
        if (r == TJournalReplace::Overlap && fMain)
            fMain->ShowErrorStatus(ViewText::AlreadyTaken);
        else if (r == TJournalReplace::Refused && fMain)
            fMain->ShowErrorStatus(DataMain->LastAuditTrailMsg);
    } else if (DataMain->SearchJournal(newDate, NewStart, NewEnd, Entry.PId, false)) {
        // A copy is inserted only after this search found the time free for the person.
        if (fMain)
            fMain->ShowErrorStatus(ViewText::AlreadyTaken);
    } else {
        done = DataMain->InsertInJournal(Entry.PId, Entry.CId, newDate, NewStart, NewEnd, Entry.Text, origin, Entry.WId,
                                         uaCloudSynch);
        if (!done && fMain)
            fMain->ShowErrorStatus(DataMain->LastAuditTrailMsg);
    }
    changed();
    return done;
}

bool TFrameCalendar::ResizeEntry(const TBrowser &Entry, double NewStart, double NewEnd)
{
    // Cuts to the day: an end of 23:45 made longer by two quarter hours stops at 1.0, midnight.
    NewStart = std::max(0.0, NewStart);
    NewEnd = std::min(1.0, NewEnd);
    // Dragging one edge past the other leaves no range; nothing is written or redrawn.
    if (!DataMain || NewEnd <= NewStart)
        return false;
    const TDateTime date = static_cast<TDateTime>(DateToDayNumber(Entry.ADate));
    const TJournalReplace r =
        DataMain->ReplaceInJournal(Entry.PId, date, Entry.STime, Entry.PId, Entry.CId, date, NewStart, NewEnd,
                                   Entry.Text, DataMain->CurrentUserName, Entry.WId, uaCloudSynch);
    if (r == TJournalReplace::Overlap && fMain)
        fMain->ShowErrorStatus(ViewText::AlreadyTaken);
    else if (r == TJournalReplace::Refused && fMain)
        fMain->ShowErrorStatus(DataMain->LastAuditTrailMsg);
    changed();
    return r == TJournalReplace::Done;
}

// ---- Keys

void TFrameCalendar::CtrlPressKey(bool Pressed)
{
    // Changes the cursor at once, without waiting for a mouse move. A forbidden cursor stays, as
    // Ctrl does not make a bad target valid.
    if (fDragMode != _Shift || (fCursor != TCalendarCursor::Drag && fCursor != TCalendarCursor::Copy))
        return;
    setCursorKind(Pressed ? TCalendarCursor::Copy : TCalendarCursor::Drag);
}

void TFrameCalendar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control) {
        CtrlPressKey(true);
        event->accept();
        return;
    }
    // Other keys go on to the base class, which leaves them to the parent widget.
    QWidget::keyPressEvent(event);
}

void TFrameCalendar::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control) {
        CtrlPressKey(false);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}
