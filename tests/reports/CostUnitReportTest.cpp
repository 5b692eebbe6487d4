// The cost-unit report on the fixture database: subtotals, category lines, totals and budget
// against the sqlite3 tool, the selection of cost units and persons, breaks and the golden text.
#include "reports/RepCostUnitForm.h"
#include "tests/reports/ReportFixture.h"

#include <cmath>

using namespace ReportFixture;

namespace {

const QDate November(2024, 11, 1);
const QDate EndOfDecember(2024, 12, 31);

// In these tests SetCost comes before SetDates, and both are called again when a report is reused
// for another selection. The expected figures come from SQL built on period(), while lastPages
// gives access to the layout behind the text.
class CostUnitReportTest : public Fixture {
protected:
    // The page count of the PDF is handed out only on request and is not compared here; a test
    // that cares does so itself. The shared pointer in lastPages keeps the pages alive after this
    // call returns.
    QString render(TFormRepCostUnit &report, const QString &name, int *pageCount = nullptr)
    {
        const auto pages = run(report);
        const QString pdf = writePdf(*pages, name);
        if (pageCount)
            *pageCount = pdfPageCount(pdf);
        lastPages = pages;
        return pdfText(pdf);
    }
    // The restriction of the fixture's period as SQL.
    static QString period()
    {
        // The condition names the table by the alias j, so a statement that uses it must select
        // from "Journal j".
        return QStringLiteral("j.ActDate BETWEEN %1 AND %2").arg(DateToDayNumber(November)).arg(DateToDayNumber(EndOfDecember));
    }
    std::shared_ptr<const TReportPages> lastPages;
};

} // namespace

TEST_F(CostUnitReportTest, SubtotalsPerCostUnitAndTheTotalEqualTheDatabase)
{
    TFormRepCostUnit report(&dm, &settings);
    // No single cost unit (-1) and folder 0 together mean all cost units, as the expected figures
    // below carry no cost condition.
    report.SetCost(-1, 0, true, false, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    int pages = 0;
    const QString text = render(report, QStringLiteral("subtotals.pdf"), &pages);
    // A failed query would make each comparison below fail too, so the test stops here and prints
    // the messages.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // One footer line per cost unit with rows, in id order: its path, "Total", its subtotal.
    QStringList expected;
    // The tool's output has one row per line and its columns separated by "|", which is why it is
    // split twice. The ORDER BY matters: the expected lines are compared in the order in which the
    // report prints them.
    const QStringList rows =
        sql(QStringLiteral("SELECT j.CostId, SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                           "WHERE %1 GROUP BY j.CostId ORDER BY j.CostId")
                .arg(period()))
            .split(QLatin1Char('\n'));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        expected << dm.GetCostPosFullPath(f[0].toLongLong()) + QStringLiteral(" Total ") + dur(f[1].toLongLong());
    }
    const qint64 total = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                               "WHERE %1").arg(period()));
    // The grand total comes last and has no path before it. Adding it to the same list checks its
    // place after the subtotals too.
    expected << QStringLiteral("Total ") + dur(total);
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total \\S+$")), expected);
    // Pins the number of cost units with entries, so that a fixture that lost some of them is
    // noticed although report and database would still agree.
    EXPECT_EQ(rows.size(), 6);
    EXPECT_EQ(pages, lastPages->Count());
    // At least three pages, so that the check of the breaks below has more than one break to look
    // at.
    EXPECT_GT(pages, 2);
    expectBreaksWhereBandsFill(report, *lastPages);
    // The entry that ends at midnight ends at 24:00.
    EXPECT_EQ(linesMatching(text, QStringLiteral("Abendeinsatz")).value(0),
              QStringLiteral("20.12.24 20:00 24:00 Anna Meier Abendeinsatz bis Mitternacht FuE 4:00"));
}

