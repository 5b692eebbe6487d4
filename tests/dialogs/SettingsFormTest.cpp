/*
 * Works the settings dialog as a user would and compares the controls, the form's own fields and
 * the rows of the Control table. PrepareFormGeneral or PrepareFormPrint fills the controls from
 * the stored settings, the OK button checks and writes them, and reject drops the edits.
 * TSettingsDialog replaces message boxes, questions and view refreshes by recorders, so a test can
 * read what was said and asked. A TModule supplies the data module and must be declared before the
 * dialog, because the form is given its address.
 */
#include "tests/dialogs/AccountFixtures.h"
#include "data/CoreStrings.h"
#include "dialogs/DBSwitchFrame.h"
#include "dialogs/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QButtonGroup>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include "data/UserRights.h"

using namespace AccountFixtures;
using namespace CoreUiFixtures;

TEST(SettingsForm, EveryTabAndPrintSubTabIsLaidOutAndGrabbed)
{
    TModule m;
    TFormSettings form(&m.dm);
    // No rights at all, so the hint about the missing category right appears once categories are
    // ticked. Set before PrepareFormGeneral so that filling the form already sees it.
    form.KeyLevel = [] { return quint32(0); };
    form.PrepareFormGeneral();
    form.show();
    // Filled as a user would, so that the longest texts show: the crimson hint beside the
    // categories, a header text in a larger font.
    form.CheckBoxUseWorkCat->setChecked(true);
    form.MemoHeader->setPlainText(QStringLiteral("Muster AG\nBahnhofstrasse 1\n8000 Zürich"));
    form.SpinHeaderFSize->setValue(12);
    // Picture names by tab position. The print tab builds its names from its sub-tab numbers, but
    // its entry keeps the later ones in place; a new tab needs a name here, or tabs[t] runs past
    // the end.
    const QStringList tabs = {QStringLiteral("allgemein"), QStringLiteral("kalender"), QStringLiteral("feiertage"),
                              QStringLiteral("drucken"), QStringLiteral("datenbank"), QStringLiteral("spesen")};
    for (int t = 0; t < form.PageControl->count(); ++t) {
        form.PageControl->setCurrentIndex(t);
        if (form.PageControl->widget(t) == form.TabPrint) {
            for (int s = 0; s < form.PrintPages->count(); ++s) {
                form.PrintPages->setCurrentIndex(s);
                // Pending layout and show events must have run before positions are measured and
                // the picture is taken.
                QCoreApplication::processEvents();
                ExpectControlsLaidOut(form);
                EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_drucken_%1.png").arg(s))));
            }
            continue;
        }
        QCoreApplication::processEvents();
        ExpectControlsLaidOut(form);
        EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_%1.png").arg(tabs[t]))));
    }
    form.PageControl->setCurrentWidget(form.TabHolidays);
    // The entry panel appears only after this click, and any tab change hides it, so the tab is
    // chosen first.
    form.ButtonHolidayNewClick();
    QCoreApplication::processEvents();
    ExpectControlsLaidOut(form);
    EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_feiertage_neu.png"))));
}

namespace {

// The settings window of a data module, opened with all tabs.
struct TSettingsDialog {
    TFormSettings form;
    TMessages messages;
    TAnswers answers;
    QStringList refreshed;
    explicit TSettingsDialog(TDataMain &dm) : form(&dm)
    {
        form.ShowMessage = messages.hook();
        form.AskQuestion = answers.hook();
        form.ApplyToMainForm = [this] { refreshed << QStringLiteral("ApplyToMainForm"); };
        // This callback lives in the data module but captures the dialog, so it may run only while
        // this object exists; the next TSettingsDialog on the same module replaces it.
        dm.RepaintCalendarAndAnalysis = [this] { refreshed << QStringLiteral("Repaint"); };
        form.PrepareFormGeneral();
        form.show();
    }
    // Replaces the text of an edit as a user would: select all, type, leave the field.
    static void retype(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        // The focus does not really leave, so the signal is sent by hand; it is on this signal
        // that the form rewrites the text, as from 7:30 to 07:00.
        emit edit->editingFinished();
    }
    // Goes through the button and not through its handler, so a disabled button would show up as a
    // failing test.
    void ok() { QTest::mouseClick(form.ButtonOk, Qt::LeftButton); }
    QStringList holidays() const
    {
        QStringList out;
        for (int i = 0; i < form.ListBoxHolidays->count(); ++i)
            out << form.ListBoxHolidays->item(i)->text();
        return out;
    }
};

// The whole table as one text in a fixed row order, so two calls can be compared to show that
// nothing was written.
QString allControlRows(const TModule &m) { return m.sql(QStringLiteral("SELECT * FROM Control ORDER BY CtrlName")); }

} // namespace

