// The stores of the data module fill the slots of a command themselves; the synchronisation turns
// what they hand over into a sync command. For every operation whose store exists, the document
// of a local write must equal the one the matching command function builds from the same values:
// otherwise a receiver would read the store's values from the wrong slots.
#include "tests/cloud/sync/SyncTestSupport.h"

#include "tests/data/MasterDataFixture.h"

using namespace SyncTest;

namespace {

// Every test starts from rows whose sync ids the expected commands name as literals, so a changed
// row here needs the same change in the cases below.
class StoreCommands : public MasterData::Fixture {
protected:
    // The rows are chosen for the cases: person 2 has no week yet, so writing that week makes a
    // new row, while person 1 has one to delete. Group 3 has neither a subgroup nor a cost unit
    // and is the one the group delete takes.
    QString InitialRows() const override
    {
        // Times are stored as 240000 parts of a day, so 80000 is 8.0 / 24 and 170000 is 17.0 / 24,
        // the values the journal delete expects back.
        return QStringLiteral(
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', 'A-1', 0, 'P1'), (2, 'Beat', 'Bolt', '', 0, 'P2');"
            "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES "
            "(1, 'Projekte', 0, 'G1'), (2, 'Kunde A', 1, 'G2'), (3, 'Leer', 0, 'G3');"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, Address, SyncID) VALUES "
            "(1, 'Beratung', 0, 2, 0, '', 'C1');"
            "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'K1'), "
            "(2, 'Test', 'TST', 'K2');"
            "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
            "(45678, 80000, 1, 1, 170000, 90000, 'Besprechung', 1);"
            "INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
            "(1, 80000, 80000, 80000, 80000, 80000, 0, 0)");
    }
};

// Both functions get the same data module. The first does the local write and reports its success,
// the second builds the command that write should equal.
struct Case {
    const char *name;
    std::function<bool(TDataMain &)> write;
    // Runs after the write: a store may make values of its own (a new group's sync id).
    std::function<std::unique_ptr<TSyncCmd>(TDataMain &)> command;
};

} // namespace

