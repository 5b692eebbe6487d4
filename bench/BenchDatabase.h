#pragma once
// The benchmark database: a large, realistic "Horalog.sdb" made through the schema routine and
// filled with bulk inserts (prepared statements, one transaction per table). The standard one
// is cached under the build folder and regenerated when missing, so every benchmark program
// can reuse it.
#include "base/DateTimeBase.h"

#include <QString>

struct TBenchDatabaseSize {
    int Persons = 100;
    int CostGroups = 100;    // 10 top-level groups with 9 sub-groups each
    int CostUnits = 1000;    // spread over the groups
    int Categories = 20;
    int JournalYears = 10;   // working days Monday to Friday, ending 31 December 2024
    int EntriesPerDay = 4;   // per person and working day (at most 4)
    int Expenses = 50000;
    int AuditRows = 1000000; // spread over the two years before the generation
};

struct TBenchGeneration {
    qint64 Rows = 0;
    double Seconds = 0;
    double RowsPerSecond() const { return Seconds > 0 ? Rows / Seconds : 0; }
};

namespace BenchDatabase {

// Writes a new database file (an existing one is replaced). The content depends only on the
// size and on auditNow, the time the audit rows count back from.
TBenchGeneration Generate(const QString &file, const TBenchDatabaseSize &size, TDateTime auditNow);

// Folder of the cached databases (build/bench-data).
QString DataFolder();

// The standard database (TBenchDatabaseSize defaults), generated when missing; generated
// receives the figures when it had to be made (Rows stays 0 otherwise).
QString CachedDatabase(TBenchGeneration *generated = nullptr);

// Seconds the sqlite3 tool needs for one run of the statement on the file: the best time of a run
// with n + 1 statements minus that of a run with one, divided by n, so that starting the tool and
// reading the schema do not count. Output receives what the run of one statement printed.
double CliSecondsPerStatement(const QString &file, const QString &statement, int n, QString *output = nullptr,
                              int rounds = 3);

// A fresh copy of the standard database named "work-<name>.sdb" in the data folder, for a
// benchmark that changes what it reads; throws when it cannot be made.
QString WorkCopy(const QString &name);

} // namespace BenchDatabase
