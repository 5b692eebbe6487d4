// Cost units (table Cost): local edits and received changes with the rules between ids and
// sync ids, deletes, the import's paths, look-ups and paths of units, the lists the dialogs
// offer. The cost groups and trees are in MainDataCostGroups.cpp.
#include "data/MainData.h"

#include "data/CoreStrings.h"
#include "data/MainDataCostRows.h"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

// The command that carries a cost unit's whole state to the other installations.
TSyncCommandData costCommand(const QString &accountId, const QString &sid, qint64 id, int attrib, int color,
                             const QString &name, const QString &groupSid, const QString &groupPath,
                             const QString &address)
{
    // The slots are a fixed layout shared by InsertOrUpdateCost and ChangeCostGroup: numbers for
    // id, attribute and colour, then texts for name, group sync id, group path and address. A new
    // value needs a slot of its own, because moving an existing one changes what every receiver
    // reads from it.
    TSyncCommandData c;
    c.SyncOp = soInsertOrUpdateCost;
    c.AccountID = accountId;
    c.CostSID = sid;
    // The command holds 32-bit numbers, so an id above 2147483647 would arrive as a different one.
    // The sync id next to it has no such limit.
    c.PI[0] = static_cast<qint32>(id);
    c.PI[1] = attrib;
    c.PI[2] = color;
    c.PS[0] = name;
    c.PS[1] = groupSid;
    c.PS[2] = groupPath;
    c.PS[3] = address;
    return c;
}

} // namespace

using namespace MainDataCostRows;

// ---- Look-ups and paths

qint64 TDataMain::GetFreeCostId() { return ScalarInt(Database(), QStringLiteral("SELECT MAX(CostId) FROM Cost"), 0) + 1; }

// One above the highest id in use, so gaps are not filled and an empty table gives 1. Deleting the
// group with the highest id frees that number: with groups 3 and 8, the next is 9; after deleting
// 8 it is 4.
qint64 TDataMain::GetFreeCostGroupId()
{
    return ScalarInt(Database(), QStringLiteral("SELECT MAX(GroupID) FROM CostGrp"), 0) + 1;
}

qint64 TDataMain::CountCost() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Cost"), 0); }

qint64 TDataMain::CountCostGroup() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM CostGrp"), 0); }

// Names need not be unique across folders. The lowest id wins, and -1 means that no unit has the
// name.
qint64 TDataMain::SearchCost(const QString &CostName)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT CostId FROM Cost WHERE CostName = :name ORDER BY CostId"), {{":name", CostName}});
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Finds a unit by folder path and name together, which tells apart units of the same name in
// different folders. The name is matched in SQL and the path afterwards in code, because the path
// is not stored but built from the group chain.
qint64 TDataMain::SearchCostWithPath(const QString &CostName)
{
    QString path, name;
    splitFullPath(CostName, path, name);
    std::vector<qint64> candidates;
    {
        // The ids are collected first and the query goes out of scope before the paths are built,
        // as each path runs several queries of its own on the same connection.
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("SELECT CostId FROM Cost WHERE CostName = :name ORDER BY CostId"), {{":name", name}});
        while (q.next())
            candidates.push_back(q.value(0).toLongLong());
    }
    for (qint64 id : candidates) {
        // Folder names are compared without regard to case. An empty path matches a unit whose
        // group yields no path, which is one at the top level. Among several matches the lowest id
        // wins.
        if (GetCostPosPath(id).compare(path, Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

// Returns 0 for a unit at the top level and -1 for an unknown unit, so callers must not treat the
// two alike.
qint64 TDataMain::GetCostPosGroup(qint64 Id)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    return q.next() ? q.value(0).toLongLong() : -1;
}

QString TDataMain::GetCostPosName(qint64 Id)
{
    // Every audit entry of the journal and the expenses names the cost unit.
    QSqlQuery &q = PreparedSql(QStringLiteral("SELECT CostName FROM Cost WHERE CostId = :id"), {{":id", Id}});
    // The statement is shared and kept prepared, so the value is copied out before finish() ends
    // the result. Without finish() the statement would stay open on its row until its next use.
    const QString name = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return name;
}

// Returns the folders only, without the unit's name. An unknown unit gives "?", which keeps it
// apart from a unit at the top level, whose path is empty.
QString TDataMain::GetCostPosPath(qint64 Id, bool Space)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return QStringLiteral("?");
    return GetGroupPath(q.value(0).toLongLong(), Space);
}

// Unlike GetCostPosPath, an unknown unit gives an empty text here. A unit at the top level gives
// its bare name with no separator in front.
QString TDataMain::GetCostPosFullPath(qint64 Id, bool Space)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT CostName, GroupID FROM Cost WHERE CostId = :id"), {{":id", Id}});
    if (!q.next())
        return QString();
    const QString name = q.value(0).toString();
    const QString path = GetGroupPath(q.value(1).toLongLong(), Space);
    return path.isEmpty() ? name : path + separator(Space) + name;
}

