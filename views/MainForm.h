#pragma once
// The main window: menus, tool bar, the header with the shown period, the nine pages, the
// status bar, the logged-in user's rights and the refresh operations the data module calls.
// Main thread only.
#include "data/JournalQuery.h"
#include "data/MainDataSeams.h"
#include "views/MainPeriod.h"
#include "views/MainRights.h"

#include <QAction>
#include <QColor>
#include <QModelIndex>
#include <QMainWindow>
#include <QTimer>

#include <functional>

class QActionGroup;
class QMenu;
class QPrinter;
class QTableWidget;
class QTreeView;
class TCostPage;
class TDBGrid;
class TFormClipboard;
class TPeriodListPage;
class TFrameAnalyse;
class TPersPage;
class TTableListPage;
class TFrameCalendar;
class TFormInfo;
class TFormImport;
class TfrmBugReport;
class TfrmDBInHLCloud;
class TFormSearch;
struct TSearchHit;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QToolButton;

class TFormGotoDate;

class TFormMain : public QMainWindow, public IMainFormRefresh {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // ---- User and rights
    // Makes a user the current one: the login calls it with Start = true (first page, window
    // settings, period), the users dialog with Start = false after his own rights changed.
    void SetUser(const QString &Name, quint32 Key, qint64 PersId, bool Start);
    void EnableFeatures();
    void UpdateEditCommands();
    void PageControlChange();
    // The settings window's OK: the category page and columns follow the settings.
    void ApplySettings();
    quint32 KeyLevel() const override { return fKeyLevel; }
    bool CalendarOne = false;
    bool AnalyseOne = false;
    bool PrintExpOne = false;
    bool OwnPersonOnly() const override { return CalendarOne; }
    bool PrintOwnOnly() const override { return PrintExpOne; }

    // ---- Refresh operations
    void JournalUpdated(qint64 UpdateDate) override;
    void ExpenseUpdated(qint64 UpdateDate) override;
    void ReloadCostTree() override;
    bool ReloadTreeView(qint64 CostId, qint64 CostGroupId, int Attribute, const QString &CostName) override;
    void ActualiseCostPos() override;
    void ActualisePersPos() override;
    void ActualiseDate() override;
    void ActualiseAuditTrail() override;
    void ChangedTimeFormat() override;
    void UpdateSynchState(TSyncState State) override;
    qint64 PersonID() const override { return fPersonID; }
    void SetPersonID(qint64 Id) override { fPersonID = Id; }
    TDateTime FirstDay() const override;
    TDateTime LastDay() const override;

    // A short error message over the whole status bar for 3 seconds after the last one.
    void ShowErrorStatus(const QString &ErrTxt);
    bool IsErrorStatusShown() const;
    QString ErrorStatusText() const;
    QString StatusPanelText(int Panel) const;
    void AdjustStatusPanels();
    // Hover texts of the calendar in panels 1 to 3; LeaveSimple: back from the simple mode.
    void ShowStatusPanels(const QString &P1, const QString &P2, const QString &P3, bool LeaveSimple);
    // A gesture's feedback over the whole bar: simple mode in normal font, without time-out.
    void ShowSimpleStatus(const QString &Text);
    bool IsSimpleStatusShown() const { return IsErrorStatusShown(); }
    int StatusPanelWidth(int Panel) const;
    void ToolBarMenuResize();
    // Shows the new-version button with its caption ("Neue Version %s").
    void ShowNewVersion(const QString &Version);

    // ---- Period
    const TViewPeriod &Period() const { return fPeriod; }
    TViewMode Mode() const { return fPeriod.Mode; }
    void SetFirstDay(const QDate &Date);
    void SetMode(TViewMode Mode);     // "Tag", "Woche", "Monat", "Jahr"
    void Earlier();
    void Later();
    void Today();
    void GotoDay(const QDate &Date);
    void SetCalendarHeader();
    QString HeaderWeek() const;
    bool HeaderWeekVisible() const;
    QString HeaderYear() const;
    QString HeaderDate() const;

