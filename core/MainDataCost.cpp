// Cost units (table Cost) and cost groups (table CostGrp, the folders of the cost-unit book):
// local edits and received changes with the rules between ids and sync ids, the group
// operations of the cost tree, paths, the lists the dialogs offer and the tree models.
#include "MainData.h"

#include "CoreStrings.h"
#include "MainDataSql.h"

#include <QSet>
#include <QSqlQuery>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <vector>

using namespace MainDataSql;

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The blank follows the slash and never precedes it: groups A and B join to "A/B" without Space
// and to "A/ B" with it. A text built with Space is therefore for display; splitFullPath would
// keep the blank as part of the name.
QString separator(bool Space) { return Space ? QStringLiteral("/ ") : QStringLiteral("/"); }

// Parent 0 (made here) and -1 (received) both mean the top level, and so does NULL.
qint64 topOrParent(const QVariant &parent)
{
    if (parent.isNull())
        return 0;
    // The stored -1 of a received top-level group becomes 0 here, so that callers need one
    // comparison. A parent of 7 stays 7.
    const qint64 p = parent.toLongLong();
    return p <= 0 ? 0 : p;
}

// One stored group. The parent stays a QVariant because a NULL there ends a path at once, while a
// number is looked up once more.
struct GroupRow {
    qint64 id = 0;
    QString name;
    QVariant parent; // as stored
};

// All groups in id order and their position by id, for the operations that walk many paths.
struct GroupMap {
    std::vector<GroupRow> rows;
    // Maps a GroupID to its position in rows. Positions, unlike pointers, stay right when rows
    // grows or the whole map is moved out of loadGroups.
    QHash<qint64, int> index;

    // The pointer leads into rows and holds only as long as rows is not changed. Null means that
    // no such group was loaded, which is also the usual answer for the top-level parents 0 and -1.
    const GroupRow *find(qint64 id) const
    {
        const auto it = index.constFind(id);
        return it == index.constEnd() ? nullptr : &rows[it.value()];
    }

    // The names from the top; a chain that runs in a circle ends where it would repeat.
    QString path(qint64 id, bool Space) const
    {
        // Built from the bottom upwards. With group 5 "B" under group 1 "A" and A's parent 0,
        // path(5, false) takes "B", puts "A/" before it, finds no group 0 and returns "A/B". An
        // unknown id gives an empty text.
        QString text;
        QSet<qint64> seen;
        for (qint64 cur = id; !seen.contains(cur);) {
            seen.insert(cur);
            const GroupRow *g = find(cur);
            if (!g)
                break;
            text = text.isEmpty() ? g->name : g->name + separator(Space) + text;
            if (g->parent.isNull())
                break;
            cur = g->parent.toLongLong();
        }
        return text;
    }
};

// Reads the whole table with one query, so that path and the tree can climb parents in memory. It
// is a snapshot: load it again after a write instead of keeping it.
GroupMap loadGroups(const QSqlDatabase &db)
{
    GroupMap map;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Run(q, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID"), {});
    while (q.next()) {
        // The size before push_back is the position the new row is about to take, so this line has
        // to stay ahead of the next one.
        map.index.insert(q.value(0).toLongLong(), static_cast<int>(map.rows.size()));
        map.rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2)});
    }
    return map;
}

// The columns of a cost unit that the lists and the tree need. A NULL GroupID reads as 0, the top
// level, and a NULL Attrib as 0, which isActive counts as active.
struct CostRow {
    qint64 id = 0;
    QString name;
    qint64 group = 0;
    int attrib = 0;
};

std::vector<CostRow> loadCosts(const QSqlDatabase &db)
{
    std::vector<CostRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Run(q, QStringLiteral("SELECT CostId, CostName, GroupID, Attrib FROM Cost ORDER BY CostId"), {});
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toInt()});
    return rows;
}

// Bit 1 of Attrib marks a cost unit that is no longer offered for new entries.
bool isActive(int attrib) { return (attrib & 2) == 0; }

// The "A/B/Name" of the import and the path search: the name after the last "/", the path
// before it (empty when less than two characters remain).
void splitFullPath(const QString &text, QString &path, QString &name)
{
    // "A/B/Name" has its last slash at 3: the name is "Name", 8 - 4 = 4 characters remain and the
    // path is "A/B". "/Name" leaves one character and gives an empty path. Without a slash the
    // position is -1 and nothing remains; that case must not reach left(-1), which would return
    // the whole text.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    name = text.mid(slash + 1);
    path = text.size() - name.size() < 2 ? QString() : text.left(slash);
}