// The expected line puts the category sums before the total, because the text of the PDF has them
// on one line. The categories are joined with Cat and the totals are not, so a deleted category
// shows up as a difference between the two.
TEST_F(CostUnitReportTest, CategoryLinesCountOnlyCategoriesThatExist)
{
    settings.SumCat = 2;
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, 0, true, false, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    const QString text = render(report, QStringLiteral("categories.pdf"));

    // Rows of the deleted category count in the subtotal, but in no category line.
    auto catLine = [this](const QString &where) {
        // Each category ends with a space so that "Total" can follow directly: sums of 4:00 and
        // 1:30 for categories A and B give "A : 4:00 B : 1:30 " and then "Total 5:30". With no
        // category left the line is empty and the total stands alone.
        QString line;
        // The inner join with Cat removes the rows of deleted categories. Empty parts are skipped
        // because a selection without any rows gives empty output, which would otherwise count as
        // one row without a second column.
        const QStringList rows = sql(QStringLiteral("SELECT t.CatText, SUM(j.Time100Min) FROM Journal j "
                                                    "JOIN Cost c ON c.CostId = j.CostId JOIN Cat t ON t.CatId = j.CatId "
                                                    "WHERE %1 %2 GROUP BY j.CatId ORDER BY j.CatId")
                                         .arg(period(), where))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &row : rows) {
            const QStringList f = row.split(QLatin1Char('|'));
            line += f[0] + QStringLiteral(" : ") + dur(f[1].toLongLong()) + QLatin1Char(' ');
        }
        return line;
    };
    QStringList expected;
    const QStringList costs = sql(QStringLiteral("SELECT DISTINCT j.CostId FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                                 "WHERE %1 ORDER BY j.CostId").arg(period()))
                                  .split(QLatin1Char('\n'));
    for (const QString &cost : costs) {
        // Without the join on Cat, so that time booked on a deleted category stays in the
        // subtotal.
        const qint64 sub = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j WHERE %1 AND j.CostId = %2")
                                      .arg(period(), cost));
        expected << catLine(QStringLiteral("AND j.CostId = ") + cost) + QStringLiteral("Total ") + dur(sub);
    }
    const qint64 total = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                               "WHERE %1").arg(period()));
    // An empty extra condition makes the same helper add up the categories over all cost units for
    // the summary.
    expected << catLine(QString()) + QStringLiteral("Total ") + dur(total);
    QStringList got = linesMatching(text, QStringLiteral("Total \\S+$"));
    EXPECT_EQ(got, expected);
    // Beta holds Beat's rows of the deleted category: more time than its category line shows.
    EXPECT_GT(sqlInt(QStringLiteral("SELECT COUNT(*) FROM Journal j WHERE j.CatId = %1 AND j.CostId = %2")
                         .arg(CatSales).arg(BetaC)),
              0);
}

