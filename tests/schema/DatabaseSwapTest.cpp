/*
 * Runs TDatabaseSwap on real files in a temporary folder: the new file takes the database name
 * while the old database goes on under a backup name. runSwap collects the moves and step points
 * the swap reports through its callbacks, and the tests compare them with file contents, inodes
 * and leftover journals. Covered are the normal swap, rollback journals left by a crashed writer,
 * moves that fail, a database another connection is writing, and the removal of a file together
 * with its journal. A swap that fails must leave the folder as it found it.
 */
#include "schema/DatabaseSwap.h"
#include "tests/support/DatabaseFixtures.h"

#include <QDir>
#include <QSqlError>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestDb;

namespace {

ino_t inodeOf(const QString &file)
{
    // 0 stands for a file that stat cannot find, as for the old database in the case that has
    // none.
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

// Lists what a finished swap must not leave: SQLite's side files and the .part file of a copy.
QStringList journalsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*-journal"), QStringLiteral("*-wal"), QStringLiteral("*.part")},
                                  QDir::Files | QDir::Hidden);
}

// Members are initialised in declaration order, so path has to stay first: the other names are
// built from it. Each object gets a new temporary folder.
struct Folder {
    QString path = TestSupport::NewTempDir();
    QString db = path + QStringLiteral("/Horalog.sdb");
    QString temp = path + QStringLiteral("/TempHL.sdb");
    QString backup = path + QStringLiteral("/Back_250312101500_HL.sdb");
};

struct Recorded {
    QStringList moves;
    QStringList points;
    TSwapResult result;
};

Recorded runSwap(const Folder &f, bool hardLinks = true)
{
    Recorded r;
    TDatabaseSwap swap;
    swap.HardLinks = hardLinks;
    swap.Moving = [&](const QString &from, const QString &to) { r.moves << from + QStringLiteral(" -> ") + to; };
    swap.Reached = [&](const char *point) { r.points << QString::fromLatin1(point); };
    r.result = swap.Run(f.temp, f.db, f.backup);
    return r;
}

} // namespace

