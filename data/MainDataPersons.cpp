// Persons (table Pers) and work categories (table Cat): local edits and received changes with
// the rules between local ids and sync ids, deletes, the exchange of two ids (the display order
// of persons and categories is their id order), and the person tables the views read.
#include "data/MainData.h"

#include "base/CommaText.h"
#include "data/CoreStrings.h"
#include "data/DbTransaction.h"
#include "base/SqlUtil.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <stdexcept>


namespace {

// A row is moved here for the moment of an exchange; real ids stay below.
constexpr qint64 ExchangeIdOffset = 10000;

// The blank goes in even when one part is empty: with no first name the result is " Berg".
// SetPersOrder trims it for the name tables, while SearchPers and GetPersAddr use it as it is.
QString fullName(const QString &FirstName, const QString &LastName) { return FirstName + QLatin1Char(' ') + LastName; }

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// ---- Person tables

void TDataMain::SetPersOrder()
{
    PersName.clear();
    fPersNameOf.clear();
    try {
        struct Row {
            qint64 id;
            int style;
            QString name;
            QString sid;
        };
        // The rows are collected first because the table sizes depend on the highest id and the
        // row count, both known only after the last row. The inner block also ends the query
        // before the tables are built.
        QVector<Row> rows;
        qint64 highest = 0;
        {
            QSqlQuery q(Database());
            q.setForwardOnly(true);
            RunSql(q, QStringLiteral("SELECT * FROM Pers ORDER BY PersID"), {});
            const QSqlRecord r = q.record();
            // Columns are found by name, so the order in which SELECT * delivers them does not
            // matter.
            const int id = r.indexOf(QStringLiteral("PersID"));
            const int style = r.indexOf(QStringLiteral("Style"));
            const int first = r.indexOf(QStringLiteral("FirstName"));
            const int last = r.indexOf(QStringLiteral("LastName"));
            const int sid = r.indexOf(QStringLiteral("SyncID"));
            while (q.next()) {
                rows.push_back({q.value(id).toLongLong(), q.value(style).toInt(),
                                fullName(q.value(first).toString(), q.value(last).toString()).trimmed(),
                                q.value(sid).toString()});
                highest = std::max(highest, rows.back().id);
            }
        }
        // Indexed by id, hence one entry more than the highest id. With an empty table highest
        // stays 0 and a single -1 entry remains.
        PersOrder = QVector<int>(static_cast<int>(highest) + 1, -1);
        PersBSTab = QVector<int>(static_cast<int>(highest) + 1, 0);
        // Indexed by position from 1. Entry 0 and the one after the last person stay 0, so a
        // neighbour of a valid position can be read without leaving the table.
        PersIdTab = QVector<int>(rows.size() + 2, 0);
        NoPersonal = rows.size();
        for (int k = 1; k <= rows.size(); ++k) {
            const Row &row = rows[k - 1];
            // A negative id cannot be an index. Such a row still gets its position, its name and
            // its cached pair below.
            if (row.id >= 0) {
                PersOrder[row.id] = k;
                PersBSTab[row.id] = row.style;
            }
            PersIdTab[k] = static_cast<int>(row.id);
            PersName << QString::number(row.id) + QLatin1Char('=') + row.name;
            fPersNameOf.insert(row.id, row.name);
            // This also brings the cached pairs up to date after ExchangeIds, which changes the
            // ids in the database but leaves the cache alone.
            CachePersPair(row.id, row.sid);
        }
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::ExceptionDuring, {QStringLiteral("SetPersOrder"), errorText(e)});
    }
}

// Answers from the table SetPersOrder filled, without a query. A person written since the last
// rebuild, for example while a delayed refresh is pending, still shows the former name, or "-" if
// new.
QString TDataMain::GetPersName(qint64 Id) const { return fPersNameOf.value(Id, QStringLiteral("-")); }

