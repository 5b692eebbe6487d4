// The expense dialog: the four types with their computed amounts and the type-change rules,
// receipt numbers (manual, automatic, negative per person and day), editing as one replacement,
// the typed cost search, the text history, the presets, the currency table and the rights for
// other persons. Rows are checked with the sqlite3 shell.
#include "tests/dialogs/MasterDialogFixtures.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/EditExpForm.h"
#include "dialogs/PopupCostForm.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace MasterDialogs;
using namespace UserRights;

namespace {

// Drives the expense dialog through new entries, edits, refusals and deletes, and reads the
// resulting rows back from the database. The fixture owns the settings, the cost picker and the
// link to the main window, and hands pointers to them to each form it makes. A test therefore
// creates its forms after the fixture, so that they are destroyed first. Some values, such as the
// last positions used, are written when a form closes and are read by the next one made. This day
// number is the same date as the Today hook set in make(), so rows inserted directly fall on the
// day of the dialog's new expenses.
constexpr qint64 Day = 45642; // Monday 16 December 2024

struct TExpDialogs : TMaster {
    TSettings settings;
    TFormPopupCost picker{&dm};
    TMainWindowLink link;
    // Read by the KeyLevel hook each time the form asks, so a test can change the rights between
    // two forms. The hook captures this, which is why the fixture must stay where it was
    // constructed.
    quint32 rights = Bit(rbExpenseForOthers);
    TExpDialogs()
    {
        settings.SetDataModule(&dm);
        settings.LoadIni();
        link.KeyLevel = [this] { return rights; };
        // The user's own person is 2, deliberately not the first one in the list, so that the own
        // person and list position 0 can be told apart.
        link.PersonID = [] { return qint64(2); };
        dm.SetDateRange();
    }
    std::unique_ptr<TFormEditExp> make()
    {
        auto form = std::make_unique<TFormEditExp>(&dm, link, nullptr, &settings, &picker);
        form->ShowMessage = messages.hook();
        form->Today = [] { return QDate(2024, 12, 16); };
        return form;
    }
    // A new expense of person 1 on Day with a lump sum.
    void addNew(const QString &text, qint64 amount, int cost = 0, const QString &beleg = QString())
    {
        auto form = make();
        form->PrepareNew();
        form->ComboBoxPers->setCurrentIndex(0);
        form->ComboBoxCost->setCurrentIndex(cost);
        // The type is set before the amount: with a computed type the amount field is read-only
        // and follows its parameters, and a new form may open with the type used last.
        form->ComboBoxExpType->setCurrentIndex(0);
        form->EditBelgNo->setText(beleg);
        form->MemoText->setPlainText(text);
        form->CurrencyEdit->setText(AmountToStr(amount));
        form->ButtonOkClick();
    }
    // Opens the dialog on a stored row by handing all its columns to PrepareMutate, as these are
    // what the dialog later uses to find the expense again. The text must belong to exactly one
    // row: no match gives a single piece after the split and two matches give nineteen, so both
    // fail the check for ten.
    std::unique_ptr<TFormEditExp> edit(const QString &text)
    {
        auto form = make();
        const QStringList v = sql(QStringLiteral("SELECT ActDate, PersId, CostId, BelegNo, Typ, Amount, Param1, Param2, "
                                                 "Param3, ifnull(Param4, '') FROM Expense WHERE Text = '%1'")
                                      .arg(text))
                                  .split(QLatin1Char('|'));
        EXPECT_EQ(v.size(), 10) << text.toStdString();
        form->PrepareMutate(v[0].toDouble(), v[1].toLongLong(), v[2].toLongLong(), v[3].toLongLong(), text, v[4].toInt(),
                            v[5].toLongLong(), v[6].toLongLong(), v[7].toLongLong(), v[8].toDouble(), v[9]);
        return form;
    }
    // The order by rowid shows a replaced expense at the end, because the replacement is a newly
    // inserted row.
    QString rows() const
    {
        return sql(QStringLiteral("SELECT PersId, CostId, BelegNo, Text, Typ, Amount FROM Expense ORDER BY rowid"));
    }
};

} // namespace

