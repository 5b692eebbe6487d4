/*
 * Builds database files on disk, sound or spoiled in one particular way, and opens them with
 * TDataMain. CheckDatabase comes first: it either connects and fills fields from the Control
 * table, or refuses with a result code and a text for the user. ConnectDB then builds on an
 * accepted file and can repeat the check. The tests read the file again through Sql() and
 * ControlValue(), so they see what was really stored and not just what the object holds.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "platform/SystemIdentity.h"

#include <QLocale>

using namespace CoreFixtures;

namespace {

// A database folder whose path needs escaping in an SQLite URI.
QString dbFolder() { return TestSupport::NewTempDir() + QStringLiteral("/Brandvik Ostwerk #1/Horalog 100%"); }

} // namespace

// The version text is turned into thousandths, so "1.5" gives 1500 and "2.999" gives 2999. Under a
// German default locale a conversion that follows the locale would expect "2,0" and stumble over
// "2.0".
TEST(CheckDatabase, ReadsVersionWithAFullStopUnderAnyLocale)
{
    // The default locale applies to the whole process, so it is put back at the end; the loop uses
    // EXPECT, which does not leave the test early and skip that step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); // decimal comma
    struct Case {
        QString stored;
        int dbVers;
    };
    const Case cases[] = {
        {QStringLiteral("2.0"), 2000}, {QStringLiteral("1.5"), 1500}, {QStringLiteral("2.999"), 2999},
        {QStringLiteral("2,0"), 0}, // not a number with a full stop: reads as 0
        {QStringLiteral("abc"), 0},
    };
    for (const Case &c : cases) {
        const QString file = MakeDatabase(dbFolder(), c.stored);
        TDataMain dm;
        // A version that cannot be read still passes the check, with DBVers 0. Only a missing row
        // or an unknown version is refused, as the next test shows.
        EXPECT_TRUE(dm.CheckDatabase(file)) << c.stored.toStdString() << ": " << dm.LastCheckText().toStdString();
        EXPECT_EQ(dm.DBVers, c.dbVers) << c.stored.toStdString();
        EXPECT_TRUE(dm.IsConnected());
    }
    QLocale::setDefault(saved);
}

TEST(CheckDatabase, RefusesUnusableFilesAndLeavesThemAsTheyWere)
{
    struct Case {
        const char *name;
        std::function<QString(const QString &folder)> make; // returns the file to check
        TDBCheckResult result;
        QString textPart;
    };
    // The cases separate files that look alike: a text file and an SQLite database without the
    // Control table give the same result, while a Control table without its Version row gives
    // another.
    const Case cases[] = {
        {"missing file", [](const QString &folder) { QDir().mkpath(folder); return folder + QStringLiteral("/Horalog.sdb"); },
         dcMissing, QStringLiteral("wurde nicht gefunden")},
        {"text file",
         [](const QString &folder) {
             QDir().mkpath(folder);
             QFile f(folder + QStringLiteral("/Horalog.sdb"));
             f.open(QIODevice::WriteOnly);
             // 200 copies of 45 bytes make 9000 bytes, far more than the 100-byte header of an
             // SQLite file, so the refusal rests on the content and not on the file being too
             // short.
             f.write(QByteArray("Dies ist keine Datenbank, sondern ein Brief.\n").repeated(200));
             return f.fileName();
         },
         dcNotADatabase, QStringLiteral("keine Horalog-Datenbank")},
        {"empty SQLite database",
         [](const QString &folder) {
             QDir().mkpath(folder);
             const QString f = folder + QStringLiteral("/Horalog.sdb");
             Sql(f, QStringLiteral("CREATE TABLE Other (a INTEGER)"));
             return f;
         },
         dcNotADatabase, QStringLiteral("keine Horalog-Datenbank")},
        {"no Version row",
         [](const QString &folder) {
             const QString f = MakeDatabase(folder);
             Sql(f, QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Version'"));
             return f;
         },
         dcNoVersion, QStringLiteral("keine Versionsangabe")},
        {"version 3.0", [](const QString &folder) { return MakeDatabase(folder, QStringLiteral("3.0")); },
         dcUnknownVersion, QStringLiteral("die Version 3.0, die diese Horalog-Version nicht kennt")},
        {"version 12.1", [](const QString &folder) { return MakeDatabase(folder, QStringLiteral("12.1")); },
         dcUnknownVersion, QStringLiteral("die Version 12.1")},
        {"damaged page of Control",
         [](const QString &folder) {
             const QString f = MakeDatabase(folder);
             const qint64 root = Sql(f, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Control'")).toLongLong();
             QFile file(f);
             file.open(QIODevice::ReadWrite);
             // SQLite counts pages from 1, so page n starts at (n - 1) * page size: root page 3
             // with pages of 4096 bytes would start at 8192.
             file.seek((root - 1) * Sql(f, QStringLiteral("PRAGMA page_size")).toLongLong());
             // This overwrites the start of the page header, where the page type is kept, and 0xff
             // is no valid type. Page 1 stays whole, so the file is still recognised as SQLite and
             // the damage appears only when Control is read.
             file.write(QByteArray(8, '\xff'));
             return f;
         },
         dcDamaged, QStringLiteral("ist beschädigt")},
        {"read-only file",
         [](const QString &folder) {
             const QString f = MakeDatabase(folder);
             QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return f;
         },
         dcReadOnly, QStringLiteral("schreibgeschützt")},
        {"read-only folder",
         [](const QString &folder) {
             const QString f = MakeDatabase(folder);
             // The file itself stays writable here, but SQLite needs to create its journal beside
             // it, so a folder without write permission makes the database read-only as well.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
             return f;
         },
         dcReadOnly, QStringLiteral("schreibgeschützt")},
    };
    for (const Case &c : cases) {
        const QString folder = dbFolder();
        const QString file = c.make(folder);
        // Taken after the case has prepared its file and before the check, so a later difference
        // can only come from TDataMain.
        const QString before = FolderSnapshot(folder);
        TDataMain dm;
        dm.SystemID = QStringLiteral("unchanged");
        EXPECT_FALSE(dm.CheckDatabase(file)) << c.name;
        EXPECT_EQ(dm.LastCheckResult(), c.result) << c.name;
        EXPECT_TRUE(dm.LastCheckText().contains(c.textPart)) << c.name << ": " << dm.LastCheckText().toStdString();
        // The path must appear as the user knows it, with its blanks, # and %, and not in the
        // escaped form of a URI.
        EXPECT_TRUE(dm.LastCheckText().contains(file)) << c.name;
        EXPECT_FALSE(dm.IsConnected()) << c.name;
        // Nothing written, also not later: the shut-down must not log into a refused file.
        dm.DataModuleDestroy();
        EXPECT_EQ(FolderSnapshot(folder), before) << c.name;
        // Gives back the write permission that the read-only folder case removed, without which
        // the files in it could not be deleted.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// The file and the field part ways on purpose of the check: the file receives the current id at
// once, while SystemID keeps what was found. A second check on the same file therefore reads the
// current id.
TEST(CheckDatabase, ReplacesTheSystemIdOfAnotherComputerButKeepsTheOldValueInTheField)
{
    const QString file = MakeDatabase(dbFolder());
    Sql(file, QStringLiteral("UPDATE Control SET CtrlVal = 'a0b1c2d3e4f5a0b1c2d3e4f5a0b1c2d3' WHERE CtrlName = 'SystemID'"));
    const QString dbid = ControlValue(file, QStringLiteral("DBID"));
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file));
    EXPECT_EQ(dm.SystemID, QStringLiteral("a0b1c2d3e4f5a0b1c2d3e4f5a0b1c2d3"));
    EXPECT_EQ(dm.DBID, dbid);
    EXPECT_EQ(ControlValue(file, QStringLiteral("SystemID")), TInstance::GetCurrentSystemID());
    ASSERT_TRUE(dm.CheckDatabase(file));
    EXPECT_EQ(dm.SystemID, TInstance::GetCurrentSystemID());

    // A database without the row gets it.
    Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName = 'SystemID'"));
    ASSERT_TRUE(dm.CheckDatabase(file));
    // An empty field tells that the row was missing, even though the file has one again after the
    // check.
    EXPECT_EQ(dm.SystemID, QString());
    EXPECT_EQ(ControlValue(file, QStringLiteral("SystemID")), TInstance::GetCurrentSystemID());
}

TEST(CheckDatabase, UpdateCheckIsDueFromTheDayAfterNextCheck)
{
    const QString file = MakeDatabase(dbFolder());
    const qint64 today = DateToDayNumber(QDate(2024, 12, 16));
    struct Case {
        QString nextCheck; // empty: no row
        bool due;
    };
    // The stored day itself is not yet due: with today stored the answer is no, with yesterday
    // stored it is yes. A missing row or a text that is no number counts as due, so a spoiled
    // value cannot silence the update check.
    const Case cases[] = {
        {QString::number(today), false}, {QString::number(today + 3), false},
        {QString::number(today - 1), true}, {QString(), true}, {QStringLiteral("bald"), true},
    };
    for (const Case &c : cases) {
        // The cases share one file, so the row of the previous round has to go before the next is
        // inserted.
        Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName = 'VersionCheck.NextCheck'"));
        if (!c.nextCheck.isEmpty())
            Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('VersionCheck.NextCheck', '%1')").arg(c.nextCheck));
        TDataMain dm;
        // The expected values hold only if FixedNow() falls on the day used for today, 16 December
        // 2024.
        dm.Now = [] { return FixedNow(); };
        ASSERT_TRUE(dm.CheckDatabase(file));
        EXPECT_EQ(dm.PendingVersionCheck(), c.due) << c.nextCheck.toStdString();
    }
    Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('VersionCheck.NewVersion', 'V 2.0.3'), ('Synch.FBID', 'horalog-prod')"));
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file));
    EXPECT_EQ(dm.NewHLVersion(), QStringLiteral("V 2.0.3"));
    EXPECT_EQ(dm.SynchFBProId, QStringLiteral("horalog-prod"));
}

TEST(ConnectDB, ReopensWithTheCheckAndFailsWhenTheFileWentAway)
{
    const QString folder = dbFolder();
    const QString file = MakeDatabase(folder);
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file));
    ASSERT_TRUE(dm.ConnectDB(true));
    ASSERT_NE(dm.FDTableGroups(), nullptr);
    // Closed before the file is renamed, so the next ConnectDB has to open the path anew and
    // cannot go on with the old connection.
    dm.DisconnectDB();
    EXPECT_FALSE(dm.IsConnected());
    ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/elsewhere.sdb")));
    EXPECT_FALSE(dm.ConnectDB(true));
    EXPECT_EQ(dm.LastCheckResult(), dcMissing);
    EXPECT_FALSE(QFile::exists(file)); // "mode=rw" never creates the file
    // Without the check the opening itself has to fail, and it must not leave an empty database at
    // the old path either.
    EXPECT_FALSE(dm.ConnectDB(false));
    EXPECT_FALSE(QFile::exists(file));
}

// CheckDatabase does not notice the missing table, and ConnectDB still returns true. The sign of
// the failure is the null FDTableGroups(), so callers must test it even after a successful
// connect.
TEST(ConnectDB, MissingCostGroupTableIsLoggedAsFatalAndTheStartGoesOn)
{
    const QString file = MakeDatabase(dbFolder());
    Sql(file, QStringLiteral("DROP TABLE CostGrp"));
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file));
    EXPECT_TRUE(dm.ConnectDB(false));
    EXPECT_EQ(dm.FDTableGroups(), nullptr);
    const QString row = Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail"));
    // Start and SQLite's own message are checked separately, leaving room for whatever the driver
    // puts between them.
    EXPECT_TRUE(row.startsWith(QStringLiteral("1|0|Tabellenzugriff auf CostGrp fehlgeschlagen: ")) &&
                row.contains(QStringLiteral("no such table: CostGrp")))
        << row.toStdString();
}
