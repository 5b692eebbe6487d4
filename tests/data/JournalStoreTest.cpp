// The journal: local and received writes and deletes with their update actions, the overlap and
// collision tests in ticks, refused input, and the journal query with its period, filter, order,
// calculated fields and positioning.
#include "tests/data/MasterDataFixture.h"

#include <cmath>
#include <limits>

using namespace MasterData;

namespace {

// A time of day from hours and minutes (24:00 is 1.0).
TDateTime T(int h, int m = 0) { return (h * 60 + m) / 1440.0; }
// The ticks the program stores for that time.
qint64 Ticks(int h, int m = 0) { return static_cast<qint64>(std::nearbyint(T(h, m) * 240000)); }

// Monday 16 December 2024, inside the recorded main window's period (December 2024).
constexpr qint64 Day = 45642;
// A day outside that period.
constexpr qint64 OtherDay = 45700;

// Entries are stored in ticks, 240000 to the day and so 10000 to the hour; 13:30 is 135000. The
// calls to dm take times as fractions of a day, put takes ticks, and an end of 0 means 24:00 in
// both.
class JournalStore : public Fixture {
protected:
    QString InitialRows() const override
    {
        // Beat has no last name, and category 1 is the only one; a category of -1 in the tests
        // means none. The sync ids begin with P, C and K, so they cannot be taken for the numeric
        // keys in an expected command.
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', '', '', 0, 'P2'), (3, 'Claudia', 'Keller', '', 0, 'P3');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 0, 0, 'C2');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1')");
    }

    void SetUp() override
    {
        Fixture::SetUp();
        // Sets the shown period, 45627 up to but not including 45658, on which the refresh rules
        // and row counts below depend.
        dm.SetDateRange();
    }

    // Writes an entry past the data module, without overlap test, audit row, command or refresh,
    // so the model learns of it only when its query is loaded again.
    void put(qint64 pers, qint64 day, qint64 start, qint64 end, qint64 cost = 1, const QString &text = QString(),
             qint64 cat = -1)
    {
        // An end of 0 counts as 240000 for the duration: 8:00 to 0 gives 240000 - 80000 = 160000.
        // The arg calls follow the column order, with day and start before the person.
        sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                           "VALUES (%1, %2, %3, %4, %5, %6, '%7', %8)")
                .arg(day).arg(start).arg(pers).arg(cost).arg(end).arg((end == 0 ? 240000 : end) - start).arg(text).arg(cat));
    }
    QString journal()
    {
        // Sorted by day, start and person, so the expected texts do not depend on the order of
        // insertion.
        return sql(QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, Time100Min, CostId, CatId, Text "
                                  "FROM Journal ORDER BY ActDate, StartTime, PersId"));
    }
    // Text, origin ANNA and category 1 are fixed. The action is free, so this local form also runs
    // with the actions of received changes.
    bool insertLocal(qint64 pers, TDateTime start, TDateTime end, qint64 cost = 1, TDBUpdateAction action = uaCloudSynch,
                     qint64 day = Day)
    {
        return dm.InsertInJournal(pers, cost, static_cast<TDateTime>(day), start, end, QStringLiteral("Text"),
                                  QStringLiteral("ANNA"), 1, action);
    }
};

} // namespace

