// Target and actual time: the daily target from the weekly plans, the seasonal plan and the
// holidays, its sums, the actual time from the journal, budget hours, and the writes of the
// weekly and seasonal plans with their update actions.
#include "tests/data/MasterDataFixture.h"

#include <QDate>

#include <random>

using namespace MasterData;

namespace {

qint64 D(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

// Monday 16 December 2024 and the days around it.
const qint64 Mon16 = D(2024, 12, 16);
const qint64 Tue17 = D(2024, 12, 17);
const qint64 Sat21 = D(2024, 12, 21);
const qint64 Christmas = D(2024, 12, 25); // a Wednesday

// Target times count 10000 to the hour: 84000 is 8.4 hours, and five such days make the 42 hours
// of the standard week. The helpers write plan rows through dm but journal rows straight into the
// table with sql().
class SollSums : public Fixture {
protected:
    // Persons: 1 with a 20-hour week, 2 with a 40-hour week, 3 without an own week; the
    // standard week has 42 hours, Monday to Friday.
    QString InitialRows() const override
    {
        // PersID -1 holds the standard week, and person 3 has no PTime row, which makes the
        // fallback to it testable. Day0 is Monday and Day6 Sunday. The cost units cover the Attrib
        // values 0 to 3 and NULL, because the actual time counts 0, 2 and NULL but leaves out 1
        // and 3.
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2'), (3, 'Claudia', 'Frei', '', 0, 'P3');"
            "INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
            "(-1, 84000, 84000, 84000, 84000, 84000, 0, 0), (1, 40000, 40000, 40000, 40000, 40000, 0, 0), "
            "(2, 80000, 80000, 80000, 80000, 80000, 0, 0);"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Projekt', 0, 0, 0, 'C1'), (2, 'Ferien', 0, 0, 1, 'C2'), (3, 'Support', 0, 0, 2, 'C3'), "
            "(4, 'Krank', 0, 0, 3, 'C4'), (5, 'Alt', 0, 0, NULL, 'C5')");
    }
    // Plans are written through the data module, whose reads of them follow its own writes.
    void seasonal(qint64 pers, qint64 day, int value)
    {
        // A negative person gives the empty sync id, under which the row is stored for everyone
        // (PersID -1); other ids follow the SyncID pattern of InitialRows, so 2 becomes P2.
        const QString sid = pers < 0 ? QString() : QStringLiteral("P%1").arg(pers);
        ASSERT_TRUE(dm.InsertUpdateDeleteSTime(sid, static_cast<TDateTime>(day), value, QStringLiteral("ANNA"), uaNone));
    }
    void entry(qint64 pers, qint64 day, qint64 cost, qint64 minutes)
    {
        // The start hour is the number of the cost unit, so entries of one person and day on
        // different cost units start at different times. Minutes become hours times 10000: 90
        // minutes on cost unit 1 give Time100Min 15000, with StartTime 10000 and EndTime 25000.
        sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                           "VALUES (%1, %2, %3, %4, %5, %6, '', -1)")
                .arg(day).arg(cost * 10000).arg(pers).arg(cost).arg(cost * 10000 + minutes * 10000 / 60).arg(minutes * 10000 / 60));
    }
    // Slow reference for GetSollSum: it asks GetSoll for each single day, so both must agree on
    // holidays, seasonal rows and the excluded end day.
    qint64 loopSum(qint64 pers, qint64 from, qint64 to)
    {
        qint64 sum = 0;
        for (qint64 d = from; d < to; ++d)
            sum += dm.GetSoll(static_cast<TDateTime>(d), pers);
        return sum;
    }
};

} // namespace

