// The chunked model under the journal query on 20,000 rows with small chunks: the row count
// before any scrolling (on the main thread or in the background), a far row without the rows
// between, every order of the order table equal to the sqlite3 tool's ORDER BY whether read
// forwards or backwards with chunks dropped on the way, the select-all total, streaming from
// the middle and the search for a row.
#include "tests/data/MasterDataFixture.h"

#include <QSqlQuery>

using namespace MasterData;

namespace {

constexpr qint64 First = 45000;
constexpr int Rows = 20000;

class ChunkedJournal : public Fixture {
protected:
    QString InitialRows() const override
    {
        // Seven persons, nine cost units (the tenth is missing: its rows have no cost name),
        // twenty rows a day over a thousand days.
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1,'Anna','A','',0,'P1'),(2,'Beat','B','',0,'P2'),(3,'Carla','C','',0,'P3'),(4,'Dora','D','',0,'P4'),"
            "(5,'Emil','E','',0,'P5'),(6,'Fritz','F','',0,'P6'),(7,'Gina','G','',0,'P7');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1,'Kaffee',0,0,0,'C1'),(2,'Beratung',0,0,0,'C2'),(3,'Zügeln',0,0,0,'C3'),(4,'Analyse',0,0,0,'C4'),"
            "(5,'beratung',0,0,0,'C5'),(6,'Beratung',0,0,0,'C6'),(7,'Ablage',0,0,0,'C7'),(8,'Xylo',0,0,0,'C8'),"
            "(9,'Mittag',0,0,0,'C9');"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
            "SELECT 45000 + i / 20, (i % 20) * 5000, 1 + (i * 7) % 7 + (i % 7), 1 + (i * 13) % 10, "
            "(i % 20) * 5000 + 1000 + (i % 3) * 500, 1000 + (i % 3) * 500, 'T' || i, -1 FROM n");
    }

    void SetUp() override
    {
        Fixture::SetUp();
        // The whole journal in the period.
        dm.JournalQuery().SetRange(First, First + 1000);
    }

    TJournalModel *open(int chunk, int maxChunks, int budgetMs = 1000)
    {
        TJournalModel *model = dm.JournalModel();
        model->ChunkSize = chunk;
        model->MaxChunks = maxChunks;
        model->CountBudgetMs = budgetMs;
        dm.JournalQuery().Open(dm.Database());
        return model;
    }

    // The statement with its values written in, for the sqlite3 tool.
    QString cliStatement(const QString &columns)
    {
        QString text = dm.JournalQuery().SelectText();
        text.replace(QStringLiteral(":FDate"), QString::number(dm.JournalQuery().FDate()));
        text.replace(QStringLiteral(":EDate"), QString::number(dm.JournalQuery().EDate()));
        text.replace(QStringLiteral(":PersId"), QString::number(dm.JournalQuery().FilterPersonId()));
        const int from = text.indexOf(QStringLiteral(" FROM "));
        return QStringLiteral("SELECT ") + columns + text.mid(from);
    }

    static QString rowText(TJournalModel *model, int r)
    {
        return model->Value(r, TJournalModel::colPersId).toString() + QLatin1Char('|') +
               model->Value(r, TJournalModel::colActDate).toString() + QLatin1Char('|') +
               model->Value(r, TJournalModel::colStartTime).toString();
    }
};

} // namespace

TEST_F(ChunkedJournal, KnowsItsRowCountBeforeAnyScrolling)
{
    TJournalModel *model = open(50, 4);
    EXPECT_TRUE(model->RowCountKnown());
    EXPECT_EQ(model->rowCount(), Rows);
    EXPECT_EQ(model->FetchedRows(), 50);
    EXPECT_FALSE(model->canFetchMore());

    // A count that may not hold up the main thread goes on in the background; meanwhile the
    // model grows chunk by chunk as a view would scroll.
    model->CountBudgetMs = 0;
    dm.JournalQuery().Refresh();
    EXPECT_FALSE(model->RowCountKnown());
    EXPECT_EQ(model->rowCount(), 50);
    ASSERT_TRUE(model->canFetchMore());
    model->fetchMore();
    EXPECT_EQ(model->rowCount(), 100);
    ASSERT_TRUE(model->WaitForRowCount());
    EXPECT_EQ(model->rowCount(), Rows);
    EXPECT_EQ(sql(cliStatement(QStringLiteral("count(*)"))), QString::number(Rows));
    // The rows fetched meanwhile are the ones the statement gives first.
    EXPECT_EQ(rowText(model, 60), sql(cliStatement(QStringLiteral("Journal.PersId, ActDate, StartTime")) +
                                      QStringLiteral(" LIMIT 1 OFFSET 60")));
}

