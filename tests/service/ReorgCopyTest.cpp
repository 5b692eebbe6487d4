// The copy of a reorganisation, driven headless and checked with the sqlite3 shell: the source and
// the copy attached side by side, each table compared with EXCEPT both ways.
#include "base/DateTimeBase.h"
#include "service/ReorgCopy.h"
#include "tests/service/ServiceFixtures.h"

#include <QSqlError>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

// Day numbers run in whole days without gaps, so subtracting one from Jan1 gives the eve. The pair
// marks both sides of a removal date: with FromDay set to Jan1, a row on Dec31 goes and a row on
// Jan1 stays.
const qint64 Jan1 = DateToDayNumber(QDate(2024, 1, 1));
const qint64 Dec31 = Jan1 - 1;

// A new file with the empty tables, as the service makes it before the copy.
QString newTarget(const QString &file)
{
    // The connection gets its own name so that it doesn't replace Qt's default connection. The
    // inner braces end the life of the handle before removeDatabase runs; with a handle still
    // alive Qt would warn that the connection is in use.
    const QString name = QStringLiteral("reorgtarget");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return and this
        // one has to return a value.
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(CreateTables(db, nullptr, nullptr));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return file;
}

// What one run reported through its callbacks. The extended field sums the steps announced by
// ExtendProgress and the stepped field those taken by StepProgress, so a progress bar ends full
// when both sums are equal.
struct CopyRun {
    bool ok = false;
    bool cancelled = false;
    QStringList log;
    int extended = 0, stepped = 0, pumps = 0;
};

struct Files {
    QString folder, source, copy;
};

Files newFiles()
{
    Files f;
    f.folder = TestSupport::NewTempDir();
    f.source = MakeDatabase(f.folder + QStringLiteral("/Horalog.sdb"));
    f.copy = newTarget(f.folder + QStringLiteral("/TempHL.sdb"));
    return f;
}

// Runs one copy with each callback writing into the result. The onPump hook runs inside
// ProcessMessages, in the middle of the copy, and gets the result as filled so far, so a test can
// tell from the last log line which table is being copied and act at that moment. By default the
// cancelled function is empty, so most tests also cover a copy that has no way to be cancelled.
CopyRun runCopy(const Files &f, const TReorgOptions &options, const std::function<void(CopyRun &)> &onPump = {},
                const std::function<bool()> &cancelled = {})
{
    CopyRun r;
    TReorgCopy copy;
    copy.Log = [&](const QString &line) { r.log << line; };
    copy.ExtendProgress = [&](int n) { r.extended += n; };
    copy.StepProgress = [&](int n) { r.stepped += n; };
    copy.ProcessMessages = [&] {
        ++r.pumps;
        if (onPump)
            onPump(r);
    };
    copy.Cancelled = cancelled;
    r.ok = copy.Run(f.source, f.copy, options);
    // Run returns false for a failed copy and for a cancelled one alike; WasCancelled tells the
    // two apart.
    r.cancelled = copy.WasCancelled();
    return r;
}