// Returns 0 both for an unknown unit and for one whose colour is 0, so the result does not show
// whether the unit exists.
int TDataMain::GetCostColor(qint64 Id)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT Color FROM Cost WHERE CostId = :id"), {{":id", Id}});
    return q.next() ? q.value(0).toInt() : 0;
}

bool TDataMain::GotoCostId(qint64 CostId) { return fCostTable.Locate(CostId); }

void TDataMain::RefreshCostTable() { fCostTable.Refresh(); }

// ---- Cost units

bool TDataMain::InsertOrUpdateCost(const QString &CSID, const QString &CostName, int Color, int Attribut,
                                   qint64 CostId, qint64 CostGroupId, const QString &Address, const QString &Origin,
                                   bool NewFlag, bool UpdateFlag, TDBUpdateAction DBUpdateAction)
{
    // NewFlag alone chooses between the audit texts for created and changed. It has no influence
    // on the SQL, which is the same for both.
    Q_UNUSED(UpdateFlag)
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    // The step reached, for the failure entry.
    QString step = QStringLiteral("???");
    try {
        // A name of blanks only counts as empty, but a valid name is stored as given, with its
        // outer blanks.
        if (CostName.trimmed().isEmpty()) {
            AuditTrail(trigger, iWarning, CoreText::CostNameEmpty, {CostId, Origin});
            return false;
        }
        // Group 0 is the top level and has no row in CostGrp, so it is exempt from the check. Any
        // other group must exist before the unit is filed in it.
        if (CostGroupId != 0 && !groupExists(Database(), CostGroupId)) {
            AuditTrail(trigger, iWarning, CoreText::GroupNotFound, {CostGroupId, Origin});
            return false;
        }
        // REPLACE removes the row in conflict and inserts a new one, so one statement serves new
        // and existing units. A column missing from this list would fall back to its default on
        // each change instead of keeping its value.
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO Cost (CostId, SyncID, CostName, Color, Attrib, "
                                           "GroupID, Address) VALUES (:id, :sid, :name, :color, :attrib, :grp, :addr)");
        // The statement itself is the first step noted, so a failure while it runs puts its text
        // into the audit entry. Later steps overwrite it with the place reached.
        step = sql;
        {
            QSqlQuery q(Database());
            RunSql(q, sql,
                {{":id", CostId}, {":sid", CSID}, {":name", CostName}, {":color", Color}, {":attrib", Attribut},
                 {":grp", CostGroupId}, {":addr", Address}});
        }
        step = QStringLiteral("After ExecSQL");
        AuditTrail(trigger, iInfo, NewFlag ? CoreText::CostCreated : CoreText::CostChanged,
                   {CostName, CostId, CSID, Origin});
        // The cached pair is set as soon as the row is written, before anything below can look the
        // unit up by id or sync id.
        CacheCostPair(CostId, CSID);

        step = QStringLiteral("Before SendCommand");
        // Only a change made for synchronisation is sent on. A received change comes with another
        // action and stops here, which keeps it from travelling back and forth. The path is read
        // from the table by unit id, so this must follow the INSERT.
        if (DBUpdateAction == uaCloudSynch && IsCloudSynchActive()) {
            SendSyncCommand(DBUpdateAction,
                            costCommand(AccountID, CSID, CostId, Attribut, Color, CostName,
                                        GetCostGroupSID(CostGroupId), GetCostPosPath(CostId), Address));
        }

        step = QStringLiteral("Before Refresh");
        // A burst of received units leaves the table, the caches and the lists to the delayed
        // refresh; the pair of this unit is already right for the next look-up.
        if (DBUpdateAction != uaGUIDelayed) {
            fCostTable.Refresh();
            SetCostOrder();
            step = QStringLiteral("After Refresh-1");
            if (RefreshCostPos)
                RefreshCostPos();
            RefreshJournal();
            RerunSpesenQuery();
            step = QStringLiteral("After Refresh-2");
            if (fMainForm)
                fMainForm->ActualiseCostPos();
        }
        // The tree gets a chance to take over the single change; ReloadTreeView's result decides
        // whether the whole cost tree is loaded again. The delayed case only registers the cost
        // units for the later refresh.
        if (DBUpdateAction == uaGUI) {
            if (fMainForm && fMainForm->ReloadTreeView(CostId, CostGroupId, Attribut, CostName))
                fMainForm->ReloadCostTree();
        } else if (DBUpdateAction == uaGUIDelayed) {
            ScheduleDelayedGUIUpdate(duCost);
        }
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostWriteFailed, {errorText(e) + CoreText::CostDbgInfo + step});
        return false;
    }
}

