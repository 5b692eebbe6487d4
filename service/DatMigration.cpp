/*
 * Copies the tables of an old Paradox database into a new SQLite database whose tables already
 * exist, giving categories, persons, folders and cost units new numbers. MigrateFrom runs one step
 * per table inside a single transaction; the steps share the connection, the log and the maps from
 * old to new numbers. A step that fills a map must run before the steps that look numbers up in
 * it. Rows that cannot be placed are logged or skipped, while a missing field or a database error
 * throws and ends the whole run before the commit. The settings come last and are read from the
 * registry and a text file instead of a table.
 */
#include "service/DatMigration.h"

#include "base/Cp1252.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "base/UserAuthentication.h"
#include "cloud/client/FirebaseHelpers.h"
#include "platform/FileOps.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "service/MigrationStrings.h"
#include "service/Paradox.h"
#include "service/ServiceTransaction.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QLocale>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <cmath>
#include <sqlite3.h>
#include <set>
#include <tuple>
#include <unordered_set>

// The migration's lines also go to the debug output; off unless QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(lcMigration, "horalog.migration", QtWarningMsg)

namespace {

// Ticks of a day, and of an hour's thousandth (old durations) and a currency unit's hundredth.
constexpr double TicksPerDay = 240000.0;

// Halves to even, as everywhere the program rounds stored values.
qint64 roundEven(double v)
{
    // Converting a NaN, an infinity or a number beyond the 64-bit range to an integer is undefined
    // in C++, so such values become 0. The limit lies a little below the largest qint64, about
    // 9.22e18.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18)
        return 0;
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(v));
}

// For log lines only: quotes inside the text are not doubled, so the result is no SQL literal.
QString quoted(const QString &s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

// An empty text stays an empty text (never NULL) for the NOT NULL columns.
QString text(const QString &s) { return s.isEmpty() ? QString(QLatin1String("")) : s; }

QString newSID() { return TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID); }

// A value for an INSERT: an integer, a number, a text (never NULL, an empty text stays empty)
// or NULL.
struct TSqlValue {
    enum TKind { vNull, vInt, vReal, vText } Kind = vNull;
    qint64 Int = 0;
    double Real = 0;
    QString Text;
    TSqlValue() = default;
    // The constructors are implicit so that a braced list passed to TInsert::Run can mix types.
    // qint64 is long long in Qt and therefore matches its overload exactly.
    TSqlValue(int v) : Kind(vInt), Int(v) {}
    TSqlValue(long long v) : Kind(vInt), Int(v) {}
    TSqlValue(double v) : Kind(vReal), Real(v) {}
    TSqlValue(const QString &v) : Kind(vText), Text(v) {}
    bool IsNull() const { return Kind == vNull; }
};

const TSqlValue Null;

