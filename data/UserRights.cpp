#include "data/UserRights.h"

#include "data/CoreStrings.h"

namespace UserRights {

namespace {

const TRightInfo Infos[RightCount] = {
    {rlCost, false},     // 0 Kostenstellenansicht
    {rlPersonal, false}, // 1 Personalansicht
    {rlJournal, false},  // 2 Kalenderansicht
    {rlExtras, false},   // 3 Benutzerrechte
    {rlJournal, false},  // 4 Journalansicht für alle
    {rlJournal, false},  // 5 Eigene Journaleinträge löschen
    {rlJournal, false},  // 6 für alle neu / löschen
    {rlExtras, false},   // 7 Programm-Einstellungen
    {rlJournal, false},  // 8 für alle mutieren
    {rlExtras, false},   // 9 Export
    {rlExtras, false},   // 10 Import
    {rlCost, false},     // 11 Kostenstellen mutieren
    {rlCost, false},     // 12 Kostenstellen neu / löschen
    {rlPersonal, false}, // 13 Personalangaben mutieren
    {rlPersonal, false}, // 14 Personal neu / löschen
    {rlCategory, false}, // 15 Kategorie
    {rlPersonal, false}, // 16 Arbeitszeitenansicht
    {rlExtras, false},   // 17 Arbeitszeiten planen
    {rlExtras, true},    // 18 Funktion Drucken
    {rlJournal, true},   // 19 Kalenderansicht für alle
    {rlPersonal, true},  // 20 Arbeitszeitenansicht für alle
    {rlExtras, true},    // 21 Export/Drucken für alle
    {rlExpenses, false}, // 22 Spesenansicht
    {rlExpenses, false}, // 23 Spesenansicht mit allen
    {rlExpenses, false}, // 24 Spesen-Einträge neu / mutieren / löschen
    {rlExpenses, false}, // 25 Spesen für alle vornehmen
    {rlJournal, false},  // 26 Sperre älterer Einträge
};

// An item that may be ticked only while its condition holds.
void allowOnlyIf(TRightTicks &ticks, TRightEnabled &enabled, int bit, bool condition)
{
    enabled[bit] = condition;
    if (!condition)
        ticks[bit] = false;
}

} // namespace

const TRightInfo &RightInfo(int bit) { return Infos[bit]; }

QString RightsListName(TRightsList list)
{
    switch (list) {
    case rlJournal:
        return CoreText::RightsListJournal;
    case rlCost:
        return CoreText::RightsListCost;
    case rlPersonal:
        return CoreText::RightsListPersonal;
    case rlCategory:
        return CoreText::RightsListCategory;
    case rlExtras:
        return CoreText::RightsListExtras;
    case rlExpenses:
        return CoreText::RightsListExpenses;
    }
    return QString();
}

QString RightItemText(int bit) { return CoreText::RightItems[bit]; }

TRightTicks TicksFromMask(quint32 mask)
{
    TRightTicks ticks{};
    for (int bit = 0; bit < RightCount; ++bit)
        ticks[bit] = ((mask & Bit(bit)) != 0) != Infos[bit].Inverted;
    return ticks;
}

quint32 MaskFromTicks(const TRightTicks &ticks)
{
    quint32 mask = 0;
    for (int bit = 0; bit < RightCount; ++bit)
        if (ticks[bit] != Infos[bit].Inverted)
            mask |= Bit(bit);
    return mask;
}

TRightEnabled ApplyEnablingRules(TRightTicks &t)
{
    TRightEnabled e;
    e.fill(true);
    // The order matters where one rule feeds the next (view, then change, then new/delete).
    // Journal / Kalender
    allowOnlyIf(t, e, rbCalendarOne, t[rbCalendarView]);
    allowOnlyIf(t, e, rbChangeAll, t[rbJournalAll]);
    allowOnlyIf(t, e, rbNewDeleteAll, t[rbJournalAll] && t[rbDeleteOwn] && t[rbChangeAll]);
    // Kostenstellen
    allowOnlyIf(t, e, rbCostChange, t[rbCostView]);
    allowOnlyIf(t, e, rbCostNewDelete, t[rbCostChange]);
    // Personal / Arbeitszeit
    allowOnlyIf(t, e, rbPersonalChange, t[rbPersonalView]);
    allowOnlyIf(t, e, rbPersonalNewDelete, t[rbPersonalChange]);
    allowOnlyIf(t, e, rbAnalyseOne, t[rbAnalysisView]);
    // Extras ("Funktion Drucken" is inverted: ticked means printing is allowed)
    allowOnlyIf(t, e, rbImport, t[rbExport]);
    allowOnlyIf(t, e, rbPrintExpOne, t[rbExport] || t[rbNoPrint]);
    // Spesen
    allowOnlyIf(t, e, rbExpenseAll, t[rbExpenseView]);
    allowOnlyIf(t, e, rbExpenseEdit, t[rbExpenseView]);
    allowOnlyIf(t, e, rbExpenseForOthers, t[rbExpenseAll]);
    return e;
}

} // namespace UserRights
