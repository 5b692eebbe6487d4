// The search window on a small journal: each set of criteria, set as a user sets it (the picker
// for folders), against the count and sum the sqlite3 CLI finds for the same selection; the
// search's behaviour while it runs; rights on double click; expense mode.
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/TestSupport.h"
#include "views/SearchForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

// Main form the data module asks for rights. Both answers come from plain fields, so a test can
// change them before it opens the next search window.
class FakeMain : public RecordingMainForm {
public:
    // December 2024 (day numbers 45627 .. 45657), shown as the month.
    quint32 KeyLevel() const override { return key; }
    bool OwnPersonOnly() const override { return ownOnly; }
    quint32 key = PresetAdministrator;
    bool ownOnly = false;
};

// Holds a database with known rows, the picker and the search window. The window keeps a plain
// pointer to the picker, and the window under test is made by open(), not by SetUp, so that rights
// can be set first.
class SearchFormTest : public ::testing::Test {
public: // the cases of the criteria table set them
    // The rows are written to the file before the data module checks and connects it. The global
    // pointers and the main form are set before the picker is built and before a test opens the
    // window.
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        QString sql = QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Meier', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2');"
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES "
            "(1, 'Projekte', 0, 'G1'), (2, 'Kunde A', 1, 'G2'), (3, 'Intern', 0, 'G3');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 1, 0, 'C2'), (3, 'Analyse', 0, 2, 0, 'C3'), "
            "(4, 'Schulung', 0, 3, 0, 'C4');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1'), "
            "(2, 'Test', 'TST', 'K2');");
        // Every day from 25 November 2024 to 5 January 2025: per person three entries with
        // texts in several letter cases, costs and categories by turns.
        const char *const texts[] = {"Bericht schreiben", "BERICHT korrigieren", "Anruf Kunde", "50% Rabatt",
                                     "a_b Liste", "O'Brien besucht"};
        // n runs through all entries and decides text, cost unit, category and length. Six entries
        // make a day, so person 1 always gets the first three texts and person 2 the last three; a
        // search for "50% Rabatt" therefore needs person 2 or all persons.
        int n = 0;
        // The days reach past December on both sides, so a search that ignored its date limits
        // would count too much. December itself holds 31 x 6 = 186 entries.
        for (qint64 day = 45621; day <= 45662; ++day)
            for (int pers = 1; pers <= 2; ++pers)
                for (int e = 0; e < 3; ++e, ++n) {
                    // Times count 10000 to the hour: the three entries start at 7, 10 and 13
                    // o'clock and last between 1:00 and 1:45, so those of one person never
                    // overlap.
                    const qint64 start = 70000 + e * 30000;
                    const qint64 end = start + 10000 + (n % 4) * 2500;
                    // Entries without a category come in two forms, NULL and -1. For example n = 5
                    // gives NULL, n = 9 gives -1 and n = 7 gives category 2.
                    const QString cat = n % 5 == 0 ? QStringLiteral("NULL") : QString::number(n % 3 == 0 ? -1 : 1 + n % 2);
                    sql += QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                                          "Text, CatId) VALUES (%1, %2, %3, %4, %5, %6, '%7', %8);")
                               .arg(day).arg(start).arg(pers).arg(1 + n % 4).arg(end).arg(end - start)
                               .arg(QString::fromUtf8(texts[n % 6]).replace(QLatin1String("'"), QLatin1String("''")))
                               .arg(cat);
                    // Only the first entry of each person and day brings an expense, which makes
                    // 62 in December. The amount 1000 + n differs for each, so a wrong selection
                    // is likely to change the sum as well as the count.
                    if (e == 0)
                        sql += QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                                              "VALUES (%1, %2, %3, %4, 'Spesen %4', 0, %5);")
                                   .arg(day).arg(pers).arg(1 + n % 4).arg(n).arg(1000 + n);
                }
        Sql(file, sql);
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        main.personId = 1;
        dm.SetMainForm(&main);
        DataMain = &dm;
        settings.UseWorkCat = true;
        ProgramSettings = &settings;
        picker = std::make_unique<TFormPopupCost>(&dm);
    }
    // The window goes before the picker it points to. The main form is a member declared after dm
    // and is destroyed before it, so dm has to let go of it here; the globals are cleared for the
    // same reason.
    void TearDown() override
    {
        form.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }

    // Makes a fresh window, so criteria of an earlier case cannot carry over. The new window is
    // built before the assignment destroys the old one, and both share the picker for that moment.
    void open(bool expenses = false)
    {
        form = std::make_unique<TFormSearch>(nullptr, &dm, picker.get());
        form->ExpenseMode = expenses;
        // A slice time of zero makes the search hand back control often; the test that interferes
        // with a running search needs at least five slices.
        form->SliceMs = 0;
        form->show();
        QCoreApplication::processEvents();
    }

    // Chooses a node of the picker's tree as the user does: the picker opened from the cost
    // field, a double click on the node.
    void pick(const QString &node)
    {
        // A failed ASSERT in this helper ends only the helper, not the test that called it; the
        // test then goes on with the old choice and fails at its own checks.
        form->FrameSearch->OpenPicker();
        ASSERT_TRUE(picker->isVisible());
        const QModelIndexList found = picker->Model()->match(picker->Model()->index(0, 0), Qt::DisplayRole, node, 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << node.toStdString();
        // The parents have to be open and the node scrolled into view first, since visualRect
        // gives no usable rectangle for an item under a closed parent.
        for (QModelIndex p = found.first().parent(); p.isValid(); p = p.parent())
            picker->TreeView->expand(p);
        picker->TreeView->scrollTo(found.first());
        const QPoint at = picker->TreeView->visualRect(found.first()).center();
        QTest::mouseClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        // The picker need not be closed yet when the double click returns, so the helper waits for
        // it and then lets the remaining events reach the cost field.
        ASSERT_TRUE(WaitUntil([this] { return !picker->isVisible(); }));
        QCoreApplication::processEvents();
    }

    // Count and sum of the rows the CLI selects from December 2024 with the extra condition.
    QString cli(const QString &condition, qint64 to = 45658, const QString &table = QStringLiteral("Journal"),
                const QString &value = QStringLiteral("Time100Min"))
    {
        // The upper limit is exclusive: 45658 is 1 January 2025 and takes in all of December.
        // ifnull turns the NULL that sum gives for no rows into 0, so an empty selection reads "0
        // 0". The condition is filled in last, so percent signs in it meet no further replacement.
        return Sql(file, QStringLiteral("SELECT count(*) || ' ' || ifnull(sum(%1), 0) FROM %2 WHERE ActDate >= 45627 "
                                        "AND ActDate < %3 %4")
                             .arg(value, table).arg(to).arg(condition));
    }
    // Written in the same form as the text from cli(), so count and sum are compared in one step.
    QString found() const { return QStringLiteral("%1 %2").arg(form->Hits.size()).arg(form->TotalValue); }

    TDataMain dm;
    TSettings settings;
    FakeMain main;
    QString file;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormSearch> form;
};

} // namespace