// One prepared INSERT, values bound by position. The take-over writes hundreds of thousands of
// rows; it talks to SQLite through the connection's own handle, because Qt's binding costs more
// per value than SQLite's insert itself.
class TInsert {
public:
    // Borrows the SQLite handle of the Qt connection and never closes it, so the connection must
    // stay open for as long as the TInsert lives.
    TInsert(QSqlDatabase &db, const QString &sql)
    {
        const QVariant handle = db.driver()->handle();
        // The variant holds the sqlite3 pointer itself, so constData points to that pointer and
        // one more dereference is needed. The type name is checked first because another driver's
        // handle would be read as something it is not.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            fDb = *static_cast<sqlite3 *const *>(handle.constData());
        if (!fDb)
            throw EDatabaseError("the new database is not an open SQLite connection");
        const QByteArray text = sql.toUtf8();
        // When this fails the constructor throws and the destructor does not run; SQLite leaves
        // fStmt null in that case, so no statement is leaked.
        if (sqlite3_prepare_v2(fDb, text.constData(), int(text.size()), &fStmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~TInsert() { sqlite3_finalize(fStmt); }
    // A copy would own the same statement, and both destructors would finalize it.
    TInsert(const TInsert &) = delete;
    TInsert &operator=(const TInsert &) = delete;

    // Takes one value per question mark, in the order of the column list. One value too many is
    // refused by the bind call and throws. One too few is not noticed: sqlite3_reset keeps
    // bindings, so the missing parameter would repeat the value of the row before.
    void Run(std::initializer_list<TSqlValue> values)
    {
        int i = 0;
        for (const TSqlValue &v : values) {
            // SQLite numbers parameters from 1.
            ++i;
            int rc = SQLITE_OK;
            switch (v.Kind) {
            case TSqlValue::vNull: rc = sqlite3_bind_null(fStmt, i); break;
            case TSqlValue::vInt: rc = sqlite3_bind_int64(fStmt, i, v.Int); break;
            case TSqlValue::vReal: rc = sqlite3_bind_double(fStmt, i, v.Real); break;
            case TSqlValue::vText:
                // SQLite takes the length in bytes, two per UTF-16 unit. A null pointer would bind
                // NULL, so a null QString is given an empty literal instead; this is why texts
                // passed without text() also arrive as empty texts. SQLITE_TRANSIENT makes SQLite
                // copy the characters, since the binding outlives the values of this call.
                rc = sqlite3_bind_text16(fStmt, i, v.Text.isNull() ? static_cast<const void *>(u"") : static_cast<const void *>(v.Text.utf16()), int(v.Text.size() * 2),
                                         SQLITE_TRANSIENT);
                break;
            }
            if (rc != SQLITE_OK)
                fail();
        }
        const int rc = sqlite3_step(fStmt);
        // Reset comes before the check so that the statement is ready for the next row in either
        // case. The connection still reports the error of the failed step afterwards, so fail()
        // gets the right text.
        sqlite3_reset(fStmt);
        if (rc != SQLITE_DONE)
            fail();
    }

private:
    [[noreturn]] void fail() const { throw EDatabaseError(sqlite3_errmsg(fDb)); }
    sqlite3 *fDb = nullptr;
    sqlite3_stmt *fStmt = nullptr;
};

// A field of a table, looked up once by its name (in any letter case).
int field(TParadox &t, const char *name)
{
    // A missing field is fatal rather than read as empty: the exception passes through the
    // migration step, and MigrateFrom logs it and throws it on.
    const int i = t.FieldIndex(QString::fromLatin1(name));
    if (i < 0)
        throw EParadoxError(QStringLiteral("%1: field %2 missing").arg(t.TableName(), QString::fromLatin1(name)));
    return i;
}

qint64 integer(TParadox &t, int f) { return t.FieldAsInteger(f); }

// An old integer that may be empty: NULL then.
TSqlValue integerOrNull(TParadox &t, int f)
{
    // Read as a number because that call reports emptiness; an empty voucher number thus stays
    // NULL and is not confused with a real 0.
    bool empty = false;
    const double v = t.FieldAsNumber(f, &empty);
    return empty ? Null : TSqlValue(roundEven(v));
}

double number(TParadox &t, int f) { return t.FieldAsNumber(f); }

} // namespace

void TDatMigration::log(TClassType Class, const QString &Message) const
{
    // Indexed by the message class, so the order must match TClassType.
    static const char *const names[] = {"Hint", "Info", "Warn", "Error"};
    const QString line = QString::fromLatin1(names[Class]) + QLatin1Char(':') + Message;
    qCDebug(lcMigration).noquote() << line;
    if (FLog)
        FLog(line);
}

int TDatMigration::RowsWritten(const QString &Table) const
{
    // Keyed by the new table's name, such as "Pers", not by the old file's. A step stores its
    // count when it ends, which is before the commit, so after a failed run counts can remain for
    // rows that were not kept. A table without a count gives 0.
    const auto it = FRows.find(Table.toStdString());
    return it == FRows.end() ? 0 : it->second;
}

void TDatMigration::pump(int Row) const
{
    // Called with record numbers from 1 by the journal and expense steps, so the window gets its
    // turn at records 2000, 4000 and so on.
    if (FProgress && Row % 2000 == 0)
        FProgress->ProcessMessages();
}

void TDatMigration::openTable(TParadox &Table, const QString &FileName) const
{
    // Old file names may differ in letter case from the ones used here, which matters on
    // case-sensitive file systems. Without a match the expected path is passed to Open all the
    // same.
    const QString found = HLFiles::FindFileIgnoringCase(FDBPath, FileName);
    Table.SetTableName(found.isEmpty() ? QDir(FDBPath).filePath(FileName) : found);
    Table.Open();
    log(ctInfo, Table.TableInfo());
}

void TDatMigration::MigrateFrom(const QString &DBPath, QSqlDatabase &FDConnection, const TLog &Log, IProgress *Progress)
{
    FDBPath = DBPath;
    FFDConnection = &FDConnection;
    FLog = Log;
    FProgress = Progress;
    // Maps and counts start afresh, so one object can run several migrations without numbers of an
    // earlier database being found in a later one.
    FWCatInd = {};
    FPersInd = {};
    FGroupInd = {};
    FCostInd = {};
    FRows.clear();
    try {
        // The whole take-over is one transaction; a page cache that holds it keeps SQLite from
        // spilling half-written pages to the file before the commit.
        QSqlQuery pragma(FDConnection);
        // A negative size is in KiB: 131072 KiB are 128 MiB. The result is not checked, as the
        // migration works without the larger cache, just more slowly.
        pragma.exec(QStringLiteral("PRAGMA cache_size = -131072"));
        TServiceTransaction transaction(FDConnection);
        // The order follows the lookups. Users, target weeks, seasonal targets, journal and
        // expenses need the person map; cost units need the folder map; journal and expenses need
        // the cost map; and the journal also needs the category map.
        migrateWorkTab();
        migratePersTab();
        migrateUserTab();
        migratePTimeTab();
        migrateSTimeTab();
        migrateGroups();
        migrateCostTab();
        migrateJourTab();
        migrateExpTab();
        migrateSettings();
        transaction.Commit();
    } catch (const std::exception &e) {
        // The error is logged here and then thrown on with its own type, so the caller must still
        // handle it.
        log(ctError, FormatText(MigrationText::Failed, {QString::fromUtf8(e.what())}));
        throw;
    }
}

// ---- Categories: new numbers from 0 in file order

void TDatMigration::migrateWorkTab()
{
    TParadox t;
    openTable(t, QStringLiteral("WorkTab.db"));
    const int fCat = field(t, "WorkCat"), fText = field(t, "Text"), fShort = field(t, "ShortText");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (?,?,?,?)"));
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const qint64 old = integer(t, fCat);
        // The size is taken before Add, so the first category gets 0. Old numbers 7 and 3, in this
        // file order, become 0 and 1, and the journal later finds them through the map.
        const qint64 id = qint64(FWCatInd.Ind.size());
        FWCatInd.Add(old);
        const QString catText = t.FieldAsString(fText), shortText = t.FieldAsString(fShort);
        const QString sid = newSID();
        ins.Run({id, text(catText), text(shortText), sid});
        log(ctHint, FormatText(MigrationText::CatRow, {id, old, quoted(catText), quoted(shortText), sid}));
        ++rows;
    }
    FRows["Cat"] = rows;
    log(ctInfo, FormatText(MigrationText::CatSummary, {rows}));
}

// ---- Persons: new numbers from 1; an old 0 stays 0

void TDatMigration::migratePersTab()
{
    TParadox t;
    openTable(t, QStringLiteral("PersTab.db"));
    const int fId = field(t, "PersonID"), fFirst = field(t, "FirstName"), fLast = field(t, "LastName"),
              fSoc = field(t, "ID"), fA1 = field(t, "Address1"), fA2 = field(t, "Address2"), fStyle = field(t, "Style"),
              fSaldo = field(t, "SaldoTime"), fSaldoDate = field(t, "SaldoDate");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, Address1, "
                                               "Address2, SaldoTime, SaldoDate, SyncID) VALUES (?,?,?,?,?,?,?,?,?,?)"));
    // The seeded 0 takes the first place in the map. It makes an old reference to 0 resolve to 0
    // and gives the first person read the number 1.
    FPersInd.Add(0);
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const qint64 old = integer(t, fId);
        const qint64 id = qint64(FPersInd.Ind.size());
        FPersInd.Add(old);
        const QString first = t.FieldAsString(fFirst), last = t.FieldAsString(fLast);
        const QString sid = newSID();
        // Balances were kept in thousandths of an hour, ticks are ten-thousandths.
        ins.Run({id, text(first), text(last), text(t.FieldAsString(fSoc)), integer(t, fStyle),
                 text(t.FieldAsString(fA1)), text(t.FieldAsString(fA2)), roundEven(number(t, fSaldo) * 10),
                 roundEven(number(t, fSaldoDate)), sid});
        log(ctHint, FormatText(MigrationText::CatRow, {id, old, quoted(first), quoted(last), sid}));
        ++rows;
    }
    FRows["Pers"] = rows;
    log(ctInfo, FormatText(MigrationText::PersSummary, {rows}));
}

