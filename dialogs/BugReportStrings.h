/*
 * Holds the German wording that the problem-report window, its audit entries, its archive and its
 * save dialog draw on. The texts are constants in one namespace, without code or state, so a
 * changed word here reaches each place that uses it. Those with %s are templates: they have to go
 * through FormatText with one argument before they are shown.
 */
#pragma once
// The German texts of the problem-report window and the lines of its archive. Format texts use
// the program's format helper (FormatText: %s, %d).
#include <QString>

namespace BugReportText {

// As inline variables these constants may stand in a header that several sources include, and all
// of them share one object; without inline each source would get its own copy.
inline const QString Caption = QStringLiteral("Fehlermeldungs-Report");
inline const QString Summary = QStringLiteral("Fehlertitel in einem Satz");
inline const QString ErrorDesc = QStringLiteral("Fehlerbeschrieb: Was ist genau passiert?");
inline const QString ExpectedBehavior = QStringLiteral("Welches Verhalten von Horalog haben Sie erwartet?");
inline const QString ErrorKind = QStringLiteral("Fehlerart");
// Has as many entries as rbErrorKind in BugReportForm.h has buttons, so a further kind needs both
// arrays enlarged.
inline const QString ErrorKinds[3] = {QStringLiteral("Reproduzierbar"), QStringLiteral("Sporadisch"),
                                      QStringLiteral("Einmalig aufgetreten")};
inline const QString StepsToReproduce =
    QStringLiteral("Schritte um den Fehler zu reproduzieren: Was haben Sie gemacht vor dem Fehler?");
inline const QString LastOccurrence = QStringLiteral("Datum/Zeit des letzten Fehlerfall");
inline const QString Author = QStringLiteral("Wer hat den Fehler gemeldet?");
inline const QString AuthorHint = QStringLiteral("EMail für Rückfragen");
inline const QString AddDatabase = QStringLiteral("Datenbank zur Analyse einreichen (empfohlen)");
inline const QString Send = QStringLiteral("Report erstellen und Senden");
inline const QString Cancel = QStringLiteral("Abbrechen");
inline const QString Close = QStringLiteral("Schliessen");
// Closes each item of the description.
inline const QString ItemEnd = QStringLiteral("_______");

// Progress texts of sending
inline const QString WritingReport = QStringLiteral("Fehlerreport schreiben");
inline const QString AddingSystemInfo = QStringLiteral("System Informationen hinzufügen");
inline const QString CompressingDatabase = QStringLiteral("Databank komprimieren");
inline const QString Uploading = QStringLiteral("Fehlerreport in Horalog-Cloud hochladen");
inline const QString SavingAsFile = QStringLiteral("Speichern des Fehlerreports als Datei");
inline const QString Uploaded =
    QStringLiteral("Fehlerreport ist in Horalog-Cloud gepeichert und wird in den nächsten Tagen vom Kundendienst analysiert.");
inline const QString UploadFailed = QStringLiteral("Hochladen des Fehlerreports in Horalog-Cloud ist fehlgeschlagen:  %s");
// Ends with a colon and a blank, so that further text can be joined on directly; it has no %s.
inline const QString MailToSupport = QStringLiteral("Bitte senden Sie die erstellte Datei an unseren Kundendienst via Mail: ");
inline const QString BuildFailed = QStringLiteral("Der Fehlerreport konnte nicht erstellt werden: %s");
inline const QString SaveFailed = QStringLiteral("Der Fehlerreport konnte nicht gespeichert werden: %s");

// Audit trail
inline const QString AuditReport = QStringLiteral("Fehlermeldungs-Report: ");
inline const QString TempNotDeletable = QStringLiteral("Temporäre Datei %s nicht löschbar");

// Save dialog
inline const QString SaveFilter = QStringLiteral("Horalog ProblemReport (*.hlpr)|*.hlpr");
// Written without the dot; it has to stay the same as the pattern in SaveFilter and the ending of
// the name that ReportObjectName builds.
inline const QString SaveExtension = QStringLiteral("hlpr");

} // namespace BugReportText
