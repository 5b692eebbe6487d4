// The combined report on the fixture database: the search frame's criteria against the sqlite3
// tool, the filter lines, the columns a criterion removes, a query error and the golden text.
#include "reports/RepCombForm.h"
#include "tests/reports/ReportFixture.h"

#include <QFile>

using namespace ReportFixture;

namespace {

// The first day of that month, not the month itself. With EndOfDecember it bounds the period used
// against the database, and both days belong to it, as SQL's BETWEEN includes its ends.
const QDate November(2024, 11, 1);
const QDate EndOfDecember(2024, 12, 31);

// The search frame's category list: the categories in id order (1, 3, 4), then "ohne Kategorie".
const TCatList CatPositions = {-1, 0, -1, 1, 2};

// The helpers detailRows and itemNamed read the pages of the latest render, so a test has to call
// render first; before that lastPages is null and would be dereferenced.
class CombReportTest : public Fixture {
protected:
    // Lays the report out once, keeps those pages for the helpers below and returns the text read
    // back from the PDF made of them. A test can thus check the layout and the printed file of one
    // and the same run. The page count uses EXPECT because ASSERT cannot stand in a function that
    // returns a value.
    QString render(TFormRepComb &report, const QString &name)
    {
        lastPages = run(report);
        const QString pdf = writePdf(*lastPages, name);
        EXPECT_EQ(pdfPageCount(pdf), lastPages->Count());
        return pdfText(pdf);
    }
    // A printed row consists of several items that share one band number, so the distinct numbers
    // are counted, not the items. The set spans the pages: the count is right only while a number
    // is not used again on a later page.
    int detailRows() const
    {
        QSet<int> bands;
        for (const TReportPage &page : lastPages->Pages)
            for (const TReportItem &item : page.Items)
                if (item.Band == TReportBandType::Detail)
                    bands.insert(item.BandNo);
        return bands.size();
    }
    // The band belongs to the question: a column has its caption in the header and its values in
    // the detail band, and the two are asked for separately.
    bool itemNamed(const QString &name, TReportBandType band) const
    {
        for (const TReportPage &page : lastPages->Pages)
            for (const TReportItem &item : page.Items)
                if (item.Name == name && item.Band == band)
                    return true;
        return false;
    }
    std::shared_ptr<const TReportPages> lastPages;
};

} // namespace