// ---- Users: names in capitals (the login compares them so), the old password's lower-case
// form as password

void TDatMigration::migrateUserTab()
{
    TParadox t;
    openTable(t, QStringLiteral("UserTab.db"));
    const int fName = field(t, "UserName"), fKey = field(t, "Passkey"), fBits = field(t, "KeyBit"),
              fPers = field(t, "PersonID");
    TInsert ins(*FFDConnection,
                QStringLiteral("INSERT INTO Users (UserName, PassHash, PassSalt, KeyBit, PersID) VALUES (?,?,?,?,?)"));
    // UserName is the primary key, so a second user of the same name would make the insert throw
    // and end the run. Names are compared after the change to capitals: "Anna" and "ANNA" count as
    // one, and the first record wins.
    std::set<QString> names;
    int rows = 0, record = 0;
    const QLocale locale;
    for (t.First(); !t.Eof(); t.Next()) {
        // Counts records read, whereas rows counts those written; messages use it to point to the
        // place in the old file.
        ++record;
        const QString name = t.FieldAsString(fName).toUpper();
        if (!names.insert(name).second) {
            log(ctError, FormatText(MigrationText::UserTwice, {record, name}));
            continue;
        }
        const qint64 oldPers = integer(t, fPers);
        qint64 pers = 0;
        // A user whose person is unknown is kept with person 0, not dropped, so the login name
        // survives. The number is set again because Find may have touched it.
        if (!FPersInd.Find(oldPers, &pers)) {
            log(ctWarn, FormatText(MigrationText::UserWithoutPerson, {name, oldPers}));
            pers = 0;
        }
        // A new object and salt per user, so equal passwords do not share a hash. The salt must be
        // generated before the hash is calculated, and both must be stored from the same object.
        TUserAuthentication auth;
        auth.GenerateNewSalt();
        // The letter case of the old password is given up here: later only its lower-case form can
        // match the hash. Lower-casing follows the default locale, while toUpper for the name does
        // not.
        const QString hash = auth.CalcHashWithSalt(locale.toLower(t.FieldAsString(fKey)));
        ins.Run({text(name), hash, auth.EncodedSalt(), integer(t, fBits), pers});
        log(ctHint, FormatText(MigrationText::UserRow, {name}));
        ++rows;
    }
    FRows["Users"] = rows;
    log(ctInfo, FormatText(MigrationText::UserSummary, {rows}));
}

