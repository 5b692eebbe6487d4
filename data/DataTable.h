#pragma once
// One table of the data module as the grids and dialogs see it: every row in key order in a
// model that a view can show, and a current row (the cursor the dialogs read from and the
// Goto operations move). The tables are small (persons, categories, cost units), so the model
// holds all rows. Main thread only.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>

#include <memory>

class TDataTable {
public:
    TDataTable(const QString &SelectSql, const QString &KeyField);

    // Runs the select on the connection and fetches all rows; the cursor goes to the first row.
    // Throws EDatabaseError when the statement fails (the table stays closed).
    void Open(const QSqlDatabase &Db);
    void Close();
    bool IsOpen() const { return fOpen; }
    // Runs the select again; the cursor stays on its key while that row exists, else it goes to
    // the first row. Nothing happens on a closed table.
    void Refresh();
    // Moves the cursor to the row of that key; false (cursor unchanged) when there is none.
    bool Locate(qint64 Key);
    // Key of the current row; -1 on an empty or closed table.
    qint64 CurrentKey() const;
    int CurrentRow() const { return fRow; }
    // A field of the current row; an invalid value without a current row.
    QVariant Field(const QString &Name) const;
    int RowCount() const;
    QSqlQueryModel *Model() const { return fModel.get(); }

private:
    void Load();

    QString fSql;
    QString fKeyField;
    QSqlDatabase fDb;
    std::unique_ptr<QSqlQueryModel> fModel;
    QHash<qint64, int> fRowOfKey;
    int fKeyColumn = -1;
    int fRow = -1;
    bool fOpen = false;
};
