// Sync-identifier maps: the caches between the local ids of persons, cost units and categories
// and their sync ids, the look-ups in both directions, and the group look-ups (not cached).
#include "data/MainData.h"

#include "data/CoreStrings.h"
#include "cloud/client/FirebaseHelpers.h"
#include "base/SqlUtil.h"


namespace {

// Ids from here on exist only for the moment of an id exchange.
constexpr qint64 ExchangeIdOffset = 10000;

// The sync id of the row with that key; false when there is none. NULL reads as empty.
bool readSidById(const QSqlDatabase &db, const QString &sql, qint64 id, QString &sid)
{
    QSqlQuery q(db);
    RunSql(q, sql, {{":id", id}});
    if (!q.next())
        return false;
    // The output is assigned only when a row was found; on false the caller's variable keeps what
    // it held.
    sid = q.value(0).toString();
    return true;
}

// The same look-up in the other direction. Only the first row is read, so when several rows carry
// one sync id, the database decides which of them answers.
bool readIdBySid(const QSqlDatabase &db, const QString &sql, const QString &sid, qint64 &id)
{
    QSqlQuery q(db);
    RunSql(q, sql, {{":sid", sid}});
    if (!q.next())
        return false;
    id = q.value(0).toLongLong();
    return true;
}

// Each statement selects a single column, because the two readers take value 0, and its
// placeholder must be :id or :sid, the names they bind.
const QString PersSidSql = QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = :id");
const QString PersIdSql = QStringLiteral("SELECT PersID FROM Pers WHERE SyncID = :sid");
const QString CostSidSql = QStringLiteral("SELECT SyncID FROM Cost WHERE CostId = :id");
const QString CostIdSql = QStringLiteral("SELECT CostId FROM Cost WHERE SyncID = :sid");
const QString CatSidSql = QStringLiteral("SELECT SyncID FROM Cat WHERE CatId = :id");
const QString CatIdSql = QStringLiteral("SELECT CatId FROM Cat WHERE SyncID = :sid");
const QString GroupSidSql = QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = :id");
const QString GroupIdSql = QStringLiteral("SELECT GroupID FROM CostGrp WHERE SyncID = :sid");

} // namespace

QString TDataMain::GenerateSID() { return TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID); }

// ---- Rebuilds

void TDataMain::SetCostOrder()
{
    try {
        // Both maps are emptied before the query. Should it fail, they stay empty or partly
        // filled, and the look-ups fetch the missing pairs from the database one by one.
        CostSID.clear();
        CostSIDRe.clear();
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT * FROM Cost ORDER BY CostId"), {});
        // SELECT * fixes no column order, so the positions are taken by name, once before the
        // loop.
        const int id = q.record().indexOf(QStringLiteral("CostId"));
        const int sid = q.record().indexOf(QStringLiteral("SyncID"));
        while (q.next()) {
            CostSID.insert(q.value(id).toLongLong(), q.value(sid).toString());
            // A later insert replaces an earlier one with the same key. With the rows in ascending
            // CostId, a sync id shared by the ids 3 and 7 ends up leading to 7.
            CostSIDRe.insert(q.value(sid).toString(), q.value(id).toLongLong());
        }
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::ExceptionDuring, {QStringLiteral("SetCostOrder"), QString::fromUtf8(e.what())});
    }
}

void TDataMain::SetCatOrder()
{
    try {
        CatSID.clear();
        CatSIDRe.clear();
        CatShortText.clear();
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT * FROM Cat ORDER BY CatId"), {});
        const int id = q.record().indexOf(QStringLiteral("CatId"));
        const int sid = q.record().indexOf(QStringLiteral("SyncID"));
        const int shortText = q.record().indexOf(QStringLiteral("ShortText"));
        while (q.next()) {
            const qint64 catId = q.value(id).toLongLong();
            CatSID.insert(catId, q.value(sid).toString());
            CatSIDRe.insert(q.value(sid).toString(), catId);
            // Also ordered by CatId: of two categories with the same short text, the one with the
            // higher id stays in the map.
            CatShortText.insert(q.value(shortText).toString(), catId);
        }
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::ExceptionDuring, {QStringLiteral("SetCatOrder"), QString::fromUtf8(e.what())});
    }
}

// ---- Keeping pairs right after single writes

void TDataMain::CachePersPair(qint64 Id, const QString &SID)
{
    // Id 9999 is cached, 10000 is not: a pair kept under an exchange id would outlive the
    // exchange.
    if (Id >= ExchangeIdOffset)
        return;
    // The sync id this id had before no longer leads here. Should another row still carry it,
    // the next look-up finds that row in the database.
    const auto old = PersSID.constFind(Id);
    // The reverse entry goes only if it still leads to this id. When id 5 changes from "A" to "B"
    // but "A" already belongs to id 8, the entry from "A" to 8 must stay. The -1 stands for no
    // entry.
    if (old != PersSID.constEnd() && old.value() != SID && PersSIDRe.value(old.value(), -1) == Id)
        PersSIDRe.remove(old.value());
    // The old sync id must be dealt with before this insert, which overwrites the value that the
    // iterator refers to.
    PersSID.insert(Id, SID);
    PersSIDRe.insert(SID, Id);
}

