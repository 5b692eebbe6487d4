// An export comes back as the same rows: the sample's journal and expenses exported as CSV and
// TXT under de_CH and de_DE, imported into an empty database (every unknown person, cost unit and
// category created) and into one that holds the master data, compared with the sqlite3 tool by
// names, paths and short texts; a second import adds no row and no audit entry.
#include "data/MainData.h"
#include "dialogs/ImportRun.h"
#include "reports/ExportRows.h"
#include "tests/data/CoreFixtures.h"
#include "tests/dialogs/ImportFixtures.h"
#include "tests/reports/ExportFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ExportFixture;
using ImportFixtures::ScriptedAsker;

namespace {

// A text as it comes back: every line break CR LF (the export writes "|"), a tab a blank, and the
// characters Windows-1252 has no byte for a "?".
QString normalised(const QString &column)
{
    return QStringLiteral("replace(replace(replace(replace(replace(replace(replace(%1, char(13) || char(10), "
                          "char(10)), char(13), char(10)), '|', char(10)), char(9), ' '), 'Ω', '?'), '😀', '?'), "
                          "char(10), char(13) || char(10))")
        .arg(column);
}

// The cost paths of a database's folders.
QString groupPaths(const QString &schema, const QString &name)
{
    return QStringLiteral("%2(id, path) AS (SELECT GroupID, GroupName FROM %1.CostGrp WHERE (Parent <= 0) OR "
                          "(Parent IS NULL) UNION ALL SELECT g.GroupID, %2.path || '/' || g.GroupName FROM %1.CostGrp g "
                          "JOIN %2 ON g.Parent = %2.id)")
        .arg(schema, name);
}

// Journal rows by names, paths and short texts (a category that is none or gone counts as none).
QString journalRows(const QString &schema, const QString &paths)
{
    return QStringLiteral("SELECT j.ActDate, j.StartTime, j.EndTime %% 240000, j.Time100Min, %3, p.FirstName, "
                          "p.LastName, COALESCE(%2.path || '/', '') || c.CostName, COALESCE(k.ShortText, '') "
                          "FROM %1.Journal j JOIN %1.Pers p ON p.PersID = j.PersId JOIN %1.Cost c ON c.CostId = j.CostId "
                          "LEFT JOIN %2 ON %2.id = c.GroupID LEFT JOIN %1.Cat k ON k.CatId = j.CatId")
        .arg(schema, paths, normalised(QStringLiteral("j.Text")))
        .replace(QLatin1String("%%"), QLatin1String("%"));
}

QString expenseRows(const QString &schema, const QString &paths)
{
    return QStringLiteral("SELECT e.ActDate, e.Typ, p.FirstName, p.LastName, COALESCE(%2.path || '/', '') || "
                          "c.CostName, e.BelegNo, %3, e.Amount, e.Param1, e.Param2, round(e.Param3, 6), e.Param4 "
                          "FROM %1.Expense e JOIN %1.Pers p ON p.PersID = e.PersId JOIN %1.Cost c ON c.CostId = e.CostId "
                          "LEFT JOIN %2 ON %2.id = c.GroupID")
        .arg(schema, paths, normalised(QStringLiteral("e.Text")));
}

// "rows only in the source|rows only in the target|rows of the source|rows of the target" of
// the journal and of the expenses.
QString compare(const QString &source, const QString &target)
{
    QString out;
    for (const bool expenses : {false, true}) {
        const QString a = expenses ? expenseRows(QStringLiteral("src"), QStringLiteral("gs"))
                                   : journalRows(QStringLiteral("src"), QStringLiteral("gs"));
        const QString b = expenses ? expenseRows(QStringLiteral("main"), QStringLiteral("gt"))
                                   : journalRows(QStringLiteral("main"), QStringLiteral("gt"));
        const QString sql = QStringLiteral("ATTACH '%1' AS src; WITH RECURSIVE %2, %3 SELECT "
                                           "(SELECT COUNT(*) FROM (%4 EXCEPT %5)), (SELECT COUNT(*) FROM (%5 EXCEPT %4)), "
                                           "(SELECT COUNT(*) FROM (%4)), (SELECT COUNT(*) FROM (%5));")
                                .arg(source, groupPaths(QStringLiteral("src"), QStringLiteral("gs")),
                                     groupPaths(QStringLiteral("main"), QStringLiteral("gt")), a, b);
        out += (expenses ? QStringLiteral(" expenses ") : QStringLiteral("journal ")) + TestDb::Sql(target, sql);
    }
    return out;
}

qint64 count(TDataMain &dm, const QString &table)
{
    QSqlQuery q(dm.Database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return q.next() ? q.value(0).toLongLong() : -1;
}

class RoundTripTest : public ::testing::TestWithParam<std::tuple<const char *, TExportKind>> {
protected:
    void SetUp() override
    {
        folder = TestSupport::NewTempDir();
        source = QDir(folder).filePath(QStringLiteral("Quelle.sdb"));
        OpenEmpty(sourceDm, source);
        FillSample(sourceDm);
    }
    // The journal and the expenses of every date into two files of the kind.
    QStringList exportAll(TExportKind kind)
    {
        QStringList files;
        for (const bool expenses : {false, true}) {
            TExportCriteria c;
            c.Expenses = expenses;
            c.Kind = kind;
            c.DateFlag = false;
            c.UseWorkCat = true;
            const QString file = QDir(folder).filePath((expenses ? QStringLiteral("spesen") : QStringLiteral("journal")) +
                                                       (kind == ekCsv ? QStringLiteral(".csv") : QStringLiteral(".txt")));
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            TExportRowWriter writer(sourceDm, c);
            EXPECT_TRUE(writer.Write(out).Ok);
            files << file;
        }
        return files;
    }
    qint64 importAll(TDataMain &dm, const QStringList &files, ScriptedAsker &asker)
    {
        qint64 written = 0;
        for (const QString &file : files) {
            TImportRun run(dm, asker);
            run.Today = QDate(2026, 1, 1);
            EXPECT_EQ(run.Run(file), TImportRun::irFinished) << asker.errors.join(QLatin1Char('/')).toStdString();
            written += run.Written();
        }
        return written;
    }

    QString folder, source;
    TDataMain sourceDm;
};

} // namespace

TEST_P(RoundTripTest, IntoAnEmptyDatabaseAndAgain)
{
    const auto [locale, kind] = GetParam();
    LocaleScope scope(QString::fromLatin1(locale));
    const QStringList files = exportAll(kind);
    const QString target = QDir(folder).filePath(QStringLiteral("Ziel.sdb"));
    TDataMain dm;
    OpenEmpty(dm, target);
    CoreFixtures::RecordingSink sink;
    dm.SetSyncCommandSink(&sink);
    ScriptedAsker asker;
    EXPECT_EQ(importAll(dm, files, asker), 7 + 5);
    // Two persons, two cost units and the categories "BER" and "E,T" were unknown.
    EXPECT_EQ(asker.questions.size(), 6) << asker.questions.join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(asker.inputs.size(), 2);
    EXPECT_TRUE(asker.okCancel.isEmpty()) << asker.okCancel.join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(compare(source, target), QStringLiteral("journal 0|0|7|7 expenses 0|0|5|5"));

    // The master data made by the import has sync ids and went to the other installations before
    // the first row that uses it.
    EXPECT_EQ(TestDb::Sql(target, QStringLiteral("SELECT COUNT(*) FROM Pers WHERE SyncID = '' OR SyncID IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(TestDb::Sql(target, QStringLiteral("SELECT COUNT(*) FROM Cat WHERE SyncID = '' OR SyncID IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(TestDb::Sql(target, QStringLiteral("SELECT COUNT(*) FROM Cost WHERE SyncID = '' OR SyncID IS NULL")),
              QStringLiteral("0"));
    QStringList order;
    for (const TSyncCommandData &c : sink.commands)
        order << QString::number(static_cast<int>(c.SyncOp));
    const auto firstOf = [&](TSynchOp op) { return order.indexOf(QString::number(static_cast<int>(op))); };
    ASSERT_GE(firstOf(soInsertJournal), 0);
    for (const TSynchOp op : {soInsertOrUpdatePersonel, soInsertOrUpdateCost, soInsertOrUpdateCat, soInsertOrUpdateCostGroup})
        EXPECT_LT(firstOf(op), firstOf(soInsertJournal)) << static_cast<int>(op);
    for (const TSyncCommandData &c : sink.commands) {
        if (c.SyncOp == soInsertJournal) {
            EXPECT_FALSE(c.PersSID.isEmpty() || c.CostSID.isEmpty());
        }
    }

    // Again: nothing is written, nothing asked, nothing audited, nothing sent.
    const qint64 audit = count(dm, QStringLiteral("AuditTrail"));
    const size_t sent = sink.commands.size();
    ScriptedAsker again;
    EXPECT_EQ(importAll(dm, files, again), 0);
    EXPECT_EQ(again.asked(), 0);
    EXPECT_EQ(count(dm, QStringLiteral("AuditTrail")), audit);
    EXPECT_EQ(sink.commands.size(), sent);
    EXPECT_EQ(compare(source, target), QStringLiteral("journal 0|0|7|7 expenses 0|0|5|5"));
    dm.SetSyncCommandSink(nullptr);
}

TEST_P(RoundTripTest, IntoADatabaseWithTheMasterData)
{
    const auto [locale, kind] = GetParam();
    LocaleScope scope(QString::fromLatin1(locale));
    const QStringList files = exportAll(kind);
    const QString target = QDir(folder).filePath(QStringLiteral("Stamm.sdb"));
    TDataMain dm;
    OpenEmpty(dm, target);
    // Other ids than in the source: a person and a cost unit first.
    EXPECT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Zoe"), QStringLiteral("Zahn"),
                                          QString(), QString(), QString(), 0, 0, 0, 1, QStringLiteral("T"), uaCloudSynch));
    EXPECT_TRUE(dm.InsertOrUpdateCost(TDataMain::GenerateSID(), QStringLiteral("Vorher"), 0, 0, 1, 0, QString(),
                                      QStringLiteral("T"), true, false, uaCloudSynch));
    {
        // The sample's master data under the next ids.
        TDataMain &d = dm;
        const QString who = QStringLiteral("T");
        EXPECT_TRUE(d.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Jürg"), QStringLiteral("Müller"),
                                             QString(), QString(), QString(), 0, 0, 0, 2, who, uaCloudSynch));
        EXPECT_TRUE(d.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QString(), QStringLiteral("Meier"), QString(),
                                             QString(), QString(), 0, 0, 0, 3, who, uaCloudSynch));
        EXPECT_TRUE(d.InsertOrUpdateCat(TDataMain::GenerateSID(), QStringLiteral("x"), QStringLiteral("E,T"), 4, who,
                                        uaCloudSynch));
        EXPECT_TRUE(d.InsertOrUpdateCat(TDataMain::GenerateSID(), QStringLiteral("y"), QStringLiteral("BER"), 5, who,
                                        uaCloudSynch));
        const qint64 projects = d.CreateNewGroup(0, QStringLiteral("Projekte"));
        const qint64 customer = d.CreateNewGroup(projects, QStringLiteral("Kunde A"));
        EXPECT_TRUE(d.InsertOrUpdateCost(TDataMain::GenerateSID(), QStringLiteral("Büro"), 0, 0, 2, 0, QString(), who,
                                         true, false, uaCloudSynch));
        EXPECT_TRUE(d.InsertOrUpdateCost(TDataMain::GenerateSID(), QStringLiteral("Beratung"), 0, 0, 3, customer,
                                         QString(), who, true, false, uaCloudSynch));
    }
    ScriptedAsker asker;
    EXPECT_EQ(importAll(dm, files, asker), 12);
    EXPECT_EQ(asker.asked(), 0) << asker.questions.join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(compare(source, target), QStringLiteral("journal 0|0|7|7 expenses 0|0|5|5"));
}

INSTANTIATE_TEST_SUITE_P(LocalesAndKinds, RoundTripTest,
                         ::testing::Combine(::testing::Values("de_CH", "de_DE"), ::testing::Values(ekCsv, ekTxt)));
