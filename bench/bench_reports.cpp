// Speed of the search window and of the report engine.
//
// Search: ten years of the benchmark database (a million journal rows), all persons, a journal
// text; against the sqlite3 tool running the same selection as one statement with
// "upper(Text) LIKE '%...%'" on the same file in the same run. Also the longest time the window
// left its events waiting.
//
// Engine: a generated report of 300 pages (45 rows of seven fields a page) laid out into its
// page list and written as PDF, against plain QPainter calls drawing the same texts into a
// QPicture per page that is then replayed into a QPdfWriter; the replay of the pages into
// QPrintPreviewWidget, a page change and a zoom step of the preview.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/SearchFrame.h"
#include "reports/RepCombForm.h"
#include "reports/RepCostUnitForm.h"
#include "reports/RepExpensForm.h"
#include "reports/RepPersonForm.h"
#include "reports/RepWorkHourForm.h"
#include "reports/ReportEngine.h"
#include "views/SearchForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
// The period is half open: from 1 January 2015 up to, but without, JournalNext, 1 January 2025.
const qint64 JournalFirst = Day(2015, 1, 1);
const qint64 JournalNext = Day(2025, 1, 1);
const QString SearchText = QStringLiteral("auftrag 123");

// Stands in for the main window: it answers with a fixed person, the ten-year period and
// administrator rights, and ignores each notification. LastDay hands out JournalNext, the same
// number the sqlite3 statement uses as its excluded upper bound.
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
    qint64 PersonID() const override { return 7; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return static_cast<TDateTime>(JournalFirst); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(JournalNext); }
    quint32 KeyLevel() const override { return UserRights::PresetAdministrator; }
};

// One open database with its settings, used by the search and the reports in turn. The data module
// holds a pointer to the main form while a benchmark runs, so each benchmark takes it back with
// SetMainForm(nullptr) at its end.
struct Shared {
    QString file;
    std::unique_ptr<TDataMain> dm;
    PeriodForm main;
    TSettings settings;
};

// Kept outside shared() so that main can ask whether the database was made without making it by
// asking.
bool sharedMade = false;

Shared &shared()
{
    static Shared s;
    if (!sharedMade) {
        sharedMade = true;
        // A work copy, because the balance update below writes to the file.
        s.file = BenchDatabase::WorkCopy(QStringLiteral("reports"));
        // The work-hours report counts every balance from the end of 2019.
        const QString saldo = QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 0;").arg(Day(2019, 12, 31));
        QProcess tool;
        // The tool has to finish before the data module connects, so that the update is committed
        // and its lock on the file is released.
        tool.start(QStringLiteral("sqlite3"), {s.file, saldo});
        if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
            throw std::runtime_error("cannot set the balance dates");
        s.dm = std::make_unique<TDataMain>();
        if (!s.dm->CheckDatabase(s.file) || !s.dm->ConnectDB(false))
            throw std::runtime_error("cannot open the benchmark database");
    }
    return s;
}

