// The sync-identifier maps: look-ups in both directions, what each one caches, and the rebuilds.
#include "tests/data/MasterDataFixture.h"

using namespace MasterData;

namespace {

// PersSID, CostSID and CatSID map ids to sync ids, and the maps ending in Re go the other way.
// Connecting fills all six, so a test that wants to see what one look-up caches has to call
// clearCaches first and compare caches() afterwards. Cost groups have sync ids too, but none of
// the six caches holds them.
class SyncIdMaps : public Fixture {
protected:
    QString InitialRows() const override
    {
        // Group 3 has a NULL SyncID, which covers a row that exists but has no sync id.
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (1, 'Anna', 'Muster', 0, 'P1'), "
            "(2, 'Beat', 'Keller', 1, 'P2');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES (1, 'Beratung', 0, 0, 'C1'), "
            "(2, 'Support', 0, 1, 'C2');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1'), "
            "(2, 'Test', 'TST', 'K2');"
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1'), "
            "(2, 'Kunde A', 1, 'G2'), (3, 'Alt', 0, NULL);");
    }

    // Empties the memory only; the rows stay, so the next look-up of a known id has to go to the
    // database.
    void clearCaches()
    {
        dm.PersSID.clear();
        dm.PersSIDRe.clear();
        dm.CostSID.clear();
        dm.CostSIDRe.clear();
        dm.CatSID.clear();
        dm.CatSIDRe.clear();
    }

    // The six caches, each as its sorted pairs.
    QString caches()
    {
        // QHash gives its entries in no fixed order, so the pairs are sorted as text to make the
        // result comparable, for example 1>C1,2>C2. The sort is by characters: >7, a pair with an
        // empty key, comes before C1>1.
        auto forward = [](const QHash<qint64, QString> &h) {
            QStringList l;
            for (auto it = h.begin(); it != h.end(); ++it)
                l << QStringLiteral("%1>%2").arg(it.key()).arg(it.value());
            l.sort();
            return l.join(QLatin1Char(','));
        };
        auto reverse = [](const QHash<QString, qint64> &h) {
            QStringList l;
            for (auto it = h.begin(); it != h.end(); ++it)
                l << QStringLiteral("%1>%2").arg(it.key()).arg(it.value());
            l.sort();
            return l.join(QLatin1Char(','));
        };
        // The six texts go into one arg call, which fills all places in a single pass, so a %
        // inside a sync id would not be taken for a place.
        return QStringLiteral("PersSID[%1] PersSIDRe[%2] CostSID[%3] CostSIDRe[%4] CatSID[%5] CatSIDRe[%6]")
            .arg(forward(dm.PersSID), reverse(dm.PersSIDRe), forward(dm.CostSID), reverse(dm.CostSIDRe),
                 forward(dm.CatSID), reverse(dm.CatSIDRe));
    }
};

// Runs a look-up and writes its answer as text: the value, or "throws: " and the message.
QString answer(const std::function<QString()> &lookup)
{
    // Just ELookupError becomes text; another exception leaves the function and fails the test.
    try {
        return lookup();
    } catch (const ELookupError &e) {
        return QStringLiteral("throws: ") + e.Message();
    }
}

// The out value is shown for false as well, so the cases also pin down what a failed look-up
// leaves in it.
QString tryText(bool found, const QString &value) { return (found ? QStringLiteral("true ") : QStringLiteral("false ")) + value; }

} // namespace