TEST_F(SollSums, TheDailyTargetComesFromTheOwnOrTheStandardWeekAndHolidays)
{
    struct Case {
        const char *name;
        qint64 pers, day;
        bool inhibit;
        qint64 target;
    };
    // Person 2 has 80000 from Monday to Friday, so a 0 must come from the weekend or a holiday.
    // Christmas appears with both settings of inhibit: a holiday loses its target just when
    // InhibtFDPlan is set. Person 9 has no row in Pers and still gets the standard 84000 instead
    // of an error.
    const std::vector<Case> cases = {
        {"own week, Monday", 2, Mon16, false, 80000},
        {"own week, Saturday", 2, Sat21, false, 0},
        {"own week, holiday, planned anyway", 2, Christmas, false, 80000},
        {"own week, holiday, no target on holidays", 2, Christmas, true, 0},
        {"standard week", 3, Mon16, true, 84000},
        {"standard week itself", -1, Tue17, false, 84000},
        {"Good Friday 2026, built-in", 3, D(2026, 4, 3), true, 0},
        {"Ascension 2026, built-in", 3, D(2026, 5, 14), true, 0},
        {"Whit Monday 2050, built-in", 3, D(2050, 5, 30), true, 0},
        {"the Tuesday after Whit Monday 2050", 3, D(2050, 5, 31), true, 84000},
        {"unknown person follows the standard week", 9, Mon16, false, 84000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm.InhibtFDPlan = c.inhibit;
        // The added 0.75 is 18:00 of that day; the time of day must not shift the target to a
        // neighbouring day.
        EXPECT_EQ(dm.GetSoll(static_cast<TDateTime>(c.day) + 0.75, c.pers), c.target);
    }

    // The calendar's holiday table, once registered, is the one that counts.
    TFeiertage table;
    table.FixedDays[FixedDayIndex(12, 16)] = true;
    // The callback hands out a reference to the local table, so it holds just as long as this test
    // body runs.
    dm.Holidays = [&table]() -> const TFeiertage & { return table; };
    dm.InhibtFDPlan = true;
    // Both answers swap: the Monday becomes a holiday with 0, and Christmas, which the new table
    // does not name, gets its 80000 back although InhibtFDPlan is set.
    EXPECT_EQ(dm.GetSoll(Mon16, 2), 0);
    EXPECT_EQ(dm.GetSoll(Christmas, 2), 80000);

    // Without an own and without a standard week there is no target.
    ASSERT_TRUE(dm.DeletePTime(QString(), QStringLiteral("ANNA"), uaNone));
    EXPECT_EQ(dm.GetSoll(Tue17, 3), 0);
    EXPECT_EQ(dm.GetSoll(Tue17, 2), 80000);
}

TEST_F(SollSums, SeasonalRowsApplyToTheirPersonsWhileTheSeasonalPlanIsInUse)
{
    seasonal(-1, Mon16, 30000);
    seasonal(2, Tue17, 50000);
    seasonal(-1, Christmas, 20000);
    seasonal(2, Sat21, 40000);
    struct Case {
        const char *name;
        qint64 pers, day;
        bool seasonalPlan, inhibit;
        qint64 target;
    };
    // A general row replaces the standard week, not an own one: on Monday person 3 gets 30000
    // while person 2 stays at 80000. An own row wins even on a Saturday, where the week gives 0,
    // and leaves person 3 at 84000 on its day. On Christmas the flag decides: 0 with inhibit,
    // otherwise the 20000 of the general row.
    const std::vector<Case> cases = {
        {"general row, person without own week", 3, Mon16, true, false, 30000},
        {"general row, person with own week", 2, Mon16, true, false, 80000},
        {"general row, the standard week itself", -1, Mon16, true, false, 30000},
        {"own row", 2, Tue17, true, false, 50000},
        {"own row on a Saturday", 2, Sat21, true, false, 40000},
        {"own row is not the others'", 3, Tue17, true, false, 84000},
        {"plan not in use", 3, Mon16, false, false, 84000},
        {"holiday before the seasonal row", 3, Christmas, true, true, 0},
        {"seasonal row on a holiday that is planned", 3, Christmas, true, false, 20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm.SollSPlaner = c.seasonalPlan;
        dm.InhibtFDPlan = c.inhibit;
        EXPECT_EQ(dm.GetSoll(static_cast<TDateTime>(c.day), c.pers), c.target);
    }
}

TEST_F(SollSums, TargetSumsCountPartTimeSeasonalRowsAndHolidays)
{
    dm.InhibtFDPlan = true;
    dm.SollSPlaner = true;
    seasonal(2, Tue17, 50000);
    const qint64 first = D(2024, 12, 1), next = D(2025, 1, 1);
    // December 2024: 22 weekdays, of them 25 and 26 December holidays; 17 December 5 hours.
    EXPECT_EQ(dm.GetSollSum(2, first, next), 20 * 80000 - 30000);
    // Persons 1 and 3 have no row on 17 December, so their sums are plain products: 20 working
    // days give 800000 and 1680000, against 1570000 for person 2.
    EXPECT_EQ(dm.GetSollSum(1, first, next), 20 * 40000);
    EXPECT_EQ(dm.GetSollSum(3, first, next), 20 * 84000);
    // A range whose end lies before its start is empty and gives 0, not a negative sum.
    EXPECT_EQ(dm.GetSollSum(2, next, first), 0);

    // The sum is the sum of the daily targets, also over years with seasonal rows of everyone.
    std::mt19937 rnd(7);
    // The fixed seed repeats the same rows in each run. Values run from 0 to 80000 in whole hours,
    // so a stored 0 is possible too. The 1100 possible days reach to 4 January 2026, beyond the
    // summed range, and a person and day drawn twice replaces the earlier row.
    for (int i = 0; i < 300; ++i)
    {
        const qint64 pers[] = {-1, 1, 2, 3};
        seasonal(pers[rnd() % 4], D(2023, 1, 1) + rnd() % 1100, static_cast<int>(rnd() % 9) * 10000);
    }
    for (const bool inhibit : {false, true})
        for (const qint64 pers : {-1, 1, 2, 3}) {
            SCOPED_TRACE(pers);
            dm.InhibtFDPlan = inhibit;
            EXPECT_EQ(dm.GetSollSum(pers, D(2023, 1, 1), D(2026, 1, 1)), loopSum(pers, D(2023, 1, 1), D(2026, 1, 1)));
        }
}

TEST_F(SollSums, ATargetSumFromZeroStartsAtTheFirstEntryOfTheJournal)
{
    // Empty journal: from the main window's first day (Sunday 1 December) on.
    EXPECT_EQ(dm.GetSollSum(3, 0, D(2024, 12, 4)), 2 * 84000);
    entry(1, D(2024, 12, 13), 1, 60); // a Friday, of another person
    // The start moves to Friday the 13th though person 3 has no entry: Friday counts, the weekend
    // gives 0 and Monday is the excluded end.
    EXPECT_EQ(dm.GetSollSum(3, 0, Mon16), 84000);
    EXPECT_EQ(dm.GetSollSum(2, 0, Tue17), 2 * 80000);
}

TEST_F(SollSums, PartTimeAsPercentageOfTheStandardWeek)
{
    EXPECT_EQ(dm.GetFullPens(), 420000);
    EXPECT_EQ(dm.GetPersPens(1), 200000);
    // -1 means that the person has no own week, which is different from a week that adds up to 0.
    EXPECT_EQ(dm.GetPersPens(3), -1);
    // The share is rounded to whole percent: 200000 / 420000 is 47.6 % and 400000 / 420000 is 95.2
    // %.
    EXPECT_EQ(dm.CalcPartPens(1), QStringLiteral("48 %"));
    EXPECT_EQ(dm.CalcPartPens(2), QStringLiteral("95 %"));
    EXPECT_EQ(dm.CalcPartPens(3), QStringLiteral("100 %"));
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QString(), 0, 0, 0, 0, 0, 0, 0, QStringLiteral("ANNA"), uaNone));
    // A share of a zero week cannot be computed, so a dash takes its place; a person without an
    // own week still has the full 100 %.
    EXPECT_EQ(dm.CalcPartPens(1), QStringLiteral("-"));
    EXPECT_EQ(dm.CalcPartPens(3), QStringLiteral("100 %"));
}