// Times have to be rounded to ticks before they are compared. 8:10 is 81666.67 ticks and is stored
// as 81667; unrounded, a range starting at 8:10 would seem to begin inside an entry that ends
// there.
TEST_F(JournalStore, OverlapIsDecidedInTicksWithAnEndOfZeroAsTheEndOfTheDay)
{
    struct Case {
        const char *name;
        qint64 start, end;            // the stored entry of person 1 on Day
        TDateTime from, to;           // the range tested
        qint64 pers, day;
        // Leaves out of account a stored entry with exactly the start and end of the range; one
        // that shares only the start still counts.
        bool suppressIdentical;
        bool overlap;
    };
    // Ranges that merely touch do not overlap. An end of 0, stored or asked for, has to be read as
    // 240000 first: taken as a number, an entry from 8:00 to 0 would end before it starts, and
    // noon would look free.
    const std::vector<Case> cases = {
        {"adjacent after", Ticks(8), Ticks(8, 10), T(8, 10), T(9), 1, Day, false, false},
        {"adjacent before", Ticks(8, 10), Ticks(9), T(8), T(8, 10), 1, Day, false, false},
        {"to 24:00 stored as 0 covers noon", Ticks(8), 0, T(12), T(13), 1, Day, false, true},
        {"noon inside a range ending at 24:00 given as 1.0", Ticks(12), Ticks(13), T(8), 1.0, 1, Day, false, true},
        {"noon inside a range ending at 24:00 given as 0", Ticks(12), Ticks(13), T(8), 0.0, 1, Day, false, true},
        {"evening after an entry ending at 24:00", Ticks(8), 0, T(23), 1.0, 1, Day, false, true},
        {"start inside", Ticks(8), Ticks(12), T(11), T(13), 1, Day, false, true},
        {"end inside", Ticks(8), Ticks(12), T(7), T(8, 30), 1, Day, false, true},
        {"identical, counted", Ticks(9), Ticks(10), T(9), T(10), 1, Day, false, true},
        {"identical, suppressed", Ticks(9), Ticks(10), T(9), T(10), 1, Day, true, false},
        {"identical to 24:00, suppressed", Ticks(9), 0, T(9), 1.0, 1, Day, true, false},
        {"identical to 24:00 stored as 240000, suppressed", Ticks(9), 240000, T(9), 1.0, 1, Day, true, false},
        {"same start, longer: suppression does not help", Ticks(9), Ticks(10), T(9), T(11), 1, Day, true, true},
        {"another person", Ticks(8), Ticks(12), T(9), T(10), 2, Day, false, false},
        {"another day", Ticks(8), Ticks(12), T(9), T(10), 1, Day + 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM Journal"));
        // The stored entry stays with person 1 on Day; the last two cases ask for person 2 and for
        // the next day.
        put(1, Day, c.start, c.end);
        EXPECT_EQ(dm.SearchJournal(static_cast<TDateTime>(c.day), c.from, c.to, c.pers, c.suppressIdentical), c.overlap);
    }
}

// The result tells the kinds of collision apart: 0 is free, 1 a collision with an entry of another
// start, 2 the same times with other content, 3 the same start with another end, and -1 an entry
// equal in times and content.
TEST_F(JournalStore, CollisionClassesOfTheImport)
{
    put(1, Day, Ticks(8), Ticks(10), 1, QStringLiteral("Bericht"), 1);
    put(1, Day, Ticks(13), 0, 2, QStringLiteral("Abend"), -1);
    struct Case {
        const char *name;
        TDateTime from, to;
        qint64 cost;
        QString text;
        qint64 cat;
        int result;
    };
    // 10:00 to 13:00 fits exactly between the two entries. Capitals count in the text, so bericht
    // is other content than Bericht.
    const std::vector<Case> cases = {
        {"free", T(10), T(13), 1, QStringLiteral("Bericht"), 1, 0},
        {"another start", T(9), T(11), 1, QStringLiteral("Bericht"), 1, 1},
        {"identical", T(8), T(10), 1, QStringLiteral("Bericht"), 1, -1},
        {"identical to 24:00", T(13), 1.0, 2, QStringLiteral("Abend"), -1, -1},
        {"same times, other cost unit", T(8), T(10), 2, QStringLiteral("Bericht"), 1, 2},
        {"same times, other text", T(8), T(10), 1, QStringLiteral("bericht"), 1, 2},
        {"same times, other category", T(8), T(10), 1, QStringLiteral("Bericht"), -1, 2},
        {"same start, other end", T(8), T(9), 1, QStringLiteral("Bericht"), 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entries are written once before the loop, so the cases rely on the search leaving
        // the table as it is.
        EXPECT_EQ(dm.SearchJournal2(static_cast<TDateTime>(Day), c.from, c.to, 1, c.cost, c.text, c.cat), c.result);
    }
}

TEST_F(JournalStore, ALocalEntryIsWrittenAuditedAndHandedToTheSynchronisation)
{
    // The 0.4 in the date must vanish, because the day is part of the key of an entry. The
    // duration is 240000 - 135000 = 105000.
    ASSERT_TRUE(dm.InsertInJournal(1, 2, static_cast<TDateTime>(Day) + 0.4, T(13, 30), 1.0, QStringLiteral("Abend"),
                                   QStringLiteral("ANNA"), 1, uaCloudSynch));
    // 24:00 is stored as 0, the duration counts to the end of the day.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|135000|0|105000|2|1|Abend"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Journal Eintrag für Anna Muster in Support am 16.12.24 von 13:30 bis 24:00 durch ANNA"));
    TSyncCommandData expected = Command(soInsertJournal);
    expected.PersSID = QStringLiteral("P1");
    expected.CostSID = QStringLiteral("C2");
    expected.CatSID = QStringLiteral("K1");
    // Day and start are the only numbers other than 0 here: the end of 24:00 is 0 as well, and the
    // duration 105000 is not sent.
    expected.PI = {45642, 135000, 0, 0, 0, 0};
    expected.PS[0] = QStringLiteral("Abend");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // The window that edited refreshes itself.
    EXPECT_TRUE(views.calls.isEmpty());

    // The same start replaces the entry ("INSERT OR REPLACE" on date, start and person).
    ASSERT_TRUE(dm.InsertInJournal(1, 1, static_cast<TDateTime>(Day), T(13, 30), T(15), QStringLiteral("Neu"),
                                   QStringLiteral("ANNA"), -1, uaCloudSynch));
    // One line remains, with cost unit, end, category and text all new and the duration worked out
    // again as 150000 - 135000.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|135000|150000|15000|1|-1|Neu"));
    ASSERT_EQ(sink.commands.size(), 2u);
    // Category -1 has no sync id and travels as an empty text.
    EXPECT_EQ(sink.commands[1].CatSID, QString());

    // Without synchronisation nothing is built.
    dm.SetSyncCommandSink(nullptr);
    ASSERT_TRUE(insertLocal(2, T(8), T(9)));
    // Still the two commands from before: the write succeeds, only the hand-over is left out.
    EXPECT_EQ(sink.commands.size(), 2u);
}

TEST_F(JournalStore, AReceivedEntryEndingAtMidnightWithEndZeroGetsAPositiveDuration)
{
    // What another installation sends for 18:00-24:00: the end as 0 ticks, read as the time 0.0.
    ASSERT_TRUE(dm.InsertInJournal(QStringLiteral("P3"), QStringLiteral("C1"), static_cast<TDateTime>(Day), T(18), 0.0,
                                   QStringLiteral("Nacht"), QStringLiteral("doc1"), QString(), uaGUI));
    // Taken as a plain number, the end 0 would give a duration of -180000; as the end of the day
    // it gives 240000 - 180000 = 60000.
    EXPECT_EQ(journal(), QStringLiteral("3|45642|180000|0|60000|1|-1|Nacht"));
    EXPECT_EQ(auditRows(), QStringLiteral("2|3|Journal Eintrag für Claudia Keller in Beratung am 16.12.24 von 18:00 bis 24:00 durch doc1"));
    EXPECT_EQ(dm.GetIstSum(3, Day, Day + 1), 60000);
    // A received entry is not passed on again, or two installations would keep sending it to each
    // other.
    EXPECT_TRUE(sink.commands.empty());
}

// The action decides who hears of a change: only uaCloudSynch makes a command, and only the two
// GUI actions refresh the view, provided the day lies in the shown period.
TEST_F(JournalStore, EveryUpdateActionAuditsSendsAndRefreshesAsItsRuleSays)
{
    struct Case {
        const char *name;
        TDBUpdateAction action;
        qint64 day;
        // First number of the audit row: 0 for a local change, 1 for an internal one, 2 for a
        // received one.
        int trigger;
        size_t commands;
        QStringList callsAtOnce;
        // Whether the duJournal flag waits for the delayed refresh; a change outside the period
        // does not even set it.
        bool delayed;
        QStringList callsAfterDelay;
    };
    const QStringList journalUpdated{QStringLiteral("JournalUpdated")};
    const std::vector<Case> cases = {
        {"internal", uaNone, Day, 1, 0, {}, false, {}},
        {"local edit", uaCloudSynch, Day, 0, 1, {}, false, {}},
        {"received, shown period", uaGUI, Day, 2, 0, journalUpdated, false, {}},
        {"received, other period", uaGUI, OtherDay, 2, 0, {}, false, {}},
        {"received in a burst, shown period", uaGUIDelayed, Day, 2, 0, {}, true, journalUpdated},
        {"received in a burst, other period", uaGUIDelayed, OtherDay, 2, 0, {}, false, {}},
    };
    for (const bool deleting : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (deleting ? " (delete)" : " (insert)"));
            // The checks below count calls, commands and rows from zero, so nothing may be left
            // over from the run before.
            Reset();
            if (deleting)
                put(1, c.day, Ticks(8), Ticks(9));
            // Has to come after put, which the model does not notice. Otherwise rowsBefore would
            // miss the entry about to be deleted, and the comparison after the delete would fail.
            dm.SetDateRange();
            const int rowsBefore = dm.JournalModel()->rowCount();
            const bool ok = deleting ? dm.DeleteFromJournal(1, static_cast<TDateTime>(c.day), T(8),
                                                            QStringLiteral("ORIGIN"), c.action)
                                     : insertLocal(1, T(8), T(9), 1, c.action, c.day);
            EXPECT_TRUE(ok);
            // Read before the delayed refresh runs and compared again after it, which separates
            // the calls made at once from the delayed ones.
            EXPECT_EQ(views.calls, c.callsAtOnce);
            EXPECT_EQ(sink.commands.size(), c.commands);
            if (c.commands == 1) {
                EXPECT_EQ(sink.commands[0].SyncOp, deleting ? soDeleteJournal : soInsertJournal);
            }
            // Refreshed at once: the journal query shows the change already.
            if (c.action == uaGUI && c.day == Day) {
                EXPECT_EQ(dm.JournalModel()->rowCount(), rowsBefore + (deleting ? -1 : 1));
            }
            EXPECT_EQ(dm.PendingGUIUpdate.testFlag(duJournal), c.delayed);
            // Run for each action, also with nothing pending: it must then add no call.
            runDelayedRefresh();
            EXPECT_EQ(views.calls, c.callsAtOnce + c.callsAfterDelay);
            EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Journal")), deleting ? QStringLiteral("0") : QStringLiteral("1"));
            const QString audit = lastAudit();
            EXPECT_TRUE(audit.startsWith(QString::number(c.trigger) + QStringLiteral("|3|"))) << audit.toStdString();
            // Deletes pass ORIGIN themselves, while insertLocal has ANNA built in, so both endings
            // are accepted.
            EXPECT_TRUE(audit.endsWith(QStringLiteral(" durch ORIGIN")) || audit.endsWith(QStringLiteral(" durch ANNA")))
                << audit.toStdString();
        }
    }
}

