// Speed of the export and the import on the benchmark database (100 persons, ten years, a
// million journal rows): the journal of 2024 of all persons with categories (about 104,800 rows)
// written as CSV, TXT and HTML, against the sqlite3 tool writing the same statement as CSV to a
// file; that CSV imported into a work copy without its 2024 rows, against the tool's ".import" of
// the file into a scratch table; and the same import again, where every row is stored already.
// Each also reports the growth of the process's peak memory while it ran.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"
#include "dialogs/ImportRun.h"
#include "reports/ExportRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

// Peak memory: the kernel's high-water mark of the process, reset before a measured run.
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
// Create it just before the measured work: the constructor first resets the high-water mark and
// then notes the resident size. With 204,800 kB before and a peak of 256,000 kB, GrowthMb gives
// 50.
struct TPeak {
    TPeak()
    {
        resetPeak();
        before = statusKb("VmRSS:");
    }
    double GrowthMb() const { return static_cast<double>(statusKb("VmHWM:") - before) / 1024.0; }
    qint64 before = 0;
};

// The questions of an import of known master data are never asked; answered anyway.
class SilentAsker : public IImportAsker {
public:
    TImportAnswer Question(const QString &) override
    {
        ++asked;
        return TImportAnswer::Cancel;
    }
    // Accepts the default and, unlike the other answers, leaves asked unchanged.
    QString InputText(const QString &, const QString &, const QString &Default) override { return Default; }
    bool ErrorOkCancel(const QString &) override
    {
        ++asked;
        return false;
    }
    void Error(const QString &) override { ++asked; }
    int asked = 0;
};

struct Shared {
    QString file;
    std::unique_ptr<TDataMain> dm;
};

// Opens the work copy on the first call and keeps it for all later ones, so opening is paid once.
// main closes the module and removes the file.
Shared &shared()
{
    static Shared s = [] {
        Shared r;
        r.file = BenchDatabase::WorkCopy(QStringLiteral("export"));
        r.dm = std::make_unique<TDataMain>();
        if (!r.dm->CheckDatabase(r.file) || !r.dm->ConnectDB(false))
            throw std::runtime_error("cannot open the benchmark database");
        r.dm->CurrentUserName = QStringLiteral("BENCH");
        return r;
    }();
    return s;
}

QString outFile(const QString &name) { return QDir(BenchDatabase::DataFolder()).filePath(name); }

// End is the last day itself, while the SQL statements here use the first day of 2025 as an
// exclusive bound; both mean the same year. UseWorkCat corresponds to the Cat join in unionSql.
TExportCriteria year2024(TExportKind kind)
{
    TExportCriteria c;
    c.Kind = kind;
    c.Start = QDate(2024, 1, 1);
    c.End = QDate(2024, 12, 31);
    c.UseWorkCat = true;
    c.FieldText = QStringLiteral("Alle");
    return c;
}

// The statement the export runs, with its values written in, for the sqlite3 tool.
QString unionSql()
{
    // The %1 is the category column: ShortText for entries with a category, the text ' - ' for
    // those without.
    const QString columns = QStringLiteral(
        "SELECT ActDate, StartTime, EndTime, Time100Min, Journal.Text, FirstName, LastName, Journal.CostId, %1, "
        "Pers.PersId FROM Journal JOIN Pers ON (Journal.PersId = Pers.PersId)");
    const QString period = QStringLiteral("(Journal.ActDate >= %1) AND (Journal.ActDate < %2)")
                               .arg(Day(2024, 1, 1)).arg(Day(2025, 1, 1));
    // The two halves split the year by whether CatId is null, so no entry is in both. UNION also
    // merges rows that are equal in every column, and the ORDER BY applies to the combined result.
    return columns.arg(QStringLiteral("ShortText")) + QStringLiteral(" LEFT JOIN Cat ON (Journal.CatId = Cat.CatId)") +
           QStringLiteral(" WHERE (Journal.CatId IS NOT NULL) AND ") + period + QStringLiteral(" UNION ") +
           columns.arg(QStringLiteral("' - '")) + QStringLiteral(" WHERE (Journal.CatId IS NULL) AND ") + period +
           QStringLiteral(" ORDER BY ActDate, StartTime;");
}