TEST(EditExpForm, ATypeChangeKeepsTheAmountAndTheComputedTypesFollowTheirParameters)
{
    TExpDialogs d;
    auto form = d.make();
    form->PrepareNew();
    form->ComboBoxExpType->setCurrentIndex(0);
    EXPECT_FALSE(form->CurrencyEdit->isReadOnly());
    form->CurrencyEdit->setText(QStringLiteral("50.00"));
    // Changing from the lump sum to pieces takes the amount over as one piece at 50.00. From then
    // on the amount is computed, so three pieces below give 150.00.
    form->ComboBoxExpType->setCurrentIndex(1);
    EXPECT_EQ(form->EditNo->value(), 1);
    EXPECT_EQ(form->EditAmountPiece->text().trimmed(), QStringLiteral("50.00"));
    EXPECT_EQ(form->Amount(), 5000);
    EXPECT_TRUE(form->CurrencyEdit->isReadOnly());
    EXPECT_EQ(form->Pages->currentIndex(), 1);
    form->EditNo->setValue(3);
    EXPECT_EQ(form->Amount(), 15000);
    // Back to the lump sum with a fresh 50.00, so that the travel conversion starts from a known
    // amount and not from the 150.00 of the pieces.
    form->ComboBoxExpType->setCurrentIndex(0);
    form->CurrencyEdit->setText(QStringLiteral("50.00"));
    // Travel at 0.70 per km: the distance that gives the amount, and the amount again from it.
    form->EditTravelAmount->setText(QStringLiteral("0.70"));
    form->ComboBoxExpType->setCurrentIndex(2);
    // 50.00 / 0.70 = 71.43, padded on the left to six characters. Multiplied back it gives 50.001,
    // which rounds to the original 5000 hundredths.
    EXPECT_EQ(form->EditDist->text(), QStringLiteral(" 71.43"));
    EXPECT_EQ(form->Amount(), 5000);
    EXPECT_EQ(form->LabelTravelPrice->text(), QStringLiteral("Fahrkosten pro km:"));
    // A price of 0 becomes 1 first.
    form->ComboBoxExpType->setCurrentIndex(0);
    form->CurrencyEdit->setText(QStringLiteral("12.00"));
    // Without the replacement by 1 the distance would be a division by zero. With it, 12.00 / 1
    // gives 12.00 km and the amount is kept.
    form->EditTravelAmount->setText(QStringLiteral("0"));
    form->ComboBoxExpType->setCurrentIndex(2);
    EXPECT_EQ(form->EditTravelAmount->text(), QStringLiteral("1"));
    EXPECT_EQ(form->EditDist->text(), QStringLiteral(" 12.00"));
    // Foreign currency: a chosen currency brings its rate; the amount is rate x foreign amount.
    form->ComboBoxExpType->setCurrentIndex(3);
    EXPECT_EQ(form->EditExchange->text(), QStringLiteral("1"));
    EXPECT_EQ(form->Amount(), 1200);
    // The foreign amount stays at the 12.00 taken over from the travel page; the new rate changes
    // the result to 12.00 x 0.9 = 10.80.
    form->ComboBoxForeignExchange->setCurrentIndex(1); // USD=0.9
    EXPECT_EQ(form->EditExchange->text(), QStringLiteral("0.9"));
    EXPECT_EQ(form->LabelCurrency->text(), QStringLiteral("USD/CHF"));
    EXPECT_EQ(form->Amount(), 1080);

    form->MemoText->setPlainText(QStringLiteral("Taxi New York"));
    form->ComboBoxCost->setCurrentIndex(0);
    form->ButtonOkClick();
    // For this type Param2 holds the foreign amount in hundredths, Param3 the rate and Param4 the
    // currency, so Amount can be checked as 1200 x 0.9 = 1080.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersId, CostId, Typ, Amount, Param1, Param2, Param3, Param4 FROM Expense")),
              QStringLiteral("1|1|3|1080|0|1200|0.9|USD"));
}

