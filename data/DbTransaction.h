#pragma once
// Guards a multi-statement write: the transaction begins in the constructor and is rolled back
// in the destructor unless commit() was called, so an exception or an early return can never
// leave half a change in the database.
#include <QSqlDatabase>

class TDbTransaction {
public:
    // Throws EDatabaseError when the transaction cannot begin (for example one is already open).
    explicit TDbTransaction(const QSqlDatabase &db);
    ~TDbTransaction();

    // Throws EDatabaseError when the commit fails; the destructor then rolls back.
    void commit();
    bool committed() const { return fDone; }

    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

private:
    QSqlDatabase fDb;
    bool fDone = false;
};