// The rows of a table that one side has and the other lacks, by the sqlite3 shell:
// "-row" only in the source, "+row" only in the copy; sorted.
QStringList differences(const Files &f, const QString &table, const QString &columns = QStringLiteral("*"))
{
    // Whole rows as one text each, so that EXCEPT compares every column.
    const QStringList srcCols = Sql(f.source, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('%1')").arg(table))
                              .split(QLatin1Char(','));
    // Each column goes through quote() before the parts are joined. A bare NULL would turn the
    // whole joined text into NULL and make different rows look equal, while quote() writes it as
    // the word NULL. It also keeps the text '1' apart from the number 1.
    QStringList quotedCols;
    for (const QString &c : srcCols)
        quotedCols << QStringLiteral("quote(%1)").arg(c);
    // An expression passed by the caller goes into the query as it stands, without quote(), so the
    // caller has to deal with NULL, as the Control test does with ifnull.
    const QString row = columns == QLatin1String("*") ? quotedCols.join(QStringLiteral(" || '|' || ")) : columns;
    // The three values are filled in by a single arg call, which doesn't search the inserted text
    // again, so a percent sign in a path can't be taken for a placeholder. EXCEPT works on
    // distinct rows: how often the same row occurs makes no difference here, which is why several
    // tests check a count as well.
    const QString query =
        QStringLiteral("ATTACH '%1' AS c; "
                       "SELECT * FROM (SELECT '-' || r FROM (SELECT %3 AS r FROM main.%2 EXCEPT SELECT %3 FROM c.%2) "
                       "UNION ALL SELECT '+' || r FROM (SELECT %3 AS r FROM c.%2 EXCEPT SELECT %3 FROM main.%2)) ORDER BY 1;")
            .arg(f.copy, table, row);
    const QString out = Sql(f.source, query);
    // Splitting an empty text would give a list with one empty entry, and a comparison with an
    // empty list would then fail for equal tables.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

bool logHas(const CopyRun &r, const QString &line) { return r.log.contains(line); }

} // namespace

// An end time of 0 means midnight at the end of the day and counts as 240000. So 80000 to 0 gives
// 240000 - 80000 = 160000, and 0 to 0 gives the full 240000. A stored value that differs from the
// computed one is replaced and logged with both numbers.
TEST(ReorgCopy, DurationsAreRecomputedInTicksWithMidnightAsEndOfDay)
{
    struct Case {
        int start, end, stored;
        QString line;   // the log line; empty: none
        QString result; // Time100Min in the copy
    };
    // The fifth case stores -40000, which is also the computed value, and still gets a log line,
    // with V2 at its end: an entry that ends before it starts is reported but keeps its negative
    // duration.
    const Case cases[] = {
        {80000, 0, 160000, QString(), QStringLiteral("160000")},
        {80000, 0, 0, QStringLiteral("Fehler in Zeitberechung im Journaleintrag %1 80000-0: 0 <> 160000"), QStringLiteral("160000")},
        {80000, 120000, 40000, QString(), QStringLiteral("40000")},
        {80000, 120000, 39999, QStringLiteral("Fehler in Zeitberechung im Journaleintrag %1 80000-120000: 39999 <> 40000"),
         QStringLiteral("40000")},
        {120000, 80000, -40000, QStringLiteral("Fehler in Zeitberechung im Journaleintrag %1 120000-80000: -40000 <> -40000V2"),
         QStringLiteral("-40000")},
        {0, 0, 0, QStringLiteral("Fehler in Zeitberechung im Journaleintrag %1 0-0: 0 <> 240000"), QStringLiteral("240000")},
    };
    const Files f = newFiles();
    // Each case gets a day of its own. The day finds the row in the copy again, and it is also the
    // number that the log line shows for the entry, filled in for %1 below.
    qint64 day = Jan1;
    for (const Case &c : cases)
        Sql(f.source, QStringLiteral("INSERT INTO Journal VALUES (%1, %2, 1, 1, %3, %4, 'x', 1)")
                          .arg(day++).arg(c.start).arg(c.end).arg(c.stored));
    const CopyRun r = runCopy(f, TReorgOptions());
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();

    day = Jan1;
    QStringList timeLines;
    for (const QString &l : r.log)
        if (l.startsWith(QLatin1String("Fehler in Zeitberechung")))
            timeLines << l;
    QStringList expectedLines;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2 stored %3").arg(c.start).arg(c.end).arg(c.stored).toStdString());
        EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT Time100Min FROM Journal WHERE ActDate = %1").arg(day)), c.result);
        if (!c.line.isEmpty())
            expectedLines << c.line.arg(day);
        ++day;
    }
    // The whole lists are compared, so a missing line, a line too many for a correct entry and a
    // wrong order all fail. A corrected entry counts as copied, not as removed.
    EXPECT_EQ(timeLines, expectedLines);
    EXPECT_TRUE(logHas(r, QStringLiteral("  6 Journaleinträge kopiert (0 Einträge entfernt)")));
    // Apart from the corrected durations every column came over as it was.
    EXPECT_EQ(differences(f, QStringLiteral("Journal"),
                          QStringLiteral("ActDate || '|' || StartTime || '|' || PersId || '|' || CostId || '|' || EndTime "
                                         "|| '|' || Text || '|' || CatId")),
              QStringList());
}

