/*
 * Runs the program's start-up object through whole sessions and checks what reaches the screen and
 * the database. The in-process tests prepare a temporary folder, call Start() or Run(), act
 * through the windows with simulated keys and mouse events, and then read the results straight
 * from the database file with SQL. Windows and data module are shared through global pointers such
 * as DataMain and FormMain, so tests also check that these are set at the start and null after
 * Shutdown(). Modal dialogs block their caller, so a zero timer has to be queued before the
 * command that opens one. One test launches the real executable twice, and the last two build the
 * data module by hand to check how escaped exceptions are reported.
 */
#include "app/Application.h"
#include "views/CalendarFrame.h"
#include "views/EditForm.h"
#include "dialogs/PopupCostForm.h"
#include "tests/data/CoreFixtures.h"
#include "dialogs/EditExpForm.h"
#include "dialogs/EditPersForm.h"
#include "dialogs/LoginForm.h"
#include "views/SearchForm.h"
#include "dialogs/NewUserForm.h"
#include "platform/LockFileState.h"
#include "data/MainData.h"
#include "base/RunProgram.h"
#include "views/MainForm.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/TipForm.h"
#include "platform/SingleInstance.h"
#include "app/Startup.h"
#include "reports/PrintForm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace CoreFixtures;

namespace {

// Takes the place of the message boxes: the hook keeps the text and drops the message type, so a
// test can check that a run stayed silent or count what it reported.
struct Recorder {
    QStringList texts;
    TMessageHook hook()
    {
        return [this](TMessageType, const QString &text) { texts << text; };
    }
};

// An object whose event handling fails the way a bug in a window would.
class Throwing : public QObject {
public:
    // Throws for whatever event it gets and never returns a value. The exception type and its text
    // both turn up in the expected report, which is why they are fixed here.
    bool event(QEvent *) override { throw std::runtime_error("Division durch null in der Auswertung"); }
};

// Runs the event loop in slices of at most 50 ms until the condition holds. The condition is
// tested before the deadline, so one that is already true returns at once without processing
// events, and one that comes true in the last slice still counts as success.
bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Waits for the login window's splash to end, adds the user ANNA (all rights, person 1) and
// logs in as she would type it.
void logInAsAnna(THoralogStartup &program)
{
    // A failed ASSERT leaves only this helper, not the calling test. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE, so that they do not go on without a logged-in user.
    ASSERT_TRUE(waitFor([&] { return !program.LoginForm()->InSplash(); }));
    // The user must exist before the name is typed. The mask given here is the value the main
    // window later reports as its KeyLevel(), and the 1 after it becomes its PersonID().
    ASSERT_TRUE(DataMain->AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), 0x3C3FFFF, 1, false));
    // Typed in lower case on purpose: the user was added as ANNA, and the login has to find her
    // all the same.
    QTest::keyClicks(program.LoginForm()->EditUser, QStringLiteral("anna"));
    QTest::keyClicks(program.LoginForm()->EditPassWord, QStringLiteral("blau"));
    // Return in the password field submits the login. The key is handled before keyClick returns,
    // so callers can check the main window's visibility straight afterwards.
    QTest::keyClick(program.LoginForm()->EditPassWord, Qt::Key_Return);
}

// A new database with the person Anna Muster (id 1) and the cost unit "Beratung" (id 1, red).
QString databaseWithAnnaAndOneCostUnit(const QString &folder)
{
    const QString file = MakeDatabase(folder);
    // Written straight into the file, before a program opens it, so the windows find both rows
    // when they first load their lists.
    Sql(file, QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                             "(1, 'Anna', 'Muster', '', 2, 'P1');"
                             "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                             "(1, 'Beratung', 255, 0, 0, 'C1')"));
    return file;
}

} // namespace

