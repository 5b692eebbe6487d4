// The reorganisation wizard on the real service window, driven with QTest, and the whole run
// from the wizard to the real swap run of HLService.
#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "platform/LockFileState.h"
#include "schema/DatabaseFile.h"
#include "service/ReorgDBFrame.h"
#include "service/ServiceForm.h"
#include "tests/service/ServiceFixtures.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// The day on which the removal date is set in the first wizard test. The source has entries on
// this day and on the day before it.
const qint64 Jan1 = DateToDayNumber(QDate(2024, 1, 1));

// The service window with the program's end and the start of the swap run observed.
class TestForm : public TFormService {
public:
    // Counting instead of quitting keeps the test program alive and lets a test check that the end
    // was requested exactly once.
    void Quit() override { ++quits; }
    // Records the arguments in either mode. With launch off it reports success without starting
    // anything and without writing to Pid. With launch on it starts HLService from the folder of
    // the test program, and the result is true if the start worked and the process number is above
    // 0; Pid must then point to a variable.
    bool StartInstance(const QStringList &Arguments, qint64 *Pid) override
    {
        started << Arguments;
        if (!launch)
            return true;
        // The real program, as the copy run starts it.
        return QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"), Arguments,
                                       QString(), Pid) &&
               (childPid = *Pid) > 0;
    }
    void LogLineAdded(const QString &Line) override
    {
        // The base class runs first, so the line is already in the window's log when the hook sees
        // it.
        TFormService::LogLineAdded(Line);
        if (onLine)
            onLine(Line);
    }
    int quits = 0;
    bool launch = false;
    qint64 childPid = 0;
    QList<QStringList> started;
    std::function<void(const QString &)> onLine;
};

// Two persons, cost units in folders, entries on both sides of 1 January 2024, an expense, the
// target weeks and seasonal plans, budgets and unsent changes.
QString makeSource(const QString &folder)
{
    // The four journal entries are chosen so that date, cost unit and person each remove exactly
    // one: alt lies before 1 January, Ferien is on cost unit 1 and Bruno belongs to person 2. With
    // all three removals chosen, neu is what is left.
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
    Sql(db, QStringLiteral(
                "INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (1, 'Anna', 'Meier', 0), (2, 'Bruno', 'Keller', 0); "
                "INSERT INTO Users VALUES ('ANNA', 'h', 's', 1, 1), ('BRUNO', 'h', 's', 1, 2); "
                "INSERT INTO CostGrp VALUES (1, 'Produkte', 0, NULL), (2, 'Alpha', 1, NULL); "
                "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) VALUES (1, 'Ferien', 0, 0, 1), (5, 'Entwicklung', 255, 2, 0); "
                "INSERT INTO Journal VALUES (%1, 80000, 1, 5, 120000, 40000, 'alt', 1), (%2, 80000, 1, 5, 0, 160000, 'neu', 1), "
                "  (%2, 80000, 2, 5, 120000, 40000, 'Bruno', 1), (%2, 130000, 1, 1, 170000, 40000, 'Ferien', 1); "
                "INSERT INTO Expense VALUES (%2, 1, 5, 548, 'Zug', 0, 100, 0, 0, 0, ''); "
                "INSERT INTO PTime VALUES (-1, 80000, 80000, 80000, 80000, 80000, 0, 0), (2, 1, 1, 1, 1, 1, 0, 0); "
                "INSERT INTO STime VALUES (%1, 1, 40000), (%2, 2, 40000); "
                "INSERT INTO Control VALUES ('Budget', NULL, '2=1500'), ('Expenses', NULL, '548'), ('Synch.InFlight', NULL, '1'); "
                "INSERT INTO Sync (SyncID, SyncOp, PS1) VALUES (1, 1, 'eins'), (2, 1, 'zwei');")
                .arg(Jan1 - 1)
                .arg(Jan1));
    return db;
}

void grab(QWidget &w, const QString &name)
{
    // The layout is checked before the picture is taken, so each screenshot also tests that the
    // page fits its window.
    TestSupport::ExpectLaidOut(w);
    EXPECT_TRUE(w.grab().save(TestSupport::ScreenshotPath(name)));
}

void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

int checkedCount(QListWidget *list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

} // namespace

