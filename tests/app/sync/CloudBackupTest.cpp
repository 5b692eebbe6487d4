// The cloud backup dialog from the main window's menu, against the Auth and Firestore emulators
// of the CTest fixtures and the storage test server: an empty account, a backup that is listed
// and selected, a restore answered No and Yes (the file holds the backup again and the main
// window reloads), a backup of another database with its warning, and the dialog that cannot be
// closed while a stalled download runs.
#include "app/Startup.h"
#include "dialogs/DBInHLCloudForm.h"
#include "dialogs/LoginForm.h"
#include "views/MainForm.h"

#include "tests/cloud/sync/e2e/EndToEndSupport.h"
#include "tests/support/StorageTestServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace SyncE2E;

namespace {

class CloudBackup : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, Server.BaseUrl());
    }

    // A with the main window and the login window, wired as the program wires them, signed in.
    void StartAWithWindows()
    {
        A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
        A->Dm->DBFileName = FileA;
        DataMain = A->Dm.get();
        Main = std::make_unique<TFormMain>();
        Login = std::make_unique<TFormLogin>();
        A->Dm->SetMainForm(Main.get());
        WireCloudSynch(*A->Dm, *Main, *Login);
        A->Dm->CloudSynchFactory = TCloudSynchThread::Factory(TestPauses());
        Main->SetUser(EMail, 0x3C3FFFF, 1, true);
        Login->EditUser->setText(EMail);
        Login->EditPassWord->setText(Password);
        Login->StartCloudSync(Login->EditUser->text(), Login->EditPassWord->text());
        ASSERT_TRUE(A->WaitConnected());
        AcceptTokensOf(*A);
        ASSERT_TRUE(Main->MenuCloudBackup->isEnabled());
    }
    // The storage server takes the installation's sign-in.
    void AcceptTokensOf(TInstallation &I)
    {
        fTokens << I.Thread()->Config()->Auth()->Token();
        Server.SetAcceptedTokens(fTokens);
    }

    void TearDown() override
    {
        DataMain = nullptr;
        if (A)
            A->Close();
        Main.reset();
        Login.reset();
        EndToEnd::TearDown();
    }

    // Opens the dialog from the menu; Drive runs while it is open (and must close it).
    void WithDialog(const std::function<void(TfrmDBInHLCloud &)> &Drive)
    {
        int opened = 0;
        Main->CloudBackupOpened = [&](TfrmDBInHLCloud &dialog) {
            ++opened;
            dialog.Execute = [&](TfrmDBInHLCloud &d) {
                d.show();
                Drive(d);
                EXPECT_FALSE(d.isVisible());
            };
        };
        Main->MenuCloudBackup->trigger();
        EXPECT_EQ(opened, 1);
        Main->CloudBackupOpened = nullptr;
    }
    static bool WaitForList(TfrmDBInHLCloud &d, int Lines)
    {
        return WaitUntil([&] { return d.lstDBBackups->count() == Lines; });
    }
    static bool WaitIdle(TfrmDBInHLCloud &d) { return WaitUntil([&] { return !d.Busy(); }, 60000); }
    static QString Cats(TInstallation &I) { return I.Sql(QStringLiteral("SELECT group_concat(CatText) FROM Cat")); }

    TestSupport::TStorageTestServer Server;
    std::unique_ptr<TFormMain> Main;
    std::unique_ptr<TFormLogin> Login;

private:
    QStringList fTokens;
};

} // namespace

