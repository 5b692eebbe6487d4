// Target working time ("Soll") from the weekly plans (table PTime) and the seasonal plan (table
// STime), its sums, the actual working time ("Ist") from the journal, the budget hours of cost
// groups, and the writes of both plans for the planner and for received changes.
#include "data/MainData.h"

#include "data/CoreStrings.h"
#include "base/Conversions.h"
#include "base/SqlUtil.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <cmath>

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Larger day numbers are refused before the cast to qint64, which is undefined for a double out of
// range; the limit also bounds the loops that go day by day.
constexpr double MaxDayNumber = 9.0e6;

// Monday 0 .. Sunday 6 of a day number; day 0, 30 December 1899, was a Saturday.
int weekdayIndex(qint64 day) { return static_cast<int>(((day % 7) + 7 + 5) % 7); }

const TFeiertage &builtInHolidays()
{
    // Filled on the first call and kept for the life of the program, so pointers to the table stay
    // valid.
    static const TFeiertage table = [] {
        TFeiertage t;
        SetDefaultHolidays(t);
        return t;
    }();
    return table;
}

} // namespace

// Everything GetSoll needs for one person.
struct TDataMain::TSollPlan {
    std::array<qint64, 7> Week{};                       // Monday .. Sunday; all 0 without any week
    // Points into the cache that TimePlans returns. A reload replaces that cache, so a plan is
    // used at once and not kept across writes.
    const QHash<qint64, qint64> *SeasonalDays = nullptr; // day number -> target, while SollSPlaner
    const TFeiertage *Holidays = nullptr;               // set while InhibtFDPlan is on
};

// Holds both plan tables in memory, so that sums over many days or persons need no query per day.
// The cache is reused as long as fWriteGeneration has the value it had at loading; otherwise both
// tables are read again.
const TDataMain::TTimePlanCache &TDataMain::TimePlans()
{
    if (fTimePlans.Loaded && fTimePlans.Generation == fWriteGeneration)
        return fTimePlans;
    // Filled aside and moved into the member at the end: if a query throws, the member does not
    // end up half loaded.
    TTimePlanCache cache;
    {
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6 FROM PTime"), {});
        while (q.next()) {
            std::array<qint64, 7> week{};
            // Column 0 is the person, so weekday i stands in column i + 1. The row with PersID -1
            // is the standard week.
            for (int i = 0; i < 7; ++i)
                week[i] = q.value(i + 1).toLongLong();
            cache.Weeks.insert(q.value(0).toLongLong(), week);
        }
    }
    {
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        // The table has no key; should a day hold two rows, the one written last counts.
        RunSql(q, QStringLiteral("SELECT PersID, ActDate, Day FROM STime WHERE PersID IS NOT NULL ORDER BY rowid"), {});
        while (q.next())
            cache.Seasonal[q.value(0).toLongLong()].insert(q.value(1).toLongLong(), q.value(2).toLongLong());
    }
    cache.Generation = fWriteGeneration;
    cache.Loaded = true;
    fTimePlans = std::move(cache);
    return fTimePlans;
}

TDataMain::TSollPlan TDataMain::LoadSollPlan(qint64 PersId)
{
    const TTimePlanCache &plans = TimePlans();
    TSollPlan plan;
    auto own = plans.Weeks.constFind(PersId);
    const bool ownWeek = own != plans.Weeks.constEnd();
    // A person without an own week follows the standard week; without that too, there is no
    // target at all.
    if (!ownWeek)
        own = plans.Weeks.constFind(-1);
    if (own != plans.Weeks.constEnd())
        plan.Week = own.value();
    if (SollSPlaner) {
        // The seasonal rows follow the choice of the week. A person without an own week gets those
        // of the standard plan (-1), and rows stored under the person's own id are not consulted.
        const auto seasonal = plans.Seasonal.constFind(ownWeek ? PersId : -1);
        if (seasonal != plans.Seasonal.constEnd())
            plan.SeasonalDays = &seasonal.value();
    }
    // Without a registered holiday source the built-in table is used. While InhibtFDPlan is off
    // the pointer stays null, and holidays count like other days.
    if (InhibtFDPlan)
        plan.Holidays = Holidays ? &Holidays() : &builtInHolidays();
    return plan;
}

