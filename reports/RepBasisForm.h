#pragma once
// The report base every report of the print dialog derives from: one band report with the
// parts all of them share (the page header with the organisation's logo and header text, the
// title, the page footer with date and time, page number and report type) and the layout rules
// of the journal reports (column widths, time columns, row height, alternating row colours, the
// summary of the time per category). Headless: it lays out pages; the print dialog shows,
// prints or writes them. Main thread only.
#include "reports/ReportEngine.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class TDataMain;
class TSettings;
class TFormRepBasis;

// The tabs of the print dialog, one report each.
enum TPrintTab { ptCostPos = 0, ptPersonal = 1, ptHour = 2, ptCombi = 3, ptSpesen = 4 };
constexpr int PrintTabCount = 5;

// What the print dialog hands the report of its active tab before a preview or a print: the
// period and every criterion of the tabs. Each report takes what its tab offers.
struct TPrintSetUp {
    TPrintTab Tab = ptCostPos;
    bool DateFlag = true;          // "Keine Datumsangabe" is not ticked
    QDate Start, End;              // the period, both days included
    bool UseDecimalHours = false;  // durations in hours and hundredths
    bool UseWorkCat = false;
    bool UseLongCName = false;
    bool PrintExpOne = false;      // only the logged-in user's own rows
    qint64 PersonID = -1;          // the logged-in user's person
    // "Kostenstelle"
    qint64 CostId = -1;            // the chosen cost unit; -1 for "Alle" or a folder
    qint64 GroupSel = -1;          // -1 a single cost unit, 0 all, otherwise the folder
    bool UseBudget = false;
    QString SuppressedPersons;     // unticked persons' ids joined by ","
    // "Personal" and "Arbeitsstunden"
    qint64 PersId = -1;            // -1 for "Alle"
    bool MailForm = false;
    // "Kombiniert": the search frame's criteria
    qint64 FramePersId = -1;
    qint64 FrameCostId = -1;
    qint64 FrameGroupSel = -1;
    QString FrameSearchText;
    QVector<int> CatList;          // category id -> position in the category list
    QVector<bool> CatChecked;      // by list position; the last one stands for "ohne Kategorie"
    // "Spesen"
    qint64 ExpPersId = -1;
    qint64 ExpCostId = -1;
    qint64 GroupSelExp = -1;
};

// Where a report shows its pages (the print dialog's embedded preview).
class IReportPreview {
public:
    virtual ~IReportPreview() = default;
    virtual void ShowPages(TFormRepBasis *Report, std::shared_ptr<const TReportPages> Pages) = 0;
};

class TFormRepBasis : public QObject {
    Q_OBJECT
public:
    // DataModule and Settings default to the program's (DataMain, ProgramSettings).
    explicit TFormRepBasis(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);
    ~TFormRepBasis() override;

    // ---- Fields
    bool DTPrint = true;       // print date and time in the page footer
    QString TitleStr;          // the title; set by each report's set-up
    int NoTextLine = 1;        // text lines per detail row (1..20)
    bool TimePrt = true;       // print the start and end time columns
    IReportPreview *QRPrev = nullptr;

    // ---- The report and its shared parts
    TReport QuickRep;
    TReportBand &PageHeaderBand;
    TReportBand &TitleBand;
    TReportBand &PageFooterBand;
    TReportImage *QRImageLogo = nullptr;
    TReportText *QRLabelHeader = nullptr;
    TReportText *QRLabelTitle = nullptr;
    TReportText *QRSysDataDateTime = nullptr;
    TReportText *QRSysDataPageNo = nullptr;
    TReportText *QRLabelFooter = nullptr;

    // The report type: the footer's caption and, with AsJobTitle, the print job's name.
    void SetReportType(const QString &Type, bool AsJobTitle);
    QString ReportType() const { return fReportType; }

    // Applies the header settings and keeps the three values.
    void SetLogo(int NoOfTextLines, bool DateTimePrint, bool StartEndTimePrint);

    // Column widths in report pixels: 1..4 give 140..200, any other value 120; the cost
    // column 100 wider when full cost paths are printed.
    static int PersColWidth(int ColWidPers);
    static int CostColWidth(int ColWidCost, bool UseLongCName);
    int PersColWidth() const;
    int CostColWidth() const;

