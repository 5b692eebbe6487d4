/*
 * Fills a SQLite file with made-up persons, cost units, journal entries, expenses and audit rows,
 * and provides it to benchmarks. CachedDatabase generates the file only when it is absent, and
 * WorkCopy makes a fresh copy of it that a benchmark may change. The rows come from one random
 * generator with a fixed seed, shared by the tables in sequence, so a change to one table's draws
 * also changes the tables after it. Apart from that, CliSecondsPerStatement times statements in
 * the sqlite3 command-line tool for comparison.
 */
#include "bench/BenchDatabase.h"

#include "schema/Servicedb.h"
#include "base/WinCrypto.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace {

// Raised to a new name whenever the generated content changes, so stale caches are not used.
const QString CachedName = QStringLiteral("bench-v1.sdb");

void check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    check(q.exec(sql), q);
}

// One prepared insert statement, run once per row inside a transaction.
class TBulkInsert {
public:
    // Opens the transaction that finish commits. SQLite does not nest transactions, so each insert
    // below sits in a block of its own and finishes before the next begins.
    TBulkInsert(QSqlDatabase &db, const QString &sql) : fDb(db), fQuery(db)
    {
        check(fDb.transaction(), fQuery);
        check(fQuery.prepare(sql), fQuery);
    }
    template <typename... Values>
    void row(const Values &...values)
    {
        // The comma fold runs from left to right, so the values must come in the order of the
        // question marks in the statement.
        int i = 0;
        (fQuery.bindValue(i++, QVariant::fromValue(values)), ...);
        check(fQuery.exec(), fQuery);
        ++fRows;
    }
    qint64 finish()
    {
        fQuery.finish();
        if (!fDb.commit())
            throw std::runtime_error(fDb.lastError().text().toStdString());
        return fRows;
    }

private:
    QSqlDatabase &fDb;
    QSqlQuery fQuery;
    qint64 fRows = 0;
};

// 22 characters of URL-safe Base64, the length of the identifiers the main program makes.
QString syncId(std::mt19937_64 &rnd)
{
    // 16 bytes give 24 Base64 characters, the last two being padding; without it 22 remain. Each
    // id takes 16 draws from the generator.
    QByteArray bytes(16, '\0');
    for (char &b : bytes)
        b = static_cast<char>(rnd() & 0xff);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The 16 first and 14 last names are picked with p % 16 and p % 14, so these numbers must change
// with the lists. Person 17 gets first name 1 and last name 3; a full name repeats after 112
// persons.
const char *const FirstNames[] = {"Anna", "Beat", "Claudia", "Daniel", "Eva", "Franz", "Gabriela", "Hans",
                                  "Irene", "Jürg", "Karin", "Lukas", "Monika", "Niklaus", "Olivia", "Peter"};
const char *const LastNames[] = {"Müller", "Meier", "Schmid", "Keller", "Weber", "Huber", "Schneider",
                                 "Steiner", "Fischer", "Brunner", "Baumann", "Gerber", "Frei", "Moser"};

} // namespace

