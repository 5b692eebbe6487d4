// The journal (table Journal): writing and deleting work-time entries for local edits and for
// changes received from the other installations, the overlap and collision tests, and the
// journal query with its period, person filter and sort order.
#include "data/MainData.h"

#include "data/CoreStrings.h"
#include "data/DbTransaction.h"
#include "base/Conversions.h"
#include "base/SqlUtil.h"

#include <QLocale>
#include <QSqlQuery>

#include <cmath>

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Day numbers beyond this lie outside any calendar the program shows (the year 27000 or so).
constexpr double MaxDayNumber = 9.0e6;

bool validDate(TDateTime date) { return std::isfinite(date) && std::fabs(date) <= MaxDayNumber; }

// A time of day (0 to 1, 1 being 24:00) as ticks 0..240000; false for anything else.
bool dayTicks(TDateTime time, qint64 &ticks)
{
    if (!std::isfinite(time) || time < 0.0 || time > 1.0)
        return false;
    ticks = static_cast<qint64>(std::nearbyint(time * static_cast<double>(TicksPerDay)));
    return true;
}

// An end of 0 ticks, stored or given, is the end of the day.
qint64 endOfDay(qint64 endTicks) { return endTicks == 0 ? TicksPerDay : endTicks; }

QString dateText(qint64 day) { return QLocale().toString(DayNumberToDate(day), QLocale::ShortFormat); }

QString timeText(qint64 ticks) { return TimeToStr24(TicksToTime(ticks)); }

// The three overlap conditions, in ticks with the ends already read as end of day.
bool overlaps(qint64 start, qint64 end, qint64 s, qint64 e)
{
    return (end > s && end <= e) || (start >= s && start < e) || (start <= s && end >= e);
}

// Texts typed here break lines with LF, texts that came back from an export with CR LF: the
// same text either way.
bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString crlf = QStringLiteral("\r\n"), lf = QStringLiteral("\n");
    return QString(a).replace(crlf, lf) == QString(b).replace(crlf, lf);
}

// Whether an entry of the person on that day overlaps start..end (ticks, end 240000 for the end
// of the day). With suppressIdentical an entry of exactly that start and end does not count.
bool findOverlap(const QSqlDatabase &db, qint64 day, qint64 start, qint64 end, qint64 persId, bool suppressIdentical)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT StartTime, EndTime FROM Journal WHERE (PersId = :pers) AND (ActDate = :day)"),
           {{":pers", persId}, {":day", day}});
    while (q.next()) {
        const qint64 s = q.value(0).toLongLong();
        const qint64 e = endOfDay(q.value(1).toLongLong());
        // Both ends are compared as the end of the day they mean, so an entry stored with 0 and
        // the same entry arriving with 240000 are the same entry.
        if (suppressIdentical && s == start && e == end)
            continue;
        if (overlaps(start, end, s, e))
            return true;
    }
    return false;
}

} // namespace

bool TDataMain::InShownPeriod(qint64 Day) const
{
    if (!fMainForm)
        return false;
    return static_cast<qint64>(std::trunc(fMainForm->FirstDay())) <= Day &&
           Day <= static_cast<qint64>(std::trunc(fMainForm->LastDay()));
}

// ---- Writes

bool TDataMain::CheckJournalInput(TAuditTrigger Trigger, qint64 PersonId, qint64 CostId, TDateTime ActDate,
                                  TDateTime StartTime, TDateTime EndTime, const QString &Origin)
{
    const QString person = GetPersName(PersonId);
    if (!validDate(ActDate)) {
        AuditTrail(Trigger, iWarning, CoreText::JournalBadDate, {person, Origin});
        return false;
    }
    const qint64 day = static_cast<qint64>(std::trunc(ActDate));
    const QString date = dateText(day);
    qint64 start = 0, end = 0;
    if (!dayTicks(StartTime, start) || !dayTicks(EndTime, end)) {
        AuditTrail(Trigger, iWarning, CoreText::JournalBadTime, {person, date, Origin});
        return false;
    }
    // An entry that ends at midnight arrives from other installations with an end of 0: it
    // lasts until the end of the day like one that was given 24:00.
    end = endOfDay(end);
    if (start >= end) {
        AuditTrail(Trigger, iWarning, CoreText::JournalStartNotBeforeEnd,
                   {person, date, timeText(start), timeText(end), Origin});
        return false;
    }
    // Prepared once: an import or a burst of received changes checks every row.
    auto exists = [this](const QString &sql, qint64 id) {
        QSqlQuery &q = PreparedSql(sql, {{":id", id}});
        const bool found = q.next();
        q.finish();
        return found;
    };
    if (!exists(QStringLiteral("SELECT 1 FROM Pers WHERE PersID = :id"), PersonId)) {
        AuditTrail(Trigger, iWarning, CoreText::JournalUnknownPerson, {PersonId, Origin});
        return false;
    }
    if (!exists(QStringLiteral("SELECT 1 FROM Cost WHERE CostId = :id"), CostId)) {
        AuditTrail(Trigger, iWarning, CoreText::JournalUnknownCost, {person, CostId, Origin});
        return false;
    }
    return true;
}