// Builds the address block with CR LF between the lines: the name, then each element of the comma
// text in Address1, then the first part of Address2. An unknown id gives an empty text.
QString TDataMain::GetPersAddr(qint64 Id)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT FirstName, LastName, Address1, Address2 FROM Pers WHERE PersID = :id"), {{":id", Id}});
    if (!q.next())
        return QString();
    const QString lineBreak = QStringLiteral("\r\n");
    QString text = fullName(q.value(0).toString(), q.value(1).toString()) + lineBreak;
    for (const QString &line : CommaTextToList(q.value(2).toString()))
        text += line + lineBreak;
    const QString cityAndPhone = q.value(3).toString();
    // Address2 holds more than the city line: only what stands before the first semicolon is
    // shown. Without a semicolon the whole field is used.
    const int semicolon = cityAndPhone.indexOf(QLatin1Char(';'));
    text += semicolon >= 0 ? cityAndPhone.left(semicolon) : cityAndPhone;
    return text;
}

// Compares the joined name in code, ignoring case. If several persons share a name the lowest id
// wins; -1 means no match.
qint64 TDataMain::SearchPers(const QString &PersName)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers ORDER BY PersID"), {});
    while (q.next()) {
        if (fullName(q.value(1).toString(), q.value(2).toString()).compare(PersName, Qt::CaseInsensitive) == 0)
            return q.value(0).toLongLong();
    }
    return -1;
}

bool TDataMain::GotoPersonal(qint64 PersId)
{
    // The key must be read before Locate, which moves the table; afterwards the two ids could no
    // longer be told apart.
    const qint64 before = fPersTable.CurrentKey();
    if (!fPersTable.Locate(PersId))
        return false;
    // The person page shows the figures of the person the table stands on.
    if (PersId != before && !InStartup && fMainForm)
        fMainForm->ActualisePersPos();
    return true;
}

// One above the highest stored id, so gaps are not filled: ids 1, 2 and 5 give 6. The id is not
// reserved, so callers ask for it inside the write scope in which they insert the row.
qint64 TDataMain::GetFreePersId() { return ScalarInt(Database(), QStringLiteral("SELECT MAX(PersID) FROM Pers"), 0) + 1; }

qint64 TDataMain::CountPers() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Pers"), 0); }

// Adds a person from a single name text and returns the new id. It writes only the row and the
// cached pair: no log entry, no sync command and no refresh of tables or views, which are left to
// the caller.
qint64 TDataMain::InsertNewPers(const QString &PersName, bool EmptySID)
{
    const TWriteScope scope = BeginWrite(uaNone);
    const qint64 id = GetFreePersId();
    // The first blank separates the names: "Anna Maria Berg" becomes "Anna" and "Maria Berg". A
    // text without a blank is taken as the last name.
    const int blank = PersName.indexOf(QLatin1Char(' '));
    const QString firstName = blank < 0 ? QString() : PersName.left(blank);
    const QString lastName = blank < 0 ? PersName : PersName.mid(blank + 1);
    const QString sid = EmptySID ? QString() : GenerateSID();
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) "
                          "VALUES (:id, :first, :last, :nr, 0, :sid)"),
        {{":id", id}, {":first", firstName}, {":last", lastName}, {":nr", QString()}, {":sid", sid}});
    // Persons without a sync id are not cached here; several of them would share the same empty
    // key.
    if (!sid.isEmpty())
        CachePersPair(id, sid);
    return id;
}

// ---- Person writes

void TDataMain::AfterPersChange(TDBUpdateAction DBUpdateAction)
{
    // While received changes pile up, the delayed refresh reloads the table once.
    if (DBUpdateAction != uaGUIDelayed)
        fPersTable.Refresh();
    switch (DBUpdateAction) {
    case uaCloudSynch:
    case uaGUI:
        // The lookup tables come first, since the views updated next read them.
        SetPersOrder();
        if (ActualisePers)
            ActualisePers();
        if (fMainForm)
            fMainForm->ActualiseDate();
        break;
    case uaGUIDelayed:
        ScheduleDelayedGUIUpdate(duDate | duPersonal);
        break;
    case uaNone:
        break;
    }
}

