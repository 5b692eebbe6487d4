#pragma once
// Small helpers the stores of the data module share for their statements: every failure of the
// database layer becomes an EDatabaseError with the driver's text, so a store can keep its
// happy path straight and catch once. Internal to the data module's files.
#include "Servicedb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace MainDataSql {

inline void Prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text().toStdString());
}

inline void Exec(QSqlQuery &q)
{
    if (!q.exec())
        throw EDatabaseError(q.lastError().text().toStdString());
}

// Prepares, binds the named values and runs one statement. An empty text is bound as the empty
// text, never as NULL, so that rows without a value are found by comparing with "".
inline void Run(QSqlQuery &q, const QString &sql, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    Prepare(q, sql);
    for (const auto &v : values) {
        if (v.second.typeId() == QMetaType::QString && v.second.toString().isNull())
            q.bindValue(QString::fromLatin1(v.first), QString(QLatin1String("")));
        else
            q.bindValue(QString::fromLatin1(v.first), v.second);
    }
    Exec(q);
}

// The single integer of a statement such as "SELECT MAX(...)"; Default for NULL or no row.
inline qint64 ScalarInt(const QSqlDatabase &db, const QString &sql, qint64 Default)
{
    QSqlQuery q(db);
    Run(q, sql, {});
    if (!q.next() || q.value(0).isNull())
        return Default;
    return q.value(0).toLongLong();
}

} // namespace MainDataSql
