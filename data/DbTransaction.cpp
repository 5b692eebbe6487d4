#include "data/DbTransaction.h"

#include "schema/Servicedb.h"

#include <QSqlError>

TDbTransaction::TDbTransaction(const QSqlDatabase &db) : fDb(db)
{
    if (!fDb.transaction())
        throw EDatabaseError(("Transaktion kann nicht beginnen: " + fDb.lastError().text()).toStdString());
}

TDbTransaction::~TDbTransaction()
{
    if (!fDone)
        fDb.rollback();
}

void TDbTransaction::commit()
{
    if (fDone)
        return;
    if (!fDb.commit())
        throw EDatabaseError(("Transaktion kann nicht abgeschlossen werden: " + fDb.lastError().text()).toStdString());
    fDone = true;
}
