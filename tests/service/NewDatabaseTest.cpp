/*
 * Runs the install steps of the service program against temporary folders and reads the result
 * back with the sqlite3 tool, Python's hash check and the saved log. InstallRun does a complete
 * installation in its constructor, so most tests build one, make sure it finished and then query
 * the file it left. The expected values cover the empty database, the demo data with its dates and
 * units, the demo users and the backup of a database already in place. The last test calls
 * CreateDefaultUser directly on a prepared database, because the outcome depends on the users
 * found there.
 */
#include "service/NewDatabase.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "ServiceBuildSettings.h"
#include "tests/service/ServiceFixtures.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// The initial passwords come from the build settings and are not written out here. The list serves
// to search the logs for a password that slipped in.
const QStringList BuildPasswords{QStringLiteral(HORALOG_SERVICE_PASSWORD), QStringLiteral(HORALOG_DEMO_USER1_PASSWORD),
                                 QStringLiteral(HORALOG_DEMO_USER2_PASSWORD)};

// The member order matters: steps is constructed from view, so view must come first. The
// constructor can't use fatal checks, so a test has to look at steps.Fini() itself before it
// relies on the file.
struct InstallRun {
    FakeView view;
    TServiceSteps steps{view};
    QString folder;
    QString file;
    int ticks = 0;

    InstallRun(const QString &verb, const QString &dbFolder, const QDate &today = QDate(),
               const QDateTime &start = QDateTime::currentDateTime())
        : folder(dbFolder), file(dbFolder + QStringLiteral("/Horalog.sdb"))
    {
        // Set before the first tick, since the work that depends on the date is done in a tick.
        steps.SetToday(today);
        EXPECT_TRUE(steps.Start({verb, file}, start));
        ticks = RunTicks(steps, view);
    }
};

// The lines of the log that may carry a random identifier; a password check skips them.
QStringList withoutIdentifiers(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.startsWith(QStringLiteral("Datenbank ID auf ")))
            out << l;
    return out;
}

} // namespace

TEST(NewDatabase, EmptyDatabaseHoldsTheServiceUserAndTheFixedRowsOnly)
{
    // Neither of the two folder levels exists yet, and the name contains spaces, so the step must
    // create the whole path itself.
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/noch nicht da/Horalog");
    InstallRun run(QStringLiteral("InstallHoralog"), folder);

    // One tick does the work; the next ends the program.
    EXPECT_EQ(run.ticks, 2);
    EXPECT_TRUE(run.steps.Fini());
    EXPECT_EQ(run.view.quits, 1);
    EXPECT_TRUE(run.view.messages.isEmpty());
    EXPECT_FALSE(run.view.error);
    EXPECT_EQ(run.view.caption, QStringLiteral("  Datenbank erstellen"));
    const QStringList &log = run.steps.LogLines();
    // Guards the four index accesses that follow.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.at(0), QStringLiteral("Starten..."));
    EXPECT_EQ(log.at(1), QStringLiteral("Erstelle Datenbank Ordner: ") + folder + QStringLiteral("/"));
    EXPECT_EQ(log.at(2), QStringLiteral("Erstelle Datenbank: "));
    EXPECT_EQ(log.at(3), run.file);
    EXPECT_TRUE(log.contains(QStringLiteral("Benutzer SERVICE mit Vollzugriff erstellt")));
    EXPECT_FALSE(log.contains(QStringLiteral("Demo-Datenbank wird eingerichtet")));

    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT UserName || '|' || KeyBit || '|' || PersID FROM Users")),
              QStringLiteral("SERVICE|63176703|1"));
    // An exact list, so an additional settings row would fail here just like a missing one.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT CtrlName FROM Control ORDER BY CtrlName")),
              QStringLiteral("DBCreated\nDBID\nLastLogin.User\nSystemID\nVersion"));
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'LastLogin.User'")),
              QStringLiteral("SERVICE"));
    for (const char *table : {"Cat", "CostGrp", "Journal", "Pers", "PTime", "STime", "Cost", "Expense", "Sync", "AuditTrail"})
        EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), QStringLiteral("0"))
            << table;

    // The stored hash is the build's initial password under the row's own salt.
    const QStringList row = Sql(run.file, QStringLiteral("SELECT PassSalt || '|' || PassHash FROM Users")).split('|');
    // The row is salt and hash joined by a bar. The wrong password below is the counter-check:
    // without it a matcher that accepts everything would go unnoticed.
    ASSERT_EQ(row.size(), 2);
    EXPECT_TRUE(PythonHashMatches(QStringLiteral(HORALOG_SERVICE_PASSWORD), row[0], row[1]));
    EXPECT_FALSE(PythonHashMatches(QStringLiteral(HORALOG_SERVICE_PASSWORD) + QStringLiteral("x"), row[0], row[1]));

    // The log file holds every line of the run, the last one naming the file itself.
    const QString logFile = folder + QStringLiteral("/Install.Log");
    // The last log line names the log file, and it is itself in that file. So the line has to be
    // added before the file is written.
    EXPECT_EQ(ReadText(logFile), log.join('\n') + '\n');
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Log-Datei gespeichert in ") + logFile + QStringLiteral(" am ")));
    for (const QString &pw : BuildPasswords)
        for (const QString &line : withoutIdentifiers(ReadText(logFile).split('\n')))
            EXPECT_FALSE(line.contains(pw)) << line.toStdString();

    // The settings file names the new folder.
    TIniFile ini(HLPaths::IniFileName());
    // The settings file stores the folder with a closing slash, although it was passed in without
    // one.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("DBSLPath")), folder + QStringLiteral("/"));
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("InstallFlag")), QStringLiteral("0"));
}

