#pragma once
// A query of one period that a grid shows and the data module walks with a cursor: the rows of
// day numbers FDate..EDate (end exclusive), of all persons or of one. The statement runs on the
// data module's connection into a model that fetches its rows in chunks as a view scrolls, and
// the cursor fetches only as far as it moves. The journal and the expense query are two of them.
// Main thread only.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>

// The rows of such a query with calculated text columns after the selected ones. FieldNames
// names every column, the selected ones first; a derived model computes the others.
class TCalculatedModel : public QSqlQueryModel {
    Q_OBJECT
public:
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The value of a field of a fetched row; the calculated ones as their texts.
    QVariant Value(int Row, int Column) const;

protected:
    TCalculatedModel(const char *const *FieldNames, int ColumnCount, int SelectedColumnCount, QObject *parent);
    virtual QVariant Calculated(int Row, int Column) const = 0;
    // A selected column of a fetched row.
    QVariant Raw(int Row, int Column) const { return QSqlQueryModel::data(index(Row, Column), Qt::DisplayRole); }
    // Column of a field name in a name table (letter case ignored); -1 when unknown.
    static int ColumnOfName(const char *const *FieldNames, int ColumnCount, const QString &Name);

private:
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
    virtual QString SelectText() const = 0;

    // Runs the statement on the connection; the cursor goes to the first row. Throws
    // EDatabaseError when it fails (the query is closed then).
    void Open(const QSqlDatabase &Db);
    // Runs the statement again on the same connection; the cursor goes to the first row.
    void Refresh();
    void Close();
    bool IsOpen() const { return fOpen; }

    // The cursor: the current row (-1 on an empty or closed query). Next fetches more rows when
    // it reaches the last fetched one; at the last row it sets Eof and stays there.
    void First();
    void Next();
    bool Eof() const { return fEof; }
    int CurrentRow() const { return fRow; }

protected:
    TQueryCursor() = default;
    virtual QSqlQueryModel &QueryModel() const = 0;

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
