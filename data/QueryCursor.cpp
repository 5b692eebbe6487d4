/*
 * Runs the statement of a period query into a chunked model and walks its rows with a cursor that
 * is only a row number. A derived cursor supplies the columns, tables, conditions and order;
 * Statement joins them with the stored range and person filter, and Run hands the result to the
 * model. Open has to come first, because it stores the connection that Refresh uses again. The
 * model half adds calculated columns behind the selected ones and computes them from the selected
 * values whenever they are read.
 */
#include "data/QueryCursor.h"

#include "base/SqlUtil.h"

// ---- Model

TCalculatedModel::TCalculatedModel(const char *const *FieldNames, int ColumnCount, int SelectedColumnCount,
                                   QObject *parent)
    : TChunkedQueryModel(parent), fFieldNames(FieldNames), fColumnCount(ColumnCount),
      fSelectedColumnCount(SelectedColumnCount)
{
}

int TCalculatedModel::ColumnOfName(const char *const *FieldNames, int ColumnCount, const QString &Name)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (Name.compare(QLatin1String(FieldNames[c]), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The calculated columns are added only while the model reports the expected number of selected
// columns. With 5 selected columns and 7 names the result is 7; if the model reports 0, the result
// is 0.
int TCalculatedModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const int selected = SelectedColumnCount();
    return selected == fSelectedColumnCount ? fColumnCount : selected;
}

QVector<QVariant> TCalculatedModel::selectedRow(int Row) const
{
    QVector<QVariant> values(fSelectedColumnCount);
    for (int c = 0; c < fSelectedColumnCount; ++c)
        values[c] = RawValue(Row, c);
    return values;
}

// Works on the values handed over and does not touch the model's rows. A row with too few values
// or a column out of range gives an invalid QVariant.
QVariant TCalculatedModel::ValueOf(const QVector<QVariant> &Row, int Column) const
{
    if (Column < 0 || Column >= fColumnCount || Row.size() < fSelectedColumnCount)
        return {};
    return Column >= fSelectedColumnCount ? Calculated(Row, Column) : Row[Column];
}

QVariant TCalculatedModel::Value(int Row, int Column) const
{
    if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= fColumnCount)
        return {};
    if (Column >= fSelectedColumnCount)
        return Calculated(selectedRow(Row), Column);
    return RawValue(Row, Column);
}

QVariant TCalculatedModel::data(const QModelIndex &item, int role) const
{
    // The base class knows only the selected columns, so the calculated ones are answered here.
    // They have a value for display and edit; other roles get an invalid QVariant.
    if (item.isValid() && item.column() >= fSelectedColumnCount && SelectedColumnCount() == fSelectedColumnCount) {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return Value(item.row(), item.column());
    }
    return TChunkedQueryModel::data(item, role);
}

QVariant TCalculatedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= fSelectedColumnCount &&
        section < fColumnCount && SelectedColumnCount() == fSelectedColumnCount)
        return QString::fromLatin1(fFieldNames[section]);
    return TChunkedQueryModel::headerData(section, orientation, role);
}

// ---- Cursor

void TQueryCursor::SetRange(qint64 FDate, qint64 EDate)
{
    fFDate = FDate;
    fEDate = EDate;
}

void TQueryCursor::SetPersonFilter(bool AllPersons, qint64 PersonId)
{
    fAllPersons = AllPersons;
    fPersonId = PersonId;
}

TChunkedStatement TQueryCursor::Statement() const
{
    TChunkedStatement s;
    s.Columns = Columns();
    s.From = From();
    s.CountFrom = CountFrom();
    // The person condition stands in front only when the filter is on. Its placeholder :PersId is
    // bound further down under the same test, so text and binds must change together.
    s.Where = (fAllPersons ? QString() : PersonCondition() + QStringLiteral(" AND ")) + PeriodCondition();
    s.Order = ParseOrderText(OrderText());
    // The order table's orders may leave rows of equal keys; the rowid puts them in a fixed
    // order, so any chunk can be fetched from either end and a row's key says where it stands.
    s.Order.append({MainTable() + QStringLiteral(".rowid"), false, true});
    const QStringList notNull = NotNullExpressions();
    // An order term is marked when its whole expression equals one of the listed texts, letter
    // case ignored; a different spelling of the same column stays unmarked.
    for (TOrderTerm &t : s.Order)
        if (notNull.contains(t.Expr, Qt::CaseInsensitive))
            t.NotNull = true;
    if (!fAllPersons)
        s.Binds.append({QStringLiteral(":PersId"), fPersonId});
    s.Binds.append({QStringLiteral(":FDate"), fFDate});
    s.Binds.append({QStringLiteral(":EDate"), fEDate});
    return s;
}

QString TQueryCursor::SelectText() const
{
    const TChunkedStatement s = Statement();
    return QStringLiteral("SELECT ") + s.Columns + QStringLiteral(" FROM ") + s.From + QStringLiteral(" WHERE ") +
           s.Where + QStringLiteral(" ORDER BY ") + OrderTextOf(s.Order);
}

void TQueryCursor::Run()
{
    TChunkedQueryModel &model = QueryModel();
    model.Run(fDb, Statement());
    // Must be set before First, which puts the cursor on row 0 only while the query is open.
    fOpen = true;
    First();
}

// Stores the connection before running. If the statement fails, Close drops it again, so a later
// Refresh does nothing until the next successful Open.
void TQueryCursor::Open(const QSqlDatabase &Db)
{
    fDb = Db;
    try {
        Run();
    } catch (...) {
        Close();
        throw;
    }
}

void TQueryCursor::Refresh()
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

void TQueryCursor::Close()
{
    // The model keeps no statement open; it forgets the connection so that it can be closed.
    QueryModel().Clear();
    fOpen = false;
    fRow = -1;
    fEof = true;
    fDb = QSqlDatabase();
}

// An empty or closed query gives row -1 with Eof set at once, so a loop that tests Eof first does
// not enter its body.
void TQueryCursor::First()
{
    fRow = fOpen && QueryModel().rowCount() > 0 ? 0 : -1;
    fEof = fRow < 0;
}

void TQueryCursor::Next()
{
    if (fRow < 0) {
        fEof = true;
        return;
    }
    TChunkedQueryModel &model = QueryModel();
    // At the last row fetched so far the model is asked for more before the end is decided. With 3
    // rows and the cursor on row 2, a successful fetch moves it to row 3; with nothing left it
    // stays on 2 and Eof is set.
    if (fRow + 1 >= model.rowCount() && model.canFetchMore())
        model.fetchMore();
    if (fRow + 1 < model.rowCount())
        ++fRow;
    else
        fEof = true;
}

bool TQueryCursor::Seek(int Row)
{
    if (!fOpen || Row < 0 || Row >= QueryModel().rowCount())
        return false;
    fRow = Row;
    // A successful seek also ends an Eof state, so walking can go on from the new row.
    fEof = false;
    return true;
}

void TQueryCursor::SeekFirst(const QString &Condition, const QList<QPair<QString, QVariant>> &Binds)
{
    if (fRow < 0 || fEof)
        return;
    TChunkedQueryModel &model = QueryModel();
    // The seek needs the number of rows; a count still running is waited for.
    model.WaitForRowCount();
    // The search begins at the current row itself, so the cursor stays where it is if that row
    // already fits. To find the next match, call Next first.
    const int found = model.FindFirst(Condition, Binds, fRow);
    if (found >= 0) {
        fRow = found;
        return;
    }
    fRow = model.rowCount() - 1;
    fEof = true;
}
