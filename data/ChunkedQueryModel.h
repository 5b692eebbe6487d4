#pragma once
// A table model over one SELECT that never loads the whole result: it knows its row count from
// SQL (counted on a thread of its own when the count takes longer than a few milliseconds),
// fetches only the chunks of rows a view or a cursor asks for, and drops the chunks it used
// least recently once it holds more than MaxChunks. Sorting stays in SQL: the statement's order
// is made total by a unique key, so any chunk can be fetched from either end of the result or
// by seeking from the key of a neighbouring chunk, and the position of a row is a count of the
// rows before its key.
//
// Called on the main thread only; the background count works on a read-only connection of its
// own and hands its result back through the event loop.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

// One term of the order: an expression of the statement and its direction. NotNull tells that
// the expression never gives NULL (a column declared NOT NULL of the main table), which lets a
// seek use an index on it.
struct TOrderTerm {
    QString Expr;
    bool Desc = false;
    bool NotNull = false;
};

// The parts of the statement. The rows are SELECT Columns FROM From WHERE Where ORDER BY Order.
// CountFrom is what the count and the aggregates read (the main table with only the joins that
// can change the number of rows); empty means From. Binds are the values of the named
// placeholders of Where.
struct TChunkedStatement {
    QString Columns;
    QString From;
    QString CountFrom;
    QString Where;
    QList<TOrderTerm> Order;
    QList<QPair<QString, QVariant>> Binds;
};

// Parses an order text of the kind "Cost.CostName DESC, ActDate ASC, StartTime" into terms.
QList<TOrderTerm> ParseOrderText(const QString &OrderText);
QString OrderTextOf(const QList<TOrderTerm> &Terms);

class TBackgroundCount;

class TChunkedQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TChunkedQueryModel(QObject *parent = nullptr);
    ~TChunkedQueryModel() override;

    // Rows per chunk, how many chunks stay in memory, and how long the count may take on the
    // main thread before it goes on in the background (0: always in the background, where the
    // database is a file). Set before Run.
    int ChunkSize = 256;
    int MaxChunks = 64;
    int CountBudgetMs = 25;

    // Runs the statement: the rows are counted and the first chunk fetched. Throws
    // EDatabaseError when the statement fails (the model is empty then).
    void Run(const QSqlDatabase &Db, const TChunkedStatement &Statement);
    // Forgets the statement and every row.
    void Clear();
    bool IsActive() const { return fActive; }
    // The whole statement as it runs (placeholders still in it).
    QString SelectText() const;
    const TChunkedStatement &Statement() const { return fStatement; }

    // While the background count runs the model grows as a view scrolls (fetchMore); afterwards
    // it has all rows.
    bool RowCountKnown() const { return fCountKnown; }
    // Waits for the background count (the event loop runs meanwhile); false when it failed.
    bool WaitForRowCount();
    // Rows held in memory now.
    int FetchedRows() const;
    // Number of statements that fetched rows since Run (for tests of the fetching).
    int ChunkQueries() const { return fChunkQueries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    // A selected column of a row (its chunk fetched when needed); invalid outside the rows.
    QVariant RawValue(int Row, int Column) const;
    // Column of a selected column by its name as the statement gives it; -1 when none.
    int SelectedColumn(const QString &Name) const;

    // The first row at or after FromRow that satisfies Condition (an SQL condition with the
    // named placeholders of Binds), found by SQL without fetching the rows between; -1 when
    // there is none.
    int FindFirst(const QString &Condition, const QList<QPair<QString, QVariant>> &Binds, int FromRow) const;
    // Aggregates (such as "count(*)", "sum(Time100Min)") over every row of the statement.
    QVector<QVariant> Aggregate(const QStringList &Expressions) const;
    // Hands the selected columns of rows From..To (inclusive, in order) to Row one after the
    // other without keeping them; Row returns false to stop.
    void ForEachRow(int From, int To, const std::function<bool(const QVector<QVariant> &Values)> &Row) const;

protected:
    // Rows of the model are those of the statement; subclasses add calculated columns.
    int SelectedColumnCount() const { return fColumnNames.size(); }

private:
    struct Chunk {
        QVector<QVector<QVariant>> Rows; // selected columns, then the order keys
        quint64 Used = 0;
    };
    friend class TBackgroundCount;

    QString bindName(int i) const;
    QString whereWith(const QString &Extra) const;
    QString orderText(bool Reversed) const;
    QString selectList() const;
    // "after" (or, with Before, "before") the key in the order; Binds receives the values.
    QString keyCondition(const QVector<QVariant> &Key, bool Before, QList<QPair<QString, QVariant>> &Binds) const;
    QVector<QVariant> keyOf(const QVector<QVariant> &Row) const;
    QVector<QVector<QVariant>> select(const QString &Where, const QList<QPair<QString, QVariant>> &Extra,
                                      bool Reversed, int Limit, int Offset) const;
    int countWhere(const QString &Extra, const QList<QPair<QString, QVariant>> &Binds) const;
    const QVector<QVariant> *row(int Row) const;
    void loadChunk(int Index) const;
    void dropFarChunks(int Keep) const;
    void countDone(quint64 Generation, qint64 Count, bool Ok);
    void setRowCount(int Count);

    QSqlDatabase fDb;
    TChunkedStatement fStatement;
    QStringList fColumnNames;
    bool fActive = false;
    bool fCountKnown = false;
    bool fCountFailed = false;
    int fRows = 0;           // rows the model reports
    bool fPrefixEnd = false; // while counting: the growing prefix reached the end
    quint64 fGeneration = 0;
    mutable QHash<int, Chunk> fChunks;
    mutable quint64 fUseClock = 0;
    mutable int fChunkQueries = 0;
    std::unique_ptr<TBackgroundCount> fCounter;
};
