// The full paths of every cost unit from one read: the same texts as the path of each unit.
#include "tests/data/MasterDataFixture.h"

using namespace MasterData;

namespace {

class CostPaths : public Fixture {
protected:
    QString InitialRows() const override
    {
        // Units at the top, in a folder, two levels down, below a circle of received changes,
        // in a group without row.
        return QStringLiteral(
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1'), "
            "(2, 'Kunde A', 1, 'G2'), (3, 'Intern', -1, 'G3'), (6, 'Kreis A', 7, 'G6'), (7, 'Kreis B', 6, 'G7'), "
            "(8, 'Unten', 6, 'G8'), (10, 'Ohne Eltern', NULL, 'G10');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Beratung', 0, 2, 0, 'C1'), (2, 'Support', 0, 0, 2, 'C2'), (3, 'Ferien', 0, 3, 1, 'C3'), "
            "(4, 'Rund', 0, 8, 0, 'C4'), (5, 'Lose', 0, 10, 0, 'C5'), (6, 'Verwaist', 0, 99, 0, 'C6')");
    }
};

} // namespace

TEST_F(CostPaths, EveryUnitsPathAsTheSingleLookUpGivesIt)
{
    for (const bool space : {false, true}) {
        SCOPED_TRACE(space);
        const QHash<qint64, QString> paths = dm.GetCostFullPaths(space);
        EXPECT_EQ(paths.size(), 6);
        for (qint64 id = 1; id <= 6; ++id)
            EXPECT_EQ(paths.value(id), dm.GetCostPosFullPath(id, space)) << id;
    }
    const QHash<qint64, QString> paths = dm.GetCostFullPaths();
    EXPECT_EQ(paths.value(1), QStringLiteral("Projekte/Kunde A/Beratung"));
    EXPECT_EQ(paths.value(2), QStringLiteral("Support"));
    EXPECT_EQ(paths.value(4), QStringLiteral("Kreis B/Kreis A/Unten/Rund"));
    EXPECT_EQ(paths.value(6), QStringLiteral("Verwaist"));
    EXPECT_FALSE(paths.contains(7));
}
