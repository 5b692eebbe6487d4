// The band engine and the report base, driven by the test report: the page list read item by
// item, and the PDF it replays into checked with pdfinfo and pdftotext.
#include "data/Settings.h"
#include "reports/RepBasisForm.h"
#include "reports/ReportEngine.h"
#include "tests/reports/TestReport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace TestReports;

namespace {

// The settings the report base reads, as the settings window keeps them by default.
class ReportSettings : public TSettings {
public:
    // Sets just the fields these tests depend on; the others keep what TSettings gives them.
    ReportSettings()
    {
        HeaderTxt = QStringLiteral("Brandvik Ostwerk AG\nSeestrasse 1");
        HeaderFSize = 9;
        RepTypePrint = true;
        // Set although the report type is switched on, so the footer checks also show that the
        // type takes precedence over this text.
        RepTypeText = QStringLiteral("Eigene Fusszeile");
        ListBgndCol = 0xE0F0FF; // stored form 0xBBGGRR
        DTPrint = true;
        // PersColWidth turns setting 1 into 140 pixels.
        ColWidPers = 1;
    }
};

// Makes rows of 1:30 each, 15000 ticks at 10000 to the hour, so expected totals are the row count
// times 1.5. With groupSize 0 the group name stays empty.
std::vector<TRow> makeRows(int count, const QString &text = QStringLiteral("Besprechung"), int groupSize = 0)
{
    std::vector<TRow> rows;
    for (int i = 0; i < count; ++i) {
        TRow r;
        // Integer division forms the groups: with a size of 5, indexes 0 to 4 give "Gruppe 1" and
        // 5 to 9 give "Gruppe 2".
        r.Group = groupSize > 0 ? QStringLiteral("Gruppe %1").arg(i / groupSize + 1) : QString();
        // The day runs from 01 to 28 and then starts again, so long lists still hold valid dates.
        r.Date = QStringLiteral("%1.03.25").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        r.Start = QStringLiteral("8:00");
        r.End = QStringLiteral("9:30");
        r.Person = QStringLiteral("Anna Meier");
        // The running number starts at 1 and makes each row's text unique, so single rows can be
        // found again. The text must not contain place markers such as %1, as the second arg()
        // would replace them.
        r.Text = QStringLiteral("%1 Zeile%2").arg(text).arg(i + 1);
        r.Cat = QStringLiteral("ENT");
        // Categories go 1, 2, 3, 1 and so on, so a row count divisible by three spreads the hours
        // evenly.
        r.CatId = 1 + i % 3;
        r.Ticks = 15000;
        rows.push_back(r);
    }
    return rows;
}

// The PDF of the pages; a copy lands beside the window pictures to be looked at.
QString writePdf(const TReportPages &pages, const QString &name)
{
    const QString file = QDir(TestSupport::NewTempDir()).filePath(name);
    {
        // The writer has to be destroyed before the file is copied or read, since the PDF is
        // completed only when it closes.
        QPdfWriter writer(file);
        EXPECT_TRUE(ReplayReportPages(pages, writer));
    }
    const QString copy = TestSupport::ScreenshotPath(QStringLiteral("report-") + name);
    // QFile::copy does not overwrite, so a copy from an earlier run is removed first. The results
    // of both calls are ignored: a missing copy does not fail a test.
    QFile::remove(copy);
    QFile::copy(file, copy);
    return file;
}

QString pdfinfo(const QString &file) { return TestSupport::Run(QStringLiteral("pdfinfo"), {file}); }

QString pdfinfoField(const QString &info, const QString &field)
{
    // The multiline option lets ^ and $ match at each line of the output. The field name goes into
    // the pattern unescaped, so it must not contain characters with a meaning in regular
    // expressions.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(info);
    // A missing field gives an empty string, which toInt() turns into 0, so a page count
    // comparison then fails.
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The text of each page, pages split at form feeds.
QStringList pdfPages(const QString &file)
{
    // The layout option keeps texts of one printed line next to each other, which the column
    // header and footer patterns rely on. The last argument sends the text to standard output.
    QStringList pages = TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece at the end. A blank last page would
    // be dropped here as well, so comparing with the page list's count brings it to light.
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A row lays out several items that share one BandNo, so the distinct numbers are counted rather
// than the items.
int detailsOn(const TReportPage &page)
{
    std::set<int> bands;
    for (const TReportItem &item : page.Items)
        if (item.Band == TReportBandType::Detail)
            bands.insert(item.BandNo);
    return static_cast<int>(bands.size());
}

// The fill colour of each printed detail row, in order.
std::vector<QColor> detailFills(const TReportPages &pages)
{
    // Only fills without a name are taken; a named fill belongs to a field and would add a second
    // colour for the same row.
    std::vector<QColor> fills;
    for (const TReportPage &page : pages.Pages)
        for (const TReportItem &item : page.Items)
            if (item.Band == TReportBandType::Detail && item.Kind == TReportItem::Fill && item.Name.isEmpty())
                fills.push_back(item.Color);
    return fills;
}

const TReportItem *findText(const TReportPage &page, const QString &name)
{
    for (const TReportItem &item : page.Items)
        if (item.Kind == TReportItem::Text && item.Name == name)
            return &item;
    return nullptr;
}

// One report serves the whole test, so a test that prepares several times reuses it. Rows and
// options have to be set before Prepare.
class ReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        report = std::make_unique<TTestReport>(nullptr, &settings);
        report->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        report->TitleStr = QStringLiteral("Journal vom 01.03.25 bis 31.03.25");
        report->QuickRep.Clock = [] { return QDateTime(QDate(2025, 3, 31), QTime(17, 45, 9)); };
    }
    // Declared before the report, which is given its address, so that it outlives it.
    ReportSettings settings;
    std::unique_ptr<TTestReport> report;
};

} // namespace