// ---- Target weeks: -1 is the organisation's week

void TDatMigration::migratePTimeTab()
{
    TParadox t;
    openTable(t, QStringLiteral("PTimeTab.db"));
    const int fPers = field(t, "PersonID");
    int fDay[7];
    // The temporary byte array lives until the end of the full expression, so its pointer is valid
    // throughout the call of field.
    for (int d = 0; d < 7; ++d)
        fDay[d] = field(t, QStringLiteral("Day%1").arg(d).toLatin1().constData());
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                                               "VALUES (?,?,?,?,?,?,?,?)"));
    std::unordered_set<qint64> seen;
    int rows = 0, record = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        ++record;
        const qint64 old = integer(t, fPers);
        qint64 pers = -1;
        // Negative numbers are not looked up and all become -1; 0 is found through the seeded map
        // entry. A person number missing from the map drops the record without a log line.
        if (old >= 0 && !FPersInd.Find(old, &pers))
            continue; // a person that is gone
        // Checked on the new number, as that is the primary key of PTime: two records with
        // different negative old numbers would both arrive as -1 and collide.
        if (!seen.insert(pers).second) {
            log(ctError, FormatText(MigrationText::PTimeTwice, {record, old}));
            continue;
        }
        qint64 day[7];
        // Thousandths of an hour become ticks of a ten-thousandth: a target of 8.25 hours was 8250
        // and is stored as 82500.
        for (int d = 0; d < 7; ++d)
            day[d] = roundEven(number(t, fDay[d]) * 10);
        ins.Run({pers, day[0], day[1], day[2], day[3], day[4], day[5], day[6]});
        ++rows;
    }
    FRows["PTime"] = rows;
    log(ctInfo, FormatText(MigrationText::PTimeSummary, {rows}));
}

// ---- Seasonal targets

void TDatMigration::migrateSTimeTab()
{
    TParadox t;
    openTable(t, QStringLiteral("STimeTab.db"));
    const int fDate = field(t, "ActDate"), fPers = field(t, "PersonID"), fDay = field(t, "Day");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO STime (ActDate, PersID, Day) VALUES (?,?,?)"));
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        qint64 pers = 0;
        // Unlike a target week, a seasonal target without a known person is kept, with NULL as its
        // person; the column allows that.
        const TSqlValue persValue = FPersInd.Find(integer(t, fPers), &pers) ? TSqlValue(pers) : Null;
        ins.Run({roundEven(number(t, fDate)), persValue, roundEven(number(t, fDay) * 10)});
        ++rows;
    }
    FRows["STime"] = rows;
    log(ctInfo, FormatText(MigrationText::STimeSummary, {rows}));
}

// ---- Folders, in passes: a folder is written only after its parent