TEST_F(CloudBackup, ABackupIsListedAndARestoreBringsItBack)
{
    StartAWithWindows();
    QString backupId;
    WithDialog([&](TfrmDBInHLCloud &d) {
        ASSERT_TRUE(WaitForList(d, 1));
        EXPECT_EQ(d.lstDBBackups->item(0)->text(), QStringLiteral("Keine Datenbanksicherungen in der Cloud"));
        EXPECT_FALSE(d.lstDBBackups->isEnabled());
        EXPECT_FALSE(d.btnRestoreDB->isEnabled());

        QTest::mouseClick(d.btnCreateDBBackup, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d)) << d.lblStatus->text().toStdString();
        EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Datenbanksicherung hochgeladen"));
        ASSERT_TRUE(WaitUntil([&] { return d.lstDBBackups->isEnabled() && d.lstDBBackups->count() == 1; }));
        backupId = d.CloudDBBackupId();
        EXPECT_FALSE(backupId.isEmpty());
        EXPECT_EQ(d.lstDBBackups->currentRow(), 0);
        EXPECT_TRUE(d.btnRestoreDB->isEnabled());
        EXPECT_TRUE(d.memDBInfo->toPlainText().contains(QStringLiteral("1 Kategorien")));
        EXPECT_FALSE(d.memDBInfo->toPlainText().contains(QStringLiteral("Achtung")));
        EXPECT_TRUE(d.grab().save(TestSupport::ScreenshotPath(QStringLiteral("cloud-backup-e2e-created.png"))));
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
    });
    ASSERT_FALSE(backupId.isEmpty());
    EXPECT_TRUE(Server.ObjectNames(TCloudSynchThread::ConfiguredBucket())
                    .contains(QStringLiteral("dbBackups/-%1/%2.hldb").arg(Account, backupId)))
        << Server.ObjectNames(TCloudSynchThread::ConfiguredBucket()).join(QLatin1Char(' ')).toStdString();

    // Changed after the backup; No keeps the change, Yes brings the backup's state back.
    A->Sql(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (2, 'Nachher', 'NA', 'CatA2')"));
    ASSERT_EQ(Cats(*A), QStringLiteral("Entwicklung,Nachher"));
    for (const bool yes : {false, true}) {
        QStringList asked;
        WithDialog([&](TfrmDBInHLCloud &d) {
            d.AskRestore = [&](const QString &Text) {
                asked << Text;
                return yes;
            };
            ASSERT_TRUE(WaitUntil([&] { return d.CloudDBBackupId() == backupId; }));
            QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d)) << d.lblStatus->text().toStdString();
            EXPECT_EQ(d.DBRestored, yes) << d.lblStatus->text().toStdString();
            if (yes)
                EXPECT_TRUE(d.lblStatus->text().startsWith(
                    QStringLiteral("Datenbanksicherung wiederhergestellt und vorherige umbennant ")))
                    << d.lblStatus->text().toStdString();
            QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        });
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(Cats(*A), yes ? QStringLiteral("Entwicklung") : QStringLiteral("Entwicklung,Nachher"));
    }
    // The data module works on the restored file.
    EXPECT_TRUE(A->Dm->IsConnected());
    EXPECT_EQ(A->Dm->CountCat(), 1);
}

TEST_F(CloudBackup, ABackupOfAnotherDatabaseShowsTheWarning)
{
    // B's file is another database of the account.
    TestDb::Sql(FileB, QStringLiteral("UPDATE Control SET CtrlVal = 'andereDatenbank==' WHERE CtrlName = 'DBID'"));
    StartAWithWindows();
    B = std::make_unique<TInstallation>(FileB, QStringLiteral("sys-B-") + Account);
    B->Dm->DBFileName = FileB;
    B->Start(EMail, Password);
    ASSERT_TRUE(B->WaitConnected());
    AcceptTokensOf(*B);
    bool done = false, failed = true;
    B->Dm->CreateAndUploadDBBackup([&](int Percent, const QString &, bool IsError) {
        if (IsError || Percent >= 100) {
            done = true;
            failed = IsError;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }, 60000));
    ASSERT_FALSE(failed);
    WithDialog([&](TfrmDBInHLCloud &d) {
        ASSERT_TRUE(WaitUntil([&] { return d.lstDBBackups->isEnabled() && d.lstDBBackups->count() == 1; }));
        EXPECT_TRUE(d.memDBInfo->toPlainText().contains(
            QStringLiteral("Achtung: Datenbank kann nicht mit aktueller synchronisiert werden!")))
            << d.memDBInfo->toPlainText().toStdString();
        EXPECT_TRUE(d.grab().save(TestSupport::ScreenshotPath(QStringLiteral("cloud-backup-e2e-other-db.png"))));
        d.close();
    });
}

TEST_F(CloudBackup, NoWayOutWhileTheDownloadStalls)
{
    StartAWithWindows();
    QString before;
    WithDialog([&](TfrmDBInHLCloud &d) {
        ASSERT_TRUE(WaitForList(d, 1));
        QTest::mouseClick(d.btnCreateDBBackup, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_TRUE(WaitUntil([&] { return !d.CloudDBBackupId().isEmpty(); }));
        before = Cats(*A);
        d.AskRestore = [](const QString &) { return true; };
        // The download's answer never comes; the transfer gives up only after its limit.
        TFirebaseServices::SetTransferTimeoutMs(3000);
        Server.InjectFault(TestSupport::TStorageTestServer::Stall, 10);
        QTest::mouseClick(d.btnRestoreDB, Qt::LeftButton);
        ASSERT_TRUE(d.Busy());
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.close());
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.grab().save(TestSupport::ScreenshotPath(QStringLiteral("cloud-backup-e2e-stalled.png"))));
        // The failure is the last report: now it closes.
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_FALSE(d.DBRestored);
        EXPECT_EQ(d.lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
        Server.ClearFaults();
        EXPECT_TRUE(d.close());
    });
    EXPECT_EQ(Cats(*A), before);
    EXPECT_TRUE(A->Dm->IsConnected());
}
