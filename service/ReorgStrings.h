/*
 * Holds the German texts that the wizard puts on its controls and the lines that go to the log.
 * Each is an inline constant, so all sources that include the header share one object, and
 * QStringLiteral lays out the characters at compile time. A text with placeholders fixes the
 * number, order and kind of the values its caller passes, so both must change together. Texts
 * ending in a space or a colon and space leave room for a value joined on behind.
 */
#pragma once
// Texts of the reorganisation and schema upgrade: the wizard's pages and the copy's log lines.
// Format texts use FormatText (%s, %d, %f).
#include <QString>

namespace ReorgText {

// ---- The copy's log
inline const QString CopyUsers = QStringLiteral("Kopieren der Tabelle Users");
inline const QString UserCopied = QStringLiteral("  Benutzer kopiert: ");
inline const QString CopyControl = QStringLiteral("Kopieren der Tabelle Control");
inline const QString ControlCopied = QStringLiteral("  Control kopiert ");
inline const QString ControlNotCopied = QStringLiteral("  Control nicht kopiert ");
inline const QString CopyCat = QStringLiteral("Kopieren der Tabelle Cat");
inline const QString CopyPers = QStringLiteral("Kopieren der Tabelle Pers");
inline const QString PersId = QStringLiteral("PersID: ");
inline const QString CopyCost = QStringLiteral("Kopieren der Tabelle Cost");
inline const QString CostId = QStringLiteral("CostID: ");
inline const QString CopyCostGrp = QStringLiteral("Kopieren der Tabelle CostGrp");
inline const QString CopyJournal = QStringLiteral("Kopieren der Tabelle Journal");
// Takes three texts and then two whole numbers, in this order. The line marks a journal entry
// whose two durations differ.
inline const QString TimeMismatch = QStringLiteral("Fehler in Zeitberechung im Journaleintrag %s %s-%s: %d <> %d");
inline const QString NegativeTimeSuffix = QStringLiteral("V2");
// The copied rows come first, then the removed ones: 980 and 20 give "  980 Journaleinträge
// kopiert (20 Einträge entfernt)". The lines for seasonal plans and expenses keep the same order,
// and swapped values would still read as a plausible line.
inline const QString JournalCopied = QStringLiteral("  %d Journaleinträge kopiert (%d Einträge entfernt)");
inline const QString CopyPTime = QStringLiteral("Kopieren der Tabelle PTime");
inline const QString CopySTime = QStringLiteral("Kopieren der Tabelle STime");
inline const QString STimeCopied = QStringLiteral("  %d Saisonale Arbeitsplanungen kopiert (%d Einträge entfernt)");
inline const QString CopyExpense = QStringLiteral("Kopieren der Tabelle Expense");
inline const QString ExpenseCopied = QStringLiteral("  %d Speseneinträge kopiert (%d Einträge entfernt)");
inline const QString CopyAudit = QStringLiteral("Kopieren der Tabelle Audit-Trail");
inline const QString AuditCopied = QStringLiteral("Audit-Trail kopiert (%d Records aufgeräumt)");
inline const QString CopySync = QStringLiteral("Kopieren der Tabelle Sync");
// Names no table, so it makes sense only beneath the heading line of the table it counts.
inline const QString RecordsCopied = QStringLiteral("  %d Records kopiert");
// The reason follows directly, hence the space at the end.
inline const QString Fatal = QStringLiteral("FATALER FEHLER: ");
// Takes the table name, the column count of the existing table and that of the new one. As columns
// are matched by position, a source with 14 columns and a new table with 12 would leave two
// without a place.
inline const QString TooManyColumns =
    QStringLiteral("Die Tabelle %s der bestehenden Datenbank hat %d Spalten, die neue Tabelle nur %d.");
// The table comes first, then the database it is missing from.
inline const QString TableMissing = QStringLiteral("Die Tabelle %s fehlt in der Datenbank %s.");
// StartReorg appends the path of the old backup file and writes the line before deleting it.
inline const QString DeletingBackup = QStringLiteral("Löschen der Backup-Datenbank: ");
inline const QString ReorgDone = QStringLiteral("Reorganisation der Horalog Datenbank beendet");
// Introduces the two "old -> new" lines that StartReorg writes next. It speaks of the time after
// the program ends because no file has been renamed when the line is logged.
inline const QString RenameAfterwards =
    QStringLiteral("Nach dem Beenden werden die Datenbank-Dateien wie folgt unbenennt:");
inline const QString NewDatabaseNextStart =
    QStringLiteral("Beim nächsten Start von Horalog wird die neu erstellte Datenbank verwendet");
// Like the other texts with an operation name, it puts a German feminine article before the
// placeholder.
inline const QString Cancelled = QStringLiteral(
    "Die %s wurde abgebrochen. Die temporäre Datenbank wird entfernt, die bestehende Datenbank bleibt "
    "unverändert.");
// The old version is a floating-point number, the new one two whole numbers; enterPage passes 2
// and 0, which ends the line in "2.0".
inline const QString MigrationLog = QStringLiteral("Datenbank Migration von Version %f auf %d.%d");

// ---- The wizard
inline const QString OperationReorg = QStringLiteral("Reorganisation");
// Both operation names are feminine nouns, so they fit "Die %s", "für die %s" and "die eigentliche
// %s" alike. A name of another gender would need those sentences changed too.
inline const QString OperationMigration = QStringLiteral("Datenbank-Migration");
inline const QString ButtonBack = QStringLiteral("< Zurück");
inline const QString ButtonCancel = QStringLiteral("Abbrechen");
inline const QString ButtonNext = QStringLiteral("Weiter >");
// Replaces ButtonNext on the same button while the confirmation page is open, since that click
// begins the run; Back puts the former text back.
inline const QString ButtonStart = QStringLiteral("Start");
inline const QString ButtonAll = QStringLiteral("Alle markieren/demarkieren");

// Shared by the migration page and the statistics page, the two possible first pages.
inline const QString TitleInformation = QStringLiteral("Information");
inline const QString TitleAskDelete = QStringLiteral("Sollen Datensätze entfernt werden?");
inline const QString TitleAskDate = QStringLiteral("Journaleinträge vor einem Datum entfernen");
inline const QString TitleDelCost = QStringLiteral("Journaleinträge mit Kostenstellen entfernen");
inline const QString TitleDelPers = QStringLiteral("Journaleinträge mit Mitarbeiter entfernen");
inline const QString TitleConfirm = QStringLiteral("Hinweise für die %s");

// Starts with the same three values as MigrationLog and takes the database file as a fourth.
inline const QString MigrationText = QStringLiteral(
    "Es wurde eine neue Version von Horalog installiert, die nicht mehr zur bestehenden Datenbank passt.\n\n"
    "Die Datenbank wird jetzt von Version %f auf Version %d.%d migriert. Es wird empfohlen, vorher eine "
    "manuelle Sicherung der Datenbank anzulegen.\n\nDatenbank-Datei: %s");

// Ends in a colon because the label with the database path stands right below it. InfoText2 leads
// to the backup path in the same way, so the order of the widgets on the page belongs to the
// wording.
inline const QString InfoText1 = QStringLiteral(
    "Die Reorganisation baut die gesamte Datenbank neu auf und optimiert sie. Dabei können alte Datensätze "
    "entfernt werden.\n\nDie aktuelle Datenbank ist die Datei:");
inline const QString InfoText2 = QStringLiteral("Sie wird als folgende Sicherungsdatei aufbewahrt:");
inline const QString InfoText3 = QStringLiteral(
    "Die neue Datenbank liegt danach im Ordner der Datenbank. Der alte Stand kann durch Umbenennen der "
    "Sicherungsdatei wiederhergestellt werden.");
inline const QString StatisticsGroup = QStringLiteral("Aktuelle Datenbank-Statistik [Anzahl Einträge] ");
inline const QString StatJournal = QStringLiteral("Journaleinträge:");
inline const QString StatPersons = QStringLiteral("Personal:");
inline const QString StatCost = QStringLiteral("Kostenstellen:");
inline const QString HintJournal = QStringLiteral("- 5000 (optimal) / 5000 - 10000 (gut) / 10000- (Optimierung empfohlen)");
// The ranges agree with the thresholds 5 and 7 that fillLists passes for persons: 4 is green, 5
// and 6 yellow, 7 red. The text is fixed, so new thresholds there need a new text here.
inline const QString HintPersons = QStringLiteral("- 4 (optimal) / 5 - 6 (gut) / 7- (höhere Systembelastung)");
inline const QString HintCost = QStringLiteral("- 50 (optimal) / 51 - 100 (gut) / 101- (höhere Systembelastung)");

inline const QString AskDeleteText = QStringLiteral(
    "Wählen Sie unter den folgenden Kriterien aus, welche Datensätze bei der Reorganisation entfernt werden "
    "sollen. Ohne Auswahl werden alle Datensätze übernommen.");
inline const QString DelDate = QStringLiteral("Entfernen aller Daten vor einem definierbaren Datum");
// The wizard also has a member called DelCost, its list of chosen ids, so the namespace must be
// written out where the text is meant. The same goes for DelPers.
inline const QString DelCost = QStringLiteral("Entfernen von Kostenstellen");
inline const QString DelPers = QStringLiteral("Entfernen von Mitarbeitern");
inline const QString DelPlans = QStringLiteral("Entfernen aller Planungsdaten der Soll-Arbeitsstunden");
inline const QString DelExpenses = QStringLiteral("Entfernen aller Speseneinträge");

inline const QString AskDateText =
    QStringLiteral("Geben Sie das Datum ein, vor dem alle Journaleinträge entfernt werden sollen.");
inline const QString AskDateLabel = QStringLiteral("Journaleinträge entfernen, die älter sind als");
// This instruction and the next turn red for a moment when the user presses Next without ticking a
// row.
inline const QString DelCostText = QStringLiteral("Wählen sie jetzt alle Kostenstellen aus, die entfernt werden sollen:");
inline const QString DelPersText = QStringLiteral("Wählen sie jetzt die Mitarbeiter aus, die entfernt werden sollen:");

inline const QString ConfirmText1 =
    QStringLiteral("Im folgenden Schritt wird die eigentliche %s durchgeführt.\nBeachten Sie bitte folgende Punkte:");
// The first value is the database with its full path, the second only the name of the log file
// without its folder.
inline const QString ConfirmText2 = QStringLiteral(
    "- Es wird empfohlen, die Datenbank-Datei %s vorher von Hand zu kopieren.\n"
    "- Schließen Sie bitte alle Dateimanager-Fenster, die den Datenbank-Ordner anzeigen.\n"
    "- Das Protokoll dieses Laufs wird in der Datei %s gespeichert.");
// Shown only if a file with the planned backup name exists; otherwise the label is emptied and
// hidden. The deletion it announces comes after a successful copy, so a cancelled run keeps that
// file.
inline const QString BackupWarning =
    QStringLiteral("Achtung: Die bestehende Sicherungsdatei %s wird dabei endgültig gelöscht!");

} // namespace ReorgText
