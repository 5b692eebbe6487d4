// Speed of the take-over of Horalog 1.12 data. pxlib writes the tables once (cached in
// build/bench-data/v1): a JourTab of 1,000,000 records, and a data folder of realistic size
// (50 persons, 100 folders, 1,000 cost units, 20 categories, 200,000 journal entries, 20,000
// expenses, 10 users).
// - BM_ReadJourTab / BM_ReadJourTabPxlib: every field of every record, read as the migration
//   reads them, by our reader and by pxlib on the same file in the same run.
// - BM_MigrateV1: the whole "MigrateHoralogV1" step on the realistic folder, with the journal
//   step's rows per second as a counter.
extern "C" {
#include <paradox.h>
}

#include "service/Paradox.h"
#include "service/ServiceSteps.h"
#include "tests/support/ParadoxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace {

using namespace PxWriter;

QString dataFolder() { return QStringLiteral(HORALOG_BENCH_DATA_DIR "/v1"); }

// Builds one journal record in the field order that the pxlib benchmark's offsets rely on: date,
// start, end, person, cost unit, category, text. Times are fractions of a day, so 8.0 hours
// becomes 8/24. The length runs from 0.5 to 4.25 hours in quarter-hour steps, so an entry starting
// at 8.0 ends by 12.25, before the same person's 13.0 entry, and none crosses midnight.
TRow journalRow(std::mt19937 &random, qint64 day, int person, double startHours, int cost, int cat)
{
    const double length = 0.5 + double(random() % 16) / 4.0;
    return {I(day), R(startHours / 24.0), R((startHours + length) / 24.0), I(person), I(cost), I(cat),
            T(QStringLiteral("Arbeit an Auftrag %1, Besprechung und Bericht").arg(random() % 100000))};
}

// The big JourTab alone: 1,000,000 records of 100 persons over many days.
QString bigJourTab()
{
    const QString folder = dataFolder() + QStringLiteral("/gross");
    const QString file = folder + QStringLiteral("/JourTab.db");
    // An existing file is reused as it is; after a change to the generator it has to be deleted
    // for the new data to appear.
    if (QFileInfo::exists(file))
        return file;
    QDir().mkpath(folder);
    std::mt19937 random(7);
    TTable t = FirstGen::JourTab();
    t.Rows.reserve(1000000);
    // Each day gets 200 records, two for each of the 100 persons: even i starts at 8.0, odd i at
    // 13.0. For i = 401 the day is 36002, the person 1 + 1 / 2 = 1 and the start 13.0. The last
    // day is 36000 + 4999.
    for (int i = 0; i < 1000000; ++i)
        t.Rows.push_back(journalRow(random, 36000 + i / 200, 1 + (i % 200) / 2, i % 2 ? 13.0 : 8.0, 1 + int(random() % 1000),
                                    int(random() % 20)));
    // The first write goes to a temporary name, so an error here throws before a JourTab.db exists
    // that a later run would take for the finished cache.
    const QString error = Write(file + QStringLiteral(".tmp"), t);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    // pxlib stored the temporary name as the table name; the reader checks it.
    QFile::remove(file + QStringLiteral(".tmp"));
    t.StoredName = "JourTab.db";
    if (!Write(file, t).isEmpty())
        throw std::runtime_error("pxlib could not write the journal");
    return file;
}

