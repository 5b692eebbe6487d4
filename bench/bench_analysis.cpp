// Speed of the work-time analysis and the target-time planner on the benchmark database (100
// persons, ten years of entries), on a work copy where every person has a balance dated
// 31 December 2019 and the part-time weeks and seasonal rows of the target-sum benchmark:
// - the rebuild of the analysis of all persons (bars, target lines, the grid with balances) in
//   the year and the week view, against the sqlite3 tool running the period's bars statement and
//   the balances' actual sums as one statement grouped by person, same file, same run;
// - a repaint from the cached picture;
// - the planner's seasonal wizard over a year for all 20 week profiles and the normal week (about
//   7,700 days, each audited and handed to a command sink) and its year preview.
// Runs the real main window offscreen.
#include "bench/BenchMainWindow.h"
#include "bench/BenchPlans.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "views/AnalyseFrame.h"
#include "views/MainForm.h"
#include "views/TimePlanForm.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

void exec(TDataMain &dm, const QString &sql)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(sql))
        throw std::runtime_error(sql.toStdString());
}

// Takes every command at once, as the synchronisation does.
class CountingSink : public ISyncCommandSink {
public:
    void SendCommand(const TSyncCommandData &) override { ++commands; }
    qint64 commands = 0;
};

// Every person a balance at the end of 2019, the shared plans, holidays free of target time
// and both plans in use.
TBenchMainWindow &shared()
{
    static TBenchMainWindow s = [] {
        TBenchMainWindow r;
        r.Open(QStringLiteral("analysis"), piAnalyse, [](TDataMain &dm) {
            exec(dm, QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 0").arg(Day(2019, 12, 31)));
            BenchPlans::Prepare(dm);
            exec(dm, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Options.InhibtFreeDayPlaner', '-1'), "
                                    "('Options.UseSaisonPlaner', '-1'), ('Options.UsePartTimePlaner', '-1')"));
        });
        return r;
    }();
    return s;
}

CountingSink &sink()
{
    static CountingSink s;
    return s;
}

void showPeriod(TViewMode mode, const QDate &day) { shared().ShowPeriod(mode, day); }

// The statements the program runs, with the period written in, for the sqlite3 tool.
QString barsSql(qint64 first, qint64 last)
{
    return TFrameAnalyse::BarsSql(false)
               .replace(QStringLiteral(":first"), QString::number(first))
               .replace(QStringLiteral(":last"), QString::number(last)) +
           QLatin1Char(';');
}

QString balanceSql(qint64 last)
{
    return TDataMain::BalanceSumsSql().replace(QStringLiteral(":ref"), QString::number(last)) + QLatin1Char(';');
}

// The rebuild of the analysis of all persons; the ratio to the sqlite3 tool running the bars and
// the balance statements.
void analysisRebuild(benchmark::State &state, TViewMode mode, int cliRuns)
{
    showPeriod(mode, QDate(2024, 6, 3));
    TFrameAnalyse &frame = *shared().form->FrameAnalyse();
    QElapsedTimer clock;
    double ours = 0;
    for (auto _ : state) {
        clock.start();
        frame.DrawCalendar(true);
        const double s = clock.nsecsElapsed() / 1e9;
        ours += s;
        state.SetIterationTime(s);
    }
    const qint64 first = DateToDayNumber(shared().form->Period().FirstDay);
    const qint64 last = DateToDayNumber(shared().form->Period().LastDay);
    const double bars = BenchDatabase::CliSecondsPerStatement(shared().file, barsSql(first, last), cliRuns);
    const double balances = BenchDatabase::CliSecondsPerStatement(shared().file, balanceSql(last), cliRuns);
    const double mean = ours / static_cast<double>(state.iterations());
    state.counters["bars_drawn"] = static_cast<double>(frame.Browser().size());
    state.counters["sqlite3_bars_ms"] = bars * 1000;
    state.counters["sqlite3_balances_ms"] = balances * 1000;
    state.counters["ratio_to_cli"] = bars + balances > 0 ? mean / (bars + balances) : 0;
    if (const char *picture = std::getenv("HORALOG_BENCH_PICTURE"))
        shared().form->grab().save(QString::fromLocal8Bit(picture) + QString::number(static_cast<int>(mode)) +
                                   QStringLiteral(".png"));
}

void BM_AnalysisYearAllPersons(benchmark::State &state) { analysisRebuild(state, _Year, 3); }
BENCHMARK(BM_AnalysisYearAllPersons)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnalysisWeekAllPersons(benchmark::State &state) { analysisRebuild(state, _Week, 20); }
BENCHMARK(BM_AnalysisWeekAllPersons)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The year of all persons built once, then repainted: only the cached picture is copied.
void BM_AnalysisRepaintFromCache(benchmark::State &state)
{
    showPeriod(_Year, QDate(2024, 6, 3));
    TFrameAnalyse &frame = *shared().form->FrameAnalyse();
    frame.DrawCalendar(true);
    const int builds = frame.CacheBuilds();
    for (auto _ : state)
        frame.PaintBoxAnalyse->repaint();
    // Must stay 0: a repaint never queries the database.
    state.counters["rebuilds_during_repaints"] = frame.CacheBuilds() - builds;
}
BENCHMARK(BM_AnalysisRepaintFromCache)->Unit(benchmark::kMillisecond);

// The seasonal wizard for "Alle Pensen" over 2026 with weekday targets: the normal week and 20
// week profiles, 365 days each, every day audited and handed to the sink, and the main window's
// one refresh at the end. The main window shows the page it starts with (the calendar's week);
// the analysis' year of all persons would add its own rebuild (BM_AnalysisYearAllPersons). The
// year's rows are removed again between the runs, outside the timing.
void BM_SeasonalWizardYearAllProfiles(benchmark::State &state)
{
    shared().form->ShowPage(piCalendar);
    showPeriod(_Week, QDate(2026, 3, 2));
    TDataMain &dm = *shared().dm;
    CountingSink &sink = ::sink();
    dm.SetSyncCommandSink(&sink);
    TFormTimePlan planner(shared().form.get());
    planner.ShowMessage = [&state](TMessageType, const QString &text) { state.SkipWithError(text.toStdString().c_str()); };
    planner.PrepareShow();
    planner.show();
    QApplication::processEvents();
    qint64 days = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exec(dm, QStringLiteral("DELETE FROM STime WHERE ActDate >= %1 AND ActDate < %2").arg(Day(2026, 1, 1)).arg(Day(2027, 1, 1)));
        planner.StartSeasonWizard();
        planner.ListSeasonTarget->setCurrentRow(0);
        planner.EditFrom->setText(QStringLiteral("01.01.2026"));
        planner.EditTo->setText(QStringLiteral("31.12.2026"));
        planner.RadioSeasonWeek->click();
        const qint64 before = sink.commands;
        state.ResumeTiming();
        planner.SeasonOk();
        state.PauseTiming();
        days = sink.commands - before;
        state.ResumeTiming();
    }
    dm.SetSyncCommandSink(nullptr);
    shared().form->ShowPage(piAnalyse);
    state.counters["days_written"] = static_cast<double>(days);
}
BENCHMARK(BM_SeasonalWizardYearAllProfiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The planner's year preview of the normal week (holidays free, seasonal plan in use).
void BM_PlannerYearPreview(benchmark::State &state)
{
    TFormTimePlan planner(shared().form.get());
    planner.PrepareShow();
    planner.show();
    planner.TogglePreview();
    planner.SpinYear->setValue(2024);
    for (auto _ : state)
        planner.YearPreview();
}
BENCHMARK(BM_PlannerYearPreview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared().Close();
    return 0;
}