void TDatMigration::migrateGroups()
{
    TParadox t;
    openTable(t, QStringLiteral("Groups.db"));
    const int fId = field(t, "GroupID"), fName = field(t, "Name"), fParent = field(t, "Parent");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (?,?,?,?)"));
    // The 0 stands for the top level and is never written as a folder, so the first folder gets
    // the number 1.
    FGroupInd.Add(0);
    std::unordered_set<qint64> written;
    int rows = 0, pass = 0;
    bool skipped = false;
    // If the file lists B before its parent A, the first pass skips B and writes A, and the second
    // writes B and passes over A. The limit includes the seeded 0: with two folders written and
    // one whose parent is missing, the map holds 3 numbers and the loop stops after pass 4.
    do {
        ++pass;
        skipped = false;
        for (t.First(); !t.Eof(); t.Next()) {
            const qint64 old = integer(t, fId);
            const qint64 oldParent = integer(t, fParent);
            const QString name = t.FieldAsString(fName);
            qint64 parent = 0;
            // A parent of 0 or below means the top level and needs no lookup. A folder that waits
            // for its parent is logged again in each pass that skips it.
            if (oldParent > 0 && !FGroupInd.Find(oldParent, &parent)) {
                log(ctHint, FormatText(MigrationText::GroupSkip, {quoted(name)}));
                skipped = true;
                continue;
            }
            // Needed because a later pass reads the whole table again. It also lets just the first
            // of several folders with the same old number through, so the map is not extended
            // twice for it.
            if (written.count(old))
                continue;
            written.insert(old);
            const qint64 id = qint64(FGroupInd.Ind.size());
            FGroupInd.Add(old);
            const QString sid = newSID();
            ins.Run({id, text(name), parent, sid});
            log(ctHint, FormatText(MigrationText::GroupRow, {id, old, quoted(name), QString::number(parent), sid}));
            ++rows;
        }
        if (skipped)
            log(ctHint, FormatText(MigrationText::GroupLoop, {pass}));
        // A folder whose parent never comes would keep the passes going: they end once there
        // were more passes than folders.
    } while (skipped && pass <= qint64(FGroupInd.Ind.size()));
    // Still set after the last pass when a parent does not exist or folders are each other's
    // parents. Such folders and everything below them are left out, and the run goes on.
    if (skipped)
        log(ctError, MigrationText::GroupsSkipped);
    FRows["CostGrp"] = rows;
    log(ctInfo, FormatText(MigrationText::GroupSummary, {rows}));
}

// ---- Cost units: new numbers from 1; one in a folder that was skipped goes to the top level

void TDatMigration::migrateCostTab()
{
    TParadox t;
    openTable(t, QStringLiteral("CostTab.db"));
    const int fPos = field(t, "CostPos"), fGroup = field(t, "GroupID"), fColor = field(t, "Color"),
              fAttrib = field(t, "Attrib"), fName = field(t, "CostName"), fAddress = field(t, "Address");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO Cost (CostId, GroupID, CostName, Color, Attrib, Address, "
                                               "SyncID) VALUES (?,?,?,?,?,?,?)"));
    FCostInd.Add(0);
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const qint64 old = integer(t, fPos);
        const qint64 id = qint64(FCostInd.Ind.size());
        FCostInd.Add(old);
        const QString name = t.FieldAsString(fName);
        const qint64 oldGroup = integer(t, fGroup);
        qint64 group = 0;
        // An old group of 0 is found through the seeded entry, so top-level cost units cause no
        // warning.
        if (!FGroupInd.Find(oldGroup, &group)) {
            log(ctWarn, FormatText(MigrationText::CostWithoutGroup, {quoted(name), oldGroup}));
            group = 0;
        }
        const QString sid = newSID();
        // Color is a NOT NULL column and is read as a plain integer; Attrib may be NULL, so an
        // empty one stays distinguishable from 0.
        ins.Run({id, group, text(name), integer(t, fColor), integerOrNull(t, fAttrib), text(t.FieldAsString(fAddress)),
                 sid});
        log(ctHint, FormatText(MigrationText::CostRow, {id, old, quoted(name), QString::number(group), sid}));
        ++rows;
    }
    FRows["Cost"] = rows;
    log(ctInfo, FormatText(MigrationText::CostSummary, {rows}));
}

// ---- Journal: fractions of a day become ticks; an end of 0 is the end of the day