// Stores the row and then, in this order, logs it, caches the pair, passes on the command and
// updates the views. It checks nothing itself: InsertOrUpdatePersonel has already settled which id
// may be written. Errors pass through to the caller's catch block.
bool TDataMain::WritePersonRow(qint64 PersonId, const QString &PersonSID, const QString &FirstName,
                               const QString &LastName, const QString &Id, const QString &Address1,
                               const QString &Address2, TDateTime SaldoDate, double SaldoTime, int Style,
                               TDBUpdateAction DBUpdateAction, const QString &AuditFormat,
                               std::initializer_list<TFormatArg> AuditArgs)
{
    // Only the whole day is kept: 45000.75 is stored as 45000.
    const qint64 saldoDay = static_cast<qint64>(std::trunc(SaldoDate));
    // The whole balance with its days and sign, halves to even as every stored rounding.
    const qint64 saldoTicks = static_cast<qint64>(std::nearbyint(SaldoTime * 240000.0));
    {
        QSqlQuery q(Database());
        // REPLACE removes a conflicting row and inserts a new one rather than updating it. A
        // column missing from this list would therefore fall back to its default on each change,
        // so a new column of Pers has to be added here too.
        RunSql(q, QStringLiteral("INSERT OR REPLACE INTO Pers (PersID, SyncID, FirstName, LastName, ID, Style, Address1, "
                              "Address2, SaldoDate, SaldoTime) VALUES (:id, :sid, :first, :last, :nr, :style, :a1, "
                              ":a2, :sdate, :stime)"),
            {{":id", PersonId}, {":sid", PersonSID}, {":first", FirstName}, {":last", LastName}, {":nr", Id},
             {":style", Style}, {":a1", Address1}, {":a2", Address2}, {":sdate", saldoDay}, {":stime", saldoTicks}});
    }
    AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, AuditFormat, AuditArgs);
    CachePersPair(PersonId, PersonSID);

    TSyncCommandData c;
    c.SyncOp = soInsertOrUpdatePersonel;
    c.AccountID = AccountID;
    c.PersSID = PersonSID;
    // The command carries the rounded values, the same ones as the row, so both sides hold equal
    // figures.
    c.PI[0] = static_cast<qint32>(saldoDay);
    c.PI[1] = static_cast<qint32>(saldoTicks);
    c.PI[2] = Style;
    // The id actually written, which can differ from the one received when InsertOrUpdatePersonel
    // had to choose a free one.
    c.PI[3] = static_cast<qint32>(PersonId);
    c.PS = {FirstName, LastName, Id, Address1, Address2};
    SendSyncCommand(DBUpdateAction, c);

    AfterPersChange(DBUpdateAction);
    return true;
}

// Decides by two lookups, id to sync id and sync id to id, whether the person is new, changed,
// renumbered or in conflict. Both known and matching: change. Neither known: create. Only the sync
// id known: write under the given id. Only the id known: the person gets a new id. Contradictory
// pairs are logged and refused with false.
bool TDataMain::InsertOrUpdatePersonel(const QString &PersonSID, const QString &FirstName, const QString &LastName,
                                       const QString &Id, const QString &Address1, const QString &Address2,
                                       TDateTime SaldoDate, double SaldoTime, int Style, qint64 PersonId,
                                       const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    // One of the two names is enough; names made of blanks count as empty. The check comes before
    // the lookups, so a refused person leaves no trace but the log entry.
    if (FirstName.trimmed().isEmpty() && LastName.trimmed().isEmpty()) {
        AuditTrail(trigger, iWarning, CoreText::PersNameEmpty, {PersonId, Origin});
        return false;
    }
    const QString name = fullName(FirstName, LastName);
    // The id is a parameter because one branch stores the person under another id than PersonId.
    // The argument list lives only for the duration of the call, so it must not be kept.
    auto write = [&](qint64 id, const QString &format, std::initializer_list<TFormatArg> args) {
        return WritePersonRow(id, PersonSID, FirstName, LastName, Id, Address1, Address2, SaldoDate, SaldoTime, Style,
                              DBUpdateAction, format, args);
    };
    try {
        QString localSID;
        qint64 localId = -1;
        const bool idKnown = TryGetPersonSIDbyID(PersonId, localSID);
        const bool sidKnown = TryGetPersonIDbySID(PersonSID, localId);
        if (idKnown && sidKnown) {
            // Both directions have to agree. If id 4 belongs to A and the sync id B belongs to id
            // 6, a person B with id 4 would overwrite A, so it is refused.
            if (localId == PersonId && localSID == PersonSID)
                return write(PersonId, CoreText::PersChanged, {name, PersonId, Origin});
            // The number in this log entry tells the branches apart: 3 here, 2 for an id taken by
            // another person, 1 for lookups that contradict each other.
            AuditTrail(taCloud, iFatal, CoreText::PersInconsistent, {PersonSID, QString::number(PersonId), 3, Origin});
            return false;
        }
        if (!idKnown && !sidKnown)
            return write(PersonId, CoreText::PersCreated, {name, PersonId, Origin});
        // The sync id is known under localId while the given id is unused. The log entry names
        // both ids.
        if (!idKnown)
            return write(PersonId, CoreText::PersChangedFrom, {name, PersonId, localId, Origin});
        if (localSID != PersonSID) {
            // The id is taken here by another person: the received one gets a free id.
            AuditTrail(taCloud, iError, CoreText::PersInconsistent, {PersonSID, QString::number(PersonId), 2, Origin});
            // Example: id 4 belongs to A here and B arrives with id 4. If the highest id is 9, B
            // is stored as 10 and A stays untouched.
            const qint64 newId = GetFreePersId();
            return write(newId, CoreText::PersCreated, {name, newId, Origin});
        }
        // Reached only when the id leads to this very sync id but the sync id does not lead back
        // to an id.
        AuditTrail(taCloud, iFatal, CoreText::PersInconsistent, {localSID, PersonSID, 1, Origin});
        return false;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::PersWriteFailed, {errorText(e)});
        return false;
    }
}

