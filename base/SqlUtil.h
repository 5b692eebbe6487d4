#pragma once
// The database layer's error and the two calls every store makes: prepare and run a statement,
// throwing EDatabaseError with the driver's text when either fails.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

#include <stdexcept>

class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void PrepareOrThrow(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text().toStdString());
}

inline void ExecOrThrow(QSqlQuery &q)
{
    if (!q.exec())
        throw EDatabaseError(q.lastError().text().toStdString());
}

// Binds the named values of a prepared statement. An empty text is bound as the empty text,
// never as NULL, so that rows without a value are found by comparing with "".
inline void BindSqlValues(QSqlQuery &q, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    for (const auto &v : values) {
        if (v.second.typeId() == QMetaType::QString && v.second.toString().isNull())
            q.bindValue(QString::fromLatin1(v.first), QString(QLatin1String("")));
        else
            q.bindValue(QString::fromLatin1(v.first), v.second);
    }
}

// Prepares, binds the named values (as BindSqlValues) and runs one statement.
inline void RunSql(QSqlQuery &q, const QString &sql, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    PrepareOrThrow(q, sql);
    BindSqlValues(q, values);
    ExecOrThrow(q);
}

// The single integer of a statement such as "SELECT MAX(...)"; Default for NULL or no row.
inline qint64 ScalarInt(const QSqlDatabase &db, const QString &sql, qint64 Default)
{
    QSqlQuery q(db);
    RunSql(q, sql, {});
    if (!q.next() || q.value(0).isNull())
        return Default;
    return q.value(0).toLongLong();
}
