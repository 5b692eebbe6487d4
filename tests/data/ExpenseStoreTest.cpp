// The expenses: local and received writes and deletes with their commands and audit rows, the
// one row an update or a delete touches among twins, refused input, the replacement of one
// expense by another and the deletions of a cascade in one transaction, and the expense query
// with its period, filter, order, calculated fields and positioning. Rows are read with the
// sqlite3 shell.
#include "tests/data/MasterDataFixture.h"

#include <QLocale>

using namespace MasterData;

namespace {

// Monday 16 December 2024, inside the recorded main window's period (December 2024).
constexpr qint64 Day = 45642;
// 12 February 2025, 58 days after Day: a row written here is in the table but outside the shown
// period.
constexpr qint64 OtherDay = 45700;

// Works with the parts of Fixture: dm is driven directly, sink collects the commands for the
// synchronisation, views records the calls to the windows, and sql reads the table without going
// through dm.
class ExpenseStore : public Fixture {
protected:
    // The sync ids P1 and C1 look different from the numeric keys, so a mix-up of the two shows at
    // once. Person 2 has an empty last name, which the tests rely on when they expect plain Beat.
    QString InitialRows() const override
    {
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', '', '', 0, 'P2');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 0, 0, 'C2')");
    }
    void SetUp() override
    {
        Fixture::SetUp();
        dm.SetDateRange();
    }
    // A row written past the data module, as older data and other programs leave them.
    void put(qint64 pers, qint64 cost, qint64 day, const QString &beleg, int typ, qint64 amount,
             const QString &text = QStringLiteral("x"))
    {
        // The receipt number goes in without quotes, so the word NULL can be passed as well as a
        // number; the text is quoted and must hold no apostrophe. The arg calls follow the
        // columns, day first, unlike the parameters. No text may contain a percent sign with a
        // digit, as the later calls could replace it.
        sql(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, "
                           "Param3, Param4) VALUES (%1, %2, %3, %4, '%5', %6, %7, 0, 0, 0, '')")
                .arg(day).arg(pers).arg(cost).arg(beleg, text).arg(typ).arg(amount));
    }
    QString expenses()
    {
        // ifnull prints a missing receipt number as null, which the shell would otherwise show as
        // an empty field. The rowid comes first, so an update in place shows by its unchanged
        // number.
        return sql(QStringLiteral("SELECT rowid, ActDate, PersId, CostId, ifnull(BelegNo, 'null'), Text, Typ, Amount, "
                                  "Param1, Param2, Param3, Param4 FROM Expense ORDER BY rowid"));
    }
    // Short form for expenses without calculation: the three number parameters are 0 and the last
    // text is empty. The data module wants another order of arguments, with date and type first
    // and the amount after the text.
    bool store(qint64 pers, qint64 cost, qint64 beleg, int typ, qint64 amount, const QString &text,
               TDBUpdateAction action = uaCloudSynch, qint64 day = Day)
    {
        return dm.InsertOrUpdateExpense(static_cast<TDateTime>(day), typ, pers, cost, beleg, text, amount, 0, 0, 0.0,
                                        QString(), QStringLiteral("ANNA"), action);
    }
};

} // namespace

TEST_F(ExpenseStore, ALocalExpenseIsWrittenAuditedAndHandedToTheSynchronisation)
{
    // The 0.4 is a time of day; the row must hold the bare day 45642, or a search by day would
    // miss it. Amounts are in hundredths: 120.5 km at 70 give 8435, that is 84.35.
    ASSERT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day) + 0.4, 2, 1, 2, 17, QStringLiteral("Fahrt Bern"),
                                         8435, 0, 70, 120.5, QStringLiteral("km"), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(expenses(), QStringLiteral("1|45642|1|2|17|Fahrt Bern|2|8435|0|70|120.5|km"));
    // The leading 0 marks a local change and the 3 a completed write.
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Spesen Eintrag für Anna Muster in Support am 16.12.24 durch ANNA"));
    TSyncCommandData expected = Command(soInsertOrUpdateExpense);
    expected.PersSID = QStringLiteral("P1");
    expected.CostSID = QStringLiteral("C2");
    // The slots hold day, receipt number, type, amount and the first two parameters; the third
    // parameter travels in PF and the texts in PS. Nothing in the command names the slots, so
    // their order has to stay.
    expected.PI = {45642, 17, 2, 8435, 0, 70};
    expected.PF = 120.5;
    expected.PS[0] = QStringLiteral("Fahrt Bern");
    expected.PS[1] = QStringLiteral("km");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // The calling window refreshes itself after a local edit.
    EXPECT_TRUE(views.calls.isEmpty()) << views.calls.join(QLatin1Char(',')).toStdString();

    // Without a synchronisation nothing is built, for no update action.
    dm.SetSyncCommandSink(nullptr);
    // The first command is dropped, so an empty list afterwards proves that the second expense
    // sent nothing.
    sink.commands.clear();
    ASSERT_TRUE(store(2, 1, -1, 0, 100, QStringLiteral("Essen")));
    EXPECT_TRUE(sink.commands.empty());
}

