#include "service/ReorgCopy.h"

#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "schema/DatabaseSwap.h"
#include "service/ReorgStrings.h"
#include "service/ServiceConnection.h"
#include "service/ServiceTransaction.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <cmath>
#include <utility>
#include <vector>

namespace {

struct TCopyCancelled {};

QString quoted(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

using TBinds = std::vector<std::pair<QString, QVariant>>;

// The copy itself, on the new file's connection with the existing file attached as "src".
class TCopier {
public:
    TCopier(TReorgCopy &owner, QSqlDatabase &dest, const TReorgOptions &options, const QString &sourceFile)
        : fOwner(owner), fDest(dest), fOpt(options), fSourceFile(sourceFile),
          fNow(options.Now != 0 ? options.Now : NowDateTime())
    {
    }

    void Run()
    {
        prepareRemovalSets();
        copyUsers();
        copyControl();
        copyWhole(QStringLiteral("Cat"), ReorgText::CopyCat);
        copyPersons();
        copyCostUnits();
        copyWhole(QStringLiteral("CostGrp"), ReorgText::CopyCostGrp);
        copyJournal();
        copyPTime();
        copySTime();
        copyExpenses();
        copyAuditTrail();
        copySync();
    }

private:
    void say(const QString &line)
    {
        if (fOwner.Log)
            fOwner.Log(line);
    }

    // Between slices and tables: the window repaints, and a closed window ends the copy.
    void pump()
    {
        if (fOwner.ProcessMessages)
            fOwner.ProcessMessages();
        if (fOwner.Cancelled && fOwner.Cancelled())
            throw TCopyCancelled();
    }

    void exec(const QString &sql, const TBinds &binds = {})
    {
        QSqlQuery q(fDest);
        PrepareOrThrow(q, sql);
        for (const auto &b : binds)
            q.bindValue(b.first, b.second);
        ExecOrThrow(q);
    }

    qint64 scalar(const QString &sql, const TBinds &binds = {})
    {
        QSqlQuery q(fDest);
        q.setForwardOnly(true);
        PrepareOrThrow(q, sql);
        for (const auto &b : binds)
            q.bindValue(b.first, b.second);
        ExecOrThrow(q);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    QStringList columnsOf(const QString &schema, const QString &table)
    {
        QSqlQuery q(fDest);
        q.setForwardOnly(true);
        PrepareOrThrow(q, QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted(table)));
        ExecOrThrow(q);
        QStringList names;
        while (q.next())
            names << q.value(1).toString();
        return names;
    }

    // The column lists of an INSERT ... SELECT by position: the n-th column of the existing table
    // goes into the n-th column of the new one, unless an expression replaces it (by the new
    // column's name).
    std::pair<QString, QString> columnLists(const QString &table, const QHash<QString, QString> &expressions = {})
    {
        const QStringList source = columnsOf(QStringLiteral("src"), table);
        const QStringList dest = columnsOf(QStringLiteral("main"), table);
        if (source.isEmpty())
            throw EDatabaseError(FormatText(ReorgText::TableMissing, {table, fSourceFile}).toStdString());
        if (source.size() > dest.size())
            throw EDatabaseError(
                FormatText(ReorgText::TooManyColumns, {table, int(source.size()), int(dest.size())}).toStdString());
        QStringList into, from;
        for (int i = 0; i < source.size(); ++i) {
            into << quoted(dest[i]);
            const QString expression = expressions.value(dest[i].toLower());
            from << (expression.isEmpty() ? QStringLiteral("s.") + quoted(source[i]) : expression);
        }
        return {into.join(QLatin1Char(',')), from.join(QLatin1Char(','))};
    }

    // Calls Slice for consecutive ranges of the existing table's row ids, with a turn for the
    // window after each.
    void forEachSlice(const QString &table, const std::function<void(qint64 lo, qint64 hi)> &slice)
    {
        QSqlQuery range(fDest);
        range.setForwardOnly(true);
        PrepareOrThrow(range, QStringLiteral("SELECT min(rowid), max(rowid) FROM src.%1").arg(quoted(table)));
        ExecOrThrow(range);
        if (!range.next() || range.value(0).isNull())
            return;
        const qint64 first = range.value(0).toLongLong();
        const qint64 last = range.value(1).toLongLong();
        range.finish();
        for (qint64 lo = first; lo <= last; lo += TReorgCopy::SliceRows) {
            slice(lo, lo + TReorgCopy::SliceRows - 1);
            pump();
        }
    }

    // Copies the rows of the existing table that pass the condition (on alias s), slice by slice
    // of its row ids. After each slice Copied receives the rows copied so far.
    qint64 copySliced(const QString &table, const QString &condition, const TBinds &binds,
                      const QHash<QString, QString> &expressions = {},
                      const std::function<void(qint64 copied)> &copiedSoFar = {})
    {
        const auto lists = columnLists(table, expressions);
        QSqlQuery insert(fDest);
        PrepareOrThrow(insert, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM src.%1 AS s "
                                              "WHERE s.rowid BETWEEN :lo AND :hi%4")
                                   .arg(quoted(table), lists.first, lists.second,
                                        condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition)));
        qint64 copied = 0;
        forEachSlice(table, [&](qint64 lo, qint64 hi) {
            insert.bindValue(QStringLiteral(":lo"), lo);
            insert.bindValue(QStringLiteral(":hi"), hi);
            for (const auto &b : binds)
                insert.bindValue(b.first, b.second);
            ExecOrThrow(insert);
            copied += insert.numRowsAffected();
            if (copiedSoFar)
                copiedSoFar(copied);
        });
        return copied;
    }

