// Persons: the rules between ids and sync ids of received and local writes, the person tables,
// deletes, the exchange of two person ids, and what is handed to the synchronisation.
#include "tests/data/MasterDataFixture.h"

#include <stdexcept>

using namespace MasterData;

namespace {

// Drives the person functions of the data module against a real database and compares what they
// leave behind: the Pers rows as text, the audit rows, the calls to the main window and the
// commands handed to the synchronisation. SetUp() inserts the rows of InitialRows() before the
// module connects, so its caches start out filled from them. Tests whose cases must not see each
// other call Reset(), which builds a new database from the same rows. Statements run through sql()
// go past the module, so its caches do not notice them by themselves. PersonExchange adds rows in
// the other tables that carry a person id.
class PersonStore : public Fixture {
protected:
    // Several tests depend on the gap at id 3 and on person 4 having no sync id: the next free id
    // is 5, one above the highest, and 3 serves as an id that does not exist.
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, SaldoDate, SyncID) "
            "VALUES (1, 'Anna', 'Muster', '756.1', 2, '', '', 0, 0, 'S1'), "
            "(2, 'Beat', 'Keller', '', 1, '', '', 0, 0, 'S2'), "
            "(4, 'Dora', 'Ohne', '', 0, '', '', 0, 0, NULL)");
    }
    // NULL is spelled out because a plain select prints it just like an empty string, and here the
    // two must be told apart.
    QString persons() { return sql(QStringLiteral("SELECT PersID, ifnull(SyncID, '<null>'), FirstName, LastName FROM Pers ORDER BY PersID")); }

    // Varies only what the id and name rules look at; balance, style and address are passed as
    // empty or 0. The default uaGUI plays a received change, audited with trigger 2 and not handed
    // on, while uaCloudSynch plays a local edit with trigger 0 and one command.
    bool write(const QString &sid, qint64 id, const QString &first, const QString &last,
               TDBUpdateAction action = uaGUI)
    {
        return dm.InsertOrUpdatePersonel(sid, first, last, QString(), QString(), QString(), 0, 0, 0, id,
                                         QStringLiteral("doc"), action);
    }
};

} // namespace