// The type is not part of the key for a write: day, person, cost unit and receipt number find the
// row, and type, text and amount are then overwritten.
TEST_F(ExpenseStore, TheSameKeyUpdatesTheOneExpenseFoundItsTypeToo)
{
    ASSERT_TRUE(store(1, 1, 5, 0, 1000, QStringLiteral("alt")));
    ASSERT_TRUE(store(1, 1, 5, 1, 2400, QStringLiteral("neu")));
    EXPECT_EQ(expenses(), QStringLiteral("1|45642|1|1|5|neu|1|2400|0|0|0.0|"));
    // Two rows sharing date, person, cost unit and receipt number (older data has them): only the
    // first is changed, the other stays what it was.
    sql(QStringLiteral("DELETE FROM Expense"));
    // store cannot make twins, as its second call would update the first row, so put writes both.
    put(1, 1, Day, QStringLiteral("-1"), 0, 500, QStringLiteral("Taxi"));
    put(1, 1, Day, QStringLiteral("-1"), 0, 700, QStringLiteral("Zug"));
    ASSERT_TRUE(store(1, 1, -1, 3, 900, QStringLiteral("Hotel")));
    EXPECT_EQ(sql(QStringLiteral("SELECT Text, Typ, Amount FROM Expense ORDER BY rowid")),
              QStringLiteral("Hotel|3|900\nZug|0|700"));
    // Another receipt number, person, cost unit or day is another expense.
    ASSERT_TRUE(store(1, 1, -2, 0, 1, QStringLiteral("a")));
    ASSERT_TRUE(store(2, 1, -1, 0, 1, QStringLiteral("b")));
    ASSERT_TRUE(store(1, 2, -1, 0, 1, QStringLiteral("c")));
    ASSERT_TRUE(store(1, 1, -1, 0, 1, QStringLiteral("d"), uaCloudSynch, Day + 1));
    // Two twins and four new rows make 6; a smaller count would mean that the search ignores a
    // part of the key.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("6"));
}