TEST(Startup, OpensTheDatabaseShowsTheMainWindowAndEndsInOrder)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Brandvik Ostwerk/Horalog");
    const QString file = MakeDatabase(folder);
    WriteIni(folder);
    const QString instances = TestSupport::NewTempDir();
    Recorder messages;
    THoralogStartup program({instances, messages.hook()});
    // Start() comes back once the windows exist instead of staying in an event loop. From here on
    // the test itself has to keep events moving, as waitFor does.
    ASSERT_EQ(program.Start(), THoralogStartup::srRunning);

    ASSERT_NE(program.MainForm(), nullptr);
    EXPECT_EQ(FormMain, program.MainForm());
    EXPECT_EQ(DataMain, program.DataModule());
    EXPECT_EQ(FormLogin, program.LoginForm());
    EXPECT_EQ(FormSettings, program.SettingsForm());
    // Two globals lead to the same settings window; both must be set here and both must be null
    // after the shutdown.
    EXPECT_EQ(ProgramSettings, program.SettingsForm());
    // The print dialog exists from the start; its reports are made when it first opens.
    ASSERT_NE(program.PrintForm(), nullptr);
    EXPECT_EQ(FormPrint, program.PrintForm());
    EXPECT_EQ(program.MainForm()->windowTitle(), QStringLiteral("Horalog"));
    EXPECT_TRUE(DataMain->IsConnected());

    // The main window waits for the login; the login window ends its splash on its own.
    EXPECT_FALSE(program.MainForm()->isVisible());
    ASSERT_TRUE(program.LoginForm()->isVisible());
    ASSERT_NO_FATAL_FAILURE(logInAsAnna(program));
    EXPECT_TRUE(program.MainForm()->isVisible());
    EXPECT_FALSE(program.LoginForm()->isVisible());
    EXPECT_EQ(DataMain->CurrentUserName, QStringLiteral("ANNA"));
    // The main window keeps the user's rights and opens on the calendar page.
    EXPECT_EQ(program.MainForm()->KeyLevel(), 0x3C3FFFFu);
    EXPECT_EQ(program.MainForm()->PersonID(), 1);
    EXPECT_EQ(program.MainForm()->ActivePage(), 4);
    // Closing it stores its settings while the data module still runs.
    program.MainForm()->close();
    EXPECT_EQ(ControlValue(file, QStringLiteral("Usage.Count")), QStringLiteral("2"));
    // Sql returns columns joined by a bar and rows by a line break. The page number is the 4 that
    // ActivePage() gave above, stored under the logged-in user's name.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName || '|' || CtrlVal FROM Control WHERE CtrlName = 'Display.Page'")),
              QStringLiteral("ANNA|4"));
    // The name is copied now because it is needed again after Shutdown(), to check that the lock
    // was released.
    const QString lock = program.Instance()->LockFileName();
    EXPECT_TRUE(HLLockFile::IsHeld(lock));

    // When the data module is gone, its last rows must be in the file while the lock is still
    // held: a new instance may only open the database after that.
    bool lockHeldAfterDataModule = false;
    QString rowsAtThatMoment;
    // QObject emits destroyed from its own destructor, after the destructor of the derived class
    // has finished. What the slot reads from the file is therefore everything the data module
    // wrote on its way out. The flag starts as false, so a signal that never comes fails the test
    // too.
    QObject::connect(program.DataModule(), &QObject::destroyed, [&] {
        lockHeldAfterDataModule = HLLockFile::IsHeld(lock);
        rowsAtThatMoment = Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE 'Horalog beendet%'"));
    });
    program.Shutdown();

    EXPECT_TRUE(lockHeldAfterDataModule);
    EXPECT_EQ(rowsAtThatMoment, QStringLiteral("Horalog beendet durch WinUser ") + GetWindowsUserName());
    // The settings window, freed before the data module, remembered who logged in.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName = 'LastLogin.User'")),
              GetWindowsUserName() + QStringLiteral("|ANNA"));
    EXPECT_FALSE(HLLockFile::IsHeld(lock));
    // Shutdown() must reset the globals as well as free the objects, otherwise later code would
    // follow pointers to freed windows.
    EXPECT_EQ(DataMain, nullptr);
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(FormLogin, nullptr);
    EXPECT_EQ(FormSettings, nullptr);
    EXPECT_EQ(ProgramSettings, nullptr);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(Startup, TheDailyTipComesAfterTheLoginWhileWanted)
{
    struct Case {
        const char *tipAuto; // stored row "Tip.TipAuto"; null: none yet
        bool shown;
    };
    // Without a stored row the tip counts as wanted; only the second case, with a stored "0",
    // suppresses it.
    const Case cases[] = {{nullptr, true}, {"0", false}};
    for (const Case &t : cases) {
        // Each case gets its own database and its own instance folder, so neither a stored setting
        // nor a lock carries over from the case before.
        const QString folder = TestSupport::NewTempDir();
        const QString file = MakeDatabase(folder);
        if (t.tipAuto)
            Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Tip.TipAuto', '%1')")
                          .arg(QLatin1String(t.tipAuto)));
        WriteIni(folder);
        Recorder messages;
        THoralogStartup program({TestSupport::NewTempDir(), messages.hook()});
        ASSERT_EQ(program.Start(), THoralogStartup::srRunning);
        // Made with the other start-up windows, before the login asks for the user.
        ASSERT_NE(program.TipForm(), nullptr);
        EXPECT_EQ(FormTip, program.TipForm());
        EXPECT_FALSE(program.TipForm()->isVisible());
        ASSERT_NO_FATAL_FAILURE(logInAsAnna(program));
        ASSERT_TRUE(program.MainForm()->isVisible());
        // The tip's visibility is read right after the login, without waiting, so the login must
        // show it synchronously. The streamed text names the case in a failure.
        EXPECT_EQ(program.TipForm()->isVisible(), t.shown) << (t.tipAuto ? t.tipAuto : "none");
        if (t.shown) {
            EXPECT_EQ(program.TipForm()->LabelTipNo->text(), QStringLiteral("Tip Nummer 1"));
        }
        // This run has to end before the next case starts another one, because both use the same
        // globals.
        program.Shutdown();
        EXPECT_EQ(FormTip, nullptr);
    }
}