    qint64 sourceCount(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM src.%1").arg(quoted(table))); }

    void logIds(const QString &prefix, const QString &sql)
    {
        QSqlQuery q(fDest);
        q.setForwardOnly(true);
        PrepareOrThrow(q, sql);
        ExecOrThrow(q);
        while (q.next())
            say(prefix + q.value(0).toString());
    }

    // The ids to leave out, as temporary tables of the new file's connection: any number of them,
    // and looked up by key in the copy's conditions.
    void prepareRemovalSets()
    {
        exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        for (const auto &set : {std::make_pair(QStringLiteral("ReorgDelCost"), &fOpt.DelCost),
                                std::make_pair(QStringLiteral("ReorgDelPers"), &fOpt.DelPers)}) {
            exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(set.first));
            exec(QStringLiteral("CREATE TEMP TABLE %1 (Id INTEGER PRIMARY KEY)").arg(set.first));
            QSqlQuery ins(fDest);
            PrepareOrThrow(ins, QStringLiteral("INSERT OR IGNORE INTO temp.%1 (Id) VALUES (:id)").arg(set.first));
            for (qint64 id : *set.second) {
                ins.bindValue(QStringLiteral(":id"), id);
                ExecOrThrow(ins);
            }
        }
    }

    QString keepCost() const
    {
        return fOpt.DelCost.isEmpty() ? QString()
                                      : QStringLiteral("(s.CostId IS NULL OR s.CostId NOT IN (SELECT Id FROM temp.ReorgDelCost))");
    }
    QString keepPers() const
    {
        return fOpt.DelPers.isEmpty() ? QString()
                                      : QStringLiteral("(s.PersId IS NULL OR s.PersId NOT IN (SELECT Id FROM temp.ReorgDelPers))");
    }
    // The unary plus keeps the date out of the query planner's choice: a slice is a range of row
    // ids, and the journal's date index must never be walked once per slice.
    QString keepDate() const { return fOpt.DelDate ? QStringLiteral("+s.ActDate >= :fromday") : QString(); }
    TBinds dateBinds() const
    {
        return fOpt.DelDate ? TBinds{{QStringLiteral(":fromday"), fOpt.FromDay}} : TBinds{};
    }
    static QString allOf(const QStringList &conditions)
    {
        QStringList parts;
        for (const QString &c : conditions)
            if (!c.isEmpty())
                parts << c;
        return parts.join(QStringLiteral(" AND "));
    }

    void copyWhole(const QString &table, const QString &line)
    {
        say(line);
        TServiceTransaction tx(fDest);
        const qint64 n = copySliced(table, QString(), {});
        tx.Commit();
        if (n > 0)
            say(FormatText(ReorgText::RecordsCopied, {n}));
    }

