#pragma once
// The journal calendar on the main window's "Kalender" page: the entries of the shown period in
// the day, week, month or year layout, the hit list of the drawn boxes, the hover texts, the
// drawing onto a printer canvas, and the mouse and key editing (move, copy, resize, draw a new
// range, click to edit).
//
// The picture is drawn into a cached image, rebuilt (one query of the period's entries, beside the
// colours and short texts of the cost units and categories) when the data, the period, the
// settings or the size change; a paint only copies that image and puts the rubber band of a
// running gesture on top. Main thread only.
#include "views/CalendarGeometry.h"
#include "views/CalendarGrid.h"
#include "base/Feiertage.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPainter;
class TFormMain;
class TSettings;

enum TDragMode { _Off, _Shift, _SizeTop, _SizeBottom, _New };

// What the cursor shows during a gesture; a release acts only on the cursor it expects.
enum class TCalendarCursor { Default, Size, Drag, Copy, NoDrop, No };

// Panel text of a cost unit cut from the left so that it fits a panel of panelWidth pixels:
// its last n characters behind "..", n from the share of the room in the text's width.
QString CutPanelText(const QString &Text, int panelWidth, const QFontMetrics &Metrics);

class TFrameCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCalendar(TFormMain *Main, QWidget *parent = nullptr);
    ~TFrameCalendar() override;

    // Once, by the main window's creation: weekday names, hit index, label margins.
    void Init();
    // The geometry for a drawing area of Wi x He pixels; LargeFontFact > 0 when printing.
    void ResizeCalendar(int Wi, int He, double LargeFontFact);
    // The screen geometry again (the frame's own size).
    void FrameResize();
    // On screen (Can null) rebuilds the cached picture and the hit list from the database and
    // schedules a repaint; a hidden frame only marks its picture stale and rebuilds when shown.
    // With a canvas it draws for printing (white background, outlines only) with the geometry
    // the caller set, and leaves the screen's hit list alone. A call during a drawing is skipped.
    void DrawCalendar(bool Repaint, QPainter *Can = nullptr, int Wi = -1);
    // Empties the picture (button face) until the next drawing.
    void ClearCalendar();
    // Hint off and the hover panels of the status bar emptied.
    void CancelHint();
    // The main window's Ctrl key: switches between the copy and the drag cursor while an entry
    // is being dragged.
    void CtrlPressKey(bool Pressed);
    // Draws the calendar onto a landscape page of the printer: font height a 75th of the page
    // height, the layout on the page's width and 97.5 % of its height, then the screen layout
    // again.
    void PrintCalendar(QPainter &Can, const QRect &Page);

    // Moves (Move true) or copies an entry to a new date and times; false when nothing changed.
    bool MoveEntry(const TBrowser &Entry, const QDate &NewDate, double NewStart, double NewEnd, bool Move);
    // Gives an entry new start and end times on its day; false when nothing changed.
    bool ResizeEntry(const TBrowser &Entry, double NewStart, double NewEnd);

    // ---- Seams of the entry dialog
    // A drawn range: person, day, start and end (fractions of the day).
    std::function<void(qint64 PersID, const QDate &Date, double Start, double Finish)> OnNewCalendar;
    // A click on an entry (Finish 1.0 is 24:00).
    std::function<void(qint64 PersID, const QDate &Date, double Start, double Finish, const QString &Text,
                       qint64 CostPs, qint64 WorkCt)>
        OnMutate;
    // Whether the entry dialog is open (hover hints only while it is not).
    std::function<bool()> IsEditDialogVisible;

    // The pop-up menu: "Kopieren in Zwischenablage" and "&Drucken..." (enabled by the print right
    // when it opens).
    QMenu *PopupMenu() const { return fPopup; }
    QAction *PrintAction() const { return fPrintAction; }

    // ---- State (read by the main window, printing and tests)
    const TCalendarGeometry &Geometry() const { return fGeo; }
    const TBrowserList &Browser() const { return fBrowser; }
    const QImage &CachedImage() const { return fCache; }
    // How often the cached picture was built (each build reads the database once).
    int CacheBuilds() const { return fCacheBuilds; }
    TDragMode DragMode() const { return fDragMode; }
    TCalendarCursor CursorKind() const { return fCursor; }
    QRect LastRect() const { return fLastRect; }
    QString HintText() const { return fHintOn ? fHint : QString(); }
    int found = -1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct TPeriodView;
    TPeriodView periodView() const;
    void rebuildCache();
    void drawGrid(QPainter &p, const TCalendarGeometry &g, int Wi, const TPeriodView &v, bool onScreen);
    void drawEntries(QPainter &p, const TCalendarGeometry &g, const TPeriodView &v, bool onScreen,
                     TBrowserList &browser);
    void drawEntryBox(QPainter &p, const QRect &area, const QColor &colour, Qt::BrushStyle hatch, bool wideShadow,
                      const QFontMetrics &fm, const QString &shortText);

    // Mouse editing
    void hover(const QPoint &pos);
    void showMoveFeedback(const QPoint &pos, bool ctrl);
    void showResizeFeedback(const QPoint &pos);
    void showNewRangeFeedback(const QPoint &pos);
    void releaseGesture(const QPoint &pos, bool ctrl);
    void editEntryAtMouse(const QPoint &pos);
    bool mayChange(const TBrowser &entry, const QDate &target);
    bool moveTarget(const QPoint &pos, QDate &date, double &start, double &end, int &column, int &row) const;
    void setRubberBand(const QRect &r, int style);
    void eraseRubberBand();
    void setCursorKind(TCalendarCursor kind);
    void setHint(const QString &text, bool on);
    void showSimpleStatus(const QString &text);
    bool isDragged(int index) const;
    int ownOrder() const;
    void changed();

    TFormMain *fMain;
    QMenu *fPopup = nullptr;
    QAction *fPrintAction = nullptr;
    TCalendarGeometry fGeo;
    TBrowserList fBrowser;
    QImage fCache;
    bool fCacheStale = true;
    int fCacheBuilds = 0;
    bool bCritialSect = false;
    QColor BkC;

    TDragMode fDragMode = _Off;
    QPoint fPress;          // press position in pixels (the click test of every gesture)
    int DragX = 0, DragY = 0;
    int fPressColumn = 0, fPressRow = 0;
    TBrowser fDragged;      // the entry of a _Shift or resize gesture
    QRect fLastRect;        // rubber band shown; top <= 0 none
    int LastBS = 0;
    TCalendarCursor fCursor = TCalendarCursor::Default;
    QString fHint;
    bool fHintOn = false;
    bool fSimpleStatus = false; // the status bar shows a gesture's feedback
};
