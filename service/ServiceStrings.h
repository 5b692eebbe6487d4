/*
 * Holds the German texts the service shows or logs, as shared constants. Some are complete
 * sentences, some are format texts whose arguments must match the placeholders in number, order
 * and type, and some end in a blank so that a name can follow. Several also state what happened to
 * the database, so each fits only a point in the run where that statement holds.
 */
#pragma once
// Texts of the service program: its window, its log lines and its messages. Format texts use
// the program's format helper (FormatText: %s, %d, %f).
#include <QString>

namespace ServiceText {

// main uses this both as the application's display name and as the title of its error box.
inline const QString Title = QStringLiteral("Horalog Service");
inline const QString NotDirectly = QStringLiteral(
    "Diese Anwendung ist eine Service-Anwendung von Horalog und kann nicht direkt gestartet werden!");

// Caption lines, one per verb
inline const QString CaptionReorg = QStringLiteral("  Datenbank Reorganisation");
// Takes the old version as a floating-point number, then the new major and minor numbers as two
// integers; 2 and 0 end the line in "2.0".
inline const QString CaptionMigrate = QStringLiteral("  Datenbank-Migration von Version %f zu Version %d.%d");
inline const QString CaptionRename = QStringLiteral("  Datenbank Verzeichnisse umbenennen");
inline const QString CaptionInstall = QStringLiteral("  Datenbank erstellen");
// The old version is fixed in the text, so this takes two integers where CaptionMigrate needs a
// floating-point number first.
inline const QString CaptionMigrateV1 = QStringLiteral("  Datenbank-Migration von Version 1.12 zu Version %d.%d");

// First log lines
inline const QString Initialising = QStringLiteral("Initialisieren...");
inline const QString Starting = QStringLiteral("Starten...");

// Files
inline const QString FileDeleted = QStringLiteral("Datei %s gelöscht");
inline const QString FileDeleteFailed = QStringLiteral("FEHLER beim Löschen der Datei %s");
// The arguments are the old name, the new name and the reason, in that order; swapping the first
// two would still format but mislead the reader.
inline const QString RenameFailed = QStringLiteral("Fehler beim Umbenennen von %s auf %s: %s");
// Has no placeholder: the names go after the trailing blank.
inline const QString Renaming = QStringLiteral("Umbenennen: ");
// The time is the second argument and must already be text, as its placeholder is %s.
inline const QString LogSaved = QStringLiteral("Log-Datei gespeichert in %s am %s");
inline const QString LogSaveFailed = QStringLiteral("FEHLER beim Speichern der Log-Datei %s: %s");
// Replacing a database
inline const QString SettleFailed = QStringLiteral(
    "FEHLER: Die abgebrochene Änderung der Datenbank %s kann nicht zurückgesetzt werden: %s. Es wurde nichts "
    "umbenannt.");
inline const QString SwapFailed = QStringLiteral("FEHLER beim Austausch der Datenbank %s: %s");
// The missing database comes first, the file holding the old data second.
inline const QString SwapCutShort = QStringLiteral(
    "Die Datenbank %s fehlt, die bisherige Datenbank liegt als %s vor: der abgebrochene Austausch wird "
    "abgeschlossen.");

// Reorganisation and migration copy
inline const QString DeletingTempDB = QStringLiteral("Löschen der temporären Datenbank: %s");
inline const QString CreatingDatabase = QStringLiteral("Erstelle Datenbank: ");

// New databases
inline const QString CreatingFolder = QStringLiteral("Erstelle Datenbank Ordner: ");
inline const QString CreateFolderFailed = QStringLiteral("FEHLER beim Erstellen des Ordners %s");
inline const QString DatabaseHasData =
    QStringLiteral("Die Datenbank existiert bereits mit Daten, darum werden keine Demodaten erzeugt");
inline const QString FullRightsUserExists = QStringLiteral("Ein Benutzer mit Vollzugriff ist bereits vorhanden");
inline const QString UserCreated = QStringLiteral("Benutzer %s mit Vollzugriff erstellt");
inline const QString DemoDatabase = QStringLiteral("Demo-Datenbank wird eingerichtet");
inline const QString DemoUserCreated = QStringLiteral("Demo-Benutzer %s erstellt");
inline const QString StepFailed = QStringLiteral("FEHLER: %s");
// Promises an untouched database, so it fits only before the new file is swapped in.
inline const QString TablesFailed = QStringLiteral(
    "Die Tabellen der neuen Datenbank konnten nicht erstellt werden. Die bestehende Datenbank bleibt unverändert.");

// First-generation data
inline const QString CheckingV1 = QStringLiteral("Überprüfe Horalog V1.12 Datenbank");
// Starts in lower case, like V1Checked, because both read as the outcome of CheckingV1.
inline const QString V1Missing = QStringLiteral("fehlgeschlagen: %s fehlt");
inline const QString V1Checked = QStringLiteral("erfolgreich geprüft");
// The target version is written out here, while CaptionMigrateV1 receives it as numbers; a new
// target version means editing this text too.
inline const QString V1Migrated = QStringLiteral("Horalog V1.12 Datenbank auf V2.0 erfolgreich migriert");
inline const QString V1Restored = QStringLiteral(
    "Die Übernahme der Daten von Horalog Version 1.12 ist fehlgeschlagen; die bisherige Datenbank ist "
    "unverändert.");

// Refusals of bad input; nothing on disk is changed when one of them is shown
inline const QString FolderMissing =
    QStringLiteral("Der Datenbank-Ordner %s existiert nicht. Es wurde nichts verändert.");
inline const QString FolderReadOnly = QStringLiteral(
    "Der Datenbank-Ordner %s ist schreibgeschützt oder nicht zugänglich. Es wurde nichts verändert.");
inline const QString NotADatabase = QStringLiteral(
    "Die Datei %s ist keine Horalog-Datenbank und wird nicht verwendet. Es wurde nichts verändert.");
// For a new file that is absent; NewDatabaseInvalid covers one that exists but is unusable. Both
// say the old database keeps its name, so the check has to come before any rename.
inline const QString NewDatabaseMissing = QStringLiteral(
    "Die neue Datenbank %s fehlt. Die bestehende Datenbank wird nicht umbenannt. Es wurde nichts verändert.");
inline const QString NewDatabaseInvalid = QStringLiteral(
    "Die neue Datenbank %s ist keine gültige Horalog-Datenbank. Die bestehende Datenbank wird nicht "
    "umbenannt. Es wurde nichts verändert.");
// Announces a wait, not an end. The default limit in TServiceSteps is 60000 ms; FolderStillBusy is
// the text for giving up.
inline const QString FolderBusy = QStringLiteral(
    "Ein anderer Horalog Service arbeitet im Datenbank-Ordner %s. Warte, bis er beendet ist...");
inline const QString FolderStillBusy = QStringLiteral(
    "Ein anderer Horalog Service arbeitet noch immer im Datenbank-Ordner %s. Abgebrochen, es wurde "
    "nichts verändert.");

// Work that this version of the service does not do yet
inline const QString ReorgNotAvailable = QStringLiteral(
    "Die Reorganisation der Datenbank ist in dieser Version von Horalog Service nicht verfügbar. "
    "Die Datenbank wurde nicht verändert.");
// Needs the target major and minor numbers, unlike ReorgNotAvailable, which takes no arguments.
inline const QString MigrateNotAvailable = QStringLiteral(
    "Die Migration der Datenbank auf Version %d.%d ist in dieser Version von Horalog Service nicht "
    "verfügbar. Die Datenbank wurde nicht verändert.");

} // namespace ServiceText