TEST(Startup, NewEntryCommandOpensTheJournalDialogWhichKeepsItsStateUntilTheEnd)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Brandvik Ostwerk/Horalog");
    const QString file = databaseWithAnnaAndOneCostUnit(folder);
    WriteIni(folder);
    Recorder messages;
    THoralogStartup program({TestSupport::NewTempDir(), messages.hook()});
    ASSERT_EQ(program.Start(), THoralogStartup::srRunning);
    ASSERT_NE(FormEdit, nullptr);
    EXPECT_EQ(FormEdit, program.EditForm());
    ASSERT_NE(FormPopupCost, nullptr);
    EXPECT_EQ(FormPopupCost, program.PopupCostForm());
    // The dialog's cost list is loaded and follows the data module's changes.
    EXPECT_EQ(FormEdit->ComboBoxCostPos->count(), 1);
    // Goes through the data module rather than raw SQL, because only a change made there can
    // notify the dialog. The new unit gets id 2 and stands at index 1 of the list, which the entry
    // below relies on.
    ASSERT_TRUE(DataMain->InsertOrUpdateCost(QString(), QStringLiteral("Support"), 0, 0, 2, 0, QString(),
                                             QStringLiteral("ANNA"), true, false, uaCloudSynch));
    EXPECT_EQ(FormEdit->ComboBoxCostPos->count(), 2);

    ASSERT_NO_FATAL_FAILURE(logInAsAnna(program));
    ASSERT_TRUE(program.MainForm()->isVisible());
    ASSERT_TRUE(program.MainForm()->TB_New->isEnabled());

    // "Neuer Eintrag" opens the dialog modally; the test acts inside its loop.
    bool opened = false;
    // Must be queued before trigger(): that call returns only when the dialog has closed, so
    // anything placed after it would come too late. The timer fires inside the dialog's own event
    // loop.
    QTimer::singleShot(0, [&] {
        opened = FormEdit->isVisible();
        FormEdit->MaskEditStart->setText(QStringLiteral("07:00"));
        FormEdit->MaskEditEnd->setText(QStringLiteral("08:30"));
        // Index 1 is "Support", whose cost id is 2. The journal row checked below must hold the
        // id, not the index.
        FormEdit->ComboBoxCostPos->setCurrentIndex(1);
        QTest::keyClicks(FormEdit->MemoText, QStringLiteral("Start"));
        QTest::mouseClick(FormEdit->ButtonOk, Qt::LeftButton);
    });
    // Blocks until the timer above has clicked OK, so the row is already in the file when the next
    // lines read it.
    program.MainForm()->TB_New->trigger();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(FormEdit->isVisible());
    const QString today = QString::number(DateToDayNumber(QDate::currentDate()));
    // Times are stored as hours times 10000, not as digits of the clock: 07:00 gives 70000, and
    // 08:30 is 8.5 hours and gives 85000.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, CostId, Text FROM Journal")),
              QStringLiteral("1|%1|70000|85000|2|Start").arg(today));
    // The wildcard stands for the date, which changes with the day the test runs; the rest of the
    // message is fixed.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Journal Eintrag für Anna "
                                       "Muster in Support am % von 07:00 bis 08:30 durch ANNA'")),
              QStringLiteral("1"));

    // "Eintrag mutieren" on the journal page opens the journal's current row.
    ASSERT_TRUE(program.MainForm()->ShowPage(piJournal));
    // Loads today's rows into the journal, so that the entry just made is the current row the edit
    // command opens.
    DataMain->RefreshJournal(DateToDayNumber(QDate::currentDate()), 0.25, 1, 2);
    QString shownText;
    QTimer::singleShot(0, [&] {
        shownText = FormEdit->MemoText->toPlainText();
        // Closes the dialog without saving, which ends its modal loop and lets trigger() return.
        FormEdit->reject();
    });
    program.MainForm()->TB_Edit->trigger();
    EXPECT_EQ(shownText, QStringLiteral("Start"));

    // At the end the dialog writes the user's last positions and texts before the database closes.
    program.Shutdown();
    EXPECT_EQ(FormEdit, nullptr);
    EXPECT_EQ(FormPopupCost, nullptr);
    // Sorting by name puts 'Edit.Cost' before 'Edit.Hist1', so the two lines have a fixed order.
    // The stored 1 matches the position of "Support" in the list; its id would be 2.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName IN ('Edit.Cost', "
                                       "'Edit.Hist1') ORDER BY CtrlName")),
              QStringLiteral("ANNA|1\nANNA|Start"));
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(Startup, EntryCommandsOpenTheWindowsThatExistAndStayDisabledOnThePagesWithoutOne)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Horalog");
    const QString file = databaseWithAnnaAndOneCostUnit(folder);
    // Categories in use, so that every page of the rights is there.
    Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Options.UseWorkCat', '-1')"));
    WriteIni(folder);
    Recorder messages;
    THoralogStartup program({TestSupport::NewTempDir(), messages.hook()});
    ASSERT_EQ(program.Start(), THoralogStartup::srRunning);
    ASSERT_NO_FATAL_FAILURE(logInAsAnna(program));
    TFormMain *main = program.MainForm();
    ASSERT_TRUE(main->isVisible());

    // Anna has every right: what is enabled depends only on which windows exist (and, on the
    // cost page, on a node selected in its tree: none is yet).
    struct Case {
        TMainPage page;
        bool newEntry, editEntry;
    };
    // The two flags are the expected states of the new and the edit command. The calendar offers
    // only the new command, and the cost and analysis pages offer neither.
    const Case cases[] = {
        {piJournal, true, true}, {piCostPos, false, false}, {piPers, true, true}, {piCategory, true, true},
        {piCalendar, true, false}, {piAnalyse, false, false}, {piUser, true, true}, {piSpesen, true, true},
    };
    for (const Case &c : cases) {
        // Adds the page to each failure message; without it a failed check in the loop would not
        // tell which page it was.
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(main->ShowPage(c.page));
        // Read directly after ShowPage(), so changing the page has to update both commands before
        // it returns.
        EXPECT_EQ(main->TB_New->isEnabled(), c.newEntry);
        EXPECT_EQ(main->TB_Edit->isEnabled(), c.editEntry);
    }

    // "Neuer Eintrag" on the users page opens the users dialog for a new user.
    ASSERT_TRUE(main->ShowPage(piUser));
    QString caption;
    bool newUserMode = false;
    QTimer::singleShot(0, [&] {
        // The command creates this dialog itself and no global points to it, so it is found as the
        // active modal window. If another window is active the caption stays empty and the check
        // below fails.
        auto *dialog = qobject_cast<TFormNewUser *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        newUserMode = !dialog->Modify() && dialog->GroupPreset->isVisible();
        QTest::keyClicks(dialog->EditName, QStringLiteral("carl"));
        QTest::keyClicks(dialog->EditPassword, QStringLiteral("gruen"));
        // Anna is the only person the test put in, so row 0 links the new user to person 1. The
        // name typed as "carl" is expected in capitals, hence "CARL|1".
        dialog->ListPersons->setCurrentRow(0);
        dialog->ButtonOkClick();
    });
    main->TB_New->trigger();
    EXPECT_EQ(caption, QStringLiteral("Benutzer"));
    EXPECT_TRUE(newUserMode);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName, PersID FROM Users WHERE UserName = 'CARL'")),
              QStringLiteral("CARL|1"));
    // The dialog was released when it closed.
    EXPECT_TRUE(main->findChildren<TFormNewUser *>().isEmpty());

    // On a page without a window of its own, "Neuer Eintrag" opens the journal entry dialog.
    ASSERT_TRUE(main->ShowPage(piCalendar));
    bool journalDialog = false;
    QTimer::singleShot(0, [&] {
        // Compared by pointer: the calendar page must open the one journal dialog made at
        // start-up, not a new one.
        journalDialog = QApplication::activeModalWidget() == FormEdit;
        FormEdit->reject();
    });
    main->TB_New->trigger();
    EXPECT_TRUE(journalDialog);

    // The person page's commands open the person dialog made at start-up: for a new person, and
    // for the person table's current row.
    ASSERT_TRUE(main->ShowPage(piPers));
    QStringList persDialog;
    // Queues a single look at the next modal dialog, notes its mode and first name, and cancels
    // it. The timer fires once, so this has to be called again before each command.
    auto closePers = [&] {
        QTimer::singleShot(0, [&] {
            if (QApplication::activeModalWidget() == FormEditPers)
                persDialog << (FormEditPers->fModify ? QStringLiteral("mutate ") : QStringLiteral("new ")) +
                                  FormEditPers->EditFirstName->text();
            FormEditPers->ButtonCancelClick();
        });
    };
    closePers();
    main->TB_New->trigger();
    closePers();
    main->TB_Edit->trigger();
    // The blank after "new" is followed by nothing because the first name field must be empty for
    // a new person. Editing shows the current row's name.
    EXPECT_EQ(persDialog, (QStringList{QStringLiteral("new "), QStringLiteral("mutate Anna")}));

    // The expense page's "Neuer Eintrag" makes an expense dialog for this use and releases it.
    ASSERT_TRUE(main->ShowPage(piSpesen));
    QString expenseCaption;
    QTimer::singleShot(0, [&] {
        // This dialog exists only while the command runs, so everything to be checked is copied
        // out before reject() closes it.
        if (auto *dialog = qobject_cast<TFormEditExp *>(QApplication::activeModalWidget())) {
            expenseCaption = dialog->windowTitle();
            dialog->reject();
        }
    });
    main->TB_New->trigger();
    EXPECT_EQ(expenseCaption, QStringLiteral("Spesen"));
    EXPECT_TRUE(main->findChildren<TFormEditExp *>().isEmpty());

    // An expense found by the search opens in the expense dialog for editing.
    ASSERT_TRUE(main->EditExpense);
    TSearchHit hit;
    hit.PersId = 1;
    // A day number counted from 1899-12-30: 45642 is 2024-12-16, the date expected in the dialog.
    hit.Date = 45642;
    hit.CostId = 1;
    hit.BelegNo = -1;
    hit.Typ = 1;
    // Amounts are in hundredths, so 1500 must appear as 15.00. It also equals Param1 times Param2,
    // 3 times 500.
    hit.Amount = 1500;
    hit.Param1 = 3;
    hit.Param2 = 500;
    hit.Text = QStringLiteral("Kopien");
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<TFormEditExp *>(QApplication::activeModalWidget())) {
            // Passing the four texts in one arg() call fills all places at once, so a percent sign
            // within one of them could not be taken for a place. The amount is trimmed because
            // only its digits matter here.
            shown = QStringLiteral("%1 %2 %3 %4").arg(dialog->MemoText->toPlainText(), dialog->ComboBoxExpType->currentText(),
                                                      dialog->CurrencyEdit->text().trimmed(),
                                                      dialog->DateEdit->date().toString(Qt::ISODate));
            dialog->reject();
        }
    });
    main->EditExpense(hit);
    EXPECT_EQ(shown, QStringLiteral("Kopien Mengen 15.00 2024-12-16"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
}

TEST(Startup, ARangeDrawnInTheCalendarBecomesAnEntryThroughTheDialog)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Horalog");
    const QString file = databaseWithAnnaAndOneCostUnit(folder);
    WriteIni(folder);
    THoralogStartup program({TestSupport::NewTempDir(), Recorder().hook()});
    ASSERT_EQ(program.Start(), THoralogStartup::srRunning);
    ASSERT_NO_FATAL_FAILURE(logInAsAnna(program));
    TFormMain *main = program.MainForm();
    ASSERT_TRUE(main->isVisible());

    // A day of the past, so the day is not tinted as future and nothing depends on the clock.
    const QDate day(2024, 3, 12);
    main->GotoDay(day);
    main->SetMode(_Day);
    ASSERT_TRUE(main->ShowPage(piCalendar));
    // The positions used below come from the calendar's geometry, so the window must really be on
    // screen and laid out before it is drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    TFrameCalendar *calendar = main->FrameCalendar();
    ASSERT_TRUE(calendar->isVisible());
    // Draws now instead of waiting for a paint event, so that the geometry and the list of shown
    // entries belong to the chosen day. That day has no entries yet.
    calendar->DrawCalendar(true);
    ASSERT_TRUE(calendar->Browser().empty());

    // From 10:00 down to 11:30 in the day's column (the morning is 08:00 in a new database).
    const TCalendarGeometry &g = calendar->Geometry();
    const int x = g.LeftX + static_cast<int>(g.w / 2);
    // With the column starting at 08:00, the factor 2 leads to 10:00 and 3.5 to 11:30. The extra
    // pixel puts each point just past the boundary, so rounding cannot move it into the slot
    // before.
    const QPoint from(x, g.TopY + static_cast<int>(2 * g.h) + 1);
    const QPoint to(x, g.TopY + static_cast<int>(3.5 * g.h) + 1);
    // Builds the events by hand to control both button fields. Qt expects no causing button on a
    // move, and the held buttons must no longer include the left one on release. sendEvent
    // delivers at once, without the event queue.
    auto mouse = [calendar](QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), QPointF(calendar->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(calendar, &e);
    };
    QString shownStart, shownEnd, shownDate;
    // Queued before the mouse events: sendEvent runs no event loop, so the timer first gets its
    // turn inside the dialog that the drawn range opens.
    QTimer::singleShot(0, [&] {
        shownStart = FormEdit->MaskEditStart->text();
        shownEnd = FormEdit->MaskEditEnd->text();
        shownDate = FormEdit->DateEdit->date().toString(Qt::ISODate);
        FormEdit->ComboBoxCostPos->setCurrentIndex(0);
        QTest::keyClicks(FormEdit->MemoText, QStringLiteral("Kundentermin"));
        QTest::mouseClick(FormEdit->ButtonOk, Qt::LeftButton);
    });
    mouse(QEvent::MouseMove, from, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    // When this returns, the dialog has been opened, filled in and closed by the timer, so the
    // checks can follow without waiting.
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);

    EXPECT_EQ(shownStart, QStringLiteral("10:00"));
    EXPECT_EQ(shownEnd, QStringLiteral("11:30"));
    EXPECT_EQ(shownDate, QStringLiteral("2024-03-12"));
    // Again hours times 10000: 10:00 is 100000, and 11:30 is 11.5 hours, so 115000.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, CostId, Text FROM Journal")),
              QStringLiteral("1|%1|100000|115000|1|Kundentermin").arg(DateToDayNumber(day)));
    // The day is fixed in this test, so the whole message can be compared, including its short
    // date form 12.03.24.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message = 'Journal Eintrag für Anna "
                                       "Muster in Beratung am 12.03.24 von 10:00 bis 11:30 durch ANNA'")),
              QStringLiteral("1"));
    // The calendar shows it at once.
    ASSERT_EQ(calendar->Browser().size(), 1u);
    EXPECT_EQ(calendar->Browser()[0].Text, QStringLiteral("Kundentermin"));
    EXPECT_EQ(calendar->Browser()[0].ADate, day);
    program.Shutdown();
}

