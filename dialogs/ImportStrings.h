/*
 * Holds the wording of the import, from captions and questions that offer to go on to the texts of
 * lines that end it. The texts are printf-style patterns whose placeholders carry no numbers, so
 * values are given in the order they stand in the text, a whole number for %d and a text for %s.
 * Rewording that makes placeholders change places needs the same change where the text is filled
 * in.
 */
#pragma once
// The German texts of the import of exported rows.
#include <QString>

namespace ImportText {

inline const QString Caption = QStringLiteral("Import");
inline const QString Ok = QStringLiteral("&Ok");
inline const QString OpenFilter = QStringLiteral("Kommadateien (*.csv)");
inline const QString ImportFile = QStringLiteral("Importdatei:");
// Right-aligned columns at least 8, 8, 10 and 20 characters wide, 49 with the blanks between them.
// A shorter value gets blanks on its left; a longer one is kept whole and pushes the rest to the
// right.
inline const QString LineFormat = QStringLiteral("%8s %8s %10s %20s");
inline const QString Imported = QStringLiteral("%d Einträge importiert");

// Questions and boxes
inline const QString UnknownCategory =
    QStringLiteral("Unbekannte Kategorie in Zeile %d\nSoll die Kategorie \"%s\" neu angelegt werden?");
inline const QString CategoryTextTitle = QStringLiteral("Kategorientext für %s");
inline const QString CategoryTextPrompt = QStringLiteral("Geben Sie einen Kategorientext ein:");
inline const QString UnknownCost =
    QStringLiteral("Unbekannte Kostenstelle in Zeile %d\nSoll die Kostenstelle \"%s\" neu angelegt werden?");
inline const QString UnknownPerson =
    QStringLiteral("Unbekanntes Personal in Zeile %d\nSoll der Mitarbeiter \"%s\" neu angelegt werden?");
inline const QString HoursMismatch = QStringLiteral("Fehler in Zeitrechnung in Zeile:%d");
// Takes three texts and then the line number, while the other questions about a line take the
// number first.
inline const QString Overlap =
    QStringLiteral("Journal enthält bereits einen anderen Eintrag zu dieser Zeit\r%s %s für diese Person\r%s in "
                   "Zeile %d\rSoll diese Zeile ignoriert und weiter importiert werden?");
inline const QString EndNotAfterStart =
    QStringLiteral("Das Ende liegt nicht nach dem Anfang in Zeile %d (%s bis %s).\nSoll diese Zeile ignoriert "
                   "und weiter importiert werden?");
inline const QString Refused = QStringLiteral("Zeile %d kann nicht gespeichert werden: %s\nSoll diese Zeile "
                                              "ignoriert und weiter importiert werden?");

// Lines that stop the import
inline const QString BadDate = QStringLiteral("Zeile %d, Feld %d: \"%s\" ist kein gültiges Datum.");
inline const QString BadTime = QStringLiteral("Zeile %d, Feld %d: \"%s\" ist keine gültige Uhrzeit.");
inline const QString BadHours = QStringLiteral("Zeile %d, Feld %d: \"%s\" ist keine gültige Stundenzahl.");
inline const QString BadNumber = QStringLiteral("Zeile %d, Feld %d: \"%s\" ist keine gültige Zahl.");
inline const QString BadAmount = QStringLiteral("Zeile %d, Feld %d: \"%s\" ist kein gültiger Betrag.");
// The expected count is a text, so that it can name alternatives: "Zeile 12 hat 9 Felder; erwartet
// werden 7 oder 8."
inline const QString FieldCount = QStringLiteral("Zeile %d hat %d Felder; erwartet werden %s.");
inline const QString JournalFieldCounts = QStringLiteral("7 oder 8");
inline const QString ExpenseFieldCounts = QStringLiteral("11");
inline const QString WriteFailed = QStringLiteral("Zeile %d kann nicht gespeichert werden: %s");
inline const QString Stopped = QStringLiteral("Der Import wurde abgebrochen; die Einträge vor dieser Zeile sind "
                                              "gespeichert.");
inline const QString CannotRead = QStringLiteral("Die Datei \"%s\" kann nicht gelesen werden: %s");
inline const QString AuditStopped = QStringLiteral("Import von \"%s\" abgebrochen: %s durch %s");

} // namespace ImportText
