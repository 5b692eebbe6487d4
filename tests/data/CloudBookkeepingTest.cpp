// The data module's cloud bookkeeping: the write-ahead rows of table Sync (in the transaction of
// the change, handed over after its commit), the commands on their way and their document ids,
// the refused ones, the position of the received documents with the ids in its margin, the start
// of the synchronisation after the login and its shut-down, and the cloud state.
#include "tests/data/MasterDataFixture.h"

#include "base/WinCrypto.h"
#include "data/CoreStrings.h"

#include <QRegularExpression>
#include <QSqlError>

#include <memory>

using namespace MasterData;

namespace {

// Monday 16 December 2024, inside the recorded main window's period.
constexpr qint64 Day = 45642;
// The divisor 1440.0 keeps this in floating point; whole-number division would turn the hours
// before midnight into 0. T(8) is 480 / 1440 = 0.333, the part of a day that the journal calls
// take beside the whole day number.
TDateTime T(int h, int m = 0) { return (h * 60 + m) / 1440.0; }

// One hand-over, copied at the moment of the call. Row 0 with an empty DocumentID is what
// FakeSynch::SendCommand records, so a command sent without a stored row can be told from one that
// has its row in table Sync.
struct THandOver {
    TSyncCommandData Command;
    qint64 Row = 0;
    // Empty for a new command. It is filled when a command already had an id in Synch.InFlight
    // before a restart.
    QString DocumentID;
    // The change's rows as another connection saw them when the command was handed over.
    QString JournalSeen;
};

// The synchronisation as the data module sees it, recording what it is given and asked.
class FakeSynch : public ICloudSynch {
public:
    // File is the database that is read at each hand-over. The fakes made by the factories pass an
    // empty path, which turns that reading off and leaves JournalSeen empty.
    explicit FakeSynch(QString File) : fFile(std::move(File)) {}
    // Goes through the same recording as the stored commands, so the tests that expect an empty
    // handedOver also notice a command sent this way.
    void SendCommand(const TSyncCommandData &Command) override { SendStoredCommand(Command, 0, QString()); }
    void SendStoredCommand(const TSyncCommandData &Command, qint64 SyncRow, const QString &DocumentID) override
    {
        // The count has to be taken here, during the call. Read after the change has returned, it
        // would show the committed rows whether the hand-over came before or after the commit.
        handedOver.push_back({Command, SyncRow, DocumentID,
                              fFile.isEmpty() ? QString() : TestSupport::Sqlite(fFile, QStringLiteral("SELECT COUNT(*) FROM Journal"))});
    }
    bool CheckFBID(const QString &FBID) const override
    {
        // An empty id passes because the first start has no project stored yet. The comparison
        // ignores case, so a stored "DEMO-Horalog" fits demo-horalog while "other-project" does
        // not.
        return FBID.isEmpty() || FBID.compare(project, Qt::CaseInsensitive) == 0;
    }
    QString ProjectID() const override { return project; }
    void SetLastUTCSynch(const QDateTime &Value) override { lastUTCSynch = Value; }
    QDateTime LastUTCSynch() const override { return lastUTCSynch; }
    // The number of commands handed over so far goes into the text, which makes the order
    // testable: "AttachHandlers(3)" says that three commands were queued before the handlers came.
    void AttachHandlers() override { calls << QStringLiteral("AttachHandlers(%1)").arg(handedOver.size()); }
    void StartUserLogin(const QString &EMail, const QString &Password, TOnAuthenticated OnAuthenticated) override
    {
        // The sign-in is recorded and its callback kept, but it is not called here. No sign-in
        // completes by itself; a test changes authState and started by hand instead.
        calls << QStringLiteral("StartUserLogin(%1,%2)").arg(EMail, Password);
        onAuthenticated = std::move(OnAuthenticated);
    }
    TAuthState AuthState() const override { return authState; }
    bool Started() const override { return started; }
    // Appears in the result of GetCloudUser only with DebugMode on.
    QString AuthUID() const override { return QStringLiteral("uid-7"); }
    QString UserInfo() const override { return QStringLiteral("Anna Muster\r\n\t\tanna@horalog.ch"); }
    void ChangeOwnPassword(const QString &, TOnFirebaseResp, TOnRequestError) override {}
    void Stop() override { calls << QStringLiteral("Stop"); }

    QString project = QStringLiteral("demo-horalog");
    QDateTime lastUTCSynch;
    // The tests set this and started directly, and the data module has to ask for both again each
    // time it reports its state.
    TAuthState authState = asPending;
    bool started = false;
    QStringList calls;
    std::vector<THandOver> handedOver;
    TOnAuthenticated onAuthenticated;

private:
    QString fFile;
};

// Fixture with a database of two persons, one cost and one category, and with a recording
// synchronisation connected as the sink. The sink is passed as a raw pointer and stays owned by
// this class, so tests that let StartCloudSync make its own object detach it first.
class CloudBookkeeping : public Fixture {
protected:
    // The SyncID texts matter more than the local numbers: table Sync names a person, cost or
    // category by them. An entry of person 1 on cost 1 in category 1 therefore has P1, C1 and K1
    // in its row.
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 0, 0, 'C1');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1')");
    }

    void SetUp() override
    {
        Fixture::SetUp();
        synch = std::make_unique<FakeSynch>(file);
        // Connected before the test body writes anything, so the first local change already
        // reaches the fake.
        dm.SetSyncCommandSink(synch.get());
        dm.SetDateRange();
    }

    // The fake is a member of this class and is destroyed before the base class part, so the data
    // module must let go of the pointer first.
    void TearDown() override { dm.SetSyncCommandSink(nullptr); }

    // Stores a local entry of one hour on Day: insert(8) runs from 80000 to 90000. Different hours
    // keep the entries of one person from overlapping. The action uaCloudSynch is what makes it a
    // change to be sent, with a row in table Sync. False means refused.
    bool insert(int hour, qint64 pers = 1)
    {
        return dm.InsertInJournal(pers, 1, static_cast<TDateTime>(Day), T(hour), T(hour + 1), QStringLiteral("Text"),
                                  QStringLiteral("ANNA"), 1, uaCloudSynch);
    }
    // PI2 holds the start of a journal entry as a number, 80000 for 8:00. Sorted by SyncID, the
    // rows come in the order in which they were written.
    QString syncRows() { return sql(QStringLiteral("SELECT SyncID, SyncOp, PersSID, PI2 FROM Sync ORDER BY SyncID")); }

    std::unique_ptr<FakeSynch> synch;
};

} // namespace