// A delete, unlike a write, also looks at the type. A negative number is matched exactly first;
// failing that, the first row of the type without a number goes. Positive numbers have no such
// fallback, so 8 finds nothing.
TEST_F(ExpenseStore, ADeleteRemovesExactlyTheOneExpenseMeant)
{
    struct Case {
        const char *name;
        qint64 beleg; // the receipt number asked for
        int typ;
        const char *left; // texts of the rows that stay, in table order
        bool found;
    };
    // Rows of person 1, cost unit 1 on Day: two unnumbered twins of type 0 (one with NULL), a -2,
    // a 0, a 7 and a 7 of type 1.
    const std::vector<Case> cases = {
        {"unnumbered twin: the first goes, the second stays", -1, 0, "nullrow,minus2,zero,seven,sevenT1,twin2", true},
        {"an exact negative number", -2, 0, "twin1,nullrow,zero,seven,sevenT1,twin2", true},
        {"0 is exactly the 0", 0, 0, "twin1,nullrow,minus2,seven,sevenT1,twin2", true},
        {"a negative number not there: the first without number", -5, 0, "nullrow,minus2,zero,seven,sevenT1,twin2",
         true},
        {"a positive number with its type", 7, 1, "twin1,nullrow,minus2,zero,seven,twin2", true},
        {"a positive number of another type is not there", 8, 0, "twin1,nullrow,minus2,zero,seven,sevenT1,twin2",
         false},
        {"another type without numbered rows", -1, 3, "twin1,nullrow,minus2,zero,seven,sevenT1,twin2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM Expense"));
        // The order of the rows decides the result: twin1 is the first unnumbered row, so asking
        // for -1 or for the missing -5 must take it and leave nullrow and twin2.
        put(1, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("twin1"));
        put(1, 1, Day, QStringLiteral("NULL"), 0, 1, QStringLiteral("nullrow"));
        put(1, 1, Day, QStringLiteral("-2"), 0, 1, QStringLiteral("minus2"));
        put(1, 1, Day, QStringLiteral("0"), 0, 1, QStringLiteral("zero"));
        put(1, 1, Day, QStringLiteral("7"), 0, 1, QStringLiteral("seven"));
        // Same number as the row before, so the type alone keeps the two apart: asking for 7 with
        // type 1 must leave seven.
        put(1, 1, Day, QStringLiteral("7"), 1, 1, QStringLiteral("sevenT1"));
        put(1, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("twin2"));
        // Rows of another person, cost unit and day are never touched.
        put(2, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("other"));
        put(1, 2, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("other"));
        put(1, 1, Day + 1, QStringLiteral("-1"), 0, 1, QStringLiteral("other"));
        // Type comes before receipt number here and the date after both, while the overload for
        // received deletes takes the date first. Type and number are both integers, so swapping
        // them would compile.
        EXPECT_EQ(dm.DeleteExpense(1, 1, c.typ, c.beleg, static_cast<TDateTime>(Day), QStringLiteral("ANNA"),
                                   uaCloudSynch),
                  c.found);
        // The inner select sorts first, so that group_concat joins the texts in table order. Its
        // filter leaves out the rows named other, which are counted apart below.
        EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Expense WHERE PersId = 1 AND "
                                     "CostId = 1 AND ActDate = %1 ORDER BY rowid)").arg(Day)),
                  QString::fromLatin1(c.left));
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense WHERE Text = 'other'")), QStringLiteral("3"));
    }
}