// Times ButtonSearchClick as a whole and compares it with one statement in the sqlite3 tool. The
// click is expected to return only when the search is over, since the hits are read from the form
// straight afterwards.
void BM_SearchTenYearsAllPersonsByText(benchmark::State &state)
{
    Shared &s = shared();
    s.settings.UseWorkCat = false;
    s.dm->SetMainForm(&s.main);
    DataMain = s.dm.get();
    ProgramSettings = &s.settings;
    TFormSearch form(nullptr, s.dm.get(), nullptr);
    // Showing the window and handling its first events here keeps that work out of the first
    // measured search.
    form.show();
    QCoreApplication::processEvents();
    // The first entry of the box stands for all persons, matching the sqlite3 statement, which has
    // no condition on the person.
    form.FrameSearch->ComboBoxPers->setCurrentIndex(0);
    form.FrameSearch->EditSearchText->setText(SearchText);

    // A timer that wants to run all the time: the gaps between its ticks are the times the
    // window left its events waiting.
    QElapsedTimer gapClock;
    double longestGapMs = 0;
    bool searching = false;
    QTimer ticker;
    // An interval of 0 fires each time the event loop gets a turn, so a tick during the search
    // shows that the window handled its events.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks outside a search only restart the clock; otherwise idle time between iterations
        // could pass for a gap.
        if (searching)
            longestGapMs = std::max(longestGapMs, gapClock.nsecsElapsed() / 1e6);
        gapClock.restart();
    });
    ticker.start();
    double ours = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Restarted with the search, so the stretch from the click to the first tick counts as a
        // gap as well.
        gapClock.start();
        searching = true;
        form.ButtonSearchClick();
        // The last stretch, from the last slice to the end of the search, counts too.
        longestGapMs = std::max(longestGapMs, gapClock.nsecsElapsed() / 1e6);
        searching = false;
        const double seconds = clock.nsecsElapsed() / 1e9;
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    ticker.stop();
    // In '%%3%' the outer percent signs are LIKE wildcards and %3 is the placeholder: the text
    // becomes '%AUFTRAG 123%'. The search text is put in upper case here because the column is
    // compared through upper().
    const QString statement =
        QStringLiteral("SELECT t.ActDate, t.PersId, t.CostId, t.Text, t.StartTime, t.EndTime, t.Time100Min, t.CatId, "
                       "p.FirstName, p.LastName FROM Journal t JOIN Pers p ON p.PersID = t.PersId WHERE t.ActDate >= %1 "
                       "AND t.ActDate < %2 AND upper(t.Text) LIKE '%%3%' ORDER BY t.ActDate, t.StartTime;")
            .arg(JournalFirst).arg(JournalNext).arg(SearchText.toUpper());
    QString output;
    const double cli = BenchDatabase::CliSecondsPerStatement(s.file, statement, 2, &output, 2);
    const double mean = ours / static_cast<double>(state.iterations());
    state.counters["hits"] = static_cast<double>(form.Hits.size());
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["ratio_to_cli"] = cli > 0 ? mean / cli : 0;
    // The tool writes one line per row, so equal counts give 1. Only the number of rows is
    // compared, not what they contain.
    state.counters["same_rows"] = output.count(QLatin1Char('\n')) == static_cast<int>(form.Hits.size()) ? 1 : 0;
    state.counters["longest_event_gap_ms"] = longestGapMs;
    form.hide();
    s.dm->SetMainForm(nullptr);
    DataMain = nullptr;
    ProgramSettings = nullptr;
}
BENCHMARK(BM_SearchTenYearsAllPersonsByText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The static folder serves every PDF of the run; QTemporaryDir deletes it with its contents when
// the program ends.
QString benchFolder()
{
    static QTemporaryDir dir;
    return dir.path();
}

// ---- The five reports: all persons, December 2024

const QDate MonthStart(2024, 12, 1);
// Both month days belong to the period. Statements with an open upper bound get the day after this
// one as :next.
const QDate MonthEnd(2024, 12, 31);

// The statement with its parameters written in, for the sqlite3 tool.
QString withValues(QString statement, const std::vector<std::pair<QString, qint64>> &values)
{
    // The word boundary keeps a short name from matching the start of a longer one: :first is
    // replaced, :firstname would stay. The values are integers, so they need no quotes.
    for (const auto &v : values)
        statement.replace(QRegularExpression(QRegularExpression::escape(v.first) + QStringLiteral("\\b")),
                          QString::number(v.second));
    return statement + QLatin1Char(';');
}

// Runs a report's set-up (the data phase) and its page list; the counters compare the data
// phase with the sqlite3 tool running the report's statement on the same file.
void runReport(benchmark::State &state, TFormRepBasis &report, const std::function<void()> &setUp,
               const std::function<QString()> &cliStatement, const QString &pdfName = QString())
{
    // Three spans are summed apart: the set-up with its queries, the page list and, if a file name
    // is given, the PDF. The first two make up the iteration time; the PDF shows only in its own
    // counter.
    double data = 0, list = 0, pdf = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        setUp();
        const double dataSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const std::shared_ptr<const TReportPages> result = report.Prepare();
        const double listSeconds = clock.nsecsElapsed() / 1e9;
        pages = result->Count();
        if (!pdfName.isEmpty()) {
            clock.restart();
            QPdfWriter writer(QDir(benchFolder()).filePath(pdfName));
            ReplayReportPages(*result, writer);
            pdf += clock.nsecsElapsed() / 1e9;
        }
        data += dataSeconds;
        list += listSeconds;
        state.SetIterationTime(dataSeconds + listSeconds);
    }
    const double n = static_cast<double>(state.iterations());
    QString output;
    // The statement is asked for after the loop, when setUp has configured the report, so the tool
    // gets the text that belongs to this very selection.
    const double cli = BenchDatabase::CliSecondsPerStatement(shared().file, cliStatement(), 3, &output, 3);
    state.counters["rows"] = static_cast<double>(report.QuickRep.RecordCount);
    // Counts output lines. A caller that passes several statements gets the lines of all of them
    // together.
    state.counters["cli_rows"] = output.count(QLatin1Char('\n'));
    state.counters["pages"] = pages;
    state.counters["data_ms"] = data / n * 1000;
    state.counters["page_list_ms"] = list / n * 1000;
    state.counters["sqlite3_cli_ms"] = cli * 1000;
    state.counters["data_ratio_to_cli"] = cli > 0 ? data / n / cli : 0;
    if (!pdfName.isEmpty())
        state.counters["pdf_ms"] = pdf / n * 1000;
    // A report error turns the whole result into a failed run, so its times cannot be mistaken for
    // good ones.
    if (!report.LastError.isEmpty())
        state.SkipWithError(report.LastError.toStdString().c_str());
}

