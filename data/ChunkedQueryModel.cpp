/*
 * Pages through a SELECT in chunks, which are found by the order values of a neighbouring chunk
 * where one is in memory. Run counts the rows and loads chunk 0; later a read goes from RawValue
 * through row, which calls loadChunk for a chunk that is not held. select appends the order values
 * to each row, keyOf takes them off again and keyCondition turns them into SQL. While fCountKnown
 * is false, fRows is only a prefix that fetchMore extends, until a short chunk or countDone
 * settles the number.
 */
#include "data/ChunkedQueryModel.h"

#include "base/SqlUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

// ---- Order texts

QList<TOrderTerm> ParseOrderText(const QString &OrderText)
{
    // Each comma ends a term, so an expression must not contain one itself. "Cost.CostName desc,
    // ActDate" gives Cost.CostName with Desc set and ActDate ascending; NotNull keeps its default
    // of false.
    QList<TOrderTerm> terms;
    const QStringList parts = OrderText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        TOrderTerm term;
        // A direction counts only behind an expression: a lone word, even DESC, is taken as the
        // expression.
        if (words.size() > 1) {
            const QString last = words.last().toUpper();
            if (last == QLatin1String("DESC") || last == QLatin1String("ASC")) {
                term.Desc = last == QLatin1String("DESC");
                words.removeLast();
            }
        }
        term.Expr = words.join(QLatin1Char(' '));
        if (!term.Expr.isEmpty())
            terms.append(term);
    }
    return terms;
}

// Ascending is the default in SQL and is left out. NotNull has no place in the text and is lost.
QString OrderTextOf(const QList<TOrderTerm> &Terms)
{
    QStringList parts;
    for (const TOrderTerm &t : Terms)
        parts << (t.Desc ? t.Expr + QStringLiteral(" DESC") : t.Expr);
    return parts.join(QStringLiteral(", "));
}

// ---- SQLite helpers for the count

