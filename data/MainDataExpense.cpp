// Expenses (table Expense): writing and deleting expenses for local edits and for changes received
// from the other installations, the replacement of one expense by another, the deletions of a
// cascade in one transaction, and the expense query with its period, person filter and order.
#include "data/MainData.h"

#include "base/Conversions.h"
#include "base/SqlUtil.h"
#include "data/CoreStrings.h"
#include "data/DbTransaction.h"

#include <QLocale>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Day numbers beyond this lie outside any calendar the program shows.
constexpr double MaxDayNumber = 9.0e6;

// NaN and the infinities fail the first test. Negative day numbers pass down to -9.0e6, so a date
// before day 0 is accepted.
bool validDate(TDateTime date) { return std::isfinite(date) && std::fabs(date) <= MaxDayNumber; }

// The time of day is cut off towards zero: 45000.75 gives 45000. Call it only after validDate,
// because casting a NaN or a huge double to an integer is undefined.
qint64 dayOf(TDateTime date) { return static_cast<qint64>(std::trunc(date)); }

QString dateText(qint64 day) { return QLocale().toString(DayNumberToDate(day), QLocale::ShortFormat); }

// Whether a value fits the 32-bit integer slots of a sync document.
bool fitsSlot(qint64 value)
{
    // Both limits belong to the range: 2147483647 fits, 2147483648 does not.
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

// What a delete notes of the expense it removes.
struct ExpenseRow {
    // -1 means that no row was taken; DeleteExpense tests for it after its search.
    qint64 rowId = -1;
    QString text, param4;
    qint64 amount = 0, param1 = 0, param2 = 0;
    double param3 = 0;
};

} // namespace

// ---- Input

bool TDataMain::CheckExpenseInput(TAuditTrigger Trigger, qint64 PersId, TDateTime ActDate, qint64 BelegNo,
                                  qint64 Amount, qint64 Param1, qint64 Param2, const QString &Origin)
{
    // The date has to be tested first, since the range warning further down formats it through
    // dayOf. The warning here therefore names only the person and the origin.
    if (!validDate(ActDate)) {
        AuditTrail(Trigger, iWarning, CoreText::ExpenseBadDate, {GetPersName(PersId), Origin});
        return false;
    }
    const struct {
        const QString &name;
        qint64 value;
        bool money;
    } fields[] = {{CoreText::ExpenseFieldAmount, Amount, true},
                  {CoreText::ExpenseFieldBelegNo, BelegNo, false},
                  {CoreText::ExpenseFieldCount, Param1, false},
                  {CoreText::ExpenseFieldPrice, Param2, true}};
    // The first value that does not fit ends the check, so a refused expense gets one warning. The
    // limit holds for local edits too, even when nothing is sent, and the casts to qint32 in
    // InsertOrUpdateExpense rely on it.
    for (const auto &f : fields) {
        if (!fitsSlot(f.value)) {
            const QString shown = f.money ? AmountToStr(f.value).trimmed() : QString::number(f.value);
            AuditTrail(Trigger, iWarning, CoreText::ExpenseOutOfRange,
                       {GetPersName(PersId), dateText(dayOf(ActDate)), f.name, shown, Origin});
            return false;
        }
    }
    return true;
}

// ---- Writes