TEST_F(StoreCommands, ALocalWriteHandsOverTheDocumentOfItsCommand)
{
    const TSyncSender s = SenderA();
    const QString a = QStringLiteral("ANNA");
    // The expected commands carry the account of the data module, because the path compared at the
    // end contains it.
    const QString acc = dm.AccountID;
    // Shared between the two functions of the new group's case: the write stores the number it
    // got, the command reads it. It is captured by reference, so the order write, then command,
    // matters.
    qint64 newGroup = -1;
    // Deletes differ in what they carry. Journal entry, category, cost unit and group deletes
    // expect values of the stored row, such as "Test" and "TST" for K2, while the person and week
    // deletes expect the identifier alone, with empty texts and zeros.
    const Case cases[] = {
        {"journal entry",
         [&](TDataMain &d) { return d.InsertInJournal(1, 1, 45679, 8.5 / 24, 1.0, "Sitzung", a, 1, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoJournal(s, acc, 45679, 8.5 / 24, 1.0, "P1", "C1", "K1", "Sitzung", false); }},
        {"journal delete", [&](TDataMain &d) { return d.DeleteFromJournal(1, 45678, 8.0 / 24, a, uaCloudSynch); },
         [&](TDataMain &) {
             // The write names only person, day and start. End, cost unit, category and text must
             // come from the stored row, so the store has to get hold of them although it deletes
             // that row.
             return TSyncCmd::DoJournal(s, acc, 45678, 8.0 / 24, 17.0 / 24, "P1", "C1", "K1", "Besprechung", true);
         }},
        {"person",
         [&](TDataMain &d) {
             // The balance date has a fraction and the balance time is negative on purpose: both
             // sides must bring them into the integer slots in the same way, 45000.6 as 45000 and
             // -2.0 / 24 as -20000.
             return d.InsertOrUpdatePersonel("P3", "Claudia", "Keller", "C-3", "Weg 1", QString::fromUtf8("8000 Zürich"),
                                             45000.6, -2.0 / 24, 4, 3, a, uaCloudSynch);
         },
         [&](TDataMain &) {
             return TSyncCmd::DoPersonel(s, acc, "P3", "Claudia", "Keller", "C-3", "Weg 1",
                                         QString::fromUtf8("8000 Zürich"), 45000.6, -2.0 / 24, 4, 3, false);
         }},
        {"person delete", [&](TDataMain &d) { return d.DeletePersonel("P2", a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoPersonel(s, acc, "P2", "", "", "", "", "", 0, 0, 0, 0, true); }},
        {"person order", [&](TDataMain &d) { return d.ExchangePersonIds("P1", "P2", 1, 2, a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoExchangePersIds(s, acc, "P1", "P2", 1, 2); }},
        {"category", [&](TDataMain &d) { return d.InsertOrUpdateCat("K3", "Reise", "RS", 3, a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoCategory(s, acc, "K3", "Reise", "RS", 3, false); }},
        {"category delete", [&](TDataMain &d) { return d.DeleteCat("K2", a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoCategory(s, acc, "K2", "Test", "TST", 2, true); }},
        {"category order", [&](TDataMain &d) { return d.ExchangeCatIds("K1", "K2", 1, 2, a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoExchangeCatIds(s, acc, "K1", "K2", 1, 2); }},
        {"cost unit",
         [&](TDataMain &d) { return d.InsertOrUpdateCost("C5", "Support", 16, 2, 5, 2, "Thun", a, true, false, uaCloudSynch); },
         [&](TDataMain &) {
             // The store is given the number of the group, but a receiver gets the group's sync id
             // and its path, built from the names of group 2 and its parent 1.
             return TSyncCmd::DoCost(s, acc, "C5", "Support", "Thun", "G2", "Projekte/Kunde A", 16, 2, 5, false);
         }},
        {"cost unit delete", [&](TDataMain &d) { return d.DeleteCost(1, a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoCost(s, acc, "C1", "Beratung", "", "", "", 0, 0, 1, true); }},
        {"new cost group",
         [&](TDataMain &d) {
             // The number is kept for the expected command. A result of zero or less counts as a
             // failed write.
             newGroup = d.CreateNewGroup(2, "Team");
             return newGroup > 0;
         },
         [&](TDataMain &d) {
             // The sync id can be asked for only after the write, since the store makes it. The
             // path is that of the parent group and does not include "Team".
             return TSyncCmd::DoCostGroup(s, acc, d.GetCostGroupSID(newGroup), "Team", "G2", "Projekte/Kunde A",
                                          static_cast<int>(newGroup), false);
         }},
        {"cost group renamed", [&](TDataMain &d) { return d.ChangeGroupName(2, "Kunde B"); },
         [&](TDataMain &) { return TSyncCmd::DoCostGroup(s, acc, "G2", "Kunde B", "G1", "Projekte", 2, false); }},
        {"cost group delete", [&](TDataMain &d) { return d.DeleteGroup(3); },
         [&](TDataMain &) { return TSyncCmd::DoCostGroup(s, acc, "G3", "Leer", "", "", 3, true); }},
        {"week",
         [&](TDataMain &d) {
             // Seven days do not fit the six integer slots, so the last value, 25000, travels in
             // the float slot.
             return d.InsertOrUpdatePTime("P2", 80000, 81000, 82000, 83000, 84000, 10000, 25000, a, uaCloudSynch);
         },
         [&](TDataMain &) { return TSyncCmd::DoPTime(s, acc, "P2", 80000, 81000, 82000, 83000, 84000, 10000, 25000, false); }},
        {"week delete", [&](TDataMain &d) { return d.DeletePTime("P1", a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoPTime(s, acc, "P1", 0, 0, 0, 0, 0, 0, 0, true); }},
        {"seasonal day", [&](TDataMain &d) { return d.InsertUpdateDeleteSTime("", 45680.3, 42000, a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoSTime(s, acc, "", 45680.3, 42000); }},
        {"setting", [&](TDataMain &d) { return d.UpdateControl("Options.Currency", QString(), "EUR", a, uaCloudSynch); },
         [&](TDataMain &) { return TSyncCmd::DoControl(s, acc, "Options.Currency", QString(), "EUR"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the initial rows again: "category delete" removes K2, which "category
        // order" then exchanges with K1.
        Reset();
        // A failed write ends the whole test, so the cases after it do not run. The last audit
        // text is printed to show why the store refused.
        ASSERT_TRUE(c.write(dm)) << lastAudit().toStdString();
        // One write must hand over exactly one command. The check also protects the access to the
        // first element below.
        ASSERT_EQ(sink.commands.size(), 1u);
        const std::unique_ptr<TSyncCmd> handedOver = TSyncCmd::FromCommandData(s, sink.commands[0]);
        const std::unique_ptr<TSyncCmd> expected = c.command(dm);
        EXPECT_EQ(JSONText(PayloadFields(*handedOver->SyncDoc())), JSONText(PayloadFields(*expected->SyncDoc())));
        // Only the first three parts of the path are compared. The fourth is the document id,
        // which is made anew for each command and so differs between the two.
        EXPECT_EQ(handedOver->SyncDoc()->DocumentPathWithinDatabase().mid(0, 3),
                  expected->SyncDoc()->DocumentPathWithinDatabase().mid(0, 3));
    }
}
