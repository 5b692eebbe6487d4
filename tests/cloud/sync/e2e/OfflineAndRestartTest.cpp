// Installations that lose the connection keep their changes and send them in order once it is
// back; an installation that starts again receives only what is new and keeps its own edit of
// an entry it received shortly before.
#include "tests/cloud/sync/e2e/EndToEndSupport.h"
#include "tests/support/TcpProxy.h"

using namespace SyncE2E;

namespace {

// The start times ("HH:MM") of the received journal entries in the order they were applied.
const QString AppliedStarts = QStringLiteral(
    "SELECT group_concat(substr(Message, instr(Message, ' von ') + 5, 5), ',') FROM (SELECT Message FROM AuditTrail "
    "WHERE Trigger = 2 AND Message LIKE 'Journal Eintrag%' ORDER BY rowid)");

} // namespace

TEST_F(EndToEnd, ChangesMadeOfflineArriveInOrderOnceTheConnectionIsBack)
{
    // The service addresses are the process's: both installations go through the relay.
    TestSupport::TTcpProxy relay(FirestorePort());
    PointFirestoreAt(relay.BaseUrl());
    StartBoth();
    relay.SetRefuse(true);
    relay.DropAll();
    ASSERT_TRUE(WaitUntil([this] {
        return A->Form.Last() == ssHLCloudNotConnected && B->Form.Last() == ssHLCloudNotConnected;
    }));
    for (int h = 7; h < 18; ++h)
        ASSERT_TRUE(Book(*A, h, 1, QStringLiteral("A%1").arg(h)));
    ASSERT_TRUE(Book(*B, 8, 2, QStringLiteral("B8")));
    // Kept while offline: in table Sync, and waiting in the queue (ten) and beyond it (one).
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("11"));
    EXPECT_EQ(A->Thread()->PendingQueueCmd(), 11);
    EXPECT_EQ(A->Thread()->TotalProcessedQueueCmd(), 0);
    EXPECT_EQ(CloudDocs(Account).size(), 0);

    relay.SetRefuse(false);
    ASSERT_TRUE(WaitForSql(*B, AppliedStarts,
                           QStringLiteral("07:00,08:00,09:00,10:00,11:00,12:00,13:00,14:00,15:00,16:00,17:00")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT Text FROM Journal WHERE PersId = 2"), QStringLiteral("B8")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal WHERE PersId = 1 "
                                    "ORDER BY StartTime)")),
              QStringLiteral("A7,A8,A9,A10,A11,A12,A13,A14,A15,A16,A17"));
    EXPECT_EQ(CloudDocs(Account).size(), 12);
    EXPECT_EQ(A->Form.Last(), ssHLCloudConnected);
}

TEST_F(EndToEnd, ARestartReceivesOnlyWhatIsNewAndKeepsAnEditMadeRightAfterReceiving)
{
    StartBoth();
    ASSERT_TRUE(Book(*A, 8, 1, QStringLiteral("von A")));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT Text FROM Journal"), QStringLiteral("von A")));
    // B edits the entry right after it came; A gets the edit.
    ASSERT_EQ(B->Dm->ReplaceInJournal(1, 45642.0, 8 / 24.0, 1, 1, 45642.0, 8 / 24.0, 9 / 24.0, QStringLiteral("von B"),
                                      QStringLiteral("ANNA"), 1, uaCloudSynch),
              TJournalReplace::Done);
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT Text FROM Journal"), QStringLiteral("von B")));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    const QString receivedBefore = B->Sql(AppliedStarts);
    EXPECT_EQ(receivedBefore, QStringLiteral("08:00"));

    // B ends and starts again within the margin; meanwhile A books another entry.
    B.reset();
    ASSERT_TRUE(Book(*A, 10, 1, QStringLiteral("neu")));
    B = std::make_unique<TInstallation>(FileB, QStringLiteral("sys-B-") + Account);
    B->Start(EMail, Password);
    ASSERT_TRUE(B->WaitConnected());
    // The restarted listener first reads the whole margin again; on a loaded machine under the
    // sanitizers that has taken longer than the usual deadline.
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal ORDER BY StartTime)"),
                           QStringLiteral("von B,neu"), 60000));
    // The documents come in the order of their time: once the newest is applied, the older ones
    // of the margin have been handled (skipped) before it.
    EXPECT_EQ(B->Sql(AppliedStarts), QStringLiteral("08:00,10:00"));
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT Text FROM Journal WHERE StartTime = 80000")), QStringLiteral("von B"));
}
