// The cloud backup dialog over a fake of the cloud side: the label without a connection, the
// list's answers (backups, none, a failed request), the details of a backup with and without the
// debug mode and the warning for another database, a backup that lists and selects the new one,
// a restore with Yes and with No, errors in red, and the dialog that cannot be closed while an
// operation runs and ignores answers that arrive after it is gone. Pictures of each state.
#include "tests/dialogs/AccountFixtures.h"
#include "cloud/sync/DBBackup.h"
#include "data/MainData.h"
#include "dialogs/DBInHLCloudForm.h"
#include "dialogs/InfoForm.h"

#include "platform/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <vector>

using AccountFixtures::TModule;

namespace {

// A synchronisation that is signed in (or not) and does nothing else.
class TSignedIn : public ICloudSynch {
public:
    // The state is fixed for the object's lifetime, so a test that needs another cloud state
    // builds another module instead of changing this one.
    explicit TSignedIn(TAuthState State) : fState(State) {}
    void SendCommand(const TSyncCommandData &) override {}
    bool CheckFBID(const QString &) const override { return true; }
    // The same project name stands at the start of the document path in MakeDoc.
    QString ProjectID() const override { return QStringLiteral("demo-horalog"); }
    void SetLastUTCSynch(const QDateTime &) override {}
    QDateTime LastUTCSynch() const override { return {}; }
    void AttachHandlers() override {}
    void StartUserLogin(const QString &, const QString &, TOnAuthenticated) override {}
    TAuthState AuthState() const override { return fState; }
    bool Started() const override { return true; }
    // This uid and the e-mail address below are also what MakeDoc writes into each backup, so the
    // listed backups look like the signed-in user's own.
    QString AuthUID() const override { return QStringLiteral("uidAnna"); }
    QString UserInfo() const override { return QStringLiteral("anna@example.org"); }
    void ChangeOwnPassword(const QString &, TOnFirebaseResp, TOnRequestError) override {}
    void Stop() override {}

private:
    TAuthState fState;
};

// Shared by MakeDoc and the expected debug line, so both sides format one and the same moment.
// Without a time zone argument it is local time.
const QDateTime LastSynch(QDate(2026, 3, 4), QTime(17, 5));

// What a backup document says; made into a document of the list when the fake answers.
struct TBackupFacts {
    // Last segment of the document path. The tests expect it back from CloudDBBackupId() and in
    // the id handed to the restore.
    QString id;
    QDateTime created;
    // The module's own DBID makes the backup one of this database; another value is expected to
    // bring up the warning in the details.
    QString dbid;
    qint64 size = 0;
    // Differs between the backups of a test, while the other counts are constants in MakeDoc, so
    // the journal line of the details tells which backup is shown.
    int journal = 0;
};

// Builds the document in two steps: the mapper loads a stored document whose fields object is
// empty, which supplies just the path, and the properties are then set one by one. With the id
// "docA" the path ends in "dbBackups/docA", and that ending is the only place where the id enters
// the document.
std::shared_ptr<TDBBackupDoc> MakeDoc(const TBackupFacts &f)
{
    // As a list request receives it: a stored document of the account, loaded by the mapper.
    const TJSON stored = {{"name", ("projects/demo-horalog/databases/(default)/documents/licenses/-acc42/dbBackups/" +
                                    f.id)
                                       .toStdString()},
                          {"fields", TJSON::object()}};
    auto doc = TDBBackupDoc::LoadFromDocument(TFirestoreDocument::CreateFromJSONObj(stored));
    doc->UID = QStringLiteral("uidAnna");
    doc->UserEMail = QStringLiteral("anna@example.org");
    doc->DBID = f.dbid;
    doc->InstanceID = QStringLiteral("0123456789abcdef");
    doc->SystemName = QStringLiteral("werkstatt-pc");
    doc->SystemInfo = QStringLiteral("Debian GNU/Linux 12");
    doc->LastSynchTime = QtToDateTime(LastSynch);
    doc->Created = QtToDateTime(f.created);
    doc->NoJournal = f.journal;
    // The five fixed counts 4, 3, 2, 5 and 1 all differ, so two lines swapped in the details, or a
    // count read from the wrong property, fail the comparison.
    doc->NoExpenses = 4;
    doc->NoCost = 3;
    doc->NoCostGroup = 2;
    doc->NoPersonal = 5;
    doc->NoCat = 1;
    doc->StorageSize = f.size;
    return doc;
}

// The cloud side as the dialog sees it: each request is recorded and answered by the test.
struct TFakeCloud {
    // Read at the moment of each answer, not when the request is made, so a test can add a backup
    // between two requests. Left empty, it leads to an answer with a text instead of a list.
    std::vector<TBackupFacts> backups;
    // Takes precedence over backups: if it is set, no list is delivered even when backups has
    // entries.
    QString listError; // the answer's text instead of a list
    // Counts requests, answered or not, so tests can also prove that no request was made.
    int listRequests = 0;
    // Callbacks of unanswered requests in the order they were made. Tests pick them by index to
    // answer late or to let one go stale.
    std::vector<TOnDBBackupList> pendingLists;
    bool answerListAtOnce = true;
    // The callback of the latest operation of each kind. The test plays the worker by calling it
    // with the percentage, the status text and whether the report is an error.
    TOnDBCloudBackup backup, restore;
    QStringList restored;
    // Whether the operation still runs after its last report so far.
    bool running = false;
    // Every document handed out; the receiver owns them.
    mutable std::vector<std::weak_ptr<TDBBackupDoc>> made;