TEST_F(JournalStore, ReceivedEntriesThatOverlapAreRefusedButTheSameSlotIsReplaced)
{
    put(1, Day, Ticks(8), Ticks(12), 1, QStringLiteral("alt"));
    // 11:00 to 13:00 runs into the entry that lasts until 12:00. A received entry that collides is
    // refused as a whole, not shortened or moved.
    EXPECT_FALSE(dm.InsertInJournal(QStringLiteral("P1"), QStringLiteral("C2"), static_cast<TDateTime>(Day), T(11),
                                    T(13), QStringLiteral("neu"), QStringLiteral("doc2"), QString(), uaGUI));
    EXPECT_EQ(lastAudit(), QStringLiteral("2|2|Journal enthält bereits einen Eintrag für Anna Muster am 16.12.24 während "
                                          "11:00..13:00 durch doc2"));
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|40000|1|-1|alt"));

    // Identical start and end: the received entry replaces the one in that slot.
    EXPECT_TRUE(dm.InsertInJournal(QStringLiteral("P1"), QStringLiteral("C2"), static_cast<TDateTime>(Day), T(8), T(12),
                                   QStringLiteral("neu"), QStringLiteral("doc3"), QStringLiteral("K1"), uaGUI));
    // Cost unit, category and text are taken over. Identical times do not count as an overlap for
    // a received entry, and the write then replaces the row with the same start.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|120000|40000|2|1|neu"));
}