// Deletes by id when PersonId is 0 or more, otherwise by sync id. With an id, the stored sync id
// must match as well, so a person who has since taken over that id is not deleted. False means
// nothing was deleted or the database failed.
bool TDataMain::DeletePersonel(const QString &PersonSID, const QString &Origin, TDBUpdateAction DBUpdateAction,
                               qint64 PersonId)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    try {
        qint64 id = -1;
        bool found = false;
        bool byId = PersonId >= 0;
        if (byId) {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = :id"), {{":id", PersonId}});
            found = q.next() && q.value(0).toString() == PersonSID;
            id = PersonId;
        } else if (!PersonSID.isEmpty()) {
            found = TryGetPersonIDbySID(PersonSID, id);
        }
        // Stays 0 when no person was found, so a failed lookup and a DELETE without effect end in
        // the same warning.
        int deleted = 0;
        // The name has to be fetched now, because AfterPersChange can rebuild the name table
        // without this person.
        const QString name = found ? GetPersName(id) : QString();
        if (found) {
            QSqlQuery q(Database());
            if (byId)
                RunSql(q, QStringLiteral("DELETE FROM Pers WHERE PersID = :id"), {{":id", id}});
            else
                RunSql(q, QStringLiteral("DELETE FROM Pers WHERE SyncID = :sid"), {{":sid", PersonSID}});
            deleted = q.numRowsAffected();
        }
        if (deleted <= 0) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::PersDeleteNotFound, {PersonSID, Origin});
            return false;
        }
        AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::PersDeleted, {name, PersonSID, Origin});
        // A deleted person's pair must not make a later person of the same id look like an
        // inconsistency.
        UncachePers(id, PersonSID);

        // The command names the person by sync id alone; the local id is not sent.
        TSyncCommandData c;
        c.SyncOp = soDeletePersonel;
        c.AccountID = AccountID;
        c.PersSID = PersonSID;
        SendSyncCommand(DBUpdateAction, c);

        AfterPersChange(DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::PersDeleteFailed, {errorText(e)});
        return false;
    }
}

// ---- Order and exchange

namespace {

// Finds the nearest cached ids below and above id in one unsorted pass. The caller must set both
// results to -1 first, which also stands for "no neighbour". With ids 2, 5 and 9, id 5 gives 2 and
// 9, while id 2 gives -1 and 5.
bool evalSortInfo(const QHash<qint64, QString> &cache, qint64 id, qint64 &PrevID, qint64 &NextID)
{
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        const qint64 other = it.key();
        if (other < id && other > PrevID)
            PrevID = other;
        if (other > id && (NextID < 0 || other < NextID))
            NextID = other;
    }
    return true;
}

} // namespace

