#pragma once
// The rights mask of a user (column Users.KeyBit): 27 bits, each one right. Four bits are
// inverted: they are set when the right is NOT granted, so that an older mask without them
// grants the right. The users dialog shows every right as a tick, inverted ones ticked while
// their bit is clear, and ties the ticks together by the enabling rules below.
//
// Pure functions on values; the main window and the views test the bits by these names.
#include <QString>
#include <QtGlobal>

#include <array>

namespace UserRights {

constexpr int RightCount = 27;

enum TRightBit {
    rbCostView = 0,           // cost page visible
    rbPersonalView = 1,       // person page visible
    rbCalendarView = 2,       // calendar page visible
    rbUserAdmin = 3,          // user page and the users dialog: user administrator
    rbJournalAll = 4,         // journal and search show all persons' entries
    rbDeleteOwn = 5,          // may delete own journal entries
    rbNewDeleteAll = 6,       // may create and delete entries of other persons
    rbSettings = 7,           // settings window and database reorganisation
    rbChangeAll = 8,          // may change entries of other persons
    rbExport = 9,
    rbImport = 10,
    rbCostChange = 11,
    rbCostNewDelete = 12,
    rbPersonalChange = 13,
    rbPersonalNewDelete = 14,
    rbCategory = 15,          // category page and category editing
    rbAnalysisView = 16,      // work-time analysis page visible
    rbPlanner = 17,           // target-time planner
    rbNoPrint = 18,           // inverted: set means no printing
    rbCalendarOne = 19,       // inverted: set means the calendar shows only the own person
    rbAnalyseOne = 20,        // inverted: set means the analysis shows only the own person
    rbPrintExpOne = 21,       // inverted: set means printing and export only for the own person
    rbExpenseView = 22,
    rbExpenseAll = 23,
    rbExpenseEdit = 24,
    rbExpenseForOthers = 25,
    rbLockOldEntries = 26     // entries of an earlier month older than 7 days are read-only
};

constexpr quint32 Bit(int bit) { return quint32(1) << bit; }

// Bits 27 to 31 are never set.
constexpr quint32 ValidBits = 0x7FFFFFF;
constexpr quint32 InvertedBits = Bit(rbNoPrint) | Bit(rbCalendarOne) | Bit(rbAnalyseOne) | Bit(rbPrintExpOne);

// Presets of a new user.
constexpr quint32 PresetNewDialog = 0x280027;   // before any choice
constexpr quint32 PresetSimple = 0x5790024;     // "Einfacher Benutzer ohne Datensicht auf andere Mitarbeiter"
constexpr quint32 PresetStandard = 0x1F11EA7;   // "Standard Benutzer mit beschränkter Datensicht"
constexpr quint32 PresetAdministrator = 0x3C3FFFF; // "Administrator mit allen Rechten"; also the service's full-rights user

// The six lists of the dialog, in the order of their tabs.
enum TRightsList { rlJournal, rlCost, rlPersonal, rlCategory, rlExtras, rlExpenses };
constexpr int RightsListCount = 6;

struct TRightInfo {
    TRightsList List;
    bool Inverted;
};
// List and inversion of every bit.
const TRightInfo &RightInfo(int bit);
QString RightsListName(TRightsList list);
QString RightItemText(int bit);

// One tick per bit as the dialog shows them.
using TRightTicks = std::array<bool, RightCount>;
using TRightEnabled = std::array<bool, RightCount>;

// Ticks of a mask: a normal item ticked while its bit is set, an inverted one while it is clear.
TRightTicks TicksFromMask(quint32 mask);
// The mask of the ticks: the ticked normal items and the unticked inverted items.
quint32 MaskFromTicks(const TRightTicks &ticks);

// Applies the rules that tie the rights together: a dependent item is enabled only while the
// item it depends on is ticked, and a disabled item is unticked (a granted right that can no
// longer be changed would stay granted behind the user's back). Returns the enabled state of
// every item; ticks are changed in place. Running it again changes nothing.
TRightEnabled ApplyEnablingRules(TRightTicks &ticks);

inline bool HasRight(quint32 mask, TRightBit bit) { return (mask & Bit(bit)) != 0; }
inline bool IsAdministrator(quint32 mask) { return HasRight(mask, rbUserAdmin); }

} // namespace UserRights
