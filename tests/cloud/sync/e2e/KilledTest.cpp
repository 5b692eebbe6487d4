// An installation killed at the worst moments loses nothing and doubles nothing: changes booked
// while offline are in table Sync and go out at the next start; a command whose commit reached
// the cloud but whose answer did not goes out again under its id, and the cloud takes it as
// written. A change whose row of table Sync cannot be written is refused as a whole.
#include "tests/cloud/sync/e2e/EndToEndSupport.h"
#include "tests/support/TcpProxy.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace SyncE2E;

namespace {

// Installation A in the probe program, with its Firestore traffic through the given address.
class TProbe {
public:
    TProbe(const QString &File, const QString &SystemID, const QString &EMail, const QString &Password,
           const QString &FirestoreAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HORALOG_FIREBASE_PROJECT_ID"), ProjectID);
        env.insert(QStringLiteral("HORALOG_FIREBASE_API_KEY"), QStringLiteral("emulator-key"));
        env.insert(QStringLiteral("HORALOG_IDENTITYTOOLKIT_URL"), AuthBase() + QStringLiteral("/identitytoolkit.googleapis.com"));
        env.insert(QStringLiteral("HORALOG_SECURETOKEN_URL"), AuthBase() + QStringLiteral("/securetoken.googleapis.com"));
        env.insert(QStringLiteral("HORALOG_FIRESTORE_URL"), FirestoreAddress);
        env.insert(QStringLiteral("HORALOG_FIRESTORE_LISTEN_URL"), FirestoreAddress);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        fProcess.setProcessEnvironment(env);
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(QStringLiteral(HORALOG_SYNC_PROBE), {File, SystemID, EMail, Password});
        EXPECT_TRUE(fProcess.waitForStarted());
    }
    ~TProbe() { Kill(); }

    // Waits until the probe wrote the line.
    bool WaitForLine(const QString &Line, int DeadlineMs = 60000)
    {
        return WaitUntil(
            [&] {
                fProcess.waitForReadyRead(10);
                fOutput += QString::fromUtf8(fProcess.readAllStandardOutput());
                return fOutput.split(QLatin1Char('\n')).contains(Line);
            },
            DeadlineMs);
    }
    bool Book(int Hour, int Count)
    {
        fProcess.write(QStringLiteral("book %1 %2\n").arg(Hour).arg(Count).toUtf8());
        return WaitForLine(QStringLiteral("booked %1").arg(Count));
    }
    // SIGKILL: no shut-down of any kind.
    void Kill()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        fProcess.kill();
        fProcess.waitForFinished(10000);
    }
    QString Output() const { return fOutput; }

private:
    QProcess fProcess;
    QString fOutput;
};

class Killed : public EndToEnd {
protected:
    // B listens from the start, in this process.
    void StartB()
    {
        B = std::make_unique<TInstallation>(FileB, QStringLiteral("sys-B-") + Account);
        B->Start(EMail, Password);
        ASSERT_TRUE(B->WaitConnected());
    }
    // A again, in this process, on the file the probe left.
    void RestartA()
    {
        A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
        A->Start(EMail, Password);
        ASSERT_TRUE(A->WaitConnected());
    }
    QString ReceivedOnB()
    {
        return B->Sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 2 AND Message LIKE 'Journal Eintrag%'"));
    }
};

} // namespace

TEST_F(Killed, ChangesBookedOfflineGoOutAtTheNextStartEachOnce)
{
    StartB();
    TestSupport::TTcpProxy relay(FirestorePort());
    relay.SetRefuse(true);
    {
        TProbe probe(FileA, QStringLiteral("sys-A-") + Account, EMail, Password, relay.BaseUrl());
        ASSERT_TRUE(probe.WaitForLine(QStringLiteral("running"))) << probe.Output().toStdString();
        ASSERT_TRUE(probe.Book(8, 5));
        EXPECT_EQ(TestDb::Sql(FileA, QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("5"));
        probe.Kill();
    }
    EXPECT_EQ(CloudDocs(Account).size(), 0);
    EXPECT_EQ(TestDb::Sql(FileA, QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("5"));
    RestartA();
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Journal"), QStringLiteral("5")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    EXPECT_EQ(ReceivedOnB(), QStringLiteral("5"));
    EXPECT_EQ(CloudDocs(Account).size(), 5);
}

TEST_F(Killed, ACommitWhoseAnswerNeverCameIsWrittenOnce)
{
    StartB();
    TestSupport::TTcpProxy relay(FirestorePort());
    {
        TProbe probe(FileA, QStringLiteral("sys-A-") + Account, EMail, Password, relay.BaseUrl());
        ASSERT_TRUE(probe.WaitForLine(QStringLiteral("state %1").arg(int(ssHLCloudConnected))))
            << probe.Output().toStdString();
        // The commit reaches the cloud, its answer stays in the relay.
        relay.SetHoldServerData(true);
        ASSERT_TRUE(probe.Book(8, 1));
        ASSERT_TRUE(WaitUntil([this] { return CloudDocs(Account).size() == 1; }));
        const QString id = DocId(CloudDocs(Account)[0]);
        // Its id was stored with its row before it went out.
        EXPECT_EQ(TestDb::Sql(FileA, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.InFlight'")),
                  QStringLiteral("1:") + id);
        probe.Kill();
    }
    relay.SetHoldServerData(false);
    EXPECT_EQ(TestDb::Sql(FileA, QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("1"));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Journal"), QStringLiteral("1")));
    RestartA();
    // Sent again under its id: the cloud answers that it exists, and the row goes.
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    EXPECT_EQ(CloudDocs(Account).size(), 1);
    EXPECT_EQ(ReceivedOnB(), QStringLiteral("1"));
    EXPECT_EQ(A->Thread()->TotalProcessedQueueCmd(), 1);
}

TEST_F(Killed, AChangeWhoseRowOfTableSyncCannotBeWrittenIsRefused)
{
    StartBoth();
    A->Sql(QStringLiteral("CREATE TRIGGER NoSync BEFORE INSERT ON Sync BEGIN SELECT RAISE(ABORT, 'kein Platz'); END"));
    A->Dm->DisconnectDB();
    ASSERT_TRUE(A->Dm->ConnectDB(false));
    EXPECT_THROW(Book(*A, 8), EDatabaseError);
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringLiteral("0"));
    EXPECT_EQ(A->Thread()->PendingQueueCmd(), 0);
    // The next change, with room again, goes out alone.
    A->Sql(QStringLiteral("DROP TRIGGER NoSync"));
    ASSERT_TRUE(Book(*A, 9));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT StartTime FROM Journal"), QStringLiteral("90000")));
    EXPECT_EQ(CloudDocs(Account).size(), 1);
}