// Each row pairs an action on the window with an SQL condition for the same selection. Comparing
// the sum as well as the count catches a search that finds the right number of wrong rows.
TEST_F(SearchFormTest, CriteriaFindWhatTheSameSelectionFindsInTheDatabase)
{
    struct Case {
        const char *name;
        // The fixture is passed in because some cases need pick() and the picker, not just the
        // window. The function runs after the person has been set to "all".
        std::function<void(SearchFormTest &)> set;
        QString condition;
        qint64 to;
    };
    // The folder "Projekte" covers unit 2 directly and unit 3 through its subfolder "Kunde A". The
    // cost text "Kunde" appears in no unit's name; it finds unit 3 by the name of that subfolder.
    const Case cases[] = {
        {"the shown month", [](SearchFormTest &) {}, QString(), 45658},
        {"bis on the last day excludes it",
         [](SearchFormTest &t) { t.form->FrameSearch->DateEditTo->setDate(QDate(2024, 12, 31)); }, QString(), 45657},
        {"folder with its subfolder",
         [](SearchFormTest &t) { t.pick(QStringLiteral("Projekte")); }, QStringLiteral("AND CostId IN (2, 3)"), 45658},
        {"single cost unit",
         [](SearchFormTest &t) { t.pick(QStringLiteral("Analyse")); }, QStringLiteral("AND CostId = 3"), 45658},
        {"lower-case text finds capitals",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchText, QStringLiteral("bericht")); },
         QStringLiteral("AND upper(Text) LIKE '%BERICHT%'"), 45658},
        {"cost text is case-sensitive",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchInCost, QStringLiteral("Kunde")); },
         QStringLiteral("AND CostId = 3"), 45658},
        {"cost text in another case finds nothing",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchInCost, QStringLiteral("kunde")); },
         QStringLiteral("AND 0"), 45658},
        {"without \"ohne Kategorie\"",
         [](SearchFormTest &t) {
             // The last item stands for entries without a category. With it unchecked, rows with
             // NULL and rows with -1 both drop out, which is why the condition names categories 1
             // and 2.
             QListWidget *list = t.form->FrameSearch->CheckListBoxCat;
             list->item(list->count() - 1)->setCheckState(Qt::Unchecked);
         },
         QStringLiteral("AND CatId IN (1, 2)"), 45658},
        {"one category",
         [](SearchFormTest &t) { t.form->FrameSearch->CheckListBoxCat->item(0)->setCheckState(Qt::Unchecked); },
         QStringLiteral("AND (CatId IS NULL OR CatId <> 1)"), 45658},
        {"one person", [](SearchFormTest &t) { t.form->FrameSearch->ComboBoxPers->setCurrentIndex(2); },
         QStringLiteral("AND PersId = 2"), 45658},
        {"percent sign is no wildcard",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchText, QStringLiteral("0%")); },
         QStringLiteral("AND Text = '50% Rabatt'"), 45658},
        {"underscore is no wildcard",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchText, QStringLiteral("a_b")); },
         QStringLiteral("AND Text = 'a_b Liste'"), 45658},
        {"quote",
         [](SearchFormTest &t) { QTest::keyClicks(t.form->FrameSearch->EditSearchText, QStringLiteral("o'b")); },
         QStringLiteral("AND Text = 'O''Brien besucht'"), 45658},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The logged-in user's person is chosen at first; the cases start from all persons.
        EXPECT_EQ(form->FrameSearch->ComboBoxPers->currentIndex(), 1);
        // Index 0 means all persons, index 1 is Anna and index 2 is Beat. Left at Anna, the cases
        // whose texts belong to Beat would find nothing.
        form->FrameSearch->ComboBoxPers->setCurrentIndex(0);
        c.set(*this);
        // Called directly, the search has finished when the call returns, so the hits can be
        // compared at once.
        form->ButtonSearchClick();
        EXPECT_EQ(found(), cli(c.condition, c.to));
    }
}