TEST_F(SyncIdMaps, EachLookUpAnswersAndFillsOnlyTheCacheItAsked)
{
    struct Case {
        const char *name;
        // The data module comes in as a parameter, so the lambdas need no capture.
        std::function<QString(TDataMain &)> lookup;
        QString expected;
        QString cachesAfter; // starting from empty caches
    };
    const QString empty = QStringLiteral("PersSID[] PersSIDRe[] CostSID[] CostSIDRe[] CatSID[] CatSIDRe[]");
    // In the cases that miss, out values start as x or 0, so an empty text or -1 afterwards proves
    // that the look-up overwrote them. An empty sync id is treated by kind: for persons and cost
    // units the Get functions throw, for categories and groups they return -1. A hit on a person,
    // cost unit or category fills just the direction that was asked; a miss or a group look-up
    // leaves the caches empty.
    const std::vector<Case> cases = {
        {"TryGetCostSIDbyID known", [](TDataMain &d) { QString s; bool f = d.TryGetCostSIDbyID(2, s); return tryText(f, s); },
         QStringLiteral("true C2"), QStringLiteral("PersSID[] PersSIDRe[] CostSID[2>C2] CostSIDRe[] CatSID[] CatSIDRe[]")},
        {"TryGetCostSIDbyID missing", [](TDataMain &d) { QString s = QStringLiteral("x"); bool f = d.TryGetCostSIDbyID(9, s); return tryText(f, s); },
         QStringLiteral("false "), empty},
        {"TryGetCostIDbySID known", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetCostIDbySID(QStringLiteral("C1"), i); return tryText(f, QString::number(i)); },
         QStringLiteral("true 1"), QStringLiteral("PersSID[] PersSIDRe[] CostSID[] CostSIDRe[C1>1] CatSID[] CatSIDRe[]")},
        {"TryGetCostIDbySID empty", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetCostIDbySID(QString(), i); return tryText(f, QString::number(i)); },
         QStringLiteral("false -1"), empty},
        {"GetCostSIDbyID missing", [](TDataMain &d) { return d.GetCostSIDbyID(77); },
         QStringLiteral("throws: Unknown CostId 77"), empty},
        {"GetCostIDbySID missing", [](TDataMain &d) { return QString::number(d.GetCostIDbySID(QStringLiteral("zz"))); },
         QStringLiteral("throws: Unknown CostSID zz"), empty},
        {"GetCostIDbySID empty", [](TDataMain &d) { return QString::number(d.GetCostIDbySID(QString())); },
         QStringLiteral("throws: Unknown CostSID "), empty},
        {"GetPersonSIDbyID known", [](TDataMain &d) { return d.GetPersonSIDbyID(1); },
         QStringLiteral("P1"), QStringLiteral("PersSID[1>P1] PersSIDRe[] CostSID[] CostSIDRe[] CatSID[] CatSIDRe[]")},
        {"GetPersonSIDbyID missing", [](TDataMain &d) { return d.GetPersonSIDbyID(99); },
         QStringLiteral("throws: Unknown PersonId 99"), empty},
        {"TryGetPersonIDbySID known", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetPersonIDbySID(QStringLiteral("P2"), i); return tryText(f, QString::number(i)); },
         QStringLiteral("true 2"), QStringLiteral("PersSID[] PersSIDRe[P2>2] CostSID[] CostSIDRe[] CatSID[] CatSIDRe[]")},
        {"TryGetPersonIDbySID missing", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetPersonIDbySID(QStringLiteral("P9"), i); return tryText(f, QString::number(i)); },
         QStringLiteral("false -1"), empty},
        {"GetPersonIDbySID missing", [](TDataMain &d) { return QString::number(d.GetPersonIDbySID(QStringLiteral("P9"))); },
         QStringLiteral("throws: Unknown PersonSID P9"), empty},
        {"GetPersonIDbySID empty", [](TDataMain &d) { return QString::number(d.GetPersonIDbySID(QString())); },
         QStringLiteral("throws: Unknown PersonSID "), empty},
        {"GetCatSIDbyID known", [](TDataMain &d) { return d.GetCatSIDbyID(2); },
         QStringLiteral("K2"), QStringLiteral("PersSID[] PersSIDRe[] CostSID[] CostSIDRe[] CatSID[2>K2] CatSIDRe[]")},
        {"GetCatSIDbyID below 0", [](TDataMain &d) { return d.GetCatSIDbyID(-1); }, QString(), empty},
        {"GetCatSIDbyID missing", [](TDataMain &d) { return d.GetCatSIDbyID(5); },
         QStringLiteral("throws: Unknown CatId 5"), empty},
        {"GetCatIDbySID known", [](TDataMain &d) { return QString::number(d.GetCatIDbySID(QStringLiteral("K1"))); },
         QStringLiteral("1"), QStringLiteral("PersSID[] PersSIDRe[] CostSID[] CostSIDRe[] CatSID[] CatSIDRe[K1>1]")},
        {"GetCatIDbySID empty", [](TDataMain &d) { return QString::number(d.GetCatIDbySID(QString())); },
         QStringLiteral("-1"), empty},
        {"GetCatIDbySID missing", [](TDataMain &d) { return QString::number(d.GetCatIDbySID(QStringLiteral("K7"))); },
         QStringLiteral("throws: Unknown CatSID K7"), empty},
        {"TryGetCatIDbySID empty", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetCatIDbySID(QString(), i); return tryText(f, QString::number(i)); },
         QStringLiteral("false -1"), empty},
        {"TryGetCatSIDbyID missing", [](TDataMain &d) { QString s = QStringLiteral("x"); bool f = d.TryGetCatSIDbyID(8, s); return tryText(f, s); },
         QStringLiteral("false "), empty},
        {"GetCostGroupSID known", [](TDataMain &d) { return d.GetCostGroupSID(2); }, QStringLiteral("G2"), empty},
        {"GetCostGroupSID top", [](TDataMain &d) { return d.GetCostGroupSID(0); }, QString(), empty},
        {"GetCostGroupSID below 0", [](TDataMain &d) { return d.GetCostGroupSID(-1); }, QString(), empty},
        {"GetCostGroupSID without SID", [](TDataMain &d) { return d.GetCostGroupSID(3); }, QString(), empty},
        {"GetCostGroupIDBySID known", [](TDataMain &d) { return QString::number(d.GetCostGroupIDBySID(QStringLiteral("G1"))); },
         QStringLiteral("1"), empty},
        {"GetCostGroupIDBySID empty", [](TDataMain &d) { return QString::number(d.GetCostGroupIDBySID(QString())); },
         QStringLiteral("-1"), empty},
        {"GetCostGroupIDBySID missing", [](TDataMain &d) { return QString::number(d.GetCostGroupIDBySID(QStringLiteral("G9"))); },
         QStringLiteral("throws: Unknown GroupSID G9"), empty},
        {"TryGetCostGroupIDBySID empty", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetCostGroupIDBySID(QString(), i); return tryText(f, QString::number(i)); },
         QStringLiteral("false -1"), empty},
        {"TryGetCostGroupIDBySID missing", [](TDataMain &d) { qint64 i = 0; bool f = d.TryGetCostGroupIDBySID(QStringLiteral("G9"), i); return tryText(f, QString::number(i)); },
         QStringLiteral("false -1"), empty},
        {"TryGetCostGroupSIDByID known", [](TDataMain &d) { QString s; bool f = d.TryGetCostGroupSIDByID(1, s); return tryText(f, s); },
         QStringLiteral("true G1"), empty},
        {"TryGetCostGroupSIDByID top", [](TDataMain &d) { QString s = QStringLiteral("x"); bool f = d.TryGetCostGroupSIDByID(0, s); return tryText(f, s); },
         QStringLiteral("false "), empty},
        {"TryGetCostGroupSIDByID missing", [](TDataMain &d) { QString s = QStringLiteral("x"); bool f = d.TryGetCostGroupSIDByID(9, s); return tryText(f, s); },
         QStringLiteral("false "), empty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed before each case: the connect and the case before have left pairs behind, which
        // could answer without the database and would show up in the comparison.
        clearCaches();
        EXPECT_EQ(answer([&] { return c.lookup(dm); }), c.expected);
        EXPECT_EQ(caches(), c.cachesAfter);
    }
}

