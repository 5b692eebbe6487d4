#pragma once
// The take-over of Horalog 1.12 data: its Paradox tables, its registry settings (the registry
// stand-in of platform/) and "VERS.DB" in its data folder fill a new database whose tables
// exist already. Master data get new numbers and new sync identifiers; journal entries and
// expenses are converted to the program's units; users get re-hashed passwords; the settings
// become Control rows.
//
// All inserts run in one transaction. A record that the new schema cannot take is skipped with an
// "Error:" line naming it, or written with a "Warn:" line, so one bad record never ends the run;
// what still ends it (a table that cannot be read, a database error) rolls everything back and
// propagates after an "Error:" line.
// Main thread only.
#include "schema/Servicedb.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

class TParadox;
class TRegistry;

class TDatMigration {
public:
    enum TClassType { ctHint, ctInfo, ctWarn, ctError };
    using TLog = std::function<void(const QString &)>;

    // Runs every step on the new database's connection. Progress, when given, lets the window
    // repaint during the long tables.
    void MigrateFrom(const QString &DBPath, QSqlDatabase &FDConnection, const TLog &Log, IProgress *Progress = nullptr);

    // The number of rows each step wrote, for the callers' checks.
    int RowsWritten(const QString &Table) const;

private:
    void log(TClassType Class, const QString &Message) const;
    // Opens a table of the data folder (its name in any letter case) and logs its description.
    void openTable(TParadox &Table, const QString &FileName) const;
    void pump(int Row) const;

    void migrateWorkTab();
    void migratePersTab();
    void migrateUserTab();
    void migratePTimeTab();
    void migrateSTimeTab();
    void migrateGroups();
    void migrateCostTab();
    void migrateJourTab();
    void migrateExpTab();
    void migrateSettings();

    TLog FLog;
    QString FDBPath;
    QSqlDatabase *FFDConnection = nullptr;
    IProgress *FProgress = nullptr;
    // New number -> old number (position = new number), and the way back (the last position
    // holding an old number wins).
    struct TIndexMap {
        std::vector<qint64> Ind;
        std::unordered_map<qint64, qint64> Back;
        void Add(qint64 Old)
        {
            Back[Old] = qint64(Ind.size());
            Ind.push_back(Old);
        }
        // False when the old number has no new one.
        bool Find(qint64 Old, qint64 *New) const
        {
            const auto it = Back.find(Old);
            if (it == Back.end())
                return false;
            *New = it->second;
            return true;
        }
    };
    TIndexMap FWCatInd, FPersInd, FGroupInd, FCostInd;
    std::unordered_map<std::string, int> FRows;
};