// Adds up the target of each day from From up to but not including To; an empty or reversed range
// gives 0. For each day a holiday comes first and counts nothing, then a seasonal value, then the
// weekly plan.
qint64 TDataMain::SumSoll(const TSollPlan &Plan, qint64 From, qint64 To) const
{
    qint64 sum = 0;
    for (qint64 day = From; day < To; ++day) {
        // Only holidays count here; weekends come from the weekly plan itself.
        if (Plan.Holidays && !IsWorkingDay(*Plan.Holidays, false, static_cast<TDateTime>(day), false))
            continue;
        if (Plan.SeasonalDays) {
            const auto it = Plan.SeasonalDays->constFind(day);
            // What decides is whether an entry exists, not its value: a seasonal 0 replaces the
            // weekday's target with no time at all.
            if (it != Plan.SeasonalDays->constEnd()) {
                sum += it.value();
                continue;
            }
        }
        // Day 2, 1 January 1900, gives (2 + 7 + 5) % 7 = 0, a Monday. The added 7 keeps the index
        // in range for negative days: day -1 gives 11 % 7 = 4, a Friday.
        sum += Plan.Week[weekdayIndex(day)];
    }
    return sum;
}

qint64 TDataMain::GetSoll(TDateTime D, qint64 PersId)
{
    // The test for finite values is needed on its own, because a comparison with NaN is false and
    // would let it through to the cast.
    if (!std::isfinite(D) || std::fabs(D) > MaxDayNumber)
        return 0;
    const qint64 day = static_cast<qint64>(std::trunc(D));
    // The end is exclusive, so day + 1 covers exactly the one day; the time of day was cut off
    // before.
    return SumSoll(LoadSollPlan(PersId), day, day + 1);
}

qint64 TDataMain::GetSollSum(qint64 PId, qint64 Start, qint64 Ende)
{
    qint64 first = Start;
    // A Start of 0 means from the first journal day on. That day is taken over all persons, not
    // only PId.
    if (Start == 0) {
        first = ScalarInt(Database(), QStringLiteral("SELECT MIN(ActDate) FROM Journal"), -1);
        // With an empty journal the range starts at the main window's first day. Without a window
        // it starts at Ende, which makes it empty and the sum 0.
        if (first < 0 && Ende > 0)
            first = fMainForm ? static_cast<qint64>(std::trunc(fMainForm->FirstDay())) : Ende;
    }
    if (first >= Ende)
        return 0;
    return SumSoll(LoadSollPlan(PId), first, Ende);
}

// Person -1 is the key of the standard week, so no individual plan enters.
qint64 TDataMain::StandardSollSum(qint64 From, qint64 To) { return SumSoll(LoadSollPlan(-1), From, To); }

qint64 TDataMain::CalcBudgetHours(double Factor, TDateTime dat, TDateTime enddat)
{
    if (!std::isfinite(Factor) || !std::isfinite(dat) || !std::isfinite(enddat) || std::fabs(dat) > MaxDayNumber ||
        std::fabs(enddat) > MaxDayNumber)
        return 0;
    const qint64 from = static_cast<qint64>(std::trunc(dat));
    // The end day is exclusive, but at least one day counts: 100 to 107 covers seven days, 100 to
    // 100 is widened to 100 to 101.
    const qint64 to = std::max(static_cast<qint64>(std::trunc(enddat)), from + 1);
    // Factor scales the standard target time of the range, and the product is rounded to a whole
    // number of time units, not cut off.
    return static_cast<qint64>(std::nearbyint(Factor * static_cast<double>(StandardSollSum(from, to))));
}

qint64 TDataMain::CalcHoursThisYear()
{
    const int year = DateTimeToQt(CurrentTime()).date().year();
    // 1 January of the next year is the exclusive end, so 31 December is included and leap years
    // need no special case.
    return CalcBudgetHours(1.0, static_cast<TDateTime>(DateToDayNumber(QDate(year, 1, 1))),
                           static_cast<TDateTime>(DateToDayNumber(QDate(year + 1, 1, 1))));
}

// A condition for queries that have the table Cost under its own name; the outer brackets let it
// follow an AND. Only the listed values pass, so a further attribute value counts as working time
// only once it is added here.
QString TDataMain::CountedCostCondition()
{
    // Cost units with attribute bit 0 set are no working time (holidays, illness...).
    return QStringLiteral("((Cost.Attrib IS NULL) OR (Cost.Attrib IN (0, 2)) OR (Cost.Attrib = ''))");
}

qint64 TDataMain::GetIstSum(qint64 PId, qint64 Start, qint64 Ende)
{
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("SELECT Sum( Time100Min ) FROM Journal JOIN Cost ON (Journal.CostId = Cost.CostId) "
                             "WHERE (Journal.PersId = :pers) AND (ActDate >= :start) AND (ActDate < :ende) AND ") +
                  CountedCostCondition(),
           {{":pers", PId}, {":start", Start}, {":ende", Ende}});
    // Sum over no rows still returns one row, holding NULL, which reads as 0.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// ---- Running balance

