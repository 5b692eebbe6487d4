/*
 * Checks how parameters become a TServiceCommand and how a database argument becomes a set of file
 * paths. Case tables drive the first two tests, so a new verb or path rule needs only another row.
 * The two tests that resolve [DATABASEDIR] share the settings file at HLPaths::IniFileName(); each
 * first puts it into the state it needs, so they can run in either order.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "service/ServiceCommandLine.h"
#include "tests/service/ServiceFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

TEST(ServiceCommandLine, VerbsAndParameterCounts)
{
    // Rows with valid false carry fillers in mode, migrate and demo; the loop compares these only
    // for accepted rows.
    struct Case {
        QStringList params;
        bool valid;
        TServiceMode mode;
        bool migrate;
        bool demo;
    };
    const QString db = QStringLiteral("/daten/Horalog.sdb");
    const QString old = QStringLiteral("/alt/daten/");
    const Case cases[] = {
        {{}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("Reorg")}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("Reorg"), db}, true, _InitReorgMigrate, false, false},
        {{QStringLiteral("Migrate"), db}, true, _InitReorgMigrate, true, false},
        {{QStringLiteral("Rename"), QStringLiteral("/daten/")}, true, _ReName, false, false},
        {{QStringLiteral("InstallHoralog"), db}, true, _Install, false, false},
        {{QStringLiteral("InstallDemoHoralog"), db}, true, _Install, false, true},
        {{QStringLiteral("MigrateHoralogV1"), db, old}, true, _MigrateV1_12, false, false},
        // wrong case, unknown verbs
        {{QStringLiteral("reorg"), db}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("INSTALLHORALOG"), db}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("Install"), db}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("/daten/Horalog.sdb"), QStringLiteral("Reorg")}, false, _InitReorgMigrate, false, false},
        // a third parameter only for the first-generation migration, never a fourth
        {{QStringLiteral("MigrateHoralogV1"), db}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("Rename"), db, old}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("InstallDemoHoralog"), db, old}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("MigrateHoralogV1"), db, old, old}, false, _InitReorgMigrate, false, false},
        // empty paths
        {{QStringLiteral("InstallHoralog"), QString()}, false, _InitReorgMigrate, false, false},
        {{QStringLiteral("MigrateHoralogV1"), db, QString()}, false, _InitReorgMigrate, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.join(QLatin1Char('|')).toStdString());
        const TServiceCommand cmd = ParseServiceCommandLine(c.params);
        EXPECT_EQ(cmd.Valid, c.valid);
        // Also guards the at(1) below: the rejected rows include lists with no or one parameter,
        // where that index would be out of range.
        if (!c.valid)
            continue;
        EXPECT_EQ(cmd.Mode, c.mode);
        // Reorg and Migrate share the mode _InitReorgMigrate, so only this flag tells them apart;
        // InstallDemo does the same for the two install verbs.
        EXPECT_EQ(cmd.MigrateFlag, c.migrate);
        EXPECT_EQ(cmd.InstallDemo, c.demo);
        EXPECT_EQ(cmd.DatabaseArg, c.params.at(1));
        // value(2) gives an empty string for a two-parameter row, so V1Arg must stay empty there
        // and be "/alt/daten/" for MigrateHoralogV1.
        EXPECT_EQ(cmd.V1Arg, c.params.value(2));
    }
}

TEST(ServiceCommandLine, DatabasePathResolution)
{
    const QString base = TestSupport::NewTempDir();
    const QString other = MakeDatabase(base + QStringLiteral("/eigene/Andere.sdb"));
    const QString configured = base + QStringLiteral("/konfiguriert/");
    {
        // The inner block ends the life of ini before any path is resolved.
        TIniFile ini(HLPaths::IniFileName());
        ini.WriteString(QString(), QStringLiteral("DBSLPath"), configured);
    }
    // The last row needs this folder on disk, because its argument has no trailing separator to
    // mark it as a folder.
    QDir().mkpath(base + QStringLiteral("/ohne Trenner"));
    // A fixed start time makes the backup name predictable: 2025-03-12 10:15:00 gives
    // 250312101500.
    const QDateTime start(QDate(2025, 3, 12), QTime(10, 15, 0));

    struct Case {
        QString arg;
        QString dbPath;
        QString dbFile;
    };
    const Case cases[] = {
        // an existing file is the database, whatever its name
        {other, base + QStringLiteral("/eigene/"), other},
        // the folder of the settings file
        {QStringLiteral("[DATABASEDIR]"), configured, configured + QStringLiteral("Horalog.sdb")},
        // a missing file in a folder: "Horalog.sdb" of that folder
        {base + QStringLiteral("/eigene/Fehlt.sdb"), base + QStringLiteral("/eigene/"),
         base + QStringLiteral("/eigene/Horalog.sdb")},
        // a folder with its trailing separator, also one that does not exist yet
        {base + QStringLiteral("/neu/ordner/"), base + QStringLiteral("/neu/ordner/"),
         base + QStringLiteral("/neu/ordner/Horalog.sdb")},
        // an existing folder named without the separator is that folder
        {base + QStringLiteral("/ohne Trenner"), base + QStringLiteral("/ohne Trenner/"),
         base + QStringLiteral("/ohne Trenner/Horalog.sdb")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        const TServiceFiles files = ResolveServiceFiles(c.arg, start);
        EXPECT_EQ(files.DBPath, c.dbPath);
        EXPECT_EQ(files.DatabaseFileName, c.dbFile);
        // The work files sit beside the database and keep their fixed names even if it is called
        // Andere.sdb.
        EXPECT_EQ(files.TempDBFileName, c.dbPath + QStringLiteral("TempHL.sdb"));
        EXPECT_EQ(files.BackupDBFileName, c.dbPath + QStringLiteral("Back_250312101500_HL.sdb"));
    }
}

TEST(ServiceCommandLine, DatabaseDirWithoutSettingsIsTheDefaultFolder)
{
    // Drops a DBSLPath that the test above may have left. The result is ignored, since a file that
    // is already missing serves as well.
    QFile::remove(HLPaths::IniFileName());
    const TServiceFiles files = ResolveServiceFiles(QStringLiteral("[DATABASEDIR]"), QDateTime::currentDateTime());
    EXPECT_EQ(files.DBPath, HLPaths::DefaultDatabaseFolder() + QStringLiteral("/"));
    // Pins the literal end of the path; the check above takes its expected value from
    // DefaultDatabaseFolder() and would follow a change there.
    EXPECT_TRUE(files.DBPath.endsWith(QStringLiteral("/Brandvik Ostwerk/Horalog/")));
}

TEST(ServiceCommandLine, LogFileNamesFollowTheWorkMode)
{
    const QString folder = QStringLiteral("/daten/");
    EXPECT_EQ(LogFileNameOf(folder, _Reorg), QStringLiteral("/daten/Reorg.Log"));
    EXPECT_EQ(LogFileNameOf(folder, _ReName), QStringLiteral("/daten/Rename.Log"));
    EXPECT_EQ(LogFileNameOf(folder, _Install), QStringLiteral("/daten/Install.Log"));
    EXPECT_EQ(LogFileNameOf(folder, _Migrate), QStringLiteral("/daten/Migrate.Log"));
    EXPECT_EQ(LogFileNameOf(folder, _MigrateV1_12), QStringLiteral("/daten/MigrateV1_12.Log"));
    // This mode has no log name of its own, so only the extension follows the folder.
    EXPECT_EQ(LogFileNameOf(folder, _InitReorgMigrate), QStringLiteral("/daten/.Log"));
    // two digits each, 24-hour clock
    EXPECT_EQ(BackupFileNameOf(QDateTime(QDate(2009, 1, 2), QTime(3, 4, 5))), QStringLiteral("Back_090102030405_HL.sdb"));
    // Hour 23 would show as 11 on a 12-hour clock. The name comes without a folder, unlike
    // BackupDBFileName.
    EXPECT_EQ(BackupFileNameOf(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58))), QStringLiteral("Back_251231235958_HL.sdb"));
}
