// Cost groups (table CostGrp, the folders of the cost-unit book): the tree operations with
// their checks, received groups, paths and ancestry, and the tree models any view can show.
#include "data/MainData.h"

#include "data/CoreStrings.h"
#include "data/DbTransaction.h"
#include "data/MainDataCostRows.h"

#include <QSet>
#include <QSqlQuery>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <optional>
#include <vector>

using namespace MainDataCostRows;

namespace {

// Makes one tree node. Id and kind are stored separately because groups and units are numbered
// independently: group 5 and unit 5 can stand in the same tree. The nodes are not editable, so
// names change only through the methods that check and audit them.
QStandardItem *treeItem(const QString &text, qint64 id, bool isGroup, int image, int selectedImage)
{
    auto *item = new QStandardItem(text);
    item->setData(id, GroupTreeIdRole);
    item->setData(isGroup, GroupTreeIsGroupRole);
    item->setData(image, GroupTreeImageRole);
    item->setData(selectedImage, GroupTreeSelectedImageRole);
    item->setEditable(false);
    return item;
}

// Searches depth first for the node of a cost unit and returns an invalid index if there is none.
// Folders are only descended into and never compared, since a folder may carry the same number as
// the unit sought.
QModelIndex findCostNode(const QStandardItemModel *model, const QModelIndex &parent, qint64 costId)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        if (!index.data(GroupTreeIsGroupRole).toBool()) {
            if (index.data(GroupTreeIdRole).toLongLong() == costId)
                return index;
        } else {
            const QModelIndex below = findCostNode(model, index, costId);
            if (below.isValid())
                return below;
        }
    }
    return {};
}

} // namespace

// Builds the path from the bottom up by putting each parent's name in front. For group 9 "B" below
// group 4 "A", the text is first "B", then "A", separator, "B". The chain ends at an id without a
// row, so 0 and -1 both give an empty path.
QString TDataMain::GetGroupPath(qint64 Id, bool Space)
{
    QString text;
    QSet<qint64> seen;
    // Received changes can make a chain run in a circle: it ends where it would repeat.
    for (qint64 cur = Id; !seen.contains(cur);) {
        seen.insert(cur);
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("SELECT GroupName, Parent FROM CostGrp WHERE GroupID = :id"), {{":id", cur}});
        if (!q.next())
            break;
        const QString name = q.value(0).toString();
        text = text.isEmpty() ? name : name + separator(Space) + text;
        if (q.value(1).isNull())
            break;
        cur = q.value(1).toLongLong();
    }
    return text;
}

// Tells whether Parent is Id itself or lies anywhere above it. With group 9 below group 4 at the
// top, IfParent(4, 9) is true and IfParent(9, 4) is false. A Parent of 0 is true for any chain
// that reaches the top level.
bool TDataMain::IfParent(qint64 Parent, qint64 Id)
{
    QSet<qint64> seen;
    qint64 cur = Id <= 0 ? 0 : Id;
    // The set of visited groups ends the walk when the parents form a circle. The comparison after
    // the loop then fails, as Parent was not met on the way.
    while (cur != Parent && cur != 0 && !seen.contains(cur)) {
        seen.insert(cur);
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = :id"), {{":id", cur}});
        if (!q.next())
            break;
        // Top-level groups may have 0, -1 or NULL as parent. Folding these into 0 lets the loop
        // end on a single value.
        cur = topOrParent(q.value(0));
    }
    return cur == Parent;
}

// The unit's own group counts as well as the groups above it. An unknown unit belongs to no group,
// not even to the top level.
bool TDataMain::IfCostParent(qint64 Parent, qint64 Id)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return false;
    return IfParent(Parent, q.value(0).toLongLong());
}

// ---- Cost groups

void TDataMain::RefreshGroupTable()
{
    if (IsConnected())
        OpenTableGroups();
}

void TDataMain::ForgetGroupBudget(qint64 Id)
{
    // The next new group may get the freed id; it must not inherit this group's budget.
    if (GetCostGroupBudgetPensum(Id) != 0)
        SetCostGroupBudgetPensum(Id, 0);
}

// Looks for sub-groups and for cost units, since either makes a group non-empty. EXISTS can stop
// at the first row, so the size of the group does not matter.
bool TDataMain::GroupHasChildren(qint64 Id)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT (EXISTS (SELECT 1 FROM CostGrp WHERE Parent = :id)) OR "
                          "(EXISTS (SELECT 1 FROM Cost WHERE GroupID = :id))"),
        {{":id", Id}});
    return q.next() && q.value(0).toBool();
}