namespace BenchDatabase {

TBenchGeneration Generate(const QString &file, const TBenchDatabaseSize &size, TDateTime auditNow)
{
    QElapsedTimer clock;
    clock.start();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Built under another name and renamed at the end, so an interrupted run leaves no half-filled
    // file that CachedDatabase would take for a finished one.
    const QString work = file + QStringLiteral(".part");
    QFile::remove(work);
    const QString connection = QStringLiteral("benchgen");
    TBenchGeneration result;
    {
        // The handle and the queries live in this block because they must be gone before
        // removeDatabase, which otherwise finds the connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(work);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        if (!CreateTables(db, nullptr, nullptr))
            throw std::runtime_error("CreateTables failed");
        InitControl(db, nullptr);
        // A throw-away file: no rollback journal and no syncs while filling it.
        exec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
        exec(db, QStringLiteral("PRAGMA synchronous = OFF"));

        std::mt19937_64 rnd(20241216);
        // Both ends are included: pick(0, 5) gives one of six values.
        auto pick = [&rnd](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rnd); };

        {
            TBulkInsert ins(db, QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, Address1, "
                                               "Address2, SaldoTime, SaldoDate, SyncID) VALUES (?,?,?,?,?,?,?,?,?,?)"));
            // Person 7 gets the ID 756.1007.2007.07; the last part is padded to two digits.
            for (int p = 1; p <= size.Persons; ++p)
                ins.row(p, QString::fromUtf8(FirstNames[p % 16]), QString::fromUtf8(LastNames[p % 14]),
                        QStringLiteral("756.%1.%2.%3").arg(1000 + p).arg(2000 + p).arg(p % 100, 2, 10, QLatin1Char('0')),
                        p % 6, QStringLiteral("Bahnhofstrasse %1").arg(p), QStringLiteral("8000 Zürich"),
                        qint64(0), qint64(0), syncId(rnd));
            result.Rows += ins.finish();
        }
        {
            TBulkInsert ins(db, QStringLiteral("INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                                               "VALUES (?,?,?,?,?,?,?,?)"));
            ins.row(-1, 84000, 84000, 84000, 84000, 84000, 0, 0);
            result.Rows += ins.finish();
        }
        {
            TBulkInsert ins(db, QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (?,?,?,?)"));
            // At least 1, because the modulo below would otherwise divide by zero with fewer than
            // ten groups.
            const int top = std::max(1, size.CostGroups / 10);
            for (int g = 1; g <= size.CostGroups; ++g) {
                // The first tenth are top groups with parent 0, and the others are dealt out to
                // them in turn. With 50 groups top is 5: group 6 goes under 1, group 10 under 5
                // and group 11 under 1 again. A parent is thus inserted before its children.
                const int parent = g <= top ? 0 : 1 + (g - top - 1) % top;
                ins.row(g, QStringLiteral("Gruppe %1").arg(g, 3, 10, QLatin1Char('0')), parent, syncId(rnd));
            }
            result.Rows += ins.finish();
        }
        {
            TBulkInsert ins(db, QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, Address, SyncID) "
                                               "VALUES (?,?,?,?,?,?,?)"));
            // Units are dealt out to the groups in turn: with 50 groups, unit 51 is back in group
            // 1. Every tenth unit gets Attrib 2.
            for (int c = 1; c <= size.CostUnits; ++c)
                ins.row(c, QStringLiteral("Kostenstelle %1").arg(c, 4, 10, QLatin1Char('0')),
                        static_cast<int>(rnd() & 0xffffff), 1 + (c - 1) % std::max(1, size.CostGroups), c % 10 == 0 ? 2 : 0,
                        QString(), syncId(rnd));
            result.Rows += ins.finish();
        }
        {
            TBulkInsert ins(db, QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (?,?,?,?)"));
            for (int c = 1; c <= size.Categories; ++c)
                ins.row(c, QStringLiteral("Kategorie %1").arg(c), QStringLiteral("K%1").arg(c), syncId(rnd));
            result.Rows += ins.finish();
        }
        const QDate lastDay(2024, 12, 31);
        // The period includes both ends: two years run from 2023-01-01 to 2024-12-31. Fixed dates
        // keep the journal independent of the day it is generated.
        const QDate firstDay = lastDay.addYears(-size.JournalYears).addDays(1);
        {
            // Four blocks a day: 07:30-09:45, 10:00-12:00, 13:00-15:00, 15:15-17:30 (ticks).
            const int starts[] = {75000, 100000, 130000, 152500};
            const int ends[] = {97500, 120000, 150000, 175000};
            // The limit of 4 keeps the index within the two arrays above.
            const int perDay = std::clamp(size.EntriesPerDay, 0, 4);
            TBulkInsert ins(db, QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, "
                                               "Time100Min, Text, CatId) VALUES (?,?,?,?,?,?,?,?)"));
            for (QDate d = firstDay; d <= lastDay; d = d.addDays(1)) {
                // Qt counts Monday as 1, so 6 and 7 are the weekend.
                if (d.dayOfWeek() > 5)
                    continue;
                const qint64 day = DateToDayNumber(d);
                for (int p = 1; p <= size.Persons; ++p)
                    for (int e = 0; e < perDay; ++e) {
                        // Held in a variable because the entry's text is derived from the same
                        // cost unit. About one entry in six gets CatId -1 instead of a category.
                        const int cost = pick(1, std::max(1, size.CostUnits));
                        ins.row(day, starts[e], p, cost, ends[e], ends[e] - starts[e],
                                QStringLiteral("Arbeit an Auftrag %1").arg(cost * 7 + e), pick(0, 5) == 0 ? -1 : pick(1, std::max(1, size.Categories)));
                    }
            }
            result.Rows += ins.finish();
        }
        {
            // The distance between the two dates, one less than the number of days; as pick
            // includes its upper end, the last day can be drawn too.
            const int days = static_cast<int>(firstDay.daysTo(lastDay));
            TBulkInsert ins(db, QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                                               "Param1, Param2, Param3, Param4) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 1; i <= size.Expenses; ++i) {
                // Only type 1 carries parameters: a Param1 from 1 to 300 and a Param2 of 70.
                const int typ = pick(0, 3);
                ins.row(DateToDayNumber(firstDay.addDays(pick(0, days))), pick(1, std::max(1, size.Persons)),
                        pick(1, std::max(1, size.CostUnits)), i, QStringLiteral("Spesen %1").arg(i), typ,
                        pick(100, 50000), typ == 1 ? pick(1, 300) : 0, typ == 1 ? 70 : 0, 0.0, QString());
            }
            result.Rows += ins.finish();
        }
        {
            // Importance mix of a busy installation: mostly infos and hints, few failures.
            TBulkInsert ins(db, QStringLiteral("INSERT INTO AuditTrail (TimeStamp, Trigger, Importancy, Message) VALUES (?,?,?,?)"));
            std::uniform_real_distribution<double> age(0.0, 730.0);
            for (int i = 0; i < size.AuditRows; ++i) {
                const int r = pick(0, 999);
                // Shares of a thousand: 0.5 % get 0, 3 % get 1, 6.5 % get 2, 60 % get 3 and 30 %
                // get 4. For example, 34 still gives 1 and 35 gives 2.
                const int importancy = r < 5 ? 0 : r < 35 ? 1 : r < 100 ? 2 : r < 700 ? 3 : 4;
                ins.row(auditNow - age(rnd), pick(0, 2), importancy,
                        QStringLiteral("Journal Eintrag für Person %1 am Tag %2 durch BENCH").arg(pick(1, 100)).arg(i));
            }
            result.Rows += ins.finish();
        }
        exec(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(file);
    if (!QFile::rename(work, file))
        throw std::runtime_error("cannot move the generated database into place");
    result.Seconds = clock.nsecsElapsed() / 1e9;
    return result;
}

QString DataFolder() { return QStringLiteral(HORALOG_BENCH_DATA_DIR); }

// Fills generated only when this call really built the file; with a cached file it stays
// untouched. The audit times of a cached file remain relative to the moment it was generated.
QString CachedDatabase(TBenchGeneration *generated)
{
    const QString file = QDir(DataFolder()).filePath(CachedName);
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "Generating the benchmark database %s ...\n", qPrintable(file));
        const TBenchGeneration g = Generate(file, TBenchDatabaseSize(), NowDateTime());
        std::fprintf(stderr, "Benchmark database: %lld rows in %.1f s (%.0f rows/s)\n", static_cast<long long>(g.Rows),
                     g.Seconds, g.RowsPerSecond());
        if (generated)
            *generated = g;
    }
    return file;
}