    // Delivers one of two shapes: a null list with a text, or a list with an empty text. An empty
    // backups without a listError counts as the first shape, with the standard "Keine
    // Datenbanksicherungen" text. It takes the callback as a parameter so that it serves both
    // immediate and held-back requests.
    void answerList(const TOnDBBackupList &onList) const
    {
        if (!listError.isEmpty() || backups.empty()) {
            onList(nullptr, listError.isEmpty() ? QStringLiteral("Keine Datenbanksicherungen in der Cloud") : listError);
            return;
        }
        auto list = std::make_unique<TDBBackupDocList>();
        for (const TBackupFacts &f : backups) {
            list->push_back(MakeDoc(f));
            // Kept as a weak pointer so that the fake does not prolong the document's life;
            // expired() then shows whether the receiver has let go of it. It has to be taken
            // before the list is moved away below.
            made.push_back(list->back());
        }
        onList(std::move(list), QString());
    }
    // Replaces the four handlers through which the dialog reaches the cloud. Call it before the
    // dialog is opened, because opening it signed in requests the list right away. The handlers
    // hold a pointer to this object, so it must exist whenever one of them is called.
    void attach(TfrmDBInHLCloud &d)
    {
        // The request is counted before it is answered, so the count is right even when the answer
        // arrives inside this call.
        d.RequestDBList = [this](TOnDBBackupList onList) {
            ++listRequests;
            if (answerListAtOnce)
                answerList(onList);
            else
                pendingLists.push_back(std::move(onList));
        };
        // Starts nothing. The operation stays marked as running until the test clears the flag,
        // and progress moves only when the test calls the stored callback.
        d.CreateAndUploadDBBackup = [this](TOnDBCloudBackup p) {
            running = true;
            backup = std::move(p);
        };
        // Notes the id as well, so a test can check which backup was chosen and that a refused
        // question leads to no restore.
        d.RestoreDBFromCloudBackup = [this](const QString &id, TOnDBCloudBackup p) {
            running = true;
            restored << id;
            restore = std::move(p);
        };
        // Looks at the flag at each call, so a change made by the test just before a report is
        // seen while the dialog handles that report.
        d.OperationRunning = [this] { return running; };
    }
};

// A data module on a new database, signed in to the cloud (or in the state given).
struct TCloudModule : TModule {
    // Signs the module in by hand: a valid address, an account and a synchronisation object in the
    // wanted state. The account number is the one in the path that MakeDoc builds.
    explicit TCloudModule(ICloudSynch::TAuthState State = ICloudSynch::asLoggedIn)
    {
        dm.ValidUserEMail = true;
        dm.AccountID = QStringLiteral("acc42");
        dm.CloudSynchThread = std::make_unique<TSignedIn>(State);
    }
    // Runs before the base class destroys dm, so the synchronisation object goes while the data
    // module is still whole. A test may have reset the pointer already; a second reset does
    // nothing.
    ~TCloudModule() { dm.CloudSynchThread.reset(); }
};

// Both are fixed so that the choice of the newest backup does not depend on the day of the run.
// The backup test adds one stamped with the current time, which has to be later than Older.
const QDateTime Older(QDate(2025, 11, 2), QTime(8, 30));
const QDateTime Newest(QDate(2026, 1, 15), QTime(9, 45));

// An empty memo gives a list with one empty string, not an empty list. To check that nothing is
// shown, test toPlainText() instead.
QStringList lines(const QPlainTextEdit *memo) { return memo->toPlainText().split(QLatin1Char('\n')); }
QStringList listed(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Saves the picture and then checks the layout of the controls, so each pictured state is also a
// layout test. A picture that cannot be saved is reported without ending the test.
void grab(QWidget &w, const char *name)
{
    EXPECT_TRUE(w.grab().save(TestSupport::ScreenshotPath(QString::fromUtf8(name)))) << name;
    AccountFixtures::ExpectControlsLaidOut(w);
}

} // namespace

// Runs the dialog with no synchronisation object and with two that are not signed in. The expected
// label is put together from GetCloudStateStr(), and the separate check that this text is not
// empty keeps a label without a reason from passing.
TEST(DBInHLCloudForm, WithoutConnectionTheLabelNamesTheCloudState)
{
    struct Case {
        const char *name;
        bool thread;
        ICloudSynch::TAuthState state;
    };
    const Case cases[] = {
        {"no synchronisation", false, ICloudSynch::asPending},
        {"sign-in pending", true, ICloudSynch::asPending},
        {"sign-in failed", true, ICloudSynch::asFailed},
    };
    for (const Case &c : cases) {
        TCloudModule m(c.state);
        // The state in the table has no effect in this case: the object that carries it is removed
        // before the dialog is created.
        if (!c.thread)
            m.dm.CloudSynchThread.reset();
        TfrmDBInHLCloud dialog(&m.dm);
        TFakeCloud cloud;
        cloud.attach(dialog);
        // Execute takes the place of waiting for a user. ShowBackupAndRestore() calls it with the
        // dialog, and the lambda shows, checks and closes it, so the call returns by itself and
        // the lines after it see the final state. The other tests that open the dialog work the
        // same way.
        dialog.Execute = [&](TfrmDBInHLCloud &d) {
            d.show();
            EXPECT_EQ(d.lblListOfBackups->text(),
                      QStringLiteral("Keine aktive Verbindung zur Horalog-Cloud: ") + m.dm.GetCloudStateStr())
                << c.name;
            EXPECT_FALSE(m.dm.GetCloudStateStr().isEmpty()) << c.name;
            if (c.thread && c.state == ICloudSynch::asFailed)
                grab(d, "cloud-backup-offline.png");
            d.close();
        };
        dialog.ShowBackupAndRestore();
        // The fake would answer at once, so a count of 0 proves that the dialog did not ask, not
        // that an answer is still missing.
        EXPECT_EQ(cloud.listRequests, 0) << c.name;
        EXPECT_EQ(dialog.lstDBBackups->count(), 0) << c.name;
        EXPECT_FALSE(dialog.btnRestoreDB->isEnabled()) << c.name;
    }
}

// Neither case fills backups, so the fake sends a null list both times. With no listError the text
// is its standard one, otherwise the error itself. The dialog is expected to treat both alike: the
// text becomes the one line of the list and the heading above stays as usual.
TEST(DBInHLCloudForm, AListThatCannotBeShownIsItsOnlyDisabledLine)
{
    struct Case {
        const char *name;
        QString error;
        QString line;
    };
    const Case cases[] = {
        {"an account without backups", QString(), QStringLiteral("Keine Datenbanksicherungen in der Cloud")},
        {"a failed request", QStringLiteral("Fehler beim Abfragen der Datenbank Backups: Permission denied"),
         QStringLiteral("Fehler beim Abfragen der Datenbank Backups: Permission denied")},
    };
    for (const Case &c : cases) {
        TCloudModule m;
        TfrmDBInHLCloud dialog(&m.dm);
        TFakeCloud cloud;
        cloud.listError = c.error;
        cloud.attach(dialog);
        dialog.Execute = [&](TfrmDBInHLCloud &d) {
            d.show();
            if (c.error.isEmpty())
                grab(d, "cloud-backup-empty.png");
            d.close();
        };
        dialog.ShowBackupAndRestore();
        EXPECT_EQ(cloud.listRequests, 1) << c.name;
        EXPECT_EQ(dialog.lblListOfBackups->text(), QStringLiteral("Liste der gespeicherten Datenbanksicherungen")) << c.name;
        // Comparing the whole list also catches an additional or empty line.
        EXPECT_EQ(listed(dialog.lstDBBackups), QStringList{c.line}) << c.name;
        EXPECT_FALSE(dialog.lstDBBackups->isEnabled()) << c.name;
        EXPECT_TRUE(dialog.memDBInfo->toPlainText().isEmpty()) << c.name;
        EXPECT_FALSE(dialog.btnRestoreDB->isEnabled()) << c.name;
        // The line is a message and not a backup, so there must be no id that a restore could use.
        EXPECT_TRUE(dialog.CloudDBBackupId().isEmpty()) << c.name;
    }
}

// The rows are expected in the order of the answer, not sorted by date. Row 1 is therefore right
// only if the dialog compares the creation times and keeps the first of two equal ones: choosing
// the last of equals would give row 2, choosing the first row would give row 0.
TEST(DBInHLCloudForm, TheNewestBackupIsSelectedAndItsDetailsShown)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    TFakeCloud cloud;
    // The newest in the middle, and a second one of the same time after it: the first one counts.
    cloud.backups = {{QStringLiteral("docOlder"), Older, m.dm.DBID, 1536, 12},
                     {QStringLiteral("docNewest"), Newest, m.dm.DBID, 0, 40},
                     {QStringLiteral("docSameTime"), Newest, m.dm.DBID, 10, 41}};
    cloud.attach(dialog);
    dialog.Execute = [&](TfrmDBInHLCloud &d) {
        d.show();
        grab(d, "cloud-backup-list.png");
        d.close();
    };
    dialog.ShowBackupAndRestore();
    // Stops the test here if the count is wrong, because the lines below reach into the list by
    // index.
    ASSERT_EQ(dialog.lstDBBackups->count(), 3);
    EXPECT_TRUE(dialog.lstDBBackups->isEnabled());
    EXPECT_EQ(dialog.lstDBBackups->item(0)->text(), dialog.DBList()[0]->DisplayInfo());
    EXPECT_EQ(dialog.lstDBBackups->currentRow(), 1);
    EXPECT_EQ(dialog.CloudDBBackupId(), QStringLiteral("docNewest"));
    EXPECT_TRUE(dialog.btnRestoreDB->isEnabled());
    // Refers to the dialog's own document, so it is valid as long as the list is not loaded again.
    // The expected date and size come from the document's own formatting, which keeps the test
    // independent of the locale.
    const TDBBackupDoc &newest = *dialog.DBList()[1];
    const QStringList expected{
        QStringLiteral("Erstellt am ") + newest.CreatedStr(true),
        QStringLiteral("Auf PC werkstatt-pc"),
        QStringLiteral("Von anna@example.org"),
        QStringLiteral("40 Journaleinträge"),
        QStringLiteral("4 Speseneinträge"),
        QStringLiteral("3 Kostenstellen"),
        QStringLiteral("2 Kostenstellengruppen"),
        QStringLiteral("5 Personen"),
        QStringLiteral("1 Kategorien"),
        QStringLiteral("Speicherbelegung in Storage: ") + newest.StorageSizeStr(),
    };
    // The exact comparison also proves that neither the debug lines nor the warning about another
    // database appear here.
    EXPECT_EQ(lines(dialog.memDBInfo), expected);

