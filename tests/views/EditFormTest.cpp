// The journal entry dialog driven as a user would: key events into its fields, clicks on its
// buttons, and the journal, audit and settings rows read back with the sqlite3 CLI.
#include "tests/data/CoreFixtures.h"
#include "views/EditForm.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "dialogs/PopupCostForm.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "data/UserRights.h"
#include "views/ViewStrings.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

// Monday 16 December 2024.
const QDate Day(2024, 12, 16);
// Day written as the journal stores dates, a count of whole days: 45643 is the day after, and 1
// October 2024, 76 days earlier, is 45566.
constexpr qint64 DayNo = 45642;

// A clock time as the fraction of a day that the dialog's prepare methods take: T(8) is 480 / 1440
// = 0.3333, T(12, 30) is 750 / 1440 = 0.5208. The divisor is a double because an integer division
// would turn every time before 24:00 into 0.
TDateTime T(int h, int m = 0) { return (h * 60 + m) / 1440.0; }

// Each test gets its own temporary database, data module, main form and cost unit picker, and
// builds the dialog itself with makeForm once the rights and settings are chosen. Rows are written
// and read through Sql on the database file, beside the data module's own connection, so a check
// sees what really reached the file.
class EditFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        // The tests count on these rows: Anna is person 1 and the logged-in user. "Support" lies
        // in the folder "Projekte", so its path differs from its name. "Altlast" has Attrib 2,
        // which makes it inactive, so the cost list holds just "Beratung" at index 0 and
        // "Projekte/Support" at index 1.
        Sql(file, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                      "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2');"
                      "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1');"
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                      "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 1, 0, 'C2'), (3, 'Altlast', 0, 0, 2, 'C3');"
                      "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES "
                      "(1, 'Entwicklung', 'ENT', 'K1'), (2, 'Test', 'TST', 'K2');"));
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        // The two globals are set before the forms are built, and TearDown clears them only after
        // the forms are gone, so no form ever lives without them.
        DataMain = &dm;
        ProgramSettings = &settings;
        mainForm = std::make_unique<TFormMain>();
        dm.SetMainForm(mainForm.get());
        picker = std::make_unique<TFormPopupCost>(&dm);
        // Whatever set-up has logged goes away here, so audit() returns only rows the test itself
        // caused and can be compared as a whole.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
    }

    void TearDown() override
    {
        // The dialog was given pointers to the main form and the picker, so it must go first. The
        // data module lets go of the main form before that one is destroyed; otherwise it would
        // keep a dangling pointer.
        form.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
        mainForm.reset();
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }

    // The dialog for the logged-in user ANNA (person 1) with the rights mask.
    void makeForm(quint32 key, QDate today = Day)
    {
        // A previous dialog is destroyed before the user is set again, so it never sees the new
        // rights. Calling makeForm twice therefore acts like a new run of the dialog on the same
        // database.
        form.reset();
        mainForm->SetUser(QStringLiteral("ANNA"), key, 1, false);
        form = std::make_unique<TFormEdit>(&dm, mainForm.get(), picker.get());
        // Messages are collected instead of shown, so no box waits for a click. The list belongs
        // to the fixture and outlives the dialog; loops must clear it for each case.
        form->ShowMessage = [this](TMessageType, const QString &text) { messages << text; };
        // The dialog's idea of today is fixed, so the lock rule for old entries gives the same
        // answer on whatever day the tests run.
        form->Today = [today] { return today; };
        // Redraw requests are only counted. The counter is not reset by makeForm, so later checks
        // in a test see the running sum.
        form->RedrawCalendar = [this] { ++redraws; };
    }

    void showForm()
    {
        form->show();
        form->activateWindow();
        // Focus changes and typed keys need an active window. ASSERT leaves only this helper when
        // the wait fails: the failure is reported, but the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Replaces a time field's text by typing the digits, as a user does after selecting it.
    static void typeTime(QLineEdit *edit, const QString &digits)
    {
        // The field keeps its colon by itself, so only digits are typed: "0730" becomes 07:30.
        // Home is needed after the delete, because typing must start at the first digit's place.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, digits);
    }

    static void typeText(QPlainTextEdit *memo, const QString &text)
    {
        // With an empty text this just clears the memo, as keyClicks then sends nothing.
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, text);
    }

    // Writes an entry behind the dialog's back, so no audit row arises. Times count 10000 to the
    // hour: 08:00 is 80000 and 12:30 is 125000. An end of 0 means midnight at the day's end, so
    // 80000 to 0 gets the duration 240000 - 80000 = 160000. The category is -1, none.
    void put(qint64 pers, qint64 day, qint64 start, qint64 end, qint64 cost = 1, const QString &text = QString())
    {
        // The text goes in as the last argument, so a percent sign in it is not taken for a place
        // marker. It is not escaped, so it must hold no single quote.
        Sql(file, QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, "
                                 "CatId) VALUES (%1, %2, %3, %4, %5, %6, '%7', -1)")
                      .arg(day).arg(start).arg(pers).arg(cost).arg(end).arg((end == 0 ? 240000 : end) - start).arg(text));
    }
    // One line per entry, fields parted by a bar: person, day, start, end, cost unit, category,
    // text. There is no line break at the end, so n entries show n - 1 breaks, and an empty table
    // gives an empty string. The stored duration is not part of it.
    QString journal()
    {
        return Sql(file, QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, CostId, CatId, Text FROM Journal "
                                        "ORDER BY ActDate, StartTime, PersId"));
    }
    // In rowid order, so the delete and the insert of a replaced entry appear in the order they
    // were written.
    QString audit() { return Sql(file, QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid")); }

    // Declared before the forms, so it is destroyed after them even if TearDown did not run to its
    // end.
    TDataMain dm;
    TSettings settings;
    std::unique_ptr<TFormMain> mainForm;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormEdit> form;
    QString file;
    QStringList messages;
    int redraws = 0;
};

} // namespace