// ---- Written ahead

TEST_F(CloudBookkeeping, ALocalChangeAndItsRowOfTableSyncAreStoredTogetherThenHandedOver)
{
    ASSERT_TRUE(insert(8));
    ASSERT_TRUE(insert(9));
    EXPECT_EQ(syncRows(), QStringLiteral("1|0|P1|80000\n2|0|P1|90000"));
    // All 17 columns: the slots of the command as it was handed over.
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM Sync WHERE SyncID = 1")),
              QStringLiteral("1|0|P1|C1|K1|45642|80000|90000|0|0|0|Text|||||0.0"));
    // An assertion, because the lines below index the vector and must not run when there are fewer
    // elements.
    ASSERT_EQ(synch->handedOver.size(), 2u);
    EXPECT_EQ(synch->handedOver[0].Row, 1);
    EXPECT_EQ(synch->handedOver[1].Row, 2);
    EXPECT_TRUE(synch->handedOver[0].DocumentID.isEmpty());
    // Handed over only once committed: another connection sees the entry already.
    EXPECT_EQ(synch->handedOver[0].JournalSeen, QStringLiteral("1"));
    // Each entry has its own commit before its own hand-over, hence 1 and then 2. A hand-over
    // inside the transaction would have shown 0 and 1.
    EXPECT_EQ(synch->handedOver[1].JournalSeen, QStringLiteral("2"));
    // Counts the rows still waiting in table Sync, not the commands handed over; it falls when
    // SyncBookkeeping reports rows as written.
    EXPECT_EQ(dm.PendingSyncs, 2);

    // Received and internal writes write no row.
    EXPECT_TRUE(dm.InsertInJournal(QStringLiteral("P2"), QStringLiteral("C1"), static_cast<TDateTime>(Day), T(8),
                                   T(9), QString(), QStringLiteral("doc-1"), QString(), uaGUI));
    // Person 2 is used for both writes, as the hours from 8 to 10 of person 1 are taken. The
    // entries themselves are stored; what must be missing is a row in table Sync and a hand-over.
    EXPECT_TRUE(dm.InsertInJournal(2, 1, static_cast<TDateTime>(Day), T(10), T(11), QString(), QStringLiteral("x"), -1,
                                   uaNone));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("2"));
    EXPECT_EQ(synch->handedOver.size(), 2u);
}

// Six kinds of local change run against a table Sync that takes no rows. The row is part of the
// change's transaction, so when it fails nothing of the change may stay: no data, no hand-over, no
// audit entry and no trace in the caches.
TEST_F(CloudBookkeeping, AChangeWhoseRowCannotBeWrittenIsRefusedAsAWhole)
{
    // A trigger stands in for a full disk or a damaged table.
    sql(QStringLiteral("CREATE TRIGGER NoSync BEFORE INSERT ON Sync BEGIN SELECT RAISE(ABORT, 'Sync gesperrt'); END"));
    dm.DisconnectDB();
    ASSERT_TRUE(dm.ConnectDB(false));
    // Cleared after the reconnect, so that the audit rows checked in the loop come from the cases
    // and not from opening the database.
    sql(QStringLiteral("DELETE FROM AuditTrail"));

    struct Case {
        const char *name;
        // The kinds of change may report the failure differently, some by their result and some by
        // an exception. The loop below brings both to one flag.
        std::function<bool()> write; // false: refused (a thrown database error counts as refused)
        QString changed;             // SQL that counts what the change would have written
    };
    const Case cases[] = {
        {"journal entry", [this] { return insert(8); }, QStringLiteral("SELECT COUNT(*) FROM Journal")},
        {"replaced journal entry",
         [this] {
             // The old entry is written by plain SQL, past the data module, because a local insert
             // would itself be refused by the trigger. Its text 'alt' keeps it out of the count
             // below, which looks for the new entry.
             sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, "
                                "CatId) VALUES (45642, 120000, 2, 1, 130000, 10000, 'alt', -1)"));
             // A replacement has several outcomes, and Done alone counts as success; any other
             // value becomes false and so reads as refused.
             return dm.ReplaceInJournal(2, static_cast<TDateTime>(Day), T(12), 2, 1, static_cast<TDateTime>(Day),
                                        T(14), T(15), QStringLiteral("neu"), QStringLiteral("ANNA"), -1,
                                        uaCloudSynch) == TJournalReplace::Done;
         },
         QStringLiteral("SELECT COUNT(*) FROM Journal WHERE Text <> 'alt'")},
        {"person",
         [this] {
             // P9 with number 9 is not among the initial rows, so a row with PersID 9 or a cache
             // entry for P9 could come from this write alone. Both are checked, the cache after
             // the loop.
             return dm.InsertOrUpdatePersonel(QStringLiteral("P9"), QStringLiteral("Neu"), QStringLiteral("Person"),
                                              QString(), QString(), QString(), 0, 0, 0, 9, QStringLiteral("ANNA"),
                                              uaCloudSynch);
         },
         QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 9")},
        {"setting",
         [this] {
             return dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("EUR"),
                                     QStringLiteral("ANNA"), uaCloudSynch);
         },
         QStringLiteral("SELECT COUNT(*) FROM Control WHERE CtrlName = 'Options.Currency'")},
        {"expense",
         [this] {
             return dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day), 1, 1, 1, 5, QStringLiteral("Zug"), 4250, 0,
                                             0, 0.0, QString(), QStringLiteral("ANNA"), uaCloudSynch);
         },
         QStringLiteral("SELECT COUNT(*) FROM Expense")},
        {"week of a person",
         [this] {
             return dm.InsertOrUpdatePTime(QStringLiteral("P1"), 1, 2, 3, 4, 5, 6, 7, QStringLiteral("ANNA"),
                                           uaCloudSynch);
         },
         QStringLiteral("SELECT COUNT(*) FROM PTime")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = false;
        // The flag starts as false in each round, so an exception carrying another message than
        // the trigger's leaves it false and fails the case. An unrelated database error can
        // therefore not pass for the expected refusal.
        try {
            refused = !c.write();
        } catch (const EDatabaseError &e) {
            refused = QString::fromUtf8(e.what()).contains(QStringLiteral("Sync gesperrt"));
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(sql(c.changed), QStringLiteral("0"));
        // Also holds across the cases: a row left by an earlier one would show up here in the next
        // round.
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("0"));
        EXPECT_TRUE(synch->handedOver.empty());
        // No audit entry claims the change.
        EXPECT_FALSE(auditRows().contains(QStringLiteral("|3|"))) << auditRows().toStdString();
    }
    // The caches were rebuilt from what is stored: the person that was taken back is unknown.
    qint64 id = -1;
    EXPECT_FALSE(dm.TryGetPersonIDbySID(QStringLiteral("P9"), id));
    // The database is usable afterwards.
    sql(QStringLiteral("DROP TRIGGER NoSync"));
    // 16:00 is free for person 1. The count of 1 below is the row of this entry, so none of the
    // refused changes comes through late with the next commit.
    EXPECT_TRUE(insert(16));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("1"));
}

