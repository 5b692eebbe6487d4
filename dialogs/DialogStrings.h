#pragma once
// The German texts of the windows in this folder that have no string table of their own.
#include <QString>

namespace DialogText {

// Cost-unit picker
inline const QString PopupSearchTitle = QStringLiteral("Suche Text in Kostenstellenbaum");
inline const QString PopupSearchPrompt = QStringLiteral("Text");
inline const QString PopupNotFound = QStringLiteral("Text nicht gefunden");

// Search frame
inline const QString SearchJournalText = QStringLiteral("Journaltext:");
inline const QString SearchDateFrom = QStringLiteral("Suchdatum von:");
inline const QString SearchDateTo = QStringLiteral("bis:");
inline const QString SearchPerson = QStringLiteral("Person:");
inline const QString SearchCategory = QStringLiteral("Kategorie:");
inline const QString SearchCost = QStringLiteral("Kostenstelle:");
inline const QString SearchCostText = QStringLiteral("Kostenstellentext:");
inline const QString SearchSelectAll = QStringLiteral("Alle auswählen");
inline const QString SearchSelectNone = QStringLiteral("Keine auswählen");
inline const QString SearchAll = QStringLiteral("Alle");
inline const QString SearchNoCategory = QStringLiteral("ohne Kategorie");

} // namespace DialogText
