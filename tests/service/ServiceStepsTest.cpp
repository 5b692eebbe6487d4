/*
 * Drives TServiceSteps inside the test process, with a fake view and with ticks called by hand in
 * place of a timer. Start checks the form of the command line and takes the folder lock, then each
 * Tick carries the run on until it is either finished (Fini) or refused (Stopped). After Fini one
 * more tick ends the run, gives up the lock and quits the view. Reorganising and migrating first
 * copy into TempHL.sdb and then ask the view to launch a Rename run, which puts that file in the
 * database's place. The tests judge the result by marker rows, folder snapshots and log lines.
 */
#include "base/FormatText.h"
#include "platform/LockFileState.h"
#include "tests/service/ServiceFixtures.h"
#include "service/ServiceStrings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QLockFile>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// A fixed start time makes the backup names predictable: 12 March 2025, 10:15:00 becomes
// Back_250312101500_HL.sdb.
const QDateTime Start(QDate(2025, 3, 12), QTime(10, 15, 0));

// A stand-in for the reorganisation wizard: confirms at once and copies the marker row.
class FakeWizard : public IReorgWizard {
public:
    // The steps object is kept by reference and must outlive the wizard, so the tests declare it
    // first. copySucceeds is merely the answer StartReorg will give; the copying itself happens
    // either way.
    explicit FakeWizard(TServiceSteps &steps, bool copySucceeds) : fSteps(steps), fSucceeds(copySucceeds) {}
    // Confirming here calls back into the steps object while its own call to Init is still
    // running. The arguments are recorded first, so they are in place whatever that call sets off.
    void Init(const QString &DatabaseFileName, bool Migration) override
    {
        initFile = DatabaseFileName;
        migration = Migration;
        fSteps.StartReorg();
    }
    // Receives the new, still empty database. The row is inserted even when the answer will be
    // false, so a failed copy leaves a readable file behind and it is the return value alone that
    // holds back the swap.
    bool StartReorg(const QString &TempDBFileName) override
    {
        copiedTo = TempDBFileName;
        // Counted before the insert, to show that the tables were already there when the wizard
        // was given the file.
        tablesAtCopy = Sql(TempDBFileName, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
        // This is the row that Marker reads later, so the text "kopiert" identifies the copied
        // database after the swap.
        Sql(TempDBFileName, QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText) VALUES (99, 'kopiert', 'K')"));
        return fSucceeds;
    }
    QString initFile, copiedTo, tablesAtCopy;
    bool migration = false;

private:
    TServiceSteps &fSteps;
    bool fSucceeds;
};

} // namespace

TEST(ServiceSteps, RefusedCommandLinesShowTheMessageAndTouchNothing)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("a"));
    // With both files present a Rename that was accepted by mistake would succeed and show up in
    // the snapshot.
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("b"));
    const QString before = FolderSnapshot(folder);
    // In order: no arguments, a missing folder, a verb in the wrong case, one argument too many, a
    // missing source folder, and again too many arguments.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("Rename")},
        {QStringLiteral("rename"), folder + QStringLiteral("/")},
        {QStringLiteral("InstallHoralog"), db, db},
        {QStringLiteral("MigrateHoralogV1"), db},
        {QStringLiteral("Rename"), folder + QStringLiteral("/"), folder, folder},
    };
    for (const QStringList &params : cases) {
        SCOPED_TRACE(params.join('|').toStdString());
        FakeView view;
        TServiceSteps steps(view);
        // A malformed command line is refused by Start itself, which returns false, shows a
        // message box and quits at once. Well-formed input that fails on disk takes another way:
        // Start returns true and the ticks stop the run.
        EXPECT_FALSE(steps.Start(params, Start));
        EXPECT_EQ(view.messages, QStringList{ServiceText::NotDirectly});
        EXPECT_EQ(view.quits, 1);
        EXPECT_FALSE(steps.TimerEnabled());
        steps.Tick(); // a tick that was queued anyway does nothing
        EXPECT_TRUE(steps.LogLines().isEmpty());
    }
    EXPECT_EQ(FolderSnapshot(folder), before);
}