// Sends a group's new state or its deletion. Callers change the table first, so that a command
// never announces a change that failed here.
void TDataMain::SendCostGroup(qint64 Id, const QString &SID, const QString &Name, qint64 Parent,
                              const QString &ParentSID, bool ToDelete)
{
    if (!IsCloudSynchActive())
        return;
    TSyncCommandData c;
    c.SyncOp = ToDelete ? soDeleteCostGroup : soInsertOrUpdateCostGroup;
    c.AccountID = AccountID;
    c.PI[0] = static_cast<qint32>(Id);
    c.PS[0] = Name;
    c.PS[1] = SID;
    // A delete needs only id, name and sync id. The parent's path and sync id are left empty,
    // which is why DeleteGroup can pass 0 and an empty text for the parent.
    if (!ToDelete) {
        c.PS[2] = GetGroupPath(Parent);
        c.PS[3] = ParentSID;
    }
    SendSyncCommand(uaCloudSynch, c);
}

// Creates a group below Parent, or at the top level for 0, and returns its id. Every refusal and
// failure gives -1, which InsertNewCost relies on to stop before it files a unit.
qint64 TDataMain::CreateNewGroup(qint64 Parent, const QString &GroupName)
{
    const TWriteScope scope = BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        if (GroupName.trimmed().isEmpty()) {
            AuditTrail(taUser, iWarning, CoreText::GroupNameEmpty, {-1, user});
            return -1;
        }
        if (Parent != 0 && !groupExists(Database(), Parent)) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Parent, user});
            return -1;
        }
        // The id is taken from the current highest one and used at once. The sync id is what
        // identifies the group elsewhere, because other installations number their groups
        // themselves.
        const qint64 id = GetFreeCostGroupId();
        const QString sid = GenerateSID();
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) "
                                  "VALUES (:id, :name, :parent, :sid)"),
                {{":id", id}, {":name", GroupName}, {":parent", Parent}, {":sid", sid}});
        }
        const QString parentSID = GetCostGroupSID(Parent);
        AuditTrail(taUser, iInfo, CoreText::GroupCreated, {GroupName, id, sid, Parent, parentSID, user});
        SendCostGroup(id, sid, GroupName, Parent, parentSID, false);
        RefreshGroupTable();
        return id;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupWriteFailed, {errorText(e)});
        return -1;
    }
}

namespace {

// found is kept apart from the fields, because an existing group may also have an empty sync id or
// parent 0.
struct GroupRecord {
    bool found = false;
    QString name;
    QString sid;
    qint64 parent = 0;
};

GroupRecord readGroup(const QSqlDatabase &db, qint64 id)
{
    GroupRecord g;
    QSqlQuery q(db);
    RunSql(q, QStringLiteral("SELECT GroupName, SyncID, Parent FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
    if (q.next()) {
        g.found = true;
        g.name = q.value(0).toString();
        g.sid = q.value(1).toString();
        // A NULL parent becomes 0 here, while -1 stays as it is. Code that uses the record
        // therefore tests for greater than 0 to see whether there is a real parent.
        g.parent = q.value(2).toLongLong();
    }
    return g;
}

} // namespace

// Renames a group and leaves its place in the tree alone. Names are not checked for duplicates
// among the neighbours.
bool TDataMain::ChangeGroupName(qint64 Id, const QString &GroupName)
{
    const TWriteScope scope = BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        if (GroupName.trimmed().isEmpty()) {
            AuditTrail(taUser, iWarning, CoreText::GroupNameEmpty, {Id, user});
            return false;
        }
        // The record is read before the update because the command also carries the sync id and
        // the parent, which the caller does not supply.
        const GroupRecord g = readGroup(Database(), Id);
        if (!g.found) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Id, user});
            return false;
        }
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("UPDATE CostGrp SET GroupName = :name WHERE GroupID = :id"),
                {{":name", GroupName}, {":id", Id}});
        }
        // The parent's sync id matters only for a real parent. At the top level, 0 or -1, it may
        // be empty and the change is still sent.
        const QString parentSID = GetCostGroupSID(g.parent);
        // A group that other installations cannot identify is changed here only.
        if (g.sid.isEmpty() || (g.parent > 0 && parentSID.isEmpty())) {
            AuditTrail(taDB, iError, CoreText::GroupChangeError, {GroupName, Id, g.sid, parentSID, user});
        } else {
            AuditTrail(taUser, iInfo, CoreText::GroupChanged, {GroupName, Id, g.sid, g.parent, parentSID, user});
            SendCostGroup(Id, g.sid, GroupName, g.parent, parentSID, false);
        }
        // Reached in both cases, and the result is true even when nothing was sent, because the
        // new name is stored here.
        RefreshGroupTable();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupWriteFailed, {errorText(e)});
        return false;
    }
}

