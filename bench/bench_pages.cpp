// Speed of the main window's pages on the benchmark database (100 persons, 1,000 cost units, ten
// years of journal, a million audit rows): the journal grid over ten years (first screen in date
// order; sorted by cost unit the first screen and the last row, against the sqlite3 tool running
// the same statement with LIMIT 100; "Alles markieren" with its total against the tool's count and
// sum), the audit grid of one year and a page change, the cost and person figures against the
// tool's grouped sums, the cost tree's reload, a pie of 100 slices, and the delete of a category
// with "All". The tool runs on the same file in the same run; peak memory growth is reported.
#include "bench/BenchMainWindow.h"
#include "bench/BenchMemory.h"
#include "data/MainData.h"
#include "dialogs/EditWorkForm.h"
#include "views/CostPage.h"
#include "views/DBGrid.h"
#include "views/ListPages.h"
#include "views/MainForm.h"
#include "views/PageFigures.h"
#include "views/PersPage.h"
#include "views/PieChart.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

const qint64 TenYearsFirst = Day(2015, 1, 1);
const qint64 TenYearsNext = Day(2025, 1, 1);

// The main window's period is at most a year: the journal benchmarks give the data module ten
// years through this stand-in and hand it back to the window afterwards.
class PeriodForm : public IMainFormRefresh {
public:
    void JournalUpdated(qint64) override {}
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override {}
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return false; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState) override {}
    qint64 PersonID() const override { return 1; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return static_cast<TDateTime>(first); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(last); }
    qint64 first = 0, last = 0;
};

struct Shared {
    TBenchMainWindow window;
    PeriodForm period;
};

// The real main window on a work copy, showing the journal page.
Shared &shared()
{
    static Shared s = [] {
        Shared r;
        r.window.Open(QStringLiteral("pages"), piJournal);
        // The program fills the tree once it has connected; the window here came afterwards.
        r.window.form->ReloadCostTree();
        return r;
    }();
    return s;
}

TDataMain &dm() { return *shared().window.dm; }
TFormMain &mainForm() { return *shared().window.form; }

// The window's own period again, on the page.
TFormMain &windowOn(TMainPage page, TViewMode mode, const QDate &day)
{
    Shared &s = shared();
    s.window.dm->SetMainForm(s.window.form.get());
    s.window.ShowPeriod(mode, day);
    s.window.form->ShowPage(page);
    QApplication::processEvents();
    return *s.window.form;
}

// The journal statement with its values written in, for the sqlite3 tool.
QString cliJournal(const QString &suffix)
{
    TJournalQuery &q = dm().JournalQuery();
    QString text = q.SelectText();
    text.replace(QStringLiteral(":FDate"), QString::number(q.FDate()));
    text.replace(QStringLiteral(":EDate"), QString::number(q.EDate()));
    return text + suffix + QLatin1Char(';');
}

// What a grid of 40 rows shows from First on: every column's display text.
void readScreen(const QAbstractItemModel &model, int first)
{
    for (int r = first; r < std::min(first + 40, model.rowCount()); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.data(model.index(r, c)));
}

// The journal of all persons over ten years in the order, on the window's journal grid.
void openJournal(TOrderTyp typ)
{
    Shared &s = shared();
    s.window.form->ShowPage(piJournal);
    s.period.first = TenYearsFirst;
    s.period.last = TenYearsNext;
    dm().SetMainForm(&s.period);
    dm().SetJournalFilter(true);
    dm().JournalQuery().SetOrder(true, typ);
    dm().JournalQuery().SetRange(TenYearsFirst, TenYearsNext);
}

void report(benchmark::State &state, double ours, double cli)
{
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["ratio_to_cli"] = cli > 0 ? ours / cli : 0;
}

