// The person dialog: the balance in hours and minutes with its sign, the address fields, the
// pattern list, OK without change, the order arrows, the debug SID, and the cascade of a delete
// answered through a recorder. Rows are checked with the sqlite3 shell.
#include "tests/dialogs/MasterDialogFixtures.h"
#include "dialogs/EditPersForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace MasterDialogs;

namespace {

// Opens the person dialog on rows prepared with the sqlite3 shell, presses its buttons and checks
// the rows, the audit trail and the commands sent for synchronisation. Messages and the questions
// of a delete go to recorders, so no test waits for a user; the answers are queued before the
// delete button is clicked. A test prepares the rows first, then calls open(), since the dialog
// works on values read at that moment. Times are in ticks, 10000 to the hour.
struct TPersDialog : TMaster {
    TFormEditPers form{&dm};
    TCascadeAnswers answers;
    TPersDialog()
    {
        form.ShowMessage = messages.hook();
        form.AskCascade = answers.hook();
        form.MainWindow.NewEntryEnabled = [] { return true; };
    }
    // Opens the dialog for person Id as the person page's edit command does.
    void open(qint64 Id)
    {
        // The rows were changed through the shell, past the open table, so the table has to be
        // read again before Locate. Without that, the dialog would show the earlier values.
        dm.PersTable().Refresh();
        ASSERT_TRUE(dm.PersTable().Locate(Id));
        // An ASSERT leaves just this function, not the test that called it. Callers therefore wrap
        // open() in ASSERT_NO_FATAL_FAILURE, so that they don't go on with a dialog that was never
        // filled.
        ASSERT_TRUE(form.PrepareMutatePersTableRow());
    }
    // Writes the balance of person 1 directly. The default day 45000 is 15 March 2023; a day of 0
    // means that there is no balance.
    void setBalance(qint64 ticks, qint64 day = 45000)
    {
        sql(QStringLiteral("UPDATE Pers SET SaldoTime = %1, SaldoDate = %2 WHERE PersID = 1").arg(ticks).arg(day));
    }
    // Types the hours instead of setting a number, because "-0" differs from "0" only in its text.
    // interpretText makes the field take over what was typed without a change of focus.
    void typeHours(const QString &text)
    {
        form.EditSaldo->selectAll();
        QTest::keyClicks(form.EditSaldo, text);
        form.EditSaldo->interpretText();
    }
};

} // namespace