void TDatMigration::migrateJourTab()
{
    TParadox t;
    openTable(t, QStringLiteral("JourTab.db"));
    const int fDate = field(t, "ActDate"), fStart = field(t, "StartTime"), fEnd = field(t, "EndTime"),
              fPers = field(t, "PersonID"), fCost = field(t, "CostPos"), fCat = field(t, "WorkCat"),
              fText = field(t, "Text");
    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, "
                                               "Time100Min, Text, CatId) VALUES (?,?,?,?,?,?,?,?)"));
    // One entry per person, day and start: the schema refuses a second one.
    struct TKeyHash {
        size_t operator()(const std::tuple<qint64, qint64, qint64> &k) const
        {
            // Multiplication binds tighter than the exclusive or, so date and start are spread
            // before they are mixed with the person. Colliding hashes cost time only, as the set
            // compares the full tuples.
            return std::hash<qint64>()(std::get<0>(k) * 1000003 ^ std::get<1>(k) * 7919 ^ std::get<2>(k));
        }
    };
    std::unordered_set<std::tuple<qint64, qint64, qint64>, TKeyHash> taken;
    int rows = 0, record = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        // Placed before the checks so that the window is also served during long runs of rejected
        // records.
        pump(++record);
        const qint64 oldPers = integer(t, fPers), oldCost = integer(t, fCost);
        qint64 pers = 0, cost = 0, cat = 0;
        // A journal entry needs a person and a cost unit, so a record with an unknown one is
        // dropped. This happens before its key is remembered, so it cannot block a later valid
        // record of the same start.
        if (!FPersInd.Find(oldPers, &pers)) {
            log(ctError, FormatText(MigrationText::JourUnknownPerson, {oldPers}));
            continue;
        }
        if (!FCostInd.Find(oldCost, &cost)) {
            log(ctError, FormatText(MigrationText::JourUnknownCost, {oldCost}));
            continue;
        }
        const qint64 date = roundEven(number(t, fDate));
        const double s = number(t, fStart), e = number(t, fEnd);
        // For a start at 08:15 the old value is 0.34375, and times 240000 this gives 82500 ticks.
        const qint64 start = roundEven(s * TicksPerDay);
        // The key is built from the rounded ticks and the new person number, the same values the
        // UNIQUE constraint compares. Two old times that differ by less than a tick can therefore
        // count as one; letting the second through would make the insert throw and end the run.
        if (!taken.insert({date, start, pers}).second) {
            const QString day = QLocale().toString(QDate(1899, 12, 30).addDays(date), QStringLiteral("dd.MM.yyyy"));
            // A tick is 0.36 seconds, hence 36 / 100: 82500 ticks are 29700 seconds, shown as
            // 08:15.
            const QString at = QTime::fromMSecsSinceStartOfDay(0).addSecs(int(start * 36 / 100)).toString(QStringLiteral("HH:mm"));
            log(ctError, FormatText(MigrationText::JourTwice, {record, oldPers, day, at}));
            continue;
        }
        // Without the special case an entry running to midnight would end before it starts, as its
        // old end is exactly 0.
        const qint64 end = e == 0 ? qint64(TicksPerDay) : roundEven(e * TicksPerDay);
        // An entry from 0.75 to 0 ends at tick 240000 and lasts 0.25 of a day, 60000 ticks. The
        // clamp turns an end before the start into a duration of 0 and limits the rest to one day.
        // The span comes from the unrounded times, so it can differ by a tick from end minus
        // start.
        const double span = std::clamp((e == 0 ? 1.0 : e) - s, 0.0, 1.0);
        // An unknown category does not cost the entry; it is written with NULL.
        const TSqlValue catValue = FWCatInd.Find(integer(t, fCat), &cat) ? TSqlValue(cat) : Null;
        ins.Run({date, start, pers, cost, end, roundEven(span * TicksPerDay), t.FieldAsString(fText), catValue});
        ++rows;
    }
    FRows["Journal"] = rows;
    log(ctInfo, FormatText(MigrationText::JourSummary, {rows}));
}

// ---- Expenses: amounts in hundredths

void TDatMigration::migrateExpTab()
{
    TParadox t;
    openTable(t, QStringLiteral("ExpTab.db"));
    const int fDate = field(t, "ActDate"), fPers = field(t, "PersonID"), fCost = field(t, "CostPos"),
              fBeleg = field(t, "BelegNo"), fP1 = field(t, "Param1"), fTyp = field(t, "Typ"),
              fAmount = field(t, "Amount"), fP2 = field(t, "Param2"), fP3 = field(t, "Param3"), fText = field(t, "Text"),
              fP4 = field(t, "Param4");
    TInsert ins(*FFDConnection,
                QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, "
                               "Param3, Param4) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    int rows = 0, record = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        pump(++record);
        const qint64 oldPers = integer(t, fPers), oldCost = integer(t, fCost);
        qint64 pers = 0, cost = 0;
        if (!FPersInd.Find(oldPers, &pers)) {
            log(ctError, FormatText(MigrationText::ExpUnknownPerson, {record, oldPers}));
            continue;
        }
        if (!FCostInd.Find(oldCost, &cost)) {
            log(ctError, FormatText(MigrationText::ExpUnknownCost, {record, oldCost}));
            continue;
        }
        // Typ is a NOT NULL column, so an empty one has to be caught here: inserted as NULL it
        // would throw and undo the work on all tables.
        const TSqlValue typ = integerOrNull(t, fTyp);
        if (typ.IsNull()) {
            log(ctError, FormatText(MigrationText::ExpWithoutTyp, {record}));
            continue;
        }
        // Amount and Param2 are scaled to hundredths, 12.50 becoming 1250, while Param3 stays a
        // real number. Empty values of BelegNo and Param1 stay NULL.
        ins.Run({roundEven(number(t, fDate)), pers, cost, integerOrNull(t, fBeleg), t.FieldAsString(fText), typ,
                 roundEven(number(t, fAmount) * 100), integerOrNull(t, fP1), roundEven(number(t, fP2) * 100),
                 number(t, fP3), t.FieldAsString(fP4)});
        ++rows;
    }
    FRows["Expense"] = rows;
    log(ctInfo, FormatText(MigrationText::ExpSummary, {rows}));
}