TEST_F(EditFormTest, NewEntryTypedWithKeysIsWrittenWithItsAuditRow)
{
    settings.UseWorkCat = true;
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    // Without the right for all persons the person row stays hidden; the categories show.
    EXPECT_FALSE(form->ComboBoxPersonal->isVisible());
    EXPECT_TRUE(form->ComboBoxCat->isVisible());
    // A new entry is offered with 08:00 to 18:00; several tests below rely on these times when
    // they change only the date.
    EXPECT_EQ(form->MaskEditStart->text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->MaskEditEnd->text(), QStringLiteral("18:00"));
    EXPECT_EQ(form->StaticTextTime->text(), QStringLiteral("10:00"));

    form->DateEdit->setFocus();
    // Home puts the cursor on the day, so the typed date fills the field from its first part on.
    QTest::keyClick(form->DateEdit, Qt::Key_Home);
    QTest::keyClicks(form->DateEdit, QStringLiteral("16.12.2024"));
    EXPECT_EQ(form->DateEdit->date(), Day);
    typeTime(form->MaskEditStart, QStringLiteral("0730"));
    typeTime(form->MaskEditEnd, QStringLiteral("1145"));
    QTest::keyClick(form->MaskEditEnd, Qt::Key_Tab);
    EXPECT_EQ(form->StaticTextTime->text(), QStringLiteral("04:15"));
    typeText(form->MemoText, QStringLiteral("Besprechung Kunde"));
    // Typing in the cost field searches the names; a digit in the category list picks that id.
    form->ComboBoxCostPos->setFocus();
    // "su" finds "Support" although the list shows "Projekte/Support": the search compares the
    // unit's own name, not its path.
    QTest::keyClicks(form->ComboBoxCostPos, QStringLiteral("su"));
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QStringLiteral("Projekte/Support"));
    QTest::keyClick(form->ComboBoxCat, Qt::Key_2);
    EXPECT_EQ(form->ComboBoxCat->currentText(), QStringLiteral("Test"));

    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // 07:30 is 7.5 x 10000 = 75000 and 11:45 is 117500. The first 2 after them is the cost unit's
    // id, the second the category's.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|75000|117500|2|2|Besprechung Kunde"));
    EXPECT_EQ(audit(), QStringLiteral("Journal Eintrag für Anna Muster in Support am 16.12.24 von 07:30 bis 11:45 durch ANNA"));
}

// Each case breaks one rule and expects exactly one message. The list is compared as a whole, so a
// second message, or another rule's message, fails the case.
TEST_F(EditFormTest, BadInputShowsAMessageKeepsTheDialogOpenAndWritesNothing)
{
    struct Case {
        const char *name;
        QString start, end;
        bool withCost;
        QString message;
    };
    const std::vector<Case> cases = {
        {"start no time", QStringLiteral("25:00"), QStringLiteral("10:00"), true, ViewText::EditBadStart},
        {"start empty", QStringLiteral(":"), QStringLiteral("10:00"), true, ViewText::EditBadStart},
        {"end no time", QStringLiteral("08:00"), QStringLiteral("10:7"), true, ViewText::EditBadEnd},
        {"end 24:30", QStringLiteral("08:00"), QStringLiteral("24:30"), true, ViewText::EditBadEnd},
        {"same time", QStringLiteral("08:00"), QStringLiteral("08:00"), true, ViewText::EditSameTime},
        // OK pressed from the cost field before the time fields were left: no exchange.
        {"end before start", QStringLiteral("10:00"), QStringLiteral("08:00"), true, ViewText::EditEndBeforeStart},
        {"no cost unit", QStringLiteral("08:00"), QStringLiteral("10:00"), false, ViewText::EditNoCost},
    };
    makeForm(0);
    for (const Case &c : cases) {
        messages.clear();
        ASSERT_TRUE(form->PrepareNew(1));
        showForm();
        form->DateEdit->setDate(Day);
        // The times are set directly, not typed, since half-filled values such as "10:7" must get
        // in and the focus must not pass through the time fields, where leaving would exchange
        // start and end.
        form->MaskEditStart->setText(c.start);
        form->MaskEditEnd->setText(c.end);
        form->ComboBoxCostPos->setCurrentIndex(c.withCost ? 0 : -1);
        form->ComboBoxCostPos->setFocus();
        // Return in the cost field acts like the OK button, so this also covers closing by
        // keyboard.
        QTest::keyClick(form->ComboBoxCostPos, Qt::Key_Return);
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
        EXPECT_EQ(journal(), QString()) << c.name;
        // The refused dialog is still open; it is closed here so the next case prepares it afresh.
        form->reject();
    }
    // Read once after the loop: no refused case may have left an audit row either.
    EXPECT_EQ(audit(), QString());
}