TEST(EditPersForm, BalancesShowInHoursAndMinutesWithTheirSignAndStoreInTicks)
{
    struct Case {
        const char *name;
        qint64 stored;     // ticks
        const char *hours; // the hour field as shown
        int minutes;
        const char *typedHours; // what is typed to enter the same balance anew
        int typedMinutes;
    };
    // The sign belongs to the hours even when they are zero: -5000 ticks are half an hour below
    // zero and show as "-0" and 30. 19998 ticks are 119.988 minutes, which round to 120 and carry
    // over to 2:00 instead of showing 60 minutes.
    const Case cases[] = {
        {"-1:30", -15000, "-1", 30, "-1", 30},
        {"0:45", 7500, "0", 45, "0", 45},
        {"-0:30", -5000, "-0", 30, "-0", 30},
        {"9999:59", 99999833, "9999", 59, "9999", 59},
        {"1:59.99 shows 2:00", 19998, "2", 0, "2", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPersDialog d;
        d.setBalance(c.stored);
        ASSERT_NO_FATAL_FAILURE(d.open(1));
        EXPECT_TRUE(d.form.CheckBoxBalanceForward->isChecked());
        EXPECT_EQ(d.form.EditSaldo->text(), QString::fromLatin1(c.hours));
        EXPECT_EQ(d.form.EditSaldoMin->value(), c.minutes);
        // Untouched: no change, nothing written, audited or sent, whatever the rounding.
        d.form.ButtonOkClick();
        EXPECT_TRUE(d.sink.commands.empty());
        EXPECT_EQ(d.audit(), QString());
        // The dialog shows whole minutes, so writing back what it shows would turn 19998 ticks
        // into 20000. An untouched balance must keep its exact ticks.
        EXPECT_EQ(d.sql(QStringLiteral("SELECT SaldoTime FROM Pers WHERE PersID = 1")), QString::number(c.stored));

        // Typed anew from zero: stored as the ticks of hours and minutes, the sign with the hours.
        d.setBalance(0);
        ASSERT_NO_FATAL_FAILURE(d.open(1));
        d.typeHours(QString::fromLatin1(c.typedHours));
        d.form.EditSaldoMin->setValue(c.typedMinutes);
        d.form.ButtonOkClick();
        // toInt gives 0 for "-0" and so loses the sign, which is why the sign is taken from the
        // text. For -0:30 this makes 30 minutes, 30 x 10000 / 60 = 5000 ticks, and -5000 as the
        // expected value.
        const qint64 minutes = std::abs(QString::fromLatin1(c.typedHours).toInt()) * 60 + c.typedMinutes;
        const qint64 expected = (QByteArray(c.typedHours).startsWith('-') ? -1 : 1) *
                                static_cast<qint64>(std::nearbyint(minutes * 10000.0 / 60.0));
        EXPECT_EQ(d.sql(QStringLiteral("SELECT SaldoTime FROM Pers WHERE PersID = 1")), QString::number(expected));
        ASSERT_EQ(d.sink.ops(), QList<int>{soInsertOrUpdatePersonel});
        EXPECT_EQ(d.sink.commands[0].PI[1], expected);
    }
}

TEST(EditPersForm, ABalanceDateOfZeroOpensUntickedAndUntickingStoresZero)
{
    TPersDialog d;
    // A balance of half an hour without a date: the date alone decides whether the box is ticked,
    // not the ticks. NULL is treated like 0 below.
    d.setBalance(5000, 0);
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_FALSE(d.form.CheckBoxBalanceForward->isChecked());
    EXPECT_FALSE(d.form.EditSaldo->isEnabled());
    d.sql(QStringLiteral("UPDATE Pers SET SaldoDate = NULL WHERE PersID = 1"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_FALSE(d.form.CheckBoxBalanceForward->isChecked());

    d.setBalance(-15000, 45000);
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_EQ(d.form.DateTimePicker->date(), QDate(2023, 3, 15));
    d.form.CheckBoxBalanceForward->click();
    EXPECT_FALSE(d.form.EditSaldoMin->isEnabled());
    d.form.ButtonOkClick();
    // Unticking clears the hours along with the date, so the -15000 isn't left behind in the row
    // without a date.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT SaldoDate, SaldoTime FROM Pers WHERE PersID = 1")), QStringLiteral("0|0"));
}

TEST(EditPersForm, AddressPatternAndOkWithoutChange)
{
    struct Case {
        const char *address2;
        const char *city, *tel;
        int style;
        int item;
    };
    // The address is split at the first ";", so a further one stays in the telephone number, and a
    // text without any ";" fills neither field. The style is brought into the six patterns 0 to 5
    // by wrapping round: 7 becomes 1 and -1 becomes 5.
    const Case cases[] = {
        {"Bern;031 123", "Bern", "031 123", 7, 1},
        {"Bern", "", "", 0, 0},
        {";", "", "", 5, 5},
        {"Zürich;044;55", "Zürich", "044;55", -1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address2);
        TPersDialog d;
        d.sql(QStringLiteral("UPDATE Pers SET Address1 = '\"Haupt gasse 1\",Postfach', Address2 = '%1', Style = %2 "
                             "WHERE PersID = 1")
                  .arg(QString::fromUtf8(c.address2))
                  .arg(c.style));
        ASSERT_NO_FATAL_FAILURE(d.open(1));
        EXPECT_EQ(d.form.EditCity->text(), QString::fromUtf8(c.city));
        EXPECT_EQ(d.form.EditTel->text(), QString::fromUtf8(c.tel));
        // Address1 is comma text: an item with a blank in it is quoted, and each item becomes one
        // line of the memo.
        EXPECT_EQ(d.form.MemoStreet->toPlainText(), QStringLiteral("Haupt gasse 1\nPostfach"));
        EXPECT_EQ(d.form.ComboBoxStyle->currentIndex(), c.item);
        EXPECT_EQ(d.form.ComboBoxStyle->currentText(), QString::number(c.item + 1));
    }
    // OK on an unchanged person (with an address that reads back the same) sends nothing.
    TPersDialog d;
    d.sql(QStringLiteral("UPDATE Pers SET Address1 = '\"Haupt gasse 1\",Postfach', Address2 = 'Bern;031' WHERE PersID = 1"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    d.form.ButtonOkClick();
    EXPECT_TRUE(d.sink.commands.empty());
    EXPECT_EQ(d.audit(), QString());
    // A changed street is stored as comma text, city and telephone with ";".
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    // Both lines contain blanks and are stored in quotes; the quotes inside the second line are
    // doubled. City isn't touched, so "Bern" must survive the change of the telephone number.
    d.form.MemoStreet->setPlainText(QStringLiteral("Weg 2\nc/o \"Muster\""));
    d.form.EditTel->setText(QStringLiteral("079"));
    d.form.ButtonOkClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT Address1, Address2 FROM Pers WHERE PersID = 1")),
              QStringLiteral("\"Weg 2\",\"c/o \"\"Muster\"\"\"|Bern;079"));
    EXPECT_EQ(d.sink.ops(), QList<int>{soInsertOrUpdatePersonel});
}

TEST(EditPersForm, ANewPersonNeedsAFirstNameAndGetsTheNextId)
{
    TPersDialog d;
    d.form.PrepareNew();
    EXPECT_FALSE(d.form.ButtonDel->isVisibleTo(&d.form));
    EXPECT_FALSE(d.form.btnShiftUp->isVisibleTo(&d.form));
    EXPECT_EQ(d.form.StaticTextPens->text(), QStringLiteral("100 %"));
    // Persons 1 and 2 exist, so the new one is prepared with 3. Nothing is stored until OK.
    EXPECT_EQ(d.form.fPersID, 3);
    d.form.EditLastName->setText(QStringLiteral("Ohne"));
    // Refused for want of a first name: the number of rows stays at 2. The dialog keeps the last
    // name, so adding the first name below is enough.
    d.form.ButtonOkClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Pers")), QStringLiteral("2"));
    d.form.EditFirstName->setText(QStringLiteral("Carla"));
    d.form.ButtonOkClick();
    // A new person starts without a balance, and an identifier of 22 characters is supplied
    // although none was entered.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersID, FirstName, LastName, SaldoDate, SaldoTime, length(SyncID) FROM Pers "
                                   "WHERE PersID = 3")),
              QStringLiteral("3|Carla|Ohne|0|0|22"));
}

TEST(EditPersForm, TheArrowsOnlyExchangeIdsAndOkThenOnlyRebuildsTheOrder)
{
    TPersDialog d;
    // An entry of Anna, to show that the exchange moves the rows referring to a person together
    // with the id.
    d.entry(1, 1, 45000, 80000, QStringLiteral("von Anna"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_FALSE(d.form.btnShiftUp->isEnabled());
    EXPECT_TRUE(d.form.btnShiftDown->isEnabled());
    d.form.btnShiftDownClick();
    // The dialog stays with Anna, not with the id: after the exchange she is number 2 and last of
    // the two, so the arrows swap their state.
    EXPECT_EQ(d.form.fPersID, 2);
    EXPECT_TRUE(d.form.btnShiftUp->isEnabled());
    EXPECT_FALSE(d.form.btnShiftDown->isEnabled());
    EXPECT_TRUE(d.form.fShifted);
    d.form.ButtonOkClick();
    // Anna now has id 2, with her entry; nothing else was written.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersID, FirstName FROM Pers ORDER BY PersID")),
              QStringLiteral("1|Beat\n2|Anna"));
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersId FROM Journal")), QStringLiteral("2"));
    // OK adds no command for the person, because no field was changed. A move alone must not send
    // her data again.
    EXPECT_EQ(d.sink.ops(), QList<int>{soExchangePersIds});
    // The list of names in the data module is kept in the order of the ids, so it has to be
    // rebuilt after the exchange or it would still give the old names.
    EXPECT_EQ(d.dm.PersName, (QStringList{QStringLiteral("1=Beat Keller"), QStringLiteral("2=Anna Muster")}));
}

TEST(EditPersForm, AChangedSyncIdIsAuditedOnlyForAnExistingPerson)
{
    TPersDialog d;
    d.dm.DebugMode = true;
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_TRUE(d.form.edtSID->isVisibleTo(&d.form));
    EXPECT_EQ(d.form.lblSID->text(), QStringLiteral("PersId: 1 SID:"));
    d.form.edtSID->setText(QStringLiteral("NEUSID"));
    // The field turns salmon as soon as the identifier differs, as a warning that more than a name
    // is being changed.
    EXPECT_EQ(d.form.edtSID->palette().color(QPalette::Base), QColor(250, 128, 114));
    // Stored although nothing else changed (the store then treats the unknown identifier as
    // its rules for identifiers say).
    d.form.ButtonOkClick();
    // The first row of the trail is the change of the identifier, so it is recorded ahead of
    // anything the store itself adds.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid LIMIT 1")),
              QStringLiteral("0|2|Personal SID geändert von P1 nach NEUSID"));
    ASSERT_EQ(d.sink.ops(), QList<int>{soInsertOrUpdatePersonel});
    EXPECT_EQ(d.sink.commands[0].PersSID, QStringLiteral("NEUSID"));

    // Clears the trail, as otherwise the entry of the first half would be counted in the check for
    // the new person.
    d.sql(QStringLiteral("DELETE FROM AuditTrail"));
    d.form.PrepareNew();
    const qint64 id = d.form.fPersID;
    EXPECT_EQ(d.form.lblSID->text(), QStringLiteral("PersId: %1, SID:").arg(id));
    d.form.EditFirstName->setText(QStringLiteral("Carla"));
    d.form.edtSID->setText(QStringLiteral("CARLASID"));
    d.form.ButtonOkClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Personal SID%'")), QStringLiteral("0"));
    EXPECT_EQ(d.sql(QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = %1").arg(id)), QStringLiteral("CARLASID"));
    // Without debug mode the identifier is neither shown nor taken.
    d.dm.DebugMode = false;
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_FALSE(d.form.edtSID->isVisibleTo(&d.form));
}

TEST(EditPersForm, TheCascadeOfADeleteFollowsTheAnswers)
{
    struct Case {
        const char *name;
        QList<TCascadeAnswer> answers;
        const char *journalLeft, *expensesLeft;
        bool personLeft;
        bool open; // the dialog stays open (Abort)
    };
    // Three journal entries (a, b and c on a cost unit that is gone) and two expenses (x, y).
    const Case cases[] = {
        {"Yes, No, Yes; Yes, Yes", {caYes, caNo, caYes, caYes, caYes}, "b", "", true, false},
        {"All, then the expenses asked again", {caAll, caNo, caYes}, "", "x", true, false},
        {"All, All", {caAll, caAll}, "", "", false, false},
        {"Abort after two Yes", {caYes, caYes, caAbort}, "c", "x,y", true, true},
        {"Yes to everything", {caYes, caYes, caYes, caYes, caYes}, "", "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPersDialog d;
        d.entry(1, 1, 45000, 80000, QStringLiteral("a"));
        d.entry(1, 2, 45001, 80000, QStringLiteral("b"));
        d.entry(1, 9, 45002, 80000, QStringLiteral("c"));
        // An entry of another person on the same day and cost unit, which has to survive whatever
        // the answers are.
        d.entry(2, 1, 45000, 80000, QStringLiteral("Beat"));
        d.expense(1, 1, 45000, -1, QStringLiteral("x"));
        d.expense(1, 9, 45003, 4, QStringLiteral("y"));
        ASSERT_NO_FATAL_FAILURE(d.open(1));
        d.form.show();
        // Has to be filled before the click, because the delete asks its questions while
        // ButtonDelClick is still running.
        d.answers.answers = c.answers;
        d.form.ButtonDelClick();
        EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal WHERE PersId = 1 "
                                       "ORDER BY ActDate)")),
                  QString::fromLatin1(c.journalLeft));
        EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Expense ORDER BY ActDate)")),
                  QString::fromLatin1(c.expensesLeft));
        EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 1")),
                  QString::number(c.personLeft ? 1 : 0));
        EXPECT_EQ(d.sql(QStringLiteral("SELECT Text FROM Journal WHERE PersId = 2")), QStringLiteral("Beat"));
        EXPECT_EQ(d.form.isVisible(), c.open);
        EXPECT_TRUE(d.messages.texts.isEmpty()) << d.messages.texts.join('\n').toStdString();
        d.form.hide();
    }
    // The questions name the entry, its date and its cost unit; one that is gone shows "?".
    TPersDialog d;
    d.entry(1, 9, 45002, 80000, QStringLiteral("c"));
    d.expense(1, 2, 45003, 4, QStringLiteral("y"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    d.answers.answers = {caNo, caNo};
    d.form.ButtonDelClick();
    // Cost unit 9 doesn't exist and appears as "?", while unit 2 is shown by its own short name
    // and not by its full path.
    EXPECT_EQ(d.answers.asked, (QStringList{QStringLiteral("Soll der Journal-Eintrag \"c\" vom 17.03.23 von ? gelöscht werden?"),
                                            QStringLiteral("Soll der Spesen-Eintrag \"y\" vom 18.03.23 von Support gelöscht werden?")}));
}

TEST(EditPersForm, AfterAllTheRestGoesInOneTransactionWithItsCommandsAfterwards)
{
    TPersDialog d;
    for (int i = 0; i < 5; ++i)
        d.entry(1, 1, 45000 + i, 80000, QStringLiteral("e%1").arg(i));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    // A row the database refuses to delete rolls the whole rest back: nothing of it is gone,
    // the person stays, the failure is shown once.
    d.sql(QStringLiteral("CREATE TRIGGER KeepE3 BEFORE DELETE ON Journal WHEN OLD.Text = 'e3' "
                         "BEGIN SELECT RAISE(ABORT, 'e3 bleibt'); END"));
    // "Yes" deletes e0 on its own, then "All" takes e1 to e4 together. The trigger stops at e3, so
    // e1 and e2 come back, while e0 stays deleted with the single command seen in the sink.
    d.answers.answers = {caYes, caAll};
    d.form.ButtonDelClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal ORDER BY ActDate)")),
              QStringLiteral("e1,e2,e3,e4"));
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 1")), QStringLiteral("1"));
    ASSERT_EQ(d.messages.texts.size(), 1);
    EXPECT_TRUE(d.messages.texts[0].contains(QStringLiteral("e3 bleibt"))) << d.messages.texts[0].toStdString();
    EXPECT_EQ(d.sink.ops(), QList<int>{soDeleteJournal});

    d.sql(QStringLiteral("DROP TRIGGER KeepE3"));
    d.sink.commands.clear();
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    // One answer is enough: the person has no expenses, so no second question follows.
    d.answers.answers = {caAll};
    d.form.ButtonDelClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringLiteral("0"));
    // Four commands for e1 to e4, then the person last, once nothing refers to her any more.
    EXPECT_EQ(d.sink.ops(), (QList<int>{soDeleteJournal, soDeleteJournal, soDeleteJournal, soDeleteJournal,
                                        soDeletePersonel}));
    // One record for e0 from the first attempt and four from the second. The deletes that were
    // rolled back left no records, or the count would be higher.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Journal gelöscht%'")),
              QStringLiteral("5"));
}