TEST(ReorgWizard, WalksThroughItsPagesAndCopiesWhatTheUserKeeps)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = makeSource(folder);
    const QString temp = folder + QStringLiteral("/TempHL.sdb");
    TestForm form;
    ASSERT_TRUE(form.Start({QStringLiteral("Reorg"), db}));
    form.show();
    // Tests call Tick themselves instead of waiting for the timer. The first call after Start
    // brings up the wizard page in the notebook.
    form.Steps().Tick();
    TFrameReorgDB &w = *form.FrameReorgDB;
    ASSERT_EQ(form.Notebook->currentWidget(), &w);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetInfo);
    EXPECT_EQ(w.PanelTitle->text(), QStringLiteral("Information"));
    EXPECT_FALSE(w.ButtonBack->isEnabled());
    EXPECT_EQ(w.LabelDatabase->text(), db);
    EXPECT_TRUE(w.LabelBackup->text().startsWith(folder + QStringLiteral("/Back_")));
    EXPECT_EQ(w.StatJournal->text(), QStringLiteral("4 "));
    EXPECT_EQ(w.StatPers->text(), QStringLiteral("2 "));
    EXPECT_EQ(w.StatCost->text(), QStringLiteral("2 "));
    // A small count has a green background. The test with more than 1000 cost units and persons
    // expects red for those two counts.
    EXPECT_EQ(w.StatCost->palette().color(QPalette::Window), QColor(Qt::green));
    grab(form, QStringLiteral("reorg-1-info.png"));

    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetAskDelete);
    EXPECT_EQ(w.PanelTitle->text(), QStringLiteral("Sollen Datensätze entfernt werden?"));
    EXPECT_TRUE(w.ButtonBack->isEnabled());
    // Both boxes can be chosen because the source has plans and an expense. With empty tables they
    // are disabled, as the test with the circular folders shows.
    EXPECT_TRUE(w.CheckBoxDelPlan->isEnabled());
    EXPECT_TRUE(w.CheckBoxDelExpense->isEnabled());
    // The ticked boxes decide which pages follow. With these three the path is date, cost units,
    // persons and then the confirmation; a page whose box isn't ticked is left out.
    w.CheckBoxDelDate->setChecked(true);
    w.CheckBoxDelCost->setChecked(true);
    w.CheckBoxDelPers->setChecked(true);
    grab(form, QStringLiteral("reorg-2-askdelete.png"));

    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetAskDate);
    EXPECT_EQ(w.DateTimePicker->date(), QDate(QDate::currentDate().year(), 1, 1));
    w.DateTimePicker->setDate(QDate(2024, 1, 1));
    grab(form, QStringLiteral("reorg-3-date.png"));

    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetDelCost);
    ASSERT_EQ(w.CheckListCost->count(), 2);
    EXPECT_EQ(w.CheckListCost->item(0)->text(), QStringLiteral("Ferien"));
    // The path is built from the cost unit upwards: Entwicklung lies in folder 2, Alpha, whose
    // parent is folder 1, Produkte. Ferien has folder 0 and is shown by its name alone.
    EXPECT_EQ(w.CheckListCost->item(1)->text(), QStringLiteral("Produkte/Alpha/Entwicklung"));
    grab(form, QStringLiteral("reorg-4-cost.png"));
    // Nothing ticked: the instruction turns red for two seconds and the page stays.
    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetDelCost);
    EXPECT_EQ(w.LabelDelCost->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(w.BlinkTimer->isActive());
    EXPECT_EQ(w.BlinkTimer->interval(), 2000);
    grab(form, QStringLiteral("reorg-4-cost-nothing-ticked.png"));
    // qWaitFor keeps the event loop going, which the timer needs to fire. The limit of ten seconds
    // leaves a slow machine plenty of room beyond the two seconds of the blinking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.BlinkTimer->isActive(); }, 10000));
    EXPECT_NE(w.LabelDelCost->palette().color(QPalette::WindowText), QColor(Qt::red));
    w.CheckListCost->item(0)->setCheckState(Qt::Checked);

    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetDelPers);
    ASSERT_EQ(w.CheckListPers->count(), 2);
    EXPECT_EQ(w.CheckListPers->item(1)->text(), QStringLiteral("Bruno Keller"));
    w.CheckListPers->item(1)->setCheckState(Qt::Checked);
    grab(form, QStringLiteral("reorg-5-persons.png"));

    click(w.ButtonNext);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetConfirm);
    EXPECT_EQ(w.PanelTitle->text(), QStringLiteral("Hinweise für die Reorganisation"));
    EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Start"));
    EXPECT_TRUE(w.LabelConfirm2->text().contains(QStringLiteral("Reorg.Log")));
    // isVisible is true only if the parents are visible as well, so this check and the later one
    // for true rely on the window having been shown.
    EXPECT_FALSE(w.LabelBackupWarning->isVisible());
    // Back and forth keeps the choices; a backup file of the name shown is announced for deletion.
    click(w.ButtonBack);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetDelPers);
    EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Weiter >"));
    // The name is read from the label because it contains a time and can't be predicted. The file
    // is created while the wizard is one page back, as the warning has to appear on entering the
    // confirmation page again.
    const QString backup = w.LabelBackup->text();
    WriteFile(backup, "alte Sicherung");
    click(w.ButtonNext);
    EXPECT_EQ(w.DelCostIds(), (QList<qint64>{1}));
    EXPECT_EQ(w.DelPersIds(), (QList<qint64>{2}));
    EXPECT_TRUE(w.LabelBackupWarning->isVisible());
    EXPECT_EQ(w.LabelBackupWarning->text(),
              QStringLiteral("Achtung: Die bestehende Sicherungsdatei %1 wird dabei endgültig gelöscht!").arg(backup));
    grab(form, QStringLiteral("reorg-6-confirm.png"));
    // Nothing has been written while the wizard waited.
    EXPECT_FALSE(QFileInfo::exists(temp));

    // The click starts nothing by itself: it switches the notebook to its first page and leaves
    // the timer running. The copy takes place in the Tick that follows, which returns when the
    // work is finished.
    click(w.ButtonNext);
    EXPECT_EQ(form.Notebook->currentIndex(), 0);
    EXPECT_TRUE(form.Timer1->isActive());
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().Fini());
    ASSERT_TRUE(form.Steps().CopySucceeded()) << form.Steps().LogLines().join('\n').toStdString();
    // Kept: Anna's entries from 1 January on without the removed cost unit; the weeks of the
    // organisation only; both seasonal plans dated from 1 January; the budget, the counter, the
    // unsent changes.
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT group_concat(Text) FROM Journal")), QStringLiteral("neu"));
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT group_concat(PersID) FROM PTime")), QStringLiteral("-1"));
    // The plan of person 1 is dated one day before the limit and goes. The plan of person 2 is
    // dated on the limit and stays, although that person was removed.
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT group_concat(PersID) FROM STime")), QStringLiteral("2"));
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT count(*) FROM Expense")), QStringLiteral("1"));
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT group_concat(UserName) FROM Users")), QStringLiteral("ANNA,BRUNO"));
    // After the complete run the new file has a Version of its own beside the one saved from the
    // source. The value of Budget contains an equals sign itself, hence the two in the expected
    // line.
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT CtrlName || '=' || CtrlVal FROM Control WHERE CtrlName IN "
                                       "('Budget', 'Expenses', 'Version', 'BeforeReorg.Version') ORDER BY 1")),
              QStringLiteral("BeforeReorg.Version=2.0\nBudget=2=1500\nExpenses=548\nVersion=2.0"));
    EXPECT_EQ(Sql(temp, QStringLiteral("SELECT group_concat(PS1) FROM Sync")), QStringLiteral("eins,zwei"));
    const QStringList log = form.Steps().LogLines();
    // One entry copied and three removed add up to the four of the source, so no entry is counted
    // twice even though three filters are at work.
    EXPECT_TRUE(log.contains(QStringLiteral("  1 Journaleinträge kopiert (3 Einträge entfernt)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Löschen der Backup-Datenbank: ") + backup));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(log.contains(QStringLiteral("Reorganisation der Horalog Datenbank beendet")));
    EXPECT_TRUE(log.contains(QStringLiteral("Nach dem Beenden werden die Datenbank-Dateien wie folgt unbenennt:")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Reorg.Log")));
    EXPECT_EQ(TestDb::Marker(db), QString());
    // The removals apply to the new file. The database that the user opened still has its four
    // entries.
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("4"));
    grab(form, QStringLiteral("reorg-7-progress.png"));
}