// Gives the neighbours in display order, the ids ExchangePersonIds needs to move a person up or
// down. False means that the person does not exist; an existing one at either end gives true with
// -1 on that side.
bool TDataMain::EvalSortInfoForPersId(qint64 PersId, qint64 &PrevID, qint64 &NextID)
{
    PrevID = -1;
    NextID = -1;
    // An id not yet cached is read from the table and added.
    if (!PersSID.contains(PersId)) {
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = :id"), {{":id", PersId}});
        if (!q.next())
            return false;
        CachePersPair(PersId, q.value(0).toString());
    }
    return evalSortInfo(PersSID, PersId, PrevID, NextID);
}

// The same for categories, on the cached category pairs.
bool TDataMain::EvalSortInfoForCatId(qint64 CatId, qint64 &PrevID, qint64 &NextID)
{
    PrevID = -1;
    NextID = -1;
    if (!CatSID.contains(CatId)) {
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("SELECT SyncID FROM Cat WHERE CatId = :id"), {{":id", CatId}});
        if (!q.next())
            return false;
        CacheCatPair(CatId, q.value(0).toString());
    }
    return evalSortInfo(CatSID, CatId, PrevID, NextID);
}

// Swaps two ids in each table that refers to them, in one transaction. The cached pairs, lookup
// tables and views are not touched; the two callers see to them afterwards.
bool TDataMain::ExchangeIds(bool Persons, const QString &SID, const QString &SwapSID, qint64 Id, qint64 SwapId,
                            const QString &Origin)
{
    // Equal ids are an error of the calling code. This is thrown outside the try block, so it
    // reaches the caller as an exception and not as false.
    if (Id == SwapId)
        throw std::logic_error(std::string("ExchangeIds: the two ids must differ (") + __FILE__ + ")");
    const TWriteScope scope = BeginWrite(uaNone);

    struct Column {
        const char *table;
        const char *column;
    };
    // Each table that stores a person id must be listed. In one left out, the rows would keep the
    // old number and so belong to the other person after the exchange.
    static const Column personColumns[] = {{"Pers", "PersID"},   {"Journal", "PersId"}, {"Expense", "PersId"},
                                           {"Users", "PersID"},  {"PTime", "PersID"},   {"STime", "PersID"}};
    static const Column categoryColumns[] = {{"Cat", "CatId"}, {"Journal", "CatId"}};
    const Column *columns = Persons ? personColumns : categoryColumns;
    // These counts must match the arrays above when a table is added.
    const int columnCount = Persons ? 6 : 2;
    const QString sidSql = Persons ? QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = :id")
                                   : QStringLiteral("SELECT SyncID FROM Cat WHERE CatId = :id");

    // Declared outside the try block so that the catch block can tell a refused move, which fills
    // it, from a database error, which leaves it empty.
    QString refusal;
    try {
        TDbTransaction transaction(Database());
        // One move: the row must carry the sync id the caller saw there, read from the table
        // itself, so neither a stale cache nor another installation's numbering can move the
        // wrong row.
        auto move = [&](qint64 from, qint64 to, const QString &expected) {
            QSqlQuery q(Database());
            RunSql(q, sidSql, {{":id", from}});
            const bool exists = q.next();
            const QString found = exists ? q.value(0).toString() : QString();
            // A missing row and a row with another sync id are both refused.
            if (!exists || found != expected) {
                refusal = FormatText(Persons ? CoreText::PersExchangeMismatch : CoreText::CatExchangeMismatch,
                                     {found, expected, Id, SwapId, Origin});
                return false;
            }
            // Table and column names cannot be bound as parameters, so they are put into the text
            // from the fixed lists above; the ids are bound.
            for (int i = 0; i < columnCount; ++i) {
                QSqlQuery u(Database());
                RunSql(u, QStringLiteral("UPDATE %1 SET %2 = :new WHERE %2 = :old")
                           .arg(QLatin1String(columns[i].table), QLatin1String(columns[i].column)),
                    {{":new", to}, {":old", from}});
            }
            return true;
        };
        // With ids 3 and 5: 3 goes to 10003, 5 goes to 3, 10003 goes to 5. Without the detour the
        // rows of both would share one id and could not be separated again. The first refused move
        // stops the chain.
        if (!move(Id, Id + ExchangeIdOffset, SID) || !move(SwapId, Id, SwapSID) ||
            !move(Id + ExchangeIdOffset, SwapId, SID))
            throw std::runtime_error("refused");
        transaction.commit();
    } catch (const std::exception &e) {
        // The transaction is rolled back here; the entry is written after it, so it stays.
        if (!refusal.isEmpty())
            AuditTrail(taCloud, iError, refusal);
        else
            AuditTrail(taDB, iFatal, Persons ? CoreText::PersExchangeFailed : CoreText::CatExchangeFailed,
                       {errorText(e)});
        return false;
    }
    AuditTrail(taCloud, iInfo, Persons ? CoreText::PersExchanged : CoreText::CatExchanged,
               {SID, SwapSID, Id, SwapId, Origin});
    return true;
}