// Tells whether a row with this id exists. The top level has no row of its own, so callers let the
// parent 0 pass before they ask.
bool groupExists(const QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    Run(q, QStringLiteral("SELECT 1 FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
    return q.next();
}

// Makes a tree node that carries its id and kind in data roles. Groups and cost units are numbered
// separately, so the id alone does not identify a node. The caller owns the item until it appends
// it to the model, which then deletes it.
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

// Depth-first search for a cost unit below parent. The group flag is tested first because group 3
// and cost unit 3 can both exist; a group is only descended into, never compared. An invalid index
// means that the unit is not in this tree.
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

// ---- Look-ups and paths

qint64 TDataMain::GetFreeCostId() { return ScalarInt(Database(), QStringLiteral("SELECT MAX(CostId) FROM Cost"), 0) + 1; }

// One above the highest id in use: after 7 comes 8. Nothing reserves the number, so the insert has
// to follow before anyone asks again. Once the group with the highest id is deleted, its number is
// given out anew.
qint64 TDataMain::GetFreeCostGroupId()
{
    return ScalarInt(Database(), QStringLiteral("SELECT MAX(GroupID) FROM CostGrp"), 0) + 1;
}

qint64 TDataMain::CountCost() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Cost"), 0); }

qint64 TDataMain::CountCostGroup() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM CostGrp"), 0); }

// Looks at the name alone, whatever the group. Of several units with that name the one with the
// lowest id is returned, and -1 when there is none. SearchCostWithPath tells units of the same
// name apart by their folder.
qint64 TDataMain::SearchCost(const QString &CostName)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT CostId FROM Cost WHERE CostName = :name ORDER BY CostId"), {{":name", CostName}});
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Splits "A/B/Name", collects the units called "Name" and returns the first in id order whose
// folder path equals "A/B", letter case of the path ignored. A text without a path matches only a
// unit whose path is empty.
qint64 TDataMain::SearchCostWithPath(const QString &CostName)
{
    QString path, name;
    splitFullPath(CostName, path, name);
    std::vector<qint64> candidates;
    {
        // The ids are collected first and the query ends with this block, so it is no longer open
        // while GetCostPosPath runs queries of its own for each candidate.
        QSqlQuery q(Database());
        Run(q, QStringLiteral("SELECT CostId FROM Cost WHERE CostName = :name ORDER BY CostId"), {{":name", name}});
        while (q.next())
            candidates.push_back(q.value(0).toLongLong());
    }
    for (qint64 id : candidates) {
        if (GetCostPosPath(id).compare(path, Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

// Returns -1 for an unknown unit and 0 for one without a group, so the two cases can be told
// apart.
qint64 TDataMain::GetCostPosGroup(qint64 Id)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    return q.next() ? q.value(0).toLongLong() : -1;
}

QString TDataMain::GetCostPosName(qint64 Id)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT CostName FROM Cost WHERE CostId = :id"), {{":id", Id}});
    return q.next() ? q.value(0).toString() : QString();
}

// The path of the folder, without the unit's own name. An unknown unit gives "?", which differs
// from the empty path of a unit at the top level.
QString TDataMain::GetCostPosPath(qint64 Id, bool Space)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return QStringLiteral("?");
    return GetGroupPath(q.value(0).toLongLong(), Space);
}

// Folder path and name joined, or the name alone at the top level. Unlike GetCostPosPath, an
// unknown unit gives an empty text here.
QString TDataMain::GetCostPosFullPath(qint64 Id, bool Space)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT CostName, GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return QString();
    const QString name = q.value(0).toString();
    const QString path = GetGroupPath(q.value(1).toLongLong(), Space);
    return path.isEmpty() ? name : path + separator(Space) + name;
}

// An unknown unit gives 0, which is also the colour InsertNewCost stores, so the result does not
// tell whether the unit exists.
int TDataMain::GetCostColor(qint64 Id)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT Color FROM Cost WHERE CostId = :id"), {{":id", Id}});
    return q.next() ? q.value(0).toInt() : 0;
}

bool TDataMain::GotoCostId(qint64 CostId) { return fCostTable.Locate(CostId); }

void TDataMain::RefreshCostTable() { fCostTable.Refresh(); }

// Climbs from the group to the top with one query for each level and puts each name in front of
// the text. An id without a row, such as 0 or -1 for the top level, gives an empty text. For many
// paths at once GroupMap::path does the same in memory.
QString TDataMain::GetGroupPath(qint64 Id, bool Space)
{
    QString text;
    QSet<qint64> seen;
    // Received changes can make a chain run in a circle: it ends where it would repeat.
    for (qint64 cur = Id; !seen.contains(cur);) {
        seen.insert(cur);
        QSqlQuery q(Database());
        Run(q, QStringLiteral("SELECT GroupName, Parent FROM CostGrp WHERE GroupID = :id"), {{":id", cur}});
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

// True when Parent is Id itself or lies anywhere above it. With group 5 under 2 and 2 at the top,
// IfParent(2, 5) goes from 5 to 2 and is true, IfParent(5, 2) goes from 2 to 0 and is false. The
// top level must be passed as 0 in Parent: the chain is normalised and never takes the value -1.
bool TDataMain::IfParent(qint64 Parent, qint64 Id)
{
    QSet<qint64> seen;
    qint64 cur = Id <= 0 ? 0 : Id;
    // Three ways out: the wanted group is reached, the top is reached, or an id comes up a second
    // time because the stored parents run in a circle.
    while (cur != Parent && cur != 0 && !seen.contains(cur)) {
        seen.insert(cur);
        QSqlQuery q(Database());
        Run(q, QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = :id"), {{":id", cur}});
        if (!q.next())
            break;
        cur = topOrParent(q.value(0));
    }
    return cur == Parent;
}

// The unit's own group counts as well as the groups above it. An unknown unit is below nothing,
// not even below the top level 0.
bool TDataMain::IfCostParent(qint64 Parent, qint64 Id)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return false;
    return IfParent(Parent, q.value(0).toLongLong());
}

// ---- Cost units

bool TDataMain::InsertOrUpdateCost(const QString &CSID, const QString &CostName, int Color, int Attribut,
                                   qint64 CostId, qint64 CostGroupId, const QString &Address, const QString &Origin,
                                   bool NewFlag, bool UpdateFlag, TDBUpdateAction DBUpdateAction)
{
    Q_UNUSED(UpdateFlag)
    BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    // The step reached, for the failure entry.
    QString step = QStringLiteral("???");
    try {
        // Trimming serves the test only; a name with outer blanks is stored as it came.
        if (CostName.trimmed().isEmpty()) {
            AuditTrail(trigger, iWarning, CoreText::CostNameEmpty, {CostId, Origin});
            return false;
        }
        // 0 is the top level and needs no row. Any other number must exist as a group, so the -1
        // that received groups use for the top level is refused for a cost unit.
        if (CostGroupId != 0 && !groupExists(Database(), CostGroupId)) {
            AuditTrail(trigger, iWarning, CoreText::GroupNotFound, {CostGroupId, Origin});
            return false;
        }
        // One statement serves new and changed units. When the id is already taken, SQLite removes
        // the old row and inserts a new one, so a column missing from this list would lose its
        // value on each change.
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO Cost (CostId, SyncID, CostName, Color, Attrib, "
                                           "GroupID, Address) VALUES (:id, :sid, :name, :color, :attrib, :grp, :addr)");
        // Should the statement fail, the audit entry then carries its full text.
        step = sql;
        {
            QSqlQuery q(Database());
            Run(q, sql,
                {{":id", CostId}, {":sid", CSID}, {":name", CostName}, {":color", Color}, {":attrib", Attribut},
                 {":grp", CostGroupId}, {":addr", Address}});
        }
        step = QStringLiteral("After ExecSQL");
        // NewFlag decides nothing but the wording of this entry; the row has been written in the
        // same way in both cases.
        AuditTrail(trigger, iInfo, NewFlag ? CoreText::CostCreated : CoreText::CostChanged,
                   {CostName, CostId, CSID, Origin});
        // Reached only after the insert went through, so a failed write leaves no pair for a unit
        // that was not stored.
        CacheCostPair(CostId, CSID);

        step = QStringLiteral("Before SendCommand");
        // SendSyncCommand tests the same two conditions. They are tested here as well to spare the
        // look-ups for the group's sync id and the path when nobody would receive the command.
        if (DBUpdateAction == uaCloudSynch && IsCloudSynchActive()) {
            TSyncCommandData c;
            c.SyncOp = soInsertOrUpdateCost;
            c.AccountID = AccountID;
            c.CostSID = CSID;
            c.PI[0] = static_cast<qint32>(CostId);
            c.PI[1] = Attribut;
            c.PI[2] = Color;
            c.PS[0] = CostName;
            c.PS[1] = GetCostGroupSID(CostGroupId);
            // Reads the unit's row back from the table, so the command has to be built after the
            // insert. Before it, a new unit would travel with "?" as its path and a moved one with
            // its old path.
            c.PS[2] = GetCostPosPath(CostId);
            c.PS[3] = Address;
            SendSyncCommand(DBUpdateAction, c);
        }

        step = QStringLiteral("Before Refresh");
        // A burst of received units leaves the table, the caches and the lists to the delayed
        // refresh; the pair of this unit is already right for the next look-up.
        if (DBUpdateAction != uaGUIDelayed) {
            // The table comes first, then the order derived for it, then the registered list and
            // the main form, so that each of them finds the new data when it redraws.
            fCostTable.Refresh();
            SetCostOrder();
            step = QStringLiteral("After Refresh-1");
            if (RefreshCostPos)
                RefreshCostPos();
            // The journal and expense queries re-run here without a position once they exist.
            step = QStringLiteral("After Refresh-2");
            if (fMainForm)
                fMainForm->ActualiseCostPos();
        }
        // A change received singly first offers the unit to ReloadTreeView; the full reload of the
        // tree follows only when that returns true. Without a main form neither happens.
        if (DBUpdateAction == uaGUI) {
            if (fMainForm && fMainForm->ReloadTreeView(CostId, CostGroupId, Attribut, CostName))
                fMainForm->ReloadCostTree();
        } else if (DBUpdateAction == uaGUIDelayed) {
            // Each call restarts the timer, so twenty units received in quick succession lead to
            // one reload of the cost tree after the last of them.
            ScheduleDelayedGUIUpdate(duCost);
        }
        return true;
    } catch (const std::exception &e) {
        // The entry joins the error text with the last step reached, which tells a failed
        // statement from a failure while sending or refreshing.
        AuditTrail(taDB, iFatal, CoreText::CostWriteFailed, {errorText(e) + CoreText::CostDbgInfo + step});
        return false;
    }
}

// Variant for data that names unit and group by sync id. It turns the group's sync id into the
// local group id, compares what is known locally about the unit's id and sync id, and leaves the
// write itself to the other overload. CostId is the sender's number and need not be free here.
bool TDataMain::InsertOrUpdateCost(const QString &CostSID, const QString &CGroupSID, const QString &CostName,
                                   int Color, int Attribut, qint64 CostId, const QString &GroupPath,
                                   const QString &Address, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    Q_UNUSED(GroupPath)
    BeginWrite(DBUpdateAction);
    try {
        // Tested before the ids are compared, so that a unit without a name yields this one entry
        // and no further one about a missing group or a conflict of ids.
        if (CostName.trimmed().isEmpty()) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::CostNameEmpty, {CostId, Origin});
            return false;
        }
        // A unit at the top level has no group and travels with an empty group sync id.
        qint64 groupId = 0;
        // A unit whose group is unknown is refused. InsertOrUpdateCostGroup is more lenient with
        // an unknown parent and puts the group at the top level.
        if (!CGroupSID.isEmpty() && !TryGetCostGroupIDBySID(CGroupSID, groupId)) {
            AuditTrail(taCloud, iError, CoreText::CostMissingGroup, {CGroupSID, CostSID, Origin});
            return false;
        }
        QString localSID;
        qint64 localId = -1;
        const bool idKnown = TryGetCostSIDbyID(CostId, localSID);
        const bool sidKnown = TryGetCostIDbySID(CostSID, localId);
        // A unit is either new or changed, so the two flags of the other overload are always
        // passed as opposites.
        auto write = [&](qint64 id, bool isNew) {
            return InsertOrUpdateCost(CostSID, CostName, Color, Attribut, id, groupId, Address, Origin, isNew, !isNew,
                                      DBUpdateAction);
        };
        // Both known is harmless only when they mean the same unit. If 7 locally carries "X" while
        // "Y" belongs to 9, a received 7 with "Y" would mix two units; it is audited as fatal and
        // nothing is written.
        if (idKnown && sidKnown) {
            if (localId == CostId && localSID == CostSID)
                return write(CostId, false);
            AuditTrail(taCloud, iFatal, CoreText::CostInconsistent, {localSID, QString::number(CostId), 3, Origin});
            return false;
        }
        // Neither the id nor the sync id is in use, so the unit is added under the number it has
        // at the sender.
        if (!idKnown && !sidKnown)
            return write(CostId, true);
        if (idKnown) // the local unit of that id takes the received sync id and data
            return write(CostId, false);
        AuditTrail(taCloud, iError, CoreText::CostInconsistent, {QString(), QString::number(CostId), 2, Origin});
        return write(GetFreeCostId(), true);
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostWriteFailed + QStringLiteral("2"), {errorText(e)});
        return false;
    }
}