bool TDataMain::InsertOrUpdateExpense(TDateTime ActDate, int Typ, qint64 PersId, qint64 CostId, qint64 BelegNo,
                                      const QString &RemText, qint64 Amount, qint64 Param1, qint64 Param2,
                                      double Param3, const QString &Param4, const QString &Origin,
                                      TDBUpdateAction DBUpdateAction)
{
    // The scope has to stay a named local: it lives until the function returns and so spans the
    // look-ups, the write and the sending.
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    if (!CheckExpenseInput(trigger, PersId, ActDate, BelegNo, Amount, Param1, Param2, Origin))
        return false;
    // From here on only the whole day is used, so saving at 45000.25 and again at 45000.75 meets
    // the same stored expense.
    const qint64 day = dayOf(ActDate);
    const QSqlDatabase db = Database();

    // The command's identifiers are looked up before the write, so that a look-up that fails
    // leaves nothing written that the other installations would never get.
    const bool send = DBUpdateAction == uaCloudSynch && IsCloudSynchActive();
    // Only uaCloudSynch passes a change on; with any other action the command stays empty and the
    // identifiers are not looked up.
    TSyncCommandData command;
    if (send) {
        command.SyncOp = soInsertOrUpdateExpense;
        command.AccountID = AccountID;
        command.PersSID = GetPersonSIDbyID(PersId);
        command.CostSID = GetCostSIDbyID(CostId);
        // The slots are day, receipt number, type, amount, Param1 and Param2, in the same order as
        // in a delete. The casts lose nothing, because CheckExpenseInput has refused wider values
        // and a valid day is at most 9.0e6.
        command.PI = {static_cast<qint32>(day), static_cast<qint32>(BelegNo), Typ, static_cast<qint32>(Amount),
                      static_cast<qint32>(Param1), static_cast<qint32>(Param2)};
        command.PF = Param3;
        command.PS[0] = RemText;
        command.PS[1] = Param4;
    }

    qint64 rowId = -1;
    {
        // The type is no part of what identifies an expense here: saving under the same key
        // changes the type of the expense that is there.
        QSqlQuery &q = PreparedSql(QStringLiteral("SELECT rowid FROM Expense WHERE (ActDate = :day) AND "
                                                  "(PersId = :pers) AND (CostId = :cost) AND (BelegNo = :beleg) "
                                                  "ORDER BY rowid LIMIT 1"),
                                   {{":day", day}, {":pers", PersId}, {":cost", CostId}, {":beleg", BelegNo}});
        if (q.next())
            rowId = q.value(0).toLongLong();
        // The prepared query outlives this block, so its cursor is closed here before the table is
        // written.
        q.finish();
    }
    {
        // Table Expense has no unique key that could decide this, so the look-up above chooses
        // between insert and update. Saving receipt 12 with 500 and then with 700, for the same
        // person, cost unit and day, leaves one row with 700.
        if (rowId < 0) {
            PreparedSql(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, "
                                     "Param2, Param3, Param4) VALUES (:day, :pers, :cost, :beleg, :text, :typ, :amount, "
                                     ":p1, :p2, :p3, :p4)"),
                   {{":day", day}, {":pers", PersId}, {":cost", CostId}, {":beleg", BelegNo}, {":text", RemText},
                    {":typ", Typ}, {":amount", Amount}, {":p1", Param1}, {":p2", Param2}, {":p3", Param3},
                    {":p4", Param4}});
        } else {
            // Only the row found: another one sharing the key (rows taken over from older data
            // may) keeps what it has.
            QSqlQuery q(db);
            // Day, person, cost unit and receipt number are not set: the row was found by them and
            // already holds these values.
            RunSql(q, QStringLiteral("UPDATE Expense SET Text = :text, Amount = :amount, Param1 = :p1, Param2 = :p2, "
                                     "Param3 = :p3, Param4 = :p4, Typ = :typ WHERE rowid = :row"),
                   {{":text", RemText}, {":amount", Amount}, {":p1", Param1}, {":p2", Param2}, {":p3", Param3},
                    {":p4", Param4}, {":typ", Typ}, {":row", rowId}});
        }
    }
    AuditTrail(trigger, iInfo, CoreText::ExpenseStored, {GetPersName(PersId), GetCostPosName(CostId), dateText(day), Origin});
    // Sent after the write has gone through. Inside InOneTransaction the commands are held back
    // until the commit.
    if (send)
        SendSyncCommand(DBUpdateAction, command);

    // Only the two GUI actions touch the display: uaGUI reruns the expense query at once and moves
    // to the saved day, uaGUIDelayed just notes that expenses changed. Other actions leave the
    // display alone.
    if (DBUpdateAction == uaGUI) {
        RefreshSpesen(static_cast<TDateTime>(day));
        if (fMainForm)
            fMainForm->ExpenseUpdated(day);
    } else if (DBUpdateAction == uaGUIDelayed) {
        ScheduleDelayedGUIUpdate(duExpense);
    }
    return true;
}

