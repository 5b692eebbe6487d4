#pragma once
// The database layer's error and the two calls every store makes: prepare and run a statement,
// throwing EDatabaseError with the driver's text when either fails.
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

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