TEST(SettingsForm, OkStoresWhatTheUserSetAndRefreshesTheViews)
{
    TModule m;
    TSettingsDialog d(m.dm);
    EXPECT_EQ(d.form.EditMorning->text(), QStringLiteral("08:00"));
    EXPECT_EQ(d.form.EditEvening->text(), QStringLiteral("18:00"));

    // Aims at the tick box at the left edge; the middle of a wide widget may lie beyond its text,
    // where a click does nothing.
    QTest::mouseClick(d.form.CheckBoxUseWorkCat, Qt::LeftButton, {}, QPoint(5, d.form.CheckBoxUseWorkCat->height() / 2));
    d.form.PageControl->setCurrentWidget(d.form.TabCalendar);
    TSettingsDialog::retype(d.form.EditMorning, QStringLiteral("7:30"));
    EXPECT_EQ(d.form.EditMorning->text(), QStringLiteral("07:00")); // whole hours
    // 24:00 is allowed as the end of the day.
    TSettingsDialog::retype(d.form.EditEvening, QStringLiteral("24:00"));
    EXPECT_EQ(d.form.EditEvening->text(), QStringLiteral("24:00"));
    d.form.RadioGroupInterval->button(0)->click();
    QTest::mouseClick(d.form.CheckBoxFutureRed, Qt::LeftButton, {}, QPoint(5, d.form.CheckBoxFutureRed->height() / 2));
    d.form.PageControl->setCurrentWidget(d.form.TabExpenses);
    TSettingsDialog::retype(d.form.EditTravelPrice, QStringLiteral("0.65"));
    d.ok();

    EXPECT_TRUE(d.messages.texts.isEmpty()) << d.messages.texts.join('\n').toStdString();
    EXPECT_EQ(d.form.result(), QDialog::Accepted);
    EXPECT_FALSE(d.form.isVisible());
    EXPECT_EQ(d.refreshed, (QStringList{QStringLiteral("ApplyToMainForm"), QStringLiteral("Repaint")}));
    // Yes is stored as -1 and no as 0.
    EXPECT_EQ(m.control(QStringLiteral("Options.UseWorkCat")), QStringLiteral("-1"));
    // The hour is stored times 10000: 07:00 gives 70000 and 24:00 gives 240000.
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Morning")), QStringLiteral("70000"));
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Evening")), QStringLiteral("240000"));
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Interval")), QStringLiteral("0"));
    // This key holds the opposite of the box: the click unticked it, and -1 is stored.
    EXPECT_EQ(m.control(QStringLiteral("Calendar.DisFuturCol")), QStringLiteral("-1"));
    // The price is stored in hundredths: 0.65 becomes 65.
    EXPECT_EQ(m.control(QStringLiteral("Expenses.TravelCost")), QStringLiteral("65"));
    EXPECT_EQ(d.form.GetHours(), 17);
    EXPECT_EQ(d.form.IntervallDD, 1);

    // Opened again, the controls show the stored values.
    d.form.PrepareFormGeneral();
    EXPECT_EQ(d.form.EditMorning->text(), QStringLiteral("07:00"));
    EXPECT_EQ(d.form.EditEvening->text(), QStringLiteral("24:00"));
    EXPECT_EQ(d.form.EditTravelPrice->text(), QStringLiteral("0.65"));
    EXPECT_TRUE(d.form.CheckBoxUseWorkCat->isChecked());
    EXPECT_FALSE(d.form.CheckBoxFutureRed->isChecked());
}

TEST(SettingsForm, TimeFieldsTakeATimeTypedOverTheirText)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.PageControl->setCurrentWidget(d.form.TabCalendar);
    struct Case {
        QLineEdit *edit;
        QString before, typed, shown, left;
    };
    // The typed digits overwrite the old ones and skip the colon: 0930 over 08:00 gives 09:30,
    // which leaving the field cuts to 09:00. Typing only 17 over 18:00 changes the hour and keeps
    // the old minutes.
    const Case cases[] = {
        {d.form.EditMorning, QStringLiteral("08:00"), QStringLiteral("0930"), QStringLiteral("09:30"), QStringLiteral("09:00")},
        {d.form.EditEvening, QStringLiteral("18:00"), QStringLiteral("17"), QStringLiteral("17:00"), QStringLiteral("17:00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        // The full field, the cursor at its start, the new digits typed as on the entry dialog.
        ASSERT_EQ(c.edit->text(), c.before);
        c.edit->setFocus();
        QTest::keyClick(c.edit, Qt::Key_Home);
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.shown);
        emit c.edit->editingFinished();
        EXPECT_EQ(c.edit->text(), c.left);
    }
    d.ok();
    EXPECT_TRUE(d.messages.texts.isEmpty()) << d.messages.texts.join('\n').toStdString();
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Morning")), QStringLiteral("90000"));
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Evening")), QStringLiteral("170000"));
}