    void copyUsers()
    {
        say(ReorgText::CopyUsers);
        TServiceTransaction tx(fDest);
        const qint64 n = copySliced(QStringLiteral("Users"), QString(), {});
        logIds(ReorgText::UserCopied, QStringLiteral("SELECT UserName FROM main.Users ORDER BY rowid"));
        tx.Commit();
        if (n > 0)
            say(FormatText(ReorgText::RecordsCopied, {n}));
    }

    void copyControl()
    {
        say(ReorgText::CopyControl);
        TServiceTransaction tx(fDest);
        const auto lists = columnLists(QStringLiteral("Control"));
        std::vector<std::pair<qint64, QString>> rows;
        {
            QSqlQuery q(fDest);
            q.setForwardOnly(true);
            PrepareOrThrow(q, QStringLiteral("SELECT rowid, CtrlName FROM src.Control ORDER BY rowid"));
            ExecOrThrow(q);
            while (q.next())
                rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
        }
        QSqlQuery copy(fDest);
        PrepareOrThrow(copy, QStringLiteral("INSERT INTO main.Control (%1) SELECT %2 FROM src.Control AS s WHERE s.rowid = :r")
                                 .arg(lists.first, lists.second));
        QSqlQuery keepOld(fDest);
        PrepareOrThrow(keepOld, QStringLiteral("INSERT INTO main.Control (CtrlName, UserName, CtrlVal) "
                                               "SELECT 'BeforeReorg.' || s.CtrlName, s.UserName, s.CtrlVal "
                                               "FROM src.Control AS s WHERE s.rowid = :r"));
        static const QString before = QStringLiteral("BeforeReorg.");
        for (const auto &row : rows) {
            const QString &name = row.second;
            if (name.startsWith(before)) {
                say(ReorgText::ControlNotCopied + name);
            } else if (name.contains(QLatin1Char('.')) || name == QLatin1String("DBID") ||
                       name == QLatin1String("SystemID") ||
                       // The cost groups' budgets and the last receipt number belong to the data;
                       // setting them aside would lose every budget and repeat receipt numbers.
                       name == QLatin1String("Budget") || name == QLatin1String("Expenses")) {
                copy.bindValue(QStringLiteral(":r"), row.first);
                ExecOrThrow(copy);
                say(ReorgText::ControlCopied + name);
            } else {
                say(ReorgText::ControlNotCopied + name);
                keepOld.bindValue(QStringLiteral(":r"), row.first);
                ExecOrThrow(keepOld);
            }
        }
        tx.Commit();
        pump();
    }

    void copyPersons()
    {
        say(ReorgText::CopyPers);
        TServiceTransaction tx(fDest);
        copySliced(QStringLiteral("Pers"), keepPers(), {});
        logIds(ReorgText::PersId, QStringLiteral("SELECT PersID FROM main.Pers ORDER BY rowid"));
        tx.Commit();
    }

    void copyCostUnits()
    {
        say(ReorgText::CopyCost);
        TServiceTransaction tx(fDest);
        copySliced(QStringLiteral("Cost"), keepCost(), {});
        logIds(ReorgText::CostId, QStringLiteral("SELECT CostId FROM main.Cost ORDER BY rowid"));
        // Schema 12011 kept the attribute of a cost unit in the sign of its colour.
        if (std::fabs(fOpt.MigrationNo - 12011.0) < 1e-3)
            exec(QStringLiteral("UPDATE main.Cost SET Attrib = CASE WHEN Color < 0 THEN 1 ELSE 0 END, Color = abs(Color)"));
        tx.Commit();
    }

