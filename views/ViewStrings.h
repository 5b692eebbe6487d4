/*
 * Defines display texts as inline QString constants, so each exists once in the program however
 * many sources include the header. Many are shown as they stand; others are templates whose %s and
 * %d are filled by position, or pieces with blanks at their ends that are joined to a value. An &
 * puts the keyboard mnemonic on the next letter. A change of wording therefore has to keep the
 * number, kind and order of placeholders, the outer blanks and the array lengths. Being objects
 * with constructors, the constants should not be read by static initialisers of other sources.
 */
#pragma once
// The German texts of the main window and its views.
#include <QString>

namespace ViewText {

inline const QString Caption = QStringLiteral("Horalog");

// Menus
inline const QString MenuFile = QStringLiteral("&Datei");
// Mnemonics need to differ only among items that are open together. The menu bar uses D, B, A, x
// and H, which is why Extras is marked on its second letter.
inline const QString MenuEdit = QStringLiteral("&Bearbeiten");
inline const QString MenuView = QStringLiteral("&Ansicht");
inline const QString MenuExtras = QStringLiteral("E&xtras");
inline const QString MenuHelp = QStringLiteral("&Hilfe");
// E, I, D, u and B are the marks of this group. The printer setup is marked on its third letter
// because Print already has D.
inline const QString Export = QStringLiteral("&Export...");
inline const QString Import = QStringLiteral("&Import...");
inline const QString Print = QStringLiteral("&Drucken...");
inline const QString PrinterSetup = QStringLiteral("Dr&uckereinstellung...");
inline const QString Quit = QStringLiteral("&Beenden");
// The trailing dots follow the desktop convention that a dialog asks for more before anything
// happens. NewFolder and DeleteFolder have none. Both folder items contain "Ordner", so one is
// marked on O and the other on l.
inline const QString NewEntryMenu = QStringLiteral("&Neuer Eintrag...");
inline const QString EditEntryMenu = QStringLiteral("Eintrag &mutieren...");
inline const QString NewFolder = QStringLiteral("Neuer &Ordner");
inline const QString DeleteFolder = QStringLiteral("Ordner &löschen");
inline const QString GotoMenu = QStringLiteral("&Gehe zu");
inline const QString EarlierMenu = QStringLiteral("&Früher");
inline const QString LaterMenu = QStringLiteral("&Später");
inline const QString TodayMenu = QStringLiteral("&Heute");
inline const QString GotoDate = QStringLiteral("&Datum...");
// Carries no & and so has no mnemonic; this is a debug item, not one for daily use.
inline const QString GotoSID = QStringLiteral("SID...");
inline const QString Search = QStringLiteral("&Suchen...");
inline const QString PeriodMenu = QStringLiteral("&Zeitraum");
// T, W, M and J differ, so each period can be marked on its first letter.
inline const QString DayMenu = QStringLiteral("&Tag");
inline const QString WeekMenu = QStringLiteral("&Woche");
inline const QString MonthMenu = QStringLiteral("&Monat");
inline const QString YearMenu = QStringLiteral("&Jahr");
// Three of these names begin with K. Cost centres keep it, the category moves to t and the
// calendar to a, which in turn pushes the working time from A to r. Check the whole group before
// moving one mark.
inline const QString ViewJournal = QStringLiteral("&Journal");
inline const QString ViewCost = QStringLiteral("&Kostenstellen");
inline const QString ViewPers = QStringLiteral("&Personal");
inline const QString ViewCategory = QStringLiteral("Ka&tegorie");
inline const QString ViewCalendar = QStringLiteral("K&alender");
inline const QString ViewAnalyse = QStringLiteral("A&rbeitszeit");
inline const QString ViewSpesen = QStringLiteral("&Spesen");
inline const QString ViewUser = QStringLiteral("&Benutzer");
inline const QString ViewAuditTrail = QStringLiteral("Audit Trail");
// E, A, D and C are distinct; the last entry is marked in the middle of its text because D is
// taken by the reorganisation.
inline const QString Settings = QStringLiteral("&Einstellungen...");
inline const QString Planner = QStringLiteral("&Arbeitszeiten planen...");
inline const QString Reorganise = QStringLiteral("&Datenbank reorganisieren...");
inline const QString CloudBackup = QStringLiteral("Datenbank in Horalog &Cloud sichern...");
// The contents entry holds I, so the About entry is marked on its last letter, o.
inline const QString HelpContents = QStringLiteral("&Inhalt");
inline const QString DownloadService = QStringLiteral("Down&load Service");
inline const QString DailyTip = QStringLiteral("&Tagestip");
inline const QString ReportProblem = QStringLiteral("Fehler melden");
inline const QString VendorWeb = QStringLiteral("&Brandvik Ostwerk im Web");
inline const QString About = QStringLiteral("Inf&o...");

// Go to a date
inline const QString GotoDateCaption = QStringLiteral("Gehe zu Datum");
inline const QString GotoDateLabel = QStringLiteral("Datum:");
inline const QString GotoDateOk = QStringLiteral("&Ok");
inline const QString GotoDateCancel = QStringLiteral("Abbrechen");

// Help
inline const QString MainHelpTopic = QStringLiteral("explain.htm");

// Database reorganisation
inline const QString ReorgQuestion = QStringLiteral("Soll Horalog beendet und der Reorganizer gestartet werden?");
// The placeholder takes the name of what is being reorganised. A text without %s would drop that
// detail from the message.
inline const QString ReorgStarted = QStringLiteral("Datenbank-Reorganisation gestartet für %s");
// The placeholder after the colon takes the reason for the failure, so the sentence before it must
// stay complete without it.
inline const QString ReorgStartFailed = QStringLiteral("Der Reorganizer konnte nicht gestartet werden: %s");
// The sync-identifier search of the debug mode (a developer's tool, in English as the debug texts).
inline const QString SIDSearchCaption = QStringLiteral("Search for SID");
inline const QString SIDSearchPrompt = QStringLiteral("Enter SID");
// The %s repeats the identifier that was searched for, which lets the user spot a typing mistake.
inline const QString SIDNotFound = QStringLiteral("SID %s not found");

// Tool bar and hints
inline const QString NewEntry = QStringLiteral("Neuer Eintrag");
// Same command as EditEntryMenu, but without the & and the dots. The two constants are
// independent, so a new wording has to be entered in both.
inline const QString EditEntry = QStringLiteral("Eintrag mutieren");
inline const QString Day = QStringLiteral("Tag");
inline const QString Week = QStringLiteral("Woche");
inline const QString Month = QStringLiteral("Monat");
// The plain period names repeat the menu texts without mnemonics. Reusing the menu constants here
// would bring the & marks along.
inline const QString Year = QStringLiteral("Jahr");
inline const QString Earlier = QStringLiteral("Früher");
inline const QString Later = QStringLiteral("Später");
inline const QString Today = QStringLiteral("Heute");
// One fixed hint names three kinds of record, so it need not be exchanged when another page comes
// to the front.
inline const QString HintNewEntry = QStringLiteral("Neuer Journaleintrag / Kostenstelle / Personal");
inline const QString HintEditEntry = QStringLiteral("Ändere bestehenden Journaleintrag / Kostenstelle / Personal");
inline const QString HintDay = QStringLiteral("Ansichtsperiode = 1 Tag");
inline const QString HintWeek = QStringLiteral("Ansichtsperiode = 1 Woche");
inline const QString HintMonth = QStringLiteral("Ansichtsperiode = 1 Monat");
inline const QString HintYear = QStringLiteral("Ansichtsperiode = 1 Jahr");
inline const QString HintEarlier = QStringLiteral("Gehe einen Tag / Woche / Monat zurück");
inline const QString HintLater = QStringLiteral("Gehe einen Tag / Monat / Woche vor");
inline const QString HintToday = QStringLiteral("Gehe zum heutigen Tag");
// The version number is put in for %s as text, so it may contain points or letters.
inline const QString NewVersion = QStringLiteral("Neue Version %s");

// Tabs
inline const QString TabJournal = QStringLiteral("Journal");
// Tab texts are separate from the view menu texts and may be shorter or in the plural: "Kosten"
// here against "Kostenstellen" there, "Kategorien" against "Kategorie".
inline const QString TabCost = QStringLiteral("Kosten");
inline const QString TabPers = QStringLiteral("Personal");
inline const QString TabCategory = QStringLiteral("Kategorien");
inline const QString TabCalendar = QStringLiteral("Kalender");
inline const QString TabAnalyse = QStringLiteral("Arbeitszeit");
inline const QString TabUser = QStringLiteral("Benutzer");
inline const QString TabSpesen = QStringLiteral("Spesen");
inline const QString TabAuditTrail = QStringLiteral("Audit Trail");

// Header
inline const QString WeekFormat = QStringLiteral("KW %2d");
// Seven names packed without separators, Monday first. A reader takes two characters at twice the
// day index: index 3 starts at position 6 and gives "Do". Each name must stay exactly two letters
// long, or the names after it shift.
inline const QString WeekDayLetters = QStringLiteral("MoDiMiDoFrSaSo");

// Cloud state
inline const QString SyncNone = QStringLiteral("Keine Cloud Verbindung");
// Differs from SyncNone: that text says there is no cloud connection, this one that an existing
// one is cut off.
inline const QString SyncNotConnected = QStringLiteral("Getrennt von Cloud");
inline const QString SyncConnected = QStringLiteral("Verbunden mit Cloud");
inline const QString SyncError = QStringLiteral("Fehler in Cloudverbindung");
// The four texts above each name a definite state; the question mark is left for a state that none
// of them describes.
inline const QString SyncUnknown = QStringLiteral("?");

// Journal calendar
inline const QString AlreadyTaken = QStringLiteral("Schon belegt zu dieser Zeit");
inline const QString NoRightOthers = QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge");
inline const QString NoEntrySelected = QStringLiteral("Keine Eintrag angewählt");
inline const QString LockedOldEntry = QStringLiteral("Gesperrter alter Eintrag");
// The blank at the end is part of the text because more is appended. Joined with ShiftBy, a number
// and ShiftDays it reads "Kopiere Eintrag um 2 Tag(e)".
inline const QString CopyEntry = QStringLiteral("Kopiere Eintrag ");
inline const QString MoveEntry = QStringLiteral("Verschiebe Eintrag ");
inline const QString ShiftBy = QStringLiteral("um ");
// Starts with a blank since it follows a number directly. The "(e)" covers singular and plural, so
// no case distinction is needed.
inline const QString ShiftDays = QStringLiteral(" Tag(e)");
// Already ends in "um ", so the amount follows at once; adding ShiftBy as well would double the
// word. The same holds for ShrinkEntry.
inline const QString GrowEntry = QStringLiteral("Vergrössere Eintrag um ");
inline const QString ShrinkEntry = QStringLiteral("Verkleinere Eintrag um ");
// Start first, then end: both placeholders are %s, so swapped arguments would go unnoticed and
// show a reversed range.
inline const QString NewRangeFormat = QStringLiteral("Neuer Eintrag von %s bis %s");

// Work-time analysis
inline const QString AnalyseIst = QStringLiteral("      Ist");
// Ist, Soll, Differenz and Saldo are padded on the left to nine characters, the length of
// "Differenz", so they line up at the right in a fixed-width font. A longer word would mean
// padding the other three again.
inline const QString AnalyseSoll = QStringLiteral("     Soll");
inline const QString AnalyseDiff = QStringLiteral("Differenz");
inline const QString AnalyseSaldo = QStringLiteral("    Saldo");
inline const QString AnalyseTotal = QStringLiteral("Total");
inline const QString AnalyseHintIst = QStringLiteral("Ist: ");
// The two leading blanks separate this part from the figure before it. Put together, a hint reads
// "Ist: 8:00  Soll: 7:30  Diff: 0:30".
inline const QString AnalyseHintSoll = QStringLiteral("  Soll: ");
inline const QString AnalyseHintDiff = QStringLiteral("  Diff: ");
// The widest figure a grid column must hold.
inline const QString AnalyseWidest = QStringLiteral("0000000:00");

// Target-time planner
inline const QString PlanCaption = QStringLiteral("Arbeitszeiten planen");
// The name of a help page, not a displayed text. It has to match the page and must not be
// translated or reworded.
inline const QString PlanHelpTopic = QStringLiteral("az_planer.htm");
inline const QString PlanHelp = QStringLiteral("&Hilfe");
inline const QString PlanClose = QStringLiteral("Schliessen");
// Caption for opening the preview; the next one is for closing it. They share the word and differ
// in the arrow, while PlanPreview has no arrow and suits a title.
inline const QString PlanPreviewOpen = QStringLiteral("Vorschau >");
inline const QString PlanPreviewClose = QStringLiteral("< Vorschau");
inline const QString PlanPreview = QStringLiteral("Vorschau");
inline const QString PlanOk = QStringLiteral("Ok");
inline const QString PlanCancel = QStringLiteral("Abbrechen");
inline const QString PlanStartNorm = QStringLiteral("Assistent für wöchentliche Normal-Arbeitszeit starten");
inline const QString PlanStartSeason = QStringLiteral("Assistent für saisonale Arbeitszeiten starten");
inline const QString PlanStartPartTime = QStringLiteral("Assistent für Verwaltung von Teilzeitmitarbeitern starten");
inline const QString PlanIntroNorm =
    QStringLiteral("Legt die Soll-Arbeitszeit jedes Wochentags fest, die für alle Mitarbeiter mit Vollpensum gilt.");
// The compiler joins the adjacent literals into one string. The blank after "oder" at the end of
// the first piece is needed, otherwise the text would read "oderSommer-".
inline const QString PlanIntroSeason =
    QStringLiteral("Legt für einen Zeitraum abweichende Soll-Arbeitszeiten fest, zum Beispiel Betriebsferien oder "
                   "Sommer- und Winterarbeitszeit.");
inline const QString PlanIntroPartTime =
    QStringLiteral("Legt für einzelne Mitarbeiter eine eigene Wochen-Arbeitszeit (Teilpensum) fest.");
// Worded in the negative: a tick means that holidays get no target time. Code that reads the check
// box must not turn the sense around.
inline const QString PlanInhibit = QStringLiteral("An Feiertagen keine Arbeits-Sollzeiten einsetzen");
inline const QString PlanNormTitle = QStringLiteral("Wöchentliche Normal-Arbeitszeit (Vollpensum)");
inline const QString PlanSeasonTitle = QStringLiteral("Saisonale Arbeitszeiten");
inline const QString PlanSeasonFor = QStringLiteral("Gilt für:");
inline const QString PlanSeasonFrom = QStringLiteral("Von:");
inline const QString PlanSeasonTo = QStringLiteral("Bis:");
// This and the next two texts label one choice of three. The brackets tell the user that returning
// to the normal time deletes seasonal definitions.
inline const QString PlanSeasonNorm = QStringLiteral("Norm-Arbeitszeit (Löschen von saisonalen Definitionen)");
inline const QString PlanSeasonFree = QStringLiteral("Keine Arbeitszeit (bspw. Ferien)");
// Ends in a colon because the choice is completed by a time for each weekday, unlike the two
// choices before it.
inline const QString PlanSeasonWeek = QStringLiteral("Wochentagabhängige Arbeitszeit:");
inline const QString PlanSeasonProgress = QStringLiteral("Saisonale Arbeitszeiten werden gespeichert...");
inline const QString PlanPartTimeTitle = QStringLiteral("Teilzeitmitarbeiter");
inline const QString PlanPartTimePerson = QStringLiteral("Mitarbeiter:");
inline const QString PlanFull = QStringLiteral("Vollpensum");
inline const QString PlanPart = QStringLiteral("Teilpensum");
// Says more than a week of zero hours would: the person is left out of the planning altogether.
// The brackets make that difference visible to the user.
inline const QString PlanNone = QStringLiteral("Kein Pensum (Mitarbeiter wird in Planung nicht erfasst)");
inline const QString PlanPartWeek = QStringLiteral("Wöchentliche Arbeitszeit des Mitarbeiters:");
inline const QString PlanPensum = QStringLiteral("Pensum:");
inline const QString PlanAllProfiles = QStringLiteral("Alle Pensen");
// Tells the user about an order of steps: the normal week has to be defined before the action that
// shows this message can go on.
inline const QString PlanNoNormWeek = QStringLiteral("Definieren Sie zuerst die wöchentliche Normal-Arbeitszeit!");
inline const QString PlanTabDay = QStringLiteral("Tag");
inline const QString PlanTabYear = QStringLiteral("Jahr");
inline const QString PlanTabSeason = QStringLiteral("Saisonliste");
inline const QString PlanHolidayText = QStringLiteral("Feiertag");
// The two blanks in front match the indent of the month names in PlanMonthRows.
inline const QString PlanYearHours = QStringLiteral("  Std");
inline const QString PlanDate = QStringLiteral("Datum");
inline const QString PlanHours = QStringLiteral("Stunden");
// A hint for the reader with the German letters for day, month and year. It is no Qt date format,
// which would be written dd.MM.yyyy.
inline const QString PlanDatePlaceholder = QStringLiteral("TT.MM.JJJJ");
inline const QString PlanWeekTotal = QStringLiteral("Total:");
// Index 0 is Monday, the same order as in WeekDayLetters and in the fields of the week frame.
// QDate::dayOfWeek() counts from 1, so one has to be subtracted: Saturday is 6 there and index 5
// here. A plain array does not check its index.
inline const QString PlanWeekDayNames[7] = {QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                            QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
                                            QStringLiteral("Sonntag")};
// Twelve months and a closing total row. The index is the month number less one, so March (3) is
// entry 2, and entry 12 is the total. The indent of the months sets them off from the total.
inline const QString PlanMonthRows[13] = {
    QStringLiteral("  Jan"), QStringLiteral("  Feb"), QStringLiteral("  Mär"), QStringLiteral("  Apr"),
    QStringLiteral("  Mai"), QStringLiteral("  Jun"), QStringLiteral("  Jul"), QStringLiteral("  Aug"),
    QStringLiteral("  Sep"), QStringLiteral("  Okt"), QStringLiteral("  Nov"), QStringLiteral("  Dez"),
    QStringLiteral("Total")};
// A week field the planner refuses (%s: the weekday, %s: the text typed).
inline const QString PlanBadMinutes =
    QStringLiteral("Ungültige Arbeitszeit am %s (\"%s\"): die Minuten müssen zwischen 00 und 59 liegen.");
// Takes the weekday and the typed text in the same order as PlanBadMinutes.
// TFrameWeekPlan::GetTimes picks one of the three formats by pointer and fills it with one common
// argument list, so their placeholders must stay alike.
inline const QString PlanBadDecimals =
    QStringLiteral("Ungültige Arbeitszeit am %s (\"%s\"): höchstens zwei Nachkommastellen sind erlaubt.");
// Exactly 24:00 is still allowed; the text speaks of exceeding it, as the parser refuses only
// values above a full day.
inline const QString PlanAbove24 =
    QStringLiteral("Ungültige Arbeitszeit am %s (\"%s\"): eine Tagesarbeitszeit kann 24:00 nicht überschreiten.");

// Reports damaged tree data, not a wrong input: a cost centre node may hang only below a group.
inline const QString BadCostTree =
    QStringLiteral("Ungültige Baumstruktur: Elternteil des Kostenstellenknotens ist keine Gruppe");

// Journal entry dialog
inline const QString EditCaption = QStringLiteral("Journal");
// The variants begin with the plain caption and add the reason why this entry is special, so the
// window stays recognisable in all three cases.
inline const QString EditCaptionInactive = QStringLiteral("Journal - Inaktive Kostenstelle");
inline const QString EditCaptionLocked = QStringLiteral("Journal - Gesperrter alter Eintrag");
// In a QLabel the & works only once a buddy widget is set, and then the key moves the focus to
// that widget. Without a buddy the character itself is shown.
inline const QString EditDate = QStringLiteral("&Datum:");
inline const QString EditStart = QStringLiteral("&Von:");
inline const QString EditEnd = QStringLiteral("&Bis:");
inline const QString EditDuration = QStringLiteral("Dauer:");
inline const QString EditText = QStringLiteral("&Text:");
inline const QString EditCost = QStringLiteral("&Kostenstelle:");
inline const QString EditCat = QStringLiteral("Ka&tegorie:");
inline const QString EditPerson = QStringLiteral("&Personal:");
// Names both notations the switch alternates between: the same duration is 1:30 in hours and
// minutes and 1.50 in decimal hours.
inline const QString EditHourFmtHint = QStringLiteral("Stundenformat umschalten (HH:MM / Dezimalstunden)");
inline const QString EditHistHint = QStringLiteral("Zuletzt verwendete Texte");
inline const QString EditDropDownHint = QStringLiteral("Kostenstelle aus dem Kostenstellen-Buch wählen");
inline const QString EditHelp = QStringLiteral("&Hilfe");
inline const QString EditDelete = QStringLiteral("&Löschen");
inline const QString EditOk = QStringLiteral("Ok");
inline const QString EditCancel = QStringLiteral("Abbrechen");
// A help page name again, to be kept apart from the translatable texts around it.
inline const QString EditHelpTopic = QStringLiteral("jrn_eintr.htm");
// An entry of zero length is refused with its own message, separate from an end that lies before
// the start.
inline const QString EditSameTime = QStringLiteral("Start und Endzeit können nicht die selbe Zeit betragen!");
inline const QString EditOverlap = QStringLiteral("Journal enthält bereits einen Eintrag zu dieser Zeit!");
inline const QString EditBadStart = QStringLiteral("Ungültige Startzeit! Bitte als HH:MM eingeben (00:00 bis 23:59).");
// The range is one minute later than that of the start, 00:01 to 24:00. An entry may run to the
// end of the day, written 24:00, but cannot end at 00:00, where no time would lie before it.
inline const QString EditBadEnd = QStringLiteral("Ungültige Endzeit! Bitte als HH:MM eingeben (00:01 bis 24:00).");
// Together with EditSameTime this demands an end later than the start, so work across midnight has
// to be entered as two entries.
inline const QString EditEndBeforeStart = QStringLiteral("Die Endzeit liegt vor der Startzeit!");
inline const QString EditNoCost = QStringLiteral("Bitte eine Kostenstelle wählen!");
inline const QString EditNoPerson = QStringLiteral("Bitte eine Person wählen!");
// The limit is the calendar month, not a number of days: during March, entries of February and
// earlier are locked, even on 1 March.
inline const QString EditLockedDate =
    QStringLiteral("Einträge vom letzten Monat und früher sind gesperrt und können nicht erfasst werden!");
// For an entry that can no longer be found in the journal, for instance because it was deleted in
// the meantime.
inline const QString EditEntryGone = QStringLiteral("Der Eintrag ist nicht mehr im Journal vorhanden!");
// Same wording as NoRightOthers and SearchNoRight. They are three separate constants, so a change
// has to be made in each.
inline const QString EditNoRightOthers = QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge");
// The cause is appended after the colon, here and in EditWriteFailed, so that the user sees more
// than the bare failure.
inline const QString EditDeleteFailed = QStringLiteral("Der Eintrag konnte nicht gelöscht werden: %s");
inline const QString EditWriteFailed = QStringLiteral("Der Eintrag konnte nicht gespeichert werden: %s");

// Search window
inline const QString SearchCaption = QStringLiteral("Suche Eintrag");
inline const QString SearchButton = QStringLiteral("Suchen");
inline const QString SearchCancel = QStringLiteral("Abbrechen");
inline const QString SearchNothingFound = QStringLiteral("Keine Einträge gefunden!");
// The seven column titles of the search repeat the wording of the grid titles ColDate, ColTime and
// so on. They are kept separately, so a renamed column has to be changed in both groups.
inline const QString SearchColDate = QStringLiteral("Datum");
inline const QString SearchColTime = QStringLiteral("Zeit");
inline const QString SearchColAmount = QStringLiteral("Betrag");
inline const QString SearchColCost = QStringLiteral("Kostenstelle");
inline const QString SearchColPerson = QStringLiteral("Personal");
inline const QString SearchColText = QStringLiteral("Beschreibung");
inline const QString SearchColCat = QStringLiteral("Kat.");
// The count is a number (%d), the sum a ready text (%s), because the caller first formats it in
// the chosen time notation. SearchFoundAmount has the same arguments with a sum of money.
inline const QString SearchFoundTime = QStringLiteral("%d gefundene Einträge mit einer totalen Zeit von: %s");
inline const QString SearchFoundAmount = QStringLiteral("%d gefundene Einträge mit einem totalen Betrag von: %s");
inline const QString SearchNoRight = QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge");

// Cost and person pages
inline const QString TotalHours = QStringLiteral("Total Stunden");
// The outer blanks keep the folder name and any text before it apart when the title is put
// together.
inline const QString FolderTitle = QStringLiteral(" Verzeichnis : ");
// The Debug pieces are joined to a title and followed by an identifier, hence the blanks in front.
// DebugSID has no blank at its end and DebugPersSID has one, so they are not interchangeable.
inline const QString DebugGroupId = QStringLiteral("  GrpId:");
inline const QString DebugCostId = QStringLiteral("  CostId:");
inline const QString DebugSID = QStringLiteral(" SID:");
inline const QString DebugPersId = QStringLiteral("  PersId:");
inline const QString DebugPersSID = QStringLiteral(" SID: ");
inline const QString BudgetButton = QStringLiteral("Budget");
// This and the next two texts cover the three outcomes of comparing hours with the budget: below,
// equal and above. A figure follows the colon.
inline const QString BudgetUnder = QStringLiteral("Budget-Unterschreitung:");
inline const QString BudgetReached = QStringLiteral("Budget erreicht:");
inline const QString BudgetOver = QStringLiteral("Budget-Überschreitung:");
inline const QString BudgetHours = QStringLiteral("Budget:");
inline const QString BudgetShare = QStringLiteral("Anteil:");
inline const QString Elevation = QStringLiteral("Neigung:");
inline const QString Rotation = QStringLiteral("Drehung:");
// A name given to a folder, unlike the menu text NewFolder; an & in it would become part of the
// name.
inline const QString NewFolderName = QStringLiteral("Neuer Ordner");
inline const QString CannotDeleteRoot = QStringLiteral("\"%s\" kann nicht gelöscht werden!");
// Ends with a blank so that another sentence can follow, such as AskDeleteFolder with its
// question.
inline const QString FolderNotEmpty = QStringLiteral("Der Ordner \"%s\" ist nicht leer! ");
inline const QString AskDeleteFolder = QStringLiteral("Soll der Ordner \"%s\" gelöscht werden?");
// A folder placed inside itself would form a loop in the tree and cut its whole branch off from
// the root.
inline const QString FolderIntoItself = QStringLiteral("Ein Ordner darf nicht in sich selbst kopiert werden!");
inline const QString TreeSearchCaption = QStringLiteral("Suche Text in Kostenstellenbaum");
inline const QString TreeSearchPrompt = QStringLiteral("Text");
inline const QString TextNotFound = QStringLiteral("Text nicht gefunden");
// For a continued search: the text was found before, but not again after the last hit.
// TextNotFound means there was no hit at all.
inline const QString TextNotFoundAgain = QStringLiteral("Text nicht weiter gefunden");
inline const QString SearchAgain = QStringLiteral("&Weiter suchen");
inline const QString ExpandWholeTree = QStringLiteral("Baum aufklappen");
inline const QString CopyToClipboard = QStringLiteral("Kopieren in Zwischenablage");
// The print job of the calendar (also the title of a PDF it is printed to).
inline const QString CalendarPrintJob = QStringLiteral("Hor@log");
inline const QString CalendarPrintFailed = QStringLiteral("Der Kalender konnte nicht gedruckt werden");
inline const QString LabelName = QStringLiteral("Bezeichnung");
inline const QString LabelNamePercent = QStringLiteral("Bezeichnung mit Prozent");

// Grids
inline const QString SelectAll = QStringLiteral("Alles markieren");
inline const QString ClearSelection = QStringLiteral("Markierung aufheben");
inline const QString TimeFormat = QStringLiteral("Zeitformat");
inline const QString HoursMinutes = QStringLiteral("Stunden:Minuten");
// Hundredths of an hour, not minutes: 8 hours 30 minutes are shown as 8.50.
inline const QString HoursHundredths = QStringLiteral("Stunden.Hunderstel Stunden");
// The number of rows comes first, then two texts that are shown side by side. The blank at the end
// is part of the text.
inline const QString SelectionTotal = QStringLiteral("Total über die %d selektierte(n) Position(en): %s %s ");
inline const QString FilterAllPersons = QStringLiteral("Zeige Einträge aller Personen an");
inline const QString FilterOwnEntries = QStringLiteral("Zeige nur meine Einträge an");
// Five counts, from the most to the least severe level. Since all are %d, arguments in the wrong
// order would produce a believable but wrong statistic.
inline const QString AuditStatistic =
    QStringLiteral("Anzahl fatale Fehler %d, Fehler %d, Warnungen %d, Informationen %d und Hinweise %d");
inline const QString AuditRefresh = QStringLiteral("Aktualisieren");
inline const QString ColDate = QStringLiteral("Datum");
inline const QString ColStart = QStringLiteral("Startzeit");
inline const QString ColEnd = QStringLiteral("Endzeit");
inline const QString ColTime = QStringLiteral("Zeit");
inline const QString ColPerson = QStringLiteral("Personal");
inline const QString ColCost = QStringLiteral("Kostenstelle");
// Abbreviated to keep a narrow column; the full word appears in the menu and on the tab.
inline const QString ColCat = QStringLiteral("Kat.");
inline const QString ColText = QStringLiteral("Beschreibung");
inline const QString ColReceipt = QStringLiteral("Beleg");
inline const QString ColAmount = QStringLiteral("Betrag");
inline const QString ColCalculation = QStringLiteral("Berechnung");
inline const QString ColFirstName = QStringLiteral("Vorname");
inline const QString ColLastName = QStringLiteral("Nachname");
inline const QString ColStaffNo = QStringLiteral("Personal Nr.");
inline const QString ColPattern = QStringLiteral("Muster");
inline const QString ColSID = QStringLiteral("SID");
inline const QString ColUserName = QStringLiteral("Benutzerkürzel");
inline const QString ColUserPerson = QStringLiteral("Verknüpft mit Personal");
inline const QString ColCatText = QStringLiteral("Bezeichnung");
inline const QString ColCatShort = QStringLiteral("Kürzel");
// The audit columns are in English, unlike the other grids.
inline const QString ColAuditTime = QStringLiteral("Time/Date");
inline const QString ColAuditSource = QStringLiteral("Source");
inline const QString ColAuditLevel = QStringLiteral("Level");
inline const QString ColAuditMessage = QStringLiteral("Message");

} // namespace ViewText
