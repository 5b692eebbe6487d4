// Work categories: received and local writes with the rules between ids and sync ids, deletes,
// the exchange of two category ids, look-ups, and what is handed to the synchronisation.
#include "tests/data/MasterDataFixture.h"

using namespace MasterData;

namespace {

// Runs the category methods of dm on a small database and checks the traces they leave.
// InitialRows supplies three categories and four journal entries; a test calls one or more methods
// and then looks at the tables through sql(), the audit rows, the commands in sink and the calls
// in views. The update action given to a write decides how the lists are refreshed and whether a
// command is handed over. Tests that loop over cases call Reset() in each round, because the
// expected values count from the starting rows.
class CategoryStore : public Fixture {
protected:
    // Id 3 stays free between 2 and 4, which the look-ups of a missing id and of neighbours rely
    // on. Category 2 has two entries and entry d has CatId -1, so a change that reaches the wrong
    // rows shows up in journalCats().
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1'), "
            "(2, 'Test', 'TST', 'K2'), (4, 'Reise', 'RS', 'K4');"
            "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
            "(45000, 80000, 1, 1, 90000, 10000, 'a', 1), (45000, 90000, 1, 1, 100000, 10000, 'b', 2), "
            "(45001, 80000, 1, 1, 90000, 10000, 'c', 2), (45002, 80000, 1, 1, 90000, 10000, 'd', -1)");
    }
    QString categories() { return sql(QStringLiteral("SELECT CatId, SyncID, CatText, ShortText FROM Cat ORDER BY CatId")); }
    // Sorted by Text, not by category, so an entry keeps its place in the result when its CatId
    // changes and two results can be compared directly.
    QString journalCats() { return sql(QStringLiteral("SELECT Text, CatId FROM Journal ORDER BY Text")); }
};

} // namespace