TEST_F(EditFormTest, LeavingATimeFieldExchangesAnEndBeforeTheStart)
{
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    // 18:00 equals the end offered by default, so an exchange on leaving this field would change
    // nothing. Only the end of 08:00 typed next brings the two out of order.
    typeTime(form->MaskEditStart, QStringLiteral("1800"));
    QTest::keyClick(form->MaskEditStart, Qt::Key_Tab);
    typeTime(form->MaskEditEnd, QStringLiteral("0800"));
    QTest::keyClick(form->MaskEditEnd, Qt::Key_Tab);
    EXPECT_EQ(form->MaskEditStart->text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->MaskEditEnd->text(), QStringLiteral("18:00"));
    EXPECT_EQ(form->StaticTextTime->text(), QStringLiteral("10:00"));
    // The hour-format button switches the duration to decimal hours.
    QTest::mouseClick(form->SpeedButtonHourFmt, Qt::LeftButton);
    // The switch changes the data module's flag, not a state of this dialog alone. Ten full hours
    // have the same digits in both formats, so only the separator tells them apart.
    EXPECT_TRUE(dm.UseIndustrieMinutes);
    EXPECT_EQ(form->StaticTextTime->text(), QStringLiteral("10.00"));
}

TEST_F(EditFormTest, NewEntryMayNotOverlapNorRepeatAnEntryOfThePerson)
{
    struct Case {
        const char *name;
        qint64 pers;
        QString start, end;
        bool written;
    };
    // The times are half-open ranges: an entry ending at 12:00 and one starting at 12:00 touch
    // without overlapping. Only entries of the same person count, so Beat may have the very times
    // Anna has.
    const std::vector<Case> cases = {
        {"identical times", 1, QStringLiteral("08:00"), QStringLiteral("12:00"), false},
        {"overlapping end", 1, QStringLiteral("11:00"), QStringLiteral("13:00"), false},
        {"inside", 1, QStringLiteral("09:00"), QStringLiteral("10:00"), false},
        {"adjacent after", 1, QStringLiteral("12:00"), QStringLiteral("13:00"), true},
        {"adjacent before", 1, QStringLiteral("07:00"), QStringLiteral("08:00"), true},
        {"another person", 2, QStringLiteral("08:00"), QStringLiteral("12:00"), true},
    };
    // This right makes the person list usable, which the case with Beat needs.
    makeForm(Bit(rbNewDeleteAll));
    const QString existing = QStringLiteral("1|45642|80000|120000|1|-1|alt");
    for (const Case &c : cases) {
        // A written case adds a row, so the journal is put back to the one known entry each time.
        Sql(file, QStringLiteral("DELETE FROM Journal"));
        put(1, DayNo, 80000, 120000, 1, QStringLiteral("alt"));
        messages.clear();
        ASSERT_TRUE(form->PrepareNew(1));
        showForm();
        form->DateEdit->setDate(Day);
        form->MaskEditStart->setText(c.start);
        form->MaskEditEnd->setText(c.end);
        // The new entry goes to Support while the existing one is on Beratung, so a refusal shows
        // that the cost unit plays no part in the overlap check.
        form->ComboBoxCostPos->setCurrentIndex(1);
        form->ComboBoxPersonal->setCurrentIndex(c.pers == 1 ? 0 : 1);
        typeText(form->MemoText, QStringLiteral("neu"));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        if (c.written) {
            EXPECT_TRUE(messages.isEmpty()) << c.name;
            EXPECT_FALSE(form->isVisible()) << c.name;
            EXPECT_TRUE(journal().contains(existing)) << c.name;
            // One line break means two entries: the old one and the new one.
            EXPECT_EQ(journal().count(QLatin1Char('\n')), 1) << c.name;
        } else {
            EXPECT_EQ(messages, QStringList{ViewText::EditOverlap}) << c.name;
            EXPECT_TRUE(form->isVisible()) << c.name;
            EXPECT_EQ(journal(), existing) << c.name;
            form->reject();
        }
    }
}

TEST_F(EditFormTest, EditingOnlyTheTextReplacesTheEntryUnderItsKey)
{
    put(1, DayNo, 80000, 120000, 1, QStringLiteral("alt"));
    makeForm(0);
    // The values are handed over as the entry stands in the journal, because the dialog later
    // compares its fields with them and finds the entry to replace by them.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("alt"), 1, -1));
    showForm();
    EXPECT_TRUE(form->IsModify());
    EXPECT_FALSE(form->ButtonDel->isVisible());
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QStringLiteral("Beratung"));
    typeText(form->MemoText, QStringLiteral("neu"));
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|1|-1|neu"));
    // A change is written as a delete and an insert, so it leaves two audit rows. The delete row
    // names only the start.
    EXPECT_EQ(audit(), QStringLiteral("Journal gelöscht für Anna Muster in Beratung am 16.12.24 von 08:00 durch ANNA\n"
                                      "Journal Eintrag für Anna Muster in Beratung am 16.12.24 von 08:00 bis 12:00 durch ANNA"));
}

