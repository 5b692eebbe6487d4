#include "views/AnalyseFrame.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "base/Feiertage.h"
#include "base/Profiler.h"
#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "views/CalendarGrid.h"
#include "views/MainForm.h"
#include "views/ViewStrings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int GridRowHeight = 30;
constexpr int GridColumnWidth = 80;
constexpr int GridColumns = 5;
// The splitter never makes the grid panel smaller than this.
constexpr int GridPanelMinimum = 38;

const QColor BarGrey(0x80, 0x80, 0x80);

} // namespace

QString ShortDurationText(qint64 Ticks, bool IndustrieMinutes)
{
    const QString text = Time100MinToStr(IndustrieMinutes, Ticks);
    return text.left(1) + text.right(5);
}

// Everything a drawing takes from the main window and the settings.
struct TFrameAnalyse::TView : TCalendarDays {
    int NoWeek = 1;
    bool AnalyseOne = false;
    qint64 PersonID = -1;
    bool ColError = false;
};

TFrameAnalyse::TFrameAnalyse(TFormMain *Main, QWidget *parent) : QWidget(parent), fMain(Main)
{
    setObjectName(QStringLiteral("FrameAnalyse"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fSplitter = new QSplitter(Qt::Vertical, this);
    fSplitter->setChildrenCollapsible(false);
    layout->addWidget(fSplitter);

    PaintBoxAnalyse = new QWidget(fSplitter);
    PaintBoxAnalyse->setObjectName(QStringLiteral("PaintBoxAnalyse"));
    PaintBoxAnalyse->setMouseTracking(true);
    PaintBoxAnalyse->setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBoxAnalyse->setMinimumHeight(100);
    // The calendar's small font keeps the hour labels inside their margins.
    QFont f = PaintBoxAnalyse->font();
    f.setPixelSize(11);
    PaintBoxAnalyse->setFont(f);
    PaintBoxAnalyse->installEventFilter(this);

    fGridPanel = new QWidget(fSplitter);
    fGridPanel->setObjectName(QStringLiteral("PanelGrid"));
    auto *panelLayout = new QVBoxLayout(fGridPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    StringGrid = new QTableWidget(0, GridColumns, fGridPanel);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid->horizontalHeader()->setDefaultSectionSize(GridColumnWidth);
    StringGrid->setShowGrid(true);
    StringGrid->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setFocusPolicy(Qt::NoFocus);
    panelLayout->addWidget(StringGrid);

    connect(fSplitter, &QSplitter::splitterMoved, this, [this] { fSplitterMoved = true; });
    fSplitter->setStretchFactor(0, 1);
    fSplitter->setStretchFactor(1, 0);
    fGridPanel->setMinimumHeight(GridPanelMinimum);
}

TFrameAnalyse::~TFrameAnalyse() = default;

TFrameAnalyse::TView TFrameAnalyse::view() const
{
    TView v;
    static_cast<TCalendarDays &>(v) = CalendarDaysOf(fMain);
    if (fMain) {
        v.NoWeek = fMain->Period().NoWeek;
        v.AnalyseOne = fMain->AnalyseOne;
        v.PersonID = fMain->PersonID();
    }
    v.ColError = ViewSettings().ColError;
    return v;
}

// ---- Persons and geometry

void TFrameAnalyse::Init()
{
    FillDayNames();
    fGeo.SetTimeFormatLength(QLocale().timeFormat(QLocale::ShortFormat).length());
    found = -1;
    fCacheStale = true;
    fSplitterMoved = false;
    ActualisePers();
}

void TFrameAnalyse::placeSplitter()
{
    // Until the user moves the splitter, the grid is as high as its rows, but takes at most two
    // fifths of the page.
    if (fSplitterMoved || height() <= 0 || (fMain && fMain->AnalyseOne))
        return;
    const int rows = StringGrid->rowCount() * GridRowHeight + 2 * StringGrid->frameWidth() + 2;
    const int grid = std::max(GridPanelMinimum, std::min(rows, height() * 2 / 5));
    fSplitter->setSizes({std::max(1, height() - grid - fSplitter->handleWidth()), grid});
}

void TFrameAnalyse::ActualisePers()
{
    fAnalyseOne = fMain && fMain->AnalyseOne;
    fRowPersons.clear();
    QStringList names;
    if (DataMain && DataMain->IsConnected()) {
        try {
            QSqlQuery q(DataMain->Database());
            q.setForwardOnly(true);
            if (fAnalyseOne)
                RunSql(q, QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers WHERE PersID = :pers"),
                       {{":pers", fMain->PersonID()}});
            else
                RunSql(q, QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers ORDER BY PersID"), {});
            while (q.next()) {
                fRowPersons.append(q.value(0).toLongLong());
                names.append(q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString());
            }
        } catch (const std::exception &e) {
            if (fMain)
                fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
        }
    }
    const int count = static_cast<int>(fRowPersons.size());
    Ist = QVector<qint64>(count + 2, 0);
    Soll = QVector<qint64>(count + 2, 0);
    StringGrid->clearContents();
    StringGrid->setRowCount(fAnalyseOne ? 2 : count + 2);
    StringGrid->setColumnCount(GridColumns);
    const QColor fixedColour = palette().color(QPalette::Button);
    auto fixedCell = [&](int row, int column, const QString &text, Qt::Alignment align) {
        auto *item = new QTableWidgetItem(text);
        item->setBackground(fixedColour);
        item->setTextAlignment(align | Qt::AlignVCenter);
        StringGrid->setItem(row, column, item);
    };
    fixedCell(0, 0, QString(), Qt::AlignLeft);
    const QString headers[4] = {ViewText::AnalyseIst, ViewText::AnalyseSoll, ViewText::AnalyseDiff,
                                ViewText::AnalyseSaldo};
    for (int c = 1; c < GridColumns; ++c)
        fixedCell(0, c, headers[c - 1], Qt::AlignRight);
    for (int k = 1; k <= count; ++k)
        fixedCell(k, 0, names[k - 1], Qt::AlignLeft);
    if (!fAnalyseOne)
        fixedCell(count + 1, 0, ViewText::AnalyseTotal, Qt::AlignLeft);
    for (int r = 1; r < StringGrid->rowCount(); ++r)
        for (int c = 1; c < GridColumns; ++c)
            setFigure(r, c, QString());
    layoutGridPanel();
    placeSplitter();
    // The bars and figures follow the new rows at the next drawing.
    fCacheStale = true;
    PaintBoxAnalyse->update();
}

void TFrameAnalyse::layoutGridPanel()
{
    const bool one = fMain && fMain->AnalyseOne;
    if (fSplitter->count() > 1 && fSplitter->handle(1))
        fSplitter->handle(1)->setVisible(!one);
    if (one) {
        fGridPanel->setFixedHeight(2 * GridRowHeight + 6);
    } else {
        fGridPanel->setMinimumHeight(GridPanelMinimum);
        fGridPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void TFrameAnalyse::FrameResize()
{
    TProfilerScope profile(QStringLiteral("FrameAnalyse.Resize"));
    const TView v = view();
    const int persons = DataMain ? DataMain->NoPersonal : 1;
    fGeo.ResizeAnalyse(PaintBoxAnalyse->width(), PaintBoxAnalyse->height(), v.NoWeek, v.Hours, v.AnalyseOne,
                       persons, ScreenScale(this));
    layoutGridPanel();
    const int t = QFontMetrics(StringGrid->font()).horizontalAdvance(ViewText::AnalyseWidest);
    for (int c = 1; c < GridColumns; ++c)
        StringGrid->setColumnWidth(c, t + 5);
    StringGrid->setColumnWidth(0, std::max(GridColumnWidth, StringGrid->width() - 4 * t - 60));
}

void TFrameAnalyse::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSplitter();
    FrameResize();
}

// ---- Drawing

void TFrameAnalyse::DrawCalendar(bool)
{
    if (bCritialSect)
        return;
    if (!isVisible()) {
        fCacheStale = true;
        return;
    }
    rebuildCache();
    PaintBoxAnalyse->update();
}

void TFrameAnalyse::rebuildCache()
{
    if (bCritialSect)
        return;
    const QSize size = PaintBoxAnalyse->size();
    if (size.width() <= 0 || size.height() <= 0) {
        fCacheStale = true;
        return;
    }
    TProfilerScope profile(QStringLiteral("FrameAnalyse.DrawCalendar"));
    bCritialSect = true;
    FrameResize();
    const qreal dpr = PaintBoxAnalyse->devicePixelRatioF();
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QColor window = palette().color(QPalette::Window);
    image.fill(window);
    const TView v = view();
    Ist = QVector<qint64>(fGeo.Noxx + 2, 0);
    Soll = QVector<qint64>(fGeo.Noxx + 2, 0);
    TAnalyseBrowserList browser;
    {
        QPainter p(&image);
        p.setFont(PaintBoxAnalyse->font());
        try {
            DrawCalendarGrid(p, fGeo, size.width(), v, ViewHolidays(), palette().color(QPalette::Button), window,
                             TGridLabels::Analysis);
            drawBars(p, v, browser);
            drawTargets(p, v);
        } catch (const std::exception &e) {
            if (fMain)
                fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
        }
    }
    fCache = std::move(image);
    fBrowser.swap(browser);
    // The bars may have moved: the next hover finds its bar again.
    found = -1;
    try {
        ActualizeTimeGrid();
    } catch (const std::exception &e) {
        if (fMain)
            fMain->ShowErrorStatus(QString::fromUtf8(e.what()));
    }
    fCacheStale = false;
    ++fCacheBuilds;
    bCritialSect = false;
}

QString TFrameAnalyse::BarsSql(bool OnePerson)
{
    QString sql = QStringLiteral("SELECT Journal.ActDate, Journal.PersId, Pers.FirstName, Pers.LastName, Pers.Style, "
                                 "Sum( Journal.Time100Min ) FROM Journal "
                                 "JOIN Pers ON (Journal.PersId = Pers.PersID) "
                                 "JOIN Cost ON (Journal.CostId = Cost.CostId) "
                                 "WHERE (Journal.ActDate >= :first) AND (Journal.ActDate < :last) AND ") +
                  TDataMain::CountedCostCondition();
    if (OnePerson)
        sql += QStringLiteral(" AND (Journal.PersId = :pers)");
    return sql + QStringLiteral(" GROUP BY Journal.ActDate, Journal.PersId, Pers.FirstName, Pers.LastName, Pers.Style");
}

void TFrameAnalyse::drawBars(QPainter &p, const TView &v, TAnalyseBrowserList &browser)
{
    if (!DataMain || !DataMain->IsConnected() || !v.FirstDay.isValid())
        return;
    QSqlQuery q(DataMain->Database());
    q.setForwardOnly(true);
    PrepareOrThrow(q, BarsSql(v.AnalyseOne));
    q.bindValue(QStringLiteral(":first"), DateToDayNumber(v.FirstDay));
    q.bindValue(QStringLiteral(":last"), DateToDayNumber(v.LastDay));
    if (v.AnalyseOne)
        q.bindValue(QStringLiteral(":pers"), v.PersonID);
    ExecOrThrow(q);

    const QVector<int> &order = DataMain->PersOrder;
    const bool hatched = !v.ColError;
    const bool wideShadow = fGeo.w / std::max(1, fGeo.Noxx) > 20;
    browser.reserve(v.NoWeek < 0 ? 4096 : 256);
    while (q.next()) {
        const qint64 day = q.value(0).toLongLong();
        const qint64 pers = q.value(1).toLongLong();
        const int column = v.AnalyseOne ? 1 : (pers >= 0 && pers < order.size() ? order[static_cast<int>(pers)] : -1);
        if (column < 1 || column > fGeo.Noxx)
            continue; // a person the order does not know yet
        TAnalyseBrowser b;
        b.ADate = DayNumberToDate(day);
        b.Pers = q.value(2).toString() + QLatin1Char(' ') + q.value(3).toString();
        b.Summe = q.value(5).toLongLong();
        b.Soll = DataMain->GetSoll(static_cast<TDateTime>(day), pers);
        int cellColumn = 0, cellRow = 0;
        fGeo.CellOfDate(b.ADate, v.StartDay, cellColumn, cellRow);
        b.Area = fGeo.AnalyseBar(cellColumn, cellRow, column, b.Summe);

        const int left = b.Area.left(), top = b.Area.top(), right = b.Area.right(), bottom = b.Area.bottom();
        if (right - left < 3 || bottom - top < 3) {
            // Too narrow for outline and hatch (many persons share the day): a grey column.
            p.fillRect(QRect(left, top, std::max(1, right - left), std::max(1, bottom - top)), BarGrey);
        } else {
            p.fillRect(QRect(left, top, right - left, bottom - top), Qt::white);
            p.setPen(BarGrey);
            p.setBrush(hatched ? QBrush(BarGrey, CalendarHatch(q.value(4).toInt())) : QBrush(Qt::NoBrush));
            DrawBox(p, b.Area);
            p.drawPolyline(QPolygon({QPoint(left + 2, bottom), QPoint(right, bottom), QPoint(right, top)}));
            p.drawLine(right + 1, top + 2, right + 1, bottom + 1);
            if (wideShadow)
                p.drawLine(right + 2, top + 3, right + 2, bottom + 1);
        }
        Ist[column] += b.Summe;
        browser.push_back(std::move(b));
    }
}

void TFrameAnalyse::drawTargets(QPainter &p, const TView &v)
{
    if (!DataMain || !DataMain->IsConnected() || !v.FirstDay.isValid())
        return;
    QVector<qint64> persons(fGeo.Noxx + 1, -1);
    for (int j = 1; j <= fGeo.Noxx; ++j)
        persons[j] = v.AnalyseOne ? v.PersonID : DataMain->PersIdTab.value(j, -1);
    p.setPen(QPen(Qt::red, 1));
    auto dayTargets = [&](const QDate &d, int column, int row) {
        const TDateTime day = static_cast<TDateTime>(DateToDayNumber(d));
        for (int j = 1; j <= fGeo.Noxx; ++j) {
            const qint64 c = DataMain->GetSoll(day, persons[j]);
            if (c <= 0)
                continue;
            const TCalendarGeometry::TTargetLine line = fGeo.AnalyseTargetLine(column, row, j, c);
            p.drawLine(line.Left, line.Y, line.Right, line.Y);
            p.drawLine(line.Left, line.Y + 1, line.Right, line.Y + 1);
            Soll[j] += c;
        }
    };
    if (fGeo.IsYear()) {
        const int year = v.FirstDay.year();
        for (int t = 0; t < 12; ++t) {
            const int days = QDate(year, t + 1, 1).daysInMonth();
            for (int r = 0; r < days; ++r)
                dayTargets(QDate(year, t + 1, r + 1), r, t);
        }
        return;
    }
    QDate d = v.StartDay;
    for (int k = 0; k <= fGeo.NoWeek; ++k)
        for (int c = 0; c <= fGeo.NoDay; ++c, d = d.addDays(1))
            if (v.Contains(d))
                dayTargets(d, c, k);
}

void TFrameAnalyse::setFigure(int row, int column, const QString &text)
{
    QTableWidgetItem *item = StringGrid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StringGrid->setItem(row, column, item);
    }
    item->setText(text);
}

void TFrameAnalyse::ActualizeTimeGrid()
{
    TProfilerScope profile(QStringLiteral("FrameAnalyse.ActualizeTimeGrid"));
    if (!DataMain || !DataMain->IsConnected() || !fMain)
        return;
    const bool industrie = DataMain->UseIndustrieMinutes;
    const qint64 lastDay = DateToDayNumber(fMain->Period().LastDay);
    const int count = static_cast<int>(fRowPersons.size());
    // The balance at the end of the shown period (its exclusive end is the reference day).
    QHash<qint64, TDataMain::TSaldo> saldos;
    if (fAnalyseOne) {
        if (count > 0)
            saldos.insert(fRowPersons[0], DataMain->GetSaldo(fRowPersons[0], lastDay));
    } else {
        saldos = DataMain->GetSaldos(lastDay);
    }
    for (int k = 1; k <= count; ++k)
        setFigure(k, 4, TDataMain::SaldoText(saldos.value(fRowPersons[k - 1]), industrie));

    qint64 totalIst = 0, totalSoll = 0;
    const int columns = std::min(fGeo.Noxx, count);
    for (int k = 1; k <= columns; ++k) {
        const qint64 ist = Ist.value(k), soll = Soll.value(k);
        if (ist <= 0 && soll <= 0) {
            for (int c = 1; c <= 3; ++c)
                setFigure(k, c, QString());
            continue;
        }
        setFigure(k, 1, Time100MinToStr(industrie, ist));
        setFigure(k, 2, Time100MinToStr(industrie, soll));
        setFigure(k, 3, Time100MinToStr(industrie, ist - soll));
        totalIst += ist;
        totalSoll += soll;
    }
    for (int k = columns + 1; k <= count; ++k)
        for (int c = 1; c <= 3; ++c)
            setFigure(k, c, QString());
    if (fAnalyseOne)
        return;
    const int total = count + 1;
    if (totalIst <= 0 && totalSoll <= 0) {
        for (int c = 1; c <= 4; ++c)
            setFigure(total, c, QString());
        return;
    }
    setFigure(total, 1, Time100MinToStr(industrie, totalIst));
    setFigure(total, 2, Time100MinToStr(industrie, totalSoll));
    setFigure(total, 3, Time100MinToStr(industrie, totalIst - totalSoll));
}

// ---- Painting and hover

bool TFrameAnalyse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != PaintBoxAnalyse)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        paintBox(static_cast<QPaintEvent *>(event));
        return true;
    case QEvent::Resize:
        DrawCalendar(true);
        break;
    case QEvent::Show:
        if (fCacheStale)
            rebuildCache();
        break;
    case QEvent::MouseMove:
        hover(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        leaveBox();
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        if (fHintOn)
            QToolTip::showText(help->globalPos(), fHint, PaintBoxAnalyse);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameAnalyse::paintBox(QPaintEvent *)
{
    if (fCacheStale || fCache.size() != PaintBoxAnalyse->size() * PaintBoxAnalyse->devicePixelRatioF())
        rebuildCache();
    QPainter p(PaintBoxAnalyse);
    p.drawImage(0, 0, fCache);
}

void TFrameAnalyse::setHint(const QString &text, bool on)
{
    fHint = text;
    fHintOn = on && !text.isEmpty();
    if (!fHintOn)
        QToolTip::hideText();
}

void TFrameAnalyse::CancelHint() { setHint(QString(), false); }

void TFrameAnalyse::hover(const QPoint &pos)
{
    int hit = -1;
    for (int i = static_cast<int>(fBrowser.size()) - 1; i >= 0; --i)
        if (fBrowser[static_cast<size_t>(i)].Area.contains(pos)) {
            hit = i;
            break;
        }
    if (hit == found)
        return;
    found = hit;
    if (hit < 0) {
        setHint(QString(), false);
        if (fMain)
            fMain->ShowStatusPanels(QString(), QString(), QString(), false);
        return;
    }
    const TAnalyseBrowser &b = fBrowser[static_cast<size_t>(hit)];
    const bool industrie = DataMain && DataMain->UseIndustrieMinutes;
    const QLocale locale;
    QString figures = ViewText::AnalyseHintIst + ShortDurationText(b.Summe, industrie) + ViewText::AnalyseHintSoll +
                      ShortDurationText(b.Soll, industrie) + ViewText::AnalyseHintDiff +
                      ShortDurationText(b.Summe - b.Soll, industrie);
    if (fGeo.IsYear())
        figures = locale.toString(b.ADate, QStringLiteral("dd.MMM")) + QLatin1Char(' ') + figures;
    if (fMain)
        fMain->ShowStatusPanels(locale.toString(b.ADate, QLocale::ShortFormat), b.Pers, figures, true);
    setHint(b.Pers + QLatin1Char(':') + ShortDurationText(b.Summe, industrie), true);
}

void TFrameAnalyse::leaveBox()
{
    if (found < 0)
        return;
    found = -1;
    setHint(QString(), false);
    if (fMain)
        fMain->ShowStatusPanels(QString(), QString(), QString(), false);
}
