// The expense report on the fixture database: count and total against the sqlite3 tool, the
// person and cost criteria with their filter lines, the receipt column, own texts, the
// calculation line, amounts beyond a sync slot and the golden text.
#include "reports/RepExpensForm.h"
#include "tests/reports/ReportFixture.h"

using namespace ReportFixture;

namespace {

const QDate November(2024, 11, 1);
const QDate EndOfDecember(2024, 12, 31);

// The expected summary is built from SQL with the same period that the tests pass to SetDates, so
// expectedSummary fits only a report over the two months. As itemNamed reads lastPages, render has
// to come first.
class ExpenseReportTest : public Fixture {
protected:
    // Checks on the way that the PDF has as many pages as the layout, so each test that renders
    // here covers this too.
    QString render(TFormRepExpens &report, const QString &name)
    {
        lastPages = run(report);
        const QString pdf = writePdf(*lastPages, name);
        EXPECT_EQ(pdfPageCount(pdf), lastPages->Count());
        return pdfText(pdf);
    }
    // The count line and the total as the report prints them for a selection in SQL.
    QStringList expectedSummary(const QString &where)
    {
        // The extra condition has to bring its own "AND" or be empty. It is filled in last, so
        // that a percent sign in it could not be taken for a place marker of the dates.
        const QString from = QStringLiteral("FROM Expense e JOIN Pers p ON p.PersID = e.PersId JOIN Cost c ON c.CostId = "
                                            "e.CostId WHERE e.ActDate BETWEEN %1 AND %2 %3")
                                 .arg(DateToDayNumber(November))
                                 .arg(DateToDayNumber(EndOfDecember))
                                 .arg(where);
        const qint64 count = sqlInt(QStringLiteral("SELECT COUNT(*) ") + from);
        // SUM over no rows is NULL in SQL; COALESCE turns it into 0, which can be formatted like
        // any other amount.
        const qint64 sum = sqlInt(QStringLiteral("SELECT COALESCE(SUM(e.Amount), 0) ") + from);
        // The count is written without padding and the amount trimmed, because the lines taken
        // from the PDF have single spaces between their parts.
        return {QStringLiteral("Total %1 Spesenbeleg(e) %2 CHF").arg(count).arg(AmountToStr(sum).trimmed())};
    }
    // Looks at the detail band alone; captions and filter lines do not count as a column being
    // there.
    bool itemNamed(const QString &name) const
    {
        for (const TReportPage &page : lastPages->Pages)
            for (const TReportItem &item : page.Items)
                if (item.Name == name && item.Band == TReportBandType::Detail)
                    return true;
        return false;
    }
    std::shared_ptr<const TReportPages> lastPages;
};

} // namespace