bool TDataMain::DeleteCost(qint64 Id, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    try {
        // Name and sync id are read before the row goes, because the cache, the audit entry and
        // the command still need them afterwards.
        QString sid, name;
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("SELECT SyncID, CostName FROM Cost WHERE CostId = :id"), {{":id", Id}});
            if (!q.next()) {
                AuditTrail(trigger, iWarning, CoreText::CostNotFound, {Id, Origin});
                return false;
            }
            sid = q.value(0).toString();
            name = q.value(1).toString();
        }
        UncacheCost(Id, sid);
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("DELETE FROM Cost WHERE CostId = :id"), {{":id", Id}});
        }
        AuditTrail(trigger, iInfo, CoreText::CostDeleted, {name, Id, sid, Origin});

        // Built without asking first, since it takes no further queries. SendSyncCommand drops it
        // unless the deletion is a local edit and the synchronisation is active.
        TSyncCommandData c;
        c.SyncOp = soDeleteCost;
        c.AccountID = AccountID;
        c.CostSID = sid;
        c.PI[0] = static_cast<qint32>(Id);
        c.PS[0] = name;
        SendSyncCommand(DBUpdateAction, c);

        if (DBUpdateAction != uaGUIDelayed) {
            fCostTable.Refresh();
            SetCostOrder();
            if (RefreshCostPos)
                RefreshCostPos();
        }
        // What is redrawn depends on where the deletion came from: a local one updates the cost
        // positions, one received singly reloads the tree, one in a burst leaves the tree to the
        // timer, and an internal one touches no view here.
        switch (DBUpdateAction) {
        case uaCloudSynch:
            if (fMainForm)
                fMainForm->ActualiseCostPos();
            break;
        case uaGUI:
            if (fMainForm)
                fMainForm->ReloadCostTree();
            break;
        case uaGUIDelayed:
            ScheduleDelayedGUIUpdate(duCost);
            break;
        case uaNone:
            break;
        }
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostDeleteFailed, {errorText(e)});
        return false;
    }
}