// Ten years in date order: the first screen of the grid.
void BM_JournalFirstScreenDateOrder(benchmark::State &state)
{
    openJournal(otDate);
    const qint64 base = BenchMemory::StartPeak();
    for (auto _ : state) {
        dm().JournalQuery().Open(dm().Database());
        readScreen(*dm().JournalModel(), 0);
    }
    state.counters["peak_growth_mb"] = BenchMemory::PeakMb(base);
    state.counters["rows"] = dm().JournalModel()->WaitForRowCount() ? dm().JournalModel()->rowCount() : -1;
}
BENCHMARK(BM_JournalFirstScreenDateOrder)->Unit(benchmark::kMillisecond);

// Ten years sorted by cost unit (a full sort): the first screen; with last_row the jump to the
// last row once the grid knows its rows.
void BM_JournalCostOrder(benchmark::State &state)
{
    openJournal(otCost);
    const bool last = state.range(0) == 1;
    TJournalModel &model = *dm().JournalModel();
    const qint64 base = BenchMemory::StartPeak();
    QElapsedTimer clock;
    double ours = 0;
    for (auto _ : state) {
        if (last) {
            dm().JournalQuery().Open(dm().Database());
            model.WaitForRowCount();
            clock.start();
            readScreen(model, model.rowCount() - 40);
        } else {
            clock.start();
            dm().JournalQuery().Open(dm().Database());
            readScreen(model, 0);
        }
        const double t = clock.nsecsElapsed() / 1e9;
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["peak_growth_mb"] = BenchMemory::PeakMb(base);
    const double cli = BenchDatabase::CliSecondsPerStatement(shared().window.file, cliJournal(QStringLiteral(" LIMIT 100")), 1,
                                                             nullptr, 2);
    report(state, ours / static_cast<double>(state.iterations()), cli);
}
BENCHMARK(BM_JournalCostOrder)->Arg(0)->Arg(1)->ArgNames({"last_row"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Alles markieren" on the journal page over ten years with its total, against the tool's count
// and sum over the same rows; same_result tells whether the totals agree.
void BM_JournalSelectAllTotal(benchmark::State &state)
{
    openJournal(otDate);
    dm().JournalQuery().Open(dm().Database());
    TPeriodListPage &page = *mainForm().JournalPage();
    const qint64 base = BenchMemory::StartPeak();
    QElapsedTimer clock;
    double ours = 0;
    for (auto _ : state) {
        page.ClearSelection();
        clock.start();
        page.SelectAll();
        const double t = clock.nsecsElapsed() / 1e9;
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["peak_growth_mb"] = BenchMemory::PeakMb(base);
    QString out;
    const double cli = BenchDatabase::CliSecondsPerStatement(
        shared().window.file,
        QStringLiteral("SELECT count(*), sum(Time100Min) FROM Journal WHERE ActDate >= %1 AND ActDate < %2;")
            .arg(TenYearsFirst)
            .arg(TenYearsNext),
        2, &out, 2);
    report(state, ours / static_cast<double>(state.iterations()), cli);
    state.counters["rows"] = static_cast<double>(page.SelectedCount());
    state.counters["same_result"] =
        out.trimmed() == QString::number(page.SelectedCount()) + QLatin1Char('|') + QString::number(page.SelectedSum());
    page.ClearSelection();
}
BENCHMARK(BM_JournalSelectAllTotal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The year with the most audit rows (the generation's own year, about half of them).
int auditYear()
{
    QSqlQuery q(dm().Database());
    q.exec(QStringLiteral("SELECT CAST(max(TimeStamp) AS INTEGER) FROM AuditTrail"));
    q.next();
    return DayNumberToDate(q.value(0).toLongLong()).year();
}

// The audit page opened on that year: the first screen of its grid, against the tool's first
// 100 rows of the same statement.
void BM_AuditFirstScreen(benchmark::State &state)
{
    const int year = auditYear();
    TFormMain &form = windowOn(piJournal, _Year, QDate(year, 6, 1));
    form.PageControl()->setTabVisible(piAuditTrail, true);
    TChunkedQueryModel &model = *dm().AuditTrailModel();
    const qint64 base = BenchMemory::StartPeak();
    QElapsedTimer clock;
    double ours = 0;
    for (auto _ : state) {
        form.ShowPage(piJournal);
        clock.start();
        form.ShowPage(piAuditTrail);
        readScreen(model, 0);
        const double t = clock.nsecsElapsed() / 1e9;
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["peak_growth_mb"] = BenchMemory::PeakMb(base);
    model.WaitForRowCount();
    state.counters["rows"] = model.rowCount();
    QString text = model.SelectText() + QStringLiteral(" LIMIT 100;");
    for (const auto &bind : model.Statement().Binds)
        text.replace(bind.first, bind.second.toString());
    report(state, ours / static_cast<double>(state.iterations()), BenchDatabase::CliSecondsPerStatement(shared().window.file, text, 2, nullptr, 2));
    form.ShowPage(piJournal);
    form.PageControl()->setTabVisible(piAuditTrail, false);
}
BENCHMARK(BM_AuditFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A change between two pages with the audit view off: the statistic is not counted again.
void BM_PageChangeAuditViewOff(benchmark::State &state)
{
    TFormMain &form = windowOn(piUser, _Week, QDate(2024, 6, 3));
    bool user = true;
    for (auto _ : state) {
        if (!form.ShowPage(user ? piJournal : piUser))
            throw std::runtime_error("page not shown");
        user = !user;
    }
}
BENCHMARK(BM_PageChangeAuditViewOff)->Unit(benchmark::kMillisecond);

// The cost figures of the root folder (all 1,000 units), the grouped statement ActualiseCostPos
// runs, over ten years or 2024, against the tool's per-person sums over the same period;
// same_total tells whether the totals agree.
void BM_CostFiguresRoot(benchmark::State &state)
{
    const bool tenYears = state.range(0) == 1;
    const qint64 first = tenYears ? TenYearsFirst : Day(2024, 1, 1);
    const qint64 last = tenYears ? TenYearsNext : Day(2025, 1, 1);
    QElapsedTimer clock;
    double ours = 0;
    qint64 total = 0;
    for (auto _ : state) {
        clock.start();
        const TPageFigures f = CostPosFigures(dm(), 0, true, first, last);
        const double t = clock.nsecsElapsed() / 1e9;
        total = f.Total;
        ours += t;
        state.SetIterationTime(t);
    }
    QString out;
    const double cli = BenchDatabase::CliSecondsPerStatement(
        shared().window.file,
        QStringLiteral("SELECT PersId, SUM(Time100Min) FROM Journal WHERE ActDate >= %1 AND ActDate < %2 GROUP BY PersId;")
            .arg(first)
            .arg(last),
        tenYears ? 1 : 5, &out, 2);
    qint64 cliTotal = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        cliTotal += line.section(QLatin1Char('|'), 1, 1).toLongLong();
    report(state, ours / static_cast<double>(state.iterations()), cli);
    state.counters["same_total"] = cliTotal == total ? 1 : 0;
}
BENCHMARK(BM_CostFiguresRoot)->Arg(0)->Arg(1)->ArgNames({"ten_years"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole recomputation as the window runs it over 2024 (figures, grid, pie, budget panel):
// the cost page on the root folder, the person page on its first person.
void BM_ActualisePages2024(benchmark::State &state)
{
    const bool persons = state.range(0) == 1;
    TFormMain &form = windowOn(persons ? piPers : piCostPos, _Year, QDate(2024, 1, 1));
    if (!persons)
        form.CostPage()->SelectNode(form.CostTree()->index(0, 0));
    for (auto _ : state) {
        if (persons)
            form.ActualisePersPos();
        else
            form.ActualiseCostPos();
    }
    if (const char *picture = std::getenv("HORALOG_BENCH_PICTURE"))
        form.grab().save(QString::fromLocal8Bit(picture) + (persons ? QStringLiteral("pers.png") : QStringLiteral("cost.png")));
}
BENCHMARK(BM_ActualisePages2024)->Arg(0)->Arg(1)->ArgNames({"person_page"})->Unit(benchmark::kMillisecond);

// The cost tree filled again with the page shown.
void BM_ReloadCostTree(benchmark::State &state)
{
    TFormMain &form = windowOn(piCostPos, _Year, QDate(2024, 1, 1));
    for (auto _ : state)
        form.ReloadCostTree();
    state.counters["nodes"] = static_cast<double>(dm().CountCost() + dm().CountCostGroup() + 1);
}
BENCHMARK(BM_ReloadCostTree)->Unit(benchmark::kMillisecond);

// A pie of 100 persons' slices painted at the page's size: again as it stands (new_layout 0),
// or after each change of the highlighted slice, which lays the pie out and draws it anew.
void BM_PieRepaint100Slices(benchmark::State &state)
{
    const bool changed = state.range(0) == 1;
    TPieChart chart;
    chart.resize(640, 420);
    QVector<double> values;
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        values << 1000 + (i * 37) % 900;
        names << QStringLiteral("Person Nummer %1").arg(i);
    }
    chart.SetSlices(values, names);
    chart.SetHighlight(7);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    int highlight = 7;
    for (auto _ : state) {
        if (changed) {
            highlight = highlight == 7 ? 8 : 7;
            chart.SetHighlight(highlight);
        }
        QPainter p(&image);
        chart.render(&p);
    }
    chart.SetHighlight(7);
    {
        QPainter p(&image);
        chart.render(&p);
    }
    if (const char *picture = std::getenv("HORALOG_BENCH_PICTURE"))
        image.save(QString::fromLocal8Bit(picture) + QStringLiteral("pie.png"));
}
BENCHMARK(BM_PieRepaint100Slices)->Arg(0)->Arg(1)->ArgNames({"new_layout"})->Unit(benchmark::kMillisecond);

// Deleting the category with the most entries on a fresh work copy, answering "All" at the first
// question; entries_left must be 0.
void BM_DeleteCategoryAll(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = BenchDatabase::WorkCopy(QStringLiteral("category"));
        auto data = std::make_unique<TDataMain>();
        if (!data->CheckDatabase(file) || !data->ConnectDB(false))
            throw std::runtime_error("cannot open the work copy");
        data->CurrentUserName = QStringLiteral("bench");
        QSqlQuery q(data->Database());
        // Entries without a category (CatId -1) are the most; they have no category to delete.
        q.exec(QStringLiteral("SELECT j.CatId, count(*) FROM Journal j JOIN Cat c ON c.CatId = j.CatId "
                              "GROUP BY j.CatId ORDER BY count(*) DESC LIMIT 1"));
        q.next();
        const qint64 cat = q.value(0).toLongLong();
        state.counters["entries"] = q.value(1).toDouble();
        TFormEditWork form(data.get());
        form.AskCascade = [](const QString &) { return caAll; };
        form.MainWindow.NewEntryEnabled = [] { return true; };
        // A message box would wait for a click that never comes.
        form.ShowMessage = [](TMessageType, const QString &Text) { throw std::runtime_error(Text.toStdString()); };
        form.PrepareMutate(data->GetWorkName(cat, false), data->GetWorkName(cat, true), cat);
        const qint64 base = BenchMemory::StartPeak();
        state.ResumeTiming();
        form.ButtonDelClick();
        state.PauseTiming();
        state.counters["peak_growth_mb"] = BenchMemory::PeakMb(base);
        QSqlQuery left(data->Database());
        left.exec(QStringLiteral("SELECT count(*) FROM Journal WHERE CatId = %1").arg(cat));
        left.next();
        state.counters["entries_left"] = left.value(0).toDouble();
        data->DisconnectDB();
        data.reset();
        QFile::remove(file);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteCategoryAll)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    benchmark::Initialize(&argc, argv);
    shared();
    benchmark::RunSpecifiedBenchmarks();
    shared().window.Close();
    return 0;
}
