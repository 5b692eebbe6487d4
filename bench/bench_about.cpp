// The about box's debug memo on the benchmark database: its refresh (six row counts and the
// installation's identity, every five seconds on the main thread while the debug mode is on)
// has to stay well under 50 ms so the box never stutters. The sqlite3 tool counting the same six
// tables is the reference.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"
#include "dialogs/InfoForm.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

const QString SixCounts = QStringLiteral(
    "SELECT (SELECT COUNT(*) FROM Pers), (SELECT COUNT(*) FROM Cost), (SELECT COUNT(*) FROM CostGrp), "
    "(SELECT COUNT(*) FROM Cat), (SELECT COUNT(*) FROM Journal), (SELECT COUNT(*) FROM Expense);");

void BM_AboutDebugMemoRefresh(benchmark::State &state)
{
    TDataMain dm;
    if (!dm.CheckDatabase(BenchDatabase::CachedDatabase()) || !dm.ConnectDB(false))
        throw std::runtime_error("cannot open the benchmark database");
    dm.DebugMode = true;
    TFormInfo box(&dm);
    qint64 journal = 0;
    for (auto _ : state) {
        box.FillDebugMemo();
        benchmark::DoNotOptimize(box.MemoDebug->document());
    }
    journal = dm.CountJournal();
    if (!box.MemoDebug->toPlainText().contains(QStringLiteral("Journal recs=%1").arg(journal)))
        state.SkipWithError("the memo does not show the journal's size");
    state.counters["journal_rows"] = static_cast<double>(journal);
    state.counters["expense_rows"] = static_cast<double>(dm.CountExpenses());
    dm.DisconnectDB();
}
BENCHMARK(BM_AboutDebugMemoRefresh)->Unit(benchmark::kMillisecond);

// The same six counts by the sqlite3 tool, its start and schema read not counted.
void BM_SixCountsSqliteTool(benchmark::State &state)
{
    const QString file = BenchDatabase::CachedDatabase();
    double seconds = 0;
    for (auto _ : state) {
        seconds = BenchDatabase::CliSecondsPerStatement(file, SixCounts, 10);
        state.SetIterationTime(seconds);
    }
    state.counters["ms_per_refresh"] = seconds * 1000;
}
BENCHMARK(BM_SixCountsSqliteTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchDatabase::CachedDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
