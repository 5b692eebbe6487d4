// The real HLService program, run as the main program runs it, under the offscreen platform.
// HORALOG_TEST_FAST=1 shortens its ticks and writes its message boxes to the error output.
#include "ServiceBuildSettings.h"
#include "tests/service/ServiceFixtures.h"
#include "base/FormatText.h"
#include "service/ServiceStrings.h"
#include "tests/support/ParadoxWriter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QDate>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// The defaults describe a run that did not come to an end: a program that fails to start leaves
// finished false and exitCode -1, so it cannot pass for a clean exit with 0.
struct Result {
    bool finished = false;
    int exitCode = -1;
    QString errorOutput;
};

// Runs the HLService binary that lies beside the test binary and blocks until it ends. An empty
// configFolder leaves XDG_CONFIG_HOME as the test inherited it, an empty locale list leaves the
// language settings alone, and of a longer list just the first entry counts.
Result runService(const QStringList &args, const QString &configFolder = QString(),
                  const QStringList &locale = QStringList())
{
    QProcess p;
    // A copy of the test's own environment, so the child keeps the search paths, while the changes
    // below do not leak into the test process or into the next run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HORALOG_TEST_FAST"), QStringLiteral("1"));
    if (!configFolder.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    // The system locale the program meets (LANG, and LC_ALL over every category).
    if (!locale.isEmpty()) {
        // These are removed so that a value inherited from the developer's shell cannot mix with
        // the locale under test. LANGUAGE matters most here, as it is a list of its own that
        // LC_ALL does not replace.
        for (const char *name : {"LANGUAGE", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), locale.value(0));
        env.insert(QStringLiteral("LC_ALL"), locale.value(0));
    }
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"), args);
    Result r;
    // A missing or unstartable binary ends here after at most 10 seconds with the default Result,
    // and the caller's assertion on finished reports it.
    if (!p.waitForStarted(10000))
        return r;
    r.finished = p.waitForFinished(60000);
    // After a minute the run counts as hung. The process is killed and waited for, because
    // destroying a QProcess whose program still runs would block on it; finished stays false.
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // The exit code means something just for a normal exit. A crash or the kill above is mapped to
    // -1, which differs from the 0 the tests expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errorOutput = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(ServiceProgram, InstallDemoCreatesTheDatabaseAndItsLog)
{
    const QString config = TestSupport::NewTempDir();
    // Two folder levels that do not exist yet, one with a space in its name, so the program has to
    // create the whole path and keep the argument in one piece.
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Brandvik Ostwerk/Horalog");
    const QString file = folder + QStringLiteral("/Horalog.sdb");
    const Result r = runService({QStringLiteral("InstallDemoHoralog"), file}, config);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);

    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")), QStringLiteral("12"));
    // The sorted subquery settles the order in which group_concat meets the names. The expected
    // list therefore relies on the two demo names sorting in this order and before SERVICE.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT group_concat(UserName) FROM (SELECT UserName FROM Users ORDER BY UserName)")),
              QStringList({QStringLiteral(HORALOG_DEMO_USER1_NAME), QStringLiteral(HORALOG_DEMO_USER2_NAME),
                           QStringLiteral("SERVICE")}).join(','));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) || '/' || sum(Time100Min) FROM Journal")), QStringLiteral("16/790000"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT sum(Amount) FROM Expense")), QStringLiteral("53535"));
    // Salt and hash come back as one string and are split at the bar. If the SERVICE row were
    // missing, the empty result would split into a single entry, so the size is asserted before
    // the entries are indexed.
    const QStringList service = Sql(file, QStringLiteral("SELECT PassSalt || '|' || PassHash FROM Users WHERE UserName = 'SERVICE'")).split('|');
    ASSERT_EQ(service.size(), 2);
    EXPECT_TRUE(PythonHashMatches(QStringLiteral(HORALOG_SERVICE_PASSWORD), service[0], service[1]));

    const QString log = ReadText(folder + QStringLiteral("/Install.Log"));
    // The argument was a file name; the log names its folder with a closing slash. Matching from
    // the start of the text also fixes the order of the first two lines.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Starten...\nErstelle Datenbank Ordner: ") + folder + QStringLiteral("/\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nDemo-Datenbank wird eingerichtet\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nLog-Datei gespeichert in ") + folder + QStringLiteral("/Install.Log am ")));
    // No lock is left behind, and the program's own settings file names the folder.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/HLService.lock")));
    EXPECT_TRUE(ReadText(config + QStringLiteral("/Horalog.ini")).contains(QStringLiteral("DBSLPath=") + folder + QStringLiteral("/\n")));
}