bool TDataMain::InsertInJournal(qint64 PersonId, qint64 CostId, TDateTime ActDate, TDateTime StartTime,
                                TDateTime EndTime, const QString &RemText, const QString &Origin, qint64 CatId,
                                TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    if (!CheckJournalInput(trigger, PersonId, CostId, ActDate, StartTime, EndTime, Origin))
        return false;
    const QString person = GetPersName(PersonId);
    const qint64 day = static_cast<qint64>(std::trunc(ActDate));
    const QString date = dateText(day);
    qint64 start = 0, end = 0;
    dayTicks(StartTime, start);
    dayTicks(EndTime, end);
    end = endOfDay(end);
    const QSqlDatabase db = Database();
    // Local edits are tested by the windows before they call, and may replace what they tested.
    if (IsReceivedChange(DBUpdateAction) && findOverlap(db, day, start, end, PersonId, true)) {
        AuditTrail(trigger, iWarning, CoreText::JournalOverlap, {person, date, timeText(start), timeText(end), Origin});
        return false;
    }
    // The end of the day is stored as 0, as every installation writes it.
    const qint64 storedEnd = end == TicksPerDay ? 0 : end;

    // The command's identifiers are looked up before the write, so that a look-up that fails
    // leaves nothing written that the other installations would never get.
    const bool send = DBUpdateAction == uaCloudSynch && IsCloudSynchActive();
    TSyncCommandData command;
    if (send) {
        command.SyncOp = soInsertJournal;
        command.AccountID = AccountID;
        command.PersSID = GetPersonSIDbyID(PersonId);
        command.CostSID = GetCostSIDbyID(CostId);
        // A category that is gone travels as none.
        if (CatId >= 0 && !TryGetCatSIDbyID(CatId, command.CatSID))
            command.CatSID.clear();
        command.PI[0] = static_cast<qint32>(day);
        command.PI[1] = static_cast<qint32>(start);
        command.PI[2] = static_cast<qint32>(storedEnd);
        command.PS[0] = RemText;
    }
    PreparedSql(QStringLiteral("INSERT OR REPLACE INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, "
                               "Text, CostId, CatId) VALUES (:pers, :day, :start, :end, :dur, :text, :cost, :cat)"),
                {{":pers", PersonId}, {":day", day}, {":start", start}, {":end", storedEnd}, {":dur", end - start},
                 {":text", RemText}, {":cost", CostId}, {":cat", CatId}})
        .finish();
    AuditTrail(trigger, iInfo, CoreText::JournalInserted,
               {person, GetCostPosName(CostId), date, timeText(start), timeText(end), Origin});
    if (send)
        SendSyncCommand(DBUpdateAction, command);

    if (DBUpdateAction == uaGUI && InShownPeriod(day)) {
        RefreshJournal(fMainForm->StartDay());
        fMainForm->JournalUpdated(static_cast<qint64>(std::trunc(fMainForm->StartDay())));
    } else if (DBUpdateAction == uaGUIDelayed && InShownPeriod(day)) {
        ScheduleDelayedGUIUpdate(duJournal);
    }
    return true;
}