TEST_F(SollSums, ActualTimeCountsWorkingCostUnitsInTheRange)
{
    entry(1, Mon16, 1, 60);      // counted
    entry(1, Mon16, 2, 120);     // holidays: not working time
    entry(1, Mon16, 3, 30);      // counted (attribute 2)
    entry(1, Mon16, 4, 240);     // attribute 3: not working time
    entry(1, Mon16, 5, 15);      // no attribute: counted
    entry(1, Tue17, 1, 90);
    entry(2, Mon16, 1, 600);     // another person
    // 45642 is Mon16 as a number. Cost unit 77 is not in Cost, and its hour must not show up in
    // the sums below.
    sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min) VALUES (45642, 200000, 1, 77, 210000, 10000)"));
    // The end day is excluded: 105 minutes on Monday give 17500, without the 90 minutes of
    // Tuesday.
    EXPECT_EQ(dm.GetIstSum(1, Mon16, Tue17), (60 + 30 + 15) * 10000 / 60);
    EXPECT_EQ(dm.GetIstSum(1, Mon16, Tue17 + 1), (60 + 30 + 15) * 10000 / 60 + 15000);
    EXPECT_EQ(dm.GetIstSum(1, 0, Mon16 + 100), (60 + 30 + 15) * 10000 / 60 + 15000);
    EXPECT_EQ(dm.GetIstSum(1, Tue17 + 1, Tue17 + 30), 0);
    EXPECT_EQ(dm.GetIstSum(3, 0, Mon16 + 100), 0);
}