TEST(ServiceProgram, DatesOfTheLogAreGermanWhateverTheSystemLocale)
{
    // A fresh machine runs in C.UTF-8; a German system keeps its own form (the same for dates).
    for (const char *locale : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const QString config = TestSupport::NewTempDir();
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Horalog");
        // No settings file exists beforehand, so the locale is what differs between the three
        // passes.
        const Result r = runService({QStringLiteral("InstallHoralog"), folder + QStringLiteral("/Horalog.sdb")}, config,
                                    {QLatin1String(locale)});
        ASSERT_TRUE(r.finished);
        const QString log = ReadText(folder + QStringLiteral("/Install.Log"));
        // The dot does not match a line break by default, so the pattern stays within one log
        // line. A date written with slashes or with a four-digit year fails here already.
        static const QRegularExpression savedAt(
            QStringLiteral("\\nLog-Datei gespeichert in .*/Install\\.Log am (\\d\\d\\.\\d\\d\\.\\d\\d) "
                           "\\d\\d:\\d\\d:\\d\\d\\n"));
        const QRegularExpressionMatch m = savedAt.match(log);
        ASSERT_TRUE(m.hasMatch()) << log.right(200).toStdString();
        // The pattern accepts digits such as 31.02.25; parsing rejects days that do not exist. A
        // two-digit year is read as 19xx by default, so the test checks validity and does not
        // compare the year with today.
        EXPECT_TRUE(QDate::fromString(m.captured(1), QStringLiteral("dd.MM.yy")).isValid());
    }
}

TEST(ServiceProgram, InstallIntoTheConfiguredFolder)
{
    const QString config = TestSupport::NewTempDir();
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/konfiguriert");
    // The program finds its target through this entry: the placeholder [DATABASEDIR] on the
    // command line stands for the DBSLPath value. The folder itself has not been created yet.
    WriteFile(config + QStringLiteral("/Horalog.ini"), ("[]\nDBSLPath=" + folder + "/\nInstallFlag=1\n").toUtf8());
    const Result r = runService({QStringLiteral("InstallHoralog"), QStringLiteral("[DATABASEDIR]")}, config);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Sql(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("SELECT UserName || KeyBit FROM Users")),
              QStringLiteral("SERVICE63176703"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Install.Log")));
    // The flag was written as 1 above, so a 0 proves that the program rewrote the settings file
    // after installing.
    EXPECT_TRUE(ReadText(config + QStringLiteral("/Horalog.ini")).contains(QStringLiteral("InstallFlag=0")));
}

TEST(ServiceProgram, RenameSwapsTheFiles)
{
    const QString folder = TestSupport::NewTempDir();
    // The marker texts travel with the files, so after the swap they tell which database ended up
    // under which name.
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    MakeDatabase(folder + QStringLiteral("/TempHL.sdb"), QStringLiteral("neu"));
    const Result r = runService({QStringLiteral("Rename"), folder + QStringLiteral("/")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Marker(db), QStringLiteral("neu"));
    // The backup's name carries the time of the real run, which the test cannot know, hence the
    // wildcard and the check that exactly one file matches.
    const QStringList backups = QDir(folder).entryList({QStringLiteral("Back_*_HL.sdb")});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(Marker(folder + QStringLiteral("/") + backups[0]), QStringLiteral("alt"));
    EXPECT_TRUE(ReadText(folder + QStringLiteral("/Rename.Log")).contains(QStringLiteral(" -> ") + folder + QStringLiteral("/") + backups[0]));
}

TEST(ServiceProgram, BadInputEndsWithTheMessageAndChangesNothing)
{
    const QString folder = TestSupport::NewTempDir();
    const QString db = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
    WriteFile(folder + QStringLiteral("/Notizen.txt"), "Einkaufsliste");
    struct Case {
        QStringList args;
        QString message;
    };
    // The first three entries fail on the form of the command line: no arguments, a verb in the
    // wrong case, too many arguments. The other three are well formed and fail on what is found on
    // disk.
    const Case cases[] = {
        {{}, ServiceText::NotDirectly},
        {{QStringLiteral("installhoralog"), db}, ServiceText::NotDirectly},
        {{QStringLiteral("Rename"), folder, folder, folder}, ServiceText::NotDirectly},
        {{QStringLiteral("Rename"), folder + QStringLiteral("/")},
         FormatText(ServiceText::NewDatabaseMissing, {folder + QStringLiteral("/TempHL.sdb")})},
        {{QStringLiteral("InstallHoralog"), folder + QStringLiteral("/Notizen.txt")},
         FormatText(ServiceText::NotADatabase, {folder + QStringLiteral("/Notizen.txt")})},
        {{QStringLiteral("Rename"), folder + QStringLiteral("/gibt es nicht/")},
         FormatText(ServiceText::FolderMissing, {folder + QStringLiteral("/gibt es nicht/")})},
    };
    // Taken once for all cases, after the setup. A change made by one of the runs shows at the
    // end, though not which run made it.
    const QString before = FolderSnapshot(folder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join('|').toStdString());
        const Result r = runService(c.args);
        ASSERT_TRUE(r.finished);
        // A refusal also ends with exit code 0, so the code cannot tell it from success; the
        // message in the error output has to.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.errorOutput.contains(c.message)) << r.errorOutput.toStdString();
    }
    EXPECT_EQ(FolderSnapshot(folder), before);
}

TEST(ServiceProgram, ReadOnlyFolderIsRefused)
{
    const QString folder = TestSupport::NewTempDir();
    MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
    const QString before = FolderSnapshot(folder);
    Result r;
    {
        // The guard covers just the run: it is created after the first snapshot and destroyed
        // before the second. The result is declared outside the block to outlive it.
        ReadOnlyFolder ro(folder);
        r = runService({QStringLiteral("InstallDemoHoralog"), folder + QStringLiteral("/Horalog.sdb")});
    }
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.errorOutput.contains(FormatText(ServiceText::FolderReadOnly, {folder + QStringLiteral("/")})));
    EXPECT_EQ(FolderSnapshot(folder), before);
}

