#pragma once
// The command line of HLService: a verb, the database path and, for one verb, the folder of the
// first generation's data. The program arguments arrive already split (the caller starts the
// service with an argument list), so each path is one argument whatever blanks it holds.
#include "schema/DatabaseFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The work mode of a run; the numbers are the ones the program has always used.
enum TServiceMode {
    _InitReorgMigrate = 0,
    _Reorg = 1,
    _ReName = 2,
    _Install = 3,
    _Migrate = 4,
    _MigrateV1_12 = 5
};

struct TServiceCommand {
    bool Valid = false;
    TServiceMode Mode = _InitReorgMigrate;
    bool MigrateFlag = false; // "Migrate": the reorganisation upgrades an older schema
    bool InstallDemo = false; // "InstallDemoHoralog"
    QString DatabaseArg;      // the database path as given
    QString V1Arg;            // the old data folder as given ("MigrateHoralogV1" only)
};

// Params: the arguments without the program name. Two or three of them; the verb in its exact
// case; "MigrateHoralogV1" needs the third, the other verbs take none.
TServiceCommand ParseServiceCommandLine(const QStringList &Params);

// The literal that stands for the database folder of the settings file.
inline const QString DatabaseDirPlaceholder = QStringLiteral("[DATABASEDIR]");

// The database folder and the three work files of a run.
struct TServiceFiles {
    QString DBPath;           // the database folder, with a trailing separator
    QString DatabaseFileName; // "Horalog.sdb" in DBPath unless the command line names an existing file
    QString TempDBFileName;   // "TempHL.sdb" in DBPath
    QString BackupDBFileName; // "Back_YYMMDDHHNNSS_HL.sdb" in DBPath, stamped with the start time
};

// Resolves the database path: an existing file is the database; "[DATABASEDIR]" is the folder of
// the settings file; an existing folder is that folder; anything else is taken up to its last
// separator. The start time stamps the backup name.
TServiceFiles ResolveServiceFiles(const QString &DatabaseArg, const QDateTime &StartTime);

// "Reorg", "Rename", "Install", "Migrate", "MigrateV1_12"; empty for mode 0.
QString ModeName(TServiceMode Mode);
// DBPath + the mode's name + ".Log".
QString LogFileNameOf(const QString &DBPath, TServiceMode Mode);

// Adds a trailing separator when missing.
QString WithTrailingSeparator(const QString &Folder);
