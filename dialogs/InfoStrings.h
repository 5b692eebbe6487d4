/*
 * Supplies the fixed texts of four dialogs as shared constants, with no logic of its own. Each
 * QString is an inline variable, so the sources that include the header share one object instead
 * of holding copies. Texts with %s or %d are templates: the place of use supplies the values, and
 * their number, kind and order must match the template. The tips are kept apart from this as plain
 * character pointers in a constant table, which become strings when one is shown. A tab, a "\r" or
 * a trailing space inside a text is layout and has to survive a change of wording.
 */
#pragma once
// The German texts of the about box and of the daily tips.
#include <QString>

#include <array>

namespace InfoText {

// About box
inline const QString InfoCaption = QStringLiteral("Info über Horalog");
inline const QString ProgramName = QStringLiteral("Horalog");
inline const QString ProgramSubtitle = QStringLiteral("Arbeitszeiterfassung");
inline const QString InfoOk = QStringLiteral("OK");
// In a Qt button text the "&" is not shown; it makes the following letter the shortcut, here
// Alt+H. Another wording needs a letter that no other control of the same window uses.
inline const QString InfoHelp = QStringLiteral("&Hilfe");
// This names a help page and is not a text to read, so it stays as it is when the wording around
// it is translated.
inline const QString InfoHelpTopic = QStringLiteral("Info.htm");
inline const QString DebugLabel = QStringLiteral("Debug Mode");
// The cloud memo: label and value separated by a tab.
inline const QString CloudLine = QStringLiteral("Horalog-Cloud \t%s");
// The cloud state while no synchronisation thread runs, as the status bar names it.
inline const QString CloudStateNoInstance = QStringLiteral("Keine gültige Identifikation");
// Like its neighbours this state has no tab and no label: it is a bare value, which can stand
// where a template such as CloudLine has its %s.
inline const QString CloudStateNoEMail = QStringLiteral("Kein gültiger Benutzernamen");
inline const QString CloudStateError = QStringLiteral("Fehler in Cloud Synchronisation");

// The debug memo (English, as the vendor's support reads it)
inline const QString MemoSystemID = QStringLiteral("System ID: %s @ %s");
inline const QString MemoDB = QStringLiteral("DB: %s");
// The ID goes in as text and the version as a whole number, in this order: "A1" and 12 give "DB
// ID: A1, Vers: 12".
inline const QString MemoDBID = QStringLiteral("DB ID: %s, Vers: %d");
inline const QString MemoIni = QStringLiteral("Ini: %s");
// All three values are plain numbers, so exchanged arguments would still format and merely show
// under the wrong name. Keep the order person, cost centre, cost group.
inline const QString MemoUsage = QStringLiteral("Statistic of Usage: Person=%d, CostCenter=%d, CostGroup=%d");
// The two leading blanks mark this as the continuation of the usage line before it.
inline const QString MemoUsage2 = QStringLiteral("  Cat=%d, Journal recs=%d, Expense recs=%d");
inline const QString MemoAccount = QStringLiteral("Account ID: %s");
// Two fixed words follow for this value, one for a key that is present and one for none. They tell
// the state without spelling out the key.
inline const QString MemoCryptoKey = QStringLiteral("Crypto Key: %s");
// The angle brackets appear literally because the debug memo is a plain text control. A view that
// interprets rich text would take them for a tag and swallow the word.
inline const QString MemoCryptoKeySet = QStringLiteral("<set>");
inline const QString MemoCryptoKeyNone = QStringLiteral("<no>");
inline const QString MemoNoSynch = QStringLiteral("No active cloud synchronization");
inline const QString MemoUID = QStringLiteral("UID: %s");
inline const QString MemoLastSynch = QStringLiteral("LastSynch: %s");
// Two numbers, first what still waits to be sent, then what has been processed: 3 and 40 give
// "Sending Sync: pending=3, processed=40".
inline const QString MemoSending = QStringLiteral("Sending Sync: pending=%d, processed=%d");
// Eight numbers in a fixed order. A further counter needs its %d here and its argument at the same
// position in the call that fills the line.
inline const QString MemoReceived = QStringLiteral("Rcv: Jour=%d,Exps=%d,Pers=%d,Cost=%d,CGrp=%d,Cat=%d,PSTm=%d,Ctrl=%d");
// The number in brackets follows the main count: 12 and 3 give "Upd: 12 (Delayed: 3)".
inline const QString MemoUpdated = QStringLiteral("Upd: %d (Delayed: %d)");
inline const QString MemoAuthState = QStringLiteral("AuthState: %s");

// The cloud memo's user line, while signed in.
inline const QString CloudUserLine = QStringLiteral("Angemeldet \t%s");

// Connecting the installation to its cloud account
inline const QString ConnectCloud = QStringLiteral("Mit Horalog-Cloud verbinden...");
// The three dots follow the usual convention for a command that asks for more input before it
// acts.
inline const QString AccountCaption = QStringLiteral("Horalog-Cloud Konto");
inline const QString AccountIntro =
    QStringLiteral("Geben Sie die Konto-ID und den Synchronisations-Schlüssel Ihres Horalog-Cloud Kontos ein.");
inline const QString AccountIDLabel = QStringLiteral("Konto-ID:");
inline const QString AccountKeyLabel = QStringLiteral("Synchronisations-Schlüssel:");
inline const QString AccountOk = QStringLiteral("&Ok");
inline const QString AccountCancel = QStringLiteral("Abbrechen");
// The message spells out the rule for the ID, so a change of the permitted characters or of the
// length limit has to be repeated here. By this wording "ab-12_X" is acceptable and "ab 12" is
// not, because of the blank.
inline const QString AccountIDInvalid =
    QStringLiteral("Die Konto-ID darf nur Buchstaben, Ziffern, \"-\" und \"_\" enthalten (höchstens 128 Zeichen).");
inline const QString AccountKeyInvalid =
    QStringLiteral("Der Synchronisations-Schlüssel ist ungültig. Bitte prüfen Sie die Eingabe.");
// The placeholder at the end leaves room for the detail of the failure, so the sentence before it
// stays general.
inline const QString AccountStoreFailed = QStringLiteral("Die Kontodaten konnten nicht gespeichert werden: %s");
// The compiler joins adjacent literals without adding anything. The blank after "das" at the end
// of the first piece is therefore needed, or the text would read "dasPasswort".
inline const QString AskOverwritePassword = QStringLiteral(
    "Ihre Anmeldedaten für den lokalen Benutzer stimmen nicht mit der Horalog Cloud überein. Wollen Sie das "
    "Passwort lokal überschreiben");
inline const QString ChangePasswordFailed = QStringLiteral("Fehler bei Änderung des Benutzerpassworts");
inline const QString AskAddUser =
    QStringLiteral("Möchten Sie die verwendeten Horalog Cloud Anmeldedaten als neuen Benutzer erfassen?");
inline const QString AddUserFailed = QStringLiteral("Fehler bei Eintragung eines neuen Benutzers");

// The cloud sign-in dialog
inline const QString LoginCloudCaption = QStringLiteral("Anmeldung bei Horalog-Cloud");
// Neither this label nor the password label contains an "&". Making an edit field the buddy of its
// label therefore gives no Alt shortcut; adding an "&" here would switch one on.
inline const QString LoginCloudUser = QStringLiteral("Benutzer:");
inline const QString LoginCloudPassword = QStringLiteral("Kennwort:");
inline const QString LoginCloudOk = QStringLiteral("&Ok");
inline const QString LoginCloudCancel = QStringLiteral("Abbrechen");
// A fixed word, not derived from the running build. The sign-in dialog shows it small and grey
// beside the buttons and hides it once a sign-in has been accepted or refused.
inline const QString LoginCloudVersion = QStringLiteral("Production");
// The sign-in dialog shows this same sentence whether the sign-in returned no authentication or
// the refusal was noticed by its timer, so it cannot name a cause. The dialog reserves two lines
// for it; a longer wording that needs a third makes the window grow.
inline const QString LoginCloudRefused = QStringLiteral("Ihre Anmeldeinformationen passen nicht zur Cloud Datenbank");

// Daily tips
inline const QString TipCaption = QStringLiteral("Tages Tip");
// The trailing blank separates the text from the number that is to follow, as in "Tip Nummer 3".
inline const QString TipNumber = QStringLiteral("Tip Nummer ");
inline const QString TipHide = QStringLiteral("Tips nicht mehr anzeigen");
inline const QString TipNext = QStringLiteral("Nächster Tip");
inline const QString TipClose = QStringLiteral("Schliessen");

// One tip as two pointers to string literals. These live as long as the program, so nothing is
// copied or freed. The table's size is part of its type: an additional row does not compile until
// the 17 is raised, while a removed row does compile and leaves null pointers in the last element,
// so change both together.
struct TTip {
    // A title can hold a "\r" too and then takes two lines, as the first tip's does, so its label
    // needs the same treatment as the text.
    const char *Title;
    // Lines are broken by hand, also within words: "Ein-\rträge" is "Einträge" split over two
    // lines. Replacing the "\r" by a blank to let a label wrap by itself would leave such hyphens
    // in the middle of a line. The umlauts make the bytes depend on the encoding; with UTF-8, the
    // usual choice for Qt sources, reading them as Latin-1 would garble them.
    const char *Text;
};

// The seventeen tips as written, spellings included: "\r" breaks a line, "&&" is one "&".
inline const std::array<TTip, 17> Tips = {{
    {"Verschieben und Kopieren von\rJournaleinträgen im Kalender",
     "Verschieben Sie Journaleinträge mit Hilfe\rder Maus (Drag && Drop). Kopieren Sie Ein-\rträge ebenfalls mit "
     "Drag && Drop durch gleich-\rzeitiges Drücken der CTRL-Taste."},
    {"Journaleinträge anschliessen\rmit der Leertaste",
     "Beim Einfügen eines neuen Journaleintrags\rkann die Ende-Zeit des vorherigen Eintrags\rals Start-Zeit für den "
     "nächsten Eintrag mit\rder Leertaste übernommen werden."},
    {"Ein- bzw. Ausschalten der Jour-\rnaleinträge von anderen Mitarbeitern",
     "Im Benutzerprofil der einzelnen Mitarbeiter\rkann die Sichtbarkeit fremder Einträge ein-\rbzw. ausgeschaltet "
     "werden. Wählen Sie dafür\rdie Registerkarte \"Benutzer\"-> Doppelklick auf\rentspr. Benutzer -> "
     "Journal/Kalender ->\rOption \"Kalender- bzw. Journalsicht für alle\rMitarbeiter ein/aus\"."},
    {"Einstellen der Tages-Randzeiten\rin der Kalender-Registerkarte",
     "Stellen Sie die zeitliche Ausdehnung (Start-\rund Endzeit) Ihrer Kalendersicht ein unter\rExtras -> "
     "Einstellungen -> Kalender -> Tages-\rzeit von/bis."},
    {"Prozentuale Verteilung in Kostenstelle-\rund Personal-Registerkarte betrachten",
     "Möchten Sie in der Kostenstellen bzw. Personal-\rAnalyse neben den absoluten auch prozentuale\rVerteilungen "
     "betrachten? Ein rechter Mausklick\rauf dem Kuchendiagram ermöglicht die Anzeige\rvon Beschriftungen mit "
     "Prozent-Angaben."},
    {"Einfügen des eigenen Logos für\rdie Report-Ausdrucke",
     "Ersetzen Sie das Brandvik-Logo mit Ihrem\reigenen unter Extras -> Einstellungen ->\rDrucken -> "
     "Browse-Schaltfläche -> eigenes\rLogo. Bildgrösse: 140 X 35;; Format: *.gif,\r*.jpg, *.bmp, *.ico, *.emf, *. wmf."},
    {"Einstellen der Anzahl Zeilen bei\rden Report-Ausdrucken",
     "Erhöhen Sie die Anzahl der Zeilen für die\rReport-Ausdrucke, wenn eine Zeile nicht aus-\rreicht, unter Extras "
     "-> Einstellungen -> Drucken\r-> Anzahl Zeilen im Report."},
    {"Suchen nach einem bestimmten \rEintrag im Journal-Kommentarfeld",
     "Suchen Sie nach einem bestimmten Journal-\reintrag anhand eines Stichwortes, das sich im\rKommentarfeld "
     "befindet: Bearbeiten -> Suchen\r-> Suche im Kommentarfeld."},
    {"Verwalten Sie Ihre Feiertage selbst",
     "In Horalog haben Sie die Möglichkeit,\rfür die Visualisierung im Kalender und für die\rBerechnung im "
     "Arbeitszeiten-Planer ihre lokal\rgültigen Feiertage einzustellen. (Extras\r-> Einstellungen -> Feiertage)"},
    {"Setzen Sie das mächtige Instrument\rder Kategorien ein",
     "Fehlt Ihnen in Horalog ein weiteres Sortier-\rkriterium? Möchten Sie beispielsweise den\rArbeitstyp (Planung, "
     "Realisation, Kontrolle etc.)\rzusätzlich eingeben? Mit der Verwendung von\rselbst definierbaren Kategorien "
     "haben Sie das\rrichtige Instrument zur Hand. (Extras ->\rEinstellungen -> Allgemein: Kategorien\rverwenden!)"},
    {"Die Funktionen Import und Export",
     "Möchten Sie Horalog-Daten zwischen Ihrem\rLaptop und Ihrem PC synchronisieren? Soll Ihr\rAussendienstmitarbeiter "
     "seine Horalog-Daten\rper E-Mail übermitteln? Horalog bietet mit den\rFunktionen Import/Export den "
     "problemlosen\rDatentransfer zwischen mehreren Horalog-\rInstallationen und Microsoft-Excel an."},
    {"Reorganisieren Sie Ihre Datenbank\rperiodisch neu",
     "Horalog bietet Ihnen unter Extras ->\rDatenbank Reorganisieren viele Möglichkeiten\rfür die Bereinigung Ihrer "
     "Datenbank an.\rDiese Funktion sollten Sie vor allem dann\reinsetzen, wenn die Anzahl der Datenbank-\reinträge "
     "die empfohlenen Grenzen\rübersteigen."},
    {"Summieren Sie einzeln Journal- und\rSpesen-Einträge",
     "In den Journal- und Spesen-Registerkarten\rkönnen Sie durch Auswahl einzelner Datensätze\rmit der CTRL-Taste "
     "oder über das Kontextmenü\r(rechte Maustaste die Arbeitsstunden gezielt\raufsummieren oder Spesentotale "
     "bilden. Am\runteren Fensterrand wird die Anzahl ausgewählter\rDatensätze sowie die jeweilige Summe angezeigt."},
    {"Auslandspesen in Fremdwährungen\reintragen und verwalten",
     "Unter Extras->Einstellungen->Spesen können\rSie Fremdwährungen mit ihren Wechselkursen\rbeliebig definieren. "
     "Bei Spesen in Ausland-\rwährung wählen. Sie nur noch Ihre vor-\rdefinierte Währung und passen allenfalls\rden "
     "aktuellen Kurs an. Aktuelle Kurse für\rvoreingestellte Fremwährungen werden in\rdie Programmeinstellungen "
     "übernommen!"},
    {"Daten in andere Anwendung über-\rnehmen",
     "In den meisten Tabellen und Grafiken können\rSie mit der rechten Maustaste die Funktion\r\"Kopieren in "
     "Zwischenablage\" starten. Damit\rwerden die aktuell angezeigten Daten in wähl-\rbaren Formaten für andere "
     "Anwendungen (bpsw.\rMicrosoft Word oder Excel) einfügbar. Auf diese\rWeise exportieren Sie so bpws. den "
     "Kosten-\rstellenbaum als Text oder die Agenda als Bild."},
    {"Arbeitsreport für Mitarbeiter ausdrucken",
     "Möchten Sie Ihren Mitarbeitern monatlich\reinen Auszug über die geleistete Arbeits-\rzeit ausdrucken? Wählen "
     "Sie dazu unter\rDrucken / Arbeitsstunden jeden Mitarbeiter\reinzeln aus und kreuzen sie \"Druck in "
     "Brief-\rform\" aus."},
    {"Alte Kostenstellen deaktivieren",
     "Haben sie Kostenstellen, welche in der\rZwischenzeit nicht mehr im aktuell sind?\rMöchten Sie diese "
     "Kostenstellen für künftige\rEingaben sperren aber für Analysen trotzdem\rim System belassen? Dann entfernen "
     "sie im\rDialog Kostenstellen einfach den Schalter\r\"Kostenstelle für Eingabe aktiviert\"."},
}};

} // namespace InfoText