// Journal, Expense and STime each hold one row on the eve and one on the day itself. FromDay is
// the first day that is kept, so one row per table must go and the other must arrive unchanged.
TEST(ReorgCopy, RemovalByDateKeepsTheDayItselfInEveryDatedTable)
{
    const Files f = newFiles();
    Sql(f.source, QStringLiteral("INSERT INTO Journal VALUES (%1, 80000, 1, 1, 120000, 40000, 'alt', 1); "
                                 "INSERT INTO Journal VALUES (%2, 80000, 1, 1, 120000, 40000, 'neu', 1); "
                                 "INSERT INTO Expense VALUES (%1, 1, 1, 7, 'alt', 0, 100, 0, 0, 0, ''); "
                                 "INSERT INTO Expense VALUES (%2, 1, 1, 8, 'neu', 0, 100, 0, 0, 0, ''); "
                                 "INSERT INTO STime VALUES (%1, 1, 40000); INSERT INTO STime VALUES (%2, 1, 40000);")
                      .arg(Dec31)
                      .arg(Jan1));
    TReorgOptions o;
    o.DelDate = true;
    o.FromDay = Jan1;
    const CopyRun r = runCopy(f, o);
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
    for (const QString &table : {QStringLiteral("Journal"), QStringLiteral("Expense"), QStringLiteral("STime")}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(ActDate) FROM %1").arg(table)), QString::number(Jan1));
        const QStringList diff = differences(f, table);
        // Exactly one difference means that the kept row is equal in every column and that the
        // copy has nothing extra. The line starts with the minus sign and the day because ActDate
        // is the first column and quote() writes a number without quotation marks.
        ASSERT_EQ(diff.size(), 1);
        EXPECT_TRUE(diff[0].startsWith(QStringLiteral("-%1|").arg(Dec31))) << diff[0].toStdString();
    }
    EXPECT_TRUE(logHas(r, QStringLiteral("  1 Journaleinträge kopiert (1 Einträge entfernt)")));
    EXPECT_TRUE(logHas(r, QStringLiteral("  1 Speseneinträge kopiert (1 Einträge entfernt)")));
    EXPECT_TRUE(logHas(r, QStringLiteral("  1 Saisonale Arbeitsplanungen kopiert (1 Einträge entfernt)")));
}

// Person 2 has a row in every table filled here. Removing that person takes the rows in Pers,
// Journal, Expense and PTime, while the user BRUNO and the seasonal plan in STime stay although
// both still refer to person 2.
TEST(ReorgCopy, RemovingAPersonTakesItsEntriesAndWeekButKeepsUsersAndPlans)
{
    const Files f = newFiles();
    Sql(f.source, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (1, 'Anna', 'Meier', 0), (2, 'Bruno', 'Keller', 0); "
                      "INSERT INTO Users VALUES ('ANNA', 'h', 's', 1, 1), ('BRUNO', 'h', 's', 1, 2); "
                      "INSERT INTO Journal VALUES (%1, 80000, 1, 1, 120000, 40000, 'a', 1), (%1, 80000, 2, 1, 120000, 40000, 'b', 1); "
                      "INSERT INTO Expense VALUES (%1, 1, 1, 1, 'a', 0, 100, 0, 0, 0, ''), (%1, 2, 1, 2, 'b', 0, 100, 0, 0, 0, ''); "
                      "INSERT INTO PTime VALUES (-1, 1, 1, 1, 1, 1, 0, 0), (1, 2, 2, 2, 2, 2, 0, 0), (2, 3, 3, 3, 3, 3, 0, 0); "
                      "INSERT INTO STime VALUES (%1, 2, 40000);")
                      .arg(Jan1));
    TReorgOptions o;
    o.DelPers = {2};
    const CopyRun r = runCopy(f, o);
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
    EXPECT_EQ(differences(f, QStringLiteral("Pers")).size(), 1);
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(PersID) FROM Pers")), QStringLiteral("1"));
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(PersId) FROM Journal")), QStringLiteral("1"));
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(PersId) FROM Expense")), QStringLiteral("1"));
    // The PTime row with -1 belongs to no row in Pers. It must survive all the same, so the filter
    // may drop what is listed in DelPers but not what lacks a person.
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(PersID) FROM PTime")), QStringLiteral("-1,1"));
    EXPECT_EQ(differences(f, QStringLiteral("Users")), QStringList());
    EXPECT_EQ(differences(f, QStringLiteral("STime")), QStringList());
    // The order shows the course of the copy: first the one kept person, then the two kept PTime
    // rows with -1 and 1. No line may name person 2.
    EXPECT_EQ(r.log.filter(QStringLiteral("PersID: ")), (QStringList{QStringLiteral("PersID: 1"), QStringLiteral("PersID: -1"),
                                                                   QStringLiteral("PersID: 1")}));
    EXPECT_TRUE(logHas(r, QStringLiteral("  Benutzer kopiert: BRUNO")));
}