    // ---- Pages
    QTabWidget *PageControl() const { return fPages; }
    int ActivePage() const override;
    // Makes a page active when its tab is visible (the view menu's page items).
    bool ShowPage(TMainPage Page);
    bool IsTabVisible(TMainPage Page) const;
    QComboBox *FilterPerson() const { return cboFilterPerson; }
    // The journal calendar on the "Kalender" page.
    TFrameCalendar *FrameCalendar() const { return fFrameCalendar; }
    // The work-time analysis on the "Arbeitszeit" page.
    TFrameAnalyse *FrameAnalyse() const { return fFrameAnalyse; }
    QStandardItemModel *CostTree() const { return fCostTree; }
    // The pages of this window's own units.
    TCostPage *CostPage() const { return fCostPage; }
    TPersPage *PersPage() const { return fPersPage; }
    TPeriodListPage *JournalPage() const { return fJournalPage; }
    TPeriodListPage *SpesenPage() const { return fSpesenPage; }
    TTableListPage *CategoryPage() const { return fCategoryPage; }
    TTableListPage *UserPage() const { return fUserPage; }
    TTableListPage *AuditPage() const { return fAuditPage; }
    // The cost tree's selected node (what the search, the print dialog and the cost-unit dialog
    // read), a new selection, and the title colours the cost-unit dialog chooses.
    bool SelectedCostNode(qint64 &Id, bool &IsFolder) const override;
    QModelIndex SelectedCostIndex() const;
    void SelectCostNode(const QModelIndex &Node);
    void SetCostTitleColour(const QColor &Text, const QColor &Background);
    // Shows the data module's datasets in the grids (once the data module exists; again does nothing).
    void AttachDataViews();

    // ---- Grids (sort shared by the journal and the expense grid; starts by date ascending)
    TOrderTyp Sort = otDate;
    bool SortDir = true;
    bool SortMarked = false; // a title shows the sort
    // A click on the title of a sortable column: that sort, or the other direction when it is
    // the one shown already; both queries are sorted anew.
    void SortByTitle(TOrderTyp Typ);
    void RecalcJournalSelection();
    void RecalcSpesenSelection();
    // "Zeitformat": the duration format of the data module (not stored), then ChangedTimeFormat.
    void SetTimeFormat(bool IndustrieMinutes);
    // "Bezeichnung" / "Bezeichnung mit Prozent" for both charts.
    void SetChartLabelsWithPercent(bool On);
    bool ChartLabelsWithPercent() const { return fChartLabelsWithPercent; }
    // "Aktualisieren" of the audit trail: the view and its statistic counted anew.
    void RefreshAuditTrail();
    // The pop-up menus of the grids, hours grids and charts (owned by Parent).
    QMenu *NewDBGridMenu(TDBGrid *Grid, bool UseTimeFormat, bool All);
    QMenu *NewHoursGridMenu(QTableWidget *Grid);
    QMenu *NewChartMenu(QWidget *Parent);
    void AddTimeFormatMenu(QMenu *Menu);
    // "Kopieren in Zwischenablage": the clipboard wizard for a grid, the cost tree or a drawing.
    void CopyStringGrid(QTableWidget *Grid);
    void CopyDBGrid(TDBGrid *Grid, bool UseTimeFormat, bool All);
    void CopyTreeView(QTreeView *Tree);
    void CopyPaintBox(QWidget *Drawing);
    // Called with each clipboard wizard before it opens (tests drive it there instead).
    std::function<bool(TFormClipboard &Form)> ClipboardOpened;

    // ---- Window settings (rows of table Control)
    void LoadWindowSettings();
    void SaveWindowSettings();
    qint64 UsageCounter = 1;

    // Brings the window to the front, restored when it was minimised, without moving it.
    void BringToFront();