// Moves a group with all that lies below it. Only its own Parent changes; the contents follow
// because they refer to its id.
bool TDataMain::ChangeGroupParent(qint64 Id, qint64 ParentId)
{
    const TWriteScope scope = BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        const GroupRecord g = readGroup(Database(), Id);
        if (!g.found) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Id, user});
            return false;
        }
        // The new parent must be neither the group itself nor below it. If 9 lies below 4, moving
        // 4 under 9 asks IfParent(4, 9), which is true, and the move is refused. Otherwise 4 and 9
        // would form a circle cut off from the root, and FillTree would leave both out.
        if (IfParent(Id, ParentId)) {
            AuditTrail(taUser, iWarning, CoreText::GroupBelowItself, {g.name, Id, ParentId, user});
            return false;
        }
        if (ParentId != 0 && !groupExists(Database(), ParentId)) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {ParentId, user});
            return false;
        }
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("UPDATE CostGrp SET Parent = :parent WHERE GroupID = :id"),
                {{":parent", ParentId}, {":id", Id}});
        }
        const QString parentSID = GetCostGroupSID(ParentId);
        // As with a rename, a group or parent without sync id cannot be named to the others, so
        // the move is stored here, logged as an error and not sent.
        if (g.sid.isEmpty() || (ParentId > 0 && parentSID.isEmpty())) {
            AuditTrail(taDB, iError, CoreText::GroupChangeError, {g.name, Id, g.sid, parentSID, user});
        } else {
            AuditTrail(taUser, iInfo, CoreText::GroupChanged, {g.name, Id, g.sid, ParentId, parentSID, user});
            SendCostGroup(Id, g.sid, g.name, ParentId, parentSID, false);
        }
        RefreshGroupTable();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupWriteFailed, {errorText(e)});
        return false;
    }
}

// A delete made by the user is refused while the group holds anything. DeleteCostGroup, for
// received deletes, moves the contents out instead.
bool TDataMain::DeleteGroup(qint64 Id)
{
    const TWriteScope scope = BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        const GroupRecord g = readGroup(Database(), Id);
        if (!g.found) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Id, user});
            return false;
        }
        // Sub-groups without their parent would drop out of every tree.
        if (GroupHasChildren(Id)) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotEmpty, {g.name, Id, g.sid, user});
            return false;
        }
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("DELETE FROM CostGrp WHERE GroupID = :id"), {{":id", Id}});
        }
        AuditTrail(taUser, iInfo, CoreText::GroupDeleted, {g.name, Id, g.sid, user});
        // The budget is cleared after the row is gone, so a refused delete leaves it untouched.
        ForgetGroupBudget(Id);
        SendCostGroup(Id, g.sid, g.name, 0, QString(), true);
        RefreshGroupTable();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupDeleteFailed, {errorText(e)});
        return false;
    }
}

// Brings tables and views up to date after a received group change. The direct actions refresh at
// once, the delayed one registers what has to be refreshed later, and uaNone leaves it all to the
// caller.
void TDataMain::AfterCostGroupChange(TDBUpdateAction DBUpdateAction)
{
    switch (DBUpdateAction) {
    case uaCloudSynch:
    case uaGUI:
        RefreshGroupTable();
        if (RefreshCostPos)
            RefreshCostPos();
        if (fMainForm) {
            fMainForm->ReloadCostTree();
            fMainForm->ActualiseDate();
        }
        break;
    case uaGUIDelayed:
        ScheduleDelayedGUIUpdate(duDate | duCostGroup);
        break;
    case uaNone:
        break;
    }
}