TEST(SettingsForm, BadInputIsRefusedWithAMessageAndNothingIsStored)
{
    struct Case {
        QString morning, evening, price, rate, currency;
        QString message;
    };
    // Values that pass; a row below replaces only what its message is about.
    const QString m8 = QStringLiteral("08:00"), e18 = QStringLiteral("18:00"), p = QStringLiteral("1.00");
    const QString r = QStringLiteral("0.9"), c = QStringLiteral("USD");
    // 24:30 lies beyond the limit of 24:00, 07:3 lacks a digit of the minutes, and an empty field
    // is not taken as midnight. The row with 18:00 and 08:00 holds two valid times in the wrong
    // order. The equals sign is barred from names because a currency is stored as name and rate in
    // one text, such as Euro=0.93.
    const Case cases[] = {
        {QStringLiteral("25:00"), e18, p, r, c,
         QStringLiteral("\"25:00\" ist keine gültige Tageszeit. Bitte geben Sie die Zeit als HH:MM zwischen 00:00 und 24:00 ein.")},
        {QStringLiteral("07:3"), e18, p, r, c,
         QStringLiteral("\"07:3\" ist keine gültige Tageszeit. Bitte geben Sie die Zeit als HH:MM zwischen 00:00 und 24:00 ein.")},
        {QString(), e18, p, r, c,
         QStringLiteral("\"\" ist keine gültige Tageszeit. Bitte geben Sie die Zeit als HH:MM zwischen 00:00 und 24:00 ein.")},
        {m8, QStringLiteral("24:30"), p, r, c,
         QStringLiteral("\"24:30\" ist keine gültige Tageszeit. Bitte geben Sie die Zeit als HH:MM zwischen 00:00 und 24:00 ein.")},
        {QStringLiteral("18:00"), QStringLiteral("08:00"), p, r, c,
         QStringLiteral("Das Ende der Tageszeiten muss nach ihrem Beginn liegen.")},
        {m8, e18, QStringLiteral("abc"), r, c, QStringLiteral("\"abc\" ist kein gültiger Preis pro Einheit.")},
        {m8, e18, p, QStringLiteral("x"), c, QStringLiteral("\"x\" ist kein gültiger Kurs für die Währung USD.")},
        {m8, e18, p, r, QString(), QStringLiteral("Bitte geben Sie in Zeile 2 den Namen der Währung ein.")},
        {m8, e18, p, r, QStringLiteral("A=B"),
         QStringLiteral("Der Währungsname \"A=B\" darf weder \"=\" noch Anführungszeichen enthalten.")},
    };
    for (const Case &k : cases) {
        TModule m;
        TSettingsDialog d(m.dm);
        // Something else changed as well, which must not be stored either.
        d.form.CheckBoxUseWorkCat->setChecked(true);
        // setText does not emit editingFinished, so the raw text stays in the field and the check
        // at OK has to find it.
        d.form.EditMorning->setText(k.morning);
        d.form.EditEvening->setText(k.evening);
        d.form.EditTravelPrice->setText(k.price);
        // Row 1 is the USD row; the message counts lines from 1 and calls it Zeile 2.
        d.form.GridCurrencies->item(1, 0)->setText(k.currency);
        d.form.GridCurrencies->item(1, 1)->setText(k.rate);
        const QString before = allControlRows(m);
        d.ok();
        EXPECT_EQ(d.messages.texts, QStringList{k.message});
        EXPECT_EQ(d.messages.types, QList<TMessageType>{mtError});
        EXPECT_TRUE(d.form.isVisible());
        EXPECT_EQ(allControlRows(m), before);
        // The form's own fields keep their old values too. Times are fractions of a day there, so
        // 08:00 is 8 / 24.
        EXPECT_FALSE(d.form.UseWorkCat);
        EXPECT_DOUBLE_EQ(d.form.MorningTime, 8 / 24.0);
        EXPECT_TRUE(d.refreshed.isEmpty());
    }
}