TEST_F(JournalStore, ReceivedChangesWithUnknownSyncIdsAreAuditedAndWriteNothing)
{
    struct Case {
        const char *name;
        QString pers, cost, cat;
        QString audit;
    };
    // An empty person id is as unknown as a wrong one. An empty category id, however, is valid and
    // means no category, so the cases that leave it empty fail through their person or cost unit.
    const std::vector<Case> cases = {
        {"person", QStringLiteral("PX"), QStringLiteral("C1"), QString(),
         QStringLiteral("Ausnahmefehler bei Einfügen in Journal: Unknown PersonSID PX")},
        {"cost unit", QStringLiteral("P1"), QStringLiteral("CX"), QString(),
         QStringLiteral("Ausnahmefehler bei Einfügen in Journal: Unknown CostSID CX")},
        {"category", QStringLiteral("P1"), QStringLiteral("C1"), QStringLiteral("KX"),
         QStringLiteral("Ausnahmefehler bei Einfügen in Journal: Unknown CatSID KX")},
        {"empty person sync id", QString(), QStringLiteral("C1"), QString(),
         QStringLiteral("Ausnahmefehler bei Einfügen in Journal: Unknown PersonSID ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM AuditTrail"));
        EXPECT_FALSE(dm.InsertInJournal(c.pers, c.cost, static_cast<TDateTime>(Day), T(8), T(9), QString(),
                                        QStringLiteral("doc"), c.cat, uaGUI));
        // (the sqlite3 tool drops the blank at the end of a line)
        EXPECT_EQ(auditRows(), (QStringLiteral("1|1|") + c.audit).trimmed());
        // LastAuditTrailMsg is read directly and keeps the blank at the end that is missing from
        // the shell's output.
        EXPECT_EQ(dm.LastAuditTrailMsg, c.audit);
        EXPECT_EQ(journal(), QString());
    }
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    // A delete finds the entry by person, day and start, so the person's is the only sync id that
    // can be unknown here.
    EXPECT_FALSE(dm.DeleteFromJournal(QStringLiteral("PX"), static_cast<TDateTime>(Day), T(8), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(auditRows(), QStringLiteral("1|1|Ausnahmefehler bei Löschen aus Journal: Unknown PersonSID PX"));
    // Although the action is uaGUI, none of the failed calls refreshes the view.
    EXPECT_TRUE(views.calls.isEmpty());
}

TEST_F(JournalStore, BadInputIsRefusedWithoutWritingAnything)
{
    // Every comparison with NaN is false, so a test such as start < 0 alone would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        qint64 pers, cost;
        TDateTime date, start, end;
        QString audit;
    };
    // Beginning shared by the messages that name both person and day. A bad date leaves out the
    // day, and an unknown person the name as well.
    const QString late = QStringLiteral("Journal Eintrag für Anna Muster am 16.12.24 abgelehnt: ");
    // A start at 24:00 with an end of 0 is refused because both mean 240000, an entry without
    // length. No row of the master data has the key 9, neither as person nor as cost unit.
    const std::vector<Case> cases = {
        {"start equals end", 1, 1, Day, T(10), T(10), late + QStringLiteral("Beginn 10:00 liegt nicht vor dem Ende 10:00 durch ANNA")},
        {"start after end", 1, 1, Day, T(11), T(10), late + QStringLiteral("Beginn 11:00 liegt nicht vor dem Ende 10:00 durch ANNA")},
        {"start at 24:00", 1, 1, Day, 1.0, 0.0, late + QStringLiteral("Beginn 24:00 liegt nicht vor dem Ende 24:00 durch ANNA")},
        {"negative start", 1, 1, Day, -0.1, T(10), late + QStringLiteral("Zeit ausserhalb des Tages durch ANNA")},
        {"end after the day", 1, 1, Day, T(10), 1.1, late + QStringLiteral("Zeit ausserhalb des Tages durch ANNA")},
        {"start no number", 1, 1, Day, nan, T(10), late + QStringLiteral("Zeit ausserhalb des Tages durch ANNA")},
        {"date no number", 1, 1, nan, T(8), T(10),
         QStringLiteral("Journal Eintrag für Anna Muster abgelehnt: ungültiges Datum durch ANNA")},
        {"unknown person", 9, 1, Day, T(8), T(10), QStringLiteral("Journal Eintrag abgelehnt: unbekannte Person 9 durch ANNA")},
        {"unknown cost unit", 1, 9, Day, T(8), T(10),
         QStringLiteral("Journal Eintrag für Anna Muster abgelehnt: unbekannte Kostenstelle 9 durch ANNA")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM AuditTrail"));
        EXPECT_FALSE(dm.InsertInJournal(c.pers, c.cost, c.date, c.start, c.end, QString(), QStringLiteral("ANNA"), -1,
                                        uaCloudSynch));
        EXPECT_EQ(auditRows(), QStringLiteral("0|2|") + c.audit);
        EXPECT_EQ(dm.LastAuditTrailMsg, c.audit);
        EXPECT_EQ(journal(), QString());
        EXPECT_TRUE(sink.commands.empty());
    }
    // An end of 0 is 24:00, so this one is fine.
    EXPECT_TRUE(insertLocal(1, T(22), 0.0));
}

TEST_F(JournalStore, DeletesHandOverTheDeletedEntryAndMissingEntriesAreNoChange)
{
    // Deleting nothing gives false and not even an audit row, unlike refused input, which leaves
    // one.
    EXPECT_FALSE(dm.DeleteFromJournal(1, static_cast<TDateTime>(Day), T(8), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QString());
    EXPECT_TRUE(sink.commands.empty());

    put(1, Day, Ticks(8), 0, 2, QStringLiteral("lang"), 1);
    // Same day and start as the entry to be deleted; only the person tells them apart, and this
    // row has to stay.
    put(2, Day, Ticks(8), Ticks(9));
    ASSERT_TRUE(dm.DeleteFromJournal(1, static_cast<TDateTime>(Day), T(8), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(journal(), QStringLiteral("2|45642|80000|90000|10000|1|-1|"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Journal gelöscht für Anna Muster in Support am 16.12.24 von 08:00 durch ANNA"));
    // The call names only person, day and start. Cost unit, category and text come from the entry,
    // which must be read before it is deleted.
    TSyncCommandData expected = Command(soDeleteJournal);
    expected.PersSID = QStringLiteral("P1");
    expected.CostSID = QStringLiteral("C2");
    expected.CatSID = QStringLiteral("K1");
    expected.PI = {45642, 80000, 0, 0, 0, 0};
    expected.PS[0] = QStringLiteral("lang");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);

    // Received: by the person's sync id.
    EXPECT_TRUE(dm.DeleteFromJournal(QStringLiteral("P2"), static_cast<TDateTime>(Day), T(8), QStringLiteral("doc"), uaGUI));
    EXPECT_EQ(journal(), QString());
    // The count is still 1, as a received delete is not sent on.
    EXPECT_EQ(sink.commands.size(), 1u);
}

TEST_F(JournalStore, ABurstOfReceivedEntriesIsStoredAndShownOnceByTheDelayedRefresh)
{
    // The days run from 45642 to 45661, so 16 of the 20 entries fall before the end of the period
    // at 45658 and four after it.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(dm.InsertInJournal(QStringLiteral("P1"), QStringLiteral("C1"), static_cast<TDateTime>(Day + i),
                                       T(8), T(9), QString(), QStringLiteral("doc"), QString(), uaGUIDelayed));
    EXPECT_TRUE(dm.IsDelayedGUIUpdateScheduled());
    EXPECT_TRUE(views.calls.isEmpty());
    // The refresh is left to its own schedule instead of being run by runDelayedRefresh, so this
    // also checks that it really happens.
    ASSERT_TRUE(WaitUntil([this] { return !dm.IsDelayedGUIUpdateScheduled(); }));
    // Twenty entries lead to one call; a refresh for each would reload the query twenty times.
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("JournalUpdated")});
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("20"));
    // The query shows the rows of the period (16 to 31 December).
    EXPECT_EQ(dm.JournalModel()->rowCount(), 16);
}

TEST_F(JournalStore, TheQueryShowsThePeriodWithNamesAndCalculatedFields)
{
    put(1, Day, Ticks(8), 0, 2, QStringLiteral("a"), 1);
    put(2, Day, Ticks(7, 30), Ticks(9, 15), 1, QStringLiteral("b"));
    put(3, Day - 30, Ticks(8), Ticks(9)); // before the period
    put(3, 45658, Ticks(8), Ticks(9));    // the day after the period
    // The rows were written past dm, so the period is set again to load them.
    dm.SetDateRange();
    EXPECT_EQ(dm.RangeStartDate, 45627);
    // The end is the first day no longer shown, 1 January 2025; the start, 45627, is 1 December
    // 2024.
    EXPECT_EQ(dm.RangeEndDate, 45658);
    TJournalModel *model = dm.JournalModel();
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), TJournalModel::ColumnCount);
    // Joins every column in model order, so a column added or moved changes the expected texts
    // below.
    auto row = [model](int r) {
        QStringList fields;
        for (int c = 0; c < model->columnCount(); ++c)
            fields << model->data(model->index(r, c)).toString();
        return fields.join(QLatin1Char('|'));
    };
    // Start order: date, start, person, cost unit.
    EXPECT_EQ(row(0), QStringLiteral("1|2|45642|75000|92500|17500|Beat||b|Beratung|||16.12.24|07:30|09:15|01:45|Beat"));
    // The stored end stays 0 while the calculated one reads 24:00, and 160000 ticks are 16 hours.
    // In the row before, 17500 ticks are 1.75 hours, shown as 01:45, and the category fields are
    // empty because it has none.
    EXPECT_EQ(row(1), QStringLiteral("2|1|45642|80000|0|160000|Anna|Muster|a|Support|1|ENT|16.12.24|08:00|24:00|16:00|Anna Muster"));
    // Takes effect when a cell is read, without a new query: the same 17500 ticks now give 01.75.
    dm.UseIndustrieMinutes = true;
    EXPECT_EQ(model->data(model->index(0, TJournalModel::colCalc)).toString(), QStringLiteral("01.75"));
    EXPECT_EQ(model->headerData(TJournalModel::colPersName, Qt::Horizontal).toString(), QStringLiteral("PersName"));
    // Field names are found regardless of capitals: the column is called PersName.
    EXPECT_EQ(dm.JournalQuery().Field(QStringLiteral("persname")).toString(), QStringLiteral("Beat"));

    // Only the main window's person.
    views.personId = 1;
    // The person is taken from the main window, so personId has to be set before the call.
    dm.SetJournalFilter(false);
    EXPECT_FALSE(dm.JournalAllPersons());
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(dm.JournalQuery().Field(TJournalModel::colPersId).toLongLong(), 1);
    dm.SetJournalFilter(true);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(JournalStore, TheOrderTableSortsJournalAndNamesTheExpenseOrder)
{
    // Person 2 is on Beratung, persons 1 and 3 are on Support. Ascending by cost unit, 2 therefore
    // comes first, then 1 and 3 by day.
    put(1, Day, Ticks(8), Ticks(9), 2);
    put(2, Day, Ticks(10), Ticks(11), 1);
    put(3, Day + 1, Ticks(7), Ticks(8), 2);
    dm.SetDateRange();
    struct Case {
        bool dir;
        TOrderTyp typ;
        QString persons; // person ids of the rows in query order
        QString expenseOrder;
    };
    // The order texts are compared letter by letter: one has Expense.PersID where others have
    // PersId, so a change of capitals that means nothing to SQL still fails here.
    const std::vector<Case> cases = {
        {true, otDate, QStringLiteral("1,2,3"), QStringLiteral("ActDate ASC, Expense.PersId, Expense.CostId, BelegNo")},
        {false, otDate, QStringLiteral("3,2,1"), QStringLiteral("ActDate DESC, Expense.PersId, Expense.CostId, BelegNo")},
        {true, otPers, QStringLiteral("1,2,3"), QStringLiteral("Expense.PersId, ActDate ASC, Expense.CostId, BelegNo")},
        {false, otPers, QStringLiteral("3,2,1"), QStringLiteral("Expense.PersID, ActDate DESC, Expense.CostId, BelegNo")},
        {true, otCost, QStringLiteral("2,1,3"), QStringLiteral("CostName, ActDate ASC, Expense.PersId, BelegNo")},
        {false, otCost, QStringLiteral("1,3,2"), QStringLiteral("CostName DESC, ActDate DESC, Expense.PersId, BelegNo")},
    };
    // Has to be read before the loop, as the first SetOrder replaces this starting order.
    EXPECT_EQ(dm.SpesenOrder(), QStringLiteral("ActDate"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.typ) + (c.dir ? " ascending" : " descending"));
        dm.SetOrder(c.dir, c.typ);
        QStringList ids;
        for (int r = 0; r < dm.JournalModel()->rowCount(); ++r)
            ids << dm.JournalModel()->data(dm.JournalModel()->index(r, TJournalModel::colPersId)).toString();
        EXPECT_EQ(ids.join(QLatin1Char(',')), c.persons);
        EXPECT_EQ(dm.SpesenOrder(), c.expenseOrder);
    }
}

