// The sync commands: which value of each operation goes into which slot, the delete twins, the
// stop command, commands rebuilt from table Sync, and the sender identity of each command.
#include "tests/cloud/sync/SyncTestSupport.h"

#include <stdexcept>

using namespace SyncTest;

namespace {

// Builds the expected slots for the common test account. The lists for integers and texts may be
// shorter than six and five: the rest of a std::array is then zero or empty, so {6} means 6
// followed by five zeros.
TSyncCommandData Slots(TSynchOp op, const QString &pers, const QString &cost, const QString &cat,
                       std::array<qint32, 6> pi, double pf, std::array<QString, 5> ps)
{
    TSyncCommandData d;
    d.SyncOp = op;
    d.AccountID = Account;
    d.PersSID = pers;
    d.CostSID = cost;
    d.CatSID = cat;
    d.PI = pi;
    d.PF = pf;
    d.PS = ps;
    return d;
}

using TMaker = std::function<std::unique_ptr<TSyncCmd>(bool ToDelete)>;

// Every data command with distinct values, as the insert (false) or the delete (true).
struct TOperation {
    const char *name;
    TMaker make;
    TSynchOp insertOp;
    TSynchOp deleteOp; // the same as insertOp for operations without a delete twin
    // The slots of the insert form, that is of make(false). The delete form is compared with the
    // insert instead of having a list of its own.
    TSyncCommandData expect;
};

// The table is built anew on each call, and both tests that loop over it get the same operations
// and values.
std::vector<TOperation> Operations()
{
    // The makers capture the sender by value, because they are called after this function has
    // returned.
    const TSyncSender s = SenderA();
    // Slots do not simply follow the order of the arguments. Exchanging persons 4 and 5 puts 5
    // into the second integer and 4 into the fourth, whereas exchanging categories 7 and 8 fills
    // the first two and puts the second category's id into the cost slot. A cost group has its own
    // id and its parent's among the texts, not in the three id slots.
    return {
        {"DoJournal",
         [s](bool del) {
             // The day loses its fraction, 45678.9 becoming 45678. The start 8.5 / 24 becomes
             // 85000 at 240000 parts a day, and the end 1.0, midnight at the end of the day,
             // becomes 0.
             return TSyncCmd::DoJournal(s, Account, 45678.9, 8.5 / 24, 1.0, "P1", "C1", "K1", "Sitzung", del);
         },
         soInsertJournal, soDeleteJournal, Slots(soInsertJournal, "P1", "C1", "K1", {45678, 85000, 0}, 0, {"Sitzung"})},
        {"DoExpense",
         [s](bool del) {
             // This operation uses all six integers and the float, so it shows a shift by one slot
             // anywhere in the row: the day comes first, then 17, 3, 4550, 5 and 6 in the order of
             // the arguments.
             return TSyncCmd::DoExpense(s, Account, 45679, "P2", "C2", "Taxi", 17, 3, 4550, 5, 6, 7.75, "CHF", del);
         },
         soInsertOrUpdateExpense, soDeleteExpense,
         Slots(soInsertOrUpdateExpense, "P2", "C2", "", {45679, 17, 3, 4550, 5, 6}, 7.75, {"Taxi", "CHF"})},
        {"DoPersonel",
         [s](bool del) {
             // All five text slots are filled here. The time -2.0 / 24 keeps its sign and becomes
             // -20000.
             return TSyncCmd::DoPersonel(s, Account, "P3", "Anna", "Muster", "A-7", "Weg 1", "8000 Zürich", 45000.5,
                                         -2.0 / 24, 4, 9, del);
         },
         soInsertOrUpdatePersonel, soDeletePersonel,
         Slots(soInsertOrUpdatePersonel, "P3", "", "", {45000, -20000, 4, 9}, 0,
               {"Anna", "Muster", "A-7", "Weg 1", "8000 Zürich"})},
        {"DoExchangePersIds", [s](bool) { return TSyncCmd::DoExchangePersIds(s, Account, "P4", "P5", 4, 5); },
         soExchangePersIds, soExchangePersIds, Slots(soExchangePersIds, "P4", "P5", "", {0, 5, 0, 4}, 0, {})},
        {"DoCategory", [s](bool del) { return TSyncCmd::DoCategory(s, Account, "K6", "Planung", "PL", 6, del); },
         soInsertOrUpdateCat, soDeleteCat, Slots(soInsertOrUpdateCat, "", "", "K6", {6}, 0, {"Planung", "PL"})},
        {"DoExchangeCatIds", [s](bool) { return TSyncCmd::DoExchangeCatIds(s, Account, "K7", "K8", 7, 8); },
         soExchangeCatIds, soExchangeCatIds, Slots(soExchangeCatIds, "", "K8", "K7", {7, 8}, 0, {})},
        {"DoCost",
         [s](bool del) {
             // The three numbers arrive in reverse, 255, 3, 9 becoming {9, 3, 255}, and the
             // address, the second text of the call, moves to the fourth text slot behind group id
             // and path.
             return TSyncCmd::DoCost(s, Account, "C9", "Beratung", "Bahnhofstr. 1", "G2", "Projekte/Kunde A", 255, 3, 9,
                                     del);
         },
         soInsertOrUpdateCost, soDeleteCost,
         Slots(soInsertOrUpdateCost, "", "C9", "", {9, 3, 255}, 0,
               {"Beratung", "G2", "Projekte/Kunde A", "Bahnhofstr. 1"})},
        {"DoCostGroup",
         [s](bool del) { return TSyncCmd::DoCostGroup(s, Account, "G2", "Kunde A", "G1", "Projekte", 2, del); },
         soInsertOrUpdateCostGroup, soDeleteCostGroup,
         Slots(soInsertOrUpdateCostGroup, "", "", "", {2}, 0, {"Kunde A", "G2", "Projekte", "G1"})},
        {"DoPTime",
         [s](bool del) { return TSyncCmd::DoPTime(s, Account, "P3", 80000, 81000, 82000, 83000, 84000, 0, 25000, del); },
         soInsertOrUpdatePTime, soDeletePTime,
         Slots(soInsertOrUpdatePTime, "P3", "", "", {80000, 81000, 82000, 83000, 84000, 0}, 25000, {})},
        {"DoSTime", [s](bool) { return TSyncCmd::DoSTime(s, Account, "", 45680.3, 42000); }, soInsertUpdateDeleteSTime,
         soInsertUpdateDeleteSTime, Slots(soInsertUpdateDeleteSTime, "", "", "", {45680, 42000}, 0, {})},
        {"DoControl", [s](bool) { return TSyncCmd::DoControl(s, Account, "Options.Format", "ANNA", "1"); },
         soUpdateControl, soUpdateControl, Slots(soUpdateControl, "", "", "", {}, 0, {"Options.Format", "ANNA", "1"})},
    };
}

} // namespace