TEST(Startup, SettingsFollowTheDatabaseAndTheOtherInstallations)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = MakeDatabase(folder);
    Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Calendar.Morning', '70000')"));
    WriteIni(folder);
    THoralogStartup program({TestSupport::NewTempDir(), Recorder().hook()});
    ASSERT_EQ(program.Start(), THoralogStartup::srRunning);
    // Read when the settings window was created.
    EXPECT_DOUBLE_EQ(ProgramSettings->MorningTime, 7 / 24.0);
    EXPECT_EQ(FormSettings->EditMorning->text(), QStringLiteral("07:00"));
    // A setting received from another installation reloads the fields and the controls.
    EXPECT_TRUE(DataMain->UpdateControl(QStringLiteral("Calendar.Morning"), QString(), QStringLiteral("60000"),
                                        QStringLiteral("doc1"), uaGUI));
    EXPECT_DOUBLE_EQ(ProgramSettings->MorningTime, 6 / 24.0);
    EXPECT_EQ(FormSettings->EditMorning->text(), QStringLiteral("06:00"));
    // So does a reconnect, for example after a restore.
    Sql(file, QStringLiteral("UPDATE Control SET CtrlVal = '90000' WHERE CtrlName = 'Calendar.Morning'"));
    // The UPDATE above went to the file past the data module, so nothing was notified. The
    // reconnect has to read the settings again for 90000 to arrive as 9/24.
    ASSERT_TRUE(DataMain->ConnectDB(false));
    EXPECT_DOUBLE_EQ(ProgramSettings->MorningTime, 9 / 24.0);
    program.Shutdown();
}