// Turns the sync id into the local id and leaves the rest, including the entry for a successful
// deletion, to the overload above. An unknown sync id is audited and returns false.
bool TDataMain::DeleteCost(const QString &CostSID, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    try {
        qint64 id = -1;
        if (!TryGetCostIDbySID(CostSID, id)) {
            AuditTrail(taDB, iError, CoreText::CostMissingId, {CostSID, Origin});
            return false;
        }
        return DeleteCost(id, Origin, DBUpdateAction);
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostDeleteFailed, {errorText(e)});
        return false;
    }
}

// Creates a unit from "A/B/Name", with any folders that are missing, and returns its id, or -1 for
// an empty name or a folder that could not be made. The unit is neither audited nor sent, whereas
// new folders go through CreateNewGroup, which does both. There is no catch here: a database error
// on the unit itself reaches the caller.
qint64 TDataMain::InsertNewCost(const QString &CostName, bool EmptySID)
{
    BeginWrite(uaNone);
    QString path, name;
    splitFullPath(CostName, path, name);
    // "A/B/" has an empty name and is refused here, before a folder has been created for it.
    if (name.trimmed().isEmpty()) {
        AuditTrail(taUser, iWarning, CoreText::CostNameEmpty, {-1, CurrentUserName});
        return -1;
    }
    // Walk the path from the top; from the first folder that does not exist on, create the
    // rest. Empty elements ("A//B") name no folder.
    qint64 group = 0;
    // Below a folder just created nothing can exist yet, so the search stops for good. For
    // "A/B/Name" with A stored as 4 and no B, the first round sets group to 4, the second creates
    // B under 4, and the unit goes into that new group.
    bool creating = false;
    for (const QString &element : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!creating) {
            QSqlQuery q(Database());
            // Top-level folders received from other installations carry -1 as parent.
            if (group == 0)
                Run(q, QStringLiteral("SELECT GroupID FROM CostGrp WHERE ((Parent <= 0) OR (Parent IS NULL)) AND "
                                      "(GroupName = :name) ORDER BY GroupID"),
                    {{":name", element}});
            else
                Run(q, QStringLiteral("SELECT GroupID FROM CostGrp WHERE (Parent = :parent) AND (GroupName = :name) "
                                      "ORDER BY GroupID"),
                    {{":parent", group}, {":name", element}});
            // Names need not be unique within a folder; the order by GroupID makes the oldest
            // number win, so repeated calls end in the same folder.
            if (q.next()) {
                group = q.value(0).toLongLong();
                continue;
            }
            creating = true;
        }
        group = CreateNewGroup(group, element);
        if (group < 0)
            return -1;
    }
    const qint64 id = GetFreeCostId();
    const QString sid = EmptySID ? QString() : GenerateSID();
    QSqlQuery q(Database());
    // Columns not listed here, such as Attrib and Address, get the defaults of the table.
    Run(q, QStringLiteral("INSERT INTO Cost (CostId, GroupID, CostName, Color, SyncID) "
                          "VALUES (:id, :grp, :name, 0, :sid)"),
        {{":id", id}, {":grp", group}, {":name", name}, {":sid", sid}});
    // Without a sync id there is no pair to remember; an empty text as key would be shared by all
    // such units.
    if (!sid.isEmpty())
        CacheCostPair(id, sid);
    return id;
}

