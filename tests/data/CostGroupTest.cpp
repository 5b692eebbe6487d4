// Cost groups: the tree operations with their checks, received groups, paths and ancestry
// (also over circular chains), and the tree models.
#include "tests/data/MasterDataFixture.h"

#include <QStandardItemModel>

using namespace MasterData;

namespace {

// Drives the cost group operations of the data module against a small fixed tree and compares what
// each one leaves behind. Calls go through dm; results are read back as text from the database and
// the audit rows, as commands in sink, and as refresh calls in views. Local changes are expected
// to send a command, received ones to send none and refresh the views instead. Table-driven tests
// call Reset before each case, so a case starts from the initial rows with empty records. The tree
// tests turn the filled model into text with dump and compare that.
class CostGroups : public Fixture {
protected:
    QString InitialRows() const override
    {
        // The expected texts below depend on these ids. Groups 1 and 3 both lie at the top, one
        // stored with parent 0 and the other with -1. Group 4 has no sync id, group 5 holds
        // nothing, and 5 is the highest id, so the next new group gets 6. Unit 1 lies in group 2,
        // unit 2 at the top and unit 3 in group 3, each with a different Attrib.
        return QStringLiteral(
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1'), "
            "(2, 'Kunde A', 1, 'G2'), (3, 'Intern', -1, 'G3'), (4, 'Ohne SID', 0, ''), (5, 'Leer', 1, 'G5');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 2, 0, 'C1'), (2, 'Support', 0, 0, 2, 'C2'), (3, 'Ferien', 0, 3, 1, 'C3')");
    }
    // Gives one line per group with the columns joined by "|". The ORDER BY keeps the text stable,
    // so a whole table can be compared as one string.
    QString groups() { return sql(QStringLiteral("SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp ORDER BY GroupID")); }
};

// The tree as indented lines: "name [id G|C image/selected]".
QString dump(const QStandardItemModel &model, const QModelIndex &parent = {}, int depth = 0)
{
    // Built depth first: a node's line comes before those of its children, and siblings keep their
    // row order. Expected texts therefore check order and nesting as well as content.
    QString out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        // Two spaces per level, with the root at depth 0. Group 2 below group 1 is at depth 2 and
        // gets four spaces: "    Kunde A [2 G 1/1]".
        out += QString(depth * 2, QLatin1Char(' ')) +
               QStringLiteral("%1 [%2 %3 %4/%5]\n")
                   .arg(i.data().toString())
                   .arg(i.data(GroupTreeIdRole).toLongLong())
                   .arg(i.data(GroupTreeIsGroupRole).toBool() ? QStringLiteral("G") : QStringLiteral("C"))
                   .arg(i.data(GroupTreeImageRole).toInt())
                   .arg(i.data(GroupTreeSelectedImageRole).toInt());
        out += dump(model, i, depth + 1);
    }
    return out;
}

} // namespace