TEST_F(JournalStore, RefreshPositionsTheCursorAndFetchesOnlyAsFarAsItMoves)
{
    // 3100 entries in the period, 100 a day: many more than the model fetches at once.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3099) "
                       "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                       "SELECT 45627 + i / 100, (i % 100) * 2000, 1 + (i % 3), 1 + (i % 2), (i % 100) * 2000 + 1500, "
                       "1500, '', -1 FROM n"));
    // i / 100 gives the day and i % 100 the place within it, so row i of the query is entry i.
    dm.SetDateRange();
    TJournalModel *model = dm.JournalModel();
    // The model knows all rows but holds only the first chunk.
    EXPECT_EQ(model->rowCount(), 3100);
    EXPECT_EQ(model->FetchedRows(), model->ChunkSize);
    EXPECT_EQ(dm.JournalQuery().CurrentRow(), 0);

    // Day 45637 (i 1000..1099), at or after 01:00 (10000 ticks: i % 100 == 5, i 1005).
    dm.RefreshJournal(45637, 10000 / 240000.0);
    TJournalQuery &q = dm.JournalQuery();
    EXPECT_EQ(q.Field(QStringLiteral("ActDate")).toLongLong(), 45637);
    EXPECT_EQ(q.Field(QStringLiteral("StartTime")).toLongLong(), 10000);
    // Day 45637 is ten days after 45627, so its rows start at 1000, and a start of 10000 is the
    // sixth of the day: 1000 + 5.
    EXPECT_EQ(q.CurrentRow(), 1005);
    // The rows before the target were skipped in SQL: only the first chunk and the target's.
    EXPECT_LE(model->FetchedRows(), 2 * model->ChunkSize);

    // Then the first entry of person 2 on cost unit 2 from there: person 1 + i % 3 and cost unit
    // 1 + i % 2 give i 1009.
    dm.RefreshJournal(45637, 10000 / 240000.0, 2, 2);
    // The rows from 1005 on are passed over: 1006 is person 2 but on cost unit 1, 1007 is person 3
    // and 1008 person 1. 1009 % 3 and 1009 % 2 are both 1, which gives person 2 on cost unit 2.
    EXPECT_EQ(q.CurrentRow(), 1009);
    EXPECT_EQ(q.Field(QStringLiteral("PersId")).toLongLong(), 2);
    EXPECT_EQ(q.Field(QStringLiteral("CostId")).toLongLong(), 2);

    // Without position the cursor stays on the entry it was on.
    dm.RefreshJournal();
    // The exact row is found again, whereas RefreshSpesen without arguments goes to the first
    // expense of the current day.
    EXPECT_EQ(q.CurrentRow(), 1009);

    // A date outside the period leaves the cursor on the first row.
    dm.RefreshJournal(45700, 0.5);
    EXPECT_EQ(q.CurrentRow(), 0);
}