TEST_F(ReportEngineTest, PdfOfManyPagesCarriesHeaderTitleFooterAndSummaryWhereTheyBelong)
{
    report->SetRows(makeRows(150), false);
    const auto pages = report->Prepare();
    // At least three pages are needed for a first, a middle and a last one to be checked.
    ASSERT_GE(pages->Count(), 3);
    const QString file = writePdf(*pages, QStringLiteral("many.pdf"));

    const QString info = pdfinfo(file);
    EXPECT_EQ(pdfinfoField(info, QStringLiteral("Pages")).toInt(), pages->Count());
    EXPECT_EQ(pdfinfoField(info, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    // The report type is the print job's name, the PDF's title.
    EXPECT_EQ(pdfinfoField(info, QStringLiteral("Title")), QStringLiteral("Kostenstellenausdruck"));

    const QStringList texts = pdfPages(file);
    ASSERT_EQ(texts.size(), pages->Count());
    for (int p = 0; p < texts.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString &t = texts[p];
        // Comparing with p == 0 checks both sides: the title is on the first page and missing from
        // the others.
        EXPECT_EQ(t.contains(QStringLiteral("Journal vom 01.03.25 bis 31.03.25")), p == 0);
        EXPECT_TRUE(t.contains(QStringLiteral("Brandvik Ostwerk AG")));
        EXPECT_TRUE(t.contains(QStringLiteral("Seestrasse 1")));
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Datum\\s+Von\\s+Bis\\s+Personal\\s+Text\\s+Kat\\.\\s+Zeit"))));
        // Footer: date and time, the page number alone in the middle, the report type.
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("31\\.03\\.25 17:45:09\\s+%1\\s+Kostenstellenausdruck")
                                                      .arg(p + 1))))
            << t.toStdString();
        EXPECT_EQ(t.contains(QStringLiteral("Gesamttotal")), p == texts.size() - 1);
    }
    // Every row is there once.
    const QString all = texts.join(QString());
    // The word boundary keeps "Zeile1" from also matching "Zeile10" or "Zeile150". The samples are
    // the first row, a middle one and the last.
    for (int i : {1, 75, 150})
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("Besprechung Zeile%1\\b").arg(i))), 1) << i;
    // 150 rows of 1:30 make 225 hours, so the hours must run on past 24.
    EXPECT_TRUE(all.contains(QStringLiteral("Gesamttotal 225:00")));
}

