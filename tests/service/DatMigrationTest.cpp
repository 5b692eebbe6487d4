// The take-over of Horalog 1.12 data from pxlib-written tables, checked with the sqlite3 tool
// and Python's hashlib.
#include "base/FormatText.h"
#include "platform/Registry.h"
#include "service/DatMigration.h"
#include "service/ServiceStrings.h"
#include "tests/service/ServiceFixtures.h"
#include "tests/support/ParadoxWriter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ServiceFixtures;
using namespace PxWriter;

namespace {

// This fixed moment is handed to the service step as its start time and comes back in the backup's
// name: 12 March 2025, 10:15:00 becomes "Back_250312101500_HL.sdb". Change it and that expected
// name has to change too.
const QDateTime Start(QDate(2025, 3, 12), QTime(10, 15, 0));

// Gives the day number as the new database stores it, with 30 December 1899 (Julian day 2415019)
// as day 0. 4 March 2024, for example, is day 45355.
qint64 dayOf(int y, int m, int d) { return QDate(y, m, d).toJulianDay() - 2415019; }

// A fraction of the day, as version 1.12 kept times.
TValue hours(double h) { return R(h / 24.0); }

// A data folder with something of everything, and the traps the migration has to step around.
std::map<QString, TTable> richTables()
{
    std::map<QString, TTable> t;
    TTable work = FirstGen::WorkTab();
    // New category numbers follow the record order from 0, so old 5, 2, 5 become 0, 1, 2. Three
    // rows are kept although old number 5 occurs twice. Just the lookup from old to new is
    // overwritten, which is why the journal entry with category 5 is expected at 2.
    work.Rows = {{I(5), T(QStringLiteral("Entwicklung")), T(QStringLiteral("FuE"))},
                 {I(2), T(QStringLiteral("Verkauf")), T(QStringLiteral("Vek"))},
                 {I(5), T(QStringLiteral("Neu überarbeitet")), T(QStringLiteral("Neu"))}}; // the last 5 wins
    t[QStringLiteral("WorkTab.db")] = work;

    TTable pers = FirstGen::PersTab();
    // People are renumbered from 1 in record order, so old 10, 20, 30 become 1, 2, 3, and the
    // other tables refer to the old numbers. Balances grow tenfold: 1500 becomes 15000 and -250
    // becomes -2500. The third record is nearly all null and must still arrive, with empty texts
    // and zeros for style, balance and date.
    pers.Rows = {{I(10), T(QStringLiteral("Anna")), T(QStringLiteral("Müller")), T(QStringLiteral("756.1")),
                  T(QStringLiteral("Seeweg 1")), T(QStringLiteral("8000 Zürich")), I(3), R(1500), D(2003, 1, 1)},
                 {I(20), T(QStringLiteral("Bruno")), T(QStringLiteral("Keller")), N(), N(), N(), I(5), R(-250), N()},
                 {I(30), N(), T(QStringLiteral("Ohne Vorname")), N(), N(), N(), N(), N(), N()}};
    t[QStringLiteral("PersTab.db")] = pers;

    TTable users = FirstGen::UserTab();
    // The third record collides with the first once names are put in capitals, although the two
    // differ as stored here. The guest points to person 99, who does not exist, and must be kept
    // with person 0 instead of being dropped.
    users.Rows = {{T(QStringLiteral("Anna")), T(QStringLiteral("GeHeim")), I(63176703), I(10)},
                  {T(QStringLiteral("bruno")), T(QStringLiteral("Pässwort")), I(11141151), I(20)},
                  {T(QStringLiteral("ANNA")), T(QStringLiteral("anders")), I(1), I(20)},
                  {T(QStringLiteral("Gast")), T(QStringLiteral("gast")), I(5), I(99)}};
    t[QStringLiteral("UserTab.db")] = users;

    TTable ptime = FirstGen::PTimeTab();
    // Number -1 is no person of PersTab and is carried over unchanged, while old 20 becomes 2.
    // Null days turn into 0. The second -1 record must not replace the first, and the record of
    // the unknown person 77 must leave no row.
    ptime.Rows = {{I(-1), R(8000), R(8000), R(8000), R(8000), R(8000), R(0), R(0)},
                  {I(20), R(8000), R(8000), R(8000), R(8000), R(4000), N(), N()},
                  {I(-1), R(1), R(1), R(1), R(1), R(1), R(1), R(1)},
                  {I(77), R(2), R(2), R(2), R(2), R(2), R(2), R(2)}};
    t[QStringLiteral("PTimeTab.db")] = ptime;

    TTable stime = FirstGen::STimeTab();
    // Person 99 is unknown here as well, but a seasonal day is kept with a NULL person. The
    // journal and the expenses treat the same number differently and drop the record.
    stime.Rows = {{D(2024, 12, 24), I(10), R(4000)}, {D(2024, 12, 31), I(99), R(2000)}};
    t[QStringLiteral("STimeTab.db")] = stime;

    TTable groups = FirstGen::Groups();
    // The child stands before its parent on purpose. Folder 7 can't be stored until folder 3 has
    // its new number, so Marketing becomes 1 and Messen becomes 2 with parent 1.
    groups.Rows = {{I(7), T(QStringLiteral("Messen")), I(3)}, {I(3), T(QStringLiteral("Marketing")), I(0)}};
    t[QStringLiteral("Groups.db")] = groups;

    TTable cost = FirstGen::CostTab();
    // Cost centers 100, 200, 300 become 1, 2, 3. Folder 7 maps to 2, the unknown folder 55 falls
    // back to the top level 0, and 0 stays 0. A missing color becomes 0, but a missing Attrib
    // stays NULL, so the two columns must not share one null rule.
    cost.Rows = {{I(100), I(7), I(255), I(1), T(QStringLiteral("Messe Basel")), T(QStringLiteral("Messeplatz"))},
                 {I(200), I(55), I(65280), N(), T(QStringLiteral("Verwaist")), N()},
                 {I(300), I(0), N(), I(2), T(QStringLiteral("Ferien")), N()}};
    t[QStringLiteral("CostTab.db")] = cost;

    TTable jour = FirstGen::JourTab();
    // Record 1 ends at 0, meaning midnight, so it is stored as end 240000 with a duration of
    // 240000 - 80000 = 160000. Record 3 repeats person, day and start of record 1. Records 4 and 5
    // name an unknown person and an unknown cost center. Record 6 ends before it starts: it is
    // kept with its end of 90000 but a duration of 0, and its unknown category 42 becomes NULL.
    jour.Rows = {{D(2024, 3, 4), hours(8), R(0), I(10), I(100), I(5), T(QStringLiteral("Messeaufbau"))},
                 {D(2024, 3, 4), hours(8), hours(12), I(20), I(200), I(2), T(QStringLiteral("Verkauf"))},
                 {D(2024, 3, 4), hours(8), hours(9), I(10), I(300), I(5), T(QStringLiteral("Doppelt"))},
                 {D(2024, 3, 4), hours(13), hours(14), I(99), I(100), I(5), T(QStringLiteral("Wer?"))},
                 {D(2024, 3, 5), hours(13), hours(14), I(10), I(999), I(5), T(QStringLiteral("Wo?"))},
                 {D(2024, 3, 5), hours(10), hours(9), I(20), I(300), I(42), N()}};
    t[QStringLiteral("JourTab.db")] = jour;

    TTable exp = FirstGen::ExpTab();
    // Amounts and the second parameter are stored in hundredths: 12.35 becomes 1235, 0.75 becomes
    // 75, and the negative -12.35 keeps its sign. The third parameter stays a real number. A Typ
    // of 0 is valid, as record 2 shows, while a null Typ in the last record causes the whole
    // record to be skipped.
    exp.Rows = {{D(2024, 3, 4), I(10), I(100), I(543), N(), I(2), R(12.35), R(0.75), R(100), T(QStringLiteral("Fahrt")),
                 T(QStringLiteral("km"))},
                {D(2024, 3, 5), I(20), I(300), N(), I(4), I(0), R(-12.35), N(), N(), N(), N()},
                {D(2024, 3, 5), I(99), I(300), N(), N(), I(0), R(1), N(), N(), N(), N()},
                {D(2024, 3, 5), I(20), I(999), N(), N(), I(0), R(1), N(), N(), N(), N()},
                {D(2024, 3, 5), I(20), I(300), N(), N(), N(), R(1), N(), N(), N(), N()}};
    t[QStringLiteral("ExpTab.db")] = exp;
    return t;
}

// The registry is a plain file in these tests. It lies outside the temporary data folders, so a
// test that writes it has to remove it again, and a test that counts on default settings removes
// it first.
void writeRegistry(const QByteArray &content) { WriteFile(TRegistry::FileName(), content); }

// A new database with its tables, filled by the migration; returns its file.
QString migrated(const QString &dataFolder, QStringList *lines)
{
    const QString file = TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb");
    // Each call gets its own connection name, because Qt replaces an existing connection when a
    // name is added a second time.
    static int n = 0;
    const QString name = QStringLiteral("migration%1").arg(++n);
    {
        // The inner block makes the QSqlDatabase object go out of scope before removeDatabase is
        // called. Qt requires that no copy of the connection is alive at that point and otherwise
        // warns that it is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // These are EXPECT and not ASSERT checks because the function returns a value, and a fatal
        // googletest check can be used only where the function returns void.
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(CreateTables(db, nullptr, nullptr));
        TDatMigration m;
        // The folder is passed with a closing slash. Log lines go straight into the caller's list
        // in the order they are reported, which lets the tests compare sequences and not just
        // contents.
        m.MigrateFrom(dataFolder + QLatin1Char('/'), db, [lines](const QString &l) { *lines << l; });
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return file;
}

// Splits the output of the sqlite3 tool into one string per row. Skipping empty parts makes a
// query without rows an empty list and not a list holding one empty string.
QStringList rows(const QString &file, const QString &sql) { return Sql(file, sql).split('\n', Qt::SkipEmptyParts); }

} // namespace

// Migrates the rich folder once and then checks each target table, the users' hashes, the log and
// the identifiers. The expected rows are the records of richTables traced by hand, so a change
// there has to be followed here. The final count of 11 identifiers is 3 categories, 3 people, 2
// folders and 3 cost centers.
TEST(DatMigration, TablesBecomeRowsInTheProgramsUnits)
{
    // Settings left behind by another test would otherwise flow into this migration.
    QFile::remove(TRegistry::FileName());
    const QString folder = TestSupport::NewTempDir();
    ASSERT_EQ(FirstGen::WriteFolder(folder, richTables()), QString());
    QStringList lines;
    const QString db = migrated(folder, &lines);

    EXPECT_EQ(rows(db, QStringLiteral("SELECT CatId, CatText, ShortText, length(SyncID) FROM Cat ORDER BY CatId")),
              (QStringList{"0|Entwicklung|FuE|22", "1|Verkauf|Vek|22", "2|Neu überarbeitet|Neu|22"}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT PersID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, "
                                      "SaldoDate, length(SyncID) FROM Pers ORDER BY PersID")),
              (QStringList{QStringLiteral("1|Anna|Müller|756.1|3|Seeweg 1|8000 Zürich|15000|%1|22").arg(dayOf(2003, 1, 1)),
                           "2|Bruno|Keller||5|||-2500|0|22", "3||Ohne Vorname||0|||0|0|22"}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6 FROM PTime ORDER BY PersID")),
              (QStringList{"-1|80000|80000|80000|80000|80000|0|0", "2|80000|80000|80000|80000|40000|0|0"}));
    // quote() prints a NULL as the word NULL. Without it a NULL person and an empty value would
    // look the same in the tool's output.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ActDate, quote(PersID), Day FROM STime ORDER BY ActDate")),
              (QStringList{QStringLiteral("%1|1|40000").arg(dayOf(2024, 12, 24)),
                           QStringLiteral("%1|NULL|20000").arg(dayOf(2024, 12, 31))}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID")),
              (QStringList{"1|Marketing|0", "2|Messen|1"}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT CostId, GroupID, CostName, Color, quote(Attrib), Address FROM Cost ORDER BY CostId")),
              (QStringList{"1|2|Messe Basel|255|1|Messeplatz", "2|0|Verwaist|65280|NULL|", "3|0|Ferien|0|2|"}));
    const qint64 monday = dayOf(2024, 3, 4);
    // Times are stored in ten-thousandths of an hour: 8/24 of a day becomes 80000, and 8 to 12
    // o'clock lasts 40000. Six records leave three rows, because the repeated entry and the two
    // with unknown references are gone.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ActDate, StartTime, PersId, CostId, EndTime, Time100Min, quote(Text), quote(CatId) "
                                      "FROM Journal ORDER BY ActDate, PersId")),
              (QStringList{QStringLiteral("%1|80000|1|1|240000|160000|'Messeaufbau'|2").arg(monday),
                           QStringLiteral("%1|80000|2|2|120000|40000|'Verkauf'|1").arg(monday),
                           QStringLiteral("%1|100000|2|3|90000|0|''|NULL").arg(monday + 1)}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ActDate, PersId, CostId, quote(BelegNo), Text, Typ, Amount, quote(Param1), "
                                      "Param2, Param3, Param4 FROM Expense ORDER BY ActDate")),
              (QStringList{QStringLiteral("%1|1|1|543|Fahrt|2|1235|NULL|75|100.0|km").arg(monday),
                           QStringLiteral("%1|2|3|NULL||0|-1235|4|0|0.0|").arg(monday + 1)}));

    // Users: names in capitals, the second "Anna" refused, the guest kept with person 0.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT UserName, KeyBit, PersID FROM Users ORDER BY UserName")),
              (QStringList{"ANNA|63176703|1", "BRUNO|11141151|2", "GAST|5|0"}));
    // Salt and hash are fetched in one string joined by a bar. The size check that follows keeps
    // the two index accesses valid if no row comes back.
    const QStringList anna = Sql(db, QStringLiteral("SELECT PassSalt || '|' || PassHash FROM Users WHERE UserName = 'ANNA'")).split('|');
    ASSERT_EQ(anna.size(), 2);
    // Passwords are put in lower case before hashing: the old "GeHeim" has to match as "geheim"
    // and must not match as it was typed. The second user shows that this also works with an
    // umlaut in the word.
    EXPECT_TRUE(PythonHashMatches(QStringLiteral("geheim"), anna[0], anna[1]));
    EXPECT_FALSE(PythonHashMatches(QStringLiteral("GeHeim"), anna[0], anna[1]));
    const QStringList bruno = Sql(db, QStringLiteral("SELECT PassSalt || '|' || PassHash FROM Users WHERE UserName = 'BRUNO'")).split('|');
    ASSERT_EQ(bruno.size(), 2);
    EXPECT_TRUE(PythonHashMatches(QStringLiteral("pässwort"), bruno[0], bruno[1]));

    // What was skipped or changed, each named in the log.
    const QStringList expected = {
        QStringLiteral("Error:Table UserTab: record 3, user ANNA exists already (names are kept in capitals), skipped"),
        QStringLiteral("Warn:Table UserTab: user GAST books for the unknown PersonId 99, migrated with person 0"),
        QStringLiteral("Error:Table PTimeTab: record 3 is a second week of PersonId -1, skipped"),
        QStringLiteral("Warn:Table CostTab: cost center 'Verwaist' lies in the unknown folder 55, migrated at the top level"),
        QStringLiteral("Error:Table JourTab: record 3 is a second entry of PersonId 10 on 04.03.2024 at 08:00, skipped"),
        QStringLiteral("Error:Table JourTab: Unknown PersonId 99"),
        QStringLiteral("Error:Table JourTab: Unknown CostPos 999"),
        QStringLiteral("Error:Table ExpTab: record 3, Unknown PersonId 99, skipped"),
        QStringLiteral("Error:Table ExpTab: record 4, Unknown CostPos 999, skipped"),
        QStringLiteral("Error:Table ExpTab: record 5 has no Typ, skipped"),
    };
    // Gathers just the errors and warnings, so the comparison below breaks on an additional
    // complaint as well as on a missing one.
    QStringList problems;
    for (const QString &l : lines)
        if (l.startsWith(QLatin1String("Error:")) || l.startsWith(QLatin1String("Warn:")))
            problems << l;
    // The order counts too, and it follows the order in which the tables are migrated. Several
    // changes are absent from the list because they raise neither error nor warning: the planned
    // hours of person 77, the seasonal day of person 99, and the journal entry with category 42
    // and an end before its start.
    EXPECT_EQ(problems, expected);
    // contains() on a string list compares whole lines, so each summary must match to the letter.
    // The counts are of rows kept and not of records read. For PTimeTab the row of -1 counts as
    // one of the 2 employees.
    for (const char *summary :
         {"Info:Table WorkTab: 3 Categories migrated", "Info:Table PersTab: 3 employees migrated",
          "Info:Table UserTab: 3 Users migrated", "Info:Table PTimeTab: planned working hours for 2 employees migrated",
          "Info:Table STimeTab: planned working hours for 2 seasonal days migrated",
          "Info:Table Groups: 2 folders for cost untis migrated", "Info:Table CostTab: 3 cost centers migrated",
          "Info:Table JourTab: 3 journal entries migrated", "Info:Table ExpTab: 2 expenses entries migrated",
          "Info:Table Control: 38 setting entries migrated"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(summary))) << summary;
    // The hint shows the new number, then the old one in brackets. The identifier is random, so it
    // is read back from the database to build the expected line.
    EXPECT_TRUE(lines.contains(QStringLiteral("Hint:  1 (10) 'Anna' 'Müller' migrated (SID: %1)")
                                   .arg(Sql(db, QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = 1")))));
    EXPECT_TRUE(lines.contains(QStringLiteral("Hint:  ANNA migrated")));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Info:Paradox Table: ") + folder + QStringLiteral("/WorkTab.db|Version 7.x|")));
    // Every identifier is new and unique.
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT count(DISTINCT SyncID) FROM (SELECT SyncID FROM Cat UNION ALL SELECT SyncID FROM "
                                     "Pers UNION ALL SELECT SyncID FROM CostGrp UNION ALL SELECT SyncID FROM Cost)")),
              QStringLiteral("11"));
}

// Checks that folders are stored in repeated passes: a folder whose parent has no new number yet
// is skipped and tried again in the next pass. New numbers are therefore given in order of storing
// and not of reading. With grandchild, child and parent in that order, pass 1 stores the parent as
// 1, pass 2 the child as 2 and pass 3 the grandchild as 3.
TEST(DatMigration, FolderPasses)
{
    struct Case {
        const char *name;
        std::vector<TRow> rows;
        QStringList groups;
        QStringList hints;
        bool attention;
    };
    // A null parent counts as top level, like 0. The orphan's parent 55 never turns up, so its
    // skip is logged in three passes. After the third the run gives up, reports the attention line
    // and leaves the folder out.
    const Case cases[] = {
        {"child before parent",
         {{I(7), T(QStringLiteral("Kind")), I(3)}, {I(3), T(QStringLiteral("Eltern")), I(0)}, {I(4), T(QStringLiteral("Oben")), N()}},
         {"1|Eltern|0", "2|Oben|0", "3|Kind|1"},
         {"Hint:  Skip 'Kind'(NULL)", "Hint:  1. loop because of skipped elements"},
         false},
        {"grandchild, child, parent",
         {{I(9), T(QStringLiteral("Enkel")), I(7)}, {I(7), T(QStringLiteral("Kind")), I(3)}, {I(3), T(QStringLiteral("Eltern")), I(0)}},
         {"1|Eltern|0", "2|Kind|1", "3|Enkel|2"},
         {"Hint:  Skip 'Enkel'(NULL)", "Hint:  Skip 'Kind'(NULL)", "Hint:  1. loop because of skipped elements",
          "Hint:  Skip 'Enkel'(NULL)", "Hint:  2. loop because of skipped elements"},
         false},
        {"orphan",
         {{I(3), T(QStringLiteral("Eltern")), I(0)}, {I(9), T(QStringLiteral("Waise")), I(55)}},
         {"1|Eltern|0"},
         {"Hint:  Skip 'Waise'(NULL)", "Hint:  1. loop because of skipped elements", "Hint:  Skip 'Waise'(NULL)",
          "Hint:  2. loop because of skipped elements", "Hint:  Skip 'Waise'(NULL)",
          "Hint:  3. loop because of skipped elements"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        TTable groups = FirstGen::Groups();
        groups.Rows = c.rows;
        ASSERT_EQ(FirstGen::WriteFolder(folder, {{QStringLiteral("Groups.db"), groups}}), QString());
        QStringList lines;
        const QString db = migrated(folder, &lines);
        EXPECT_EQ(rows(db, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID")), c.groups);
        QStringList hints;
        // Hints are also written for folders that were stored, so the filter keeps the skip and
        // loop lines, whose sequence shows how many passes were made.
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("Hint:")) && (l.contains(QLatin1String("Skip")) || l.contains(QLatin1String("loop"))))
                hints << l;
        EXPECT_EQ(hints, c.hints);
        // Compares with a flag instead of expecting the line, so the first two cases also prove
        // that no attention line appears when every folder found its place.
        EXPECT_EQ(lines.contains(QStringLiteral("Error:Table Groups: Attention Skipped Groups")), c.attention);
    }
}

TEST(DatMigration, SettingsFromTheRegistryAndVersDb)
{
    const QString folder = TestSupport::NewTempDir();
    ASSERT_EQ(FirstGen::WriteFolder(folder, {}, "[DB Param]\r\nVersion=12\r\n[Calendar]\r\nFreedays=1.1 Neujahr\r\n"), QString());
    // The values mix the spellings a switch can have: 1, -1, true and TRUE must all arrive as -1,
    // and 0 and false as 0. Hours become ten-thousandths, so 7 gives 70000 and 17.5 gives 175000.
    // "viel" is not a number, so Interval falls back to 2. Freedays also stands in VERS.DB here,
    // with a different text, to show which source wins.
    writeRegistry("[Software\\Brandvik Business Solution\\Hora Log]\nDBPath=" + folder.toUtf8() +
                  "\nUser=Anna\nUseWorkCat=1\nUseLongCName=true\nInhibtFreeDayPlaner=-1\nTipNo=7\nTipAuto=false\n"
                  "[Software\\Brandvik Business Solution\\Hora Log\\Calendar]\nSaturday=-1\nMorning=7\nEvening=17.5\n"
                  "Interval=viel\nColError=TRUE\nDisFuturCol=0\nFreedays=aus der Registry\n"
                  "[Software\\Brandvik Business Solution\\Hora Log\\Printer]\nListBgnd=3\nDateTime=0\nHeaderTxt=Kopf\n"
                  "LogoOrgSize=1\n[Software\\Brandvik Business Solution\\Hora Log\\Expenses]\nTravelCost=70\n");
    QStringList lines;
    const QString db = migrated(folder, &lines);
    // Some settings change their name on the way: ListBgnd arrives as Printer.Layout, and User as
    // LastLogin.User. Entries that the registry text above doesn't mention show the defaults.
    const QStringList expected = {
        "LastLogin.User=Anna",
        "Calendar.Saturday=-1",
        "Calendar.Morning=70000",
        "Calendar.Evening=175000",
        "Calendar.Interval=2",
        "Calendar.ColError=-1",
        "Calendar.DisFuturCol=0",
        "Calendar.Freedays=1.1 Neujahr",
        "Options.UseWorkCat=-1",
        "Options.UseLongCName=-1",
        "Options.InhibtFreeDayPlaner=-1",
        "Printer.Layout=3",
        "Printer.HeaderLayout=0",
        "Printer.LogoOrgSize=-1",
        "Printer.HeaderCol=0",
        "Printer.HeaderTxt=Kopf",
        "Printer.Logo=",
        "Printer.TextLines=1",
        "Printer.HeaderFSize=0",
        "Printer.DateTime=0",
        "Printer.RepType=-1",
        "Printer.FootText=",
        "Printer.SumCat=0",
        "Printer.TimePrint=-1",
        "Printer.ColWidPers=1",
        "Printer.ColWidCost=1",
        "Printer.UseDefaultExpText=-1",
        "Printer.ExpRegTitle=",
        "Printer.ExpRegSummation=",
        "Printer.UseIndustrieMin=0",
        "Expenses.UseExpRefNo=0",
        "Expenses.AutoExpRefNo=0",
        "Expenses.UseExpCalc=-1",
        "Expenses.TravelCost=70",
        "Expenses.ExpTravelUnit=km",
        "Expenses.ForeignCurrency=\"CHF=1\",\"USD=0.9\",\"EUR=0.95\"",
        "Tip.TipNo=7",
        "Tip.TipAuto=0",
    };
    // Sorting by rowid pins the order of writing in addition to names and values.
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT CtrlName || '=' || CtrlVal FROM Control ORDER BY rowid")), expected.join('\n'));
    EXPECT_EQ(Sql(db, QStringLiteral("SELECT count(*) FROM Control WHERE UserName = ''")), QStringLiteral("38"));

    // The holidays: "VERS.DB" first, then the registry, then the old spelling "Calender".
    struct Case {
        QByteArray vers;
        bool inRegistry;
        const char *freedays;
    };
    // The byte E4 is the letter ä in the Windows code page, while C3 A4 is the same letter in
    // UTF-8. Both files must give the same text, so the reader has to cope with either encoding.
    // The space after each escape matters, because a hex escape in C++ swallows all hex digits
    // that follow it.
    const Case cases[] = {
        {"[DB Param]\r\nVersion=12\r\n[Calender]\r\nFreedays=alt\r\n", true, "aus der Registry"},
        {"[DB Param]\r\nVersion=12\r\n[Calender]\r\nFreedays=alt\r\n", false, "alt"},
        {"[DB Param]\r\nVersion=12\r\n", false, ""},
        // Windows wrote the file in its ANSI code page.
        {"[DB Param]\r\nVersion=12\r\n[Calendar]\r\nFreedays=15.8 Mari\xe4 Himmelfahrt\r\n", true,
         "15.8 Mariä Himmelfahrt"},
        {"[DB Param]\r\nVersion=12\r\n[Calendar]\r\nFreedays=15.8 Mari\xc3\xa4 Himmelfahrt\r\n", false,
         "15.8 Mariä Himmelfahrt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.freedays);
        const QString f = TestSupport::NewTempDir();
        ASSERT_EQ(FirstGen::WriteFolder(f, {}, c.vers), QString());
        // The registry file is either rewritten or removed in each round, so a value from the
        // round before can't decide the result.
        if (c.inRegistry)
            writeRegistry("[Software\\Brandvik Business Solution\\Hora Log\\Calendar]\nFreedays=aus der Registry\n");
        else
            QFile::remove(TRegistry::FileName());
        QStringList l;
        const QString d = migrated(f, &l);
        EXPECT_EQ(Sql(d, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Calendar.Freedays'")),
                  QString::fromUtf8(c.freedays));
        // With no registry at all the start of the day falls back to 80000, which is 8 o'clock.
        if (!c.inRegistry) {
            EXPECT_EQ(Sql(d, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Calendar.Morning'")),
                      QStringLiteral("80000"));
        }
    }
    QFile::remove(TRegistry::FileName());
}

// ---- The service step

namespace {

// The view is declared before the steps that are built on it. Members are destroyed in reverse
// order, so the view outlives them.
struct TRun {
    QString folder, data, db;
    FakeView view;
    std::unique_ptr<TServiceSteps> steps;
};

// Expects data and db to be filled in beforehand. The step takes its verb, the target database and
// the old data folder, and then runs by ticks until it comes to rest. A failed ASSERT in here
// leaves this helper only, not the calling test.
void runStep(TRun &r)
{
    r.steps = std::make_unique<TServiceSteps>(r.view);
    ASSERT_TRUE(r.steps->Start({QStringLiteral("MigrateHoralogV1"), r.db, r.data}, Start));
    RunTicks(*r.steps, r.view);
}

} // namespace

TEST(MigrateV1Step, MigratesKeepsThePreviousDatabaseAndSavesTheLog)
{
    QFile::remove(TRegistry::FileName());
    TRun r;
    r.folder = TestSupport::NewTempDir();
    r.data = TestSupport::NewTempDir() + QStringLiteral("/HORALOG");
    ASSERT_EQ(FirstGen::WriteFolder(r.data, richTables()), QString());
    // Windows kept the names in any case.
    QFile::rename(r.data + QStringLiteral("/VERS.DB"), r.data + QStringLiteral("/vers.db"));
    // A name in capitals must be found on a file system that tells upper and lower case apart.
    QFile::rename(r.data + QStringLiteral("/JourTab.db"), r.data + QStringLiteral("/JOURTAB.DB"));
    // The database already in place carries the marker "alt", by which the backup is recognized
    // further down.
    r.db = MakeDatabase(r.folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
    runStep(r);

    EXPECT_TRUE(r.steps->Fini());
    EXPECT_FALSE(r.steps->Stopped());
    EXPECT_EQ(r.view.quits, 1);
    EXPECT_TRUE(r.view.messages.isEmpty()) << r.view.messages.join('\n').toStdString();
    const QStringList log = r.steps->LogLines();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.mid(0, 4), (QStringList{QStringLiteral("Initialisieren..."), QStringLiteral("Überprüfe Horalog V1.12 Datenbank"),
                                          r.data + QStringLiteral("/"), QStringLiteral("erfolgreich geprüft")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Info:Table JourTab: 3 journal entries migrated")));
    EXPECT_TRUE(log.contains(QStringLiteral("Horalog V1.12 Datenbank auf V2.0 erfolgreich migriert")));
    EXPECT_EQ(Sql(r.db, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("3"));
    EXPECT_EQ(Sql(r.db, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Version'")), QStringLiteral("2.0"));
    // These are the 38 migrated settings plus four rows that the step adds around them, Version
    // among them.
    EXPECT_EQ(Sql(r.db, QStringLiteral("SELECT count(*) FROM Control")), QStringLiteral("42"));
    const QString backup = r.folder + QStringLiteral("/Back_250312101500_HL.sdb");
    EXPECT_EQ(Marker(backup), QStringLiteral("alt"));
    const QString saved = ReadText(r.folder + QStringLiteral("/MigrateV1_12.Log"));
    // The line breaks on both sides make sure that the text is a whole line of the saved log and
    // not part of a longer one.
    EXPECT_TRUE(saved.contains(QStringLiteral("\nHoralog V1.12 Datenbank auf V2.0 erfolgreich migriert\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\nError:Table JourTab: Unknown PersonId 99\n")));
    EXPECT_EQ(r.steps->TimerInterval(), TServiceSteps::FinalTickMs);
}

// A missing file must be noticed before anything is touched. The cases cover two tables and the
// settings file, each in an otherwise complete folder.
TEST(MigrateV1Step, MissingFilesChangeNothing)
{
    for (const char *missing : {"ExpTab.db", "VERS.DB", "STimeTab.db"}) {
        SCOPED_TRACE(missing);
        TRun r;
        r.folder = TestSupport::NewTempDir();
        r.data = TestSupport::NewTempDir();
        ASSERT_EQ(FirstGen::WriteFolder(r.data), QString());
        QFile::remove(QDir(r.data).filePath(QString::fromLatin1(missing)));
        r.db = MakeDatabase(r.folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
        // Taken after the old database is made and before the run. The comparison at the end then
        // shows that neither a backup nor a log file was left in the folder.
        const QString before = FolderSnapshot(r.folder);
        runStep(r);
        EXPECT_TRUE(r.steps->Stopped());
        EXPECT_FALSE(r.steps->Fini());
        // The message names the file as the check spells it.
        QString spelt = QString::fromLatin1(missing);
        // Works out the spelling the message uses: "ExpTab.db" loses its last two letters and
        // gains "DB", giving "ExpTab.DB", while "VERS.DB" appears as "Vers.DB".
        spelt = spelt == QLatin1String("VERS.DB") ? QStringLiteral("Vers.DB") : spelt.left(spelt.size() - 2) + QStringLiteral("DB");
        EXPECT_EQ(r.steps->LogLines().last(), FormatText(ServiceText::V1Missing, {r.data + QStringLiteral("/") + spelt}));
        EXPECT_EQ(FolderSnapshot(r.folder), before);
    }
}

TEST(MigrateV1Step, AnUnreadableTableRollsBackAndBringsThePreviousDatabaseBack)
{
    // An empty error means that the wording is not pinned for that case. The message must still be
    // shown once and repeated in the log.
    struct Case {
        const char *name;
        std::function<void(const QString &)> damage;
        QString error;
    };
    const Case cases[] = {
        {"version 13",
         [](const QString &data) {
             QFile f(data + QStringLiteral("/JourTab.db"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The byte at offset 57 is overwritten with hex 0D, which is 13, and the expected
             // message quotes it as "0D".
             f.seek(57);
             f.write("\x0d", 1);
         },
         QStringLiteral("Unexpected paradox file format. Unkown version number: 0D")},
        {"cut", [](const QString &data) { QFile(data + QStringLiteral("/ExpTab.db")).resize(3000); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRun r;
        r.folder = TestSupport::NewTempDir();
        r.data = TestSupport::NewTempDir();
        ASSERT_EQ(FirstGen::WriteFolder(r.data, richTables()), QString());
        c.damage(r.data);
        r.db = MakeDatabase(r.folder + QStringLiteral("/Horalog.sdb"), QStringLiteral("alt"));
        QFile prev(r.db);
        ASSERT_TRUE(prev.open(QIODevice::ReadOnly));
        const QByteArray previousBytes = prev.readAll();
        // Closed before the run, because Windows refuses to rename a file that is still open.
        prev.close();
        runStep(r);

        EXPECT_TRUE(r.steps->Stopped());
        EXPECT_FALSE(r.steps->Fini());
        EXPECT_EQ(r.view.quits, 0);
        EXPECT_TRUE(r.view.error);
        // Fatal on purpose, since the first message is read by index right after.
        ASSERT_EQ(r.view.messages.size(), 1);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.view.messages[0], c.error);
        }
        const QStringList log = r.steps->LogLines();
        EXPECT_TRUE(log.contains(FormatText(QStringLiteral("Error:Migration stopped, nothing was kept: %s"), {r.view.messages[0]})))
            << log.join('\n').toStdString();
        // The previous database is back, byte for byte, and nothing else of the run stays.
        QFile now(r.db);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), previousBytes);
        // The backup made at the start has been moved back, so its name must be gone from the
        // folder. The log is the one new file.
        EXPECT_EQ(QDir(r.folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("Horalog.sdb"), QStringLiteral("MigrateV1_12.Log")}));
        const QString saved = ReadText(r.folder + QStringLiteral("/MigrateV1_12.Log"));
        EXPECT_TRUE(saved.contains(QStringLiteral("\nError:Migration stopped, nothing was kept: ")));
        EXPECT_TRUE(saved.contains(ServiceText::V1Restored));
        // A lock still held after a failed run would keep the restored database blocked.
        EXPECT_FALSE(r.steps->HoldsLock());
    }
}