TEST(SettingsForm, HolidayEditsAreUndoneByCancelAndStoredByOk)
{
    TModule m;
    TSettingsDialog d(m.dm);
    const TFeiertage builtIn = d.form.Feiertag;
    d.form.PageControl->setCurrentWidget(d.form.TabHolidays);
    // The fixed days come first in calendar order, then the dated ones. Day and month are padded
    // to two places, so 1 January reads " 1. 1".
    EXPECT_EQ(d.holidays().mid(0, 7), (QStringList{QStringLiteral(" 1. 1 (fixiert)"), QStringLiteral(" 2. 1 (fixiert)"),
                                                   QStringLiteral(" 1. 8 (fixiert)"), QStringLiteral("15. 8 (fixiert)"),
                                                   QStringLiteral(" 1.11 (fixiert)"), QStringLiteral("25.12 (fixiert)"),
                                                   QStringLiteral("26.12 (fixiert)")}));
    EXPECT_EQ(d.holidays().at(7), QStringLiteral("13.04.01"));
    EXPECT_FALSE(d.form.ButtonHolidayDelete->isEnabled());

    QTest::mouseClick(d.form.ButtonHolidayNew, Qt::LeftButton);
    EXPECT_TRUE(d.form.PanelNewHoliday->isVisible());
    EXPECT_FALSE(d.form.CheckBoxInhibitFD->isVisible());
    d.form.SpinDay->setValue(24);
    d.form.SpinMonth->setValue(12);
    QTest::mouseClick(d.form.ButtonHolidaySet, Qt::LeftButton);
    EXPECT_FALSE(d.form.PanelNewHoliday->isVisible());
    EXPECT_TRUE(d.holidays().contains(QStringLiteral("24.12 (fixiert)")));
    // Set changes the form's holidays at once, before OK; Cancel therefore has to bring the
    // earlier ones back. FixedDayIndex takes the month first.
    EXPECT_TRUE(d.form.Feiertag.FixedDays[FixedDayIndex(12, 24)]);
    d.form.reject();
    EXPECT_TRUE(d.form.Feiertag == builtIn);
    EXPECT_EQ(m.control(QStringLiteral("Calendar.Freedays")), QStringLiteral("<none>"));

    d.form.PrepareFormGeneral();
    d.form.show();
    EXPECT_FALSE(d.holidays().contains(QStringLiteral("24.12 (fixiert)")));
    d.form.ButtonHolidayNewClick();
    d.form.SpinDay->setValue(24);
    d.form.SpinMonth->setValue(12);
    d.form.ButtonHolidaySetClick();
    d.ok();
    // Each entry is day.month.year, and year 0 marks a fixed day. The new 24.12.0 is stored in
    // calendar order, between 1.11.0 and 25.12.0.
    EXPECT_TRUE(m.control(QStringLiteral("Calendar.Freedays")).startsWith(QStringLiteral("1.1.0|2.1.0|1.8.0|15.8.0|1.11.0|24.12.0|25.12.0|")));
}

TEST(SettingsForm, VariableHolidays)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.PageControl->setCurrentWidget(d.form.TabHolidays);
    const int count = d.holidays().size();
    // Good Friday 2025 is built in: the same date again is ignored and the panel stays open.
    d.form.ButtonHolidayNewClick();
    // The panel keeps this choice when it is opened again, so the later steps set only the date.
    d.form.RadioVariable->setChecked(true);
    d.form.DateVariable->setDate(QDate(2025, 4, 18));
    d.form.ButtonHolidaySetClick();
    EXPECT_TRUE(d.form.PanelNewHoliday->isVisible());
    EXPECT_EQ(d.holidays().size(), count);
    EXPECT_TRUE(d.answers.asked.isEmpty());

    // A new date goes into its place in the sorted list.
    d.form.DateVariable->setDate(QDate(2025, 4, 20));
    d.form.ButtonHolidaySetClick();
    EXPECT_FALSE(d.form.PanelNewHoliday->isVisible());
    const QStringList after = d.holidays();
    EXPECT_EQ(after.size(), count + 1);
    EXPECT_EQ(after.indexOf(QStringLiteral("20.04.25")), after.indexOf(QStringLiteral("18.04.25")) + 1);

    // On a fixed holiday the question comes first: Cancel changes nothing, Yes replaces it.
    d.form.ButtonHolidayNewClick();
    // A fixed day holds for every year, so 25.12 clashes whatever year is chosen.
    d.form.DateVariable->setDate(QDate(2026, 12, 25));
    // The reply has to be ready before the click, because the question is answered within it.
    d.answers.answers = {false};
    d.form.ButtonHolidaySetClick();
    EXPECT_EQ(d.answers.asked, QStringList{QStringLiteral(
        "Zu diesem Datum ist bereits ein variabler Feiertag eingegeben\nSoll dieser ersetzt werden?")});
    EXPECT_EQ(d.holidays(), after);
    d.answers.answers = {true};
    // After No the panel is still open with its date, so the same click asks again. Yes removes
    // the fixed day for every year and leaves only the one in 2026.
    d.form.ButtonHolidaySetClick();
    EXPECT_FALSE(d.form.Feiertag.FixedDays[FixedDayIndex(12, 25)]);
    EXPECT_TRUE(d.holidays().contains(QStringLiteral("25.12.26")));
    EXPECT_FALSE(d.holidays().contains(QStringLiteral("25.12 (fixiert)")));

    // A day that is a fixed and already a variable holiday keeps both: nothing to ask, nothing lost.
    d.form.Feiertag.FixedDays[FixedDayIndex(4, 18)] = true; // Good Friday 2025 is built in
    // FixedDays was written directly, so the list has to be rebuilt to show the day.
    d.form.FillHolidayList();
    const QStringList both = d.holidays();
    ASSERT_TRUE(both.contains(QStringLiteral("18.04.25")));
    ASSERT_TRUE(both.contains(QStringLiteral("18. 4 (fixiert)")));
    d.answers.asked.clear();
    // A Yes is kept ready: if the question did come, the fixed day would be replaced and the
    // checks below would fail.
    d.answers.answers = {true};
    d.form.ButtonHolidayNewClick();
    d.form.DateVariable->setDate(QDate(2025, 4, 18));
    d.form.ButtonHolidaySetClick();
    EXPECT_TRUE(d.answers.asked.isEmpty());
    EXPECT_TRUE(d.form.Feiertag.FixedDays[FixedDayIndex(4, 18)]);
    EXPECT_EQ(d.holidays(), both);
    EXPECT_TRUE(d.form.PanelNewHoliday->isVisible());

    // Any tab change hides the panel.
    d.form.ButtonHolidayNewClick();
    d.form.PageControl->setCurrentWidget(d.form.TabGeneral);
    EXPECT_FALSE(d.form.PanelNewHoliday->isVisible());
}