// GroupSel tells the kinds of choice apart: 0 at the start, the folder's number for a folder (1
// for "Projekte"), and -1 once a single unit is chosen.
TEST_F(SearchFormTest, FolderEnablesTheCostTextAndASingleUnitEmptiesAndDisablesIt)
{
    open();
    TFrameSearch *frame = form->FrameSearch;
    EXPECT_EQ(frame->GroupSel, 0);
    EXPECT_TRUE(frame->EditSearchInCost->isEnabled());
    pick(QStringLiteral("Projekte"));
    EXPECT_EQ(frame->GroupSel, 1);
    EXPECT_EQ(frame->ComboBoxCost->currentText(), QStringLiteral("Projekte"));
    EXPECT_TRUE(frame->GroupSelected());
    EXPECT_TRUE(frame->EditSearchInCost->isEnabled());
    // The text is typed before the single unit is picked; otherwise the later check for an empty
    // field would pass without the field having been emptied.
    QTest::keyClicks(frame->EditSearchInCost, QStringLiteral("Kunde"));
    EXPECT_TRUE(frame->CostUnitSearchText());
    pick(QStringLiteral("Support"));
    EXPECT_EQ(frame->GroupSel, -1);
    EXPECT_FALSE(frame->GroupSelected());
    EXPECT_FALSE(frame->EditSearchInCost->isEnabled());
    EXPECT_TRUE(frame->EditSearchInCost->text().isEmpty());
    EXPECT_FALSE(frame->CostUnitSearchText());
    EXPECT_EQ(frame->ComboBoxCost->currentText(), QStringLiteral("Projekte/Support"));
}

TEST_F(SearchFormTest, ResultsListTheHitsAndTheStatusBarTheirTotal)
{
    open();
    EXPECT_FALSE(form->ResultsShown());
    // Height without results, kept to show that the window grows with them and returns to exactly
    // this size when they are hidden.
    const int smallHeight = form->height();
    QTest::keyClicks(form->FrameSearch->EditSearchText, QStringLiteral("Rabatt"));
    form->FrameSearch->ComboBoxPers->setCurrentIndex(0);
    form->ButtonSearchClick();
    ASSERT_TRUE(form->ResultsShown());
    EXPECT_GT(form->height(), smallHeight);
    // The text occurs once a day, always for person 2. That makes 31 hits, 16 of 1:45 and 15 of
    // 1:15, together 467500 or 46:45.
    const QStringList counts = cli(QStringLiteral("AND Text = '50% Rabatt'")).split(QLatin1Char(' '));
    EXPECT_EQ(form->StatusText(), QStringLiteral("%1 gefundene Einträge mit einer totalen Zeit von: %2")
                                      .arg(counts[0], Time100MinToStr(false, counts[1].toLongLong()).trimmed()));
    QAbstractItemModel *model = form->StringGridResult->model();
    ASSERT_EQ(model->rowCount(), counts[0].toInt());
    const QStringList heads = {QStringLiteral("Datum"), QStringLiteral("Zeit"), QStringLiteral("Kostenstelle"),
                               QStringLiteral("Personal"), QStringLiteral("Beschreibung"), QStringLiteral("Kat.")};
    for (int c = 0; c < heads.size(); ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), heads[c]);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("01.12.24"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("50% Rabatt"));
    EXPECT_TRUE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-results.png")));
    TestSupport::ExpectLaidOut(*form);

    // Any change of the criteria hides the results until the next search.
    form->FrameSearch->ComboBoxPers->setCurrentIndex(1);
    EXPECT_FALSE(form->ResultsShown());
    EXPECT_EQ(form->height(), smallHeight);
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-small.png")));
}

