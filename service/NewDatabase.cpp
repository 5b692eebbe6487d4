/*
 * Fills a new database with its first rows: a service user with full rights and, on request, a
 * small demo company with one working week of entries. The public functions work on the caller's
 * open connection and expect the tables to exist. Every insert goes through helpers that turn a
 * failed prepare or execution into an EDatabaseError, so no failure passes unnoticed. The demo
 * rows come from constant tables that refer to each other by fixed numbers, and a savepoint makes
 * them appear completely or not at all.
 */
#include "service/NewDatabase.h"

#include "base/DateTimeBase.h"
#include "cloud/client/FirebaseHelpers.h"
#include "base/FormatText.h"
#include "ServiceBuildSettings.h"
#include "service/ServiceStrings.h"
#include "base/UserAuthentication.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace {

// The log is optional; an empty one simply drops the text.
void say(const TLogProc &log, const QString &text)
{
    if (log)
        log(text);
}

// Preparing already checks the SQL against the schema, so a missing table or column throws here,
// before anything is bound.
QSqlQuery prepared(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text().toStdString());
    return q;
}

// The error text goes into the exception as UTF-8, which is how the catching side must read it
// back.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw EDatabaseError(q.lastError().text().toStdString());
}

// One INSERT with its values bound in column order.
void insertRow(QSqlDatabase &db, const QString &table, const QStringList &columns, const QVariantList &values)
{
    // One question mark per column, so three columns give "?,?,?". Table and column names go into
    // the SQL text as they are and must therefore be constants of the program; only values are
    // bound.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    // Binding is by position: values must have as many items as columns, in the same order.
    for (const QVariant &v : values)
        q.addBindValue(v);
    exec(q);
}

// Each call creates a new identifier, so the master data of two demo databases differ in SyncID
// although their numbers are equal.
QString newSyncID() { return TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::PUSHID); }

// Hash and salt belong together: a password can only be checked against the hash with the salt
// that produced it, so both are always stored in the same statement.
struct THashedPassword {
    QString Hash;
    QString Salt;
};

// The salt must be generated before the hash is calculated, since the hash depends on it. Equal
// passwords get different hashes because each call takes a new salt.
THashedPassword hashed(const QString &password)
{
    TUserAuthentication auth;
    auth.GenerateNewSalt();
    return {auth.CalcHashWithSalt(password), auth.EncodedSalt()};
}

// ---- The demo data. Amounts are stored in hundredths of the currency unit, as everywhere
// in the database.

struct TDemoCat {
    int Id;
    const char *Text;
    const char *Short;
};
const TDemoCat DemoCats[] = {
    {1, "Verkauf", "Vek"},       {2, "Entwicklung", "FuE"},   {3, "Software Test", "VuV"},
    {4, "Einkauf", "Eik"},       {5, "Dokumentation", "Dok"}, {6, "Sonstiges", "Etc"},
};

// Parent is the Id of another group, or 0 for the top level: "Austellungen" (4) lies in
// "Marketing" (3).
struct TDemoGroup {
    int Id;
    const char *Name;
    int Parent;
};
const TDemoGroup DemoGroups[] = {
    {1, "Administration", 0}, {2, "Produkte", 0}, {3, "Marketing", 0}, {4, "Austellungen", 3},
};

struct TDemoCost {
    int Id;
    const char *Name;
    qint64 Color;
    int Group;
    int Attrib;
};
// The fifth column but one, Group, must name an Id of DemoGroups: "Messe Basel" has 4 and so lies
// under "Marketing" by way of "Austellungen".
const TDemoCost DemoCosts[] = {
    {1, "Ferien", 0, 1, 1},
    {2, "Buchhaltung", 32768, 1, 0},
    {3, "Lehrlingsbetreuung", 65280, 1, 2},
    {4, "Produkt Alpha", 255, 2, 0},
    {5, "Produkt Beta", 33023, 2, 0},
    {6, "Messe Basel", 1644448, 4, 0},
    {7, "Messe Zürich", 16776960, 4, 0},
    {8, "Öffentlichkeitsarbeit", 16711680, 3, 0},
};

struct TDemoPerson {
    int Id;
    const char *FirstName;
    const char *LastName;
    const char *SocialNo;
    int Style;
};
const TDemoPerson DemoPersons[] = {
    {1, "Bruno", "Keller", "756.3047.5009.62", 5},
    {2, "Anna", "Meier", "756.9217.0076.48", 3},
};