TEST(EditExpForm, ExpensesWithoutReceiptNumberGetTheNextNegativeNumberOfThePersonsDay)
{
    TExpDialogs d;
    for (const char *text : {"a", "b", "c"})
        d.addNew(QString::fromLatin1(text), 100);
    EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(BelegNo) FROM Expense")), QStringLiteral("-1,-2,-3"));
    // Another person's day does not count.
    d.expense(2, 1, Day, -1, QStringLiteral("beat"));
    d.addNew(QStringLiteral("d"), 100);
    EXPECT_EQ(d.sql(QStringLiteral("SELECT BelegNo FROM Expense WHERE Text = 'd'")), QStringLiteral("-4"));
    // A used real number is refused with its message; nothing is stored.
    d.addNew(QStringLiteral("e"), 100, 0, QStringLiteral("7"));
    // Uses the other cost unit on purpose: a receipt number counts as taken even when the cost
    // unit differs.
    d.addNew(QStringLiteral("f"), 100, 1, QStringLiteral("7"));
    EXPECT_EQ(d.messages.texts, QStringList{QStringLiteral("Beleg-Nummer 7 bereits verwendet!")});
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Expense WHERE Text = 'f'")), QStringLiteral("0"));
}

TEST(EditExpForm, EditingReplacesExactlyTheExpenseOpened)
{
    struct Case {
        const char *name;
        const char *beleg;  // typed into the receipt field, empty for none
        const char *result; // "text:BelegNo" of the rows afterwards, in table order
        const char *message;
    };
    // Two unnumbered twins of one person, day, cost unit and type, a 0, and a 7.
    const Case cases[] = {
        {"keeping no number keeps the twin's number", "", "t2:-2,zero:0,seven:7,neu:-1", ""},
        {"a number of the other expense is refused", "7", "t1:-1,t2:-2,zero:0,seven:7", "Beleg-Nummer 7 bereits verwendet!"},
        {"a new number", "12", "t2:-2,zero:0,seven:7,neu:12", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TExpDialogs d;
        d.expense(1, 1, Day, -1, QStringLiteral("t1"));
        d.expense(1, 1, Day, -2, QStringLiteral("t2"));
        d.expense(1, 1, Day, 0, QStringLiteral("zero"));
        d.expense(1, 1, Day, 7, QStringLiteral("seven"));
        auto form = d.edit(QStringLiteral("t1"));
        // Negative numbers are internal, so the field shows nothing for them. An empty field at OK
        // therefore has to mean "keep the number", not "assign a new one".
        EXPECT_TRUE(form->EditBelgNo->text().isEmpty());
        EXPECT_FALSE(form->ComboBoxPers->isVisibleTo(form.get()));
        form->show();
        form->EditBelgNo->setText(QString::fromLatin1(c.beleg));
        form->MemoText->setPlainText(QStringLiteral("neu"));
        form->ButtonOkClick();
        EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text || ':' || BelegNo) FROM (SELECT * FROM Expense ORDER BY rowid)")),
                  QString::fromLatin1(c.result));
        EXPECT_EQ(d.messages.texts.join(QLatin1Char('\n')), QString::fromUtf8(c.message));
        // The dialog stays open exactly in the case with a message, so that the user can correct
        // the number.
        EXPECT_EQ(form->isVisible(), !QString::fromUtf8(c.message).isEmpty());
        form->hide();
    }
    // An expense stored with 0 opens without a number and gets the highest free negative one.
    TExpDialogs d;
    d.expense(1, 1, Day, -1, QStringLiteral("t1"));
    d.expense(1, 1, Day, 0, QStringLiteral("zero"));
    auto form = d.edit(QStringLiteral("zero"));
    EXPECT_TRUE(form->EditBelgNo->text().isEmpty());
    form->ButtonOkClick();
    // The -1 is taken by "t1", which makes -2 the highest free one. The 0 of the opened row is not
    // kept, unlike a negative number.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT BelegNo FROM Expense WHERE Text = 'zero'")), QStringLiteral("-2"));
    // The replacement is one change for the synchronisation too: delete, then store.
    EXPECT_EQ(d.sink.ops(), (QList<int>{soDeleteExpense, soInsertOrUpdateExpense}));
}