// Control rows are carried over by name, with a few exceptions. The source's own Version and
// DBCreated arrive under names that start with BeforeReorg, and a BeforeReorg.Version left by an
// earlier run is dropped in favour of the new one.
TEST(ReorgCopy, SettingsRowsBudgetsReceiptNumbersAndUnsentChangesSurvive)
{
    const Files f = newFiles();
    Sql(f.source, QStringLiteral(
                      "INSERT OR REPLACE INTO Control VALUES ('Calendar.Freedays', NULL, '1.1.,2.1.'), ('Budget', NULL, '3=1500,4=200'), "
                      "('Expenses', NULL, '548'), ('BeforeReorg.Version', NULL, '1.5'), ('Synch.InFlight', NULL, '2'), "
                      "('DBCreated', NULL, 'damals'); "
                      "INSERT INTO Sync (SyncID, SyncOp, PS1) VALUES (3, 1, 'drei'), (1, 2, 'eins'), (2, 1, 'zwei');"));
    const CopyRun r = runCopy(f, TReorgOptions());
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
    // Five lines describe the whole change: 1.5 gives way to 2.0 under BeforeReorg.Version, and
    // damals moves from DBCreated to BeforeReorg.DBCreated. Version is absent from the copy at
    // this point; the wizard test finds it there after the complete run. Lines with a plus come
    // first because that sign sorts before the minus.
    EXPECT_EQ(differences(f, QStringLiteral("Control"), QStringLiteral("CtrlName || '=' || ifnull(CtrlVal, '')")),
              (QStringList{QStringLiteral("+BeforeReorg.DBCreated=damals"), QStringLiteral("+BeforeReorg.Version=2.0"),
                           QStringLiteral("-BeforeReorg.Version=1.5"), QStringLiteral("-DBCreated=damals"),
                           QStringLiteral("-Version=2.0")}));
    // The source rows are inserted as 3, 1, 2 and must lie in the copy in the order of their
    // SyncID.
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT SyncID || ':' || PS1 FROM Sync ORDER BY rowid")),
              QStringLiteral("1:eins\n2:zwei\n3:drei"));
    EXPECT_EQ(differences(f, QStringLiteral("Sync")), QStringList());
    EXPECT_TRUE(logHas(r, QStringLiteral("  Control kopiert Budget")));
    EXPECT_TRUE(logHas(r, QStringLiteral("  Control nicht kopiert BeforeReorg.Version")));
    EXPECT_TRUE(logHas(r, QStringLiteral("  Control nicht kopiert Version")));
    EXPECT_TRUE(logHas(r, QStringLiteral("  3 Records kopiert")));
}

