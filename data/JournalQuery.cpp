#include "data/JournalQuery.h"

#include "base/DateTimeBase.h"
#include "base/Conversions.h"
#include "base/SqlUtil.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <array>

namespace {

const std::array<const char *, TJournalModel::ColumnCount> FieldNames = {
    "CostId",       "PersId",         "ActDate",        "StartTime", "EndTime",  "Time100Min",
    "FirstName",    "LastName",       "Text",           "CostName",  "CatId",    "ShortText",
    "ActDateAsStr", "StartTimeAsStr", "EndTimeAsStr",   "Calc",      "PersName"};

// The order table: journal and expense order per key and direction.
struct OrderLine {
    const char *journalAsc, *journalDesc, *spesenAsc, *spesenDesc;
};
const OrderLine OrderTable[] = {
    {"ActDate, StartTime, Journal.PersId, Journal.CostId", "ActDate DESC, StartTime DESC, Journal.PersId, Journal.CostId",
     "ActDate ASC, Expense.PersId, Expense.CostId, BelegNo", "ActDate DESC, Expense.PersId, Expense.CostId, BelegNo"},
    {"Journal.PersId, ActDate, StartTime", "Journal.PersID DESC, ActDate, StartTime",
     "Expense.PersId, ActDate ASC, Expense.CostId, BelegNo", "Expense.PersID, ActDate DESC, Expense.CostId, BelegNo"},
    {"Cost.CostName ASC, ActDate ASC, StartTime", "Cost.CostName DESC, ActDate, StartTime",
     "CostName, ActDate ASC, Expense.PersId, BelegNo", "CostName DESC, ActDate DESC, Expense.PersId, BelegNo"},
};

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

TJournalModel::TJournalModel(QObject *parent) : QSqlQueryModel(parent) {}

int TJournalModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const int selected = QSqlQueryModel::columnCount(parent);
    return selected == SelectedColumnCount ? ColumnCount : selected;
}

int TJournalModel::ColumnOf(const QString &FieldName)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (FieldName.compare(QLatin1String(FieldNames[c]), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString TJournalModel::FieldName(int Column)
{
    return Column >= 0 && Column < ColumnCount ? QString::fromLatin1(FieldNames[Column]) : QString();
}

QVariant TJournalModel::Value(int Row, int Column) const
{
    if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= ColumnCount)
        return {};
    if (Column >= SelectedColumnCount)
        return Calculated(Row, Column);
    return QSqlQueryModel::data(index(Row, Column), Qt::DisplayRole);
}

QVariant TJournalModel::Calculated(int Row, int Column) const
{
    auto raw = [this, Row](int c) { return QSqlQueryModel::data(index(Row, c), Qt::DisplayRole); };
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
        return TimeToStrInd(IndustrieMinutes && IndustrieMinutes(), TicksToTime(end - start));
    }
    case colPersName: {
        const QString first = raw(colFirstName).toString();
        const QString last = raw(colLastName).toString();
        return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
    }
    default: break;
    }
    return {};
}

QVariant TJournalModel::data(const QModelIndex &item, int role) const
{
    if (item.isValid() && item.column() >= SelectedColumnCount &&
        QSqlQueryModel::columnCount() == SelectedColumnCount) {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return Calculated(item.row(), item.column());
    }
    return QSqlQueryModel::data(item, role);
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= SelectedColumnCount &&
        section < ColumnCount && QSqlQueryModel::columnCount() == SelectedColumnCount)
        return FieldName(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

// ---- Query and cursor

TJournalQuery::TJournalQuery() : fModel(std::make_unique<TJournalModel>()), fOrder(JournalStartOrderText()) {}

TJournalQuery::~TJournalQuery() { Close(); }

void TJournalQuery::SetRange(qint64 FDate, qint64 EDate)
{
    fFDate = FDate;
    fEDate = EDate;
}

void TJournalQuery::SetPersonFilter(bool AllPersons, qint64 PersonId)
{
    fAllPersons = AllPersons;
    fPersonId = PersonId;
}

void TJournalQuery::SetOrder(bool Dir, TOrderTyp Typ) { fOrder = JournalOrderText(Dir, Typ); }

QString TJournalQuery::SelectText() const
{
    // The person is a bound parameter like the dates; only the order text of the fixed table is
    // put into the statement as it stands.
    return QStringLiteral("SELECT Journal.CostId, Journal.PersId, ActDate, StartTime, EndTime, Time100Min, "
                          "Pers.FirstName, Pers.LastName, Journal.Text, Cost.CostName, Cat.CatId, Cat.ShortText "
                          "FROM Journal LEFT JOIN Pers ON (Journal.PersId = Pers.PersID) "
                          "LEFT JOIN Cost ON (Journal.CostId = Cost.CostId) "
                          "LEFT JOIN Cat ON (Journal.CatId = Cat.CatId) WHERE ") +
           (fAllPersons ? QString() : QStringLiteral("(Journal.PersId = :PersId) AND ")) +
           QStringLiteral("(ActDate >= :FDate) AND (ActDate < :EDate) ORDER BY ") + fOrder;
}

void TJournalQuery::Run()
{
    QSqlQuery q(fDb);
    PrepareOrThrow(q, SelectText());
    if (!fAllPersons)
        q.bindValue(QStringLiteral(":PersId"), fPersonId);
    q.bindValue(QStringLiteral(":FDate"), fFDate);
    q.bindValue(QStringLiteral(":EDate"), fEDate);
    ExecOrThrow(q);
    fModel->setQuery(std::move(q));
    if (fModel->lastError().isValid()) {
        const QString error = fModel->lastError().text();
        Close();
        throw EDatabaseError(error.toStdString());
    }
    fOpen = true;
    First();
}

void TJournalQuery::Open(const QSqlDatabase &Db)
{
    fDb = Db;
    try {
        Run();
    } catch (...) {
        Close();
        throw;
    }
}

void TJournalQuery::Refresh()
{
    if (!fDb.isValid())
        return;
    try {
        Run();
    } catch (...) {
        Close();
        throw;
    }
}

void TJournalQuery::Close()
{
    // The statement must be gone before the connection closes under it.
    fModel->clear();
    fOpen = false;
    fRow = -1;
    fEof = true;
    fDb = QSqlDatabase();
}

void TJournalQuery::First()
{
    fRow = fOpen && fModel->rowCount() > 0 ? 0 : -1;
    fEof = fRow < 0;
}

void TJournalQuery::Next()
{
    if (fRow < 0) {
        fEof = true;
        return;
    }
    if (fRow + 1 >= fModel->rowCount() && fModel->canFetchMore())
        fModel->fetchMore();
    if (fRow + 1 < fModel->rowCount())
        ++fRow;
    else
        fEof = true;
}

QVariant TJournalQuery::Field(int Column) const
{
    if (!fOpen || fRow < 0)
        return {};
    return fModel->Value(fRow, Column);
}

QVariant TJournalQuery::Field(const QString &Name) const { return Field(TJournalModel::ColumnOf(Name)); }