// A refused write returns false, leaves an audit row of importance 0 and does not touch the table.
// An id that is merely taken is no reason to refuse: S9 arriving with id 1, which belongs to S1,
// leaves a row of importance 1, is then stored under the next free id, 4 + 1 = 5, and returns
// true.
TEST_F(PersonStore, ReceivedPersonsFollowTheRulesBetweenIdsAndSyncIds)
{
    const QString before = QStringLiteral("1|S1|Anna|Muster\n2|S2|Beat|Keller\n4|<null>|Dora|Ohne");
    struct Case {
        const char *name;
        QString sid;
        qint64 id;
        bool result;
        QString audit;   // all rows written
        QString persons; // the table afterwards
    };
    // The digit before ".doc" tells the conflicts apart: 3 when id and sync id are both known but
    // belong to different rows, 2 when the id belongs to another person, 1 when neither the write
    // nor the row has a sync id.
    const std::vector<Case> cases = {
        {"id and sync id known, same row", QStringLiteral("S1"), 1, true,
         QStringLiteral("2|3|Personaleintrag für Eva Neu (1) geändert durch doc"),
         QStringLiteral("1|S1|Eva|Neu\n2|S2|Beat|Keller\n4|<null>|Dora|Ohne")},
        {"neither known", QStringLiteral("S9"), 7, true,
         QStringLiteral("2|3|Personaleintrag für Eva Neu (7) erstellt durch doc"), before + QStringLiteral("\n7|S9|Eva|Neu")},
        {"sync id known under another id", QStringLiteral("S2"), 8, true,
         QStringLiteral("2|3|Personaleintrag für Eva Neu (8 vorher 2) geändert durch doc"),
         before + QStringLiteral("\n8|S2|Eva|Neu")},
        {"both known, different rows", QStringLiteral("S2"), 1, false,
         QStringLiteral("2|0|Inkonsistenz in Personal SID S2 ? 1 durch 3.doc"), before},
        {"id taken by another person", QStringLiteral("S9"), 1, true,
         QStringLiteral("2|1|Inkonsistenz in Personal SID S9 ? 1 durch 2.doc\n"
                        "2|3|Personaleintrag für Eva Neu (5) erstellt durch doc"),
         before + QStringLiteral("\n5|S9|Eva|Neu")},
        {"both without sync id", QString(), 4, false, QStringLiteral("2|0|Inkonsistenz in Personal SID  ?  durch 1.doc"),
         before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Row 4 has no sync id in the database (rows of older data); the cache of the connect
        // does not know that yet.
        dm.PersSIDRe.remove(QString());
        EXPECT_EQ(write(c.sid, c.id, QStringLiteral("Eva"), QStringLiteral("Neu")), c.result);
        // The whole trail is compared, so a surplus or missing row fails the case too. This works
        // because SetUp() empties the trail after connecting.
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(persons(), c.persons);
        EXPECT_TRUE(sink.commands.empty()); // received changes are never sent back
    }
}

TEST_F(PersonStore, ALocalEditIsStoredAuditedForTheUserAndHandedOverWithEveryField)
{
    // The balance date loses its fraction, 45000.75 becoming 45000. The balance is passed in days
    // and stored in ticks of 10000 an hour: 100.0 / 24 days are 100 hours, so 1000000.
    EXPECT_TRUE(dm.InsertOrUpdatePersonel(QStringLiteral("S1"), QStringLiteral("Anna"), QStringLiteral("Meier"),
                                          QStringLiteral("756.2"), QStringLiteral("\"Bahnweg 5\",Postfach"),
                                          QStringLiteral("Bern;031 000 00 00"), 45000.75, 100.0 / 24, 5, 1,
                                          QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT PersID, SyncID, FirstName, LastName, ID, Style, Address1, Address2, SaldoDate, "
                                 "SaldoTime FROM Pers WHERE PersID = 1")),
              QStringLiteral("1|S1|Anna|Meier|756.2|5|\"Bahnweg 5\",Postfach|Bern;031 000 00 00|45000|1000000"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Personaleintrag für Anna Meier (1) geändert durch ANNA"));
    TSyncCommandData expected = Command(soInsertOrUpdatePersonel);
    expected.PersSID = QStringLiteral("S1");
    // The command carries the numbers as they were stored, not as they were passed: balance date,
    // balance in ticks, style 5 and person id 1. The last two places stay 0.
    expected.PI = {45000, 1000000, 5, 1, 0, 0};
    expected.PS = {QStringLiteral("Anna"), QStringLiteral("Meier"), QStringLiteral("756.2"),
                   QStringLiteral("\"Bahnweg 5\",Postfach"), QStringLiteral("Bern;031 000 00 00")};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // The name lists follow at once.
    EXPECT_EQ(dm.GetPersName(1), QStringLiteral("Anna Meier"));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("ActualisePers"), QStringLiteral("ActualiseDate")}));
}

// Hours times 10000 gives the ticks, so -7.5 hours become -75000. A value such as -0.0003 / 24 has
// no exact binary form, so cutting off the fraction instead of rounding could miss the expected -3
// by one tick.
TEST_F(PersonStore, BalancesAreStoredAsWholeTicksWithTheirSign)
{
    struct Case {
        double hours;
        qint64 ticks;
    };
    for (const Case &c : {Case{100, 1000000}, Case{-7.5, -75000}, Case{30, 300000}, Case{-0.0003, -3}, Case{1000.25, 10002500}}) {
        SCOPED_TRACE(c.hours);
        // The cases share one database and one recorder, so the command of the previous case must
        // go before exactly one is expected again.
        sink.commands.clear();
        ASSERT_TRUE(dm.InsertOrUpdatePersonel(QStringLiteral("S2"), QStringLiteral("Beat"), QStringLiteral("Keller"),
                                              QString(), QString(), QString(), 45100, c.hours / 24, 1, 2,
                                              QStringLiteral("ANNA"), uaCloudSynch));
        EXPECT_EQ(sql(QStringLiteral("SELECT SaldoTime FROM Pers WHERE PersID = 2")), QString::number(c.ticks));
        ASSERT_EQ(sink.commands.size(), 1u);
        EXPECT_EQ(sink.commands[0].PI[1], c.ticks);
    }
}

