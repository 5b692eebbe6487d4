// The main window's search and print commands on the demo database as the service program
// makes it: F3 opens the search window (in expense mode on the expense page; on the cost page it
// searches the tree), which finds the week's entries, and a double click opens one in the entry
// dialog; "&Drucken...", "&Export..." and "Dr&uckereinstellung..." reach the print dialog;
// "&Import..." opens the import.
#include "data/MainData.h"
#include "data/Settings.h"
#include "base/Cp1252.h"
#include "dialogs/ImportForm.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "reports/PrintForm.h"
#include "tests/data/CoreFixtures.h"
#include "tests/dialogs/ImportFixtures.h"
#include "tests/support/TestSupport.h"
#include "views/EditForm.h"
#include "views/CostPage.h"
#include "views/MainForm.h"
#include "views/SearchForm.h"
#include "data/UserRights.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

// Runs against a demo database that HLService builds in a new temporary folder for each test,
// signed in with BRUNO's own rights and person. The window and its dialogs are wired by raw
// pointers and globals, so the order in SetUp and the reverse order in TearDown both matter.
class DemoCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Horalog.sdb"));
        // Starts at -1 so that a run which never reports an exit code fails the check below.
        int exitCode = -1;
        TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                         {QStringLiteral("InstallDemoHoralog"), file}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        // Rights and person are read from the new database instead of being written into the test,
        // so they follow whatever the demo installation puts there.
        brunoKey = static_cast<quint32>(Sql(file, QStringLiteral("SELECT KeyBit FROM Users WHERE UserName = 'BRUNO'")).toLongLong());
        brunoPerson = Sql(file, QStringLiteral("SELECT PersID FROM Users WHERE UserName = 'BRUNO'")).toLongLong();
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("BRUNO");
        DataMain = &dm;
        ProgramSettings = &settings;
        form = std::make_unique<TFormMain>();
        dm.SetMainForm(form.get());
        // The picker is made before the entry and print dialogs because both take its raw pointer,
        // just as they take the window's.
        picker = std::make_unique<TFormPopupCost>(&dm);
        FormPopupCost = picker.get();
        edit = std::make_unique<TFormEdit>(&dm, form.get(), picker.get());
        FormEdit = edit.get();
        print = std::make_unique<TFormPrint>(&dm, form.get(), picker.get());
        FormPrint = print.get();
        // The rights are applied after FormPrint is set: with no print dialog, SetUser leaves the
        // print commands disabled, as the last test here shows.
        form->SetUser(QStringLiteral("BRUNO"), brunoKey, brunoPerson, true);
        form->resize(1000, 700);
        form->show();
        form->activateWindow();
        // Shortcuts such as F3 reach a window only while it is active, so the tests must not start
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // Each global is cleared before its object is destroyed, so nothing that runs during the
        // destruction can follow a dangling pointer. The print and entry dialogs go first because
        // they hold pointers to the picker and the window.
        FormPrint = nullptr;
        print.reset();
        FormEdit = nullptr;
        edit.reset();
        FormPopupCost = nullptr;
        picker.reset();
        dm.SetMainForm(nullptr);
        form.reset();
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }

    QString file;
    quint32 brunoKey = 0;
    qint64 brunoPerson = -1;
    // Declared before the window and the dialogs, so the data module and the settings are
    // destroyed after them even if SetUp stops halfway.
    TDataMain dm;
    TSettings settings;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormEdit> edit;
    std::unique_ptr<TFormPrint> print;
};

} // namespace