TEST(EditExpForm, AnEditTheDatabaseRefusesKeepsTheOldExpenseAndTheDialog)
{
    TExpDialogs d;
    d.expense(1, 1, Day, 3, QStringLiteral("alt"), 0, 500);
    // Makes the insert fail after the delete of the same replacement has already run. The old row
    // can be back afterwards only if both steps are undone together, and an empty sink shows that
    // no command went out for the half that worked.
    d.sql(QStringLiteral("CREATE TRIGGER NoHotel BEFORE INSERT ON Expense WHEN NEW.Text = 'Hotel' "
                         "BEGIN SELECT RAISE(ABORT, 'kein Hotel'); END"));
    auto form = d.edit(QStringLiteral("alt"));
    form->show();
    form->MemoText->setPlainText(QStringLiteral("Hotel"));
    form->ButtonOkClick();
    EXPECT_EQ(d.rows(), QStringLiteral("1|1|3|alt|0|500"));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(d.messages.texts.size(), 1);
    EXPECT_TRUE(d.messages.texts[0].contains(QStringLiteral("kein Hotel"))) << d.messages.texts[0].toStdString();
    EXPECT_TRUE(d.sink.commands.empty());
    // An amount no sync slot can carry is refused by the store, also through the dialog.
    d.messages.texts.clear();
    form->MemoText->setPlainText(QStringLiteral("Gross"));
    form->CurrencyEdit->setText(QStringLiteral("99999999.00"));
    form->ButtonOkClick();
    EXPECT_EQ(d.rows(), QStringLiteral("1|1|3|alt|0|500"));
    // value(0) gives an empty string when there is no message, so a missing refusal shows up as a
    // failed comparison rather than as an access beyond the end of the list.
    EXPECT_EQ(d.messages.texts.value(0),
              QStringLiteral("Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Betrag 99999999.00 ist ausserhalb des "
                             "zulässigen Bereichs durch ANNA"));
    form->hide();
    // Delete removes the expense as opened; one that is gone is reported.
    d.sql(QStringLiteral("DELETE FROM Expense"));
    form->ButtonDelClick();
    EXPECT_EQ(d.messages.texts.last(), QStringLiteral("Datenbankeintrag nicht gefunden"));
}

TEST(EditExpForm, EnterInTheCostFieldStoresOnlyWhatOkWouldAccept)
{
    TExpDialogs d;
    auto form = d.make();
    form->PrepareNew();
    form->show();
    form->MemoText->setPlainText(QStringLiteral("Ohne Betrag"));
    form->ComboBoxCost->setFocus();
    // A text alone isn't enough; the amount is still missing. Enter in the list runs the same
    // action as OK, so it must respect the disabled button instead of storing an expense of zero.
    EXPECT_FALSE(form->ButtonOk->isEnabled());
    QTest::keyClick(form->ComboBoxCost, Qt::Key_Return);
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("0"));
    EXPECT_TRUE(form->isVisible());
    form->CurrencyEdit->setText(QStringLiteral("5.00"));
    EXPECT_TRUE(form->ButtonOk->isEnabled());
    QTest::keyClick(form->ComboBoxCost, Qt::Key_Return);
    EXPECT_EQ(d.sql(QStringLiteral("SELECT Text, Amount FROM Expense")), QStringLiteral("Ohne Betrag|500"));
    EXPECT_FALSE(form->isVisible());
}

