#pragma once
// The content of a new database: the full-rights user to log in with and, for a demo database,
// a week of sample data (users, categories, cost groups, cost units, persons, journal entries,
// expenses and target times). The tables must exist already (CreateTables).
#include "schema/Servicedb.h"

#include <QDate>
#include <QSqlDatabase>

// The name of the full-rights user of a new database.
inline const QString ServiceUserName = QStringLiteral("SERVICE");
// Users.KeyBit of full rights.
constexpr qint64 FullRightsKeyBit = 63176703; // 0x3C3FFFF

// True when every table, in table order, has no row.
bool AllTablesEmpty(QSqlDatabase &db);

// Adds (or renews) the user SERVICE with full rights and the built-in initial password, unless
// a user with full rights exists, and records SERVICE as the last login. The password is never
// logged. Database errors throw EDatabaseError.
void CreateDefaultUser(QSqlDatabase &db, const TLogProc &log);

// The demo data, dated in the week of Today (from its most recent Monday). All rows or none:
// the inserts run under one savepoint, also inside a transaction of the caller. Database
// errors throw EDatabaseError.
void CreateDemoData(QSqlDatabase &db, const TLogProc &log, IProgress *progress, const QDate &Today);

// Today when it is a Monday, else the Monday before it.
QDate MostRecentMonday(const QDate &Today);