// Writes a received group. It is matched by sync id only; the sender's GroupID serves for the
// audit entries and is never used as the local id.
bool TDataMain::InsertOrUpdateCostGroup(const QString &CGroupSID, const QString &GroupName,
                                        const QString &CGroupParentSID, const QString &GroupPath, qint64 GroupID,
                                        const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    Q_UNUSED(GroupPath)
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    bool written = false;
    try {
        if (GroupName.trimmed().isEmpty()) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::GroupNameEmpty, {GroupID, Origin});
            return false;
        }
        // Without its sync id a group could never be found again: each change would add one.
        if (CGroupSID.isEmpty()) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::GroupWithoutSID, {GroupName, GroupID, Origin});
            return false;
        }
        qint64 localId = -1;
        const bool found = TryGetCostGroupIDBySID(CGroupSID, localId);
        QString senderIdSID;
        // Notes whether the sender's number already belongs to a group with a sync id here. This
        // changes only the wording of the audit entry for a new group.
        const bool senderIdUsed = TryGetCostGroupSIDByID(GroupID, senderIdSID) && !senderIdSID.isEmpty();
        qint64 parentId = -1;
        // An empty parent sync id means the top level and passes without a warning. An unknown one
        // is reported, and the group is still accepted at the top level with parent -1, so that
        // units arriving for it find their group.
        if (!CGroupParentSID.isEmpty() && !TryGetCostGroupIDBySID(CGroupParentSID, parentId)) {
            AuditTrail(taCloud, iWarning, CoreText::GroupMissingParent, {GroupName, GroupID, CGroupParentSID, Origin});
            parentId = -1;
        }
        // A known group keeps its local id, so its units and sub-groups stay attached. A new one
        // gets the next free number: if the sender calls it 7 and the highest id here is 12, it
        // becomes 13.
        if (!found)
            localId = GetFreeCostGroupId();
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("INSERT OR REPLACE INTO CostGrp (GroupID, GroupName, Parent, SyncID) "
                                  "VALUES (:id, :name, :parent, :sid)"),
                {{":id", localId}, {":name", GroupName}, {":parent", parentId}, {":sid", CGroupSID}});
        }
        // From here on the row is stored. If the audit entry or the refresh throws, the catch
        // still returns true, so the caller does not take the change for lost.
        written = true;
        if (found)
            AuditTrail(taCloud, iInfo, CoreText::GroupChanged,
                       {GroupName, localId, CGroupSID, parentId, CGroupParentSID, Origin});
        else if (senderIdUsed)
            AuditTrail(taCloud, iWarning, CoreText::GroupIdInUse, {GroupName, GroupID, localId, Origin});
        else
            AuditTrail(taCloud, iInfo, CoreText::GroupCreated,
                       {GroupName, localId, CGroupSID, parentId, CGroupParentSID, Origin});
        AfterCostGroupChange(DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupWriteFailed, {errorText(e)});
        return written;
    }
}

// Carries out a received delete: moves the contents to the top level, removes the group, then
// clears its budget and refreshes the views. An unknown sync id is logged and gives false.
bool TDataMain::DeleteCostGroup(const QString &CGroupSID, const QString &GroupName, const QString &Origin,
                                TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    try {
        qint64 id = -1;
        if (!TryGetCostGroupIDBySID(CGroupSID, id)) {
            AuditTrail(taCloud, iError, CoreText::GroupDeleteNotFound, {GroupName, CGroupSID, Origin});
            return false;
        }
        // The name is read while the row still exists. The audit entries use the local name, which
        // may differ from the one in the command.
        const GroupRecord g = readGroup(Database(), id);
        // The other installation deleted the group; refusing would let the two diverge for
        // good. What still lies in it here moves to the top level, where a received unit
        // without group and a received group without parent are filed, so nothing drops out
        // of the tree. The moves are a consequence of the received delete: nothing is sent.
        // A batch of received changes is a transaction already; otherwise the moves and the
        // delete get one of their own.
        std::optional<TDbTransaction> transaction;
        if (!fReceivedBatch)
            transaction.emplace(Database());
        int movedUnits = 0;
        int movedGroups = 0;
        {
            // Units get 0 and groups get -1, the values received rows have at the top level. Both
            // updates come before the delete, so no row refers to a missing group in between.
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("UPDATE Cost SET GroupID = 0 WHERE GroupID = :id"), {{":id", id}});
            movedUnits = q.numRowsAffected();
        }
        {
            QSqlQuery q(Database());
            // A group entered as its own parent is left out, since it is deleted next and would
            // otherwise be counted as moved.
            RunSql(q, QStringLiteral("UPDATE CostGrp SET Parent = -1 WHERE Parent = :id AND GroupID <> :id"),
                {{":id", id}});
            movedGroups = q.numRowsAffected();
        }
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("DELETE FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
        }
        // The commit comes before the audit entries, the budget and the refresh. In a received
        // batch there is no transaction object, and the commit is left to whoever runs the batch.
        if (transaction)
            transaction->commit();
        AuditTrail(trigger, iInfo, CoreText::GroupDeleted, {g.name, id, CGroupSID, Origin});
        if (movedUnits > 0 || movedGroups > 0)
            AuditTrail(trigger, iWarning, CoreText::GroupContentsMovedToTop,
                       {g.name, id, CGroupSID, movedUnits, movedGroups, Origin});
        ForgetGroupBudget(id);
        if (movedUnits > 0) {
            // The units' paths changed: their table and the lists built from it follow.
            if (DBUpdateAction == uaGUIDelayed)
                ScheduleDelayedGUIUpdate(duCost);
            else if (DBUpdateAction != uaNone)
                fCostTable.Refresh();
        }
        AfterCostGroupChange(DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupDeleteFailed, {errorText(e)});
        return false;
    }
}

