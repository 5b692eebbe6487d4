#pragma once
// The database schema: the twelve tables of "Horalog.sdb", the fixed rows of table Control
// that mark a database's version and identity, and the settings-file routines of the service
// program. Used by HLService, by the main program's tests and by the benchmark generator.
#include "base/SqlUtil.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

enum TTableName {
    tnCat, tnCostGrp, tnJournal, tnPers, tnPTime, tnSTime, tnUsers, tnCost, tnExpense,
    tnControl, tnSync, tnAuditTrail
};
constexpr int TableCount = tnAuditTrail + 1;

extern const char *const TableNames[TableCount];

struct TTableInfo {
    TTableName TableName = tnCat;
    QString Fields;
    QString Constraints;
    QString SQLCmd() const;
};

void TableInfoOf(TTableName table, TTableInfo &info);

// Where CreateTables reports progress; the service window implements it, tests may pass none.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void IncreaseMax(int by) = 0;
    virtual void SetPosition(int pos) = 0;
    // Lets the window repaint between the statements.
    virtual void ProcessMessages() = 0;
};

using TLogProc = std::function<void(const QString &)>;

// Creates all tables, in TTableName order, on an open connection to a new file. A failing
// statement is logged and the others still run; the result is false when any failed.
bool CreateTables(QSqlDatabase &db, IProgress *progress, const TLogProc &log);

// Writes the fixed Control rows. Database errors propagate as EDatabaseError.
void InitControl(QSqlDatabase &db, const TLogProc &log);

// The creation note: "DD-MMM-YYYY HH:MM on <computer> (<platform>) by <user>".
QString CreationNote();

// Database folder from "Horalog.ini" (DBSLPath), the default database folder when unset.
QString ReadDatabaseDir();

// After a new or migrated database was created: the folder becomes DBSLPath, the older
// folders move down, and InstallFlag is reset.
void UpdateIniAfterInstall(const QString &dbFileName);