TEST(ServiceSteps, RenameSwapsTheFilesAndKeepsTheOldDatabase)
{
    // The space in the folder name checks that the path stays one argument and one name
    // throughout.
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/mit Leerzeichen");
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));

    FakeView view;
    TServiceSteps steps(view);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    EXPECT_EQ(view.caption, QStringLiteral("  Datenbank Verzeichnisse umbenennen"));
    // Start has logged a single line and moved nothing yet; the work waits for the first tick.
    EXPECT_EQ(steps.LogLines(), QStringList{QStringLiteral("Starten...")});
    // One tick swaps the files, the second ends the run.
    EXPECT_EQ(RunTicks(steps, view), 2);
    EXPECT_EQ(view.quits, 1);
    EXPECT_FALSE(view.error);

    const QString backup = folder + QStringLiteral("/Back_250312101500_HL.sdb");
    EXPECT_EQ(Marker(db), QStringLiteral("neu"));
    EXPECT_EQ(Marker(backup), QStringLiteral("alt"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TempHL.sdb")));
    EXPECT_FALSE(QFileInfo::exists(TServiceSteps::LockFileNameOf(folder)));
    const QStringList &log = steps.LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Umbenennen: ") + db + QStringLiteral(" -> ") + backup));
    EXPECT_TRUE(log.contains(QStringLiteral("Umbenennen: ") + folder + QStringLiteral("/TempHL.sdb -> ") + db));
    // The file on disk must equal the log in memory line for line, with a line break after the
    // last one, so lines added late in the run have to reach the file too.
    EXPECT_EQ(ReadText(folder + QStringLiteral("/Rename.Log")), log.join('\n') + '\n');
    EXPECT_EQ(view.position, view.maximum);
}

TEST(ServiceSteps, SwapsInTheSameSecondKeepEveryBackup)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("1"));
    QStringList backups;
    // Both passes use the same start time, so the second one meets a backup that already bears its
    // name. It must pick another name, as overwriting would lose the oldest database.
    for (const char *next : {"2", "3"}) {
        MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QString::fromLatin1(next));
        FakeView view;
        TServiceSteps steps(view);
        ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
        RunTicks(steps, view);
        // Asserted because a stopped run would have no rename line, and the lookup below would
        // then yield an empty name.
        ASSERT_TRUE(steps.Fini());
        // The name in the log is the file that was made.
        const QString reported = steps.LogLines().filter(QStringLiteral(" -> ") + folder + QStringLiteral("/Back_")).value(0);
        // The filter keeps the line whose target is a backup, not the one that moves TempHL.sdb.
        // The part after the arrow is the file name the program claims to have made.
        backups << reported.section(QStringLiteral(" -> "), 1);
        EXPECT_TRUE(QFileInfo::exists(backups.last()));
    }
    // The second name is one second later than the clock said: 101500 was taken, so 101501 is
    // used.
    EXPECT_EQ(backups, (QStringList{folder + QStringLiteral("/Back_250312101500_HL.sdb"),
                                    folder + QStringLiteral("/Back_250312101501_HL.sdb")}));
    // The contents move up by one in each pass: 1 is backed up when 2 arrives, 2 when 3 arrives,
    // and 3 stays as the database.
    EXPECT_EQ(Marker(backups[0]), QStringLiteral("1"));
    EXPECT_EQ(Marker(backups[1]), QStringLiteral("2"));
    EXPECT_EQ(Marker(db), QStringLiteral("3"));
}

