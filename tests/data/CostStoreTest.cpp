// Cost units: received and local writes with the rules between ids and sync ids, deletes, the
// import's paths, look-ups, the lists of the dialogs, and what is handed to the synchronisation.
#include "tests/data/MasterDataFixture.h"

#include <memory>

using namespace MasterData;

namespace {

// The rows hold the special cases on purpose. Groups 1 and 4 have parent 0 and group 3 has -1, and
// both values mean top level; group 4 has an empty sync id. Unit 2 lies in no group and is
// inactive (Attrib 2), while unit 3 with Attrib 1 still counts as active. The highest ids are 3
// and 4, so new rows are expected at 4 for units and 5 for groups.
const QString CostRows = QStringLiteral(
    "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1'), "
    "(2, 'Kunde A', 1, 'G2'), (3, 'Intern', -1, 'G3'), (4, 'Ohne SID', 0, '');"
    "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, Address, SyncID) VALUES "
    "(1, 'Beratung', 255, 2, 0, 'Bern', 'C1'), (2, 'Support', 0, 0, 2, '', 'C2'), (3, 'Ferien', 65280, 3, 1, '', 'C3')");

class CostStore : public Fixture {
protected:
    QString InitialRows() const override { return CostRows; }
    QString costs() { return sql(QStringLiteral("SELECT CostId, SyncID, CostName, GroupID FROM Cost ORDER BY CostId")); }

    // Calls the form of the write that takes units from another installation: it names the group
    // by sync id, where the local form takes the group's number. "doc" is the origin that the
    // audit rows later show.
    bool receive(const QString &sid, const QString &groupSid, qint64 id, TDBUpdateAction action = uaGUI,
                 const QString &name = QStringLiteral("Neu"))
    {
        return dm.InsertOrUpdateCost(sid, groupSid, name, 16, 0, id, QString(), QStringLiteral("Zürich"),
                                     QStringLiteral("doc"), action);
    }
};

} // namespace

