/*
 * Runs a guarded write as a transaction of its own, or as a savepoint when its connection is
 * marked as held by an outer write, since SQLite cannot begin a transaction inside another. The
 * marks are one set of connection names for the whole process, read by the constructor alone.
 * Afterwards commit() and the destructor go by whether fSavepoint is empty, so a mark changed in
 * between does not alter how the guard ends.
 */
#include "data/DbTransaction.h"

#include "schema/Servicedb.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QSet<QString> &outerWrites()
{
    static QSet<QString> connections;
    return connections;
}

bool execute(const QSqlDatabase &db, const QString &sql, QString *error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace

void TDbTransaction::SetOuterWrite(const QString &ConnectionName, bool Open)
{
    if (Open)
        outerWrites().insert(ConnectionName);
    else
        outerWrites().remove(ConnectionName);
}

bool TDbTransaction::InOuterWrite(const QString &ConnectionName) { return outerWrites().contains(ConnectionName); }

TDbTransaction::TDbTransaction(const QSqlDatabase &db) : fDb(db)
{
    if (InOuterWrite(fDb.connectionName())) {
        // A fresh number per guard keeps nested savepoints apart: with hltx1 and hltx2 open, each
        // name reaches its own level.
        static quint64 counter = 0;
        fSavepoint = QStringLiteral("hltx%1").arg(++counter);
        QString error;
        if (!execute(fDb, QStringLiteral("SAVEPOINT ") + fSavepoint, &error))
            throw EDatabaseError(("Transaktion kann nicht beginnen: " + error).toStdString());
        return;
    }
    if (!fDb.transaction())
        throw EDatabaseError(("Transaktion kann nicht beginnen: " + fDb.lastError().text()).toStdString());
}

TDbTransaction::~TDbTransaction()
{
    if (fDone)
        return;
    if (fSavepoint.isEmpty()) {
        fDb.rollback();
        return;
    }
    // Fails harmlessly when the outer write was rolled back meanwhile (the savepoint is gone).
    execute(fDb, QStringLiteral("ROLLBACK TO ") + fSavepoint);
    // ROLLBACK TO undoes the statements but leaves the savepoint open, so it still has to be
    // released.
    execute(fDb, QStringLiteral("RELEASE ") + fSavepoint);
}

void TDbTransaction::commit()
{
    if (fDone)
        return;
    if (fSavepoint.isEmpty()) {
        if (!fDb.commit())
            throw EDatabaseError(("Transaktion kann nicht abgeschlossen werden: " + fDb.lastError().text()).toStdString());
    } else {
        QString error;
        if (!execute(fDb, QStringLiteral("RELEASE ") + fSavepoint, &error))
            throw EDatabaseError(("Transaktion kann nicht abgeschlossen werden: " + error).toStdString());
    }
    fDone = true;
}