QString WorkCopy(const QString &name)
{
    const QString source = CachedDatabase();
    const QString target = QDir(DataFolder()).filePath(QStringLiteral("work-%1.sdb").arg(name));
    // QFile::copy refuses an existing target. A leftover journal must go as well, since SQLite
    // could roll its old pages back into the new copy.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-journal"));
    if (!QFile::copy(source, target))
        throw std::runtime_error("cannot copy the benchmark database");
    return target;
}

double CliSecondsPerStatement(const QString &file, const QString &statement, int n, QString *output, int rounds)
{
    auto run = [&](int count) {
        QString script;
        for (int i = 0; i < count; ++i)
            script += statement + QLatin1Char('\n');
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("sqlite3"), {file});
        p.waitForStarted();
        p.write(script.toUtf8());
        // The end of input makes sqlite3 exit; without it the unlimited wait below would not
        // return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        // Only the run with a single statement supplies the output, and the last round's replaces
        // earlier ones.
        if (output && count == 1)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return seconds;
    };
    // The fastest round counts, as other load on the machine can only lengthen a run.
    double best1 = 1e9, bestN = 1e9;
    for (int round = 0; round < rounds; ++round) {
        best1 = std::min(best1, run(1));
        bestN = std::min(bestN, run(n + 1));
    }
    // Noise can make the longer script come out faster than the single statement; the result is
    // then 0 and not negative.
    return std::max(0.0, (bestN - best1) / n);
}

} // namespace BenchDatabase