double cliExportSeconds()
{
    // Measured on the first call and then reused, so the three export formats are compared with
    // one and the same figure.
    static const double seconds = [] {
        const QString target = outFile(QStringLiteral("cli-export.csv"));
        // ".once" sends just the output of the next statement to the file, so the tool's time
        // includes writing it, as ours does.
        const double s = BenchDatabase::CliSecondsPerStatement(
            shared().file, QStringLiteral(".mode csv\n.once '%1'\n").arg(target) + unionSql(), 3);
        QFile::remove(target);
        return s;
    }();
    return seconds;
}

void exportKind(benchmark::State &state, TExportKind kind, const QString &name)
{
    TDataMain &dm = *shared().dm;
    const QString file = outFile(name);
    TExportResult result;
    double ours = 0, growth = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Built before the clock starts, which keeps the access to /proc out of the time.
        TPeak peak;
        clock.start();
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the export");
        TExportRowWriter writer(dm, year2024(kind));
        result = writer.Write(out);
        // Closing belongs to the timed part, since data may still be in the file's buffer until
        // then.
        out.close();
        const double s = clock.nsecsElapsed() / 1e9;
        ours += s;
        growth = std::max(growth, peak.GrowthMb());
        // The benchmarks are registered with UseManualTime, so this value is what gets reported.
        state.SetIterationTime(s);
    }
    if (!result.Ok)
        state.SkipWithError("the export failed");
    const double cli = cliExportSeconds();
    // Three runs of 1.5 s together give a mean of 0.5 s; with 0.25 s for the tool the ratio is 2,
    // meaning twice as slow. A tool time of zero gives a ratio of 0 instead of a division by zero.
    const double mean = ours / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(result.Rows);
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["ratio_to_cli"] = cli > 0 ? mean / cli : 0;
    state.counters["peak_growth_mb"] = growth;
}