    // Actions of the menus and the tool bar (for the command pieces and tests).
    QAction *TB_New = nullptr, *TB_Edit = nullptr;
    // What "Neuer Eintrag" and "Eintrag mutieren" open on a page (the journal entry dialog, the
    // users dialog, ...); registered by the start-up for the windows that exist. A page without
    // one leaves the command disabled whatever the rights allow. Null removes it.
    void SetEntryCommands(TMainPage Page, std::function<void()> NewEntry, std::function<void()> EditEntry);
    QAction *TB_Day = nullptr, *TB_Week = nullptr, *TB_Month = nullptr, *TB_Year = nullptr;
    QAction *TB_Earlier = nullptr, *TB_Later = nullptr, *TB_Today = nullptr;
    QAction *MenuExport = nullptr, *MenuImport = nullptr, *MenuPrint = nullptr, *MenuPrinterSetup = nullptr,
            *MenuBeenden = nullptr;
    QAction *MenuNewFolder = nullptr, *MenuDeleteFolder = nullptr, *MenuGotoDate = nullptr, *MenuGotoSID = nullptr,
            *MenuSearch = nullptr;
    QAction *MenuDayItem = nullptr, *MenuWeekItem = nullptr, *MenuMonthItem = nullptr, *MenuYearItem = nullptr;
    QAction *MenuViewPage[MainPageCount] = {};
    QAction *MenuSettings = nullptr, *MenuPlanner = nullptr, *MenuReorg = nullptr, *MenuCloudBackup = nullptr;
    QAction *MenuHelpContents = nullptr, *MenuDownload = nullptr, *MenuTip = nullptr, *MenuProblem = nullptr,
            *MenuWeb = nullptr, *MenuAbout = nullptr;
    QToolButton *TB_NewVersion = nullptr;
    QTimer TimerStatus;
    QTimer TimerReconnectCloud;

    // "&Suchen...": on the cost page the tree search (asking only without a search text), on
    // the others a new search window, modal.
    void MenuSearchClick();
    // "&Import...": the import window, released when it closes.
    void MenuImportClick();
    // Called with a new import window before it starts (tests answer its questions there).
    std::function<void(TFormImport &Import)> ImportOpened;
    // Called with each search window before it opens (tests drive it there).
    std::function<void(TFormSearch &Search)> SearchOpened;
    // Opens the expense dialog for an expense the search found (registered by the start-up).
    std::function<void(const TSearchHit &Hit)> EditExpense;

    // "Inf&o...": a new about box, modal, then what it changed (AfterAboutBox).
    void MenuAboutClick();
    // Called with each about box before it opens (tests drive it there).
    std::function<void(TFormInfo &Box)> AboutOpened;
    // The cloud backup dialog in restore mode, over Parent; true when a backup was restored.
    // The about box offers it after the first connection to a cloud account; unset, the about
    // box's own (TFormInfo::ShowCloudRestore).
    std::function<bool(QWidget *Parent)> ShowCloudRestore;
    // What the main window does after the about box: a restored database reloads the settings
    // and the views (ReloadAfterRestore); a changed debug mode shows or hides the audit trail.
    void AfterAboutBox(bool DebugModeBefore, bool DBRestored);
    void ReloadAfterRestore();
    // The "Audit Trail" view item and tab exist exactly while the debug mode is on.
    void ShowDebugViews(bool DebugMode);
    // Switching the debug mode on shows the sync-identifier columns and "SID..." for the rest of
    // the run.
    void ShowSyncIdColumns();

    // "Datenbank in Horalog &Cloud sichern...": a new cloud backup dialog with backup and
    // restore, modal; a restored database reloads the settings and the views.
    void MenuCloudBackupClick();
    // Called with each cloud backup dialog before it opens (tests drive it there).
    std::function<void(TfrmDBInHLCloud &Dialog)> CloudBackupOpened;

    // "&Datum...": the go-to-date dialog, today preset; "&Ok" shows the day of the chosen date.
    void MenuGotoDateClick();
    // Called with each go-to-date dialog before it opens (tests drive it there).
    std::function<void(TFormGotoDate &Form)> GotoDateOpened;
    // "&Inhalt" (F1): the help page "explain.htm"; a status message when it is missing.
    void MenuHelpClick();

    // "SID..." (debug mode): asks for a sync identifier and shows the cost unit, folder, person
    // or category that has it; the message "SID %s not found" when none does.
    void MenuGotoSIDClick();
    // Asks for the identifier (empty: an input box); false when the user cancels.
    std::function<bool(QString &Sid)> InputSID;