// A replacement is a delete and an insert that stand or fall together. It is tried first onto an
// occupied time and then onto a free one, with the same old entry as the starting point both
// times.
TEST_F(CloudBookkeeping, AReplacementThatIsRefusedLeavesNoRowAndHandsNothingOver)
{
    // Plain SQL again: the two entries exist without rows in table Sync, so whatever appears there
    // comes from the replacement.
    sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                       "VALUES (45642, 80000, 1, 1, 90000, 10000, 'a', -1), (45642, 100000, 1, 1, 110000, 10000, 'b', -1)"));
    // Moved onto the other entry: an overlap, the first entry stays.
    EXPECT_EQ(dm.ReplaceInJournal(1, static_cast<TDateTime>(Day), T(8), 1, 1, static_cast<TDateTime>(Day), T(10),
                                  T(11), QStringLiteral("x"), QStringLiteral("ANNA"), -1, uaCloudSynch),
              TJournalReplace::Overlap);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Sync")), QStringLiteral("0"));
    EXPECT_TRUE(synch->handedOver.empty());
    // Both texts are still there, so the entry at 8:00 was not lost although its replacement found
    // no room.
    EXPECT_EQ(sql(QStringLiteral("SELECT Text FROM Journal ORDER BY StartTime")), QStringLiteral("a\nb"));
    // Done: the delete and the insert, in this order, in one commit with their rows.
    EXPECT_EQ(dm.ReplaceInJournal(1, static_cast<TDateTime>(Day), T(8), 1, 1, static_cast<TDateTime>(Day), T(12),
                                  T(13), QStringLiteral("x"), QStringLiteral("ANNA"), -1, uaCloudSynch),
              TJournalReplace::Done);
    // Operation 1 is the delete and carries the old start 80000; operation 0 is the insert with
    // the new start 120000. The numbers begin at 1, so the refused attempt has used none. Sent the
    // other way round, the new entry could meet the old one still in place.
    EXPECT_EQ(sql(QStringLiteral("SELECT SyncID, SyncOp, PI2 FROM Sync ORDER BY SyncID")),
              QStringLiteral("1|1|80000\n2|0|120000"));
    ASSERT_EQ(synch->handedOver.size(), 2u);
    EXPECT_EQ(synch->handedOver[0].Command.SyncOp, soDeleteJournal);
    EXPECT_EQ(synch->handedOver[1].Command.SyncOp, soInsertJournal);
}

// ---- What the synchronisation reports back

TEST_F(CloudBookkeeping, WrittenRowsGoAndTheIdsOnTheirWayAreKept)
{
    // Hours 8 to 12 give the rows 1 to 5, which the steps below take away bit by bit.
    for (int h = 8; h < 13; ++h)
        ASSERT_TRUE(insert(h));
    // The first list names rows that are done and can go, the second the commands on their way
    // with their document ids. Nothing is done yet, so the five rows stay and the ids are stored
    // as "row:id", separated by blanks.
    dm.SyncBookkeeping({}, {{1, QStringLiteral("docA")}, {2, QStringLiteral("docB")}});
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.InFlight")), QStringLiteral("1:docA 2:docB"));
    // Rows 1 and 2 are deleted and their ids leave Synch.InFlight in the same call, while row 3
    // enters with docC. Three rows remain, which is what PendingSyncs shows.
    dm.SyncBookkeeping({1, 2}, {{3, QStringLiteral("docC")}});
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SyncID) FROM Sync")), QStringLiteral("3,4,5"));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.InFlight")), QStringLiteral("3:docC"));
    EXPECT_EQ(dm.PendingSyncs, 3);

    // Refused for good: the row goes, the reason is an error entry.
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    // Row 3 was on its way as docC, so parking it has to clear its id as well as its row. An id
    // left behind would name a command that no longer exists.
    dm.SyncCommandParked(3, QStringLiteral("soInsertJournal (P1, 16.12.2024 10:00): Document too large"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SyncID) FROM Sync")), QStringLiteral("4,5"));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.InFlight")), QString());
    EXPECT_EQ(lastAudit(), QStringLiteral("2|1|Synchronisation von der Cloud abgewiesen und verworfen: soInsertJournal "
                                          "(P1, 16.12.2024 10:00): Document too large"));

    // The numbering goes on above every number still named, also when its row is gone.
    dm.SyncBookkeeping({4, 5}, {{9, QStringLiteral("docX")}});
    // Table Sync is empty now, and the highest number is named in Synch.InFlight alone: 9 for
    // docX. After reopening, the next row must be 10. Counting from the table would give a low
    // number again, and a new command that came to number 9 would be taken for docX.
    dm.DisconnectDB();
    ASSERT_TRUE(dm.ConnectDB(false));
    ASSERT_TRUE(insert(14));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SyncID) FROM Sync")), QStringLiteral("10"));
}