// Unlike bad input, which keeps the dialog open, a replace that fails in the database closes it
// after the message. In the first case the new row is refused, and the old entry must still be
// there, so the delete that belongs to the replace must not stay in force alone.
TEST_F(EditFormTest, AReplaceThatFailsLeavesTheOldEntryAndSaysWhy)
{
    struct Case {
        const char *name;
        QString sqlMeanwhile; // what another program did while the dialog was open
        QString message;
        QString journalAfter;
    };
    const std::vector<Case> cases = {
        {"cost unit deleted meanwhile", QStringLiteral("DELETE FROM Cost WHERE CostId = 2"),
         QStringLiteral("Journal Eintrag für Anna Muster abgelehnt: unbekannte Kostenstelle 2 durch ANNA"),
         QStringLiteral("1|45642|80000|120000|2|-1|alt")},
        {"entry deleted meanwhile", QStringLiteral("DELETE FROM Journal"), ViewText::EditEntryGone, QString()},
    };
    for (const Case &c : cases) {
        // The first case deletes the cost unit, so it is restored before each case. INSERT OR
        // REPLACE works whether or not the unit is still there.
        Sql(file, QStringLiteral("DELETE FROM Journal; INSERT OR REPLACE INTO Cost (CostId, CostName, Color, GroupID, "
                                 "Attrib, SyncID) VALUES (2, 'Support', 0, 1, 0, 'C2')"));
        put(1, DayNo, 80000, 120000, 2, QStringLiteral("alt"));
        makeForm(0);
        messages.clear();
        ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("alt"), 2, -1));
        showForm();
        // The end must really change: an entry left as it was closes without writing, and the
        // replace under test would never run.
        typeTime(form->MaskEditEnd, QStringLiteral("1300"));
        // This runs after the dialog took over the entry and before OK, so the dialog's lists and
        // values are already out of date when it writes.
        Sql(file, c.sqlMeanwhile);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
        EXPECT_FALSE(form->isVisible()) << c.name;
        EXPECT_EQ(journal(), c.journalAfter) << c.name;
    }
}

TEST_F(EditFormTest, WithCategoriesSwitchedOffAnEditedEntryKeepsItsCategory)
{
    // Written by hand because put() stores no category.
    Sql(file, QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                             "VALUES (45642, 80000, 1, 1, 120000, 40000, 'alt', 2)"));
    settings.UseWorkCat = false;
    makeForm(0);
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("alt"), 1, 2));
    showForm();
    EXPECT_FALSE(form->ComboBoxCat->isVisible());
    typeText(form->MemoText, QStringLiteral("neu"));
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    // The category 2 survives although its list is hidden, so a user who never sees categories
    // does not wipe them out by editing.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|1|2|neu"));
    // A new entry has none.
    ASSERT_TRUE(form->PrepareNew(1));
    // The next day keeps the default 08:00 to 18:00 clear of the first entry, which would
    // otherwise be refused as an overlap.
    form->DateEdit->setDate(Day.addDays(1));
    form->ComboBoxCostPos->setCurrentIndex(0);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT CatId FROM Journal WHERE ActDate = 45643")), QStringLiteral("-1"));
}

TEST_F(EditFormTest, CategoryListFollowsTheTableAndAParkedIdCountsAsItsOwn)
{
    settings.UseWorkCat = true;
    makeForm(0);
    // During an exchange of two ids one category is parked 10000 higher.
    Sql(file, QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (10003, 'Parkiert', 'PRK', 'K3')"));
    form->RefreshWorkCat();
    // Three categories and the empty item, which comes last, at index 3. The list was filled
    // before the new row existed, hence the refresh above.
    ASSERT_EQ(form->ComboBoxCat->count(), 4);
    EXPECT_EQ(form->ComboBoxCat->itemText(3), QString()); // no category
    // Id 3 is not in the table, but 3 + 10000 = 10003 is, so that category is shown. No such
    // journal entry exists here: preparing the dialog takes its values from the arguments alone.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("x"), 1, 3));
    EXPECT_EQ(form->ComboBoxCat->currentText(), QStringLiteral("Parkiert"));
    // A category id outside the table shows none; choosing the empty item stores -1.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("x"), 1, 77));
    // Index -1, nothing chosen, is not the same as the empty item at index 3: neither 77 nor 10077
    // is in the table.
    EXPECT_EQ(form->ComboBoxCat->currentIndex(), -1);
    Sql(file, QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                             "VALUES (45642, 80000, 1, 1, 120000, 40000, 'x', 1)"));
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("x"), 1, 1));
    EXPECT_EQ(form->ComboBoxCat->currentText(), QStringLiteral("Entwicklung"));
    showForm();
    form->ComboBoxCat->setCurrentIndex(3);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    // Only the category differs from the prepared entry, and that alone is enough for a replace.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|1|-1|x"));
}

TEST_F(EditFormTest, AnUnchangedEntryClosesWithoutWriting)
{
    put(1, DayNo, 80000, 0, 1, QStringLiteral("Text"));
    makeForm(0);
    // An end of 0 is 24:00; a text that differs only in blanks around it is unchanged.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), 0.0, QStringLiteral("Text"), 1, -1));
    showForm();
    EXPECT_EQ(form->MaskEditEnd->text(), QStringLiteral("24:00"));
    // With the end read as 24:00, the duration is 24 - 8 = 16 hours.
    EXPECT_EQ(form->StaticTextTime->text(), QStringLiteral("16:00"));
    form->MemoText->setFocus();
    QTest::keyClick(form->MemoText, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->MemoText, QStringLiteral("  "));
    // Makes sure the two blanks really arrived; otherwise the test would pass without having tried
    // a changed text.
    ASSERT_EQ(form->MemoText->toPlainText(), QStringLiteral("Text  "));
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // An empty audit trail proves that the entry was not deleted and written again with the same
    // values, which the journal alone could not show.
    EXPECT_EQ(audit(), QString());
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|0|1|-1|Text"));
}

