// The running balance of a person at a reference day, and the seasonal plan written as one
// batch (all or nothing, commands after the commit).
#include "tests/data/MasterDataFixture.h"

#include <QDate>

using namespace MasterData;

namespace {

qint64 D(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
qint64 H(int h, int m = 0) { return (h * 60 + m) * 10000 / 60; }

class Saldo : public Fixture {
protected:
    // One person on the standard week of 8:24 Monday to Friday; cost units counted (0, 2) and
    // not counted (1, 3) as working time.
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES (1, 'Anna', 'Muster', '', 0, 'P1');"
            "INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
            "(-1, 84000, 84000, 84000, 84000, 84000, 0, 0);"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Projekt', 0, 0, 0, 'C1'), (2, 'Ferien', 0, 0, 1, 'C2'), (3, 'Support', 0, 0, 2, 'C3'), "
            "(4, 'Krank', 0, 0, 3, 'C4')");
    }
    void balance(const QString &date, qint64 ticks)
    {
        sql(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = %2 WHERE PersID = 1").arg(date).arg(ticks));
    }
    // Entries of a day follow one another from midnight on.
    QString workRow(qint64 day, qint64 ticks, int cost = 1)
    {
        qint64 &start = fNextStart[day];
        const QString row = QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                                           "Text, CatId) VALUES (%1, %2, 1, %3, %4, %5, '', -1);")
                                .arg(day).arg(start).arg(cost).arg(start + ticks).arg(ticks);
        start += ticks;
        return row;
    }
    void work(qint64 day, qint64 ticks, int cost = 1) { sql(workRow(day, ticks, cost)); }
    // The durations, one on each working day (no weekend, no holiday of January 2025) from first on.
    void workDays(qint64 first, const std::vector<qint64> &durations)
    {
        QString rows;
        size_t i = 0;
        for (qint64 d = first; i < durations.size(); ++d)
            if (DayNumberToDate(d).dayOfWeek() <= 5 && d != D(2025, 1, 1) && d != D(2025, 1, 2))
                rows += workRow(d, durations[i++]);
        sql(rows);
    }
    QString text(qint64 refDay) { return TDataMain::SaldoText(dm.GetSaldo(1, refDay), false); }

private:
    QHash<qint64, qint64> fNextStart;
};

} // namespace

TEST_F(Saldo, BalanceDateMissingOnOrAfterTheDayOrCountedFromTheDayAfterIt)
{
    const qint64 mon = D(2025, 3, 3), tue = D(2025, 3, 4), wed = D(2025, 3, 5);
    work(mon, H(9));
    work(tue, H(10));
    struct Case {
        const char *name;
        QString saldoDate;
        qint64 saldoTime, refDay;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"no balance date (NULL)", QStringLiteral("NULL"), H(5), wed, "     ####"},
        {"no balance date (0, as the person store writes it)", QStringLiteral("0"), H(5), wed, "     ####"},
        {"balance date on the reference day", QString::number(wed), H(5), wed, "     <<<<"},
        {"balance date after the reference day", QString::number(wed + 3), H(5), wed, "     <<<<"},
        // The balance is valid at the end of its day: Monday's work and target are in it.
        {"balance date the day before", QString::number(tue), H(5), wed, "     5:00"},
        {"Monday not counted again", QString::number(mon), H(5), wed, "     6:36"},
        {"both days", QString::number(mon - 1), H(5), wed, "     7:12"},
        // Thursday without work: -1:30 and its target of 8:24.
        {"a negative balance", QString::number(wed), -15000, wed + 2, "-    9:54"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        balance(c.saldoDate, c.saldoTime);
        EXPECT_EQ(text(c.refDay), QString::fromLatin1(c.expected));
        EXPECT_EQ(dm.GetSaldos(c.refDay).value(1), dm.GetSaldo(1, c.refDay));
    }
}