TEST(SettingsForm, DeletingAndResettingHolidays)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.PageControl->setCurrentWidget(d.form.TabHolidays);
    QListWidget *list = d.form.ListBoxHolidays;
    // visualItemRect counts from the viewport, so the click goes there and not to the list itself.
    const auto clickRow = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    };
    clickRow(3); // 15. 8 (fixiert)
    EXPECT_TRUE(d.form.ButtonHolidayDelete->isEnabled());
    d.answers.answers = {false};
    QTest::mouseClick(d.form.ButtonHolidayDelete, Qt::LeftButton);
    EXPECT_EQ(d.answers.asked, QStringList{QStringLiteral("Wollen Sie diesen Feiertag definiv löschen?")});
    EXPECT_TRUE(d.form.Feiertag.FixedDays[FixedDayIndex(8, 15)]);
    d.answers.answers = {true};
    // The row is still selected after No, so the button can be clicked again without choosing
    // anew.
    QTest::mouseClick(d.form.ButtonHolidayDelete, Qt::LeftButton);
    EXPECT_FALSE(d.form.Feiertag.FixedDays[FixedDayIndex(8, 15)]);
    EXPECT_FALSE(d.form.ButtonHolidayDelete->isEnabled()); // the list was refilled
    // A variable date: the later ones move up.
    const int first = d.holidays().indexOf(QStringLiteral("13.04.01"));
    // Looked up anew because the deletion above has moved the row up by one, from 7 to 6.
    clickRow(first);
    d.answers.answers = {true};
    d.form.ButtonHolidayDeleteClick();
    EXPECT_EQ(d.holidays().at(first), QStringLiteral("16.04.01"));
    // VariableDays is sorted, so the front is the earliest date and must be the new first one.
    EXPECT_EQ(DayNumberToDate(d.form.Feiertag.VariableDays.front()), QDate(2001, 4, 16));

    QTest::mouseClick(d.form.ButtonHolidayReset, Qt::LeftButton);
    // SetDefaultHolidays fills a separate object to compare with; the reset must bring back both
    // 15.8 and 13.04.01.
    TFeiertage builtIn;
    SetDefaultHolidays(builtIn);
    EXPECT_TRUE(d.form.Feiertag == builtIn);
    EXPECT_EQ(d.form.ButtonHolidayReset->toolTip(), QStringLiteral("Vorgegebene Feiertage setzen"));
}

TEST(SettingsForm, ForeignCurrencyRows)
{
    TModule m;
    TSettingsDialog d(m.dm);
    QTableWidget *grid = d.form.GridCurrencies;
    ASSERT_EQ(grid->rowCount(), 3);
    QTest::mouseClick(d.form.ButtonCurrencyNew, Qt::LeftButton);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(3, 0)->text(), QStringLiteral("???"));
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("1.0"));
    EXPECT_EQ(grid->currentRow(), 3);
    // An open cell editor is a child of the table's viewport; finding one shows that editing has
    // begun.
    QLineEdit *editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr); // the new name is being edited
    EXPECT_EQ(editor->text(), QStringLiteral("???"));
    // Delete works on the current row, which was the new one at the end.
    grid->setCurrentCell(0, 0);
    d.form.ButtonCurrencyDeleteClick(); // CHF goes, the rows below move up
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("USD"));
    // The loop must stop at one row: deleting the last only resets it, so waiting for zero would
    // never end.
    while (grid->rowCount() > 1)
        d.form.ButtonCurrencyDeleteClick();
    d.form.ButtonCurrencyDeleteClick(); // the only row is reset, never removed
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("???"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1.0"));
    grid->item(0, 0)->setText(QStringLiteral("Euro"));
    grid->item(0, 1)->setText(QStringLiteral("0.93"));
    d.ok();
    EXPECT_EQ(m.control(QStringLiteral("Expenses.ForeignCurrency")), QStringLiteral("Euro=0.93"));
}