void TDataMain::CacheCatPair(qint64 Id, const QString &SID)
{
    if (Id >= ExchangeIdOffset)
        return;
    const auto old = CatSID.constFind(Id);
    // As for persons, a sync id that another category has taken over meanwhile keeps its entry.
    if (old != CatSID.constEnd() && old.value() != SID && CatSIDRe.value(old.value(), -1) == Id)
        CatSIDRe.remove(old.value());
    CatSID.insert(Id, SID);
    CatSIDRe.insert(SID, Id);
}

void TDataMain::CacheCostPair(qint64 Id, const QString &SID)
{
    // Cost units have no exchange limit here; ids from 10000 on are cached like the others.
    const auto old = CostSID.constFind(Id);
    if (old != CostSID.constEnd() && old.value() != SID && CostSIDRe.value(old.value(), -1) == Id)
        CostSIDRe.remove(old.value());
    CostSID.insert(Id, SID);
    CostSIDRe.insert(SID, Id);
}

void TDataMain::UncachePers(qint64 Id, const QString &SID)
{
    PersSID.remove(Id);
    // The sync id may have moved to another row already; its entry is then left alone, and only
    // the forward pair disappears.
    if (PersSIDRe.value(SID, -1) == Id)
        PersSIDRe.remove(SID);
}

void TDataMain::UncacheCat(qint64 Id, const QString &SID)
{
    CatSID.remove(Id);
    if (CatSIDRe.value(SID, -1) == Id)
        CatSIDRe.remove(SID);
}

void TDataMain::UncacheCost(qint64 Id, const QString &SID)
{
    CostSID.remove(Id);
    // The same guard as for persons: the reverse entry is removed only while it names the cost
    // unit being dropped.
    if (CostSIDRe.value(SID, -1) == Id)
        CostSIDRe.remove(SID);
}

// ---- Persons

bool TDataMain::TryGetPersonSIDbyID(qint64 PersonId, QString &PersonSID)
{
    // A hit is answered without asking the database, so a write that changes a sync id has to
    // correct the pair through CachePersPair or UncachePers.
    const auto it = PersSID.constFind(PersonId);
    if (it != PersSID.constEnd()) {
        PersonSID = it.value();
        return true;
    }
    PersonSID.clear();
    // A row whose SyncID is NULL counts as found: the result is true with an empty sync id. False
    // means that there is no such person.
    if (!readSidById(Database(), PersSidSql, PersonId, PersonSID))
        return false;
    // Only the forward map is filled; the reverse map gets its entry when a look-up by sync id
    // asks for it.
    if (PersonId < ExchangeIdOffset)
        PersSID.insert(PersonId, PersonSID);
    return true;
}

// For callers that need the person to exist: an unknown id becomes an ELookupError instead of an
// empty text.
QString TDataMain::GetPersonSIDbyID(qint64 PersonId)
{
    QString sid;
    if (!TryGetPersonSIDbyID(PersonId, sid))
        throw ELookupError(CoreText::UnknownPersonId + QString::number(PersonId));
    return sid;
}

bool TDataMain::TryGetPersonIDbySID(const QString &PersonSID, qint64 &PersonId)
{
    const auto it = PersSIDRe.constFind(PersonSID);
    if (it != PersSIDRe.constEnd()) {
        PersonId = it.value();
        return true;
    }
    PersonId = -1;
    // The failed look-up leaves -1 in the output, never an id from an earlier call.
    if (!readIdBySid(Database(), PersIdSql, PersonSID, PersonId)) {
        PersonId = -1;
        return false;
    }
    if (PersonId < ExchangeIdOffset)
        PersSIDRe.insert(PersonSID, PersonId);
    return true;
}

qint64 TDataMain::GetPersonIDbySID(const QString &PersonSID)
{
    // An empty sync id names no row of another installation: answering with whichever local
    // row happens to have none would put a received change on the wrong person.
    qint64 id = -1;
    if (PersonSID.isEmpty() || !TryGetPersonIDbySID(PersonSID, id))
        throw ELookupError(CoreText::UnknownPersonSID + PersonSID);
    return id;
}

// ---- Cost units

bool TDataMain::TryGetCostSIDbyID(qint64 CostId, QString &CSID)
{
    const auto it = CostSID.constFind(CostId);
    if (it != CostSID.constEnd()) {
        CSID = it.value();
        return true;
    }
    CSID.clear();
    if (!readSidById(Database(), CostSidSql, CostId, CSID))
        return false;
    CostSID.insert(CostId, CSID);
    return true;
}