// The new counter is the larger of the source's Expenses row and RefNo. With 548 and 12 it stays
// 548, with 548 and 600 it becomes 600. A text that is no number doesn't hold RefNo back, so
// kaputt and 9 give 9.
TEST(ReorgCopy, AnOldReceiptCounterOnlyRaisesTheNewOne)
{
    struct Case {
        QString expenses; // the source's "Expenses" row; empty: none
        // Without a value there is no old counter to take into account. If the Expenses row is
        // missing too, the copy gets no such row, even though the source has an expense entry.
        std::optional<qint64> refNo;
        QString result;   // in the copy; empty: no row
    };
    const Case cases[] = {
        {QStringLiteral("548"), std::nullopt, QStringLiteral("548")},
        {QStringLiteral("548"), 12, QStringLiteral("548")},
        {QStringLiteral("548"), 600, QStringLiteral("600")},
        {QString(), 75, QStringLiteral("75")},
        {QString(), std::nullopt, QString()},
        {QStringLiteral("kaputt"), 9, QStringLiteral("9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.expenses + QStringLiteral(" / ") + (c.refNo ? QString::number(*c.refNo) : QStringLiteral("-"))).toStdString());
        const Files f = newFiles();
        Sql(f.source, QStringLiteral("INSERT INTO Expense VALUES (%1, 1, 1, 1, 'a', 0, 100, 0, 0, 0, '');").arg(Jan1));
        if (!c.expenses.isEmpty())
            Sql(f.source, QStringLiteral("INSERT INTO Control VALUES ('Expenses', NULL, '%1');").arg(c.expenses));
        TReorgOptions o;
        o.RefNo = c.refNo;
        const CopyRun r = runCopy(f, o);
        ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
        EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Expenses'")), c.result);
    }
}

// The rows lie on both sides of the age limits. Importance 1 is kept at 100 days and dropped at
// 181, importance 2 is dropped at 31 and at 179, importance 3 is kept at 10 and dropped at 31, and
// importance 0 is kept even at 400.
TEST(ReorgCopy, AuditTrailIsPrunedByAgeAndImportance)
{
    const Files f = newFiles();
    // A fixed time handed over as Now makes the ages independent of the clock, so a row that is 29
    // days old stays that old whenever the test runs.
    const TDateTime now = 46000.5;
    struct Row {
        double age;
        int importancy;
        bool kept;
    };
    const Row rows[] = {{400, 0, true}, {31, 3, false}, {100, 1, true}, {181, 1, false},
                        {29, 4, true},  {31, 2, false}, {179, 2, false}, {10, 3, true}};
    for (const Row &row : rows)
        Sql(f.source, QStringLiteral("INSERT INTO AuditTrail VALUES (%1, 0, %2, 'age %3 imp %2')")
                          .arg(now - row.age, 0, 'f', 6).arg(row.importancy).arg(row.age));
    TReorgOptions o;
    o.Now = now;
    const CopyRun r = runCopy(f, o);
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
    QStringList dropped;
    for (const Row &row : rows)
        if (!row.kept)
            dropped << QStringLiteral("-'age %1 imp %2'").arg(row.age).arg(row.importancy);
    // The query sorts its lines as text, so the expected ones are sorted as text too: age 179
    // comes before age 31.
    dropped.sort();
    EXPECT_EQ(differences(f, QStringLiteral("AuditTrail"), QStringLiteral("quote(Message)")), dropped);
    EXPECT_TRUE(logHas(r, QStringLiteral("Audit-Trail kopiert (4 Records aufgeräumt)")));
}

TEST(ReorgCopy, SeasonalPlansGoOnlyWhenTheUserAsksForIt)
{
    // No weekly plan in the source: the seasonal rows still stay unless removal was chosen.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        const Files f = newFiles();
        Sql(f.source, QStringLiteral("INSERT INTO STime VALUES (%1, 1, 40000), (%1, -1, 20000);").arg(Jan1));
        TReorgOptions o;
        o.RemoveSTime = remove;
        const CopyRun r = runCopy(f, o);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT count(*) FROM STime")), remove ? QStringLiteral("0") : QStringLiteral("2"));
        // A removed table isn't copied at all and so has no heading in the log. The empty PTime
        // has none either, whichever choice was made.
        EXPECT_EQ(logHas(r, QStringLiteral("Kopieren der Tabelle STime")), !remove);
        EXPECT_FALSE(logHas(r, QStringLiteral("Kopieren der Tabelle PTime")));
    }
}

TEST(ReorgCopy, ManyRemovedCostUnitsAndTheirEntries)
{
    // Adding the CostId to the start time gives each entry a start of its own, from 80001 to 81002
    // in the first batch and from 130001 to 131002 in the second. The stored duration is 0 in all
    // of them and therefore wrong.
    const Files f = newFiles();
    // 1,001 cost units to remove, 1,002 in all, each with two journal entries and an expense.
    Sql(f.source, QStringLiteral(
                      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1002) "
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) SELECT x, 'K' || x, 0, 0, 0 FROM n; "
                      "INSERT INTO Journal SELECT %1, 80000 + CostId, 1, CostId, 120000, 0, 't', 1 FROM Cost; "
                      "INSERT INTO Journal SELECT %1, 130000 + CostId, 1, CostId, 170000, 0, 't', 1 FROM Cost; "
                      "INSERT INTO Expense SELECT %1, 1, CostId, CostId, 'e', 0, 1, 0, 0, 0, '' FROM Cost;")
                      .arg(Jan1));
    TReorgOptions o;
    for (qint64 id = 2; id <= 1002; ++id)
        o.DelCost << id;
    const CopyRun r = runCopy(f, o);
    ASSERT_TRUE(r.ok) << r.log.join('\n').toStdString();
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT group_concat(CostId) FROM Cost")), QStringLiteral("1"));
    // The count with the smallest and the largest CostId shows in one line that both remaining
    // entries belong to unit 1. The 1001 removed units take 2 entries each, which makes the 2002
    // in the log.
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT count(*) || ':' || min(CostId) || ':' || max(CostId) FROM Journal")),
              QStringLiteral("2:1:1"));
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT count(*) FROM Expense")), QStringLiteral("1"));
    EXPECT_TRUE(logHas(r, QStringLiteral("  2 Journaleinträge kopiert (2002 Einträge entfernt)")));
    // Every wrong duration of a kept entry is logged, none of a removed one.
    EXPECT_EQ(r.log.filter(QStringLiteral("Fehler in Zeitberechung")).size(), 2);
}