TEST_F(Saldo, OnlyCostUnitsCountedAsWorkingTimeEnterTheBalance)
{
    const qint64 mon = D(2025, 3, 3);
    work(mon, H(4), 1);
    work(mon, H(2), 2); // not counted
    work(mon, H(1), 3);
    work(mon, H(3), 4); // not counted
    balance(QString::number(mon - 1), 0);
    EXPECT_EQ(dm.GetSaldo(1, mon + 1).Ticks, H(5) - 84000);
    EXPECT_EQ(dm.GetSaldos(mon + 1).value(1).Ticks, H(5) - 84000);
}

// The figures of a balance dated 1 January: that day (a holiday without entries) counts the
// same whether it is in the range or not.
TEST_F(Saldo, ThePartsExamplesOfJanuary)
{
    dm.InhibtFDPlan = true;
    const qint64 jan1 = D(2025, 1, 1), feb1 = D(2025, 2, 1);
    balance(QString::number(jan1), H(5));
    // January 2025 at 8:24: 21 working days without the two holidays, 23 with them.
    EXPECT_EQ(dm.GetSollSum(1, jan1, feb1), H(176, 24));
    dm.InhibtFDPlan = false;
    EXPECT_EQ(dm.GetSollSum(1, jan1, feb1), H(193, 12));
    dm.InhibtFDPlan = true;
    workDays(jan1, std::vector<qint64>(20, H(9)));
    EXPECT_EQ(text(feb1), QStringLiteral("     8:36"));

    // 170:00 worked against 168:00 on a week of 8:00.
    sql(QStringLiteral("DELETE FROM Journal"));
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QString(), 80000, 80000, 80000, 80000, 80000, 0, 0, QStringLiteral("ANNA"), uaNone));
    workDays(jan1, std::vector<qint64>(17, H(10)));
    EXPECT_EQ(text(feb1), QStringLiteral("     7:00"));
    EXPECT_EQ(TDataMain::SaldoText(dm.GetSaldos(feb1).value(1), false), QStringLiteral("     7:00"));
}

TEST_F(Saldo, AllPersonsAtOnceEqualEachPersonAlone)
{
    sql(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID, SaldoDate, SaldoTime) VALUES "
                       "(2, 'Beat', 'Keller', '', 0, 'P2', %1, -20000), (3, 'Claudia', 'Frei', '', 0, 'P3', NULL, 0), "
                       "(4, 'Dora', 'Graf', '', 0, 'P4', %2, 70000);"
                       "INSERT INTO PTime VALUES (2, 40000, 40000, 40000, 40000, 40000, 0, 0)")
            .arg(D(2025, 2, 10)).arg(D(2025, 4, 1)));
    ASSERT_TRUE(dm.ConnectDB(false));
    balance(QString::number(D(2025, 1, 15)), H(2));
    QString rows;
    for (qint64 d = D(2025, 1, 1); d < D(2025, 5, 1); ++d)
        for (int p = 1; p <= 4; ++p)
            if ((d + p) % 3 != 0)
                rows += QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min) "
                                       "VALUES (%1, 0, %2, %3, 50000, %4);")
                            .arg(d).arg(p).arg(1 + (d + p) % 4).arg(40000 + (d % 5) * 10000);
    sql(rows);
    dm.InhibtFDPlan = true;
    for (const qint64 ref : {D(2025, 2, 1), D(2025, 3, 1), D(2025, 5, 1)}) {
        const QHash<qint64, TDataMain::TSaldo> all = dm.GetSaldos(ref);
        EXPECT_EQ(all.size(), 4);
        for (qint64 p = 1; p <= 4; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(all.value(p), dm.GetSaldo(p, ref));
        }
    }
    EXPECT_EQ(dm.GetSaldos(D(2025, 3, 1)).value(4).Kind, TDataMain::TSaldoKind::NotBefore);
    EXPECT_EQ(dm.GetSaldos(D(2025, 3, 1)).value(3).Kind, TDataMain::TSaldoKind::NoDate);
}