TEST(ServiceSteps, BadInputIsRefusedAndNothingOnDiskChanges)
{
    // The folder is created inside the loop, so arguments, setup and expected message are
    // functions of it. They are plain function pointers, which means the lambdas in the table
    // cannot capture anything.
    struct Case {
        const char *name;
        QStringList (*params)(const QString &folder);
        void (*prepare)(const QString &folder);
        bool readOnly;
        QString (*expected)(const QString &folder);
    };
    const Case cases[] = {
        {"rename without the new database",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) { MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x")); }, false,
         [](const QString &f) { return FormatText(ServiceText::NewDatabaseMissing, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename with a new database that is none",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             WriteFile(f + QStringLiteral("/TempHL.sdb"), "kein SQLite");
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        // A new database that the program would refuse at start, or that SQLite finds damaged,
        // never takes the database's place.
        {"rename with a new database of an unknown version",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             // The third argument sets the version stored in the new database. The file is sound
             // otherwise, so the version is the sole reason for the refusal.
             MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y"), QStringLiteral("9.9"));
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename with a new database of the older schema",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y"), QStringLiteral("1.5"));
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename with a new database that lacks a table",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             // A complete database is made first and then loses one table, so a check that merely
             // opens the file and reads its version would let it pass.
             Sql(MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y")), QStringLiteral("DROP TABLE Expense"));
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename with a damaged new database",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             const QString temp = MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y"));
             // The first page of Journal no longer reads as a page of a table.
             const qint64 root = Sql(temp, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Journal'")).toLongLong();
             QFile file(temp);
             // ReadWrite keeps the existing content; opening for writing alone would cut the file
             // to nothing and test a different kind of damage.
             file.open(QIODevice::ReadWrite);
             // SQLite counts pages from 1, so page n starts at (n - 1) times the page size: with
             // pages of 4096 bytes, page 5 starts at byte 16384.
             file.seek((root - 1) * Sql(temp, QStringLiteral("PRAGMA page_size")).toLongLong());
             // The first byte of a table page gives its type, and 0xff is no valid type. The
             // database header and the other pages stay intact, so the damage is found only by
             // looking at Journal's page.
             file.write(QByteArray(8, '\xff'));
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename with a read-only new database",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             // The folder stays writable, so the rename itself would work. The refusal matters
             // because the swap would turn a write-protected file into the working database.
             QFile::setPermissions(MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y")),
                                   QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         false, [](const QString &f) { return FormatText(ServiceText::NewDatabaseInvalid, {f + QStringLiteral("/TempHL.sdb")}); }},
        {"rename in a folder that does not exist",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/fehlt/")}; },
         [](const QString &) {}, false,
         [](const QString &f) { return FormatText(ServiceText::FolderMissing, {f + QStringLiteral("/fehlt/")}); }},
        {"rename in a read-only folder",
         [](const QString &f) { return QStringList{QStringLiteral("Rename"), f + QStringLiteral("/")}; },
         [](const QString &f) {
             // Both databases are good here, which leaves the folder's permissions as the one
             // obstacle.
             MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
             MakeDatabase(f + QStringLiteral("/TempHL.sdb"), QStringLiteral("y"));
         },
         true, [](const QString &f) { return FormatText(ServiceText::FolderReadOnly, {f + QStringLiteral("/")}); }},
        {"install into a read-only folder",
         [](const QString &f) { return QStringList{QStringLiteral("InstallDemoHoralog"), f + QStringLiteral("/Horalog.sdb")}; },
         [](const QString &f) { MakeDatabase(f + QStringLiteral("/Horalog.sdb"), QStringLiteral("x")); }, true,
         [](const QString &f) { return FormatText(ServiceText::FolderReadOnly, {f + QStringLiteral("/")}); }},
        {"install over a file that is no database",
         [](const QString &f) { return QStringList{QStringLiteral("InstallHoralog"), f + QStringLiteral("/Notizen.txt")}; },
         [](const QString &f) { WriteFile(f + QStringLiteral("/Notizen.txt"), "Einkaufsliste"); }, false,
         [](const QString &f) { return FormatText(ServiceText::NotADatabase, {f + QStringLiteral("/Notizen.txt")}); }},
        {"reorganise a file that is no database",
         [](const QString &f) { return QStringList{QStringLiteral("Reorg"), f + QStringLiteral("/Horalog.sdb")}; },
         [](const QString &f) { WriteFile(f + QStringLiteral("/Horalog.sdb"), QByteArray(4096, 'x')); }, false,
         [](const QString &f) { return FormatText(ServiceText::NotADatabase, {f + QStringLiteral("/Horalog.sdb")}); }},
        {"migrate from a first-generation folder that does not exist",
         [](const QString &f) {
             // The source folder is given without a closing slash, while the expected message
             // names it with one.
             return QStringList{QStringLiteral("MigrateHoralogV1"), f + QStringLiteral("/Horalog.sdb"), f + QStringLiteral("/alt")};
         },
         [](const QString &) {}, false,
         [](const QString &f) { return FormatText(ServiceText::V1Missing, {f + QStringLiteral("/alt/")}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        c.prepare(folder);
        const QString before = FolderSnapshot(folder);
        FakeView view;
        TServiceSteps steps(view);
        {
            // The protection begins after the setup and the first snapshot, which need a normal
            // folder, and is lifted before the second snapshot. The pointer stays empty for cases
            // that do not ask for it.
            std::unique_ptr<ReadOnlyFolder> ro;
            if (c.readOnly)
                ro = std::make_unique<ReadOnlyFolder>(folder);
            // The command line is well formed in every case, so Start accepts it and the refusal
            // has to come from the ticks.
            ASSERT_TRUE(steps.Start(c.params(folder), Start));
            RunTicks(steps, view);
        }
        // Stopped and Fini are different ends: a stopped run gave up before its work, a finished
        // one carried it through, even if with errors.
        EXPECT_TRUE(steps.Stopped());
        EXPECT_FALSE(steps.Fini());
        EXPECT_EQ(view.quits, 0); // the window stays open with its log
        EXPECT_TRUE(view.error);
        EXPECT_TRUE(steps.LogLines().contains(c.expected(folder))) << steps.LogLines().join('\n').toStdString();
        EXPECT_EQ(view.shownLines, steps.LogLines());
        EXPECT_EQ(FolderSnapshot(folder), before);
        // A refused run keeps its window open, perhaps for long, so it must give up the lock or
        // other runs would wait for it.
        EXPECT_FALSE(steps.HoldsLock());
    }
}

TEST(ServiceSteps, RenameMissingDatabaseFailsAtTheFirstMoveAndSaysWhy)
{
    const QString folder = TestSupport::NewTempDir();
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
    FakeView view;
    TServiceSteps steps(view);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    RunTicks(steps, view);
    // A missing database is not among the refusals of the previous test: the run goes on to its
    // end and reports the failed move through the error state and the log.
    EXPECT_TRUE(steps.Fini());
    EXPECT_TRUE(view.error);
    const QStringList failures = steps.LogLines().filter(QStringLiteral("Fehler beim Umbenennen von "));
    // Exactly one failure line, since a failed first move must keep the second from being tried.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Fehler beim Umbenennen von ") + folder +
                                       QStringLiteral("/Horalog.sdb auf ") + folder + QStringLiteral("/Back_250312101500_HL.sdb: ")));
    // The wording of the reason depends on the system, so the test just requires that some text
    // follows the colon. Both places marked %1 receive the folder.
    EXPECT_GT(failures[0].size(), QStringLiteral("Fehler beim Umbenennen von %1/Horalog.sdb auf %1/Back_250312101500_HL.sdb: ")
                                      .arg(folder).size()); // the system's reason follows
    // the second move is not tried: the new file stays where it was
    EXPECT_EQ(Marker(folder + QStringLiteral("/TempHL.sdb")), QStringLiteral("neu"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Horalog.sdb")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Rename.Log")));
}

TEST(ServiceSteps, RenameCompletesASwapThatWasCutShort)
{
    // An earlier swap moved the database to its backup name and ended there; the journal of a
    // writer that had crashed on the database stayed under the database's name.
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    // Enough content for the interrupted writer to leave a journal that really has to be rolled
    // back.
    FillJournal(db, 3000);
    ASSERT_TRUE(LeaveHotJournal(db));
    // A second, older backup makes the choice matter: the journal belongs to the backup of 2025,
    // and attaching it to the one of 2024 would damage that file.
    const QString older = MakeDatabase(folder + QStringLiteral("/Back_240101120000_HL.sdb"), QStringLiteral("älter"));
    const QString backup = folder + QStringLiteral("/Back_250101120000_HL.sdb");
    // Moves the database alone and leaves Horalog.sdb-journal behind. SQLite finds a journal by
    // the database's name, so a new database put in this place would have the old one's pages
    // rolled back into it.
    ASSERT_TRUE(QFile::rename(db, backup));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));

    FakeView view;
    TServiceSteps steps(view);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    RunTicks(steps, view);
    ASSERT_TRUE(steps.Fini());
    // Completing the interrupted swap counts as a normal run. The absent database is an error in
    // the test above, but not when a leftover journal and a backup explain it.
    EXPECT_FALSE(view.error) << steps.LogLines().join('\n').toStdString();
    const QStringList &log = steps.LogLines();
    EXPECT_TRUE(log.contains(FormatText(ServiceText::SwapCutShort, {db, backup})));
    EXPECT_TRUE(log.contains(QStringLiteral("Umbenennen: ") + db + QStringLiteral("-journal -> ") + backup +
                             QStringLiteral("-journal")));
    EXPECT_EQ(Marker(db), QStringLiteral("neu"));
    // The marker alone could still read correctly if foreign pages had been rolled into the new
    // file, hence the integrity check.
    EXPECT_EQ(Integrity(db), QStringLiteral("ok"));
    // The journal went back to its own file, the newest backup, and was rolled back there.
    EXPECT_EQ(Integrity(backup), QStringLiteral("ok"));
    EXPECT_EQ(Marker(backup), QStringLiteral("alt"));
    EXPECT_EQ(Marker(older), QString::fromUtf8("älter"));
    // Neither a journal nor the temporary database may remain; a stray journal would again wait
    // for whatever file next takes its name.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*-journal"), QStringLiteral("TempHL.sdb")}), QStringList());
}

