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

TEST_F(EndToEnd, MasterDataAndAnEntryForItReachTheOtherInstallation)
{
    StartBoth();
    TDataMain &a = *A->Dm;
    const QString person = TDataMain::GenerateSID();
    ASSERT_TRUE(a.InsertOrUpdatePersonel(person, QStringLiteral("Claudia"), QStringLiteral("Neu"),
                                         QStringLiteral("756.1"), QStringLiteral("Weg 1"),
                                         QString::fromUtf8("8000 Zürich"), 45600.0, 1.25, 2, 3,
                                         QStringLiteral("ANNA"), uaCloudSynch));
    const qint64 group = a.CreateNewGroup(0, QStringLiteral("Kunden"));
    ASSERT_GT(group, 0);
    const QString inGroup = TDataMain::GenerateSID();
    const QString topLevel = TDataMain::GenerateSID();
    ASSERT_TRUE(a.InsertOrUpdateCost(inGroup, QStringLiteral("Projekt X"), 255, 0, 2, group, QStringLiteral("Bern"),
                                     QStringLiteral("ANNA"), true, false, uaCloudSynch));
    ASSERT_TRUE(a.InsertOrUpdateCost(topLevel, QStringLiteral("Intern"), 7, 1, 3, 0, QString(),
                                     QStringLiteral("ANNA"), true, false, uaCloudSynch));
    ASSERT_TRUE(a.InsertInJournal(3, 2, 45642.0, 8 / 24.0, 9 / 24.0, QStringLiteral("Projekt"),
                                  QStringLiteral("ANNA"), -1, uaCloudSynch));
    ASSERT_TRUE(a.InsertInJournal(3, 3, 45642.0, 9 / 24.0, 10 / 24.0, QStringLiteral("Intern"),
                                  QStringLiteral("ANNA"), -1, uaCloudSynch));
    ASSERT_TRUE(a.InsertOrUpdateExpense(45642.0, 1, 3, 2, 17, QStringLiteral("Zug"), 4250, 0, 0, 0.0, QString(),
                                        QStringLiteral("ANNA"), uaCloudSynch));

    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Journal"), QStringLiteral("2")))
        << B->Sql(QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid")).toStdString();
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT PersID, FirstName, LastName, ID, Address1, Address2, SaldoDate, SaldoTime, "
                                    "Style FROM Pers WHERE SyncID = '%1'")
                         .arg(person)),
              QString::fromUtf8("3|Claudia|Neu|756.1|Weg 1|8000 Zürich|45600|300000|2"));
    // The unit in the group is filed under the group that came with its id; the other one at the
    // top level.
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT c.CostId, c.CostName, c.Color, c.Attrib, ifnull(c.Address, ''), "
                                    "ifnull(g.GroupName, '-') FROM Cost c LEFT JOIN CostGrp g ON g.GroupID = c.GroupID "
                                    "WHERE c.SyncID IN ('%1', '%2') ORDER BY c.CostId")
                         .arg(inGroup, topLevel)),
              QStringLiteral("2|Projekt X|255|0|Bern|Kunden\n3|Intern|7|1||-"));
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT g.SyncID FROM CostGrp g WHERE g.GroupName = 'Kunden'")),
              A->Sql(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = %1").arg(group)));
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT p.SyncID, c.SyncID, j.Text FROM Journal j JOIN Pers p ON p.PersID = j.PersId "
                                    "JOIN Cost c ON c.CostId = j.CostId ORDER BY j.StartTime")),
              QStringLiteral("%1|%2|Projekt\n%1|%3|Intern").arg(person, inGroup, topLevel));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT e.ActDate, p.SyncID, c.SyncID, e.BelegNo, e.Text, e.Typ, e.Amount "
                                              "FROM Expense e JOIN Pers p ON p.PersID = e.PersId "
                                              "JOIN Cost c ON c.CostId = e.CostId"),
                           QStringLiteral("45642|%1|%2|17|Zug|1|4250").arg(person, inGroup)));
}