TEST_F(ChunkedJournal, AFarRowIsFetchedWithoutTheRowsBetween)
{
    dm.SetOrder(true, otCost);
    TJournalModel *model = open(50, 4);
    const int queries = model->ChunkQueries();
    for (int r : {19990, 10025, 7})
        EXPECT_EQ(rowText(model, r), sql(cliStatement(QStringLiteral("Journal.PersId, ActDate, StartTime")) +
                                         QStringLiteral(" LIMIT 1 OFFSET %1").arg(r)))
            << r;
    // One statement per chunk reached; the first chunk was there already.
    EXPECT_EQ(model->ChunkQueries() - queries, 2);
    EXPECT_EQ(model->FetchedRows(), 150);
}

TEST_F(ChunkedJournal, EveryOrderEqualsTheSqliteToolForwardsAndBackwards)
{
    struct Case {
        bool dir;
        TOrderTyp typ;
        bool backwards;
    };
    const Case cases[] = {{true, otDate, false},  {false, otDate, false}, {true, otPers, false},
                          {false, otPers, false}, {true, otCost, false},  {false, otCost, false},
                          {true, otDate, true},   {false, otCost, true},  {true, otCost, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.typ) + (c.dir ? " ascending" : " descending") +
                     (c.backwards ? " read backwards" : ""));
        dm.SetOrder(c.dir, c.typ);
        // Two chunks in memory: every step past them drops one and seeks from a neighbour.
        TJournalModel *model = open(500, 2);
        ASSERT_EQ(model->rowCount(), Rows);
        QStringList rows;
        rows.reserve(Rows);
        if (c.backwards) {
            for (int r = Rows - 1; r >= 0; --r)
                rows.prepend(rowText(model, r));
        } else {
            for (int r = 0; r < Rows; ++r)
                rows << rowText(model, r);
        }
        EXPECT_LE(model->FetchedRows(), 1000);
        const QString expected = sql(cliStatement(QStringLiteral("Journal.PersId, ActDate, StartTime")));
        EXPECT_TRUE(rows.join(QLatin1Char('\n')) == expected);
    }
}

TEST_F(ChunkedJournal, SelectAllTotalAndStreamingFollowTheStatement)
{
    dm.SetOrder(false, otPers);
    dm.JournalQuery().SetPersonFilter(false, 3);
    TJournalModel *model = open(50, 4);
    const QVector<QVariant> total = model->Aggregate({QStringLiteral("count(*)"), QStringLiteral("sum(Time100Min)")});
    EXPECT_EQ(total[0].toString() + QLatin1Char('|') + total[1].toString(),
              sql(cliStatement(QStringLiteral("count(*), sum(Time100Min)"))));
    EXPECT_EQ(total[0].toInt(), model->rowCount());

    // Rows 120 to 299 streamed one by one, as a copy of a selection reads them.
    QStringList streamed;
    model->ForEachRow(120, 299, [&](const QVector<QVariant> &v) {
        streamed << v[TJournalModel::colPersId].toString() + QLatin1Char('|') + v[TJournalModel::colActDate].toString() +
                        QLatin1Char('|') + v[TJournalModel::colStartTime].toString() + QLatin1Char('|') +
                        model->ValueOf(v, TJournalModel::colPersName).toString();
        return true;
    });
    EXPECT_EQ(streamed.join(QLatin1Char('\n')),
              sql(cliStatement(QStringLiteral("Journal.PersId, ActDate, StartTime, FirstName || ' ' || LastName")) +
                  QStringLiteral(" LIMIT 180 OFFSET 120")));
}

TEST_F(ChunkedJournal, SeeksFindTheirRowBySql)
{
    dm.SetOrder(true, otCost);
    TJournalModel *model = open(50, 4);
    // The first row of person 5 on or after day 45500 from row 3000 on, in cost order.
    const int from = 3000;
    const int found = model->FindFirst(QStringLiteral("Journal.PersId = :p AND ActDate >= :d"),
                                       {{QStringLiteral(":p"), 5}, {QStringLiteral(":d"), 45500}}, from);
    ASSERT_GE(found, from);
    EXPECT_EQ(model->Value(found, TJournalModel::colPersId).toInt(), 5);
    EXPECT_GE(model->Value(found, TJournalModel::colActDate).toInt(), 45500);
    // No row between matches: the tool lists the rows of the order with their numbers.
    const QString firstMatch =
        sql(QStringLiteral("SELECT n FROM (SELECT row_number() OVER () - 1 AS n, p, d FROM (") +
            cliStatement(QStringLiteral("Journal.PersId AS p, ActDate AS d")) +
            QStringLiteral(")) WHERE n >= %1 AND p = 5 AND d >= 45500 LIMIT 1").arg(from));
    EXPECT_EQ(QString::number(found), firstMatch);
    EXPECT_EQ(model->FindFirst(QStringLiteral("Journal.PersId = 99"), {}, 0), -1);
}