// Entry for a received unit. It turns the group's sync id into the local group id, decides from
// the id and the sync id which local row the data belongs to, and leaves the writing to the other
// overload.
bool TDataMain::InsertOrUpdateCost(const QString &CostSID, const QString &CGroupSID, const QString &CostName,
                                   int Color, int Attribut, qint64 CostId, const QString &GroupPath,
                                   const QString &Address, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    // The group is found by its sync id alone. The path that comes with the command plays no part,
    // so a folder renamed here does not disturb the match.
    Q_UNUSED(GroupPath)
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    try {
        if (CostName.trimmed().isEmpty()) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::CostNameEmpty, {CostId, Origin});
            return false;
        }
        // A unit at the top level has no group and travels with an empty group sync id.
        qint64 groupId = 0;
        // An unknown group refuses the unit, so no row is written and the existing one stays as it
        // was. This differs from InsertOrUpdateCostGroup, which files a group with an unknown
        // parent at the top level.
        if (!CGroupSID.isEmpty() && !TryGetCostGroupIDBySID(CGroupSID, groupId)) {
            AuditTrail(taCloud, iError, CoreText::CostMissingGroup, {CGroupSID, CostSID, Origin});
            return false;
        }
        QString localSID;
        qint64 localId = -1;
        // The two look-ups are independent: one asks which sync id the received id has here, the
        // other which id the received sync id has here. Their four combinations decide what
        // follows.
        const bool idKnown = TryGetCostSIDbyID(CostId, localSID);
        const bool sidKnown = TryGetCostIDbySID(CostSID, localId);
        auto write = [&](qint64 id, bool isNew) {
            return InsertOrUpdateCost(CostSID, CostName, Color, Attribut, id, groupId, Address, Origin, isNew, !isNew,
                                      DBUpdateAction);
        };
        // Both are known. If they name the same unit, it is an ordinary change. Otherwise two
        // local units are involved: say id 12 belongs to sync id X while the received sync id Y
        // belongs to id 15. Writing would damage one of them, so the data is refused.
        if (idKnown && sidKnown) {
            if (localId == CostId && localSID == CostSID)
                return write(CostId, false);
            AuditTrail(taCloud, iFatal, CoreText::CostInconsistent, {localSID, QString::number(CostId), 3, Origin});
            return false;
        }
        // Neither is known, so the unit is new here and keeps the sender's id.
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