// Moves one unit as a local edit; Parent 0 puts it at the top level. False means that nothing was
// moved because the unit or the group is missing, or that an error was audited.
bool TDataMain::ChangeCostGroup(qint64 Id, qint64 Parent)
{
    BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        // The move changes one column, yet the command describes the unit completely, as the same
        // operation does in InsertOrUpdateCost. Hence all its values are read here.
        QString name, sid, address;
        int color = 0, attrib = 0;
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("SELECT CostName, SyncID, Color, Attrib, Address FROM Cost WHERE CostId = :id"),
                {{":id", Id}});
            if (!q.next()) {
                AuditTrail(taUser, iWarning, CoreText::CostNotFound, {Id, user});
                return false;
            }
            name = q.value(0).toString();
            sid = q.value(1).toString();
            color = q.value(2).toInt();
            attrib = q.value(3).toInt();
            address = q.value(4).toString();
        }
        if (Parent != 0 && !groupExists(Database(), Parent)) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Parent, user});
            return false;
        }
        {
            QSqlQuery q(Database());
            // An UPDATE leaves the other columns alone, so there is no need to write them back as
            // with INSERT OR REPLACE.
            Run(q, QStringLiteral("UPDATE Cost SET GroupID = :grp WHERE CostId = :id"), {{":grp", Parent}, {":id", Id}});
        }
        AuditTrail(taUser, iInfo, CoreText::CostRegrouped, {name, Id, sid, user});
        if (IsCloudSynchActive()) {
            TSyncCommandData c;
            c.SyncOp = soInsertOrUpdateCost;
            c.AccountID = AccountID;
            c.CostSID = sid;
            c.PI[0] = static_cast<qint32>(Id);
            c.PI[1] = attrib;
            c.PI[2] = color;
            c.PS[0] = name;
            c.PS[1] = GetCostGroupSID(Parent);
            c.PS[2] = GetGroupPath(Parent);
            c.PS[3] = address;
            SendSyncCommand(uaCloudSynch, c);
        }
        fCostTable.Refresh();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostWriteFailed, {errorText(e)});
        return false;
    }
}