TEST(SettingsForm, CategorySummaryFollowsTheUseOfCategories)
{
    TModule m;
    // A stored choice that must not take effect while categories are switched off.
    m.dm.WriteControlString(QStringLiteral("Printer"), QStringLiteral("SumCat"), QStringLiteral("2"), csAll);
    quint32 rights = UserRights::PresetStandard; // no category right (bit 15)
    {
        TSettingsDialog d(m.dm);
        // The constructor has already filled the form, so it is filled again after the rights are
        // set. rights is captured by reference and has to outlive the dialog.
        d.form.KeyLevel = [&] { return rights; };
        d.form.PrepareFormGeneral();
        EXPECT_FALSE(d.form.ComboBoxSumCat->isEnabled());
        EXPECT_EQ(d.form.ComboBoxSumCat->currentText(), QStringLiteral("Keine Zusammenstellung"));
        // Although 2 is stored, the form goes by 0 as long as categories are off.
        EXPECT_EQ(d.form.SumCat, 0);
        EXPECT_FALSE(d.form.LabelNoCatRights->isVisible());
        d.form.CheckBoxUseWorkCat->setChecked(true);
        EXPECT_TRUE(d.form.ComboBoxSumCat->isEnabled());
        EXPECT_TRUE(d.form.LabelNoCatRights->isVisible());
        EXPECT_EQ(d.form.LabelNoCatRights->text(), QStringLiteral("Register unsichtbar da keine Rechte"));
        d.form.ComboBoxSumCat->setCurrentIndex(3);
        d.ok();
        EXPECT_EQ(m.control(QStringLiteral("Printer.SumCat")), QStringLiteral("3"));
    }
    rights |= UserRights::Bit(UserRights::rbCategory);
    // The first dialog has gone with its block, so this one starts from the stored settings, with
    // categories on and summary 3.
    TSettingsDialog d(m.dm);
    d.form.KeyLevel = [&] { return rights; };
    d.form.PrepareFormGeneral();
    EXPECT_FALSE(d.form.LabelNoCatRights->isVisible());
    EXPECT_EQ(d.form.ComboBoxSumCat->currentIndex(), 3);
}

TEST(SettingsForm, DifferentTimeFormatsForViewAndPrintAreQuestioned)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.PageControl->setCurrentWidget(d.form.TabPrint);
    d.answers.answers = {true};
    d.form.ComboBoxTimeFormatPrint->setFocus();
    // On a closed combo the arrow key changes the entry and emits activated, as a user's choice
    // does; setCurrentIndex would change it without that signal.
    QTest::keyClick(d.form.ComboBoxTimeFormatPrint, Qt::Key_Down);
    EXPECT_EQ(d.form.ComboBoxTimeFormatPrint->currentIndex(), 1);
    EXPECT_EQ(d.answers.asked, QStringList{QStringLiteral(
        "Unterschiedliche Zeitformate für Ansicht und Drucken eingestellt\nMöchten Sie beide Formate gleich einstellen?")});
    // Yes copies the value just changed into the other list, here from print to view.
    EXPECT_EQ(d.form.ComboBoxTimeFormat->currentIndex(), 1);
    // No: the lists stay different.
    d.answers.answers = {false};
    d.form.PageControl->setCurrentWidget(d.form.TabGeneral);
    d.form.ComboBoxTimeFormat->setFocus();
    QTest::keyClick(d.form.ComboBoxTimeFormat, Qt::Key_Up);
    EXPECT_EQ(d.answers.asked.size(), 2);
    EXPECT_EQ(d.form.ComboBoxTimeFormat->currentIndex(), 0);
    EXPECT_EQ(d.form.ComboBoxTimeFormatPrint->currentIndex(), 1);
    d.ok();
    EXPECT_EQ(m.control(QStringLiteral("Options.UseIndustrieMinutes")), QStringLiteral("0"));
    EXPECT_EQ(m.control(QStringLiteral("Printer.UseIndustrieMin")), QStringLiteral("-1"));

    // Opened for printing only there is no other list to align.
    d.form.PrepareFormPrint();
    d.form.show();
    d.form.ComboBoxTimeFormatPrint->setFocus();
    QTest::keyClick(d.form.ComboBoxTimeFormatPrint, Qt::Key_Up);
    EXPECT_EQ(d.answers.asked.size(), 2);
}

TEST(SettingsForm, OpenedForPrintingOnlyShowsThePrintTab)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.PrepareFormPrint();
    EXPECT_TRUE(d.form.PrintOnly());
    for (int i = 0; i < d.form.PageControl->count(); ++i)
        EXPECT_EQ(d.form.PageControl->isTabVisible(i), d.form.PageControl->widget(i) == d.form.TabPrint) << i;
    EXPECT_EQ(d.form.PageControl->currentWidget(), d.form.TabPrint);
    EXPECT_TRUE(d.form.grab().save(ScreenshotPath(QStringLiteral("settings_print_only.png"))));
    // The same form object has to recover from the print-only state.
    d.form.PrepareFormGeneral();
    EXPECT_FALSE(d.form.PrintOnly());
    for (int i = 0; i < d.form.PageControl->count(); ++i)
        EXPECT_TRUE(d.form.PageControl->isTabVisible(i));
    EXPECT_EQ(d.form.PageControl->currentWidget(), d.form.TabGeneral);
}