// The realistic data folder.
QString realisticFolder()
{
    const QString folder = dataFolder() + QStringLiteral("/realistisch");
    // VERS.DB stands for the whole folder in this check. None of the tables filled below has that
    // name, so it has to come from WriteFolder.
    if (QFileInfo::exists(folder + QStringLiteral("/VERS.DB")))
        return folder;
    std::mt19937 random(11);
    std::map<QString, TTable> tables;
    TTable work = FirstGen::WorkTab();
    // Categories are numbered 1 to 20 without gaps, matching the 1 + random() % 20 of the journal
    // rows below; persons, folders and cost units follow the same scheme, so the random references
    // find their record.
    for (int c = 0; c < 20; ++c)
        work.Rows.push_back({I(c + 1), T(QStringLiteral("Tätigkeit %1").arg(c)), T(QStringLiteral("T%1").arg(c))});
    tables[QStringLiteral("WorkTab.db")] = work;
    TTable pers = FirstGen::PersTab();
    for (int p = 1; p <= 50; ++p)
        pers.Rows.push_back({I(p), T(QStringLiteral("Vorname%1").arg(p)), T(QStringLiteral("Müller%1").arg(p)), N(), N(), N(),
                             I(p % 6), R(p * 100.0), D(2010, 1, 1)});
    tables[QStringLiteral("PersTab.db")] = pers;
    TTable users = FirstGen::UserTab();
    for (int u = 1; u <= 10; ++u)
        users.Rows.push_back({T(QStringLiteral("Benutzer%1").arg(u)), T(QStringLiteral("Passwort%1").arg(u)), I(63176703), I(u)});
    tables[QStringLiteral("UserTab.db")] = users;
    TTable groups = FirstGen::Groups();
    // Folders 1 to 10 carry 0 in the last field, the other 90 the number of one of those ten. The
    // references therefore go one step deep and cannot form a circle.
    for (int g = 1; g <= 100; ++g)
        groups.Rows.push_back({I(g), T(QStringLiteral("Ordner %1").arg(g)), I(g <= 10 ? 0 : 1 + int(random() % 10))});
    tables[QStringLiteral("Groups.db")] = groups;
    TTable cost = FirstGen::CostTab();
    for (int c = 1; c <= 1000; ++c)
        cost.Rows.push_back({I(c), I(1 + int(random() % 100)), I(int(random() % 0xFFFFFF)), I(0),
                             T(QStringLiteral("Kostenstelle %1").arg(c)), N()});
    tables[QStringLiteral("CostTab.db")] = cost;
    TTable jour = FirstGen::JourTab();
    jour.Rows.reserve(200000);
    // 100 records a day, two for each of 50 persons, cover the days 38000 to 39999.
    for (int i = 0; i < 200000; ++i)
        jour.Rows.push_back(journalRow(random, 38000 + i / 100, 1 + (i % 100) / 2, i % 2 ? 13.0 : 8.0,
                                       1 + int(random() % 1000), 1 + int(random() % 20)));
    tables[QStringLiteral("JourTab.db")] = jour;
    TTable exp = FirstGen::ExpTab();
    // Ten expenses a day spread over the same 2,000 days as the journal; i serves as a distinct
    // number for each record.
    for (int i = 0; i < 20000; ++i)
        exp.Rows.push_back({I(38000 + i / 10), I(1 + int(random() % 50)), I(1 + int(random() % 1000)), I(i), N(),
                            I(int(random() % 4)), R(double(random() % 100000) / 100.0), R(0.75), R(100), T(QStringLiteral("Spesen")),
                            T(QStringLiteral("km"))});
    tables[QStringLiteral("ExpTab.db")] = exp;
    const QString error = FirstGen::WriteFolder(folder, tables);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return folder;
}

