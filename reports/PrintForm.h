#pragma once
// The print dialog: the one window through which the user previews, prints and exports. Five
// tabs choose the report and its criteria ("Kostenstelle", "Personal", "Arbeitsstunden",
// "Kombiniert" with the search frame, "Spesen"), a period box the dates; the embedded preview
// beside them shows the active tab's report page by page. One instance, FormPrint, created at
// start-up after the settings window and kept until the program ends; it owns the reports.
// Main thread only.
//
// A report runs on the main thread (it reads the data module's connection); while it runs,
// events are handled in slices of about 50 ms. A change of the criteria meanwhile stops the run
// and starts it again with the newest criteria once it has stopped; a change of the tab or
// closing the dialog stops it, and nothing of a stopped run reaches the dialog.
#include "data/MainDataSeams.h"
#include "reports/RepBasisForm.h"

#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPrintPreviewWidget;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TDataMain;
class TFormPageSet;
class TFormPopupCost;
class TFrameSearch;
class TPrintProgressPanel;

class TFormPrint : public QDialog, public IReportPreview {
    Q_OBJECT
public:
    // DataModule and Picker default to the program's (DataMain, FormPopupCost).
    explicit TFormPrint(TDataMain *DataModule = nullptr, QWidget *parent = nullptr, TFormPopupCost *Picker = nullptr);
    ~TFormPrint() override;

    // ---- Operations
    // Opens the dialog modally in print (true) or export mode (false).
    void ShowForm(bool PrintOrExport);
    // What ShowForm does before the modal loop (tests show the dialog themselves).
    void PrepareForm(bool PrintOrExport);
    // The platform's print dialog for the active tab's report; the orientation chosen goes to
    // every report. False when the user cancelled it.
    bool PrinterSetup();
    // Applies the page settings to the reports.
    void DistributePageSet();
    // The page settings of the logged-in user (the six "Printer" rows), with the person
    // report's design margins as defaults; SaveIni stores them.
    void ReadIni();
    void SaveIni();
    // Writes the journal rows (false) or the expense rows (true) of the active tab's criteria
    // to a file the user chooses.
    void StartExport(bool ExpensesOrJournal);
    void EndPreview();
    // Ids of the unticked persons of the cost tab's list, joined by ","; empty with PrintExpOne.
    QString GetSuppressedPersons() const;
    // Reruns the preview of the active tab when it is shown (and the budget hint).
    void ActualiseVorschau();
    // The handlers, callable as if the user acted.
    void ButtonActionClick();
    void ButtonPrevClick();
    void ButtonFormatClick();
    void ButtonPageSetClick();
    void ButtonHelpClick();
    void ZoomIn();
    void ZoomOut();
    void ZoomStep(int Delta);
    void ShowWholePage();
    void ShowPageWidth();
    void GotoPage(int Page);
    void EndPopupCost();
    void EndPopupCostExp();
    void SearchCriteriaChanged();
    void SearchTextChanged();

    // The active tab and its report (null while that report does not exist).
    TPrintTab ActiveTab() const;
    TFormRepBasis *ReportOfTab(TPrintTab Tab) const;
    // The criteria the dialog hands the report of a tab.
    TPrintSetUp SetUpOf(TPrintTab Tab) const;
    bool AnyReportRunning() const;
    // The pages the preview shows; null before a preview.
    std::shared_ptr<const TReportPages> PreviewPages() const { return fPages; }
    int CurrentZoom() const;
    int PreviewPage() const;
    int PreviewPageCount() const;
    bool PreviewShown() const;
    QString StatusPanelText(int Panel) const;

    // IReportPreview
    void ShowPages(TFormRepBasis *Report, std::shared_ptr<const TReportPages> Pages) override;

    // ---- Fields
    int BigWidth = 0;
    int MinWidth = 0;
    int BigHeight = 0;
    bool PrintFlag = true;
    QVector<int> IndCost;       // cost id -> position in the cost lists
    QStringList CostNames;
    QVector<qint64> IndPers;    // person ids by list position; 0 is -1 ("Alle")
    TFormRepBasis *FormRepCost = nullptr;
    TFormRepBasis *FormRepPers = nullptr;
    TFormRepBasis *FormRepHour = nullptr;
    TFormRepBasis *FormRepCombi = nullptr;
    TFormRepBasis *FormRepExp = nullptr;
    int LastZoom = -10;         // percentage, 0 whole page, -1 page width, -10 not yet set
    double Progress = 0;        // 0..1
    bool ResizeAllow = true;
    bool InhibtCb = false;
    qint64 GroupSel = -1;       // -1 a single cost unit, 0 all, otherwise the chosen folder
    qint64 GroupSelExp = -1;
    bool InPreview = false;
    // Page settings: paper 0 A4, 1 Letter; portrait; margins in millimetres.
    int PaperSize = 0;
    bool OrientationHoch = true;
    int Lw = 10, Rw = 10, Tw = 10, Bw = 10;