TDataMain::TSaldo TDataMain::GetSaldo(qint64 PersId, qint64 RefDay)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT SaldoDate, SaldoTime FROM Pers WHERE PersID = :pers"), {{":pers", PersId}});
    TSaldo saldo;
    if (!q.next())
        return saldo;
    const QVariant date = q.value(0);
    // A missing or zero date means that no balance was ever set; the result then keeps its default
    // kind, as it does for an unknown person.
    if (date.isNull() || date.toLongLong() == 0)
        return saldo;
    const qint64 saldoDate = date.toLongLong();
    // A balance set on the reference day or later cannot be carried forward to it.
    if (saldoDate >= RefDay) {
        saldo.Kind = TSaldoKind::NotBefore;
        return saldo;
    }
    saldo.Kind = TSaldoKind::Value;
    // The stored time holds for the end of the balance date, so counting starts the day after and
    // stops before RefDay. With date 100 and RefDay 103 the days 101 and 102 count. A stored 500,
    // 1700 worked and 1600 planned give 500 + 1700 - 1600 = 600.
    saldo.Ticks = q.value(1).toLongLong() + GetIstSum(PersId, saldoDate + 1, RefDay) -
                  SumSoll(LoadSollPlan(PersId), saldoDate + 1, RefDay);
    return saldo;
}

// Applies the rules of GetSaldo to all persons, but reads the journal with one grouped query
// instead of one per person. The stored balance is taken first, then the worked time is added and
// the target time subtracted.
QHash<qint64, TDataMain::TSaldo> TDataMain::GetSaldos(qint64 RefDay)
{
    QHash<qint64, TSaldo> saldos;
    QHash<qint64, qint64> from; // person -> first day counted
    {
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT PersID, SaldoDate, SaldoTime FROM Pers"), {});
        while (q.next()) {
            const qint64 pers = q.value(0).toLongLong();
            // The access creates the entry, so persons without a balance date are in the result
            // too, with the default kind.
            TSaldo &saldo = saldos[pers];
            const QVariant date = q.value(1);
            if (date.isNull() || date.toLongLong() == 0)
                continue;
            if (date.toLongLong() >= RefDay) {
                saldo.Kind = TSaldoKind::NotBefore;
                continue;
            }
            saldo.Kind = TSaldoKind::Value;
            saldo.Ticks = q.value(2).toLongLong();
            from.insert(pers, date.toLongLong() + 1);
        }
    }
    if (from.isEmpty())
        return saldos;
    {
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        RunSql(q, BalanceSumsSql(), {{":ref", RefDay}});
        while (q.next()) {
            const auto it = saldos.find(q.value(0).toLongLong());
            // Persons without journal rows in their range are missing from this query and keep
            // just their stored time for now.
            if (it != saldos.end() && it->Kind == TSaldoKind::Value)
                it->Ticks += q.value(1).toLongLong();
        }
    }
    // Runs over the persons with a start day, not over the query's rows, because someone who
    // recorded nothing still owes the target time.
    for (auto it = from.constBegin(); it != from.constEnd(); ++it)
        saldos[it.key()].Ticks -= SumSoll(LoadSollPlan(it.key()), it.value(), RefDay);
    return saldos;
}

QString TDataMain::BalanceSumsSql()
{
    // Persons first (CROSS JOIN keeps that order): the person index of the journal then serves
    // each person's range after the balance date, instead of a walk through the whole journal.
    return QStringLiteral("SELECT Journal.PersId, Sum( Time100Min ) FROM Pers "
                          "CROSS JOIN Journal ON (Journal.PersId = Pers.PersID) "
                          "JOIN Cost ON (Journal.CostId = Cost.CostId) "
                          "WHERE (Pers.SaldoDate IS NOT NULL) AND (Pers.SaldoDate <> 0) AND "
                          "(Journal.ActDate > Pers.SaldoDate) AND (Journal.ActDate < :ref) AND ") +
           CountedCostCondition() + QStringLiteral(" GROUP BY Journal.PersId");
}