TEST(Startup, CancellingTheLoginEndsTheProgramAndRemembersTheNameTyped)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = MakeDatabase(folder);
    WriteIni(folder);
    THoralogStartup program({TestSupport::NewTempDir(), Recorder().hook()});
    bool mainShown = false;
    bool cancelled = false;
    // Run() stays in the event loop until the program ends, so the test works from a timer inside
    // that loop. If the login never becomes ready, the deadline ends the loop after 30 seconds and
    // is checked afterwards.
    QDeadlineTimer deadline(30000);
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (deadline.hasExpired()) {
            QCoreApplication::quit();
            return;
        }
        // Looked at on each tick, also after the cancel, so that a main window appearing late is
        // still noticed.
        if (FormMain && FormMain->isVisible())
            mainShown = true;
        // FormLogin is null until the window is made and again after it is freed, and keys typed
        // during the splash would come too early.
        if (cancelled || !FormLogin || FormLogin->InSplash())
            return;
        // Set before the keys are sent, so that a tick arriving while they are handled cannot type
        // the name a second time.
        cancelled = true;
        QTest::keyClicks(FormLogin->EditUser, QStringLiteral("bruno"));
        QTest::keyClick(FormLogin->EditUser, Qt::Key_Escape);
    });
    driver.start();
    // Cancelling counts as a normal end, hence 0. Run() also covers the shutdown, because the row
    // checked below is written when the settings window is freed.
    EXPECT_EQ(program.Run(), 0);
    driver.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_FALSE(mainShown);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName = 'LastLogin.User'")),
              GetWindowsUserName() + QStringLiteral("|BRUNO"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Benutzer %'")), QStringLiteral("0"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'Display.Intervall'")), QStringLiteral("0"));
}