TEST_F(CloudBookkeeping, ARestartSendsTheStoredCommandsInOrderAndEachOnItsWayUnderItsId)
{
    // Rows 1 to 4. The report that follows leaves three kinds behind: row 1 is done and gone, rows
    // 2 and 3 are on their way with ids, and row 4 has no id yet.
    for (int h = 8; h < 12; ++h)
        ASSERT_TRUE(insert(h));
    dm.SyncBookkeeping({1}, {{2, QStringLiteral("doc2")}, {3, QStringLiteral("doc3")}});
    // The next start, with a cloud account.
    dm.SetSyncCommandSink(nullptr);
    // Without an account id StartCloudSync makes no synchronisation object, and there would be
    // nothing to hand the rows to.
    sql(QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', 'acc42')"));
    // A second data module on the same file plays the next program start. It has none of the first
    // one's memory, so what it sends can come from the database alone.
    TDataMain next;
    next.Now = [] { return FixedNow(); };
    ASSERT_TRUE(next.CheckDatabase(file));
    ASSERT_TRUE(next.ConnectDB(false));
    FakeSynch *started = nullptr;
    // The data module becomes the owner of the object; the test keeps a plain pointer to look
    // inside, valid as long as the data module keeps the object.
    next.CloudSynchFactory = [&started](TDataMain &) {
        auto s = std::make_unique<FakeSynch>(QString());
        started = s.get();
        return s;
    };
    next.StartCloudSync(QStringLiteral("anna@horalog.ch"), QStringLiteral("geheim"));
    ASSERT_NE(started, nullptr);
    ASSERT_EQ(started->handedOver.size(), 3u);
    EXPECT_EQ(started->handedOver[0].Row, 2);
    // The same id as before the restart. The command may already have reached the cloud, and under
    // a new id it could become a second document.
    EXPECT_EQ(started->handedOver[0].DocumentID, QStringLiteral("doc2"));
    EXPECT_EQ(started->handedOver[1].Row, 3);
    EXPECT_EQ(started->handedOver[1].DocumentID, QStringLiteral("doc3"));
    EXPECT_EQ(started->handedOver[2].Row, 4);
    EXPECT_TRUE(started->handedOver[2].DocumentID.isEmpty());
    // PI counts from zero, so PI[1] is the column PI2: the start of the fourth entry, 11:00.
    EXPECT_EQ(started->handedOver[2].Command.PI[1], 110000);
    // acc42 was entered after the rows had been written, so the account comes from the settings of
    // this start and not from the time of the change.
    EXPECT_EQ(started->handedOver[2].Command.AccountID, QStringLiteral("acc42"));
    // Queued before the handlers are attached, then the sign-in.
    EXPECT_EQ(started->calls, QStringList({QStringLiteral("AttachHandlers(3)"),
                                           QStringLiteral("StartUserLogin(anna@horalog.ch,geheim)")}));
    EXPECT_EQ(next.PendingSyncs, 3);
    EXPECT_TRUE(auditRows().contains(QStringLiteral("3 geladene Synchronisationen")));

    // The shut-down stores and clears nothing: the rows wait for the next start.
    next.DataModuleDestroy();
    // The same three rows as before the start: handing a command over does not delete its row,
    // only the report that it was written or refused does.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SyncID) FROM Sync")), QStringLiteral("2,3,4"));
    EXPECT_TRUE(auditRows().contains(QStringLiteral("3 gespeicherte Synchronisationen")));
}

// ---- The start after the login

TEST_F(CloudBookkeeping, TheStartAfterTheLogin)
{
    // The fixture's fake is detached because StartCloudSync makes its own object through
    // CloudSynchFactory here.
    dm.SetSyncCommandSink(nullptr);
    QStringList messages;
    dm.ShowMessage = [&messages](TMessageType, const QString &Text) { messages << Text; };
    struct Case {
        const char *name;
        QString email;
        QString account;
        QString fbid;
        QString key;
        bool made;          // a synchronisation object exists afterwards
        // Differs from made in two cases: with another project or an unusable key the object
        // exists, but no sign-in is begun with it.
        bool signsIn;
        TCloudState state;
        QString audit;      // part of the last audit entry, empty: none expected
        QString fbidAfter;  // Control "Synch.FBID" afterwards
    };
    // The first two cases stop before an object is made. The other four make one, and their state
    // is csAuthPending because the fake stays at asPending. In the last case Synch.FBID stays
    // empty although it is a first start: a refused key ends the start before the project is
    // stored.
    const Case cases[] = {
        {"user name no e-mail", QStringLiteral("ANNA"), QStringLiteral("acc42"), QString(), QString(), false, false,
         csNoEMail, QString(), QString()},
        {"no account", QStringLiteral("anna@horalog.ch"), QString(), QString(), QString(), false, false,
         csNoAccountId, QString(), QString()},
        {"first start: the project is stored", QStringLiteral("anna@horalog.ch"), QStringLiteral("acc42"), QString(),
         QString(), true, true, csAuthPending, CoreText::FBIDStored, QStringLiteral("demo-horalog")},
        {"the same project in other letters", QStringLiteral("anna@horalog.ch"), QStringLiteral("acc42"),
         QStringLiteral("DEMO-Horalog"), QString(), true, true, csAuthPending, QString(),
         QStringLiteral("DEMO-Horalog")},
        {"another project", QStringLiteral("anna@horalog.ch"), QStringLiteral("acc42"), QStringLiteral("other-project"),
         QString(), true, false, csAuthPending, CoreText::FBIDMismatch, QStringLiteral("other-project")},
        {"a key the AES helper refuses", QStringLiteral("anna@horalog.ch"), QStringLiteral("acc42"), QString(),
         QStringLiteral("kein-schluessel"), true, false, csAuthPending,
         QStringLiteral("Cloud-Synchronisation nicht gestartet"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        dm.SetSyncCommandSink(nullptr);
        messages.clear();
        // Otherwise the project stored by the "first start" case would still be there for the
        // cases after it.
        sql(QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'Synch.%'"));
        if (!c.fbid.isEmpty())
            sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.FBID', '%1')").arg(c.fbid));
        // Both rows are written in every case, so "no account" and "no key" mean an empty value
        // here, not a missing row.
        sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', '%1'), "
                           "('Synch.SyncKeyText', '%2')").arg(c.account, c.key));
        // Opened after the settings were written, since the account is taken from table Control
        // while the database is opened, as the check of AccountID shows.
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        EXPECT_EQ(dm.AccountID, c.account);
        // Opening the database may leave entries of its own; from here on the audit trail holds
        // what StartCloudSync writes.
        sql(QStringLiteral("DELETE FROM AuditTrail"));
        FakeSynch *made = nullptr;
        dm.CloudSynchFactory = [&made](TDataMain &) {
            auto s = std::make_unique<FakeSynch>(QString());
            made = s.get();
            return s;
        };
        dm.StartCloudSync(c.email, QStringLiteral("geheim"));
        EXPECT_EQ(made != nullptr, c.made);
        EXPECT_EQ(dm.IsCloudSynchActive(), c.made);
        if (made) {
            EXPECT_EQ(made->calls.contains(QStringLiteral("StartUserLogin(%1,geheim)").arg(c.email)), c.signsIn);
        }
        EXPECT_EQ(dm.GetCloudState(), c.state);
        EXPECT_FALSE(dm.IsCloudSynchRunning());
        if (c.audit.isEmpty()) {
            // Looks for an entry with 0, 1 or 2 in its second field. The multiline option lets ^
            // match at the start of each row and not just of the whole text. Entries with another
            // second field, such as 3, are allowed.
            EXPECT_FALSE(QRegularExpression(QStringLiteral("^\\d\\|[012]\\|"), QRegularExpression::MultilineOption)
                             .match(auditRows())
                             .hasMatch())
                << auditRows().toStdString();
        } else {
            EXPECT_TRUE(auditRows().contains(c.audit)) << auditRows().toStdString();
        }
        EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.FBID")), c.fbidAfter);
        // The key text is never shown nor written to the audit trail.
        if (!c.key.isEmpty()) {
            EXPECT_FALSE(auditRows().contains(c.key));
            // Exactly one message tells the user about the refused key. The assertion also
            // protects the access to messages[0].
            ASSERT_EQ(messages.size(), 1);
            EXPECT_FALSE(messages[0].contains(c.key));
        }
        if (c.made) {
            // A second start while an object exists is a programming error and throws instead of
            // replacing the running synchronisation.
            EXPECT_THROW(dm.StartCloudSync(c.email, QStringLiteral("geheim")), std::logic_error);
        }
        // Ends the object of this case. Left in place, it would make the next StartCloudSync
        // throw, as checked above. The pointer made is invalid from here on.
        dm.CloudSynchThread.reset();
    }
}

TEST_F(CloudBookkeeping, TheCloudStateFollowsTheSignIn)
{
    dm.SetSyncCommandSink(nullptr);
    // Set by hand, as no StartCloudSync has looked at a user name yet. With an e-mail but without
    // a synchronisation object the answer depends on SystemID: filled gives csError, empty gives
    // the text about the missing identification.
    dm.ValidUserEMail = true;
    dm.SystemID = QStringLiteral("sys");
    EXPECT_EQ(dm.GetCloudState(), csError);
    EXPECT_EQ(dm.GetCloudStateStr(), QStringLiteral("Fehler in Cloud Synchronisation"));
    dm.SystemID.clear();
    EXPECT_EQ(dm.GetCloudStateStr(), QStringLiteral("Keine gültige Identifikation"));
    FakeSynch *made = nullptr;
    dm.CloudSynchFactory = [&made](TDataMain &) {
        auto s = std::make_unique<FakeSynch>(QString());
        made = s.get();
        return s;
    };
    dm.StartCloudSync(QStringLiteral("anna@horalog.ch"), QStringLiteral("geheim"));
    ASSERT_NE(made, nullptr);
    struct Case {
        ICloudSynch::TAuthState auth;
        bool started;
        QString text;
        bool running;
        QString user;
    };
    // Running needs both a completed sign-in and started. The second case has started set but a
    // failed sign-in and does not run; the third is signed in but not started and does not run
    // either. The texts follow the sign-in alone, and the user is known only once signed in.
    const Case cases[] = {
        {ICloudSynch::asPending, false, QStringLiteral("Am verbinden"), false, QString()},
        {ICloudSynch::asFailed, true, QStringLiteral("Keine Verbindung"), false, QString()},
        {ICloudSynch::asLoggedIn, false, QStringLiteral("Verbunden mit Production"), false,
         QStringLiteral("Anna Muster\r\n\t\tanna@horalog.ch")},
        {ICloudSynch::asLoggedIn, true, QStringLiteral("Verbunden mit Production"), true,
         QStringLiteral("Anna Muster\r\n\t\tanna@horalog.ch")},
    };
    for (const Case &c : cases) {
        // Changed behind the data module's back, without any callback. The new answers are right
        // only if it asks the object at each call and keeps no copy.
        made->authState = c.auth;
        made->started = c.started;
        EXPECT_EQ(dm.GetCloudStateStr(), c.text);
        EXPECT_EQ(dm.IsCloudSynchRunning(), c.running);
        EXPECT_EQ(dm.GetCloudUser(), c.user);
    }
    dm.DebugMode = true;
    EXPECT_EQ(dm.GetCloudUser(), QStringLiteral("Anna Muster\r\n\t\tanna@horalog.ch\r\n\tuid-7"));
    // The reconnect signs in again only while not running.
    made->calls.clear();
    // The last case left the fake signed in and started, so this call must do nothing. After the
    // switch to asFailed the same call signs in, although started is still true. Hence one
    // recorded sign-in from two calls.
    dm.ReconnectCloud(QStringLiteral("anna@horalog.ch"), QStringLiteral("neu"));
    made->authState = ICloudSynch::asFailed;
    dm.ReconnectCloud(QStringLiteral("anna@horalog.ch"), QStringLiteral("neu"));
    EXPECT_EQ(made->calls, QStringList({QStringLiteral("StartUserLogin(anna@horalog.ch,neu)")}));
}

// ---- The position of the received documents

TEST_F(CloudBookkeeping, AnAppliedDocumentMovesThePositionInTheTransactionOfItsChange)
{
    // The 125 milliseconds show that the position is stored with its fraction of a second; a text
    // cut to seconds would fail the comparisons below.
    const QDateTime t0(QDate(2024, 12, 16), QTime(9, 0, 0, 125), Qt::UTC);
    // Applies a received journal entry as the synchronisation would: the insert runs inside
    // ApplyReceivedSync, which can then store position and id together with it. If the two were
    // stored apart, a crash between them could lose a document or apply it twice.
    auto apply = [this](TDBUpdateAction action, const QDateTime &updated, const QString &id, int hour) {
        return dm.ApplyReceivedSync(action, updated, id, [&] {
            return dm.InsertInJournal(QStringLiteral("P2"), QStringLiteral("C1"), static_cast<TDateTime>(Day),
                                      T(hour), T(hour + 1), QString(), id, QString(), action);
        });
    };
    EXPECT_TRUE(apply(uaGUI, t0, QStringLiteral("doc-1"), 8));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.LastJournalId")), QStringLiteral("2024-12-16T09:00:00.125Z"));
    EXPECT_TRUE(dm.IsSyncDocumentApplied(QStringLiteral("doc-1")));

    // While more wait: the change and the position go with the batch of the delayed refresh.
    EXPECT_TRUE(apply(uaGUIDelayed, t0.addSecs(30), QStringLiteral("doc-2"), 9));
    // Nothing of doc-2 is in the file yet, neither the entry nor the position. Both appear
    // together after runDelayedRefresh, so the stored position does not run ahead of the stored
    // data.
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.LastJournalId")), QStringLiteral("2024-12-16T09:00:00.125Z"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringLiteral("1"));
    runDelayedRefresh();
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.LastJournalId")), QStringLiteral("2024-12-16T09:00:30.125Z"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringLiteral("2"));

    // Never back; a document made visible late is still kept in the margin.
    EXPECT_TRUE(apply(uaGUI, t0.addSecs(10), QStringLiteral("doc-3"), 10));
    // doc-3 is dated 20 seconds before the position, which stays at t0 + 30 s. Its id is
    // remembered all the same, so that it is recognised if it is received again.
    EXPECT_EQ(dm.SyncPosition(), t0.addSecs(30));
    EXPECT_TRUE(dm.IsSyncDocumentApplied(QStringLiteral("doc-3")));
    // Two minutes and 20 seconds on, the ids before the margin are forgotten.
    EXPECT_TRUE(apply(uaGUI, t0.addSecs(140), QStringLiteral("doc-4"), 11));
    // Seen from the new position t0 + 140 s, doc-1 is 140 and doc-3 is 130 seconds old, and both
    // are dropped. doc-2 is 110 seconds old and stays. The age of the document decides, not the
    // order of arrival: doc-3 came after doc-2.
    EXPECT_FALSE(dm.IsSyncDocumentApplied(QStringLiteral("doc-1")));
    EXPECT_FALSE(dm.IsSyncDocumentApplied(QStringLiteral("doc-3")));
    EXPECT_TRUE(dm.IsSyncDocumentApplied(QStringLiteral("doc-2")));
    EXPECT_TRUE(dm.IsSyncDocumentApplied(QStringLiteral("doc-4")));
    const QString kept = ControlValue(file, QStringLiteral("Synch.LastJournalDocs"));
    EXPECT_TRUE(kept.contains(QStringLiteral(":doc-4")) && kept.contains(QStringLiteral(":doc-2")));
    EXPECT_FALSE(kept.contains(QStringLiteral("doc-1")));

    // A change that fails with an exception moves nothing.
    EXPECT_THROW(dm.ApplyReceivedSync(uaGUI, t0.addSecs(300), QStringLiteral("doc-5"),
                                      [] () -> bool { throw std::runtime_error("kaputt"); }),
                 std::runtime_error);
    // Still the time of doc-4: 09:00:00.125 plus 140 seconds is the 09:02:20.125 in the file. As
    // doc-5 is not marked as applied either, it can be tried again.
    EXPECT_EQ(dm.SyncPosition(), t0.addSecs(140));
    EXPECT_FALSE(dm.IsSyncDocumentApplied(QStringLiteral("doc-5")));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.LastJournalId")), QStringLiteral("2024-12-16T09:02:20.125Z"));
}

TEST_F(CloudBookkeeping, TheStoredPositionIsReadAtTheStart)
{
    dm.SetSyncCommandSink(nullptr);
    struct Case {
        const char *name;
        QString stored;
        QDateTime expected; // invalid: from the beginning
    };
    // The text in the locale's format carries no zone and is taken as UTC, without a shift by the
    // local offset. Text that cannot be read counts like a missing one, so the documents are
    // received from the beginning rather than from a wrong moment.
    const Case cases[] = {
        {"ISO 8601 in UTC", QStringLiteral("2025-01-03T10:00:00.250Z"),
         QDateTime(QDate(2025, 1, 3), QTime(10, 0, 0, 250), Qt::UTC)},
        {"an earlier version's text in the locale's format", QStringLiteral("03.01.2025 10:00:00"),
         QDateTime(QDate(2025, 1, 3), QTime(10, 0), Qt::UTC)},
        {"unreadable", QStringLiteral("gestern"), QDateTime()},
        {"missing", QString(), QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        dm.SetSyncCommandSink(nullptr);
        sql(QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'Synch.%'"));
        sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', 'acc42')"));
        // Tests for null, not for empty: a null text stands for a missing row. The id docA is
        // stored with the time of the position itself, so it lies inside the margin whenever the
        // position can be read, and with 0 when it cannot.
        if (!c.stored.isNull())
            sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.LastJournalId', '%1'), "
                               "('Synch.LastJournalDocs', '%2:docA')")
                    .arg(c.stored)
                    .arg(c.expected.isValid() ? c.expected.toMSecsSinceEpoch() : 0));
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        FakeSynch *made = nullptr;
        dm.CloudSynchFactory = [&made](TDataMain &) {
            auto s = std::make_unique<FakeSynch>(QString());
            made = s.get();
            return s;
        };
        dm.StartCloudSync(QStringLiteral("anna@horalog.ch"), QStringLiteral("geheim"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->lastUTCSynch, c.expected);
        // Without a valid position the remembered ids do not count either. When everything is
        // received again from the beginning, docA must not be skipped.
        EXPECT_EQ(dm.IsSyncDocumentApplied(QStringLiteral("docA")), c.expected.isValid());
        dm.CloudSynchThread.reset();
    }
}

// These settings belong to this one database. A foreign account or key would redirect or break its
// synchronisation, and a foreign position or list of ids would make it skip documents or mix up
// its commands.
TEST_F(CloudBookkeeping, ReceivedRowsNeverChangeTheAccountSettings)
{
    sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', 'acc42'), "
                       "('Synch.SyncKeyText', 'k')"));
    for (const char *name : {"Synch.AccountID", "Synch.SyncKeyText", "Synch.InFlight", "Synch.LastJournalId"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dm.UpdateControl(QString::fromLatin1(name), QString(), QStringLiteral("fremd"),
                                      QStringLiteral("doc-9"), uaGUI));
        // The local way is closed too, and since the change is refused nothing is handed over: the
        // values do not travel to other databases.
        EXPECT_FALSE(dm.UpdateControl(QString::fromLatin1(name), QString(), QStringLiteral("fremd"),
                                      QStringLiteral("ANNA"), uaCloudSynch));
    }
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.AccountID")), QStringLiteral("acc42"));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.SyncKeyText")), QStringLiteral("k"));
    EXPECT_TRUE(synch->handedOver.empty());
}