// Swaps two persons and carries the new numbers to everything that remembers an id: the sync
// command, the main window, the journal filter and the lookup tables.
bool TDataMain::ExchangePersonIds(const QString &PersonSID, const QString &SwapSID, qint64 PersId, qint64 SwapId,
                                  const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    // The exchange and its command in table Sync are stored together.
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    if (!ExchangeIds(true, PersonSID, SwapSID, PersId, SwapId, Origin))
        return false;
    try {
        // First: a command that cannot be stored takes the exchange back before anything
        // shows it.
        if (DBUpdateAction == uaCloudSynch) {
            TSyncCommandData c;
            c.SyncOp = soExchangePersIds;
            c.AccountID = AccountID;
            c.PersSID = PersonSID;
            // CostSID carries the second person's sync id in this command.
            c.CostSID = SwapSID;
            c.PI[1] = static_cast<qint32>(SwapId);
            c.PI[3] = static_cast<qint32>(PersId);
            SendSyncCommand(DBUpdateAction, c);
        }
        if (fMainForm) {
            // The main window keeps showing the same person under its new id.
            if (fMainForm->PersonID() == PersId)
                fMainForm->SetPersonID(SwapId);
            else if (fMainForm->PersonID() == SwapId)
                fMainForm->SetPersonID(PersId);
        }
        // So does the journal restricted to one person: a user who may see only his own
        // entries must not be shown the other person's after the exchange.
        if (!fJournalQuery->AllPersons()) {
            // Read once before the filter changes, for the same reason. A closed journal only gets
            // the new filter; there is nothing to reload.
            const qint64 filtered = fJournalQuery->FilterPersonId();
            if (filtered == PersId || filtered == SwapId) {
                fJournalQuery->SetPersonFilter(false, filtered == PersId ? SwapId : PersId);
                if (fJournalQuery->IsOpen())
                    fJournalQuery->Refresh();
            }
        }
        // Runs for each action, also the delayed one and uaNone, because lookup tables and cached
        // pairs would otherwise still give the old numbers.
        SetPersOrder();
        switch (DBUpdateAction) {
        case uaCloudSynch:
            fPersTable.Refresh();
            break;
        case uaGUI:
            fPersTable.Refresh();
            if (ActualisePers)
                ActualisePers();
            if (fMainForm)
                fMainForm->ActualiseDate();
            break;
        case uaGUIDelayed:
            ScheduleDelayedGUIUpdate(duDate | duPersonal);
            break;
        case uaNone:
            break;
        }
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::PersExchangeFailed, {errorText(e)});
        return false;
    }
    return true;
}