TEST_F(ExpenseStore, ADeleteIsAuditedAndSentWithTheValuesOfTheRowItRemoved)
{
    ASSERT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day), 3, 1, 2, -1, QStringLiteral("Hotel"), 10500, 0,
                                         11000, 0.95, QStringLiteral("EUR"), QStringLiteral("ANNA"), uaCloudSynch));
    // The insert has left a command and an audit row of its own; both are cleared so that the
    // checks count the delete alone.
    sink.commands.clear();
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    // Only the key is passed. The 10500, 11000 and 0.95 and the texts in the expected command can
    // thus only come from the row, which has to be read before it is deleted.
    ASSERT_TRUE(dm.DeleteExpense(1, 2, 3, -1, static_cast<TDateTime>(Day), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("0"));
    EXPECT_EQ(auditRows(), QStringLiteral("0|3|Spesen gelöscht für Anna Muster in Support am 16.12.24 durch ANNA"));
    TSyncCommandData expected = Command(soDeleteExpense);
    expected.PersSID = QStringLiteral("P1");
    expected.CostSID = QStringLiteral("C2");
    expected.PI = {45642, -1, 3, 10500, 0, 11000};
    expected.PF = 0.95;
    expected.PS[0] = QStringLiteral("Hotel");
    expected.PS[1] = QStringLiteral("EUR");
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], expected);
    // Nothing there: false, nothing audited or sent.
    sql(QStringLiteral("DELETE FROM AuditTrail"));
    EXPECT_FALSE(dm.DeleteExpense(1, 2, 3, -1, static_cast<TDateTime>(Day), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(auditRows(), QString());
    EXPECT_EQ(sink.commands.size(), 1u);
}

// The number slots of a command hold 32-bit integers, while the data module takes 64-bit ones. A
// value beyond them is refused before the expense is written; cutting it would store one value
// here and send another.
TEST_F(ExpenseStore, ValuesASyncSlotCannotCarryAreRefusedInGermanNeverCut)
{
    struct Case {
        const char *name;
        qint64 beleg, amount, param1, param2;
        const char *message;
    };
    const qint64 big = 2147483648LL; // 2^31
    // One value is out of range in each case, so the message must name the right field. Amount and
    // price are hundredths and read 21474836.48, while receipt number and count are printed whole.
    // -big - 1 is the first value below the range.
    const std::vector<Case> cases = {
        {"amount", -1, big, 0, 0,
         "Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Betrag 21474836.48 ist ausserhalb des zulässigen "
         "Bereichs durch ANNA"},
        {"receipt number", big, 100, 0, 0,
         "Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Beleg-Nummer 2147483648 ist ausserhalb des "
         "zulässigen Bereichs durch ANNA"},
        {"negative receipt number", -big - 1, 100, 0, 0,
         "Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Beleg-Nummer -2147483649 ist ausserhalb des "
         "zulässigen Bereichs durch ANNA"},
        {"count", -1, 100, big, 1,
         "Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Anzahl 2147483648 ist ausserhalb des zulässigen "
         "Bereichs durch ANNA"},
        {"price", -1, 100, 1, big,
         "Spesen Eintrag für Anna Muster am 16.12.24 abgelehnt: Preis 21474836.48 ist ausserhalb des zulässigen "
         "Bereichs durch ANNA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM AuditTrail"));
        // Cleared so that the check below can only see the message of this call.
        dm.LastAuditTrailMsg.clear();
        EXPECT_FALSE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day), 1, 1, 1, c.beleg, QStringLiteral("x"),
                                              c.amount, c.param1, c.param2, 0.0, QString(), QStringLiteral("ANNA"),
                                              uaCloudSynch));
        EXPECT_EQ(dm.LastAuditTrailMsg, QString::fromUtf8(c.message));
        // The 2 in second place marks a refusal, against 3 for a completed write; it is audited
        // although no expense is written.
        EXPECT_EQ(auditRows(), QStringLiteral("0|2|") + QString::fromUtf8(c.message));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("0"));
    EXPECT_TRUE(sink.commands.empty());
    // The largest values that fit are stored as they are.
    ASSERT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day), 1, 1, 1, big - 1, QStringLiteral("x"), big - 1,
                                         -big, big - 1, 0.0, QString(), QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sql(QStringLiteral("SELECT BelegNo, Amount, Param1, Param2 FROM Expense")),
              QStringLiteral("2147483647|2147483647|-2147483648|2147483647"));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0].PI[1], 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int and its negation would have
    // a wider type.
    EXPECT_EQ(sink.commands[0].PI[4], -2147483647 - 1);
}