TEST(SyncCmd, EachOperationFillsItsSlots)
{
    for (const TOperation &op : Operations()) {
        SCOPED_TRACE(op.name);
        const std::unique_ptr<TSyncCmd> cmd = op.make(false);
        EXPECT_EQ(cmd->SyncOpCat(), TSyncCmd::OnSyncDocReceive);
        // The slots are compared as a whole first, and the message prints both sides, which shows
        // at once whether a value is missing or only in the wrong place.
        const TSyncCommandData got = SlotsOf(*cmd);
        EXPECT_TRUE(got == op.expect) << Describe(got) << "\n expected " << Describe(op.expect);
        // The receiver gets the same slots back from the stored document.
        const std::shared_ptr<TSyncDoc> back = Received(*cmd->SyncDoc());
        // Empty or zero values are left out of the stored document, so this also checks that the
        // missing fields come back as their defaults, for instance five empty texts after an
        // exchange of persons.
        EXPECT_EQ(back->SynchOp, op.expect.SyncOp);
        EXPECT_EQ(back->PI, op.expect.PI);
        EXPECT_EQ(back->PF, op.expect.PF);
        EXPECT_EQ(back->GetPS(), op.expect.PS);
        EXPECT_EQ(back->PersSID, op.expect.PersSID);
        EXPECT_EQ(back->CostSID, op.expect.CostSID);
        EXPECT_EQ(back->CatSID, op.expect.CatSID);
    }
}