TEST_F(ReportEngineTest, RowsPerPageFollowTheBandHeights)
{
    report->SetRows(makeRows(200), false);
    const auto pages = report->Prepare();
    // What the band heights leave for rows: the page inside its margins, less the page header,
    // the column header and the page footer (and the title on the first page).
    const double pageInside = ReportUnits::MmToPixels(297 - 20);
    const double header = report->PageHeaderBand.Height;
    const double footer = report->PageFooterBand.Height;
    const double title = report->TitleBand.Height;
    const int rowHeight = TFormRepBasis::DetailHeight(1, DetailTextDesignHeight);
    // Rounding down reflects that a row which does not fit whole moves to the next page.
    const int first = static_cast<int>(std::floor((pageInside - header - title - ColumnHeaderHeight - footer) / rowHeight));
    const int others = static_cast<int>(std::floor((pageInside - header - ColumnHeaderHeight - footer) / rowHeight));
    // Dividing as floating point keeps the fraction, so a partly filled last page is counted. The
    // summary band is not part of the sum, so the row count must be one that leaves room for it on
    // the last page.
    ASSERT_EQ(pages->Count(), 1 + static_cast<int>(std::ceil((200.0 - first) / others)));
    EXPECT_EQ(detailsOn(pages->Pages[0]), first);
    // Stops before the last page, which holds the remainder and is checked on its own below.
    for (int p = 1; p + 1 < pages->Count(); ++p)
        EXPECT_EQ(detailsOn(pages->Pages[static_cast<size_t>(p)]), others) << p;
    EXPECT_EQ(detailsOn(pages->Pages.back()), 200 - first - others * (pages->Count() - 2));
    // No band reaches into the page footer or below the bottom margin.
    const double bottom = ReportUnits::MmToPixels(297 - 10);
    for (const TReportPage &page : pages->Pages)
        for (const TReportItem &item : page.Items) {
            // The footer may reach down to the bottom margin; every other band has to end above
            // the footer's height.
            if (item.Band == TReportBandType::PageFooter)
                EXPECT_LE(item.Rect.bottom(), bottom + 0.01);
            else
                EXPECT_LE(item.Rect.bottom(), bottom - footer + 0.01) << ReportBandName(item.Band).toStdString();
        }
}

TEST_F(ReportEngineTest, NoRowsStillPrintsOnePage)
{
    report->SetRows({}, false);
    const auto pages = report->Prepare();
    ASSERT_EQ(pages->Count(), 1);
    const QString file = writePdf(*pages, QStringLiteral("empty.pdf"));
    EXPECT_EQ(pdfinfoField(pdfinfo(file), QStringLiteral("Pages")), QStringLiteral("1"));
    // value(0) gives an empty string when no page was read, so the checks below fail instead of
    // reading out of range.
    const QString text = pdfPages(file).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Journal vom")));
    EXPECT_TRUE(text.contains(QStringLiteral("Gesamttotal 0:00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kostenstellenausdruck")));
}