    // ---- Seams
    // Makes the report of a tab, owned by the dialog, in place of the program's own report of
    // that tab (tests); empty: the program's reports.
    std::function<TFormRepBasis *(TPrintTab Tab, QObject *Owner)> MakeReport;
    // The platform's print dialog on the printer; true when confirmed.
    std::function<bool(QPrinter &Printer)> ExecPrintDialog;
    // The print page of the settings window; empty: the program's settings window.
    std::function<void()> ShowFormPrint;
    // Hides the calendar's hint before the dialog opens.
    std::function<void()> CancelHint;
    // Called after every slice of events while a report runs (tests act there as a user would).
    std::function<void()> OnRunSlice;
    // Milliseconds of a report run between two slices of events.
    int SliceMs = 50;
    // The export's save dialog: the file name (empty cancels) and the chosen filter, 1 CSV,
    // 2 TXT, 3 HTML. Empty: the platform's file dialog.
    std::function<QString(int &Filter)> ChooseExportFile;
    // The export's question (true for Yes) and boxes; empty: message boxes over the dialog.
    std::function<bool(const QString &Text)> AskQuestion;
    std::function<void(TMessageType Type, const QString &Text)> ShowMessage;
    // The date and time the HTML export prints at its foot; empty: now.
    std::function<QDateTime()> ExportClock;
    // Shows the page set-up dialog modally; empty: its own modal loop.
    std::function<int(TFormPageSet &Dialog)> ExecPageSet;

    // ---- Controls
    QWidget *PanelLeft = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheetCostPos = nullptr;
    QWidget *TabSheetPersonal = nullptr;
    QWidget *TabSheetHour = nullptr;
    QWidget *TabSheetCombi = nullptr;
    QWidget *TabSheetSpesen = nullptr;
    QComboBox *ComboBoxCost = nullptr;
    QToolButton *SpeedButtonDropDown = nullptr;
    QListWidget *CheckListBoxPersonal = nullptr;
    QCheckBox *CheckBoxInactive = nullptr;
    QCheckBox *CheckBoxBudget = nullptr;
    QLabel *LabelNoBudget = nullptr;
    QComboBox *ComboBoxPers = nullptr;
    QComboBox *ComboBoxPersHour = nullptr;
    QCheckBox *CheckBoxMailForm = nullptr;
    TFrameSearch *FrameSearch = nullptr;
    QComboBox *ComboBoxCostExp = nullptr;
    QToolButton *SpeedButtonDropDownExp = nullptr;
    QCheckBox *CheckBoxInactiveExp = nullptr;
    QComboBox *ComboBoxPersExp = nullptr;
    QGroupBox *GroupBoxPeriod = nullptr;
    QCheckBox *CheckBoxFullTime = nullptr;
    QDateEdit *DateEdit1 = nullptr;
    QDateEdit *DateEdit2 = nullptr;
    QPushButton *ButtonPageSet = nullptr;
    QPushButton *ButtonFormat = nullptr;
    QPushButton *ButtonPrev = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonAction = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QWidget *PanelPreview = nullptr;
    QPrintPreviewWidget *Preview = nullptr;
    QToolButton *ButtonFirst = nullptr, *ButtonPrior = nullptr, *ButtonNext = nullptr, *ButtonLast = nullptr;
    QToolButton *ButtonZoomIn = nullptr, *ButtonZoomOut = nullptr, *ButtonWholePage = nullptr,
                *ButtonPageWidth = nullptr;
    QStatusBar *StatusBar = nullptr;
    QTimer TimerEndPreview;
    QPrinter Printer{QPrinter::HighResolution};

public slots:
    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDataMain *dataModule() const;
    const IMainFormRefresh *mainForm() const;
    TFormPopupCost *picker() const;
    void buildControls();
    void buildPreview();
    void CreateReports();
    TFormRepBasis *makeReport(TPrintTab Tab);
    void FillCostLists();
    void fillCostCombo(QComboBox *Combo, const QStringList &Paths, const QVector<int> &Ids);
    void setUpReport(TFormRepBasis *Report, TPrintTab Tab);
    void applySetLogo(TFormRepBasis *Report);
    void runPreview();
    bool runProgress(int Percent);
    void pagesAvailable();
    void showPreviewPanel(bool Show);
    void applyResizeAllow();
    void updatePagePanel();
    void updateZoomPanel();
    void setZoom(int Percent);
    void restoreZoom();
    void personListChanged(QComboBox *Source);
    void costFieldChanged(QComboBox *Source);
    void costPickerEnded(bool Expense);
    void openPicker(bool Expense);
    void personCheckClicked(QListWidgetItem *Item);
    void inactiveClicked(bool Checked);
    void fullTimeClicked();
    void updateBudgetBox();
    void cancelRuns();
    void redrawStatus();
    void updateActionButton();
    bool question(const QString &Text);
    void message(TMessageType Type, const QString &Text);

    TDataMain *fDataModule = nullptr;
    TFormPopupCost *fPicker = nullptr;
    QPrinter fPreviewPrinter{QPrinter::ScreenResolution};
    TPrintProgressPanel *fProgressPanel = nullptr;
    QLabel *fPagePanel = nullptr;
    QLabel *fZoomPanel = nullptr;
    QLabel *fEmptyPanel = nullptr;
    std::shared_ptr<const TReportPages> fPages;
    bool fReportsCreated = false;
    bool fFilling = false;
    bool fRunning = false;
    bool fRerun = false;
    bool fOpen = false;
    int fZoom = 70;
    qint64 fSliceStart = 0;
    int fOwnPersonItem = 0;
};

// The program's print dialog; set by the start-up, null before and after.
extern TFormPrint *FormPrint;