TEST(EditPersForm, APersonOfAUserIsNeverDeleted)
{
    TPersDialog d;
    d.entry(1, 1, 45000, 80000, QStringLiteral("a"));
    ASSERT_TRUE(d.dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), 0, 1, false));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    // Answers that would delete everything if they were used. The recorder must remain unasked,
    // which shows that the check for a user comes before the first question and before any row is
    // touched.
    d.answers.answers = {caAll, caAll};
    d.form.ButtonDelClick();
    EXPECT_EQ(d.messages.texts,
              QStringList{QStringLiteral("Das Personal wird noch vom Benutzer ANNA verwendet!\nZuerst Benutzer löschen!")});
    EXPECT_TRUE(d.answers.asked.isEmpty());
    EXPECT_EQ(d.sql(QStringLiteral("SELECT (SELECT COUNT(*) FROM Pers) || '/' || (SELECT COUNT(*) FROM Journal)")),
              QStringLiteral("2/1"));
}

TEST(EditPersForm, PagesAreLaidOutWithAndWithoutDebugMode)
{
    TPersDialog d;
    // A negative balance below one hour, so that the page with the balance is laid out with the
    // "-0" that is easy to lose.
    d.setBalance(-5000);
    for (bool debug : {false, true}) {
        d.dm.DebugMode = debug;
        // Opened again after each change of DebugMode, because the dialog decides while it is
        // being filled whether the identifier is shown.
        ASSERT_NO_FATAL_FAILURE(d.open(1));
        for (int page = 0; page < d.form.PageControl->count(); ++page) {
            d.form.PageControl->setCurrentIndex(page);
            Grab(d.form, QStringLiteral("EditPersForm-%1-%2").arg(page).arg(debug ? QStringLiteral("debug") : QStringLiteral("normal")));
        }
    }
    EXPECT_EQ(d.form.windowTitle(), QStringLiteral("Personal"));
    EXPECT_EQ(d.form.PageControl->tabText(2), QStringLiteral("Arbeitszeit"));
}
