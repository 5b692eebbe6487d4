/*
 * Supplies what is particular to the journal: the sort texts, the select list and joins that the
 * base cursor asks for through overrides, and the text columns worked out from each row's raw
 * values. The sort texts for expenses come from the same table. Column positions tie the parts
 * together, as the enum, the field names and the select list have to agree. Times are handled as
 * ticks since midnight.
 */
#include "data/JournalQuery.h"

#include "base/DateTimeBase.h"
#include "base/Conversions.h"
#include "base/SqlUtil.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <array>

namespace {

// Indexed by TJournalModel::Column, so a new column needs its name at the same position here. The
// array size comes from ColumnCount, and a forgotten name would still compile, leaving a null
// pointer at the end.
const std::array<const char *, TJournalModel::ColumnCount> FieldNames = {
    "CostId",       "PersId",         "ActDate",        "StartTime", "EndTime",  "Time100Min",
    "FirstName",    "LastName",       "Text",           "CostName",  "CatId",    "ShortText",
    "ActDateAsStr", "StartTimeAsStr", "EndTimeAsStr",   "Calc",      "PersName"};

// The order table: journal and expense order per key and direction.
struct OrderLine {
    const char *journalAsc, *journalDesc, *spesenAsc, *spesenDesc;
};
// Descending does not reverse every column. By person or cost unit the journal turns just that key
// and keeps its dates ascending, while the expenses turn the date as well.
const OrderLine OrderTable[] = {
    {"ActDate, StartTime, Journal.PersId, Journal.CostId", "ActDate DESC, StartTime DESC, Journal.PersId, Journal.CostId",
     "ActDate ASC, Expense.PersId, Expense.CostId, BelegNo", "ActDate DESC, Expense.PersId, Expense.CostId, BelegNo"},
    {"Journal.PersId, ActDate, StartTime", "Journal.PersID DESC, ActDate, StartTime",
     "Expense.PersId, ActDate ASC, Expense.CostId, BelegNo", "Expense.PersID, ActDate DESC, Expense.CostId, BelegNo"},
    {"Cost.CostName ASC, ActDate ASC, StartTime", "Cost.CostName DESC, ActDate, StartTime",
     "CostName, ActDate ASC, Expense.PersId, BelegNo", "CostName DESC, ActDate DESC, Expense.PersId, BelegNo"},
};

// otDate leaves the switch and shares the final return, so a value outside the enum also gets the
// date order.
const OrderLine &LineOf(TOrderTyp Typ)
{
    switch (Typ) {
    case otPers: return OrderTable[1];
    case otCost: return OrderTable[2];
    case otDate: break;
    }
    return OrderTable[0];
}

// A stored end of 0 (and the migration's 240000) is the end of the day.
qint64 EffectiveEnd(qint64 endTicks) { return endTicks == 0 ? TicksPerDay : endTicks; }

} // namespace

QString JournalOrderText(bool Dir, TOrderTyp Typ)
{
    return QString::fromLatin1(Dir ? LineOf(Typ).journalAsc : LineOf(Typ).journalDesc);
}

QString SpesenOrderText(bool Dir, TOrderTyp Typ)
{
    return QString::fromLatin1(Dir ? LineOf(Typ).spesenAsc : LineOf(Typ).spesenDesc);
}

QString JournalStartOrderText() { return QStringLiteral("ActDate, StartTime, Journal.PersID, Journal.CostId"); }

QString SpesenStartOrderText() { return QStringLiteral("ActDate"); }

// ---- Model

TJournalModel::TJournalModel(QObject *parent)
    : TCalculatedModel(FieldNames.data(), ColumnCount, SelectedColumnCount, parent)
{
}

int TJournalModel::ColumnOf(const QString &FieldName) { return ColumnOfName(FieldNames.data(), ColumnCount, FieldName); }

QString TJournalModel::FieldName(int Column)
{
    return Column >= 0 && Column < ColumnCount ? QString::fromLatin1(FieldNames[Column]) : QString();
}

// Row.value() yields an invalid variant for a position the row lacks, which then reads as 0 or
// empty text instead of running past the end.
QVariant TJournalModel::Calculated(const QVector<QVariant> &Row, int Column) const
{
    auto raw = [&Row](int c) { return Row.value(c); };
    switch (Column) {
    case colActDateAsStr:
        return QLocale().toString(DayNumberToDate(raw(colActDate).toLongLong()), QLocale::ShortFormat);
    case colStartTimeAsStr:
        return TimeToStr24(TicksToTime(raw(colStartTime).toLongLong()));
    case colEndTimeAsStr:
        return TimeToStr24(TicksToTime(EffectiveEnd(raw(colEndTime).toLongLong())));
    case colCalc: {
        const qint64 start = raw(colStartTime).toLongLong();
        const qint64 end = EffectiveEnd(raw(colEndTime).toLongLong());
        // An entry from 22:00 with a stored end of 0 gives 24:00 minus 22:00, two hours; with the
        // raw 0 the duration would be negative. An unset IndustrieMinutes counts as false.
        return TimeToStrInd(IndustrieMinutes && IndustrieMinutes(), TicksToTime(end - start));
    }
    case colPersName: {
        const QString first = raw(colFirstName).toString();
        const QString last = raw(colLastName).toString();
        // Without a last name the separating space is dropped; an entry with no matching person
        // yields an empty text.
        return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
    }
    default: break;
    }
    return {};
}

// ---- Query and cursor

TJournalQuery::TJournalQuery() : fModel(std::make_unique<TJournalModel>()), fOrder(JournalStartOrderText()) {}

// Close() has to run here, while fModel still exists: members are gone before the base destructor
// starts, and QueryModel() hands out *fModel.
TJournalQuery::~TJournalQuery() { Close(); }

// This only stores the text; a query already open is not run again here.
void TJournalQuery::SetOrder(bool Dir, TOrderTyp Typ) { fOrder = JournalOrderText(Dir, Typ); }

// Calculated() reads values by position, so this list must keep the order of the enum from
// colCostId to colShortText.
QString TJournalQuery::Columns() const
{
    return QStringLiteral("Journal.CostId, Journal.PersId, ActDate, StartTime, EndTime, Time100Min, "
                          "Pers.FirstName, Pers.LastName, Journal.Text, Cost.CostName, Cat.CatId, Cat.ShortText");
}

// The left joins keep an entry whose person, cost unit or category has no row; its joined columns
// are then null.
QString TJournalQuery::From() const
{
    return QStringLiteral("Journal LEFT JOIN Pers ON (Journal.PersId = Pers.PersID) "
                          "LEFT JOIN Cost ON (Journal.CostId = Cost.CostId) "
                          "LEFT JOIN Cat ON (Journal.CatId = Cat.CatId)");
}

QStringList TJournalQuery::NotNullExpressions() const
{
    // Columns declared NOT NULL in table Journal.
    return {QStringLiteral("ActDate"), QStringLiteral("StartTime"), QStringLiteral("Journal.PersId"),
            QStringLiteral("Journal.PersID"), QStringLiteral("Journal.CostId")};
}

QVariant TJournalQuery::Field(int Column) const
{
    if (!IsOpen() || CurrentRow() < 0)
        return {};
    return fModel->Value(CurrentRow(), Column);
}

QVariant TJournalQuery::Field(const QString &Name) const { return Field(TJournalModel::ColumnOf(Name)); }