TEST(NewDatabase, DemoDatabaseDatesItsWeekFromTheMostRecentMonday)
{
    struct Case {
        QDate today;
        QDate monday;
    };
    // Monday to Sunday of one week must lead to the same Monday. From Wednesday, 1 January 2025,
    // two days back is 30 December 2024, so the year changes as well.
    const Case cases[] = {
        {QDate(2025, 3, 10), QDate(2025, 3, 10)}, // a Monday: that day
        {QDate(2025, 3, 12), QDate(2025, 3, 10)}, // a Wednesday
        {QDate(2025, 3, 16), QDate(2025, 3, 10)}, // a Sunday: the Monday six days before
        {QDate(2025, 1, 1), QDate(2024, 12, 30)}, // across the turn of the year
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const QString folder = TestSupport::NewTempDir();
        InstallRun run(QStringLiteral("InstallDemoHoralog"), folder, c.today);
        ASSERT_TRUE(run.steps.Fini());
        // The same day count as in the database, with 30 December 1899 as day 0. Subtracting it in
        // the queries turns the dates into offsets from 0 for Monday to 4 for Friday, so one
        // expected text fits all cases.
        const qint64 monday = c.monday.toJulianDay() - 2415019;
        // journal entries per working day and expenses per day, from Monday to Friday
        EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT ActDate - %1, count(*) FROM Journal GROUP BY ActDate ORDER BY ActDate").arg(monday)),
                  QStringLiteral("0|5\n1|4\n2|2\n3|3\n4|2"));
        EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT ActDate - %1, count(*) FROM Expense GROUP BY ActDate ORDER BY ActDate").arg(monday)),
                  QStringLiteral("0|1\n1|1\n2|1\n3|1\n4|2"));
    }
}