namespace {

// Null for a closed connection or one of another driver; the type name is checked before the cast
// because the variant could hold any driver's handle.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The file of a connection, for a second connection on it; empty for a database in memory.
QString fileOf(const QSqlDatabase &db)
{
    QString name = db.databaseName();
    // A name in URI form may carry parameters after a question mark; the local path leaves them
    // out.
    if (name.startsWith(QLatin1String("file:"))) {
        const QUrl url(name);
        name = url.toLocalFile();
    }
    if (name.isEmpty() || name == QLatin1String(":memory:") || !QFileInfo::exists(name))
        return QString();
    return QFileInfo(name).absoluteFilePath();
}

// Whole numbers and booleans are bound as integers, floating numbers as doubles and the rest as
// UTF-8 text. The first value SQLite refuses ends the loop with false.
bool bindAll(sqlite3_stmt *stmt, const QList<QPair<QString, QVariant>> &binds)
{
    for (const auto &b : binds) {
        const QByteArray name = b.first.toUtf8();
        const int i = sqlite3_bind_parameter_index(stmt, name.constData());
        // Index 0 means that the statement has no such placeholder; the value is passed over and
        // is no error.
        if (i == 0)
            continue;
        const QVariant &v = b.second;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i, v.toDouble());
                break;
            default: {
                const QByteArray text = v.toString().toUtf8();
                // SQLite has to take its own copy, since text is destroyed before the statement is
                // stepped.
                rc = sqlite3_bind_text(stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Runs a count on a handle. Returns the SQLite result code (SQLITE_ROW with the count).
int countOn(sqlite3 *db, const QString &sql, const QList<QPair<QString, QVariant>> &binds, qint64 &count)
{
    // count changes only when a row arrives, so the caller must look at the code first. A
    // statement stopped by the deadline or by the destructor comes back as SQLITE_INTERRUPT.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    if (!bindAll(stmt, binds)) {
        sqlite3_finalize(stmt);
        return SQLITE_ERROR;
    }
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return rc;
}

// SQLite gets the address of this, so it must live as long as the progress handler is installed.
struct Deadline {
    QElapsedTimer clock;
    qint64 ms = 0;
};

// SQLite calls this while a statement runs; a result other than 0 stops the statement.
int deadlinePassed(void *arg)
{
    const auto *d = static_cast<const Deadline *>(arg);
    return d->clock.elapsed() >= d->ms ? 1 : 0;
}

} // namespace

// Counts on a read-only connection of its own; the result comes back through the event loop.
// Destroying it interrupts the count and waits for the thread.
class TBackgroundCount {
public:
    // The thread starts in the body, when the lock and the flags already exist. It works on its
    // own copies of the texts and values and reads nothing of the model.
    TBackgroundCount(TChunkedQueryModel *Model, quint64 Generation, const QString &File, const QString &Sql,
                     const QList<QPair<QString, QVariant>> &Binds)
    {
        // The model joins this thread before it goes, so it outlives the thread.
        fThread = std::thread([this, Model, Generation, File, Sql, Binds] {
            qint64 count = 0;
            bool ok = false;
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                // When a writer holds the database, the count waits up to 5 seconds for it instead
                // of failing at once.
                sqlite3_busy_timeout(db, 5000);
                {
                    std::lock_guard<std::mutex> lock(fLock);
                    // If the destructor has set fStop meanwhile, fDb stays null and the count is
                    // not started.
                    fDb = fStop ? nullptr : db;
                }
                if (fDb)
                    ok = countOn(db, Sql, Binds, count) == SQLITE_ROW;
                std::lock_guard<std::mutex> lock(fLock);
                // Cleared under the lock and before the close below, so the destructor cannot
                // interrupt a closed handle.
                fDb = nullptr;
            }
            // Reached after a failed open too, since SQLite usually gives a handle even then;
            // closing null does nothing.
            sqlite3_close(db);
            {
                std::lock_guard<std::mutex> lock(fLock);
                if (fStop)
                    return;
            }
            // The model may be gone by the time the event arrives: the call goes to it as its
            // context and is dropped with it.
            TChunkedQueryModel *target = Model;
            // Queued, because countDone destroys this object and thereby joins this thread. Called
            // directly, the thread would wait for itself.
            QMetaObject::invokeMethod(
                target, [target, Generation, count, ok] { target->countDone(Generation, count, ok); },
                Qt::QueuedConnection);
        });
    }
    ~TBackgroundCount()
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fStop = true;
            if (fDb)
                sqlite3_interrupt(fDb);
        }
        // Joined outside the locked block: the thread takes the lock again on its way out, so
        // joining while holding it could wait forever.
        fThread.join();
    }
    TBackgroundCount(const TBackgroundCount &) = delete;
    TBackgroundCount &operator=(const TBackgroundCount &) = delete;

private:
    std::mutex fLock;
    sqlite3 *fDb = nullptr;
    bool fStop = false;
    std::thread fThread;
};

// ---- Model

TChunkedQueryModel::TChunkedQueryModel(QObject *parent) : QAbstractTableModel(parent) {}

// Defined here because the unique_ptr needs the complete TBackgroundCount. The thread is joined
// while the model is still whole.
TChunkedQueryModel::~TChunkedQueryModel() { fCounter.reset(); }

QString TChunkedQueryModel::bindName(int i) const { return QStringLiteral(":hlkey%1").arg(i); }

QString TChunkedQueryModel::whereWith(const QString &Extra) const
{
    // The "1" lets callers write WHERE in any case. The brackets keep an OR inside its part: "a =
    // 1 OR b = 2" with Extra "c = 3" becomes "(a = 1 OR b = 2) AND (c = 3)".
    QString where = fStatement.Where.isEmpty() ? QStringLiteral("1") : QLatin1Char('(') + fStatement.Where + QLatin1Char(')');
    if (!Extra.isEmpty())
        where += QStringLiteral(" AND (") + Extra + QLatin1Char(')');
    return where;
}

QString TChunkedQueryModel::orderText(bool Reversed) const
{
    // Turning each direction round gives the exact mirror of the order, because SQLite moves the
    // NULLs to the other end as well.
    QList<TOrderTerm> terms = fStatement.Order;
    if (Reversed)
        for (TOrderTerm &t : terms)
            t.Desc = !t.Desc;
    return OrderTextOf(terms);
}

QString TChunkedQueryModel::selectList() const
{
    // The order values go behind the selected columns, where keyOf expects them, and so leave the
    // column numbers unchanged.
    QString list = fStatement.Columns;
    for (const TOrderTerm &t : fStatement.Order)
        list += QStringLiteral(", ") + t.Expr;
    return list;
}