// A case gives the selection to the report and to SQL, and also names the filter line and the
// columns that must remain. A single person removes Field3, a single cost unit Field2, a folder
// neither.
TEST_F(ExpenseReportTest, CriteriaCountAndTotalEqualTheDatabase)
{
    settings.UseExpRefNo = true;
    struct Case {
        const char *name;
        qint64 pers, cost, group;
        QString where, costLine, personLine;
        bool costColumn, personColumn;
    };
    // As in the cost-unit report, cost -1 with folder 0 restricts nothing. The ids in the
    // conditions are those of the constants beside them, so both have to change together.
    const Case cases[] = {
        {"all", -1, -1, 0, QString(), QString(), QString(), true, true},
        {"person", Carla, -1, 0, QStringLiteral("AND e.PersId = 3"), QString(), QStringLiteral("Personal: Carla Frei"),
         true, false},
        {"unit", -1, BetaC, -1, QStringLiteral("AND e.CostId = 2"), QStringLiteral("Kostenstelle: Projekte/Kunden/Beta"),
         QString(), false, true},
        // The folder and its sub-folder.
        {"folder", -1, -1, Projekte, QStringLiteral("AND e.CostId IN (1, 2, 3)"),
         QStringLiteral("Kostenstellengruppe: Projekte"), QString(), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFormRepExpens report(&dm, &settings);
        report.SetDates(true, November, EndOfDecember);
        report.SetFilter(c.pers, c.cost, c.group, false);
        // Read before the report runs: SetDates and SetFilter alone must have filled the captions.
        EXPECT_EQ(report.QRLabelCostFilter->Caption, c.costLine);
        EXPECT_EQ(report.QRLabelPersonalFilter->Caption, c.personLine);
        const QString text = render(report, QStringLiteral("expenses.pdf"));
        EXPECT_EQ(linesMatching(text, QStringLiteral("^Total")), expectedSummary(c.where));
        EXPECT_EQ(itemNamed(QStringLiteral("Field2")), c.costColumn);
        EXPECT_EQ(itemNamed(QStringLiteral("Field3")), c.personColumn);
        EXPECT_TRUE(errors.isEmpty());
    }
}

// The padding is lost in the lines read from the PDF, so this test asks the laid out page itself.
// The count takes four places after a space: "Total", four spaces, "4".
TEST_F(ExpenseReportTest, TheCountLineRightAlignsInFourPlaces)
{
    TFormRepExpens report(&dm, &settings);
    report.SetDates(true, QDate(2024, 12, 1), EndOfDecember);
    report.SetFilter(-1, -1, 0, false);
    const auto pages = run(report);
    // Pages are counted from 1 here, so Count() is the last one, where the summary stands.
    EXPECT_TRUE(pages->TextsOfPage(pages->Count()).contains(QStringLiteral("Total    4 Spesenbeleg(e)")));
}

// Switching the column off must change the layout only: the count and the total are compared with
// the same SQL figures in both rounds, including the expenses that have no receipt number.
TEST_F(ExpenseReportTest, WithoutReceiptNumbersTheColumnGoesAndTheRowsStillCount)
{
    for (const bool refNo : {true, false}) {
        SCOPED_TRACE(refNo);
        settings.UseExpRefNo = refNo;
        TFormRepExpens report(&dm, &settings);
        report.SetDates(true, November, EndOfDecember);
        report.SetFilter(-1, -1, 0, false);
        const QString text = render(report, QStringLiteral("receipts.pdf"));
        EXPECT_EQ(itemNamed(QStringLiteral("Field1")), refNo);
        // The search heeds upper and lower case, so the "beleg" within "Spesenbeleg(e)" in the
        // count line does not pass for the column's caption.
        EXPECT_EQ(text.contains(QStringLiteral("Beleg")), refNo);
        EXPECT_EQ(linesMatching(text, QStringLiteral("^Total")), expectedSummary(QString()));
        // The cost column begins where the receipt column stood.
        double costLeft = -1;
        // The item's position includes the page margin of 10 mm, which is taken off to compare
        // with the column's own coordinates. If no Field2 is found the value stays -1 and the
        // comparison fails.
        for (const TReportItem &item : lastPages->Pages[0].Items)
            if (item.Name == QStringLiteral("Field2"))
                costLeft = item.Rect.left() - ReportUnits::MmToPixels(10);
        EXPECT_DOUBLE_EQ(costLeft, refNo ? 62 + report.BelegWid + 2 : 62);
        // The unnumbered twins print no number; the numbered ones theirs.
        EXPECT_EQ(linesMatching(text, QStringLiteral("Parkgebühr")).size(), 2);
        // Only with the column on can a line show its number between date and cost unit.
        if (refNo)
            EXPECT_EQ(linesMatching(text, QStringLiteral("^04.12.24 101 Alpha Anna Meier Material")).size(), 1);
    }
}

// The own summation text also changes the form of the line: a colon and the bare count follow it,
// instead of the count with "Spesenbeleg(e)".
TEST_F(ExpenseReportTest, OwnTitleAndSummationTextReplaceTheDefaults)
{
    settings.UseDefaultExpText = false;
    settings.ExpRepTitle = QStringLiteral("Auslagen");
    settings.ExpRepSummation = QStringLiteral("Anzahl Belege");
    TFormRepExpens report(&dm, &settings);
    report.SetDates(true, November, EndOfDecember);
    report.SetFilter(-1, -1, 0, false);
    const QString text = render(report, QStringLiteral("own.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Auslagen vom 01.11.24 bis 31.12.24")));
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Anzahl Belege")), QStringList{QStringLiteral("Anzahl Belege: 6 312.20 CHF")});
    // Without a period the title is the own text alone; setting the dates again must rebuild it
    // and not keep the old range.
    report.SetDates(false, November, EndOfDecember);
    EXPECT_EQ(report.TitleStr, QStringLiteral("Auslagen"));
}