// The expenses can be checked by hand. Receipt 547 is 350 km at 75 hundredths, which gives 26250.
// Receipt 544 is 5 times 300, which gives 1500. Receipt 548 is 29.35 at a rate of 1.46, or 42.851,
// stored as 4285.
TEST(NewDatabase, DemoDataIsStoredInTheDatabaseUnits)
{
    const QString folder = TestSupport::NewTempDir();
    InstallRun run(QStringLiteral("InstallDemoHoralog"), folder, QDate(2025, 3, 12));
    ASSERT_TRUE(run.steps.Fini());
    EXPECT_TRUE(run.steps.LogLines().contains(QStringLiteral("Demo-Datenbank wird eingerichtet")));

    // Amounts and prices in hundredths; distance and exchange rate as they are.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT BelegNo, PersId, CostId, Typ, Amount, Param1, Param2, Param3, Param4 "
                                           "FROM Expense ORDER BY BelegNo")),
              QStringLiteral("543|2|6|2|7500|0|75|100.0|km\n"
                             "544|1|5|1|1500|5|300|0.0|\n"
                             "545|1|2|0|10350|0|0|0.0|\n"
                             "546|1|3|0|3650|0|0|0.0|\n"
                             "547|1|8|2|26250|0|75|350.0|km\n"
                             "548|1|8|3|4285|0|2935|1.46|EUR"));
    // Grouping by the joined type names folds the rows into one line. A single row with another
    // type, such as an amount stored as a real number, would add a second line.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT typeof(Amount) || typeof(Param2) || typeof(Param3) FROM Expense GROUP BY 1")),
              QStringLiteral("integerintegerreal"));
    // Every duration is end minus start, in ticks.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT count(*) FROM Journal WHERE Time100Min <> EndTime - StartTime")),
              QStringLiteral("0"));
    // With 10000 ticks to the hour this is 43.5 hours for the first person's week.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT sum(Time100Min) FROM Journal WHERE PersId = 1")), QStringLiteral("435000"));
    // Person 1 has no row of planned hours, while person 2 has one with a shorter Friday of 40000,
    // or 4 hours.
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT PersID, Day0, Day4, Day5, Day6 FROM PTime ORDER BY PersID")),
              QStringLiteral("-1|80000|80000|0|0\n2|80000|40000|0|0"));
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT GroupID, Parent FROM CostGrp ORDER BY GroupID")),
              QStringLiteral("1|0\n2|0\n3|0\n4|3"));
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT CostName, Color, GroupID, Attrib FROM Cost WHERE CostId IN (1, 7, 8) ORDER BY CostId")),
              QString::fromUtf8("Ferien|0|1|1\nMesse Zürich|16776960|4|0\nÖffentlichkeitsarbeit|16711680|3|0"));
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT PersID, Style FROM Pers ORDER BY PersID")), QStringLiteral("1|5\n2|3"));

    // Every master-data row has its own 20-character push identifier.
    const QStringList ids = Sql(run.file, QStringLiteral("SELECT SyncID FROM Cat UNION ALL SELECT SyncID FROM CostGrp "
                                                         "UNION ALL SELECT SyncID FROM Cost UNION ALL SELECT SyncID FROM Pers"))
                                .split('\n');
    // Six categories, four folders, eight cost centers and two people. The query uses UNION ALL
    // because a plain UNION would drop duplicates and hide the very thing that is tested.
    EXPECT_EQ(ids.size(), 6 + 4 + 8 + 2);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    // The pattern allows 64 different characters: ten digits, 52 letters, the minus and the
    // underscore.
    const QRegularExpression pushId(QStringLiteral("^[-0-9A-Za-z_]{20}$"));
    for (const QString &id : ids)
        EXPECT_TRUE(pushId.match(id).hasMatch()) << id.toStdString();
}

TEST(NewDatabase, DemoUsersLogInWithTheBuildPasswords)
{
    const QString folder = TestSupport::NewTempDir();
    InstallRun run(QStringLiteral("InstallDemoHoralog"), folder);
    ASSERT_TRUE(run.steps.Fini());
    struct Case {
        QString name;
        QString password;
        QString keyAndPerson;
    };
    const Case cases[] = {
        {QStringLiteral("SERVICE"), QStringLiteral(HORALOG_SERVICE_PASSWORD), QStringLiteral("63176703|1")},
        {QStringLiteral(HORALOG_DEMO_USER1_NAME), QStringLiteral(HORALOG_DEMO_USER1_PASSWORD), QStringLiteral("11141151|2")},
        {QStringLiteral(HORALOG_DEMO_USER2_NAME), QStringLiteral(HORALOG_DEMO_USER2_PASSWORD), QStringLiteral("13876919|1")},
    };
    EXPECT_EQ(Sql(run.file, QStringLiteral("SELECT count(*) FROM Users")), QStringLiteral("3"));
    QSet<QString> salts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The demo names come from the build settings and must be in capitals there, because the
        // query below looks them up exactly as spelled.
        EXPECT_EQ(c.name, c.name.toUpper());
        const QStringList row =
            Sql(run.file, QStringLiteral("SELECT PassSalt || '|' || PassHash || '|' || KeyBit || '|' || PersID FROM Users "
                                         "WHERE UserName = '%1'").arg(c.name))
                .split('|');
        ASSERT_EQ(row.size(), 4);
        EXPECT_TRUE(PythonHashMatches(c.password, row[0], row[1]));
        // The last two fields are the access key and the person number. SERVICE and the second
        // demo user share person 1, so a person may have more than one login.
        EXPECT_EQ(row[2] + '|' + row[3], c.keyAndPerson);
        salts << row[0];
    }
    // A set keeps equal values once, so two users with the same salt would leave fewer than three.
    EXPECT_EQ(salts.size(), 3); // a new salt for each user
    for (const QString &pw : BuildPasswords)
        for (const QString &line : withoutIdentifiers(ReadText(folder + QStringLiteral("/Install.Log")).split('\n')))
            EXPECT_FALSE(line.contains(pw)) << line.toStdString();
}