// Reversed dates are neither swapped nor reported as an error; they select an empty range and end
// in the same notice as any search without hits.
TEST_F(SearchFormTest, NothingFoundAndDatesTheWrongWayRoundSaySo)
{
    open();
    form->FrameSearch->DateEditFrom->setDate(QDate(2024, 12, 20));
    form->FrameSearch->DateEditTo->setDate(QDate(2024, 12, 10));
    form->ButtonSearchClick();
    EXPECT_TRUE(form->Hits.empty());
    EXPECT_FALSE(form->ResultsShown());
    EXPECT_TRUE(form->PanelNotFound->isVisible());
    EXPECT_EQ(form->PanelNotFound->text(), QStringLiteral("Keine Einträge gefunden!"));
    EXPECT_FALSE(form->ProgressBar->isVisible());
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-nothing.png")));
}

TEST_F(SearchFormTest, WhileASearchRunsASecondOneDoesNothingAndCriteriaOrCancelStopIt)
{
    open();
    form->FrameSearch->ComboBoxPers->setCurrentIndex(0);
    form->ButtonSearchClick();
    // All 186 entries of December, the measure for the two interrupted runs below.
    const size_t all = form->Hits.size();
    ASSERT_GT(all, 100u);

    int slices = 0;
    bool buttonDisabled = false;
    // The hook runs inside the search, between slices. Comparing with exactly 5 makes it act once,
    // so the nested click is not repeated on later slices.
    form->OnSearchSlice = [&] {
        if (++slices == 5) {
            buttonDisabled = !form->ButtonSearch->isEnabled();
            form->ButtonSearchClick(); // a second search inside the first
        }
    };
    form->ButtonSearchClick();
    EXPECT_TRUE(buttonDisabled);
    // The inner call has to return without touching the running search; a restart or a second pass
    // into the same list could change the number of hits.
    EXPECT_EQ(form->Hits.size(), all);
    EXPECT_TRUE(form->ButtonSearch->isEnabled());

    // A criteria change stops the search before it shows anything.
    slices = 0;
    form->OnSearchSlice = [&] {
        if (++slices == 5)
            form->FrameSearch->ComboBoxPers->setCurrentIndex(2);
    };
    form->ButtonSearchClick();
    // An interrupted search differs from one without hits: the list is empty, but the notice
    // "Keine Einträge gefunden!" must stay hidden too.
    EXPECT_TRUE(form->Hits.empty());
    EXPECT_FALSE(form->ResultsShown());
    EXPECT_FALSE(form->PanelNotFound->isVisible());
    // Fewer slices than there are entries shows that the loop really ended early and did not just
    // throw its result away.
    EXPECT_LT(slices, static_cast<int>(all));

    // "Abbrechen" stops it and closes the window.
    slices = 0;
    form->OnSearchSlice = [&] {
        if (++slices == 5)
            form->ButtonCancel->click();
    };
    form->ButtonSearchClick();
    // Cancelling closes the window but does not delete it, so the outer call can still return
    // through it and its result can be read afterwards.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->Searching());
}