TEST_F(ReportEngineTest, NothingIsDrawnInsideTheMargins)
{
    // The long text wraps and the groups add headers and footers, so more kinds of band come close
    // to the edges than with plain rows.
    report->SetRows(makeRows(60, QStringLiteral("Ein Text der sich über mehrere Zeilen zieht und am Rand umbricht"), 20),
                    true);
    const auto pages = report->Prepare();
    const QString file = writePdf(*pages, QStringLiteral("margins.pdf"));
    const QString html = TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), file, QStringLiteral("-")});
    // Captures the word's left, top, right and bottom edge in points, then its text for the
    // failure trace.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
    int words = 0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        ++words;
        SCOPED_TRACE(m.captured(5).toStdString());
        // 10 mm are 28.35 points, taken as 28.3 to allow for rounding in the output. 595.28 by
        // 841.89 is the A4 page in points.
        EXPECT_GE(m.captured(1).toDouble(), 28.3);
        EXPECT_GE(m.captured(2).toDouble(), 28.3);
        EXPECT_LE(m.captured(3).toDouble(), 595.28 - 28.3);
        EXPECT_LE(m.captured(4).toDouble(), 841.89 - 28.3);
    }
    // With no words matched the loop would check nothing and still pass, so a minimum is required.
    EXPECT_GT(words, 500);
}