// Builds the names a dialog offers and three tables that link them to ids, with Offset places kept
// free in front. CostIndexes is indexed by cost id, Ids and CostNames by list position plus
// Offset. With Offset 1 and the units 2 and 5 the list has two entries, Ids is {0, 2, 5},
// CostIndexes[2] is 1 and CostIndexes[5] is 2.
QStringList TDataMain::FillCostCenters(bool ActiveOnly, const QString &Operation, QVector<int> &CostIndexes,
                                       QStringList &CostNames, QVector<int> &Ids, int Offset)
{
    QStringList list;
    try {
        const std::vector<CostRow> costs = loadCosts(Database());
        const GroupMap groups = loadGroups(Database());
        qint64 highest = -1;
        for (const CostRow &c : costs)
            highest = std::max(highest, c.id);
        // The size follows the highest id, not the number of units, because CostIndexes is
        // addressed by id. Highest id 5 and Offset 1 give 7 places.
        const int n = costs.empty() ? Offset : static_cast<int>(highest) + Offset + 1;
        CostIndexes = QVector<int>(n, 0);
        CostNames = QStringList();
        CostNames.reserve(n);
        for (int i = 0; i < n; ++i)
            CostNames << QStringLiteral("a");
        // Sized for all units, also when ActiveOnly skips some. The places left over at the end
        // stay 0, so the length of the returned list tells how many are in use.
        Ids = QVector<int>(Offset + static_cast<int>(costs.size()), 0);
        int j = Offset;
        for (const CostRow &c : costs) {
            if (ActiveOnly && !isActive(c.attrib))
                continue;
            const QString path = groups.path(c.group, false);
            list << (path.isEmpty() ? c.name : path + separator(false) + c.name);
            Ids[j] = static_cast<int>(c.id);
            // Keeps an id outside the table, such as a negative one, from writing beyond it. A
            // skipped unit keeps the 0 set above, which with Offset 0 is also the position of the
            // first entry.
            if (c.id >= 0 && c.id < n)
                CostIndexes[static_cast<int>(c.id)] = Offset + list.size() - 1;
            // CostNames is as long as CostIndexes and not as the list, so the position is checked
            // against its own size. Places that are not filled keep the "a".
            if (j < CostNames.size())
                CostNames[j] = c.name.toUpper();
            ++j;
        }
    } catch (const std::exception &e) {
        // Operation tells the two callers apart in the audit trail. The list returned holds what
        // was gathered until then; if loading itself failed it is empty and the output tables are
        // as the caller passed them.
        AuditTrail(taDB, iFatal, CoreText::ExceptionDuring, {Operation, errorText(e)});
    }
    return list;
}

QStringList TDataMain::FillActiveCostCenters(QVector<int> &CostIndexes, QStringList &CostNames, QVector<int> &Ids,
                                             int Offset)
{
    return FillCostCenters(true, QStringLiteral("FillActiveCostCenters"), CostIndexes, CostNames, Ids, Offset);
}

QStringList TDataMain::FillAllCostCenters(QVector<int> &CostIndexes, QStringList &CostNames, QVector<int> &Ids,
                                          int Offset)
{
    return FillCostCenters(false, QStringLiteral("FillAllCostCenters"), CostIndexes, CostNames, Ids, Offset);
}

// ---- Cost groups

void TDataMain::RefreshGroupTable()
{
    // Without a connection there is no table to open again, and a call at that time is simply
    // ignored.
    if (IsConnected())
        OpenTableGroups();
}

void TDataMain::ForgetGroupBudget(qint64 Id)
{
    // The next new group may get the freed id; it must not inherit this group's budget.
    if (GetCostGroupBudgetPensum(Id) != 0)
        SetCostGroupBudgetPensum(Id, 0);
}

// True when the group holds a sub-group or a cost unit directly. Both deletions of a group ask
// this first, so that no row is left pointing to a parent that is gone.
bool TDataMain::GroupHasChildren(qint64 Id)
{
    QSqlQuery q(Database());
    Run(q, QStringLiteral("SELECT (EXISTS (SELECT 1 FROM CostGrp WHERE Parent = :id)) OR "
                          "(EXISTS (SELECT 1 FROM Cost WHERE GroupID = :id))"),
        {{":id", Id}});
    return q.next() && q.value(0).toBool();
}

// Hands over a local change of a group, after it has been stored. A deletion is identified by sync
// id, id and name; the path and sync id of the parent go along only with an insert or update, so
// Parent and ParentSID do not matter when ToDelete is set.
void TDataMain::SendCostGroup(qint64 Id, const QString &SID, const QString &Name, qint64 Parent,
                              const QString &ParentSID, bool ToDelete)
{
    // Spares the queries for the parent's path when no synchronisation is registered.
    if (!IsCloudSynchActive())
        return;
    TSyncCommandData c;
    c.SyncOp = ToDelete ? soDeleteCostGroup : soInsertOrUpdateCostGroup;
    c.AccountID = AccountID;
    c.PI[0] = static_cast<qint32>(Id);
    c.PS[0] = Name;
    c.PS[1] = SID;
    if (!ToDelete) {
        c.PS[2] = GetGroupPath(Parent);
        c.PS[3] = ParentSID;
    }
    SendSyncCommand(uaCloudSynch, c);
}

// Creates a group as a local edit with a fresh sync id and returns its id, or -1 when it was
// refused or failed. A folder of the same name under the same parent is no obstacle; InsertNewCost
// looks for one itself before it calls this.
qint64 TDataMain::CreateNewGroup(qint64 Parent, const QString &GroupName)
{
    BeginWrite(uaCloudSynch);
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
        // The number is merely the next free one, so no other group may be inserted between this
        // line and the insert below.
        const qint64 id = GetFreeCostGroupId();
        const QString sid = GenerateSID();
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) "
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

// A group's values copied out of its row, so that they outlive a change or deletion of it. When
// found is false the other fields hold their defaults. A NULL parent reads as 0, while a received
// -1 is kept.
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
    Run(q, QStringLiteral("SELECT GroupName, SyncID, Parent FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
    if (q.next()) {
        g.found = true;
        g.name = q.value(0).toString();
        g.sid = q.value(1).toString();
        g.parent = q.value(2).toLongLong();
    }
    return g;
}

} // namespace