// The logged-in person is number 1. The second and third rows use the same key without rbChangeAll
// and differ only in whose entry is clicked, which shows that one's own entries need no such
// right.
TEST_F(SearchFormTest, DoubleClickEditsWithTheRightOrForTheOwnPerson)
{
    struct Case {
        quint32 key;
        qint64 person; // of the row
        bool opens;
    };
    const Case cases[] = {{PresetAdministrator, 2, true},
                          {PresetAdministrator & ~Bit(rbChangeAll), 2, false},
                          {PresetAdministrator & ~Bit(rbChangeAll), 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        main.key = c.key;
        open();
        form->FrameSearch->ComboBoxPers->setCurrentIndex(static_cast<int>(c.person));
        form->ButtonSearchClick();
        ASSERT_FALSE(form->Hits.empty());
        std::vector<QString> edited;
        // Replaces the edit dialog and writes down what it would have been given, so the test sees
        // whether and with which values it would open.
        form->EditJournal = [&](qint64 pers, const QDate &date, double start, double, const QString &text, qint64,
                                qint64) {
            edited.push_back(QStringLiteral("%1 %2 %3 %4").arg(pers).arg(date.toString(Qt::ISODate)).arg(start).arg(text));
        };
        // The results have just been shown; their layout has to be done before visualRect can tell
        // where to click.
        QCoreApplication::processEvents();
        const QModelIndex cell = form->StringGridResult->model()->index(0, 4);
        const QPoint at = form->StringGridResult->visualRect(cell).center();
        QTest::mouseClick(form->StringGridResult->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->StringGridResult->viewport(), Qt::LeftButton, {}, at);
        const TSearchHit &hit = form->Hits.front();
        if (c.opens) {
            ASSERT_EQ(edited.size(), 1u);
            // The start time is handed over as a fraction of a day: 70000 / 240000 is 7/24, seven
            // o'clock. Both sides pass through the same number formatting before they are
            // compared.
            EXPECT_EQ(edited[0], QStringLiteral("%1 %2 %3 %4")
                                     .arg(c.person).arg(DayNumberToDate(hit.Date).toString(Qt::ISODate))
                                     .arg(hit.Start / 240000.0).arg(hit.Text));
            EXPECT_FALSE(form->StatusIsError());
        } else {
            EXPECT_TRUE(edited.empty());
            EXPECT_TRUE(form->StatusIsError());
            EXPECT_EQ(form->StatusText(), QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge"));
            EXPECT_TRUE(form->TimerStatus.isActive());
        }
    }
}

TEST_F(SearchFormTest, PersonIsFixedForAUserWhoSeesOnlyHimself)
{
    struct Case {
        bool expenses;
        quint32 key;
        bool fixed;
    };
    // Both rights that open up other persons' entries are taken away; the rows then give back one
    // at a time.
    const quint32 noAll = PresetAdministrator & ~Bit(rbJournalAll) & ~Bit(rbExpenseAll);
    // Each mode looks at its own right. The third row holds the right for all journals but
    // searches expenses, and the person stays fixed all the same.
    const Case cases[] = {{false, noAll, true},
                          {false, noAll | Bit(rbJournalAll), false},
                          {true, noAll | Bit(rbJournalAll), true},
                          {true, noAll | Bit(rbExpenseAll), false}};
    main.ownOnly = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.expenses).arg(c.key, 0, 16).toStdString());
        main.key = c.key;
        open(c.expenses);
        EXPECT_EQ(form->FrameSearch->ComboBoxPers->isEnabled(), !c.fixed);
        EXPECT_EQ(form->FrameSearch->ComboBoxPers->currentText(), QStringLiteral("Anna Meier"));
    }
}

// Uses the same count and sum comparison on the Expense table: 62 expenses in December with
// amounts of 69905 in total. The result has five columns instead of six, since expenses carry no
// category.
TEST_F(SearchFormTest, ExpenseModeFindsExpensesWithTheirAmounts)
{
    main.key = PresetAdministrator & ~Bit(rbExpenseForOthers);
    open(true);
    EXPECT_FALSE(form->FrameSearch->CheckListBoxCat->isVisible());
    form->FrameSearch->ComboBoxPers->setCurrentIndex(0);
    form->ButtonSearchClick();
    EXPECT_EQ(found(), cli(QString(), 45658, QStringLiteral("Expense"), QStringLiteral("Amount")));
    QAbstractItemModel *model = form->StringGridResult->model();
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Betrag"));
    EXPECT_TRUE(form->StatusText().contains(QStringLiteral("gefundene Einträge mit einem totalen Betrag von: ")));
    EXPECT_TRUE(form->StatusText().endsWith(AmountToStr(form->TotalValue).trimmed()));
    // Without the right for others' expenses only the own ones open.
    std::vector<qint64> opened;
    form->EditExpense = [&](const TSearchHit &hit) { opened.push_back(hit.PersId); };
    // Every day has one expense per person, so the first four rows in date order hold two of
    // Anna's and two of Beat's. Only Anna's two may reach EditExpense.
    for (size_t row = 0; row < 4; ++row)
        form->OpenHit(static_cast<int>(row));
    EXPECT_EQ(opened, (std::vector<qint64>{1, 1}));
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-expenses.png")));
}
