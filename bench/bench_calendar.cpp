// Speed of the journal calendar on the benchmark database (100 persons, ten years of entries):
// building the year view of all persons (one query and the drawing of about 104,000 boxes into
// the cached picture) and repainting a week from that picture. Runs the real main window
// offscreen.
#include "bench/BenchMainWindow.h"
#include "views/CalendarFrame.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "data/Settings.h"
#include "data/UserRights.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

TBenchMainWindow &shared()
{
    static TBenchMainWindow s = [] {
        TBenchMainWindow r;
        r.Open(QStringLiteral("calendar"), piCalendar);
        return r;
    }();
    return s;
}

void showPeriod(TViewMode mode, const QDate &day) { shared().ShowPeriod(mode, day); }

// The year 2024 of all persons: the query bounded by the period and every box drawn.
void BM_YearViewAllPersons(benchmark::State &state)
{
    showPeriod(_Year, QDate(2024, 6, 3));
    TFrameCalendar &frame = *shared().form->FrameCalendar();
    for (auto _ : state) {
        frame.DrawCalendar(true);
        benchmark::DoNotOptimize(frame.CachedImage().constBits());
    }
    state.counters["entries_drawn"] = static_cast<double>(frame.Browser().size());
    state.counters["width"] = frame.width();
    state.counters["height"] = frame.height();
    if (const char *picture = std::getenv("HORALOG_BENCH_PICTURE"))
        frame.CachedImage().save(QString::fromLocal8Bit(picture));
}
BENCHMARK(BM_YearViewAllPersons)->Unit(benchmark::kMillisecond);

// A week of all persons built once, then repainted: only the cached picture is copied.
void BM_WeekRepaintFromCache(benchmark::State &state)
{
    showPeriod(_Week, QDate(2024, 6, 3));
    TFrameCalendar &frame = *shared().form->FrameCalendar();
    frame.DrawCalendar(true);
    const int builds = frame.CacheBuilds();
    for (auto _ : state)
        frame.repaint();
    state.counters["entries_drawn"] = static_cast<double>(frame.Browser().size());
    // Must stay 0: a repaint never queries the database.
    state.counters["rebuilds_during_repaints"] = frame.CacheBuilds() - builds;
}
BENCHMARK(BM_WeekRepaintFromCache)->Unit(benchmark::kMillisecond);

// For comparison: the week rebuilt (query and drawing) as after a change of its data.
void BM_WeekRebuild(benchmark::State &state)
{
    showPeriod(_Week, QDate(2024, 6, 3));
    TFrameCalendar &frame = *shared().form->FrameCalendar();
    for (auto _ : state)
        frame.DrawCalendar(true);
    state.counters["entries_drawn"] = static_cast<double>(frame.Browser().size());
}
BENCHMARK(BM_WeekRebuild)->Unit(benchmark::kMillisecond);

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