TEST_F(JournalStore, RangeAndCountOfTheJournal)
{
    TDateTime s = 0, e = 0;
    EXPECT_FALSE(dm.GetJournalRange(s, e));
    // With an empty journal the result is false, but both dates are still set, to the fixed
    // present of the fixture.
    EXPECT_EQ(s, FixedNow());
    EXPECT_EQ(e, FixedNow());
    EXPECT_EQ(dm.CountJournal(), 0);
    put(1, 45010, Ticks(8), Ticks(9));
    put(2, 45000, Ticks(8), Ticks(9));
    put(2, 45005, Ticks(8), Ticks(9));
    EXPECT_TRUE(dm.GetJournalRange(s, e));
    EXPECT_EQ(s, 45000.0);
    // The end is one past the last day, 45010, like the exclusive end of the shown period.
    EXPECT_EQ(e, 45011.0);
    EXPECT_EQ(dm.CountJournal(), 3);
}

TEST_F(JournalStore, ChangesOfCostUnitsShowInTheJournalQuery)
{
    put(1, Day, Ticks(8), Ticks(9), 2);
    dm.SetDateRange();
    // Support must have been loaded before the change, or the check at the end would only prove
    // that a first query reads the new name.
    ASSERT_EQ(dm.JournalQuery().Field(QStringLiteral("CostName")).toString(), QStringLiteral("Support"));
    ASSERT_TRUE(dm.InsertOrUpdateCost(QStringLiteral("C2"), QStringLiteral("Wartung"), 0, 0, 2, 0, QString(),
                                      QStringLiteral("ANNA"), false, true, uaCloudSynch));
    // The name comes from the cost unit, not from the journal row, so it changes here only because
    // the write also reloads the journal query.
    EXPECT_EQ(dm.JournalQuery().Field(QStringLiteral("CostName")).toString(), QStringLiteral("Wartung"));
}