// Renames a group as a local edit. True means that the name was stored here, also when the group
// could not be passed on to other installations.
bool TDataMain::ChangeGroupName(qint64 Id, const QString &GroupName)
{
    BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        if (GroupName.trimmed().isEmpty()) {
            AuditTrail(taUser, iWarning, CoreText::GroupNameEmpty, {Id, user});
            return false;
        }
        const GroupRecord g = readGroup(Database(), Id);
        if (!g.found) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Id, user});
            return false;
        }
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("UPDATE CostGrp SET GroupName = :name WHERE GroupID = :id"),
                {{":name", GroupName}, {":id", Id}});
        }
        // A top-level group, with parent 0 or -1, has no parent to name. An empty parent sync id
        // therefore counts as a gap only when the parent is above 0.
        const QString parentSID = GetCostGroupSID(g.parent);
        // A group that other installations cannot identify is changed here only.
        if (g.sid.isEmpty() || (g.parent > 0 && parentSID.isEmpty())) {
            AuditTrail(taDB, iError, CoreText::GroupChangeError, {GroupName, Id, g.sid, parentSID, user});
        } else {
            AuditTrail(taUser, iInfo, CoreText::GroupChanged, {GroupName, Id, g.sid, g.parent, parentSID, user});
            SendCostGroup(Id, g.sid, GroupName, g.parent, parentSID, false);
        }
        RefreshGroupTable();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupWriteFailed, {errorText(e)});
        return false;
    }
}

// Hangs a group with everything below it under another one; the contents refer to its id and
// follow without being changed. The top level is passed as 0, since -1 has no row and fails the
// test for the parent.
bool TDataMain::ChangeGroupParent(qint64 Id, qint64 ParentId)
{
    BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        const GroupRecord g = readGroup(Database(), Id);
        if (!g.found) {
            AuditTrail(taUser, iWarning, CoreText::GroupNotFound, {Id, user});
            return false;
        }
        // Must precede the update, or the group would be cut off from the top in a circle. With 5
        // under 2, moving 2 under 5 makes IfParent climb from 5 to 2, which is the group itself,
        // and the move is refused. Choosing the group as its own parent is caught as well.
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
            Run(q, QStringLiteral("UPDATE CostGrp SET Parent = :parent WHERE GroupID = :id"),
                {{":parent", ParentId}, {":id", Id}});
        }
        const QString parentSID = GetCostGroupSID(ParentId);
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

// Deletes an empty group as a local edit. The record read first supplies the name and sync id that
// the audit entry and the command need once the row is gone.
bool TDataMain::DeleteGroup(qint64 Id)
{
    BeginWrite(uaCloudSynch);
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
            Run(q, QStringLiteral("DELETE FROM CostGrp WHERE GroupID = :id"), {{":id", Id}});
        }
        AuditTrail(taUser, iInfo, CoreText::GroupDeleted, {g.name, Id, g.sid, user});
        ForgetGroupBudget(Id);
        // The parent's id and sync id are not used for a deletion, so 0 and an empty text stand in
        // their place.
        SendCostGroup(Id, g.sid, g.name, 0, QString(), true);
        RefreshGroupTable();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::GroupDeleteFailed, {errorText(e)});
        return false;
    }
}

// Brings the views up to date after a group was received. The group table is opened again first,
// because the lists and the tree redrawn next show its rows. In a burst nothing is read here; the
// bits are collected for the timer instead.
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

