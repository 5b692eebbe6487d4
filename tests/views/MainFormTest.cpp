/*
 * Drives the main window through its actions, keys and hooks and checks pages, commands, header,
 * status bar and cost tree against the user's rights, the settings and the data module. SetUser
 * comes before the checks that depend on rights, because it decides which pages and commands are
 * offered. Tests that need stored data use a fixture that connects a new database and publishes it
 * as DataMain. The status and reconnect timers are fired by hand, and the modal report window is
 * closed by a zero timer queued before its loop starts. DataMain and ProgramSettings are shared by
 * all tests, so whoever sets one clears it again.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "dialogs/BugReportForm.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/cloud/sync/ForeignDocs.h"
#include "cloud/client/Services.h"
#include "data/UserRights.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

// Raises the timer's signal by name, so no test waits 3 or 30 seconds. This neither needs a
// running timer nor stops one: a timer found inactive afterwards was stopped by the window's own
// handler, and a timeout can also be raised on a stopped timer.
void fire(QTimer &timer) { ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout")); }

// Counts the refresh operations the data module calls.
class CountingMainForm : public TFormMain {
public:
    // Dates and tree are counted and then really refreshed by the base class, so their effects can
    // be checked as well.
    void ActualiseDate() override
    {
        ++dates;
        TFormMain::ActualiseDate();
    }
    void ReloadCostTree() override
    {
        ++trees;
        TFormMain::ReloadCostTree();
    }
    // The refreshes of the cost and person pages are counted and not carried out. ReloadCostTree
    // of the base class also comes through here, which the test of the sorted tree relies on.
    void ActualiseCostPos() override { ++costs; }
    void ActualisePersPos() override { ++persons; }
    int dates = 0;
    int trees = 0;
    int costs = 0;
    int persons = 0;
};

} // namespace

TEST(MainForm, TabsByRightsKeepTheirIndex)
{
    TFormMain form;
    // Key 0 grants no right at all, and the journal still stays open. The last argument is true
    // for a sign-in, which chooses the start page, and false for a later change of rights, which
    // keeps the current page.
    form.SetUser(QStringLiteral("Anna"), 0, 3, true);
    // Without the entry dialog neither command is offered, whatever the rights allow.
    EXPECT_FALSE(form.TB_New->isEnabled());
    EXPECT_FALSE(form.TB_Edit->isEnabled());
    int newCalls = 0, editCalls = 0;
    // The journal entry dialog on the journal and the calendar page; the expense dialog does
    // not exist.
    form.SetEntryCommands(piJournal, [&] { ++newCalls; }, [&] { ++editCalls; });
    // A page may have one command without the other: with no edit command given, editing stays off
    // on the calendar.
    form.SetEntryCommands(piCalendar, [&] { ++newCalls; }, nullptr);
    // Hidden tabs stay in the control, so a TMainPage value remains a valid tab index whatever the
    // rights are.
    EXPECT_EQ(form.PageControl()->count(), MainPageCount);
    EXPECT_EQ(form.ActivePage(), piJournal);
    for (int p = 0; p < MainPageCount; ++p)
        EXPECT_EQ(form.IsTabVisible(static_cast<TMainPage>(p)), p == piJournal) << p;
    // Only the journal: both entry commands work there.
    EXPECT_TRUE(form.TB_New->isEnabled());
    EXPECT_TRUE(form.TB_Edit->isEnabled());
    form.TB_New->trigger();
    form.TB_Edit->trigger();
    EXPECT_EQ(newCalls, 1);
    EXPECT_EQ(editCalls, 1);
    // A hidden page is refused, and the return value is how a caller learns of it.
    EXPECT_FALSE(form.ShowPage(piSpesen));
    EXPECT_FALSE(form.MenuPrint->isEnabled());
    EXPECT_EQ(form.KeyLevel(), 0u);
    EXPECT_EQ(form.PersonID(), 3);

    // Calendar and expenses: the calendar page comes first; indices never move.
    form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView) | Bit(rbExpenseView) | Bit(rbNoPrint), 3, true);
    EXPECT_EQ(form.ActivePage(), piCalendar);
    EXPECT_EQ(form.PageControl()->widget(piCalendar)->objectName(), QStringLiteral("TabSheetCalendar"));
    EXPECT_EQ(form.PageControl()->tabText(piSpesen), QStringLiteral("Spesen"));
    EXPECT_TRUE(form.IsTabVisible(piSpesen));
    EXPECT_FALSE(form.IsTabVisible(piCostPos));
    EXPECT_FALSE(form.IsTabVisible(piAuditTrail));
    // The calendar: new entries only.
    EXPECT_TRUE(form.TB_New->isEnabled());
    EXPECT_FALSE(form.TB_Edit->isEnabled());
    EXPECT_TRUE(form.ShowPage(piSpesen));
    // No commands were set for the expense page so far, so "new" goes off although it was on for
    // the calendar a moment ago.
    EXPECT_FALSE(form.TB_New->isEnabled());
    EXPECT_TRUE(form.MenuViewPage[piSpesen]->isChecked());
    EXPECT_FALSE(form.MenuViewPage[piCalendar]->isChecked());

    // Rights taken away later (users dialog): the page stays, its commands follow, but only
    // once its dialog exists.
    form.SetUser(QStringLiteral("Anna"), Bit(rbExpenseView) | Bit(rbExpenseEdit), 3, false);
    EXPECT_EQ(form.ActivePage(), piSpesen);
    EXPECT_FALSE(form.TB_New->isEnabled());
    EXPECT_FALSE(form.TB_Edit->isEnabled());
    int expenseCalls = 0;
    form.SetEntryCommands(piSpesen, [&] { ++expenseCalls; }, [&] { ++expenseCalls; });
    // Setting the commands of the active page takes effect at once, with no page change or new
    // SetUser in between.
    EXPECT_TRUE(form.TB_New->isEnabled());
    EXPECT_TRUE(form.TB_Edit->isEnabled());
    form.TB_Edit->trigger();
    EXPECT_EQ(expenseCalls, 1);
    EXPECT_EQ(editCalls, 1); // each page runs its own command
    // Two empty commands withdraw the dialog again, and the button follows immediately.
    form.SetEntryCommands(piSpesen, nullptr, nullptr);
    EXPECT_FALSE(form.TB_New->isEnabled());
}

TEST(MainForm, CategoriesFollowTheSettings)
{
    TSettings settings;
    ProgramSettings = &settings;
    TFormMain form;
    // The category page needs both the setting and the right. Changing the field alone does not
    // tell the window, so each change here is followed by SetUser or ApplySettings.
    settings.UseWorkCat = false;
    form.SetUser(QStringLiteral("Anna"), Bit(rbCategory), 1, true);
    EXPECT_FALSE(form.IsTabVisible(piCategory));
    EXPECT_FALSE(form.MenuViewPage[piCategory]->isVisible());

    // Switched on in the settings window: the tab appears for a user with the right.
    settings.UseWorkCat = true;
    form.ApplySettings();
    EXPECT_TRUE(form.IsTabVisible(piCategory));
    EXPECT_TRUE(form.MenuViewPage[piCategory]->isVisible());
    ASSERT_TRUE(form.ShowPage(piCategory));

    // Switched off while the page is active: the journal takes its place.
    settings.UseWorkCat = false;
    form.ApplySettings();
    EXPECT_FALSE(form.IsTabVisible(piCategory));
    EXPECT_EQ(form.ActivePage(), piJournal);

    // Without the right the setting alone opens nothing.
    settings.UseWorkCat = true;
    form.SetUser(QStringLiteral("Anna"), 0, 1, false);
    EXPECT_FALSE(form.IsTabVisible(piCategory));
    ProgramSettings = nullptr;
}

TEST(MainForm, PageChangeRefreshesTheShownPage)
{
    CountingMainForm form;
    form.SetUser(QStringLiteral("Anna"), Bit(rbCostView) | Bit(rbPersonalView) | Bit(rbJournalAll), 1, true);
    // A child widget counts as visible only while its window is shown; without this the checks on
    // the person filter would always see false.
    form.show();
    EXPECT_EQ(form.ActivePage(), piJournal);
    EXPECT_TRUE(form.FilterPerson()->isVisible());
    ASSERT_TRUE(form.ShowPage(piCostPos));
    // A page change refreshes the page that is being shown and leaves the others alone.
    EXPECT_EQ(form.costs, 1);
    EXPECT_EQ(form.persons, 0);
    // The person filter belongs to the journal page.
    EXPECT_FALSE(form.FilterPerson()->isVisible());
    form.MenuViewPage[piPers]->trigger();
    EXPECT_EQ(form.ActivePage(), piPers);
    EXPECT_EQ(form.persons, 1);
    EXPECT_TRUE(form.MenuViewPage[piPers]->isChecked());
    form.ChangedTimeFormat();
    form.TB_Later->trigger();
    // Three refreshes by now: one from the page change, one from the changed time format and one
    // from moving to the later period. The hidden cost page was not refreshed by any of them and
    // stays at 1.
    EXPECT_EQ(form.persons, 3);
    EXPECT_EQ(form.costs, 1);
    // An error message on the status bar ends with the next page change.
    form.ShowErrorStatus(QStringLiteral("Fehler"));
    form.MenuViewPage[piJournal]->trigger();
    EXPECT_FALSE(form.IsErrorStatusShown());
    EXPECT_TRUE(form.FilterPerson()->isVisible());

    // Without bit 4 the filter is never offered.
    form.SetUser(QStringLiteral("Anna"), Bit(rbCostView), 1, true);
    EXPECT_EQ(form.ActivePage(), piJournal);
    EXPECT_FALSE(form.FilterPerson()->isVisible());
}

TEST(MainForm, UserNameInTheStatusBar)
{
    TFormMain form;
    form.SetUser(QStringLiteral("Anna.Muster@Example.COM"), 0, 1, false);
    // A user name that is a mail address is shown in lower case, while the plain name below keeps
    // its capitals.
    EXPECT_EQ(form.StatusPanelText(0), QStringLiteral("anna.muster@example.com"));
    form.SetUser(QStringLiteral("Anna Muster"), 0, 1, false);
    EXPECT_EQ(form.StatusPanelText(0), QStringLiteral("Anna Muster"));
}

TEST(MainForm, NavigationAndHeader)
{
    TFormMain form;
    form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView), 1, true);
    form.GotoDay(QDate(2021, 1, 1));
    EXPECT_EQ(form.Mode(), _Day);
    EXPECT_TRUE(form.TB_Day->isChecked());
    EXPECT_TRUE(form.MenuDayItem->isChecked());
    EXPECT_FALSE(form.TB_Week->isChecked());
    // 1 January 2021 is a Friday and belongs to week 53 of the old year, while the month and year
    // in the header follow the date itself.
    EXPECT_EQ(form.HeaderWeek(), QStringLiteral("KW 53"));
    EXPECT_TRUE(form.HeaderWeekVisible());
    EXPECT_EQ(form.HeaderYear(), QStringLiteral("Januar / 2021"));
    EXPECT_EQ(form.HeaderDate(), QStringLiteral("Fr 01.01.21"));

    form.TB_Later->trigger();
    form.TB_Later->trigger();
    form.TB_Later->trigger();
    EXPECT_EQ(form.HeaderDate(), QStringLiteral("Mo 04.01.21"));
    // Three steps lead from Friday to Monday, the start of week 1. A week number of one digit is
    // padded with a space to two places.
    EXPECT_EQ(form.HeaderWeek(), QStringLiteral("KW  1"));

    form.TB_Week->trigger();
    EXPECT_EQ(form.Mode(), _Week);
    EXPECT_EQ(form.HeaderDate(), QStringLiteral("04.01.21 - 10.01.21"));
    EXPECT_EQ(DayNumberToDate(static_cast<qint64>(form.FirstDay())), QDate(2021, 1, 4));
    // LastDay is the first day after the period: the header names the 10th as the end of the week,
    // the limit is the 11th.
    EXPECT_EQ(DayNumberToDate(static_cast<qint64>(form.LastDay())), QDate(2021, 1, 11));

    form.MenuMonthItem->trigger();
    EXPECT_EQ(form.Mode(), _Month);
    EXPECT_TRUE(form.TB_Month->isChecked());
    EXPECT_FALSE(form.HeaderWeekVisible());
    EXPECT_EQ(form.HeaderDate(), QStringLiteral("01.01.21 - 31.01.21"));
    // StartDay is the Monday of the week in which the month begins. The month starts on Friday 1
    // January, so it goes back to 28 December, while the header still begins with the 1st.
    EXPECT_EQ(form.Period().StartDay, QDate(2020, 12, 28));
    form.TB_Earlier->trigger();
    EXPECT_EQ(form.HeaderYear(), QStringLiteral("Dezember / 2020"));

    form.TB_Year->trigger();
    EXPECT_EQ(form.HeaderYear(), QStringLiteral("2020"));
    EXPECT_EQ(form.HeaderDate(), QStringLiteral("01.01.20 - 31.12.20"));

    form.TB_Today->trigger();
    // "Today" moves the period and keeps the year view, so the first day is 1 January of the
    // current year and not today's date.
    EXPECT_EQ(form.Period().FirstDay, QDate(QDate::currentDate().year(), 1, 1));
}

TEST(MainForm, FunctionKeysSwitchThePeriod)
{
    TFormMain form;
    form.show();
    form.activateWindow();
    // Key presses reach the shortcuts only in an active window, and activation may take a few
    // turns of the event loop.
    ASSERT_TRUE(WaitUntil([&] { return form.isActiveWindow(); }));
    form.GotoDay(QDate(2024, 5, 15));
    // F5 comes last on purpose: the steps below need the day view, entered from the month view of
    // May.
    const std::pair<int, TViewMode> keys[] = {{Qt::Key_F6, _Week}, {Qt::Key_F7, _Month}, {Qt::Key_F5, _Day}};
    for (const auto &k : keys) {
        QTest::keyClick(&form, static_cast<Qt::Key>(k.first));
        EXPECT_EQ(form.Mode(), k.second) << k.first;
    }
    // The remembered day (today) lies outside May: the day view shows the first of the month.
    EXPECT_EQ(form.Period().FirstDay, QDate(2024, 5, 1));
    // F10 goes one day later and F9 one day earlier. From 2 May, two steps back cross the start of
    // the month and end on 30 April.
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_EQ(form.Period().FirstDay, QDate(2024, 5, 2));
    QTest::keyClick(&form, Qt::Key_F9);
    QTest::keyClick(&form, Qt::Key_F9);
    EXPECT_EQ(form.Period().FirstDay, QDate(2024, 4, 30));
    // F8 and F12 do nothing.
    QTest::keyClick(&form, Qt::Key_F8);
    QTest::keyClick(&form, Qt::Key_F12);
    EXPECT_EQ(form.Period().FirstDay, QDate(2024, 4, 30));
    EXPECT_EQ(form.Mode(), _Day);
}

TEST(MainForm, ErrorStatusStaysThreeSecondsFromTheLastMessage)
{
    TFormMain form;
    EXPECT_EQ(form.TimerStatus.interval(), 3000);
    form.ShowErrorStatus(QStringLiteral("Erster Fehler"));
    EXPECT_TRUE(form.IsErrorStatusShown());
    EXPECT_EQ(form.ErrorStatusText(), QStringLiteral("Erster Fehler"));
    EXPECT_TRUE(form.TimerStatus.isActive());
    form.ShowErrorStatus(QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge"));
    // A second message replaces the first at once; it does not wait for the first one's time to
    // run out.
    EXPECT_EQ(form.ErrorStatusText(), QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge"));
    EXPECT_TRUE(form.TimerStatus.isActive());
    form.show();
    form.grab().save(QDir(TestSupport::ScreenshotFolder()).filePath(QStringLiteral("MainErrorStatus.png")));
    // The handler has to stop the timer and bring back the normal panels; panel 4 then shows the
    // cloud state again.
    fire(form.TimerStatus);
    EXPECT_FALSE(form.IsErrorStatusShown());
    EXPECT_FALSE(form.TimerStatus.isActive());
    EXPECT_EQ(form.StatusPanelText(4), QStringLiteral("Keine Cloud Verbindung"));
}

TEST(MainForm, CloudStateAndReconnect)
{
    TFormMain form;
    bool active = true;
    bool running = false;
    int signIns = 0;
    // The hooks read the local variables by reference, so changing a variable below changes what
    // the window is told at its next question.
    form.IsCloudSynchActive = [&] { return active; };
    form.IsCloudSynchRunning = [&] { return running; };
    form.ReconnectCloud = [&] { ++signIns; };
    EXPECT_EQ(form.TimerReconnectCloud.interval(), 30000);
    EXPECT_FALSE(form.TimerReconnectCloud.isActive());

    struct Case {
        TSyncState state;
        QString text;
        bool backupVisible;
    };
    // The lost connection is the last case because the steps after the loop need its reconnect
    // timer still running. The value 9 is no known state and shows what the window does with one:
    // a question mark, with the backup menu left visible.
    const Case cases[] = {
        {ssNoSynch, QStringLiteral("Keine Cloud Verbindung"), false},
        {ssHLCloudConnected, QStringLiteral("Verbunden mit Cloud"), true},
        {ssError, QStringLiteral("Fehler in Cloudverbindung"), true},
        {static_cast<TSyncState>(9), QStringLiteral("?"), true},
        {ssHLCloudNotConnected, QStringLiteral("Getrennt von Cloud"), true},
    };
    for (const Case &c : cases) {
        form.UpdateSynchState(c.state);
        EXPECT_EQ(form.StatusPanelText(4), c.text);
        EXPECT_EQ(form.MenuCloudBackup->isVisible(), c.backupVisible) << c.text.toStdString();
        // One state alone starts the timer; the reports of the other states leave it off.
        EXPECT_EQ(form.TimerReconnectCloud.isActive(), c.state == ssHLCloudNotConnected) << c.text.toStdString();
    }
    // Lost connection: one sign-in when the timer runs out, none before; then the timer waits
    // for the next report.
    EXPECT_EQ(signIns, 0);
    fire(form.TimerReconnectCloud);
    EXPECT_EQ(signIns, 1);
    EXPECT_FALSE(form.TimerReconnectCloud.isActive());

    // No reconnect is planned while the synchronisation is still running, nor, further down, when
    // it is not active at all.
    running = true;
    form.UpdateSynchState(ssHLCloudNotConnected);
    EXPECT_FALSE(form.TimerReconnectCloud.isActive());
    running = false;
    active = false;
    form.UpdateSynchState(ssHLCloudNotConnected);
    EXPECT_FALSE(form.TimerReconnectCloud.isActive());
    // A timeout that arrives after the synchronisation was switched off must not sign in: the
    // handler checks the state again, and the count stays at 1.
    fire(form.TimerReconnectCloud);
    EXPECT_EQ(signIns, 1);
}

TEST(MainForm, ReloadTreeViewUpdatesOneNode)
{
    TFormMain form;
    QStandardItemModel *tree = form.CostTree();
    // Builds a tree node with the data that ReloadTreeView looks at: the id, whether it is a
    // group, and the picture. The parent takes ownership when the node is appended, and the model
    // owns the root, so nothing is deleted here.
    auto node = [](const QString &text, qint64 id, bool group) {
        auto *item = new QStandardItem(text);
        item->setData(id, GroupTreeIdRole);
        item->setData(group, GroupTreeIsGroupRole);
        item->setData(group ? 1 : 2, GroupTreeImageRole);
        return item;
    };
    QStandardItem *root = node(QStringLiteral("Kostenstellen"), 0, true);
    QStandardItem *groupA = node(QStringLiteral("Gruppe A"), 5, true);
    QStandardItem *unit = node(QStringLiteral("Projekt"), 7, false);
    groupA->appendRow(unit);
    root->appendRow(groupA);
    tree->appendRow(root);

    // Unknown unit, or one that moved to another group: the whole tree is reloaded.
    EXPECT_TRUE(form.ReloadTreeView(99, 5, 0, QStringLiteral("X")));
    // The arguments are the unit's id, the id of its group, a number that selects the picture, and
    // the new name. Unit 7 hangs in group 5 and group 6 is asked for, so the answer is true,
    // meaning a full reload is needed, and the node keeps its old text.
    EXPECT_TRUE(form.ReloadTreeView(7, 6, 0, QStringLiteral("Umbenannt")));
    EXPECT_EQ(unit->text(), QStringLiteral("Projekt"));
    // A group with the cost unit's id is not the cost unit.
    EXPECT_TRUE(form.ReloadTreeView(5, 0, 0, QStringLiteral("X")));
    EXPECT_EQ(groupA->text(), QStringLiteral("Gruppe A"));

    // The picture is twice the number plus 2, so 0 gives 2 and 2 gives 6. From 3 on it stays at 8,
    // which is why 7 gives 8 too. The picture for the selected node is always the next one.
    const std::pair<int, int> images[] = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {7, 8}};
    for (const auto &c : images) {
        EXPECT_FALSE(form.ReloadTreeView(7, 5, c.first, QStringLiteral("Umbenannt")));
        EXPECT_EQ(unit->text(), QStringLiteral("Umbenannt"));
        EXPECT_EQ(unit->data(GroupTreeImageRole).toInt(), c.second) << c.first;
        EXPECT_EQ(unit->data(GroupTreeSelectedImageRole).toInt(), c.second + 1) << c.first;
    }
}

// Gives each test its own database and a connected data module, published as DataMain. A test that
// passes its window to the data module must take it back before it ends, since the window is local
// and the module lives longer.
class MainFormData : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Differs from the program user "Anna" in its first letter, so a stored row shows which of
        // the two users a setting was written for.
        dm.CurrentWindowsUser = QStringLiteral("anna");
        DataMain = &dm;
    }
    void TearDown() override { DataMain = nullptr; }
    QString file;
    TDataMain dm;
};

TEST_F(MainFormData, DelayedRefreshReachesTheWindowOnce)
{
    CountingMainForm form;
    dm.SetMainForm(&form);
    // Three requests of the same kind before the event loop runs are merged into one refresh.
    // Nothing happens during the calls themselves, so the count is still 0 right after them.
    dm.ScheduleDelayedGUIUpdate(duDate);
    dm.ScheduleDelayedGUIUpdate(duDate);
    dm.ScheduleDelayedGUIUpdate(duDate);
    EXPECT_EQ(form.dates, 0);
    ASSERT_TRUE(WaitUntil([&] { return !dm.IsDelayedGUIUpdateScheduled(); }));
    EXPECT_EQ(form.dates, 1);
    dm.SetMainForm(nullptr);
}

TEST_F(MainFormData, WindowSettingsRoundTrip)
{
    {
        // The inner block destroys the window before the stored rows are read and before the next
        // window is created.
        TFormMain form;
        form.SetUser(QStringLiteral("Anna"), 0, 1, true);
        // No stored settings: week view.
        EXPECT_EQ(form.Mode(), _Week);
        // The count is kept one ahead: with nothing stored this window has 1, the database holds 2
        // afterwards, and the next window reads that 2 as its own number.
        EXPECT_EQ(form.UsageCounter, 1);
        form.setGeometry(QRect(40, 50, 700, 500));
        form.close();
    }
    // Size and place belong to the Windows user, the last page to the program user. The stored
    // name is spelled "Witdh", and existing databases are read by exactly that spelling.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName || '|' || CtrlVal FROM Control WHERE CtrlName = 'Display.Witdh'")),
              QStringLiteral("anna|700"));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Usage.Count")), QStringLiteral("2"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName || '|' || CtrlVal FROM Control WHERE CtrlName = 'Display.Page'")),
              QStringLiteral("Anna|0"));

    // A stored page hidden by the rights is not activated; a visible one is.
    dm.CurrentUserName = QStringLiteral("Anna");
    // The scope decides under which user the value is stored, so the current user name has to be
    // set before these calls.
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), piCostPos, csCurrentUser);
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Intervall"), 2, csCurrentUser);
    {
        TFormMain form;
        form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView), 1, true);
        // The stored cost page is hidden by the rights, so the window falls back to the calendar.
        // The stored interval 2 is still used and gives the month view.
        EXPECT_EQ(form.ActivePage(), piCalendar);
        EXPECT_EQ(form.Mode(), _Month);
        EXPECT_TRUE(form.TB_Month->isChecked());
        EXPECT_EQ(form.geometry().size(), QSize(700, 500));
        EXPECT_EQ(form.UsageCounter, 2);
    }
    dm.WriteControlBool(QStringLiteral("Window"), QStringLiteral("StateMax"), true, csCurrentWindowsUser);
    {
        TFormMain form;
        form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView) | Bit(rbCostView), 1, true);
        // The same stored page is taken now that the right to see it is there.
        EXPECT_EQ(form.ActivePage(), piCostPos);
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));
    }
    // A rectangle stored for a screen that is gone: the window keeps its designed place.
    dm.WriteControlBool(QStringLiteral("Window"), QStringLiteral("StateMax"), false, csCurrentWindowsUser);
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("left"), 20000, csCurrentWindowsUser);
    {
        TFormMain form;
        // Has to be read before SetUser, which is the call that applies the stored rectangle.
        const QRect designed = form.geometry();
        form.SetUser(QStringLiteral("Anna"), 0, 1, true);
        EXPECT_EQ(form.geometry(), designed);
        EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMaximized));
    }
}

TEST(MainForm, PicturesOfTheMenus)
{
    const QString folder = TestSupport::ScreenshotFolder();
    TFormMain form;
    form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView) | Bit(rbSettings) | Bit(rbNoPrint), 1, true);
    form.show();
    for (QAction *menu : form.menuBar()->actions()) {
        QMenu *popup = menu->menu();
        ASSERT_NE(popup, nullptr);
        // popup() returns at once while exec() would wait for a choice, so the open menu can be
        // pictured and closed again.
        popup->popup(form.mapToGlobal(QPoint(0, 0)));
        const QImage picture = popup->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        // The ampersand that marks the shortcut letter is removed from the title before it becomes
        // part of a file name.
        picture.save(QDir(folder).filePath(QStringLiteral("Menu%1.png").arg(menu->text().remove(QLatin1Char('&')))));
        popup->hide();
    }
    // Printing is refused by bit 18; the settings window is opened by bit 7.
    EXPECT_FALSE(form.MenuPrint->isEnabled());
    EXPECT_FALSE(form.MenuPrinterSetup->isEnabled());
    EXPECT_TRUE(form.MenuSettings->isEnabled());
}

TEST(MainForm, PicturesOfTheViews)
{
    const QString folder = TestSupport::ScreenshotFolder();
    struct Shot {
        const char *name;
        quint32 key;
        TViewMode mode;
        QSize size;
    };
    const Shot shots[] = {
        {"MainDay", PresetAdministrator, _Day, QSize(1024, 700)},
        {"MainWeek", PresetStandard, _Week, QSize(800, 500)},
        {"MainMonth", 0, _Month, QSize(600, 390)},
        {"MainYear", PresetSimple, _Year, QSize(1280, 800)},
    };
    for (const Shot &s : shots) {
        // A new window for each picture, so page, view and size of one shot cannot carry over to
        // the next.
        TFormMain form;
        form.SetUser(QStringLiteral("anna@example.com"), s.key, 1, true);
        form.GotoDay(QDate(2021, 1, 1));
        form.SetMode(s.mode);
        form.resize(s.size);
        form.show();
        const QImage picture = form.grab().toImage();
        // Compared with the size the window really has, because a layout may not allow it to
        // become as small as asked.
        EXPECT_EQ(picture.size(), form.size());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(s.name) + QStringLiteral(".png"))));
    }
}

TEST_F(MainFormData, CostTreeIsReloadedSortedByName)
{
    // Inserted out of order, so a tree in the order of insertion would fail the comparison below.
    for (const char *name : {"Zeta", "Alpha", "Mitte"})
        ASSERT_GT(dm.InsertNewCost(QString::fromLatin1(name), false), 0);
    CountingMainForm form;
    form.ReloadCostTree();
    QStandardItemModel *tree = form.CostTree();
    ASSERT_EQ(tree->rowCount(), 1);
    QStandardItem *root = tree->item(0);
    QStringList names;
    for (int r = 0; r < root->rowCount(); ++r)
        names << root->child(r)->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Mitte"), QStringLiteral("Zeta")}));
    // The reload also refreshes the cost page once, counted by the override.
    EXPECT_EQ(form.costs, 1);

    // A renamed unit is updated in place.
    const qint64 id = root->child(0)->data(GroupTreeIdRole).toLongLong();
    // The units lie directly below the root, whose group id is 0, so 0 is the matching parent and
    // no reload is asked for. Number 2 gives picture 6.
    EXPECT_FALSE(form.ReloadTreeView(id, 0, 2, QStringLiteral("Anfang")));
    EXPECT_EQ(root->child(0)->text(), QStringLiteral("Anfang"));
    EXPECT_EQ(root->child(0)->data(GroupTreeImageRole).toInt(), 6);

    // Closing the window frees the tree's nodes.
    form.close();
    // The model belongs to the window object, which still exists after close(), so it may be asked
    // here. The pointers to the root and its children are no longer valid.
    EXPECT_EQ(tree->rowCount(), 0);
}

TEST_F(MainFormData, InconsistentCostTreeIsAuditedAndTheNodeStillUpdated)
{
    TFormMain form;
    auto *root = new QStandardItem(QStringLiteral("Kostenstellen"));
    root->setData(0, GroupTreeIdRole);
    root->setData(true, GroupTreeIsGroupRole);
    // A cost unit hanging below another cost unit.
    auto *outer = new QStandardItem(QStringLiteral("Aussen"));
    outer->setData(3, GroupTreeIdRole);
    outer->setData(false, GroupTreeIsGroupRole);
    auto *inner = new QStandardItem(QStringLiteral("Innen"));
    inner->setData(4, GroupTreeIdRole);
    inner->setData(false, GroupTreeIsGroupRole);
    outer->appendRow(inner);
    root->appendRow(outer);
    form.CostTree()->appendRow(root);
    // Emptied first, so the query at the end sees nothing but the entry written by the call below.
    Sql(file, QStringLiteral("DELETE FROM AuditTrail"));

    // Group 9 does not match the real parent 3, which would normally ask for a reload. As that
    // parent is not a group, the oddity is written to the audit trail and the node is updated all
    // the same, with picture 4 for number 1.
    EXPECT_FALSE(form.ReloadTreeView(4, 9, 1, QStringLiteral("Neu")));
    EXPECT_EQ(inner->text(), QStringLiteral("Neu"));
    EXPECT_EQ(inner->data(GroupTreeImageRole).toInt(), 4);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger || '|' || Importancy || '|' || Message FROM AuditTrail")),
              QStringLiteral("1|0|Ungültige Baumstruktur: Elternteil des Kostenstellenknotens ist keine Gruppe"));
}

// The journal follows the window: its period moves with the navigation and the rights decide
// whether it shows all persons.
TEST_F(MainFormData, JournalFollowsThePeriodAndTheRights)
{
    TFormMain form;
    dm.SetMainForm(&form);
    form.SetUser(QStringLiteral("Anna"), Bit(rbCalendarView), 1, true);
    EXPECT_FALSE(dm.JournalAllPersons());
    form.GotoDay(QDate(2021, 1, 4));
    form.TB_Week->trigger();
    // The data module receives the window's limits, again with the end being the day after the
    // period. One step later the range starts where it ended before.
    EXPECT_EQ(DayNumberToDate(dm.RangeStartDate), QDate(2021, 1, 4));
    EXPECT_EQ(DayNumberToDate(dm.RangeEndDate), QDate(2021, 1, 11));
    form.TB_Later->trigger();
    EXPECT_EQ(DayNumberToDate(dm.RangeStartDate), QDate(2021, 1, 11));

    form.SetUser(QStringLiteral("Chef"), Bit(rbCalendarView) | Bit(rbJournalAll), 1, false);
    // A change of rights without a new sign-in reaches the journal at once.
    EXPECT_TRUE(dm.JournalAllPersons());
    dm.SetMainForm(nullptr);
}

TEST(MainForm, ProblemReportFromTheHelpMenu)
{
    TFormMain form;
    form.SetUser(QStringLiteral("Anna"), 0, 3, true);
    ASSERT_TRUE(form.MenuProblem->isEnabled());
    // Becomes null by itself when the report window is destroyed, which is how the last check sees
    // that it was released.
    QPointer<TfrmBugReport> opened;
    bool modal = false;
    form.ProblemReportOpened = [&](TfrmBugReport &Report) {
        opened = &Report;
        EXPECT_EQ(Report.parentWidget(), &form);
        // Closed from inside its own modal loop, as the user's "Abbrechen" does.
        QTimer::singleShot(0, &Report, [&modal, &Report] {
            modal = Report.isModal() && Report.isVisible();
            Report.btnCancel->click();
        });
    };
    form.MenuProblem->trigger();
    // Also proves that the timer ran: the flag is set nowhere but inside the report's own loop.
    EXPECT_TRUE(modal);
    // Released when it closed.
    EXPECT_TRUE(opened.isNull());
}

TEST_F(MainFormData, TheProblemReportCountsTheReceivedChanges)
{
    // This setting belongs to the whole process and not to the window, so it is put back at the
    // end of the test.
    TFirebaseServices::SetApiKey(QStringLiteral("test-key"));
    dm.AccountID = QStringLiteral("acc-5");
    auto owned = std::make_unique<TCloudSynchThread>(dm.AccountID, QStringLiteral("DB-other"), QStringLiteral("sys-me"),
                                                     nullptr, nullptr, false);
    // The plain pointer is taken before ownership moves to the data module, because the local
    // owner is empty after that.
    TCloudSynchThread *thread = owned.get();
    dm.CloudSynchThread = std::move(owned);
    // The handlers accept whatever arguments they are given and answer true, so no database change
    // is needed for a document to count as applied.
    thread->OnInsertInJournal = [](auto &&...) { return true; };
    thread->OnDeleteExpense = [](auto &&...) { return true; };
    thread->OnExchangePersIds = [](auto &&...) { return true; };
    thread->OnDeleteCost = [](auto &&...) { return true; };
    thread->OnDeleteCostGroup = [](auto &&...) { return true; };
    thread->OnExchangeCatIds = [](auto &&...) { return true; };
    thread->OnInsertUpdateDeleteSTime = [](auto &&...) { return true; };
    // One more of each kind than the kind before; a change no handler takes counts only as
    // received (Upd), not as applied.
    const TSynchOp ops[] = {soInsertJournal, soDeleteExpense,    soExchangePersIds,        soDeleteCost,
                            soDeleteCostGroup, soExchangeCatIds, soInsertUpdateDeleteSTime, soUpdateControl};
    QDateTime updated(QDate(2024, 12, 16), QTime(9, 0), Qt::UTC);
    for (int kind = 0; kind < 8; ++kind)
        for (int n = 0; n <= kind; ++n) {
            // Each document is one second newer than the one before, so no two carry the same time
            // of change.
            updated = updated.addSecs(1);
            thread->OnSyncDocChanged(SyncTest::ForeignDocument(ops[kind], dm.AccountID, updated));
        }
    TFormMain form;
    form.SetUser(QStringLiteral("Anna"), 0, 1, true);
    TReportCloudInfo info;
    form.ProblemReportOpened = [&](TfrmBugReport &Report) {
        // Guards against an empty function, whose call would throw.
        ASSERT_TRUE(Report.CloudInfo);
        info = Report.CloudInfo();
        QTimer::singleShot(0, &Report, [&Report] { Report.btnCancel->click(); });
    };
    form.MenuProblem->trigger();
    EXPECT_TRUE(info.ThreadExists);
    EXPECT_TRUE(info.HasReceiveCounters);
    const std::vector<qint64> received{info.RcvJournal, info.RcvExpense, info.RcvPerson, info.RcvCost,
                                       info.RcvCostGroup, info.RcvCat,   info.RcvPTime};
    // All seven numbers differ, so two counters mixed up with each other would show. The eight
    // documents of the last kind appear in none of them.
    EXPECT_EQ(received, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7}));
    // Counts every received document: 1 + 2 + ... + 7 = 28 with a handler, plus the 8 without one,
    // makes 36.
    EXPECT_EQ(info.UpdImmediate, 36);
    EXPECT_EQ(info.UpdDelayed, 0);
    // The synchronisation object is removed before the service settings it was made under are
    // reset.
    dm.CloudSynchThread.reset();
    TFirebaseServices::ResetToDefaults();
}