TEST_F(EditFormTest, MovingAnEntryOntoAnotherIsRefusedAndCancelKeepsIt)
{
    struct Case {
        const char *name;
        QString start, end;
    };
    const std::vector<Case> cases = {
        {"exactly the other entry's times", QStringLiteral("13:00"), QStringLiteral("15:00")},
        {"into the other entry", QStringLiteral("11:00"), QStringLiteral("14:00")},
    };
    put(1, DayNo, 80000, 120000, 1, QStringLiteral("A"));
    // The second entry is on another cost unit, so the conflict can only come from the person and
    // the times.
    put(1, DayNo, 130000, 150000, 2, QStringLiteral("B"));
    const QString before = journal();
    makeForm(0);
    for (const Case &c : cases) {
        messages.clear();
        ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("A"), 1, -1));
        showForm();
        // typeTime wants digits only, so the colon is cut out: "13:00" gives "13" + "00".
        typeTime(form->MaskEditStart, c.start.left(2) + c.start.mid(3));
        typeTime(form->MaskEditEnd, c.end.left(2) + c.end.mid(3));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{ViewText::EditOverlap}) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
        QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible()) << c.name;
        EXPECT_EQ(journal(), before) << c.name;
    }
    // Neither the refusal nor the cancel may have begun the replace, whose delete would show up
    // here.
    EXPECT_EQ(audit(), QString());
}

TEST_F(EditFormTest, RightsDecideWhetherAnEntryOpensAndMayBeDeleted)
{
    struct Case {
        const char *name;
        quint32 key;
        qint64 pers; // the entry's person; the user's own is 1
        bool opens;
        bool deleteShown;
        bool personRow;
    };
    const quint32 del = Bit(rbDeleteOwn), change = Bit(rbChangeAll), all = Bit(rbNewDeleteAll);
    // Someone else's entry opens only with rbChangeAll. The right to delete one's own entries does
    // not extend to others, so the button stays hidden in the fifth case. The person row needs
    // rbNewDeleteAll.
    const std::vector<Case> cases = {
        {"own, no rights", 0, 1, true, false, false},
        {"own, delete own", del, 1, true, true, false},
        {"other, delete own only", del, 2, false, false, false},
        {"other, change all", change, 2, true, false, false},
        {"other, change all and delete own", change | del, 2, true, false, false},
        {"other, change, delete and all persons", change | del | all, 2, true, true, true},
    };
    for (const Case &c : cases) {
        makeForm(c.key);
        // No journal rows are needed: the rights are judged by the person passed in.
        const bool opened = form->PrepareMutate(c.pers, Day, T(8), T(12), QStringLiteral("x"), 1, -1);
        EXPECT_EQ(opened, c.opens) << c.name;
        if (!opened) {
            // A refused opening is reported in the main form's status text, not by a message box.
            // The dialog is never shown, so the case ends here.
            EXPECT_EQ(mainForm->ErrorStatusText(), ViewText::EditNoRightOthers) << c.name;
            continue;
        }
        showForm();
        EXPECT_EQ(form->ButtonDel->isVisible(), c.deleteShown) << c.name;
        EXPECT_EQ(form->ComboBoxPersonal->isVisible(), c.personRow) << c.name;
        if (c.personRow) {
            EXPECT_EQ(form->ComboBoxPersonal->currentText(), QStringLiteral("Beat Keller")) << c.name;
        }
        form->reject();
    }
}

TEST_F(EditFormTest, DeleteRemovesTheEntryAndRedrawsTheCalendar)
{
    put(1, DayNo, 80000, 120000, 1, QStringLiteral("A"));
    put(1, DayNo, 130000, 150000, 2, QStringLiteral("B"));
    makeForm(Bit(rbDeleteOwn));
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(13), T(15), QStringLiteral("B"), 2, -1));
    showForm();
    QTest::mouseClick(form->ButtonDel, Qt::LeftButton);
    // Deleting needs no OK: the button writes and closes by itself, and leaves the other entry of
    // the same day alone.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|1|-1|A"));
    EXPECT_EQ(audit(), QStringLiteral("Journal gelöscht für Anna Muster in Support am 16.12.24 von 13:00 durch ANNA"));
    EXPECT_EQ(redraws, 1);
}