TEST(ReorgWizard, ListsAnyNumberOfCostUnitsAndSurvivesCircularFolders)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
    // Folders 1 and 2 are each other's parent and folder 3 is its own, so a walk to the top that
    // didn't notice a repeated folder would never end.
    Sql(db, QStringLiteral("INSERT INTO CostGrp VALUES (1, 'Kreis A', 2, NULL), (2, 'Kreis B', 1, NULL), (3, 'Selbst', 3, NULL); "
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1001) "
                           "INSERT INTO Cost (CostId, CostName, Color, GroupID) SELECT x, 'K' || x, 0, 9 FROM n; "
                           "INSERT INTO Cost (CostId, CostName, Color, GroupID) VALUES (2001, 'Rund', 0, 1), (2002, 'Eigen', 0, 3); "
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1200) "
                           "INSERT INTO Pers (PersID, FirstName, LastName, Style) SELECT x, 'P', x, 0 FROM n;"));
    TestForm form;
    ASSERT_TRUE(form.Start({QStringLiteral("Reorg"), db}));
    form.show();
    form.Steps().Tick();
    TFrameReorgDB &w = *form.FrameReorgDB;
    ASSERT_EQ(w.CheckListCost->count(), 1003);
    // The walk starts at Kreis A, goes up to Kreis B and stops there because the next parent is
    // Kreis A again. Each folder appears once in the path. The two special units follow the 1001
    // plain ones, hence the indexes 1001 and 1002.
    EXPECT_EQ(w.CheckListCost->item(1001)->text(), QStringLiteral("Kreis B/Kreis A/Rund"));
    EXPECT_EQ(w.CheckListCost->item(1002)->text(), QStringLiteral("Selbst/Eigen"));
    EXPECT_EQ(w.StatCost->text(), QStringLiteral("1003 "));
    EXPECT_EQ(w.StatCost->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(w.StatPers->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(w.StatJournal->palette().color(QPalette::Window), QColor(Qt::green));
    // The source has neither plans nor expenses, so there is nothing to offer for removal.
    EXPECT_FALSE(w.CheckBoxDelPlan->isEnabled());
    EXPECT_FALSE(w.CheckBoxDelExpense->isEnabled());

    click(w.ButtonNext);
    w.CheckBoxDelCost->setChecked(true);
    w.CheckBoxDelPers->setChecked(true);
    click(w.ButtonNext);
    // The date box was left alone, so the wizard goes straight from the question to the cost
    // units.
    ASSERT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetDelCost);
    // "Alle markieren/demarkieren": all when some are missing, none when all are ticked.
    w.CheckListCost->item(5)->setCheckState(Qt::Checked);
    click(w.ButtonAll);
    EXPECT_EQ(checkedCount(w.CheckListCost), 1003);
    click(w.ButtonAll);
    EXPECT_EQ(checkedCount(w.CheckListCost), 0);
    click(w.ButtonAll);
    // The ids are read after leaving the page with Next. All 1003 must arrive, and likewise the
    // 1200 persons, so the lists have no upper limit at these sizes.
    click(w.ButtonNext);
    EXPECT_EQ(w.DelCostIds().size(), 1003);
    for (int i = 0; i < w.CheckListPers->count(); ++i)
        w.CheckListPers->item(i)->setCheckState(Qt::Checked);
    click(w.ButtonNext);
    EXPECT_EQ(w.DelPersIds().size(), 1200);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetConfirm);
    // Back to the question clears the removal lists.
    click(w.ButtonBack);
    click(w.ButtonBack);
    click(w.ButtonBack);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetAskDelete);
    EXPECT_TRUE(w.DelCostIds().isEmpty());
    EXPECT_TRUE(w.DelPersIds().isEmpty());
}