TEST(ServiceSteps, ARunWaitsForAnotherServiceInTheSameFolder)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
    // A lock object of its own plays the other service. It uses the same file name as the steps
    // object, so the two really compete.
    QLockFile other(TServiceSteps::LockFileNameOf(folder));
    ASSERT_TRUE(other.tryLock(0));

    FakeView view;
    TServiceSteps steps(view);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    // Ticks are called directly because the run is not meant to end yet while the lock is taken.
    for (int i = 0; i < 3; ++i)
        steps.Tick();
    // Still waiting: nothing moved, the timer keeps looking.
    EXPECT_TRUE(steps.TimerEnabled());
    EXPECT_FALSE(steps.Fini());
    EXPECT_EQ(Marker(db), QStringLiteral("alt"));
    // Three ticks found the folder busy, but the notice is logged once and not repeated with each
    // look.
    EXPECT_EQ(steps.LogLines().filter(QStringLiteral("Ein anderer Horalog Service arbeitet im Datenbank-Ordner")).size(), 1);

    // Releasing the lock is all it takes: the same run carries on with its next tick and needs no
    // second Start.
    other.unlock();
    RunTicks(steps, view);
    EXPECT_TRUE(steps.Fini());
    EXPECT_EQ(Marker(db), QStringLiteral("neu"));
}

