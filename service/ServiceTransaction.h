#pragma once
// The transaction of the take-over of old data: all rows or none. Begins in the
// constructor, rolls back in the destructor unless Commit() was called.
#include "base/SqlUtil.h"

#include <QSqlDatabase>
#include <QSqlError>

class TServiceTransaction {
public:
    explicit TServiceTransaction(QSqlDatabase &db) : fDb(db)
    {
        if (!fDb.transaction())
            throw EDatabaseError(fDb.lastError().text().toStdString());
    }
    ~TServiceTransaction()
    {
        if (!fDone)
            fDb.rollback();
    }
    void Commit()
    {
        if (!fDb.commit())
            throw EDatabaseError(fDb.lastError().text().toStdString());
        fDone = true;
    }
    TServiceTransaction(const TServiceTransaction &) = delete;
    TServiceTransaction &operator=(const TServiceTransaction &) = delete;

private:
    QSqlDatabase &fDb;
    bool fDone = false;
};