// The pair of sync id and id decides the outcome: an unused pair creates a row, a matching pair
// changes it, and a taken id is either refused or takes over the new sync id.
TEST_F(CategoryStore, ReceivedCategoriesFollowTheRulesBetweenIdsAndSyncIds)
{
    const QString before = QStringLiteral("1|K1|Entwicklung|ENT\n2|K2|Test|TST\n4|K4|Reise|RS");
    struct Case {
        const char *name;
        QString sid;
        qint64 id;
        bool result;
        QString audit;
        QString categories;
    };
    // Two cases aim at id 2, which belongs to K2. K4 already has its own row 4, so giving it id 2
    // would leave two rows claiming one category, and the call is refused. K9 has no row, so row 2
    // becomes K9 and K2 disappears; the audit text then carries -1 as the previous id.
    const std::vector<Case> cases = {
        {"new id", QStringLiteral("K9"), 7, true,
         QStringLiteral("2|3|Kategorieneintrag für Pause > PA (7) erstellt durch doc"), before + QStringLiteral("\n7|K9|Pause|PA")},
        {"same row", QStringLiteral("K2"), 2, true,
         QStringLiteral("2|3|Kategorieneintrag für Pause > PA (2) geändert durch doc"),
         QStringLiteral("1|K1|Entwicklung|ENT\n2|K2|Pause|PA\n4|K4|Reise|RS")},
        {"id used by another category whose sync id is known", QStringLiteral("K4"), 2, false,
         QStringLiteral("2|0|Inkonsistenz in Kategorie SID K4 ? 2 durch 3.doc"), before},
        {"id used by another category, sync id not in use", QStringLiteral("K9"), 2, true,
         QStringLiteral("2|3|Kategorieneintrag für Pause > PA (2 vorher -1) geändert durch doc"),
         QStringLiteral("1|K1|Entwicklung|ENT\n2|K9|Pause|PA\n4|K4|Reise|RS")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        EXPECT_EQ(dm.InsertOrUpdateCat(c.sid, QStringLiteral("Pause"), QStringLiteral("PA"), c.id, QStringLiteral("doc"),
                                       uaGUI),
                  c.result);
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(categories(), c.categories);
        // A received change must not be handed over again, whether it was taken or refused.
        EXPECT_TRUE(sink.commands.empty());
    }
}

// With uaGUIDelayed the lists are refreshed later, so the map from sync id to id has to be
// corrected within the call itself. Otherwise the second change would meet K9 as unknown, or K2 as
// still the owner of id 2.
TEST_F(CategoryStore, ACategoryThatTookAReceivedSyncIdIsKnownByItAtOnceAlsoBeforeTheDelayedRefresh)
{
    ASSERT_TRUE(dm.InsertOrUpdateCat(QStringLiteral("K9"), QStringLiteral("Pause"), QStringLiteral("PA"), 2,
                                     QStringLiteral("doc-1"), uaGUIDelayed));
    // The next received change of the same category must find it consistent.
    EXPECT_TRUE(dm.InsertOrUpdateCat(QStringLiteral("K9"), QStringLiteral("Pausen"), QStringLiteral("PA"), 2,
                                     QStringLiteral("doc-2"), uaGUIDelayed));
    qint64 id = 0;
    EXPECT_TRUE(dm.TryGetCatIDbySID(QStringLiteral("K9"), id));
    EXPECT_EQ(id, 2);
    // Row 2 now carries K9; a leftover K2 entry would still lead to id 2.
    EXPECT_FALSE(dm.CatSIDRe.contains(QStringLiteral("K2")));
    runDelayedRefresh();
    EXPECT_EQ(lastAudit(), QStringLiteral("2|3|Kategorieneintrag für Pausen > PA (2) geändert durch doc-2"));
}

TEST_F(CategoryStore, ALocalEditIsHandedOverAndRefreshesTheLists)
{
    EXPECT_TRUE(dm.InsertOrUpdateCat(QStringLiteral("K5"), QStringLiteral("Pause"), QStringLiteral("PA"), 5,
                                     QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kategorieneintrag für Pause > PA (5) erstellt durch ANNA"));
    // The whole command is compared, so fields not set here must still have the values that
    // Command() gives them.
    TSyncCommandData expected = Command(soInsertOrUpdateCat);
    expected.CatSID = QStringLiteral("K5");
    expected.PI[0] = 5;
    expected.PS[0] = QStringLiteral("Pause");
    expected.PS[1] = QStringLiteral("PA");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshWorkCat"), QStringLiteral("ActualiseDate")}));
    // The default -1 tells a short text missing from the map apart from a real id.
    EXPECT_EQ(dm.CatShortText.value(QStringLiteral("PA"), -1), 5);
    // GotoCategory also moves the table to the row found, so it has to come before the field is
    // read.
    EXPECT_TRUE(dm.GotoCategory(5));
    EXPECT_EQ(dm.CatTable().Field(QStringLiteral("CatText")).toString(), QStringLiteral("Pause"));
}

TEST_F(CategoryStore, EachUpdateActionRefreshesItsOwnWay)
{
    struct Case {
        TDBUpdateAction action;
        QStringList calls;
        TDelayedGUIUpdateSet pending;
    };
    // The delayed case must stay last: the wait after the loop needs its pending refresh, which a
    // further Reset() or an immediate refresh would spoil.
    const std::vector<Case> cases = {
        {uaCloudSynch, {QStringLiteral("RefreshWorkCat"), QStringLiteral("ActualiseDate")}, {}},
        {uaGUI, {QStringLiteral("RefreshWorkCat"), QStringLiteral("ActualiseDate")}, {}},
        {uaNone, {}, {}},
        {uaGUIDelayed, {}, duCat | duDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Reset();
        EXPECT_TRUE(dm.InsertOrUpdateCat(QStringLiteral("K2"), QStringLiteral("Tests"), QStringLiteral("TST"), 2,
                                         QStringLiteral("x"), c.action));
        EXPECT_EQ(views.calls, c.calls);
        EXPECT_EQ(dm.PendingGUIUpdate, c.pending);
        // Of the four actions, uaCloudSynch alone hands a command over; the other three change the
        // row without sending anything.
        EXPECT_EQ(sink.commands.size(), c.action == uaCloudSynch ? 1u : 0u);
    }
    // Nothing is triggered by hand here: the pending refresh has to arrive by itself and make the
    // same two calls, in the same order, as an immediate one.
    ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshWorkCat"), QStringLiteral("ActualiseDate")}));
}

// A single blank counts as empty. The refusal applies to a local edit; the same gap in a received
// category is accepted, as the next test shows.
TEST_F(CategoryStore, AnEmptyShortTextIsRefused)
{
    EXPECT_FALSE(dm.InsertOrUpdateCat(QStringLiteral("K5"), QStringLiteral("Pause"), QStringLiteral(" "), 5,
                                      QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QStringLiteral("0|2|Kategorieneintrag ohne Kurztext (5) abgelehnt durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Cat")), QStringLiteral("3"));
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(CategoryStore, AReceivedCategoryWithoutShortTextIsTakenAndSoAreItsEntries)
{
    for (TDBUpdateAction action : {uaGUI, uaGUIDelayed}) {
        SCOPED_TRACE(action);
        Reset();
        // The journal entry names its person and cost unit by sync id, so S1 and C1 must exist
        // before it is received.
        sql(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (1, 'Anna', 'Muster', 0, 'S1');"
                           "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                           "(1, 'Beratung', 0, 0, 0, 'C1')"));
        // Both calls follow the direct SQL insert and precede InsertInJournal, which has to find
        // the new person and cost unit.
        dm.SetPersOrder();
        dm.SetCostOrder();
        EXPECT_TRUE(dm.InsertOrUpdateCat(QStringLiteral("K5"), QStringLiteral("Pause"), QString(), 5,
                                         QStringLiteral("doc"), action));
        // The entries of the category that follow are filed under it.
        EXPECT_TRUE(dm.InsertInJournal(QStringLiteral("S1"), QStringLiteral("C1"), 45010, 0.25, 0.5, QStringLiteral("x"),
                                       QStringLiteral("doc"), QStringLiteral("K5"), action))
            << dm.LastAuditTrailMsg.toStdString();
        // The refresh runs only after both writes, so in the delayed round the entry has to find
        // K5 before the lists are renewed.
        if (action == uaGUIDelayed)
            runDelayedRefresh();
        // The two blanks before (5) surround the empty short text. Only the start is compared,
        // because the journal entry adds audit text of its own after this row.
        EXPECT_TRUE(auditRows().startsWith(QStringLiteral("2|3|Kategorieneintrag für Pause >  (5) erstellt durch doc\n")))
            << auditRows().toStdString();
        EXPECT_EQ(categories(), QStringLiteral("1|K1|Entwicklung|ENT\n2|K2|Test|TST\n4|K4|Reise|RS\n5|K5|Pause|"));
        EXPECT_EQ(sql(QStringLiteral("SELECT Text, CatId FROM Journal WHERE ActDate = 45010")), QStringLiteral("x|5"));
        EXPECT_TRUE(sink.commands.empty());
    }
}

TEST_F(CategoryStore, DeletingKeepsTheJournalEntriesAndSendsADelete)
{
    EXPECT_TRUE(dm.DeleteCat(QStringLiteral("K2"), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(categories(), QStringLiteral("1|K1|Entwicklung|ENT\n4|K4|Reise|RS"));
    // Entries b and c keep CatId 2 although that category is gone, so code reading the journal
    // must cope with an id that has no category.
    EXPECT_EQ(journalCats(), QStringLiteral("a|1\nb|2\nc|2\nd|-1"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kategorieneintrag für Test (2 > K2) gelöscht durch ANNA"));
    TSyncCommandData expected = Command(soDeleteCat);
    expected.CatSID = QStringLiteral("K2");
    expected.PI[0] = 2;
    expected.PS[0] = QStringLiteral("Test");
    expected.PS[1] = QStringLiteral("TST");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_FALSE(dm.CatSID.contains(2));
    // An id without a category gives "-" as its name, which is what the orphaned entries b and c
    // will show.
    EXPECT_EQ(dm.GetWorkName(2, true), QStringLiteral("-"));

    // Deleting the same category twice is no silent success: the second call returns false and
    // leaves an audit row.
    EXPECT_FALSE(dm.DeleteCat(QStringLiteral("K2"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("2|2|Kategorieneintrag zum Löschen nicht gefunden K2 durch doc"));
    // Two imported categories without sync id: only the one named by its id goes.
    sql(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (7, 'x', 'X', ''), (8, 'y', 'Y', '')"));
    // An empty sync id fits both row 7 and row 8, so without an id the call is refused. With id 8
    // it removes y and leaves x.
    EXPECT_FALSE(dm.DeleteCat(QString(), QStringLiteral("doc"), uaGUI));
    EXPECT_TRUE(dm.DeleteCat(QString(), QStringLiteral("ANNA"), uaCloudSynch, 8));
    EXPECT_EQ(categories(), QStringLiteral("1|K1|Entwicklung|ENT\n4|K4|Reise|RS\n7||x|X"));
}

TEST_F(CategoryStore, NamesLookUpsAndFreeIds)
{
    EXPECT_EQ(dm.GetWorkName(2, true), QStringLiteral("TST"));
    EXPECT_EQ(dm.GetWorkName(2, false), QStringLiteral("Test"));
    EXPECT_EQ(dm.GetWorkName(3, false), QStringLiteral("-"));
    EXPECT_EQ(dm.SearchWork(QStringLiteral("RS")), 4);
    // The search for a short text is case-sensitive; -1 means not found.
    EXPECT_EQ(dm.SearchWork(QStringLiteral("rs")), -1);
    // The free id follows the highest one in use: with 1, 2 and 4 taken it is 5, and the gap at 3
    // is not filled.
    EXPECT_EQ(dm.GetFreeCatId(), 5);
    EXPECT_EQ(dm.CountCat(), 3);
    EXPECT_FALSE(dm.GotoCategory(3));
    qint64 prev = 0, next = 0;
    // Neighbours are the nearest existing ids, with -1 at either end. For 4 the previous one is 2,
    // as the gap at 3 is skipped; for the missing id 3 itself the call fails.
    EXPECT_TRUE(dm.EvalSortInfoForCatId(1, prev, next));
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(next, 2);
    EXPECT_TRUE(dm.EvalSortInfoForCatId(4, prev, next));
    EXPECT_EQ(prev, 2);
    EXPECT_EQ(next, -1);
    EXPECT_FALSE(dm.EvalSortInfoForCatId(3, prev, next));
}

// The ids change places while the sync ids stay with their texts. Journal entries are renumbered
// along with them, a from 1 to 2 and b and c from 2 to 1, so each entry still belongs to the same
// category as before.
TEST_F(CategoryStore, ExchangingTwoCategoriesMovesTheirJournalEntries)
{
    EXPECT_TRUE(dm.ExchangeCatIds(QStringLiteral("K1"), QStringLiteral("K2"), 1, 2, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(categories(), QStringLiteral("1|K2|Test|TST\n2|K1|Entwicklung|ENT\n4|K4|Reise|RS"));
    EXPECT_EQ(journalCats(), QStringLiteral("a|2\nb|1\nc|1\nd|-1"));
    EXPECT_EQ(auditRows(), QStringLiteral("2|3|Kategorien-Reihenfolgen geändert K1 <-> K2 (ID 1 <-> 2) durch ANNA"));
    TSyncCommandData expected = Command(soExchangeCatIds);
    expected.CatSID = QStringLiteral("K1");
    // The command has one field for a category's sync id, so the second one travels in CostSID;
    // the ids in PI follow the same order.
    expected.CostSID = QStringLiteral("K2");
    expected.PI[0] = 1;
    expected.PI[1] = 2;
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // The look-up maps must follow the exchange too: K1 now leads to 2, and TST to 1.
    EXPECT_EQ(dm.CatSIDRe.value(QStringLiteral("K1")), 2);
    EXPECT_EQ(dm.CatShortText.value(QStringLiteral("TST")), 1);

    // A received exchange that does not fit the local rows changes nothing.
    const QString cats = categories();
    const QString journal = journalCats();
    // After the first exchange id 1 belongs to K2, so a request that pairs K1 with id 1 no longer
    // fits. The audit text names the sync id found, K2, before the one received, K1.
    EXPECT_FALSE(dm.ExchangeCatIds(QStringLiteral("K1"), QStringLiteral("K4"), 1, 4, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(categories(), cats);
    EXPECT_EQ(journalCats(), journal);
    EXPECT_EQ(lastAudit(), QStringLiteral("2|1|Kategorien-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz "
                                          "K2 <> K1 (für ID 1 zu ID 4) durch doc"));
}