// Ticks is read only for the kind Value; the other two kinds give a fixed text.
QString TDataMain::SaldoText(const TSaldo &Saldo, bool IndustrieMinutes)
{
    switch (Saldo.Kind) {
    case TSaldoKind::NoDate:
        return CoreText::SaldoNoDate;
    case TSaldoKind::NotBefore:
        return CoreText::SaldoNotBefore;
    case TSaldoKind::Value:
        break;
    }
    return Time100MinToStr(IndustrieMinutes, Saldo.Ticks);
}

// ---- Weeks

TDataTable &TDataMain::PTimeTable()
{
    // Opened on first use and again after CloseTimePlanTables. Without a connection the table is
    // returned closed.
    if (!fPTimeTable.IsOpen() && IsConnected())
        fPTimeTable.Open(Database());
    return fPTimeTable;
}

TDataTable &TDataMain::STimeTable()
{
    if (!fSTimeTable.IsOpen() && IsConnected())
        fSTimeTable.Open(Database());
    return fSTimeTable;
}

void TDataMain::CloseTimePlanTables()
{
    fPTimeTable.Close();
    fSTimeTable.Close();
}

// PersId -1 looks for the row of the standard week.
bool TDataMain::GotoPTime(qint64 PersId) { return PTimeTable().Locate(PersId); }

qint64 TDataMain::GetFullPens()
{
    // A missing standard week turns from -1 into 0 here; CalcPartPens then shows a dash instead of
    // dividing by it.
    const qint64 sum = GetPersPens(-1);
    return sum < 0 ? 0 : sum;
}

qint64 TDataMain::GetPersPens(qint64 PId)
{
    const TTimePlanCache &plans = TimePlans();
    const auto week = plans.Weeks.constFind(PId);
    // The -1 tells a person without an own week from one whose week adds up to 0.
    if (week == plans.Weeks.constEnd())
        return -1;
    qint64 sum = 0;
    for (const qint64 day : week.value())
        sum += day;
    return sum;
}

QString TDataMain::CalcPartPens(qint64 PId)
{
    const qint64 own = GetPersPens(PId);
    // Without an own week the standard week applies in full, hence 100 %.
    if (own < 0)
        return QStringLiteral("100 %");
    const qint64 full = GetFullPens();
    if (full <= 0)
        return QStringLiteral("-");
    // Adding 0.5 before cutting off rounds halves up: 500 of 4000 is 12.5, plus 0.5 is 13, shown
    // as 13 %.
    const qint64 percent = static_cast<qint64>(std::trunc(static_cast<double>(own) * 100.0 / full + 0.5));
    return QString::number(percent) + QStringLiteral(" %");
}

// ---- Writes of the plans

qint64 TDataMain::PersonIdOfPlan(const QString &PersonSID)
{
    // An empty sync id stands for the standard plan, stored under -1. One that is set but unknown
    // throws an ELookupError, so a received plan cannot land on the standard row by mistake.
    return PersonSID.isEmpty() ? -1 : GetPersonIDbySID(PersonSID);
}

// Brings tables and window up to date after a successful write. A delayed action only notes what
// is due, and uaNone leaves both as they are for the caller to refresh.
void TDataMain::AfterTimePlanChange(TDataTable &Table, TDBUpdateAction DBUpdateAction)
{
    switch (DBUpdateAction) {
    case uaCloudSynch:
    case uaGUI:
        Table.Refresh();
        if (fMainForm)
            fMainForm->ActualiseDate();
        break;
    case uaGUIDelayed:
        ScheduleDelayedGUIUpdate(duDate | duPTime);
        break;
    case uaNone:
        break;
    }
}