// The counterpart for categories. Neither the main window nor the journal filter is adjusted here,
// as both follow a person id.
bool TDataMain::ExchangeCatIds(const QString &CatSID, const QString &SwapSID, qint64 CatId, qint64 SwapId,
                               const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    // The exchange and its command in table Sync are stored together.
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    if (!ExchangeIds(false, CatSID, SwapSID, CatId, SwapId, Origin))
        return false;
    try {
        if (DBUpdateAction == uaCloudSynch) {
            TSyncCommandData c;
            c.SyncOp = soExchangeCatIds;
            c.AccountID = AccountID;
            c.CatSID = CatSID;
            c.CostSID = SwapSID;
            // Category commands carry the category id in PI[0], where person commands use PI[3].
            c.PI[0] = static_cast<qint32>(CatId);
            c.PI[1] = static_cast<qint32>(SwapId);
            SendSyncCommand(DBUpdateAction, c);
        }
        SetCatOrder();
        switch (DBUpdateAction) {
        case uaCloudSynch:
            break;
        case uaGUI:
            fCatTable.Refresh();
            if (RefreshWorkCat)
                RefreshWorkCat();
            if (fMainForm)
                fMainForm->ActualiseDate();
            break;
        case uaGUIDelayed:
            ScheduleDelayedGUIUpdate(duCat | duDate);
            break;
        case uaNone:
            break;
        }
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CatExchangeFailed, {errorText(e)});
        return false;
    }
    return true;
}

// ---- Categories

QString TDataMain::GetWorkName(qint64 Id, bool Short)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT CatText, ShortText FROM Cat WHERE CatId = :id"), {{":id", Id}});
    if (!q.next())
        return QStringLiteral("-");
    return q.value(Short ? 1 : 0).toString();
}

// Searches by short text, not by the long one. The lowest id wins among equal texts, and -1 means
// no match.
qint64 TDataMain::SearchWork(const QString &WorkName)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT CatId FROM Cat WHERE ShortText = :text ORDER BY CatId"), {{":text", WorkName}});
    return q.next() ? q.value(0).toLongLong() : -1;
}

bool TDataMain::GotoCategory(qint64 CatId) { return fCatTable.Locate(CatId); }

qint64 TDataMain::GetFreeCatId() { return ScalarInt(Database(), QStringLiteral("SELECT MAX(CatId) FROM Cat"), 0) + 1; }

qint64 TDataMain::CountCat() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Cat"), 0); }

// Unlike AfterPersChange, this does nothing at all for uaNone, not even a reload of the table.
void TDataMain::AfterCatChange(TDBUpdateAction DBUpdateAction)
{
    switch (DBUpdateAction) {
    case uaCloudSynch:
    case uaGUI:
        SetCatOrder();
        fCatTable.Refresh();
        if (RefreshWorkCat)
            RefreshWorkCat();
        if (fMainForm)
            fMainForm->ActualiseDate();
        break;
    case uaGUIDelayed:
        ScheduleDelayedGUIUpdate(duCat | duDate);
        break;
    case uaNone:
        break;
    }
}

// The counterpart of WritePersonRow, with the same order of steps: row, log entry, cached pair,
// command, views. The id and sync id must have been checked by InsertOrUpdateCat.
bool TDataMain::WriteCatRow(const QString &CategorySID, const QString &CatText, const QString &ShortText, qint64 CatId,
                            TDBUpdateAction DBUpdateAction, const QString &AuditFormat,
                            std::initializer_list<TFormatArg> AuditArgs)
{
    {
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("INSERT OR REPLACE INTO Cat (CatId, SyncID, CatText, ShortText) "
                              "VALUES (:id, :sid, :text, :short)"),
            {{":id", CatId}, {":sid", CategorySID}, {":text", CatText}, {":short", ShortText}});
    }
    AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, AuditFormat, AuditArgs);
    CacheCatPair(CatId, CategorySID);

    TSyncCommandData c;
    c.SyncOp = soInsertOrUpdateCat;
    c.AccountID = AccountID;
    c.CatSID = CategorySID;
    c.PI[0] = static_cast<qint32>(CatId);
    c.PS[0] = CatText;
    c.PS[1] = ShortText;
    SendSyncCommand(DBUpdateAction, c);

    AfterCatChange(DBUpdateAction);
    return true;
}

