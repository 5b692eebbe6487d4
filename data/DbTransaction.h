#pragma once
// Guards a multi-statement write: the transaction begins in the constructor and is rolled back
// in the destructor unless commit() was called, so an exception or an early return can never
// leave half a change in the database.
#include <QSqlDatabase>
#include <QString>

class TDbTransaction {
public:
    // Throws EDatabaseError when the transaction cannot begin (for example one is already open).
    // Inside an outer write of the connection (see SetOuterWrite) it is a savepoint of that
    // write instead: its commit keeps its statements for the outer write, its rollback takes
    // back only its own.
    explicit TDbTransaction(const QSqlDatabase &db);
    ~TDbTransaction();

    // Throws EDatabaseError when the commit fails; the destructor then rolls back.
    void commit();
    bool committed() const { return fDone; }

    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    // Marks the connection as held by an outer write of its owner (a savepoint that holds a
    // whole operation), or clears the mark. Main thread only.
    static void SetOuterWrite(const QString &ConnectionName, bool Open);
    static bool InOuterWrite(const QString &ConnectionName);

private:
    QSqlDatabase fDb;
    QString fSavepoint; // empty for a transaction of its own
    bool fDone = false;
};
