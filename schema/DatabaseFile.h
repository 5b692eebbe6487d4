#pragma once
// Looks at a database file on a read-only connection of its own: writes nothing, never creates
// a missing file, and leaves every other connection (the program's open database) alone.
// Used by the service program before it moves files and by the main program's set-up wizard
// and database switch before they offer a file.
#include <QDateTime>
#include <QSqlDatabase>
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

// Why a database file cannot be used. The main program's check at start and the service's check
// of a new database before it is swapped in ask the same questions (CheckDatabaseAccess and
// CheckDatabaseContent).
enum TDBCheckResult {
    dcOk,
    dcMissing,        // no such file
    dcReadOnly,       // the file or its folder cannot be written
    dcNotADatabase,   // not SQLite, or no table Control
    dcNoVersion,      // no Control row "Version"
    dcUnknownVersion, // a schema newer than this program knows (3.0 and above)
    dcDamaged,        // SQLite finds the file damaged, or tables of the schema are missing
    dcFailed          // any other failure of the database layer
};

struct TDBCheck {
    TDBCheckResult Result = dcOk;
    QString Version;   // the Control row "Version" as stored, trimmed
    int DBVers = 0;    // that version x 1000; 0 when it is no number with a full stop
    QString ErrorText; // the database layer's text, or the damage found (dcDamaged, dcFailed)
};

// The file exists (else dcMissing), and it and its folder may be written (else dcReadOnly).
TDBCheckResult CheckDatabaseAccess(const QString &FileName);

// What the programs ask of the content of a database at start, on an open connection: table
// Control with a row "Version" below 3.0. Reads only.
TDBCheck CheckDatabaseContent(QSqlDatabase &db);

// The tables of the schema that the database lacks, by name. Throws EDatabaseError when the
// list of tables cannot be read.
QStringList MissingTables(QSqlDatabase &db);

// SQLite's check of the file's structure ("PRAGMA quick_check"); false with the first finding.
bool QuickCheckDatabase(QSqlDatabase &db, QString *Finding = nullptr);

// Access and content on a read-only connection of its own. Thorough, for a file that is to be
// put in place or judged for the user: also every table of the schema (from version 2 on) and
// SQLite's quick check; what they find gives dcDamaged. Writes nothing, also no rollback of a
// leftover journal.
TDBCheck CheckDatabaseFile(const QString &FileName, bool Thorough);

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