TEST_F(ExpenseStore, ReceivedChangesMapTheirSyncIdsAndAuditUnknownOnes)
{
    // The overload for received changes names person and cost unit by sync id and takes the date
    // after them. P2 and C1 become the keys 2 and 1.
    ASSERT_TRUE(dm.InsertOrUpdateExpense(QStringLiteral("P2"), QStringLiteral("C1"), static_cast<TDateTime>(Day), 1, 3,
                                         QStringLiteral("Kaffee"), 1200, 4, 300, 0.0, QString(), QStringLiteral("doc1"),
                                         uaGUI));
    EXPECT_EQ(sql(QStringLiteral("SELECT PersId, CostId, BelegNo, Typ, Amount, Param1, Param2 FROM Expense")),
              QStringLiteral("2|1|3|1|1200|4|300"));
    EXPECT_EQ(lastAudit(), QStringLiteral("2|3|Spesen Eintrag für Beat in Beratung am 16.12.24 durch doc1"));
    // Shown at once: the query is positioned on the expense's day and the main window told.
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ExpenseUpdated")});
    EXPECT_EQ(dm.FDQuerySpesen().Field(TSpesenModel::colText).toString(), QStringLiteral("Kaffee"));
    // A received change makes no command; otherwise installations would send the same change back
    // and forth.
    EXPECT_TRUE(sink.commands.empty());

    struct Case {
        const char *name;
        QString pers, cost;
        bool insert;
        const char *audit;
    };
    // Each case has one unknown id. The failed lookup does not reach the caller as an exception:
    // it becomes an audit row with 1 in both leading places, and the call returns false.
    const std::vector<Case> cases = {
        {"unknown person, insert", QStringLiteral("P9"), QStringLiteral("C1"), true,
         "1|1|Ausnahmefehler bei Einfügen/Ändern Spesen: Unknown PersonSID P9"},
        {"unknown cost unit, insert", QStringLiteral("P1"), QStringLiteral("C9"), true,
         "1|1|Ausnahmefehler bei Einfügen/Ändern Spesen: Unknown CostSID C9"},
        {"unknown person, delete", QStringLiteral("P9"), QStringLiteral("C1"), false,
         "1|1|Ausnahmefehler bei Löschen Spesen: Unknown PersonSID P9"},
        {"unknown cost unit, delete", QStringLiteral("P2"), QStringLiteral("C9"), false,
         "1|1|Ausnahmefehler bei Löschen Spesen: Unknown CostSID C9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For the deletes, type 1 and number 3 are those of the stored expense, so only the
        // unknown id keeps that row in the table.
        const bool result =
            c.insert ? dm.InsertOrUpdateExpense(c.pers, c.cost, static_cast<TDateTime>(Day), 0, -1, QStringLiteral("y"),
                                                10, 0, 0, 0.0, QString(), QStringLiteral("doc2"), uaGUI)
                     : dm.DeleteExpense(c.pers, c.cost, static_cast<TDateTime>(Day), 1, 3, QStringLiteral("doc2"), uaGUI);
        EXPECT_FALSE(result);
        EXPECT_EQ(lastAudit(), QString::fromUtf8(c.audit));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("1"));

    // A received delete while more changes wait: the view refreshes once, later.
    views.calls.clear();
    ASSERT_TRUE(dm.DeleteExpense(QStringLiteral("P2"), QStringLiteral("C1"), static_cast<TDateTime>(Day), 1, 3,
                                 QStringLiteral("doc3"), uaGUIDelayed));
    EXPECT_TRUE(views.calls.isEmpty());
    // The flag remembers that the expense view is out of date until the delayed refresh runs and
    // tells the main window.
    EXPECT_TRUE(dm.PendingGUIUpdate.testFlag(duExpense));
    runDelayedRefresh();
    EXPECT_EQ(views.calls, QStringList{QStringLiteral("ExpenseUpdated")});
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringLiteral("0"));
}

TEST_F(ExpenseStore, CalculationAndReceiptTexts)
{
    struct Case {
        int typ;
        qint64 p1, p2;
        double p3;
        const char *p4;
        const char *text;
    };
    // Numbers are padded to six places, which explains the runs of blanks: 1250 is 12.50 with one
    // blank in front, 70 is 0.70 with two, besides the blank after the à. Type 3 shows the foreign
    // amount and its currency but not the 0.95. Type 4 gives an empty text.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, "", "Pauschal"},
        {1, 3, 1250, 0, "", "3 Stk. à  12.50"},
        // 120.5 km at 0.70: "%6.2f %s à %s" with the distance, the unit and the price text.
        {2, 0, 70, 120.5, "km", "120.50 km à   0.70"},
        {2, 0, 70, 7.5, "mi", "  7.50 mi à   0.70"},
        {3, 0, 11000, 0.95, "EUR", "Fremdwährung: 110.00 EUR"},
        {4, 1, 1, 1, "x", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDataMain::GetSpesenCalc(c.typ, c.p1, c.p2, c.p3, QString::fromLatin1(c.p4)), QString::fromUtf8(c.text))
            << c.typ;
    // The distance takes the locale's decimal separator, as the amounts do.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The text is kept in a variable so that the default locale, which holds for the whole
    // process, is restored before the comparison. Otherwise the decimal comma would reach later
    // tests.
    const QString german = TDataMain::GetSpesenCalc(2, 0, 70, 120.5, QStringLiteral("km"));
    QLocale::setDefault(saved);
    EXPECT_EQ(german, QStringLiteral("120,50 km à   0,70"));

    // -1 means no receipt number and is shown as nothing, while 0 is a number like 42.
    EXPECT_EQ(TDataMain::GetBelegNoPlus(-1), QString());
    EXPECT_EQ(TDataMain::GetBelegNoPlus(0), QStringLiteral("0"));
    EXPECT_EQ(TDataMain::GetBelegNoPlus(42), QStringLiteral("42"));
}

