/*
 * Holds the display texts as shared constants, so that a wording is changed in one place and code
 * refers to it by name. Being inline, each constant is one object for the whole program, and
 * QStringLiteral lays out its characters at compile time. Many texts are complete, others are
 * pieces to join or patterns to fill. The patterns use printf-style placeholders (%s, %d), which
 * QString::arg does not recognise, since it looks for %1, %2. A few wordings occur twice, once for
 * the printed reports and once for the export, so a change to one leaves the other as it was.
 */
#pragma once
// The German texts of the reports and of the print dialog.
#include <QString>

namespace ReportText {

// Report base
inline const QString TitleDesign = QStringLiteral("Report Title");
// A Qt time format, not a text: HH is the 24-hour clock with a leading zero and mm are minutes.
// Upper-case MM would give the month instead.
inline const QString TimeOfDayFormat = QStringLiteral("HH:mm:ss");

// Report types: the footer's right text and the print job's name
inline const QString TypeCostUnit = QStringLiteral("Kostenstellenausdruck");
inline const QString TypePerson = QStringLiteral("Personalausdruck");
inline const QString TypeWorkHour = QStringLiteral("Arbeitsstundenausdruck");
inline const QString TypeCombined = QStringLiteral("Kombinierter-Report");
inline const QString TypeExpense = QStringLiteral("Spesen-Report");

// Column captions of the journal reports
inline const QString ColDate = QStringLiteral("Datum");
inline const QString ColFrom = QStringLiteral("Von");
inline const QString ColTo = QStringLiteral("Bis");
inline const QString ColPerson = QStringLiteral("Personal");
inline const QString ColCost = QStringLiteral("Kostenstelle");
inline const QString ColText = QStringLiteral("Text");
// The trailing space belongs to the text, so this is not equal to ExportColTime.
inline const QString ColTime = QStringLiteral("Zeit ");
inline const QString ColCategory = QStringLiteral("Kat.");
inline const QString Total = QStringLiteral("Total");

// Titles, filter lines and messages of the five reports
inline const QString TitleJournal = QStringLiteral("Journal");
inline const QString TitleWorkHours = QStringLiteral("Arbeitsstunden");
inline const QString TitleReport = QStringLiteral("Report");
inline const QString TitleExpenses = QStringLiteral("Spesen-Report");
// The spaces on both sides separate the words when title, date and PeriodTo are joined; trimming
// them would run the parts together.
inline const QString PeriodFrom = QStringLiteral(" vom ");
inline const QString PeriodTo = QStringLiteral(" bis ");
inline const QString ErrorIn = QStringLiteral("Fehler in:");
inline const QString FilterPerson = QStringLiteral("Personal: ");
inline const QString FilterCostGroup = QStringLiteral("Kostenstellengruppe: ");
inline const QString FilterCost = QStringLiteral("Kostenstelle: ");
inline const QString FilterText = QStringLiteral("Textfilter: ");
inline const QString Placeholder = QStringLiteral("-");

// Budget lines of the cost-unit report
inline const QString Budget = QStringLiteral("Budget:");
// The umlaut is turned into UTF-16 by the compiler, so this header must be compiled as UTF-8 or
// the texts come out garbled.
inline const QString BudgetOver = QStringLiteral("Budget-Überschreitung:");
// No colon here, unlike the texts for over and under budget: this one is a complete statement with
// no amount to follow.
inline const QString BudgetReached = QStringLiteral("Budget erreicht");
inline const QString BudgetUnder = QStringLiteral("Budget-Unterschreitung:");
inline const QString BudgetUse = QStringLiteral("Budget-Einsatz:");

// Work-hours report
inline const QString ColWorkStart = QStringLiteral("Arbeitsbeginn");
inline const QString ColWorkEnd = QStringLiteral("Arbeitsende");
inline const QString ColNonWork = QStringLiteral("Nicht-Arbeitsstunden");
inline const QString ColWork = QStringLiteral("Arbeitsstunden");
inline const QString ColTarget = QStringLiteral("Soll-Stunden");
inline const QString ColDifference = QStringLiteral("Differenz");
inline const QString NoTime = QStringLiteral("--:--");
// Takes the date first, then the balance. Both are %s, so swapped arguments still compile and show
// up only in the printed text.
inline const QString SaldoAt = QStringLiteral("Saldo am %s : %s");
inline const QString LastSettlement = QStringLiteral("Letzter Saldoausgleich am %s (Saldo:%s)");
// A Qt date format: dddd and MMMM give the full day and month names, d the day without a leading
// zero (5, not 05). The language of the names depends on the locale that does the formatting, not
// on this text.
inline const QString LetterDateFormat = QStringLiteral("dddd, d. MMMM yyyy");

// Expense report
inline const QString ColReceipt = QStringLiteral("Beleg");
inline const QString ColTextCalc = QStringLiteral("Text / Berechnung");
inline const QString ColAmount = QStringLiteral("Betrag");
// %4d pads the count with spaces to at least four characters: 7 gives three spaces and the digit,
// while 12345 takes all five and is not cut.
inline const QString ReceiptCount = QStringLiteral("Total %4d Spesenbeleg(e)");

// Print dialog
inline const QString CaptionPrint = QStringLiteral("Drucken");
inline const QString CaptionExport = QStringLiteral("Export");
inline const QString TabCost = QStringLiteral("Kostenstelle");
inline const QString TabPerson = QStringLiteral("Personal");
inline const QString TabHour = QStringLiteral("Arbeitsstunden");
inline const QString TabCombined = QStringLiteral("Kombiniert");
inline const QString TabExpense = QStringLiteral("Spesen");
inline const QString InactiveCost = QStringLiteral("Inaktive Kostenstellen auswählbar");
inline const QString CostBudget = QStringLiteral("Kostenstellen-Budget abrechnen");
inline const QString NoBudget = QStringLiteral("Kein Budget für diesen Kostenstellen-Ordner definiert");
inline const QString MailForm = QStringLiteral("Druck in Brief-Form");
inline const QString LabelCost = QStringLiteral("Kostenstelle:");
inline const QString LabelPerson = QStringLiteral("Person:");
inline const QString LabelPersons = QStringLiteral("Personal:");
inline const QString Period = QStringLiteral("Periode");
inline const QString NoDate = QStringLiteral("Keine Datumsangabe");
inline const QString StartDate = QStringLiteral("Startdatum:");
inline const QString EndDate = QStringLiteral("Enddatum:");
// The ampersand marks the next letter as the keyboard shortcut and is not shown. The letters of
// these buttons (S, F, V, H, D, E) differ from each other; a new one should stay unique within its
// dialog.
inline const QString PageSettings = QStringLiteral("&Seiten Einstellungen...");
inline const QString FormatSettings = QStringLiteral("&Format Einstellungen...");
inline const QString PreviewButton = QStringLiteral("&Vorschau  >");
inline const QString Help = QStringLiteral("&Hilfe");
inline const QString PrintButton = QStringLiteral("&Drucken");
inline const QString ExportButton = QStringLiteral("&Export");
inline const QString Cancel = QStringLiteral("Abbrechen");
inline const QString All = QStringLiteral("Alle");
// Current page first, then the page count, both int: page 3 of 12 reads "Seite 3 von 12".
inline const QString PageOf = QStringLiteral("Seite %d von %d");
inline const QString ZoomPrefix = QStringLiteral("Zoom ");
inline const QString FirstPage = QStringLiteral("Erste Seite");
inline const QString PreviousPage = QStringLiteral("Vorherige Seite");
inline const QString NextPage = QStringLiteral("Nächste Seite");
inline const QString LastPage = QStringLiteral("Letzte Seite");
inline const QString ZoomIn = QStringLiteral("Ansicht vergrössern");
inline const QString ZoomOut = QStringLiteral("Ansicht verkleinern");
inline const QString WholePage = QStringLiteral("Seitenansicht");
inline const QString PageWidth = QStringLiteral("Ansicht für Seitenbreite");
// A file name, not a wording: translating it or changing its case can break the lookup.
inline const QString HelpPrint = QStringLiteral("print.htm");
inline const QString HelpExport = QStringLiteral("export.htm");

// Export
inline const QString ExportSaveCaption = QStringLiteral("Exportdatei speichern unter");
// Qt file dialogs read the pattern in the parentheses as the filter, so it must stay when the
// description changes.
inline const QString ExportFilterCsv = QStringLiteral("Kommadateien (*.csv)");
inline const QString ExportFilterTxt = QStringLiteral("Tabulatordateien (*.txt)");
inline const QString ExportFilterHtml = QStringLiteral("HTML (*.htm)");
inline const QString ExportOverwrite = QStringLiteral("Die Datei ist bereits vorhanden, Soll sie überschrieben werden?");
inline const QString ExportWriteFailed = QStringLiteral("Fehler beim Erzeugen oder Schreiben der Datei : ");
// The reason goes in at %s, whereas ExportWriteFailed has no placeholder and gets its detail
// appended.
inline const QString ExportQueryFailed =
    QStringLiteral("Die Zeilen für den Export können nicht gelesen werden; es wurde keine Datei geschrieben: %s");
// Three strings in fixed order: the export's target, the error, and who ran it.
inline const QString ExportAuditQueryFailed = QStringLiteral("Export nach \"%s\" fehlgeschlagen: %s durch %s");
inline const QString ExportUnmapped =
    QStringLiteral("%d Zeichen ohne Entsprechung im Zeichensatz Windows-1252 wurden als \"?\" geschrieben.");
inline const QString ExportTitleJournal = QStringLiteral("Journal");
inline const QString ExportTitleExpenses = QStringLiteral("Spesen-Report");
inline const QString ExportFrom = QStringLiteral(" vom ");
inline const QString ExportTo = QStringLiteral(" bis ");
inline const QString ExportColAmount = QStringLiteral("Betrag");
inline const QString ExportColTime = QStringLiteral("Zeit");
inline const QString ExportTotal = QStringLiteral("Total:");
inline const QString ExportExpensePrefix = QStringLiteral("EXP");

// Page setup
inline const QString PageSetCaption = QStringLiteral("Seitenformat");
inline const QString PaperSizeLabel = QStringLiteral("Papiergrösse:");
inline const QString PaperA4 = QStringLiteral("A4");
inline const QString PaperLetter = QStringLiteral("Letter");
inline const QString Portrait = QStringLiteral("Hochformat");
inline const QString Landscape = QStringLiteral("Querformat");
// The unit is part of the caption, so the values shown must be millimetres, not report pixels: 10
// mm are about 37.8 pixels by ReportUnits::MmToPixels.
inline const QString MarginsBox = QStringLiteral("Seitenränder in mm");
inline const QString MarginTop = QStringLiteral("Oben:");
inline const QString MarginBottom = QStringLiteral("Unten:");
inline const QString MarginLeft = QStringLiteral("Links:");
inline const QString MarginRight = QStringLiteral("Rechts:");
inline const QString OkButton = QStringLiteral("&Ok");

} // namespace ReportText