TEST_F(DemoCommands, F3FindsTheWeeksEntriesAndADoubleClickEditsOne)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    // LastDay is the day after the period, so the query compares with "less than" and a week
    // covers exactly seven days.
    const qint64 first = DateToDayNumber(form->Period().FirstDay), last = DateToDayNumber(form->Period().LastDay);
    const QString expected = Sql(file, QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= %1 AND ActDate < %2")
                                           .arg(first).arg(last));
    // With an empty week the comparison of hits and expected entries would hold for 0 and 0 and
    // prove nothing.
    ASSERT_GT(expected.toInt(), 0);
    bool opened = false, expenses = true;
    QString hits, editedText, shownText;
    bool editVisible = false;
    form->SearchOpened = [&](TFormSearch &search) {
        opened = true;
        expenses = search.ExpenseMode;
        // Queued with a zero timer so that it runs from the event loop once the hook has returned.
        // The key click comes back after the search window is rejected, which is why the checks
        // can follow it directly.
        QTimer::singleShot(0, &search, [&] {
            // The expected count has no condition on the person, so the person box goes to its
            // first entry before searching.
            search.FrameSearch->ComboBoxPers->setCurrentIndex(0);
            QTest::mouseClick(search.ButtonSearch, Qt::LeftButton);
            hits = QString::number(search.Hits.size());
            search.grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-demo.png")));
            // BRUNO's own first entry, opened by a double click.
            int row = 0;
            while (row < static_cast<int>(search.Hits.size()) && search.Hits[static_cast<size_t>(row)].PersId != brunoPerson)
                ++row;
            ASSERT_LT(row, static_cast<int>(search.Hits.size()));
            editedText = search.Hits[static_cast<size_t>(row)].Text;
            // A row below the visible part has a rectangle outside the viewport, and a click there
            // would miss it. Scrolling and handling the pending events come before the rectangle
            // is read.
            search.StringGridResult->scrollTo(search.StringGridResult->model()->index(row, 0));
            QCoreApplication::processEvents();
            const QRect cell = search.StringGridResult->visualRect(search.StringGridResult->model()->index(row, 0));
            QTest::mouseClick(search.StringGridResult->viewport(), Qt::LeftButton, {}, cell.center());
            // Must be queued before the double click, which does not return until the entry dialog
            // is closed. The text is read while the dialog is open, then reject lets the double
            // click return and the search window is closed in turn.
            QTimer::singleShot(0, edit.get(), [&] {
                editVisible = edit->isVisible();
                shownText = edit->MemoText->toPlainText();
                edit->grab().save(TestSupport::ScreenshotPath(QStringLiteral("search-demo-edit.png")));
                edit->reject();
            });
            QTest::mouseDClick(search.StringGridResult->viewport(), Qt::LeftButton, {}, cell.center());
            search.reject();
        });
    };
    QTest::keyClick(form.get(), Qt::Key_F3);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(expenses);
    EXPECT_EQ(hits, expected);
    EXPECT_TRUE(editVisible);
    EXPECT_EQ(shownText, editedText);

    // On the expense page the search looks for expenses, and a found expense goes to the
    // expense dialog the main window knows; on the cost page F3 is the tree search.
    opened = false;
    QString expenseOpened;
    form->EditExpense = [&](const TSearchHit &hit) { expenseOpened = hit.Text; };
    form->SearchOpened = [&](TFormSearch &search) {
        opened = true;
        expenses = search.ExpenseMode;
        // A made-up hit is handed straight to the handler, so no expense has to be found. If the
        // handler were not set, expenseOpened would stay empty and the check after the trigger
        // would fail.
        TSearchHit hit;
        hit.Text = QStringLiteral("Hotel");
        if (search.EditExpense)
            search.EditExpense(hit);
        QTimer::singleShot(0, &search, &QDialog::reject);
    };
    // ShowPage returns false for a page the user's rights hide; the checks then do not apply.
    if (form->ShowPage(piSpesen)) {
        EXPECT_TRUE(form->MenuSearch->isEnabled());
        form->MenuSearch->trigger();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(expenses);
        EXPECT_EQ(expenseOpened, QStringLiteral("Hotel"));
    }
    opened = false;
    if (form->ShowPage(piCostPos)) {
        // The data module was connected before the window existed: the tree is filled as at start.
        form->ReloadCostTree();
        const QString unit = Sql(file, QStringLiteral("SELECT CostName FROM Cost ORDER BY CostId LIMIT 1"));
        int asked = 0;
        // Answers the question for the search text in place of a user: the text is filled in and
        // true accepts it. The counter proves that it was asked exactly once.
        form->CostPage()->InputSearchText = [&](QString &text) {
            ++asked;
            text = unit;
            return true;
        };
        EXPECT_TRUE(form->MenuSearch->isEnabled());
        form->MenuSearch->trigger();
        // The hook of the search window is still set, so a false here shows that the command went
        // to the tree and opened no search window.
        EXPECT_FALSE(opened);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(form->CostPage()->SelectedNode().data(Qt::DisplayRole).toString().contains(unit));
    }
}

