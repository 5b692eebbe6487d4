/*
 * Holds the wording of the cloud backup dialog as shared string constants, apart from the code
 * that shows it. Texts with %s or %d are templates that have to be filled before they are shown,
 * so a changed wording must keep the number, kind and order of its placeholders.
 */
#pragma once
// The German texts of the cloud backup dialog.
#include <QString>

namespace CloudBackupText {

inline const QString Caption = QStringLiteral("Datenbank Sicherung in der Horalog-Cloud");
inline const QString ListOfBackups = QStringLiteral("Liste der gespeicherten Datenbanksicherungen");
inline const QString NoConnection = QStringLiteral("Keine aktive Verbindung zur Horalog-Cloud: %s");
inline const QString CreateBackup = QStringLiteral("Aktuelle Datenbanksicherung erstellen und speichern");
inline const QString RestoreDB = QStringLiteral("Datenbank aus der Cloud wiederherstellen");
// In a Qt button text the ampersand underlines the next letter and makes it the shortcut, here
// Alt+H. A new wording needs a letter that no other button of the dialog uses.
inline const QString Help = QStringLiteral("&Hilfe");
inline const QString Ok = QStringLiteral("&Ok");
inline const QString HelpTopic = QStringLiteral("CloudBackup.htm");

// The details of the selected backup, line by line ("debug" lines only in debug mode).
inline const QString InfoId = QStringLiteral("Id: %s");                      // debug
inline const QString InfoCreated = QStringLiteral("Erstellt am %s");
inline const QString InfoOnPC = QStringLiteral("Auf PC %s");                 // also the instance, debug
inline const QString InfoDBID = QStringLiteral("DB ID: %s");                 // debug
inline const QString InfoOtherDB = QStringLiteral("Achtung: Datenbank kann nicht mit aktueller synchronisiert werden!");
inline const QString InfoFrom = QStringLiteral("Von %s");                    // also the user id, debug
inline const QString InfoLastSynch = QStringLiteral("Letzte Synchronisierung %s"); // debug
inline const QString InfoJournal = QStringLiteral("%d Journaleinträge");
inline const QString InfoExpenses = QStringLiteral("%d Speseneinträge");
inline const QString InfoCost = QStringLiteral("%d Kostenstellen");
inline const QString InfoCostGroup = QStringLiteral("%d Kostenstellengruppen");
inline const QString InfoPersonal = QStringLiteral("%d Personen");
inline const QString InfoCat = QStringLiteral("%d Kategorien");
inline const QString InfoStorage = QStringLiteral("Speicherbelegung in Storage: %s");

// The compiler joins the two pieces into one text with a single %s. The space at the end of the
// first piece keeps the words apart, and the escaped quotes enclose the inserted text.
inline const QString AskRestore = QStringLiteral(
    "Möchten Sie wirklich ihre aktuelle Datenbank ersetzen und mit durch die Cloud Sicherung \"%s\" "
    "wiederherstellen lassen?");
inline const QString MissingBackupId = QStringLiteral("Missing CloudDBBackupId");

} // namespace CloudBackupText