// A restored backup lacks what was written after it was made, including this database's own
// changes. The position goes back to the backup's, and own documents are applied again if they are
// dated after that position and no later than the restore.
TEST_F(CloudBookkeeping, ARestoredDatabaseListensFromItsPositionAndTakesTheOwnDocumentsWrittenSince)
{
    dm.SetSyncCommandSink(nullptr);
    const QDateTime later(QDate(2025, 1, 9), QTime(12, 0), Qt::UTC);
    const QDateTime restored(QDate(2025, 1, 3), QTime(10, 0, 0, 250), Qt::UTC);
    EXPECT_TRUE(dm.ApplyReceivedSync(uaGUI, later, QStringLiteral("doc-late"), [] { return true; }));
    // Without a restore an own document is not applied, because its change is in the database
    // already.
    EXPECT_FALSE(dm.IsOwnSyncDocumentToApply(later));

    // Put in directly, without a start, so that RestartSyncPositionAt finds an object to tell the
    // new position to.
    dm.CloudSynchThread = std::make_unique<FakeSynch>(QString());
    dm.RestartSyncPositionAt(restored);
    // Back, the one case in which it moves back, and told to the synchronisation.
    EXPECT_EQ(dm.SyncPosition(), restored);
    EXPECT_EQ(ControlValue(file, QStringLiteral("Synch.LastJournalId")), QStringLiteral("2025-01-03T10:00:00.250Z"));
    EXPECT_EQ(dm.CloudSynchThread->LastUTCSynch(), restored);
    // The id has to be forgotten as well. The restored file lacks the change of doc-late, and a
    // remembered id would keep it from being applied again.
    EXPECT_FALSE(dm.IsSyncDocumentApplied(QStringLiteral("doc-late")));
    dm.CloudSynchThread.reset();

    // Taken from the real clock after the restore, so 60 seconds later is certainly past the
    // moment of the restore. The document of 9 January 2025 lies before it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char *name;
        QDateTime updated;
        bool apply;
    };
    // The lower bound is exclusive: at the restored position or 1 ms before it the answer is no, 1
    // ms after it yes. The last case lies beyond the upper bound, the restore itself, since
    // changes made from then on are in the file.
    const Case cases[] = {
        {"before the restored position: the file holds it", restored.addMSecs(-1), false},
        {"at the restored position", restored, false},
        {"after it", restored.addMSecs(1), true},
        {"a week later, before the restore", later, true},
        {"after the restore: the file holds its change", now.addSecs(60), false},
    };
    // The rule outlives a restart.
    for (bool reopened : {false, true}) {
        if (reopened) {
            sql(QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', 'acc42')"));
            ASSERT_TRUE(dm.CheckDatabase(file));
            ASSERT_TRUE(dm.ConnectDB(false));
            FakeSynch *made = nullptr;
            dm.CloudSynchFactory = [&made](TDataMain &) {
                auto s = std::make_unique<FakeSynch>(QString());
                made = s.get();
                return s;
            };
            dm.StartCloudSync(QStringLiteral("anna@horalog.ch"), QStringLiteral("geheim"));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->lastUTCSynch, restored);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reopened ? ", reopened" : ""));
            EXPECT_EQ(dm.IsOwnSyncDocumentToApply(c.updated), c.apply);
        }
    }
    // Documents applied after the restore move it forward again as usual.
    EXPECT_TRUE(dm.ApplyReceivedSync(uaGUI, restored.addSecs(5), QStringLiteral("doc-5"), [] { return true; }));
    EXPECT_EQ(dm.SyncPosition(), restored.addSecs(5));
    dm.CloudSynchThread.reset();
}