    // A click on another line shows that one.
    const QRect first = dialog.lstDBBackups->visualItemRect(dialog.lstDBBackups->item(0));
    // The rows lie in the viewport and visualItemRect() gives its coordinates, so the click goes
    // to the viewport and not to the list widget itself.
    QTest::mouseClick(dialog.lstDBBackups->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(dialog.CloudDBBackupId(), QStringLiteral("docOlder"));
    EXPECT_TRUE(lines(dialog.memDBInfo).contains(QStringLiteral("12 Journaleinträge")));
}

// Debug mode and a foreign database are switched independently, and the expected text is built up
// in the order of the memo. The plain details have 10 lines, debug mode adds 6 and the warning 1,
// so the four cases come to 10, 11, 16 and 17 lines.
TEST(DBInHLCloudForm, DetailsByDebugModeAndDatabase)
{
    struct Case {
        const char *name;
        bool debug;
        bool otherDatabase;
    };
    const Case cases[] = {
        {"this database", false, false},
        {"another database", false, true},
        {"debug mode, this database", true, false},
        {"debug mode, another database", true, true},
    };
    for (const Case &c : cases) {
        TCloudModule m;
        // Set before the dialog opens, because the details of the selected backup are already
        // filled in when the list arrives.
        m.dm.DebugMode = c.debug;
        TfrmDBInHLCloud dialog(&m.dm);
        TFakeCloud cloud;
        const QString dbid = c.otherDatabase ? QStringLiteral("anderes+DB==") : m.dm.DBID;
        cloud.backups = {{QStringLiteral("docA"), Newest, dbid, 2048, 7}};
        cloud.attach(dialog);
        dialog.Execute = [&](TfrmDBInHLCloud &d) {
            d.show();
            if (c.debug && c.otherDatabase)
                grab(d, "cloud-backup-debug-other-db.png");
            d.close();
        };
        dialog.ShowBackupAndRestore();
        const TDBBackupDoc &doc = *dialog.DBList()[0];
        QStringList expected;
        if (c.debug)
            expected << QStringLiteral("Id: docA");
        expected << QStringLiteral("Erstellt am ") + doc.CreatedStr(true) << QStringLiteral("Auf PC werkstatt-pc");
        if (c.debug)
            expected << QStringLiteral("Debian GNU/Linux 12") << QStringLiteral("Auf PC 0123456789abcdef")
                     << QStringLiteral("DB ID: ") + dbid;
        // Depends on the database alone and not on debug mode. With both on, it comes after the
        // line with the database id and before the user.
        if (c.otherDatabase)
            expected << QStringLiteral("Achtung: Datenbank kann nicht mit aktueller synchronisiert werden!");
        expected << QStringLiteral("Von anna@example.org");
        if (c.debug)
            expected << QStringLiteral("Von uidAnna")
                     << QStringLiteral("Letzte Synchronisierung ") +
                            QLocale().toString(LastSynch, QLocale::ShortFormat);
        expected << QStringLiteral("7 Journaleinträge") << QStringLiteral("4 Speseneinträge")
                 << QStringLiteral("3 Kostenstellen") << QStringLiteral("2 Kostenstellengruppen")
                 << QStringLiteral("5 Personen") << QStringLiteral("1 Kategorien")
                 << QStringLiteral("Speicherbelegung in Storage: ") + doc.StorageSizeStr();
        EXPECT_EQ(lines(dialog.memDBInfo), expected) << c.name;
    }
}

// Follows one backup from the click to the new entry in the list. The test makes the reports
// itself, so it can check the dialog between two of them. The checks after ShowBackupAndRestore()
// cover what has to hold once the dialog is closed.
TEST(DBInHLCloudForm, ABackupListsAndSelectsTheNewOne)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    TFakeCloud cloud;
    cloud.backups = {{QStringLiteral("docOlder"), Older, m.dm.DBID, 100, 1}};
    cloud.attach(dialog);
    // Filled inside the lambda and checked after the dialog has returned.
    bool closedEarly = false;
    dialog.Execute = [&](TfrmDBInHLCloud &d) {
        d.show();
        EXPECT_EQ(d.CloudDBBackupId(), QStringLiteral("docOlder"));
        QTest::mouseClick(d.btnCreateDBBackup, Qt::LeftButton);
        // A failed ASSERT leaves just the lambda, not the test: the rest of the steps is skipped,
        // which avoids calling an empty callback, and the checks after ShowBackupAndRestore()
        // still run.
        ASSERT_TRUE(cloud.backup);
        EXPECT_TRUE(d.ProgressBar->isVisible());
        // The bar has to be visible at 0 from the click on, before the first report arrives.
        EXPECT_EQ(d.ProgressBar->value(), 0);
        EXPECT_TRUE(d.lblStatus->isVisible());
        EXPECT_FALSE(d.btnCreateDBBackup->isEnabled());
        EXPECT_FALSE(d.btnRestoreDB->isEnabled());
        cloud.backup(10, QStringLiteral("Datenbanksicherung angelegt"), false);
        cloud.backup(50, QStringLiteral("Datenbanksicherungsdatei erstellt"), false);
        EXPECT_EQ(d.ProgressBar->value(), 50);
        EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Datenbanksicherungsdatei erstellt"));
        grab(d, "cloud-backup-running.png");
        // Still running: a click on a line does not bring the restore button back.
        const QRect first = d.lstDBBackups->visualItemRect(d.lstDBBackups->item(0));
        QTest::mouseClick(d.lstDBBackups->viewport(), Qt::LeftButton, {}, first.center());
        EXPECT_FALSE(d.btnRestoreDB->isEnabled());
        // Not closed by Escape while it runs.
        QTest::keyClick(&d, Qt::Key_Escape);
        closedEarly = !d.isVisible();

        // Has to be in the fake before the report of 100, because that report makes the dialog
        // request the list and the fake answers within the same call. Added later, the new backup
        // would be absent from the reloaded list.
        cloud.backups.push_back({QStringLiteral("docNew"), QDateTime::currentDateTime(), m.dm.DBID, 3000, 2});
        // The running flag is still set here, so it is the 100 that ends the operation for the
        // dialog.
        cloud.backup(100, QStringLiteral("Datenbanksicherung hochgeladen"), false);
        EXPECT_FALSE(d.ProgressBar->isVisible());
        EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Datenbanksicherung hochgeladen"));
        EXPECT_NE(d.lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
    };
    dialog.ShowBackupAndRestore();
    EXPECT_FALSE(closedEarly);
    // One request on opening and one after the finished backup.
    EXPECT_EQ(cloud.listRequests, 2);
    EXPECT_EQ(listed(dialog.lstDBBackups).size(), 2);
    EXPECT_EQ(dialog.CloudDBBackupId(), QStringLiteral("docNew"));
    // The new backup is the second of two, so row 1 shows that the selection went to the newest
    // and did not stay on the first row.
    EXPECT_EQ(dialog.lstDBBackups->currentRow(), 1);
    // The reloaded list selects a backup: the restore button is back; the backup button stays off.
    EXPECT_TRUE(dialog.btnRestoreDB->isEnabled());
    EXPECT_FALSE(dialog.btnCreateDBBackup->isEnabled());
    EXPECT_FALSE(dialog.DBRestored);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// An operation can also end below 100. The dialog then has to see from the fake's running flag
// that nothing more will come, keep the error visible and let itself be closed.
TEST(DBInHLCloudForm, AFailedBackupIsRedAndLetsTheDialogClose)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    TFakeCloud cloud;
    cloud.backups = {{QStringLiteral("docOlder"), Older, m.dm.DBID, 100, 1}};
    cloud.attach(dialog);
    dialog.Execute = [&](TfrmDBInHLCloud &d) {
        d.show();
        QTest::mouseClick(d.btnCreateDBBackup, Qt::LeftButton);
        cloud.backup(10, QStringLiteral("Datenbanksicherung angelegt"), false);
        // The archive cannot be written: the last report comes at 40.
        const QString failed = QStringLiteral("Datenbanksicherung fehlgeschlagen: No space left on device");
        // Cleared before the report, since the dialog may ask OperationRunning while it handles
        // it. At 40 percent the number does not tell that this was the last report.
        cloud.running = false;
        cloud.backup(40, failed, true);
        EXPECT_EQ(d.lblStatus->text(), failed);
        EXPECT_EQ(d.ProgressBar->value(), 40);
        // Gives pending events their turn first, so the label has to be red afterwards too and not
        // just directly after the report.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
        // An error asks for no new list and leaves the buttons off.
        EXPECT_EQ(cloud.listRequests, 1);
        EXPECT_FALSE(d.btnCreateDBBackup->isEnabled());
        EXPECT_FALSE(d.btnRestoreDB->isEnabled());
        grab(d, "cloud-backup-failed.png");
        EXPECT_TRUE(d.ButtonOk->isEnabled());
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    };
    dialog.ShowBackupAndRestore();
    // Escape closes the dialog as rejected; the tests that click OK get Accepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Both answers run through the same set-up. With No, the operation must not begin and both buttons
// stay usable; with Yes, the reports go through an error in the middle to a successful end. The
// checks after the dialog compare both runs with the same question text.
TEST(DBInHLCloudForm, RestoreWithYesAndWithNo)
{
    for (const bool yes : {false, true}) {
        TCloudModule m;
        TfrmDBInHLCloud dialog(&m.dm);
        TFakeCloud cloud;
        cloud.backups = {{QStringLiteral("docOlder"), Older, m.dm.DBID, 100, 1},
                         {QStringLiteral("docNewest"), Newest, m.dm.DBID, 100, 2}};
        cloud.attach(dialog);
        QStringList asked;
        // Replaces the question to the user and keeps its text, so that the test can also see that
        // it was asked exactly once.
        dialog.AskRestore = [&](const QString &text) {
            asked << text;
            return yes;
        };
        dialog.Execute = [&](TfrmDBInHLCloud &d) {
            d.show();
            QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
            if (!yes) {
                EXPECT_FALSE(d.ProgressBar->isVisible());
                EXPECT_TRUE(d.btnRestoreDB->isEnabled());
                EXPECT_TRUE(d.btnCreateDBBackup->isEnabled());
                d.close();
                return;
            }
            ASSERT_TRUE(cloud.restore);
            EXPECT_FALSE(d.btnRestoreDB->isEnabled());
            cloud.restore(10, QStringLiteral("Laden der Datenbanksicherung aus der Cloud"), false);
            cloud.restore(50, QStringLiteral("Datenbanksicherung aus der Cloud geladen"), false);
            // The archive could not be deleted: red, and the restore goes on.
            cloud.restore(80, QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: Datei x nicht löschbar"), true);
            QCoreApplication::processEvents();
            // An error at 80 with the running flag still set is not the end: the dialog stays busy
            // and OK stays off. The same kind of error with the flag cleared lets the dialog close
            // in the failed backup test.
            EXPECT_FALSE(d.DBRestored);
            EXPECT_TRUE(d.Busy());
            EXPECT_FALSE(d.ButtonOk->isEnabled());
            cloud.restore(100, QStringLiteral("Datenbanksicherung wiederhergestellt und vorherige umbennant Back_x_HL.sdb"), false);
            EXPECT_FALSE(d.ProgressBar->isVisible());
            // The successful last report has to take back the red of the error before it.
            EXPECT_NE(d.lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
            grab(d, "cloud-backup-restored.png");
            QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        };
        dialog.ShowBackupAndRestore();
        // Entry 1 is the newest backup, which the dialog selected by itself. The list is not
        // reloaded after a restore, so its text is still the one used in the question.
        const QString line = dialog.DBList()[1]->DisplayInfo();
        EXPECT_EQ(asked, QStringList{QStringLiteral("Möchten Sie wirklich ihre aktuelle Datenbank ersetzen und mit durch "
                                                    "die Cloud Sicherung \"%1\" wiederherstellen lassen?")
                                         .arg(line)});
        EXPECT_EQ(dialog.DBRestored, yes);
        EXPECT_EQ(cloud.restored, yes ? QStringList{QStringLiteral("docNewest")} : QStringList());
        // After a restore the list is not asked for again.
        EXPECT_EQ(cloud.listRequests, 1);
    }
}

// The last report is 100 with the error flag set, so the operation is over but must not count as a
// restore.
TEST(DBInHLCloudForm, AFailedRestoreIsNoRestore)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    TFakeCloud cloud;
    cloud.backups = {{QStringLiteral("docA"), Newest, m.dm.DBID, 100, 1}};
    cloud.attach(dialog);
    dialog.AskRestore = [](const QString &) { return true; };
    dialog.Execute = [&](TfrmDBInHLCloud &d) {
        d.show();
        QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
        cloud.restore(100, QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: Datei wurde nicht abgelegt"), true);
        EXPECT_EQ(d.lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
    };
    dialog.ShowBackupAndRestore();
    EXPECT_FALSE(dialog.DBRestored);
    // The result says only how the dialog was closed. It is Accepted although the restore failed,
    // so whether the database was replaced has to be read from DBRestored.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Tries each way of closing in turn and checks after each that the dialog is still visible, so a
// failure points to the way that let it out.
TEST(DBInHLCloudForm, NoWayOutWhileARestoreRunsUntilItsFinalReport)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    TFakeCloud cloud;
    cloud.backups = {{QStringLiteral("docA"), Newest, m.dm.DBID, 100, 1}};
    cloud.attach(dialog);
    dialog.AskRestore = [](const QString &) { return true; };
    dialog.Execute = [&](TfrmDBInHLCloud &d) {
        d.show();
        QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
        cloud.restore(10, QStringLiteral("Laden der Datenbanksicherung aus der Cloud"), false);
        // The download stalls: OK, Escape, the close button and accept() all leave it open.
        EXPECT_TRUE(d.Busy());
        EXPECT_FALSE(d.ButtonOk->isEnabled());
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        // close() returns false when the widget refuses the close event.
        EXPECT_FALSE(d.close());
        EXPECT_TRUE(d.isVisible());
        // Called directly, accept() and reject() get past the disabled OK button, so the dialog
        // itself has to refuse them while it is busy.
        d.accept();
        EXPECT_TRUE(d.isVisible());
        d.reject();
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        // The final report opens the way out.
        cloud.restore(100, QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: Datei wurde nicht abgelegt"), true);
        // The fake's running flag is still set, so the report of 100 alone has to end the busy
        // state, even though it carries an error.
        EXPECT_FALSE(d.Busy());
        EXPECT_TRUE(d.close());
        EXPECT_FALSE(d.isVisible());
    };
    dialog.ShowBackupAndRestore();
}

// Works without Execute and without showing the dialog: the test calls the requests itself and
// decides when each is answered. Three list requests are made; the first answer is stale, the
// second is shown and the third comes after the dialog was destroyed.
TEST(DBInHLCloudForm, AnswersAfterTheDialogIsGoneReachNobody)
{
    TCloudModule m;
    TFakeCloud cloud;
    cloud.backups = {{QStringLiteral("docA"), Newest, m.dm.DBID, 100, 1}};
    // Holds the list answers back in pendingLists, which makes it possible to answer them out of
    // date.
    cloud.answerListAtOnce = false;
    {
        // Owned by the inner block, while the module and the fake live outside it. The end of the
        // block destroys the dialog, and the callbacks it handed out remain in the fake.
        auto dialog = std::make_unique<TfrmDBInHLCloud>(&m.dm);
        cloud.attach(*dialog);
        dialog->StartRequestDBList();
        // A second request makes the first answer stale.
        dialog->StartRequestDBList();
        ASSERT_EQ(cloud.pendingLists.size(), 2u);
        // The backup is in this answer, yet the list has to stay empty because a newer request is
        // under way.
        cloud.answerList(cloud.pendingLists[0]);
        EXPECT_EQ(dialog->lstDBBackups->count(), 0);
        cloud.answerList(cloud.pendingLists[1]);
        EXPECT_EQ(dialog->lstDBBackups->count(), 1);
        dialog->AskRestore = [](const QString &) { return true; };
        dialog->btnRestoreDBClick();
        QTest::mouseClick(dialog->btnCreateDBBackup, Qt::LeftButton);
        ASSERT_TRUE(cloud.restore);
        // Left unanswered on purpose, so that a list request is still open when the dialog goes.
        dialog->StartRequestDBList();
        ASSERT_EQ(cloud.pendingLists.size(), 3u);
    }
    // The dialog freed the documents it showed.
    ASSERT_EQ(cloud.made.size(), 2u);
    // Entry 0 belongs to the stale answer and entry 1 to the one shown. Each answer made one
    // document, hence two so far, and neither may have an owner left.
    EXPECT_TRUE(cloud.made[0].expired());
    EXPECT_TRUE(cloud.made[1].expired());
    // The dialog is gone: its list, progress and restore answers go nowhere, and the late list
    // is freed with nobody to take it.
    cloud.answerList(cloud.pendingLists[2]);
    ASSERT_EQ(cloud.made.size(), 3u);
    EXPECT_TRUE(cloud.made[2].expired());
    // The fake still holds this callback of the destroyed dialog. Calling it has to return without
    // touching the dialog.
    cloud.restore(100, QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: x"), true);
}

TEST(DBInHLCloudForm, ModesShowTheirButtons)
{
    struct Case {
        const char *name;
        // The method that opens the dialog in the mode to be tested, called through this pointer
        // so that one loop serves all three modes.
        void (TfrmDBInHLCloud::*show)();
        bool backup, restore;
    };
    const Case cases[] = {
        {"backup and restore", &TfrmDBInHLCloud::ShowBackupAndRestore, true, true},
        {"restore only", &TfrmDBInHLCloud::ShowRestore, false, true},
        {"backup only", &TfrmDBInHLCloud::StartBackup, true, false},
    };
    for (const Case &c : cases) {
        TCloudModule m;
        TfrmDBInHLCloud dialog(&m.dm);
        TFakeCloud cloud;
        cloud.attach(dialog);
        // The checks on the buttons sit inside the lambda. If a mode did not reach Execute they
        // would not run at all, and the test would pass without this flag.
        bool shown = false;
        dialog.Execute = [&](TfrmDBInHLCloud &d) {
            d.show();
            shown = true;
            EXPECT_EQ(d.btnCreateDBBackup->isVisible(), c.backup) << c.name;
            EXPECT_EQ(d.btnRestoreDB->isVisible(), c.restore) << c.name;
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Datenbank Sicherung in der Horalog-Cloud"));
            EXPECT_EQ(d.btnCreateDBBackup->text(), QStringLiteral("Aktuelle Datenbanksicherung erstellen und speichern"));
            EXPECT_EQ(d.btnRestoreDB->text(), QStringLiteral("Datenbank aus der Cloud wiederherstellen"));
            EXPECT_EQ(d.ButtonHelp->text(), QStringLiteral("&Hilfe"));
            EXPECT_EQ(d.ButtonOk->text(), QStringLiteral("&Ok"));
            EXPECT_TRUE(d.ButtonOk->isDefault());
            EXPECT_FALSE(d.ProgressBar->isVisible());
            EXPECT_FALSE(d.lblStatus->isVisible());
            // True for the restore-only mode alone, so the picture is taken once.
            if (!c.backup)
                grab(d, "cloud-backup-restore-only.png");
            d.close();
        };
        (dialog.*c.show)();
        EXPECT_TRUE(shown) << c.name;
    }
}

TEST(DBInHLCloudForm, HelpOpensItsPage)
{
    TCloudModule m;
    TfrmDBInHLCloud dialog(&m.dm);
    QStringList opened;
    // The page opener is shared by the whole program. It is kept here so that it can be put back
    // after the click.
    const auto previous = HLHelp::OpenPage;
    HLHelp::OpenPage = [&](const QString &file) {
        opened << file;
        return true;
    };
    const QString page = HLHelp::TopicFile(QStringLiteral("CloudBackup.htm"));
    // Decides whether the test makes its own page and deletes it again. A help page that is
    // already there is neither overwritten nor removed.
    const bool existed = QFileInfo::exists(page);
    if (!existed) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(page).absolutePath()));
        CoreUiFixtures::WriteFile(page, "<html></html>");
    }
    QTest::mouseClick(dialog.ButtonHelp, Qt::LeftButton);
    // Put back before the test returns, because the replacement refers to the local list opened.
    HLHelp::OpenPage = previous;
    if (!existed)
        QFile::remove(page);
    EXPECT_EQ(opened, QStringList{page});
}

// The about box creates the dialog itself, so the test cannot prepare it beforehand.
// CloudBackupOpened passes the new dialog out, which is the moment to connect the fake and set the
// answers. The box is expected to offer the restore without the backup button.
TEST(DBInHLCloudForm, TheAboutBoxOffersTheRestore)
{
    for (const bool restore : {false, true}) {
        TCloudModule m;
        TFormInfo box(&m.dm);
        TFakeCloud cloud;
        cloud.backups = {{QStringLiteral("docA"), Newest, m.dm.DBID, 100, 1}};
        box.CloudBackupOpened = [&](TfrmDBInHLCloud &dialog) {
            cloud.attach(dialog);
            dialog.AskRestore = [restore](const QString &) { return restore; };
            dialog.Execute = [&](TfrmDBInHLCloud &d) {
                d.show();
                EXPECT_FALSE(d.btnCreateDBBackup->isVisible());
                EXPECT_TRUE(d.btnRestoreDB->isVisible());
                QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
                if (restore)
                    cloud.restore(100, QStringLiteral("Datenbanksicherung wiederhergestellt"), false);
                // Possible in both runs: with No nothing was started, and with Yes the report of
                // 100 has already ended the operation.
                d.close();
            };
        };
        // The return value has to follow the outcome of the restore, not the mere opening of the
        // dialog, which happens in both runs.
        EXPECT_EQ(box.ShowCloudRestore(), restore);
        EXPECT_EQ(cloud.restored.size(), restore ? 1 : 0);
    }
}