// A migration uses the same wizard and the same copy but offers no removals: one page explains it,
// the next one confirms it. The first case lacks columns that may be empty and succeeds; the
// second has a column without a counterpart in the new table and fails.
TEST(ReorgWizard, MigrationExplainsConfirmsAndUpgradesTheSchema)
{
    struct Case {
        const char *name;
        QString change;
        bool ok;
    };
    const Case cases[] = {
        {"older schema", QStringLiteral("ALTER TABLE Cat DROP COLUMN SyncID; ALTER TABLE Pers DROP COLUMN SyncID;"), true},
        {"extra column", QStringLiteral("ALTER TABLE Journal ADD COLUMN Extra TEXT;"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        // The version is stored as 1.9 and shown with two decimals as 1.90. In the copied Control
        // table it must keep the stored form.
        const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QString(), QStringLiteral("1.9"));
        Sql(db, QStringLiteral("INSERT INTO Cat VALUES (1, 'Verkauf', 'Vek', 'sid'); "
                               "INSERT INTO Pers (PersID, FirstName, Style, SyncID) VALUES (1, 'Anna', 0, 'sid'); ") +
                    c.change);
        // At this moment the database is the one file in the folder, so the first line of the
        // snapshot describes it. The same line is compared at the end, when the log and the new
        // file are there as well.
        const QString dbBefore = TestDb::FolderSnapshot(folder).section(QLatin1Char('\n'), 0, 0);
        TestForm form;
        ASSERT_TRUE(form.Start({QStringLiteral("Migrate"), db}));
        form.show();
        EXPECT_EQ(form.PanelCaption->text(), QStringLiteral("  Datenbank-Migration von Version 1.90 zu Version 2.0"));
        form.Steps().Tick();
        TFrameReorgDB &w = *form.FrameReorgDB;
        ASSERT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetMigration);
        EXPECT_TRUE(w.LabelMigration->text().contains(QStringLiteral("von Version 1.90 auf Version 2.0")));
        EXPECT_TRUE(w.LabelMigration->text().contains(db));
        EXPECT_TRUE(form.Steps().LogLines().contains(QStringLiteral("Datenbank Migration von Version 1.90 auf 2.0")));
        if (c.ok)
            grab(form, QStringLiteral("reorg-0-migration.png"));
        click(w.ButtonNext);
        ASSERT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetConfirm);
        EXPECT_EQ(w.PanelTitle->text(), QStringLiteral("Hinweise für die Datenbank-Migration"));
        EXPECT_TRUE(w.LabelConfirm2->text().contains(QStringLiteral("Migrate.Log")));
        click(w.ButtonBack);
        EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetMigration);
        // The first click returns to the confirmation and the second one, on the button that now
        // starts the run, sets the copy going.
        click(w.ButtonNext);
        click(w.ButtonNext);
        form.Steps().Tick();
        ASSERT_TRUE(form.Steps().Fini());
        EXPECT_EQ(form.Steps().CopySucceeded(), c.ok);
        // One Tick copies and the next one ends the program. Quit is requested after a failure
        // too, but the renaming run is started only after a successful copy.
        form.Steps().Tick();
        EXPECT_EQ(form.quits, 1);
        const QString temp = folder + QStringLiteral("/TempHL.sdb");
        const QStringList fatal = form.Steps().LogLines().filter(QStringLiteral("FATALER FEHLER: "));
        if (c.ok) {
            EXPECT_TRUE(fatal.isEmpty());
            EXPECT_EQ(Sql(temp, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Version'")), QStringLiteral("2.0"));
            EXPECT_EQ(Sql(temp, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'BeforeReorg.Version'")),
                      QStringLiteral("1.9"));
            EXPECT_EQ(Sql(temp, QStringLiteral("SELECT CatText || quote(SyncID) FROM Cat")), QStringLiteral("VerkaufNULL"));
            EXPECT_EQ(Sql(temp, QStringLiteral("SELECT FirstName || quote(SyncID) FROM Pers")), QStringLiteral("AnnaNULL"));
            // The second run gets the folder with a slash at its end, not the name of the
            // database. Since launch is off, the arguments are merely recorded and the files keep
            // their names.
            EXPECT_EQ(form.started, (QList<QStringList>{{QStringLiteral("Rename"), folder + QStringLiteral("/")}}));
        } else {
            ASSERT_EQ(fatal.size(), 1);
            // The message has to name the table, because that is what tells the user where the
            // schemas differ.
            EXPECT_TRUE(fatal[0].contains(QStringLiteral("Journal")));
            EXPECT_TRUE(form.started.isEmpty());
        }
        // The log file is written in both cases, so a failed migration can be looked into
        // afterwards.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Migrate.Log")));
        // The database itself is not touched by the copy run.
        EXPECT_EQ(TestDb::FolderSnapshot(folder).section(QLatin1Char('\n'), 0, 0), dbBefore);
    }
}

TEST(ReorgWizard, CancelEndsAtOnceAndChangesNothing)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = makeSource(folder);
    TestForm form;
    ASSERT_TRUE(form.Start({QStringLiteral("Reorg"), db}));
    // The snapshot is taken after Start and before the first step, so the comparison covers what
    // the wizard itself does.
    const QString before = TestDb::FolderSnapshot(folder);
    form.show();
    form.Steps().Tick();
    TFrameReorgDB &w = *form.FrameReorgDB;
    // Shortcuts work in the active window, so the test can't send keys until the window has become
    // active. The keys go to the window and not to a button, which leaves it to the shortcuts to
    // find the right one.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Return is Next, Escape is Cancel.
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetAskDelete);
    EXPECT_EQ(w.ButtonCancel->shortcut(), QKeySequence(Qt::Key_Escape));
    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    // The button shows itself pressed for a moment before it acts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.quits > 0; }, 10000));
    EXPECT_EQ(form.quits, 1);
    // After the cancel no step may follow and the folder must be free for others: the timer is
    // off, the lock is given back and no second run was started.
    EXPECT_FALSE(form.Steps().TimerEnabled());
    EXPECT_FALSE(form.Steps().HoldsLock());
    EXPECT_TRUE(form.started.isEmpty());
    // Only the folder's lock file may have come and gone.
    QStringList now = TestDb::FolderSnapshot(folder).split('\n').filter(QStringLiteral(".sdb"));
    EXPECT_EQ(now, before.split('\n').filter(QStringLiteral(".sdb")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TempHL.sdb")));
}

TEST(ReorgWizard, ClosingTheWindowDuringTheCopyStopsItAndRemovesTheNewFile)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = makeSource(folder);
    FillJournal(db, 60000);
    const QString dbBefore = TestDb::FolderSnapshot(folder).split('\n').filter(QStringLiteral("Horalog.sdb")).join('\n');
    // The variable is set just while the window is constructed and cleared right after it, so it
    // doesn't reach later windows or processes that other tests start.
    qputenv("HORALOG_TEST_FAST", "1");
    TestForm form;
    qunsetenv("HORALOG_TEST_FAST");
    ASSERT_TRUE(form.Start({QStringLiteral("Reorg"), db}));
    form.show();
    form.Steps().Tick();
    TFrameReorgDB &w = *form.FrameReorgDB;
    click(w.ButtonNext);
    click(w.ButtonNext);
    click(w.ButtonNext);
    ASSERT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetConfirm);
    // The user closes the window once the journal is being copied.
    bool closeAsked = false;
    // The hook is called from within the copy, each time a line is logged. The heading of the
    // journal marks the moment when the longest table begins, and 60000 rows take several slices,
    // so the copy still has a point ahead at which it can stop.
    form.onLine = [&](const QString &line) {
        if (line == QLatin1String("Kopieren der Tabelle Journal") && !closeAsked) {
            closeAsked = true;
            // The call is queued so that the window isn't closed in the middle of logging. It is
            // delivered when the copy next lets the window handle its messages.
            QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
        }
    };
    click(w.ButtonNext);
    // The window's own timer runs the copy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.quits > 0; }, 60000));
    EXPECT_TRUE(closeAsked);
    // Closing during the copy is a request. The copy ends at its next check, the unfinished file
    // is deleted, the lock is released, and then the program quits without starting the renaming
    // run.
    EXPECT_TRUE(form.Steps().CancelRequested());
    EXPECT_FALSE(form.Steps().CopySucceeded());
    EXPECT_TRUE(form.started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TempHL.sdb")));
    EXPECT_FALSE(form.Steps().HoldsLock());
    const QStringList log = form.Steps().LogLines();
    EXPECT_TRUE(log.contains(FormatText(QStringLiteral("Die %s wurde abgebrochen. Die temporäre Datenbank wird entfernt, "
                                                       "die bestehende Datenbank bleibt unverändert."),
                                        {QStringLiteral("Reorganisation")})));
    EXPECT_FALSE(log.contains(QStringLiteral("Reorganisation der Horalog Datenbank beendet")));
    // This line is written when the table is complete, so its absence shows that the journal copy
    // was really interrupted and didn't just finish before the window closed.
    EXPECT_TRUE(log.filter(QStringLiteral("Journaleinträge kopiert")).isEmpty());
    EXPECT_EQ(TestDb::FolderSnapshot(folder).split('\n').filter(QStringLiteral("Horalog.sdb")).join('\n'), dbBefore);
}