bool TDataMain::InsertOrUpdatePTime(const QString &PersonSID, int Day0, int Day1, int Day2, int Day3, int Day4,
                                    int Day5, int Day6, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    QString failure;
    try {
        const qint64 id = PersonIdOfPlan(PersonSID);
        const std::array<int, 7> days = {Day0, Day1, Day2, Day3, Day4, Day5, Day6};
        // All seven values are checked before anything is written, so one bad day refuses the
        // whole week. Both 0 and exactly TicksPerDay are accepted.
        for (const int d : days) {
            if (d < 0 || d > TicksPerDay) {
                const QString what = PersonSID.isEmpty() ? QStringLiteral("Standard-Planzeit")
                                                         : QStringLiteral("Planzeit für ") + PersonSID;
                AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::PTimeBadValue, {what, Origin});
                return false;
            }
        }
        {
            QSqlQuery q(Database());
            // Replacing the person's old row relies on a unique key on PersID; without one each
            // call would add a further row.
            RunSql(q, QStringLiteral("INSERT OR REPLACE INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                                     "VALUES (:pers, :d0, :d1, :d2, :d3, :d4, :d5, :d6)"),
                   {{":pers", id}, {":d0", Day0}, {":d1", Day1}, {":d2", Day2}, {":d3", Day3}, {":d4", Day4},
                    {":d5", Day5}, {":d6", Day6}});
        }
        auto text = [this](int v) { return Time100MinToStr(UseIndustrieMinutes, v); };
        if (PersonSID.isEmpty())
            AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::PTimeStandardSet,
                       {text(Day0), text(Day1), text(Day2), text(Day3), text(Day4), text(Day5), text(Day6), Origin});
        else
            AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::PTimeSet,
                       {PersonSID, text(Day0), text(Day1), text(Day2), text(Day3), text(Day4), text(Day5), text(Day6),
                        Origin});
        TSyncCommandData command;
        command.SyncOp = soInsertOrUpdatePTime;
        command.AccountID = AccountID;
        command.PersSID = PersonSID;
        // The first six days go into PI and the seventh into PF; whoever reads the command must
        // use the same places.
        command.PI = {Day0, Day1, Day2, Day3, Day4, Day5};
        command.PF = Day6;
        SendSyncCommand(DBUpdateAction, command);
        AfterTimePlanChange(fPTimeTable, DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        // Exceptions end here: the callers see only false, and the text goes to the audit trail
        // after the handler.
        failure = errorText(e);
    }
    AuditTrailNoThrow(taDB, iFatal, CoreText::PTimeFailed, {failure});
    return false;
}

bool TDataMain::DeletePTime(const QString &PersonSID, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    QString failure;
    try {
        const qint64 id = PersonIdOfPlan(PersonSID);
        {
            QSqlQuery q(Database());
            // The person follows the standard week from now on. If the standard week itself is
            // deleted, persons without an own week have no weekly target. Deleting a row that does
            // not exist also counts as success and is logged and sent.
            RunSql(q, QStringLiteral("DELETE FROM PTime WHERE PersID = :pers"), {{":pers", id}});
        }
        if (PersonSID.isEmpty())
            AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::PTimeStandardDeleted, {Origin});
        else
            AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::PTimeDeleted, {PersonSID, Origin});
        TSyncCommandData command;
        command.SyncOp = soDeletePTime;
        command.AccountID = AccountID;
        command.PersSID = PersonSID;
        SendSyncCommand(DBUpdateAction, command);
        AfterTimePlanChange(fPTimeTable, DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    AuditTrailNoThrow(taDB, iFatal, CoreText::PTimeFailed, {failure});
    return false;
}

void TDataMain::CreateTimePlanIndexes()
{
    // The seasonal table has no key; each write of a day looks for the day's row of the person,
    // which without an index reads the whole table (a year of seasonal rows for every profile).
    QSqlQuery q(Database());
    // Can be run repeatedly. The index is not unique, so it only speeds up the search, and
    // WriteSTimeDay itself has to keep to one row per day. A failure is logged and does not stop
    // the program.
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS STimeDayPers ON STime (ActDate, PersID)")))
        AuditTrail(taDB, iError, CoreText::TableAccessFailed, {QStringLiteral("STime"), q.lastError().text()});
}

