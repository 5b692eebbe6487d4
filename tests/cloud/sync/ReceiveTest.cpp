// What the synchronisation does with a received document, without any network: a change of
// another installation reaches the data module's handler with the document id as origin and
// moves the position; the installation's own documents and documents handled already are
// skipped; foreign database ids, operations unknown here and documents that cannot be read are
// reported. Also the queue that the writer takes its commands from.
#include "tests/cloud/sync/SyncTestSupport.h"

#include "cloud/client/Configuration.h"
#include "cloud/client/Services.h"
#include "data/CoreStrings.h"
#include "tests/data/MasterDataFixture.h"

using namespace SyncTest;

namespace {

const QString Me = QStringLiteral("sys-me");

class Receive : public MasterData::Fixture {
protected:
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES (1, 'Anna', 'Muster', '', 0, 'P1');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES (1, 'Beratung', 0, 0, 0, 'C1')");
    }

    void SetUp() override
    {
        MasterData::Fixture::SetUp();
        dm.SetSyncCommandSink(nullptr);
        dm.DBID = SenderA().DatabaseID;
        dm.SetDateRange();
        // This installation's database id is A's; the project is the build's (no request is made).
        TFirebaseServices::SetApiKey(QStringLiteral("test-key"));
        thread = std::make_unique<TCloudSynchThread>(
            Account, SenderA().DatabaseID, Me, nullptr,
            [this](TSyncCmd::TSyncOpCategory Operation, const QString &Msg) {
                errors << QStringLiteral("%1:%2").arg(int(Operation)).arg(Msg);
            },
            false);
        thread->AttachDataModule(&dm);
        thread->AttachHandlers();
    }

    void TearDown() override
    {
        thread.reset();
        TFirebaseServices::ResetToDefaults();
    }

    // A document as another installation (sender) wrote it, with the server's time.
    IFirestoreDocumentPtr Document(const TSyncCmd &Cmd, const QDateTime &Updated)
    {
        Cmd.SyncDoc()->Updated = Updated;
        const IFirestoreDocumentPtr saved = Cmd.SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal});
        return TFirestoreDocument::CreateFromJSONObj(TJSON::parse(JSONText(saved->AsJSON())));
    }
    std::unique_ptr<TSyncCmd> Entry(const TSyncSender &From, int Hour)
    {
        return TSyncCmd::DoJournal(From, Account, 45642, Hour / 24.0, (Hour + 1) / 24.0, "P1", "C1", "",
                                   QStringLiteral("um %1").arg(Hour), false);
    }
    QString journal() { return sql(QStringLiteral("SELECT StartTime, Text FROM Journal ORDER BY StartTime")); }
    QString position() { return MasterData::ControlValue(file, QStringLiteral("Synch.LastJournalId")); }

    std::unique_ptr<TCloudSynchThread> thread;
    QStringList errors;
    const QDateTime t0 = QDateTime(QDate(2024, 12, 16), QTime(9, 0), Qt::UTC);
};

TSyncSender Own()
{
    TSyncSender s = SenderA();
    s.InstanceID = Me;
    return s;
}

} // namespace