TEST(DatabaseSwap, TheNewFileTakesTheNameAndTheOldOneKeepsTheBackupName)
{
    struct Case {
        const char *name;
        bool oldDatabase;
        bool hardLinks;
        bool stalePart; // a copy of an earlier run that was cut short
    };
    const Case cases[] = {
        {"hard link", true, true, false},
        {"copy where there are no hard links", true, false, true},
        {"no database yet", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Folder f;
        if (c.oldDatabase)
            MakeSchemaDatabase(f.db, QStringLiteral("2.0"), QStringLiteral("alt"));
        MakeSchemaDatabase(f.temp, QStringLiteral("2.0"), QStringLiteral("neu"));
        if (c.stalePart)
            WriteFile(f.backup + QStringLiteral(".part"), "halbe Kopie");
        // Taken before the swap, since afterwards the names belong to other files.
        const ino_t oldInode = inodeOf(f.db);
        const ino_t newInode = inodeOf(f.temp);

        const Recorded r = runSwap(f, c.hardLinks);
        ASSERT_TRUE(r.result.Ok) << r.result.Error.toStdString();
        EXPECT_EQ(Marker(f.db), QStringLiteral("neu"));
        EXPECT_EQ(inodeOf(f.db), newInode); // renamed, not copied
        EXPECT_FALSE(QFileInfo::exists(f.temp));
        EXPECT_TRUE(journalsIn(f.path).isEmpty()) << journalsIn(f.path).join(' ').toStdString();
        if (c.oldDatabase) {
            EXPECT_EQ(Marker(f.backup), QStringLiteral("alt"));
            EXPECT_EQ(Integrity(f.backup), QStringLiteral("ok"));
            // A hard link is a second name for the same inode, while a copy has an inode of its
            // own, so equality must follow the case's flag.
            EXPECT_EQ(inodeOf(f.backup) == oldInode, c.hardLinks);
            // Linking and copying are both reported as one move from the database to the backup,
            // and it comes before the new file's move.
            EXPECT_EQ(r.moves, (QStringList{f.db + QStringLiteral(" -> ") + f.backup, f.temp + QStringLiteral(" -> ") + f.db}));
            EXPECT_EQ(r.points, (QStringList{QStringLiteral("new settled"), QStringLiteral("old settled"),
                                             QStringLiteral("backup made"), QStringLiteral("replaced")}));
        } else {
            EXPECT_FALSE(QFileInfo::exists(f.backup));
            EXPECT_EQ(r.moves, QStringList{f.temp + QStringLiteral(" -> ") + f.db});
            EXPECT_EQ(r.points, (QStringList{QStringLiteral("new settled"), QStringLiteral("replaced")}));
        }
    }
}

TEST(DatabaseSwap, AJournalLeftByACrashedWriterIsRolledBackIntoItsOwnFile)
{
    struct Case {
        const char *name;
        bool journalOnOld;
        bool journalOnNew;
        bool oldMovedAway; // the journal lies under a name that holds no file any more
    };
    const Case cases[] = {
        {"journal of the old database", true, false, false},
        {"journal of the new file", false, true, false},
        {"journal under the name of a database moved away", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Folder f;
        MakeSchemaDatabase(f.db, QStringLiteral("2.0"), QStringLiteral("alt"));
        FillJournal(f.db, 3000);
        MakeSchemaDatabase(f.temp, QStringLiteral("2.0"), QStringLiteral("neu"));
        FillJournal(f.temp, 3000);
        if (c.journalOnOld) {
            ASSERT_TRUE(LeaveHotJournal(f.db));
        }
        if (c.journalOnNew) {
            ASSERT_TRUE(LeaveHotJournal(f.temp));
        }
        if (c.oldMovedAway) {
            // Only the database file is renamed; its journal stays behind. SQLite finds a journal
            // by the database's name, so the new file would be paired with this foreign journal
            // once it takes that name, and old pages could be played into it.
            ASSERT_TRUE(QFile::rename(f.db, f.path + QStringLiteral("/anderswo.sdb")));
        }

        const Recorded r = runSwap(f);
        ASSERT_TRUE(r.result.Ok) << r.result.Error.toStdString();
        // The new database under the name is sound and nobody's journal waits beside it.
        EXPECT_EQ(Integrity(f.db), QStringLiteral("ok"));
        EXPECT_EQ(Marker(f.db), QStringLiteral("neu"));
        EXPECT_EQ(Sql(f.db, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("3000"));
        EXPECT_TRUE(journalsIn(f.path).isEmpty()) << journalsIn(f.path).join(' ').toStdString();
        if (c.oldMovedAway) {
            EXPECT_FALSE(QFileInfo::exists(f.backup));
            // With no old database there is no backup, and the orphaned journal must be reported
            // as removed.
            EXPECT_EQ(r.result.Removed, QStringList{f.db + QStringLiteral("-journal")});
        } else {
            // The old database was rolled back before it got its backup name.
            EXPECT_EQ(Integrity(f.backup), QStringLiteral("ok"));
            EXPECT_EQ(Marker(f.backup), QStringLiteral("alt"));
            EXPECT_EQ(Sql(f.backup, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("3000"));
        }
    }
}

TEST(DatabaseSwap, NothingChangesWhenTheSwapCannotBeMade)
{
    struct Case {
        const char *name;
        std::function<void(const Folder &f)> prepare;
        std::function<QString(const Folder &f)> failedMove; // "from -> to"
    };
    const Case cases[] = {
        {"the backup name is taken",
         [](const Folder &f) { MakeSchemaDatabase(f.backup, QStringLiteral("2.0"), QStringLiteral("früher")); },
         [](const Folder &f) { return f.db + QStringLiteral(" -> ") + f.backup; }},
        {"the new file cannot take the name",
         [](const Folder &f) {
             QFile::remove(f.temp);
             // A directory now stands where the new file was, and it cannot be renamed onto a
             // regular file. This is the second move, so no backup from the first may remain if
             // the folder is to match its snapshot.
             QDir().mkpath(f.temp + QStringLiteral("/ein Ordner"));
         },
         [](const Folder &f) { return f.temp + QStringLiteral(" -> ") + f.db; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Folder f;
        MakeSchemaDatabase(f.db, QStringLiteral("2.0"), QStringLiteral("alt"));
        MakeSchemaDatabase(f.temp, QStringLiteral("2.0"), QStringLiteral("neu"));
        // Runs after both databases exist, because one case replaces the new file; the snapshot
        // follows it so that it includes the prepared obstacle.
        c.prepare(f);
        const QString before = FolderSnapshot(f.path, true);
        const Recorded r = runSwap(f);
        EXPECT_FALSE(r.result.Ok);
        EXPECT_FALSE(r.result.Error.isEmpty());
        EXPECT_EQ(r.result.From + QStringLiteral(" -> ") + r.result.To, c.failedMove(f));
        EXPECT_EQ(FolderSnapshot(f.path, true), before);
        EXPECT_EQ(Marker(f.db), QStringLiteral("alt"));
    }
}

TEST(DatabaseSwap, ADatabaseThatAnotherConnectionWritesIsNotMoved)
{
    const Folder f;
    MakeSchemaDatabase(f.db, QStringLiteral("2.0"), QStringLiteral("alt"));
    MakeSchemaDatabase(f.temp, QStringLiteral("2.0"), QStringLiteral("neu"));
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(f.db);
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        // The first write inside the transaction takes SQLite's write lock and creates the
        // rollback journal, so the transaction must stay open during the swap.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Cat SET CatText = 'in Arbeit' WHERE CatId = 99")));
        // The writer's journal is live: it must neither be removed nor the file moved under it.
        ASSERT_TRUE(QFileInfo::exists(f.db + QStringLiteral("-journal")));
        const QString before = FolderSnapshot(f.path);
        const Recorded r = runSwap(f);
        EXPECT_FALSE(r.result.Ok);
        // An empty From tells that no move failed: the swap gave up earlier, unlike the cases
        // above, where From and To name the failed move.
        EXPECT_TRUE(r.result.From.isEmpty());
        EXPECT_EQ(FolderSnapshot(f.path), before);
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT"))) << q.lastError().text().toStdString();
        // The query has to let go of the connection before it is closed, and the handle ends with
        // this block, since removeDatabase expects that nothing uses the connection any more.
        q = QSqlQuery();
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    EXPECT_EQ(Marker(f.db), QStringLiteral("in Arbeit"));
    EXPECT_EQ(Marker(f.temp), QStringLiteral("neu"));
}

TEST(DatabaseSwap, AFileGivenUpGoesWithItsJournal)
{
    const Folder f;
    MakeSchemaDatabase(f.temp, QStringLiteral("2.0"), QStringLiteral("neu"));
    FillJournal(f.temp, 3000);
    ASSERT_TRUE(LeaveHotJournal(f.temp));
    QString error;
    QStringList removed;
    ASSERT_TRUE(RemoveDatabaseFile(f.temp, &error, &removed)) << error.toStdString();
    // The database comes first in the list, its journal second.
    EXPECT_EQ(removed, (QStringList{f.temp, f.temp + QStringLiteral("-journal")}));
    EXPECT_TRUE(QDir(f.path).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Nothing to remove is no failure.
    EXPECT_TRUE(RemoveDatabaseFile(f.temp, &error, &removed));
}
