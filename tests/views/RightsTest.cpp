/*
 * Runs tables of rights keys through RightsFor and EditCommandsFor and compares the answers field
 * by field with the expected ones. A key is a set of bits built with Bit(), and ValidBits stands
 * for a user who has them all set. The first two tests look at what the main window shows and
 * which flags a key gives, the third at the edit commands of a single page. The tests share no
 * state, so a new right needs only a new row in the fitting table.
 */
#include "views/MainRights.h"
#include "data/UserRights.h"

#include <gtest/gtest.h>

using namespace UserRights;

// The nine flags of a row stand in page order and are read with the page constants as index, so a
// new page shifts the columns. The journal tab is expected for key 0 too, while the audit tab
// stays hidden even with all bits set.
TEST(MainRights, TabsAndMenusByBit)
{
    struct Case {
        const char *what;
        quint32 key;
        bool useWorkCat;
        std::array<bool, MainPageCount> tabs;
    };
    //                                        Jour  Kost   Pers   Kat    Kal    Arb    Ben    Spes   Audit
    const Case cases[] = {
        {"no rights", 0, true, {true, false, false, false, false, false, false, false, false}},
        {"cost", Bit(rbCostView), false, {true, true, false, false, false, false, false, false, false}},
        {"person", Bit(rbPersonalView), false, {true, false, true, false, false, false, false, false, false}},
        {"calendar", Bit(rbCalendarView), false, {true, false, false, false, true, false, false, false, false}},
        {"users", Bit(rbUserAdmin), false, {true, false, false, false, false, false, true, false, false}},
        {"categories in use", Bit(rbCategory), true, {true, false, false, true, false, false, false, false, false}},
        {"categories not in use", Bit(rbCategory), false, {true, false, false, false, false, false, false, false, false}},
        {"analysis", Bit(rbAnalysisView), false, {true, false, false, false, false, true, false, false, false}},
        {"expenses", Bit(rbExpenseView), false, {true, false, false, false, false, false, false, true, false}},
        {"all bits", ValidBits, true, {true, true, true, true, true, true, true, true, false}},
    };
    for (const Case &c : cases) {
        const TMainRights r = RightsFor(c.key, c.useWorkCat);
        EXPECT_EQ(r.TabVisible, c.tabs) << c.what;
        EXPECT_EQ(r.MenuCost, c.tabs[piCostPos]) << c.what;
        EXPECT_EQ(r.MenuPers, c.tabs[piPers]) << c.what;
        EXPECT_EQ(r.MenuCategory, c.tabs[piCategory]) << c.what;
        EXPECT_EQ(r.MenuCalendar, c.tabs[piCalendar]) << c.what;
        EXPECT_EQ(r.MenuAnalyse, c.tabs[piAnalyse]) << c.what;
        EXPECT_EQ(r.MenuUser, c.tabs[piUser]) << c.what;
        EXPECT_EQ(r.MenuSpesen, c.tabs[piSpesen]) << c.what;
        // The column follows the setting alone: the row "no rights" has key 0 and still expects
        // it, because useWorkCat is true there.
        EXPECT_EQ(r.CategoryColumn, c.useWorkCat) << c.what;
    }
}

TEST(MainRights, CommandsAndFlagsByBit)
{
    struct Case {
        int bit;
        // A pointer to member lets one loop read a different flag of TMainRights for each row.
        bool TMainRights::*flag;
    };
    const Case cases[] = {
        {rbJournalAll, &TMainRights::JournalAll}, {rbSettings, &TMainRights::Settings},
        {rbExport, &TMainRights::Export},         {rbImport, &TMainRights::Import},
        {rbPlanner, &TMainRights::Planner},       {rbCalendarOne, &TMainRights::CalendarOne},
        {rbAnalyseOne, &TMainRights::AnalyseOne}, {rbPrintExpOne, &TMainRights::PrintExpOne},
        {rbExpenseAll, &TMainRights::ExpenseAll},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(RightsFor(Bit(c.bit), false).*c.flag) << c.bit;
        // The opposite key, all bits but this one, must clear the flag. A flag tied to a wrong bit
        // would fail here or in the line before.
        EXPECT_FALSE(RightsFor(ValidBits & ~Bit(c.bit), false).*c.flag) << c.bit;
    }
    // Printing is an inverted bit: set means no printing.
    EXPECT_TRUE(RightsFor(0, false).Print);
    EXPECT_FALSE(RightsFor(Bit(rbNoPrint), false).Print);
    EXPECT_FALSE(RightsFor(ValidBits, false).Print);
    EXPECT_TRUE(RightsFor(ValidBits & ~Bit(rbNoPrint), false).Print);
}

TEST(MainRights, EditCommandsByPage)
{
    struct Case {
        TMainPage page;
        quint32 key;
        // Third argument of EditCommandsFor. The first cost row holds both cost rights but no node
        // and gets neither command; with a node, each right gives its own command.
        bool node;
        bool unchanged, edit, create;
    };
    const Case cases[] = {
        {piJournal, 0, false, false, true, true},
        {piUser, 0, false, false, true, true},
        {piCategory, 0, false, false, true, true},
        {piCostPos, Bit(rbCostChange) | Bit(rbCostNewDelete), false, false, false, false},
        {piCostPos, Bit(rbCostChange), true, false, true, false},
        {piCostPos, Bit(rbCostNewDelete), true, false, false, true},
        {piPers, Bit(rbPersonalChange), false, false, true, false},
        {piPers, Bit(rbPersonalNewDelete), false, false, false, true},
        {piCalendar, ValidBits, true, false, false, true},
        {piAnalyse, ValidBits, true, false, false, false},
        {piSpesen, 0, false, false, false, false},
        {piSpesen, Bit(rbExpenseEdit), false, false, true, true},
        {piAuditTrail, ValidBits, true, true, false, false},
    };
    for (const Case &c : cases) {
        const TEditCommands e = EditCommandsFor(c.page, c.key, c.node);
        // The rows carry no name, so page and key are printed to find the failing one.
        EXPECT_EQ(e.Unchanged, c.unchanged) << c.page << " " << c.key;
        EXPECT_EQ(e.Edit, c.edit) << c.page << " " << c.key;
        EXPECT_EQ(e.New, c.create) << c.page << " " << c.key;
    }
}