// The action decides three things at once: the trigger number in the audit row, whether a command
// is handed over (uaCloudSynch alone does that), and whether the views are refreshed at once,
// later or, for uaNone, not at all.
TEST_F(PersonStore, EachUpdateActionRefreshesItsOwnWay)
{
    struct Case {
        TDBUpdateAction action;
        int trigger;
        QStringList calls;
        bool delayed;
        size_t commands;
    };
    const std::vector<Case> cases = {
        {uaCloudSynch, 0, {QStringLiteral("ActualisePers"), QStringLiteral("ActualiseDate")}, false, 1},
        {uaGUI, 2, {QStringLiteral("ActualisePers"), QStringLiteral("ActualiseDate")}, false, 0},
        {uaNone, 1, {}, false, 0},
        {uaGUIDelayed, 2, {}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Reset();
        EXPECT_TRUE(write(QStringLiteral("S2"), 2, QStringLiteral("Bea"), QStringLiteral("Keller"), c.action));
        // For uaGUIDelayed this is the state before the timer has fired, hence the empty list in
        // its case.
        EXPECT_EQ(views.calls, c.calls);
        EXPECT_EQ(sink.commands.size(), c.commands);
        EXPECT_EQ(dm.IsDelayedGUIUpdateScheduled(), c.delayed);
        if (c.delayed) {
            EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duDate | duPersonal));
            EXPECT_EQ(dm.GetPersName(2), QStringLiteral("Beat Keller")); // the tables wait for the refresh
            // Waits for the module's own timer instead of calling runDelayedRefresh(), so the
            // scheduling itself is tested. The delayed refresh calls the views in the opposite
            // order to the immediate one: first the date, then the persons.
            ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
            EXPECT_EQ(views.calls, (QStringList{QStringLiteral("ActualiseDate"), QStringLiteral("ActualisePers")}));
            EXPECT_EQ(dm.GetPersName(2), QStringLiteral("Bea Keller"));
        }
        // Read last because the delayed refresh also stores a batch of received changes; before it
        // has run, the row of the uaGUIDelayed case need not be in the file yet.
        EXPECT_EQ(lastAudit(), QStringLiteral("%1|3|Personaleintrag für Bea Keller (2) geändert durch doc").arg(c.trigger));
    }
}

// The rows go in out of order and with stray blanks, to show that the tables are sorted by id and
// the names trimmed.
TEST_F(PersonStore, PersonTablesListEveryPersonInIdOrder)
{
    sql(QStringLiteral("DELETE FROM Pers; INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES "
                       "(6, 'Fritz', '', 4, 'S6'), (1, ' Anna', 'Muster ', 2, 'S1'), (3, 'Carl', 'Berg', 5, 'S3')"));
    dm.SetPersOrder();
    EXPECT_EQ(dm.NoPersonal, 3);
    // PersOrder and PersBSTab are indexed by person id, PersIdTab by position starting at 1. Id 6
    // is the third person, so PersOrder[6] is 3 and PersIdTab[3] leads back to 6. Ids without a
    // person hold -1 in PersOrder and 0 in PersBSTab, which otherwise holds the style. PersIdTab
    // has a 0 before the first and after the last person.
    EXPECT_EQ(dm.PersOrder, (QVector<int>{-1, 1, -1, 2, -1, -1, 3}));
    EXPECT_EQ(dm.PersBSTab, (QVector<int>{0, 2, 0, 5, 0, 0, 4}));
    EXPECT_EQ(dm.PersIdTab, (QVector<int>{0, 1, 3, 6, 0}));
    EXPECT_EQ(dm.PersName, (QStringList{QStringLiteral("1=Anna Muster"), QStringLiteral("3=Carl Berg"),
                                        QStringLiteral("6=Fritz")}));
    EXPECT_EQ(dm.GetPersName(3), QStringLiteral("Carl Berg"));
    EXPECT_EQ(dm.GetPersName(2), QStringLiteral("-"));
    // The sync-id caches keep the pairs they had and get those of every current person.
    EXPECT_EQ(dm.PersSID.value(6), QStringLiteral("S6"));
    EXPECT_EQ(dm.PersSIDRe.value(QStringLiteral("S3")), 3);
    EXPECT_EQ(dm.PersSIDRe.value(QStringLiteral("S2")), 2);
}

// Address1 is a comma-separated list whose parts may be quoted, with a doubled quote standing for
// one quote, and each part becomes a line. Of Address2 only the text before the semicolon is used,
// so "Bern;031 000" gives "Bern". A NULL street adds no blank line, and an unknown id gives an
// empty text.
TEST_F(PersonStore, AddressBlockHasTheNameTheStreetLinesAndTheCity)
{
    sql(QStringLiteral("UPDATE Pers SET Address1 = '\"Bahnweg 5\",Postfach,\"c/o \"\"Keller\"\"\"', "
                       "Address2 = 'Bern;031 000' WHERE PersID = 1;"
                       "UPDATE Pers SET Address1 = NULL, Address2 = 'Basel' WHERE PersID = 2"));
    EXPECT_EQ(dm.GetPersAddr(1), QStringLiteral("Anna Muster\r\nBahnweg 5\r\nPostfach\r\nc/o \"Keller\"\r\nBern"));
    EXPECT_EQ(dm.GetPersAddr(2), QStringLiteral("Beat Keller\r\nBasel"));
    EXPECT_EQ(dm.GetPersAddr(9), QString());
}