// The program's settings for the reports: categories, their sums, two text lines.
void useReportSettings(Shared &s)
{
    // The settings object is shared, so values set here stay in force for later benchmarks; the
    // search therefore sets UseWorkCat itself.
    s.settings.UseWorkCat = true;
    s.settings.SumCat = 3;
    s.settings.TextLines = 2;
    s.dm->SetMainForm(&s.main);
    DataMain = s.dm.get();
    ProgramSettings = &s.settings;
}

// Takes back only the pointers. The values in the settings remain as the benchmark left them.
void releaseReportSettings(Shared &s)
{
    s.dm->SetMainForm(nullptr);
    DataMain = nullptr;
    ProgramSettings = nullptr;
}

// One list serves several reports, because withValues passes over a name that the statement does
// not contain. For December 2024, :last is the 31st and :next is 1 January 2025.
const std::vector<std::pair<QString, qint64>> &monthValues()
{
    static const std::vector<std::pair<QString, qint64>> values = {
        {QStringLiteral(":first"), DateToDayNumber(MonthStart)}, {QStringLiteral(":last"), DateToDayNumber(MonthEnd)},
        {QStringLiteral(":next"), DateToDayNumber(MonthEnd) + 1}};
    return values;
}

void BM_CostUnitReportMonth(benchmark::State &state)
{
    // The report object is made once, outside the timing, while its selection is set anew in each
    // iteration. This is the one report that passes a file name and so also yields pdf_ms.
    Shared &s = shared();
    useReportSettings(s);
    TFormRepCostUnit report(s.dm.get(), &s.settings);
    report.SetLogo(s.settings.TextLines, true, true);
    runReport(
        state, report,
        [&] {
            report.SetCost(-1, 0, true, false, false);
            report.SetDates(true, MonthStart, MonthEnd, false, -1, QString());
        },
        [&] { return withValues(report.Statement(), monthValues()); }, QStringLiteral("cost-month.pdf"));
    releaseReportSettings(s);
}
BENCHMARK(BM_CostUnitReportMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PersonReportMonth(benchmark::State &state)
{
    Shared &s = shared();
    useReportSettings(s);
    TFormRepPerson report(s.dm.get(), &s.settings);
    report.SetLogo(s.settings.TextLines, true, true);
    runReport(
        state, report,
        [&] {
            // -1 selects all persons. The selection is part of setUp, so it is repeated and timed
            // in each iteration.
            report.SetPers(-1, true, true, false);
            report.SetDates(true, MonthStart, MonthEnd);
        },
        [&] { return withValues(report.Statement(), monthValues()); });
    releaseReportSettings(s);
}
BENCHMARK(BM_PersonReportMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CombinedReportMonth(benchmark::State &state)
{
    Shared &s = shared();
    useReportSettings(s);
    TFormRepComb report(s.dm.get(), &s.settings);
    report.SetLogo(s.settings.TextLines, true, true);
    // The search frame's list: every category ticked, and "ohne Kategorie".
    TCatList positions(21, -1);
    QVector<bool> checks(21, true);
    // Index 0 keeps -1, category 1 gets position 0 and category 20 gets position 19. The check
    // list has the same 21 entries.
    for (int c = 1; c <= 20; ++c)
        positions[c] = c - 1;
    runReport(
        state, report,
        [&] {
            report.SetDates(true, MonthStart, MonthEnd);
            report.SetFilter(-1, -1, -1, QString(), positions, checks, true, false, false);
        },
        [&] { return withValues(report.Statement(), monthValues()); });
    releaseReportSettings(s);
}
BENCHMARK(BM_CombinedReportMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExpenseReportMonth(benchmark::State &state)
{
    Shared &s = shared();
    useReportSettings(s);
    // Set after useReportSettings, which leaves this value alone; it stays on in the shared
    // settings afterwards.
    s.settings.UseExpRefNo = true;
    TFormRepExpens report(s.dm.get(), &s.settings);
    report.SetLogo(s.settings.TextLines, true, true);
    runReport(
        state, report,
        [&] {
            report.SetDates(true, MonthStart, MonthEnd);
            report.SetFilter(-1, -1, 0, true);
        },
        [&] { return withValues(report.Statement(), monthValues()); });
    releaseReportSettings(s);
}
BENCHMARK(BM_ExpenseReportMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The work-hours report of every person; the sqlite3 tool runs the per-person-and-day sums
// (first start, last end, work and non-work time) and the balance sums at both reference days.
void runWorkHours(benchmark::State &state, const QDate &from, const QDate &to)
{
    Shared &s = shared();
    useReportSettings(s);
    TFormRepWorkHour report(s.dm.get(), &s.settings);
    report.SetLogo(s.settings.TextLines, true, true);
    // Turns the inclusive end day into an excluded bound: for December 2024, next is the number of
    // 1 January 2025.
    const qint64 first = DateToDayNumber(from), next = DateToDayNumber(to) + 1;
    runReport(
        state, report,
        [&] {
            report.SetPers(-1, false);
            report.SetDates(true, from, to);
        },
        [&] {
            // Bit 0 of Attrib separates non-work from work. COALESCE lets an entry without a cost
            // row count as work. MIN and MAX skip the NULL that CASE gives for non-work entries,
            // so the first start and last end come from work alone.
            const QString days = QStringLiteral(
                "SELECT j.PersId, j.ActDate, MIN(CASE WHEN (COALESCE(c.Attrib, 0) & 1) = 0 THEN j.StartTime END), "
                "MAX(CASE WHEN (COALESCE(c.Attrib, 0) & 1) = 0 THEN j.EndTime END), "
                "SUM(CASE WHEN (COALESCE(c.Attrib, 0) & 1) = 0 THEN j.Time100Min ELSE 0 END), "
                "SUM(CASE WHEN (COALESCE(c.Attrib, 0) & 1) = 1 THEN j.Time100Min ELSE 0 END) "
                "FROM Journal j LEFT JOIN Cost c ON c.CostId = j.CostId WHERE j.ActDate >= :first AND j.ActDate < :next "
                "GROUP BY j.PersId, j.ActDate");
            // Three statements go to the tool in one text, each closed by withValues with a
            // semicolon: the day sums, then the balances at the first day and at the day after the
            // last. The cli_rows counter thus covers all three results.
            return withValues(days, {{QStringLiteral(":first"), first}, {QStringLiteral(":next"), next}}) +
                   QLatin1Char('\n') + withValues(TDataMain::BalanceSumsSql(), {{QStringLiteral(":ref"), first}}) +
                   QLatin1Char('\n') + withValues(TDataMain::BalanceSumsSql(), {{QStringLiteral(":ref"), next}});
        });
    releaseReportSettings(s);
}

void BM_WorkHourReportMonth(benchmark::State &state) { runWorkHours(state, MonthStart, MonthEnd); }
BENCHMARK(BM_WorkHourReportMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same measurement over the 366 days of 2024, to show how the cost grows with the period.
void BM_WorkHourReportYear(benchmark::State &state) { runWorkHours(state, QDate(2024, 1, 1), MonthEnd); }
BENCHMARK(BM_WorkHourReportYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Engine

constexpr int PagesWanted = 300;
// 300 pages of 45 rows make 13500 rows.
constexpr int RowsPerPage = 45;
// 45 rows take 967.5 pixels, with the headers and the footer (30 + 20 + 20) 1037.5. Between 10 and
// 287 mm, at 96 pixels an inch, there are about 1046.9, so a 46th row would not fit. A change here
// or to a band height shifts the page count.
constexpr double RowHeight = 21.5;

struct TRowTexts {
    QString f[7];
};

// Each text follows from the row index alone, so every run lays out the same data. Row 13, for
// example, runs from 10:15 to 11:15, with order 91 and customer 13.
std::vector<TRowTexts> makeRows()
{
    std::vector<TRowTexts> rows;
    rows.reserve(PagesWanted * RowsPerPage);
    for (int i = 0; i < PagesWanted * RowsPerPage; ++i) {
        TRowTexts r;
        // Forty rows share a date, so the 13500 rows end on 3 December 2024.
        r.f[0] = QDate(2024, 1, 1).addDays(i / 40).toString(QStringLiteral("dd.MM.yy"));
        r.f[1] = QStringLiteral("%1:%2").arg(7 + i % 10).arg(i % 4 * 15, 2, 10, QLatin1Char('0'));
        r.f[2] = QStringLiteral("%1:%2").arg(8 + i % 10).arg(i % 4 * 15, 2, 10, QLatin1Char('0'));
        r.f[3] = QStringLiteral("Person %1").arg(i % 100 + 1);
        r.f[4] = QStringLiteral("Arbeit an Auftrag %1 mit Kunde %2").arg(i * 7 % 7000).arg(i % 37);
        r.f[5] = QStringLiteral("K%1").arg(i % 20);
        r.f[6] = QStringLiteral("%1:%2").arg(1 + i % 3).arg(i % 4 * 15, 2, 10, QLatin1Char('0'));
        rows.push_back(r);
    }
    return rows;
}

// Built on the first call. The constructor of TBenchReport already asks for the size, so the
// building falls outside the timed loops.
const std::vector<TRowTexts> &rows()
{
    static const std::vector<TRowTexts> r = makeRows();
    return r;
}

// Column lefts and widths of the seven fields (report pixels within the band).
const int Lefts[7] = {0, 62, 109, 156, 300, 600, 650};
// The last field ends at 650 + 68 = 718, just within the 190 mm band of about 718.1 pixels.
const int Widths[7] = {60, 45, 45, 140, 296, 45, 68};

// The report: a page header text, a column header, the detail of seven fields, a page footer.
struct TBenchReport {
    // The callbacks set in the constructor capture this, so an object must stay where it was made:
    // a copied or moved one would still work on the old counter and fields.
    TReport report;
    // Number of rows fetched so far: 0 before the first, and one more than the index of the row
    // being printed.
    size_t current = 0;
    TReportText *fields[7] = {};
    TBenchReport()
    {
        report.PageHeader.Enabled = true;
        report.PageHeader.Height = 30;
        report.PageHeader.AddText(QStringLiteral("Header"), QRectF(0, 0, 400, 24), QStringLiteral("Journal"))->Font =
            ReportFont(14, true);
        report.ColumnHeader.Enabled = true;
        report.ColumnHeader.Height = 20;
        report.ColumnHeader.Color = QColor(0xC0, 0xC0, 0xC0);
        const char *const captions[] = {"Datum", "Von", "Bis", "Personal", "Text", "Kat.", "Zeit"};
        for (int c = 0; c < 7; ++c)
            report.ColumnHeader.AddText(QString(), QRectF(Lefts[c], 2, Widths[c], 17), QString::fromLatin1(captions[c]));
        report.Detail.Height = RowHeight;
        for (int c = 0; c < 7; ++c)
            fields[c] = report.Detail.AddText(QStringLiteral("F%1").arg(c), QRectF(Lefts[c], 2, Widths[c], 17));
        // Right-aligned like column 6 in drawPlainPage, so that both sides draw the same thing.
        fields[6]->Alignment = Qt::AlignRight | Qt::AlignTop;
        // Relies on NextRow having run first, as current - 1 would wrap around at 0. The first row
        // has current 1 and gets the tinted colour, just as row 0 does in drawPlainPage.
        report.Detail.BeforePrint = [this](TReportBand &band, bool &) {
            band.Color = current % 2 ? QColor(0xF0, 0xF0, 0xFF) : QColor(Qt::white);
            for (int c = 0; c < 7; ++c)
                fields[c]->Caption = rows()[current - 1].f[c];
        };
        report.PageFooter.Enabled = true;
        report.PageFooter.Height = 20;
        auto *page = report.PageFooter.AddText(QStringLiteral("Page"), QRectF(300, 2, 100, 17));
        page->SysData = TReportText::sdPageNumber;
        // At the end current stays at the number of rows and further calls keep returning false.
        report.NextRow = [this] {
            if (current >= rows().size())
                return false;
            ++current;
            return true;
        };
        // Without this reset a second Generate would find no rows, and the benchmark calls it once
        // per iteration.
        report.BeforeReport = [this] { current = 0; };
        report.RecordCount = static_cast<qint64>(rows().size());
        report.PrintJobTitle = QStringLiteral("Bench");
    }
};

// The same texts drawn with plain QPainter calls into one QPicture per page (report pixels
// scaled to the PDF's resolution as the replay does), then replayed into a PDF writer.
// Draws page `page` of the rows with plain QPainter calls (report pixels scaled to the device).
void drawPlainPage(QPainter &p, int page, double dpi)
{
    const double scale = dpi / 96.0;
    QFont font = ReportFont(10);
    // The painter's scale enlarges fonts too, so the point size is reduced by the same factor. At
    // 1200 dpi the scale is 12.5 and the font 0.8 points, which comes out as 10 points on paper.
    font.setPointSizeF(10 * 96.0 / dpi);
    QFont header = ReportFont(14, true);
    header.setPointSizeF(14 * 96.0 / dpi);
    const double left = ReportUnits::MmToPixels(10), top = ReportUnits::MmToPixels(10);
    const double width = ReportUnits::MmToPixels(190);
    const char *const captions[] = {"Datum", "Von", "Bis", "Personal", "Text", "Kat.", "Zeit"};
    // The preview draws all its pages with one painter; without save and restore the scale would
    // multiply from page to page.
    p.save();
    p.scale(scale, scale);
    p.setFont(header);
    p.drawText(QRectF(left, top, 400, 24), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Journal"));
    p.setFont(font);
    double y = top + 30;
    p.fillRect(QRectF(left, y, width, 20), QColor(0xC0, 0xC0, 0xC0));
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(left + Lefts[c], y + 2, Widths[c], 17), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromLatin1(captions[c]));
    y += 20;
    // Page 2 starts at row 90. The second condition ends a last page that is not full.
    for (size_t r = 0, row = static_cast<size_t>(page) * RowsPerPage; r < RowsPerPage && row < rows().size(); ++r, ++row) {
        p.fillRect(QRectF(left, y, width, RowHeight), row % 2 ? QColor(Qt::white) : QColor(0xF0, 0xF0, 0xFF));
        for (int c = 0; c < 7; ++c)
            p.drawText(QRectF(left + Lefts[c], y + 2, Widths[c], 17),
                       (c == 6 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, rows()[row].f[c]);
        y += RowHeight;
    }
    // Placed from the bottom margin, not below the last row: a footer of 20 pixels ends at 287 mm
    // and its text starts 2 pixels down, hence 18.
    p.drawText(QRectF(left + 300, ReportUnits::MmToPixels(287) - 18, 100, 17), Qt::AlignLeft | Qt::AlignTop,
               QString::number(page + 1));
    p.restore();
}

// The same texts drawn with plain QPainter calls into one QPicture per page.
std::vector<QPicture> plainPictures(double dpi)
{
    std::vector<QPicture> pictures;
    for (int page = 0; page < PagesWanted; ++page) {
        QPicture picture;
        QPainter p(&picture);
        drawPlainPage(p, page, dpi);
        // Recording must be finished before the picture is stored, so the painter is ended
        // explicitly and not left to its destructor.
        p.end();
        pictures.push_back(picture);
    }
    return pictures;
}

// Each iteration makes the document twice, first with the engine, then with plain calls. Only the
// engine's span becomes the iteration time; the plain one feeds the counters.
void BM_Engine300PagesToPdf(benchmark::State &state)
{
    TBenchReport bench;
    double ours = 0, plain = 0, oursList = 0, plainList = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const TReportPages list = bench.report.Generate();
        const double listSeconds = clock.nsecsElapsed() / 1e9;
        {
            // The inner block destroys the writer before the clock is read, so finishing the file
            // counts as well.
            QPdfWriter writer(QDir(benchFolder()).filePath(QStringLiteral("engine.pdf")));
            ReplayReportPages(list, writer);
        }
        const double oursSeconds = clock.nsecsElapsed() / 1e9;
        pages = list.Count();

        clock.restart();
        QPdfWriter writer(QDir(benchFolder()).filePath(QStringLiteral("plain.pdf")));
        writer.setPageLayout(DefaultReportPageLayout());
        const std::vector<QPicture> pictures = plainPictures(writer.logicalDpiX());
        const double picturesSeconds = clock.nsecsElapsed() / 1e9;
        {
            // The painter ends with this block, which puts completing the plain PDF inside its
            // measured span too.
            QPainter painter(&writer);
            // The PDF writer starts at the printable area; the pictures count from the paper.
            const QPointF origin = writer.pageLayout().paintRectPixels(writer.resolution()).topLeft();
            for (size_t i = 0; i < pictures.size(); ++i) {
                // The writer already has its first page; calling newPage before picture 0 would
                // leave a blank one.
                if (i > 0)
                    writer.newPage();
                // Keeps the shift from adding up over the pages.
                painter.save();
                painter.translate(-origin);
                painter.drawPicture(0, 0, pictures[i]);
                painter.restore();
            }
        }
        const double plainSeconds = clock.nsecsElapsed() / 1e9;
        ours += oursSeconds;
        oursList += listSeconds;
        plain += plainSeconds;
        plainList += picturesSeconds;
        state.SetIterationTime(oursSeconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = pages / (ours / n);
    state.counters["page_list_ms"] = oursList / n * 1000;
    // The total less the page list leaves the time for replaying and writing.
    state.counters["pdf_ms"] = (ours - oursList) / n * 1000;
    state.counters["plain_pictures_ms"] = plainList / n * 1000;
    state.counters["plain_pdf_ms"] = (plain - plainList) / n * 1000;
    state.counters["ratio_to_plain"] = ours / plain;
}
BENCHMARK(BM_Engine300PagesToPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Preview300Pages(benchmark::State &state)
{
    TBenchReport bench;
    // The page list is made once, ahead of the loop, so only the replay is timed. It is declared
    // before the preview, whose callback refers to it, and so outlives it.
    const TReportPages list = bench.report.Generate();
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewWidget preview(&printer);
    preview.resize(900, 1000);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                     [&list](QPrinter *p) { ReplayReportPages(list, *p); });
    preview.show();
    QCoreApplication::processEvents();
    // The widget shows its pages in an inner graphics view. Repainting that view's viewport draws
    // at once, whereas a mere update would wait for the event loop and escape the clock.
    QGraphicsView *view = preview.findChild<QGraphicsView *>();
    double replay = 0, pageChange = 0, zoom = 0;
    int changes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        preview.updatePreview();
        view->viewport()->repaint();
        const double seconds = clock.nsecsElapsed() / 1e9;
        replay += seconds;
        state.SetIterationTime(seconds);
        for (int step = 0; step < 10; ++step) {
            clock.restart();
            // Steps of 37 jump about instead of leafing through: with 300 pages the order is 1,
            // 38, 75 and so on to 297, then 34.
            preview.setCurrentPage(1 + (step * 37) % list.Count());
            view->viewport()->repaint();
            pageChange += clock.nsecsElapsed() / 1e9;
            clock.restart();
            // Runs from 0.5 to 1.4 in steps of 0.1, so each step really changes the zoom.
            preview.setZoomFactor(0.5 + step * 0.1);
            view->viewport()->repaint();
            zoom += clock.nsecsElapsed() / 1e9;
            ++changes;
        }
    }
    // The same pages with plain QPainter calls into the preview.
    QPrinter plainPrinter(QPrinter::ScreenResolution);
    QPrintPreviewWidget plain(&plainPrinter);
    plain.resize(900, 1000);
    QObject::connect(&plain, &QPrintPreviewWidget::paintRequested, [](QPrinter *p) {
        // Puts the origin at the paper's corner, since drawPlainPage adds the 10 mm margins
        // itself. It has to be set before the painter starts on the printer.
        p->setFullPage(true);
        QPainter painter(p);
        for (int page = 0; page < PagesWanted; ++page) {
            if (page > 0)
                p->newPage();
            drawPlainPage(painter, page, p->logicalDpiX());
        }
    });
    plain.show();
    QCoreApplication::processEvents();
    QGraphicsView *plainView = plain.findChild<QGraphicsView *>();
    double plainReplay = 0;
    // Three replays after the window was first shown, in step with the three iterations above.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        plain.updatePreview();
        plainView->viewport()->repaint();
        plainReplay += clock.nsecsElapsed() / 1e9;
    }
    state.counters["pages"] = preview.pageCount();
    state.counters["page_change_ms"] = pageChange / changes * 1000;
    state.counters["zoom_ms"] = zoom / changes * 1000;
    state.counters["plain_replay_ms"] = plainReplay / 3 * 1000;
    state.counters["ratio_to_plain"] = (replay / static_cast<double>(state.iterations())) / (plainReplay / 3);
}
BENCHMARK(BM_Preview300Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must happen before QApplication is made, which picks the platform then. A value set by the
    // user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before any form or report is created, so that default-constructed locales follow it from
    // the start.
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The flag is tested first: with a filter that runs only the engine benchmarks, shared() would
    // otherwise make a database just to delete it. The data module goes before the file, and while
    // the application object still exists, not at static destruction.
    if (sharedMade && shared().dm) {
        shared().dm->DisconnectDB();
        shared().dm.reset();
        QFile::remove(shared().file);
    }
    return 0;
}