// Writes one seasonal day, logs it and hands on the command. It neither opens a write scope nor
// refreshes tables or views; InsertUpdateDeleteSTime and WriteSTimeDays do that around it.
// Exceptions, such as the one for an unknown person, pass through to them.
bool TDataMain::WriteSTimeDay(const TSTimeDay &Day, const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    const TAuditTrigger trigger = AuditTriggerOf(DBUpdateAction);
    const qint64 id = PersonIdOfPlan(Day.PersonSID);
    // The audit names the day of the plan that changed.
    const QString date = QLocale().toString(DayNumberToDate(Day.ActDate), QLocale::ShortFormat);
    if (Day.Day > TicksPerDay) {
        AuditTrail(trigger, iWarning, CoreText::STimeBadValue, {date, Day.PersonSID, Origin});
        return false;
    }
    // The value also selects the operation: a negative one deletes the day, so that the weekly
    // plan applies again, and 0 to TicksPerDay is stored.
    if (Day.Day < 0) {
        PreparedSql(QStringLiteral("DELETE FROM STime WHERE (ActDate = :day) AND (PersID = :pers)"),
                    {{":day", Day.ActDate}, {":pers", id}});
        AuditTrail(trigger, iInfo, CoreText::STimeDeleted, {date, Day.PersonSID, Origin});
    } else {
        // One value per day and person: a day that has one gets the new value instead of a
        // second row, so the target never depends on which of two rows is read. A value of 0 is
        // stored as well: the day has no target time, whatever the week says.
        const QSqlQuery &update =
            PreparedSql(QStringLiteral("UPDATE STime SET Day = :value WHERE (ActDate = :day) AND (PersID = :pers)"),
                        {{":value", Day.Day}, {":day", Day.ActDate}, {":pers", id}});
        // SQLite counts the rows matched by the UPDATE even if the value stays the same, so
        // writing an equal value again does not lead to a second row.
        if (update.numRowsAffected() <= 0)
            PreparedSql(QStringLiteral("INSERT INTO STime (ActDate, PersID, Day) VALUES (:day, :pers, :value)"),
                        {{":day", Day.ActDate}, {":pers", id}, {":value", Day.Day}});
        AuditTrail(trigger, iInfo, CoreText::STimeSet,
                   {date, Day.PersonSID, Time100MinToStr(UseIndustrieMinutes, Day.Day), Origin});
    }
    TSyncCommandData command;
    command.SyncOp = soInsertUpdateDeleteSTime;
    command.AccountID = AccountID;
    command.PersSID = Day.PersonSID;
    command.PI[0] = static_cast<qint32>(Day.ActDate);
    // The value is sent as it came in, including a negative one, so this single command covers
    // insert, update and delete.
    command.PI[1] = Day.Day;
    SendSyncCommand(DBUpdateAction, command);
    return true;
}

bool TDataMain::InsertUpdateDeleteSTime(const QString &PersonSID, TDateTime ActDate, int Day, const QString &Origin,
                                        TDBUpdateAction DBUpdateAction)
{
    const TWriteScope scope = BeginWrite(DBUpdateAction);
    QString failure;
    try {
        // An unknown person is an error of the data, found before the date is looked at.
        PersonIdOfPlan(PersonSID);
        // Checked before the cast below; a refused date is logged as a warning and nothing is
        // written.
        if (!std::isfinite(ActDate) || std::fabs(ActDate) > MaxDayNumber) {
            AuditTrail(AuditTriggerOf(DBUpdateAction), iWarning, CoreText::STimeBadDate, {PersonSID, Origin});
            return false;
        }
        // The time of day is dropped: 45000.75 is stored as day 45000. On false, WriteSTimeDay has
        // already logged the refusal.
        if (!WriteSTimeDay({PersonSID, static_cast<qint64>(std::trunc(ActDate)), Day}, Origin, DBUpdateAction))
            return false;
        AfterTimePlanChange(fSTimeTable, DBUpdateAction);
        return true;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    AuditTrailNoThrow(taDB, iFatal, CoreText::STimeFailed, {failure});
    return false;
}

// Stores either all days or none: the first refused day or exception ends the transaction. An
// empty list passes without a call of Progress.
bool TDataMain::WriteSTimeDays(const std::vector<TSTimeDay> &Days, const QString &Origin,
                               TDBUpdateAction DBUpdateAction, const std::function<void(int Done)> &Progress)
{
    QString failure;
    QString refusal; // the warning of a refused day, written again after the rollback took it
    bool stored = false;
    try {
        // The commands wait until the days are stored: a rollback must not leave commands behind
        // that other installations would apply.
        stored = InOneTransaction(DBUpdateAction, [&] {
            int done = 0;
            for (const TSTimeDay &day : Days) {
                if (!WriteSTimeDay(day, Origin, DBUpdateAction)) {
                    // Taken immediately, while the last audit message is still the warning of this
                    // day.
                    refusal = LastAuditTrailMsg;
                    return false;
                }
                ++done;
                // Reports every 250 days and at the end: 600 days give calls with 250, 500 and
                // 600.
                if (Progress && (done % 250 == 0 || done == static_cast<int>(Days.size())))
                    Progress(done);
            }
            return true;
        });
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!stored) {
        // Whatever was read while the days were being written is gone with the rollback.
        ++fWriteGeneration;
        // A refused day is a warning with its own text; every other reason, an exception included,
        // is logged as a failure of the database.
        if (!refusal.isEmpty())
            AuditTrailNoThrow(AuditTriggerOf(DBUpdateAction), iWarning, refusal);
        else
            AuditTrailNoThrow(taDB, iFatal, CoreText::STimeFailed, {failure});
        return false;
    }
    // One refresh for the whole batch, after the transaction, instead of one for each day.
    AfterTimePlanChange(fSTimeTable, DBUpdateAction);
    return true;
}