TEST(ReorgWizard, FromTheWizardToTheSwappedDatabase)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = makeSource(folder);
    // The text from the fourth field of the snapshot line on is kept for comparison. The file name
    // must not be part of it, since the same file has another name after the swap.
    const QString oldDigest = TestDb::FolderSnapshot(folder).split('\n').filter(QStringLiteral("Horalog.sdb")).value(0).section(' ', 3);
    TestForm form;
    form.launch = true;
    ASSERT_TRUE(form.Start({QStringLiteral("Reorg"), db}));
    form.show();
    form.Steps().Tick();
    TFrameReorgDB &w = *form.FrameReorgDB;
    click(w.ButtonNext);
    w.CheckBoxDelPers->setChecked(true);
    click(w.ButtonNext);
    // Row 1 of the list is Bruno, person 2. The removal gives the old and the new file different
    // contents, so the checks at the end can tell them apart.
    w.CheckListPers->item(1)->setCheckState(Qt::Checked);
    click(w.ButtonNext);
    ASSERT_EQ(w.CurrentPage(), TFrameReorgDB::TabSheetConfirm);
    click(w.ButtonNext);
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().CopySucceeded()) << form.Steps().LogLines().join('\n').toStdString();
    // A started process inherits the environment of its parent, so the variable has to be set
    // before the Tick that launches the swap run and can be cleared afterwards.
    qputenv("HORALOG_TEST_FAST", "1");
    form.Steps().Tick(); // starts the real swap run and hands the folder's lock over
    qunsetenv("HORALOG_TEST_FAST");
    EXPECT_EQ(form.quits, 1);
    ASSERT_EQ(form.started, (QList<QStringList>{{QStringLiteral("Rename"), folder + QStringLiteral("/")}}));
    ASSERT_GT(form.childPid, 0);
    // The swap run is detached, so there is no process object to wait for. The test asks every 20
    // milliseconds whether the process still exists and gives up after a minute; the files may not
    // be examined before it has ended.
    QDeadlineTimer deadline(60000);
    while (HLLockFile::IsProcessAlive(form.childPid) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(HLLockFile::IsProcessAlive(form.childPid));

    const QStringList backups = QDir(folder).entryList({QStringLiteral("Back_*_HL.sdb")});
    ASSERT_EQ(backups.size(), 1);
    // The name carries twelve digits for the time, which the test can't know in advance. It
    // therefore searches by pattern and requires exactly one match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Back_\\d{12}_HL\\.sdb$")).match(backups[0]).hasMatch()) << backups[0].toStdString();
    const QString backup = folder + QStringLiteral("/") + backups[0];
    // The old file, byte for byte, under the backup name; the copy under the database's name.
    EXPECT_EQ(TestDb::FolderSnapshot(folder).split('\n').filter(backups[0]).value(0).section(' ', 3), oldDigest);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TempHL.sdb")));
    // The database name now leads to the copy without person 2, and the backup still has both
    // persons. Together with the missing TempHL.sdb this shows that both renames took place and in
    // the right direction.
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT group_concat(PersID) FROM Pers")), QStringLiteral("1"));
    EXPECT_EQ(Sql(backup, QStringLiteral("SELECT group_concat(PersID) FROM Pers")), QStringLiteral("1,2"));
    // The identifier of the database must survive the swap, so that the new file counts as the
    // same database as the old one.
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'DBID'")),
              Sql(backup, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'DBID'")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Reorg.Log")));
    EXPECT_TRUE(ReadText(folder + QStringLiteral("/Rename.Log")).contains(QStringLiteral(" -> ") + backup));
    // The main program's check at start accepts the new file.
    const TDBCheck check = CheckDatabaseFile(db, true);
    EXPECT_EQ(check.Result, dcOk) << check.ErrorText.toStdString();
    // The check returns the version as a whole number, so the stored 2.0 comes back as 2000.
    EXPECT_EQ(check.DBVers, 2000);
    EXPECT_EQ(Integrity(db), QStringLiteral("ok"));
}