TEST_F(EditFormTest, OldEntriesAreLockedForUsersWithTheLockRight)
{
    struct Case {
        const char *name;
        QDate date, today;
        bool lockRight;
        bool readOnly;
    };
    // An entry is locked only if it is more than seven days old and also lies in an earlier month
    // than today. 30 September is 8 days back on 8 October, locked, but 7 days back on 7 October,
    // free. 1 October is 30 days back on the 31st and still free, as the month is the same.
    const std::vector<Case> cases = {
        {"30 Sep on 8 Oct", QDate(2024, 9, 30), QDate(2024, 10, 8), true, true},
        {"30 Sep on 7 Oct (7 days)", QDate(2024, 9, 30), QDate(2024, 10, 7), true, false},
        {"1 Oct on 31 Oct (same month)", QDate(2024, 10, 1), QDate(2024, 10, 31), true, false},
        {"30 Sep on 8 Oct without the lock right", QDate(2024, 9, 30), QDate(2024, 10, 8), false, false},
    };
    for (const Case &c : cases) {
        // The right to delete is given in every case, so a disabled delete button can only come
        // from the lock.
        makeForm(c.lockRight ? Bit(rbLockOldEntries) | Bit(rbDeleteOwn) : Bit(rbDeleteOwn), c.today);
        ASSERT_TRUE(form->PrepareMutate(1, c.date, T(8), T(12), QStringLiteral("x"), 1, -1));
        showForm();
        EXPECT_EQ(form->IsReadOnly(), c.readOnly) << c.name;
        EXPECT_EQ(form->windowTitle(), c.readOnly ? ViewText::EditCaptionLocked : ViewText::EditCaption) << c.name;
        // The list's type is spelled out because the fields have different widget classes, from
        // which the compiler could not deduce one common type.
        for (QWidget *w : std::initializer_list<QWidget *>{form->ButtonOk, form->ButtonDel, form->DateEdit,
                                                            form->MaskEditStart, form->MemoText, form->ComboBoxCostPos})
            EXPECT_EQ(w->isEnabled(), !c.readOnly) << c.name << " " << w->objectName().toStdString();
        // Closing also lifts the lock: title and buttons must be back to normal, since the same
        // dialog object serves the next entry.
        form->reject();
        EXPECT_EQ(form->windowTitle(), ViewText::EditCaption) << c.name;
        EXPECT_TRUE(form->ButtonOk->isEnabled()) << c.name;
    }
}

TEST_F(EditFormTest, NoNewEntryIsWrittenIntoALockedMonth)
{
    makeForm(Bit(rbLockOldEntries), QDate(2024, 10, 8));
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    // An entry of 30 September is 8 days old on 8 October and in the month before. The dialog
    // opens normally because the date is chosen only afterwards, so the check has to happen on OK.
    form->DateEdit->setDate(QDate(2024, 9, 30));
    form->ComboBoxCostPos->setCurrentIndex(0);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{ViewText::EditLockedDate});
    EXPECT_TRUE(form->isVisible());
    // A day within the seven days is free.
    messages.clear();
    form->DateEdit->setDate(QDate(2024, 10, 1));
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
    // 45566 is 1 October; the times are the defaults and the text is empty, hence the bar at the
    // end.
    EXPECT_EQ(journal(), QStringLiteral("1|45566|80000|180000|1|-1|"));
}

TEST_F(EditFormTest, AnEntryOnAnInactiveCostUnitOpensReadOnly)
{
    put(1, DayNo, 80000, 120000, 3, QStringLiteral("alt"));
    makeForm(Bit(rbDeleteOwn));
    // Inactive units are not offered at all.
    ASSERT_EQ(form->ComboBoxCostPos->count(), 2);
    // The user owns the entry and has no lock right, so the inactive cost unit is the only reason
    // for the read-only state.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("alt"), 3, -1));
    showForm();
    EXPECT_TRUE(form->IsReadOnly());
    EXPECT_EQ(form->windowTitle(), ViewText::EditCaptionInactive);
    EXPECT_EQ(form->ButtonCancel->toolTip(), ViewText::EditCaptionInactive);
    // The unit is shown for this entry although the list does not offer it, so the user can see
    // where the hours were booked.
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QStringLiteral("Altlast"));
    EXPECT_FALSE(form->ButtonOk->isEnabled());
    EXPECT_FALSE(form->ButtonDel->isEnabled());
    EXPECT_FALSE(form->SpeedButtonDropDown->isEnabled());
    EXPECT_TRUE(form->ButtonCancel->isEnabled());
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|3|-1|alt"));
    EXPECT_TRUE(form->ButtonOk->isEnabled());
    EXPECT_EQ(form->windowTitle(), ViewText::EditCaption);
    // The next new entry starts without the inactive unit's path.
    form->LastCost = -1;
    // With LastCost at -1 no earlier unit is offered as the default, so a leftover path would show
    // up in the field.
    ASSERT_TRUE(form->PrepareNew(1));
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QString());
}