void BM_ReadJourTab(benchmark::State &state)
{
    // Fetched before the loop, so that generating the table on a first run is not measured.
    const QString file = bigJourTab();
    qint64 records = 0;
    for (auto _ : state) {
        TParadox t;
        t.SetTableName(file);
        t.Open();
        // The field positions are looked up once per opened table, not per record; the lookup is
        // still inside the measured time, as is opening the file.
        const int fDate = t.FieldIndex(QStringLiteral("ActDate")), fStart = t.FieldIndex(QStringLiteral("StartTime")),
                  fEnd = t.FieldIndex(QStringLiteral("EndTime")), fPers = t.FieldIndex(QStringLiteral("PersonID")),
                  fCost = t.FieldIndex(QStringLiteral("CostPos")), fCat = t.FieldIndex(QStringLiteral("WorkCat")),
                  fText = t.FieldIndex(QStringLiteral("Text"));
        // The sum and the character count use every decoded field, and DoNotOptimize keeps the
        // compiler from dropping the reads.
        double sum = 0;
        qint64 chars = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += t.FieldAsNumber(fDate) + t.FieldAsNumber(fStart) + t.FieldAsNumber(fEnd);
            sum += double(t.FieldAsInteger(fPers) + t.FieldAsInteger(fCost) + t.FieldAsInteger(fCat));
            chars += t.FieldAsString(fText).size();
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    // records has grown over all iterations, and kIsRate divides it by the measured time of the
    // whole run, so the counter is an average.
    state.counters["rows_per_s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadJourTab)->Unit(benchmark::kMillisecond)->Iterations(3);

// pxlib's side: the record, then each field with its own decoder; the text as pxlib gives it.
void BM_ReadJourTabPxlib(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(bigJourTab());
    qint64 records = 0;
    for (auto _ : state) {
        pxdoc_t *px = PX_new();
        if (PX_open_file(px, file.constData()) < 0)
            throw std::runtime_error("pxlib cannot open the journal");
        const int count = PX_get_num_records(px);
        std::vector<char> record(size_t(PX_get_recordsize(px)));
        double sum = 0;
        qint64 chars = 0;
        for (int r = 0; r < count; ++r) {
            if (!PX_get_record(px, r, record.data()))
                break;
            char *d = record.data();
            long date = 0, pers = 0, cost = 0, cat = 0;
            double start = 0, end = 0;
            char *text = nullptr;
            // The offsets are the running sum of the field sizes: 4 for the date, 8 each for start
            // and end, 4 each for person, cost unit and category, then 100 for the text at 32,
            // which makes 132 bytes. A change to the JourTab layout must be repeated here, since
            // no field is looked up by name.
            PX_get_data_long(px, d, 4, &date);
            PX_get_data_double(px, d + 4, 8, &start);
            PX_get_data_double(px, d + 12, 8, &end);
            PX_get_data_long(px, d + 20, 4, &pers);
            PX_get_data_long(px, d + 24, 4, &cost);
            PX_get_data_long(px, d + 28, 4, &cat);
            if (PX_get_data_alpha(px, d + 32, 100, &text) > 0 && text) {
                chars += QString::fromLatin1(text).size();
                // The text is a buffer pxlib allocated for this call, so it goes back through the
                // document's own free function, once per record.
                px->free(px, text);
            }
            sum += double(date) + start + end + double(pers + cost + cat);
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        PX_close(px);
        PX_delete(px);
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadJourTabPxlib)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window of the service program as far as the step needs it; the journal step is timed from
// the log lines that open and close it.
class BenchView : public IServiceView {
public:
    void LogLineAdded(const QString &Line) override
    {
        // Other tables can log the same opening words, so the file name is tested too before the
        // clock starts.
        if (Line.startsWith(QLatin1String("Info:Paradox Table: ")) && Line.contains(QLatin1String("/JourTab.db|")))
            journal.start();
        if (Line.startsWith(QLatin1String("Info:Table JourTab: ")))
            journalNs = journal.nsecsElapsed();
    }
    void ProgressChanged(int, int, bool) override {}
    void CaptionChanged(const QString &) override {}
    void ProcessMessages() override {}
    void SetBusy(bool) override {}
    void TimerChanged(bool, int) override {}
    // Kept instead of shown, so that a failed run can put the last message into its exception.
    void ShowMessage(const QString &Text) override { message = Text; }
    void Quit() override { quit = true; }
    bool StartInstance(const QStringList &, qint64 *) override { return false; }
    QElapsedTimer journal;
    qint64 journalNs = 0;
    QString message;
    bool quit = false;
};

void BM_MigrateV1(benchmark::State &state)
{
    const QString data = realisticFolder();
    double journalSeconds = 0;
    for (auto _ : state) {
        // The fresh target folder and the set-up of the step stay outside the measured time; each
        // iteration migrates into a new database file.
        state.PauseTiming();
        QTemporaryDir target;
        BenchView view;
        TServiceSteps steps(view);
        steps.Start({QStringLiteral("MigrateHoralogV1"), target.path() + QStringLiteral("/Horalog.sdb"), data});
        state.ResumeTiming();
        // Tick is called directly, as no event loop runs here to fire a timer. The loop ends when
        // the view is told to quit, the steps stop or they switch their timer off, and after ten
        // ticks at the latest.
        for (int tick = 0; tick < 10 && !view.quit && !steps.Stopped() && steps.TimerEnabled(); ++tick)
            steps.Tick();
        state.PauseTiming();
        if (!steps.Fini())
            throw std::runtime_error(("the migration failed: " + view.message).toStdString());
        journalSeconds += double(view.journalNs) / 1e9;
        // The clock has to run again here, because the next iteration begins with PauseTiming.
        state.ResumeTiming();
    }
    // 200,000 is the journal size set in realisticFolder and must change with it. Three iterations
    // whose journal steps take 6 seconds together give 100,000 rows per second.
    state.counters["journal_rows_per_s"] = 200000.0 * double(state.iterations()) / journalSeconds;
}
BENCHMARK(BM_MigrateV1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The run's settings file (the step records the new folder there) stays out of the user's.
    QTemporaryDir config;
    // Set before any benchmark runs, so that settings opened later resolve to the temporary
    // folder; config lives until main returns and then removes it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // pxlib is initialised before the benchmarks, which both write the missing tables and read
    // them through it.
    PX_boot();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