TEST_F(CostStore, ReceivedCostUnitsFollowTheRulesBetweenIdsAndSyncIds)
{
    const QString before = QStringLiteral("1|C1|Beratung|2\n2|C2|Support|0\n3|C3|Ferien|3");
    struct Case {
        const char *name;
        QString sid, groupSid;
        qint64 id;
        bool result;
        QString audit;
        QString costs;
    };
    // The pair of id and sync id decides. 1 with C1 is one unit and is changed; 7 with C9 is new;
    // 1 with C9 keeps row 1 and gives it the new sync id. 1 with C2 points at two different units
    // and is refused. 9 with C2 is accepted, but stored under 4, the next free id. The audit texts
    // begin with trigger and importance, 2 being the trigger of received data.
    const std::vector<Case> cases = {
        {"group not in use", QStringLiteral("C9"), QStringLiteral("GX"), 7, false,
         QStringLiteral("2|1|Fehlende Kostengruppe GX für Kostenstelle C9 referenziert in docId doc"), before},
        {"id and sync id of the same unit", QStringLiteral("C1"), QStringLiteral("G3"), 1, true,
         QStringLiteral("2|3|Kostenstelleneintrag für Neu (1 > C1) geändert durch doc"),
         QStringLiteral("1|C1|Neu|3\n2|C2|Support|0\n3|C3|Ferien|3")},
        {"neither known", QStringLiteral("C9"), QStringLiteral("G2"), 7, true,
         QStringLiteral("2|3|Kostenstelleneintrag für Neu (7 > C9) erstellt durch doc"), before + QStringLiteral("\n7|C9|Neu|2")},
        {"id known, sync id new: the local unit takes it", QStringLiteral("C9"), QStringLiteral("G2"), 1, true,
         QStringLiteral("2|3|Kostenstelleneintrag für Neu (1 > C9) geändert durch doc"),
         QStringLiteral("1|C9|Neu|2\n2|C2|Support|0\n3|C3|Ferien|3")},
        {"both known, different units", QStringLiteral("C2"), QStringLiteral("G2"), 1, false,
         QStringLiteral("2|0|Inkonsistenz in Kostenstelle SID C1 ? 1 durch 3.doc"), before},
        {"sync id known under another id", QStringLiteral("C2"), QStringLiteral("G2"), 9, true,
         QStringLiteral("2|1|Inkonsistenz in Kostenstelle SID  ? 9 durch 2.doc\n"
                        "2|3|Kostenstelleneintrag für Neu (4 > C2) erstellt durch doc"),
         before + QStringLiteral("\n4|C2|Neu|2")},
        {"top level: empty group sync id", QStringLiteral("C9"), QString(), 7, true,
         QStringLiteral("2|3|Kostenstelleneintrag für Neu (7 > C9) erstellt durch doc"), before + QStringLiteral("\n7|C9|Neu|0")},
        {"empty name", QStringLiteral("C9"), QStringLiteral("G2"), 7, false,
         QStringLiteral("2|2|Kostenstelleneintrag ohne Namen (7) abgelehnt durch doc"), before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The case's name picks the input: "empty name" sends a single blank, so a name made of
        // blanks counts as empty too. If that case is renamed, this comparison must follow, or
        // "Neu" is sent and accepted.
        const QString name = QString::fromUtf8(c.name) == QLatin1String("empty name") ? QStringLiteral(" ") : QStringLiteral("Neu");
        EXPECT_EQ(receive(c.sid, c.groupSid, c.id, uaGUI, name), c.result);
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(costs(), c.costs);
        EXPECT_TRUE(sink.commands.empty());
    }
}

TEST_F(CostStore, ALocalEditHandsOverTheGroupBySyncIdAndPath)
{
    EXPECT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QStringLiteral("Analyse"), 123, 1, 7, 2,
                                      QStringLiteral("Thun"), QStringLiteral("ANNA"), true, false, uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT CostId, SyncID, CostName, Color, Attrib, GroupID, Address FROM Cost WHERE CostId = 7")),
              QStringLiteral("7|C7|Analyse|123|1|2|Thun"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kostenstelleneintrag für Analyse (7 > C7) erstellt durch ANNA"));
    TSyncCommandData expected = Command(soInsertOrUpdateCost);
    expected.CostSID = QStringLiteral("C7");
    // PI takes id, attribute, colour, while the call above passes colour before attribute: 123 and
    // 1 become {7, 1, 123}. The group's number 2 is left out because numbers can differ between
    // installations; the group travels as G2 and as its path.
    expected.PI = {7, 1, 123, 0, 0, 0};
    expected.PS = {QStringLiteral("Analyse"), QStringLiteral("G2"), QStringLiteral("Projekte/Kunde A"),
                   QStringLiteral("Thun"), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos")}));
    EXPECT_EQ(dm.CostSIDRe.value(QStringLiteral("C7")), 7);
    EXPECT_TRUE(dm.GotoCostId(7));

    // The same edit without synchronisation builds nothing.
    dm.SetSyncCommandSink(nullptr);
    EXPECT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QStringLiteral("Analyse 2"), 123, 1, 7, 2, QString(),
                                      QStringLiteral("ANNA"), false, true, uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Kostenstelleneintrag für Analyse 2 (7 > C7) geändert durch ANNA"));
    EXPECT_EQ(sink.commands.size(), 1u);
}

TEST_F(CostStore, ATopLevelCostUnitReachesTheOtherInstallation)
{
    // Group 0 is the top level and has no row in CostGrp, so there is no sync id or path to send.
    // Both stay empty, and the receiver has to read the empty sync id as top level, not as an
    // unknown group.
    ASSERT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C8"), QStringLiteral("Allgemein"), 5, 0, 8, 0, QString(),
                                      QStringLiteral("ANNA"), true, false, uaCloudSynch));
    ASSERT_EQ(sink.commands.size(), 1u);
    const TSyncCommandData sent = sink.commands[0];
    EXPECT_EQ(sent.PS[1], QString());
    EXPECT_EQ(sent.PS[2], QString());

    // The other installation applies what travelled, as its receiver hands it over.
    const QString other = MakeDatabase(TestSupport::NewTempDir());
    auto receiver = std::make_unique<TDataMain>();
    receiver->Now = [] { return FixedNow(); };
    ASSERT_TRUE(receiver->CheckDatabase(other));
    ASSERT_TRUE(receiver->ConnectDB(false));
    // The parameters do not follow the order of the command: PS[1], the group's sync id, comes
    // before PS[0], the name, and PI[2], the colour, before PI[1], the attribute. The sender's id
    // 8 is free here and is therefore kept.
    EXPECT_TRUE(receiver->InsertOrUpdateCost(sent.CostSID, sent.PS[1], sent.PS[0], sent.PI[2], sent.PI[1], sent.PI[0],
                                             sent.PS[2], sent.PS[3], QStringLiteral("doc"), uaGUI));
    receiver.reset();
    EXPECT_EQ(Sql(other, QStringLiteral("SELECT CostId, SyncID, CostName, GroupID, Color FROM Cost")),
              QStringLiteral("8|C8|Allgemein|0|5"));
}

TEST_F(CostStore, EachUpdateActionRefreshesItsOwnWay)
{
    struct Case {
        TDBUpdateAction action;
        bool treeViewAnswer;
        QStringList calls;
        TDelayedGUIUpdateSet pending;
    };
    const QString reload = QStringLiteral("ReloadTreeView(1,2,0,Neu)");
    // uaCloudSynch and uaNone refresh the views alike and differ in the command that is sent.
    // uaGUI also asks the tree view, whose answer decides: true leads on to ReloadCostTree, false
    // ends the refresh there. uaGUIDelayed calls no view during the edit and marks duCost as
    // pending instead.
    const std::vector<Case> cases = {
        {uaCloudSynch, true, {QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos")}, {}},
        {uaNone, true, {QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos")}, {}},
        {uaGUI, true, {QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos"), reload, QStringLiteral("ReloadCostTree")}, {}},
        {uaGUI, false, {QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos"), reload}, {}},
        {uaGUIDelayed, true, {}, duCost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Reset();
        views.reloadTreeViewResult = c.treeViewAnswer;
        EXPECT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C1"), QStringLiteral("Neu"), 0, 0, 1, 2, QString(),
                                          QStringLiteral("x"), false, true, c.action));
        EXPECT_EQ(views.calls, c.calls);
        EXPECT_EQ(dm.PendingGUIUpdate, c.pending);
        EXPECT_EQ(sink.commands.size(), c.action == uaCloudSynch ? 1u : 0u);
    }
    // The delayed one: the table and the lists follow once, with the tree.
    ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
    // This relies on uaGUIDelayed being the last case: no Reset follows it, so its refresh is
    // still due after the loop. A new case has to go before it.
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ReloadCostTree")}));
    EXPECT_TRUE(dm.GotoCostId(1));
    EXPECT_EQ(dm.CostTable().Field(QStringLiteral("CostName")).toString(), QStringLiteral("Neu"));
}

TEST_F(CostStore, ABurstOfReceivedUnitsIsStoredAndShownOnceAfterTheLast)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(receive(QStringLiteral("R%1").arg(i), QStringLiteral("G2"), 10 + i, uaGUIDelayed));
    // Each received unit already counts for the next one's checks.
    EXPECT_TRUE(receive(QStringLiteral("R3"), QStringLiteral("G1"), 13, uaGUIDelayed));
    EXPECT_TRUE(views.calls.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ReloadCostTree")}));
    // Nineteen units in group 2 and R3 in group 1 give 19 * 2 + 1 = 39. A sum of 40 would mean
    // that the second write of R3 got lost, a count of 21 that it was stored beside the first.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*), SUM(GroupID) FROM Cost WHERE SyncID LIKE 'R%'")), QStringLiteral("20|39"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 2 AND Importancy = 3")),
              QStringLiteral("21"));
    EXPECT_EQ(dm.CostSIDRe.value(QStringLiteral("R19")), 29);
    EXPECT_EQ(dm.CostTable().RowCount(), 23);
}

TEST_F(CostStore, ALocalEditOrTheEndStoresTheWaitingReceivedUnitsAtOnce)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(receive(QStringLiteral("R%1").arg(i), QStringLiteral("G2"), 10 + i, uaGUIDelayed));
    // The local edit is written at once and takes the waiting units along: 10, 11, 12 and the new
    // 7 are the four rows counted below. There is no wait in between, so a later refresh cannot be
    // what stored them.
    ASSERT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QStringLiteral("Lokal"), 0, 0, 7, 0, QString(),
                                      QStringLiteral("ANNA"), true, false, uaCloudSynch));
    // Another program sees the received units and the local one, before any refresh ran.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE CostId >= 7")), QStringLiteral("4"));

    // One more unit is left waiting so that the shut-down has something to store. The call has
    // already returned true for it, so closing the database without writing it would lose an
    // accepted unit.
    ASSERT_TRUE(receive(QStringLiteral("R5"), QStringLiteral("G2"), 15, uaGUIDelayed));
    dm.DataModuleDestroy();
    EXPECT_EQ(sql(QStringLiteral("SELECT CostName FROM Cost WHERE SyncID = 'R5'")), QStringLiteral("Neu"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE '%(15 > R5) erstellt durch doc'")),
              QStringLiteral("1"));
}

TEST_F(CostStore, AFailureNamesTheStepItCameTo)
{
    // The trigger makes SQLite fail at the insert itself, after name and group have been accepted.
    // So the audit row must carry both the trigger's text "gesperrt" and the statement that was
    // running, with its placeholders.
    sql(QStringLiteral("CREATE TRIGGER NoCost BEFORE INSERT ON Cost BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    EXPECT_FALSE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QStringLiteral("Analyse"), 0, 0, 7, 0, QString(),
                                       QStringLiteral("ANNA"), true, false, uaCloudSynch));
    const QString row = auditRows();
    EXPECT_TRUE(row.startsWith(QStringLiteral("1|0|Ausnahmefehler bei Einfügen/Ändern Kostenstelle: gesperrt")) &&
                row.endsWith(QStringLiteral(", DbgInfo: INSERT OR REPLACE INTO Cost (CostId, SyncID, CostName, Color, "
                                            "Attrib, GroupID, Address) VALUES (:id, :sid, :name, :color, :attrib, "
                                            ":grp, :addr)")))
        << row.toStdString();
    EXPECT_TRUE(sink.commands.empty());

    // The received form has its own entry, marked with a "2" after the text.
    sql(QStringLiteral("DELETE FROM AuditTrail; DROP TABLE CostGrp"));
    EXPECT_FALSE(receive(QStringLiteral("C9"), QStringLiteral("G2"), 9));
    const QString received = auditRows();
    EXPECT_TRUE(received.startsWith(QStringLiteral("1|0|Ausnahmefehler bei Einfügen/Ändern Kostenstelle: ")) &&
                received.contains(QStringLiteral("no such table: CostGrp")) && received.endsWith(QStringLiteral("2")))
        << received.toStdString();
}

TEST_F(CostStore, UnknownGroupsAndEmptyNamesAreRefused)
{
    EXPECT_FALSE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QStringLiteral("Analyse"), 0, 0, 7, 42, QString(),
                                       QStringLiteral("ANNA"), true, false, uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"));
    EXPECT_FALSE(dm.InsertOrUpdateCost(QStringLiteral("C7"), QString(), 0, 0, 7, 2, QString(), QStringLiteral("ANNA"),
                                       true, false, uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstelleneintrag ohne Namen (7) abgelehnt durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Cost")), QStringLiteral("3"));
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(CostStore, DeletingByIdOrSyncId)
{
    // The type of the first argument selects the form: a number deletes by id, a text by sync id.
    // The audit row and the command both need the name and the sync id, so these have to be known
    // before the row is gone.
    EXPECT_TRUE(dm.DeleteCost(1, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kostenstelleneintrag für Beratung (1 > C1) gelöscht durch ANNA"));
    TSyncCommandData expected = Command(soDeleteCost);
    expected.CostSID = QStringLiteral("C1");
    expected.PI[0] = 1;
    expected.PS[0] = QStringLiteral("Beratung");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // Both directions of the look-up must forget the unit. A C1 left in CostSIDRe would still lead
    // to id 1, which no longer has a row.
    EXPECT_FALSE(dm.CostSID.contains(1));
    EXPECT_FALSE(dm.CostSIDRe.contains(QStringLiteral("C1")));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ActualiseCostPos")}));

    views.calls.clear();
    EXPECT_TRUE(dm.DeleteCost(QStringLiteral("C3"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("2|3|Kostenstelleneintrag für Ferien (3 > C3) gelöscht durch doc"));
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ReloadCostTree")}));
    EXPECT_EQ(sink.commands.size(), 1u);

    // C3 is gone, so a second deletion fails and is logged with trigger 1 and importance 1. The
    // unknown number 9 below gives 0 and 2 instead.
    EXPECT_FALSE(dm.DeleteCost(QStringLiteral("C3"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("1|1|Fehlende Kostenstellen Id C3 referenziert in docId doc"));
    EXPECT_FALSE(dm.DeleteCost(9, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstelleneintrag 9 nicht gefunden durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT CostId FROM Cost")), QStringLiteral("2"));

    EXPECT_TRUE(dm.DeleteCost(2, QStringLiteral("doc"), uaGUIDelayed));
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duCost));
}

TEST_F(CostStore, ImportedPathsFindOrCreateTheirGroups)
{
    sink.commands.clear();
    // The last part of the path is the unit, the parts before it are groups, followed from the
    // top. "Projekte" is found as 1, "Neu" is missing there and becomes group 5, and "Einheit"
    // gets id 4. With false the unit receives a generated sync id; with true, as in the loop
    // below, it stays empty.
    const qint64 id = dm.InsertNewCost(QStringLiteral("Projekte/Neu/Einheit"), false);
    EXPECT_EQ(id, 4);
    // "Neu" is created under "Projekte" and sent; the unit itself is neither audited nor sent.
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupID, GroupName, Parent, length(SyncID) FROM CostGrp WHERE GroupID = 5")),
              QStringLiteral("5|Neu|1|22"));
    const QString groupSid = sql(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = 5"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kostenstellengruppe für Neu (5 > %1) unter (1 > G1) erstellt durch ANNA")
                               .arg(groupSid));
    TSyncCommandData group = Command(soInsertOrUpdateCostGroup);
    group.PI[0] = 5;
    // Here the parent's path stands before its sync id. In the command for a cost unit it is the
    // other way round: the group's sync id, then the path.
    group.PS = {QStringLiteral("Neu"), groupSid, QStringLiteral("Projekte"), QStringLiteral("G1"), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], group);
    EXPECT_EQ(sql(QStringLiteral("SELECT CostName, GroupID, Color, length(SyncID) FROM Cost WHERE CostId = 4")),
              QStringLiteral("Einheit|5|0|22"));
    EXPECT_EQ(dm.CostSID.value(4).size(), 22);
    EXPECT_EQ(dm.GetCostPosFullPath(4), QStringLiteral("Projekte/Neu/Einheit"));

    struct Case {
        QString text;
        qint64 id;
        qint64 group;
    };
    // A received top-level folder (parent -1) is the same folder for the import.
    for (const Case &c : {Case{QStringLiteral("Intern/Reise"), 5, 3}, Case{QStringLiteral("/Oben"), 6, 0},
                          Case{QStringLiteral("Oben2"), 7, 0}, Case{QStringLiteral("Projekte//Neu/Zwei"), 8, 5}}) {
        // "Intern" is found although its parent is -1. With a leading slash, or with no slash, the
        // unit lands on the top level, group 0. The empty part in "Projekte//Neu/Zwei" is skipped,
        // so the unit joins group 5 from the first import and no group without a name appears.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(dm.InsertNewCost(c.text, true), c.id);
        EXPECT_EQ(dm.GetCostPosGroup(c.id), c.group);
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM CostGrp")), QStringLiteral("5"));
    EXPECT_EQ(sql(QStringLiteral("SELECT SyncID FROM Cost WHERE CostId = 5")), QString());
    EXPECT_EQ(dm.InsertNewCost(QStringLiteral("Projekte/"), false), -1);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Cost")), QStringLiteral("8"));
}

TEST_F(CostStore, PathsNamesAndSearches)
{
    EXPECT_EQ(dm.GetCostPosPath(1), QStringLiteral("Projekte/Kunde A"));
    EXPECT_EQ(dm.GetCostPosPath(1, true), QStringLiteral("Projekte/ Kunde A"));
    EXPECT_EQ(dm.GetCostPosFullPath(1), QStringLiteral("Projekte/Kunde A/Beratung"));
    EXPECT_EQ(dm.GetCostPosFullPath(1, true), QStringLiteral("Projekte/ Kunde A/ Beratung"));
    EXPECT_EQ(dm.GetCostPosFullPath(2), QStringLiteral("Support"));
    EXPECT_EQ(dm.GetCostPosFullPath(9), QString());
    EXPECT_EQ(dm.GetCostPosPath(2), QString());
    EXPECT_EQ(dm.GetCostPosPath(9), QStringLiteral("?"));
    EXPECT_EQ(dm.GetCostPosGroup(1), 2);
    // An unknown unit gives -1, because 0 is the valid top level. GetCostColor has no such
    // separate value: its 0 for id 9 is also the stored colour of unit 2.
    EXPECT_EQ(dm.GetCostPosGroup(9), -1);
    EXPECT_EQ(dm.GetCostPosName(3), QStringLiteral("Ferien"));
    EXPECT_EQ(dm.GetCostPosName(9), QString());
    EXPECT_EQ(dm.GetCostColor(3), 65280);
    EXPECT_EQ(dm.GetCostColor(9), 0);
    EXPECT_EQ(dm.SearchCost(QStringLiteral("Support")), 2);
    EXPECT_EQ(dm.SearchCost(QStringLiteral("support")), -1);
    EXPECT_EQ(dm.SearchCostWithPath(QStringLiteral("projekte/KUNDE A/Beratung")), 1);
    // The path has to be complete: "Kunde A" is left out here, so nothing is found. Case does not
    // matter for the groups in a path, as the search before shows, while SearchCost tells
    // "support" from "Support".
    EXPECT_EQ(dm.SearchCostWithPath(QStringLiteral("Projekte/Beratung")), -1);
    EXPECT_EQ(dm.SearchCostWithPath(QStringLiteral("Support")), 2);
    EXPECT_EQ(dm.GetFreeCostId(), 4);
    EXPECT_EQ(dm.GetFreeCostGroupId(), 5);
    EXPECT_EQ(dm.CountCost(), 3);
    EXPECT_EQ(dm.CountCostGroup(), 4);
    // The rows are deleted directly in the file, past the data module. That both ids then fall
    // back to 1 shows that they are worked out from the tables as they are now and not from a
    // number remembered earlier.
    sql(QStringLiteral("DELETE FROM Cost; DELETE FROM CostGrp"));
    EXPECT_EQ(dm.GetFreeCostId(), 1);
    EXPECT_EQ(dm.GetFreeCostGroupId(), 1);
}

TEST_F(CostStore, MovingAUnitIntoAnotherGroupIsAuditedAndSent)
{
    EXPECT_TRUE(dm.ChangeCostGroup(1, 3));
    EXPECT_EQ(dm.GetCostPosGroup(1), 3);
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kostenstelleneintrag für Beratung (1 > C1) umsortiert durch ANNA"));
    // A move is sent as the complete unit, with the same command as an edit. Name, colour 255 and
    // address must therefore be the stored ones, or the receiver would overwrite its own with
    // blanks.
    TSyncCommandData expected = Command(soInsertOrUpdateCost);
    expected.CostSID = QStringLiteral("C1");
    expected.PI = {1, 0, 255, 0, 0, 0};
    expected.PS = {QStringLiteral("Beratung"), QStringLiteral("G3"), QStringLiteral("Intern"), QStringLiteral("Bern"), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);

    EXPECT_FALSE(dm.ChangeCostGroup(9, 3));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstelleneintrag 9 nicht gefunden durch ANNA"));
    EXPECT_FALSE(dm.ChangeCostGroup(1, 42));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"));
    EXPECT_EQ(dm.GetCostPosGroup(1), 3);
    EXPECT_EQ(sink.commands.size(), 1u);
}

TEST_F(CostStore, CostCenterListsForTheDialogs)
{
    QVector<int> indexes, ids;
    QStringList names;
    // Unit 2 is inactive.
    QStringList list = dm.FillActiveCostCenters(indexes, names, ids, 1);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Projekte/Kunde A/Beratung"), QStringLiteral("Intern/Ferien")}));
    // The cost id is the position in indexes, and the value found there is the place in ids:
    // indexes[3] is 2 and ids[2] is 3. The last argument, 1, keeps one slot free in front, so the
    // 0 for the inactive unit 2 can be told from a real entry.
    EXPECT_EQ(indexes, (QVector<int>{0, 1, 0, 2, 0}));
    EXPECT_EQ(ids, (QVector<int>{0, 1, 3, 0}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("BERATUNG"), QStringLiteral("FERIEN"),
                                  QStringLiteral("a"), QStringLiteral("a")}));

    list = dm.FillAllCostCenters(indexes, names, ids, 0);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Projekte/Kunde A/Beratung"), QStringLiteral("Support"),
                                 QStringLiteral("Intern/Ferien")}));
    // Without a free slot in front, unit 1 itself is at place 0. indexes[1] is then 0 just like
    // indexes[0], although no unit has id 0, so 0 no longer means "not in the list".
    EXPECT_EQ(indexes, (QVector<int>{0, 0, 1, 2}));
    EXPECT_EQ(ids, (QVector<int>{1, 2, 3}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("BERATUNG"), QStringLiteral("SUPPORT"), QStringLiteral("FERIEN"),
                                  QStringLiteral("a")}));

    sql(QStringLiteral("DELETE FROM Cost"));
    list = dm.FillActiveCostCenters(indexes, names, ids, 2);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(indexes, (QVector<int>{0, 0}));
    EXPECT_EQ(ids, (QVector<int>{0, 0}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));

    // The query now fails, but the caller still gets an empty list; the error goes to the audit
    // trail and not up to the dialog.
    sql(QStringLiteral("DROP TABLE Cost"));
    EXPECT_TRUE(dm.FillAllCostCenters(indexes, names, ids, 0).isEmpty());
    EXPECT_TRUE(lastAudit().startsWith(QStringLiteral("1|0|Ausnahmefehler während FillAllCostCenters: ")));
}
