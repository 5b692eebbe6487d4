// The journal, expense and audit grids: descriptions on one line, sorting by a title for both
// grids, the totals of a selection (also of "Alles markieren" over a model that fetches in
// chunks), the time format of the menu, the person filter and the audit statistic.
#include "tests/views/PagesFixture.h"

#include "base/Conversions.h"
#include "views/DBGrid.h"
#include "views/ListPages.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace PagesFixture;

namespace {

// Checks the grids of the list pages through what the user sees: cell texts, titles, totals and
// menu states. MoreRows adds rows with known values to the database, and the expected numbers come
// either from these or from a count or sum made directly by SQL. The helpers column and rowOf read
// the displayed texts in grid order, while select sets a selection through the grid's selection
// model. Sort order, time format and person filter are set at the form and read back from its
// pages.
class Grids : public Pages {
protected:
    // Times are in ten-thousandths of an hour: 180000 is 18:00, 195000 is 19:30 and their
    // difference 15000 is 1:30. Day 45644 is the Wednesday, so the expenses run from Monday,
    // 45642, to Thursday, 45645. Tests rely on these values, on the three starts at 18:00 and on
    // the number of rows.
    QString MoreRows() const override
    {
        // Three entries of 1:30 on Wednesday, one of no time, a text over two lines; expenses.
        return QStringLiteral(
            "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
            "(45644, 180000, 1, 2, 195000, 15000, 'Zeile eins' || char(13) || char(10) || 'Zeile zwei', 1), "
            "(45644, 180000, 2, 2, 195000, 15000, 'b', 1), (45644, 180000, 3, 2, 195000, 15000, 'c', 1), "
            "(45645, 200000, 1, 2, 200000, 0, 'nichts', 1);"
            "INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) VALUES "
            "(45642, 2, 1, 1, 'Zug', 0, 2500), (45643, 1, 2, 2, 'Hotel', 0, 12000), (45644, 3, 3, 3, 'Taxi', 0, 3300), "
            "(45645, 1, 4, 4, 'Essen', 0, 4550)");
    }

    // The journal grid's rows as the sqlite3 tool would order them, a column of each.
    QStringList column(TPeriodListPage *page, const QString &field) const
    {
        QStringList values;
        const int c = page->Grid->ColumnOfField(field);
        for (int r = 0; r < page->Grid->model()->rowCount(); ++r)
            values << page->Grid->CellText(r, c);
        return values;
    }

    // Gives the first row whose displayed text equals the value, or -1 if there is none; the
    // comparison is with the formatted text, not the stored one.
    int rowOf(TPeriodListPage *page, const QString &field, const QString &value) const
    {
        const int c = page->Grid->ColumnOfField(field);
        for (int r = 0; r < page->Grid->model()->rowCount(); ++r)
            if (page->Grid->CellText(r, c) == value)
                return r;
        return -1;
    }