TEST(EditExpForm, TypingInTheCostFieldSearchesTheNamesAndOpensThePickerWithoutAHit)
{
    TExpDialogs d;
    auto form = d.make();
    form->PrepareNew();
    form->show();
    form->ComboBoxCost->setFocus();
    ASSERT_EQ(form->ComboBoxCost->count(), 2); // the inactive unit is not offered
    EXPECT_EQ(form->ComboBoxCost->itemText(1), QStringLiteral("Intern/IT/Support"));
    // The search ignores case and isn't bound to the start of the full path: "su" finds "Support",
    // the last part of "Intern/IT/Support".
    QTest::keyClicks(form->ComboBoxCost, QStringLiteral("su"));
    EXPECT_EQ(form->ComboBoxCost->currentIndex(), 1);
    // Backspace shortens the search text from "SU" to "S" and the "x" then makes it "SX". No name
    // contains that, so the picker opens for this very list.
    QTest::keyClick(form->ComboBoxCost, Qt::Key_Backspace);
    QTest::keyClicks(form->ComboBoxCost, QStringLiteral("x"));
    EXPECT_EQ(form->SearchCost, QStringLiteral("SX"));
    EXPECT_TRUE(d.picker.isVisible());
    EXPECT_EQ(d.picker.Combo(), form->ComboBoxCost);
    d.picker.ClosePopup(true);
    // Blank selects the last position used.
    form->LastCost = 0;
    QTest::keyClick(form->ComboBoxCost, Qt::Key_Space);
    EXPECT_EQ(form->ComboBoxCost->currentIndex(), 0);
    // The picker's map is built from the same list: a unit's id leads to its position.
    EXPECT_EQ(form->CostIndex.value(2), 1);
    EXPECT_EQ(form->CostIds.value(1), 2);
}

TEST(EditExpForm, TheHistoryKeepsTheLastTextsWithShortCaptions)
{
    TExpDialogs d;
    const QString longText = QStringLiteral("Mittagessen mit Kunde X\nin Bern"); // 30 characters
    d.addNew(longText, 100);
    d.addNew(QStringLiteral("Kaffee"), 100);
    // The newest text comes first and pushes the older one to the second place, stored under the
    // user's name. The line break is kept as "|" and has to turn into a line break again when the
    // text is picked below.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT CtrlName, UserName, CtrlVal FROM Control WHERE CtrlName LIKE "
                                   "'Edit.ExpEditHist%' AND CtrlVal <> '' ORDER BY CtrlName")),
              QStringLiteral("Edit.ExpEditHist1|ANNA|Kaffee\nEdit.ExpEditHist2|ANNA|Mittagessen mit Kunde X|in Bern"));
    // Made after both texts are stored, because the menu is already filled when the form is
    // constructed. Pop counts from 0, so Pop[1] belongs to the second history entry, and Pop[2] is
    // hidden for want of a third.
    auto form = d.make();
    EXPECT_TRUE(form->btnBrowserHist->isEnabled());
    EXPECT_TRUE(form->Pop[1]->isVisible());
    EXPECT_FALSE(form->Pop[2]->isVisible());
    EXPECT_EQ(form->Pop[1]->text(), QStringLiteral("Mittagessen mit Kunde X.."));
    form->PrepareNew();
    form->Pop[1]->trigger();
    EXPECT_EQ(form->MemoText->toPlainText(), longText);
}

TEST(EditExpForm, WithoutTheRightForOthersTheExpenseGoesToTheOwnPerson)
{
    TExpDialogs d;
    d.rights = 0;
    auto form = d.make();
    // Position 0 is Anna, person 1. Without the right this remembered position must have no
    // effect, and the expense goes to person 2, whom the link names as the user's own.
    form->LastPers = 0;
    form->PrepareNew();
    EXPECT_FALSE(form->ComboBoxPers->isVisibleTo(form.get()));
    form->MemoText->setPlainText(QStringLiteral("Zug"));
    form->CurrencyEdit->setText(QStringLiteral("3.00"));
    form->ComboBoxCost->setCurrentIndex(0);
    form->ButtonOkClick();
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersId FROM Expense")), QStringLiteral("2"));
    // With the right the list is offered on the last position used.
    d.rights = Bit(rbExpenseForOthers);
    auto other = d.make();
    other->LastPers = 0;
    other->PrepareNew();
    EXPECT_TRUE(other->ComboBoxPers->isVisibleTo(other.get()));
    EXPECT_EQ(other->ComboBoxPers->currentText(), QStringLiteral("Anna Muster"));
}