bool TDataMain::InsertInJournal(const QString &PersonSID, const QString &CostSID, TDateTime ActDate,
                                TDateTime StartTime, TDateTime EndTime, const QString &RemText, const QString &Origin,
                                const QString &CatSID, TDBUpdateAction DBUpdateAction)
{
    QString failure;
    try {
        const qint64 catId = GetCatIDbySID(CatSID);
        const qint64 costId = GetCostIDbySID(CostSID);
        const qint64 persId = GetPersonIDbySID(PersonSID);
        return InsertInJournal(persId, costId, ActDate, StartTime, EndTime, RemText, Origin, catId, DBUpdateAction);
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = CoreText::UnknownException;
    }
    // Called by the synchronisation for a received change: nothing may escape from here.
    AuditTrailNoThrow(taDB, iError, CoreText::JournalInsertFailed, {failure});
    return false;
}

bool TDataMain::DeleteFromJournal(qint64 PersonId, TDateTime ActDate, TDateTime StartTime, const QString &Origin,
                                  TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    qint64 start = 0;
    if (!validDate(ActDate) || !dayTicks(StartTime, start))
        return false;
    const qint64 day = static_cast<qint64>(std::trunc(ActDate));
    qint64 costId = 0, catId = -1, endTicks = 0;
    QString text;
    {
        QSqlQuery &q = PreparedSql(QStringLiteral("SELECT CostId, CatId, Text, EndTime FROM Journal "
                                                  "WHERE (PersId = :pers) AND (ActDate = :day) AND (StartTime = :start)"),
                                   {{":pers", PersonId}, {":day", day}, {":start", start}});
        const bool found = q.next();
        if (found) {
            costId = q.value(0).toLongLong();
            catId = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
            text = q.value(2).toString();
            endTicks = q.value(3).toLongLong();
        }
        q.finish();
        if (!found)
            return false;
    }
    const bool send = DBUpdateAction == uaCloudSynch && IsCloudSynchActive();
    TSyncCommandData command;
    if (send) {
        // The receivers read only person, date and start of a delete; identifiers of master
        // data that is gone travel empty.
        command.SyncOp = soDeleteJournal;
        command.AccountID = AccountID;
        // An entry of a person who is gone (a cascade removes such orphans) cannot fail here.
        if (!TryGetPersonSIDbyID(PersonId, command.PersSID))
            command.PersSID.clear();
        if (!TryGetCostSIDbyID(costId, command.CostSID))
            command.CostSID.clear();
        if (catId < 0 || !TryGetCatSIDbyID(catId, command.CatSID))
            command.CatSID.clear();
        command.PI[0] = static_cast<qint32>(day);
        command.PI[1] = static_cast<qint32>(start);
        command.PI[2] = static_cast<qint32>(endTicks);
        command.PS[0] = text;
    }
    PreparedSql(QStringLiteral("DELETE FROM Journal WHERE (PersId = :pers) AND (ActDate = :day) AND (StartTime = :start)"),
                {{":pers", PersonId}, {":day", day}, {":start", start}});
    AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::JournalDeleted,
               {GetPersName(PersonId), GetCostPosName(costId), dateText(day), timeText(start), Origin});
    if (send)
        SendSyncCommand(DBUpdateAction, command);

    if (DBUpdateAction == uaGUI && InShownPeriod(day)) {
        RefreshJournal(static_cast<TDateTime>(day));
        fMainForm->JournalUpdated(day);
    } else if (DBUpdateAction == uaGUIDelayed && InShownPeriod(day)) {
        ScheduleDelayedGUIUpdate(duJournal);
    }
    return true;
}

TJournalReplace TDataMain::ReplaceInJournal(qint64 OldPersonId, TDateTime OldDate, TDateTime OldStart,
                                            qint64 PersonId, qint64 CostId, TDateTime ActDate, TDateTime StartTime,
                                            TDateTime EndTime, const QString &RemText, const QString &Origin,
                                            qint64 CatId, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    // Checked before anything is removed, so a refusal keeps its audit entry and the old row.
    if (!CheckJournalInput(AuditTriggerOf(DBUpdateAction), PersonId, CostId, ActDate, StartTime, EndTime, Origin))
        return TJournalReplace::Refused;
    qint64 oldStart = 0;
    if (!validDate(OldDate) || !dayTicks(OldStart, oldStart))
        return TJournalReplace::Missing;
    const QSqlDatabase db = Database();
    const qint64 day = static_cast<qint64>(std::trunc(ActDate));
    qint64 start = 0, end = 0;
    dayTicks(StartTime, start);
    dayTicks(EndTime, end);
    end = endOfDay(end);

    TJournalReplace result = TJournalReplace::Done;
    InOneTransaction(DBUpdateAction, [&] {
        if (!DeleteFromJournal(OldPersonId, OldDate, OldStart, Origin, DBUpdateAction)) {
            result = TJournalReplace::Missing;
            return false;
        }
        // Tested after the old row is gone: the entry does not collide with itself, and an entry
        // with the same times as another one of the person is refused instead of replacing it.
        if (findOverlap(db, day, start, end, PersonId, false)) {
            result = TJournalReplace::Overlap;
            return false;
        }
        if (!InsertInJournal(PersonId, CostId, ActDate, StartTime, EndTime, RemText, Origin, CatId, DBUpdateAction)) {
            result = TJournalReplace::Refused;
            return false;
        }
        return true;
    });
    return result;
}