TEST(Startup, WithoutDatabaseTheMainWindowIsNeverShown)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/nichts");
    // The folder the ini file names does exist; only the database in it is missing.
    QDir().mkpath(folder);
    WriteIni(folder);
    Recorder messages;
    THoralogStartup program({TestSupport::NewTempDir(), messages.hook()});
    // Start() reports the end through its result and does not exit the process, so what was
    // created up to then can still be examined and has to be shut down.
    EXPECT_EQ(program.Start(), THoralogStartup::srTerminated);
    ASSERT_NE(program.MainForm(), nullptr);
    EXPECT_FALSE(program.MainForm()->isVisible());
    // Only the main window, the login window and the data module were created.
    ASSERT_NE(program.LoginForm(), nullptr);
    EXPECT_FALSE(program.LoginForm()->isVisible());
    EXPECT_EQ(program.SettingsForm(), nullptr);
    EXPECT_EQ(program.PrintForm(), nullptr);
    EXPECT_EQ(program.TipForm(), nullptr);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("wurde nicht gefunden")));
    const QString lock = program.Instance()->LockFileName();
    program.Shutdown();
    EXPECT_FALSE(HLLockFile::IsHeld(lock));
    // Looking for the database must not leave a new empty file behind, or the next start would
    // find one.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Horalog.sdb")));
}