TEST_F(JournalStore, TheJournalIndexOfPersonsIsCreatedAtConnect)
{
    // The stored statement is compared letter by letter, so changed blanks or capitals fail as
    // well as changed columns.
    EXPECT_EQ(sql(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'JournalPersDate'")),
              QStringLiteral("CREATE INDEX JournalPersDate ON Journal (PersId, ActDate)"));
    // A second connect finds it there.
    ASSERT_TRUE(dm.ConnectDB(false));
    // Two in all: JournalPersDate and one other index of the table. The second connect has added
    // none.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Journal'")),
              QStringLiteral("2"));
}

TEST_F(JournalStore, WritesGoOnWhileTheQueryIsOnlyPartlyFetched)
{
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                       "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                       "SELECT 45627 + i / 100, (i % 100) * 2000, 1 + (i % 3), 1, (i % 100) * 2000 + 1500, 1500, '', -1 FROM n"));
    dm.SetDateRange();
    // The premise of the test: rows are still unread while the writes below run. With everything
    // fetched, it would prove nothing.
    ASSERT_LT(dm.JournalModel()->FetchedRows(), 3000);

    // A burst of received entries, stored in one batch by the delayed refresh.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(dm.InsertInJournal(QStringLiteral("P1"), QStringLiteral("C1"), static_cast<TDateTime>(45700 + i),
                                       T(8), T(9), QString(), QStringLiteral("doc"), QString(), uaGUIDelayed));
    runDelayedRefresh();
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= 45700")), QStringLiteral("5"));

    // A write in a transaction of its own.
    dm.SetDateRange();
    ASSERT_LT(dm.JournalModel()->FetchedRows(), 3000);
    ASSERT_TRUE(dm.ExchangePersonIds(QStringLiteral("P1"), QStringLiteral("P2"), 1, 2, QStringLiteral("ANNA"), uaCloudSynch));
    // The five entries came in for P1 with key 1; finding them under 2 shows that the exchange
    // reached them.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= 45700 AND PersId = 2")), QStringLiteral("5"));

    // And a local entry; afterwards the query is complete again.
    ASSERT_TRUE(insertLocal(3, T(23), 1.0));
    dm.RefreshJournal(45627, T(0, 1));
    // The model reads on only when asked, so the loop asks until every row has really been
    // fetched.
    while (dm.JournalModel()->canFetchMore())
        dm.JournalModel()->fetchMore();
    // The 3000 rows and the local entry at 23:00; the five from 45700 on lie after the period.
    EXPECT_EQ(dm.JournalModel()->rowCount(), 3001);
}