TEST(ServiceSteps, ALockFileThatARunKilledEarlyLeftEmptyHoldsNobody)
{
    struct Case {
        const char *name;
        int ageSeconds;
        bool swapped;
    };
    // A fresh empty file may be a lock being written right now; an older one is left over.
    for (const Case &c : {Case{"left over", 60, true}, Case{"being written", 0, false}}) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
        MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
        const QString lock = TServiceSteps::LockFileNameOf(folder);
        // A lock file without content names no process, so nobody can be asked whether its holder
        // still lives. Its age has to decide.
        WriteFile(lock, QByteArray());
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The time can be set only while the file is open. Going back 60 seconds makes it a
        // leftover; 0 leaves it as fresh as a lock being written.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds), QFileDevice::FileModificationTime));
        f.close();

        FakeView view;
        TServiceSteps steps(view);
        // With no waiting time the fresh file makes the run give up at once, instead of waiting
        // until the file has become old enough to be ignored.
        steps.SetLockWaitMs(0);
        ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
        RunTicks(steps, view);
        EXPECT_EQ(steps.Fini(), c.swapped);
        EXPECT_EQ(Marker(db), c.swapped ? QStringLiteral("neu") : QStringLiteral("alt"));
    }
}

TEST(ServiceSteps, ARunGivesUpWhenTheOtherServiceDoesNotEnd)
{
    const QString folder = TestSupport::NewTempDir();
    MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
    QLockFile other(TServiceSteps::LockFileNameOf(folder));
    // Locked before the snapshot is taken, so the lock file belongs to both snapshots and does not
    // count as a change.
    ASSERT_TRUE(other.tryLock(0));
    const QString before = FolderSnapshot(folder);

    FakeView view;
    TServiceSteps steps(view);
    // Zero waiting time turns the first look at the busy folder into the last one.
    steps.SetLockWaitMs(0);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    RunTicks(steps, view);
    EXPECT_TRUE(steps.Stopped());
    EXPECT_TRUE(steps.LogLines().contains(FormatText(ServiceText::FolderStillBusy, {folder + QStringLiteral("/")})));
    EXPECT_EQ(FolderSnapshot(folder), before);
    // Giving up must not break the other holder's lock.
    EXPECT_TRUE(other.isLocked());
}

