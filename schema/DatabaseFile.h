#pragma once
// Looks at a database file on a read-only connection of its own: writes nothing, never creates
// a missing file, and leaves every other connection (the program's open database) alone.
// Used by the service program before it moves files and by the main program's set-up wizard
// and database switch before they offer a file.
#include <QDateTime>
#include <QString>

struct TDatabaseProbe {
    bool Exists = false;     // a regular file
    bool Opens = false;      // SQLite reads it as a database with a table Control
    bool HasVersion = false; // Control holds a row "Version"
    double Version = 0;      // that row read with a full stop as decimal separator; 0 when no number
};

TDatabaseProbe ProbeDatabaseFile(const QString &FileName);

// What the data module's database check asks of a usable database: the file exists, opens as
// an SQLite database and has a Control row "Version".
bool IsUsableDatabaseFile(const QString &FileName);

// A database that may be put in place of the current one: usable, and its version is 2 or more.
bool IsValidDatabaseFile(const QString &FileName);

// Local backups of the database in its folder: "Back_%s_HL.sdb" with the time "YYMMDDHHNNSS".
QString BackupFileNameOf(const QDateTime &Time);
// A backup name in Folder (with its trailing separator) that no file has yet: the one of Time,
// or of the next free second when runs follow each other within one second.
QString FreeBackupFileName(const QString &Folder, const QDateTime &Time);
// The time a backup's name carries (the 12 digits after "Back_", year 2000 + YY); invalid when
// the name is no backup name or its digits are no time.
QDateTime BackupTimeOf(const QString &FileName);
// True for the names "Back_<any text>_HL.sdb".
bool IsBackupFileName(const QString &FileName);