TEST(ReorgCopy, TheJournalCopyStepsTheProgressAndLetsTheWindowRepaint)
{
    const Files f = newFiles();
    FillJournal(f.source, 45000);
    const CopyRun r = runCopy(f, TReorgOptions());
    ASSERT_TRUE(r.ok);
    // One progress step stands for 50 journal rows, so 45000 rows announce 900 steps and must take
    // the same number.
    EXPECT_EQ(r.extended, 45000 / 50);
    EXPECT_EQ(r.stepped, 45000 / 50);
    // 45,000 rows are three slices; the window gets a turn after each.
    EXPECT_GE(r.pumps, 3);
    EXPECT_EQ(differences(f, QStringLiteral("Journal")), QStringList());
}

TEST(ReorgCopy, TheCopyIsOneStateNoOtherProgramCommitsMeanwhile)
{
    const Files f = newFiles();
    FillJournal(f.source, 45000);
    QStringList writeErrors;
    bool tried = false;
    // The hook runs in the middle of the copy, on the same thread. It is called again at later
    // pumps, so the flag limits it to one attempt; a second one would open the named connection
    // again and add another error to the list.
    const auto tryWrite = [&](CopyRun &) {
        if (tried)
            return;
        tried = true;
        // Another program adds an entry and a user while the journal is being copied.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherwriter"));
        db.setDatabaseName(f.source);
        // Without a waiting time the refused write returns at once. Waiting would be pointless,
        // since the copy can't go on and release its lock until this hook has returned.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("INSERT INTO Users VALUES ('SPAET', 'h', 's', 1, 1)")))
            writeErrors << q.lastError().text();
        q.finish();
        db.close();
    };
    {
        const CopyRun r = runCopy(f, TReorgOptions(), tryWrite);
        ASSERT_TRUE(r.ok);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherwriter"));
    ASSERT_TRUE(tried);
    // One error means that the write was refused. Had it gone through, the list would be empty and
    // the source would hold a user that the copy may lack.
    ASSERT_EQ(writeErrors.size(), 1);
    EXPECT_TRUE(writeErrors[0].contains(QStringLiteral("locked"))) << writeErrors[0].toStdString();
    EXPECT_EQ(differences(f, QStringLiteral("Users")), QStringList());
    EXPECT_EQ(differences(f, QStringLiteral("Journal")), QStringList());
}

// Missing columns are tolerated as long as they may be NULL. A source table with more columns than
// the new one stops the copy, since the extra values would have no place to go, and a missing
// required column fails at the constraint of the new table.
TEST(ReorgCopy, SchemaDifferences)
{
    struct Case {
        const char *name;
        QString change; // applied to the source
        bool ok;
        QString error;  // the start of the text after "FATALER FEHLER: "
    };
    const Case cases[] = {
        // An older schema without the sync identifiers: those columns stay empty.
        {"fewer columns", QStringLiteral("ALTER TABLE Cat DROP COLUMN SyncID; ALTER TABLE Pers DROP COLUMN SyncID;"), true, QString()},
        {"more columns", QStringLiteral("ALTER TABLE Cost ADD COLUMN Extra TEXT;"), false,
         QStringLiteral("Die Tabelle Cost der bestehenden Datenbank hat 8 Spalten, die neue Tabelle nur 7.")},
        // A required column the old table lacks.
        {"required column missing",
         QStringLiteral("CREATE TABLE Cat2 (CatId INTEGER PRIMARY KEY, CatText TEXT); INSERT INTO Cat2 SELECT CatId, CatText FROM Cat; "
                        "DROP TABLE Cat; ALTER TABLE Cat2 RENAME TO Cat;"),
         false, QStringLiteral("NOT NULL constraint failed: Cat.ShortText")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Files f = newFiles();
        // The rows go in before the schema is changed, so each change meets existing data. Cat
        // needs a row in particular: with an empty table nothing would be inserted and the NOT
        // NULL constraint couldn't fail.
        Sql(f.source, QStringLiteral("INSERT INTO Cat VALUES (1, 'Verkauf', 'Vek', 'sid1'); "
                                     "INSERT INTO Pers (PersID, FirstName, Style, SyncID) VALUES (1, 'Anna', 0, 'sid2');"));
        Sql(f.source, c.change);
        const CopyRun r = runCopy(f, TReorgOptions());
        EXPECT_EQ(r.ok, c.ok) << r.log.join('\n').toStdString();
        const QStringList fatal = r.log.filter(QStringLiteral("FATALER FEHLER: "));
        if (c.ok) {
            EXPECT_TRUE(fatal.isEmpty());
            // With quote() a real NULL shows as the word NULL, so an empty text in the SyncID
            // column would be noticed.
            EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT CatText || '|' || quote(SyncID) FROM Cat")), QStringLiteral("Verkauf|NULL"));
            EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT FirstName || '|' || quote(SyncID) FROM Pers")), QStringLiteral("Anna|NULL"));
        } else {
            ASSERT_EQ(fatal.size(), 1);
            EXPECT_TRUE(fatal[0].startsWith(QStringLiteral("FATALER FEHLER: ") + c.error)) << fatal[0].toStdString();
            // The fatal line must also be the last one, which shows that no further table is
            // started after the error.
            EXPECT_EQ(r.log.last(), fatal[0]);
        }
    }
}

TEST(ReorgCopy, ACancelledCopyEndsBetweenSlicesAndKeepsNothingOfTheTable)
{
    const Files f = newFiles();
    FillJournal(f.source, 45000);
    bool cancel = false;
    int journalSlices = 0;
    // The window is closed after the journal's first slice was copied.
    const auto onPump = [&](CopyRun &r) {
        // While a table is being copied its heading is the last log line, so this comparison
        // counts the pumps that belong to the journal and ignores those of other tables.
        if (r.log.last() == QLatin1String("Kopieren der Tabelle Journal") && ++journalSlices == 1)
            cancel = true;
    };
    const CopyRun r = runCopy(f, TReorgOptions(), onPump, [&] { return cancel; });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // A count of 1 shows that the copy asked for the cancel state before it started the next
    // slice.
    EXPECT_EQ(journalSlices, 1);
    EXPECT_TRUE(r.log.filter(QStringLiteral("FATALER FEHLER")).isEmpty());
    EXPECT_EQ(r.log.last(), QStringLiteral("Kopieren der Tabelle Journal"));
    // The first slice had been written already, so a count of 0 means that the rows of the
    // unfinished table were taken back. The log fits this: it ends with the heading and has no
    // line with a number of copied entries.
    EXPECT_EQ(Sql(f.copy, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("0"));
    // The source is free again for others.
    Sql(f.source, QStringLiteral("INSERT INTO Users VALUES ('DANACH', 'h', 's', 1, 1)"));
    EXPECT_EQ(Sql(f.source, QStringLiteral("SELECT count(*) FROM Users WHERE UserName = 'DANACH'")), QStringLiteral("1"));
}
