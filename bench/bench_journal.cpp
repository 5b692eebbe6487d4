// Speed of the journal store and the time sums on the benchmark database (100 persons, ten
// years of entries, a million journal rows): the year view of all persons, the actual time of
// one person over ten years against the same SUM in the sqlite3 tool, the target sums of all
// persons over ten years, and a burst of 10,000 received entries with its delayed refresh.
#include "bench/BenchDatabase.h"
#include "bench/BenchPlans.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

// The journal of the benchmark database: 1 January 2015 to 31 December 2024.
const qint64 JournalFirst = Day(2015, 1, 1);
const qint64 JournalNext = Day(2025, 1, 1);

void exec(TDataMain &dm, const QString &sql)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(sql))
        throw std::runtime_error(sql.toStdString());
}

// The main window as far as the journal needs it: a period and a person.
class PeriodForm : public IMainFormRefresh {
public:
    PeriodForm(qint64 first, qint64 last) : fFirst(first), fLast(last) {}
    void JournalUpdated(qint64) override { ++journalUpdates; }
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override {}
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return false; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState) override {}
    qint64 PersonID() const override { return 7; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return static_cast<TDateTime>(fFirst); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(fLast); }
    int journalUpdates = 0;

private:
    qint64 fFirst, fLast;
};

// One data module on a work copy for all benchmarks of this program; the first connect
// creates the journal's person index, as the program's first start on such a database does.
struct Shared {
    QString file;
    std::unique_ptr<TDataMain> dm;
    double connectSeconds = 0;
};

Shared &shared()
{
    static Shared s = [] {
        Shared r;
        r.file = BenchDatabase::WorkCopy(QStringLiteral("journal"));
        r.dm = std::make_unique<TDataMain>();
        QElapsedTimer clock;
        clock.start();
        if (!r.dm->CheckDatabase(r.file) || !r.dm->ConnectDB(false))
            throw std::runtime_error("cannot open the benchmark database");
        r.connectSeconds = clock.nsecsElapsed() / 1e9;
        r.dm->CurrentUserName = QStringLiteral("bench");
        return r;
    }();
    return s;
}

// The year 2024 for all persons: about 104,000 entries in the period.
void BM_SetDateRangeYearAllPersons(benchmark::State &state)
{
    TDataMain &dm = *shared().dm;
    PeriodForm form(Day(2024, 1, 1), Day(2025, 1, 1));
    dm.SetMainForm(&form);
    dm.SetJournalFilter(true);
    for (auto _ : state) {
        dm.SetDateRange();
        benchmark::DoNotOptimize(dm.JournalQuery().Field(TJournalModel::colPersName));
    }
    QSqlQuery q(dm.Database());
    q.exec(QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= %1 AND ActDate < %2")
               .arg(Day(2024, 1, 1)).arg(Day(2025, 1, 1)));
    q.next();
    state.counters["entries_in_period"] = q.value(0).toDouble();
    state.counters["rows_fetched"] = dm.JournalModel()->rowCount();
    dm.SetMainForm(nullptr);
}
BENCHMARK(BM_SetDateRangeYearAllPersons)->Unit(benchmark::kMillisecond);

// The statement GetIstSum runs, with its values written in, for the sqlite3 tool.
QString istSumSql(qint64 pers)
{
    return QStringLiteral("SELECT Sum( Time100Min ) FROM Journal JOIN Cost ON (Journal.CostId = Cost.CostId) "
                          "WHERE (Journal.PersId = %1) AND (ActDate >= %2) AND (ActDate < %3) AND "
                          "((Cost.Attrib IS NULL) OR (Cost.Attrib IN (0, 2)) OR (Cost.Attrib = ''));")
        .arg(pers).arg(JournalFirst).arg(JournalNext);
}

// Actual time of one person over the ten years, and the same SUM in the sqlite3 tool on the
// same file in the same run.
void BM_GetIstSumTenYears(benchmark::State &state)
{
    TDataMain &dm = *shared().dm;
    const qint64 pers = 7;
    qint64 sum = 0;
    QElapsedTimer clock;
    double ours = 0;
    for (auto _ : state) {
        clock.start();
        sum = dm.GetIstSum(pers, JournalFirst, JournalNext);
        const double s = clock.nsecsElapsed() / 1e9;
        ours += s;
        state.SetIterationTime(s);
    }
    QString cliResult;
    const double cli = BenchDatabase::CliSecondsPerStatement(shared().file, istSumSql(pers), 200, &cliResult);
    cliResult = cliResult.section(QLatin1Char('\n'), 0, 0);
    const double mean = ours / static_cast<double>(state.iterations());
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["ratio_to_cli"] = cli > 0 ? mean / cli : 0;
    state.counters["same_result"] = cliResult.trimmed() == QString::number(sum) ? 1 : 0;
}
BENCHMARK(BM_GetIstSumTenYears)->UseManualTime()->Unit(benchmark::kMillisecond);