TEST_F(SyncIdMaps, ACachedPairAnswersWithoutTheDatabase)
{
    clearCaches();
    // This first call reads the row and fills CostSID; the later one relies on that pair.
    EXPECT_EQ(dm.GetCostSIDbyID(1), QStringLiteral("C1"));
    // Changed behind the data module's back: the cache still answers.
    sql(QStringLiteral("UPDATE Cost SET SyncID = 'C1neu' WHERE CostId = 1"));
    // The table now says C1neu, so C1 can come just from the cache. A change made past the data
    // module stays unseen while the old pair is cached.
    EXPECT_EQ(dm.GetCostSIDbyID(1), QStringLiteral("C1"));
    // A category id below 0 is answered without asking the database at all.
    sql(QStringLiteral("DROP TABLE Cat"));
    // With the table gone a query would fail, so the empty answer shows that none was sent.
    EXPECT_EQ(dm.GetCatSIDbyID(-1), QString());
}

TEST_F(SyncIdMaps, TemporaryIdsOfAnExchangeAreReadEveryTimeAndNeverCached)
{
    // 10003 and 10004 are such temporary ids. A cached pair would go on answering for an id that
    // the row no longer has after the exchange.
    sql(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (10003, 'x', 'X', 'K3');"
                       "INSERT INTO Pers (PersID, FirstName, Style, SyncID) VALUES (10004, 'x', 0, 'P4')"));
    clearCaches();
    EXPECT_EQ(dm.GetCatSIDbyID(10003), QStringLiteral("K3"));
    EXPECT_EQ(dm.GetPersonSIDbyID(10004), QStringLiteral("P4"));
    qint64 id = 0;
    EXPECT_TRUE(dm.TryGetCatIDbySID(QStringLiteral("K3"), id));
    EXPECT_EQ(id, 10003);
    // Both directions are checked for the category, as the look-ups above went from id to sync id
    // and back.
    EXPECT_FALSE(dm.CatSID.contains(10003));
    EXPECT_FALSE(dm.CatSIDRe.contains(QStringLiteral("K3")));
    EXPECT_FALSE(dm.PersSID.contains(10004));
    sql(QStringLiteral("UPDATE Cat SET SyncID = 'K3b' WHERE CatId = 10003"));
    // The opposite of the cached case: the change made past the data module is seen at once.
    EXPECT_EQ(dm.GetCatSIDbyID(10003), QStringLiteral("K3b"));
}