// Turns the identifiers into local ids and hands over to the overload above. A refused input also
// gives false but adds no error entry here, as its warning has already been written.
bool TDataMain::InsertOrUpdateExpense(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ,
                                      qint64 BelegNo, const QString &RemText, qint64 Amount, qint64 Param1,
                                      qint64 Param2, double Param3, const QString &Param4, const QString &Origin,
                                      TDBUpdateAction DBUpdateAction)
{
    QString failure;
    try {
        const qint64 costId = GetCostIDbySID(CostSID);
        const qint64 persId = GetPersonIDbySID(PersonSID);
        return InsertOrUpdateExpense(ActDate, Typ, persId, costId, BelegNo, RemText, Amount, Param1, Param2, Param3,
                                     Param4, Origin, DBUpdateAction);
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = CoreText::UnknownException;
    }
    // Called by the synchronisation for a received change: nothing may escape from here.
    AuditTrailNoThrow(taDB, iError, CoreText::ExpenseInsertFailed, {failure});
    return false;
}

// Deletes at most one expense. Unlike saving, the type is part of the match, so an expense of the
// same key with another type is not found. An unusable date or an expense that is not there gives
// false without an audit entry; the callers decide what that means.
bool TDataMain::DeleteExpense(qint64 PersonId, qint64 CostId, int Typ, qint64 BelegNo, TDateTime ActDate,
                              const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    if (!validDate(ActDate))
        return false;
    const qint64 day = dayOf(ActDate);
    const QSqlDatabase db = Database();
    ExpenseRow meant;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The order by rowid makes "first row" below a fixed choice. Without a receipt number
        // above 0 the select returns every number, and the loop has to pick.
        const QString sql = QStringLiteral("SELECT rowid, BelegNo, Text, Param4, Amount, Param1, Param2, Param3 "
                                           "FROM Expense WHERE (PersId = :pers) AND (ActDate = :day) AND "
                                           "(CostId = :cost) AND (Typ = :typ)") +
                            (BelegNo > 0 ? QStringLiteral(" AND (BelegNo = :beleg)") : QString()) +
                            QStringLiteral(" ORDER BY rowid");
        PrepareOrThrow(q, sql);
        q.bindValue(QStringLiteral(":pers"), PersonId);
        q.bindValue(QStringLiteral(":day"), day);
        q.bindValue(QStringLiteral(":cost"), CostId);
        q.bindValue(QStringLiteral(":typ"), Typ);
        // Bound under the same condition that put the placeholder into the text; the two must
        // change together.
        if (BelegNo > 0)
            q.bindValue(QStringLiteral(":beleg"), BelegNo);
        ExecOrThrow(q);
        // Reads by column position, so it has to follow the select list. Column 1, the receipt
        // number, is left out because only the choice of the row needs it. NULL columns become 0
        // or an empty text.
        auto take = [&q](ExpenseRow &row) {
            row.rowId = q.value(0).toLongLong();
            row.text = q.value(2).toString();
            row.param4 = q.value(3).toString();
            row.amount = q.value(4).toLongLong();
            row.param1 = q.value(5).toLongLong();
            row.param2 = q.value(6).toLongLong();
            row.param3 = q.value(7).toDouble();
        };
        // The expense meant, in table order: for a receipt number above 0 the first row (the
        // select asked for that number); else the row with exactly that number or, when there
        // is none, the first row without number.
        ExpenseRow firstWithout;
        // Example for a receipt number of 0 and rows with NULL, 7 and 0 in table order: NULL is
        // remembered, 7 is passed over, 0 matches exactly and wins. With only NULL and 7 the loop
        // runs out and the NULL row is taken.
        while (q.next()) {
            if (BelegNo > 0) {
                take(meant);
                break;
            }
            const QVariant number = q.value(1);
            if (!number.isNull() && number.toLongLong() == BelegNo) {
                take(meant);
                break;
            }
            // The test of rowId keeps the first such row; later ones do not replace it. Negative
            // numbers count as no number, like NULL and 0.
            if (firstWithout.rowId < 0 && (number.isNull() || number.toLongLong() <= 0))
                take(firstWithout);
        }
        if (meant.rowId < 0)
            meant = firstWithout;
    }
    // Reached with -1 when neither an exact row nor one without number turned up, for instance
    // when 0 was asked for and all rows carry real receipt numbers.
    if (meant.rowId < 0)
        return false;

    const bool send = DBUpdateAction == uaCloudSynch && IsCloudSynchActive();
    TSyncCommandData command;
    if (send) {
        // The receivers read only person, cost unit, date, type and receipt number of a delete;
        // a person or cost unit that is gone travels empty.
        command.SyncOp = soDeleteExpense;
        command.AccountID = AccountID;
        // The look-ups that report failure are used here, not the ones of the insert, so that
        // missing master data does not stop a delete.
        if (!TryGetPersonSIDbyID(PersonId, command.PersSID))
            command.PersSID.clear();
        if (!TryGetCostSIDbyID(CostId, command.CostSID))
            command.CostSID.clear();
        // The receipt number sent is the one asked for, not the one stored: a row with NULL that
        // was found for 0 travels as 0, and the same selection on the other side can fall back in
        // the same way.
        command.PI = {static_cast<qint32>(day), static_cast<qint32>(BelegNo), Typ, static_cast<qint32>(meant.amount),
                      static_cast<qint32>(meant.param1), static_cast<qint32>(meant.param2)};
        command.PF = meant.param3;
        command.PS[0] = meant.text;
        command.PS[1] = meant.param4;
    }
    // Deleted by rowid, so another expense with the same key stays.
    PreparedSql(QStringLiteral("DELETE FROM Expense WHERE rowid = :row"), {{":row", meant.rowId}});
    AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::ExpenseDeleted,
               {GetPersName(PersonId), GetCostPosName(CostId), dateText(day), Origin});
    if (send)
        SendSyncCommand(DBUpdateAction, command);

    if (DBUpdateAction == uaGUI) {
        // Unlike after a save, the list goes to the start day of the window and not to the day of
        // the change; the deleted day serves only when there is no window.
        const TDateTime start = fMainForm ? fMainForm->StartDay() : static_cast<TDateTime>(day);
        RefreshSpesen(start);
        if (fMainForm)
            fMainForm->ExpenseUpdated(dayOf(start));
    } else if (DBUpdateAction == uaGUIDelayed) {
        ScheduleDelayedGUIUpdate(duExpense);
    }
    return true;
}