TEST_F(DemoCommands, PrintCommandsReachThePrintDialog)
{
    ASSERT_TRUE(form->MenuPrint->isEnabled());
    ASSERT_TRUE(form->MenuPrinterSetup->isEnabled());
    QString title, tab;
    // Queued before the trigger because the command blocks while the dialog is open. Title and tab
    // are copied inside the dialog's loop and compared after it has closed.
    QTimer::singleShot(0, print.get(), [&] {
        title = print->windowTitle();
        tab = print->PageControl->tabText(print->PageControl->currentIndex());
        print->grab().save(TestSupport::ScreenshotPath(QStringLiteral("print-dialog-demo.png")));
        print->reject();
    });
    form->MenuPrint->trigger();
    EXPECT_EQ(title, QStringLiteral("Drucken"));
    EXPECT_EQ(tab, QStringLiteral("Kostenstelle"));

    if (form->MenuExport->isEnabled()) {
        // The same dialog object serves the export under another title. The variable still holds
        // "Drucken" from the first run, so the check fails if the dialog does not come up again.
        QTimer::singleShot(0, print.get(), [&] {
            title = print->windowTitle();
            print->reject();
        });
        form->MenuExport->trigger();
        EXPECT_EQ(title, QStringLiteral("Export"));
    }

    int dialogs = 0;
    // Takes the place of the real printer dialog, which would wait for a user. False is the answer
    // of a dialog that was not accepted.
    print->ExecPrintDialog = [&](QPrinter &) {
        ++dialogs;
        return false;
    };
    form->MenuPrinterSetup->trigger();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(DemoCommands, ImportOpensTheImportWindowByTheRight)
{
    // The first check ties the command to the right, whichever way it falls; the next one makes
    // sure BRUNO has it, since the rest needs an enabled command.
    ASSERT_EQ(form->MenuImport->isEnabled(), UserRights::HasRight(brunoKey, UserRights::rbImport));
    ASSERT_TRUE(form->MenuImport->isEnabled());
    // A line of a demo person on a demo cost unit, on a day without entries.
    const qint64 persId = Sql(file, QStringLiteral("SELECT MIN(PersID) FROM Pers")).toLongLong();
    const qint64 costId = Sql(file, QStringLiteral("SELECT MIN(CostId) FROM Cost")).toLongLong();
    const QString person = Sql(file, QStringLiteral("SELECT FirstName || ' ' || LastName FROM Pers WHERE PersID = %1").arg(persId));
    // The fields are date, start, end, duration, text, person and cost unit path. "02.01.30" is
    // read as 2 January 2030, the day the journal is asked for at the end, and "Import" is the
    // text expected there.
    const QString line = QStringLiteral("02.01.30,08:00:00,10:00:00,2:00,\"Import\",\"%1\",\"%2\", - ")
                             .arg(person, dm.GetCostPosFullPath(costId));
    const QString csv = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("demo.csv"));
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written in code page 1252, so umlauts in the person's name or the cost path are single bytes
    // in the file.
    out.write(StrToCp1252(line + QStringLiteral("\r\n")));
    out.close();
    // Lives outside the hook because the import window keeps its address until the command
    // returns.
    ImportFixtures::ScriptedAsker asker;
    QStringList shown;
    form->ImportOpened = [&](TFormImport &import) {
        import.ChooseFile = [&] { return csv; };
        import.Asker = &asker;
        import.OnWaiting = [&import, &shown] {
            // The lines are copied before the click on OK, which ends the window they belong to.
            shown = import.LinesShown();
            import.ButtonOk->click();
        };
    };
    form->MenuImport->trigger();
    // value() gives an empty string for an index outside the list, so an import without output
    // fails here instead of crashing.
    EXPECT_EQ(shown.value(shown.size() - 1), QStringLiteral("1 Einträge importiert"));
    // Person and cost unit were both found from the line, so nothing had to be asked.
    EXPECT_EQ(asker.asked(), 0);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Text FROM Journal WHERE ActDate = %1").arg(DateToDayNumber(QDate(2030, 1, 2)))),
              QStringLiteral("Import"));
    // Without the right the command is off.
    const quint32 withoutImport = brunoKey & ~UserRights::Bit(UserRights::rbImport);
    ASSERT_FALSE(UserRights::HasRight(withoutImport, UserRights::rbImport));
    // Just the import bit is cleared and all other rights stay, so the change of the command can
    // come from nothing else.
    form->SetUser(QStringLiteral("BRUNO"), withoutImport, brunoPerson, false);
    EXPECT_FALSE(form->MenuImport->isEnabled());
}

// Uses the administrator preset to show that rights alone are not enough. The fixture sets
// FormPrint back to null, so this holds in whatever order the tests run.
TEST(MainFormPrintCommands, StayDisabledWithoutThePrintDialog)
{
    TSettings settings;
    ProgramSettings = &settings;
    TFormMain form;
    form.SetUser(QStringLiteral("ANNA"), UserRights::PresetAdministrator, 1, false);
    EXPECT_FALSE(form.MenuPrint->isEnabled());
    EXPECT_FALSE(form.MenuPrinterSetup->isEnabled());
    EXPECT_FALSE(form.MenuExport->isEnabled());
    ProgramSettings = nullptr;
}
