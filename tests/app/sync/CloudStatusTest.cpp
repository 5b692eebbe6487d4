// The cloud synchronisation as the program wires it, with the main window and the login window:
// the status panel follows connect, drop and reconnect; a user disabled in the cloud holds every
// change until the main window's reconnect signs in again. Against the Auth and Firestore
// emulators of the CTest fixtures.
#include "app/Startup.h"
#include "dialogs/LoginForm.h"
#include "views/MainForm.h"

#include "tests/cloud/sync/e2e/EndToEndSupport.h"
#include "tests/support/TcpProxy.h"

#include <QImage>
#include <QLineEdit>
#include <QStatusBar>

using namespace SyncE2E;

namespace {

const QString Connected = QStringLiteral("Verbunden mit Cloud");
const QString Disconnected = QStringLiteral("Getrennt von Cloud");

class CloudStatus : public EndToEnd {
protected:
    // A with the main window and the login window, wired as the program wires them.
    void StartAWithWindows()
    {
        A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
        DataMain = A->Dm.get();
        Main = std::make_unique<TFormMain>();
        Login = std::make_unique<TFormLogin>();
        A->Dm->SetMainForm(Main.get());
        WireCloudSynch(*A->Dm, *Main, *Login);
        // The program's order of things with pauses short enough for a test.
        A->Dm->CloudSynchFactory = TCloudSynchThread::Factory(TestPauses());
        Main->resize(1100, 700);
        Main->show();
        Main->SetUser(EMail, 0x3C3FFFF, 1, true);
        Login->EditUser->setText(EMail);
        Login->EditPassWord->setText(Password);
        // What the login does once the user is checked.
        Login->StartCloudSync(Login->EditUser->text(), Login->EditPassWord->text());
    }

    void TearDown() override
    {
        // As the program ends: the windows that stay a moment longer no longer reach the data
        // module (the list pages answer the journal query's last reset while it goes).
        DataMain = nullptr;
        if (A)
            A->Close();
        Main.reset();
        Login.reset();
        EndToEnd::TearDown();
    }

    QString Panel() const { return Main->StatusPanelText(4); }
    bool WaitForPanel(const QString &Text) { return WaitUntil([&] { return Panel() == Text; }); }
    void Grab(const QString &Name)
    {
        EXPECT_TRUE(Main->statusBar()->grab().save(TestSupport::ScreenshotPath(Name)));
    }

    std::unique_ptr<TFormMain> Main;
    std::unique_ptr<TFormLogin> Login;
};

} // namespace

TEST_F(CloudStatus, ThePanelFollowsConnectDropAndReconnect)
{
    TestSupport::TTcpProxy relay(FirestorePort());
    PointFirestoreAt(relay.BaseUrl());
    StartAWithWindows();
    ASSERT_TRUE(WaitForPanel(Connected)) << Panel().toStdString();
    EXPECT_TRUE(A->Dm->IsCloudSynchRunning());
    EXPECT_EQ(A->Dm->GetCloudStateStr(), QStringLiteral("Verbunden mit Production"));
    Grab(QStringLiteral("sync-status-connected.png"));
    EXPECT_TRUE(Main->grab().save(TestSupport::ScreenshotPath(QStringLiteral("sync-main-window.png"))));

    relay.SetRefuse(true);
    relay.DropAll();
    ASSERT_TRUE(WaitForPanel(Disconnected));
    Grab(QStringLiteral("sync-status-dropped.png"));
    // Still signed in: the channel comes back by itself, no new sign-in is due.
    EXPECT_FALSE(Main->TimerReconnectCloud.isActive());

    relay.SetRefuse(false);
    ASSERT_TRUE(WaitForPanel(Connected));
    Grab(QStringLiteral("sync-status-reconnected.png"));
}

TEST_F(CloudStatus, ADisabledUserHoldsEverythingUntilTheReconnectSignsInAgain)
{
    StartAWithWindows();
    B = std::make_unique<TInstallation>(FileB, QStringLiteral("sys-B-") + Account);
    B->Start(EMail, Password);
    ASSERT_TRUE(WaitForPanel(Connected));
    ASSERT_TRUE(B->WaitConnected());
    int signIns = 0;
    const std::function<void()> reconnect = Main->ReconnectCloud;
    Main->ReconnectCloud = [&] {
        ++signIns;
        reconnect();
    };
    Main->TimerReconnectCloud.setInterval(300);

    DisableUser(Uid, true);
    // A renewal of the token (what its expiry brings) is refused: the session is gone.
    EXPECT_ANY_THROW(A->Thread()->Config()->Auth()->CheckAndRefreshTokenSynchronous(true));
    ASSERT_TRUE(Book(*A, 8));
    ASSERT_TRUE(Book(*A, 9));
    ASSERT_TRUE(WaitForPanel(Disconnected));
    EXPECT_FALSE(A->Dm->IsCloudSynchRunning());
    EXPECT_EQ(A->Dm->GetCloudState(), csAuthFailed);
    // The reconnect tries again and again; while the user is disabled nothing goes out.
    ASSERT_TRUE(WaitUntil([&] { return signIns >= 2; }));
    EXPECT_EQ(Panel(), Disconnected);
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("2"));
    EXPECT_EQ(CloudDocs(Account).size(), 0);
    Grab(QStringLiteral("sync-status-signed-out.png"));

    DisableUser(Uid, false);
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT group_concat(StartTime) FROM (SELECT StartTime FROM Journal ORDER BY StartTime)"),
                           QStringLiteral("80000,90000")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    ASSERT_TRUE(WaitForPanel(Connected));
    EXPECT_TRUE(A->Dm->IsCloudSynchRunning());
    EXPECT_FALSE(Main->TimerReconnectCloud.isActive());
}