// ---- Settings from the registry and "VERS.DB"

namespace {

// Says how a registry text is read: as it is, as a yes/no value, as a whole number or as hours
// that become ticks.
enum TConv { cvText, cvBool, cvInt, cvHours };

// Null pointers have a meaning of their own here, apart from the empty string: a null Section
// marks the holidays, which have their own search order, and a null Default stands for the
// currency list built at run time.
struct TSetting {
    const char *CtrlName;
    const char *Section; // below the key of version 1.12; empty: the key itself
    const char *Value;
    TConv Conv;
    const char *Default; // as stored
};

// CtrlName is the key of Control, so a name listed twice, or one that InitControl also writes,
// would make an insert fail. Defaults skip the conversion and must be in stored form: -1 for true,
// and ticks for hours, so that 80000 is 8:00 and 180000 is 18:00.
const TSetting Settings[] = {
    {"LastLogin.User", "", "User", cvText, ""},
    {"Calendar.Saturday", "Calendar", "Saturday", cvBool, "0"},
    {"Calendar.Morning", "Calendar", "Morning", cvHours, "80000"},
    {"Calendar.Evening", "Calendar", "Evening", cvHours, "180000"},
    {"Calendar.Interval", "Calendar", "Interval", cvInt, "2"},
    {"Calendar.ColError", "Calendar", "ColError", cvBool, "0"},
    {"Calendar.DisFuturCol", "Calendar", "DisFuturCol", cvBool, "0"},
    {"Calendar.Freedays", nullptr, nullptr, cvText, ""},
    {"Options.UseWorkCat", "", "UseWorkCat", cvBool, "0"},
    {"Options.UseLongCName", "", "UseLongCName", cvBool, "0"},
    {"Options.InhibtFreeDayPlaner", "", "InhibtFreeDayPlaner", cvBool, "0"},
    {"Printer.Layout", "Printer", "ListBgnd", cvInt, "1"},
    {"Printer.HeaderLayout", "Printer", "HeaderLayout", cvInt, "0"},
    {"Printer.LogoOrgSize", "Printer", "LogoOrgSize", cvBool, "0"},
    {"Printer.HeaderCol", "Printer", "HeaderCol", cvInt, "0"},
    {"Printer.HeaderTxt", "Printer", "HeaderTxt", cvText, ""},
    {"Printer.Logo", "Printer", "Logo", cvText, ""},
    {"Printer.TextLines", "Printer", "TextLines", cvInt, "1"},
    {"Printer.HeaderFSize", "Printer", "HeaderFSize", cvInt, "0"},
    {"Printer.DateTime", "Printer", "DateTime", cvBool, "-1"},
    {"Printer.RepType", "Printer", "RepType", cvBool, "-1"},
    {"Printer.FootText", "Printer", "FootText", cvText, ""},
    {"Printer.SumCat", "Printer", "SumCat", cvInt, "0"},
    {"Printer.TimePrint", "Printer", "TimePrint", cvBool, "-1"},
    {"Printer.ColWidPers", "Printer", "ColWidPers", cvInt, "1"},
    {"Printer.ColWidCost", "Printer", "ColWidCost", cvInt, "1"},
    {"Printer.UseDefaultExpText", "Printer", "UseDefaultExpText", cvBool, "-1"},
    {"Printer.ExpRegTitle", "Printer", "ExpRegTitle", cvText, ""},
    {"Printer.ExpRegSummation", "Printer", "ExpRegSummation", cvText, ""},
    {"Printer.UseIndustrieMin", "Printer", "UseIndustrieMin", cvBool, "0"},
    {"Expenses.UseExpRefNo", "Expenses", "UseExpRefNo", cvBool, "0"},
    {"Expenses.AutoExpRefNo", "Expenses", "AutoExpRefNo", cvBool, "0"},
    {"Expenses.UseExpCalc", "Expenses", "UseExpCalc", cvBool, "-1"},
    {"Expenses.TravelCost", "Expenses", "TravelCost", cvInt, "100"},
    {"Expenses.ExpTravelUnit", "Expenses", "ExpTravelUnit", cvText, "km"},
    {"Expenses.ForeignCurrency", "Expenses", "ForeignCurrency", cvText, nullptr},
    {"Tip.TipNo", "", "TipNo", cvInt, "1"},
    {"Tip.TipAuto", "", "TipAuto", cvBool, "-1"},
};

// A value of the registry in the form the Control row keeps; empty when it has none.
QString converted(const QString &raw, TConv conv)
{
    // Trimming serves the parsed kinds; a text is returned with its blanks.
    const QString v = raw.trimmed();
    bool ok = false;
    switch (conv) {
    case cvText:
        return raw;
    case cvBool: {
        // Both words and numbers are accepted, and any number but 0 counts as true and is stored
        // as -1. Other content gives an empty result, for which the caller takes the default.
        if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("-1");
        if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("0");
        const qint64 n = v.toLongLong(&ok);
        return ok ? (n != 0 ? QStringLiteral("-1") : QStringLiteral("0")) : QString();
    }
    case cvInt: {
        const qint64 n = v.toLongLong(&ok);
        return ok ? QString::number(n) : QString();
    }
    case cvHours: {
        const double h = QString(v).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? QString::number(roundEven(h / 24.0 * TicksPerDay)) : QString();
    }
    }
    return QString();
}

} // namespace

