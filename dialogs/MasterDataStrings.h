/*
 * Keeps the wording of the master-data dialogs in one namespace, as inline constants, so all files
 * that include it share one object per text. They are built during program start, so static
 * initialisers elsewhere must not read them. The placeholders carry no number: values are matched
 * by position, and rewording a text must keep their order and kind.
 */
#pragma once
// The German texts of the person, cost-unit, budget and expense dialogs.
// Format texts use the program's format helper (FormatText: %s, %d).
#include <QString>

namespace MasterText {

// Shared
inline const QString Help = QStringLiteral("&Hilfe");
inline const QString Delete = QStringLiteral("Löschen");
// The ampersand underlines the O and makes Alt+O press the button; it is not shown as a character.
inline const QString Ok = QStringLiteral("&Ok");
inline const QString Cancel = QStringLiteral("Abbrechen");
inline const QString NotFound = QStringLiteral("Datenbankeintrag nicht gefunden");
// This noun and the next are masculine, so either fits after "Soll der" in the delete questions
// below.
inline const QString JournalEntry = QStringLiteral("Journal-Eintrag");
inline const QString ExpenseEntry = QStringLiteral("Spesen-Eintrag");
// A cost unit or person that no longer exists, in a question of a cascade.
inline const QString Unknown = QStringLiteral("?");

// Person dialog
inline const QString PersCaption = QStringLiteral("Personal");
// The name of a help page, not a text for translation. It goes to the help viewer, and the user
// sees it only in the message that the page is missing.
inline const QString PersHelpTopic = QStringLiteral("pers_eintr.htm");
inline const QString PersPageGeneral = QStringLiteral("Allgemein");
inline const QString PersPageAddress = QStringLiteral("Adresse");
inline const QString PersPageWork = QStringLiteral("Arbeitszeit");
inline const QString PersFirstName = QStringLiteral("Vornamen:");
inline const QString PersLastName = QStringLiteral("Nachnamen:");
inline const QString PersNumber = QStringLiteral("Personalnummer:");
inline const QString PersStyle = QStringLiteral("Muster:");
inline const QString PersStreet = QStringLiteral("Strasse:");
inline const QString PersCity = QStringLiteral("Ort / Plz:");
inline const QString PersTel = QStringLiteral("Telefon:");
inline const QString PersPensum = QStringLiteral("Pensum:");
inline const QString PersBalanceForward = QStringLiteral("Saldoausgleich erfolgt");
inline const QString PersDate = QStringLiteral("Datum:");
// The bracket tells the user the notation, hours and minutes: 12:30 means twelve and a half hours,
// not 12.3.
inline const QString PersSaldo = QStringLiteral("Saldostand [Std:min]:");
inline const QString PersSortOrder = QStringLiteral("Reihenfolge:");
// The arrows, like the umlauts, are typed directly into the literal, so this source must stay
// UTF-8 or the compiler builds wrong characters. The display font needs the glyphs as well.
inline const QString PersShiftUp = QStringLiteral("⇧");
inline const QString PersShiftDown = QStringLiteral("⇩");
// Takes the numeric person id only; the text stops at "SID:" and has no placeholder for the SID
// itself. The variant below differs just in the missing comma.
inline const QString PersSIDNew = QStringLiteral("PersId: %d, SID:");
inline const QString PersSIDMutate = QStringLiteral("PersId: %d SID:");
// The old value comes first, then the new one: A and B give "Personal SID geändert von A nach B".
inline const QString PersSIDChanged = QStringLiteral("Personal SID geändert von %s nach %s");
// Takes the user name. The line break separates the reason from the instruction to delete that
// user first.
inline const QString PersUsedByUser = QStringLiteral("Das Personal wird noch vom Benutzer %s verwendet!\nZuerst Benutzer löschen!");
// Needs four values: the kind of entry, its quoted text, its date and whose it is. With
// "Journal-Eintrag" first it reads "Soll der Journal-Eintrag ...".
inline const QString PersDeleteQuestion = QStringLiteral("Soll der %s \"%s\" vom %s von %s gelöscht werden?");

// Cost-unit dialog
inline const QString CostCaption = QStringLiteral("Kostenstelle");
inline const QString CostHelpTopic = QStringLiteral("kst_eintr.htm");
inline const QString CostDir = QStringLiteral("Ordner:");
inline const QString CostName = QStringLiteral("Bezeichnung:");
inline const QString CostColour = QStringLiteral("Farbe:");
inline const QString CostActivate = QStringLiteral("Kostenstelle für Eingabe aktiviert");
inline const QString CostActivateHint = QStringLiteral("Neue Journaleinträge können der Kostenstelle zugewiesen werden");
inline const QString CostIstHour = QStringLiteral("Kostenstelle ist Arbeitsstunden wirksam");
// The hint is kept as the product has always shown it.
inline const QString CostIstHourHint =
    QStringLiteral("Journaleinträge dieser Kostenstellen werden bei der Arbeitstunden-Abbrechung nicht summiert");
// Two numbers, the cost unit's id before the id of its group; swapping them would still format
// without complaint.
inline const QString CostSID = QStringLiteral("CostId: %d, GroupId: %d, SID:");
inline const QString CostWhite = QStringLiteral("Die Farbe weiss eignet sich nicht für die Darstellung!");
inline const QString CostSlash = QStringLiteral("Das Spezialzeichen \"/\" ist nicht erlaubt!");
// Needs five values, one more than PersDeleteQuestion, so the argument lists of the two cannot be
// exchanged. The last two are separated by a blank only.
inline const QString CostDeleteQuestion = QStringLiteral("Soll der %s \"%s\" vom %s von %s %s gelöscht werden?");
inline const QString CostDeleteFailed =
    QStringLiteral("Löschen der Kostenstelle wegen fehlenden Datenbankeintrag fehlgeschlagen");

// Budget dialog
inline const QString BudgetCaption = QStringLiteral("Budget Planung für Kostenstellen Ordner");
inline const QString BudgetHelpTopic = QStringLiteral("cug_planer.htm");
inline const QString BudgetDir = QStringLiteral("Ordner:");
inline const QString BudgetUse = QStringLiteral("Verwende Budget für alle Kostenstellen dieses Ordners");
inline const QString BudgetGroup = QStringLiteral("Budget");
inline const QString BudgetYear = QStringLiteral("Jahr:");
inline const QString BudgetMonth = QStringLiteral("Monat:");
inline const QString BudgetWeek = QStringLiteral("Woche:");
inline const QString BudgetYearHours = QStringLiteral("Stunden dieses Jahr:");
inline const QString BudgetWeeksYear = QStringLiteral("Wochen dieses Jahr:");
inline const QString BudgetPensum = QStringLiteral("Pensum:");
inline const QString BudgetSID = QStringLiteral("CGrpId: %d, SID:");
// The spelling of the message is the product's own.
inline const QString BudgetTooLarge = QStringLiteral("Zu grosses Bugget kann nicht gespeichert werden");
// Without target hours there is nothing to share out.
inline const QString BudgetNoStandardWeek = QStringLiteral(
    "Ohne Soll-Arbeitszeit der Standardwoche kann kein Budget geplant werden. Bitte zuerst die Arbeitszeiten planen.");
// Differs from the text above in its cause: here the whole year has no target hours, there the
// standard week has none and the user is told to plan the working times first.
inline const QString BudgetNoYearHours = QStringLiteral(
    "Dieses Jahr hat keine Soll-Arbeitsstunden, darum kann kein Budget geplant werden.");

// Expense dialog
inline const QString ExpCaption = QStringLiteral("Spesen");
inline const QString ExpHelpTopic = QStringLiteral("sp_eintr.htm");
inline const QString ExpDate = QStringLiteral("Datum:");
inline const QString ExpBelegNo = QStringLiteral("Beleg-Nr.:");
inline const QString ExpText = QStringLiteral("Text:");
inline const QString ExpCost = QStringLiteral("Kostenstelle:");
inline const QString ExpPers = QStringLiteral("Person:");
inline const QString ExpType = QStringLiteral("Spesentyp:");
inline const QString ExpAmount = QStringLiteral("Betrag:");
// The position is the index of the expense type: 0 lump sum, 1 quantity, 2 travel, 3 foreign
// currency. Reordering the texts would relabel the types, and a fifth one needs a larger array
// bound. The labels below follow the same order: count and piece price, distance and travel price,
// foreign amount and rate.
inline const QString ExpTypes[4] = {QStringLiteral("Pauschal"), QStringLiteral("Mengen"), QStringLiteral("Fahrspesen"),
                                    QStringLiteral("Fremdwährung")};
inline const QString ExpCount = QStringLiteral("Anzahl:");
inline const QString ExpPiecePrice = QStringLiteral("Stückpreis:");
inline const QString ExpDistance = QStringLiteral("Distanz:");
// Takes the unit of distance, so "km" gives "Fahrkosten pro km:".
inline const QString ExpTravelPrice = QStringLiteral("Fahrkosten pro %s:");
inline const QString ExpForeignAmount = QStringLiteral("Fremdwährungsbetrag:");
inline const QString ExpRate = QStringLiteral("Kurs:");
// Takes the voucher number as an integer: 17 gives "Beleg-Nummer 17 bereits verwendet!".
inline const QString ExpBelegUsed = QStringLiteral("Beleg-Nummer %d bereits verwendet!");
inline const QString ExpHistHint = QStringLiteral("Zuletzt verwendete Texte");
inline const QString ExpDropDownHint = QStringLiteral("Kostenstelle aus dem Baum wählen");

} // namespace MasterText
