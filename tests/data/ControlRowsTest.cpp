/*
 * Tests how the data module reads and writes the Control table of settings, on a database built
 * anew for each test. The tests drive TDataMain and then check four traces: the Control row, the
 * audit rows, the commands a recording sink received, and the calls the views and callbacks
 * recorded. Direct SQL on the same database file prepares odd rows and checks stored text without
 * going through the code under test. Much of the file concerns UpdateControl, whose action
 * argument decides whether a change is sent to the cloud, accepted from a peer, or followed by an
 * immediate or delayed refresh. The last tests cover the receipt number and the budget list, which
 * are stored as single rows of the same table.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "base/Conversions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <limits>
#include <vector>

using namespace CoreFixtures;

// Readable failure messages for commands (found by argument-dependent look-up).
static void PrintTo(const TSyncCommandData &c, std::ostream *os)
{
    *os << "{op " << c.SyncOp << ", account " << c.AccountID.toStdString() << ", SIDs " << c.PersSID.toStdString()
        << "/" << c.CostSID.toStdString() << "/" << c.CatSID.toStdString() << ", PI";
    for (int v : c.PI)
        *os << " " << v;
    *os << ", PF " << c.PF << ", PS";
    // The quotes make an empty string in PS visible, for instance a command without a user name.
    for (const QString &s : c.PS)
        *os << " \"" << s.toStdString() << "\"";
    *os << "}";
}

namespace {

// Fails on every command, so an exception arises in UpdateControl at the moment it sends, once the
// row is already written.
class ThrowingSink : public ISyncCommandSink {
public:
    void SendCommand(const TSyncCommandData &) override { throw std::runtime_error("Warteschlange kaputt"); }
};

// Common ground of all tests here: a checked and connected database, an empty audit trail, known
// users and recorders in place of the windows. No sink is registered, so tests that look at cloud
// commands must call SetSyncCommandSink themselves.
class ControlRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        // The clock is replaced before CheckDatabase runs, so anything the check dates with it
        // uses the fixed time.
        dm.Now = [] { return FixedNow(); };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Tests compare the audit trail as a whole, so entries left by the set-up steps above have
        // to go first.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        // The login and the operating-system user differ only in case, which lets a stored row
        // show which of the two scopes wrote it.
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.CurrentWindowsUser = QStringLiteral("anna");
        dm.AccountID = QStringLiteral("acc42");
        dm.SetMainForm(&views);
        // Both callbacks write into the list the main form recorder uses, so one comparison covers
        // the order of callbacks and view calls together.
        dm.LoadSettings = [this] { views.calls << QStringLiteral("LoadSettings"); };
        dm.RepaintCalendarAndAnalysis = [this] { views.calls << QStringLiteral("RepaintCalendarAndAnalysis"); };
    }

    // Every row of Control as "name|user|value", the user shown as <null> when there is none.
    QString controlTable()
    {
        // The fixed order makes two snapshots comparable as text, which is how tests prove that a
        // refused call left the table alone.
        return Sql(file, QStringLiteral("SELECT CtrlName, ifnull(UserName, '<null>'), CtrlVal FROM Control "
                                        "ORDER BY CtrlName"));
    }
    // Gives "user|value", or an empty string when there is no such row. The ifnull is needed
    // because in SQL joining NULL to a text yields NULL, which would hide the value of rows
    // without a user. The name is spliced into the statement, so it must not contain a single
    // quote.
    QString row(const QString &name)
    {
        return Sql(file, QStringLiteral("SELECT ifnull(UserName, '<null>') || '|' || CtrlVal FROM Control "
                                        "WHERE CtrlName = '%1'").arg(name));
    }
    // One line per entry as "trigger|importance|message" in order of insertion; an empty string
    // means nothing was audited.
    QString auditRows()
    {
        return Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
    }
    // Stores a text past the data module, so tests can plant values its own write methods would
    // not produce. No user is given, and an existing row of that name is replaced. Name and value
    // are spliced in and must not contain single quotes.
    void rawRow(const QString &name, const QString &value)
    {
        Sql(file, QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES ('%1', '%2')").arg(name, value));
    }

    // The recorders outlive the data module that points to them.
    RecordingMainForm views;
    RecordingSink sink;
    QString file;
    // Has to stay the last member: C++ destroys members in reverse order, so dm goes while the
    // recorders it points to still exist.
    TDataMain dm;
};

// Builds the command expected for a changed setting: name, user and value in the first three
// strings. Fields not set here keep the defaults of a new TSyncCommandData.
TSyncCommandData controlCommand(const QString &name, const QString &user, const QString &value)
{
    TSyncCommandData c;
    c.SyncOp = soUpdateControl;
    c.AccountID = QStringLiteral("acc42");
    c.PS[0] = name;
    c.PS[1] = user;
    c.PS[2] = value;
    return c;
}

} // namespace

// ---- Scopes

TEST_F(ControlRows, UserScopesSeeOnlyTheirOwnRowButAllScopesShareOneRowPerName)
{
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), 3, csCurrentUser);
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QStringLiteral("ANNA|3"));
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csCurrentUser), 3);

    dm.CurrentUserName = QStringLiteral("BEAT");
    // The row exists but belongs to ANNA, so BEAT's scoped read gives the default -1 and not her
    // 3.
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csCurrentUser), -1);
    // The unscoped reads see the row whoever wrote it.
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csAll), 3);
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csGlobal), 3);

    // BEAT's write replaces ANNA's row: the name is the key.
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), 5, csCurrentUser);
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QStringLiteral("BEAT|5"));
    dm.CurrentUserName = QStringLiteral("ANNA");
    // ANNA does not get her old 3 back; it was overwritten and not kept beside BEAT's value.
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csCurrentUser), -1);

    // The operating-system user is a scope of its own, even under the same name as a login.
    dm.WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QStringLiteral("ANNA"), csCurrentWindowsUser);
    EXPECT_EQ(row(QStringLiteral("LastLogin.User")), QStringLiteral("anna|ANNA"));
    // The row belongs to "anna" and the login is "ANNA", so user names are compared with regard to
    // case.
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QStringLiteral("-"), csCurrentUser),
              QStringLiteral("-"));
    dm.CurrentWindowsUser = QStringLiteral("beat");
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QStringLiteral("-"),
                                   csCurrentWindowsUser),
              QStringLiteral("-"));

    // A csAll write takes the row away from its user.
    dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("Page"), QStringLiteral("7"), csAll);
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QStringLiteral("<null>|7"));
    // BEAT was the last user to own the row, yet after the csAll write he too gets only the
    // default.
    dm.CurrentUserName = QStringLiteral("BEAT");
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Page"), -1, csCurrentUser), -1);
}

TEST_F(ControlRows, MissingRowsGiveTheDefaultInEveryScope)
{
    for (TControlScope scope : {csGlobal, csAll, csCurrentUser, csCurrentWindowsUser}) {
        SCOPED_TRACE(scope);
        EXPECT_EQ(dm.ReadControlString(QStringLiteral("Options"), QStringLiteral("Nothing"), QStringLiteral("dflt"), scope),
                  QStringLiteral("dflt"));
        EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Options"), QStringLiteral("Nothing"), 17, scope), 17);
        EXPECT_EQ(dm.ReadControlLargeInt(QStringLiteral("Options"), QStringLiteral("Nothing"), -5, scope), -5);
        // Asked with both defaults, since a read that gave false for each missing row would pass
        // with one of them.
        EXPECT_TRUE(dm.ReadControlBool(QStringLiteral("Options"), QStringLiteral("Nothing"), true, scope));
        EXPECT_FALSE(dm.ReadControlBool(QStringLiteral("Options"), QStringLiteral("Nothing"), false, scope));
    }
}

TEST_F(ControlRows, AScopeOutsideTheFourIsRefused)
{
    // The cast is needed because no enumerator stands for a value outside the four scopes.
    const auto bad = static_cast<TControlScope>(4);
    const QString before = controlTable();
    // Covers reads and writes, typed and untyped, and with Calendar also a container whose global
    // writes take the way through UpdateControl. The element type std::function lets the differing
    // lambdas share one list.
    for (auto call : std::vector<std::function<void()>>{
             [&] { dm.ReadControlString(QStringLiteral("Display"), QStringLiteral("X"), QString(), bad); },
             [&] { dm.ReadControlBool(QStringLiteral("Display"), QStringLiteral("X"), false, bad); },
             [&] { dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("X"), QStringLiteral("1"), bad); },
             [&] { dm.WriteControlInteger(QStringLiteral("Calendar"), QStringLiteral("X"), 1, bad); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Unexcepted scope");
        }
    }
    // The refusal must come before anything is written, so the table is the same as before the
    // four calls.
    EXPECT_EQ(controlTable(), before);
}

TEST_F(ControlRows, NamesAndValuesAreBoundNotSpliced)
{
    // Spliced into a statement, this name would close the literal and make the condition true for
    // every row. The value adds double quotes, a second statement, a comment mark and a line
    // break, and must come back unchanged.
    const QString name = QStringLiteral("x' OR '1'='1");
    const QString value = QStringLiteral("it's \"quoted\"; DROP TABLE Control; --\nzweite Zeile");
    dm.WriteControlString(QStringLiteral("Display"), name, value, csCurrentUser);
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("Display"), name, QString(), csCurrentUser), value);
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("Display"), QStringLiteral("x"), QStringLiteral("none"), csAll),
              QStringLiteral("none"));
    // Counts by prefix because row() splices the name into its SQL and could not look up one with
    // quotes.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName LIKE 'Display.%'")), QStringLiteral("1"));
}

// ---- Typed values

TEST_F(ControlRows, BooleansAreStoredAsMinusOneAndZero)
{
    dm.WriteControlBool(QStringLiteral("Display"), QStringLiteral("On"), true, csAll);
    dm.WriteControlBool(QStringLiteral("Display"), QStringLiteral("Off"), false, csAll);
    // True is written as -1, but reading takes any integer other than 0 as true, as the next test
    // shows.
    EXPECT_EQ(row(QStringLiteral("Display.On")), QStringLiteral("<null>|-1"));
    EXPECT_EQ(row(QStringLiteral("Display.Off")), QStringLiteral("<null>|0"));
}

TEST_F(ControlRows, BooleanTextsAsTheyAreRead)
{
    struct Case {
        const char *stored;
        int expected; // 1 true, 0 false, -1 the default
    };
    // Integers count by being zero or not, with spaces around them ignored, so " 1 " is true and
    // "00" is false. The words True and False work in any case. All other texts, such as the empty
    // one, "1.5", "0x1" or the German "wahr", give the caller's default.
    const Case cases[] = {
        {"-1", 1}, {"0", 0}, {"1", 1}, {"2", 1}, {"-7", 1}, {" 1 ", 1}, {"00", 0},
        {"True", 1}, {"true", 1}, {"TRUE", 1}, {"tRuE", 1}, {"False", 0}, {"FALSE", 0}, {"false", 0},
        {"", -1}, {"yes", -1}, {"1.5", -1}, {"Truex", -1}, {"0x1", -1}, {"wahr", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        rawRow(QStringLiteral("Display.Flag"), QString::fromUtf8(c.stored));
        // Reading with opposite defaults tells a real value from a default: "wahr" gives true and
        // then false, while "00" gives false both times.
        const bool withTrue = dm.ReadControlBool(QStringLiteral("Display"), QStringLiteral("Flag"), true, csAll);
        const bool withFalse = dm.ReadControlBool(QStringLiteral("Display"), QStringLiteral("Flag"), false, csAll);
        if (c.expected < 0) {
            EXPECT_TRUE(withTrue);
            EXPECT_FALSE(withFalse);
        } else {
            EXPECT_EQ(withTrue, c.expected == 1);
            EXPECT_EQ(withFalse, c.expected == 1);
        }
    }
}

TEST_F(ControlRows, NumberTextsAsTheyAreRead)
{
    struct Case {
        const char *stored;
        bool intOk;
        int intValue;
        bool largeOk;
        qint64 largeValue;
    };
    // The cases sit at the limits. 2147483648 is one above the largest int, so the integer read
    // gives its default instead of wrapping round, while the large read succeeds. 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so it would come back changed if the value passed
    // through one. 9223372036854775808 is one above the largest qint64 and fails in both. Trailing
    // letters or a decimal comma also make a text no number.
    const Case cases[] = {
        {"42", true, 42, true, 42},
        {"-7", true, -7, true, -7},
        {"2147483647", true, 2147483647, true, 2147483647LL},
        {"2147483648", false, 0, true, 2147483648LL},
        {"9007199254740993", false, 0, true, 9007199254740993LL},
        {"9223372036854775808", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"12abc", false, 0, false, 0},
        {"1,5", false, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        rawRow(QStringLiteral("Printer.Lines"), QString::fromUtf8(c.stored));
        // -99 appears in none of the stored texts, so getting it back can only mean the default
        // was used.
        EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Printer"), QStringLiteral("Lines"), -99, csAll),
                  c.intOk ? c.intValue : -99);
        EXPECT_EQ(dm.ReadControlLargeInt(QStringLiteral("Printer"), QStringLiteral("Lines"), -99, csAll),
                  c.largeOk ? c.largeValue : -99);
    }
}

TEST_F(ControlRows, TypedWritesRoundTrip)
{
    const qint64 big = std::numeric_limits<qint64>::min();
    dm.WriteControlLargeInt(QStringLiteral("Display"), QStringLiteral("Big"), big, csCurrentUser);
    EXPECT_EQ(dm.ReadControlLargeInt(QStringLiteral("Display"), QStringLiteral("Big"), 0, csCurrentUser), big);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal with a
    // minus sign would have a wider type.
    dm.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Small"), -2147483647 - 1, csCurrentWindowsUser);
    EXPECT_EQ(row(QStringLiteral("Display.Small")), QStringLiteral("anna|-2147483648"));
    EXPECT_EQ(dm.ReadControlInteger(QStringLiteral("Display"), QStringLiteral("Small"), 0, csCurrentWindowsUser),
              -2147483647 - 1);
}

TEST_F(ControlRows, PurgeRemovesTheRowOfAnyUserAndNothingElse)
{
    dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("Page"), QStringLiteral("3"), csCurrentUser);
    // "Pages" begins with "Page", so it would vanish as well if the purge matched by prefix.
    dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("Pages"), QStringLiteral("4"), csCurrentUser);
    const QString before = controlTable();
    // The purge runs as another user than the one who wrote the row, since it goes by name alone.
    dm.CurrentUserName = QStringLiteral("BEAT");
    dm.PurgeControlString(QStringLiteral("Display"), QStringLiteral("Page"));
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QString());
    EXPECT_EQ(row(QStringLiteral("Display.Pages")), QStringLiteral("ANNA|4"));
    QString expected = before;
    // The expected table is the snapshot less one line. The line break can be part of the removed
    // text because Display.Pages sorts after Display.Page, so the removed line is never the last.
    expected.remove(QStringLiteral("Display.Page|ANNA|3\n"));
    EXPECT_EQ(controlTable(), expected);
}

// ---- Global writes and the cloud

TEST_F(ControlRows, GlobalWritesOfSynchronisedContainersGoThroughUpdateControl)
{
    dm.SetSyncCommandSink(&sink);
    struct Case {
        const char *container;
        bool synchronised;
    };
    // For the containers marked true a global write goes through UpdateControl and is audited and
    // sent. For the others the row is written just the same, but without audit entry or command.
    const Case cases[] = {{"Calendar", true}, {"Printer", true}, {"Options", true}, {"Expenses", true},
                          {"Display", false}, {"LastLogin", false}, {"VersionCheck", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.container);
        sink.commands.clear();
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        const QString container = QString::fromUtf8(c.container);
        const QString name = container + QStringLiteral(".Morning");
        dm.WriteControlString(container, QStringLiteral("Morning"), QStringLiteral("07:30"), csGlobal);
        EXPECT_EQ(row(name), QStringLiteral("<null>|07:30"));
        if (c.synchronised) {
            ASSERT_EQ(sink.commands.size(), 1u);
            EXPECT_EQ(sink.commands[0], controlCommand(name, QString(), QStringLiteral("07:30")));
            // The two spaces after "für" are right: the user name stands between them and is empty
            // for a global setting. The user after "durch" is the login that made the change.
            EXPECT_EQ(auditRows(), QStringLiteral("0|3|Einstellungen %1 für  geändert \"07:30\" durch ANNA").arg(name));
        } else {
            EXPECT_TRUE(sink.commands.empty());
            EXPECT_EQ(auditRows(), QString());
        }
    }
}

TEST_F(ControlRows, GlobalWriteTakesOverARowThatBelongedToAUser)
{
    dm.WriteControlString(QStringLiteral("Calendar"), QStringLiteral("Morning"), QStringLiteral("08:00"), csCurrentUser);
    // The text is the same as before and only the owner differs. This must still count as a
    // change, otherwise the row would stay with ANNA.
    dm.WriteControlString(QStringLiteral("Calendar"), QStringLiteral("Morning"), QStringLiteral("08:00"), csGlobal);
    EXPECT_EQ(row(QStringLiteral("Calendar.Morning")), QStringLiteral("<null>|08:00"));
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("Calendar"), QStringLiteral("Morning"), QString(), csGlobal),
              QStringLiteral("08:00"));
}

TEST_F(ControlRows, WithoutARegisteredSinkNothingIsSentButTheRowIsWritten)
{
    EXPECT_FALSE(dm.IsCloudSynchActive());
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("CHF"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(row(QStringLiteral("Options.Currency")), QStringLiteral("<null>|CHF"));
    dm.SetSyncCommandSink(&sink);
    EXPECT_TRUE(dm.IsCloudSynchActive());
    // Each call needs a new value, because writing CHF again would be no change and would return
    // false for that reason.
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("EUR"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], controlCommand(QStringLiteral("Options.Currency"), QString(), QStringLiteral("EUR")));
    // A null pointer takes the sink out again; the row is still written, and the count below stays
    // at the one command for EUR.
    dm.SetSyncCommandSink(nullptr);
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("USD"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sink.commands.size(), 1u);
}

TEST_F(ControlRows, UpdateControlAuditsByActionAndSendsOnlyLocalEdits)
{
    dm.SetSyncCommandSink(&sink);
    struct Case {
        TDBUpdateAction action;
        int trigger;
        bool sent;
    };
    // uaCloudSynch marks an edit made here and is the one action that sends. uaGUI and
    // uaGUIDelayed mark changes received from the cloud, which are audited as such and not sent
    // back. uaNone is audited as a change by the database itself.
    const Case cases[] = {{uaNone, taDB, false}, {uaCloudSynch, taUser, true}, {uaGUI, taCloud, false},
                          {uaGUIDelayed, taCloud, false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        sink.commands.clear();
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        // The counter makes each value differ from the one before, since an unchanged value would
        // be skipped. "Wert 1 " has 7 characters, so the value has 307, of which the audit keeps
        // these 7 and 193 times "x". The row and the command carry all 307.
        const QString value = QStringLiteral("Wert %1 ").arg(++n) + QString(300, QLatin1Char('x'));
        EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Calendar.Evening"), QString(), value, QStringLiteral("doc-17"), c.action));
        EXPECT_EQ(row(QStringLiteral("Calendar.Evening")), QStringLiteral("<null>|") + value);
        // The audit shows the first 200 characters of the value.
        EXPECT_EQ(auditRows(), QStringLiteral("%1|3|Einstellungen Calendar.Evening für  geändert \"%2\" durch doc-17")
                                   .arg(c.trigger)
                                   .arg(value.left(200)));
        if (c.sent) {
            ASSERT_EQ(sink.commands.size(), 1u);
            EXPECT_EQ(sink.commands[0], controlCommand(QStringLiteral("Calendar.Evening"), QString(), value));
        } else {
            EXPECT_TRUE(sink.commands.empty());
        }
    }
}

TEST_F(ControlRows, LocalUpdateWithAUserNameKeepsItAndSendsIt)
{
    dm.SetSyncCommandSink(&sink);
    // A global write to Display sends nothing, but a direct call with uaCloudSynch does. The
    // choice by container therefore applies to the global writes and not to UpdateControl itself.
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Display.Page"), QStringLiteral("ANNA"), QStringLiteral("2"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QStringLiteral("ANNA|2"));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], controlCommand(QStringLiteral("Display.Page"), QStringLiteral("ANNA"), QStringLiteral("2")));
    // The same value again for the same user is no change.
    EXPECT_FALSE(dm.UpdateControl(QStringLiteral("Display.Page"), QStringLiteral("ANNA"), QStringLiteral("2"),
                                  QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_EQ(sink.commands.size(), 1u);
}

TEST_F(ControlRows, AnUnchangedValueWritesAuditsAndSendsNothing)
{
    dm.SetSyncCommandSink(&sink);
    ASSERT_TRUE(dm.UpdateControl(QStringLiteral("Printer.Logo"), QString(), QStringLiteral("Logo.PNG"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    sink.commands.clear();
    Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
    const QString before = controlTable();
    for (TDBUpdateAction action : {uaNone, uaCloudSynch, uaGUI, uaGUIDelayed}) {
        // Values are compared without regard to case, so a change of spelling alone is not stored:
        // "Logo.PNG" stays as it was first written.
        for (const char *same : {"Logo.PNG", "logo.png", "LOGO.PNG"}) {
            SCOPED_TRACE(same);
            EXPECT_FALSE(dm.UpdateControl(QStringLiteral("Printer.Logo"), QString(), QString::fromUtf8(same),
                                          QStringLiteral("doc"), action));
        }
    }
    EXPECT_EQ(controlTable(), before);
    EXPECT_EQ(auditRows(), QString());
    EXPECT_TRUE(sink.commands.empty());
    // Even with the actions for received changes, an unchanged value neither refreshes the views
    // nor schedules a refresh.
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());
}

TEST_F(ControlRows, TheFixedRowsWithoutUserCountAsUnchangedToo)
{
    // The schema routine writes its rows without a user name.
    const QString version = ControlValue(file, QStringLiteral("Version"));
    ASSERT_EQ(version, QStringLiteral("2.0"));
    // The empty user passed here has to match the missing user in the row; if the two counted as
    // different, this call would write and audit a change.
    EXPECT_FALSE(dm.UpdateControl(QStringLiteral("Version"), QString(), QStringLiteral("2.0"), QStringLiteral("ANNA"), uaNone));
    EXPECT_EQ(auditRows(), QString());
}

TEST_F(ControlRows, SynchRowsAreNeverChangedThroughUpdateControl)
{
    dm.SetSyncCommandSink(&sink);
    rawRow(QStringLiteral("Synch.LastJournalId"), QStringLiteral("01.12.2024 08:00:00"));
    const QString before = controlTable();
    int expectedRows = 0;
    // The refusal goes by the beginning "synch" in any case, with or without a dot after it, so
    // "SYNCHRON" is caught as well.
    for (const char *name : {"Synch.LastJournalId", "Synch.FBID", "synch.fbid", "SYNCHRON", "Synch"}) {
        for (TDBUpdateAction action : {uaNone, uaCloudSynch, uaGUI, uaGUIDelayed}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(action));
            // Local actions are refused like received ones, so no choice of action opens these
            // rows to UpdateControl.
            EXPECT_FALSE(dm.UpdateControl(QString::fromUtf8(name), QStringLiteral("ANNA"), QStringLiteral("neu"),
                                          QStringLiteral("doc"), action));
            ++expectedRows;
            EXPECT_EQ(dm.LastAuditTrailMsg,
                      QStringLiteral("Einstellungsänderung %1 für ANNA abgelehnt!").arg(QString::fromUtf8(name)));
        }
    }
    EXPECT_EQ(controlTable(), before);
    EXPECT_TRUE(sink.commands.empty());
    // Five names with four actions make 20 refusals, each audited once. The second count shows
    // that no other entries were written beside them.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Trigger = 1 AND Importancy = 0")),
              QString::number(expectedRows));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail")), QString::number(expectedRows));
}

TEST_F(ControlRows, ReceivedRowsMayOnlyChangeTheSharedGlobalSettings)
{
    dm.SetSyncCommandSink(&sink);
    dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("Page"), QStringLiteral("1"), csCurrentUser);
    // Fills the Expenses and Budget rows, so that overwriting either of them would show in the
    // snapshot.
    dm.SetAutoReferenceNumber(10);
    dm.SetCostGroupBudgetPensum(3, 0.5);
    const QString before = controlTable();
    struct Case {
        const char *name;
        const char *user;
    };
    // A received row needs one of the synchronised containers, a dot, a setting name and no user.
    // "Calendar" and "Calendar." lack the setting name, ".Morning" lacks the container, and
    // "CalendarX.Morning" only begins like an accepted one. "Expenses" without a dot is the
    // receipt number and "Budget" the budget list, which a peer must not replace.
    const Case refused[] = {
        {"Version", ""},           {"DBID", ""},           {"SystemID", ""},       {"DBCreated", ""},
        {"Budget", ""},            {"Expenses", ""},       {"Display.Page", ""},   {"Display.Page", "ANNA"},
        {"LastLogin.User", "anna"}, {"VersionCheck.NextCheck", ""}, {"Calendar", ""}, {"Calendar.", ""},
        {".Morning", ""},          {"Calendar.Morning", "ANNA"}, {"CalendarX.Morning", ""},
    };
    for (TDBUpdateAction action : {uaGUI, uaGUIDelayed}) {
        for (const Case &c : refused) {
            SCOPED_TRACE(std::string(c.name) + " / " + c.user + " / " + std::to_string(action));
            Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
            // None of the rows prepared above holds "3.5", so a false here comes from the refusal,
            // as the audit text confirms, and not from an unchanged value.
            EXPECT_FALSE(dm.UpdateControl(QString::fromUtf8(c.name), QString::fromUtf8(c.user), QStringLiteral("3.5"),
                                          QStringLiteral("doc-9"), action));
            EXPECT_EQ(auditRows(), QStringLiteral("1|0|Einstellungsänderung %1 für %2 abgelehnt!")
                                       .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.user)));
        }
    }
    EXPECT_EQ(controlTable(), before);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());

    // The same rows stay writable by this installation itself.
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Display.Page"), QStringLiteral("ANNA"), QStringLiteral("4"),
                                 QStringLiteral("ANNA"), uaNone));
    EXPECT_EQ(row(QStringLiteral("Display.Page")), QStringLiteral("ANNA|4"));
    // And every synchronised container is accepted from a peer.
    for (const char *name : {"Calendar.Morning", "Printer.Logo", "Options.UseWorkCat", "Expenses.ForeignCurrency"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dm.UpdateControl(QString::fromUtf8(name), QString(), QStringLiteral("v"), QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(row(QString::fromUtf8(name)), QStringLiteral("<null>|v"));
    }
}

// ---- Views after received settings

TEST_F(ControlRows, AReceivedSettingReloadsTheSettingsAndRedrawsAtOnce)
{
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Calendar.Morning"), QString(), QStringLiteral("06:00"),
                                 QStringLiteral("doc-1"), uaGUI));
    // The settings are loaded first, so that the time format and the repaint that follow can work
    // with the new values.
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("LoadSettings"), QStringLiteral("ChangedTimeFormat"),
                                        QStringLiteral("RepaintCalendarAndAnalysis")}));
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());

    // Local writes leave the refresh to the window that made them.
    views.calls.clear();
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Calendar.Morning"), QString(), QStringLiteral("06:30"),
                                 QStringLiteral("ANNA"), uaCloudSynch));
    EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Calendar.Morning"), QString(), QStringLiteral("07:00"),
                                 QStringLiteral("ANNA"), uaNone));
    EXPECT_TRUE(views.calls.isEmpty());
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());
}

TEST_F(ControlRows, ABurstOfDelayedSettingsRefreshesOnceAfterTheLast)
{
    // Writes 05:00 to 09:00, five different values, because a repeated one would be no change and
    // return false.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(dm.UpdateControl(QStringLiteral("Calendar.Morning"), QString(), QStringLiteral("0%1:00").arg(i + 5),
                                     QStringLiteral("doc-%1").arg(i), uaGUIDelayed));
    EXPECT_TRUE(views.calls.isEmpty());
    // The five changes leave a single flag, as pending refreshes are kept as a set and not as a
    // list.
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet(duControl));
    EXPECT_TRUE(dm.IsDelayedGUIUpdateScheduled());

    ASSERT_TRUE(WaitUntil([&] { return !views.calls.isEmpty(); }));
    // Each call appears once although five settings arrived, and the pending set is emptied
    // afterwards.
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("LoadSettings"), QStringLiteral("ChangedTimeFormat"),
                                        QStringLiteral("RepaintCalendarAndAnalysis")}));
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet());
}

TEST_F(ControlRows, TheDelayedRefreshHandlesEachPendingViewOnce)
{
    dm.ScheduleDelayedGUIUpdate(duCost);
    dm.ScheduleDelayedGUIUpdate(duDate | duControl);
    dm.ScheduleDelayedGUIUpdate(duCost);
    // Calls the timer's handler directly, so the test need not wait. The handler works in its own
    // fixed order: the date comes before the cost tree although duCost was scheduled first, and
    // duCost requested twice reloads the tree once.
    dm.TimerDelayedGUIUpdateTimer();
    EXPECT_EQ(views.calls, (QStringList{QStringLiteral("ActualiseDate"), QStringLiteral("ReloadCostTree"),
                                        QStringLiteral("LoadSettings"), QStringLiteral("ChangedTimeFormat"),
                                        QStringLiteral("RepaintCalendarAndAnalysis")}));
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());
    EXPECT_EQ(dm.PendingGUIUpdate, TDelayedGUIUpdateSet());
}

TEST_F(ControlRows, AFailingDelayedRefreshIsAuditedAndForgotten)
{
    dm.LoadSettings = [] { throw std::runtime_error("Einstellungsfenster fehlt"); };
    dm.ScheduleDelayedGUIUpdate(duControl);
    // Waits for the pending set to empty, because the failing callback records nothing in
    // views.calls that could be waited for.
    ASSERT_TRUE(WaitUntil([&] { return dm.PendingGUIUpdate == TDelayedGUIUpdateSet(); }));
    EXPECT_EQ(auditRows(), QStringLiteral("1|0|Ausnahmefehler beim verzögertem Update infolge Cloud Synchronisation: "
                                          "Einstellungsfenster fehlt"));
    // A failed refresh is not scheduled again; otherwise a lasting error would fill the audit
    // trail.
    EXPECT_FALSE(dm.IsDelayedGUIUpdateScheduled());
}

TEST_F(ControlRows, AFailureAfterTheWriteIsAuditedAndReportedAsFailure)
{
    ThrowingSink broken;
    dm.SetSyncCommandSink(&broken);
    EXPECT_FALSE(dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("CHF"),
                                  QStringLiteral("ANNA"), uaCloudSynch));
    // Reads only the newest entry, which leaves open what was audited before the sink failed.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid DESC LIMIT 1")),
              QStringLiteral("1|0|Ausnahmefehler beim Ändern von Einstellung Options.Currency: Warteschlange kaputt"));
}

TEST_F(ControlRows, ADatabaseFailureIsAuditedAndReportedAsFailure)
{
    // A trigger that refuses every write to Control stands in for a locked or damaged table.
    Sql(file, QStringLiteral("CREATE TRIGGER NoWrite BEFORE INSERT ON Control BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    // Connects again so that the refused writes run on a connection opened after the trigger was
    // created.
    dm.DisconnectDB();
    ASSERT_TRUE(dm.ConnectDB(false));
    EXPECT_FALSE(dm.UpdateControl(QStringLiteral("Options.Currency"), QString(), QStringLiteral("CHF"),
                                  QStringLiteral("ANNA"), uaCloudSynch));
    // Compares only the beginning, because the rest is the database's own message; the trigger's
    // word is looked for separately.
    EXPECT_TRUE(dm.LastAuditTrailMsg.startsWith(QStringLiteral("Ausnahmefehler beim Ändern von Einstellung Options.Currency: ")))
        << dm.LastAuditTrailMsg.toStdString();
    EXPECT_TRUE(dm.LastAuditTrailMsg.contains(QStringLiteral("gesperrt")));
    EXPECT_EQ(row(QStringLiteral("Options.Currency")), QString());
    // The other writes report the failure to their caller.
    EXPECT_THROW(dm.WriteControlString(QStringLiteral("Display"), QStringLiteral("Page"), QStringLiteral("1"), csAll),
                 EDatabaseError);
    EXPECT_THROW(dm.SetAutoReferenceNumber(5), EDatabaseError);
}

// ---- Receipt numbers and budgets

TEST_F(ControlRows, ReceiptNumbersCountOnFromTheLastOne)
{
    dm.SetSyncCommandSink(&sink);
    EXPECT_EQ(dm.GetAutoReferenceNumber(), QStringLiteral("1"));
    // The row holds the last number given out, not the next one: 41 is stored and 42 is offered. A
    // new number is thus used up only when the caller sets it.
    dm.SetAutoReferenceNumber(41);
    EXPECT_EQ(row(QStringLiteral("Expenses")), QStringLiteral("<null>|41"));
    EXPECT_EQ(dm.GetAutoReferenceNumber(), QStringLiteral("42"));
    // Reading does not advance the number.
    EXPECT_EQ(dm.GetAutoReferenceNumber(), QStringLiteral("42"));
    dm.SetAutoReferenceNumber(0);
    EXPECT_EQ(dm.GetAutoReferenceNumber(), QStringLiteral("1"));
    // The receipt number is written without audit entry or command, even with a sink registered.
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(auditRows(), QString());
}

TEST_F(ControlRows, AReceiptNumberThatIsNoIntegerRaises)
{
    // An empty text is an error, unlike a missing row, which counts from 1. The last text is a
    // proper integer but the largest qint64, so no next number exists, and it is refused with the
    // same message.
    for (const char *stored : {"A17", "", "17.5", "9223372036854775807"}) {
        SCOPED_TRACE(stored);
        rawRow(QStringLiteral("Expenses"), QString::fromUtf8(stored));
        try {
            dm.GetAutoReferenceNumber();
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Die zuletzt vergebene Belegnummer \"%1\" ist keine ganze Zahl.")
                                       .arg(QString::fromUtf8(stored)));
        }
    }
}

TEST_F(ControlRows, BudgetFactorsAreReadFromTheBudgetList)
{
    struct Case {
        const char *stored; // nullptr: no row
        qint64 group;
        double expected;
    };
    // Entries are "group=factor" with the factor in units of 1/100000, so 50000 gives 0.5 and
    // 250000 gives 2.5. Groups are compared whole: neither 70 nor 17 is taken for 7. An unreadable
    // factor gives 0 for its own group and does not disturb the entries after it.
    const Case cases[] = {
        {nullptr, 7, 0},
        {"7=50000", 7, 0.5},
        {"7=50000", 70, 0},
        {"17=50000", 7, 0},
        {"3=100000,7=50000,12=250000", 12, 2.5},
        {"3=100000, 7=50000", 7, 0.5},
        {"3=abc,7=50000", 3, 0},
        {"3=abc,7=50000", 7, 0.5},
        {"7=", 7, 0},
        {"7", 7, 0},
        {"", 7, 0},
        {"-4=12345", -4, 0.12345},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Budget'"));
        if (c.stored)
            rawRow(QStringLiteral("Budget"), QString::fromUtf8(c.stored));
        EXPECT_DOUBLE_EQ(dm.GetCostGroupBudgetPensum(c.group), c.expected);
    }
}

TEST_F(ControlRows, BudgetListRoundTrip)
{
    dm.SetSyncCommandSink(&sink);
    dm.SetCostGroupBudgetPensum(7, 0.5);
    EXPECT_EQ(row(QStringLiteral("Budget")), QStringLiteral("<null>|7=50000"));
    // One third becomes 33333.33 units and is stored as 33333, so it reads back as 0.33333.
    dm.SetCostGroupBudgetPensum(12, 1.0 / 3.0);
    dm.SetCostGroupBudgetPensum(3, 250.0);
    // A known group is changed in its place, so 7 stays in front, while new groups are added at
    // the end in the order they were set.
    dm.SetCostGroupBudgetPensum(7, 0.75);
    EXPECT_EQ(row(QStringLiteral("Budget")), QStringLiteral("<null>|7=75000,12=33333,3=25000000"));
    EXPECT_DOUBLE_EQ(dm.GetCostGroupBudgetPensum(7), 0.75);
    EXPECT_DOUBLE_EQ(dm.GetCostGroupBudgetPensum(12), 0.33333);
    EXPECT_DOUBLE_EQ(dm.GetCostGroupBudgetPensum(3), 250.0);
    // Zero is stored as an entry of its own and does not remove the group from the list, though
    // both would read as 0.
    dm.SetCostGroupBudgetPensum(12, 0);
    EXPECT_EQ(row(QStringLiteral("Budget")), QStringLiteral("<null>|7=75000,12=0,3=25000000"));
    EXPECT_DOUBLE_EQ(dm.GetCostGroupBudgetPensum(12), 0);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(auditRows(), QString());
}

TEST_F(ControlRows, SettingABudgetKeepsEveryOtherEntryOfAHandWrittenList)
{
    // The spaces around " 9=abc " do not keep group 9 from being found. Its unreadable factor is
    // replaced by 20000, the spaces go, and the other two entries keep their values and places.
    rawRow(QStringLiteral("Budget"), QStringLiteral("3=100000, 9=abc ,12=250000"));
    dm.SetCostGroupBudgetPensum(9, 0.2);
    EXPECT_EQ(row(QStringLiteral("Budget")), QStringLiteral("<null>|3=100000,9=20000,12=250000"));
}

TEST_F(ControlRows, ABudgetFactorThatIsNoNumberIsRefused)
{
    dm.SetCostGroupBudgetPensum(7, 0.5);
    // 1e300 is a finite number, but in units of 1/100000 it lies far beyond any 64-bit integer, so
    // it is refused like the other two.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(dm.SetCostGroupBudgetPensum(7, bad), std::invalid_argument);
    }
    // The factor stored before the refused calls is still there, so the check comes ahead of the
    // write.
    EXPECT_EQ(row(QStringLiteral("Budget")), QStringLiteral("<null>|7=50000"));
}