QString TDataMain::GetCostSIDbyID(qint64 CostId)
{
    QString sid;
    if (!TryGetCostSIDbyID(CostId, sid))
        throw ELookupError(CoreText::UnknownCostId + QString::number(CostId));
    return sid;
}

bool TDataMain::TryGetCostIDbySID(const QString &CSID, qint64 &CostId)
{
    // Set before the first exit, so that every return of false leaves -1.
    CostId = -1;
    // SetCostOrder also enters rows without a sync id, under the empty key. Without this check an
    // empty sync id would find one of them.
    if (CSID.isEmpty())
        return false;
    const auto it = CostSIDRe.constFind(CSID);
    if (it != CostSIDRe.constEnd()) {
        CostId = it.value();
        return true;
    }
    if (!readIdBySid(Database(), CostIdSql, CSID, CostId)) {
        CostId = -1;
        return false;
    }
    CostSIDRe.insert(CSID, CostId);
    return true;
}

qint64 TDataMain::GetCostIDbySID(const QString &CSID)
{
    qint64 id = -1;
    // An empty sync id throws here as well, unlike GetCatIDbySID, where it means no category.
    if (!TryGetCostIDbySID(CSID, id))
        throw ELookupError(CoreText::UnknownCostSID + CSID);
    return id;
}

// ---- Categories

bool TDataMain::TryGetCatSIDbyID(qint64 CatId, QString &CategorySID)
{
    const auto it = CatSID.constFind(CatId);
    if (it != CatSID.constEnd()) {
        CategorySID = it.value();
        return true;
    }
    CategorySID.clear();
    if (!readSidById(Database(), CatSidSql, CatId, CategorySID))
        return false;
    if (CatId < ExchangeIdOffset)
        CatSID.insert(CatId, CategorySID);
    return true;
}

QString TDataMain::GetCatSIDbyID(qint64 CatId)
{
    // Journal entries without a category carry -1.
    if (CatId < 0)
        return QString();
    QString sid;
    if (!TryGetCatSIDbyID(CatId, sid))
        throw ELookupError(CoreText::UnknownCatId + QString::number(CatId));
    return sid;
}

// The parameter CatSID hides the member map of the same name; inside this method only CatSIDRe is
// the cache.
bool TDataMain::TryGetCatIDbySID(const QString &CatSID, qint64 &CatId)
{
    CatId = -1;
    if (CatSID.isEmpty())
        return false;
    const auto it = CatSIDRe.constFind(CatSID);
    if (it != CatSIDRe.constEnd()) {
        CatId = it.value();
        return true;
    }
    if (!readIdBySid(Database(), CatIdSql, CatSID, CatId)) {
        CatId = -1;
        return false;
    }
    if (CatId < ExchangeIdOffset)
        CatSIDRe.insert(CatSID, CatId);
    return true;
}

qint64 TDataMain::GetCatIDbySID(const QString &CatSID)
{
    // The counterpart of GetCatSIDbyID: no category travels as -1, then as an empty sync id, and
    // comes back as -1.
    if (CatSID.isEmpty())
        return -1;
    qint64 id = -1;
    if (!TryGetCatIDbySID(CatSID, id))
        throw ELookupError(CoreText::UnknownCatSID + CatSID);
    return id;
}

// ---- Cost groups

QString TDataMain::GetCostGroupSID(qint64 Id)
{
    QString sid;
    // Negative ids and unknown groups both give an empty text. Callers that must tell an unknown
    // group from one without a sync id use TryGetCostGroupSIDByID.
    if (Id < 0 || !readSidById(Database(), GroupSidSql, Id, sid))
        return QString();
    return sid;
}

qint64 TDataMain::GetCostGroupIDBySID(const QString &SID)
{
    if (SID.isEmpty())
        return -1;
    qint64 id = -1;
    // An empty sync id means no group and gives -1, but one that is set and matches no row is an
    // error.
    if (!readIdBySid(Database(), GroupIdSql, SID, id))
        throw ELookupError(CoreText::UnknownGroupSID + SID);
    return id;
}

bool TDataMain::TryGetCostGroupIDBySID(const QString &SID, qint64 &Id)
{
    Id = -1;
    if (SID.isEmpty())
        return false;
    if (!readIdBySid(Database(), GroupIdSql, SID, Id)) {
        Id = -1;
        return false;
    }
    return true;
}

bool TDataMain::TryGetCostGroupSIDByID(qint64 Id, QString &SID)
{
    SID.clear();
    // Id 0 is refused here without a query, whereas GetCostGroupSID still looks it up.
    if (Id <= 0)
        return false;
    if (!readSidById(Database(), GroupSidSql, Id, SID)) {
        SID.clear();
        return false;
    }
    return true;
}
