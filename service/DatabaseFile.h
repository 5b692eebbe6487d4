#pragma once
// Looks at a database file on a read-only connection of its own: writes nothing, never creates
// a missing file, and leaves every other connection (the program's open database) alone.
// Used by the service program before it moves files and by the main program's set-up wizard
// and database switch before they offer a file.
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