TEST(ServiceSteps, ServiceHoldsTheFolderLockWhileItWorks)
{
    const QString folder = TestSupport::NewTempDir();
    MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
    FakeView view;
    TServiceSteps steps(view);
    ASSERT_TRUE(steps.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}, Start));
    // Held from the start of the run, so that nobody opens the database in between.
    const QString lock = TServiceSteps::LockFileNameOf(folder);
    // No tick has run yet, so it is Start that takes the lock.
    EXPECT_TRUE(HLLockFile::IsHeld(lock));
    steps.Tick(); // the swap
    EXPECT_TRUE(steps.Fini());
    // The files are swapped and Fini is true, yet the lock stays until the closing tick. Code that
    // takes Fini for a free folder would be wrong.
    EXPECT_TRUE(HLLockFile::IsHeld(lock));
    // The steps object runs inside the test, so the holder written in the lock file is the test
    // process itself.
    EXPECT_EQ(HLLockFile::HolderPid(lock), QCoreApplication::applicationPid());
    steps.Tick(); // the end
    EXPECT_EQ(view.quits, 1);
    EXPECT_FALSE(HLLockFile::IsHeld(lock));
}

TEST(ServiceSteps, ReorganisationAndUpgradeAreRefusedUntilTheirWizardExists)
{
    struct Case {
        QString verb;
        QString version;
        QString caption;
        QString line;
    };
    // The stored version 1.5 appears as 1.50 in the caption, and the target version is put into
    // the message as the two numbers 2 and 0.
    const Case cases[] = {
        {QStringLiteral("Reorg"), QStringLiteral("2.0"), QStringLiteral("  Datenbank Reorganisation"), ServiceText::ReorgNotAvailable},
        {QStringLiteral("Migrate"), QStringLiteral("1.5"),
         QStringLiteral("  Datenbank-Migration von Version 1.50 zu Version 2.0"),
         FormatText(ServiceText::MigrateNotAvailable, {2, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb.toStdString());
        const QString folder = TestSupport::NewTempDir();
        const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"), c.version);
        const QString before = FolderSnapshot(folder);
        FakeView view;
        // No wizard is set on this object, and that is what makes both verbs end in a refusal; the
        // next test sets one and gets through.
        TServiceSteps steps(view);
        ASSERT_TRUE(steps.Start({c.verb, db}, Start));
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(steps.LogLines(), QStringList{QStringLiteral("Initialisieren...")});
        RunTicks(steps, view);
        EXPECT_TRUE(steps.Stopped());
        EXPECT_EQ(steps.LogLines().last(), c.line);
        EXPECT_EQ(FolderSnapshot(folder), before);
        // A refused copy must not launch the Rename run, which would find no new database.
        EXPECT_TRUE(view.started.isEmpty());
    }
}

TEST(ServiceSteps, CopyThenHandOverToTheSwapRun)
{
    // copySucceeds is the wizard's answer, staleTemp puts a leftover TempHL.sdb in the way, and
    // logName is the log file expected for the verb.
    struct Case {
        QString verb;
        bool copySucceeds;
        bool staleTemp;
        QString logName;
    };
    const Case cases[] = {
        {QStringLiteral("Reorg"), true, false, QStringLiteral("Reorg.Log")},
        {QStringLiteral("Migrate"), true, true, QStringLiteral("Migrate.Log")},
        {QStringLiteral("Reorg"), false, false, QStringLiteral("Reorg.Log")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.verb + (c.copySucceeds ? " ok" : " failed")).toStdString());
        const QString folder = TestSupport::NewTempDir();
        const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
        const QString temp = folder + QStringLiteral("/TempHL.sdb");
        // The leftover is no database at all, so the new one cannot be built on top of it; it has
        // to be deleted first.
        if (c.staleTemp)
            WriteFile(temp, "Rest eines abgebrochenen Laufs");
        FakeView view;
        TServiceSteps steps(view);
        FakeWizard wizard(steps, c.copySucceeds);
        // Set before Start, so the wizard is known by the time the run needs it.
        steps.SetReorgWizard(&wizard);
        ASSERT_TRUE(steps.Start({c.verb, db}, Start));
        RunTicks(steps, view);

        EXPECT_EQ(wizard.initFile, db);
        EXPECT_EQ(wizard.migration, c.verb == QLatin1String("Migrate"));
        EXPECT_EQ(steps.Mode(), c.verb == QLatin1String("Migrate") ? _Migrate : _Reorg);
        EXPECT_EQ(wizard.copiedTo, temp);
        EXPECT_EQ(wizard.tablesAtCopy, QStringLiteral("12"));
        // Compares two truth values: the deletion is logged when a leftover existed and must be
        // absent from the log when there was none.
        EXPECT_EQ(c.staleTemp, steps.LogLines().contains(FormatText(ServiceText::DeletingTempDB, {temp})));
        // the new file got its fixed rows, the old one is untouched until the swap
        EXPECT_EQ(Sql(temp, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Version'")), QStringLiteral("2.0"));
        // Holds for the failed copy too, because the fake inserts its row before it answers.
        EXPECT_EQ(Marker(temp), QStringLiteral("kopiert"));
        EXPECT_EQ(Marker(db), QStringLiteral("alt"));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/") + c.logName));
        EXPECT_EQ(view.quits, 1);
        EXPECT_FALSE(steps.HoldsLock());
        // A successful copy starts one Rename run on the same folder. After a failed one nothing
        // is started, so the incomplete file cannot replace the database.
        if (c.copySucceeds)
            EXPECT_EQ(view.started, (QList<QStringList>{{QStringLiteral("Rename"), folder + QStringLiteral("/")}}));
        else
            EXPECT_TRUE(view.started.isEmpty());
    }
}

TEST(ServiceSteps, EveryLogCallStepsTheProgressButOnlyTextBecomesALine)
{
    FakeView view;
    TServiceSteps steps(view);
    // No tick follows, so nothing is installed; Start is needed just to bring the log and the
    // progress into their initial state.
    ASSERT_TRUE(steps.Start({QStringLiteral("InstallHoralog"), TestSupport::NewTempDir() + QStringLiteral("/")}, Start));
    // Gives the progress ten more steps of room before the two calls are counted.
    steps.IncreaseMax(10);
    const int position = steps.ProgressPosition();
    steps.WriteLog(QString());
    steps.WriteLog(QStringLiteral("Zeile"));
    // The empty text moves the progress but adds no line: two steps forward, one new line after
    // "Starten...".
    EXPECT_EQ(steps.ProgressPosition(), position + 2);
    EXPECT_EQ(steps.LogLines(), (QStringList{QStringLiteral("Starten..."), QStringLiteral("Zeile")}));
    EXPECT_EQ(view.shownLines, steps.LogLines());
}

TEST(ServiceSteps, TheSwapRunHoldsTheLockFromTheMomentTheCopyRunEnds)
{
    // The copy run hands over to a real swap run of the program. Whoever waited for the copy
    // run must find the lock taken until the files are swapped.
    class LaunchingView : public FakeView {
    public:
        // Launches the real program and passes its process number back through Pid, which the run
        // needs to hand the lock over. Pid must not be null, since it is read right after the
        // start. A failed start or a number that is not positive counts as failure.
        bool StartInstance(const QStringList &Arguments, qint64 *Pid) override
        {
            started << Arguments;
            // Detached, so the child is not tied to a QProcess object here; the test has to watch
            // it through its process number.
            return QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"), Arguments,
                                           QString(), Pid) && (childPid = *Pid) > 0;
        }
        qint64 childPid = 0;
    };
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    // The child inherits the test's environment, so the variable must be set before the launch. It
    // is removed right after, so that later tests do not see it.
    qputenv("HORALOG_TEST_FAST", "1");
    LaunchingView view;
    TServiceSteps steps(view);
    FakeWizard wizard(steps, true);
    steps.SetReorgWizard(&wizard);
    ASSERT_TRUE(steps.Start({QStringLiteral("Reorg"), db}, Start));
    // Stops as soon as the copy is finished, which leaves the closing tick to be made on its own.
    // The second condition ends the loop if the run is stopped instead.
    while (!steps.Fini() && steps.TimerEnabled())
        steps.Tick();
    ASSERT_TRUE(steps.Fini());
    steps.Tick(); // the end of the copy run: starts the swap run and hands the lock over
    qunsetenv("HORALOG_TEST_FAST");
    ASSERT_GT(view.childPid, 0);
    EXPECT_EQ(view.quits, 1);

    const QString lock = TServiceSteps::LockFileNameOf(folder);
    const bool swapped = Marker(db) == QLatin1String("kopiert");
    // Either the swap run holds the lock now, or it has already done its work.
    EXPECT_TRUE((HLLockFile::IsHeld(lock) && HLLockFile::HolderPid(lock) == view.childPid) || swapped);
    // A detached child cannot be waited for, so its process number is polled every 20
    // milliseconds, for a minute at most.
    QDeadlineTimer deadline(60000);
    while (HLLockFile::IsProcessAlive(view.childPid) && !deadline.hasExpired())
        QThread::msleep(20);
    // The child has to release the lock it took over, although another process created it.
    EXPECT_FALSE(HLLockFile::IsHeld(lock));
    EXPECT_EQ(Marker(db), QStringLiteral("kopiert"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Rename.Log")));
    // One backup means that the swap took place once: the copy run made none of its own.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Back_*_HL.sdb")}).size(), 1);
}