// Stores a received group, which is recognised by its sync id alone. The sender's GroupID never
// becomes the local id: a new group gets the next free number. If the sender's 5 belongs to
// another group here and 8 is the highest id, the group is stored as 9 and a warning records both
// numbers.
bool TDataMain::InsertOrUpdateCostGroup(const QString &CGroupSID, const QString &GroupName,
                                        const QString &CGroupParentSID, const QString &GroupPath, qint64 GroupID,
                                        const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    Q_UNUSED(GroupPath)
    BeginWrite(DBUpdateAction);
    // Separates a failed write from a failure afterwards: once the row is stored, an error while
    // auditing or redrawing is still audited as fatal, but the method returns true.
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
        // Has no influence on the row written; it merely selects the warning about a number in use
        // for a group that is new here.
        const bool senderIdUsed = TryGetCostGroupSIDByID(GroupID, senderIdSID) && !senderIdSID.isEmpty();
        // -1 is the top level for received groups. It stays when the group has no parent.
        qint64 parentId = -1;
        if (!CGroupParentSID.isEmpty() && !TryGetCostGroupIDBySID(CGroupParentSID, parentId)) {
            AuditTrail(taCloud, iWarning, CoreText::GroupMissingParent, {GroupName, GroupID, CGroupParentSID, Origin});
            // The group is kept although its parent is unknown here, and appears at the top level.
            // Setting the value again makes sure that nothing the failed look-up left behind is
            // stored as parent.
            parentId = -1;
        }
        if (!found)
            localId = GetFreeCostGroupId();
        {
            // For a known sync id localId is the existing row, which is replaced and so keeps its
            // number; sub-groups and cost units that refer to it stay attached.
            QSqlQuery q(Database());
            Run(q, QStringLiteral("INSERT OR REPLACE INTO CostGrp (GroupID, GroupName, Parent, SyncID) "
                                  "VALUES (:id, :name, :parent, :sid)"),
                {{":id", localId}, {":name", GroupName}, {":parent", parentId}, {":sid", CGroupSID}});
        }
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

// Deletes a group that is named by its sync id. GroupName serves only the entry for a group that
// is not found; later entries use the name stored here. Nothing is handed to the synchronisation
// from here, unlike in DeleteGroup.
bool TDataMain::DeleteCostGroup(const QString &CGroupSID, const QString &GroupName, const QString &Origin,
                                TDBUpdateAction DBUpdateAction)
{
    BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    try {
        qint64 id = -1;
        if (!TryGetCostGroupIDBySID(CGroupSID, id)) {
            AuditTrail(taCloud, iError, CoreText::GroupDeleteNotFound, {GroupName, CGroupSID, Origin});
            return false;
        }
        const GroupRecord g = readGroup(Database(), id);
        if (GroupHasChildren(id)) {
            AuditTrail(trigger, iWarning, CoreText::GroupNotEmpty, {g.name, id, CGroupSID, Origin});
            return false;
        }
        {
            QSqlQuery q(Database());
            Run(q, QStringLiteral("DELETE FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
        }
        AuditTrail(trigger, iInfo, CoreText::GroupDeleted, {g.name, id, CGroupSID, Origin});
        ForgetGroupBudget(id);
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
    // Clearing deletes the items, so pointers and indexes taken from the tree before are no longer
    // valid. A null model is accepted here, but not by FillTree.
    if (TreeView)
        TreeView->clear();
}

// Rebuilds the tree in three stages: choose the groups, hang them under their parents, then add
// the cost units. The model must not be null, and a selection in it has to be looked up again
// afterwards, for instance through ExpandTree.
void TDataMain::FillTree(QStandardItemModel *TreeView, bool ActiveOnly)
{
    ReleaseGroupTreeObject(TreeView);
    // The root is a group node with id 0, the same number that stands for the top level as a
    // parent.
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
            // Climbs from the unit's folder to the top and marks each folder on the way. A marked
            // folder ends the climb, since those above it were handled when it was marked; the
            // same test stops a circle.
            for (qint64 cur = c.group; cur > 0 && !wanted.contains(cur);) {
                const GroupRow *g = groups.find(cur);
                if (!g)
                    break;
                wanted.insert(cur);
                cur = topOrParent(g->parent);
            }
        }
    }
    // Points into groups.rows, which must therefore stay unchanged until the groups are placed.
    std::vector<const GroupRow *> waiting;
    for (const GroupRow &g : groups.rows) {
        if (!ActiveOnly || wanted.contains(g.id))
            waiting.push_back(&g);
    }
    // Passes in id order: a group goes under its parent once that is in the tree; groups
    // whose parent never comes (missing, or a circle) are left out.
    QHash<qint64, QStandardItem *> nodes;
    // With group 3 under 8 and 8 at the top, the first pass puts 3 aside and places 8, the second
    // places 3 under it. Each useful pass places at least one group, so the number of groups
    // bounds the number of passes.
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
        // A pass that placed nothing will not be followed by a better one: the parents still
        // wanted are missing or wait for each other.
        if (later.size() == waiting.size())
            break;
        waiting.swap(later);
    }
    for (const CostRow &c : costs) {
        // Brings Attrib into the range 0 to 3 also for negative values, where % alone gives a
        // negative rest: 6 becomes 2 and -1 becomes 3. Each kind has a pair of images after the
        // group's image 1, so kind 2 uses 6 and 7.
        const int kind = ((c.attrib % 4) + 4) % 4;
        // Units at the top level, and those whose folder did not make it into the tree, go
        // directly under the root, so that no unit disappears from view.
        QStandardItem *under = nodes.value(c.group, root);
        under->appendRow(treeItem(c.name, c.id, false, 2 + 2 * kind, 3 + 2 * kind));
    }
}

void TDataMain::FillGroupTree(QStandardItemModel *TreeView) { FillTree(TreeView, false); }

void TDataMain::FillGroupTreeAct(QStandardItemModel *TreeView) { FillTree(TreeView, true); }

// Finds the node of the cost table's current unit and returns its index; the tree itself is not
// changed. The index is invalid without a model, without a current row, or when the unit is not in
// the tree, as with an inactive unit in the active tree.
QModelIndex TDataMain::ExpandTree(QStandardItemModel *TreeView)
{
    const qint64 current = fCostTable.CurrentKey();
    if (!TreeView || current < 0)
        return {};
    return findCostNode(TreeView, QModelIndex(), current);
}

// ---- Opening the master-data tables with their caches

void TDataMain::OpenMasterTables()
{
    const QSqlDatabase db = Database();
    // The name beside each table is used for the failure entry alone.
    const std::pair<TDataTable *, const char *> tables[] = {
        {&fCostTable, "Cost"}, {&fPersTable, "Pers"}, {&fCatTable, "Cat"}};
    for (const auto &t : tables) {
        // The try stands inside the loop so that one table that cannot be opened does not keep the
        // next ones from being tried.
        try {
            t.first->Open(db);
        } catch (const std::exception &e) {
            // As for the cost groups: the start goes on, the tables stay empty.
            AuditTrail(taDB, iFatal, CoreText::TableAccessFailed, {QString::fromLatin1(t.second), errorText(e)});
        }
    }
    // The caches describe the database now connected, nothing of one connected before.
    PersSID.clear();
    PersSIDRe.clear();
    SetCostOrder();
    SetCatOrder();
    SetPersOrder();
}

// Closes the three tables without emptying the person maps; OpenMasterTables clears those when the
// next database is opened.
void TDataMain::CloseMasterTables()
{
    fCostTable.Close();
    fPersTable.Close();
    fCatTable.Close();
}