// The date comes before type and receipt number here but after them in the overload with ids. All
// are numbers that convert silently, so a mixed-up order would compile.
bool TDataMain::DeleteExpense(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ,
                              qint64 BelegNo, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    QString failure;
    try {
        const qint64 costId = GetCostIDbySID(CostSID);
        const qint64 persId = GetPersonIDbySID(PersonSID);
        return DeleteExpense(persId, costId, Typ, BelegNo, ActDate, Origin, DBUpdateAction);
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = CoreText::UnknownException;
    }
    AuditTrailNoThrow(taDB, iError, CoreText::ExpenseDeleteFailed, {failure});
    return false;
}

// ---- Several changes in one transaction

bool TDataMain::InOneTransaction(TDBUpdateAction DBUpdateAction, const std::function<bool()> &Body)
{
    // A batch of received changes still open is committed first: a transaction cannot nest.
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    // Takes the commands of the body until the commit. When the body gives up or throws, the list
    // dies with the function and the other installations hear nothing of changes that did not
    // last.
    std::vector<TSyncCommandData> held;
    struct HoldGuard {
        std::vector<TSyncCommandData> *&slot;
        // Clears the pointer on every way out, an exception included; otherwise it would point to
        // a list that no longer exists. The guard is declared after the list and so is destroyed
        // before it.
        ~HoldGuard() { slot = nullptr; }
    } guard{fHeldCommands};
    fHeldCommands = &held;
    {
        // The inner block ends the transaction object before anything is sent. A body that returns
        // false leaves it without commit.
        TDbTransaction transaction(Database());
        if (!Body())
            return false;
        transaction.commit();
    }
    // Has to come before the loop: with the pointer still set, sending could add to the very list
    // being walked.
    fHeldCommands = nullptr;
    for (const TSyncCommandData &command : held)
        SendSyncCommand(DBUpdateAction, command);
    return true;
}