TEST_F(SollSums, BudgetHoursAndTheHoursOfThisYear)
{
    // Five weekdays of 84000 times the factor 0.5 give 210000; the standard week is the base, no
    // person is involved.
    EXPECT_EQ(dm.CalcBudgetHours(0.5, Mon16, D(2024, 12, 21)), 5 * 84000 / 2);
    EXPECT_EQ(dm.CalcBudgetHours(2.0, Mon16 + 0.5, Mon16 + 0.9), 2 * 84000); // at least the first day
    // An end before the start still counts the start day, so the result is one day of 84000 and
    // not 0.
    EXPECT_EQ(dm.CalcBudgetHours(1.0, Mon16, Mon16 - 10), 84000);
    // Just Monday counts: 0.123 * 84000 = 10332. With Tuesday included it would be 20664.
    EXPECT_EQ(dm.CalcBudgetHours(0.123, Mon16, Tue17), 10332);
    // 2024 (the fixture's clock) has 262 weekdays; 11 of them are built-in holidays.
    EXPECT_EQ(dm.CalcHoursThisYear(), 262 * 84000);
    dm.InhibtFDPlan = true;
    EXPECT_EQ(dm.CalcHoursThisYear(), 251 * 84000);
}

TEST_F(SollSums, WeeksAreWrittenAuditedAndHandedOver)
{
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QStringLiteral("P3"), 80000, 80000, 40000, 80000, 80000, 0, 5000,
                                       QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM PTime WHERE PersID = 3")), QStringLiteral("3|80000|80000|40000|80000|80000|0|5000"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Planzeit für P3 (Mo:     8:00, Di:     8:00, Mi:     4:00, Do:     8:00, "
                                          "Fr:     8:00, Sa:     0:00, So:     0:30) eingestellt durch ANNA"));
    TSyncCommandData expected = Command(soInsertOrUpdatePTime);
    expected.PersSID = QStringLiteral("P3");
    // PI carries the six values from Monday to Saturday; the Sunday travels in PF.
    expected.PI = {80000, 80000, 40000, 80000, 80000, 0};
    expected.PF = 5000;
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ActualiseDate")});
    EXPECT_EQ(dm.GetSoll(D(2024, 12, 18), 3), 40000);
    EXPECT_TRUE(dm.GotoPTime(3));
    EXPECT_EQ(dm.PTimeTable().Field(QStringLiteral("Day2")).toLongLong(), 40000);

    // The standard week, in decimal hours.
    dm.UseIndustrieMinutes = true;
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QString(), 85000, 85000, 85000, 85000, 85000, 0, 0, QStringLiteral("ANNA"),
                                       uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Standard-Planzeit (Mo:     8.50, Di:     8.50, Mi:     8.50, Do:     8.50, "
                                          "Fr:     8.50, Sa:     0.00, So:     0.00) eingestellt durch ANNA"));
    EXPECT_EQ(dm.GetFullPens(), 425000);

    ASSERT_TRUE(dm.DeletePTime(QStringLiteral("P3"), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Planzeit für P3 gelöscht durch ANNA"));
    EXPECT_EQ(dm.GetPersPens(3), -1);
    ASSERT_EQ(sink.commands.size(), 3u);
    TSyncCommandData deleted = Command(soDeletePTime);
    deleted.PersSID = QStringLiteral("P3");
    EXPECT_EQ(sink.commands[2], deleted);
    EXPECT_FALSE(dm.GotoPTime(3));

    ASSERT_TRUE(dm.DeletePTime(QString(), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Standard-Planzeit gelöscht durch ANNA"));
    // Without a standard week the answer is 0, unlike GetPersPens, which gives -1 for a missing
    // row.
    EXPECT_EQ(dm.GetFullPens(), 0);
}

TEST_F(SollSums, ReceivedWeeksRefreshAsTheirActionSaysAndBadOnesAreRefused)
{
    // uaGUIDelayed stores the week at once but just notes the refresh in PendingGUIUpdate; the
    // view is told when the delayed refresh runs. Nothing goes to the sink, so a received change
    // is not sent out again.
    ASSERT_TRUE(dm.InsertOrUpdatePTime(QStringLiteral("P1"), 1, 2, 3, 4, 5, 6, 7, QStringLiteral("doc"), uaGUIDelayed));
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_EQ(dm.PendingGUIUpdate, duDate | duPTime);
    runDelayedRefresh();
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ActualiseDate")});
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM PTime WHERE PersID = 1")), QStringLiteral("1|1|2|3|4|5|6|7"));
    EXPECT_TRUE(lastAudit().startsWith(QStringLiteral("2|3|Planzeit für P1 (")));
    EXPECT_TRUE(sink.commands.empty());

    views.calls.clear();
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    // An unknown sync id does not throw to the caller: the call returns false and the lookup error
    // ends up in the audit.
    EXPECT_FALSE(dm.InsertOrUpdatePTime(QStringLiteral("PX"), 1, 2, 3, 4, 5, 6, 7, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(auditRows(), QStringLiteral("1|0|Ausnahmefehler bei Einstellung der Planzeit: Unknown PersonSID PX"));
    EXPECT_FALSE(dm.DeletePTime(QStringLiteral("PX"), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("1|0|Ausnahmefehler bei Einstellung der Planzeit: Unknown PersonSID PX"));
    EXPECT_FALSE(dm.InsertUpdateDeleteSTime(QStringLiteral("PX"), Mon16, 1000, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("1|0|Ausnahmefehler beim Ändern der saisonalen Planzeit: Unknown PersonSID PX"));

    // -1 and 240001 are the nearest values outside the allowed 0 to 240000, which is 24 hours.
    // Just the Sunday is bad, yet the whole week is refused.
    for (const int bad : {-1, 240001}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(dm.InsertOrUpdatePTime(QStringLiteral("P2"), 1, 2, 3, 4, 5, 6, bad, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(lastAudit(), QStringLiteral("2|2|Planzeit für P2 abgelehnt: eine Tagesdauer liegt nicht zwischen 0 und 24 "
                                              "Stunden durch doc"));
        EXPECT_EQ(dm.GetPersPens(2), 400000);
    }
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(SollSums, SeasonalTargetsAreSetReplacedAndRemoved)
{
    dm.SollSPlaner = true;
    const qint64 day = D(2025, 3, 3);
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QStringLiteral("P2"), static_cast<TDateTime>(day), 40000,
                                           QStringLiteral("ANNA"), uaCloudSynch));
    // The audit names the day of the plan, not the day of the change (16 December 2024).
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Saisonale Planzeit am 03.03.25 für P2 gesetzt auf      4:00 durch ANNA"));
    TSyncCommandData expected = Command(soInsertUpdateDeleteSTime);
    expected.PersSID = QStringLiteral("P2");
    // For this command PI carries the day number first and the value second; the rest stays 0.
    expected.PI = {static_cast<qint32>(day), 40000, 0, 0, 0, 0};
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ActualiseDate")});
    EXPECT_EQ(dm.GetSoll(day, 2), 40000);

    // A received value for the same day replaces it and counts at once.
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QStringLiteral("P2"), static_cast<TDateTime>(day), 30000,
                                           QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(sql(QStringLiteral("SELECT ActDate, PersID, Day FROM STime")), QStringLiteral("45719|2|30000"));
    EXPECT_EQ(dm.GetSoll(day, 2), 30000);
    EXPECT_EQ(sink.commands.size(), 1u);

    // The general one (empty sync id) is stored for -1.
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QString(), static_cast<TDateTime>(day), 20000, QStringLiteral("doc"),
                                           uaGUIDelayed));
    EXPECT_EQ(dm.PendingGUIUpdate, duDate | duPTime);
    runDelayedRefresh();
    EXPECT_EQ(dm.GetSoll(day, 3), 20000);
    EXPECT_EQ(dm.STimeTable().RowCount(), 2);

    // 0 is a day without target time (a holiday of the plan): stored, not removed.
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QStringLiteral("P2"), static_cast<TDateTime>(day), 0, QStringLiteral("ANNA"),
                                           uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Saisonale Planzeit am 03.03.25 für P2 gesetzt auf      0:00 durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT ActDate, PersID, Day FROM STime ORDER BY PersID")),
              QStringLiteral("45719|-1|20000\n45719|2|0"));
    // Had the 0 been taken for a missing row, the week's 80000 would come back.
    EXPECT_EQ(dm.GetSoll(day, 2), 0);
    ASSERT_EQ(sink.commands.size(), 2u);
    EXPECT_EQ(sink.commands[1].PI[1], 0);

    // A negative value removes the day's row: the week counts again.
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QStringLiteral("P2"), static_cast<TDateTime>(day), -1, QStringLiteral("ANNA"),
                                           uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|3|Saisonale Planzeit am 03.03.25 für P2 gelöscht durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT ActDate, PersID, Day FROM STime")), QStringLiteral("45719|-1|20000"));
    // The general row with 20000 is still stored for this day but does not apply to person 2, who
    // has an own week.
    EXPECT_EQ(dm.GetSoll(day, 2), 80000);
    EXPECT_EQ(dm.STimeTable().RowCount(), 1);
    ASSERT_EQ(sink.commands.size(), 3u);
    EXPECT_EQ(sink.commands[2].PI[1], -1);

    // A received 0 is stored the same way.
    ASSERT_TRUE(dm.InsertUpdateDeleteSTime(QString(), static_cast<TDateTime>(day), 0, QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(sql(QStringLiteral("SELECT ActDate, PersID, Day FROM STime")), QStringLiteral("45719|-1|0"));
    EXPECT_EQ(dm.GetSoll(day, 3), 0);

    // A seasonal value has just an upper limit to break, since a negative one means removal. The
    // refusal leaves the general row as the single one.
    EXPECT_FALSE(dm.InsertUpdateDeleteSTime(QStringLiteral("P2"), static_cast<TDateTime>(day), 240001,
                                            QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(lastAudit(), QStringLiteral("0|2|Saisonale Planzeit am 03.03.25 für P2 abgelehnt: mehr als 24 Stunden durch ANNA"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM STime")), QStringLiteral("1"));
}

TEST_F(SollSums, TheTargetFollowsEveryWriteOfTheDataModuleAndEveryConnect)
{
    // Read before the swap, so a target held back from these reads would show up as wrong
    // afterwards.
    EXPECT_EQ(dm.GetSoll(Mon16, 1), 40000);
    EXPECT_EQ(dm.GetSoll(Mon16, 2), 80000);
    // The person store moves the weeks along with the persons.
    ASSERT_TRUE(dm.ExchangePersonIds(QStringLiteral("P1"), QStringLiteral("P2"), 1, 2, QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(dm.GetSoll(Mon16, 1), 80000);
    EXPECT_EQ(dm.GetSoll(Mon16, 2), 40000);
    EXPECT_EQ(dm.CalcPartPens(2), QStringLiteral("48 %"));

    // Another program's change of the file counts from the next connect on.
    sql(QStringLiteral("UPDATE PTime SET Day0 = 10000 WHERE PersID = 1"));
    // The update above went past the data module; connecting again is what makes it read the weeks
    // afresh.
    ASSERT_TRUE(dm.ConnectDB(false));
    EXPECT_EQ(dm.GetSoll(Mon16, 1), 10000);
}