TEST_F(Saldo, SeasonalDaysAreWrittenAsOneBatchWithCommandsAfterTheCommit)
{
    dm.SollSPlaner = true;
    const qint64 mon = D(2025, 3, 3);
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QString(), static_cast<TDateTime>(mon), 30000, QStringLiteral("ANNA"), uaNone));
    sink.commands.clear();
    views.calls.clear();
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    std::vector<int> progress;
    const std::vector<TDataMain::TSTimeDay> days = {
        {QString(), mon, -1}, {QString(), mon, 40000}, {QString(), mon + 1, 0}, {QStringLiteral("P1"), mon + 2, 20000}};
    ASSERT_TRUE(dm.WriteSTimeDays(days, QStringLiteral("ANNA"), uaCloudSynch, [&](int done) { progress.push_back(done); }));
    EXPECT_EQ(sql(QStringLiteral("SELECT ActDate - %1, PersID, Day FROM STime ORDER BY ActDate").arg(mon)),
              QStringLiteral("0|-1|40000\n1|-1|0\n2|1|20000"));
    // Each day keeps its audit row and its command, in the order written.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("4"));
    ASSERT_EQ(sink.commands.size(), 4u);
    for (size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.commands[i].SyncOp, soInsertUpdateDeleteSTime);
        EXPECT_EQ(sink.commands[i].PersSID, days[i].PersonSID);
        EXPECT_EQ(sink.commands[i].PI[0], days[i].ActDate);
        EXPECT_EQ(sink.commands[i].PI[1], days[i].Day);
    }
    // One refresh at the end.
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ActualiseDate")});
    EXPECT_EQ(progress, std::vector<int>{4});
    // The general rows hold for a person without an own week; a row of the person counts only
    // once the person has an own week.
    EXPECT_EQ(dm.GetSoll(mon, 1), 40000);
    EXPECT_EQ(dm.GetSoll(mon + 1, 1), 0);
    EXPECT_EQ(dm.GetSoll(mon + 2, 1), 84000);
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QStringLiteral("P1"), 1000, 1000, 1000, 1000, 1000, 0, 0, QStringLiteral("ANNA"),
                                       uaNone));
    EXPECT_EQ(dm.GetSoll(mon + 1, 1), 1000);
    EXPECT_EQ(dm.GetSoll(mon + 2, 1), 20000);
}

TEST_F(Saldo, AFailedOrRefusedDayRollsTheWholeBatchBack)
{
    dm.SollSPlaner = true;
    const qint64 mon = D(2025, 3, 3);
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QString(), static_cast<TDateTime>(mon), 30000, QStringLiteral("ANNA"), uaNone));
    // The database refuses the third day.
    sql(QStringLiteral("CREATE TRIGGER NoWednesday BEFORE INSERT ON STime WHEN NEW.ActDate = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'Mittwoch gesperrt'); END").arg(mon + 2));
    ASSERT_TRUE(dm.ConnectDB(false));
    const QString before = sql(QStringLiteral("SELECT * FROM STime"));
    sink.commands.clear();
    views.calls.clear();
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    const std::vector<TDataMain::TSTimeDay> failing = {
        {QString(), mon, -1}, {QString(), mon + 1, 40000}, {QString(), mon + 2, 40000}, {QString(), mon + 3, 40000}};
    EXPECT_FALSE(dm.WriteSTimeDays(failing, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM STime")), before);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_TRUE(views.calls.isEmpty());
    // Only the failure remains in the audit trail; the dialog shows its text.
    const QString failure = QStringLiteral("Ausnahmefehler beim Ändern der saisonalen Planzeit: Mittwoch gesperrt");
    EXPECT_TRUE(auditRows().startsWith(QStringLiteral("1|0|") + failure)) << auditRows().toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("1"));
    EXPECT_TRUE(dm.LastAuditTrailMsg.startsWith(failure));
    EXPECT_EQ(dm.GetSoll(mon, -1), 30000);
    EXPECT_EQ(dm.GetSoll(mon + 1, -1), 84000);

    sql(QStringLiteral("DELETE FROM AuditTrail"));
    const std::vector<TDataMain::TSTimeDay> refused = {{QString(), mon, -1}, {QString(), mon + 1, 240001}};
    EXPECT_FALSE(dm.WriteSTimeDays(refused, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM STime")), before);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(auditRows(), QStringLiteral("0|2|Saisonale Planzeit am 04.03.25 für  abgelehnt: mehr als 24 Stunden durch ANNA"));
}