TEST_F(EditFormTest, CalendarRangeOpensWithItsTimesAndRedrawsOnClose)
{
    makeForm(0);
    // 1.0 is a full day, 24 / 24, and stands for midnight at the end of Day; the end field shows
    // it as 24:00.
    ASSERT_TRUE(form->PrepareNewCalendar(1, Day, T(9), 1.0));
    showForm();
    EXPECT_EQ(form->focusWidget(), form->MemoText);
    EXPECT_EQ(form->DateEdit->date(), Day);
    EXPECT_EQ(form->MaskEditStart->text(), QStringLiteral("09:00"));
    EXPECT_EQ(form->MaskEditEnd->text(), QStringLiteral("24:00"));
    QTest::keyClicks(form->MemoText, QStringLiteral("Abend"));
    form->ComboBoxCostPos->setFocus();
    // One letter is enough: of the two units offered, only "Beratung" begins with it.
    QTest::keyClicks(form->ComboBoxCostPos, QStringLiteral("b"));
    QTest::keyClick(form->ComboBoxCostPos, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(redraws, 1);
    // 24:00 is stored as an end of 0.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|90000|0|1|-1|Abend"));
    // Cancelled, the calendar is redrawn too (the drawn range goes away).
    ASSERT_TRUE(form->PrepareNewCalendar(1, Day, T(7), T(8)));
    showForm();
    form->reject();
    EXPECT_EQ(redraws, 2);
    // Saved while the calendar page shows: drawn once, not twice.
    mainForm->SetUser(QStringLiteral("ANNA"), Bit(rbCalendarView), 1, true);
    // The counts below hold for an open calendar page, so the test stops if another page is
    // active.
    ASSERT_EQ(mainForm->ActivePage(), piCalendar);
    // 07:00 to 08:00 is still free: the same range was cancelled before, and the saved entry
    // starts at 09:00.
    ASSERT_TRUE(form->PrepareNewCalendar(1, Day, T(7), T(8)));
    showForm();
    form->ComboBoxCostPos->setCurrentIndex(0);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(redraws, 3);
    // A new entry from the tool bar on the calendar page draws it after the write.
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    // The default times would overlap the evening entry on Day, so the next day is used.
    form->DateEdit->setDate(Day.addDays(1));
    form->ComboBoxCostPos->setCurrentIndex(0);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(redraws, 4);
    // Two line breaks are three entries: the evening one, 07:00 to 08:00, and the next day's. The
    // cancelled range is not among them.
    EXPECT_EQ(journal().count(QLatin1Char('\n')), 2);
}

TEST_F(EditFormTest, SpaceRepeatsTheLastEntryAndTypingSearchesOrOpensThePicker)
{
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    form->DateEdit->setDate(Day);
    form->MaskEditStart->setText(QStringLiteral("07:00"));
    form->MaskEditEnd->setText(QStringLiteral("09:15"));
    form->ComboBoxCostPos->setCurrentIndex(1);
    QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
    ASSERT_FALSE(form->isVisible());

    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    EXPECT_EQ(form->DateEdit->date(), Day);
    // The last cost unit comes back as the default.
    EXPECT_EQ(form->ComboBoxCostPos->currentIndex(), 1);
    // The keys go where the focus is, as they do for a user.
    form->ComboBoxCostPos->setCurrentIndex(0);
    form->ComboBoxCostPos->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(form->ComboBoxCostPos->currentIndex(), 1);
    form->DateEdit->setDate(Day.addDays(3));
    form->DateEdit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The date stood three days later before the key, so Day can only have come from the last
    // entry.
    EXPECT_EQ(form->DateEdit->date(), Day);
    form->MaskEditStart->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // In the start field the space key brings the last entry's end, not its start, so the new
    // entry follows on without a gap.
    EXPECT_EQ(form->MaskEditStart->text(), QStringLiteral("09:15"));

    // A name that no cost unit begins with opens the picker under the field.
    form->ComboBoxCostPos->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->Combo(), form->ComboBoxCostPos);
    // The picker belongs to the fixture, not to the dialog, so it is closed on its own before the
    // dialog goes.
    picker->ClosePopup(true);
    form->reject();
}

TEST_F(EditFormTest, ThePickerChoosesTheCostUnitFromTheTree)
{
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    // The field is emptied first, so the name found later must come from the picker.
    form->ComboBoxCostPos->setCurrentIndex(-1);
    QTest::mouseClick(form->SpeedButtonDropDown, Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->Combo(), form->ComboBoxCostPos);
    EXPECT_EQ(picker->height(), 160);
    // The unit sits below its folder, so the search must be recursive; a plain match would look
    // only at the top level.
    const QModelIndexList support = picker->Model()->match(picker->Model()->index(0, 0), Qt::DisplayRole,
                                                           QStringLiteral("Support"), 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(support.size(), 1);
    // Opens the folder above the unit and brings its row into view. Without it, visualRect could
    // be empty and the click would hit nothing.
    picker->TreeView->scrollTo(support.first());
    // Item views receive mouse events in their viewport, and visualRect is given in its
    // coordinates.
    QTest::mouseClick(picker->TreeView->viewport(), Qt::LeftButton, {},
                      picker->TreeView->visualRect(support.first()).center());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QStringLiteral("Projekte/Support"));
    // F2 released in the cost field opens it again, on the chosen unit.
    QTest::keyRelease(form->ComboBoxCostPos, Qt::Key_F2);
    ASSERT_TRUE(picker->isVisible());
    const QModelIndex current = picker->TreeView->currentIndex();
    EXPECT_EQ(current.data().toString(), QStringLiteral("Support"));
    EXPECT_TRUE(picker->TreeView->selectionModel()->isSelected(current));
    QTest::keyClick(picker->TreeView, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    // Escape closes the picker and leaves the earlier choice in the field.
    EXPECT_EQ(form->ComboBoxCostPos->currentText(), QStringLiteral("Projekte/Support"));
    form->reject();
}

TEST_F(EditFormTest, LastPositionsAndTextHistoryAreKeptPerUser)
{
    makeForm(0);
    for (const QString &text : {QStringLiteral("Erster Text"), QStringLiteral("Zweiter | Text"), QString()}) {
        ASSERT_TRUE(form->PrepareNew(1));
        showForm();
        // The text length spreads the three entries over different days, 11, 14 and 0 days after
        // Day, since all of them have the default times and would otherwise overlap.
        form->DateEdit->setDate(Day.addDays(text.size()));
        form->ComboBoxCostPos->setCurrentIndex(1);
        typeText(form->MemoText, text);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        ASSERT_FALSE(form->isVisible());
    }
    form.reset();
    // Read only after the dialog is destroyed. Edit.Cost holds the position in the list, 1, not
    // the unit's id, which is 2. The newest text comes first, the empty one is not kept, and the
    // text with a bar is stored in quotes.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT CtrlName, UserName, CtrlVal FROM Control WHERE CtrlName LIKE 'Edit.%' "
                                       "ORDER BY CtrlName")),
              QStringLiteral("Edit.Cost|ANNA|1\nEdit.Hist1|ANNA|\"Zweiter | Text\"\nEdit.Hist2|ANNA|Erster Text\n"
                             "Edit.Pers|ANNA|-1\nEdit.Work|ANNA|0"));

    // The next run offers them in its history menu.
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    EXPECT_TRUE(form->btnBrowserHist->isEnabled());
    EXPECT_TRUE(form->Pop[0]->isVisible());
    // The quotes of the stored row are gone again, so the text is offered as it was typed.
    EXPECT_EQ(form->Pop[0]->text(), QStringLiteral("Zweiter | Text"));
    EXPECT_EQ(form->Pop[1]->text(), QStringLiteral("Erster Text"));
    // The third save had an empty text, so only two menu entries are in use.
    EXPECT_FALSE(form->Pop[2]->isVisible());
    EXPECT_EQ(form->ComboBoxCostPos->currentIndex(), 1);
    form->Pop[1]->trigger();
    EXPECT_EQ(form->MemoText->toPlainText(), QStringLiteral("Erster Text"));
}

