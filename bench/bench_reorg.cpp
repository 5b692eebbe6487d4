// The copy of a reorganisation on a work copy of the benchmark database (a million journal entries,
// a million audit rows), once without removals and once removing the entries before 1 January 2020,
// ten persons and a hundred cost units; each against `VACUUM INTO` of the same file by the sqlite3
// tool in the same run. The new file's tables are made first, as the service makes them.
#include "base/DateTimeBase.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchMemory.h"
#include "schema/Servicedb.h"
#include "service/ReorgCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>

namespace {

// The static keeps the path from the first call, so the runs with and without removals and the
// sqlite3 tool all read one source file.
const QString &source()
{
    static const QString file = BenchDatabase::WorkCopy(QStringLiteral("reorg"));
    return file;
}

QString target() { return QDir(BenchDatabase::DataFolder()).filePath(QStringLiteral("work-reorg-new.sdb")); }

// Takes SQLite's rollback journal along with the file, since a journal left beside a new database
// of the same name could be played back into it. A missing file does no harm, so this can run
// before the first copy.
void removeFile(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

void createTables(const QString &file)
{
    const QString name = QStringLiteral("benchreorgtables");
    {
        // The handle lives in an inner block because it must be gone before removeDatabase, which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // As the service makes them: all tables in one transaction.
        if (!db.open() || !db.transaction() || !CreateTables(db, nullptr, nullptr) || !db.commit())
            throw std::runtime_error("cannot create the new tables");
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs after the copy, on a connection of its own, and still counts towards the measured time.
void initControl(const QString &file)
{
    const QString name = QStringLiteral("benchreorgcontrol");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            throw std::runtime_error("cannot open the new file");
        InitControl(db, nullptr);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Wall time of one whole tool process, its start and exit included; -1 waits without a time limit.
double runSeconds(const QStringList &args)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("sqlite3"), args);
    p.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

// The best of three runs of the tool's VACUUM INTO, less the tool's start on the same file.
double vacuumIntoSeconds()
{
    const QString into = QDir(BenchDatabase::DataFolder()).filePath(QStringLiteral("work-reorg-vacuum.sdb"));
    double best = 1e9, start = 1e9;
    for (int round = 0; round < 3; ++round) {
        // VACUUM INTO refuses a target that already has content, so the file of the round before
        // has to go first.
        removeFile(into);
        best = std::min(best, runSeconds({source(), QStringLiteral("VACUUM INTO '%1'").arg(into)}));
        start = std::min(start, runSeconds({source(), QStringLiteral("SELECT count(*) FROM Control")}));
    }
    removeFile(into);
    // Noise can make the start time the longer of the two; the floor of 0 then leads the caller to
    // report a ratio of 0.
    return std::max(0.0, best - start);
}

// Gives -1 when the file cannot be opened or the query fails. The table name is written into the
// text because SQL cannot bind names.
qint64 count(const QString &file, const QString &table)
{
    const QString name = QStringLiteral("benchreorgcount");
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) && q.next())
                n = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

void BM_Reorganisation(benchmark::State &state)
{
    const bool removals = state.range(0) != 0;
    TReorgOptions options;
    if (removals) {
        options.DelDate = true;
        options.FromDay = DateToDayNumber(QDate(2020, 1, 1));
        // Persons 7, 14 and so on up to 70; the cost units below are 9, 18 and so on up to 900.
        for (qint64 p = 1; p <= 10; ++p)
            options.DelPers << p * 7;
        for (qint64 c = 1; c <= 100; ++c)
            options.DelCost << c * 9;
    }
    const QString src = source();
    const QString dest = target();
    double ours = 0, peakMb = 0;
    qint64 lines = 0;
    for (auto _ : state) {
        // Deleted before the clock starts, so that clearing the previous result is not measured.
        removeFile(dest);
        const qint64 base = BenchMemory::StartPeak();
        QElapsedTimer clock;
        clock.start();
        createTables(dest);
        TReorgCopy copy;
        copy.Log = [&](const QString &) { ++lines; };
        if (!copy.Run(src, dest, options))
            throw std::runtime_error("the copy failed");
        initControl(dest);
        const double s = clock.nsecsElapsed() / 1e9;
        peakMb = std::max(peakMb, BenchMemory::PeakMb(base));
        ours += s;
        state.SetIterationTime(s);
    }
    const double vacuum = vacuumIntoSeconds();
    const double mean = ours / double(state.iterations());
    // Both files are counted here, after the last copy and before the new file is deleted below.
    const qint64 journalIn = count(src, QStringLiteral("Journal"));
    const qint64 journalOut = count(dest, QStringLiteral("Journal"));
    state.counters["vacuum_into_ms"] = vacuum * 1000;
    state.counters["ratio_to_vacuum"] = vacuum > 0 ? mean / vacuum : 0;
    state.counters["peak_mb"] = peakMb;
    state.counters["journal_kept"] = double(journalOut);
    state.counters["journal_removed"] = double(journalIn - journalOut);
    state.counters["log_lines"] = double(lines) / double(state.iterations());
    removeFile(dest);
}
// Argument 0 copies everything, argument 1 sets the removals. Manual time makes the result the
// span given to SetIterationTime.
BENCHMARK(BM_Reorganisation)->Arg(0)->Arg(1)->ArgName("removals")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