TEST(EditExpForm, PresetsAutomaticNumbersAndTheCurrencyTableAreWrittenBack)
{
    TExpDialogs d;
    d.settings.UseExpRefNo = d.settings.AutoExpRefNo = true;
    // Keeps the default locale to restore it after the block, since the default applies to the
    // whole process and would otherwise carry over into later tests. The German one is needed for
    // the decimal commas in the rates and the price.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    d.settings.ExpDefFCurr = {QStringLiteral("USD=1,05"), QStringLiteral("GBP")};
    {
        auto form = d.make();
        // With both settings on, the number is already proposed at construction. The last one used
        // is kept in the control row "Expenses", so the next form below proposes 2.
        EXPECT_EQ(form->EditBelgNo->text(), QStringLiteral("1"));
        form->PrepareNew();
        form->ComboBoxPers->setCurrentIndex(1);
        form->ComboBoxCost->setCurrentIndex(1);
        // The type comes before the price and the number of pieces, because switching to pieces
        // derives both from the current amount and would overwrite them. Here 2 x 2.50 gives the
        // stored 500, with 2 in Param1 and 250 in Param2.
        form->ComboBoxExpType->setCurrentIndex(1);
        form->EditAmountPiece->setText(QStringLiteral("2,50"));
        form->EditNo->setValue(2);
        form->MemoText->setPlainText(QStringLiteral("Kopien"));
        form->ButtonOkClick();
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(d.sql(QStringLiteral("SELECT PersId, CostId, BelegNo, Typ, Amount, Param1, Param2 FROM Expense")),
              QStringLiteral("2|2|1|1|500|2|250"));
    // The rates go back with a full stop whatever the locale, a missing one as 1.
    EXPECT_EQ(d.sql(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Expenses.ForeignCurrency'")),
              QStringLiteral("USD=1.05,GBP=1"));
    EXPECT_EQ(d.sql(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Expenses'")), QStringLiteral("1"));
    // The positions of this expense are the presets of the next one (written when it closed).
    EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(CtrlName || '=' || CtrlVal) FROM (SELECT * FROM Control WHERE "
                                   "CtrlName LIKE 'EditExp.%' ORDER BY CtrlName)")),
              QStringLiteral("EditExp.Cost=1,EditExp.ETyp=1,EditExp.Pers=1"));
    auto next = d.make();
    EXPECT_EQ(next->EditBelgNo->text(), QStringLiteral("2"));
    next->PrepareNew();
    EXPECT_EQ(next->ComboBoxCost->currentIndex(), 1);
    EXPECT_EQ(next->ComboBoxPers->currentIndex(), 1);
    EXPECT_EQ(next->ComboBoxExpType->currentIndex(), 1);
}

TEST(EditExpForm, EveryTypeIsLaidOut)
{
    TExpDialogs d;
    d.settings.UseExpRefNo = true;
    d.expense(1, 2, Day, 4, QStringLiteral("Fahrt"), 2, 8435);
    // The parameters fit the amount given above: 70 hundredths per km x 120.5 km = 8435. An
    // inconsistent set could show one amount in the row and another in the dialog.
    d.sql(QStringLiteral("UPDATE Expense SET Param2 = 70, Param3 = 120.5, Param4 = 'km'"));
    auto form = d.edit(QStringLiteral("Fahrt"));
    EXPECT_EQ(form->EditDist->text(), QStringLiteral("120.50"));
    EXPECT_EQ(form->EditBelgNo->text(), QStringLiteral("4"));
    EXPECT_EQ(form->ComboBoxCost->currentText(), QStringLiteral("Intern/IT/Support"));
    Grab(*form, QStringLiteral("EditExpForm-mutate-travel"));
    auto fresh = d.make();
    fresh->PrepareNew();
    for (int typ = 0; typ < 4; ++typ) {
        fresh->ComboBoxExpType->setCurrentIndex(typ);
        Grab(*fresh, QStringLiteral("EditExpForm-new-%1").arg(typ));
    }
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Spesen"));
}
