/*
 * Drives the start and the end of TDataMain on real database files in temporary folders. WriteIni
 * names the database folder; DataMainCreate then opens the file there, has an old schema upgraded
 * or asks the wizard, and ends either connected, with a start row in the audit trail, or with
 * ApplicationTerminated set. Messages, wizard and service program are replaced by hooks and small
 * shell scripts, which must be in place before DataMainCreate runs. Results are read back from the
 * file, the ini and the recorded calls; where a start must change nothing, snapshots of the folder
 * are compared.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "base/RunProgram.h"
#include "data/Version.h"

using namespace CoreFixtures;

namespace {

// Collects the texts the user would see and expects each to be an error. The hook keeps a pointer
// to this object, so a Messages has to be declared before the TDataMain that uses it and thus
// outlive it, as the destructor may still report something.
struct Messages {
    QStringList texts;
    TMessageHook hook()
    {
        return [this](TMessageType type, const QString &text) {
            EXPECT_EQ(type, mtError);
            texts << text;
        };
    }
};

QString startRow(const QString &file)
{
    return Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE 'Horalog % gestartet von WinUser %'"));
}

// A stand-in for the service program's schema upgrade. Like the real one it hands the swap to
// a second run that holds "HLService.lock" in the database folder until the files are in place.
QString fakeMigrateService(const QString &folder, bool upgrades)
{
    // The part in brackets runs in the background: after a second it sets the version to 2.0 and
    // removes the lock. Meanwhile the script writes the lock file with that process's id, the
    // program name and the host, and exits, so the lock is there before the caller goes on. The
    // output is redirected because the background part would otherwise hold the caller's output
    // open.
    const QString swap = upgrades ? QStringLiteral(
        "( sleep 1; sqlite3 \"$2\" \"UPDATE Control SET CtrlVal = '2.0' WHERE CtrlName = 'Version'\"; rm -f \"$lock\" ) >/dev/null 2>&1 &\n"
        "printf '%s\\nHLService\\n%s\\n' \"$!\" \"$(uname -n)\" > \"$lock\"\n") : QString();
    // Writes one argument per line, so a path with blanks stays one entry. The exit code is 0 even
    // if nothing was upgraded, so a caller has to look at the schema again and cannot go by the
    // exit code.
    return WriteScript(folder, QStringLiteral("HLService"),
                       QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/calls.txt\"\n"
                                      "lock=\"$(dirname \"$2\")/HLService.lock\"\n") + swap + QStringLiteral("exit 0\n"));
}

} // namespace

TEST(DataMainCreate, OpensTheConfiguredDatabaseAndLogsTheStart)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Brandvik Ostwerk/Horalog");
    const QString file = MakeDatabase(folder);
    WriteIni(folder);
    RecordingMainForm form;
    Messages messages;
    TDataMain dm;
    dm.SetMainForm(&form);
    dm.ShowMessage = messages.hook();
    dm.DataMainCreate();

    EXPECT_FALSE(dm.ApplicationTerminated);
    EXPECT_FALSE(dm.InStartup);
    EXPECT_TRUE(dm.IsConnected());
    EXPECT_EQ(dm.DBFileName, file);
    EXPECT_EQ(dm.DBVers, 2000);
    EXPECT_EQ(dm.CurrentWindowsUser, GetWindowsUserName());
    EXPECT_EQ(dm.RangeStartDate, 45627);
    EXPECT_EQ(dm.RangeEndDate, 45658);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(form.calls, (QStringList{QStringLiteral("ActualiseCostPos"), QStringLiteral("ActualisePersPos"),
                                       QStringLiteral("ActualiseAuditTrail"), QStringLiteral("ActualiseDate"),
                                       QStringLiteral("ReloadCostTree"), QStringLiteral("ReloadCostTree")}));
    EXPECT_EQ(startRow(file), QStringLiteral("Horalog ") + HLVersionLongText() + QStringLiteral(" gestartet von WinUser ") +
                                  GetWindowsUserName());
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy FROM AuditTrail")), QStringLiteral("1|4"));
}

TEST(DataMainCreate, WithoutUsableDatabaseEndsWithAMessageAndWritesNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> prepare;
        QString textPart;
    };
    const Case cases[] = {
        {"missing", [](const QString &folder) { QDir().mkpath(folder); }, QStringLiteral("wurde nicht gefunden")},
        {"not a database",
         [](const QString &folder) {
             QDir().mkpath(folder);
             QFile f(folder + QStringLiteral("/Horalog.sdb"));
             f.open(QIODevice::WriteOnly);
             f.write("PK\x03\x04 irgendein Archiv");
         },
         QStringLiteral("keine Horalog-Datenbank")},
        {"newer schema", [](const QString &folder) { MakeDatabase(folder, QStringLiteral("3.1")); },
         QStringLiteral("Version 3.1")},
        {"read-only",
         [](const QString &folder) {
             QFile::setPermissions(MakeDatabase(folder), QFile::ReadOwner | QFile::ReadGroup);
         },
         QStringLiteral("schreibgeschützt")},
    };
    for (const Case &c : cases) {
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/db");
        c.prepare(folder);
        WriteIni(folder);
        const QString before = FolderSnapshot(folder);
        Messages messages;
        {
            TDataMain dm;
            dm.ShowMessage = messages.hook();
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated) << c.name;
            EXPECT_FALSE(dm.IsConnected()) << c.name;
        } // the shut-down runs here and must not write either
        ASSERT_EQ(messages.texts.size(), 1) << c.name;
        EXPECT_TRUE(messages.texts[0].contains(c.textPart)) << c.name << ": " << messages.texts[0].toStdString();
        EXPECT_TRUE(messages.texts[0].contains(folder + QStringLiteral("/Horalog.sdb"))) << c.name;
        EXPECT_TRUE(messages.texts[0].endsWith(QStringLiteral("Horalog wird beendet."))) << c.name;
        // Covers more than the database's content: SQLite creates a missing file when it opens it
        // the ordinary way, so in the "missing" case even an empty Horalog.sdb would show up here.
        // The comparison comes after the inner block so that the destructor's work is included.
        EXPECT_EQ(FolderSnapshot(folder), before) << c.name;
    }
}

TEST(DataMainCreate, OldSchemaIsUpgradedByTheServiceAndTheSwapIsAwaited)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/alte Daten");
    const QString file = MakeDatabase(folder, QStringLiteral("1.5"));
    WriteIni(folder);
    const QString bin = TestSupport::NewTempDir();
    Messages messages;
    TDataMain dm;
    dm.ShowMessage = messages.hook();
    dm.ServiceProgram = fakeMigrateService(bin, true);
    // The script returns about a second before the version changes. If DataMainCreate did not wait
    // for the lock to disappear, it would still read 1.5 and end the start with a failed version
    // check.
    dm.DataMainCreate();

    // One run, the verb and the database path as two arguments.
    EXPECT_EQ(RecordedCalls(bin + QStringLiteral("/calls.txt")), (QStringList{QStringLiteral("Migrate"), file}));
    EXPECT_FALSE(dm.ApplicationTerminated) << messages.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dm.DBVers, 2000);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_FALSE(startRow(file).isEmpty());
}

TEST(DataMainCreate, AFailedUpgradeEndsTheStart)
{
    const QString user = GetWindowsUserName();
    const QString versionFailed = QStringLiteral(
        "Datenbank-Versionsprüfung ist fehlgeschlagen. Bitte installieren sie neu oder wenden sie sich bei "
        "Fragen an den Kundendienst von Brandvik Ostwerk");
    {
        // The service ran but the schema is still old: logged (with version and user) and shown.
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/db");
        const QString file = MakeDatabase(folder, QStringLiteral("1.5"));
        WriteIni(folder);
        const QString bin = TestSupport::NewTempDir();
        Messages messages;
        TDataMain dm;
        dm.ShowMessage = messages.hook();
        dm.ServiceProgram = fakeMigrateService(bin, false);
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_FALSE(dm.IsConnected());
        EXPECT_EQ(messages.texts, QStringList{versionFailed});
        // The row carries the program version and the user in brackets, which the text shown to
        // the user lacks. It is in the file although the data module ends up unconnected.
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail")),
                  QStringLiteral("1|1|") + versionFailed + QStringLiteral(" (") + HLVersionLongText() +
                      QStringLiteral(" / ") + user + QStringLiteral(")"));
        // Two lines are one run, the verb and the path. A failed upgrade is not tried a second
        // time.
        EXPECT_EQ(RecordedCalls(bin + QStringLiteral("/calls.txt")).size(), 2);
    }
    {
        // No service program: the user hears that it is missing; the database stays as it was.
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/db");
        MakeDatabase(folder, QStringLiteral("1.5"));
        WriteIni(folder);
        const QString before = FolderSnapshot(folder);
        Messages messages;
        {
            TDataMain dm;
            dm.ShowMessage = messages.hook();
            dm.ServiceProgram = TestSupport::NewTempDir() + QStringLiteral("/HLService");
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
        }
        EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Horalog Service Applikation nicht gefunden. Installieren Sie Horalog neu")});
        EXPECT_EQ(FolderSnapshot(folder), before);
    }
}

TEST(DataMainCreate, TheSetupWizardLeadsToAUsableDatabase)
{
    // The configured folder has no database; the wizard is asked until one is usable.
    const QString configured = TestSupport::NewTempDir() + QStringLiteral("/leer");
    QDir().mkpath(configured);
    const QString other = TestSupport::NewTempDir() + QStringLiteral("/andere Daten");
    const QString existing = MakeDatabase(other);
    const QString template_ = MakeDatabase(TestSupport::NewTempDir());

    struct Case {
        const char *name;
        // Gets the case's own program folder and the pass, counted from 0, so a case can answer
        // differently when asked again. An empty result means cancelled; a filled one names the
        // database and, if it has yet to be created, the service program with its arguments.
        std::function<TDBWizardResult(const QString &bin, int pass)> wizard;
        bool started;
        QString message;
    };
    const Case cases[] = {
        {"cancelled", [](const QString &, int) { return TDBWizardResult{}; }, false, QString()},
        {"existing database chosen",
         [&](const QString &, int) { return TDBWizardResult{true, existing, QString(), {}}; }, true, QString()},
        {"new database through the service",
         [&](const QString &bin, int) {
             const QString target = configured + QStringLiteral("/Horalog.sdb");
             // Stands for the service that creates a database: it copies a finished one to its
             // second argument, the target. arg() fills in %1 and leaves the %s of printf alone,
             // since it replaces only numbered places.
             const QString service = WriteScript(bin, QStringLiteral("HLService"),
                 QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/calls.txt\"\n"
                                "cp \"%1\" \"$2\"\n").arg(template_));
             return TDBWizardResult{true, target, service, {QStringLiteral("InstallHoralog"), target}};
         },
         true, QString()},
        {"service program missing",
         [&](const QString &bin, int) {
             return TDBWizardResult{true, configured + QStringLiteral("/Horalog.sdb"), bin + QStringLiteral("/HLService"),
                                    {QStringLiteral("InstallHoralog")}};
         },
         false, QStringLiteral("Horalog Service Applikation nicht gefunden. Installieren Sie Horalog neu")},
        {"wizard returns an unusable database first, then cancel",
         [&](const QString &, int pass) {
             return pass == 0 ? TDBWizardResult{true, configured + QStringLiteral("/nichts.sdb"), QString(), {}}
                              : TDBWizardResult{};
         },
         false, QString()},
    };
    for (const Case &c : cases) {
        // The cases share the configured folder, and the one that creates a database leaves it
        // there. Without this the next case would open that file directly and the wizard would not
        // be asked.
        QFile::remove(configured + QStringLiteral("/Horalog.sdb"));
        WriteIni(configured, true);
        {
            TIniFile ini(HLPaths::IniFileName());
            ini.WriteString(QString(), QStringLiteral("DBSLPath1"), QStringLiteral("/frueher/"));
        }
        const QString bin = TestSupport::NewTempDir();
        Messages messages;
        QList<bool> installFlags;
        QStringList shownFiles;
        TDataMain dm;
        dm.ShowMessage = messages.hook();
        dm.DBWizard = [&](const QString &dbFile, bool installFlag) {
            // Recording comes before answering, so size() - 1 below is 0 on the first pass and 1
            // on the second.
            shownFiles << dbFile;
            installFlags << installFlag;
            return c.wizard(bin, installFlags.size() - 1);
        };
        dm.DataMainCreate();
        EXPECT_EQ(dm.ApplicationTerminated, !c.started) << c.name;
        // Cancelling ends the program silently, even after an unusable first choice. Of these
        // cases, the missing service program is the one that produces a message.
        EXPECT_EQ(messages.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        ASSERT_FALSE(installFlags.isEmpty()) << c.name;
        // The installer's request counts for the first pass only.
        EXPECT_TRUE(installFlags[0]) << c.name;
        for (int i = 1; i < installFlags.size(); ++i)
            EXPECT_FALSE(installFlags[i]) << c.name;
        EXPECT_EQ(shownFiles[0], configured + QStringLiteral("/Horalog.sdb")) << c.name;
        if (c.started) {
            EXPECT_FALSE(startRow(dm.DBFileName).isEmpty()) << c.name;
        }
        EXPECT_FALSE(QFile::exists(configured + QStringLiteral("/nichts.sdb"))) << c.name;
    }
}

TEST(DataMainCreate, ChoosingAnExistingDatabaseRecordsTheFolders)
{
    const QString configured = TestSupport::NewTempDir() + QStringLiteral("/leer");
    QDir().mkpath(configured);
    const QString existing = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/neu"));
    WriteIni(configured);
    {
        TIniFile ini(HLPaths::IniFileName());
        ini.WriteString(QString(), QStringLiteral("DBSLPath1"), QStringLiteral("/frueher/"));
        ini.WriteString(QString(), QStringLiteral("DBSLPath2"), QStringLiteral("/noch-frueher/"));
    }
    TDataMain dm;
    dm.DBWizard = [&](const QString &, bool) { return TDBWizardResult{true, existing, QString(), {}}; };
    dm.DataMainCreate();
    ASSERT_FALSE(dm.ApplicationTerminated);
    const TIniFile ini(HLPaths::IniFileName());
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("DBSLPath")), QFileInfo(existing).absolutePath() + QLatin1Char('/'));
    // The folder configured at the start (not the file) becomes the previous folder.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("DBSLPath1")), configured + QLatin1Char('/'));
    // The folders move down by one place: the chosen one becomes DBSLPath, the configured one
    // DBSLPath1, and "/frueher/" goes from 1 to 2. "/noch-frueher/", which was there before, is
    // overwritten.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("DBSLPath2")), QStringLiteral("/frueher/"));
}

TEST(DataModuleDestroy, WritesTheLastRowPurgesAndCloses)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = MakeDatabase(folder);
    WriteIni(folder);
    // Both rows have the same old time and differ in importance: 3 may be purged, 0 has to stay
    // whatever its age.
    Sql(file, QStringLiteral("INSERT INTO AuditTrail VALUES (1000, 1, 3, 'uralt'), (1000, 1, 0, 'fatal, bleibt')"));
    {
        TDataMain dm;
        dm.DataMainCreate();
        ASSERT_FALSE(dm.ApplicationTerminated);
        dm.DataModuleDestroy();
        EXPECT_FALSE(dm.IsConnected());
        dm.DataModuleDestroy(); // a second call (the destructor's) writes nothing more
    }
    const QString user = GetWindowsUserName();
    // Sorting by rowid checks the order of the steps: the closing row is written first, then the
    // purge reports its one removed row. If the second DataModuleDestroy or the destructor wrote
    // again, more rows would follow.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message NOT LIKE 'Horalog %gestartet%' ORDER BY rowid")),
              QStringLiteral("fatal, bleibt\nHoralog beendet durch WinUser ") + user +
                  QStringLiteral("\n1 Zeilen aus dem Audit-Trail entfernt"));
}
