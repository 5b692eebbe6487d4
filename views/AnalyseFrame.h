#pragma once
// The work-time analysis on the main window's "Arbeitszeit" page: per day and person a bar of
// the hours worked on cost units counted as working time against a red line at the day's target
// hours, and below it a grid with each person's actual and target hours of the period, their
// difference and the running balance at the end of the period.
//
// The picture is drawn into a cached image, rebuilt (one grouped query of the period's actual
// times, the targets of every shown day and person, and the balances) when the data, the period,
// the persons, the settings or the size change; a paint only copies that image. Main thread only.
#include "views/CalendarGeometry.h"

#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QPaintEvent;
class QSplitter;
class QTableWidget;
class TFormMain;

// One drawn bar: its box and the figures the hover shows.
struct TAnalyseBrowser {
    QRect Area;       // left, top, right, bottom in pixels (edges belong to the bar)
    QString Pers;     // first name, a blank, last name
    QDate ADate;
    qint64 Summe = 0; // actual time of the day (ticks)
    qint64 Soll = 0;  // target time of the day (ticks)
};
using TAnalyseBrowserList = std::vector<TAnalyseBrowser>;

// A duration for the status bar and the hint: the duration text cut to its first character (a
// blank or the minus sign) and its last five ("  8:30", "- 9:54").
QString ShortDurationText(qint64 Ticks, bool IndustrieMinutes);

class TFrameAnalyse : public QWidget {
    Q_OBJECT
public:
    explicit TFrameAnalyse(TFormMain *Main, QWidget *parent = nullptr);
    ~TFrameAnalyse() override;

    // At login: forgets the last drawing and rebuilds the grid's rows.
    void Init();
    // The grid's rows and headers from the persons (only the user's own with AnalyseOne).
    void ActualisePers();
    // Rebuilds the cached picture, the hit list and the grid's figures from the database and
    // schedules a repaint; a hidden frame only marks them stale and rebuilds when shown. Repaint
    // is kept for the callers' sake: every rebuild paints the whole picture.
    void DrawCalendar(bool Repaint);
    // Fills the grid's figures (the last step of every rebuild).
    void ActualizeTimeGrid();
    // Hint off.
    void CancelHint();
    // The one grouped statement of a drawing: per day and person the actual time on cost units
    // counted as working time, days :first to before :last (with OnePerson only :pers).
    static QString BarsSql(bool OnePerson);
    // The geometry for the paint box's size, the grid panel and its column widths.
    void FrameResize();

    // ---- State (read by the main window, the planner and tests)
    QWidget *PaintBoxAnalyse = nullptr;
    QTableWidget *StringGrid = nullptr;
    const TCalendarGeometry &Geometry() const { return fGeo; }
    const TAnalyseBrowserList &Browser() const { return fBrowser; }
    const QImage &CachedImage() const { return fCache; }
    // How often the cached picture was built (each build queries the database).
    int CacheBuilds() const { return fCacheBuilds; }
    QString HintText() const { return fHintOn ? fHint : QString(); }
    // Sums of the period by person column 1..Noxx (ticks).
    QVector<qint64> Ist, Soll;
    int found = -1;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TView;
    TView view() const;
    void rebuildCache();
    void drawBars(QPainter &p, const TView &v, TAnalyseBrowserList &browser);
    void drawTargets(QPainter &p, const TView &v);
    void paintBox(QPaintEvent *event);
    void hover(const QPoint &pos);
    void leaveBox();
    void setHint(const QString &text, bool on);
    void setFigure(int row, int column, const QString &text);
    void layoutGridPanel();
    void placeSplitter();

    TFormMain *fMain;
    TCalendarGeometry fGeo;
    TAnalyseBrowserList fBrowser;
    QImage fCache;
    bool fCacheStale = true;
    int fCacheBuilds = 0;
    bool bCritialSect = false;
    QSplitter *fSplitter = nullptr;
    QWidget *fGridPanel = nullptr;
    // The persons of the grid's rows, in table order (person ids).
    QVector<qint64> fRowPersons;
    bool fAnalyseOne = false;
    bool fSplitterMoved = false; // the user gave the grid its height
    QString fHint;
    bool fHintOn = false;
};