void TDatMigration::migrateSettings()
{
    // "VERS.DB" was written by Windows in its ANSI code page; one that was saved again as UTF-8
    // reads as such.
    QByteArray versBytes;
    {
        // A missing or unreadable file is no error: the text stays empty, and the holidays are
        // then looked for in the registry.
        QFile file(HLFiles::FindFileIgnoringCase(FDBPath, QStringLiteral("VERS.DB")));
        if (file.open(QIODevice::ReadOnly))
            versBytes = file.readAll();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder does its work when the result is converted to a QString, so hasError has an
    // answer only after this line. An umlaut in the ANSI code page normally forms no valid UTF-8,
    // which leads to the second reading.
    QString versText = utf8(versBytes);
    if (utf8.hasError())
        versText = Cp1252ToStr(versBytes);
    const TIniFile vers = TIniFile::FromText(versText);
    const auto registryValue = [](const char *section, const char *value) {
        TRegistry registry;
        QString key = FirstGenerationKey;
        if (*section)
            key += QLatin1Char('\\') + QString::fromLatin1(section);
        // A missing key and a missing value both give an empty string, which selects the default
        // below.
        if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(QString::fromLatin1(value)))
            return QString();
        return registry.ReadString(QString::fromLatin1(value));
    };
    // The rates are written with the decimal sign of the default locale. With a comma the list
    // reads "CHF=1","USD=0,9","EUR=0,95"; the quotes around each pair keep that comma apart from
    // the separators.
    const QString point = QLocale().decimalPoint();
    const QString currencies = QStringLiteral("\"CHF=1\",\"USD=0") + point + QStringLiteral("9\",\"EUR=0") + point +
                               QStringLiteral("95\"");

    TInsert ins(*FFDConnection, QStringLiteral("INSERT INTO Control (CtrlName, UserName, CtrlVal) VALUES (?,?,?)"));
    int rows = 0;
    for (const TSetting &s : Settings) {
        QString value;
        // The first place with a non-empty text wins, and the text is stored unconverted. If none
        // has one, the row is still written, with an empty value.
        if (!s.Section) {
            // The holidays were kept in "VERS.DB" and, in some installations, in the registry;
            // the oldest files spelt the section "Calender".
            value = vers.ReadString(QStringLiteral("Calendar"), QStringLiteral("Freedays"));
            if (value.isEmpty())
                value = registryValue("Calendar", "Freedays");
            if (value.isEmpty())
                value = vers.ReadString(QStringLiteral("Calender"), QStringLiteral("Freedays"));
        } else {
            value = converted(registryValue(s.Section, s.Value), s.Conv);
            // Empty also covers a text that exists in the registry but is blank: an empty travel
            // unit becomes "km".
            if (value.isEmpty())
                value = s.Default ? QString::fromLatin1(s.Default) : currencies;
        }
        // UserName is written as an empty text, not NULL, unlike in the rows of InitControl, which
        // leave the column out.
        ins.Run({QString::fromLatin1(s.CtrlName), QString(QLatin1String("")), text(value)});
        ++rows;
    }
    FRows["Control"] = rows;
    log(ctInfo, FormatText(MigrationText::ControlSummary, {rows}));
}