QString TChunkedQueryModel::SelectText() const
{
    QString text = QStringLiteral("SELECT ") + fStatement.Columns + QStringLiteral(" FROM ") + fStatement.From;
    if (!fStatement.Where.isEmpty())
        text += QStringLiteral(" WHERE ") + fStatement.Where;
    if (!fStatement.Order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + orderText(false);
    return text;
}

QString TChunkedQueryModel::keyCondition(const QVector<QVariant> &Key, bool Before,
                                         QList<QPair<QString, QVariant>> &Binds) const
{
    // Each part gives 0 or 1, never NULL, so the condition can also be negated. NULL comes
    // first in ascending and last in descending order, as SQLite sorts it.
    const int base = Binds.size();
    // Numbering starts after the values already in Binds: with two of them the first key value is
    // :hlkey2.
    auto name = [this, base](int i) { return bindName(base + i); };
    auto greater = [&](int i) -> QString { // comes after in ascending terms
        const TOrderTerm &t = fStatement.Order[i];
        if (Key[i].isNull())
            return t.NotNull ? QStringLiteral("1") : QStringLiteral("(%1 IS NOT NULL)").arg(t.Expr);
        return t.NotNull ? QStringLiteral("(%1 > %2)").arg(t.Expr, name(i))
                         : QStringLiteral("(%1 IS NOT NULL AND %1 > %2)").arg(t.Expr, name(i));
    };
    // Nothing sorts before NULL, hence the plain 0, which the loop below leaves out. Before a key
    // that has a value, the NULL rows count as less.
    auto less = [&](int i) -> QString {
        const TOrderTerm &t = fStatement.Order[i];
        if (Key[i].isNull())
            return QStringLiteral("0");
        return t.NotNull ? QStringLiteral("(%1 < %2)").arg(t.Expr, name(i))
                         : QStringLiteral("(%1 IS NULL OR %1 < %2)").arg(t.Expr, name(i));
    };
    // One alternative per term: equal to the key in the terms before it and beyond the key in this
    // one. For the order A, B DESC, both NotNull, the rows after a key are ((A > :hlkey0)) OR ((A
    // IS :hlkey0) AND (B < :hlkey1)).
    QStringList alternatives;
    QStringList equalSoFar;
    for (int i = 0; i < fStatement.Order.size(); ++i) {
        const TOrderTerm &t = fStatement.Order[i];
        // A descending term turns the comparison round, and so does asking for the rows before.
        const bool up = Before ? t.Desc : !t.Desc;
        const QString step = up ? greater(i) : less(i);
        if (step != QLatin1String("0")) {
            QStringList parts = equalSoFar;
            parts << step;
            alternatives << parts.join(QStringLiteral(" AND "));
        }
        // IS rather than =, since NULL = NULL gives NULL in SQL while NULL IS NULL gives 1.
        equalSoFar << QStringLiteral("(%1 IS %2)").arg(t.Expr, name(i));
    }
    for (int i = 0; i < Key.size(); ++i)
        Binds.append({name(i), Key[i]});
    // No row can lie beyond the key, as with Before and a NULL key in a single ascending term.
    if (alternatives.isEmpty())
        return QStringLiteral("0");
    QString condition = QLatin1Char('(') + alternatives.join(QStringLiteral(") OR (")) + QLatin1Char(')');
    // A bound on the first term lets SQLite use an index on it.
    const TOrderTerm &first = fStatement.Order.first();
    // The bound includes equality, because a row equal in the first term can still qualify by a
    // later one. A term that may be NULL gets no bound: the comparison would give NULL for such
    // rows.
    if (!Key[0].isNull() && first.NotNull) {
        const bool up = Before ? first.Desc : !first.Desc;
        condition = QStringLiteral("%1 %2 %3 AND (%4)").arg(first.Expr, up ? QStringLiteral(">=") : QStringLiteral("<="),
                                                          name(0), condition);
    }
    return condition;
}

QVector<QVariant> TChunkedQueryModel::keyOf(const QVector<QVariant> &Row) const
{
    // Row must come from select. With 4 columns and 2 order terms it has 6 values, and the key is
    // the last 2.
    return Row.mid(Row.size() - fStatement.Order.size());
}

QVector<QVector<QVariant>> TChunkedQueryModel::select(const QString &Where, const QList<QPair<QString, QVariant>> &Extra,
                                                      bool Reversed, int Limit, int Offset) const
{
    QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + fStatement.From +
                  QStringLiteral(" WHERE ") + whereWith(Where);
    if (!fStatement.Order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderText(Reversed);
    sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(Limit).arg(Offset);
    QSqlQuery q(fDb);
    q.setForwardOnly(true);
    PrepareOrThrow(q, sql);
    for (const auto &b : fStatement.Binds)
        q.bindValue(b.first, b.second);
    for (const auto &b : Extra)
        q.bindValue(b.first, b.second);
    ExecOrThrow(q);
    ++fChunkQueries;
    QVector<QVector<QVariant>> rows;
    rows.reserve(Limit);
    const int columns = q.record().count();
    while (q.next()) {
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = q.value(c);
        rows.append(std::move(values));
    }
    // The reversed order only serves to reach rows from the far end; the caller gets them in the
    // statement's order either way.
    if (Reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

int TChunkedQueryModel::countWhere(const QString &Extra, const QList<QPair<QString, QVariant>> &Binds) const
{
    // A condition on the order's keys may name joined columns: it counts over the full FROM.
    QSqlQuery q(fDb);
    PrepareOrThrow(q, QStringLiteral("SELECT count(*) FROM ") + fStatement.From + QStringLiteral(" WHERE ") +
                          whereWith(Extra));
    for (const auto &b : fStatement.Binds)
        q.bindValue(b.first, b.second);
    for (const auto &b : Binds)
        q.bindValue(b.first, b.second);
    ExecOrThrow(q);
    return q.next() ? q.value(0).toInt() : 0;
}

void TChunkedQueryModel::Run(const QSqlDatabase &Db, const TChunkedStatement &Statement)
{
    // Views are in the middle of a reset from here on, so both the normal and the throwing way out
    // must reach endResetModel.
    beginResetModel();
    fCounter.reset();
    fChunks.clear();
    fDb = Db;
    fStatement = Statement;
    fColumnNames.clear();
    fActive = false;
    fCountKnown = false;
    fCountFailed = false;
    fPrefixEnd = false;
    fRows = 0;
    fChunkQueries = 0;
    // A result of the previous count may still wait in the event queue; the new number makes
    // countDone ignore it.
    ++fGeneration;
    try {
        // The column names, from a statement that fetches nothing.
        {
            // LIMIT 0 gives the names even when no row matches.
            QSqlQuery q(fDb);
            PrepareOrThrow(q, QStringLiteral("SELECT ") + fStatement.Columns + QStringLiteral(" FROM ") +
                                  fStatement.From + QStringLiteral(" LIMIT 0"));
            ExecOrThrow(q);
            const QSqlRecord record = q.record();
            for (int c = 0; c < record.count(); ++c)
                fColumnNames << record.fieldName(c);
        }
        const QString countSql = QStringLiteral("SELECT count(*) FROM ") +
                                 (fStatement.CountFrom.isEmpty() ? fStatement.From : fStatement.CountFrom) +
                                 QStringLiteral(" WHERE ") + whereWith(QString());
        const QString file = fileOf(fDb);
        qint64 count = 0;
        // This value stays when there is no SQLite handle, and then leads to the branch without a
        // count.
        int rc = SQLITE_MISUSE;
        if (sqlite3 *h = handleOf(fDb)) {
            // Without a file the background connection would have nothing to open, so the count
            // then runs here to its end, whatever the budget is.
            if (CountBudgetMs > 0 || file.isEmpty()) {
                Deadline deadline;
                deadline.ms = file.isEmpty() ? std::numeric_limits<qint64>::max() : CountBudgetMs;
                deadline.clock.start();
                sqlite3_progress_handler(h, 2000, deadlinePassed, &deadline);
                rc = countOn(h, countSql, fStatement.Binds, count);
                // Removed before deadline goes out of scope; otherwise later statements on this
                // connection would call back with a dangling address.
                sqlite3_progress_handler(h, 0, nullptr, nullptr);
            } else {
                // A budget of 0 is treated like a deadline that has passed, so the count goes
                // straight to the background.
                rc = SQLITE_INTERRUPT;
            }
        }
        if (rc == SQLITE_ROW) {
            fCountKnown = true;
            fRows = static_cast<int>(count);
        } else if (rc == SQLITE_INTERRUPT && !file.isEmpty()) {
            fCounter = std::make_unique<TBackgroundCount>(this, fGeneration, file, countSql, fStatement.Binds);
        } else {
            // Without a count the model grows chunk by chunk as it is read.
            fCountFailed = true;
        }
        fActive = true;
        if (fCountKnown) {
            if (fRows > 0)
                loadChunk(0);
        } else {
            // The first chunk becomes the prefix. If it is short, it is the whole result: 40 rows
            // with a ChunkSize of 256 settle the count at 40, and a background count is stopped.
            loadChunk(0);
            fRows = fChunks.value(0).Rows.size();
            if (fRows < ChunkSize) {
                fPrefixEnd = true;
                fCountKnown = true;
                fCounter.reset();
            }
        }
    } catch (...) {
        fCounter.reset();
        fChunks.clear();
        fActive = false;
        fCountKnown = false;
        fRows = 0;
        fColumnNames.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void TChunkedQueryModel::Clear()
{
    beginResetModel();
    fCounter.reset();
    // A result that is already queued no longer matches and is dropped.
    ++fGeneration;
    fChunks.clear();
    fColumnNames.clear();
    fActive = false;
    fCountKnown = false;
    fRows = 0;
    // No handle may keep the connection alive once the data module removes it.
    fDb = QSqlDatabase();
    endResetModel();
}

bool TChunkedQueryModel::WaitForRowCount()
{
    if (fCountKnown)
        return true;
    // No count is running, so waiting could not bring one.
    if (!fCounter)
        return false;
    QEventLoop loop;
    // countDone arrives through this loop and drops fCounter. An event handled here may also call
    // Clear, which drops it too; the wait then ends with false.
    while (!fCountKnown && !fCountFailed && fCounter)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    return fCountKnown;
}

void TChunkedQueryModel::countDone(quint64 Generation, qint64 Count, bool Ok)
{
    // Ignores the result of an earlier Run, and one that comes after fetchMore has already reached
    // the end.
    if (Generation != fGeneration || fCountKnown)
        return;
    fCounter.reset();
    if (!Ok) {
        fCountFailed = true;
        return;
    }
    fCountKnown = true;
    setRowCount(static_cast<int>(Count));
}

void TChunkedQueryModel::setRowCount(int Count)
{
    // Growing is the usual case: from a prefix of 512 to 600 rows, rows 512 to 599 are inserted.
    // The count can also be lower, if rows were deleted after the prefix was read.
    if (Count > fRows) {
        beginInsertRows(QModelIndex(), fRows, Count - 1);
        fRows = Count;
        endInsertRows();
    } else if (Count < fRows) {
        beginRemoveRows(QModelIndex(), Count, fRows - 1);
        fRows = Count;
        // With 300 rows and a ChunkSize of 256 this is 299 / 256 = 1, so the chunks from 2 on go.
        // For no rows, -1 drops them all.
        const int lastChunk = Count > 0 ? (Count - 1) / ChunkSize : -1;
        for (auto it = fChunks.begin(); it != fChunks.end();)
            it = it.key() > lastChunk ? fChunks.erase(it) : std::next(it);
        endRemoveRows();
    }
}

int TChunkedQueryModel::FetchedRows() const
{
    int rows = 0;
    for (const Chunk &c : fChunks)
        rows += c.Rows.size();
    return rows;
}

int TChunkedQueryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : fRows; }

int TChunkedQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fColumnNames.size();
}

QVariant TChunkedQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return RawValue(index.row(), index.column());
}

QVariant TChunkedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < fColumnNames.size())
        return fColumnNames[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TChunkedQueryModel::canFetchMore(const QModelIndex &parent) const
{
    // After a failed count this stays true, so the model can still grow to its end by reading.
    return !parent.isValid() && fActive && !fCountKnown && !fPrefixEnd;
}

void TChunkedQueryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // While the count is unknown, fRows is a whole multiple of ChunkSize, so this is the chunk
    // after the prefix: 512 / 256 = 2.
    const int next = fRows / ChunkSize;
    try {
        loadChunk(next);
    } catch (const std::exception &) {
        // Stops a view from asking for the failing chunk over and over. A background count that is
        // still running can bring the full number later.
        fPrefixEnd = true;
        return;
    }
    const int got = fChunks.value(next).Rows.size();
    // A short chunk is the last one, and an empty one means that the result ended exactly at the
    // prefix: 512 rows and 88 more settle the count at 600.
    if (got < ChunkSize) {
        fPrefixEnd = true;
        fCountKnown = true;
        fCounter.reset();
    }
    if (got > 0) {
        beginInsertRows(QModelIndex(), fRows, fRows + got - 1);
        fRows += got;
        endInsertRows();
    }
}

int TChunkedQueryModel::SelectedColumn(const QString &Name) const
{
    for (int c = 0; c < fColumnNames.size(); ++c)
        if (fColumnNames[c].compare(Name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

const QVector<QVariant> *TChunkedQueryModel::row(int Row) const
{
    // The pointer leads into the chunk and holds only until that chunk is dropped, which loading
    // another can do. Callers take the key or the value from it at once.
    if (!fActive || Row < 0 || Row >= fRows)
        return nullptr;
    const int index = Row / ChunkSize;
    auto it = fChunks.find(index);
    if (it == fChunks.end()) {
        try {
            loadChunk(index);
        } catch (const std::exception &) {
            // A failed fetch becomes a missing row, so a view gets an empty value and no exception
            // while it paints.
            return nullptr;
        }
        // Searched again because the old iterator points to the end, and loadChunk may have stored
        // nothing.
        it = fChunks.find(index);
        if (it == fChunks.end())
            return nullptr;
    }
    it->Used = ++fUseClock;
    const int inChunk = Row - index * ChunkSize;
    // The chunk can be shorter than fRows promises if rows were deleted after the count.
    return inChunk < it->Rows.size() ? &it->Rows[inChunk] : nullptr;
}

QVariant TChunkedQueryModel::RawValue(int Row, int Column) const
{
    // The limit is the number of selected columns, so the order values behind them cannot be read
    // from outside.
    if (Column < 0 || Column >= fColumnNames.size())
        return {};
    const QVector<QVariant> *values = row(Row);
    return values ? values->at(Column) : QVariant();
}

void TChunkedQueryModel::loadChunk(int Index) const
{
    // The last chunk is cut to the known count: with 600 rows and a ChunkSize of 256, index 2
    // starts at 512 and has 88 rows.
    const int first = Index * ChunkSize;
    const int length = fCountKnown ? std::min(ChunkSize, fRows - first) : ChunkSize;
    if (length <= 0 || fStatement.Order.isEmpty()) {
        // Without an order there is no key to seek from, so the chunk is found by its offset.
        if (length > 0)
            fChunks.insert(Index, {select(QString(), {}, false, length, first), ++fUseClock});
        return;
    }
    QVector<QVector<QVariant>> rows;
    const auto prev = fChunks.constFind(Index - 1);
    const auto next = fChunks.constFind(Index + 1);
    QList<QPair<QString, QVariant>> binds;
    // Only a full chunk ends directly before first; a seek from a short one would start too early.
    if (prev != fChunks.constEnd() && prev->Rows.size() == ChunkSize) {
        // Scrolling on: the rows after the last one of the chunk before.
        const QString after = keyCondition(keyOf(prev->Rows.last()), false, binds);
        rows = select(after, binds, false, length, 0);
    } else if (fCountKnown && next != fChunks.constEnd() && !next->Rows.isEmpty()) {
        // Scrolling back: the rows before the first one of the chunk after.
        const QString before = keyCondition(keyOf(next->Rows.first()), true, binds);
        rows = select(before, binds, true, length, 0);
    } else if (!fCountKnown || first <= fRows - (first + length)) {
        // Skips as few rows as possible. Of 600 rows, chunk 1 has 256 before it but only 88 behind
        // it, so it is read from the end; chunk 0 is read from the front. With an unknown count
        // only the front can be used.
        rows = select(QString(), {}, false, length, first);
    } else {
        // Nearer the end: counted from there in the reversed order, which stops as early.
        rows = select(QString(), {}, true, length, fRows - first - length);
    }
    // Stored only after the fetch worked, so a throwing select leaves the chunks as they were.
    fChunks.insert(Index, {rows, ++fUseClock});
    dropFarChunks(Index);
}

void TChunkedQueryModel::dropFarChunks(int Keep) const
{
    // Removes the chunk with the smallest Used, the one read longest ago. Keep is spared because
    // row looks for it right after the load.
    while (fChunks.size() > std::max(2, MaxChunks)) {
        auto oldest = fChunks.end();
        for (auto it = fChunks.begin(); it != fChunks.end(); ++it)
            if (it.key() != Keep && (oldest == fChunks.end() || it->Used < oldest->Used))
                oldest = it;
        if (oldest == fChunks.end())
            break;
        fChunks.erase(oldest);
    }
}

int TChunkedQueryModel::FindFirst(const QString &Condition, const QList<QPair<QString, QVariant>> &Binds,
                                  int FromRow) const
{
    if (!fActive || fRows == 0 || FromRow >= fRows)
        return -1;
    QList<QPair<QString, QVariant>> binds = Binds;
    QString where = Condition;
    // Rows that are not before the key of FromRow are at or after it. From row 0 on nothing has to
    // be excluded.
    if (FromRow > 0) {
        const QVector<QVariant> *from = row(FromRow);
        if (!from)
            return -1;
        const QString before = keyCondition(keyOf(*from), true, binds);
        where = QStringLiteral("(%1) AND NOT (%2)").arg(Condition.isEmpty() ? QStringLiteral("1") : Condition, before);
    }
    const QVector<QVector<QVariant>> found = select(where, binds, false, 1, 0);
    if (found.isEmpty())
        return -1;
    QList<QPair<QString, QVariant>> keyBinds;
    // The row number is the number of rows sorting before the found one: 41 of them make it row
    // 41. While the count is unknown, this can lie beyond fRows.
    const QString before = keyCondition(keyOf(found.first()), true, keyBinds);
    return countWhere(before, keyBinds);
}

QVector<QVariant> TChunkedQueryModel::Aggregate(const QStringList &Expressions) const
{
    // Expressions may name only what CountFrom offers when it is set. An inactive model gives one
    // invalid value per expression.
    QVector<QVariant> result(Expressions.size());
    if (!fActive)
        return result;
    QSqlQuery q(fDb);
    PrepareOrThrow(q, QStringLiteral("SELECT ") + Expressions.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                          (fStatement.CountFrom.isEmpty() ? fStatement.From : fStatement.CountFrom) +
                          QStringLiteral(" WHERE ") + whereWith(QString()));
    for (const auto &b : fStatement.Binds)
        q.bindValue(b.first, b.second);
    ExecOrThrow(q);
    if (q.next())
        for (int i = 0; i < Expressions.size(); ++i)
            result[i] = q.value(i);
    return result;
}

void TChunkedQueryModel::ForEachRow(int From, int To, const std::function<bool(const QVector<QVariant> &)> &Row) const
{
    if (!fActive)
        return;
    From = std::max(From, 0);
    // With an unknown count To stays as it is, and the statement simply ends with its last row.
    if (fCountKnown)
        To = std::min(To, fRows - 1);
    if (To < From)
        return;
    QList<QPair<QString, QVariant>> binds;
    QString where;
    if (From > 0) {
        // Only the key of the first row comes from the chunks; the rows themselves are read in one
        // pass that leaves the stored chunks alone.
        const QVector<QVariant> *first = row(From);
        if (!first)
            return;
        where = QStringLiteral("NOT (%1)").arg(keyCondition(keyOf(*first), true, binds));
    }
    QString sql = QStringLiteral("SELECT ") + fStatement.Columns + QStringLiteral(" FROM ") + fStatement.From +
                  QStringLiteral(" WHERE ") + whereWith(where);
    if (!fStatement.Order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderText(false);
    // Widened first, because To may be the largest int, and adding 1 would then overflow.
    sql += QStringLiteral(" LIMIT %1").arg(qint64(To) - From + 1);
    QSqlQuery q(fDb);
    q.setForwardOnly(true);
    PrepareOrThrow(q, sql);
    for (const auto &b : fStatement.Binds)
        q.bindValue(b.first, b.second);
    for (const auto &b : binds)
        q.bindValue(b.first, b.second);
    ExecOrThrow(q);
    const int columns = fColumnNames.size();
    // One vector serves for all rows and is overwritten each time, so Row must copy what it wants
    // to keep.
    QVector<QVariant> values(columns);
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            values[c] = q.value(c);
        if (!Row(values))
            break;
    }
}