// A delete carries the same fields as its insert; only the operation differs.
TEST(SyncCmd, DeleteTwinsCarryTheFieldsOfTheirInsert)
{
    // Counts the operations really compared, so that the test cannot pass by skipping them all.
    int pairs = 0;
    for (const TOperation &op : Operations()) {
        // The two exchanges, the seasonal day and the setting have one operation for everything
        // and nothing to compare.
        if (op.insertOp == op.deleteOp)
            continue;
        ++pairs;
        SCOPED_TRACE(op.name);
        // Both commands come from the same maker and so from the same arguments; the flag is the
        // only difference between the calls.
        const std::unique_ptr<TSyncCmd> insert = op.make(false);
        const std::unique_ptr<TSyncCmd> del = op.make(true);
        EXPECT_EQ(insert->SyncOp(), op.insertOp);
        EXPECT_EQ(del->SyncOp(), op.deleteOp);
        TJSON insertFields = PayloadFields(*insert->SyncDoc());
        TJSON deleteFields = PayloadFields(*del->SyncDoc());
        // The operation is checked by its number and then removed from both sides, because it is
        // the one field that must differ.
        EXPECT_EQ(deleteFields["SynchOp"]["integerValue"], int(op.deleteOp));
        insertFields.erase("SynchOp");
        deleteFields.erase("SynchOp");
        EXPECT_EQ(JSONText(insertFields), JSONText(deleteFields));
    }
    // Eleven operations less the four without a delete twin. A new operation with a delete changes
    // this number.
    EXPECT_EQ(pairs, 7);
}

TEST(SyncCmd, StopCommandHasNoDocument)
{
    const std::unique_ptr<TSyncCmd> stop = TSyncCmd::DoStop();
    // A stop command is told apart by its category alone, so a reader must look at the category
    // before it touches any slot.
    EXPECT_EQ(stop->SyncOpCat(), TSyncCmd::OnStop);
    EXPECT_EQ(stop->SyncDoc(), nullptr);
    // Getters and setters alike need the document. The list goes through each pair, as every
    // accessor has to make the check itself.
    const std::function<void()> accesses[] = {
        [&] { stop->SyncOp(); },          [&] { stop->SetSyncOp(soDeleteCat); }, [&] { stop->PI(); },
        [&] { stop->SetPI({}); },         [&] { stop->PS(); },                   [&] { stop->SetPS({}); },
        [&] { stop->PF(); },              [&] { stop->SetPF(1); },               [&] { stop->PersSID(); },
        [&] { stop->SetPersSID("x"); },   [&] { stop->CostSID(); },              [&] { stop->SetCostSID("x"); },
        [&] { stop->CatSID(); },          [&] { stop->SetCatSID("x"); },
    };
    // The failure is an exception with a fixed text, not an access through the null document.
    for (const auto &access : accesses)
        EXPECT_EQ(MessageOf<std::logic_error>(access), "Missing SyncDoc");
}

TEST(SyncCmd, DataCommandNeedsAnAccount)
{
    // The account is part of the document's path, so a data command without one has no place to be
    // stored.
    EXPECT_EQ(MessageOf<std::logic_error>([] { TSyncCmd::Create(TSyncCmd::OnSyncDocReceive, QString(), SenderA()); }),
              "Missing AccountID in TSyncCmd.Create");
    // The command functions go through Create, which is why the message names Create although
    // DoJournal was called.
    EXPECT_EQ(MessageOf<std::logic_error>([] { TSyncCmd::DoJournal(SenderA(), QString(), 1, 0, 0.5, "", "", "", "", false); }),
              "Missing AccountID in TSyncCmd.Create");
    // The other categories carry no document and need none.
    EXPECT_EQ(TSyncCmd::Create(TSyncCmd::OnError, QString(), SenderA())->SyncDoc(), nullptr);
}