bool TDataMain::DeleteFromJournal(const QString &PersonSID, TDateTime ActDate, TDateTime StartTime,
                                  const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    QString failure;
    try {
        return DeleteFromJournal(GetPersonIDbySID(PersonSID), ActDate, StartTime, Origin, DBUpdateAction);
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = CoreText::UnknownException;
    }
    AuditTrailNoThrow(taDB, iError, CoreText::JournalDeleteFailed, {failure});
    return false;
}

// ---- Tests

bool TDataMain::SearchJournal(TDateTime ADate, TDateTime STime, TDateTime ETime, qint64 PersId,
                              bool SuppressIdentical)
{
    if (!validDate(ADate) || !std::isfinite(STime) || !std::isfinite(ETime))
        return false;
    return findOverlap(Database(), static_cast<qint64>(std::trunc(ADate)), TimeToTicks(STime),
                       endOfDay(TimeToTicks(ETime)), PersId, SuppressIdentical);
}

int TDataMain::SearchJournal2(TDateTime ADate, TDateTime STime, TDateTime ETime, qint64 PersId, qint64 CostId,
                              const QString &RemText, qint64 CatId)
{
    if (!validDate(ADate) || !std::isfinite(STime) || !std::isfinite(ETime))
        return 0;
    const qint64 start = TimeToTicks(STime);
    const qint64 end = endOfDay(TimeToTicks(ETime));
    // Prepared once: the import asks for every line.
    QSqlQuery &q = PreparedSql(QStringLiteral("SELECT StartTime, EndTime, CostId, Text, CatId FROM Journal "
                                              "WHERE (PersId = :pers) AND (ActDate = :day) ORDER BY StartTime"),
                               {{":pers", PersId}, {":day", static_cast<qint64>(std::trunc(ADate))}});
    int result = 0;
    while (q.next()) {
        const qint64 s = q.value(0).toLongLong();
        const qint64 e = endOfDay(q.value(1).toLongLong());
        if (!overlaps(start, end, s, e))
            continue;
        if (s != start) {
            result = 1;
        } else if (e != end) {
            result = 3;
        } else {
            const qint64 cat = q.value(4).isNull() ? -1 : q.value(4).toLongLong();
            const bool identical =
                q.value(2).toLongLong() == CostId && sameText(q.value(3).toString(), RemText) && cat == CatId;
            result = identical ? -1 : 2;
        }
        break;
    }
    q.finish();
    return result;
}

// ---- The journal query

void TDataMain::OpenJournalQuery()
{
    fJournalQuery->SetRange(RangeStartDate, RangeEndDate);
    try {
        fJournalQuery->Open(Database());
    } catch (const std::exception &e) {
        // As for the other tables: the start goes on, the journal stays empty.
        AuditTrail(taDB, iFatal, CoreText::TableAccessFailed, {QStringLiteral("Journal"), errorText(e)});
    }
}

void TDataMain::CreateJournalIndexes()
{
    // The unique key of the journal begins with the date; the sums and tests of one person (actual
    // time, overlaps, the person filter, the exchange of person ids) go through this one. The
    // table definitions stay as the service program creates them.
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS JournalPersDate ON Journal (PersId, ActDate)")))
        AuditTrail(taDB, iError, CoreText::TableAccessFailed, {QStringLiteral("Journal"), q.lastError().text()});
    // The expenses have no key at all: every write, delete and cascade looks one up by person and day.
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ExpensePersDate ON Expense (PersId, ActDate)")))
        AuditTrail(taDB, iError, CoreText::TableAccessFailed, {QStringLiteral("Expense"), q.lastError().text()});
}

