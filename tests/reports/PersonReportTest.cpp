// The person report on the fixture database: subtotals, totals and category sums against the
// sqlite3 tool, one person without a group footer, long cost names and the golden text.
#include "reports/RepPersonForm.h"
#include "tests/reports/ReportFixture.h"

using namespace ReportFixture;

namespace {

// Prints the person report on the fixture database, writes it as a PDF and compares the text of
// that PDF with lines that are computed by SQL from the same data, written out in the test or kept
// in a stored file. Each test gives the report its persons and dates before render runs it. render
// also keeps the pages in lastPages, for questions the text cannot answer, such as the band a line
// came from or the width of a column.
const QDate November(2024, 11, 1);
const QDate EndOfDecember(2024, 12, 31);

class PersonReportTest : public Fixture {
protected:
    // The PDF must have as many pages as the report; then its text is returned for the comparison.
    // A second call replaces lastPages, so pointers into the old pages must not be used after it.
    QString render(TFormRepPerson &report, const QString &name)
    {
        lastPages = run(report);
        const QString pdf = writePdf(*lastPages, name);
        EXPECT_EQ(pdfPageCount(pdf), lastPages->Count());
        return pdfText(pdf);
    }
    // BETWEEN includes both days. The condition names the alias j, so a query that uses it must
    // call the journal j.
    QString period(const QDate &s, const QDate &e) const
    {
        return QStringLiteral("j.ActDate BETWEEN %1 AND %2").arg(DateToDayNumber(s)).arg(DateToDayNumber(e));
    }
    // "Text : duration " per existing category, ascending id.
    QString catLine(const QString &where)
    {
        QString line;
        // Categories without entries in the period give no row and so no text. An empty result
        // would split into one empty string without a second field, hence SkipEmptyParts.
        for (const QString &row : sql(QStringLiteral("SELECT t.CatText, SUM(j.Time100Min) FROM Journal j JOIN Pers p ON "
                                                     "p.PersID = j.PersId JOIN Cat t ON t.CatId = j.CatId WHERE %1 "
                                                     "GROUP BY j.CatId ORDER BY j.CatId")
                                          .arg(where))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = row.split(QLatin1Char('|'));
            line += f[0] + QStringLiteral(" : ") + dur(f[1].toLongLong()) + QLatin1Char(' ');
        }
        return line;
    }
    std::shared_ptr<const TReportPages> lastPages;
};

// Looks at the items, so a band that printed nothing is not found.
bool hasBand(const TReportPages &pages, TReportBandType type)
{
    for (const TReportPage &page : pages.Pages)
        for (const TReportItem &item : page.Items)
            if (item.Band == type)
                return true;
    return false;
}

} // namespace

TEST_F(PersonReportTest, SubtotalsPerPersonCategoriesAndTotalEqualTheDatabase)
{
    // With 2 the category sums carry CatText, with 1, as in the next test, ShortText.
    settings.SumCat = 2;
    TFormRepPerson report(&dm, &settings);
    report.SetPers(-1, true, false, false);
    // December: Carla has no entries then and gets no group.
    const QDate start(2024, 12, 1);
    report.SetDates(true, start, EndOfDecember);
    const QString text = render(report, QStringLiteral("persons.pdf"));
    ASSERT_TRUE(errors.isEmpty());
    QStringList expected;
    // One line per person with entries, in the order of the ids; the grand total is added below as
    // the last line.
    for (const QString &pers : sql(QStringLiteral("SELECT DISTINCT j.PersId FROM Journal j WHERE %1 ORDER BY j.PersId")
                                       .arg(period(start, EndOfDecember)))
                                   .split(QLatin1Char('\n'))) {
        const QString where = period(start, EndOfDecember) + QStringLiteral(" AND j.PersId = ") + pers;
        expected << catLine(where) + QStringLiteral("Total ") +
                        dur(sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j WHERE ") + where));
    }
    expected << catLine(period(start, EndOfDecember)) + QStringLiteral("Total ") +
                    dur(sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Pers p ON p.PersID = j.PersId "
                                              "WHERE ") +
                               period(start, EndOfDecember)));
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total \\S+$")), expected);
    // Two persons and the grand total. This also keeps the comparison above from passing on two
    // empty lists.
    EXPECT_EQ(expected.size(), 3);
    EXPECT_EQ(linesMatching(text, QStringLiteral("^(Anna Meier|Beat Keller|Carla Frei)$")),
              (QStringList{QStringLiteral("Anna Meier"), QStringLiteral("Beat Keller")}));
    expectBreaksWhereBandsFill(report, *lastPages);
    // The cost unit by its name; the entry that ends at midnight ends at 24:00.
    EXPECT_EQ(linesMatching(text, QStringLiteral("Abendeinsatz")).value(0),
              QStringLiteral("20.12.24 20:00 24:00 Alpha Abendeinsatz bis Mitternacht FuE 4:00"));
}