    // Replaces the selection instead of adding to it. The Rows flag widens the index in column 0
    // to its whole row.
    void select(TPeriodListPage *page, const QList<int> &rows)
    {
        QItemSelectionModel *s = page->Grid->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(page->Grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST_F(Grids, ADescriptionShowsOnOneLine)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    TPeriodListPage *journal = form->JournalPage();
    // Carriage return and line feed each become a space, hence the two spaces between the words.
    EXPECT_NE(rowOf(journal, QStringLiteral("Text"), QStringLiteral("Zeile eins  Zeile zwei")), -1);
    EXPECT_EQ(rowOf(journal, QStringLiteral("Text"), QStringLiteral("Zeile eins\r\nZeile zwei")), -1);
}

TEST_F(Grids, TheDateTitleTwiceSortsBothGridsDescending)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    TPeriodListPage *journal = form->JournalPage();
    TPeriodListPage *spesen = form->SpesenPage();
    const int dateColumn = journal->Grid->ColumnOfField(QStringLiteral("ActDateAsStr"));
    // Turns the displayed dates into day numbers, because short date texts do not sort by time. A
    // two-digit year is read as 19xx, so 24 becomes 1924 and the added century makes it 2024.
    auto days = [](const QStringList &dates) {
        QList<qint64> out;
        for (const QString &d : dates)
            out << DateToDayNumber(QLocale().toDate(d, QLocale::ShortFormat).addYears(100));
        return out;
    };
    emit journal->Grid->TitleClicked(dateColumn);
    EXPECT_TRUE(journal->Grid->Title(dateColumn).startsWith(QStringLiteral("Datum")));
    EXPECT_TRUE(journal->Grid->Title(dateColumn).endsWith(QStringLiteral("▼")));
    emit journal->Grid->TitleClicked(dateColumn);
    // The first click gives ▼ for ascending order, the second ▲ for descending, with SortDir
    // false.
    EXPECT_TRUE(journal->Grid->Title(dateColumn).endsWith(QStringLiteral("▲")));
    EXPECT_FALSE(form->SortDir);
    const QList<qint64> journalDays = days(column(journal, QStringLiteral("ActDateAsStr")));
    // Only the journal's title was clicked; the expenses must follow because both grids share the
    // form's sort order.
    const QList<qint64> spesenDays = days(column(spesen, QStringLiteral("ActDateAsStr")));
    ASSERT_EQ(journalDays.size(), 13);
    ASSERT_EQ(spesenDays.size(), 4);
    // Ascending when read backwards means descending; equal neighbouring days are allowed.
    EXPECT_TRUE(std::is_sorted(journalDays.rbegin(), journalDays.rend()));
    EXPECT_TRUE(std::is_sorted(spesenDays.rbegin(), spesenDays.rend()));
    // Without two different days the sort check above would hold for any order.
    EXPECT_GT(journalDays.first(), journalDays.last());
    // The cost title sorts by cost unit and plain captions go back on the other sortable titles.
    const int costColumn = journal->Grid->ColumnOfField(QStringLiteral("CostName"));
    emit journal->Grid->TitleClicked(costColumn);
    EXPECT_EQ(journal->Grid->Title(dateColumn), QStringLiteral("Datum"));
    EXPECT_TRUE(journal->Grid->Title(costColumn).endsWith(QStringLiteral("▼")));
    QStringList costs = column(journal, QStringLiteral("CostName"));
    EXPECT_TRUE(std::is_sorted(costs.begin(), costs.end()));
    // A column that is no sort key changes nothing.
    emit journal->Grid->TitleClicked(journal->Grid->ColumnOfField(QStringLiteral("Text")));
    // The sort key stays the one set by the click on the cost title.
    EXPECT_EQ(form->Sort, otCost);
}

TEST_F(Grids, SelectionTotalsOfTheJournal)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    TPeriodListPage *journal = form->JournalPage();
    QList<int> wednesday;
    const int c = journal->Grid->ColumnOfField(QStringLiteral("StartTimeAsStr"));
    // The rows are found by their start time, so the test does not depend on the sort order.
    for (int r = 0; r < journal->Grid->model()->rowCount(); ++r)
        if (journal->Grid->CellText(r, c) == QStringLiteral("18:00"))
            wednesday << r;
    ASSERT_EQ(wednesday.size(), 3);
    select(journal, wednesday);
    // 3 x 15000 = 45000 ten-thousandths of an hour, that is 4.5 hours or 4:30.
    EXPECT_EQ(journal->TotalsText(), QStringLiteral("Total über die 3 selektierte(n) Position(en):      4:30  "));
    EXPECT_TRUE(journal->MenuCopy->isEnabled());
    EXPECT_TRUE(journal->MenuClearSelection->isEnabled());

    // Only a row of no time: no panel, nothing to copy or clear.
    select(journal, {rowOf(journal, QStringLiteral("Text"), QStringLiteral("nichts"))});
    // The panel depends on the sum, not on the number of rows: one row is selected here, but its
    // time is 0.
    EXPECT_FALSE(journal->TotalsShown());
    EXPECT_FALSE(journal->MenuCopy->isEnabled());
    EXPECT_FALSE(journal->MenuClearSelection->isEnabled());