TEST(SettingsForm, ANewDatabaseIsTakenAloneAndBlocksTheOtherTabsUntilThen)
{
    const QString folderA = TestSupport::NewTempDir() + QStringLiteral("/A/");
    const QString folderB = TestSupport::NewTempDir() + QStringLiteral("/B/");
    // TModule takes the folder without the closing slash, while the paths given to the ini carry
    // it.
    TModule m(folderA.chopped(1));
    // The marker B tells the second database from the first after the switch.
    MakeDatabase(folderB + QStringLiteral("Horalog.sdb"), QStringLiteral("B"));
    WriteIni(folderA, folderB);
    TSettingsDialog d(m.dm);
    d.form.CheckBoxUseWorkCat->setChecked(true);
    d.form.PageControl->setCurrentWidget(d.form.TabDatabase);
    // Entry 1 is folder B. setCurrentIndex does not emit activated, the signal of a user's choice,
    // so the handler is called directly.
    d.form.FrameDBSwitch->ComboBoxDBDir->setCurrentIndex(1);
    d.form.FrameDBSwitch->ComboBoxDBDirChange();
    ASSERT_TRUE(d.form.DBFileChanged());
    d.form.PageControl->setCurrentWidget(d.form.TabCalendar);
    // The switch is turned back as long as a change of database is pending.
    EXPECT_EQ(d.form.PageControl->currentWidget(), d.form.TabDatabase);
    d.ok();
    EXPECT_EQ(d.form.result(), QDialog::Accepted);
    // absolutePath drops the closing slash, so it is added again before comparing.
    EXPECT_EQ(QFileInfo(m.dm.DBFileName).absolutePath() + QLatin1Char('/'), QFileInfo(folderB).absoluteFilePath());
    // The marker is still B, so the file was opened and not overwritten.
    EXPECT_EQ(Marker(folderB + QStringLiteral("Horalog.sdb")), QStringLiteral("B"));
    // The other settings waited: neither database got them.
    EXPECT_EQ(Sql(folderB + QStringLiteral("Horalog.sdb"), QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName LIKE 'Options.%'")),
              QStringLiteral("0"));
    EXPECT_EQ(Sql(m.file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName LIKE 'Options.%'")), QStringLiteral("0"));
    // Opened again, the dialog starts without a pending change.
    d.form.PrepareFormGeneral();
    EXPECT_FALSE(d.form.DBFileChanged());
}

TEST(SettingsForm, TheDatabaseTabNamesItsFolderAndFileLists)
{
    TModule m;
    // Neither prepared nor shown: the labels must come from the constructor. findChildren also
    // looks inside nested frames, so it finds labels of the switch frame.
    TFormSettings form(&m.dm);
    QStringList labels;
    for (const QLabel *l : form.TabDatabase->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Datenbank Verzeichnis:"))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Datenbank Datei:"))) << labels.join('|').toStdString();
}

TEST(SettingsForm, HelpTopicsByTab)
{
    TModule m;
    TSettingsDialog d(m.dm);
    struct Case {
        QWidget *TFormSettings::*tab;
        // Counts only for the print tab, which has a topic for each of its first three sub-tabs;
        // for the fourth the topic is empty.
        int printPage;
        QString topic;
    };
    const Case cases[] = {
        {&TFormSettings::TabGeneral, 0, QStringLiteral("se_allgemein.htm")},
        {&TFormSettings::TabCalendar, 0, QStringLiteral("se_kalender.htm")},
        {&TFormSettings::TabHolidays, 0, QStringLiteral("se_feiertage.htm")},
        {&TFormSettings::TabPrint, 0, QStringLiteral("se_printlist.htm")},
        {&TFormSettings::TabPrint, 1, QStringLiteral("se_printhead.htm")},
        {&TFormSettings::TabPrint, 2, QStringLiteral("se_printfoot.htm")},
        {&TFormSettings::TabPrint, 3, QString()},
        {&TFormSettings::TabDatabase, 0, QStringLiteral("se_datenbank.htm")},
        {&TFormSettings::TabExpenses, 0, QStringLiteral("se_spesen.htm")},
    };
    for (const Case &c : cases) {
        d.form.PageControl->setCurrentWidget(d.form.*c.tab);
        d.form.PrintPages->setCurrentIndex(c.printPage);
        EXPECT_EQ(d.form.HelpTopic(), c.topic);
    }
    // No help pages beside the test program: a message says which one is missing.
    d.form.PageControl->setCurrentWidget(d.form.TabCalendar);
    QTest::mouseClick(d.form.ButtonHelp, Qt::LeftButton);
    EXPECT_EQ(d.messages.texts, QStringList{QStringLiteral("Die Hilfe-Seite se_kalender.htm ist nicht vorhanden.")});
}

TEST(SettingsForm, LogoButtonTakesAPictureAndRefusesAnythingElse)
{
    TModule m;
    TSettingsDialog d(m.dm);
    const QString folder = TestSupport::NewTempDir();
    const QString text = folder + QStringLiteral("/logo.png");
    // The file has the ending of a picture but holds text, so the content and not the name must
    // decide.
    WriteFile(text, "kein Bild");
    const QString picture = folder + QStringLiteral("/firma.png");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    QString chosen = text;
    // chosen is read at each click, so changing the variable is enough to offer another file.
    d.form.ChooseLogoFile = [&] { return chosen; };
    d.form.PrintPages->setCurrentIndex(1);
    d.form.PageControl->setCurrentWidget(d.form.TabPrint);

    QTest::mouseClick(d.form.ButtonLogo, Qt::LeftButton);
    EXPECT_EQ(d.messages.texts, QStringList{QStringLiteral("Die Datei %1 ist kein lesbares Bild.").arg(text)});
    EXPECT_FALSE(d.form.CustomLogo);
    // The refusal is logged as well, with the same text after a leading phrase.
    EXPECT_EQ(m.sql(QStringLiteral("SELECT Importancy, Message FROM AuditTrail")),
              QStringLiteral("1|Laden des Logo fehlgeschlagen: Die Datei %1 ist kein lesbares Bild.").arg(text));

    chosen = picture;
    QTest::mouseClick(d.form.ButtonLogo, Qt::LeftButton);
    EXPECT_TRUE(d.form.CustomLogo);
    // The preview is scaled with its proportions kept: 300 by 200 times 0.24 gives 72 by 48.
    EXPECT_EQ(d.form.ImageLogo->size(), QSize(72, 48));
    EXPECT_TRUE(d.form.grab().save(ScreenshotPath(QStringLiteral("settings_logo.png"))));
    // Cancel takes the picture back; OK stores it.
    d.form.reject();
    EXPECT_FALSE(d.form.CustomLogo);
    d.form.PrepareFormGeneral();
    d.form.show();
    d.form.LoadLogoFile(picture);
    d.ok();
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes of the file are stored unchanged in Base64, at full size and not as the 72 by 48
    // preview.
    EXPECT_EQ(m.control(QStringLiteral("Printer.LogoPic")), QString::fromLatin1(f.readAll().toBase64()));
}

TEST(SettingsForm, HeaderPreviewAndDependentControls)
{
    TModule m;
    TSettingsDialog d(m.dm);
    d.form.SpinHeaderFSize->setValue(7);
    EXPECT_EQ(d.form.MemoHeader->font().family(), QStringLiteral("Small Fonts"));
    d.form.SpinHeaderFSize->setValue(12);
    EXPECT_EQ(d.form.MemoHeader->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(d.form.MemoHeader->font().pointSize(), 12);
    // Replaces the colour dialog that the last entry of the box would open.
    d.form.ColourBoxHeader->ChooseColour = [](const QColor &) { return QColor(220, 20, 60); };
    d.form.ColourBoxHeader->setCurrentIndex(d.form.ColourBoxHeader->count() - 1);
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand to make this
    // count as a user's choice.
    emit d.form.ColourBoxHeader->activated(d.form.ColourBoxHeader->count() - 1);
    EXPECT_EQ(d.form.MemoHeader->palette().color(QPalette::Text), QColor(220, 20, 60));

    EXPECT_FALSE(d.form.EditFootText->isEnabled());
    // The foot text can be edited only while this box is unticked.
    d.form.CheckBoxRepType->setChecked(false);
    EXPECT_TRUE(d.form.EditFootText->isEnabled());
    EXPECT_FALSE(d.form.EditExpTitle->isEnabled());
    d.form.CheckBoxDefaultExpText->setChecked(false);
    EXPECT_TRUE(d.form.EditExpTitle->isEnabled() && d.form.EditExpSummation->isEnabled());
    EXPECT_EQ(d.form.EditExpTitle->maxLength(), 20);
    EXPECT_FALSE(d.form.CheckBoxAutoExpRefNo->isEnabled());
    d.form.CheckBoxUseExpRefNo->setChecked(true);
    d.form.CheckBoxAutoExpRefNo->setChecked(true);
    d.form.CheckBoxUseExpRefNo->setChecked(false); // unticking receipt numbers unticks the automatic ones
    EXPECT_FALSE(d.form.CheckBoxAutoExpRefNo->isChecked());
    EXPECT_FALSE(d.form.CheckBoxAutoExpRefNo->isEnabled());
    d.form.EditFootText->setText(QStringLiteral("Vertraulich"));
    d.ok();
    // Colours are stored with blue in the highest byte and red in the lowest: 220, 20, 60 is DC,
    // 14, 3C in hex and becomes 3C14DC, written in decimal.
    EXPECT_EQ(m.control(QStringLiteral("Printer.HeaderCol")), QString::number(0x3C14DC));
    EXPECT_EQ(m.control(QStringLiteral("Printer.HeaderFSize")), QStringLiteral("12"));
    EXPECT_EQ(m.control(QStringLiteral("Printer.RepType")), QStringLiteral("0"));
    EXPECT_EQ(m.control(QStringLiteral("Printer.FootText")), QStringLiteral("Vertraulich"));
}