    // ---- Shared layout rules of the journal reports
    // The date column widened by a third (truncated) when today's short date is longer than 8.
    static int DateColumnWidth(int DesignWidth, const QString &TodayShortDate);
    static int DateColumnWidth(int DesignWidth);
    // The start and end fields take a 6-point font when the short time format is longer than 5.
    static bool SmallTimeFont(const QString &ShortTimeFormat);
    static bool SmallTimeFont();
    // Height of a detail row of NoTextLines lines with a text field designed that high.
    static int DetailHeight(int NoTextLines, int DesignTextHeight);
    // Columns after the date column: start and end (45 wide each, Gap apart; 0 wide without
    // the time columns) and where the next column begins.
    struct TTimeColumns {
        int StartLeft = 0, StartWidth = 0, EndLeft = 0, EndWidth = 0, NextLeft = 0;
    };
    static TTimeColumns TimeColumns(int DateRight, bool TimePrint, int Gap);
    // Durations of the journal reports: hours and minutes (or hundredths), without the blanks
    // that pad them ("-8:00", not "-    8:00").
    static QString DurationText(bool IndustrieMin, qint64 Ticks);

    // Alternating rows: white first, then ListBgndCol; a group header starts again.
    int Counter = 0;
    void RestartAlternation() { Counter = 0; }
    // The colour of the next printed row (counts it).
    QColor NextRowColor();
    QColor ListBackground() const;

    // The summary of the time per category (index = category id), ascending id, only non-zero
    // sums. SumCat 1: short code; 2: category text; 3: text and short code, one line each.
    // Lines receives the lines it takes (SumCat 1 and 2: text length div 80 + 1).
    using TCatNames = std::function<void(qint64 Id, QString &ShortText, QString &CatText)>;
    static QString CatSumText(const QVector<qint64> &Sums, int SumCat, bool IndustrieMin, const TCatNames &Names,
                              int &Lines);
    static Qt::Alignment CatSumAlignment(int SumCat);
    // The settings' SumCat (0 without settings).
    int SumCatSetting() const;
    // The column header band in ColumHeadCol; its captions in black, or in white on a dark band
    // (the classic styles have a black column header).
    void PaintColumnHeader(TReportBand &Band) const;
    // The category names of the data module's table Cat.
    TCatNames CatNamesOfTable() const;

    // ---- Runs
    // Lays out the pages; Progress may stop the run (the pages then say Cancelled).
    std::shared_ptr<const TReportPages> Prepare(const TReportProgress &Progress = {});
    // Prepare and hand the pages to QRPrev.
    std::shared_ptr<const TReportPages> Preview(const TReportProgress &Progress = {});
    bool Running() const { return fRunning; }
    // Stops a run at its next band.
    void Cancel() { fCancel = true; }

    // Takes the print dialog's criteria before a preview or a print; each report overrides it.
    virtual void SetUpForPrint(const TPrintSetUp &SetUp);

    // ---- Shared texts of the reports
    // A query error of the set-up ("Fehler in: ..."): the report prints what it holds. Shown in
    // a message box unless OnError takes it (tests); LastError keeps the last one.
    std::function<void(const QString &Text)> OnError;
    QString LastError;
    void ShowError(const QString &Text);
    // Title + " vom " + S + " bis " + E, the dates in the locale's short format.
    static QString PeriodTitle(const QString &Title, const QDate &S, const QDate &E);
    // A day number in the locale's short date format.
    static QString ShortDate(qint64 Day);
    // A time of day in ticks as a duration from midnight; an end stored as 0 is 24:00.
    static QString TimeOfDayText(bool IndustrieMin, qint64 Ticks, bool IsEnd);
    // "First Last"; the first name alone without a last name.
    static QString FullName(const QString &FirstName, const QString &LastName);

    TDataMain *DataModule() const;
    TSettings *Settings() const;

    // ---- Shared filters of the combined and expense reports
    // The filter line of a person: "Person: First Last"; empty when the person cannot be read.
    QString PersonFilterCaption(qint64 PersId) const;
    // The filter line of a cost-unit folder (GroupSel above 0) or of one cost unit (CostPos
    // above 0); empty without either or when it cannot be read.
    QString CostFilterCaption(qint64 GroupSel, qint64 CostPos) const;
    // Whether a row of cost unit CostId passes the cost filter: below folder GroupSel (asked once
    // per cost unit, kept in InFolder), else the one cost unit CostPos when above 0. Raises what
    // the data module raises.
    static bool InCostFilter(TDataMain &Dm, qint64 CostId, qint64 GroupSel, qint64 CostPos,
                             QHash<qint64, bool> &InFolder);

protected:
    TDataMain *fDataModule = nullptr;
    TSettings *fSettings = nullptr;

private:
    QString fReportType;
    bool fRunning = false;
    std::atomic<bool> fCancel{false};
};