TEST_F(JournalStore, ReplacingAnEntryIsOneStepThatLeavesTheOldEntryWhenAnythingFails)
{
    // The two entries leave 10:00 to 12:00 free. The second is not the one replaced, so its line
    // stays the same in each result.
    const QString before = QStringLiteral("1|45642|80000|100000|20000|1|1|alt\n"
                                          "1|45642|120000|130000|10000|2|-1|Mittag");
    struct Case {
        const char *name;
        TDateTime oldStart;
        TDateTime start, end;
        TJournalReplace result;
        QString after;
    };
    // The old entry is deleted before the overlap test, so its own time is free for the new text.
    // The exact times of another entry are an overlap here, unlike for received entries; otherwise
    // the write would replace Mittag without a word.
    const std::vector<Case> cases = {
        {"text only, the entry does not collide with itself", T(8), T(8), T(10), TJournalReplace::Done,
         QStringLiteral("1|45642|80000|100000|20000|2|1|neu\n1|45642|120000|130000|10000|2|-1|Mittag")},
        {"moved later", T(8), T(9), T(11), TJournalReplace::Done,
         QStringLiteral("1|45642|90000|110000|20000|2|1|neu\n1|45642|120000|130000|10000|2|-1|Mittag")},
        {"onto a taken time", T(8), T(11), T(12, 30), TJournalReplace::Overlap, before},
        {"onto exactly the times of another entry", T(8), T(12), T(13), TJournalReplace::Overlap, before},
        {"start after end", T(8), T(11), T(10), TJournalReplace::Refused, before},
        {"no such entry", T(7), T(14), T(15), TJournalReplace::Missing, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM Journal; DELETE FROM AuditTrail"));
        put(1, Day, Ticks(8), Ticks(10), 1, QStringLiteral("alt"), 1);
        put(1, Day, Ticks(12), Ticks(13), 2, QStringLiteral("Mittag"));
        sink.commands.clear();
        // Person, day and start of the old entry come first, then the complete new entry, here
        // with cost unit 2 instead of 1.
        EXPECT_EQ(dm.ReplaceInJournal(1, static_cast<TDateTime>(Day), c.oldStart, 1, 2, static_cast<TDateTime>(Day),
                                      c.start, c.end, QStringLiteral("neu"), QStringLiteral("ANNA"), 1, uaCloudSynch),
                  c.result);
        EXPECT_EQ(journal(), c.after);
        if (c.result == TJournalReplace::Done) {
            ASSERT_EQ(sink.commands.size(), 2u);
            // Inserting first and deleting second would, with an unchanged start, make a receiver
            // remove the new entry.
            EXPECT_EQ(sink.commands[0].SyncOp, soDeleteJournal);
            EXPECT_EQ(sink.commands[1].SyncOp, soInsertJournal);
            // Two audit rows are joined by one line break.
            EXPECT_EQ(auditRows().count('\n'), 1); // the delete and the insert
        } else {
            EXPECT_TRUE(sink.commands.empty());
            // Only a refusal of the input leaves a trace; the rolled-back delete leaves none.
            EXPECT_EQ(auditRows().isEmpty(), c.result != TJournalReplace::Refused) << auditRows().toStdString();
        }
    }
}

TEST_F(JournalStore, ADatabaseErrorWhileReplacingRollsBackToTheOldEntry)
{
    put(1, Day, Ticks(8), Ticks(10), 1, QStringLiteral("alt"), 1);
    // The trigger lets the delete pass and stops only the insert, so the failure comes when the
    // old entry is already gone.
    sql(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Journal WHEN NEW.Text = 'kaputt' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // A database error reaches the caller as an exception, while overlap, refusal and a missing
    // entry are reported as TJournalReplace values.
    EXPECT_THROW(dm.ReplaceInJournal(1, static_cast<TDateTime>(Day), T(8), 1, 1, static_cast<TDateTime>(Day), T(9),
                                     T(11), QStringLiteral("kaputt"), QStringLiteral("ANNA"), 1, uaCloudSynch),
                 EDatabaseError);
    // ABORT takes back the failed statement alone; the old entry is there only because the delete
    // before it was rolled back too.
    EXPECT_EQ(journal(), QStringLiteral("1|45642|80000|100000|20000|1|1|alt"));
    EXPECT_TRUE(sink.commands.empty());
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(insertLocal(2, T(8), T(9)));
}