TEST(ServiceProgram, MigrateHoralogV1TakesOverAPxlibWrittenFolder)
{
    const QString config = TestSupport::NewTempDir();
    const QString data = TestSupport::NewTempDir() + QStringLiteral("/Hora Log 1.12");
    PxWriter::TTable pers = FirstGen::PersTab();
    pers.Rows = {{PxWriter::I(4), PxWriter::T(QStringLiteral("Zoë")), PxWriter::T(QStringLiteral("Brändli")), PxWriter::N(),
                  PxWriter::N(), PxWriter::N(), PxWriter::I(2), PxWriter::R(8000), PxWriter::N()}};
    PxWriter::TTable users = FirstGen::UserTab();
    // Name and password are in mixed case on purpose: the checks below find the user as ZOE and
    // match the hash of the lower-case password. The last value, 4, is the number of the person
    // above.
    users.Rows = {{PxWriter::T(QStringLiteral("Zoe")), PxWriter::T(QStringLiteral("Sommer")), PxWriter::I(63176703),
                   PxWriter::I(4)}};
    PxWriter::TTable cost = FirstGen::CostTab();
    cost.Rows = {{PxWriter::I(8), PxWriter::I(0), PxWriter::I(255), PxWriter::N(), PxWriter::T(QStringLiteral("Projekt")),
                  PxWriter::N()}};
    PxWriter::TTable jour = FirstGen::JourTab();
    // Days 40000 to 40499, each from 0.25 to 0.5, for person 4 and cost entry 8 from the tables
    // above. A lost or doubled row would change both the count and the sum.
    for (int day = 0; day < 500; ++day)
        jour.Rows.push_back({PxWriter::I(40000 + day), PxWriter::R(0.25), PxWriter::R(0.5), PxWriter::I(4), PxWriter::I(8),
                             PxWriter::N(), PxWriter::T(QStringLiteral("Tag %1").arg(day))});
    // WriteFolder reports success as an empty string, so on failure the assertion prints its
    // message.
    ASSERT_EQ(FirstGen::WriteFolder(data, {{QStringLiteral("PersTab.db"), pers},
                                           {QStringLiteral("UserTab.db"), users},
                                           {QStringLiteral("CostTab.db"), cost},
                                           {QStringLiteral("JourTab.db"), jour}}),
              QString());
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/neu");
    const QString file = folder + QStringLiteral("/Horalog.sdb");
    const Result r = runService({QStringLiteral("MigrateHoralogV1"), file, data}, config);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.errorOutput.contains(QLatin1String("FEHLER"))) << r.errorOutput.toStdString();

    // Each entry spans a quarter and arrives as 60000, so 500 entries give 30000000. The smallest
    // date shows that day numbers are taken over unchanged.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) || '/' || sum(Time100Min) || '/' || min(ActDate) FROM Journal")),
              QStringLiteral("500/30000000/40000"));
    // The 8000 of the old row is stored as 80000, ten times the value, and the accented letters
    // must survive the conversion from the old tables.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT FirstName || ' ' || LastName || ' ' || SaldoTime FROM Pers")),
              QStringLiteral("Zoë Brändli 80000"));
    const QStringList zoe = Sql(file, QStringLiteral("SELECT PassSalt || '|' || PassHash FROM Users WHERE UserName = 'ZOE'")).split('|');
    ASSERT_EQ(zoe.size(), 2);
    EXPECT_TRUE(PythonHashMatches(QStringLiteral("sommer"), zoe[0], zoe[1]));
    const QString log = ReadText(folder + QStringLiteral("/MigrateV1_12.Log"));
    // The source folder was passed without a closing slash; the log shows it with one.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Initialisieren...\nÜberprüfe Horalog V1.12 Datenbank\n") + data +
                               QStringLiteral("/\nerfolgreich geprüft\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nHoralog V1.12 Datenbank auf V2.0 erfolgreich migriert\n")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/HLService.lock")));
    EXPECT_TRUE(ReadText(config + QStringLiteral("/Horalog.ini")).contains(QStringLiteral("DBSLPath=") + folder + QStringLiteral("/\n")));
}