// Deletes one unit, tells the other installations and updates the views as far as the action asks
// for it. An unknown id gives a warning and false, with nothing sent.
bool TDataMain::DeleteCost(qint64 Id, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    try {
        // Both values are read before the row is gone, because the cache, the audit entry and the
        // command still need them afterwards.
        QString sid, name;
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("SELECT SyncID, CostName FROM Cost WHERE CostId = :id"), {{":id", Id}});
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
            RunSql(q, QStringLiteral("DELETE FROM Cost WHERE CostId = :id"), {{":id", Id}});
        }
        AuditTrail(trigger, iInfo, CoreText::CostDeleted, {name, Id, sid, Origin});

        TSyncCommandData c;
        c.SyncOp = soDeleteCost;
        c.AccountID = AccountID;
        c.CostSID = sid;
        c.PI[0] = static_cast<qint32>(Id);
        c.PS[0] = name;
        SendSyncCommand(DBUpdateAction, c);

        // All actions but the delayed one refresh the tables here, uaNone included. The switch
        // below then adds only what each action needs in the main window.
        if (DBUpdateAction != uaGUIDelayed) {
            fCostTable.Refresh();
            SetCostOrder();
            if (RefreshCostPos)
                RefreshCostPos();
            RefreshJournal();
        }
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

// Received deletes name the unit by sync id, as its id may differ here. The id found is passed to
// the other overload, which does the work and the auditing of the delete itself.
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

// Creates a unit from a full path, together with the folders missing on the way, and returns its
// id, or -1 for an empty name or a folder that could not be created. It neither refreshes a table
// nor sends the unit; the folders made by CreateNewGroup are audited and sent. It has no catch, so
// exceptions reach the caller.
qint64 TDataMain::InsertNewCost(const QString &CostName, bool EmptySID)
{
    const TWriteScope scope = BeginWrite(uaNone);
    QString path, name;
    splitFullPath(CostName, path, name);
    if (name.trimmed().isEmpty()) {
        AuditTrail(taUser, iWarning, CoreText::CostNameEmpty, {-1, CurrentUserName});
        return -1;
    }
    // Walk the path from the top; from the first folder that does not exist on, create the
    // rest. Empty elements ("A//B") name no folder.
    qint64 group = 0;
    bool creating = false;
    for (const QString &element : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // For the path "A/B" where only A exists, say as group 3, the first round finds 3 and the
        // second finds no B and creates it below 3. After that no look-up is made, since a folder
        // just created cannot hold the next one yet.
        if (!creating) {
            QSqlQuery q(Database());
            // Top-level folders received from other installations carry -1 as parent.
            if (group == 0)
                RunSql(q, QStringLiteral("SELECT GroupID FROM CostGrp WHERE ((Parent <= 0) OR (Parent IS NULL)) AND "
                                      "(GroupName = :name) ORDER BY GroupID"),
                    {{":name", element}});
            else
                RunSql(q, QStringLiteral("SELECT GroupID FROM CostGrp WHERE (Parent = :parent) AND (GroupName = :name) "
                                      "ORDER BY GroupID"),
                    {{":parent", group}, {":name", element}});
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
    // The highest id plus one, read only after the folders are in place and right before the
    // INSERT that uses it.
    const qint64 id = GetFreeCostId();
    const QString sid = EmptySID ? QString() : GenerateSID();
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("INSERT INTO Cost (CostId, GroupID, CostName, Color, SyncID) "
                          "VALUES (:id, :grp, :name, 0, :sid)"),
        {{":id", id}, {":grp", group}, {":name", name}, {":sid", sid}});
    // A unit without sync id is not cached, because an empty text would stand for several units at
    // once.
    if (!sid.isEmpty())
        CacheCostPair(id, sid);
    return id;
}

// Moves a unit to another group, 0 being the top level. Only GroupID is updated; the other columns
// are read because the command carries the unit's whole state.
bool TDataMain::ChangeCostGroup(qint64 Id, qint64 Parent)
{
    const TWriteScope scope = BeginWrite(uaCloudSynch);
    const QString user = CurrentUserName;
    try {
        QString name, sid, address;
        int color = 0, attrib = 0;
        {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("SELECT CostName, SyncID, Color, Attrib, Address FROM Cost WHERE CostId = :id"),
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
            RunSql(q, QStringLiteral("UPDATE Cost SET GroupID = :grp WHERE CostId = :id"), {{":grp", Parent}, {":id", Id}});
        }
        AuditTrail(taUser, iInfo, CoreText::CostRegrouped, {name, Id, sid, user});
        // The path is built from the new parent, not from the old group, so it agrees with the
        // group sync id sent beside it.
        if (IsCloudSynchActive()) {
            SendSyncCommand(uaCloudSynch, costCommand(AccountID, sid, Id, attrib, color, name, GetCostGroupSID(Parent),
                                                      GetGroupPath(Parent), address));
        }
        fCostTable.Refresh();
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CostWriteFailed, {errorText(e)});
        return false;
    }
}