// A single person's sums stand in the summary alone. The list expected below has one line, so a
// group footer repeating the total would fail it.
TEST_F(PersonReportTest, OnePersonHasNoGroupFooterAndTheSummaryHoldsItsTotal)
{
    settings.SumCat = 1;
    TFormRepPerson report(&dm, &settings);
    report.SetPers(Carla, true, false, false);
    report.SetDates(true, November, EndOfDecember);
    const QString text = render(report, QStringLiteral("carla.pdf"));
    // Asks the pages, because the text does not tell which band a total belongs to.
    EXPECT_FALSE(hasBand(*lastPages, TReportBandType::GroupFooter));
    EXPECT_TRUE(hasBand(*lastPages, TReportBandType::GroupHeader));
    const QString where = period(November, EndOfDecember) + QStringLiteral(" AND j.PersId = %1").arg(Carla);
    QString cats;
    // catLine cannot be used here, because it reads CatText and SumCat 1 prints ShortText.
    for (const QString &row : sql(QStringLiteral("SELECT t.ShortText, SUM(j.Time100Min) FROM Journal j JOIN Cat t ON "
                                                 "t.CatId = j.CatId WHERE %1 GROUP BY j.CatId ORDER BY j.CatId")
                                      .arg(where))
                                  .split(QLatin1Char('\n'))) {
        const QStringList f = row.split(QLatin1Char('|'));
        cats += f[0] + QStringLiteral(" : ") + dur(f[1].toLongLong()) + QLatin1Char(' ');
    }
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total \\S+$")),
              QStringList{cats + QStringLiteral("Total ") +
                          dur(sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j WHERE ") + where))});
    EXPECT_FALSE(text.contains(QStringLiteral("Anna Meier")));
}

TEST_F(PersonReportTest, LongCostNamesPrintTheFullPathInAWiderColumn)
{
    for (const bool longNames : {false, true}) {
        SCOPED_TRACE(longNames);
        TFormRepPerson report(&dm, &settings);
        report.SetPers(Beat, false, longNames, false);
        report.SetDates(true, QDate(2024, 11, 29), QDate(2024, 11, 29));
        const QString text = render(report, QStringLiteral("long.pdf"));
        // Points into lastPages and stays valid until the next render. If several detail rows
        // match, the last one on the page is measured.
        const TReportItem *name = nullptr;
        for (const TReportItem &item : lastPages->Pages[0].Items)
            if (item.Name == QStringLiteral("Name0") && item.Band == TReportBandType::Detail)
                name = &item;
        ASSERT_TRUE(name);
        EXPECT_DOUBLE_EQ(name->Rect.width(), TFormRepBasis::CostColWidth(settings.ColWidCost, longNames));
        // Only the cost unit's name grows into its path, "Beta" into "Projekte/Kunden/Beta".
        // "Ferien" stands twice because another column holds the same word.
        EXPECT_EQ(linesMatching(text, QStringLiteral("^29.11.24")),
                  (QStringList{longNames ? QStringLiteral("29.11.24 8:00 12:00 Projekte/Kunden/Beta Kundenauftrag abc 21 4:00")
                                         : QStringLiteral("29.11.24 8:00 12:00 Beta Kundenauftrag abc 21 4:00"),
                               longNames ? QStringLiteral("29.11.24 13:00 14:30 Intern/Ferien Ferien 1:30")
                                         : QStringLiteral("29.11.24 13:00 14:30 Ferien Ferien 1:30")}));
    }
}

TEST_F(PersonReportTest, RowsOfADeletedCostUnitKeepTheirTimeWithoutName)
{
    // Deletes just the cost unit; the journal entries that point to it stay. Their line loses the
    // first "Ferien" but keeps its time, so the total is still 4:00 + 1:30 = 5:30.
    sql(QStringLiteral("DELETE FROM Cost WHERE CostId = %1").arg(Ferien));
    TFormRepPerson report(&dm, &settings);
    report.SetPers(Beat, false, false, false);
    report.SetDates(true, QDate(2024, 11, 29), QDate(2024, 11, 29));
    const QString text = render(report, QStringLiteral("deleted.pdf"));
    EXPECT_EQ(linesMatching(text, QStringLiteral("^29.11.24")),
              (QStringList{QStringLiteral("29.11.24 8:00 12:00 Beta Kundenauftrag abc 21 4:00"),
                           QStringLiteral("29.11.24 13:00 14:30 Ferien 1:30")}));
    EXPECT_EQ(linesMatching(text, QStringLiteral("Total")), QStringList{QStringLiteral("Total 5:30")});
}

TEST_F(PersonReportTest, GoldenText)
{
    // A mix of settings and flags that the other tests here do not use. A wanted change to the
    // report's text needs the stored file renewed as well.
    settings.SumCat = 3;
    settings.TimePrint = false;
    TFormRepPerson report(&dm, &settings);
    report.SetPers(-1, true, true, true);
    report.SetDates(true, QDate(2024, 11, 25), QDate(2024, 11, 29));
    expectGolden(render(report, QStringLiteral("golden.pdf")), QStringLiteral("Personalausdruck.txt"));
}