    void copyJournal()
    {
        say(ReorgText::CopyJournal);
        TServiceTransaction tx(fDest);
        const qint64 total = sourceCount(QStringLiteral("Journal"));
        if (fOwner.ExtendProgress)
            fOwner.ExtendProgress(int(total / 50));
        int stepped = 0;
        const auto progress = [&](qint64 copied) {
            const int due = int(copied / 50);
            if (due > stepped && fOwner.StepProgress)
                fOwner.StepProgress(due - stepped);
            stepped = std::max(stepped, due);
        };
        // The duration in ticks, an end of 0 standing for midnight at the end of the day.
        const QString duration = QStringLiteral("((CASE WHEN s.EndTime = 0 THEN 240000 ELSE s.EndTime END) - s.StartTime)");
        const QString keep = allOf({keepDate(), keepCost(), keepPers()});
        const TBinds binds = dateBinds();

        // Every wrong duration of a kept entry gets its line.
        QSqlQuery wrong(fDest);
        wrong.setForwardOnly(true);
        PrepareOrThrow(wrong, QStringLiteral("SELECT s.ActDate, s.StartTime, s.EndTime, s.Time100Min, %1 FROM src.Journal AS s "
                                             "WHERE s.rowid BETWEEN :lo AND :hi%2 AND (s.Time100Min IS NOT %1 OR %1 < 0) "
                                             "ORDER BY s.rowid")
                                  .arg(duration, keep.isEmpty() ? QString() : QStringLiteral(" AND ") + keep));
        qint64 wrongRows = 0, scanned = 0;
        forEachSlice(QStringLiteral("Journal"), [&](qint64 lo, qint64 hi) {
            wrong.bindValue(QStringLiteral(":lo"), lo);
            wrong.bindValue(QStringLiteral(":hi"), hi);
            for (const auto &b : binds)
                wrong.bindValue(b.first, b.second);
            ExecOrThrow(wrong);
            while (wrong.next()) {
                ++wrongRows;
                const qint64 stored = wrong.value(3).toLongLong();
                const qint64 d = wrong.value(4).toLongLong();
                QString line = FormatText(ReorgText::TimeMismatch, {wrong.value(0).toString(), wrong.value(1).toString(),
                                                                    wrong.value(2).toString(), stored, d});
                if (stored == d && !wrong.value(3).isNull())
                    line += ReorgText::NegativeTimeSuffix;
                say(line);
            }
            wrong.finish();
            // Without removals every entry stays: the scan is the copy's progress.
            if (keep.isEmpty()) {
                scanned = std::min(total, scanned + TReorgCopy::SliceRows);
                progress(scanned);
            }
        });

        qint64 kept = 0;
        if (keep.isEmpty() && wrongRows == 0 &&
            columnsOf(QStringLiteral("src"), QStringLiteral("Journal")).size() ==
                columnsOf(QStringLiteral("main"), QStringLiteral("Journal")).size()) {
            // Nothing to leave out and nothing to correct: the whole table in one statement, which
            // SQLite copies record by record without taking the rows apart.
            QSqlQuery q(fDest);
            RunSql(q, QStringLiteral("INSERT INTO main.Journal SELECT * FROM src.Journal"), {});
            kept = q.numRowsAffected();
            progress(kept);
            pump();
        } else {
            kept = copySliced(QStringLiteral("Journal"), keep, binds, {{QStringLiteral("time100min"), duration}}, progress);
        }
        tx.Commit();
        say(FormatText(ReorgText::JournalCopied, {kept, total - kept}));
    }

    void copyPTime()
    {
        if (scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM src.PTime)")) == 0)
            return;
        say(ReorgText::CopyPTime);
        TServiceTransaction tx(fDest);
        // The organisation's week and the weeks of the persons that stay.
        copySliced(QStringLiteral("PTime"),
                   QStringLiteral("s.PersID = -1 OR s.PersID IN (SELECT PersID FROM main.Pers)"), {});
        logIds(ReorgText::PersId, QStringLiteral("SELECT PersID FROM main.PTime ORDER BY rowid"));
        tx.Commit();
    }

    void copySTime()
    {
        // Seasonal plans go only when the user asked for it, also when there is no weekly plan.
        if (fOpt.RemoveSTime)
            return;
        say(ReorgText::CopySTime);
        TServiceTransaction tx(fDest);
        const qint64 total = sourceCount(QStringLiteral("STime"));
        const qint64 kept = copySliced(QStringLiteral("STime"), keepDate(), dateBinds());
        tx.Commit();
        say(FormatText(ReorgText::STimeCopied, {kept, total - kept}));
    }