// Person, Cost and Cat are the Ids of DemoPersons, DemoCosts and DemoCats; changing a number there
// means changing it here too.
struct TDemoEntry {
    int Day; // offset from Monday
    int Person;
    int Start;
    int End;
    int Cost;
    int Cat;
    const char *Text;
};
// Entries of one person on one day must not share a start time or overlap; the first two rows
// leave a gap from 120000 to 130000.
const TDemoEntry DemoJournal[] = {
    {0, 1, 80000, 120000, 5, 2, "Produkt Beta: Schnittstelle überarbeitet"},
    {0, 1, 130000, 160000, 8, 3, "Demoversion für die Presse geprüft"},
    {0, 1, 160000, 180000, 4, 2, "Produkt Alpha: Fehler behoben"},
    {0, 2, 75000, 120000, 5, 2, "Produkt Beta: Eingabemasken"},
    {0, 2, 135000, 170000, 6, 1, "Messe Basel: Standplanung"},
    {1, 1, 80000, 120000, 5, 2, "Produkt Beta: Datenbankzugriff"},
    {1, 1, 130000, 170000, 4, 3, "Produkt Alpha: Testfälle durchgeführt"},
    {1, 2, 80000, 120000, 7, 1, "Messe Zürich: Kundentermine vereinbart"},
    {1, 2, 135000, 180000, 4, 1, "Produkt Alpha: Angebot erstellt"},
    {2, 1, 90000, 170000, 2, 4, "Büromaterial eingekauft, Rechnungen verbucht"},
    {2, 2, 90000, 170000, 1, 6, "Ferien"},
    {3, 1, 85000, 120000, 3, 6, "Lehrling eingeführt"},
    {3, 1, 130000, 180000, 2, 1, "Rechnungen an Kunden versandt"},
    {3, 2, 90000, 170000, 1, 6, "Ferien"},
    {4, 1, 80000, 180000, 8, 1, "Kundenanlass durchgeführt"},
    {4, 2, 90000, 120000, 1, 6, "Ferien, halber Tag"},
};

// What Param1 to Param4 hold depends on Typ; type 0 leaves them at zero or empty.
struct TDemoExpense {
    int Day;
    int Person;
    int Cost;
    int BelegNo;
    int Typ;
    qint64 Amount; // hundredths
    qint64 Param1;
    qint64 Param2; // hundredths where it is a price or a foreign amount
    double Param3; // kilometres or exchange rate, as they are
    const char *Param4;
    const char *Text;
};
// Amount has to agree with the parameters, as nothing recalculates it here. Type 1: 5 * 300 =
// 1500. Type 2: 75 * 100 = 7500. Type 3: 2935 * 1.46 = 4285.1, stored as 4285.
const TDemoExpense DemoExpenses[] = {
    {0, 2, 6, 543, 2, 7500, 0, 75, 100, "km", "Fahrt an die Messe Basel"},
    {1, 1, 5, 544, 1, 1500, 5, 300, 0, "", "Kopien der Dokumentation"},
    {2, 1, 2, 545, 0, 10350, 0, 0, 0, "", "Büromaterial"},
    {3, 1, 3, 546, 0, 3650, 0, 0, 0, "", "Mittagessen mit dem Lehrling"},
    {4, 1, 8, 547, 2, 26250, 0, 75, 350, "km", "Fahrt zum Kundenanlass"},
    {4, 1, 8, 548, 3, 4285, 0, 2935, 1.46, "EUR", "Apéro in Konstanz"},
};

struct TDemoWeek {
    int Person;
    int Days[7];
};
// The seven values go to Day0 to Day6 in this order. Person -1 matches no row of DemoPersons.
const TDemoWeek DemoWeeks[] = {
    {-1, {80000, 80000, 80000, 80000, 80000, 0, 0}},
    {2, {80000, 80000, 80000, 80000, 40000, 0, 0}},
};

// The literals contain umlauts, so they must be read as UTF-8 and the source file must stay saved
// that way.
QString u(const char *text) { return QString::fromUtf8(text); }

// All demo rows or none: a savepoint, so that it works alone as well as inside the transaction
// that builds a whole new database. Released on success; rolled back when an insert threw.
class TDemoTransaction {
public:
    // Outside a transaction SAVEPOINT starts one of its own; inside one it only marks a point to
    // return to. If it fails, the constructor throws and the destructor does not run.
    explicit TDemoTransaction(QSqlDatabase &db) : fDb(db) { run(QStringLiteral("SAVEPOINT DemoData")); }
    ~TDemoTransaction()
    {
        // Reached without Commit when an exception unwinds the stack. Errors are ignored here
        // because a destructor must not throw a second one.
        if (!fDone) {
            QSqlQuery q(fDb);
            q.exec(QStringLiteral("ROLLBACK TO DemoData"));
            // ROLLBACK TO undoes the rows but keeps the savepoint open; RELEASE is needed to
            // remove it.
            q.exec(QStringLiteral("RELEASE DemoData"));
        }
    }
    void Commit()
    {
        // The flag is set only after the release succeeded; if it throws, the destructor still
        // rolls back.
        run(QStringLiteral("RELEASE DemoData"));
        fDone = true;
    }

private:
    void run(const QString &sql)
    {
        QSqlQuery q(fDb);
        if (!q.exec(sql))
            throw EDatabaseError(q.lastError().text().toStdString());
    }
    // Only a reference, so the connection object must outlive the transaction.
    QSqlDatabase &fDb;
    bool fDone = false;
};