// Commands left unsent at the last shut-down come back from table Sync: the operation and its
// slots as they were, under a new id, or under the first id when the caller keeps it.
TEST(SyncCmd, CommandsRebuiltFromStoredRows)
{
    // Only the first text is set; the four empty ones must not leave separators behind it in the
    // "Blob" field checked below.
    TSyncCommandData row = Slots(soInsertOrUpdateCost, "", "C9", "", {9, 3, 255}, 0, {"Beratung"});
    const std::unique_ptr<TSyncCmd> cmd = TSyncCmd::FromCommandData(SenderA(), row);
    EXPECT_TRUE(SlotsOf(*cmd) == row) << Describe(SlotsOf(*cmd));
    const TJSON fields = StoredFields(*cmd->SyncDoc());
    EXPECT_EQ(fields["Blob"]["stringValue"], "Beratung");

    // The same through the constructor and the setters, as the re-send of a row does it.
    auto viaSetters = TSyncCmd::Create(TSyncCmd::OnSyncDocReceive, Account, SenderA());
    // The person, the category and the float are not set, because this row has them empty or zero,
    // which is also how a new command starts.
    viaSetters->SetSyncOp(row.SyncOp);
    viaSetters->SetCostSID(row.CostSID);
    viaSetters->SetPI(row.PI);
    viaSetters->SetPS(row.PS);
    EXPECT_EQ(JSONText(PayloadFields(*viaSetters->SyncDoc())), JSONText(PayloadFields(*cmd->SyncDoc())));
    // Equal contents do not give equal ids: without a given id each command becomes a document of
    // its own.
    EXPECT_NE(viaSetters->SyncDoc()->SynclID(), cmd->SyncDoc()->SynclID());

    // With the first id passed in, the rebuilt command has the same full document name, so sending
    // it again addresses the same document and does not add a second one.
    const QString firstId = cmd->SyncDoc()->SynclID();
    const std::unique_ptr<TSyncCmd> again = TSyncCmd::FromCommandData(SenderA(), row, firstId);
    EXPECT_EQ(again->SyncDoc()->SynclID(), firstId);
    EXPECT_EQ(again->SyncDoc()->DocumentName(true), cmd->SyncDoc()->DocumentName(true));
}

// Two installations in one process: each command carries the identity it was made with,
// whichever installation made a command last.
TEST(SyncCmd, EachCommandCarriesTheIdentityItWasMadeWith)
{
    const TSyncSender senders[] = {SenderA(), SenderB()};
    std::vector<std::unique_ptr<TSyncCmd>> made;
    for (int round = 0; round < 4; ++round) {
        // Even rounds use the first sender and odd rounds the second, so a maker change lies
        // between any two commands in a row.
        const TSyncSender &s = senders[round % 2];
        made.push_back(TSyncCmd::DoControl(s, Account, "Options.X", "ANNA", QString::number(round)));
    }
    // The check waits until all four commands exist. Were the identity looked up in a shared
    // place, the commands of the first sender would now show the second, which made the last one.
    for (std::size_t i = 0; i < made.size(); ++i) {
        const TSyncSender &s = senders[i % 2];
        const TSyncDoc &doc = *made[i]->SyncDoc();
        EXPECT_EQ(doc.Created, s.UserID) << i;
        EXPECT_EQ(doc.DBID, s.DatabaseID) << i;
        EXPECT_EQ(doc.Instance, s.InstanceID) << i;
        // The project is part of the identity too: it decides the database the document name
        // points into.
        EXPECT_TRUE(doc.DocumentName(true).startsWith("projects/" + s.ProjectID + "/databases/(default)/")) << i;
    }

    // Before the first sign-in the sender has no cloud user: the command has no "Created".
    TSyncSender notSignedIn = SenderA();
    // Only the user is cleared; installation and account stay, and they are enough to make the
    // command.
    notSignedIn.UserID.clear();
    const std::unique_ptr<TSyncCmd> early = TSyncCmd::DoControl(notSignedIn, Account, "Options.X", "ANNA", "1");
    EXPECT_TRUE(early->SyncDoc()->Created.isEmpty());
    // The field has to be missing altogether, not stored as an empty text.
    EXPECT_FALSE(StoredFields(*early->SyncDoc()).contains("Created"));
}
