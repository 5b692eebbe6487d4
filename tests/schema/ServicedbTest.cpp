/*
 * Tests the schema code against real SQLite files and the settings functions against a real ini
 * file. DbFile opens a database under its own connection name; the tests create tables or fill
 * Control through it, and several read the result back with the sqlite3 shell, which sees only
 * what has reached the file. The ini tests share one file under HLPaths, so each begins by
 * deleting it.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "schema/Servicedb.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Owns one Qt connection to a new database file. Qt keeps connections by name in a global list, so
// the counter gives each object its own name: schema1, schema2 and so on.
struct DbFile {
    QString path;
    QString conn;
    QSqlDatabase db;
    DbFile()
    {
        static int n = 0;
        path = TestSupport::NewTempDir() + "/Horalog.sdb";
        conn = QStringLiteral("schema%1").arg(++n);
        db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(path);
        db.open();
    }
    ~DbFile()
    {
        db.close();
        // removeDatabase expects no handle left on the connection, so the member is replaced by an
        // empty one first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(conn);
    }
};

// max adds up the increases while pos keeps just the last position, with -1 for one that was never
// set.
struct CountingProgress : IProgress {
    int max = 0, pos = -1, pumps = 0;
    void IncreaseMax(int by) override { max += by; }
    void SetPosition(int p) override { pos = p; }
    void ProcessMessages() override { ++pumps; }
};

} // namespace

TEST(Schema, NewFileMatchesTheFieldTextsInTableOrder)
{
    DbFile f;
    QStringList log;
    CountingProgress progress;
    ASSERT_TRUE(CreateTables(f.db, &progress, [&](const QString &s) { log << s; }));
    EXPECT_EQ(progress.max, 13);
    EXPECT_EQ(progress.pos, 12);
    EXPECT_EQ(log.size(), TableCount);
    EXPECT_EQ(log.first(), "Erstelle Tabelle: Cat");

    // The sqlite3 shell shows the statements as they were stored, in creation order.
    const QString schema = TestSupport::Sqlite(f.path, "select sql from sqlite_master where type='table' order by rowid;");
    QStringList expected;
    // The enum value serves as table number and as index into expected, so the comparison holds
    // only while CreateTables works in enum order.
    for (int t = 0; t < TableCount; ++t) {
        TTableInfo info;
        TableInfoOf(static_cast<TTableName>(t), info);
        expected << info.SQLCmd();
    }
    EXPECT_EQ(schema, expected.join('\n'));
    EXPECT_EQ(expected[tnCat], "CREATE TABLE Cat (CatId INTEGER PRIMARY KEY,CatText TEXT,ShortText TEXT NOT NULL, SyncID TEXT )");
    EXPECT_EQ(expected[tnJournal],
              "CREATE TABLE Journal (ActDate INTEGER NOT NULL,StartTime INTEGER NOT NULL,PersId INTEGER NOT NULL,"
              "CostId INTEGER NOT NULL,EndTime INTEGER NOT NULL,Time100Min INTEGER NOT NULL,Text TEXT,CatId INTEGER "
              ", UNIQUE(ActDate, StartTime, PersId))");
}

TEST(Schema, SecondCreateFailsForEveryTableAndGoesOn)
{
    DbFile f;
    ASSERT_TRUE(CreateTables(f.db, nullptr, nullptr));
    QStringList log;
    // The tables exist already, so every CREATE TABLE fails. One error line per table shows that
    // creation does not stop at the first failure.
    EXPECT_FALSE(CreateTables(f.db, nullptr, [&](const QString &s) { log << s; }));
    EXPECT_EQ(log.filter("FEHLER beim Erstellen der Tabelle").size(), TableCount);
    EXPECT_TRUE(log.last().startsWith("FEHLER beim Erstellen der Tabelle AuditTrail: "));
}

TEST(Schema, UniqueKeysAreEnforced)
{
    DbFile f;
    ASSERT_TRUE(CreateTables(f.db, nullptr, nullptr));
    // The rows build on each other, so their order matters: a rejected insert collides with one
    // accepted before it. In Control the name alone is the key, since the second Options.X fails
    // despite its different UserName.
    struct Case { const char *sql; bool ok; } cases[] = {
        {"INSERT INTO Journal VALUES (45000, 80000, 1, 1, 90000, 10000, 'a', 1)", true},
        {"INSERT INTO Journal VALUES (45000, 80000, 2, 1, 90000, 10000, 'same slot, other person', 1)", true},
        {"INSERT INTO Journal VALUES (45000, 80000, 1, 2, 95000, 15000, 'same slot, same person', 1)", false},
        {"INSERT INTO Users VALUES ('ADMIN', 'h', 's', 63176703, 0)", true},
        {"INSERT INTO Users VALUES ('ADMIN', 'h2', 's2', 0, 1)", false},
        {"INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Options.X', '1')", true},
        {"INSERT INTO Control (CtrlName, UserName, CtrlVal) VALUES ('Options.X', 'BOB', '2')", false},
    };
    for (const auto &c : cases) {
        QSqlQuery q(f.db);
        EXPECT_EQ(q.exec(c.sql), c.ok) << c.sql;
    }
}

TEST(Schema, InitControlTwiceKeepsIdentity)
{
    DbFile f;
    ASSERT_TRUE(CreateTables(f.db, nullptr, nullptr));
    QStringList log;
    InitControl(f.db, [&](const QString &s) { log << s; });
    // The third line holds an ID that differs between runs, so it is compared with itself here;
    // what counts is the number of lines and the first two texts.
    EXPECT_EQ(log, QStringList({"Datenbank-Versionierung für Version 2.0 eingerichtet", "System ID zurückgestellt",
                                log.value(2)}));
    EXPECT_TRUE(log.value(2).startsWith("Datenbank ID auf "));

    // quote() keeps NULL apart from an empty text, which the shell would otherwise both print as
    // nothing.
    const auto rows = [&] {
        return TestSupport::Sqlite(f.path, "select CtrlName, quote(CtrlVal), quote(UserName) from Control order by CtrlName;");
    };
    const QString first = rows();
    const QStringList lines = first.split('\n');
    ASSERT_EQ(lines.size(), 4) << first.toStdString();
    EXPECT_TRUE(lines[0].startsWith("DBCreated|'")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("|NULL"));
    // 16 random bytes make 24 Base64 characters, the last two padding.
    EXPECT_TRUE(QRegularExpression("^DBID\\|'[A-Za-z0-9+/]{22}=='\\|NULL$").match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "SystemID|''|NULL");
    EXPECT_EQ(lines[3], "Version|'2.0'|NULL");

    const QString note = TestSupport::Sqlite(f.path, "select CtrlVal from Control where CtrlName='DBCreated';");
    EXPECT_TRUE(QRegularExpression("^\\d\\d-\\S+-\\d{4} \\d\\d:\\d\\d on \\S* \\(Linux-(64|32|ARM64|ARM32)\\) by \\S+$")
                    .match(note).hasMatch()) << note.toStdString();

    // An older version gives the next InitControl something to update. It must then write
    // DBUpdated, which sorts into third place, and keep DBCreated and DBID.
    TestSupport::Sqlite(f.path, "update Control set CtrlVal='1.5' where CtrlName='Version';");
    QStringList log2;
    InitControl(f.db, [&](const QString &s) { log2 << s; });
    EXPECT_EQ(log2, QStringList({"Datenbank-Versionierung für Version 2.0 eingerichtet"}));
    const QString second = rows();
    const QStringList lines2 = second.split('\n');
    ASSERT_EQ(lines2.size(), 5);
    EXPECT_EQ(lines2[0], lines[0]);
    EXPECT_EQ(lines2[1], lines[1]);
    EXPECT_TRUE(lines2[2].startsWith("DBUpdated|'"));
    EXPECT_EQ(lines2[4], "Version|'2.0'|NULL");

    // The version is 2.0 again, so this third call must leave DBUpdated alone; a rewritten row
    // would lose the marker.
    TestSupport::Sqlite(f.path, "update Control set CtrlVal='marker' where CtrlName='DBUpdated';");
    InitControl(f.db, nullptr);
    EXPECT_EQ(TestSupport::Sqlite(f.path, "select CtrlVal from Control where CtrlName='DBUpdated';"), "marker");
}

TEST(Schema, InitControlWithoutTablesThrows)
{
    DbFile f;
    EXPECT_THROW(InitControl(f.db, nullptr), EDatabaseError);
}

TEST(SettingsFile, ReadDatabaseDirDefaultsToTheCommonDataFolder)
{
    QFile::remove(HLPaths::IniFileName());
    EXPECT_EQ(ReadDatabaseDir(), HLPaths::CommonDataFolder() + "/Brandvik Ostwerk/Horalog");
    TIniFile(HLPaths::IniFileName()).WriteString("", "DBSLPath", "/srv/hl/");
    EXPECT_EQ(ReadDatabaseDir(), "/srv/hl/");
}

TEST(SettingsFile, UpdateIniAfterInstallShiftsFoldersOnlyOnChange)
{
    QFile::remove(HLPaths::IniFileName());
    {
        TIniFile ini(HLPaths::IniFileName());
        ini.WriteString("", "DBSLPath", "/one/");
        ini.WriteString("", "DBSLPath1", "/two/");
        ini.WriteString("", "DBSLPath2", "/three/");
        ini.WriteString("", "InstallFlag", "1");
    }
    // The folder of the given file moves in front and the rest shift down: /one/ goes to
    // DBSLPath1, /two/ to DBSLPath2, and /three/ drops out.
    UpdateIniAfterInstall("/new/place/Horalog.sdb");
    {
        TIniFile ini(HLPaths::IniFileName());
        EXPECT_EQ(ini.ReadString("", "DBSLPath"), "/new/place/");
        EXPECT_EQ(ini.ReadString("", "DBSLPath1"), "/one/");
        EXPECT_EQ(ini.ReadString("", "DBSLPath2"), "/two/");
        EXPECT_EQ(ini.ReadString("", "InstallFlag"), "0");
        ini.WriteString("", "InstallFlag", "1");
    }
    // The folder is already first, so nothing may shift; otherwise /new/place/ would stand twice
    // and /two/ be lost. InstallFlag still returns to 0.
    UpdateIniAfterInstall("/new/place/Horalog.sdb");
    TIniFile ini(HLPaths::IniFileName());
    EXPECT_EQ(ini.ReadString("", "DBSLPath"), "/new/place/");
    EXPECT_EQ(ini.ReadString("", "DBSLPath1"), "/one/");
    EXPECT_EQ(ini.ReadString("", "DBSLPath2"), "/two/");
    EXPECT_EQ(ini.ReadString("", "InstallFlag"), "0");
}
