/*
 * Holds all rows of one select in memory with a cursor row, and a hash from key to row number that
 * Locate uses instead of a scan. Open and Refresh both go through Load, which rebuilds model and
 * hash but leaves the cursor to its caller. A row number is valid for one load only, so Refresh
 * carries the key across.
 */
#include "data/DataTable.h"

#include "schema/Servicedb.h"

#include <QSqlError>
#include <QSqlRecord>

TDataTable::TDataTable(const QString &SelectSql, const QString &KeyField)
    : fSql(SelectSql), fKeyField(KeyField), fModel(std::make_unique<QSqlQueryModel>())
{
}

void TDataTable::Load()
{
    fModel->setQuery(fSql, fDb);
    if (fModel->lastError().isValid()) {
        // Close() clears the model and its last error with it, so the text is copied first.
        const QString error = fModel->lastError().text();
        Close();
        throw EDatabaseError(error.toStdString());
    }
    // For SQLite the model reads rows in chunks, and rowCount() counts just those fetched so far;
    // without this loop later rows would be missing from the hash.
    while (fModel->canFetchMore())
        fModel->fetchMore();
    fKeyColumn = fModel->record().indexOf(fKeyField);
    fRowOfKey.clear();
    const int rows = fModel->rowCount();
    fRowOfKey.reserve(rows);
    for (int r = 0; r < rows; ++r)
        fRowOfKey.insert(fModel->index(r, fKeyColumn).data().toLongLong(), r);
    fOpen = true;
}

void TDataTable::Open(const QSqlDatabase &Db)
{
    fDb = Db;
    Load();
    fRow = fModel->rowCount() > 0 ? 0 : -1;
}

void TDataTable::Close()
{
    // The statement must be gone before the connection closes under it.
    fModel->clear();
    fRowOfKey.clear();
    fRow = -1;
    fOpen = false;
    // No handle may keep the connection alive once the data module removes it.
    fDb = QSqlDatabase();
}

void TDataTable::Refresh()
{
    if (!fOpen)
        return;
    const qint64 key = CurrentKey();
    Load();
    const auto it = fRowOfKey.constFind(key);
    // A cursor on key 7 in row 3 moves to row 4 when a row with key 5 has appeared.
    if (key >= 0 && it != fRowOfKey.constEnd())
        fRow = it.value();
    else
        fRow = fModel->rowCount() > 0 ? 0 : -1;
}

bool TDataTable::Locate(qint64 Key)
{
    const auto it = fRowOfKey.constFind(Key);
    if (!fOpen || it == fRowOfKey.constEnd())
        return false;
    fRow = it.value();
    return true;
}

qint64 TDataTable::CurrentKey() const
{
    if (!fOpen || fRow < 0)
        return -1;
    return fModel->index(fRow, fKeyColumn).data().toLongLong();
}

QVariant TDataTable::Field(const QString &Name) const
{
    if (!fOpen || fRow < 0)
        return {};
    return fModel->record(fRow).value(Name);
}

int TDataTable::RowCount() const { return fOpen ? fModel->rowCount() : 0; }
