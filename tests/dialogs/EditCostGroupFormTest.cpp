// The budget dialog: the linked year, month and week edits with their tenths, the pensum, the
// key filters, the limit of one hundred full-time persons, unticking, and a standard week or year
// without target hours. The stored factor is read from the row "Budget" with the sqlite3 shell.
#include "tests/dialogs/MasterDialogFixtures.h"
#include "dialogs/EditCostGroupForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace MasterDialogs;

namespace {

// Runs the budget form against a test database and compares what its fields show and what ends up
// in the control row. A test puts a factor in the data module, opens cost group 2 with
// PrepareMutate, changes a field or the tick box, and then reads the fields through shown() or the
// stored text through budgetRow(). The reference hours are set after the form is built, so the
// expected figures don't depend on the current year. The stored number is the factor times 100000,
// so 0.5 appears as "2=50000".
struct TBudgetDialog : TMaster {
    TFormEditCostGroup form{&dm};
    TBudgetDialog()
    {
        form.ShowMessage = messages.hook();
        // A 42-hour week and a year of 52 such weeks (2184 hours).
        form.SetReferenceHours(42, 2184);
    }
    QString budgetRow() const { return sql(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Budget'")); }
    QString shown() const
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(form.EditYear->text(), form.EditMonth->text(), form.EditWeek->text(), form.stcPensum->text());
    }
};

} // namespace

TEST(EditCostGroupForm, TheReferenceQuantitiesComeFromTheStandardWeekAndThisYear)
{
    // Uses the plain base fixture, because TBudgetDialog would overwrite the reference hours that
    // this test wants to see computed. The week has to be in PTime before the form is constructed,
    // since the fields are read straight after construction.
    TMaster m;
    // 8.4 hours Monday to Friday.
    m.sql(QStringLiteral("INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                         "VALUES (-1, 84000, 84000, 84000, 84000, 84000, 0, 0)"));
    TFormEditCostGroup form(&m.dm);
    EXPECT_EQ(form.fFullPens, 42);
    // CalcHoursThisYear counts 10000 ticks to the hour, and the cast cuts off a part hour. The
    // week above is 5 x 84000 ticks, which gives the 42 hours of fFullPens.
    EXPECT_EQ(form.fYearHour, static_cast<int>(m.dm.CalcHoursThisYear() / 10000));
    // A lower bound, as the exact number changes with the calendar year. It also keeps the
    // comparison above from passing with zero on both sides.
    EXPECT_GT(form.fYearHour, 2000);
    EXPECT_DOUBLE_EQ(form.FWeeksPerYear, form.fYearHour / 42.0);
    EXPECT_EQ(form.stcYearHours->text(), QString::number(form.fYearHour));
}

TEST(EditCostGroupForm, AFactorShowsAsYearMonthWeekAndPensum)
{
    TBudgetDialog d;
    d.dm.SetCostGroupBudgetPensum(2, 0.5);
    d.form.PrepareMutate(2, QStringLiteral("IT"));
    EXPECT_TRUE(d.form.CheckBoxUseBudget->isChecked());
    EXPECT_TRUE(d.form.EditYear->isEnabled());
    // Half of 2184 hours is 1092 a year, 1092 / 12 = 91 a month and 1092 / 52 = 21 a week.
    EXPECT_EQ(d.shown(), QStringLiteral("1092|91|21|50 %"));
    EXPECT_EQ(d.form.StaticTextWeekYear->text(), QStringLiteral("52"));
    EXPECT_EQ(d.form.StaticTextDir->text(), QStringLiteral("IT"));

    // Each edit sets the two others; tenths are rounded halves to even and a zero tenth is not shown.
    struct Case {
        QLineEdit *TFormEditCostGroup::*edit;
        const char *typed;
        const char *shown;
    };
    // Week 10.5 gives 10.5 x 52 = 546 a year, 546 / 12 = 45.5 a month and 10.5 / 42 = 25 %. Year
    // 1000 gives 83.33, 19.23 and 45.79 %, shown with one decimal. Text that isn't a number counts
    // as 0 for the other fields. The typed field itself is left alone, so 0.25 keeps both its
    // decimals.
    const Case cases[] = {
        {&TFormEditCostGroup::EditWeek, "10.5", "546|45.5|10.5|25 %"},
        {&TFormEditCostGroup::EditMonth, "45.5", "546|45.5|10.5|25 %"},
        {&TFormEditCostGroup::EditYear, "1000", "1000|83.3|19.2|45.8 %"},
        {&TFormEditCostGroup::EditYear, "abc", "|0|0|0 %"},
        {&TFormEditCostGroup::EditWeek, "0.25", "13|1.1|0.25|0.6 %"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit *edit = d.form.*c.edit;
        // After the first case the month already reads 45.5. Setting the same text again would
        // emit no change signal, so the field is emptied first to make the month edit really drive
        // the others.
        edit->clear();
        edit->setText(QString::fromLatin1(c.typed));
        const QString expected = QString::fromLatin1(c.shown);
        // A leading "|" in the table means that the year field keeps what was typed, so that text
        // is put in front before comparing.
        if (expected.startsWith(QLatin1Char('|')))
            EXPECT_EQ(d.shown(), QString::fromLatin1(c.typed) + expected);
        else
            EXPECT_EQ(d.shown(), expected);
    }
    EXPECT_EQ(BudgetTenthsText(0.25), QStringLiteral("0.2"));
    EXPECT_EQ(BudgetTenthsText(0.35), QStringLiteral("0.4"));
    EXPECT_EQ(BudgetTenthsText(91.0), QStringLiteral("91"));
    EXPECT_EQ(BudgetTenthsText(2184.04), QStringLiteral("2184"));
}

TEST(EditCostGroupForm, KeysOtherThanDigitsAndTheSeparatorAreDropped)
{
    TBudgetDialog d;
    d.form.PrepareMutate(2, QStringLiteral("IT"));
    // Group 2 has no stored budget here, so the dialog opens unticked and this click enables the
    // fields. A disabled field would not take the key presses below.
    d.form.CheckBoxUseBudget->click();
    d.form.EditYear->clear();
    // The keys are sent one by one because setText would bypass a filter on key presses. The year
    // takes digits alone, so even the point is dropped; the week below keeps one point but not the
    // comma after it.
    QTest::keyClicks(d.form.EditYear, QStringLiteral("1a2.3-"));
    EXPECT_EQ(d.form.EditYear->text(), QStringLiteral("123"));
    d.form.EditWeek->clear();
    QTest::keyClicks(d.form.EditWeek, QStringLiteral("1x0.5,"));
    EXPECT_EQ(d.form.EditWeek->text(), QStringLiteral("10.5"));
    QTest::keyClick(d.form.EditWeek, Qt::Key_Backspace);
    EXPECT_EQ(d.form.EditWeek->text(), QStringLiteral("10."));
}

TEST(EditCostGroupForm, TheLimitIsOneHundredFullTimePersons)
{
    TBudgetDialog d;
    d.form.PrepareMutate(2, QStringLiteral("IT"));
    d.form.CheckBoxUseBudget->click();
    EXPECT_EQ(d.shown(), QStringLiteral("0|0|0|0 %"));
    d.form.show();
    // One hour above the limit of 100 x 2184 = 218400. The first OK reports it, puts the limit
    // into the field, stores nothing and stays open. The second OK then accepts the corrected
    // value and stores 100 x 100000.
    d.form.EditYear->setText(QStringLiteral("218401"));
    d.form.ButtonOkClick();
    EXPECT_EQ(d.messages.texts, QStringList{QStringLiteral("Zu grosses Bugget kann nicht gespeichert werden")});
    EXPECT_EQ(d.form.EditYear->text(), QStringLiteral("218400"));
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.budgetRow(), QString());
    d.form.ButtonOkClick();
    EXPECT_FALSE(d.form.isVisible());
    EXPECT_EQ(d.budgetRow(), QStringLiteral("2=10000000"));
}

TEST(EditCostGroupForm, UntickingStoresZeroAndReopensUnticked)
{
    TBudgetDialog d;
    d.dm.SetCostGroupBudgetPensum(2, 0.5);
    d.form.PrepareMutate(2, QStringLiteral("IT"));
    d.form.CheckBoxUseBudget->click();
    EXPECT_EQ(d.shown(), QStringLiteral("|||"));
    EXPECT_FALSE(d.form.EditWeek->isEnabled());
    // Execute returns when the dialog is closed, so the click has to be queued beforehand and runs
    // from the event loop inside Execute.
    QTimer::singleShot(0, [&] { d.form.ButtonOkClick(); });
    EXPECT_TRUE(d.form.Execute());
    // The entry of the group stays in the row with the value 0 instead of being removed, and a 0
    // is what opens unticked below.
    EXPECT_EQ(d.budgetRow(), QStringLiteral("2=0"));
    d.form.PrepareMutate(2, QStringLiteral("IT"));
    EXPECT_FALSE(d.form.CheckBoxUseBudget->isChecked());
    // Cancel stores nothing and gives false.
    QTimer::singleShot(0, [&] { d.form.ButtonCancel->click(); });
    EXPECT_FALSE(d.form.Execute());
}

TEST(EditCostGroupForm, WithoutTargetHoursNothingIsDividedOrStored)
{
    struct Case {
        int fullPens, yearHour;
        const char *line;
    };
    const Case cases[] = {
        {0, 2184, "Ohne Soll-Arbeitszeit der Standardwoche kann kein Budget geplant werden. Bitte zuerst die "
                  "Arbeitszeiten planen."},
        {42, 0, "Dieses Jahr hat keine Soll-Arbeitsstunden, darum kann kein Budget geplant werden."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TBudgetDialog d;
        d.dm.SetCostGroupBudgetPensum(2, 0.5);
        // Has to come before PrepareMutate, which decides from these two numbers whether the
        // explanation is shown and the fields are locked.
        d.form.SetReferenceHours(c.fullPens, c.yearHour);
        d.form.PrepareMutate(2, QStringLiteral("IT"));
        EXPECT_EQ(d.form.lblNoPlan->text(), QString::fromUtf8(c.line));
        // The form isn't on screen yet, so isVisible would be false in any case; isVisibleTo asks
        // whether the label would appear along with the form.
        EXPECT_TRUE(d.form.lblNoPlan->isVisibleTo(&d.form));
        EXPECT_FALSE(d.form.CheckBoxUseBudget->isEnabled());
        EXPECT_FALSE(d.form.EditYear->isEnabled());
        // setText also works on a disabled field. It triggers the linked calculation with a
        // reference of zero, and the OK that follows must leave the 50000 stored before untouched.
        d.form.EditYear->setText(QStringLiteral("100"));
        QTimer::singleShot(0, [&] { d.form.ButtonOkClick(); });
        EXPECT_FALSE(d.form.Execute());
        EXPECT_EQ(d.budgetRow(), QStringLiteral("2=50000"));
        Grab(d.form, QStringLiteral("EditCostGroupForm-noplan-%1").arg(c.fullPens));
    }
}

TEST(EditCostGroupForm, TheDialogIsLaidOutWithAndWithoutDebugMode)
{
    TBudgetDialog d;
    d.dm.SetCostGroupBudgetPensum(2, 0.5);
    for (bool debug : {false, true}) {
        d.dm.DebugMode = debug;
        // Run again in each round because the same form is reused and has to pick up the changed
        // DebugMode. The identifier texts are filled in both modes; the mode decides just whether
        // the field appears.
        d.form.PrepareMutate(2, QStringLiteral("IT"));
        EXPECT_EQ(d.form.edtSID->isVisibleTo(&d.form), debug);
        EXPECT_EQ(d.form.lblSID->text(), QStringLiteral("CGrpId: 2, SID:"));
        EXPECT_EQ(d.form.edtSID->text(), QStringLiteral("G2"));
        Grab(d.form, QStringLiteral("EditCostGroupForm-%1").arg(debug ? QStringLiteral("debug") : QStringLiteral("normal")));
    }
    EXPECT_EQ(d.form.windowTitle(), QStringLiteral("Budget Planung für Kostenstellen Ordner"));
}
