// What the cloud refuses: a command it will never take is dropped with an error entry and the
// ones behind it follow; a refusal of every write holds them all, shown as an error, until it is
// lifted, and then they arrive in order.
#include "tests/cloud/sync/e2e/EndToEndSupport.h"
#include "tests/support/TcpProxy.h"

using namespace SyncE2E;

namespace {

int CommitsSent(const TestSupport::TTcpProxy &Relay)
{
    return Relay.ClientData().count("/documents:commit");
}

} // namespace

TEST_F(EndToEnd, ARefusedCommandIsDroppedAndARefusalOfAllHoldsEverythingUntilLifted)
{
    TestSupport::TTcpProxy relay(FirestorePort());
    PointFirestoreAt(relay.BaseUrl());
    StartBoth();
    // More than the 1 MiB a document may hold.
    ASSERT_TRUE(Book(*A, 7, 1, QString(1100 * 1024, QLatin1Char('x'))));
    ASSERT_TRUE(Book(*A, 8, 1, QStringLiteral("danach")));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT group_concat(Text) FROM Journal"), QStringLiteral("danach")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    const QString parked = A->Sql(QStringLiteral("SELECT Message FROM AuditTrail WHERE Importancy = 1 AND Message LIKE "
                                                 "'Synchronisation von der Cloud abgewiesen%'"));
    EXPECT_TRUE(parked.startsWith(QStringLiteral("Synchronisation von der Cloud abgewiesen und verworfen: "
                                                 "soInsertJournal (PersA1, 16.12.2024 07:00): ")))
        << parked.toStdString();
    EXPECT_GT(parked.size(), 100) << "the server's text is missing: " << parked.toStdString();
    EXPECT_EQ(CloudDocs(Account).size(), 1);

    // Rules that refuse every write of this account.
    PutRules(RulesDenyingWritesOf(Account));
    ASSERT_TRUE(Book(*A, 9, 1, QStringLiteral("eins")));
    ASSERT_TRUE(Book(*A, 10, 1, QStringLiteral("zwei")));
    ASSERT_TRUE(WaitUntil([this] { return A->Form.Last() == ssError; }));
    // Held: tried again and again, reported once.
    const int sent = CommitsSent(relay);
    ASSERT_TRUE(WaitUntil([&] { return CommitsSent(relay) >= sent + 2; }));
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("2"));
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Fehler in Cloud-Synchronisation "
                                    "bei OnSyncDocReceive:%'")),
              QStringLiteral("1"));
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringLiteral("1"));

    PutRules(RulesOpen());
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal ORDER BY StartTime)"),
                           QStringLiteral("danach,eins,zwei")));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    ASSERT_TRUE(WaitUntil([this] { return A->Form.Last() == ssHLCloudConnected; }));
    // In the cloud in the order they were made.
    QJsonArray docs = CloudDocs(Account);
    ASSERT_EQ(docs.size(), 3);
    QList<QPair<QString, QString>> byTime;
    for (const QJsonValue &d : docs) {
        const QJsonObject fields = d.toObject().value(QStringLiteral("fields")).toObject();
        byTime << qMakePair(fields.value(QStringLiteral("Updated")).toObject().value(QStringLiteral("timestampValue")).toString(),
                            fields.value(QStringLiteral("PI")).toObject().value(QStringLiteral("arrayValue")).toObject()
                                .value(QStringLiteral("values")).toArray().at(1).toObject()
                                .value(QStringLiteral("integerValue")).toString());
    }
    std::sort(byTime.begin(), byTime.end());
    EXPECT_EQ(byTime[0].second, QStringLiteral("80000"));
    EXPECT_EQ(byTime[1].second, QStringLiteral("90000"));
    EXPECT_EQ(byTime[2].second, QStringLiteral("100000"));
}