// The fourth argument of SetCost is the budget box. The same report object is then used with the
// box off and with another folder, which also shows that a budget line does not survive from the
// selection before.
TEST_F(CostUnitReportTest, AFolderTakesItsSubFoldersAndComparesWithItsBudget)
{
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, Projekte, false, true, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    const QString text = render(report, QStringLiteral("folder.pdf"));

    // Alpha in the folder, Beta and Gamma in its sub-folder; nothing of Intern or the top.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Projekte/\\S+$")),
              (QStringList{QStringLiteral("Projekte/Alpha"), QStringLiteral("Projekte/Kunden/Beta"),
                           QStringLiteral("Projekte/Kunden/Gamma")}));
    // The names belong to cost units outside the folder, so any hit means that the selection
    // reached too far.
    EXPECT_TRUE(linesMatching(text, QStringLiteral("Allgemein|Schulung|Ferien")).isEmpty());

    // The budget: 1.5 x the standard week's target of the period's days.
    const QStringList week = sql(QStringLiteral("SELECT Day0, Day1, Day2, Day3, Day4, Day5, Day6 FROM PTime WHERE PersID = -1"))
                                 .split(QLatin1Char('|'));
    // Qt counts the days of the week from Monday = 1 to Sunday = 7, so Day0 is Monday's target and
    // Day6 Sunday's. The loop takes in both ends: 61 days, beginning with 1 November 2024, a
    // Friday, which reads Day4.
    qint64 target = 0;
    for (QDate d = November; d <= EndOfDecember; d = d.addDays(1))
        target += week[d.dayOfWeek() - 1].toLongLong();
    // Multiplied first, because 3 / 2 on its own is 1 in whole numbers and the budget would equal
    // the target.
    const qint64 budget = target * 3 / 2;
    const qint64 booked = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j WHERE %1 AND j.CostId IN (%2, %3, %4)")
                                     .arg(period()).arg(Alpha).arg(BetaC).arg(Gamma));
    // The wording below is the one for a budget not used up, so the test stops if the bookings
    // reach it. The check also keeps the division for the percentage away from a zero budget.
    ASSERT_LT(booked, budget);
    // The budget lines stand beside the total.
    const QString percent = QString::number(std::round(booked * 1000.0 / budget) / 10.0);
    // The percentage has one decimal at most, and none when it is zero: 855 tenths print as 85.5,
    // 850 as 85.
    EXPECT_EQ(linesMatching(text, QStringLiteral("Budget")),
              QStringList{QStringLiteral("Budget: ") + dur(budget) + QStringLiteral(" Budget-Unterschreitung: ") +
                          dur(budget - booked) + QStringLiteral(" Budget-Einsatz: ") + percent +
                          QStringLiteral(" % Total ") + dur(booked)});

    // Without the budget box, or for a folder without budget, no budget line.
    report.SetCost(-1, Projekte, false, false, false);
    // SetDates follows again after the change of the cost selection, as for a new report.
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    EXPECT_TRUE(linesMatching(render(report, QStringLiteral("nobox.pdf")), QStringLiteral("Budget")).isEmpty());
    // Here the box is on and the folder has no budget, the opposite of the case before.
    report.SetCost(-1, Intern, false, true, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    EXPECT_TRUE(linesMatching(render(report, QStringLiteral("nobudget.pdf")), QStringLiteral("Budget")).isEmpty());
}

// With one cost unit the subtotal already is the total. The box for the budget is on here, yet the
// footer line must be the only one that ends in a total.
TEST_F(CostUnitReportTest, ASingleCostUnitHasNoSummary)
{
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(BetaC, -1, false, true, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    const QString text = render(report, QStringLiteral("single.pdf"));
    const qint64 sub = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j WHERE %1 AND j.CostId = %2")
                                  .arg(period()).arg(BetaC));
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total \\S+$")),
              QStringList{QStringLiteral("Projekte/Kunden/Beta Total ") + dur(sub)});
    // The pages are searched as well as the text, since a summary band with other contents would
    // not match the pattern above.
    for (const TReportPage &page : lastPages->Pages)
        for (const TReportItem &item : page.Items)
            EXPECT_NE(item.Band, TReportBandType::Summary);
}

// The list of persons to leave out holds ids separated by commas, and the ids of Anna, Beat and
// Carla are 1, 2 and 3. With ownOnly the person passed to SetDates is the only one left, whatever
// the list says.
TEST_F(CostUnitReportTest, PersonsLeftOutOrOnlyTheOwnOne)
{
    struct Case {
        bool period;
        bool ownOnly;
        QString suppressed;
        QStringList persons; // who has rows
    };
    // The first two cases differ in the period flag too, so the list is tested with and without a
    // date condition. In the third case nobody is left out: Anna, whose id the text begins with,
    // still prints.
    const Case cases[] = {
        {true, false, QStringLiteral("2"), {QStringLiteral("Anna Meier"), QStringLiteral("Carla Frei")}},
        {false, false, QStringLiteral("2,3"), {QStringLiteral("Anna Meier")}},
        // Only numbers reach the statement.
        {true, false, QStringLiteral("1) OR (1=1"), {QStringLiteral("Anna Meier"), QStringLiteral("Beat Keller"),
                                                      QStringLiteral("Carla Frei")}},
        {true, true, QStringLiteral("3"), {QStringLiteral("Beat Keller")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suppressed.toStdString());
        // The list belongs to the fixture and lives through the whole loop, so a message from one
        // case would otherwise count against the next.
        errors.clear();
        TFormRepCostUnit report(&dm, &settings);
        report.SetCost(-1, 0, false, false, false);
        // Beat is passed in all cases, but counts only where ownOnly is set; otherwise Anna's rows
        // could not appear in the first one.
        report.SetDates(c.period, November, EndOfDecember, c.ownOnly, Beat, c.suppressed);
        const QString text = render(report, QStringLiteral("persons.pdf"));
        EXPECT_TRUE(errors.isEmpty());
        QStringList seen;
        // The names are tried in a fixed order, the same as in the cases, so the lists can be
        // compared directly whatever order the report prints them in.
        for (const QString &name : {QStringLiteral("Anna Meier"), QStringLiteral("Beat Keller"), QStringLiteral("Carla Frei")})
            if (text.contains(name))
                seen << name;
        EXPECT_EQ(seen, c.persons);
    }
}

// The dates passed lie in 2030, where the fixture has no entries: if the report used them despite
// the flag, the total would be zero. The report sets its own start and end date instead, and its
// title names no period.
TEST_F(CostUnitReportTest, WithoutPeriodEveryEntryCounts)
{
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, 0, false, false, false);
    report.SetDates(false, QDate(2030, 1, 1), QDate(2030, 1, 31), false, -1, QString());
    EXPECT_EQ(report.TitleStr, QStringLiteral("Journal"));
    EXPECT_EQ(report.StartDate, QDate(2024, 11, 1));
    EXPECT_EQ(report.EndDate, QDate(2024, 12, 31));
    const QString text = render(report, QStringLiteral("all.pdf"));
    const qint64 total =
        sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId"));
    // The anchor leaves out the subtotals, whose lines begin with the path of the cost unit.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Total \\S+$")), QStringList{QStringLiteral("Total ") + dur(total)});
}

