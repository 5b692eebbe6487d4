#pragma once
// Texts of the cloud synchronisation's side of the program that the user sees (audit trail,
// status bar, message boxes). "%s" is filled by FormatText.
#include <QString>

namespace CloudText {

// The update check and the installer download.
inline const QString DownloadStarted =
    QStringLiteral("Download des neuen Installationsprogramm wurde im Hintergrund gestartet");
inline const QString FileNotFound = QStringLiteral("Datei nicht gefunden: %s");
inline const QString InstallerSignatureInvalid =
    QStringLiteral("Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: %s");
inline const QString InstallerNotStarted = QStringLiteral("Installationsprogramm konnte nicht gestartet werden: %s");
inline const QString PackageUnreadable = QStringLiteral("Installationspaket konnte nicht entpackt werden: %s");
inline const QString NoUpdateSite = QStringLiteral("Keine Adresse der Update-Seite in diesem Programm hinterlegt");
inline const QString InvalidUpdateSite = QStringLiteral("Adresse der Update-Seite nicht verwendbar: %s");
inline const QString DownloadFolderFailed =
    QStringLiteral("Ordner für den Download konnte nicht angelegt werden: %1");
inline const QString DownloadFileFailed = QStringLiteral("Datei %1 konnte nicht angelegt werden: %2");
inline const QString SignatureNotLoaded = QStringLiteral("Signatur konnte nicht geladen werden (%1)");

} // namespace CloudText

namespace CloudText {

// The cloud backups of the database.
inline const QString NoDBBackups = QStringLiteral("Keine Datenbanksicherungen in der Cloud");
inline const QString DBBackupListFailed = QStringLiteral("Fehler beim Abfragen der Datenbank Backups: %1");

} // namespace CloudText
