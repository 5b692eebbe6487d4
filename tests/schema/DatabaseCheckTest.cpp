/*
 * Builds one database file per table row (good, missing, write-protected, foreign or damaged) and
 * checks what CheckDatabaseFile reports for it. The same file goes through the quick check made at
 * start and then the thorough one, each with its own expected result. A snapshot of the folder
 * taken before both calls is compared after them, so a check that writes would be noticed. Damage
 * is put in by damageTable, which finds a table's root page through SQL and overwrites it in the
 * raw file.
 */
#include "schema/DatabaseFile.h"
#include "tests/support/DatabaseFixtures.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace TestDb;

namespace {

// Overwrites the header of the first page of a table with bytes that are no page type.
void damageTable(const QString &file, const QString &table)
{
    const qint64 root = Sql(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)).toLongLong();
    const qint64 pageSize = Sql(file, QStringLiteral("PRAGMA page_size")).toLongLong();
    // Page 1 holds sqlite_master itself, and a result that is no number turns into 0, which would
    // give a negative offset below.
    ASSERT_GT(root, 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite counts pages from 1: root page 5 with pages of 4096 bytes starts at byte 16384.
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    f.write(QByteArray(8, '\xff'));
}

} // namespace

TEST(DatabaseCheck, TellsWhyAFileCannotBeUsedAndWritesNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &file)> make;
        TDBCheckResult atStart;
        TDBCheckResult thorough;
        int dbVers;
    };
    const Case cases[] = {
        {"sound database", [](const QString &f) { MakeSchemaDatabase(f); }, dcOk, dcOk, 2000},
        {"older schema, upgraded at start", [](const QString &f) { MakeSchemaDatabase(f, QStringLiteral("1.5")); }, dcOk, dcOk,
         1500},
        {"missing file", [](const QString &) {}, dcMissing, dcMissing, 0},
        {"read-only file",
         [](const QString &f) {
             MakeSchemaDatabase(f);
             // The permissions change last, because building the database needs write access.
             QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         dcReadOnly, dcReadOnly, 0},
        {"text file", [](const QString &f) { WriteFile(f, QByteArray("Kein SQLite, ein Brief.\n").repeated(300)); },
         dcNotADatabase, dcNotADatabase, 0},
        {"SQLite file of another program", [](const QString &f) { Sql(f, QStringLiteral("CREATE TABLE Other (a INTEGER)")); },
         dcNotADatabase, dcNotADatabase, 0},
        {"no Version row", [](const QString &f) { MakeSchemaDatabase(f, QString()); }, dcNoVersion, dcNoVersion, 0},
        {"unknown version 9.9", [](const QString &f) { MakeSchemaDatabase(f, QStringLiteral("9.9")); }, dcUnknownVersion,
         dcUnknownVersion, 0},
        {"a table of the schema missing",
         [](const QString &f) {
             MakeSchemaDatabase(f);
             Sql(f, QStringLiteral("DROP TABLE Sync"));
         },
         dcOk, dcDamaged, 2000},
        {"damaged page of Control",
         [](const QString &f) {
             MakeSchemaDatabase(f);
             damageTable(f, QStringLiteral("Control"));
         },
         dcDamaged, dcDamaged, 0},
        // Only the thorough check reads the pages that the version does not need.
        {"damaged page of Journal",
         [](const QString &f) {
             MakeSchemaDatabase(f);
             damageTable(f, QStringLiteral("Journal"));
         },
         dcOk, dcDamaged, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        const QString file = folder + QStringLiteral("/Horalog.sdb");
        c.make(file);
        const QString before = FolderSnapshot(folder);
        for (const bool thorough : {false, true}) {
            const TDBCheck check = CheckDatabaseFile(file, thorough);
            EXPECT_EQ(check.Result, thorough ? c.thorough : c.atStart) << (thorough ? "thorough" : "as at start");
            // Version text 1.5 gives 1500. The number is compared only on dcOk, so the 2000 in
            // rows whose thorough result is dcDamaged counts for the start check alone.
            if (check.Result == dcOk) {
                EXPECT_EQ(check.DBVers, c.dbVers);
            }
            if (check.Result == dcDamaged) {
                EXPECT_FALSE(check.ErrorText.isEmpty());
            }
        }
        EXPECT_EQ(FolderSnapshot(folder), before);
    }
    const QString versionFolder = TestSupport::NewTempDir();
    // The stored version has blanks around it, and the check must hand back the trimmed text.
    const TDBCheck unknown = CheckDatabaseFile(MakeSchemaDatabase(versionFolder + QStringLiteral("/x.sdb"), QStringLiteral(" 9.9 ")), false);
    EXPECT_EQ(unknown.Version, QStringLiteral("9.9"));
}