TEST_F(ExpenseStore, TheQueryShowsThePeriodWithItsCalculatedFieldsFilterAndOrder)
{
    // Inside December 2024 (the recorded period) and outside; one of a person that is gone.
    ASSERT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(Day + 2), 2, 1, 2, 4, QStringLiteral("Fahrt"), 8435, 0,
                                         70, 120.5, QStringLiteral("km"), QStringLiteral("ANNA"), uaCloudSynch));
    ASSERT_TRUE(store(2, 1, -1, 0, 1550, QStringLiteral("Essen")));
    ASSERT_TRUE(store(1, 1, 0, 0, 100, QStringLiteral("Porto")));
    ASSERT_TRUE(store(1, 1, -1, 0, 100, QStringLiteral("später"), uaCloudSynch, OtherDay));
    // No person has the key 7. The row counts among the five of the table but is missing from the
    // three the query shows, as is the one on OtherDay.
    put(7, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("verwaist"));
    EXPECT_EQ(dm.CountExpenses(), 5);

    dm.RefreshSpesen();
    TSpesenModel *model = dm.SpesenModel();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), TSpesenModel::ColumnCount);
    // Joins seven chosen columns of a row with bars. The model is read anew on each call, so the
    // same lambda follows the changes of order below.
    auto row = [model](int r) {
        QStringList cells;
        for (int c : {TSpesenModel::colActDateAsStr, TSpesenModel::colFullName, TSpesenModel::colCostName,
                      TSpesenModel::colText, TSpesenModel::colAmountAsStr, TSpesenModel::colCalculation,
                      TSpesenModel::colBelegNoPlus})
            cells << model->index(r, c).data().toString();
        return cells.join(QLatin1Char('|'));
    };
    // The order at start is by date only; a person without last name shows the first name alone.
    EXPECT_EQ(row(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("16.12.24"));
    // Fahrt is two days later than the other two and must come last. Between those two an order by
    // date alone settles nothing, so only the date of the first row is checked above.
    EXPECT_EQ(row(2), QStringLiteral("18.12.24|Anna Muster|Support|Fahrt| 84.35|120.50 km à   0.70|4"));
    EXPECT_EQ(model->headerData(TSpesenModel::colCalculation, Qt::Horizontal).toString(), QStringLiteral("Calculation"));

    dm.SetOrder(false, otDate);
    EXPECT_EQ(row(0).section(QLatin1Char('|'), 3, 3), QStringLiteral("Fahrt"));
    dm.SetOrder(true, otPers);
    EXPECT_EQ(row(0), QStringLiteral("16.12.24|Anna Muster|Beratung|Porto|  1.00|Pauschal|0"));
    // Sorted by person, the two rows of person 1 come first and Beat last. His receipt number is
    // -1, hence the empty end, where Porto shows its 0.
    EXPECT_EQ(row(2), QStringLiteral("16.12.24|Beat|Beratung|Essen| 15.50|Pauschal|"));

    views.personId = 2;
    // The person comes from the main window, so personId has to be set before this call. The
    // filter reloads the query itself, without a RefreshSpesen.
    dm.SetSpesenFilter(false);
    EXPECT_FALSE(dm.SpesenAllPersons());
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, TSpesenModel::colText).data().toString(), QStringLiteral("Essen"));
    dm.SetSpesenFilter(true);
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(ExpenseStore, RefreshSpesenPositionsOnDayPersonCostUnitAndReceipt)
{
    // With this order the rows run a, b, c, d, e: by day, then person, cost unit and receipt
    // number.
    dm.SetOrder(true, otDate);
    ASSERT_TRUE(store(1, 1, -1, 0, 1, QStringLiteral("a")));
    ASSERT_TRUE(store(1, 2, -1, 0, 1, QStringLiteral("b")));
    ASSERT_TRUE(store(2, 1, -1, 0, 1, QStringLiteral("c")));
    ASSERT_TRUE(store(2, 1, 3, 0, 1, QStringLiteral("d")));
    ASSERT_TRUE(store(1, 1, -1, 0, 1, QStringLiteral("e"), uaCloudSynch, Day + 1));
    auto text = [this] { return dm.FDQuerySpesen().Field(QStringLiteral("Text")).toString(); };
    dm.RefreshSpesen(static_cast<TDateTime>(Day + 1));
    EXPECT_EQ(text(), QStringLiteral("e"));
    // The arguments are day, receipt number, person and cost unit, so this asks for number 3 of
    // person 2 on cost unit 1. c differs from d only in having no number.
    dm.RefreshSpesen(static_cast<TDateTime>(Day), 3, 2, 1);
    EXPECT_EQ(text(), QStringLiteral("d"));
    dm.RefreshSpesen(static_cast<TDateTime>(Day), -1, 1, 2);
    EXPECT_EQ(text(), QStringLiteral("b"));
    // No date: the current row's; a day outside the period: the first row.
    dm.RefreshSpesen();
    // The cursor stood on b before. Only its day is kept, not the row, so it lands on a, the first
    // of that day.
    EXPECT_EQ(text(), QStringLiteral("a"));
    dm.RefreshSpesen(static_cast<TDateTime>(Day + 1));
    dm.RefreshSpesen(-1);
    EXPECT_EQ(text(), QStringLiteral("e"));
    dm.RefreshSpesen(static_cast<TDateTime>(OtherDay));
    EXPECT_EQ(text(), QStringLiteral("a"));
    // Nobody of that key: the end.
    dm.RefreshSpesen(static_cast<TDateTime>(Day), 9, 1, 1);
    // A day outside the period falls back to the first row, but a full key without a match leaves
    // the cursor at the end, where there is no row to read.
    EXPECT_TRUE(dm.FDQuerySpesen().Eof());
}