// Moves an expense to a new key or new values as one step. Saving alone is not enough when person,
// cost unit, day or receipt number changes, since that would add a second expense beside the old
// one.
TExpenseReplace TDataMain::ReplaceExpense(const TExpenseKey &Old, TDateTime ActDate, int Typ, qint64 PersId,
                                          qint64 CostId, qint64 BelegNo, const QString &RemText, qint64 Amount,
                                          qint64 Param1, qint64 Param2, double Param3, const QString &Param4,
                                          const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    // Checked before anything is removed, so a refusal keeps its audit entry and the old expense.
    if (!CheckExpenseInput(AuditTriggerOf(DBUpdateAction), PersId, ActDate, BelegNo, Amount, Param1, Param2, Origin))
        return TExpenseReplace::Refused;
    // The body can only report true or false, so it leaves the reason here. It stays Done only
    // when both steps succeed, which is why the return value of InOneTransaction is not needed.
    TExpenseReplace result = TExpenseReplace::Done;
    InOneTransaction(DBUpdateAction, [&] {
        // The delete must come first. If only the amount changes, the old and new key are equal: a
        // save made first would update the old row, and the delete would then remove it.
        if (!DeleteExpense(Old.PersId, Old.CostId, Old.Typ, Old.BelegNo, static_cast<TDateTime>(Old.ActDate), Origin,
                           DBUpdateAction)) {
            result = TExpenseReplace::Missing;
            return false;
        }
        if (!InsertOrUpdateExpense(ActDate, Typ, PersId, CostId, BelegNo, RemText, Amount, Param1, Param2, Param3,
                                   Param4, Origin, DBUpdateAction)) {
            // The old expense is already deleted at this point; returning false skips the commit,
            // so it is not lost.
            result = TExpenseReplace::Refused;
            return false;
        }
        return true;
    });
    return result;
}

// Deletes all given entries and expenses together. One that is not found is counted and the rest
// goes on, while an exception leaves through InOneTransaction without a commit.
void TDataMain::DeleteJournalAndExpenses(const std::vector<TJournalKey> &Entries,
                                         const std::vector<TExpenseKey> &Expenses, const QString &Origin,
                                         TDBUpdateAction DBUpdateAction, int *MissingEntries, int *MissingExpenses)
{
    int missingEntries = 0, missingExpenses = 0;
    InOneTransaction(DBUpdateAction, [&] {
        for (const TJournalKey &e : Entries) {
            // The key holds ticks and the delete expects a time, which it rounds back to ticks:
            // 120000 becomes 0.5 and then 120000 again.
            if (!DeleteFromJournal(e.PersId, static_cast<TDateTime>(e.ActDate), TicksToTime(e.Start), Origin,
                                   DBUpdateAction))
                ++missingEntries;
        }
        for (const TExpenseKey &e : Expenses) {
            if (!DeleteExpense(e.PersId, e.CostId, e.Typ, e.BelegNo, static_cast<TDateTime>(e.ActDate), Origin,
                               DBUpdateAction))
                ++missingExpenses;
        }
        // True even with missing ones, so that the deletions that did succeed are committed.
        return true;
    });
    // Both counters are optional. They are written only after the commit, so an exception leaves
    // the caller's values as they were.
    if (MissingEntries)
        *MissingEntries = missingEntries;
    if (MissingExpenses)
        *MissingExpenses = missingExpenses;
}