    // The calendar's "&Drucken...": after the printer dialog the calendar on one landscape page
    // per copy, in the print job "Hor@log"; the screen layout is restored afterwards.
    void mnPrintClick();
    // Shows the printer dialog of the calendar print; false: cancelled. Empty: QPrintDialog.
    // Tests print into a PDF file there.
    std::function<bool(QPrinter &Printer)> ExecCalendarPrintDialog;

    // "&Datenbank reorganisieren...": after a Yes the start is recorded, the service program is
    // started with "Reorg" and the database file, and the program ends without storing the
    // window settings (the data module still shuts down, so the file is free for the swap).
    // When the service cannot be started the user is told and Horalog keeps running.
    void MenuDBAktualisierungClick();
    // Seams of that command; empty: a question box, RunProgram, a message box and
    // QCoreApplication::quit.
    std::function<bool(const QString &Text)> AskReorg;
    std::function<void(const QString &Program, const QStringList &Arguments)> StartProgram;
    TMessageHook ShowMessage;
    std::function<void()> Terminate;

    // ---- Seams until the cloud synchronisation exists
    // Whether the synchronisation runs (its thread started); empty: not running.
    std::function<bool()> IsCloudSynchRunning;
    // Signs in to the cloud again with the login window's user name and password.
    std::function<void()> ReconnectCloud;
    // Whether the synchronisation is active; empty: the data module's answer.
    std::function<bool()> IsCloudSynchActive;
    // "Fehler melden": a new problem report, modal, released when it closes. ProblemReportOpened
    // gets each one before it opens (the cloud part gives it its upload; tests drive it there).
    void MenuProblemClick();
    std::function<void(TfrmBugReport &Report)> ProblemReportOpened;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    std::function<void()> fNewEntryCommand[MainPageCount], fEditEntryCommand[MainPageCount];
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildHeader();
    void buildPages();
    void buildStatusBar();
    void applyRights();
    void setAllowed(QAction *action, bool allowed);
    void syncPeriodControls();
    void navigated();
    void updateViewChecks();
    void leaveErrorStatus();
    void timerReconnectCloudTimer();
    void openPlanner();
    bool mayEditCurrentExpense() const;
    bool cloudActive() const;
    bool cloudRunning() const;

    TViewPeriod fPeriod;
    quint32 fKeyLevel = 0;
    qint64 fPersonID = -1;
    bool fShown = false;
    TMainRights fRights;

    QTabWidget *fPages = nullptr;
    TFrameCalendar *fFrameCalendar = nullptr;
    TFrameAnalyse *fFrameAnalyse = nullptr;
    bool fRepaintRegistered = false;
    QWidget *fPage[MainPageCount] = {};
    QLabel *StaticTextWeek = nullptr;
    QLabel *StaticTextYear = nullptr;
    QLabel *StaticTextDate = nullptr;
    QComboBox *cboFilterPerson = nullptr;
    QLabel *fLogo = nullptr;
    QLabel *fPanel[5] = {};
    QLabel *fSimpleText = nullptr;
    QActionGroup *fModeGroup = nullptr;
    QToolBar *fToolBar = nullptr;
    QStandardItemModel *fCostTree = nullptr;
    TCostPage *fCostPage = nullptr;
    TPersPage *fPersPage = nullptr;
    TPeriodListPage *fJournalPage = nullptr;
    TPeriodListPage *fSpesenPage = nullptr;
    TTableListPage *fCategoryPage = nullptr;
    TTableListPage *fUserPage = nullptr;
    TTableListPage *fAuditPage = nullptr;
    bool fChartLabelsWithPercent = false;
    QList<QAction *> fChartLabelActions;
    void openClipboard(const std::function<void(TFormClipboard &)> &Prepare);
    // Actions whose command exists; the others stay disabled whatever the rights say.
    QList<QAction *> fWithTarget;
};

// The program's main window; set by the start-up, null before and after.
extern TFormMain *FormMain;