    void copyExpenses()
    {
        if (fOpt.RemoveExpenses || scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM src.Expense)")) == 0)
            return;
        say(ReorgText::CopyExpense);
        TServiceTransaction tx(fDest);
        const qint64 total = sourceCount(QStringLiteral("Expense"));
        const qint64 kept =
            copySliced(QStringLiteral("Expense"), allOf({keepDate(), keepCost(), keepPers()}), dateBinds());
        if (fOpt.RefNo) {
            // The old schema's receipt counter only ever raises the new one.
            QSqlQuery q(fDest);
            q.setForwardOnly(true);
            RunSql(q, QStringLiteral("SELECT CtrlVal FROM main.Control WHERE CtrlName = 'Expenses'"), {});
            bool numeric = false;
            const qint64 current = q.next() ? q.value(0).toString().trimmed().toLongLong(&numeric) : 0;
            q.finish();
            if (!numeric || current < *fOpt.RefNo)
                exec(QStringLiteral("INSERT OR REPLACE INTO main.Control (CtrlName, UserName, CtrlVal) VALUES "
                                    "('Expenses', (SELECT UserName FROM main.Control WHERE CtrlName = 'Expenses'), :v)"),
                     {{QStringLiteral(":v"), QString::number(*fOpt.RefNo)}});
        }
        tx.Commit();
        say(FormatText(ReorgText::ExpenseCopied, {kept, total - kept}));
    }

    void copyAuditTrail()
    {
        say(ReorgText::CopyAudit);
        TServiceTransaction tx(fDest);
        const qint64 total = sourceCount(QStringLiteral("AuditTrail"));
        // Anything but fatal entries goes after 180 days; warnings, infos and hints after 30.
        const qint64 kept = copySliced(
            QStringLiteral("AuditTrail"),
            QStringLiteral("NOT ((s.TimeStamp < :old AND s.Importancy > 0) OR (s.TimeStamp < :recent AND s.Importancy > 1))"),
            {{QStringLiteral(":old"), fNow - 180.0}, {QStringLiteral(":recent"), fNow - 30.0}});
        tx.Commit();
        say(FormatText(ReorgText::AuditCopied, {total - kept}));
    }

    void copySync()
    {
        // Unsent changes stay, in the order they were made and with their running numbers, so
        // that the synchronisation sends them after the reorganisation.
        say(ReorgText::CopySync);
        TServiceTransaction tx(fDest);
        const auto lists = columnLists(QStringLiteral("Sync"));
        QSqlQuery q(fDest);
        RunSql(q, QStringLiteral("INSERT INTO main.Sync (%1) SELECT %2 FROM src.Sync AS s ORDER BY s.SyncID, s.rowid")
                      .arg(lists.first, lists.second),
               {});
        const qint64 n = q.numRowsAffected();
        tx.Commit();
        if (n > 0)
            say(FormatText(ReorgText::RecordsCopied, {n}));
        pump();
    }

    TReorgCopy &fOwner;
    QSqlDatabase &fDest;
    TReorgOptions fOpt;
    QString fSourceFile;
    TDateTime fNow;
};

} // namespace

bool TReorgCopy::Run(const QString &SourceFile, const QString &DestFile, const TReorgOptions &Options)
{
    fCancelled = false;
    try {
        // A journal left by a writer that crashed belongs to the file; roll it back first, or the
        // read-only connections below could not read it.
        QString settleError;
        if (!SettleDatabaseFile(SourceFile, &settleError))
            throw EDatabaseError(settleError.toStdString());
        // Held from the first table to the last: no other program commits to the database while
        // it is copied, so every table comes from the same state.
        TServiceConnection reader(SourceFile, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!reader.Db().transaction())
            throw EDatabaseError(reader.Db().lastError().text().toStdString());
        ScalarInt(reader.Db(), QStringLiteral("SELECT count(*) FROM Control"), 0);

        TServiceConnection dest(DestFile, QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        {
            // The work file is flushed once, when the swap puts it in place.
            QSqlQuery q(dest.Db());
            RunSql(q, QStringLiteral("PRAGMA main.synchronous = OFF"), {});
            const QString uri = QUrl::fromLocalFile(SourceFile).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
            RunSql(q, QStringLiteral("ATTACH DATABASE :uri AS src"), {{":uri", uri}});
        }
        {
            TCopier copier(*this, dest.Db(), Options, SourceFile);
            copier.Run();
        }
        QSqlQuery detach(dest.Db());
        RunSql(detach, QStringLiteral("DETACH DATABASE src"), {});
        reader.Db().rollback();
        return true;
    } catch (const TCopyCancelled &) {
        fCancelled = true;
        return false;
    } catch (const std::exception &e) {
        if (Log)
            Log(ReorgText::Fatal + QString::fromUtf8(e.what()));
        return false;
    }
}