TEST_F(SyncIdMaps, RebuildsEmptyTheirCachesAndReadEveryRow)
{
    // The connect filled all caches from the tables.
    EXPECT_EQ(caches(), QStringLiteral("PersSID[1>P1,2>P2] PersSIDRe[P1>1,P2>2] CostSID[1>C1,2>C2] CostSIDRe[C1>1,C2>2] "
                                       "CatSID[1>K1,2>K2] CatSIDRe[K1>1,K2>2]"));
    // CatShortText belongs to the category rebuild as well and leads from the short text to the
    // id.
    EXPECT_EQ(dm.CatShortText.value(QStringLiteral("TST"), -1), 2);

    // Rows without sync id are cached under the empty text; the reverse cache keeps the last.
    sql(QStringLiteral("DELETE FROM Cost WHERE CostId = 2; INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) "
                       "VALUES (5, 'a', 0, 0, ''), (7, 'b', 0, 0, '');"
                       "UPDATE Cat SET ShortText = 'NEU' WHERE CatId = 2"));
    // A pair without a row behind it: if the rebuild just added to the map, 99 would survive.
    dm.CostSID.insert(99, QStringLiteral("stale"));
    dm.SetCostOrder();
    dm.SetCatOrder();
    // Rows 5 and 7 both have an empty sync id. From id to sync id each keeps its own pair, but the
    // way back has a single place for the empty key, so 7 replaces 5. The person pairs are still
    // those of the connect, as neither call concerns them.
    EXPECT_EQ(caches(), QStringLiteral("PersSID[1>P1,2>P2] PersSIDRe[P1>1,P2>2] CostSID[1>C1,5>,7>] CostSIDRe[>7,C1>1] "
                                       "CatSID[1>K1,2>K2] CatSIDRe[K1>1,K2>2]"));
    // The old short text must go, otherwise TST would still lead to category 2.
    EXPECT_FALSE(dm.CatShortText.contains(QStringLiteral("TST")));
    EXPECT_EQ(dm.CatShortText.value(QStringLiteral("NEU"), -1), 2);
    // A rebuild that succeeds writes no audit line.
    EXPECT_EQ(auditRows(), QString());
}

TEST_F(SyncIdMaps, AFailedRebuildIsAuditedAsFatal)
{
    sql(QStringLiteral("DROP TABLE Cost; DROP TABLE Cat"));
    // Neither call throws; each audits its own failure, so the second runs although the first
    // found no table.
    dm.SetCostOrder();
    dm.SetCatOrder();
    const QStringList rows = auditRows().split(QLatin1Char('\n'));
    // Stops here on another count, since the lines below index rows 0 and 1.
    ASSERT_EQ(rows.size(), 2);
    // The audit text carries the message of the database behind the fixed beginning, so the
    // missing table can be read from it; of that message, just the part that names the table is
    // compared.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1|0|Ausnahmefehler während SetCostOrder: ")) &&
                rows[0].contains(QStringLiteral("no such table: Cost")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1|0|Ausnahmefehler während SetCatOrder: ")) &&
                rows[1].contains(QStringLiteral("no such table: Cat")))
        << rows[1].toStdString();
}

TEST(GenerateSID, GivesNewIdentifiersOfTheRowKind)
{
    // The call is static, so the test does without the fixture and its database.
    const QString a = TDataMain::GenerateSID();
    const QString b = TDataMain::GenerateSID();
    EXPECT_EQ(a.size(), 22);
    EXPECT_EQ(b.size(), 22);
    // Just length and difference are checked, as the characters themselves change from call to
    // call.
    EXPECT_NE(a, b);
}
