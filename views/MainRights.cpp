/*
 * Translates the bits of a user's key into plain flags, without touching a window. RightsFor
 * covers tabs, menu items and restrictions for the whole session, while EditCommandsFor depends on
 * the page and, for cost units, on the selection. Flags start as false, so whatever is not set
 * stays closed.
 */
#include "views/MainRights.h"

#include "data/UserRights.h"

using namespace UserRights;

TMainRights RightsFor(quint32 Key, bool UseWorkCat)
{
    TMainRights r;
    auto has = [Key](TRightBit b) { return HasRight(Key, b); };
    // The journal tab needs no right, so even a key without view rights leaves one page open.
    r.TabVisible[piJournal] = true;
    r.TabVisible[piCostPos] = r.MenuCost = has(rbCostView);
    r.TabVisible[piPers] = r.MenuPers = has(rbPersonalView);
    r.TabVisible[piCalendar] = r.MenuCalendar = has(rbCalendarView);
    r.TabVisible[piUser] = r.MenuUser = has(rbUserAdmin);
    r.JournalAll = has(rbJournalAll);
    r.Settings = has(rbSettings);
    r.Export = has(rbExport);
    r.Import = has(rbImport);
    // Needs both the setting and the right, whereas CategoryColumn below follows the setting
    // alone.
    r.TabVisible[piCategory] = r.MenuCategory = UseWorkCat && has(rbCategory);
    r.TabVisible[piAnalyse] = r.MenuAnalyse = has(rbAnalysisView);
    r.Planner = has(rbPlanner);
    // Inverted: here a set bit takes the command away.
    r.Print = !has(rbNoPrint);
    r.CalendarOne = has(rbCalendarOne);
    r.AnalyseOne = has(rbAnalyseOne);
    r.PrintExpOne = has(rbPrintExpOne);
    r.TabVisible[piSpesen] = r.MenuSpesen = has(rbExpenseView);
    r.ExpenseAll = has(rbExpenseAll);
    r.TabVisible[piAuditTrail] = false;
    r.CategoryColumn = UseWorkCat;
    return r;
}

TEditCommands EditCommandsFor(TMainPage Page, quint32 Key, bool CostNodeSelected)
{
    TEditCommands c;
    switch (Page) {
    case piJournal:
    case piUser:
    case piCategory:
        c.Edit = c.New = true;
        break;
    case piCostPos:
        c.Edit = HasRight(Key, rbCostChange) && CostNodeSelected;
        c.New = HasRight(Key, rbCostNewDelete) && CostNodeSelected;
        break;
    case piPers:
        c.Edit = HasRight(Key, rbPersonalChange);
        c.New = HasRight(Key, rbPersonalNewDelete);
        break;
    case piCalendar:
        c.New = true;
        break;
    case piAnalyse:
        break;
    case piSpesen:
        c.Edit = c.New = HasRight(Key, rbExpenseEdit);
        break;
    case piAuditTrail:
        // Edit and New stay false here, so a caller has to test Unchanged before using them.
        c.Unchanged = true;
        break;
    }
    return c;
}
