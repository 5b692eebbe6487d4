/*
 * Holds the German and technical texts of the program core as shared constants, so that messages
 * and audit rows are worded in one place. Being inline, each constant is a single object however
 * many source files include the header. Texts with placeholders are filled by position, so callers
 * have to pass as many arguments as there are markers, in the order of the text.
 */
#pragma once
// Texts of the main program's core that the user sees or that go into the audit trail.
// Format texts use the program's format helper (FormatText: %s, %d).
#include <QString>

namespace CoreText {

// Start-up and database check
inline const QString ProgramTitle = QStringLiteral("Horalog");
inline const QString DBCheckFailed = QStringLiteral(
    "Datenbank-Prüfung ist fehlgeschlagen. Bitte installieren sie neu oder wenden sie sich bei "
    "Fragen an den Kundendienst von Brandvik Ostwerk");
inline const QString DBVersionCheckFailed = QStringLiteral(
    "Datenbank-Versionsprüfung ist fehlgeschlagen. Bitte installieren sie neu oder wenden sie "
    "sich bei Fragen an den Kundendienst von Brandvik Ostwerk");
inline const QString ServiceNotFound =
    QStringLiteral("Horalog Service Applikation nicht gefunden. Installieren Sie Horalog neu");
inline const QString ServiceStartFailed = QStringLiteral("Horalog Service konnte nicht gestartet werden: %s");
// Table first, then the error text; both are strings, so swapped arguments would go unnoticed
// until someone reads the message.
inline const QString TableAccessFailed = QStringLiteral("Tabellenzugriff auf %s fehlgeschlagen: %s");
inline const QString ProgramStarted = QStringLiteral("Horalog %s gestartet von WinUser %s");
inline const QString ProgramEnded = QStringLiteral("Horalog beendet durch WinUser %s");

// Why a database file cannot be used (shown when the program has to end because of it)
inline const QString DBMissing = QStringLiteral("Die Datenbank \"%s\" wurde nicht gefunden.");
inline const QString DBReadOnly = QStringLiteral(
    "Die Datenbank \"%s\" ist schreibgeschützt. Horalog braucht Schreibrechte auf die Datei und "
    "auf ihren Ordner.");
inline const QString DBNotADatabase =
    QStringLiteral("Die Datei \"%s\" ist keine Horalog-Datenbank oder sie ist beschädigt.");
inline const QString DBNoVersion =
    QStringLiteral("Die Datenbank \"%s\" enthält keine Versionsangabe und kann nicht verwendet werden.");
// Expects the file first and the version found in it second, both as strings.
inline const QString DBUnknownVersion = QStringLiteral(
    "Die Datenbank \"%s\" hat die Version %s, die diese Horalog-Version nicht kennt. Bitte "
    "installieren Sie eine neuere Version von Horalog.");
inline const QString DBOpenFailed = QStringLiteral("Die Datenbank \"%s\" kann nicht geöffnet werden: %s");
// A frame for a finished message: one of the database texts above is filled first and the result
// passed in here, which adds a blank line and the notice that the program ends.
inline const QString ProgramEnds = QStringLiteral("%s\n\nHoralog wird beendet.");

// Unhandled failures
inline const QString UnhandledException = QStringLiteral("Unbehandelter Ausnahmefehler: %s");
inline const QString UnknownException = QStringLiteral("unbekannte Ausnahme");
inline const QString UnhandledNotLogged = QStringLiteral(
    "Ein unerwarteter Fehler ist aufgetreten und konnte nicht im Audit-Trail gespeichert werden:\n\n%s");

// Audit trail
inline const QString AuditFallbackPrefix = QStringLiteral("Exception in DataMain.AuditTrail: ");
// The trailing blank here and the leading one in AuditPurgedSuffix belong to the texts, so the
// pieces join without a separator: 5 rows give "5 Zeilen aus dem Audit-Trail entfernt".
inline const QString AuditPurgedErrors = QStringLiteral("%d Fehler ");
inline const QString AuditPurgedRows = QStringLiteral("%d Zeilen");
inline const QString AuditPurgedSuffix = QStringLiteral(" aus dem Audit-Trail entfernt");

// Settings rows
inline const QString ControlChangeRefused = QStringLiteral("Einstellungsänderung %s für %s abgelehnt!");
// Takes four strings: the setting, whom it applies to, the quoted value and who made the change. A
// different order would still compile but leave a misleading audit row.
inline const QString ControlChanged = QStringLiteral("Einstellungen %s für %s geändert \"%s\" durch %s");
inline const QString ControlChangeFailed = QStringLiteral("Ausnahmefehler beim Ändern von Einstellung %s: %s");
inline const QString UnexpectedScope = QStringLiteral("Unexcepted scope");
inline const QString ReceiptNumberNotInteger =
    QStringLiteral("Die zuletzt vergebene Belegnummer \"%s\" ist keine ganze Zahl.");
inline const QString BudgetFactorInvalid = QStringLiteral("Der Budgetfaktor ist keine gültige Zahl.");

// Delayed refresh of the views after received changes
inline const QString DelayedUpdateFailed =
    QStringLiteral("Ausnahmefehler beim verzögertem Update infolge Cloud Synchronisation: %s");

} // namespace CoreText