// Each case states one selection twice, as arguments of SetFilter and as an SQL condition; the row
// count and the sum of times must agree. The conditions carry literal ids, so they have to be kept
// in step with the fixture's constants, for example 2 for BetaC.
TEST_F(CombReportTest, CriteriaSelectWhatTheDatabaseSelects)
{
    struct Case {
        const char *name;
        // Here -1 leaves a criterion open: the cases that pass it add no condition for that field.
        qint64 pers, cost, group;
        QString search;
        QVector<bool> checks; // categories 1, 3, 4, "ohne Kategorie"
        QString where;        // the same selection in SQL
    };
    const QString base = QStringLiteral("j.ActDate BETWEEN %1 AND %2").arg(DateToDayNumber(November)).arg(DateToDayNumber(EndOfDecember));
    const Case cases[] = {
        {"all", -1, -1, -1, QString(), {true, true, true, true}, QString()},
        // Any letter case: "Kundenauftrag abc" and "ABC Ablage".
        {"abc", -1, -1, -1, QStringLiteral("abc"), {true, true, true, true}, QStringLiteral("upper(j.Text) LIKE '%ABC%'")},
        {"folder", -1, -1, Projekte, QString(), {true, true, true, true}, QStringLiteral("j.CostId IN (1, 2, 3)")},
        {"unit", -1, BetaC, -1, QString(), {true, true, true, true}, QStringLiteral("j.CostId = 2")},
        {"person", Carla, -1, -1, QString(), {true, true, true, true}, QStringLiteral("j.PersId = 3")},
        // Without "ohne Kategorie" the entries without category, and those of a category no
        // longer in the list, are gone.
        {"no empty category", -1, -1, -1, QString(), {true, true, true, false},
         QStringLiteral("j.CatId IN (1, 3, 4)")},
        {"only Dok", -1, -1, -1, QString(), {false, false, true, false}, QStringLiteral("j.CatId = 4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each case, so that no criterion of the case before can linger.
        TFormRepComb report(&dm, &settings);
        report.SetDates(true, November, EndOfDecember);
        report.SetFilter(c.pers, c.cost, c.group, c.search, CatPositions, c.checks, true, false, false);
        const QString text = render(report, QStringLiteral("comb.pdf"));
        // Category 2 was deleted: the search frame does not list it, so its entries never pass.
        const QString where = base + QStringLiteral(" AND j.CatId <> 2") +
                              (c.where.isEmpty() ? QString() : QStringLiteral(" AND ") + c.where);
        // The inner joins drop entries whose person or cost unit no longer exists, from the count
        // as well as from the sum.
        const QString from = QStringLiteral("FROM Journal j JOIN Pers p ON p.PersID = j.PersId JOIN Cost c ON c.CostId = "
                                            "j.CostId WHERE ") + where;
        EXPECT_EQ(detailRows(), sqlInt(QStringLiteral("SELECT COUNT(*) ") + from));
        // The pattern wants the duration at the end of the line, and the comparison is with a list
        // of one: a second line ending in a total would fail as well.
        EXPECT_EQ(linesMatching(text, QStringLiteral("Total \\S+$")),
                  QStringList{QStringLiteral("Total ") + dur(sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) ") + from))});
        EXPECT_TRUE(errors.isEmpty());
    }
}

// Choosing one person or one cost unit gives every row the same value there, so the name moves to
// a filter line and its column goes. A folder may hold several cost units, so it gets a line but
// keeps the column.
TEST_F(CombReportTest, FilterLinesAndTheColumnsACriterionMakesNeedless)
{
    struct Case {
        qint64 pers, cost, group;
        QString search;
        QString costLine, personLine, textLine;
        bool costColumn, personColumn;
    };
    // The text filter is shown in capitals whatever was typed: "projekt" gives "PROJEKT".
    const Case cases[] = {
        {-1, -1, -1, QString(), QString(), QString(), QString(), true, true},
        {Anna, -1, -1, QStringLiteral("projekt"), QString(), QStringLiteral("Personal: Anna Meier"),
         QStringLiteral("Textfilter: \"PROJEKT\""), true, false},
        {-1, -1, Projekte, QString(), QStringLiteral("Kostenstellengruppe: Projekte"), QString(), QString(), true, true},
        {-1, BetaC, -1, QString(), QStringLiteral("Kostenstelle: Projekte/Kunden/Beta"), QString(), QString(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.costLine.toStdString() + c.personLine.toStdString());
        TFormRepComb report(&dm, &settings);
        report.SetDates(true, November, EndOfDecember);
        report.SetFilter(c.pers, c.cost, c.group, c.search, CatPositions, {true, true, true, true}, false, false, false);
        // The captions are already set once SetFilter returns, before the report runs; the loop
        // after the rendering checks that they also reach the paper.
        EXPECT_EQ(report.QRLabelCostFilter->Caption, c.costLine);
        EXPECT_EQ(report.QRLabelPersonalFilter->Caption, c.personLine);
        EXPECT_EQ(report.QRLabelTextFilter->Caption, c.textLine);
        const QString text = render(report, QStringLiteral("lines.pdf"));
        for (const QString &line : {c.costLine, c.personLine, c.textLine})
            if (!line.isEmpty())
                EXPECT_TRUE(text.contains(line)) << line.toStdString();
        // Name0 is the cost column and Name1 the person column. Caption and values are checked
        // apart, since a column that lost only one of them would still be wrong.
        EXPECT_EQ(itemNamed(QStringLiteral("CapName0"), TReportBandType::ColumnHeader), c.costColumn);
        EXPECT_EQ(itemNamed(QStringLiteral("Name0"), TReportBandType::Detail), c.costColumn);
        EXPECT_EQ(itemNamed(QStringLiteral("CapName1"), TReportBandType::ColumnHeader), c.personColumn);
        EXPECT_EQ(itemNamed(QStringLiteral("Name1"), TReportBandType::Detail), c.personColumn);
    }
}

// Here the position list places category 2 at index 1, between 1 and 3, so the check list needs
// five entries instead of four. Its entries therefore pass the filter, but there is no name left
// to print for them.
TEST_F(CombReportTest, CategorySummaryNamesADeletedCategoryWithADash)
{
    settings.SumCat = 1;
    TFormRepComb report(&dm, &settings);
    report.SetDates(true, November, EndOfDecember);
    // A list filled before category 2 was deleted still offers it.
    report.SetFilter(Beat, -1, -1, QString(), {-1, 0, 1, 2, 3}, {true, true, true, true, true}, true, false, false);
    const QString text = render(report, QStringLiteral("cats.pdf"));
    // Read from Journal alone: a join with the category table would lose just the rows this test
    // is about.
    const qint64 sales = sqlInt(QStringLiteral("SELECT SUM(Time100Min) FROM Journal WHERE PersId = %1 AND CatId = %2 AND "
                                               "ActDate BETWEEN %3 AND %4")
                                    .arg(Beat).arg(CatSales).arg(DateToDayNumber(November)).arg(DateToDayNumber(EndOfDecember)));
    // The anchor picks the line that begins with the dash, so the named categories of the same
    // summary do not disturb the comparison.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^- : ")), QStringList{QStringLiteral("- : ") + dur(sales)});
}

TEST_F(CombReportTest, AQueryErrorIsShownAndTheReportPrintsPlaceholders)
{
    // The report's statement needs this table, so dropping it makes the query fail while the
    // database itself stays open.
    sql(QStringLiteral("DROP TABLE Cost"));
    TFormRepComb report(&dm, &settings);
    // Connected before the criteria are set, because the error is expected by the time SetFilter
    // returns and not first during the run.
    report.OnError = [this](const QString &text) { errors << text; };
    report.SetDates(true, November, EndOfDecember);
    report.SetFilter(-1, -1, -1, QString(), CatPositions, {true, true, true, true}, true, false, false);
    // ASSERT, since the next lines read errors[0] and must not do so on an empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Fehler in:EDatabaseError "))) << errors[0].toStdString();
    // The message ends with the complete statement, so the text compared follows the report's SQL
    // and needs no change when that does.
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(" :") + report.Statement()));
    EXPECT_FALSE(report.QueryOpen());
    // A closed query does not stop the run: the layout yields one detail row with a dash for each
    // of its three texts, and a total of zero.
    const QString text = render(report, QStringLiteral("error.pdf"));
    EXPECT_EQ(detailRows(), 1);
    EXPECT_EQ(linesMatching(text, QStringLiteral("^- - -$")), QStringList{QStringLiteral("- - -")});
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total")), QStringList{QStringLiteral("Total 0:00")});
}

// Monday to Friday of one week, narrowed by folder and search text together, with the category
// summary in mode 2. The stored text covers the combination that the tests above take one by one.
TEST_F(CombReportTest, GoldenText)
{
    settings.SumCat = 2;
    TFormRepComb report(&dm, &settings);
    report.SetDates(true, QDate(2024, 11, 25), QDate(2024, 11, 29));
    report.SetFilter(-1, -1, Kunden, QStringLiteral("ARBEIT"), CatPositions, {true, true, true, true}, true, false, false);
    expectGolden(render(report, QStringLiteral("golden.pdf")), QStringLiteral("Kombinierter-Report.txt"));
}
