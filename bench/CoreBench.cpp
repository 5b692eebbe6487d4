// Speed of the data module on the benchmark database: opening it at start and the audit-trail
// purge at shut-down.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

int auditRows(TDataMain &dm)
{
    QSqlQuery q(dm.Database());
    q.exec(QStringLiteral("SELECT count(*) FROM AuditTrail"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Check and open of the database as the start does it (ConnectDB with the check).
void BM_ConnectDB(benchmark::State &state)
{
    const QString file = BenchDatabase::CachedDatabase();
    TDataMain dm;
    if (!dm.CheckDatabase(file)) {
        state.SkipWithError(dm.LastCheckText().toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        if (!dm.ConnectDB(true))
            state.SkipWithError("ConnectDB failed");
    }
    dm.DisconnectDB();
}
BENCHMARK(BM_ConnectDB)->Unit(benchmark::kMillisecond);

// The shut-down purge on a database that was never purged: a million rows over two years.
void BM_PurgeAuditTrail(benchmark::State &state)
{
    int before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = BenchDatabase::WorkCopy(QStringLiteral("core"));
        auto dm = std::make_unique<TDataMain>();
        dm->CheckDatabase(file);
        before = auditRows(*dm);
        state.ResumeTiming();
        dm->PurgeAuditTrail(30, 366);
        state.PauseTiming();
        after = auditRows(*dm);
        dm->DisconnectDB(); // nothing more written at its end
        dm.reset();
        state.ResumeTiming();
    }
    state.counters["rows_before"] = before;
    state.counters["rows_deleted"] = before - after;
}
BENCHMARK(BM_PurgeAuditTrail)->Unit(benchmark::kMillisecond)->Iterations(5);

// The everyday purge: the database was purged at the previous day's end.
void BM_PurgeAuditTrailDaily(benchmark::State &state)
{
    int before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = BenchDatabase::WorkCopy(QStringLiteral("core"));
        auto dm = std::make_unique<TDataMain>();
        dm->CheckDatabase(file);
        const TDateTime now = NowDateTime();
        dm->Now = [now] { return now - 1; };
        dm->PurgeAuditTrail(30, 366);
        dm->Now = [now] { return now; };
        before = auditRows(*dm);
        state.ResumeTiming();
        dm->PurgeAuditTrail(30, 366);
        state.PauseTiming();
        after = auditRows(*dm);
        dm->DisconnectDB();
        dm.reset();
        state.ResumeTiming();
    }
    state.counters["rows_before"] = before;
    state.counters["rows_deleted"] = before - after;
}
BENCHMARK(BM_PurgeAuditTrailDaily)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TBenchGeneration generated;
    BenchDatabase::CachedDatabase(&generated);
    benchmark::Initialize(&argc, argv);
    if (generated.Rows > 0) {
        benchmark::AddCustomContext("generated_rows", std::to_string(generated.Rows));
        benchmark::AddCustomContext("generator_rows_per_s", std::to_string(static_cast<long long>(generated.RowsPerSecond())));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