void insertDemoUser(QSqlDatabase &db, const TLogProc &log, const QString &name, const QString &password,
                    qint64 keyBit, int persId)
{
    const THashedPassword pw = hashed(password);
    insertRow(db, QStringLiteral("Users"),
              {QStringLiteral("UserName"), QStringLiteral("PassHash"), QStringLiteral("PassSalt"),
               QStringLiteral("KeyBit"), QStringLiteral("PersID")},
              {name, pw.Hash, pw.Salt, keyBit, persId});
    say(log, FormatText(ServiceText::DemoUserCreated, {name}));
}

} // namespace

// Qt counts Monday as 1 and Sunday as 7: a Wednesday gives 1 - 3 = -2 days, a Sunday -6, and a
// Monday stays as it is.
QDate MostRecentMonday(const QDate &Today) { return Today.addDays(1 - Today.dayOfWeek()); }

// Stops at the first table that holds a row. A table that cannot be read throws instead of
// counting as empty.
bool AllTablesEmpty(QSqlDatabase &db)
{
    for (int t = 0; t < TableCount; ++t) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(TableNames[t]))))
            throw EDatabaseError(q.lastError().text().toStdString());
        if (q.next())
            return false;
    }
    return true;
}

// Makes sure that somebody has full rights. If any user has them already, nothing is written, not
// even the last login; otherwise the service user is created, or reset to the configured password
// and full rights.
void CreateDefaultUser(QSqlDatabase &db, const TLogProc &log)
{
    bool serviceExists = false;
    {
        QSqlQuery q = prepared(db, QStringLiteral("SELECT UserName, KeyBit FROM Users"));
        exec(q);
        while (q.next()) {
            if (q.value(1).toLongLong() == FullRightsKeyBit) {
                say(log, ServiceText::FullRightsUserExists);
                return;
            }
            // The name may exist with lesser rights; a second insert would then duplicate it, so
            // the row is updated instead. The loop goes on, as a later user may still have full
            // rights.
            if (q.value(0).toString() == ServiceUserName)
                serviceExists = true;
        }
    }
    const THashedPassword pw = hashed(QStringLiteral(HORALOG_SERVICE_PASSWORD));
    // Both statements use the same five placeholder names, so the bindings below serve either one.
    QSqlQuery q = prepared(
        db, serviceExists
                ? QStringLiteral("UPDATE Users SET PassHash = :hash, PassSalt = :salt, KeyBit = :key, PersID = :pers "
                                 "WHERE UserName = :name")
                : QStringLiteral("INSERT INTO Users (UserName, PassHash, PassSalt, KeyBit, PersID) "
                                 "VALUES (:name, :hash, :salt, :key, :pers)"));
    q.bindValue(QStringLiteral(":name"), ServiceUserName);
    q.bindValue(QStringLiteral(":hash"), pw.Hash);
    q.bindValue(QStringLiteral(":salt"), pw.Salt);
    q.bindValue(QStringLiteral(":key"), FullRightsKeyBit);
    q.bindValue(QStringLiteral(":pers"), 1);
    exec(q);
    say(log, FormatText(ServiceText::UserCreated, {ServiceUserName}));

    // Replaces an earlier "LastLogin.User" row rather than adding a second, provided CtrlName is
    // unique in the table.
    QSqlQuery last = prepared(db, QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (:name, :val)"));
    last.bindValue(QStringLiteral(":name"), QStringLiteral("LastLogin.User"));
    last.bindValue(QStringLiteral(":val"), ServiceUserName);
    exec(last);
}

// Expects empty tables, because the rows bring their own fixed numbers. Today only decides which
// week the entries fall into; an exception from any insert leaves no demo row behind.
void CreateDemoData(QSqlDatabase &db, const TLogProc &log, IProgress *progress, const QDate &Today)
{
    say(log, ServiceText::DemoDatabase);
    if (progress)
        progress->ProcessMessages();

    // Must be created before the first insert, since only what follows the savepoint is undone.
    TDemoTransaction transaction(db);
    // The last argument links the login to a person: the first user books as person 2, the second
    // as person 1.
    insertDemoUser(db, log, QStringLiteral(HORALOG_DEMO_USER1_NAME), QStringLiteral(HORALOG_DEMO_USER1_PASSWORD),
                   11141151, 2); // 0xAA001F
    insertDemoUser(db, log, QStringLiteral(HORALOG_DEMO_USER2_NAME), QStringLiteral(HORALOG_DEMO_USER2_PASSWORD),
                   13876919, 1); // 0xD3BEB7

    for (const TDemoCat &c : DemoCats)
        insertRow(db, QStringLiteral("Cat"),
                  {QStringLiteral("CatId"), QStringLiteral("CatText"), QStringLiteral("ShortText"), QStringLiteral("SyncID")},
                  {c.Id, u(c.Text), u(c.Short), newSyncID()});
    for (const TDemoGroup &g : DemoGroups)
        insertRow(db, QStringLiteral("CostGrp"),
                  {QStringLiteral("GroupID"), QStringLiteral("GroupName"), QStringLiteral("Parent"), QStringLiteral("SyncID")},
                  {g.Id, u(g.Name), g.Parent, newSyncID()});
    for (const TDemoCost &c : DemoCosts)
        insertRow(db, QStringLiteral("Cost"),
                  {QStringLiteral("CostId"), QStringLiteral("CostName"), QStringLiteral("Color"), QStringLiteral("GroupID"),
                   QStringLiteral("Attrib"), QStringLiteral("SyncID")},
                  {c.Id, u(c.Name), c.Color, c.Group, c.Attrib, newSyncID()});
    for (const TDemoPerson &p : DemoPersons)
        insertRow(db, QStringLiteral("Pers"),
                  {QStringLiteral("PersID"), QStringLiteral("FirstName"), QStringLiteral("LastName"), QStringLiteral("ID"),
                   QStringLiteral("Style"), QStringLiteral("SyncID")},
                  {p.Id, u(p.FirstName), u(p.LastName), u(p.SocialNo), p.Style, newSyncID()});

    // With Today on a Thursday, the entries start three days earlier and Friday's lie one day
    // ahead.
    const qint64 monday = DateToDayNumber(MostRecentMonday(Today));
    // Covers day offsets 0 to 4 only; a demo row with Day 5 or 6 would be left out without a
    // message.
    for (int day = 0; day < 5; ++day) {
        for (const TDemoEntry &e : DemoJournal) {
            if (e.Day != day)
                continue;
            // The duration is derived from the two times, so 80000 to 120000 is stored as 40000
            // and cannot contradict them.
            insertRow(db, QStringLiteral("Journal"),
                      {QStringLiteral("ActDate"), QStringLiteral("StartTime"), QStringLiteral("PersId"),
                       QStringLiteral("CostId"), QStringLiteral("EndTime"), QStringLiteral("Time100Min"),
                       QStringLiteral("Text"), QStringLiteral("CatId")},
                      {monday + day, e.Start, e.Person, e.Cost, e.End, e.End - e.Start, u(e.Text), e.Cat});
        }
        for (const TDemoExpense &x : DemoExpenses) {
            if (x.Day != day)
                continue;
            insertRow(db, QStringLiteral("Expense"),
                      {QStringLiteral("ActDate"), QStringLiteral("PersId"), QStringLiteral("CostId"),
                       QStringLiteral("BelegNo"), QStringLiteral("Text"), QStringLiteral("Typ"), QStringLiteral("Amount"),
                       QStringLiteral("Param1"), QStringLiteral("Param2"), QStringLiteral("Param3"),
                       QStringLiteral("Param4")},
                      {monday + day, x.Person, x.Cost, x.BelegNo, u(x.Text), x.Typ, x.Amount, x.Param1, x.Param2,
                       x.Param3, u(x.Param4)});
        }
        // Called once per day, while the savepoint is still open.
        if (progress)
            progress->ProcessMessages();
    }
    for (const TDemoWeek &w : DemoWeeks)
        insertRow(db, QStringLiteral("PTime"),
                  {QStringLiteral("PersID"), QStringLiteral("Day0"), QStringLiteral("Day1"), QStringLiteral("Day2"),
                   QStringLiteral("Day3"), QStringLiteral("Day4"), QStringLiteral("Day5"), QStringLiteral("Day6")},
                  {w.Person, w.Days[0], w.Days[1], w.Days[2], w.Days[3], w.Days[4], w.Days[5], w.Days[6]});
    // Without this call the destructor would take back all rows.
    transaction.Commit();
}