// ---- Trees

void TDataMain::ReleaseGroupTreeObject(QStandardItemModel *TreeView)
{
    if (TreeView)
        TreeView->clear();
}

// Rebuilds the whole model in three stages: choose the folders, hang them under their parents,
// then add the units. TreeView must not be null. Item pointers and indexes from an earlier fill
// are invalid afterwards.
void TDataMain::FillTree(QStandardItemModel *TreeView, bool ActiveOnly)
{
    ReleaseGroupTreeObject(TreeView);
    // The root stands for the top level and carries id 0, the same value that the tables use for
    // it.
    auto *root = treeItem(CoreText::CostBookRoot, 0, true, 0, 0);
    TreeView->appendRow(root);

    const GroupMap groups = loadGroups(Database());
    std::vector<CostRow> costs = loadCosts(Database());
    if (ActiveOnly)
        costs.erase(std::remove_if(costs.begin(), costs.end(), [](const CostRow &c) { return !isActive(c.attrib); }),
                    costs.end());

    // The active tree shows only folders that hold an active cost unit, directly or below.
    QSet<qint64> wanted;
    if (ActiveOnly) {
        for (const CostRow &c : costs) {
            // Walks up from the unit's folder and stops at the first one already marked, because
            // everything above it is marked too. This also ends a circle.
            for (qint64 cur = c.group; cur > 0 && !wanted.contains(cur);) {
                const GroupRow *g = groups.find(cur);
                if (!g)
                    break;
                wanted.insert(cur);
                cur = topOrParent(g->parent);
            }
        }
    }
    // The list points into groups.rows, so groups must stay alive and unchanged until the last
    // pass is done.
    std::vector<const GroupRow *> waiting;
    for (const GroupRow &g : groups.rows) {
        if (!ActiveOnly || wanted.contains(g.id))
            waiting.push_back(&g);
    }
    // Passes in id order: a group goes under its parent once that is in the tree; groups
    // whose parent never comes (missing, or a circle) are left out.
    QHash<qint64, QStandardItem *> nodes;
    // Several passes are needed when a parent has a higher id than its child. With group 1 below
    // group 5 at the top, the first pass places 5 and puts 1 off, and the second places 1.
    for (size_t pass = 0; pass <= groups.rows.size() && !waiting.empty(); ++pass) {
        std::vector<const GroupRow *> later;
        for (const GroupRow *g : waiting) {
            const qint64 parent = topOrParent(g->parent);
            QStandardItem *under = parent == 0 ? root : nodes.value(parent, nullptr);
            if (!under) {
                later.push_back(g);
                continue;
            }
            auto *item = treeItem(g->name, g->id, true, 1, 1);
            under->appendRow(item);
            nodes.insert(g->id, item);
        }
        // A pass that placed nothing cannot help the next one, so what remains has no way to the
        // root.
        if (later.size() == waiting.size())
            break;
        waiting.swap(later);
    }
    for (const CostRow &c : costs) {
        // Brings the attribute into the range 0 to 3, negative values included, since % keeps the
        // sign in C++: -1 gives 3 and 5 gives 1. Each kind has two images, plain and selected, so
        // kind 0 uses 2 and 3, and kind 3 uses 8 and 9.
        const int kind = ((c.attrib % 4) + 4) % 4;
        // A unit whose folder is not in the tree goes under the root, so it stays visible even
        // when its group is missing or part of a circle.
        QStandardItem *under = nodes.value(c.group, root);
        under->appendRow(treeItem(c.name, c.id, false, 2 + 2 * kind, 3 + 2 * kind));
    }
}

void TDataMain::FillGroupTree(QStandardItemModel *TreeView) { FillTree(TreeView, false); }

void TDataMain::FillGroupTreeAct(QStandardItemModel *TreeView) { FillTree(TreeView, true); }

// Finds the node of the cost table's current unit; the model knows nothing of views, so expanding
// is up to the caller. The index is invalid without a model or current unit, or when the unit is
// not in this tree, such as an inactive one in the active tree.
QModelIndex TDataMain::ExpandTree(QStandardItemModel *TreeView)
{
    const qint64 current = fCostTable.CurrentKey();
    if (!TreeView || current < 0)
        return {};
    return findCostNode(TreeView, QModelIndex(), current);
}