TEST_F(Receive, AChangeOfAnotherInstallationIsAppliedOnceAndMovesThePosition)
{
    const auto cmd = Entry(SenderA(), 8);
    const IFirestoreDocumentPtr doc = Document(*cmd, t0);
    thread->OnSyncDocChanged(doc);
    EXPECT_EQ(journal(), QStringLiteral("80000|um 8"));
    EXPECT_TRUE(lastAudit().endsWith(QStringLiteral("durch ") + cmd->SyncDoc()->SynclID())) << lastAudit().toStdString();
    EXPECT_TRUE(lastAudit().startsWith(QStringLiteral("2|3|Journal Eintrag")));
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:00.000Z"));
    EXPECT_EQ(thread->LastUTCSynch(), t0);
    EXPECT_EQ(thread->UpdatedJournals(), 1);
    EXPECT_EQ(thread->UpdatedGUI(), 1);
    EXPECT_EQ(thread->UpdatedDelayed(), 0);

    // Delivered again (a channel that resumes): handled already, skipped.
    sql(QStringLiteral("DELETE FROM Journal"));
    thread->OnSyncDocChanged(doc);
    EXPECT_EQ(journal(), QString());
    EXPECT_EQ(thread->UpdatedJournals(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Receive, TheInstallationsOwnDocumentsOnlyMoveThePosition)
{
    thread->OnSyncDocChanged(Document(*Entry(Own(), 8), t0.addSecs(5)));
    EXPECT_EQ(journal(), QString());
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:05.000Z"));
    EXPECT_EQ(thread->UpdatedGUI() + thread->UpdatedDelayed(), 0);
    // An earlier document that comes later does not move it back, but is applied.
    thread->OnSyncDocChanged(Document(*Entry(SenderA(), 9), t0));
    EXPECT_EQ(journal(), QStringLiteral("90000|um 9"));
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:05.000Z"));

    // After a restore from a backup of 09:00: its own documents written since are applied, as
    // the restored file no longer holds their changes; those up to the backup's position are not.
    dm.RestartSyncPositionAt(t0);
    thread->OnSyncDocChanged(Document(*Entry(Own(), 7), t0.addSecs(-1)));
    thread->OnSyncDocChanged(Document(*Entry(Own(), 10), t0.addSecs(2)));
    EXPECT_EQ(journal(), QStringLiteral("90000|um 9\n100000|um 10"));
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:02.000Z"));
}

TEST_F(Receive, ForeignDatabaseIdsAreReportedOncePerIdAndStillApplied)
{
    TSyncSender other = SenderB();
    for (int h = 8; h < 11; ++h)
        thread->OnSyncDocChanged(Document(*Entry(other, h), t0.addSecs(h)));
    TSyncSender third = SenderB();
    third.DatabaseID = QStringLiteral("DBc");
    thread->OnSyncDocChanged(Document(*Entry(third, 12), t0.addSecs(12)));
    EXPECT_EQ(journal(), QStringLiteral("80000|um 8\n90000|um 9\n100000|um 10\n120000|um 12"));
    EXPECT_EQ(errors, QStringList({QStringLiteral("0:Datenbank ID passt nicht: erwartet %1 ,empfangen %2")
                                       .arg(SenderA().DatabaseID, SenderB().DatabaseID),
                                   QStringLiteral("0:Datenbank ID passt nicht: erwartet %1 ,empfangen DBc")
                                       .arg(SenderA().DatabaseID)}));

    // Without a database id of its own the installation takes the first one it receives.
    errors.clear();
    thread.reset();
    thread = TCloudSynchThread::Create4Test(TFirebaseConfiguration::Create(QStringLiteral("key"), SenderA().ProjectID),
                                            Account, Me);
    thread->AttachDataModule(&dm);
    thread->AttachHandlers();
    thread->OnSyncError = [this](TSyncCmd::TSyncOpCategory Operation, const QString &Msg) {
        errors << QStringLiteral("%1:%2").arg(int(Operation)).arg(Msg);
    };
    thread->OnSyncDocChanged(Document(*Entry(other, 14), t0.addSecs(14)));
    thread->OnSyncDocChanged(Document(*Entry(other, 15), t0.addSecs(15)));
    EXPECT_EQ(errors, QStringList({QStringLiteral("0:Keine Databank ID: temporäre ID %1 verwendet").arg(other.DatabaseID)}));
}

TEST_F(Receive, DocumentsThatCannotBeUsedAreReportedAndSkipped)
{
    thread->OnSyncDocChanged(Document(*Entry(SenderB(), 8), t0));
    errors.clear();
    // An operation of a newer version: reported; the position moves past it.
    auto newer = Entry(SenderB(), 9);
    newer->SyncDoc()->SynchOp = static_cast<TSynchOp>(18);
    thread->OnSyncDocChanged(Document(*newer, t0.addSecs(10)));
    EXPECT_EQ(errors, QStringList({QStringLiteral("0:Unsupported SyncOp 18 received")}));
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:10.000Z"));
    // Five integers where six belong: cannot be read, reported, the position stays.
    errors.clear();
    const IFirestoreDocumentPtr broken = Document(*Entry(SenderB(), 10), t0.addSecs(20));
    TJSON fields = broken->AsJSON().at("fields");
    fields["PI"]["arrayValue"]["values"].erase(5);
    const IFirestoreDocumentPtr fiveValues = TFirestoreDocument::CreateFromJSONObj(
        TJSON{{"name", broken->DocumentName(true).toStdString()}, {"fields", fields}});
    thread->OnSyncDocChanged(fiveValues);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("2:Number of received array elements 5"))) << errors[0].toStdString();
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:10.000Z"));
    // A change the data module refuses (an unknown person) is its own audit entry; it stops nothing.
    auto unknown = TSyncCmd::DoJournal(SenderB(), Account, 45642, 11 / 24.0, 12 / 24.0, "P9", "C1", "", "x", false);
    thread->OnSyncDocChanged(Document(*unknown, t0.addSecs(30)));
    EXPECT_TRUE(lastAudit().contains(QStringLiteral("Unknown PersonSID P9"))) << lastAudit().toStdString();
    thread->OnSyncDocChanged(Document(*Entry(SenderB(), 12), t0.addSecs(40)));
    EXPECT_EQ(journal(), QStringLiteral("80000|um 8\n120000|um 12"));
    EXPECT_EQ(position(), QStringLiteral("2024-12-16T09:00:40.000Z"));
}

TEST_F(Receive, AfterStopNothingReachesTheDataModule)
{
    thread->Stop();
    thread->OnSyncDocChanged(Document(*Entry(SenderB(), 8), t0));
    EXPECT_EQ(journal(), QString());
    EXPECT_EQ(position(), QString());
}

TEST_F(Receive, CommandsWaitInTheQueueAndBeyondItInTheOrderHandedOver)
{
    for (int h = 7; h < 18; ++h)
        EXPECT_FALSE(thread->SendCommand(Entry(Own(), h))); // the writer does not run yet
    EXPECT_EQ(thread->PendingQueueCmd(), 11);
    EXPECT_EQ(thread->TotalProcessedQueueCmd(), 0);
    // Each command gets the identity of the object it is handed to.
    TSyncCommandData data;
    data.AccountID = Account;
    data.PersSID = QStringLiteral("P1");
    thread->SendStoredCommand(data, 12, QStringLiteral("0123456789abcdefghijABCD"));
    EXPECT_EQ(thread->PendingQueueCmd(), 12);
    EXPECT_EQ(thread->Sender().InstanceID, Me);
    EXPECT_EQ(thread->Sender().DatabaseID, SenderA().DatabaseID);
    EXPECT_EQ(thread->Sender().ProjectID, TCloudSynchThread::ConfiguredProjectID());
    EXPECT_TRUE(thread->CheckFBID(QString()));
    EXPECT_TRUE(thread->CheckFBID(TCloudSynchThread::ConfiguredProjectID().toUpper()));
    EXPECT_FALSE(thread->CheckFBID(QStringLiteral("another-project")));
}