TEST_F(ExpenseStore, AReplacementIsOneTransactionWithItsCommandsAfterTheCommit)
{
    put(1, 1, Day, QStringLiteral("-1"), 0, 500, QStringLiteral("Taxi"));
    put(1, 1, Day, QStringLiteral("-1"), 0, 700, QStringLiteral("Zug"));
    // Person, cost unit, type, receipt number and day, the parts a delete matches on. Both rows
    // fit, and the first of them, Taxi, is the one replaced.
    const TExpenseKey old{1, 1, 0, -1, Day};
    // One of two unnumbered twins is edited: the other stays.
    ASSERT_EQ(dm.ReplaceExpense(old, static_cast<TDateTime>(Day), 1, 1, 2, -3, QStringLiteral("Taxi 2"), 600, 2, 300,
                                0.0, QString(), QStringLiteral("ANNA"), uaCloudSynch),
              TExpenseReplace::Done);
    EXPECT_EQ(sql(QStringLiteral("SELECT CostId, BelegNo, Text, Typ, Amount FROM Expense ORDER BY rowid")),
              QStringLiteral("1|-1|Zug|0|700\n2|-3|Taxi 2|1|600"));
    ASSERT_EQ(sink.commands.size(), 2u);
    // The delete goes first. With an unchanged key, the other order would make a receiver remove
    // the expense it has just written.
    EXPECT_EQ(sink.commands[0].SyncOp, soDeleteExpense);
    EXPECT_EQ(sink.commands[1].SyncOp, soInsertOrUpdateExpense);

    // Refused input and a missing old expense change nothing and send nothing.
    sink.commands.clear();
    const QString before = expenses();
    // The old key is right and only the amount 5000000000 is beyond 32 bits, so the refusal is due
    // to the new values.
    EXPECT_EQ(dm.ReplaceExpense(TExpenseKey{1, 2, 1, -3, Day}, static_cast<TDateTime>(Day), 0, 1, 1, -1,
                                QStringLiteral("x"), 5000000000LL, 0, 0, 0.0, QString(), QStringLiteral("ANNA"),
                                uaCloudSynch),
              TExpenseReplace::Refused);
    // The stored expense has type 1 but the key asks for type 0. The new values are fine, so the
    // result can only concern the old expense.
    EXPECT_EQ(dm.ReplaceExpense(TExpenseKey{1, 2, 0, -3, Day}, static_cast<TDateTime>(Day), 0, 1, 1, -1,
                                QStringLiteral("x"), 5, 0, 0, 0.0, QString(), QStringLiteral("ANNA"), uaCloudSynch),
              TExpenseReplace::Missing);
    // A write the database refuses rolls the delete back and throws.
    sql(QStringLiteral("CREATE TRIGGER NoHotel BEFORE INSERT ON Expense WHEN NEW.Text = 'Hotel' "
                       "BEGIN SELECT RAISE(ABORT, 'kein Hotel'); END"));
    // The insert fails after the old row has been deleted. In SQLite, ABORT undoes only the
    // failing statement, so the old row returns only if the whole transaction is rolled back.
    EXPECT_THROW(dm.ReplaceExpense(TExpenseKey{1, 2, 1, -3, Day}, static_cast<TDateTime>(Day), 0, 1, 1, -7,
                                   QStringLiteral("Hotel"), 5, 0, 0, 0.0, QString(), QStringLiteral("ANNA"),
                                   uaCloudSynch),
                 EDatabaseError);
    EXPECT_EQ(expenses(), before);
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(ExpenseStore, TheDeletionsOfACascadeRunInOneTransaction)
{
    sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
                       "(45642, 80000, 1, 1, 120000, 40000, 'a', -1), (45643, 80000, 1, 9, 120000, 40000, 'b', -1), "
                       "(45642, 80000, 9, 1, 120000, 40000, 'c', -1)"));
    put(1, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("t1"));
    put(1, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("t2"));
    // The last entry's person is gone: its delete travels without a person, it does not fail.
    const std::vector<TJournalKey> entries = {{1, 45642, 80000}, {1, 45643, 80000}, {1, 45644, 80000},
                                              {9, 45642, 80000}};
    // The same key twice is meant twice: the first delete takes t1 and the second t2. Merging
    // equal keys would leave one row behind.
    const std::vector<TExpenseKey> twins = {{1, 1, 0, -1, Day}, {1, 1, 0, -1, Day}};
    // Starting at -1 shows that the call writes both counts, even a 0.
    int missingEntries = -1, missingExpenses = -1;
    dm.DeleteJournalAndExpenses(entries, twins, QStringLiteral("ANNA"), uaCloudSynch, &missingEntries, &missingExpenses);
    EXPECT_EQ(missingEntries, 1);
    EXPECT_EQ(missingExpenses, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT (SELECT COUNT(*) FROM Journal) + (SELECT COUNT(*) FROM Expense)")),
              QStringLiteral("0"));
    // Each row has its audit entry and its own command, in order.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE '%gelöscht%'")), QStringLiteral("5"));
    ASSERT_EQ(sink.commands.size(), 5u);
    EXPECT_EQ(sink.commands[0].SyncOp, soDeleteJournal);
    EXPECT_EQ(sink.commands[1].CostSID, QString()); // a cost unit that is gone travels empty
    // Index 2 is the fourth key, as the missing third one made no command. The two expenses follow
    // at 3 and 4.
    EXPECT_EQ(sink.commands[2].PersSID, QString());
    EXPECT_EQ(sink.commands[4].SyncOp, soDeleteExpense);

    // A failure in the middle keeps every row and sends nothing.
    sink.commands.clear();
    put(1, 1, Day, QStringLiteral("-1"), 0, 1, QStringLiteral("t1"));
    put(1, 1, Day, QStringLiteral("5"), 0, 1, QStringLiteral("t3"));
    sql(QStringLiteral("CREATE TRIGGER KeepT3 BEFORE DELETE ON Expense WHEN OLD.Text = 't3' "
                       "BEGIN SELECT RAISE(ABORT, 'bleibt'); END"));
    // t1 is deleted before t3 fails and must come back. Its command may not be sent either, as the
    // delete it reports never took effect.
    EXPECT_THROW(dm.DeleteJournalAndExpenses({}, {{1, 1, 0, -1, Day}, {1, 1, 0, 5, Day}}, QStringLiteral("ANNA"),
                                             uaCloudSynch),
                 EDatabaseError);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Text) FROM Expense")), QStringLiteral("t1,t3"));
    EXPECT_TRUE(sink.commands.empty());
}
