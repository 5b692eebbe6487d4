/*
 * Holds the wording that the program core shows to the user or records, as ready-made QString
 * constants in one namespace. The texts come in three forms: complete sentences, patterns with %s
 * and %d to be filled in, and fragments that begin or end with a blank because something is joined
 * to them. Placeholders carry no index, so the order of the arguments follows the order of the
 * words in the text. The inline constants are one object for all source files that include them.
 * Equal wording under two names is still two constants, and changing one leaves the other as it
 * was.
 */
#pragma once
// Texts of the main program's core that the user sees or that go into the audit trail.
// Format texts use the program's format helper (FormatText: %s, %d).
#include <QString>

namespace CoreText {

// Start-up and database check
inline const QString ProgramTitle = QStringLiteral("Horalog");
// The compiler joins neighbouring literals without putting anything between them, so the blank at
// the end of the first piece belongs to the sentence. Without it the user would read "beiFragen".
// The umlauts become UTF-16 at compile time, which requires that the compiler reads this source as
// UTF-8.
inline const QString DBCheckFailed = QStringLiteral(
    "Datenbank-Prüfung ist fehlgeschlagen. Bitte installieren sie neu oder wenden sie sich bei "
    "Fragen an den Kundendienst von Brandvik Ostwerk");
// Gives the same advice as DBCheckFailed for a different finding, the version. Both are complete
// sentences that name neither a file nor a cause, while the texts further down, from DBMissing to
// DBDamaged, take the database as their first argument.
inline const QString DBVersionCheckFailed = QStringLiteral(
    "Datenbank-Versionsprüfung ist fehlgeschlagen. Bitte installieren sie neu oder wenden sie "
    "sich bei Fragen an den Kundendienst von Brandvik Ostwerk");
inline const QString ServiceNotFound =
    QStringLiteral("Horalog Service Applikation nicht gefunden. Installieren Sie Horalog neu");
inline const QString ServiceStartFailed = QStringLiteral("Horalog Service konnte nicht gestartet werden: %s");
// The table comes first, the cause second. Both are strings, so swapped arguments go unnoticed by
// any type check and only show in the finished sentence.
inline const QString TableAccessFailed = QStringLiteral("Tabellenzugriff auf %s fehlgeschlagen: %s");
inline const QString ProgramStarted = QStringLiteral("Horalog %s gestartet von WinUser %s");
// Takes the Windows user as its only argument. ProgramStarted has another argument in front of the
// user, so the argument list of one does not fit the other.
inline const QString ProgramEnded = QStringLiteral("Horalog beendet durch WinUser %s");

// Why a database file cannot be used (shown when the program has to end because of it)
inline const QString DBMissing = QStringLiteral("Die Datenbank \"%s\" wurde nicht gefunden.");
// Asks for write access to two things, the file and the folder it lies in. A writable file in a
// write-protected folder therefore also belongs to this case.
inline const QString DBReadOnly = QStringLiteral(
    "Die Datenbank \"%s\" ist schreibgeschützt. Horalog braucht Schreibrechte auf die Datei und "
    "auf ihren Ordner.");
inline const QString DBNotADatabase =
    QStringLiteral("Die Datei \"%s\" ist keine Horalog-Datenbank oder sie ist beschädigt.");
// Separate from DBUnknownVersion: here no version could be found at all, so there is nothing to
// show but the database itself. DBUnknownVersion needs a version that was read, as its second
// argument.
inline const QString DBNoVersion =
    QStringLiteral("Die Datenbank \"%s\" enthält keine Versionsangabe und kann nicht verwendet werden.");
inline const QString DBUnknownVersion = QStringLiteral(
    "Die Datenbank \"%s\" hat die Version %s, die diese Horalog-Version nicht kennt. Bitte "
    "installieren Sie eine neuere Version von Horalog.");
// The general case with a free cause as second argument, for failures that none of the more
// specific texts describes. DBDamaged has the same two places, database and then detail.
inline const QString DBOpenFailed = QStringLiteral("Die Datenbank \"%s\" kann nicht geöffnet werden: %s");
inline const QString DBDamaged = QStringLiteral("Die Datenbank \"%s\" ist beschädigt: %s");
// A frame around a finished reason, so formatting takes two steps: first for example DBMissing
// with its path, then this text with the result as argument. The reason has to go in as an
// argument and not be glued on before formatting, because a path such as "D:\100%data" would
// otherwise bring a percent sign into the pattern.
inline const QString ProgramEnds = QStringLiteral("%s\n\nHoralog wird beendet.");

// Database set-up wizard ("\n" where the windows break their lines)
inline const QString WizardCaption = QStringLiteral("Horalog Datenbank Assistent");
inline const QString WizardBack = QStringLiteral("< Zurück");
inline const QString WizardNext = QStringLiteral("Weiter >");
inline const QString WizardCancel = QStringLiteral("Abbrechen");
inline const QString WizardStart = QStringLiteral("Start");
inline const QString WizardFinish = QStringLiteral("Beenden");
// In the label of a Qt button the ampersand is not printed; it underlines the next letter and
// makes Alt+O press the button. An ampersand that should be visible has to be written twice.
inline const QString WizardOk = QStringLiteral("&Ok");
inline const QString WizardWelcome = QStringLiteral("Willkommen zur Datenbankinstallierung");
inline const QString WizardErrorHeader = QStringLiteral("Datenbank Fehler!");
inline const QString WizardErrorText = QStringLiteral("Die eingestellte Datenbank ist nicht vorhanden oder korrekt!");
inline const QString WizardChoiceHeader = QStringLiteral("Neue Datenbank erstellen?");
inline const QString WizardChoiceText = QStringLiteral(
    "Falls Sie bereits früher eine Datenbank erstellt haben\nkönnen Sie diese wieder verwenden.\nAndernfalls können "
    "Sie eine neue Datenbank erstellen.");
inline const QString WizardChoiceNew = QStringLiteral("Neue Datenbank erstellen");
inline const QString WizardChoiceExisting = QStringLiteral("Bestehende Datenbank suchen");
// The version number of the old program stands here and again in WizardV1Path. The two have to be
// changed together, or the choice and the path page speak of different versions.
inline const QString WizardChoiceMigrate = QStringLiteral("Migriere Databank von Horalog Version 1.12");
inline const QString WizardDemoHeader = QStringLiteral("Erstelle die Datenbank");
inline const QString WizardDemoText =
    QStringLiteral("Möchten Sie für Ihre ersten Schritte mit\nHoralog eine Demodatenbank einrichten?");
inline const QString WizardDemoData = QStringLiteral("Erstelle eine Beispieldatenbank mit Demodaten");
inline const QString WizardDemoEmpty = QStringLiteral("Erstelle eine leere Datenbank");
inline const QString WizardFolderNewHeader = QStringLiteral(" Select Database Directory");
inline const QString WizardFolderNewText = QStringLiteral("Geben Sie das gewünschte Datenbank-\nVerzeichnis ein");
inline const QString WizardFolderSearchHeader = QStringLiteral(" Suche Datenbank");
inline const QString WizardFolderSearchText = QStringLiteral(
    "Sie können entweder manuell oder\nautomatisch nach einer bestehenden\nDatenbank suchen.");
inline const QString WizardSearch = QStringLiteral("Suche Datenbank");
inline const QString WizardHintHeader = QStringLiteral("Wichtiger Hinweis!");
// Tells the user that the new folder only takes effect with a restart. The line breaks are set by
// hand, so a longer wording needs its breaks placed anew.
inline const QString WizardHintRestart = QStringLiteral(
    "Zum Speichern des neuen\nDatenbank-Verzeichnis muss\ndas Programm neu gestartet\nwerden");
// Explains both ways out of the page: cancelling keeps the database that is there, Ok creates a
// new one in its place. The buttons must keep exactly this meaning, and since the sentence
// mentions Ok by name, a new label in WizardOk has to be carried over into it.
inline const QString WizardHintReplace = QStringLiteral(
    "Es befindet sich bereits eine Datenbank\nin diesem Verzeichnis. Wenn diese Datenbank\nnicht ersetzt werden soll, "
    "brechen Sie ab!\nMit Ok wird eine neue Datenbank erstellt");
// Why the database in question cannot be used: below the text of the error page, and on the hint
// page below the question before a database is replaced
inline const QString WizardWhyMissing = QStringLiteral("Grund: Die Datei ist nicht vorhanden.");
// The reasons from here to WizardWhyFailed describe the same findings as the DB texts for the end
// of the program, but leave out the path. Only WizardWhyUnknownVersion and WizardWhyFailed have a
// place to fill, the version and the cause.
inline const QString WizardWhyNotADatabase = QStringLiteral("Grund: Die Datei ist keine Horalog-Datenbank.");
inline const QString WizardWhyNoVersion =
    QStringLiteral("Grund: Die Datei ist keine Horalog-Datenbank, ihr fehlt die Versionsangabe.");
inline const QString WizardWhyReadOnly = QStringLiteral(
    "Grund: Die Datei oder ihr Ordner ist schreibgeschützt. Horalog braucht Schreibrechte auf beide.");
inline const QString WizardWhyUnknownVersion =
    QStringLiteral("Grund: Die Datenbank hat die Version %s, die diese Horalog-Version nicht kennt.");
inline const QString WizardWhyDamaged = QStringLiteral("Grund: Die Datenbank ist beschädigt.");
inline const QString WizardWhyFailed = QStringLiteral("Grund: Die Datenbank kann nicht geöffnet werden (%s).");
inline const QString WizardDefaultPath = QStringLiteral("Standard-Datenbank-Pfad");
inline const QString WizardV1Path = QStringLiteral("Databank-Pfad zu Horalog Version 1.12");
inline const QString WizardBrowseTitle = QStringLiteral("Auswahl des Datenbank-Verzeichnis");

// Database switch of the settings window
inline const QString SwitchFolder = QStringLiteral("Datenbank Verzeichnis:");
inline const QString SwitchFile = QStringLiteral("Datenbank Datei:");
inline const QString SwitchDBNotFound = QStringLiteral("Datenbank Datei %s nicht gefunden");
// Refuses a database before it is installed, in contrast to SwitchFailed, which reports a switch
// that was tried and did not succeed and therefore carries a cause.
inline const QString SwitchInvalidBackup = QStringLiteral("Ungültige Datenbank %s kann nicht installiert werden");
// Three strings in the order old name, new name, cause.
inline const QString SwitchRenameFailed = QStringLiteral("Fehler beim Umbenennen von %s auf %s: %s");
inline const QString SwitchFailed = QStringLiteral("Die Datenbank konnte nicht gewechselt werden: %s");

// Unhandled failures
inline const QString UnhandledException = QStringLiteral("%s Ausnahmefehler in Applikation: %s");
// A complete phrase for the place where a message would otherwise stand. C++ allows any type to be
// thrown, and a value caught by catch (...) offers no text that could be shown.
inline const QString UnknownException = QStringLiteral("unbekannte Ausnahme");
// The user is told that the audit trail does not have this error, so the text in %s is what he can
// pass on. It stands after an empty line to set it apart from the explanation.
inline const QString UnhandledNotLogged = QStringLiteral(
    "Ein unerwarteter Fehler ist aufgetreten und konnte nicht im Audit-Trail gespeichert werden:\n\n%s");

// Audit trail
inline const QString AuditFallbackPrefix = QStringLiteral("Exception in DataMain.AuditTrail: ");
// This text and the next two are pieces of one line, and the blanks at their seams are part of it.
// Filled with 3 and 120 and joined in this order they give "3 Fehler 120 Zeilen aus dem
// Audit-Trail entfernt". Without the first piece "120 Zeilen aus dem Audit-Trail entfernt" is
// still a proper line.
inline const QString AuditPurgedErrors = QStringLiteral("%d Fehler ");
inline const QString AuditPurgedRows = QStringLiteral("%d Zeilen");
inline const QString AuditPurgedSuffix = QStringLiteral(" aus dem Audit-Trail entfernt");

// Settings rows
inline const QString ControlChangeRefused = QStringLiteral("Einstellungsänderung %s für %s abgelehnt!");
// Four strings: the setting, whom it applies to, the value and who changed it. The quotes keep the
// value visible when it is empty: the line then shows "" instead of a gap.
inline const QString ControlChanged = QStringLiteral("Einstellungen %s für %s geändert \"%s\" durch %s");
inline const QString ControlChangeFailed = QStringLiteral("Ausnahmefehler beim Ändern von Einstellung %s: %s");
inline const QString UnexpectedScope = QStringLiteral("Unexcepted scope");
// The number is a %s although a whole number is expected, because the text is about a value that
// could not be read as one. A %d would have nothing to print for "12a".
inline const QString ReceiptNumberNotInteger =
    QStringLiteral("Die zuletzt vergebene Belegnummer \"%s\" ist keine ganze Zahl.");
inline const QString BudgetFactorInvalid = QStringLiteral("Der Budgetfaktor ist keine gültige Zahl.");

// Delayed refresh of the views after received changes
inline const QString DelayedUpdateFailed =
    QStringLiteral("Ausnahmefehler beim verzögertem Update infolge Cloud Synchronisation: %s");

inline const QString ReceivedBatchFailed =
    QStringLiteral("Empfangene Änderungen konnten nicht gespeichert werden: %s");
// Promises that the changes were taken back, so it is true only once the rollback has gone
// through. ReceivedBatchFailed makes no such promise and says only that the received changes were
// not stored.
inline const QString LocalBatchFailed =
    QStringLiteral("Änderungen konnten nicht gespeichert werden und wurden zurückgenommen: %s");

// Cloud bookkeeping of the data module
inline const QString CloudSyncNotRestartable = QStringLiteral("Cloud synchronzation cannot be started again");
inline const QString FBIDStored = QStringLiteral("FBID gespeichert für gesicherte Cloud-Synchronisierung");
// Says that the synchronisation did not start, as SyncKeyRefused does for a different cause. It
// has no place for a value, so the entry does not show which identifications were compared.
inline const QString FBIDMismatch = QStringLiteral("Cloud-Synchronisation nicht gestartet da FBID nicht stimmt!");
inline const QString SyncKeyRefused = QStringLiteral(
    "Cloud-Synchronisation nicht gestartet: der Synchronisationsschlüssel des Cloud-Kontos ist ungültig (%s)");
inline const QString CloudSyncStartFrom = QStringLiteral("Start Cloud-Synchronisation ab %s");
inline const QString SyncsLoaded = QStringLiteral("%d geladene Synchronisationen");
inline const QString SyncsStored = QStringLiteral("%d gespeicherte Synchronisationen");
// Takes one string, while CloudSyncError takes two, the place and then the error. A warning turned
// into an error therefore needs one more argument.
inline const QString CloudSyncWarning = QStringLiteral("Warnung in Cloud-Synchronisation %s");
inline const QString CloudSyncError = QStringLiteral("Fehler in Cloud-Synchronisation bei %s: %s");
// Tells the reader that the command was rejected and discarded, so it fits a command that will not
// be applied later on its own. For something that is still going to be sent, the wording of
// SyncHandOverFailed is the right one.
inline const QString SyncCommandParked =
    QStringLiteral("Synchronisation von der Cloud abgewiesen und verworfen: %s");
inline const QString VersionCheckFailed = QStringLiteral("Fehler in Cloud-Versionsprüfung: %s");
inline const QString SyncStopFailed = QStringLiteral("Ausnahmefehler beim Beenden der Cloud-Synchronisation: %s");
// Announces that the synchronisation will be sent at the next start. That holds only if it is
// still stored at that time, so whoever reports this must not remove it beforehand. The number
// comes first as %d, the cause second.
inline const QString SyncHandOverFailed =
    QStringLiteral("Synchronisation %d konnte nicht übergeben werden, sie wird beim nächsten Start gesendet: %s");
// The cloud state (GetCloudStateStr)
inline const QString CloudStateNoInstance = QStringLiteral("Keine gültige Identifikation");
inline const QString CloudStateNoEMail = QStringLiteral("Kein gültiger Benutzernamen");
inline const QString CloudStateNoAccountId = QStringLiteral("Kein Cloud-Konto eingerichtet");
inline const QString CloudStateAuthPending = QStringLiteral("Am verbinden");
inline const QString CloudStateAuthFailed = QStringLiteral("Keine Verbindung");
// Ends with a blank because the other side of the connection is appended to it. The neighbouring
// states are complete as they stand.
inline const QString CloudStateAuthorized = QStringLiteral("Verbunden mit ");
inline const QString CloudStateBuildKind = QStringLiteral("Production");
inline const QString CloudStateError = QStringLiteral("Fehler in Cloud Synchronisation");
// A neutral sign for a state that none of the texts above describes, so that the display does not
// stay empty.
inline const QString CloudStateUnknown = QStringLiteral("?");

// Sync-identifier maps and rebuilt tables
inline const QString ExceptionDuring = QStringLiteral("Ausnahmefehler während %s: %s");
// These seven texts, down to UnknownGroupSID, have no placeholder. The identifier that was not
// found is appended behind the closing blank, as in "Unknown PersonId 17"; passed as a format
// argument it would have no place to appear. For groups there is only the text for the SID, not
// one for the Id.
inline const QString UnknownPersonId = QStringLiteral("Unknown PersonId ");
inline const QString UnknownPersonSID = QStringLiteral("Unknown PersonSID ");
inline const QString UnknownCostId = QStringLiteral("Unknown CostId ");
inline const QString UnknownCostSID = QStringLiteral("Unknown CostSID ");
inline const QString UnknownCatId = QStringLiteral("Unknown CatId ");
inline const QString UnknownCatSID = QStringLiteral("Unknown CatSID ");
inline const QString UnknownGroupSID = QStringLiteral("Unknown GroupSID ");

// Persons
inline const QString PersChanged = QStringLiteral("Personaleintrag für %s (%d) geändert durch %s");
inline const QString PersCreated = QStringLiteral("Personaleintrag für %s (%d) erstellt durch %s");
// The new number stands before the former one: an entry that moved from 4 to 7 gives "(7 vorher
// 4)". Both are %d, so a swap would turn the history around without any error.
inline const QString PersChangedFrom = QStringLiteral("Personaleintrag für %s (%d vorher %d) geändert durch %s");
// Takes three strings, but the origin at the end is made of a number and a string with a point
// between them. An argument list that ends with the user alone, as for PersChanged, does not fit
// here.
inline const QString PersInconsistent = QStringLiteral("Inkonsistenz in Personal SID %s ? %s durch %d.%s");
inline const QString PersWriteFailed = QStringLiteral("Ausnahmefehler bei Einfügen/Ändern Personal: %s");
inline const QString PersDeleteNotFound = QStringLiteral("Personaleintrag zum Löschen nicht gefunden %s durch %s");
// The value in brackets is a %s here, whereas PersCreated and PersChanged have a %d in the same
// position. A number has to be turned into text before it is handed over.
inline const QString PersDeleted = QStringLiteral("Personaleintrag für %s (%s) gelöscht durch %s");
inline const QString PersDeleteFailed = QStringLiteral("Ausnahmefehler bei Löschen Personal: %s");
// First both SIDs, then both ID numbers, then the user: the arguments are not grouped by person.
// PersExchanged uses the same types in the same order, with the two entries in place of the
// compared SIDs.
inline const QString PersExchangeMismatch = QStringLiteral(
    "Personal-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz %s <> %s (für ID %d zu ID %d) durch %s");
inline const QString PersExchanged = QStringLiteral("Personal-Reihenfolgen geändert %s <-> %s (ID %d <-> %d) durch %s");
inline const QString PersExchangeFailed = QStringLiteral("Ausnahmefehler bei Personal-Reihenfolgen-Änderung: %s");
// An entry without a name can only be told apart by its number, so the number takes the place
// where the other person texts print the name.
inline const QString PersNameEmpty = QStringLiteral("Personaleintrag ohne Namen (%d) abgelehnt durch %s");

// Categories
inline const QString CatCreated = QStringLiteral("Kategorieneintrag für %s > %s (%d) erstellt durch %s");
inline const QString CatChanged = QStringLiteral("Kategorieneintrag für %s > %s (%d) geändert durch %s");
// Like CatChanged with one more number, the former one, directly behind the new one. The user
// moves from the fourth to the fifth place.
inline const QString CatChangedFrom = QStringLiteral("Kategorieneintrag für %s > %s (%d vorher %d) geändert durch %s");
inline const QString CatInconsistent = QStringLiteral("Inkonsistenz in Kategorie SID %s ? %s durch %d.%s");
inline const QString CatWriteFailed = QStringLiteral("Ausnahmefehler bei Einfügen/Ändern Kategorie: %s");
inline const QString CatDeleteNotFound = QStringLiteral("Kategorieneintrag zum Löschen nicht gefunden %s durch %s");
// Mind the order: the number is the second argument here and a string the third, while CatCreated
// and CatChanged take two strings first and the number third. An argument list copied from there
// puts a string where %d expects a number.
inline const QString CatDeleted = QStringLiteral("Kategorieneintrag für %s (%d > %s) gelöscht durch %s");
inline const QString CatDeleteFailed = QStringLiteral("Ausnahmefehler bei Löschen Kategorie: %s");
inline const QString CatExchangeMismatch = QStringLiteral(
    "Kategorien-Reihenfolgen-Änderung fehlgeschlagen wegen SID Inkonsistenz %s <> %s (für ID %d zu ID %d) durch %s");
inline const QString CatExchanged = QStringLiteral("Kategorien-Reihenfolgen geändert %s <-> %s (ID %d <-> %d) durch %s");
inline const QString CatExchangeFailed = QStringLiteral("Ausnahmefehler bei Kategorien-Reihenfolgen-Änderung: %s");
inline const QString CatShortTextEmpty = QStringLiteral("Kategorieneintrag ohne Kurztext (%d) abgelehnt durch %s");

// Cost units
inline const QString CostCreated = QStringLiteral("Kostenstelleneintrag für %s (%d > %s) erstellt durch %s");
// CostCreated, CostChanged, CostDeleted and CostRegrouped share one pattern of string, number,
// string and user, so the same argument list serves all four and only the verb differs.
inline const QString CostChanged = QStringLiteral("Kostenstelleneintrag für %s (%d > %s) geändert durch %s");
inline const QString CostWriteFailed = QStringLiteral("Ausnahmefehler bei Einfügen/Ändern Kostenstelle: %s");
// A tail for a finished message: the comma and blank in front tie it to the sentence before, and
// the blank at the end keeps the details apart from the colon.
inline const QString CostDbgInfo = QStringLiteral(", DbgInfo: ");
// The missing group comes first, then the cost unit that refers to it, then the document the
// reference came from. CostMissingId has no cost unit to name, and so only two places.
inline const QString CostMissingGroup =
    QStringLiteral("Fehlende Kostengruppe %s für Kostenstelle %s referenziert in docId %s");
inline const QString CostInconsistent = QStringLiteral("Inkonsistenz in Kostenstelle SID %s ? %s durch %d.%s");
inline const QString CostDeleted = QStringLiteral("Kostenstelleneintrag für %s (%d > %s) gelöscht durch %s");
inline const QString CostDeleteFailed = QStringLiteral("Ausnahmefehler bei Löschen Kostenstelle: %s");
inline const QString CostMissingId = QStringLiteral("Fehlende Kostenstellen Id %s referenziert in docId %s");
inline const QString CostRegrouped = QStringLiteral("Kostenstelleneintrag für %s (%d > %s) umsortiert durch %s");
inline const QString CostNameEmpty = QStringLiteral("Kostenstelleneintrag ohne Namen (%d) abgelehnt durch %s");
// Number first, user second. There is no name to print, since the entry that would supply it was
// not found.
inline const QString CostNotFound = QStringLiteral("Kostenstelleneintrag %d nicht gefunden durch %s");

// Cost groups
inline const QString CostBookRoot = QStringLiteral("Kostenstellen-Buch");
// Six arguments: the name, number and string of the group itself, number and string of the group
// above it, and the user. GroupChanged has the same six. If the two pairs are swapped, the entry
// reports the tree upside down, and the types do not reveal it.
inline const QString GroupCreated = QStringLiteral("Kostenstellengruppe für %s (%d > %s) unter (%d > %s) erstellt durch %s");
inline const QString GroupChanged = QStringLiteral("Kostenstellengruppe für %s (%d > %s) unter (%d > %s) geändert durch %s");
// The two strings in quotes can be empty. Thanks to the quotes an empty one still shows as "",
// which tells it from a value that was left out.
inline const QString GroupChangeError =
    QStringLiteral("Fehler bei Kostenstellengruppenänderung für %s (%d > \"%s\" in \"%s\") durch %s");
inline const QString GroupDeleted = QStringLiteral("Kostenstellengruppe %s (%d > %s) gelöscht durch %s");
inline const QString GroupMissingParent = QStringLiteral(
    "Fehlende Elterngruppe bei Kostenstellengruppenänderung für %s (%d) wegen \"%s\" durch %s");
// Both values in the brackets are numbers, unlike the "(%d > %s)" of most group texts. A string in
// the second place does not fit.
inline const QString GroupIdInUse = QStringLiteral("Kostenstellengruppen Id für %s bereits belegt (%d > %d) durch %s");
inline const QString GroupWriteFailed = QStringLiteral("Ausnahmefehler bei Einfügen/Ändern Kostenstellegruppe: %s");
inline const QString GroupDeleteNotFound = QStringLiteral("Kostenstellengruppe %s (%s) für Löschen nicht gefunden durch %s");
inline const QString GroupDeleteFailed = QStringLiteral("Ausnahmefehler beim Löschen der Kostenstellengruppe: %s");
inline const QString GroupNameEmpty = QStringLiteral("Kostenstellengruppe ohne Namen (%d) abgelehnt durch %s");
inline const QString GroupNotFound = QStringLiteral("Kostenstellengruppe %d nicht gefunden durch %s");
// Records what became of the contents when a group with contents was deleted. With 4 cost units
// and 2 subgroups it reads "gelöscht: 4 Kostenstellen und 2 Untergruppen auf oberste Ebene
// verschoben". The cost units are counted first, the subgroups second. GroupNotEmpty is the
// opposite outcome: the group stays and nothing is moved.
inline const QString GroupContentsMovedToTop = QStringLiteral(
    "Kostenstellengruppe %s (%d > %s) gelöscht: %d Kostenstellen und %d Untergruppen auf oberste Ebene verschoben durch %s");
inline const QString GroupNotEmpty =
    QStringLiteral("Kostenstellengruppe %s (%d > %s) ist nicht leer und wird nicht gelöscht durch %s");
// Refuses a move that would bend the tree into a loop. A group hanging below itself no longer has
// a way up to the top level, and a walk along its parents would not end. The first number is the
// group, the second the target.
inline const QString GroupBelowItself =
    QStringLiteral("Kostenstellengruppe %s (%d) kann nicht unter sich selbst (%d) verschoben werden durch %s");
inline const QString GroupWithoutSID = QStringLiteral("Kostenstellengruppe %s (%d) ohne SID abgelehnt durch %s");

// Login window
inline const QString LoginCaption = QStringLiteral("Anmeldung - Horalog");
inline const QString LoginUser = QStringLiteral("Benutzer:");
inline const QString LoginPassword = QStringLiteral("Kennwort:");
inline const QString LoginOk = QStringLiteral("&Ok");
inline const QString LoginCancel = QStringLiteral("Abbrechen");
inline const QString LoginBuildKind = QStringLiteral("Production");
inline const QString LoginUserUnknown = QStringLiteral("Benutzer Identifikation unbekannt");
// Leaves open whether the name or the password was wrong.
inline const QString LoginCredentialWrong = QStringLiteral("Ungültiger Benutzer / Password");
inline const QString LoginAudit = QStringLiteral("Benutzer %s angemeldet");

// Settings window
inline const QString SettingsCaption = QStringLiteral("Einstellungen");
inline const QString SettingsHelp = QStringLiteral("&Hilfe");
inline const QString SettingsOk = QStringLiteral("&Ok");
inline const QString SettingsCancel = QStringLiteral("Abbrechen");
inline const QString TabGeneral = QStringLiteral("Allgemein");
inline const QString TabCalendar = QStringLiteral("Kalender");
inline const QString TabHolidays = QStringLiteral("Feiertage");
inline const QString TabPrint = QStringLiteral("Drucken");
inline const QString TabDatabase = QStringLiteral("Datenbank");
inline const QString TabExpenses = QStringLiteral("Spesen");
inline const QString TabPrintGeneral = QStringLiteral("Allgemein");
inline const QString TabPrintHeader = QStringLiteral("Kopfzeile");
inline const QString TabPrintFooter = QStringLiteral("Fusszeile");
inline const QString TabPrintTexts = QStringLiteral("Texte");
// The ampersands in this window give Alt+K, Alt+N, Alt+T and Alt+S for its check boxes, next to
// Alt+H and Alt+O for the buttons. Each letter occurs once. If a new label takes a used letter, Qt
// only moves the focus among the candidates and no longer triggers one of them.
inline const QString UseWorkCat = QStringLiteral("&Kategorien verwenden");
inline const QString NoCategoryRights = QStringLiteral("Register unsichtbar da keine Rechte");
inline const QString UseLongCName = QStringLiteral("Lange Kostenstellen-&Namen mit Pfad verwenden");
inline const QString TimeFormatLabel = QStringLiteral("Berechnete Zeiten in");
// The two formats write the same duration differently: seven and three quarter hours are 7:45 here
// and 7.75 in TimeFormatDecimal. The digits behind the separator are minutes in one case and
// hundredths of an hour in the other.
inline const QString TimeFormatHours = QStringLiteral("Stunden:Minuten");
inline const QString TimeFormatDecimal = QStringLiteral("Stunden.Hunderstel Stunden");
inline const QString PlannerGroup = QStringLiteral("Planer für Arbeitssollzeiten");
inline const QString PlanPartTime = QStringLiteral("&Teilzeitmitarbeiter planen");
inline const QString PlanSeasonal = QStringLiteral("&Saisonale Arbeitssollzeiten planen");
inline const QString DayTimeFrom = QStringLiteral("Tageszeiten von:");
inline const QString DayTimeTo = QStringLiteral("bis:");
inline const QString Weekend = QStringLiteral("Wochenende:");
inline const QString Saturday = QStringLiteral("Samstag");
inline const QString DragInterval = QStringLiteral("Intervall für Drag und Drop");
// The steps from 60 down to 5 minutes all divide an hour without remainder, so a grid built from
// them meets every full hour, for example after four steps of 15 minutes. A step such as 25 would
// not.
inline const QString DragInterval60 = QStringLiteral("60 Min");
inline const QString DragInterval30 = QStringLiteral("30 Min");
inline const QString DragInterval15 = QStringLiteral("15 Min");
inline const QString DragInterval10 = QStringLiteral("10 Min");
inline const QString DragInterval5 = QStringLiteral(" 5  Min");
inline const QString NoPatterns = QStringLiteral("Muster zeichnen unterdrücken");
inline const QString FutureRed = QStringLiteral("Zukunft in rot einfärben");
inline const QString HolidayList = QStringLiteral("Feiertage:");
inline const QString HolidayNew = QStringLiteral("Neu");
inline const QString HolidayDelete = QStringLiteral("Löschen");
inline const QString HolidayReset = QStringLiteral("Rückstellen");
inline const QString HolidayResetHint = QStringLiteral("Vorgegebene Feiertage setzen");
inline const QString InhibitFreeDayPlan = QStringLiteral("An Feiertagen keine Arbeits-Sollzeiten einsetzen");
inline const QString HolidayFixed = QStringLiteral("Fester Feiertag");
inline const QString HolidayVariable = QStringLiteral("Variabler Feiertag");
inline const QString HolidayDay = QStringLiteral("Tag:");
inline const QString HolidayMonth = QStringLiteral("Monat:");
inline const QString HolidaySet = QStringLiteral("Setzen");
inline const QString HolidayDiscard = QStringLiteral("Verwerfen");
// Uses a width of two, which the format helper has to support beside plain %d. By the usual printf
// rule short numbers are padded with a blank, so day 1 and month 5 give " 1. 5 (fixiert)" and line
// up below "31.12 (fixiert)". QString::arg is no substitute: it would read "%2" as the place of a
// second argument.
inline const QString HolidayFixedEntry = QStringLiteral("%2d.%2d (fixiert)");
// Asks before one variable holiday takes the place of another on the same date. If the user
// declines, the old entry has to stay as it is.
inline const QString HolidayReplaceQuestion = QStringLiteral(
    "Zu diesem Datum ist bereits ein variabler Feiertag eingegeben\nSoll dieser ersetzt werden?");
inline const QString HolidayDeleteQuestion = QStringLiteral("Wollen Sie diesen Feiertag definiv löschen?");
inline const QString LayoutStyle = QStringLiteral("Layout Stil:");
inline const QString TextLinesLabel = QStringLiteral("Anzahl Textzeilen im Rapport:");
inline const QString ColumnWidthPers = QStringLiteral("Spaltenbreite Personal:");
inline const QString ColumnWidthCost = QStringLiteral("Spaltenbreite Kostenstelle:");
inline const QString ColumnWidthXNarrow = QStringLiteral("extraschmall");
inline const QString ColumnWidthNarrow = QStringLiteral("schmall");
inline const QString ColumnWidthMedium = QStringLiteral("mittel");
inline const QString ColumnWidthWide = QStringLiteral("breit");
inline const QString ColumnWidthXWide = QStringLiteral("extrabreit");
inline const QString SumCatLabel = QStringLiteral("Zusammenfassung\nüber Kategorien:");
inline const QString SumCatNone = QStringLiteral("Keine Zusammenstellung");
inline const QString SumCatShort = QStringLiteral("Zusammenstellung mit Kürzel");
inline const QString SumCatText = QStringLiteral("Zusammenstellung mit Text");
inline const QString SumCatTextShort = QStringLiteral("Zusammenst. mit Text (Kürzel)");
inline const QString TimePrint = QStringLiteral("Start- und Endzeiten in Rapporte ausdrucken:");
inline const QString LogoOrgSize = QStringLiteral("Benutze original Bildgrösse");
inline const QString HeaderLayoutLabel = QStringLiteral("Layout Typ:");
inline const QString HeaderFontSize = QStringLiteral("Schriftgrösse:");
inline const QString HeaderFontColour = QStringLiteral("Schriftfarbe:");
inline const QString FooterDateTime = QStringLiteral("Ausdruck - Datum / Zeit in linke Fusszeile");
inline const QString FooterRepType = QStringLiteral("Report-Typ in rechte Fusszeile");
inline const QString FooterAltText = QStringLiteral("Alternativer Text:");
inline const QString ExpenseReportGroup = QStringLiteral("Spesen-Report");
inline const QString UseDefaultExpText = QStringLiteral("Benutze Standard Spesen-Texte");
inline const QString ExpTitleText = QStringLiteral("Alter.-Text für Titel:");
inline const QString ExpSummationText = QStringLiteral("Alter.-Text für Summation:");
inline const QString UseExpRefNo = QStringLiteral("Beleg-Nummern benutzen");
inline const QString AutoExpRefNo = QStringLiteral("Automatische Beleg-Nummernvergabe");
inline const QString UseExpCalc = QStringLiteral("Spesenberechnung anzeigen / ausdrucken");
inline const QString DefaultCurrency = QStringLiteral("Standard-Währung: ");
// Sends the user to the Windows region settings, because the standard currency shown next to it is
// taken from there and is not entered in this window.
inline const QString DefaultCurrencyHint = QStringLiteral("verstellbar in Windows-Systemsteuerung unter Ländereinstellung");
inline const QString ForeignCurrencies = QStringLiteral("Fremdwährungen");
inline const QString CurrencyColumn = QStringLiteral("Währung");
inline const QString RateColumn = QStringLiteral("Kurs");
inline const QString CurrencyNew = QStringLiteral("Neu");
inline const QString CurrencyDelete = QStringLiteral("Löschen");
inline const QString TravelGroup = QStringLiteral("Reisespesen");
inline const QString TravelPrice = QStringLiteral("Preis pro\nEinheit:");
inline const QString TravelUnit = QStringLiteral("Längen-\nEinheit:");
// View and printing each have their own time format, and different choices are allowed. This is
// therefore a question with an offer to make them equal, not a refusal.
inline const QString TimeFormatsDiffer = QStringLiteral(
    "Unterschiedliche Zeitformate für Ansicht und Drucken eingestellt\nMöchten Sie beide Formate gleich einstellen?");
inline const QString SaveDatabaseFirstTitle = QStringLiteral("Speichere zuerst neue Datenbank");
// Reminds the user of an order: while a newly chosen database is not yet connected, other settings
// cannot be changed.
inline const QString SaveDatabaseFirstText = QStringLiteral(
    "Sie müssen eine Verbindung zur neuen Datenbank herstellen, bevor Sie etwas anderes ändern können.");
inline const QString LogoLoadFailed = QStringLiteral("Laden des Logo fehlgeschlagen: %s");
// This text and LogoNoPicture are written in lower case because they are causes for the place in
// LogoLoadFailed, as in "Laden des Logo fehlgeschlagen: kein lesbares Bild". They tell two stages
// apart: text that cannot be decoded, and decoded data that is not a picture.
inline const QString LogoNotBase64 = QStringLiteral("kein gültiger Base64-Text");
inline const QString LogoNoPicture = QStringLiteral("kein lesbares Bild");
inline const QString LogoFileDialog = QStringLiteral("Logo auswählen");
// The brackets have a function: Qt's file dialog takes the patterns between them as the filter.
// The argument is a list separated by blanks, for example "*.png *.jpg", which gives "Bilder
// (*.png *.jpg)".
inline const QString LogoFileFilter = QStringLiteral("Bilder (%s)");
inline const QString LogoNotAPicture = QStringLiteral("Die Datei %s ist kein lesbares Bild.");
// For a file that could not be read at all, with the cause as second argument. LogoNotAPicture is
// for a file that was read but whose content is not a picture.
inline const QString LogoFileUnreadable = QStringLiteral("Die Datei %s kann nicht gelesen werden: %s");
// Refusals of bad input in the settings window (nothing is stored then)
inline const QString InvalidDayTime = QStringLiteral(
    "\"%s\" ist keine gültige Tageszeit. Bitte geben Sie die Zeit als HH:MM zwischen 00:00 und 24:00 ein.");
// The end has to lie after the beginning, so equal times are refused too: 08:00 to 08:00 is not a
// valid span. The entry 24:00, which the text above permits, allows a day that lasts until
// midnight.
inline const QString EveningBeforeMorning =
    QStringLiteral("Das Ende der Tageszeiten muss nach ihrem Beginn liegen.");
inline const QString InvalidTravelPrice = QStringLiteral("\"%s\" ist kein gültiger Preis pro Einheit.");
// Names the line by its number since there is no currency name to quote. The user counts from 1,
// so a row index that starts at 0 has to be raised by one: index 0 is "Zeile 1".
inline const QString EmptyCurrencyName = QStringLiteral("Bitte geben Sie in Zeile %d den Namen der Währung ein.");
inline const QString InvalidCurrencyName =
    QStringLiteral("Der Währungsname \"%s\" darf weder \"=\" noch Anführungszeichen enthalten.");
// The rejected rate comes first and the currency second. Both are strings, the rate as typed,
// because it could not be read as a number.
inline const QString InvalidCurrencyRate = QStringLiteral("\"%s\" ist kein gültiger Kurs für die Währung %s.");
inline const QString SettingsSaveFailed = QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: %s");
inline const QString CurrencyNewName = QStringLiteral("???");
// A rate of 1.0 is the neutral starting value: 50 units of the new currency count as 50 until the
// user enters the real rate. It is a text with a point as decimal sign.
inline const QString CurrencyNewRate = QStringLiteral("1.0");
// The six list styles of the reports and the six arrangements of logo and header text
inline const QString LayoutLight = QStringLiteral("Horalog Light");
inline const QString LayoutClassic = QStringLiteral("Horalog Classic");
inline const QString LayoutStandard = QStringLiteral("Standard");
// Shows just "Light", while LayoutLight puts the program name in front of the same word. That
// prefix is all that separates the two styles for the user, so it must not be dropped as
// superfluous.
inline const QString LayoutPlain = QStringLiteral("Light");
inline const QString LayoutModern = QStringLiteral("Modern");
inline const QString LayoutBlue = QStringLiteral("Blue");
// Logo and text never share a place: three places for the logo and two remaining ones for the text
// make the six arrangements from here to HeaderLogoCentreTextRight.
inline const QString HeaderLogoLeftTextCentre = QStringLiteral("Logo links, Text mitte");
inline const QString HeaderLogoLeftTextRight = QStringLiteral("Logo links, Text rechts");
inline const QString HeaderLogoRightTextLeft = QStringLiteral("Logo rechts, Text links");
inline const QString HeaderLogoRightTextCentre = QStringLiteral("Logo rechts, Text mitte");
inline const QString HeaderLogoCentreTextLeft = QStringLiteral("Logo mitte, Text links");
inline const QString HeaderLogoCentreTextRight = QStringLiteral("Logo mitte, Text rechts");
// Colour box
inline const QString ColourCustom = QStringLiteral("Benutzerdefiniert...");
inline const QString ColourDialogTitle = QStringLiteral("Schriftfarbe wählen");

// Users and rights dialog
inline const QString UserCaption = QStringLiteral("Benutzer");
inline const QString UserName = QStringLiteral("Name:");
inline const QString UserPassword = QStringLiteral("Kennwort:");
inline const QString UserPerson = QStringLiteral("Personen-\nEinträge");
inline const QString UserRightsLabel = QStringLiteral("Berechtigungen:");
inline const QString UserPresetGroup = QStringLiteral("Berechtigung für neuen Benutzer festlegen");
inline const QString UserPresetSimple = QStringLiteral("Einfacher Benutzer ohne Datensicht auf andere Mitarbeiter");
inline const QString UserPresetStandard = QStringLiteral("Standard Benutzer mit beschränkter Datensicht");
inline const QString UserPresetAdmin = QStringLiteral("Administrator mit allen Rechten");
// Ends with a colon because it introduces a choice, the user whose rights are copied. The three
// presets above need no further input.
inline const QString UserPresetCopy = QStringLiteral("Übernehme Rechte von:");
inline const QString UserHelp = QStringLiteral("&Hilfe");
inline const QString UserDelete = QStringLiteral("Löschen");
inline const QString UserOk = QStringLiteral("&Ok");
inline const QString UserCancel = QStringLiteral("Abbrechen");
// Names one of two conditions for changing the password: it must be the cloud user who is logged
// in. UserPwdOnlyActiveCloud names the other, a live connection. They are separate so that the
// user learns which one is not met.
inline const QString UserPwdOnlyCloudUser =
    QStringLiteral("Das Passwort kann nur vom eingelogten Cloud User geändert werden!");
inline const QString UserPwdOnlyActiveCloud =
    QStringLiteral("Das Passwort kann nur aktiver Cloud Verbindung geändert werden!");
inline const QString UserPwdUnchanged = QStringLiteral("Unverändert");
inline const QString UserPwdNone = QStringLiteral("Kein Passwort");
inline const QString UserEnterName = QStringLiteral("Bitte Name eingeben!");
inline const QString UserChoosePerson = QStringLiteral("Bitte Person auswählen!");
// Keeps the rule that one administrator always remains. It concerns deleting a user as well as
// taking away rights, since both can remove the last one, and then nobody could restore the
// rights.
inline const QString UserAdminNeeded = QStringLiteral("Mindestens ein Benutzer mit Administratorrechten wird benötigt");
inline const QString UserEnterPassword = QStringLiteral("Bitte Kennwort eingeben!");
inline const QString UserExists = QStringLiteral("Ein Benutzer mit dem Namen %s ist bereits vorhanden.");
inline const QString UserNotSaved = QStringLiteral("Der Benutzer %s konnte nicht gespeichert werden.");
inline const QString UserDeleteQuestion = QStringLiteral("Wollen Sie den Benutzer %s definitiv löschen?");
// Stands beside UserAdminNeeded as a rule of its own: the logged-in user cannot delete himself,
// even when other administrators exist.
inline const QString UserDeleteSelf =
    QStringLiteral("Der angemeldete Benutzer %s kann sich nicht selbst löschen.");
inline const QString CloudPwdChanged = QStringLiteral("Cloud-Passwort für Benutzer %s geändert");
inline const QString CloudPwdChangeFailed = QStringLiteral("Fehler beim Wechsel des Cloud-Passworts für %s: %s");

// The lists of the rights and their items, by bit of the rights mask
inline const QString RightsListJournal = QStringLiteral("Journal / Kalender");
inline const QString RightsListCost = QStringLiteral("Kostenstellen");
inline const QString RightsListPersonal = QStringLiteral("Personal / Arbeitszeit");
inline const QString RightsListCategory = QStringLiteral("Kategorie");
inline const QString RightsListExtras = QStringLiteral("Extras");
inline const QString RightsListExpenses = QStringLiteral("Spesen");
// The index is the bit number: entry 0 belongs to mask value 1, entry 3 to 8 and entry 26 to
// 67108864. A new right therefore goes at the end; inserting one in between would give every later
// bit the wrong label. Order follows the bits and not the six lists, so the cost unit entries
// stand at 0, 11 and 12. With fewer than 27 texts the rest would silently be empty strings. The
// last entry is a restriction: setting it takes something away.
inline const QString RightItems[27] = {
    QStringLiteral("Kostenstellenansicht"),
    QStringLiteral("Personalansicht"),
    QStringLiteral("Kalenderansicht"),
    QStringLiteral("Benutzeransicht / Benutzereinträge (Benutzerrechte) mutieren"),
    QStringLiteral("Journalansicht für alle Mitarbeiter-Einträge"),
    QStringLiteral("Eigene Journaleinträge löschen"),
    QStringLiteral("Journaleinträge für alle Personen neu / löschen"),
    QStringLiteral("Änderung der Programm-Einstellungen"),
    QStringLiteral("Journaleinträge für alle Personen mutieren"),
    QStringLiteral("Funktion Export"),
    QStringLiteral("Funktion Import (Kann indirekt neue Kostenstellen/Personal eintragen)"),
    QStringLiteral("Kostenstellen mutieren"),
    QStringLiteral("Neue Kostenstellen eintragen / bestehende löschen"),
    QStringLiteral("Personalangaben mutieren"),
    QStringLiteral("Neues Personal eintragen / bestehende löschen"),
    QStringLiteral("Kategorie-Ansicht / mutieren / neu / löschen"),
    QStringLiteral("Arbeitszeitenansicht"),
    QStringLiteral("Arbeitszeiten planen (für alle Mitarbeiter)"),
    QStringLiteral("Funktion Drucken"),
    QStringLiteral("Kalenderansicht für alle Mitarbeiter-Einträge"),
    QStringLiteral("Arbeitszeitenansicht für alle Mitarbeiter"),
    QStringLiteral("Funktion Export/Drucken für alle Mitarbeiter"),
    QStringLiteral("Spesenansicht"),
    QStringLiteral("Spesenansicht mit allen Mitarbeiter-Einträgen"),
    QStringLiteral("Spesen-Einträge neu / mutieren / löschen"),
    QStringLiteral("Spesen-Einträge für alle Mitarbeiter vornehmen"),
    QStringLiteral("Änderung von Journaleinträgen vom letzen Monat und früher sperren"),
};

// Help
inline const QString HelpMissing = QStringLiteral("Die Hilfe-Seite %s ist nicht vorhanden.");

// Journal
inline const QString JournalInserted = QStringLiteral("Journal Eintrag für %s in %s am %s von %s bis %s durch %s");
// Five arguments, one fewer than JournalInserted: the end time is missing. With the list of the
// insertion, the end would land in the place of the user.
inline const QString JournalDeleted = QStringLiteral("Journal gelöscht für %s in %s am %s von %s durch %s");
// Does not name the cost unit, because a person can only be in one place at a time and the clash
// exists whatever the entry is booked on. The span is printed as "08:00..12:00".
inline const QString JournalOverlap =
    QStringLiteral("Journal enthält bereits einen Eintrag für %s am %s während %s..%s durch %s");
inline const QString JournalInsertFailed = QStringLiteral("Ausnahmefehler bei Einfügen in Journal: %s");
inline const QString JournalDeleteFailed = QStringLiteral("Ausnahmefehler bei Löschen aus Journal: %s");
// Mentions no date, since an invalid one has no sensible text form. JournalBadTime, where the date
// is good and only the time is not, does print it.
inline const QString JournalBadDate = QStringLiteral("Journal Eintrag für %s abgelehnt: ungültiges Datum durch %s");
inline const QString JournalBadTime =
    QStringLiteral("Journal Eintrag für %s am %s abgelehnt: Zeit ausserhalb des Tages durch %s");
// Equal times are refused as well: an entry from 08:00 to 08:00 has no duration. Both times are
// printed so that swapped input is easy to recognise.
inline const QString JournalStartNotBeforeEnd =
    QStringLiteral("Journal Eintrag für %s am %s abgelehnt: Beginn %s liegt nicht vor dem Ende %s durch %s");
inline const QString JournalUnknownPerson = QStringLiteral("Journal Eintrag abgelehnt: unbekannte Person %d durch %s");
// Prints the person by name and the cost unit by number, so the person must already have been
// found. JournalUnknownPerson has only the number to offer.
inline const QString JournalUnknownCost =
    QStringLiteral("Journal Eintrag für %s abgelehnt: unbekannte Kostenstelle %d durch %s");

// Weekly and seasonal target times
inline const QString PTimeSet =
    QStringLiteral("Planzeit für %s (Mo:%s, Di:%s, Mi:%s, Do:%s, Fr:%s, Sa:%s, So:%s) eingestellt durch %s");
// Eight strings: the seven days from Monday to Sunday and the user. PTimeSet has the person in
// front and so takes nine. Monday comes first, which matches the day numbers 1 to 7 of QDate.
inline const QString PTimeStandardSet =
    QStringLiteral("Standard-Planzeit (Mo:%s, Di:%s, Mi:%s, Do:%s, Fr:%s, Sa:%s, So:%s) eingestellt durch %s");
inline const QString PTimeFailed = QStringLiteral("Ausnahmefehler bei Einstellung der Planzeit: %s");
inline const QString PTimeDeleted = QStringLiteral("Planzeit für %s gelöscht durch %s");
inline const QString PTimeStandardDeleted = QStringLiteral("Standard-Planzeit gelöscht durch %s");
// The first place takes the subject of the sentence, so one text serves a person's week and the
// standard week. A single day outside 0 to 24 hours, such as 25, rejects the whole setting and not
// just that day.
inline const QString PTimeBadValue =
    QStringLiteral("%s abgelehnt: eine Tagesdauer liegt nicht zwischen 0 und 24 Stunden durch %s");
inline const QString STimeDeleted = QStringLiteral("Saisonale Planzeit am %s für %s gelöscht durch %s");
// The date comes before the person here, the reverse of the journal and expense texts. Both are
// strings, so a list copied from there would produce a wrong entry without any error.
inline const QString STimeSet = QStringLiteral("Saisonale Planzeit am %s für %s gesetzt auf %s durch %s");
inline const QString STimeFailed = QStringLiteral("Ausnahmefehler beim Ändern der saisonalen Planzeit: %s");
inline const QString STimeBadValue =
    QStringLiteral("Saisonale Planzeit am %s für %s abgelehnt: mehr als 24 Stunden durch %s");
inline const QString STimeBadDate = QStringLiteral("Saisonale Planzeit für %s abgelehnt: ungültiges Datum durch %s");

// Running balance of a person: no balance date, or a balance date on or after the reference day.
inline const QString SaldoNoDate = QStringLiteral("     ####");
// Five blanks and four signs, nine characters just like SaldoNoDate, so the two markers line up in
// a column. Neither contains a digit, so they cannot be read as a balance. A balance date equal to
// the reference day already counts as this case.
inline const QString SaldoNotBefore = QStringLiteral("     <<<<");

// Expenses
inline const QString ExpenseStored = QStringLiteral("Spesen Eintrag für %s in %s am %s durch %s");
// Person, cost unit, date and user, the same four as in ExpenseStored, so both take the same
// argument list.
inline const QString ExpenseDeleted = QStringLiteral("Spesen gelöscht für %s in %s am %s durch %s");
inline const QString ExpenseInsertFailed = QStringLiteral("Ausnahmefehler bei Einfügen/Ändern Spesen: %s");
inline const QString ExpenseDeleteFailed = QStringLiteral("Ausnahmefehler bei Löschen Spesen: %s");
inline const QString ExpenseBadDate = QStringLiteral("Spesen Eintrag für %s abgelehnt: ungültiges Datum durch %s");
// A value that the other installations could not receive whole (the slots of a sync document
// hold 32-bit integers) is refused, never cut.
inline const QString ExpenseOutOfRange =
    QStringLiteral("Spesen Eintrag für %s am %s abgelehnt: %s %s ist ausserhalb des zulässigen Bereichs durch %s");
// This and the next three are nouns for the third place of ExpenseOutOfRange, directly before the
// refused value. A receipt number of 3000000000 lies above 2147483647, the largest signed 32-bit
// value, and gives "abgelehnt: Beleg-Nummer 3000000000 ist ausserhalb". The value is handed over
// as text, so it can be shown in full.
inline const QString ExpenseFieldAmount = QStringLiteral("Betrag");
inline const QString ExpenseFieldBelegNo = QStringLiteral("Beleg-Nummer");
inline const QString ExpenseFieldCount = QStringLiteral("Anzahl");
inline const QString ExpenseFieldPrice = QStringLiteral("Preis");

// Cloud backups of the database (progress reports and audit trail)
inline const QString BackupDocStored = QStringLiteral("Datenbanksicherung angelegt");
inline const QString BackupEncrypted = QStringLiteral("Datenbank verschlüsselt");
inline const QString BackupCompressed = QStringLiteral("Datenbank komprimiert");
// Takes the cause as its argument, and BackupFileNotStored and BackupDocNotStored have the form to
// serve as one. They separate the two things a backup leaves in the cloud, the file and the
// document.
inline const QString BackupFailed = QStringLiteral("Datenbanksicherung fehlgeschlagen: %s");
inline const QString BackupFileCreated = QStringLiteral("Datenbanksicherungsdatei erstellt");
inline const QString BackupUploaded = QStringLiteral("Datenbanksicherung hochgeladen");
inline const QString BackupFileNotStored = QStringLiteral("Datei wurde nicht abgelegt");
inline const QString BackupDocNotStored = QStringLiteral("Dokument wurde nicht gespeichert");
// Backup and restore exclude each other, since both work on the same database. The text covers
// both, because whoever is refused does not know which of them is running.
inline const QString BackupRunning = QStringLiteral("Eine Datenbanksicherung oder Wiederherstellung läuft bereits");
inline const QString RestoreStarted = QStringLiteral("Datenbanksicherung %s zurückspeichern");
inline const QString RestoreFailed = QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: %s");
inline const QString RestoreLoading = QStringLiteral("Laden der Datenbanksicherung aus der Cloud");
inline const QString RestoreFileNotFound = QStringLiteral("Datei %s nicht gefunden");
inline const QString RestoreLoaded = QStringLiteral("Datenbanksicherung aus der Cloud geladen");
inline const QString RestoreNotDeletable = QStringLiteral("Datei %s nicht löschbar");
inline const QString RestoreUnpacked = QStringLiteral("Datenbanksicherung aus der Cloud dekomprimiert");
inline const QString RestoreDecrypted = QStringLiteral("Datenbanksicherung aus der Cloud enschlüsselt");
inline const QString RestoreNotRenamable = QStringLiteral("Datei %s nicht umbennbar nach %s");
// The argument is the new name of the previous database. It is renamed and not deleted, and this
// message is how the user learns where it went.
inline const QString RestoreDone = QStringLiteral("Datenbanksicherung wiederhergestellt und vorherige umbennant %s");
inline const QString RestoreDoneAudit = QStringLiteral("Datenbanksicherung zurückgespeichert: %s");
// Why a downloaded backup is not put in place of the database
inline const QString RestoreNoKey =
    QStringLiteral("Die Sicherung ist verschlüsselt, aber für dieses Konto ist kein Schlüssel hinterlegt");
// From here on the reasons build on one another: the archive has an entry, the entry is a
// database, it has a version, the version is known. RestoreUnknownVersion, for instance, can only
// be filled once a version was read.
inline const QString RestoreNoEntry = QStringLiteral("Das Archiv enthält keine Horalog-Datenbank");
inline const QString RestoreNotADatabase = QStringLiteral("Die Sicherung enthält keine Horalog-Datenbank");
inline const QString RestoreNoVersion = QStringLiteral("Die Datenbank der Sicherung hat keine Versionsangabe");
inline const QString RestoreUnknownVersion =
    QStringLiteral("Die Datenbank der Sicherung hat die unbekannte Version %s");
inline const QString RestoreDamaged = QStringLiteral("Die Datenbank der Sicherung ist beschädigt: %s");
// The argument can be a list of several tables, so that all gaps appear in one message.
inline const QString RestoreMissingTables = QStringLiteral("Der Datenbank der Sicherung fehlen Tabellen: %s");
inline const QString RestoreNoDBID = QStringLiteral("Die Datenbank der Sicherung hat keine Datenbank-ID");
inline const QString RestoreSwapFailed = QStringLiteral("Datenbank konnte nicht ersetzt werden: %s");
// Claims that the previous database is in use again. It is therefore correct only after the
// exchange has been undone and the old file reopened; before that RestoreSwapFailed, which
// promises nothing, is the fitting text.
inline const QString RestoreReconnectFailed =
    QStringLiteral("Die wiederhergestellte Datenbank lässt sich nicht öffnen, die vorherige ist wieder in Gebrauch: %s");

} // namespace CoreText