// ---- The expense query

void TDataMain::OpenSpesenQuery()
{
    try {
        // Closed first so that the rerun opens the query anew on the current connection instead of
        // refreshing it.
        fSpesenQuery->Close();
        RerunSpesenQuery();
    } catch (const std::exception &e) {
        // As for the other tables: the start goes on, the expense list stays empty.
        AuditTrail(taDB, iFatal, CoreText::TableAccessFailed, {QStringLiteral("Expense"), errorText(e)});
    }
}

// Range and order are set before the query runs, because they shape its rows. When it is closed
// and there is no connection, the settings are only kept for the next opening.
void TDataMain::RerunSpesenQuery()
{
    fSpesenQuery->SetRange(RangeStartDate, RangeEndDate);
    fSpesenQuery->SetOrderText(fSpesenOrder);
    if (fSpesenQuery->IsOpen())
        fSpesenQuery->Refresh();
    else if (IsConnected())
        fSpesenQuery->Open(Database());
}

void TDataMain::RefreshSpesen(TDateTime CurDate, qint64 CurBeleg, qint64 CurPers, qint64 CurCost)
{
    TSpesenQuery &query = *fSpesenQuery;
    // A date of 0 or less asks to keep the present position. It must be read before the rerun,
    // which replaces the rows.
    if (CurDate <= 0 && query.CurrentRow() >= 0)
        CurDate = query.Field(TSpesenModel::colActDate).toDouble();
    if (!IsConnected())
        return;
    RerunSpesenQuery();

    // A NaN passes the comparison with 0 further up and is caught only here. Without a usable date
    // the list is rerun but not positioned.
    if (!std::isfinite(CurDate) || CurDate <= 0)
        return;
    const qint64 day = dayOf(CurDate);
    const qint64 firstDay = fMainForm ? dayOf(fMainForm->FirstDay()) : RangeStartDate;
    const qint64 lastDay = fMainForm ? dayOf(fMainForm->LastDay()) : RangeEndDate;
    // Both ends of the period count as inside. A day beyond them has no row to go to, so the
    // search is left out.
    if (day < firstDay || day > lastDay)
        return;
    // The search narrows in two steps: first to the first row on or after the day, then, if person
    // and cost unit are given, to their row. COALESCE lets a receipt number of 0 find expenses
    // stored with NULL as well.
    query.SeekFirst(QStringLiteral("Expense.ActDate >= :SeekDay"), {{QStringLiteral(":SeekDay"), day}});
    if (CurPers >= 0 && CurCost >= 0)
        query.SeekFirst(QStringLiteral("Expense.PersId = :SeekPers AND Expense.CostId = :SeekCost AND "
                                       "COALESCE(Expense.BelegNo, 0) = :SeekBeleg"),
                        {{QStringLiteral(":SeekPers"), CurPers},
                         {QStringLiteral(":SeekCost"), CurCost},
                         {QStringLiteral(":SeekBeleg"), CurBeleg}});
}

void TDataMain::SetSpesenFilter(bool AllPersons)
{
    // Without a window there is no selected person, and -1 is passed instead.
    fSpesenQuery->SetPersonFilter(AllPersons, fMainForm ? fMainForm->PersonID() : -1);
    // The test matters because RerunSpesenQuery would open a closed query; here the filter is just
    // kept until it is opened.
    if (fSpesenQuery->IsOpen())
        RerunSpesenQuery();
}

// Counts the whole table, whatever period and person filter the expense query has.
qint64 TDataMain::CountExpenses() { return ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Expense"), 0); }