// Target sums of all 100 persons over the ten years, with holidays kept free of target time, the
// seasonal plan in use, 20 persons on part time and seasonal rows on 200 days.
void BM_GetSollSumAllPersonsTenYears(benchmark::State &state)
{
    TDataMain &dm = *shared().dm;
    BenchPlans::Prepare(dm);
    dm.InhibtFDPlan = true;
    dm.SollSPlaner = true;
    qint64 total = 0;
    for (auto _ : state) {
        total = 0;
        for (qint64 p = 1; p <= 100; ++p)
            total += dm.GetSollSum(p, JournalFirst, JournalNext);
        benchmark::DoNotOptimize(total);
    }
    state.counters["target_hours"] = static_cast<double>(total) / 10000.0;
    dm.InhibtFDPlan = false;
    dm.SollSPlaner = false;
}
BENCHMARK(BM_GetSollSumAllPersonsTenYears)->Unit(benchmark::kMillisecond);

// One daily target, as the analysis asks for it per person and day (the plans read once).
void BM_GetSoll(benchmark::State &state)
{
    TDataMain &dm = *shared().dm;
    BenchPlans::Prepare(dm);
    dm.InhibtFDPlan = true;
    dm.SollSPlaner = true;
    qint64 day = Day(2024, 1, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm.GetSoll(static_cast<TDateTime>(day), 1 + day % 100));
        day = Day(2024, 1, 1) + (day + 1) % 366;
    }
    dm.InhibtFDPlan = false;
    dm.SollSPlaner = false;
}
BENCHMARK(BM_GetSoll)->Unit(benchmark::kMicrosecond);

// 10,000 received entries (100 persons, 25 days of January 2025, four a day) while more wait
// (uaGUIDelayed), then the one delayed refresh with the month shown.
void BM_Receive10000Entries(benchmark::State &state)
{
    TDataMain &dm = *shared().dm;
    PeriodForm form(Day(2025, 1, 1), Day(2025, 2, 1));
    dm.SetMainForm(&form);
    dm.SetDateRange();
    std::vector<QString> persons(101), costs(1001);
    {
        QSqlQuery q(dm.Database());
        q.exec(QStringLiteral("SELECT PersID, SyncID FROM Pers"));
        while (q.next())
            if (q.value(0).toInt() <= 100)
                persons[q.value(0).toInt()] = q.value(1).toString();
        q.exec(QStringLiteral("SELECT CostId, SyncID FROM Cost WHERE CostId <= 1000"));
        while (q.next())
            costs[q.value(0).toInt()] = q.value(1).toString();
    }
    const double starts[] = {0.3125, 0.4166666666666667, 0.5416666666666666, 0.6354166666666666};
    const double ends[] = {0.40625, 0.5, 0.625, 0.7291666666666666};
    int refused = 0;
    for (auto _ : state) {
        for (int d = 0; d < 25; ++d)
            for (int p = 1; p <= 100; ++p)
                for (int e = 0; e < 4; ++e)
                    if (!dm.InsertInJournal(persons[p], costs[1 + (p * 7 + d * 4 + e) % 1000],
                                            static_cast<TDateTime>(Day(2025, 1, 2) + d), starts[e], ends[e],
                                            QStringLiteral("Empfangen"), QStringLiteral("doc"), QString(),
                                            uaGUIDelayed))
                        ++refused;
        dm.TimerDelayedGUIUpdateTimer();
        state.PauseTiming();
        exec(dm, QStringLiteral("DELETE FROM Journal WHERE ActDate >= %1").arg(Day(2025, 1, 1)));
        state.ResumeTiming();
    }
    if (refused)
        state.SkipWithError("received entries were refused");
    state.counters["entries"] = 10000;
    state.counters["journal_updates_per_burst"] = static_cast<double>(form.journalUpdates) / state.iterations();
    dm.SetMainForm(nullptr);
}
BENCHMARK(BM_Receive10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "First connect of the work copy (creates the journal's person index): %.2f s\n",
                 shared().connectSeconds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared().dm->DisconnectDB(); // the shut-down's purge of the audit trail is not measured here
    shared().dm.reset();
    QFile::remove(shared().file);
    return 0;
}