TEST(Startup, ASecondStartRaisesTheFirstAndCreatesNothing)
{
    const QString folder = TestSupport::NewTempDir();
    MakeDatabase(folder);
    WriteIni(folder);
    // Both start-ups get the same instance folder, and that is how the second one finds the first.
    // The other in-process tests use a fresh folder per run and so cannot disturb each other.
    const QString instances = TestSupport::NewTempDir();
    THoralogStartup first({instances, Recorder().hook()});
    ASSERT_EQ(first.Start(), THoralogStartup::srRunning);
    // Attached before the second start, because the request may already arrive while
    // second.Start() is running.
    QSignalSpy raised(first.Instance(), &TSingleInstance::RaiseRequested);

    THoralogStartup second({instances, Recorder().hook()});
    EXPECT_EQ(second.Start(), THoralogStartup::srSecondInstance);
    EXPECT_EQ(second.MainForm(), nullptr);
    EXPECT_EQ(second.DataModule(), nullptr);
    // wait() only notices a signal that comes after the call, so one that has already been
    // recorded must be accepted first.
    EXPECT_TRUE(raised.count() > 0 || raised.wait(30000));
    second.Shutdown();
    EXPECT_EQ(DataMain, first.DataModule()); // the second start touched nothing of the first
}

TEST(Startup, TheProgramItselfRunsOnceAndASecondStartEndsWithZero)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/db");
    const QString file = MakeDatabase(folder);
    const QString config = TestSupport::NewTempDir();
    const QString runtime = TestSupport::NewTempDir() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // A runtime directory has to belong to its user alone, so access for group and others is
    // removed before the program sees it.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // The inner block ends the ini object before the program is launched and reads the file.
        TIniFile ini(config + QStringLiteral("/Horalog.ini"));
        ini.WriteString(QString(), QStringLiteral("DBSLPath"), folder);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables lead the child process to the test's own settings and lock folder, away from
    // those of the user running the tests. The offscreen platform lets it run without a display.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Horalog"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(30000));
    // The other process's objects cannot be reached from here, so the lock is checked by its path
    // in the runtime folder.
    const QString lock = runtime + QStringLiteral("/Horalog2EXE.lock");
    // Up and running once the start row is written.
    ASSERT_TRUE(waitFor([&] {
        return first.state() == QProcess::Running &&
               !Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE 'Horalog % gestartet%'")).isEmpty();
    }));
    EXPECT_TRUE(HLLockFile::IsHeld(lock));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    // Nobody logs in here, so a second program that really started would sit at its login window.
    // Ending by itself shows that it gave way to the first.
    ASSERT_TRUE(second.waitForFinished(30000));
    // Checked as well because the exit code means nothing after a crash.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Only the first instance wrote a start row.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Horalog % gestartet%'")),
              QStringLiteral("1"));
    // The first program is still waiting for a login, so it is ended by force and then waited for,
    // which keeps the QProcess from being destroyed while its child runs.
    first.kill();
    first.waitForFinished(30000);
}

