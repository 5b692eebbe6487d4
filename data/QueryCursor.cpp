#include "data/QueryCursor.h"

#include "base/SqlUtil.h"

// ---- Model

TCalculatedModel::TCalculatedModel(const char *const *FieldNames, int ColumnCount, int SelectedColumnCount,
                                   QObject *parent)
    : QSqlQueryModel(parent), fFieldNames(FieldNames), fColumnCount(ColumnCount),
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

int TCalculatedModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const int selected = QSqlQueryModel::columnCount(parent);
    return selected == fSelectedColumnCount ? fColumnCount : selected;
}

QVariant TCalculatedModel::Value(int Row, int Column) const
{
    if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= fColumnCount)
        return {};
    if (Column >= fSelectedColumnCount)
        return Calculated(Row, Column);
    return Raw(Row, Column);
}

QVariant TCalculatedModel::data(const QModelIndex &item, int role) const
{
    if (item.isValid() && item.column() >= fSelectedColumnCount &&
        QSqlQueryModel::columnCount() == fSelectedColumnCount) {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return Calculated(item.row(), item.column());
    }
    return QSqlQueryModel::data(item, role);
}

QVariant TCalculatedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= fSelectedColumnCount &&
        section < fColumnCount && QSqlQueryModel::columnCount() == fSelectedColumnCount)
        return QString::fromLatin1(fFieldNames[section]);
    return QSqlQueryModel::headerData(section, orientation, role);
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

void TQueryCursor::Run()
{
    QSqlQuery q(fDb);
    PrepareOrThrow(q, SelectText());
    if (!fAllPersons)
        q.bindValue(QStringLiteral(":PersId"), fPersonId);
    q.bindValue(QStringLiteral(":FDate"), fFDate);
    q.bindValue(QStringLiteral(":EDate"), fEDate);
    ExecOrThrow(q);
    QSqlQueryModel &model = QueryModel();
    model.setQuery(std::move(q));
    if (model.lastError().isValid()) {
        const QString error = model.lastError().text();
        Close();
        throw EDatabaseError(error.toStdString());
    }
    fOpen = true;
    First();
}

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
    // The statement must be gone before the connection closes under it.
    QueryModel().clear();
    fOpen = false;
    fRow = -1;
    fEof = true;
    fDb = QSqlDatabase();
}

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
    QSqlQueryModel &model = QueryModel();
    if (fRow + 1 >= model.rowCount() && model.canFetchMore())
        model.fetchMore();
    if (fRow + 1 < model.rowCount())
        ++fRow;
    else
        fEof = true;
}