// Covers a create below a group, a create at the top and two refused creates. The later counts
// build on the earlier calls, so the order of the steps matters.
TEST_F(CostGroups, ANewGroupIsAuditedSentAndGetsTheNextId)
{
    EXPECT_EQ(dm.CreateNewGroup(1, QStringLiteral("Neuer Ordner")), 6);
    // The sync id is generated during the create, so the test reads it from the new row and puts
    // it into the expected audit text and command. Only its length can be fixed in advance.
    const QString sid = sql(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = 6"));
    EXPECT_EQ(sid.size(), 22);
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName, Parent FROM CostGrp WHERE GroupID = 6")), QStringLiteral("Neuer Ordner|1"));
    EXPECT_EQ(auditRows(),
              QStringLiteral("0|3|Kostenstellengruppe für Neuer Ordner (6 > %1) unter (1 > G1) erstellt durch ANNA").arg(sid));
    TSyncCommandData expected = Command(soInsertOrUpdateCostGroup);
    expected.PI[0] = 6;
    // The order of the texts is name, own sync id, path of the parent, sync id of the parent, and
    // an empty last one. The id of the group goes in PI[0].
    expected.PS = {QStringLiteral("Neuer Ordner"), sid, QStringLiteral("Projekte"), QStringLiteral("G1"), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);

    // At the top the parent has neither sync id nor path.
    EXPECT_EQ(dm.CreateNewGroup(0, QStringLiteral("Oben")), 7);
    ASSERT_EQ(sink.commands.size(), 2u);
    EXPECT_EQ(sink.commands[1].PS[2], QString());
    EXPECT_EQ(sink.commands[1].PS[3], QString());
    EXPECT_TRUE(lastAudit().endsWith(QStringLiteral(" unter (0 > ) erstellt durch ANNA")));

    // A refused create returns -1 and leaves an audit row. For the unknown parent that row names
    // the parent id 42; for the blank name it shows -1, as no id was given out. A name of spaces
    // alone counts as blank.
    EXPECT_EQ(dm.CreateNewGroup(42, QStringLiteral("Nirgends")), -1);
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"));
    EXPECT_EQ(dm.CreateNewGroup(1, QStringLiteral("  ")), -1);
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe ohne Namen (-1) abgelehnt durch ANNA"));
    // Five initial groups plus the two created ones make 7, so neither refused call left a row or
    // sent a command.
    EXPECT_EQ(dm.CountCostGroup(), 7);
    EXPECT_EQ(sink.commands.size(), 2u);
}

// A rename has two separate results: the row changes here, and a command goes out if the group and
// its parent can be named by sync id. The return value reports only the first.
TEST_F(CostGroups, RenamingSendsOnlyGroupsOtherInstallationsCanIdentify)
{
    EXPECT_TRUE(dm.ChangeGroupName(2, QStringLiteral("Kunde B")));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Kostenstellengruppe für Kunde B (2 > G2) unter (1 > G1) geändert durch ANNA"));
    TSyncCommandData expected = Command(soInsertOrUpdateCostGroup);
    expected.PI[0] = 2;
    expected.PS = {QStringLiteral("Kunde B"), QStringLiteral("G2"), QStringLiteral("Projekte"), QStringLiteral("G1"), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);

    // A group without sync id changes here only.
    EXPECT_TRUE(dm.ChangeGroupName(4, QStringLiteral("Lokal")));
    // The call still returns true because the rename itself worked. The audit row gives the
    // group's sync id and then the parent's, here both empty, as the reason why no command
    // follows.
    EXPECT_EQ(lastAudit(), QStringLiteral("1|1|Fehler bei Kostenstellengruppenänderung für Lokal (4 > \"\" in \"\") durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 4")), QStringLiteral("Lokal"));
    // So does a group whose parent has none.
    sql(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (9, 'Kind', 4, 'G9')"));
    // Group 9 has a sync id of its own, but its parent 4 has none, so the command could not say
    // where the group belongs. The audit row shows this as "G9" in "".
    EXPECT_TRUE(dm.ChangeGroupName(9, QStringLiteral("Kind 2")));
    EXPECT_EQ(lastAudit(), QStringLiteral("1|1|Fehler bei Kostenstellengruppenänderung für Kind 2 (9 > \"G9\" in \"\") durch ANNA"));
    EXPECT_EQ(sink.commands.size(), 1u);

    EXPECT_FALSE(dm.ChangeGroupName(42, QStringLiteral("x")));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"));
    EXPECT_FALSE(dm.ChangeGroupName(2, QString()));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe ohne Namen (2) abgelehnt durch ANNA"));
    // The name from the first rename is still there, so the refused empty name did not overwrite
    // it.
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 2")), QStringLiteral("Kunde B"));
}

// A move below the group itself or below one of its descendants would cut that part off from the
// top as a circle, so it must be refused before the row is written.
TEST_F(CostGroups, MovingAGroupBelowItselfIsRefused)
{
    // The field parentAfter is the stored parent once the call is done. For a refused move it is
    // the old value, and for a group without row it is empty.
    struct Case {
        qint64 id, parent;
        bool result;
        QString audit;
        QString parentAfter;
    };
    // Group 2 lies below group 1, so moving 1 under 2 would close a circle; 1 under 1 is refused
    // with the same text. An unknown id is reported as 42 whether it is the group or the new
    // parent. A local move to the top stores parent 0, while a received group without parent is
    // stored with -1.
    const std::vector<Case> cases = {
        {1, 2, false, QStringLiteral("0|2|Kostenstellengruppe Projekte (1) kann nicht unter sich selbst (2) verschoben werden durch ANNA"), QStringLiteral("0")},
        {1, 1, false, QStringLiteral("0|2|Kostenstellengruppe Projekte (1) kann nicht unter sich selbst (1) verschoben werden durch ANNA"), QStringLiteral("0")},
        {1, 42, false, QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"), QStringLiteral("0")},
        {42, 1, false, QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"), QString()},
        {1, 3, true, QStringLiteral("0|3|Kostenstellengruppe für Projekte (1 > G1) unter (3 > G3) geändert durch ANNA"), QStringLiteral("3")},
        {2, 0, true, QStringLiteral("0|3|Kostenstellengruppe für Kunde A (2 > G2) unter (0 > ) geändert durch ANNA"), QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        // Puts both ids into one number for the failure message: moving 1 below 42 shows as 142,
        // moving 42 below 1 as 4201.
        SCOPED_TRACE(c.id * 100 + c.parent);
        Reset();
        EXPECT_EQ(dm.ChangeGroupParent(c.id, c.parent), c.result);
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(sql(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = %1").arg(c.id)), c.parentAfter);
        // An accepted move sends exactly one command and a refused one sends none.
        EXPECT_EQ(sink.commands.size(), c.result ? 1u : 0u);
    }
    // The last move went to the top: no parent sync id, no path.
    ASSERT_EQ(sink.commands.size(), 1u);
    // This reads what the final pass of the loop left in sink. The move of group 2 to the top must
    // therefore stay the last entry of the table.
    TSyncCommandData expected = Command(soInsertOrUpdateCostGroup);
    expected.PI[0] = 2;
    expected.PS = {QStringLiteral("Kunde A"), QStringLiteral("G2"), QString(), QString(), QString()};
    EXPECT_EQ(sink.commands[0], expected);
}

// A local delete is refused as long as the group holds a subgroup or a cost unit. A received
// delete is not refused in that case; a later test covers it.
TEST_F(CostGroups, OnlyEmptyGroupsAreDeleted)
{
    EXPECT_FALSE(dm.DeleteGroup(1)); // holds group 2
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe Projekte (1 > G1) ist nicht leer und wird nicht gelöscht durch ANNA"));
    EXPECT_FALSE(dm.DeleteGroup(3)); // holds cost unit 3
    EXPECT_FALSE(dm.DeleteGroup(42));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Kostenstellengruppe 42 nicht gefunden durch ANNA"));
    EXPECT_TRUE(sink.commands.empty());

    // Group 5 gets a budget because it is deleted next, and group 2 gets one as a control that
    // must survive. Both values are exact in binary, so comparing with EXPECT_EQ is sound.
    dm.SetCostGroupBudgetPensum(5, 0.5);
    dm.SetCostGroupBudgetPensum(2, 1.25);
    EXPECT_TRUE(dm.DeleteGroup(5));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Kostenstellengruppe Leer (5 > G5) gelöscht durch ANNA"));
    TSyncCommandData expected = Command(soDeleteCostGroup);
    expected.PI[0] = 5;
    // A delete command carries only the name and the sync id. The places that hold the parent's
    // path and sync id in an insert stay empty.
    expected.PS = {QStringLiteral("Leer"), QStringLiteral("G5"), QString(), QString(), QString()};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(groups(), QStringLiteral("1|Projekte|0|G1\n2|Kunde A|1|G2\n3|Intern|-1|G3\n4|Ohne SID|0|"));
    // A new group under the freed id starts without the old budget; the others keep theirs.
    EXPECT_EQ(dm.CreateNewGroup(1, QStringLiteral("Nachfolger")), 5);
    // With group 5 gone the highest id is 4, so the new group gets 5 again. A budget left behind
    // under that id would show up here as 0.5.
    EXPECT_EQ(dm.GetCostGroupBudgetPensum(5), 0.0);
    EXPECT_EQ(dm.GetCostGroupBudgetPensum(2), 1.25);
}

// Ids differ between installations, so a received group is matched by sync id alone. The sender's
// id never chooses the row or the new id; it appears only in audit texts.
TEST_F(CostGroups, ReceivedGroupsFindTheirRowByTheSyncId)
{
    // The untouched table. A refused case must give exactly this text, and a created group adds
    // one line at the end, because its id 6 sorts last.
    const QString before = QStringLiteral("1|Projekte|0|G1\n2|Kunde A|1|G2\n3|Intern|-1|G3\n4|Ohne SID|0|\n5|Leer|1|G5");
    struct Case {
        const char *name;
        QString sid, groupName, parentSid;
        qint64 senderId;
        bool result;
        QString audit;
        QString groups;
    };
    // G2 is found as row 2 and keeps that id although the sender says 99. An unknown sync id makes
    // a new row 6, whether the sender's id is free or taken. If that id belongs to a group with
    // its own sync id, the audit notes the change (1 > 6); group 4 has none and is left alone, not
    // adopted. An unknown parent GX is noted, and the group is still created at the top with -1. A
    // missing name or sync id refuses the change.
    const std::vector<Case> cases = {
        {"known group", QStringLiteral("G2"), QStringLiteral("Kunde Z"), QStringLiteral("G3"), 99, true,
         QStringLiteral("2|3|Kostenstellengruppe für Kunde Z (2 > G2) unter (3 > G3) geändert durch doc"),
         QStringLiteral("1|Projekte|0|G1\n2|Kunde Z|3|G2\n3|Intern|-1|G3\n4|Ohne SID|0|\n5|Leer|1|G5")},
        {"new group, the sender's id is taken here", QStringLiteral("G9"), QStringLiteral("Neu"), QStringLiteral("G1"), 1, true,
         QStringLiteral("2|2|Kostenstellengruppen Id für Neu bereits belegt (1 > 6) durch doc"),
         before + QStringLiteral("\n6|Neu|1|G9")},
        {"new group, the sender's id is free here", QStringLiteral("G9"), QStringLiteral("Neu"), QString(), 50, true,
         QStringLiteral("2|3|Kostenstellengruppe für Neu (6 > G9) unter (-1 > ) erstellt durch doc"),
         before + QStringLiteral("\n6|Neu|-1|G9")},
        {"the sender's id is used by a group without sync id", QStringLiteral("G9"), QStringLiteral("Neu"), QString(), 4, true,
         QStringLiteral("2|3|Kostenstellengruppe für Neu (6 > G9) unter (-1 > ) erstellt durch doc"),
         before + QStringLiteral("\n6|Neu|-1|G9")},
        {"parent not in use", QStringLiteral("G9"), QStringLiteral("Neu"), QStringLiteral("GX"), 50, true,
         QStringLiteral("2|2|Fehlende Elterngruppe bei Kostenstellengruppenänderung für Neu (50) wegen \"GX\" durch doc\n"
                        "2|3|Kostenstellengruppe für Neu (6 > G9) unter (-1 > GX) erstellt durch doc"),
         before + QStringLiteral("\n6|Neu|-1|G9")},
        {"no name", QStringLiteral("G9"), QStringLiteral(" "), QString(), 50, false,
         QStringLiteral("2|2|Kostenstellengruppe ohne Namen (50) abgelehnt durch doc"), before},
        {"no sync id", QString(), QStringLiteral("Neu"), QString(), 50, false,
         QStringLiteral("2|2|Kostenstellengruppe Neu (50) ohne SID abgelehnt durch doc"), before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        EXPECT_EQ(dm.InsertOrUpdateCostGroup(c.sid, c.groupName, c.parentSid, QString(), c.senderId,
                                             QStringLiteral("doc"), uaGUI),
                  c.result);
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(groups(), c.groups);
        EXPECT_TRUE(sink.commands.empty());
        // With uaGUI the refresh calls are already there when the call returns, in this order with
        // the date last. A refused change refreshes nothing.
        EXPECT_EQ(views.calls, c.result ? (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ReloadCostTree"),
                                                       QStringLiteral("ActualiseDate")})
                                        : QStringList());
    }
    Reset();
    EXPECT_TRUE(dm.InsertOrUpdateCostGroup(QStringLiteral("G9"), QStringLiteral("Neu"), QString(), QString(), 50,
                                           QStringLiteral("doc"), uaGUIDelayed));
    // With uaGUIDelayed the call only collects flags in PendingGUIUpdate. This check has to come
    // before WaitUntil, which runs the event loop and so lets the refresh happen.
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duDate | duCostGroup));
    ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
    // The wait ends once the first refresh is seen, so the full list also shows that all three
    // arrive together. The date comes first here, unlike in the direct refresh.
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("ActualiseDate"), QStringLiteral("RefreshCostPos"),
                                        QStringLiteral("ReloadCostTree")}));
}

// Group 5 is empty, so this is the plain case with a single audit row. Sending the delete back
// would pass the same change round between installations.
TEST_F(CostGroups, AReceivedDeleteIsAppliedHereAndNotSentBack)
{
    EXPECT_TRUE(dm.DeleteCostGroup(QStringLiteral("G5"), QStringLiteral("Leer"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(auditRows(), QStringLiteral("2|3|Kostenstellengruppe Leer (5 > G5) gelöscht durch doc"));
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("RefreshCostPos"), QStringLiteral("ReloadCostTree"),
                                        QStringLiteral("ActualiseDate")}));

    // Repeating the delete finds no row for G5 any more and returns false. The audit text then
    // shows the sync id where the local id would stand.
    EXPECT_FALSE(dm.DeleteCostGroup(QStringLiteral("G5"), QStringLiteral("Leer"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("2|1|Kostenstellengruppe Leer (G5) für Löschen nicht gefunden durch doc"));
}

// The sender has already deleted the group, so refusing would leave the two sides different. The
// group goes, and its direct contents are kept by moving them up.
TEST_F(CostGroups, AReceivedDeleteOfAGroupThatStillHoldsSomethingHereMovesItToTheTop)
{
    struct Case {
        const char *name;
        QString sid, name2;
        TDBUpdateAction action;
        QString audit;
        QString groups;
        QString units;
        QString tree;
    };
    // The cost units as id and group: 1 in group 2, 2 at the top, 3 in group 3. It is also the
    // expected result when only subgroups move.
    const QString units = QStringLiteral("1|2\n2|0\n3|3");
    // Moved subgroups get parent -1 and moved units get group 0; both mean the top. Deleting G1
    // moves groups 2 and 5, hence "0 Kostenstellen und 2 Untergruppen", while unit 1 stays in
    // group 2 and moves along with it. Deleting G2 or G3 moves one unit and no subgroup.
    const std::vector<Case> cases = {
        {"subgroups", QStringLiteral("G1"), QStringLiteral("Projekte"), uaGUI,
         QStringLiteral("2|3|Kostenstellengruppe Projekte (1 > G1) gelöscht durch doc\n"
                        "2|2|Kostenstellengruppe Projekte (1 > G1) gelöscht: 0 Kostenstellen und 2 Untergruppen auf "
                        "oberste Ebene verschoben durch doc"),
         QStringLiteral("2|Kunde A|-1|G2\n3|Intern|-1|G3\n4|Ohne SID|0|\n5|Leer|-1|G5"), units,
         QStringLiteral("Kostenstellen-Buch [0 G 0/0]\n"
                        "  Kunde A [2 G 1/1]\n    Beratung [1 C 2/3]\n"
                        "  Intern [3 G 1/1]\n    Ferien [3 C 4/5]\n"
                        "  Ohne SID [4 G 1/1]\n  Leer [5 G 1/1]\n  Support [2 C 6/7]\n")},
        {"a cost unit", QStringLiteral("G2"), QStringLiteral("Kunde A"), uaGUI,
         QStringLiteral("2|3|Kostenstellengruppe Kunde A (2 > G2) gelöscht durch doc\n"
                        "2|2|Kostenstellengruppe Kunde A (2 > G2) gelöscht: 1 Kostenstellen und 0 Untergruppen auf "
                        "oberste Ebene verschoben durch doc"),
         QStringLiteral("1|Projekte|0|G1\n3|Intern|-1|G3\n4|Ohne SID|0|\n5|Leer|1|G5"),
         QStringLiteral("1|0\n2|0\n3|3"),
         QStringLiteral("Kostenstellen-Buch [0 G 0/0]\n"
                        "  Projekte [1 G 1/1]\n    Leer [5 G 1/1]\n"
                        "  Intern [3 G 1/1]\n    Ferien [3 C 4/5]\n"
                        "  Ohne SID [4 G 1/1]\n  Beratung [1 C 2/3]\n  Support [2 C 6/7]\n")},
        {"a cost unit, refreshed later", QStringLiteral("G3"), QStringLiteral("Intern"), uaGUIDelayed,
         QStringLiteral("2|3|Kostenstellengruppe Intern (3 > G3) gelöscht durch doc\n"
                        "2|2|Kostenstellengruppe Intern (3 > G3) gelöscht: 1 Kostenstellen und 0 Untergruppen auf "
                        "oberste Ebene verschoben durch doc"),
         QStringLiteral("1|Projekte|0|G1\n2|Kunde A|1|G2\n4|Ohne SID|0|\n5|Leer|1|G5"),
         QStringLiteral("1|2\n2|0\n3|0"),
         QStringLiteral("Kostenstellen-Buch [0 G 0/0]\n"
                        "  Projekte [1 G 1/1]\n    Kunde A [2 G 1/1]\n      Beratung [1 C 2/3]\n    Leer [5 G 1/1]\n"
                        "  Ohne SID [4 G 1/1]\n  Support [2 C 6/7]\n  Ferien [3 C 4/5]\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        EXPECT_TRUE(dm.DeleteCostGroup(c.sid, c.name2, QStringLiteral("doc"), c.action));
        if (c.action == uaGUIDelayed) {
            // A unit has moved here as well, so duCost stands beside the two flags that a received
            // group insert leaves.
            EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duDate | duCostGroup | duCost));
            runDelayedRefresh();
        }
        EXPECT_EQ(auditRows(), c.audit);
        EXPECT_EQ(groups(), c.groups);
        EXPECT_EQ(sql(QStringLiteral("SELECT CostId, GroupID FROM Cost ORDER BY CostId")), c.units);
        // Nothing is sent back, also not the moves.
        EXPECT_TRUE(sink.commands.empty());
        QStandardItemModel tree;
        dm.FillGroupTree(&tree);
        // The tree is filled from the changed rows, which shows that nothing got lost by the move.
        // On each level the groups come first and the units after them, both by id.
        EXPECT_EQ(dump(tree), c.tree);
    }
}

// Each walk towards the top must stop when it meets a group a second time, or these calls would
// never return.
TEST_F(CostGroups, PathsAndAncestryEndAlsoOnCircularChains)
{
    // Received changes made 6 and 7 each other's parent; 8 hangs below the circle.
    sql(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (6, 'Kreis A', 7, 'G6'), "
                       "(7, 'Kreis B', 6, 'G7'), (8, 'Unten', 6, 'G8'), (10, 'Ohne Eltern', NULL, 'G10');"
                       "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES (4, 'Rund', 0, 8, 0, 'C4')"));
    struct PathCase {
        qint64 id;
        QString path;
    };
    // For group 8 the walk goes Unten, Kreis A, Kreis B and stops because the next parent is 6
    // again, giving "Kreis B/Kreis A/Unten". Starting at 6 it gives "Kreis B/Kreis A". A NULL
    // parent ends the path like a top group, and 0, -1 or an id without row gives an empty text.
    for (const PathCase &c : {PathCase{2, QStringLiteral("Projekte/Kunde A")}, PathCase{3, QStringLiteral("Intern")},
                              PathCase{6, QStringLiteral("Kreis B/Kreis A")}, PathCase{8, QStringLiteral("Kreis B/Kreis A/Unten")},
                              PathCase{10, QStringLiteral("Ohne Eltern")}, PathCase{0, QString()}, PathCase{-1, QString()},
                              PathCase{42, QString()}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dm.GetGroupPath(c.id), c.path);
    }
    // The second argument adds a space after each separator and changes nothing else.
    EXPECT_EQ(dm.GetGroupPath(2, true), QStringLiteral("Projekte/ Kunde A"));

    struct ParentCase {
        qint64 parent, id;
        bool result;
    };
    // The pair asks whether the first group is the second one or lies above it. A group counts as
    // its own parent, so {2, 2} and {0, 0} hold. Stored parents 0, -1 and NULL all count as
    // reaching 0, as groups 1, 3 and 10 show.
    const std::vector<ParentCase> parents = {
        {1, 2, true},  {2, 1, false}, {2, 2, true},  {0, 2, true},  {0, 3, true}, // a received top group
        {0, 0, true},  {9, 2, false}, {7, 6, true},  {6, 8, true},  {0, 6, false}, // the circle never reaches the top
        {1, 6, false}, {0, 10, true},
    };
    for (const ParentCase &c : parents) {
        SCOPED_TRACE(c.parent * 100 + c.id);
        EXPECT_EQ(dm.IfParent(c.parent, c.id), c.result);
    }
    // The same question for a cost unit, starting from the group it lies in: unit 1 is in group 2,
    // which is below 1. Unit 4 reaches 7 by way of 8 and 6. A unit that does not exist has no
    // parent, so the last call is false.
    EXPECT_TRUE(dm.IfCostParent(1, 1));
    EXPECT_TRUE(dm.IfCostParent(0, 2));  // a unit at the top
    EXPECT_TRUE(dm.IfCostParent(0, 3));
    EXPECT_FALSE(dm.IfCostParent(2, 3));
    EXPECT_TRUE(dm.IfCostParent(7, 4));
    EXPECT_FALSE(dm.IfCostParent(1, 99));
}

TEST_F(CostGroups, TheTreeHoldsEveryGroupThatReachesTheTopAndEveryUnit)
{
    // Group 6 names a parent without row and takes 7 with it, and 8 and 9 form a circle. Group 10
    // has a lower id than its parent 11, so the tree cannot rely on parents being read before
    // their children. Unit 4 lies in the unreachable group 7 and unit 5 in a group without row.
    sql(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (6, 'Verwaist', 42, 'G6'), "
                       "(7, 'Unter Verwaist', 6, 'G7'), (8, 'Kreis A', 9, 'G8'), (9, 'Kreis B', 8, 'G9'), "
                       "(10, 'Vor Eltern', 11, 'G10'), (11, 'Später', 0, 'G11');"
                       "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                       "(4, 'Alt', 0, 7, 3, 'C4'), (5, 'Z', 0, 99, 0, 'C5'), (6, 'Tief', 0, 10, 0, 'C6')"));
    QStandardItemModel tree;
    dm.FillGroupTree(&tree);
    // Groups 6 to 9 are left out, but their units are not: Alt and Z appear directly below the
    // root, so every unit can still be chosen. The unit images follow Attrib in pairs: 0 gives
    // 2/3, 1 gives 4/5, 2 gives 6/7 and 3 gives 8/9.
    EXPECT_EQ(dump(tree), QStringLiteral("Kostenstellen-Buch [0 G 0/0]\n"
                                         "  Projekte [1 G 1/1]\n"
                                         "    Kunde A [2 G 1/1]\n"
                                         "      Beratung [1 C 2/3]\n"
                                         "    Leer [5 G 1/1]\n"
                                         "  Intern [3 G 1/1]\n"
                                         "    Ferien [3 C 4/5]\n"
                                         "  Ohne SID [4 G 1/1]\n"
                                         "  Später [11 G 1/1]\n"
                                         "    Vor Eltern [10 G 1/1]\n"
                                         "      Tief [6 C 2/3]\n"
                                         "  Support [2 C 6/7]\n"
                                         "  Alt [4 C 8/9]\n"
                                         "  Z [5 C 2/3]\n"));

    // The active tree: active units only, and only the folders that hold one.
    dm.FillGroupTreeAct(&tree);
    // Units with Attrib 2 and 3 are gone, and so are Leer and "Ohne SID", which hold no unit. The
    // folder "Später" stays because it holds Tief through "Vor Eltern". The single root shows that
    // a refill replaces the old content of the model.
    EXPECT_EQ(dump(tree), QStringLiteral("Kostenstellen-Buch [0 G 0/0]\n"
                                         "  Projekte [1 G 1/1]\n"
                                         "    Kunde A [2 G 1/1]\n"
                                         "      Beratung [1 C 2/3]\n"
                                         "  Intern [3 G 1/1]\n"
                                         "    Ferien [3 C 4/5]\n"
                                         "  Später [11 G 1/1]\n"
                                         "    Vor Eltern [10 G 1/1]\n"
                                         "      Tief [6 C 2/3]\n"
                                         "  Z [5 C 2/3]\n"));

    dm.ReleaseGroupTreeObject(&tree);
    EXPECT_EQ(tree.rowCount(), 0);
}

// ExpandTree is given no id. It looks for the unit that the last GotoCostId made current, so that
// call has to come first.
TEST_F(CostGroups, ExpandTreeFindsTheCurrentCostUnit)
{
    QStandardItemModel tree;
    dm.FillGroupTree(&tree);
    ASSERT_TRUE(dm.GotoCostId(3));
    const QModelIndex node = dm.ExpandTree(&tree);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node.data().toString(), QStringLiteral("Ferien"));
    // The parent is checked too, which shows that the index points to the unit's place inside its
    // folder.
    EXPECT_EQ(node.parent().data().toString(), QStringLiteral("Intern"));
    EXPECT_FALSE(dm.GotoCostId(42));
    // Refilling the model makes the index in node stale, so it must not be used from here on.
    dm.FillGroupTreeAct(&tree);
    ASSERT_TRUE(dm.GotoCostId(2)); // inactive: not in the active tree
    // When the current unit is not in the model, the result is an invalid index, which callers
    // have to test before using it.
    EXPECT_FALSE(dm.ExpandTree(&tree).isValid());
}