// ---- The update check's result

TEST_F(CloudBookkeeping, TheUpdateCheckSchedulesItsNextRunAndRecordsANewerVersion)
{
    dm.SetSyncCommandSink(nullptr);
    QStringList shown;
    dm.ShowNewVersion = [&shown](const QString &Version) { shown << Version; };
    // The clock stands at 45700.4, in the middle of the day, while the next check is stored as a
    // whole day. The bounds count from 45700, so the time of day must not push the result.
    const qint64 today = 45700;
    dm.Now = [] { return static_cast<TDateTime>(45700.4); };
    struct Case {
        const char *name;
        QString account;
        bool available;
        QString number, error;
        // Both ends are included. With an account, 2 and 3 allow 45702 and 45703; without one, 25
        // and 34 allow 45725 to 45734.
        qint64 firstDay, lastDay; // of the next check, from today
        QString audit;            // an error entry; empty: none
    };
    // The account alone decides the interval. A failed check with an account waits no longer than
    // a successful one, and a version that was found does not change the rhythm either.
    const Case cases[] = {
        {"nothing new, with an account", QStringLiteral("acc42"), false, QStringLiteral("2.0.1.2500"), QString(), 2, 3,
         QString()},
        {"nothing new, without an account", QString(), false, QStringLiteral("2.0.1.2500"), QString(), 25, 34,
         QString()},
        {"failed", QStringLiteral("acc42"), false, QStringLiteral("?"), QStringLiteral("HTTP 503"), 2, 3,
         QStringLiteral("2|1|Fehler in Cloud-Versionsprüfung: HTTP 503")},
        {"newer", QString(), true, QStringLiteral("2.0.1.2600"), QString(), 25, 34, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        sql(QStringLiteral("DELETE FROM AuditTrail"));
        sql(QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'VersionCheck.%'"));
        dm.AccountID = c.account;
        // Twenty runs: the spread of the random days stays inside its bounds.
        for (int run = 0; run < 20; ++run) {
            dm.OnVersionCheck(c.available, c.number, c.error);
            // A missing or unreadable value becomes 0 here and fails the lower bound, so the check
            // also proves that a next day was stored.
            const qint64 next = ControlValue(file, QStringLiteral("VersionCheck.NextCheck")).toLongLong();
            EXPECT_GE(next, today + c.firstDay);
            EXPECT_LE(next, today + c.lastDay);
        }
        // The number is recorded only when it is newer. The 2.0.1.2500 of the first two cases and
        // the "?" of the failed one must leave no trace.
        EXPECT_EQ(ControlValue(file, QStringLiteral("VersionCheck.NewVersion")), c.available ? c.number : QString());
        EXPECT_EQ(dm.NewHLVersion(), c.available ? c.number : QString());
        // Shown at each of the twenty results, although the same version was recorded by the
        // first.
        EXPECT_EQ(shown.size(), c.available ? 20 : 0);
        if (c.audit.isEmpty())
            EXPECT_FALSE(auditRows().contains(QStringLiteral("Versionsprüfung"))) << auditRows().toStdString();
        else
            EXPECT_TRUE(auditRows().contains(c.audit)) << auditRows().toStdString();
    }

    // The button forgets the recorded version and starts the download, once it exists.
    dm.DownloadNewHLVersion();
    // The last case left 2.0.1.2600 recorded. No download callback is set yet, and the call must
    // still forget the version and return normally.
    EXPECT_EQ(ControlValue(file, QStringLiteral("VersionCheck.NewVersion")), QString());
    EXPECT_TRUE(dm.NewHLVersion().isEmpty());
    sql(QStringLiteral("UPDATE Control SET CtrlVal = '2.0.1.2600' WHERE CtrlName = 'VersionCheck.NewVersion'"));
    int downloads = 0;
    dm.DownloadNewVersion = [&downloads] { ++downloads; };
    dm.DownloadNewHLVersion();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(ControlValue(file, QStringLiteral("VersionCheck.NewVersion")), QString());
}

TEST_F(CloudBookkeeping, WithoutCloudAccountTheLoginShowsARecordedVersionOrRunsADueCheck)
{
    dm.SetSyncCommandSink(nullptr);
    const qint64 today = 45700;
    dm.Now = [] { return static_cast<TDateTime>(45700.4); };
    struct Case {
        const char *name;
        QString recorded;
        qint64 nextCheck;
        QStringList expected;
    };
    // The recorded version comes before the schedule: its check is five days overdue, yet the
    // version is shown and no check runs. Without one, the stored day must lie before today: 45699
    // is due, 45700 is not.
    const Case cases[] = {
        {"a recorded version is shown at every start", QStringLiteral("2.0.1.2600"), today - 5,
         {QStringLiteral("show 2.0.1.2600")}},
        {"due yesterday", QString(), today - 1, {QStringLiteral("check without sign-in")}},
        {"due today is not due yet", QString(), today, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the Synch rows takes the account away, which leads StartCloudSync past the
        // synchronisation and straight to the version.
        sql(QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'VersionCheck.%' OR CtrlName LIKE 'Synch.%'"));
        sql(QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('VersionCheck.NewVersion', '%1'), "
                           "('VersionCheck.NextCheck', '%2')")
                .arg(c.recorded)
                .arg(c.nextCheck));
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        QStringList calls;
        dm.ShowNewVersion = [&calls](const QString &Version) { calls << QStringLiteral("show ") + Version; };
        // A null Auth means that the check runs without a signed-in user, which is the only way
        // possible here.
        dm.StartVersionCheck = [&calls](IFirebaseAuthenticationPtr Auth) {
            calls << (Auth ? QStringLiteral("check signed in") : QStringLiteral("check without sign-in"));
        };
        dm.StartCloudSync(QStringLiteral("anna@horalog.ch"), QStringLiteral("geheim"));
        // A second sign-in result does not check again.
        dm.OnAuthenticated(nullptr);
        // Two results arrive, one from StartCloudSync and one from the direct call. A recorded
        // version is shown for both, so its expectation is doubled; a due check runs for the first
        // alone and stays single.
        const QStringList once = c.recorded.isEmpty() ? c.expected : c.expected + c.expected;
        EXPECT_EQ(calls, once);
        EXPECT_FALSE(dm.IsCloudSynchActive());
    }
}
