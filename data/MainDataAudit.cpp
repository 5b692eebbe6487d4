// The audit trail: the main program's log in table AuditTrail.
#include "data/MainData.h"
#include "base/SqlUtil.h"

#include "data/CoreStrings.h"
#include "data/DbTransaction.h"
#include "schema/Servicedb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

// Stores log messages as rows of AuditTrail, keeps a running count per importance, purges old rows
// and opens a date range of them for display. Both AuditTrail overloads and AuditTrailNoThrow end
// in InsertAuditRow, which reports failure by its return value, so that AuditTrail can try a
// second, simpler row before it throws. AuditTrailStatistic is filled by one query and then raised
// with each stored row, until a purge clears fAuditStatisticLoaded and EnsureAuditTrailStatistic
// counts again. Without a connection the methods that touch the table return early.
bool TDataMain::InsertAuditRow(TDateTime ts, int trigger, int importancy, const QString &msg, QString *error)
{
    // Prepared once per connection: a cascade or a burst of received changes writes thousands.
    const QString sql = QStringLiteral("INSERT INTO AuditTrail (TimeStamp, Trigger, Importancy, Message) "
                                       "VALUES (:TimeStamp, :Trigger, :Importancy, :Message)");
    // The lookup creates an empty entry for a new statement, and slot refers to that entry inside
    // the container.
    std::shared_ptr<QSqlQuery> &slot = fPreparedSql[sql];
    if (!slot) {
        auto prepared = std::make_shared<QSqlQuery>(Database());
        if (!prepared->prepare(sql)) {
            if (error)
                *error = prepared->lastError().text();
            // Removes the empty entry again, so the next call tries to prepare afresh. slot refers
            // to nothing after this, hence the immediate return.
            fPreparedSql.remove(sql);
            return false;
        }
        slot = prepared;
    }
    QSqlQuery &q = *slot;
    q.bindValue(QStringLiteral(":TimeStamp"), ts);
    q.bindValue(QStringLiteral(":Trigger"), trigger);
    q.bindValue(QStringLiteral(":Importancy"), importancy);
    q.bindValue(QStringLiteral(":Message"), msg);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// Returns false only when there is no connection; if the fallback row fails too, it throws
// EDatabaseError. LastAuditTrailMsg is set before either outcome, so it holds the message even
// when no row was written.
bool TDataMain::AuditTrail(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &Msg,
                           TAuditTimeStamp TimeStamp)
{
    LastAuditTrailMsg = Msg;
    if (!IsConnected())
        return false;
    const TDateTime ts = TimeStamp.Value == 0 ? CurrentTime() : TimeStamp.Value;
    if (InsertAuditRow(ts, Trigger, importancy, Msg, nullptr)) {
        // The importance is an array index here. A row with a value outside the range stays stored
        // but is not counted.
        if (importancy >= 0 && importancy < AuditImportancyCount)
            ++AuditTrailStatistic[importancy];
        return true;
    }
    // The caller's row could not be stored (a time stamp that is no number, a locked table...):
    // keep at least the message, marked fatal, with the current time.
    QString error;
    if (!InsertAuditRow(CurrentTime(), taDB, iFatal, CoreText::AuditFallbackPrefix + Msg, &error))
        throw EDatabaseError(error.toStdString());
    ++AuditTrailStatistic[iFatal];
    return true;
}

bool TDataMain::AuditTrail(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &FormatMsg,
                           std::initializer_list<TFormatArg> Args, TAuditTimeStamp TimeStamp)
{
    return AuditTrail(Trigger, importancy, FormatText(FormatMsg, Args), TimeStamp);
}

// For callers that must go on whatever happens to the log, such as exception handlers. Formatting
// runs inside the try as well, and a false result for a missing connection is dropped.
void TDataMain::AuditTrailNoThrow(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &FormatMsg,
                                  std::initializer_list<TFormatArg> Args)
{
    try {
        // Without arguments the text is taken as it stands: it may hold a "%" of its own.
        AuditTrail(Trigger, importancy, Args.size() == 0 ? FormatMsg : FormatText(FormatMsg, Args));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

void TDataMain::LoadAuditTrailStatistic()
{
    if (!IsConnected())
        return;
    // One pass over the table instead of one per importance.
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT Importancy, Count(*) FROM AuditTrail GROUP BY Importancy"), {});
    // An importance without rows yields no group in the result, so its old count has to be zeroed
    // here.
    AuditTrailStatistic.fill(0);
    while (q.next()) {
        const int i = q.value(0).toInt();
        // toInt() turns NULL into 0, a valid index, so without the isNull test such rows would
        // overwrite the count of importance 0.
        if (i >= 0 && i < AuditImportancyCount && !q.value(0).isNull())
            AuditTrailStatistic[i] = q.value(1).toInt();
    }
    fAuditStatisticLoaded = true;
}

void TDataMain::EnsureAuditTrailStatistic()
{
    if (!fAuditStatisticLoaded)
        LoadAuditTrailStatistic();
}

// Each period is in days, and zero or less switches its deletion off. Rows with importance 0 match
// neither statement and stay.
void TDataMain::PurgeAuditTrail(int HoldTimeInfosInDay, int HoldTimeErrorsInDay)
{
    if (!IsConnected())
        return;
    const TDateTime now = CurrentTime();
    // Rows before the midnight that starts the day N days ago go.
    auto purge = [this, now](const QString &sql, int days) {
        QSqlQuery q(Database());
        PrepareOrThrow(q, sql);
        // With now = 45000.6 and 30 days, 44970.6 is floored to 44970: a row stamped 44970.0
        // stays, one stamped 44969.9 goes.
        q.bindValue(QStringLiteral(":Limit"), std::floor(now - days));
        ExecOrThrow(q);
        return q.numRowsAffected();
    };
    int errors = 0, infos = 0;
    {
        // Both deletions in one transaction: one journal and one sync instead of two.
        TDbTransaction transaction(Database());
        if (HoldTimeErrorsInDay > 0)
            errors = purge(QStringLiteral("DELETE FROM AuditTrail WHERE Importancy IN (1, 2) AND TimeStamp < :Limit"),
                           HoldTimeErrorsInDay);
        if (HoldTimeInfosInDay > 0)
            infos = purge(QStringLiteral("DELETE FROM AuditTrail WHERE Importancy > 2 AND TimeStamp < :Limit"),
                          HoldTimeInfosInDay);
        transaction.commit();
    }
    QString report;
    if (errors > 0)
        report = FormatText(CoreText::AuditPurgedErrors, {errors});
    if (infos > 0) {
        if (!report.isEmpty())
            report += QStringLiteral(", ");
        report += FormatText(CoreText::AuditPurgedRows, {infos});
    }
    // Cleared before the report is written: the next count reads the table and so includes the
    // report's own row.
    if (errors > 0 || infos > 0)
        fAuditStatisticLoaded = false;
    if (!report.isEmpty())
        AuditTrail(taDB, iHint, report + CoreText::AuditPurgedSuffix);
}

QString TDataMain::GetAuditTrailImpotancyStr(TAuditImportancy importancy)
{
    switch (importancy) {
    case iFatal: return QStringLiteral("Fatal");
    case iError: return QStringLiteral("Error");
    case iWarning: return QStringLiteral("Warning");
    case iInfo: return QStringLiteral("Info");
    case iHint: return QStringLiteral("Hint");
    }
    return QStringLiteral("?");
}

QString TDataMain::GetAuditTrailTriggerStr(TAuditTrigger Trigger)
{
    switch (Trigger) {
    case taUser: return QStringLiteral("User");
    case taDB: return QStringLiteral("DB");
    case taCloud: return QStringLiteral("Cloud");
    }
    return QStringLiteral("?");
}

void TDataMain::OpenAuditTrailQuery()
{
    if (!IsConnected())
        return;
    TChunkedStatement st;
    st.Columns = QStringLiteral("TimeStamp, Trigger, Importancy, Message");
    st.From = QStringLiteral("AuditTrail");
    // The end is exclusive, so adjoining ranges never show the same row twice.
    st.Where = QStringLiteral("(TimeStamp >= :FDate) AND (TimeStamp < :EDate)");
    // The rowid keeps rows of the same moment in the order they were written.
    st.Order = {{QStringLiteral("TimeStamp"), false, true}, {QStringLiteral("AuditTrail.rowid"), false, true}};
    st.Binds = {{QStringLiteral(":FDate"), RangeStartDate}, {QStringLiteral(":EDate"), RangeEndDate}};
    fAuditTrailModel->Run(Database(), st);
    fAuditTrailOpen = true;
}

void TDataMain::CloseAuditTrailQuery()
{
    fAuditTrailModel->Clear();
    fAuditTrailOpen = false;
}