// Follows the same two lookups as InsertOrUpdatePersonel but settles a taken id differently: a
// category with an unknown sync id overwrites the local one of that id instead of getting a free
// id.
bool TDataMain::InsertOrUpdateCat(const QString &CategorySID, const QString &CatText, const QString &ShortText,
                                  qint64 CatId, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    // A local edit needs a short text; a received category is taken as it comes, since
    // refusing it would also make every received entry of it refused here.
    if (!IsReceivedChange(DBUpdateAction) && ShortText.trimmed().isEmpty()) {
        AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::CatShortTextEmpty, {CatId, Origin});
        return false;
    }
    auto write = [&](const QString &format, std::initializer_list<TFormatArg> args) {
        return WriteCatRow(CategorySID, CatText, ShortText, CatId, DBUpdateAction, format, args);
    };
    try {
        QString localSID;
        qint64 localId = -1;
        const bool idKnown = TryGetCatSIDbyID(CatId, localSID);
        const bool sidKnown = TryGetCatIDbySID(CategorySID, localId);
        // A free id is enough to write the category as new, even if its sync id is known under
        // another id.
        if (!idKnown)
            return write(CoreText::CatCreated, {CatText, ShortText, CatId, Origin});
        if (localId == CatId && localSID == CategorySID)
            return write(CoreText::CatChanged, {CatText, ShortText, CatId, Origin});
        // The id belongs to another sync id, and the received sync id is in use under another id.
        // Writing would mix up two categories, so it is refused. When the sync id is unknown,
        // localId is still -1, which is the value the log entry below shows.
        if (sidKnown) {
            AuditTrail(taCloud, iFatal, CoreText::CatInconsistent, {CategorySID, QString::number(CatId), 3, Origin});
            return false;
        }
        // The local category of that id takes the received sync id and texts.
        return write(CoreText::CatChangedFrom, {CatText, ShortText, CatId, -1, Origin});
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CatWriteFailed, {errorText(e)});
        return false;
    }
}

// Deletes by id when CatId is 0 or more, otherwise by sync id. In both cases the row is read
// first, since the log entry and the command need its texts after it is gone.
bool TDataMain::DeleteCat(const QString &CategorySID, const QString &Origin, TDBUpdateAction DBUpdateAction,
                          qint64 CatId)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    try {
        const bool byId = CatId >= 0;
        qint64 id = -1;
        QString catText, shortText;
        bool found = false;
        // Without an id, an empty sync id finds nothing; otherwise it would match each category
        // stored without one.
        if (byId || !CategorySID.isEmpty()) {
            QSqlQuery q(Database());
            if (byId)
                RunSql(q, QStringLiteral("SELECT CatId, CatText, ShortText, SyncID FROM Cat WHERE CatId = :id"),
                    {{":id", CatId}});
            else
                RunSql(q, QStringLiteral("SELECT CatId, CatText, ShortText, SyncID FROM Cat WHERE SyncID = :sid "
                                      "ORDER BY CatId"),
                    {{":sid", CategorySID}});
            // In the search by id this comparison does the real work: the category is deleted only
            // if it still carries the sync id the caller expects.
            found = q.next() && q.value(3).toString() == CategorySID;
            if (found) {
                id = q.value(0).toLongLong();
                catText = q.value(1).toString();
                shortText = q.value(2).toString();
            }
        }
        if (!found) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::CatDeleteNotFound, {CategorySID, Origin});
            return false;
        }
        {
            QSqlQuery q(Database());
            if (byId)
                RunSql(q, QStringLiteral("DELETE FROM Cat WHERE CatId = :id"), {{":id", id}});
            else
                RunSql(q, QStringLiteral("DELETE FROM Cat WHERE SyncID = :sid"), {{":sid", CategorySID}});
        }
        AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::CatDeleted, {catText, id, CategorySID, Origin});
        // As with persons, a pair left in the cache would make a later category of the same id
        // look known.
        UncacheCat(id, CategorySID);

        TSyncCommandData c;
        c.SyncOp = soDeleteCat;
        c.AccountID = AccountID;
        c.CatSID = CategorySID;
        // Unlike the command for a deleted person, this one also carries the id and both texts.
        c.PI[0] = static_cast<qint32>(id);
        c.PS[0] = catText;
        c.PS[1] = shortText;
        SendSyncCommand(DBUpdateAction, c);

        AfterCatChange(DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::CatDeleteFailed, {errorText(e)});
        return false;
    }
}