TEST_F(ReportEngineTest, RowsAlternateFromWhiteLeftOutRowsDoNotCountAndGroupsStartAgain)
{
    std::vector<TRow> rows = makeRows(9, QStringLiteral("Zeile"), 5);
    // Indexes 1 and 2 are the rows numbered 2 and 3, in the middle of the first group, so rows 1
    // and 4 become neighbours.
    rows[1].Suppress = true;
    rows[2].Suppress = true;
    report->SetRows(rows, true);
    const auto pages = report->Prepare();
    const QColor white(Qt::white);
    const QColor shade = report->ListBackground();
    // Group 1: rows 1, 4, 5 printed (2 and 3 left out); group 2: rows 6 to 9.
    const std::vector<QColor> expected = {white, shade, white, white, shade, white, shade};
    EXPECT_EQ(detailFills(*pages), expected);
    const QStringList texts = pages->TextsOfPage(1);
    EXPECT_FALSE(texts.contains(QStringLiteral("Zeile Zeile2")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Zeile Zeile3")));
    // A left-out row takes no room: the next row sits right below the previous printed one.
    std::vector<QRectF> details;
    for (const TReportItem &item : pages->Pages[0].Items)
        if (item.Band == TReportBandType::Detail && item.Kind == TReportItem::Fill)
            details.push_back(item.Rect);
    ASSERT_GE(details.size(), 2u);
    // Exact equality of the edges rules out a gap left by the two rows in between.
    EXPECT_DOUBLE_EQ(details[1].top(), details[0].bottom());
    // Each group: header with its name, footer with its subtotal.
    EXPECT_TRUE(texts.contains(QStringLiteral("Gruppe 1")));
    // Left-out rows do not count towards the subtotal either: group 1 has three printed rows, 3 *
    // 1:30 = 4:30, and group 2 has four, which make 6:00.
    EXPECT_TRUE(texts.contains(QStringLiteral("Total 4:30")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Total 6:00")));
}

TEST_F(ReportEngineTest, WrappedTextIsCutAtTheRowsLineCount)
{
    const QString longText = QStringLiteral(
        "Sitzung mit dem Kunden über die neue Anlage, das Angebot und die Termine der Montage im Frühling, "
        "danach Rückfragen der Buchhaltung zu den offenen Rechnungen und ein Anruf beim Lieferanten");
    struct Case {
        int lines;
    };
    for (const Case c : {Case{1}, Case{2}, Case{3}}) {
        SCOPED_TRACE(c.lines);
        // The first argument is the number of text lines per row. The same report is used again
        // for each case, so this has to be set before every Prepare.
        report->SetLogo(c.lines, true, true);
        std::vector<TRow> rows = makeRows(2);
        rows[0].Text = longText;
        rows[1].Text = QStringLiteral("kurz");
        report->SetRows(rows, false);
        const auto pages = report->Prepare();
        const TReportItem *text = nullptr;
        const TReportItem *shortText = nullptr;
        // Items stand in row order, so the first Field4 is the long text and the second the short
        // one. A third row would overwrite shortText, hence exactly two rows.
        for (const TReportItem &item : pages->Pages[0].Items)
            if (item.Name == QLatin1String("Field4"))
                (text ? shortText : text) = &item;
        ASSERT_TRUE(text && shortText);
        EXPECT_EQ(text->Lines.size(), c.lines);
        EXPECT_TRUE(text->Clipped);
        // Wrapping drops the blank at each line break. Joined with single blanks, the lines must
        // give the start of the original text, so no word is lost before the cut.
        EXPECT_TRUE(longText.startsWith(text->Lines.join(QLatin1Char(' '))));
        EXPECT_EQ(shortText->Lines, QStringList{QStringLiteral("kurz")});
        EXPECT_FALSE(shortText->Clipped);
        // Every line fits the field; the row is as high as its lines allow.
        for (const QString &line : text->Lines)
            EXPECT_LE(ReportTextWidth(text->Font, line), text->Rect.width() + 0.01);
        // All kept lines must fit into the field's height, or the last one would be drawn outside
        // its row.
        EXPECT_LE(c.lines * text->LineHeight, text->Rect.height() + 0.01);
    }
}

TEST_F(ReportEngineTest, AStretchingFieldGrowsItsBand)
{
    // Layout 3 writes one line per category. Six rows give each of the three categories two rows,
    // 2 * 1:30 = 3:00, and the field three lines.
    report->sumCat = 3;
    report->catNames = [](qint64 id, QString &s, QString &t) {
        s = QStringLiteral("K%1").arg(id);
        t = QStringLiteral("Kategorie %1").arg(id);
    };
    report->SetRows(makeRows(6), false);
    const auto pages = report->Prepare();
    // The summary is printed after the rows, so it is looked for on the last page.
    const TReportPage &last = pages->Pages.back();
    const TReportItem *sum = findText(last, QStringLiteral("CatSummary"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->Lines, (QStringList{QStringLiteral("Kategorie 1 ( K1 ) : 3:00"), QStringLiteral("Kategorie 2 ( K2 ) : 3:00"),
                                       QStringLiteral("Kategorie 3 ( K3 ) : 3:00")}));
    EXPECT_TRUE(sum->Alignment & Qt::AlignRight);
    EXPECT_NEAR(sum->Rect.height(), 3 * sum->LineHeight, 0.01);
    // The band's own fill is absent; its height shows in where the page footer... the footer
    // stays at the bottom, and the summary field ends above it.
    EXPECT_LE(sum->Rect.bottom(), ReportUnits::MmToPixels(287) - report->PageFooterBand.Height + 0.01);
}

TEST_F(ReportEngineTest, AStoppedRunSaysSoAndKeepsWhatItLaidOut)
{
    report->SetRows(makeRows(300), false);
    int calls = 0;
    // Returning false stops the run. Calls 1 to 49 return true and the 50th false; since 50 rows
    // are expected, the row reported by the stopping call is still laid out.
    const auto pages = report->Prepare([&calls](int) { return ++calls < 50; });
    EXPECT_TRUE(pages->Cancelled);
    // The stopped run must leave the report ready for use, as it is prepared again below with the
    // same rows.
    EXPECT_FALSE(report->Running());
    int rows = 0;
    for (const TReportPage &page : pages->Pages)
        rows += detailsOn(page);
    EXPECT_EQ(rows, 50);
    // Progress counts the rows up to 100.
    std::vector<int> seen;
    report->Prepare([&seen](int p) {
        seen.push_back(p);
        return true;
    });
    ASSERT_FALSE(seen.empty());
    // With 300 rows and values up to 100, neighbouring calls repeat a value, so the order may stay
    // level but must not fall.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // Index 149 is the call for row 150 of 300, which is 50 percent. This relies on one progress
    // call per row.
    EXPECT_EQ(seen[149], 50);
}