// The second line is wanted by the calculation and allowed by TextLines, and the three cases take
// one of the two away in turn. The caption names the calculation only where there is room to print
// it.
TEST_F(ExpenseReportTest, TheCalculationFollowsTheTextOnItsOwnLine)
{
    struct Case {
        bool calc;
        int lines;
        QString caption;
        QStringList text; // the text field of the travel expense
    };
    const Case cases[] = {
        {true, 2, QStringLiteral("Text / Berechnung"), {QStringLiteral("Fahrt zur Schulung"), QStringLiteral("120.50 km à   0.70")}},
        // One line: the calculation still follows on a new line (cut there), the caption stays.
        {true, 1, QStringLiteral("Text"), {QStringLiteral("Fahrt zur Schulung")}},
        {false, 2, QStringLiteral("Text"), {QStringLiteral("Fahrt zur Schulung")}},
    };
    for (const Case &c : cases) {
        // One number for both settings: 21 and 11 with the calculation, 20 without.
        SCOPED_TRACE(c.lines * 10 + c.calc);
        settings.UseExpCalc = c.calc;
        settings.TextLines = c.lines;
        TFormRepExpens report(&dm, &settings);
        // One single day, that of the travel expense, so that the loop below meets its text field
        // and not that of another row; with more rows the last one found would win.
        report.SetDates(true, QDate(2024, 12, 12), QDate(2024, 12, 12));
        report.SetFilter(-1, -1, 0, false);
        const auto pages = run(report);
        QStringList caption, text;
        bool clipped = false;
        for (const TReportItem &item : pages->Pages[0].Items) {
            if (item.Name == QStringLiteral("Caption4"))
                caption = item.Lines;
            if (item.Name == QStringLiteral("Field4")) {
                text = item.Lines;
                clipped = item.Clipped;
            }
        }
        EXPECT_EQ(caption, QStringList{c.caption});
        EXPECT_EQ(text, c.text);
        // The text is cut only when the calculation follows and there is a single line to hold
        // both; without the calculation it fits.
        EXPECT_EQ(clipped, c.calc && c.lines == 1);
    }
}

TEST_F(ExpenseReportTest, AmountsAndReceiptNumbersBeyondASyncSlotPrintWhole)
{
    // A row the store would refuse, as it may stand in an older database.
    sql(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, Param3, "
                       "Param4) VALUES (%1, 1, 1, 3000000000, 'Gross', 0, 500000000000, 0, 0, 0, '')")
            .arg(Day(2024, 12, 31)));
    // The receipt column has to be on, or the large number would not be printed at all.
    settings.UseExpRefNo = true;
    TFormRepExpens report(&dm, &settings);
    report.SetDates(true, QDate(2024, 12, 31), QDate(2024, 12, 31));
    report.SetFilter(-1, -1, 0, false);
    const QString text = render(report, QStringLiteral("big.pdf"));
    // The receipt number 3000000000 is above 2147483647, the largest signed 32-bit value, and the
    // amount is far beyond it. Amounts are stored in hundredths: 500000000000 prints as
    // 5000000000.00, so any step through 32 bits would show in the text.
    EXPECT_EQ(linesMatching(text, QStringLiteral("Gross")),
              QStringList{QStringLiteral("31.12.24 3000000000 Alpha Anna Meier Gross 5000000000.00")});
    // The total is checked apart from the row, because adding up could lose digits even where the
    // single amount prints whole.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Total")),
              QStringList{QStringLiteral("Total 1 Spesenbeleg(e) 5000000000.00 CHF")});
}

// All expenses of the two months with the receipt column and two text lines per row, so that the
// stored text holds numbered and unnumbered receipts side by side.
TEST_F(ExpenseReportTest, GoldenText)
{
    settings.UseExpRefNo = true;
    settings.TextLines = 2;
    TFormRepExpens report(&dm, &settings);
    report.SetDates(true, November, EndOfDecember);
    report.SetFilter(-1, -1, 0, false);
    expectGolden(render(report, QStringLiteral("golden.pdf")), QStringLiteral("Spesen-Report.txt"));
}
