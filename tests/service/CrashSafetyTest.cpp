// A run of the service that is killed at any step boundary, or that meets a full disk, leaves
// "Horalog.sdb" either the complete old or the complete new database, and the next run finishes
// the work. The runs are real processes (the step machine in a probe program that kills itself
// with SIGKILL at the chosen boundary, or HLService itself); the files are judged by the sqlite3
// shell.
#include "tests/service/ServiceFixtures.h"
#include "tests/support/ParadoxWriter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace ServiceFixtures;

namespace {

struct Folder {
    QString config = TestSupport::NewTempDir();
    QString path = TestSupport::NewTempDir() + QStringLiteral("/Daten");
    QString db = path + QStringLiteral("/Horalog.sdb");
    QString temp = path + QStringLiteral("/TempHL.sdb");
    QString v1 = TestSupport::NewTempDir() + QStringLiteral("/HoraLog");
};

struct ProbeRun {
    bool killed = false;
    int exitCode = -1;
    QStringList points;
    QString log;
};

ProbeRun runProbe(const Folder &f, int stopAt, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.config);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/service_crash_probe"),
            QStringList{QString::number(stopAt)} + args);
    ProbeRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.points = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.log = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool isOld(const QString &file) { return Marker(file) == QLatin1String("alt"); }

struct Scenario {
    const char *name;
    QString verb;
    std::function<void(const Folder &f)> prepare;
    bool oldUnderTheName; // the old database has the name at the start
    bool oldExists;       // there is an old database to keep as a backup
    bool demo;
    bool v1 = false;      // a take-over of Horalog 1.12 data from f.v1
};

QStringList argsOf(const Scenario &s, const Folder &f)
{
    return s.v1 ? QStringList{s.verb, f.db, f.v1} : QStringList{s.verb, f.db};
}

// The demo database of an install, the taken-over journal of 1.12, or the marked new file of a swap.
bool isNew(const QString &file, const Scenario &s)
{
    if (s.demo)
        return Sql(file, QStringLiteral("SELECT count(*) || '/' || (SELECT count(*) FROM Users) FROM Journal")) ==
               QLatin1String("16/3");
    if (s.v1)
        return Sql(file, QStringLiteral("SELECT count(*) FROM Journal")) == QLatin1String("40");
    return Marker(file) == QLatin1String("neu");
}

// A data folder of Horalog 1.12 with 40 journal entries.
void writeV1(const Folder &f)
{
    PxWriter::TTable jour = FirstGen::JourTab();
    for (int day = 0; day < 40; ++day)
        jour.Rows.push_back({PxWriter::I(45000 + day), PxWriter::R(0.25), PxWriter::R(0.5), PxWriter::I(0), PxWriter::I(0),
                             PxWriter::N(), PxWriter::N()});
    ASSERT_EQ(FirstGen::WriteFolder(f.v1, {{QStringLiteral("JourTab.db"), jour}}), QString());
}

// The old database with many rows, and a writer killed in the middle of a change of it.
void oldWithHotJournal(const QString &file)
{
    MakeDatabase(file, QStringLiteral("alt"));
    FillJournal(file, 3000);
    ASSERT_TRUE(LeaveHotJournal(file));
}

const Scenario Scenarios[] = {
    {"install over a database", QStringLiteral("InstallDemoHoralog"),
     [](const Folder &f) { MakeDatabase(f.db, QStringLiteral("alt")); }, true, true, true},
    {"install into an empty folder", QStringLiteral("InstallDemoHoralog"), [](const Folder &f) { QDir().mkpath(f.path); },
     false, false, true},
    {"install over a database a crashed writer left a journal on", QStringLiteral("InstallDemoHoralog"),
     [](const Folder &f) { oldWithHotJournal(f.db); }, true, true, true},
    {"swap", QStringLiteral("Rename"),
     [](const Folder &f) {
         MakeDatabase(f.db, QStringLiteral("alt"));
         MakeDatabase(f.temp, QStringLiteral("neu"));
     },
     true, true, false},
    {"swap of a database a crashed writer left a journal on", QStringLiteral("Rename"),
     [](const Folder &f) {
         oldWithHotJournal(f.db);
         MakeDatabase(f.temp, QStringLiteral("neu"));
     },
     true, true, false},
    // What a swap that moved the database away and then died used to leave: the backup, the new
    // file, no database, and the old database's journal under the database name.
    {"swap cut short after the database was moved away", QStringLiteral("Rename"),
     [](const Folder &f) {
         oldWithHotJournal(f.db);
         ASSERT_TRUE(QFile::rename(f.db, f.path + QStringLiteral("/Back_250101120000_HL.sdb")));
         MakeDatabase(f.temp, QStringLiteral("neu"));
     },
     false, true, false},
    {"take-over of 1.12 data over a database", QStringLiteral("MigrateHoralogV1"),
     [](const Folder &f) {
         MakeDatabase(f.db, QStringLiteral("alt"));
         writeV1(f);
     },
     true, true, false, true},
};