// The backup name is made from the start time down to the second. As the name for 10:15:00 is
// taken, the step must move on to 10:15:01. The markers "alt" and "früher" tell which database
// ended up under which name.
TEST(NewDatabase, ExistingDatabaseIsKeptAsBackupAndNoBackupIsOverwritten)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = MakeDatabase(folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    const QDateTime start(QDate(2025, 3, 12), QTime(10, 15, 0));
    // A backup of the same second exists already (an earlier run): it must survive.
    const QString earlier = MakeDatabase(folder + QStringLiteral("/Back_250312101500_HL.sdb"), QStringLiteral("früher"));

    InstallRun run(QStringLiteral("InstallHoralog"), folder, QDate(), start);
    ASSERT_TRUE(run.steps.Fini());
    const QString backup = folder + QStringLiteral("/Back_250312101501_HL.sdb");
    EXPECT_EQ(Marker(backup), QStringLiteral("alt"));
    EXPECT_EQ(Marker(earlier), QString::fromUtf8("früher"));
    // The new database has no marker, which shows that it was created afresh and not copied from
    // the old one.
    EXPECT_EQ(Marker(file), QString());
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName FROM Users")), QStringLiteral("SERVICE"));
    // The log names the file that was really made.
    EXPECT_TRUE(run.steps.LogLines().contains(QStringLiteral("Umbenennen: ") + file + QStringLiteral(" -> ") + backup));
}

TEST(NewDatabase, DefaultUserRespectsAnExistingFullRightsUser)
{
    struct Case {
        const char *name;
        QString existingRow; // Users row before: name|keybit|persid
        QString usersAfter;
        bool lastLoginWritten;
        QString logLine;
    };
    // The first case leaves the users untouched because someone already has full rights. In the
    // second the SERVICE row is raised in place: its key and person change, and no second row
    // appears.
    const Case cases[] = {
        {"another full-rights user stays alone", QStringLiteral("CHEF|63176703|4"), QStringLiteral("CHEF|63176703|4"), false,
         QStringLiteral("Ein Benutzer mit Vollzugriff ist bereits vorhanden")},
        {"a limited SERVICE gets full rights", QStringLiteral("SERVICE|31|7"), QStringLiteral("SERVICE|63176703|1"), true,
         QStringLiteral("Benutzer SERVICE mit Vollzugriff erstellt")},
        {"no user yet", QString(), QStringLiteral("SERVICE|63176703|1"), true,
         QStringLiteral("Benutzer SERVICE mit Vollzugriff erstellt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb"));
        if (!c.existingRow.isEmpty()) {
            const QStringList v = c.existingRow.split('|');
            // Passing the three values in a single arg() call replaces the placeholders in one go,
            // so a percent sign inside a value isn't taken for another placeholder.
            Sql(file, QStringLiteral("INSERT INTO Users VALUES ('%1', 'h', 's', %2, %3)").arg(v[0], v[1], v[2]));
        }
        QStringList log;
        {
            // The block ends the life of the connection object before removeDatabase, as Qt
            // demands. The name can then be used again in the next round.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("defaultuser"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            CreateDefaultUser(db, [&](const QString &s) { log << s; });
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("defaultuser"));
        // Exactly one line may be logged, so the two outcomes can't both be reported.
        EXPECT_EQ(log, QStringList{c.logLine});
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName || '|' || KeyBit || '|' || PersID FROM Users")), c.usersAfter);
        // The last login is written only when SERVICE was created or raised. With another
        // full-rights user in place it must stay unset.
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'LastLogin.User'")),
                  c.lastLoginWritten ? QStringLiteral("1") : QStringLiteral("0"));
    }
}
