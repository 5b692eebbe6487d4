// Changes of one installation reach the other: entries with their values, edits and deletes,
// master data an entry needs; each as one document in the cloud whose id is the origin of the
// received change.
#include "tests/cloud/sync/e2e/EndToEndSupport.h"

using namespace SyncE2E;

namespace {

const QString JournalRow = QStringLiteral(
    "SELECT PersId, ActDate, StartTime, EndTime, Time100Min, CostId, CatId, Text FROM Journal ORDER BY StartTime");

} // namespace

TEST_F(EndToEnd, AnEntryItsEditAndItsDeleteReachTheOtherInstallation)
{
    StartBoth();
    ASSERT_TRUE(Book(*A, 8, 1, QString::fromUtf8("Sitzung «Ä»")));
    ASSERT_TRUE(WaitForSql(*B, JournalRow, QString::fromUtf8("1|45642|80000|90000|10000|1|1|Sitzung «Ä»")));
    // One document in the cloud; its id is the origin of the change on B.
    QJsonArray docs = CloudDocs(Account);
    ASSERT_EQ(docs.size(), 1);
    const QString id = DocId(docs[0]);
    EXPECT_TRUE(B->Sql(QStringLiteral("SELECT Message FROM AuditTrail WHERE Trigger = 2"))
                    .contains(QStringLiteral("durch ") + id));
    // A's command went, with its row of table Sync.
    EXPECT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));

    // The edit: moved to 10:00 with another text.
    ASSERT_EQ(A->Dm->ReplaceInJournal(1, 45642.0, 8 / 24.0, 1, 1, 45642.0, 10 / 24.0, 11.5 / 24.0,
                                      QStringLiteral("verschoben"), QStringLiteral("ANNA"), -1, uaCloudSynch),
              TJournalReplace::Done);
    ASSERT_TRUE(WaitForSql(*B, JournalRow, QStringLiteral("1|45642|100000|115000|15000|1|-1|verschoben")));
    // The delete.
    ASSERT_TRUE(A->Dm->DeleteFromJournal(1, 45642.0, 10 / 24.0, QStringLiteral("ANNA"), uaCloudSynch));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Journal"), QStringLiteral("0")));
    docs = CloudDocs(Account);
    EXPECT_EQ(docs.size(), 4); // insert, the edit's delete and insert, the delete
    // Nothing came back to A: its own documents are skipped.
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 2 AND Message LIKE 'Journal%'")),
              QStringLiteral("0"));
}