TEST_F(EditFormTest, TheCostUnitListKeepsTheDotsOfCapitalUmlauts)
{
    Sql(file, QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                             "(4, 'Öffentlichkeitsarbeit', 0, 0, 0, 'C4'), (5, 'Übersetzung', 0, 0, 0, 'C5')"));
    makeForm(0);
    // The two units were added after set-up, so the list is read again before it is searched.
    form->RefreshCostPos();
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    QComboBox *combo = form->ComboBoxCostPos;
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    // The popup is a window of its own, and its rows have reliable positions only once it is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QFontMetrics fm(list->font());
    for (const QString &name : {QStringLiteral("Öffentlichkeitsarbeit"), QStringLiteral("Übersetzung")}) {
        SCOPED_TRACE(name.toStdString());
        const int row = combo->findText(name);
        ASSERT_GE(row, 0);
        // The text is centred in its row; the ink of its first letter must lie inside the row.
        const QRect rowRect = list->visualRect(list->model()->index(row, 0));
        // For a row 20 pixels high starting at 40, with a font height of 16 and an ascent of 12,
        // the baseline is 40 + 2 + 12 = 54.
        const int baseline = rowRect.top() + (rowRect.height() - fm.height()) / 2 + fm.ascent();
        // The tight rectangle is relative to the baseline, with negative values above it, so it is
        // moved down by the baseline. In the example, ink reaching 11 pixels up would begin at 43,
        // inside the row. The dots reach higher than a plain capital, so they are the first to be
        // cut off.
        const QRect ink = fm.tightBoundingRect(name.left(1)).translated(0, baseline);
        EXPECT_GE(ink.top(), rowRect.top()) << "row " << rowRect.top() << ".." << rowRect.bottom();
        EXPECT_LE(ink.bottom(), rowRect.bottom());
    }
    EXPECT_TRUE(list->window()->grab().save(TestSupport::ScreenshotPath(QStringLiteral("edit_journal_cost_list.png"))));
    combo->hidePopup();
}

TEST_F(EditFormTest, DialogIsGrabbedWithAllItsRows)
{
    settings.UseWorkCat = true;
    put(2, DayNo, 80000, 123000, 2, QStringLiteral("Kundentermin"));
    makeForm(Bit(rbChangeAll) | Bit(rbDeleteOwn) | Bit(rbNewDeleteAll));
    // The second text line and the category differ from the stored entry. This does no harm, as
    // the dialog is only looked at and then rejected.
    ASSERT_TRUE(form->PrepareMutate(2, Day, T(8), T(12, 30), QStringLiteral("Kundentermin\nmit Protokoll"), 2, 1));
    showForm();
    EXPECT_EQ(form->ComboBoxCat->currentText(), QStringLiteral("Entwicklung"));
    const QRect area = form->rect();
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Hidden fields have no useful place, and children that are windows of their own, such as
        // a list's popup, may lie outside the dialog.
        if (!w->isVisibleTo(form.get()) || w->window() != form.get())
            continue;
        // Each widget's corner is converted to the dialog's coordinates first, since its own
        // position is relative to its direct parent.
        EXPECT_TRUE(area.contains(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
    }
    EXPECT_TRUE(form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("edit_journal.png"))));
    form->reject();
    // Read-only: an entry on an inactive cost unit.
    ASSERT_TRUE(form->PrepareMutate(1, Day, T(8), T(12), QStringLiteral("Altes Projekt"), 3, -1));
    showForm();
    ASSERT_TRUE(form->IsReadOnly());
    EXPECT_TRUE(form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("edit_journal_readonly.png"))));
    form->reject();
    // Without rights the person row disappears, while the categories, still switched on in the
    // settings, stay.
    makeForm(0);
    ASSERT_TRUE(form->PrepareNew(1));
    showForm();
    EXPECT_TRUE(form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("edit_journal_small.png"))));
}
