#pragma once
// A query of one period that a grid shows and the data module walks with a cursor: the rows of
// day numbers FDate..EDate (end exclusive), of all persons or of one. The statement runs on the
// data module's connection into a model that knows its row count and fetches only the chunks a
// view or the cursor reaches (TChunkedQueryModel); the cursor is a row number, and the seeks of
// the data module find their row by SQL instead of walking over the rows before it. The journal
// and the expense query are two of them. Main thread only.
#include "data/ChunkedQueryModel.h"

#include <QSqlDatabase>
#include <QString>

// The rows of such a query with calculated text columns after the selected ones. FieldNames
// names every column, the selected ones first; a derived model computes the others.
class TCalculatedModel : public TChunkedQueryModel {
    Q_OBJECT
public:
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The value of a field of a row; the calculated ones as their texts.
    QVariant Value(int Row, int Column) const;
    // The value of a field in a row of selected values as ForEachRow hands them over.
    QVariant ValueOf(const QVector<QVariant> &Row, int Column) const;

protected:
    TCalculatedModel(const char *const *FieldNames, int ColumnCount, int SelectedColumnCount, QObject *parent);
    // A calculated column of a row given by its selected values.
    virtual QVariant Calculated(const QVector<QVariant> &Row, int Column) const = 0;
    // Column of a field name in a name table (letter case ignored); -1 when unknown.
    static int ColumnOfName(const char *const *FieldNames, int ColumnCount, const QString &Name);

private:
    QVector<QVariant> selectedRow(int Row) const;

    const char *const *fFieldNames;
    int fColumnCount;
    int fSelectedColumnCount;
};

class TQueryCursor {
public:
    virtual ~TQueryCursor() = default;
    TQueryCursor(const TQueryCursor &) = delete;
    TQueryCursor &operator=(const TQueryCursor &) = delete;

    // The parameters take effect at the next Open or Refresh.
    void SetRange(qint64 FDate, qint64 EDate);
    qint64 FDate() const { return fFDate; }
    qint64 EDate() const { return fEDate; }
    // All persons, or only the rows of PersonId.
    void SetPersonFilter(bool AllPersons, qint64 PersonId);
    bool AllPersons() const { return fAllPersons; }
    qint64 FilterPersonId() const { return fPersonId; }
    // The statement as it runs, with the placeholders :PersId (only with the person filter),
    // :FDate and :EDate.
    QString SelectText() const;
    // The parts of the statement (the order made total by the main table's rowid).
    TChunkedStatement Statement() const;
    // The order as the order table gives it.
    virtual QString OrderText() const = 0;

    // Runs the statement on the connection; the cursor goes to the first row. Throws
    // EDatabaseError when it fails (the query is closed then).
    void Open(const QSqlDatabase &Db);
    // Runs the statement again on the same connection; the cursor goes to the first row.
    void Refresh();
    void Close();
    bool IsOpen() const { return fOpen; }

    // The cursor: the current row (-1 on an empty or closed query). At the last row Next sets
    // Eof and stays there.
    void First();
    void Next();
    bool Eof() const { return fEof; }
    int CurrentRow() const { return fRow; }
    // Moves the cursor to a row; false (cursor unchanged) outside the rows.
    bool Seek(int Row);
    // Moves the cursor to the first row at or after the current one that satisfies Condition
    // (SQL on the statement's columns with the named placeholders of Binds), found by SQL;
    // without one the cursor goes to the last row and Eof is set.
    void SeekFirst(const QString &Condition, const QList<QPair<QString, QVariant>> &Binds);

protected:
    TQueryCursor() = default;
    virtual TChunkedQueryModel &QueryModel() const = 0;
    virtual QString Columns() const = 0;
    virtual QString From() const = 0;
    // The main table (its rowid makes the order total) and the condition of the person filter.
    virtual QString MainTable() const = 0;
    // What the count and the totals read: the main table, with the joins that can drop rows.
    virtual QString CountFrom() const { return MainTable(); }
    virtual QString PersonCondition() const = 0;
    virtual QString PeriodCondition() const = 0;
    // Order expressions that are never NULL.
    virtual QStringList NotNullExpressions() const { return {}; }

private:
    void Run();

    qint64 fFDate = 0;
    qint64 fEDate = 0;
    bool fAllPersons = true;
    qint64 fPersonId = -1;
    QSqlDatabase fDb;
    bool fOpen = false;
    int fRow = -1;
    bool fEof = true;
};
