/*
 * Turns the arguments of a service run into a checked command and then into the full paths the run
 * works on. TServiceSteps::Start parses first and resolves the paths only when the command is
 * valid. Parsing looks at the strings alone, while resolving also asks the file system, so the
 * same argument can give other paths once a file or folder appears.
 */
#include "service/ServiceCommandLine.h"

#include "schema/DatabaseFile.h"
#include "schema/Servicedb.h"

#include <QDir>
#include <QFileInfo>

TServiceCommand ParseServiceCommandLine(const QStringList &Params)
{
    TServiceCommand cmd;
    if (Params.size() < 2 || Params.size() > 3)
        return cmd;
    const QString &verb = Params.at(0);
    bool needsThird = false;
    if (verb == QLatin1String("Reorg")) {
        // Shares its mode with Migrate; stepReorgInit tells the two apart by MigrateFlag and then
        // sets _Reorg or _Migrate.
        cmd.Mode = _InitReorgMigrate;
    } else if (verb == QLatin1String("Migrate")) {
        cmd.Mode = _InitReorgMigrate;
        cmd.MigrateFlag = true;
    } else if (verb == QLatin1String("Rename")) {
        cmd.Mode = _ReName;
    } else if (verb == QLatin1String("InstallHoralog")) {
        cmd.Mode = _Install;
    } else if (verb == QLatin1String("InstallDemoHoralog")) {
        cmd.Mode = _Install;
        cmd.InstallDemo = true;
    } else if (verb == QLatin1String("MigrateHoralogV1")) {
        cmd.Mode = _MigrateV1_12;
        needsThird = true;
    } else {
        return TServiceCommand();
    }
    // The third parameter belongs to the first-generation migration alone.
    if (needsThird != (Params.size() == 3))
        return TServiceCommand();
    // An empty database path is refused here because ResolveServiceFiles would take it for the
    // current folder.
    if (Params.at(1).isEmpty() || (needsThird && Params.at(2).isEmpty()))
        return TServiceCommand();
    cmd.DatabaseArg = Params.at(1);
    if (needsThird)
        cmd.V1Arg = Params.at(2);
    cmd.Valid = true;
    return cmd;
}

QString WithTrailingSeparator(const QString &Folder)
{
    if (Folder.endsWith(QLatin1Char('/')))
        return Folder;
    return Folder + QLatin1Char('/');
}

TServiceFiles ResolveServiceFiles(const QString &DatabaseArg, const QDateTime &StartTime)
{
    TServiceFiles files;
    const QFileInfo given(DatabaseArg);
    if (given.isFile()) {
        files.DatabaseFileName = given.absoluteFilePath();
        files.DBPath = WithTrailingSeparator(given.absolutePath());
    } else {
        QString folder;
        if (DatabaseArg == DatabaseDirPlaceholder)
            folder = ReadDatabaseDir();
        else if (given.isDir())
            folder = DatabaseArg; // a folder named without its trailing separator
        else
            folder = DatabaseArg.left(DatabaseArg.lastIndexOf(QLatin1Char('/')) + 1);
        // A bare name that does not exist, such as new.sdb, has no separator: lastIndexOf gives
        // -1, left(0) is empty, and the current folder is used.
        if (folder.isEmpty())
            folder = QStringLiteral(".");
        // cleanPath strips the trailing separator, which the names below rely on, so it is put
        // back.
        files.DBPath = WithTrailingSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
        // The given file name is dropped here: a missing data/new.sdb leads to Horalog.sdb in
        // data/.
        files.DatabaseFileName = files.DBPath + QStringLiteral("Horalog.sdb");
    }
    files.TempDBFileName = files.DBPath + QStringLiteral("TempHL.sdb");
    files.BackupDBFileName = files.DBPath + BackupFileNameOf(StartTime);
    return files;
}

QString ModeName(TServiceMode Mode)
{
    switch (Mode) {
    case _InitReorgMigrate:
        return QString();
    case _Reorg:
        return QStringLiteral("Reorg");
    case _ReName:
        return QStringLiteral("Rename");
    case _Install:
        return QStringLiteral("Install");
    case _Migrate:
        return QStringLiteral("Migrate");
    case _MigrateV1_12:
        return QStringLiteral("MigrateV1_12");
    }
    return QString();
}

QString LogFileNameOf(const QString &DBPath, TServiceMode Mode)
{
    // With DBPath /data/ and _Install this gives /data/Install.Log.
    return DBPath + ModeName(Mode) + QStringLiteral(".Log");
}