    // The decimal format of the menu: durations and totals change at once, nothing is stored.
    const QString controlRows = sql(QStringLiteral("SELECT count(*) FROM Control"));
    // The previous step left only the row of no time selected, so the three rows are selected
    // again before the format changes.
    select(journal, wednesday);
    form->SetTimeFormat(true);
    EXPECT_EQ(journal->TotalsText(), QStringLiteral("Total über die 3 selektierte(n) Position(en):      4.50  "));
    EXPECT_EQ(journal->Grid->CellText(wednesday.first(), journal->Grid->ColumnOfField(QStringLiteral("Calc"))),
              QStringLiteral("01.50"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Control")), controlRows);
    form->SetTimeFormat(false);
    EXPECT_EQ(journal->Grid->CellText(wednesday.first(), journal->Grid->ColumnOfField(QStringLiteral("Calc"))),
              QStringLiteral("01:30"));

    // "Alles markieren": one range, its total from the statement.
    journal->SelectAll();
    EXPECT_TRUE(journal->AllSelected());
    EXPECT_EQ(journal->SelectedCount(), 13);
    // The sum is compared in the stored unit, free of rounding by the display. The week is half
    // open: Monday counts, NextMonday does not.
    EXPECT_EQ(journal->SelectedSum(), sql(QStringLiteral("SELECT sum(Time100Min) FROM Journal WHERE ActDate >= %1 AND "
                                                         "ActDate < %2").arg(Monday).arg(NextMonday))
                                          .toLongLong());
    journal->ClearSelection();
    EXPECT_FALSE(journal->TotalsShown());
}

TEST_F(Grids, SelectAllOfExpensesKeepsTheCurrentRow)
{
    ASSERT_TRUE(form->ShowPage(piSpesen));
    TPeriodListPage *spesen = form->SpesenPage();
    spesen->Grid->SetCurrentRow(2);
    // Moving the grid's row moves the query's row too; this is checked first, so that the same
    // check after SelectAll means something.
    EXPECT_EQ(dm.FDQuerySpesen().CurrentRow(), 2);
    spesen->SelectAll();
    EXPECT_EQ(spesen->Grid->CurrentRow(), 2);
    EXPECT_EQ(dm.FDQuerySpesen().CurrentRow(), 2);
    // The four amounts of MoreRows add up to 22350, formatted by the same function and locale as
    // the program's text.
    EXPECT_EQ(spesen->TotalsText(),
              QStringLiteral("Total über die 4 selektierte(n) Position(en): %1 %2 ")
                  .arg(AmountToStr(2500 + 12000 + 3300 + 4550), QLocale().currencySymbol()));
    // Escape clears the selection.
    QTest::keyClick(spesen->Grid, Qt::Key_Escape);
    EXPECT_FALSE(spesen->TotalsShown());
    EXPECT_EQ(spesen->Grid->CurrentRow(), 2);
}

TEST_F(Grids, ThePersonFilterShowsOnlyTheOwnEntries)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    QComboBox *filter = form->FilterPerson();
    ASSERT_EQ(filter->count(), 2);
    EXPECT_EQ(filter->itemText(0), QStringLiteral("Zeige Einträge aller Personen an"));
    EXPECT_EQ(filter->itemText(1), QStringLiteral("Zeige nur meine Einträge an"));
    filter->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for choices of the user,
    // so the test emits it.
    emit filter->activated(1);
    TPeriodListPage *journal = form->JournalPage();
    EXPECT_EQ(journal->Grid->model()->rowCount(),
              sql(QStringLiteral("SELECT count(*) FROM Journal WHERE PersId = 1 AND ActDate >= %1 AND ActDate < %2")
                      .arg(Monday).arg(NextMonday)).toInt());
    // With one person left the name column would repeat itself in each row, so it is hidden.
    EXPECT_FALSE(journal->Grid->IsFieldVisible(QStringLiteral("PersName")));
    // The box still stands at index 1 here, so the filter has to follow the signal's argument.
    emit filter->activated(0);
    EXPECT_EQ(journal->Grid->model()->rowCount(), 13);
    EXPECT_TRUE(journal->Grid->IsFieldVisible(QStringLiteral("PersName")));
}

TEST_F(Grids, TheAuditStatisticIsCountedOnRequestNotAtEveryPageChange)
{
    form->PageControl()->setTabVisible(piAuditTrail, true);
    ASSERT_TRUE(form->ShowPage(piAuditTrail));
    TTableListPage *audit = form->AuditPage();
    // Counts anew at each call, so a comparison is with the table as it is at that moment.
    // Importancy 0 to 4 runs from fatal errors to hints.
    const auto expected = [this] {
        QStringList n;
        for (int i = 0; i < 5; ++i)
            n << sql(QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Importancy = %1").arg(i));
        return QStringLiteral("Anzahl fatale Fehler %1, Fehler %2, Warnungen %3, Informationen %4 und Hinweise %5")
            .arg(n[0], n[1], n[2], n[3], n[4]);
    };
    EXPECT_EQ(audit->PanelStatistic->text(), expected());
    // Rows of the data module count themselves in; rows written past it wait for "Aktualisieren".
    dm.AuditTrail(taUser, iWarning, QStringLiteral("eine Warnung"));
    // This row goes past the data module, so the shown number of fatal errors is now one too low.
    // Its time, Monday + 1, lies inside the week shown.
    sql(QStringLiteral("INSERT INTO AuditTrail (TimeStamp, Trigger, Importancy, Message) VALUES (%1, 1, 0, 'von aussen')")
            .arg(Monday + 1));
    ASSERT_TRUE(form->ShowPage(piJournal));
    ASSERT_TRUE(form->ShowPage(piAuditTrail));
    // Leaving the page and coming back must not count again, so the text still lacks the row
    // written by SQL.
    EXPECT_NE(audit->PanelStatistic->text(), expected());
    audit->ButtonRefresh->click();
    EXPECT_EQ(audit->PanelStatistic->text(), expected());
    // The view shows the rows of the period with their names.
    const QString inWeek = sql(QStringLiteral("SELECT count(*) FROM AuditTrail WHERE TimeStamp >= %1 AND TimeStamp < %2")
                                   .arg(Monday).arg(NextMonday));
    ASSERT_EQ(audit->Grid->model()->rowCount(), inWeek.toInt());
    const int row = audit->Grid->model()->rowCount() - 1;
    // The row written by SQL is expected last; its Trigger 1 and Importancy 0 appear as the names
    // DB and Fatal.
    EXPECT_EQ(audit->Grid->CellText(row, 3), QStringLiteral("von aussen"));
    EXPECT_EQ(audit->Grid->CellText(row, 1), QStringLiteral("DB"));
    EXPECT_EQ(audit->Grid->CellText(row, 2), QStringLiteral("Fatal"));
    // Another page closes the view.
    ASSERT_TRUE(form->ShowPage(piJournal));
    EXPECT_FALSE(dm.IsAuditTrailQueryOpen());
}
