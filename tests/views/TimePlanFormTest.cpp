// The target-time planner driven with QTest: the week editor's fields, the three wizards and
// what they store (read back with the sqlite3 tool), the commands handed to the
// synchronisation, the preview, the holiday option, and pictures of every page.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "data/UserRights.h"
#include "views/AnalyseFrame.h"
#include "views/MainForm.h"
#include "views/TimePlanForm.h"
#include "views/WeekPlanFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace CoreFixtures;

namespace {

qint64 DayNo(const QDate &d) { return DateToDayNumber(d); }

// Covers both notations of a field. Some unreadable texts count as zero without an error, while a
// value that would be misread is refused with a reason. The values read back at the end are exact
// in both notations: 84000 is 08:24 and 08.40.
TEST(WeekPlanField, ReadingAndShowingAField)
{
    struct Case {
        const char *text;
        bool decimal;
        // Ten thousand to the hour, so 08:24 is 8.4 hours or 84000, and 240000 is the largest
        // value allowed. Minutes are rounded: "08:059" reads as 59 minutes, 8.98333 hours, giving
        // 89833. A refused field has 0 here.
        int ticks;
        TWeekFieldError error;
    };
    const Case cases[] = {
        {"08:30", false, 85000, TWeekFieldError::None},
        {"08.50", true, 85000, TWeekFieldError::None},
        {"08:24", false, 84000, TWeekFieldError::None},
        {"24:00", false, 240000, TWeekFieldError::None},
        {" 8:30", false, 85000, TWeekFieldError::None}, // a blank counts as 0
        {"08.5 ", true, 85000, TWeekFieldError::None},
        {"8:30", false, 0, TWeekFieldError::None},     // four characters or less
        {"ab:cd", false, 0, TWeekFieldError::None},    // no number
        {"-1:00", false, 0, TWeekFieldError::None},    // no number either
        {"08:059", false, 89833, TWeekFieldError::None},
        {"08:75", false, 0, TWeekFieldError::Minutes},
        {"08:305", false, 0, TWeekFieldError::Minutes},
        {"08.505", true, 0, TWeekFieldError::Decimals}, // would read as 13.05 hours
        {"08.500", true, 0, TWeekFieldError::Decimals},
        {"24:01", false, 0, TWeekFieldError::Above24},
        {"25.00", true, 0, TWeekFieldError::Above24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TWeekFieldValue v = ParseWeekPlanTime(QString::fromLatin1(c.text), c.decimal);
        EXPECT_EQ(v.Ticks, c.ticks);
        EXPECT_EQ(v.Error, c.error);
    }
    EXPECT_EQ(FormatWeekPlanField(85000, false), QStringLiteral("08:30"));
    EXPECT_EQ(FormatWeekPlanField(85000, true), QStringLiteral("08.50"));
    EXPECT_EQ(FormatWeekPlanField(0, false), QStringLiteral("00:00"));
    EXPECT_EQ(FormatWeekPlanField(240000, false), QStringLiteral("24:00"));
    // What a field shows reads back as the same value.
    for (int ticks : {0, 42000, 84000, 85000, 100000, 240000})
        for (bool decimal : {false, true})
            EXPECT_EQ(ParseWeekPlanTime(FormatWeekPlanField(ticks, decimal), decimal).Ticks, ticks) << ticks << decimal;
}

// The field has no insert mode of its own: without a selection each key overwrites one character,
// so the colon must be typed along with the digits. The sum under the fields is renewed while
// typing.
TEST(WeekPlanField, TypingReplacesTheCharacterAtTheCaret)
{
    TFrameWeekPlan frame;
    frame.show();
    QLineEdit *mo = frame.MaskEditMo;
    mo->setFocus();
    mo->setCursorPosition(0);
    // Five keys overwrite the five characters "00:00" in place. Had they been inserted, the text
    // would have grown past five characters.
    QTest::keyClicks(mo, QStringLiteral("08:30"));
    EXPECT_EQ(mo->text(), QStringLiteral("08:30"));
    EXPECT_EQ(frame.Total, 85000);
    EXPECT_EQ(frame.EditTextTo->text(), QStringLiteral("8:30"));
    // With a selection only digits and the colon are taken.
    mo->selectAll();
    QTest::keyClick(mo, Qt::Key_X);
    EXPECT_EQ(mo->text(), QStringLiteral("08:30"));
    // Selects the "30" after the colon. The single digit replaces both characters, so the field
    // may be shorter than five characters while it is being edited.
    mo->setSelection(3, 2);
    QTest::keyClicks(mo, QStringLiteral("1"));
    EXPECT_EQ(mo->text(), QStringLiteral("08:1"));
    // Backspace works as usual.
    QTest::keyClick(mo, Qt::Key_Backspace);
    EXPECT_EQ(mo->text(), QStringLiteral("08:"));
    // Typing at the end appends up to six characters.
    QTest::keyClicks(mo, QStringLiteral("4567"));
    // The 7 is dropped, as the field takes six characters. The sixth is what makes entries such as
    // "08.505" possible, which the parser then has to refuse.
    EXPECT_EQ(mo->text(), QStringLiteral("08:456"));
}

// Builds the planner on a database with four persons, two of them with a week of their own, and
// collects messages and synchronisation commands for the checks. There is no normal week yet;
// tests that need one call normalWeek() first.
class TimePlanFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Person number 4 is left out on purpose of the lists: positions and person numbers then
        // differ, and code that mixes them up is noticed. Claudia works 4:12 on five days, Dora
        // 8:24 on three, and the four holidays fall on 1 and 2 January and 25 and 26 December.
        file = MakeDatabase(TestSupport::NewTempDir());
        Sql(file, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                      "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 1, 'P2'), "
                      "(3, 'Claudia', 'Weber', '', 2, 'P3'), (5, 'Dora', 'Graf', '', 3, 'P5');"
                      "INSERT INTO PTime VALUES (3, 42000, 42000, 42000, 42000, 42000, 0, 0), "
                      "(5, 84000, 0, 84000, 0, 84000, 0, 0);"
                      "INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Options.UseSaisonPlaner', '-1'), "
                      "('Options.UsePartTimePlaner', '-1'), ('Calendar.Freedays', '1.1.0|2.1.0|25.12.0|26.12.0|')"));
        // Fixes the clock at noon on Monday, 4 March 2024; the added 0.5 is half a day. The dates
        // used in the tests lie around this day.
        dm.Now = [] { return static_cast<TDateTime>(DayNo(QDate(2024, 3, 4))) + 0.5; };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.AccountID = QStringLiteral("acc42");
        DataMain = &dm;
        settings = std::make_unique<TSettings>();
        ProgramSettings = settings.get();
        // The settings need their data module before LoadIni, which reads the planner options
        // stored in the Control table above.
        settings->SetDataModule(&dm);
        settings->LoadIni();
        dm.SetPersOrder();
        // Connected only after the settings are loaded, so the list of commands starts with what
        // the planner itself causes.
        dm.SetSyncCommandSink(&sink);
        planner = std::make_unique<TFormTimePlan>(nullptr);
        planner->ShowMessage = [this](TMessageType, const QString &text) { messages << text; };
        planner->PrepareShow();
        planner->show();
    }

    // The planner is destroyed while the data module and settings it uses still exist. The sink is
    // declared after dm and dies before it, so dm must drop its pointer here.
    void TearDown() override
    {
        planner.reset();
        dm.SetSyncCommandSink(nullptr);
        ProgramSettings = nullptr;
        settings.reset();
        DataMain = nullptr;
    }

    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Finds buttons by object name, for those the tests do not reach as members of the form. The
    // name must match exactly, since an unknown one gives a null pointer.
    QPushButton *button(const char *name) { return planner->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Fills a week from Monday on. Days missing from the list are typed as "00:00", so a short
    // list also clears whatever the remaining fields held.
    void type(TFrameWeekPlan *frame, const QStringList &days)
    {
        QLineEdit *fields[] = {frame->MaskEditMo, frame->MaskEditDi, frame->MaskEditMi, frame->MaskEditDo,
                               frame->MaskEditFr, frame->MaskEditSa, frame->MaskEditSo};
        for (int i = 0; i < 7; ++i) {
            fields[i]->setFocus();
            // Typing overwrites from the caret, so it has to stand at the start for the new text
            // to cover the old one completely.
            fields[i]->setCursorPosition(0);
            QTest::keyClicks(fields[i], days.value(i, QStringLiteral("00:00")));
        }
    }
    QWidget *page() const { return planner->PageControl->currentWidget(); }
    void choose(QListWidget *list, const QString &text)
    {
        const auto items = list->findItems(text, Qt::MatchExactly);
        // Exactly one match is demanded, so a renamed or doubled entry fails here and not later
        // through the wrong profile.
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        list->setCurrentItem(items[0]);
    }
    // Saves the dialog's picture; every visible control lies inside it and has the room it asks
    // for (the parts of spin boxes and table headers are laid out by their owners).
    void grab(const QString &name)
    {
        // Pending layout work is done first; sizes read before it would be those of the previous
        // page.
        QApplication::processEvents();
        planner->grab().save(TestSupport::ScreenshotPath(name + QStringLiteral(".png")));
        const QRect area = planner->rect();
        for (QWidget *w : planner->findChildren<QWidget *>()) {
            // Hidden pages keep stale sizes and lists that drop down are windows of their own, so
            // only what is visible inside the planner itself is measured.
            if (!w->isVisibleTo(planner.get()) || w->window() != planner.get() || qobject_cast<QHeaderView *>(w) ||
                qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            const QRect r(w->mapTo(planner.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(area.contains(r)) << name.toStdString() << " " << w->metaObject()->className();
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name.toStdString() << " " << w->metaObject()->className();
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name.toStdString() << " " << w->metaObject()->className();
        }
    }
    // A normal week of 8:24 from Monday to Friday through the first wizard.
    void normalWeek()
    {
        // Writes through the dialog, not by SQL, so the data module knows the week at once. It
        // also leaves one command in the sink, which callers clear when they count commands.
        click(planner->ButtonNorm);
        type(planner->FrameNorm, {"08:24", "08:24", "08:24", "08:24", "08:24"});
        click(button("ButtonNormOk"));
    }

    QString file;
    TDataMain dm;
    std::unique_ptr<TSettings> settings;
    RecordingSink sink;
    std::unique_ptr<TFormTimePlan> planner;
    QStringList messages;
};

// Follows the first wizard from the intro page and back. Five days of 84000 make 420000, shown as
// 42:00, and the preview is locked while the wizard is open.
TEST_F(TimePlanFormTest, TheNormalWeekIsWrittenAndSent)
{
    EXPECT_EQ(page(), planner->PageIntro);
    click(planner->ButtonNorm);
    EXPECT_EQ(page(), planner->PageNorm);
    EXPECT_FALSE(planner->ButtonPreview->isEnabled());
    type(planner->FrameNorm, {"08:24", "08:24", "08:24", "08:24", "08:24"});
    EXPECT_EQ(planner->FrameNorm->EditTextTo->text(), QStringLiteral("42:00"));
    EXPECT_EQ(planner->FrameNorm->Total, 420000);
    grab(QStringLiteral("PlannerNorm"));
    click(button("ButtonNormOk"));
    EXPECT_EQ(page(), planner->PageIntro);
    EXPECT_TRUE(planner->ButtonPreview->isEnabled());
    // The normal week is kept in the same table as the personal ones, under person number -1. The
    // command for it names no person, hence the empty PersSID.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM PTime WHERE PersID = -1")),
              QStringLiteral("-1|84000|84000|84000|84000|84000|0|0"));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0].SyncOp, soInsertOrUpdatePTime);
    EXPECT_EQ(sink.commands[0].PersSID, QString());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TimePlanFormTest, DecimalFieldsAndRefusedFields)
{
    // Set before the wizard opens, because the fields take their notation when they are filled;
    // the first check finds "00.00" instead of "00:00".
    dm.UseIndustrieMinutes = true;
    click(planner->ButtonNorm);
    EXPECT_EQ(planner->FrameNorm->MaskEditMo->text(), QStringLiteral("00.00"));
    type(planner->FrameNorm, {"08.50", "08.50"});
    int d[7];
    // The return value tells whether all seven fields could be read; the numbers are looked at
    // only after it was true.
    ASSERT_TRUE(planner->FrameNorm->GetTimes(d[0], d[1], d[2], d[3], d[4], d[5], d[6]));
    EXPECT_EQ(d[0], 85000);
    EXPECT_EQ(d[1], 85000);
    // A third decimal digit is refused with a message; nothing is written.
    planner->FrameNorm->MaskEditMi->setCursorPosition(0);
    // Five keys overwrite the old text and the sixth is appended. The field itself accepts the
    // entry; it is refused only when the week is confirmed.
    QTest::keyClicks(planner->FrameNorm->MaskEditMi, QStringLiteral("08.505"));
    EXPECT_EQ(planner->FrameNorm->MaskEditMi->text(), QStringLiteral("08.505"));
    click(button("ButtonNormOk"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Ungültige Arbeitszeit am Mittwoch (\"08.505\"): höchstens zwei Nachkommastellen "
                                          "sind erlaubt."));
    // The wizard stays open with the entry in place so that it can be corrected. Monday and
    // Tuesday were valid, yet no part of the week is stored or sent.
    EXPECT_EQ(page(), planner->PageNorm);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM PTime WHERE PersID = -1")), QStringLiteral("0"));
    EXPECT_TRUE(sink.commands.empty());

    // In HH:MM, minutes above 59 and more than 24 hours.
    dm.UseIndustrieMinutes = false;
    // The notation was changed while the wizard is open, so the fields are filled again; otherwise
    // they would still hold text with a decimal point.
    planner->FrameNorm->SetTimes(0, 0, 0, 0, 0, 0, 0);
    planner->FrameNorm->MaskEditFr->setText(QStringLiteral("07:60"));
    click(button("ButtonNormOk"));
    EXPECT_EQ(messages.value(1), QStringLiteral("Ungültige Arbeitszeit am Freitag (\"07:60\"): die Minuten müssen zwischen "
                                                "00 und 59 liegen."));
    planner->FrameNorm->MaskEditFr->setText(QStringLiteral("24:30"));
    click(button("ButtonNormOk"));
    EXPECT_TRUE(messages.value(2).startsWith(QStringLiteral("Ungültige Arbeitszeit am Freitag (\"24:30\")")));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM PTime WHERE PersID = -1")), QStringLiteral("0"));
    EXPECT_TRUE(sink.commands.empty());
}

// Walks through the three kinds of profile. No row means the person follows the normal week, a row
// with hours is a week of their own, and a row of seven zeros means no target time at all.
TEST_F(TimePlanFormTest, PartTimeProfiles)
{
    // Without a normal week there is nothing to compare with.
    click(planner->ButtonPartTime);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Definieren Sie zuerst die wöchentliche Normal-Arbeitszeit!")});
    EXPECT_EQ(page(), planner->PageIntro);
    normalWeek();
    // Drops the command of the normal week, so the indexes checked at the end count from the first
    // part-time change.
    sink.commands.clear();

    click(planner->ButtonPartTime);
    ASSERT_EQ(page(), planner->PagePartTime);
    // Item k of the list is person IndPers[k + 1], in table order.
    ASSERT_EQ(planner->ListPartTime->count(), 4);
    // The normal week takes position 0, which is why the list item and this array are shifted by
    // one. Dora is item 3 but person 5.
    EXPECT_EQ(planner->IndPers, QVector<qint64>({-1, 1, 2, 3, 5}));
    const QStringList names = {"Anna Muster", "Beat Keller", "Claudia Weber", "Dora Graf"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(planner->ListPartTime->item(k)->text(), names[k]);
    // Claudia has 4:12 on five days.
    planner->ListPartTime->setCurrentRow(2);
    EXPECT_TRUE(planner->RadioPart->isChecked());
    // Claudia's 5 x 4:12 is 21:00, half of the normal 42:00.
    EXPECT_EQ(planner->EditPensum->text(), QStringLiteral("50 %"));
    // Anna has no week of her own: the normal week, "Vollpensum".
    planner->ListPartTime->setCurrentRow(0);
    EXPECT_TRUE(planner->RadioFull->isChecked());
    EXPECT_FALSE(planner->FramePartTime->isVisible());
    EXPECT_EQ(planner->EditPensum->text(), QStringLiteral("100 %"));
    planner->RadioPart->click();
    EXPECT_TRUE(planner->FramePartTime->isVisible());
    type(planner->FramePartTime, {"04:12", "04:12", "04:12", "04:12", "04:12"});
    EXPECT_EQ(planner->EditPensum->text(), QStringLiteral("50 %"));
    grab(QStringLiteral("PlannerPartTime"));
    click(button("ButtonPartTimeOk"));
    EXPECT_EQ(page(), planner->PageIntro);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM PTime WHERE PersID = 1")), QStringLiteral("1|42000|42000|42000|42000|42000|0|0"));

    // "Vollpensum" removes Claudia's row; "Kein Pensum" stores seven zeros for Beat.
    click(planner->ButtonPartTime);
    planner->ListPartTime->setCurrentRow(2);
    planner->RadioFull->click();
    EXPECT_EQ(planner->EditPensum->text(), QStringLiteral("100 %"));
    click(button("ButtonPartTimeOk"));
    // The row is deleted, not overwritten with the normal hours, so Claudia will follow later
    // changes of the normal week.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM PTime WHERE PersID = 3")), QStringLiteral("0"));
    click(planner->ButtonPartTime);
    planner->ListPartTime->setCurrentRow(1);
    planner->RadioNone->click();
    EXPECT_EQ(planner->EditPensum->text(), QStringLiteral("0 %"));
    click(button("ButtonPartTimeOk"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM PTime WHERE PersID = 2")), QStringLiteral("2|0|0|0|0|0|0|0"));
    // The stored zeros count as a real target. Were they taken for a missing row, Beat would get
    // the normal 8:24 on this Monday.
    EXPECT_EQ(dm.GetSoll(DayNo(QDate(2024, 3, 4)), 2), 0);
    click(planner->ButtonPartTime);
    planner->ListPartTime->setCurrentRow(1);
    // Opened again, the row of zeros has to be recognised as "Kein Pensum", not as a part-time
    // week that happens to be empty.
    EXPECT_TRUE(planner->RadioNone->isChecked());
    EXPECT_FALSE(planner->FramePartTime->isVisible());
    click(button("ButtonPartTimeOk"));

    // One command for each confirmation: Anna's week, the removal of Claudia's, Beat's zeros, and
    // Beat again, since confirming sends a command even when nothing was changed.
    ASSERT_EQ(sink.commands.size(), 4u);
    EXPECT_EQ(sink.commands[0].PersSID, QStringLiteral("P1"));
    EXPECT_EQ(sink.commands[1].SyncOp, soDeletePTime);
    EXPECT_EQ(sink.commands[1].PersSID, QStringLiteral("P3"));
    EXPECT_EQ(sink.commands[2].PersSID, QStringLiteral("P2"));
    // The preview lists the normal week and the profiles now held.
    EXPECT_EQ(planner->IndPrev, QVector<qint64>({-1, 1, 2, 5}));
}

// Seasonal rows give one profile a target for one date and take precedence over its week. The test
// replaces a period for all profiles, then for one, and finally clears it for one.
TEST_F(TimePlanFormTest, SeasonalPlansReplaceRowsInOneGo)
{
    click(planner->ButtonSeason);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Definieren Sie zuerst die wöchentliche Normal-Arbeitszeit!")});
    normalWeek();
    const qint64 mon = DayNo(QDate(2024, 3, 4));
    // Rows before: the normal week's and Claudia's in the period, and one of Dora after it.
    Sql(file, QStringLiteral("INSERT INTO STime VALUES (%1, -1, 30000), (%2, 3, 20000), (%3, 5, 10000)")
                  .arg(mon + 1).arg(mon + 2).arg(mon + 30));
    // The rows were written by another program behind the data module's back; connecting again
    // makes it read them.
    ASSERT_TRUE(dm.ConnectDB(false));
    sink.commands.clear();

    click(planner->ButtonSeason);
    ASSERT_EQ(page(), planner->PageTime);
    EXPECT_TRUE(planner->RadioSeasonNorm->isChecked());
    EXPECT_FALSE(planner->FrameSeason->isVisible());
    // "Alle Pensen", "Vollpensum", then the profiles (part-time planning is on).
    ASSERT_EQ(planner->ListSeasonTarget->count(), 4);
    EXPECT_EQ(planner->ListSeasonTarget->item(0)->text(), QStringLiteral("Alle Pensen"));
    EXPECT_EQ(planner->ListSeasonTarget->item(2)->text(), QStringLiteral("Claudia Weber"));

    // Missing and reversed dates are put right before anything is written.
    click(button("ButtonSeasonOk"));
    // With no dates at all, the first confirmation only moves the focus to the start date.
    EXPECT_EQ(planner->focusWidget(), planner->EditFrom);
    planner->EditFrom->setText(QStringLiteral("10.03.2024"));
    click(button("ButtonSeasonOk"));
    // A missing end date is taken over from the start date, and the user has to confirm again
    // before anything is stored.
    EXPECT_EQ(planner->EditTo->text(), QStringLiteral("10.03.2024"));
    EXPECT_EQ(planner->focusWidget(), planner->EditTo);
    // An end before the start makes the two texts change places as they were typed, the short year
    // included. This too needs another confirmation.
    planner->EditTo->setText(QStringLiteral("4.3.24"));
    click(button("ButtonSeasonOk"));
    EXPECT_EQ(planner->EditFrom->text(), QStringLiteral("4.3.24"));
    EXPECT_EQ(planner->EditTo->text(), QStringLiteral("10.03.2024"));
    EXPECT_EQ(planner->focusWidget(), planner->EditFrom);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(page(), planner->PageTime);

    // Weekday targets for all profiles in that week.
    planner->RadioSeasonWeek->click();
    EXPECT_TRUE(planner->FrameSeason->isVisible());
    // Four days of 6:00 and a Friday of 3:00 make 27:00, the 270000 expected below for each
    // profile.
    planner->FrameSeason->SetTimes(60000, 60000, 60000, 60000, 30000, 0, 0);
    grab(QStringLiteral("PlannerSeason"));
    click(button("ButtonSeasonOk"));
    EXPECT_EQ(page(), planner->PageIntro);
    // Every profile (normal week, Claudia, Dora) gets the seven days; the old rows of the
    // period are gone, Dora's row after it stays.
    const QString rows = Sql(file, QStringLiteral("SELECT PersID, count(*), sum(Day) FROM STime WHERE ActDate BETWEEN %1 AND %2 "
                                                  "GROUP BY PersID ORDER BY PersID").arg(mon).arg(mon + 6));
    EXPECT_EQ(rows, QStringLiteral("-1|7|270000\n3|7|270000\n5|7|270000"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Day FROM STime WHERE ActDate = %1").arg(mon + 30)), QStringLiteral("10000"));
    // Commands: the two removals (value -1), then day by day the three profiles.
    ASSERT_EQ(sink.commands.size(), 2u + 21u);
    EXPECT_EQ(sink.commands[0].PersSID, QString());
    EXPECT_EQ(sink.commands[0].PI[0], mon + 1);
    EXPECT_EQ(sink.commands[0].PI[1], -1);
    EXPECT_EQ(sink.commands[1].PersSID, QStringLiteral("P3"));
    EXPECT_EQ(sink.commands[1].PI[1], -1);
    EXPECT_EQ(sink.commands[2].PI[0], mon);
    EXPECT_EQ(sink.commands[2].PI[1], 60000);
    // Index 14 is the first command of the fifth day: two removals and three commands for each of
    // the four days before it.
    EXPECT_EQ(sink.commands[2 + 3 * 4].PI[0], mon + 4); // Friday
    EXPECT_EQ(sink.commands[2 + 3 * 4].PI[1], 30000);
    for (const TSyncCommandData &c : sink.commands)
        EXPECT_EQ(c.SyncOp, soInsertUpdateDeleteSTime);
    EXPECT_EQ(dm.GetSoll(mon, 1), 60000); // Anna follows the normal week's seasonal rows

    // "Keine Arbeitszeit" for the normal week: days without target time.
    sink.commands.clear();
    click(planner->ButtonSeason);
    choose(planner->ListSeasonTarget, QStringLiteral("Vollpensum"));
    planner->EditFrom->setText(QStringLiteral("05.03.2024"));
    planner->EditTo->setText(QStringLiteral("06.03.2024"));
    planner->RadioSeasonFree->click();
    click(button("ButtonSeasonOk"));
    // Days without work are stored as rows with 0. Deleting the rows instead would bring the
    // normal 8:24 back.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT ActDate - %1, Day FROM STime WHERE PersID = -1 AND ActDate BETWEEN %2 AND %3 "
                                       "ORDER BY ActDate").arg(mon).arg(mon + 1).arg(mon + 2)),
              QStringLiteral("1|0\n2|0"));
    EXPECT_EQ(dm.GetSoll(mon + 1, 1), 0);
    EXPECT_EQ(dm.GetSoll(mon + 1, -1), 0);
    EXPECT_EQ(dm.GetSoll(mon + 1, 3), 60000); // Claudia's own rows stay
    // Again the two old rows are removed first, then the two new ones are sent. The value 0 at
    // index 2 is a target of no hours and must not be confused with the -1 of a removal.
    ASSERT_EQ(sink.commands.size(), 4u);
    EXPECT_EQ(sink.commands[2].PI[1], 0);

    // "Norm-Arbeitszeit" for Claudia only removes her rows.
    click(planner->ButtonSeason);
    choose(planner->ListSeasonTarget, QStringLiteral("Claudia Weber"));
    planner->EditFrom->setText(QStringLiteral("01.03.2024"));
    planner->EditTo->setText(QStringLiteral("31.03.2024"));
    // No radio button is clicked before this: the wizard is expected to open with
    // "Norm-Arbeitszeit" chosen, whatever the previous run used.
    click(button("ButtonSeasonOk"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM STime WHERE PersID = 3")), QStringLiteral("0"));
    // Dora keeps the seven days of the first plan and her own row of 3 April, thirty days after
    // that Monday.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM STime WHERE PersID = 5")), QStringLiteral("8"));
    // With her seasonal rows gone, Claudia is back to her own week of 4:12, not to the normal
    // week.
    EXPECT_EQ(dm.GetSoll(mon + 1, 3), 42000);
    EXPECT_EQ(messages.size(), 1); // the "no normal week" message only
}

// The trigger refuses one day in the middle of the period. Rows deleted or written before that
// point have to come back or disappear, so the table is compared as a whole.
TEST_F(TimePlanFormTest, ADatabaseErrorInTheSeasonalWriteLeavesEverythingAsItWas)
{
    normalWeek();
    const qint64 mon = DayNo(QDate(2024, 3, 4));
    // The normal week's row on Tuesday lies inside the period and would be replaced; finding it
    // again afterwards shows that the removal was undone as well.
    Sql(file, QStringLiteral("INSERT INTO STime VALUES (%1, -1, 30000);"
                             "CREATE TRIGGER NoThursday BEFORE INSERT ON STime WHEN NEW.ActDate = %2 "
                             "BEGIN SELECT RAISE(ABORT, 'Donnerstag gesperrt'); END")
                  .arg(mon + 1).arg(mon + 3));
    ASSERT_TRUE(dm.ConnectDB(false));
    const QString before = Sql(file, QStringLiteral("SELECT * FROM STime"));
    sink.commands.clear();
    click(planner->ButtonSeason);
    planner->EditFrom->setText(QStringLiteral("04.03.2024"));
    planner->EditTo->setText(QStringLiteral("08.03.2024"));
    planner->RadioSeasonFree->click();
    click(button("ButtonSeasonOk"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Ausnahmefehler beim Ändern der saisonalen Planzeit: Donnerstag gesperrt")))
        << messages[0].toStdString();
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM STime")), before);
    // Commands for a write that was undone must not reach the other installations, so none may
    // have been handed over before the error.
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(page(), planner->PageTime);
}

TEST_F(TimePlanFormTest, ThePreviewOfADayAYearAndTheSeasonalRows)
{
    // One hour every day of the week, so a year sums its days.
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QString(), 10000, 10000, 10000, 10000, 10000, 10000, 10000, QStringLiteral("ANNA"),
                                       uaNone));
    // A row in 2024 for Claudia only. It must show up in her seasonal list and leave both the
    // normal week and the year 2025 as they are.
    Sql(file, QStringLiteral("INSERT INTO STime VALUES (%1, 3, 25000)").arg(DayNo(QDate(2024, 3, 5))));
    ASSERT_TRUE(dm.ConnectDB(false));
    // The planner was prepared before these rows existed, so it has to load its lists again.
    planner->PrepareShow();
    EXPECT_EQ(planner->width(), planner->NormW);
    click(planner->ButtonPreview);
    EXPECT_TRUE(planner->PreviewOpen());
    EXPECT_EQ(planner->width(), planner->FullW);
    EXPECT_EQ(planner->ButtonPreview->text(), QStringLiteral("< Vorschau"));
    EXPECT_EQ(planner->TabPreview->currentIndex(), 1);
    planner->SpinYear->setValue(2024); // a leap year
    // The row number equals the month, with the total in row 13. At one hour a day February 2024
    // shows its 29 days and the year its 366.
    EXPECT_EQ(planner->GridYear->item(2, 1)->text(), QStringLiteral("29:00"));
    EXPECT_EQ(planner->GridYear->item(13, 1)->text(), QStringLiteral("366:00"));
    EXPECT_EQ(planner->GridYear->item(13, 0)->text(), QStringLiteral("Total"));
    grab(QStringLiteral("PlannerPreviewYear"));
    planner->SpinYear->setValue(2025);
    EXPECT_EQ(planner->GridYear->item(13, 1)->text(), QStringLiteral("365:00"));
    // Holidays free of target time: the year loses its four holidays at once.
    planner->CheckBoxInhibit->click();
    // The four holidays fall away and 365:00 becomes 361:00. Two of them are in January, which
    // drops from 31:00 to 29:00.
    EXPECT_EQ(planner->GridYear->item(13, 1)->text(), QStringLiteral("361:00"));
    EXPECT_EQ(planner->GridYear->item(1, 1)->text(), QStringLiteral("29:00"));

    planner->TabPreview->setCurrentIndex(0);
    // A holiday is shown as such in place of its weekday, with no target time; 3 January is the
    // first day of that year to count again.
    planner->DatePreview->setDate(QDate(2025, 1, 1));
    EXPECT_EQ(planner->LabelDayValue->text(), QStringLiteral("0:00  "));
    EXPECT_EQ(planner->LabelDayKind->text(), QStringLiteral("Feiertag"));
    planner->DatePreview->setDate(QDate(2025, 1, 3));
    EXPECT_EQ(planner->LabelDayValue->text(), QStringLiteral("1:00  "));
    EXPECT_EQ(planner->LabelDayKind->text(), QStringLiteral("Freitag"));
    grab(QStringLiteral("PlannerPreviewDay"));

    // Claudia's profile: her seasonal row.
    choose(planner->ListPreview, QStringLiteral("Claudia Weber"));
    planner->TabPreview->setCurrentIndex(2);
    ASSERT_EQ(planner->GridSeason->rowCount(), 1);
    EXPECT_EQ(planner->GridSeason->item(0, 0)->text(), QStringLiteral("05.03.24"));
    EXPECT_EQ(planner->GridSeason->item(0, 1)->text(), QStringLiteral("2:30"));
    grab(QStringLiteral("PlannerPreviewSeason"));
    planner->TabPreview->setCurrentIndex(1);
    // March 2025 has 21 days from Monday to Friday and no holiday: 21 x 4.2 hours is 88.2, shown
    // as 88:12.
    EXPECT_EQ(planner->GridYear->item(3, 1)->text(), QStringLiteral("88:12")); // March 2025, 4:12 x 21
    grab(QStringLiteral("PlannerIntroWide"));
}

TEST_F(TimePlanFormTest, TheHolidayOptionIsStoredWhenTheDialogClosesAndSurvivesARestart)
{
    EXPECT_FALSE(planner->CheckBoxInhibit->isChecked());
    grab(QStringLiteral("PlannerIntro"));
    planner->CheckBoxInhibit->click();
    // The click reaches both the settings and the data module at once, since the preview
    // calculates with it straight away. The value in the Control table is checked after closing.
    EXPECT_TRUE(settings->InhibtFDPlan);
    EXPECT_TRUE(dm.InhibtFDPlan);
    click(planner->ButtonClose);
    EXPECT_FALSE(planner->isVisible());
    EXPECT_EQ(ControlValue(file, QStringLiteral("Options.InhibtFreeDayPlaner")), QStringLiteral("-1"));
    // Stored as a program-wide setting: it goes to the other installations.
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0].SyncOp, soUpdateControl);

    // The next start reads it.
    TDataMain next;
    // A second data module and fresh settings on the same file play the next start, so the value
    // can only come from the database.
    ASSERT_TRUE(next.CheckDatabase(file));
    ASSERT_TRUE(next.ConnectDB(false));
    TSettings reloaded;
    reloaded.SetDataModule(&next);
    // Loading has to pass the option on to the data module too; it is the copy there that the
    // calculation of target times reads.
    reloaded.LoadIni();
    EXPECT_TRUE(reloaded.InhibtFDPlan);
    EXPECT_TRUE(next.InhibtFDPlan);
}

TEST_F(TimePlanFormTest, WizardsForSeasonsAndPartTimeFollowTheSettingsAndCloseRedrawsTheAnalysis)
{
    settings->SollSPlaner = false;
    settings->SollPPlaner = false;
    // The options are read while the window is prepared, so a change in the settings shows only
    // after this call. The normal week remains available in any case.
    planner->PrepareShow();
    EXPECT_FALSE(planner->ButtonSeason->isEnabled());
    EXPECT_FALSE(planner->ButtonPartTime->isEnabled());
    EXPECT_TRUE(planner->ButtonNorm->isEnabled());

    // Opened from the main window, closing it rebuilds the analysis' rows: a person added
    // meanwhile gets a row.
    TFormMain main;
    main.SetUser(QStringLiteral("ANNA"), UserRights::PresetAdministrator, 1, true);
    const int rows = main.FrameAnalyse()->StringGrid->rowCount();
    {
        // Inserted over the data module's own connection, in a block of its own so that the query
        // is finished before the order of persons is read again.
        QSqlQuery q(dm.Database());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) "
                                          "VALUES (9, 'Eva', 'Neu', '', 0, 'P9')")));
    }
    dm.SetPersOrder();
    // The main window is the parent, which is how the planner finds the analysis to redraw; the
    // fixture's planner has none. Declared after main, it is destroyed first, so main never tries
    // to delete an object on the stack.
    TFormTimePlan fromMenu(&main);
    fromMenu.PrepareShow();
    fromMenu.show();
    QTest::mouseClick(fromMenu.ButtonClose, Qt::LeftButton);
    // One row more for Eva, although the analysis was not told of her directly; closing the
    // planner is what rebuilds it.
    EXPECT_EQ(main.FrameAnalyse()->StringGrid->rowCount(), rows + 1);
    EXPECT_TRUE(main.MenuPlanner->isEnabled());
    // The same user without the planner right loses the menu entry, so SetUser has to set it anew
    // each time it is called.
    main.SetUser(QStringLiteral("ANNA"), UserRights::PresetAdministrator & ~UserRights::Bit(UserRights::rbPlanner), 1,
                 false);
    EXPECT_FALSE(main.MenuPlanner->isEnabled());
}

} // namespace