void BM_ExportCsv2024(benchmark::State &state) { exportKind(state, ekCsv, QStringLiteral("export-2024.csv")); }
BENCHMARK(BM_ExportCsv2024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ExportTxt2024(benchmark::State &state) { exportKind(state, ekTxt, QStringLiteral("export-2024.txt")); }
BENCHMARK(BM_ExportTxt2024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ExportHtml2024(benchmark::State &state) { exportKind(state, ekHtml, QStringLiteral("export-2024.htm")); }
BENCHMARK(BM_ExportHtml2024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The import's target: a work copy without the journal of 2024, opened once.
struct Target {
    QString file;
    std::unique_ptr<TDataMain> dm;
    // Counted before anything is removed; importRun takes it as the number of rows a full import
    // must write.
    qint64 rows2024 = 0;
};

// A copy of its own, apart from the one in shared(), so removing the rows of 2024 here leaves the
// export's source complete.
Target &target()
{
    static Target t = [] {
        Target r;
        r.file = BenchDatabase::WorkCopy(QStringLiteral("import"));
        r.dm = std::make_unique<TDataMain>();
        if (!r.dm->CheckDatabase(r.file) || !r.dm->ConnectDB(false))
            throw std::runtime_error("cannot open the import copy");
        r.dm->CurrentUserName = QStringLiteral("BENCH");
        QSqlQuery q(r.dm->Database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE ActDate >= %1 AND ActDate < %2")
                   .arg(Day(2024, 1, 1)).arg(Day(2025, 1, 1)));
        q.next();
        r.rows2024 = q.value(0).toLongLong();
        return r;
    }();
    return t;
}

// Takes out exactly the days the CSV file covers: 1 January 2024 is included, 1 January 2025 is
// not.
void remove2024(TDataMain &dm)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(QStringLiteral("DELETE FROM Journal WHERE ActDate >= %1 AND ActDate < %2")
                    .arg(Day(2024, 1, 1)).arg(Day(2025, 1, 1))))
        throw std::runtime_error("cannot remove the rows of 2024");
}

double cliImportSeconds(const QString &csv)
{
    // Kept from the first call, whatever path a later call passes; both import benchmarks use the
    // same file.
    static const double seconds = [&csv] {
        const QString scratch = outFile(QStringLiteral("cli-import.sdb"));
        // Removed before and after, so the tool starts without a table from an earlier run.
        QFile::remove(scratch);
        const double s = BenchDatabase::CliSecondsPerStatement(
            scratch, QStringLiteral(".import --csv '%1' scratch").arg(csv), 3);
        QFile::remove(scratch);
        return s;
    }();
    return seconds;
}

// With again set, the rows must be stored already. They are, whether the copy is untouched or
// BM_Import2024 ran before, because each of its iterations ends with the rows back in place.
// Either benchmark can therefore run alone.
void importRun(benchmark::State &state, bool again)
{
    const QString csv = outFile(QStringLiteral("import-2024.csv"));
    // Written once from the complete copy and shared by both import benchmarks, outside any
    // measured time; main removes it.
    if (!QFile::exists(csv)) {
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly) || !TExportRowWriter(*shared().dm, year2024(ekCsv)).Write(out).Ok)
            throw std::runtime_error("cannot write the file to import");
    }
    Target &t = target();
    SilentAsker asker;
    qint64 written = 0;
    double ours = 0, growth = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs the gap again, as the one before has filled it.
        if (!again)
            remove2024(*t.dm);
        state.ResumeTiming();
        TPeak peak;
        clock.start();
        TImportRun run(*t.dm, asker);
        if (run.Run(csv) != TImportRun::irFinished)
            state.SkipWithError("the import stopped");
        written = run.Written();
        const double s = clock.nsecsElapsed() / 1e9;
        ours += s;
        growth = std::max(growth, peak.GrowthMb());
        state.SetIterationTime(s);
    }
    const double cli = cliImportSeconds(csv);
    const double mean = ours / static_cast<double>(state.iterations());
    // The master data in the file is known, so a question or error means that the run did
    // something other than the plain import to be measured.
    if (asker.asked > 0)
        state.SkipWithError("the import asked or reported something");
    // A repeated import must write nothing; a first one must write every row counted in target().
    if (written != (again ? 0 : t.rows2024))
        state.SkipWithError("not every row was imported");
    state.counters["rows_written"] = static_cast<double>(written);
    // Uses the rows in the file, not those written, because a repeated import writes none: 104,800
    // rows in 2 s are 52,400 per second in both cases.
    state.counters["rows_per_s"] = mean > 0 ? static_cast<double>(t.rows2024) / mean : 0;
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["ratio_to_cli"] = cli > 0 ? mean / cli : 0;
    state.counters["peak_growth_mb"] = growth;
}

void BM_Import2024(benchmark::State &state) { importRun(state, false); }
BENCHMARK(BM_Import2024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_ImportAgainIdentical(benchmark::State &state) { importRun(state, true); }
BENCHMARK(BM_ImportAgainIdentical)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any file is written or read, so code that uses the default locale doesn't depend
    // on the machine's settings.
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The modules sit in function statics, which would outlive app, so they are disconnected and
    // released here. If a filter left one unused, this call opens it first.
    for (std::unique_ptr<TDataMain> *dm : {&shared().dm, &target().dm}) {
        (*dm)->DisconnectDB();
        dm->reset();
    }
    // Comes after the release, so no connection is open on the files when they are removed.
    for (const QString &name : {shared().file, target().file, outFile(QStringLiteral("import-2024.csv"))})
        QFile::remove(name);
    return 0;
}