void TDataMain::RefreshJournal(TDateTime CurDate, TDateTime CurTime, qint64 CurPers, qint64 CurCost)
{
    TJournalQuery &query = *fJournalQuery;
    if (CurDate <= 0 && query.CurrentRow() >= 0)
        CurDate = query.Field(TJournalModel::colActDate).toDouble();
    if (CurTime <= 0 && query.CurrentRow() >= 0)
        CurTime = TicksToTime(query.Field(TJournalModel::colStartTime).toLongLong());
    if (query.IsOpen())
        query.Refresh();
    else if (IsConnected())
        query.Open(Database());
    else
        return;

    if (!std::isfinite(CurDate))
        return;
    const qint64 day = static_cast<qint64>(std::trunc(CurDate));
    const qint64 firstDay = fMainForm ? static_cast<qint64>(std::trunc(fMainForm->FirstDay())) : RangeStartDate;
    const qint64 lastDay = fMainForm ? static_cast<qint64>(std::trunc(fMainForm->LastDay())) : RangeEndDate;
    if (CurDate <= 0 || day < firstDay || day > lastDay)
        return;
    const qint64 time = std::isfinite(CurTime) && CurTime > 0 ? TimeToTicks(CurTime) : 0;
    // The rows before the target are skipped by SQL, not fetched: from the first row of the day
    // on, the first one not before the time, then the first one of that person and cost unit.
    query.SeekFirst(QStringLiteral("Journal.ActDate >= :SeekDay"), {{QStringLiteral(":SeekDay"), day}});
    query.SeekFirst(QStringLiteral("NOT (Journal.ActDate = :SeekDay AND Journal.StartTime < :SeekTime)"),
                    {{QStringLiteral(":SeekDay"), day}, {QStringLiteral(":SeekTime"), time}});
    // Ids start at 1: the calendar's reload passes 0 for "no entry to look for".
    if (CurPers > 0 && CurCost > 0)
        query.SeekFirst(QStringLiteral("Journal.PersId = :SeekPers AND Journal.CostId = :SeekCost"),
                        {{QStringLiteral(":SeekPers"), CurPers}, {QStringLiteral(":SeekCost"), CurCost}});
}

void TDataMain::SetDateRange()
{
    if (fMainForm) {
        RangeStartDate = static_cast<qint64>(std::trunc(fMainForm->FirstDay()));
        RangeEndDate = static_cast<qint64>(std::trunc(fMainForm->LastDay()));
    }
    fJournalQuery->SetRange(RangeStartDate, RangeEndDate);
    if (!IsConnected())
        return;
    // A new period has no position to keep: the journal starts at its first row.
    if (fJournalQuery->IsOpen())
        fJournalQuery->Refresh();
    else
        fJournalQuery->Open(Database());
    RerunSpesenQuery();
    if (IsAuditTrailQueryOpen())
        OpenAuditTrailQuery();
}

void TDataMain::SetJournalFilter(bool AllPersons)
{
    fJournalQuery->SetPersonFilter(AllPersons, fMainForm ? fMainForm->PersonID() : -1);
    if (fJournalQuery->IsOpen())
        fJournalQuery->Refresh();
}

void TDataMain::SetOrder(bool Dir, TOrderTyp Typ)
{
    fJournalQuery->SetOrder(Dir, Typ);
    fSpesenOrder = SpesenOrderText(Dir, Typ);
    if (fJournalQuery->IsOpen())
        fJournalQuery->Refresh();
    if (fSpesenQuery->IsOpen())
        RerunSpesenQuery();
}

bool TDataMain::GetJournalRange(TDateTime &S, TDateTime &E)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT MIN(ActDate), MAX(ActDate) FROM Journal"), {});
    if (!q.next() || q.value(0).isNull()) {
        S = E = CurrentTime();
        return false;
    }
    S = static_cast<TDateTime>(q.value(0).toLongLong());
    E = static_cast<TDateTime>(q.value(1).toLongLong() + 1);
    return true;
}

qint64 TDataMain::CountJournal() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Journal"), 0); }
