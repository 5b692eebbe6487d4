#pragma once
// What the rights mask of the logged-in user opens in the main window, as plain values.
#include <QtGlobal>

#include <array>

// Page indices of the main window; "Display.Page" stores them, so they never change.
enum TMainPage {
    piJournal = 0,
    piCostPos = 1,
    piPers = 2,
    piCategory = 3,
    piCalendar = 4,
    piAnalyse = 5,
    piUser = 6,
    piSpesen = 7,
    piAuditTrail = 8
};
constexpr int MainPageCount = 9;

struct TMainRights {
    std::array<bool, MainPageCount> TabVisible{};
    bool MenuCost = false;       // "&Kostenstellen"
    bool MenuPers = false;       // "&Personal"
    bool MenuCalendar = false;   // "K&alender"
    bool MenuUser = false;       // "&Benutzer"
    bool MenuCategory = false;   // "Ka&tegorie" shown
    bool MenuAnalyse = false;    // "A&rbeitszeit"
    bool MenuSpesen = false;     // "Spesen" shown
    bool Settings = false;       // "&Einstellungen..." and "&Datenbank reorganisieren..."
    bool Export = false;
    bool Import = false;
    bool Planner = false;        // "&Arbeitszeiten planen..."
    bool Print = false;          // "&Drucken..." and "Dr&uckereinstellung..."
    bool JournalAll = false;     // journal and search show all persons; person filter offered
    bool CalendarOne = false;
    bool AnalyseOne = false;
    bool PrintExpOne = false;
    bool ExpenseAll = false;
    bool CategoryColumn = false; // journal grid's "ShortText" column
};

// The audit-trail page is never opened by rights (only by the debug mode).
TMainRights RightsFor(quint32 Key, bool UseWorkCat);

// State of "Eintrag mutieren" and "Neuer Eintrag" on a page.
struct TEditCommands {
    bool Unchanged = false; // the page leaves both as they are
    bool Edit = false;
    bool New = false;
};
TEditCommands EditCommandsFor(TMainPage Page, quint32 Key, bool CostNodeSelected);