// The search wants the full name, first and last, and ignores case; a first name alone finds
// nothing. The free id is the highest id plus one, so 5 here in spite of the gap at 3, and 1 for
// an empty table.
TEST_F(PersonStore, SearchAndFreeIds)
{
    EXPECT_EQ(dm.SearchPers(QStringLiteral("beat KELLER")), 2);
    EXPECT_EQ(dm.SearchPers(QStringLiteral("Beat")), -1);
    EXPECT_EQ(dm.GetFreePersId(), 5);
    EXPECT_EQ(dm.CountPers(), 3);
    sql(QStringLiteral("DELETE FROM Pers"));
    EXPECT_EQ(dm.GetFreePersId(), 1);
    EXPECT_EQ(dm.CountPers(), 0);
}

// The return value is the new id. With false as second argument the person gets a generated sync
// id of 22 characters, with true an empty one. A name without a blank goes entirely into LastName.
TEST_F(PersonStore, ImportedPersonsAreSplitAtTheFirstBlankAndNeitherAuditedNorSent)
{
    EXPECT_EQ(dm.InsertNewPers(QStringLiteral("Hans Peter Muster"), false), 5);
    EXPECT_EQ(dm.InsertNewPers(QStringLiteral("Mononym"), true), 6);
    EXPECT_EQ(sql(QStringLiteral("SELECT PersID, FirstName, LastName, ID, Style, length(SyncID) FROM Pers WHERE PersID >= 5")),
              QStringLiteral("5|Hans|Peter Muster||0|22\n6||Mononym||0|0"));
    // The sync id is generated, so it has to be read back before both directions of the cache can
    // be checked against it.
    const QString sid = sql(QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = 5"));
    EXPECT_EQ(dm.PersSIDRe.value(sid, -1), 5);
    EXPECT_EQ(dm.PersSID.value(5), sid);
    EXPECT_EQ(auditRows(), QString());
    EXPECT_TRUE(sink.commands.empty());
    // A single word has an empty first name: found only with the blank in front.
    EXPECT_EQ(dm.SearchPers(QStringLiteral("Mononym")), -1);
    EXPECT_EQ(dm.SearchPers(QStringLiteral(" Mononym")), 6);
}

// A name made of blanks counts as no name. The refusal is still audited, with importance 2, and
// LastAuditTrailMsg keeps the message without trigger and importance.
TEST_F(PersonStore, APersonWithoutAnyNameIsRefused)
{
    EXPECT_FALSE(write(QStringLiteral("S7"), 7, QStringLiteral("  "), QString(), uaCloudSynch));
    EXPECT_EQ(auditRows(), QStringLiteral("0|2|Personaleintrag ohne Namen (7) abgelehnt durch doc"));
    EXPECT_EQ(dm.LastAuditTrailMsg, QStringLiteral("Personaleintrag ohne Namen (7) abgelehnt durch doc"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Pers")), QStringLiteral("3"));
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(PersonStore, DeletingSendsADeleteCommandAndForgetsThePair)
{
    EXPECT_TRUE(dm.DeletePersonel(QStringLiteral("S2"), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(persons(), QStringLiteral("1|S1|Anna|Muster\n4|<null>|Dora|Ohne"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Personaleintrag für Beat Keller (S2) gelöscht durch ANNA"));
    // A delete is identified by the sync id alone; the other fields keep the values that Command()
    // leaves them with.
    TSyncCommandData expected = Command(soDeletePersonel);
    expected.PersSID = QStringLiteral("S2");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(dm.GetPersName(2), QStringLiteral("-"));

    // A new person under the freed id is an ordinary new person, not an inconsistency.
    sql(QStringLiteral("DELETE FROM Pers WHERE PersID = 4"));
    // With persons 2 and 4 already gone this empties the table, so the next free id is 1 again. If
    // the cache still paired 1 with S1, the write of S10 under id 1 would be taken for a conflict
    // and moved to another id, with an inconsistency row in the trail.
    ASSERT_TRUE(dm.DeletePersonel(QStringLiteral("S1"), QStringLiteral("ANNA"), uaCloudSynch));
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    ASSERT_EQ(dm.GetFreePersId(), 1);
    EXPECT_TRUE(write(QStringLiteral("S10"), 1, QStringLiteral("Neu"), QStringLiteral("Person"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Personaleintrag für Neu Person (1) erstellt durch doc"));
}

// An id of -1 means that none was given. If both id and sync id are given, they must belong to the
// same row. An empty sync id is accepted only for a local delete that also names the id, because
// several persons can have an empty one.
TEST_F(PersonStore, DeletesFindTheirRowOrSayWhy)
{
    struct Case {
        const char *name;
        QString sid;
        qint64 id;
        TDBUpdateAction action;
        bool result;
        QString audit;
        QString persons;
    };
    const QString all = QStringLiteral("1|S1|Anna|Muster\n2|S2|Beat|Keller\n4||Dora|Ohne\n5||Emil|Ohne");
    const std::vector<Case> cases = {
        {"unknown sync id", QStringLiteral("S9"), -1, uaGUI, false,
         QStringLiteral("2|2|Personaleintrag zum Löschen nicht gefunden S9 durch doc"), all},
        {"received without sync id", QString(), -1, uaGUI, false,
         QStringLiteral("2|2|Personaleintrag zum Löschen nicht gefunden  durch doc"), all},
        {"local without sync id, named by id", QString(), 5, uaCloudSynch, true,
         QStringLiteral("0|3|Personaleintrag für Emil Ohne () gelöscht durch doc"),
         QStringLiteral("1|S1|Anna|Muster\n2|S2|Beat|Keller\n4||Dora|Ohne")},
        {"id with another sync id", QStringLiteral("S1"), 2, uaCloudSynch, false,
         QStringLiteral("0|2|Personaleintrag zum Löschen nicht gefunden S1 durch doc"), all},
        {"received by sync id", QStringLiteral("S1"), -1, uaGUIDelayed, true,
         QStringLiteral("2|3|Personaleintrag für Anna Muster (S1) gelöscht durch doc"),
         QStringLiteral("2|S2|Beat|Keller\n4||Dora|Ohne\n5||Emil|Ohne")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Persons 4 and 5 now share the empty sync id, so a delete going by sync id alone could
        // not tell them apart. Deleting by id 5 must leave Dora in place.
        sql(QStringLiteral("UPDATE Pers SET SyncID = '' WHERE PersID = 4; INSERT INTO Pers (PersID, FirstName, LastName, "
                           "Style, SyncID) VALUES (5, 'Emil', 'Ohne', 0, '')"));
        // Emil was inserted past the module; this reads him into its tables before the delete.
        dm.SetPersOrder();
        EXPECT_EQ(dm.DeletePersonel(c.sid, QStringLiteral("doc"), c.action, c.id), c.result);
        // Needed for the uaGUIDelayed case, whose batch must be stored before the trail and the
        // table are read from the file.
        runDelayedRefresh();
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(sql(QStringLiteral("SELECT PersID, SyncID, FirstName, LastName FROM Pers ORDER BY PersID")), c.persons);
    }
}

// Neighbours are the nearest existing ids, not id plus or minus one: after 2 comes 4, because 3 is
// free. -1 stands for no neighbour on that side.
TEST_F(PersonStore, SortNeighboursComeFromTheCachedIds)
{
    sql(QStringLiteral("INSERT INTO Pers (PersID, FirstName, Style, SyncID) VALUES (9, 'Ida', 0, 'S9')"));
    // Starting from 0 proves that an expected -1 was really written by the call.
    qint64 prev = 0, next = 0;
    EXPECT_TRUE(dm.EvalSortInfoForPersId(1, prev, next));
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(next, 2);
    // Not cached yet: read and cached, then the neighbours.
    EXPECT_TRUE(dm.EvalSortInfoForPersId(9, prev, next));
    EXPECT_EQ(prev, 4);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(dm.PersSIDRe.value(QStringLiteral("S9")), 9);
    EXPECT_TRUE(dm.EvalSortInfoForPersId(2, prev, next));
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 4);
    // Id 3 is neither cached nor in the table. The call fails and resets both results, which still
    // held 1 and 4 from the call before.
    EXPECT_FALSE(dm.EvalSortInfoForPersId(3, prev, next));
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(next, -1);
}

// A move to a missing id returns false and leaves the cursor where it was, so the main window
// hears nothing. Going to the current row again succeeds without a second call.
TEST_F(PersonStore, GotoPersonalMovesTheCursorAndTheMainWindowFollows)
{
    EXPECT_TRUE(dm.GotoPersonal(2));
    EXPECT_EQ(dm.PersTable().CurrentKey(), 2);
    EXPECT_EQ(dm.PersTable().Field(QStringLiteral("FirstName")).toString(), QStringLiteral("Beat"));
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ActualisePersPos")});
    EXPECT_FALSE(dm.GotoPersonal(3));
    EXPECT_EQ(dm.PersTable().CurrentKey(), 2);
    EXPECT_TRUE(dm.GotoPersonal(2)); // no move, no recomputation
    EXPECT_EQ(views.calls.size(), 1);
}

// ---- Exchange of two person ids

namespace {

// Persons 3 and 5 both have rows in all six tables, with values that show the owner, such as 33
// and 55 in STime, so a row left behind or moved twice is visible. The rows of person 1 and the
// STime row with id 0 must stay untouched.
class PersonExchange : public PersonStore {
protected:
    QString InitialRows() const override
    {
        // The text of the base class ends without a semicolon, which is why the added text begins
        // with one.
        return PersonStore::InitialRows() + QStringLiteral(
            ";INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (3, 'Carl', 'Berg', 0, 'S3'), "
            "(5, 'Eva', 'Frei', 0, 'S5');"
            "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
            "(45000, 80000, 3, 1, 90000, 10000, 'drei-a', -1), (45001, 80000, 3, 1, 90000, 10000, 'drei-b', -1), "
            "(45000, 80000, 5, 1, 90000, 10000, 'fuenf', -1), (45000, 80000, 1, 1, 90000, 10000, 'eins', -1);"
            "INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) VALUES "
            "(45000, 3, 1, 1, 'spesen-drei', 0, 100), (45000, 5, 1, 2, 'spesen-fuenf', 0, 200);"
            "INSERT INTO Users (UserName, KeyBit, PersID) VALUES ('carl', 1, 3), ('eva', 1, 5), ('anna', 1, 1);"
            "INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES (3, 3, 3, 3, 3, 3, 0, 0), "
            "(5, 5, 5, 5, 5, 5, 0, 0);"
            "INSERT INTO STime (ActDate, PersID, Day) VALUES (45000, 3, 33), (45000, 5, 55), (45000, 0, 11)");
    }

    // Every row of the six tables that carry a person id, as the sqlite3 shell reads them.
    QString sixTables()
    {
        return sql(QStringLiteral(
            "SELECT 'Pers', PersID, FirstName, SyncID FROM Pers UNION ALL "
            "SELECT 'Journal', PersId, Text, ActDate FROM Journal UNION ALL "
            "SELECT 'Expense', PersId, Text, BelegNo FROM Expense UNION ALL "
            "SELECT 'Users', PersID, UserName, KeyBit FROM Users UNION ALL "
            "SELECT 'PTime', PersID, Day0, Day1 FROM PTime UNION ALL "
            "SELECT 'STime', PersID, Day, ActDate FROM STime ORDER BY 1, 2, 3"));
    }
};

} // namespace

// Ids are swapped while the sync ids stay with their persons: Carl keeps S3 and moves from 3 to 5,
// and his journal, expenses, login and working times go with him.
TEST_F(PersonExchange, MovesEveryRowOfBothPersonsInAllSixTables)
{
    views.personId = 3;
    EXPECT_TRUE(dm.ExchangePersonIds(QStringLiteral("S3"), QStringLiteral("S5"), 3, 5, QStringLiteral("ANNA"),
                                     uaCloudSynch));
    EXPECT_EQ(sixTables(), QStringLiteral("Expense|3|spesen-fuenf|2\n"
                                              "Expense|5|spesen-drei|1\n"
                                              "Journal|1|eins|45000\n"
                                              "Journal|3|fuenf|45000\n"
                                              "Journal|5|drei-a|45000\n"
                                              "Journal|5|drei-b|45001\n"
                                              "PTime|3|5|5\n"
                                              "PTime|5|3|3\n"
                                              "Pers|1|Anna|S1\n"
                                              "Pers|2|Beat|S2\n"
                                              "Pers|3|Eva|S5\n"
                                              "Pers|4|Dora|\n"
                                              "Pers|5|Carl|S3\n"
                                              "STime|0|11|45000\n"
                                              "STime|3|55|45000\n"
                                              "STime|5|33|45000\n"
                                              "Users|1|anna|1\n"
                                              "Users|3|eva|1\n"
                                              "Users|5|carl|1"));
    // The main window keeps showing Carl, now under id 5.
    EXPECT_EQ(views.personId, 5);
    EXPECT_EQ(auditRows(), QStringLiteral("2|3|Personal-Reihenfolgen geändert S3 <-> S5 (ID 3 <-> 5) durch ANNA"));
    TSyncCommandData expected = Command(soExchangePersIds);
    // The command has no field for a second person, so the other sync id travels in CostSID. PI[3]
    // holds the first id, the place a person edit also uses for it, and PI[1] the id it is
    // exchanged with.
    expected.PersSID = QStringLiteral("S3");
    expected.CostSID = QStringLiteral("S5");
    expected.PI = {0, 5, 0, 3, 0, 0};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(dm.GetPersName(5), QStringLiteral("Carl Berg"));
    EXPECT_EQ(dm.PersSIDRe.value(QStringLiteral("S3")), 5);
    EXPECT_EQ(dm.PersSID.value(3), QStringLiteral("S5"));
    // The cache may hold no helper entry after the swap; ids 3 and 5 have simply traded their sync
    // ids.
    EXPECT_FALSE(dm.PersSID.contains(10003));
}

// The exchange is all or nothing. Each id must carry the sync id given with it, and the message
// names the one found before the one expected; for the unknown id 9 the found one is empty. An
// error in the middle takes back the tables already changed, yet its audit row remains.
TEST_F(PersonExchange, NothingChangesWhenARowDoesNotCarryItsSyncIdOrAStatementFails)
{
    // Taken once, since each Reset() starts again from the same rows.
    const QString before = sixTables();
    struct Case {
        const char *name;
        QString setup;
        QString sid, swapSid;
        qint64 id, swapId;
        QString audit;
    };
    // In the last case a database trigger makes updates of STime fail. Only the start of the audit
    // text is compared, because the wording of the database error follows it.
    const std::vector<Case> cases = {
        {"first row has another sync id", QString(), QStringLiteral("S5"), QStringLiteral("S3"), 3, 5,
         QStringLiteral("2|1|Personal-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz S3 <> S5 "
                        "(für ID 3 zu ID 5) durch doc")},
        {"second row has another sync id", QString(), QStringLiteral("S3"), QStringLiteral("S1"), 3, 5,
         QStringLiteral("2|1|Personal-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz S5 <> S1 "
                        "(für ID 3 zu ID 5) durch doc")},
        {"unknown id", QString(), QStringLiteral("S3"), QStringLiteral("S9"), 3, 9,
         QStringLiteral("2|1|Personal-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz  <> S9 "
                        "(für ID 3 zu ID 9) durch doc")},
        {"the last table refuses", QStringLiteral("CREATE TRIGGER NoMove BEFORE UPDATE ON STime "
                                                  "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"),
         QStringLiteral("S3"), QStringLiteral("S5"), 3, 5, QStringLiteral("1|0|Ausnahmefehler bei Personal-Reihenfolgen-Änderung: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (!c.setup.isEmpty())
            sql(c.setup);
        // Reset() sets the shown person to -1, so it is set again for each case to prove that a
        // failed exchange leaves it alone.
        views.personId = 3;
        EXPECT_FALSE(dm.ExchangePersonIds(c.sid, c.swapSid, c.id, c.swapId, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(sixTables(), before);
        EXPECT_TRUE(auditRows().startsWith(c.audit)) << auditRows().toStdString();
        EXPECT_EQ(views.personId, 3);
        EXPECT_TRUE(views.calls.isEmpty());
        // Nothing of the exchange is left open: a later write is stored at once.
        EXPECT_TRUE(write(QStringLiteral("S1"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"), uaCloudSynch));
        // The messages of the exchange begin with "Personal-Reihenfolgen" and do not match this
        // pattern, so just the later write is counted.
        EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Personaleintrag%'")),
                  QStringLiteral("1"));
    }
}

TEST_F(PersonExchange, TheOwnEntriesFilterFollowsThePerson)
{
    // Carl (3) may see only his own entries; the journal shows the days of the fixture rows.
    views.personId = 3;
    dm.JournalQuery().SetRange(45000, 45002);
    dm.SetJournalFilter(false);
    // The journal model loads its rows in portions, so everything must be fetched before
    // rowCount() covers all entries. The texts are sorted because only the selection matters here,
    // not the order.
    auto shownTexts = [this] {
        QStringList texts;
        TJournalModel *model = dm.JournalModel();
        while (model->canFetchMore())
            model->fetchMore();
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->Value(r, TJournalModel::colText).toString();
        texts.sort();
        return texts.join(QLatin1Char(','));
    };
    ASSERT_EQ(shownTexts(), QStringLiteral("drei-a,drei-b"));

    // Received as well as local exchanges, in either order of the two ids.
    struct Case {
        const char *name;
        QString sid, swapSid;
        qint64 id, swapId;
        TDBUpdateAction action;
        qint64 carlsId;
    };
    // There is no Reset() between these cases, so each starts where the last one ended: Carl goes
    // from 3 to 5, back to 3, and to 5 again. That is why the second case names S5 as the owner of
    // id 3.
    const std::vector<Case> cases = {
        {"received, Carl first", QStringLiteral("S3"), QStringLiteral("S5"), 3, 5, uaGUI, 5},
        {"local, Carl second", QStringLiteral("S5"), QStringLiteral("S3"), 3, 5, uaCloudSynch, 3},
        {"delayed", QStringLiteral("S3"), QStringLiteral("S5"), 3, 5, uaGUIDelayed, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm.ExchangePersonIds(c.sid, c.swapSid, c.id, c.swapId, QStringLiteral("doc"), c.action));
        EXPECT_FALSE(dm.JournalAllPersons());
        // Checked before the delayed refresh runs: the filter must change together with the ids,
        // or the journal would meanwhile show the entries of the other person.
        EXPECT_EQ(dm.JournalQuery().FilterPersonId(), c.carlsId);
        EXPECT_EQ(shownTexts(), QStringLiteral("drei-a,drei-b"));
        if (c.action == uaGUIDelayed)
            runDelayedRefresh();
    }
    // An exchange of two other persons leaves the filter alone.
    ASSERT_TRUE(dm.ExchangePersonIds(QStringLiteral("S1"), QStringLiteral("S2"), 1, 2, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(dm.JournalQuery().FilterPersonId(), 5);
    EXPECT_EQ(shownTexts(), QStringLiteral("drei-a,drei-b"));
}

// Sync ids that do not match give false and an audit row; equal ids throw instead, since no
// exchange can be meant by them.
TEST_F(PersonExchange, EqualIdsAreAProgrammingError)
{
    EXPECT_THROW(dm.ExchangePersonIds(QStringLiteral("S3"), QStringLiteral("S3"), 3, 3, QStringLiteral("doc"), uaGUI),
                 std::logic_error);
}

TEST_F(PersonExchange, AReceivedExchangeRefreshesTheViewsAndIsNotSentBack)
{
    EXPECT_TRUE(dm.ExchangePersonIds(QStringLiteral("S3"), QStringLiteral("S5"), 3, 5, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("ActualisePers"), QStringLiteral("ActualiseDate")}));
    EXPECT_TRUE(sink.commands.empty());

    views.calls.clear();
    // After the first exchange id 3 carries S5, so the sync ids are passed the other way round;
    // this call restores the original state.
    EXPECT_TRUE(dm.ExchangePersonIds(QStringLiteral("S5"), QStringLiteral("S3"), 3, 5, QStringLiteral("doc"),
                                     uaGUIDelayed));
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duDate | duPersonal));
    EXPECT_TRUE(sink.commands.empty());
    // Only the views are put off by uaGUIDelayed. The swapped ids can already be read from the
    // file although the refresh is still pending.
    EXPECT_EQ(sql(QStringLiteral("SELECT PersID FROM Pers WHERE SyncID = 'S3'")), QStringLiteral("3"));
}

// The cursor follows the person id, not the row number, so adding a row leaves it on person 2.
// When that person is deleted it lands on person 1, a valid row, and the table is not left without
// a current one.
TEST_F(PersonStore, ThePersonTableKeepsItsRowAcrossRefreshesWhileTheRowExists)
{
    ASSERT_TRUE(dm.GotoPersonal(2));
    EXPECT_TRUE(write(QStringLiteral("S9"), 9, QStringLiteral("Ida"), QStringLiteral("Neu"), uaCloudSynch));
    EXPECT_EQ(dm.PersTable().RowCount(), 4);
    EXPECT_EQ(dm.PersTable().CurrentKey(), 2);
    EXPECT_EQ(dm.PersTable().Model()->rowCount(), 4);
    ASSERT_TRUE(dm.DeletePersonel(QStringLiteral("S2"), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(dm.PersTable().CurrentKey(), 1);
    EXPECT_EQ(dm.PersTable().RowCount(), 3);
}
