/*
 * Exercises the audit trail of TDataMain on a real SQLite file: storing rows, the fallback when
 * storing fails, purging old rows, the counts per importance and the query for a period. Rows go
 * in through dm and are mostly read back with Sql on the file itself, so the checks do not depend
 * on dm's own reading. The clock is fixed through dm.Now, which makes limits and time stamps
 * exact. Each test starts with an empty table, after the database has been checked and connected.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

#include <cmath>
#include <limits>

using namespace CoreFixtures;

namespace {

class AuditTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        // The callback reads the member at each call. As dm is declared last it is destroyed
        // first, while the time it refers to still exists.
        dm.Now = [this] { return now; };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Checking and connecting may write rows of their own; the tests count only what they add.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
    }

    // Messages are numbered from "row 0" in each call, so single rows are all called "row 0". The
    // purge tests use this prefix to tell added rows from the report that the purge writes.
    void add(TDateTime ts, int importancy, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(dm.AuditTrail(taDB, static_cast<TAuditImportancy>(importancy),
                                      QStringLiteral("row %1").arg(i), ts));
    }
    int countOf(const QString &where)
    {
        return Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE ") + where).toInt();
    }

    TDateTime now = FixedNow();
    QString file;
    TDataMain dm;
};

// Parts left out are zero, so a bare date means its midnight.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QtToDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s, ms)));
}

} // namespace

TEST_F(AuditTrail, StoresTheRowUnchangedWithBoundValues)
{
    // Quotes, a line break and a piece of SQL would break or change a statement put together as
    // text; bound values keep them as they are.
    const QString message = QStringLiteral("Eintrag für \"Müller\"; it's done\nzweite Zeile ' OR 1=1 --");
    EXPECT_TRUE(dm.AuditTrail(taCloud, iWarning, message, at(2024, 12, 1, 8, 30)));
    EXPECT_EQ(dm.LastAuditTrailMsg, message);
    EXPECT_EQ(dm.AuditTrailStatistic[iWarning], 1);

    const QString row = Sql(file, QStringLiteral("SELECT TimeStamp, Trigger, Importancy FROM AuditTrail"));
    // Time stamps are days with the time as a fraction: 45627 is 1 December 2024, and 8:30 is 8.5
    // / 24 = 0.3541666667.
    EXPECT_EQ(row, QStringLiteral("45627.3541666667|2|2"));
    // Read as hex, the message is compared byte by byte, line break included.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT hex(Message) FROM AuditTrail")),
              QString::fromLatin1(message.toUtf8().toHex().toUpper()));
}

TEST_F(AuditTrail, TimeStampZeroMeansNow)
{
    dm.AuditTrail(taUser, iInfo, QStringLiteral("jetzt"));
    // 17 significant digits reproduce a double exactly, so SQL can compare for equality.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT TimeStamp = %1 FROM AuditTrail").arg(now, 0, 'g', 17)), QStringLiteral("1"));
}

TEST_F(AuditTrail, FormatFormFillsTextsAndNumbers)
{
    dm.AuditTrail(taDB, iHint, QStringLiteral("Horalog %s gestartet von WinUser %s"), {QStringLiteral("V 2.0.2.2511"), QStringLiteral("anna")});
    dm.AuditTrail(taDB, iHint, QStringLiteral("%d geladene Synchronisationen"), {12});
    // Both rows carry the same fixed time, so only rowid gives the order of writing.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid")),
              QStringLiteral("Horalog V 2.0.2.2511 gestartet von WinUser anna\n12 geladene Synchronisationen"));
    EXPECT_EQ(dm.LastAuditTrailMsg, QStringLiteral("12 geladene Synchronisationen"));
}

TEST_F(AuditTrail, WithoutConnectionOnlyTheLastMessageIsKept)
{
    dm.DisconnectDB();
    EXPECT_FALSE(dm.AuditTrail(taDB, iError, QStringLiteral("nicht gespeichert")));
    EXPECT_EQ(dm.LastAuditTrailMsg, QStringLiteral("nicht gespeichert"));
    // The statistic counts stored rows only, so a message that was merely remembered leaves it
    // unchanged.
    EXPECT_EQ(dm.AuditTrailStatistic[iError], 0);
    EXPECT_EQ(countOf(QStringLiteral("1")), 0);
}

TEST_F(AuditTrail, AFailedInsertLeavesAFatalFallbackRow)
{
    // A time stamp that is no number cannot go into the NOT NULL column.
    EXPECT_TRUE(dm.AuditTrail(taUser, iInfo, QStringLiteral("Journal Eintrag"), std::numeric_limits<double>::quiet_NaN()));
    // SQLite stores a NaN as NULL, which the column refuses. The fallback row replaces trigger and
    // importance with taDB (1) and iFatal (0), keeps the text behind a prefix and takes the
    // current time; the call still returns true, as a row was stored.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail")),
              QStringLiteral("1|0|Exception in DataMain.AuditTrail: Journal Eintrag"));
    EXPECT_EQ(countOf(QStringLiteral("TimeStamp = %1").arg(now, 0, 'g', 17)), 1);
    EXPECT_EQ(dm.AuditTrailStatistic[iFatal], 1);
    EXPECT_EQ(dm.AuditTrailStatistic[iInfo], 0);

    // When the fallback cannot be stored either, the caller hears of it.
    Sql(file, QStringLiteral("DROP TABLE AuditTrail"));
    // Without the table both the row and its fallback fail, and only then does the error reach the
    // caller.
    EXPECT_THROW(dm.AuditTrail(taUser, iInfo, QStringLiteral("verloren")), EDatabaseError);
}

TEST_F(AuditTrail, TheNonThrowingFormKeepsPlainTextsAsTheyAreAndSwallowsALostRow)
{
    // A plain text (an exception's message, a user name) may hold "%" signs of its own.
    dm.AuditTrailNoThrow(taDB, iError, QStringLiteral("Platte zu 100% voll: %s"));
    dm.AuditTrailNoThrow(taDB, iFatal, QStringLiteral("Fehler: %s"), {QStringLiteral("Sperre")});
    // Without an argument list the text is not formatted, so "100% voll: %s" stays whole. The
    // fatal row was written second but sorts first, its importance being 0.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Importancy, Message FROM AuditTrail ORDER BY Importancy")),
              QStringLiteral("0|Fehler: Sperre\n1|Platte zu 100% voll: %s"));

    Sql(file, QStringLiteral("DROP TABLE AuditTrail"));
    EXPECT_NO_THROW(dm.AuditTrailNoThrow(taDB, iFatal, QStringLiteral("verloren")));
    EXPECT_EQ(dm.LastAuditTrailMsg, QStringLiteral("verloren"));
}

TEST_F(AuditTrail, PurgeKeepsRowsFromMidnightOfTheLimitDayOnAndNeverFatalOnes)
{
    // now = 16 December 2024 10:00; 30 days back is 16 November, 366 days back 16 December 2023.
    add(at(2024, 11, 16), iInfo);                   // kept: exactly midnight of the limit day
    add(at(2024, 11, 15, 23, 59, 59, 999), iInfo);  // purged
    add(at(2024, 11, 15, 23, 59, 59, 999), iHint);  // purged
    add(at(2024, 11, 15), iError);                  // kept: errors stay a year
    add(at(2023, 12, 16), iWarning);                // kept
    add(at(2023, 12, 15, 23, 59), iWarning);        // purged
    add(at(2023, 12, 15, 23, 59), iError);          // purged
    add(at(2000, 1, 1), iFatal);                    // never purged
    // The first number of days holds for infos and hints, the second for errors and warnings.
    dm.PurgeAuditTrail(30, 366);

    EXPECT_EQ(countOf(QStringLiteral("Importancy = 0")), 1);
    // Left are the error of 15 November 2024 and the warning of 16 December 2023, which lies on
    // the limit day itself.
    EXPECT_EQ(countOf(QStringLiteral("Importancy IN (1, 2)")), 2);
    EXPECT_EQ(countOf(QStringLiteral("Importancy = 3 AND TimeStamp = %1").arg(at(2024, 11, 16), 0, 'g', 17)), 1);
    // The purge adds its report as a hint (4), so hints have to be counted by their message.
    EXPECT_EQ(countOf(QStringLiteral("Importancy = 4 AND Message LIKE 'row%'")), 0);
    // "Fehler" counts the purged warning and error together, "Zeilen" the info and the hint.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail WHERE Message LIKE '%entfernt'")),
              QStringLiteral("1|4|2 Fehler , 2 Zeilen aus dem Audit-Trail entfernt"));
}

TEST_F(AuditTrail, PurgeReportNamesWhatWasDeleted)
{
    struct Case {
        const char *name;
        int errors, infos;         // old rows of each kind
        int holdInfos, holdErrors; // purge arguments
        QString report;            // empty: no report row
    };
    // A hold time of 0 switches the purge off for that kind instead of deleting all its rows. A
    // kind with nothing deleted is left out of the report, and with nothing deleted at all no
    // report is written.
    const Case cases[] = {
        {"errors and infos", 3, 10, 30, 366, QStringLiteral("3 Fehler , 10 Zeilen aus dem Audit-Trail entfernt")},
        {"errors only", 3, 0, 30, 366, QStringLiteral("3 Fehler  aus dem Audit-Trail entfernt")},
        {"infos only", 0, 10, 30, 366, QStringLiteral("10 Zeilen aus dem Audit-Trail entfernt")},
        {"nothing old", 0, 0, 30, 366, QString()},
        {"errors kept when their hold time is 0", 3, 10, 30, 0, QStringLiteral("10 Zeilen aus dem Audit-Trail entfernt")},
        {"infos kept when their hold time is 0", 3, 10, 0, 366, QStringLiteral("3 Fehler  aus dem Audit-Trail entfernt")},
    };
    for (const Case &c : cases) {
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        // 400 days lie beyond both limits, 30 and 366, so only the hold time of 0 can save an old
        // row. The loops alternate the two importances of a kind: three errors become error,
        // warning, error.
        const TDateTime old = now - 400;
        for (int i = 0; i < c.errors; ++i)
            add(old, i % 2 ? iWarning : iError);
        for (int i = 0; i < c.infos; ++i)
            add(old, i % 2 ? iHint : iInfo);
        add(now - 1, iInfo); // recent, always kept
        dm.PurgeAuditTrail(c.holdInfos, c.holdErrors);
        const QString reports = Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE '%aus dem Audit-Trail entfernt'"));
        EXPECT_EQ(reports, c.report) << c.name;
        // Old rows may be called "row 0" too, hence the condition on the time.
        EXPECT_EQ(countOf(QStringLiteral("Message = 'row 0' AND TimeStamp > %1").arg(now - 2)), 1) << c.name;
    }
}

TEST_F(AuditTrail, StatisticCountsRowsPerImportance)
{
    Sql(file, QStringLiteral("INSERT INTO AuditTrail VALUES (1, 0, 0, 'a'), (1, 0, 1, 'b'), (1, 0, 1, 'c'), "
                             "(1, 0, 3, 'd'), (1, 0, 3, 'e'), (1, 0, 3, 'f'), (1, 0, 4, 'g')"));
    // The nines show that loading replaces each count: importance 2 has no row and must become 0,
    // not stay at 9.
    dm.AuditTrailStatistic = {9, 9, 9, 9, 9};
    dm.LoadAuditTrailStatistic();
    EXPECT_EQ(dm.AuditTrailStatistic, (std::array<int, 5>{1, 2, 0, 3, 1}));
}

TEST(AuditTrailNames, AreTheEnumerationNamesWithoutPrefix)
{
    EXPECT_EQ(TDataMain::GetAuditTrailTriggerStr(taUser), QStringLiteral("User"));
    EXPECT_EQ(TDataMain::GetAuditTrailTriggerStr(taDB), QStringLiteral("DB"));
    EXPECT_EQ(TDataMain::GetAuditTrailTriggerStr(taCloud), QStringLiteral("Cloud"));
    // The position in the list is the enumeration value, from 0 for iFatal to 4 for iHint.
    const QString names[] = {QStringLiteral("Fatal"), QStringLiteral("Error"), QStringLiteral("Warning"),
                             QStringLiteral("Info"), QStringLiteral("Hint")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TDataMain::GetAuditTrailImpotancyStr(static_cast<TAuditImportancy>(i)), names[i]);
}

TEST_F(AuditTrail, QueryShowsThePeriodInTimeOrder)
{
    // The rows are added out of order, so the order seen below comes from the query and not from
    // the inserting.
    add(at(2024, 12, 2, 9), iInfo);
    add(at(2024, 11, 30, 23, 59), iInfo);   // before the period
    add(at(2024, 12, 1), iHint);            // first moment of the period
    add(at(2024, 12, 31, 23, 59), iError);  // last minute of the period
    add(at(2025, 1, 1), iInfo);             // after it
    dm.RangeStartDate = DateToDayNumber(QDate(2024, 12, 1));
    // The end of the range is exclusive: with 1 January as its end, 31 December 23:59 is shown and
    // midnight of 1 January is not.
    dm.RangeEndDate = DateToDayNumber(QDate(2025, 1, 1));
    dm.OpenAuditTrailQuery();
    ASSERT_TRUE(dm.IsAuditTrailQueryOpen());
    TChunkedQueryModel *model = dm.AuditTrailModel();
    // The model loads its rows in chunks, so the count is only reliable after this wait.
    ASSERT_TRUE(model->WaitForRowCount());
    ASSERT_EQ(model->rowCount(), 3);
    const int col = model->SelectedColumn(QStringLiteral("TimeStamp"));
    EXPECT_DOUBLE_EQ(model->data(model->index(0, col)).toDouble(), at(2024, 12, 1));
    EXPECT_DOUBLE_EQ(model->data(model->index(1, col)).toDouble(), at(2024, 12, 2, 9));
    EXPECT_DOUBLE_EQ(model->data(model->index(2, col)).toDouble(), at(2024, 12, 31, 23, 59));
    dm.CloseAuditTrailQuery();
    // The model outlives the closed query and is merely empty, so a pointer to it stays usable.
    EXPECT_EQ(model->rowCount(), 0);
}
