#pragma once
// A database connection of the service's own on one file, opened at once (EDatabaseError when it
// cannot be) and closed and removed at the end of the scope. Options are the driver's connect
// options ("QSQLITE_OPEN_READONLY", ...). Main thread only.
#include "base/SqlUtil.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class TServiceConnection {
public:
    TServiceConnection(const QString &file, const QString &options)
    {
        static QAtomicInt counter;
        fName = QStringLiteral("HLServiceConnection%1").arg(counter.fetchAndAddRelaxed(1));
        fDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fName);
        fDb.setDatabaseName(file);
        fDb.setConnectOptions(options);
        if (!fDb.open())
            throw EDatabaseError(fDb.lastError().text().toStdString());
    }
    ~TServiceConnection()
    {
        fDb.close();
        fDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(fName);
    }
    TServiceConnection(const TServiceConnection &) = delete;
    TServiceConnection &operator=(const TServiceConnection &) = delete;
    QSqlDatabase &Db() { return fDb; }

private:
    QString fName;
    QSqlDatabase fDb;
};