// An exception class of the program's own, outside any namespace, so its name reads plainly.
struct ESaveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(UnhandledException, GoesToTheAuditTrailAsFatalAndToTheStatusBar)
{
    const QString file = MakeDatabase(TestSupport::NewTempDir());
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file));
    // The exception handling finds the audit trail and the status bar through these globals. They
    // are set by hand here because no start-up object runs.
    DataMain = &dm;
    TFormMain form;
    FormMain = &form;
    QStringList boxes;
    UnhandledExceptionMessage = [&](const QString &text) { boxes << text; };
    // The limit of one message is kept outside the test objects, so it is reset to make the result
    // independent of tests that ran before.
    ResetUnhandledExceptionMessage();

    struct Case {
        std::function<bool()> deliver;
        QString text;
    };
    Throwing object;
    QEvent event(QEvent::User);
    // The report consists of the type's name, a fixed text and what(). The thrown int has no
    // what() and is not a std::exception, so it gets the fallback text instead.
    const Case cases[] = {
        {[&] { return QCoreApplication::sendEvent(&object, &event); },
         QStringLiteral("std::runtime_error Ausnahmefehler in Applikation: Division durch null in der Auswertung")},
        {[]() -> bool { throw ESaveRefused("Journal gesperrt"); },
         QStringLiteral("ESaveRefused Ausnahmefehler in Applikation: Journal gesperrt")},
        {[]() -> bool { throw 42; }, QStringLiteral("int Ausnahmefehler in Applikation: unbekannte Ausnahme")},
    };
    for (const Case &c : cases) {
        // The exception must end inside DeliverGuarded, which answers false in place of the
        // handler's result. Had it escaped, the test itself would fail here.
        EXPECT_FALSE(DeliverGuarded(c.deliver));
        // Takes the newest row only, since each case adds one to the same table. Trigger 1 and
        // Importancy 0 are expected whatever was thrown.
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid DESC LIMIT 1")),
                  QStringLiteral("1|0|") + c.text);
        EXPECT_EQ(form.ErrorStatusText(), c.text);
    }
    // Both pointers refer to local objects and are cleared before these go out of scope.
    FormMain = nullptr;
    DataMain = nullptr;
    // The message box is only the fallback: with three reports logged, none may appear.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST(UnhandledException, ShowsOneMessagePerRunWhenItCannotBeLogged)
{
    QStringList boxes;
    UnhandledExceptionMessage = [&](const QString &text) { boxes << text; };
    ResetUnhandledExceptionMessage();
    TDataMain closed; // no database open: the audit trail cannot take the row
    DataMain = &closed;
    Throwing object;
    QEvent event(QEvent::User);
    // The same failure twice in a row: the first cannot be logged and brings up the message, the
    // second must stay silent.
    DeliverGuarded([&] { return QCoreApplication::sendEvent(&object, &event); });
    DeliverGuarded([&] { return QCoreApplication::sendEvent(&object, &event); });
    DataMain = nullptr;
    // Now there is no data module at all and a different exception, yet the one message of this
    // run has been used up.
    DeliverGuarded([]() -> bool { throw 42; });
    // Three failures, one message, and its text must be that of the first.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(
        QStringLiteral("std::runtime_error Ausnahmefehler in Applikation: Division durch null in der Auswertung")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("nicht im Audit-Trail gespeichert")));
}