// At every moment the name holds the old or the new database, whole; a journal beside it can
// only be the old database's own. Judged on a copy, as the next reader would find it, so that
// the next run meets the folder as the kill left it.
void expectWholeDatabase(const Folder &f, const Scenario &s)
{
    if (!QFileInfo::exists(f.db)) {
        EXPECT_FALSE(s.oldUnderTheName) << "no database under the name";
        return;
    }
    const QString copy = TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb");
    ASSERT_TRUE(QFile::copy(f.db, copy));
    const bool journal = QFile::copy(f.db + QStringLiteral("-journal"), copy + QStringLiteral("-journal"));
    EXPECT_EQ(Integrity(copy), QStringLiteral("ok"));
    EXPECT_EQ(Sql(copy, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Version'")), QStringLiteral("2.0"));
    const bool old = s.oldUnderTheName && isOld(copy);
    EXPECT_TRUE(old || isNew(copy, s)) << "neither the old nor the new database";
    if (journal) {
        EXPECT_TRUE(old) << "a journal beside the new database";
    }
}

} // namespace

TEST(CrashSafety, AKillAtAnyStepLeavesTheOldOrTheNewDatabaseAndTheNextRunFinishes)
{
    for (const Scenario &s : Scenarios) {
        SCOPED_TRACE(s.name);
        // The boundaries a whole run passes.
        QStringList points;
        {
            const Folder f;
            s.prepare(f);
            const ProbeRun whole = runProbe(f, 0, argsOf(s, f));
            ASSERT_FALSE(whole.killed);
            ASSERT_EQ(whole.exitCode, 0) << whole.log.toStdString();
            points = whole.points;
            EXPECT_TRUE(isNew(f.db, s));
        }
        ASSERT_TRUE(points.contains(QStringLiteral("replaced"))) << points.join(',').toStdString();

        for (int stopAt = 1; stopAt <= points.size(); ++stopAt) {
            SCOPED_TRACE("killed at " + points[stopAt - 1].toStdString());
            const Folder f;
            s.prepare(f);
            const ProbeRun killed = runProbe(f, stopAt, argsOf(s, f));
            ASSERT_TRUE(killed.killed) << killed.log.toStdString();
            expectWholeDatabase(f, s);

            // The next run finishes the work (a swap that was done already finds no new file).
            const ProbeRun next = runProbe(f, 0, argsOf(s, f));
            ASSERT_FALSE(next.killed);
            EXPECT_TRUE(next.exitCode == 0 || (s.verb == QLatin1String("Rename") && next.exitCode == 3)) << next.log.toStdString();
            expectWholeDatabase(f, s);
            EXPECT_TRUE(isNew(f.db, s)) << next.log.toStdString();

            // Every backup is sound, and the old data is one of them.
            bool oldKept = false;
            for (const QString &name : QDir(f.path).entryList({QStringLiteral("Back_*_HL.sdb")})) {
                const QString backup = f.path + QLatin1Char('/') + name;
                EXPECT_EQ(Integrity(backup), QStringLiteral("ok")) << name.toStdString();
                EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("-journal"))) << name.toStdString();
                oldKept = oldKept || isOld(backup);
            }
            EXPECT_EQ(oldKept, s.oldExists);
        }
    }
}

TEST(CrashSafety, AFullDiskWhileTheNewDatabaseIsBuiltChangesNothing)
{
    // The service may write no file beyond 48 KiB: the log fits, the new database does not.
    const Folder f;
    MakeDatabase(f.db, QStringLiteral("alt"));
    const QString before = TestDb::FolderSnapshot(f.path);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HORALOG_TEST_FAST"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.config);
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] {
        const rlimit limit{48 * 1024, 48 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the program
    });
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
            {QStringLiteral("InstallDemoHoralog"), f.db});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    const QString log = ReadText(f.path + QStringLiteral("/Install.Log"));
    EXPECT_TRUE(log.contains(QStringLiteral("\nFEHLER: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Umbenennen: "))) << log.toStdString();
    // Only the log is new: the database is as it was, no work file or journal is left.
    QFile::remove(f.path + QStringLiteral("/Install.Log"));
    EXPECT_EQ(TestDb::FolderSnapshot(f.path), before);
    EXPECT_TRUE(isOld(f.db));
}