// Loads units and groups once each and joins them in memory. Calling GetCostPosFullPath for each
// unit would give the same kind of text but cost one query per unit and one more per folder level.
QHash<qint64, QString> TDataMain::GetCostFullPaths(bool Space)
{
    QHash<qint64, QString> paths;
    const std::vector<CostRow> costs = loadCosts(Database());
    const GroupMap groups = loadGroups(Database());
    paths.reserve(static_cast<int>(costs.size()));
    for (const CostRow &c : costs) {
        const QString path = groups.path(c.group, Space);
        paths.insert(c.id, path.isEmpty() ? c.name : path + separator(Space) + c.name);
    }
    return paths;
}

// Builds the list of full paths for a dialog and three arrays that go with it. CostIndexes leads
// from a unit id to its position, Ids from a position to the unit id, and CostNames holds the
// upper-case name at each position. Positions start at Offset, which leaves room for entries the
// dialog puts in front.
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
        // The array indexed by id must reach the highest id. With Offset 1 and units 2 and 5 it
        // gets 5 + 1 + 1 = 7 entries. Without units only the Offset entries remain.
        const int n = costs.empty() ? Offset : static_cast<int>(highest) + Offset + 1;
        CostIndexes = QVector<int>(n, 0);
        CostNames = QStringList();
        CostNames.reserve(n);
        for (int i = 0; i < n; ++i)
            CostNames << QStringLiteral("a");
        // Sized for all units, even when only active ones are offered. The places of skipped units
        // stay 0 at the end.
        Ids = QVector<int>(Offset + static_cast<int>(costs.size()), 0);
        int j = Offset;
        for (const CostRow &c : costs) {
            if (ActiveOnly && !isActive(c.attrib))
                continue;
            const QString path = groups.path(c.group, false);
            list << (path.isEmpty() ? c.name : path + separator(false) + c.name);
            Ids[j] = static_cast<int>(c.id);
            // With Offset 1 and units 2 and 5 listed in that order, CostIndexes[2] becomes 1 and
            // CostIndexes[5] becomes 2, while Ids[1] is 2 and Ids[2] is 5. Units that are not
            // offered keep 0.
            if (c.id >= 0 && c.id < n)
                CostIndexes[static_cast<int>(c.id)] = Offset + list.size() - 1;
            if (j < CostNames.size())
                CostNames[j] = c.name.toUpper();
            // Advances only for units that were listed, so j stays equal to Offset plus the number
            // of entries before the next one.
            ++j;
        }
    } catch (const std::exception &e) {
        // After a failure the caller gets what was listed up to then, possibly nothing, and the
        // audit entry names the operation.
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