// The pattern is not anchored, so a subtotal line would be found as well: without rows there is no
// cost unit group, only the summary. No placeholder row is asked for here.
TEST_F(CostUnitReportTest, AnEmptyPeriodPrintsOnePageWithAZeroTotal)
{
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, 0, true, true, false);
    report.SetDates(true, QDate(2030, 1, 1), QDate(2030, 1, 31), false, -1, QString());
    int pages = 0;
    const QString text = render(report, QStringLiteral("empty.pdf"), &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total")), QStringList{QStringLiteral("Total 0:00")});
    EXPECT_TRUE(text.contains(QStringLiteral("Journal vom 01.01.30 bis 31.01.30")));
}

// BudgetText is static and needs neither database nor report, so exact and odd amounts can be
// tested that no fixture booking has to produce.
TEST_F(CostUnitReportTest, BudgetLinesAndTheirPercentage)
{
    struct Case {
        qint64 budget, total;
        bool decimal;
        const char *locale;
        QString text;
    };
    // One hour in the unit of Time100Min. 855000 is thus 85.5 hours, and of a budget of 100 hours
    // 14.5 remain: 14:30, or 14.50 in decimal form.
    const qint64 h = 10000;
    // In the last three cases the remainder falls between minutes: 200000 - 100 is 19.99 hours,
    // that is 19 hours and 59.4 minutes, printed as 19:59. An exactly reached budget has its own
    // wording and no percentage.
    const Case cases[] = {
        {100 * h, 855000, false, "de_CH",
         QStringLiteral("Budget: 100:00    Budget-Unterschreitung: 14:30    Budget-Einsatz: 85.5 %")},
        {100 * h, 855000, true, "de_CH",
         QStringLiteral("Budget: 100.00    Budget-Unterschreitung: 14.50    Budget-Einsatz: 85.5 %")},
        {100 * h, 85 * h, false, "de_CH",
         QStringLiteral("Budget: 100:00    Budget-Unterschreitung: 15:00    Budget-Einsatz: 85 %")},
        {100 * h, 100 * h, false, "de_CH", QStringLiteral("Budget: 100:00    Budget erreicht")},
        {100 * h, 110 * h, false, "de_CH",
         QStringLiteral("Budget: 100:00    Budget-Überschreitung: 10:00    Budget-Einsatz: 110 %")},
        // The locale's separator.
        {100 * h, 855000, false, "de_DE",
         QStringLiteral("Budget: 100:00    Budget-Unterschreitung: 14:30    Budget-Einsatz: 85,5 %")},
        // Halves go to the even tenth: 0.05 % -> 0, 0.15 % -> 0.2, 0.25 % -> 0.2.
        {20 * h, 100, false, "de_CH", QStringLiteral("Budget: 20:00    Budget-Unterschreitung: 19:59    Budget-Einsatz: 0 %")},
        {20 * h, 300, false, "de_CH", QStringLiteral("Budget: 20:00    Budget-Unterschreitung: 19:58    Budget-Einsatz: 0.2 %")},
        {20 * h, 500, false, "de_CH", QStringLiteral("Budget: 20:00    Budget-Unterschreitung: 19:57    Budget-Einsatz: 0.2 %")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // BudgetText takes its decimal separator from the default locale, which is global to the
        // process, so it is set anew for each case.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(TFormRepCostUnit::BudgetText(c.budget, c.total, c.decimal), c.text);
    }
    // Puts the locale back for the tests that follow in the same process. The line is reached
    // after a failed case too, because EXPECT does not leave the function.
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
}

// One and two lines are too few for the long text, eight are enough, so both the cut and the
// complete text are covered.
TEST_F(CostUnitReportTest, LongTextsWrapOverTheRowsLinesAndAreCutThere)
{
    for (const int lines : {1, 2, 8}) {
        SCOPED_TRACE(lines);
        settings.TextLines = lines;
        TFormRepCostUnit report(&dm, &settings);
        report.SetCost(BetaC, -1, false, false, false);
        report.SetDates(true, QDate(2024, 11, 27), QDate(2024, 11, 27), false, Carla, QString());
        const auto pages = run(report);
        const TReportItem *text = nullptr;
        // The item is found by its first word, as the day may hold other entries. The pointer
        // leads into the page list and is valid as long as pages is held.
        for (const TReportItem &item : pages->Pages[0].Items)
            if (item.Name == QStringLiteral("Text") && item.Lines.join(QLatin1Char(' ')).startsWith(QStringLiteral("Abnahme")))
                text = &item;
        ASSERT_TRUE(text);
        // The detail band grows with the setting, 19 pixels per line and one more: 20 for one
        // line, 39 for two, 153 for eight.
        EXPECT_EQ(report.QuickRep.Detail.Height, lines * 19 + 1);
        if (lines < 8) {
            EXPECT_EQ(text->Lines.size(), lines);
            EXPECT_TRUE(text->Clipped);
            // The lines joined by single spaces must be a beginning of the full text: wrapping may
            // replace a space by a break, but may not lose or repeat a word.
            EXPECT_TRUE(LongText().startsWith(text->Lines.join(QLatin1Char(' '))));
        } else {
            EXPECT_FALSE(text->Clipped);
            EXPECT_EQ(text->Lines.join(QLatin1Char(' ')), LongText());
        }
    }
}

// The entries stay in Journal when their cost unit goes, and the join with Cost then drops them.
// The expected total is computed after the deletion, so it lacks them as well.
TEST_F(CostUnitReportTest, RowsOfADeletedCostUnitAreLeftOut)
{
    sql(QStringLiteral("DELETE FROM Cost WHERE CostId = %1").arg(Schulung));
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, 0, false, false, false);
    report.SetDates(true, November, EndOfDecember, false, -1, QString());
    const QString text = render(report, QStringLiteral("deletedcost.pdf"));
    const qint64 total = sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                               "WHERE %1").arg(period()));
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Total \\S+$")), QStringList{QStringLiteral("Total ") + dur(total)});
    // Shows that the deletion left entries behind; had they gone too, the comparison above would
    // pass without testing anything.
    EXPECT_GT(sqlInt(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE CostId = %1").arg(Schulung)), 0);
}

// Two weeks, Monday 18 to Friday 29 November 2024, for the folder of the customers, with the
// category sums in mode 1, which no other test of this report sets.
TEST_F(CostUnitReportTest, GoldenText)
{
    settings.SumCat = 1;
    TFormRepCostUnit report(&dm, &settings);
    report.SetCost(-1, Kunden, true, false, false);
    report.SetDates(true, QDate(2024, 11, 18), QDate(2024, 11, 29), false, -1, QString());
    expectGolden(render(report, QStringLiteral("golden.pdf")), QStringLiteral("Kostenstellenausdruck.txt"));
}
