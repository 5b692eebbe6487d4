/*
 * Builds the main window of the time-keeping program and ties its pages to the data module. The
 * constructor makes the actions first, since menus, tool bar and pages hang on them, and then the
 * header, the tabs and the status bar. Two pieces of state steer the rest: the shown period, whose
 * changes run through navigated and ActualiseDate to the data module and the drawings, and the
 * user's rights, which SetUser sets and applyRights spreads over tabs, menus and filters. A page
 * change ends in PageControlChange, which brings the shown page and the edit commands up to date.
 * Std::function hooks such as ShowMessage or AskReorg, where set, take the place of a dialog or an
 * action or get a dialog before it runs.
 */
#include "views/MainForm.h"

#include "data/BuiltInLogo.h"
#include "data/CoreStrings.h"
#include "views/AnalyseFrame.h"
#include "views/CalendarFrame.h"
#include "views/ClipboardForm.h"
#include "views/CostPage.h"
#include "views/DBGrid.h"
#include "views/GotoDateForm.h"
#include "views/HoursGrid.h"
#include "views/ListPages.h"
#include "views/PersPage.h"
#include "views/PieChart.h"
#include "views/SearchForm.h"
#include "reports/PrintForm.h"
#include "base/DateTimeBase.h"
#include "cloud/client/FirebaseHelpers.h"
#include "base/FormatText.h"
#include "dialogs/ImportForm.h"
#include "dialogs/InfoForm.h"
#include "dialogs/BugReportForm.h"
#include "dialogs/DBInHLCloudForm.h"
#include "cloud/sync/CloudSynch.h"
#include "cloud/client/Configuration.h"
#include "dialogs/LoginForm.h"
#include "data/MainData.h"
#include "base/Profiler.h"
#include "base/RunProgram.h"
#include "platform/Help.h"
#include "data/Settings.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/TipForm.h"
#include "dialogs/UiHelpers.h"
#include "views/TimePlanForm.h"
#include "views/ViewStrings.h"
#include "data/SpesenQuery.h"
#include "data/UserRights.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor sets this back to null when it still points to the window being destroyed, so
// code that may run late in the shutdown has to test it before use.
TFormMain *FormMain = nullptr;

namespace {

// Widths in pixels, indexed like fPanel. They are the upper limits for the panels with a fixed
// size, except that panel 0 is later fitted to the user name and panel 4 may grow past its entry
// when the cloud state needs more room. Panel 3 stretches and takes no width from here.
const int DesignedPanelWidth[5] = {224, 200, 151, 240, 160};
// Pixels of the printed calendar page's height (landscape).
const double CalendarPrintPageHeight = 8.27 * 150;

// Orders siblings by the text of column 0 below the given item, so nodes change places among their
// siblings and keep their parents. Called with the model's invisible root it covers the whole
// tree; an item without rows ends the recursion.
void sortTree(QStandardItem *item)
{
    item->sortChildren(0, Qt::AscendingOrder);
    for (int r = 0; r < item->rowCount(); ++r)
        sortTree(item->child(r));
}

// Searches depth first below the item, which is itself not tested. An id names a node only
// together with its kind: a folder with the wanted number is passed over, but its children are
// still searched. Returns null when no cost unit has the id.
QStandardItem *findCostUnit(QStandardItem *item, qint64 costId)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem *child = item->child(r);
        if (!child->data(GroupTreeIsGroupRole).toBool() && child->data(GroupTreeIdRole).toLongLong() == costId)
            return child;
        if (QStandardItem *found = findCostUnit(child, costId))
            return found;
    }
    return nullptr;
}

} // namespace

// Leaves a usable window without a user or a database: the current week is shown and the rights
// are those of the initial key level. SetUser later attaches the data and applies the real rights.
TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(ViewText::Caption);
    setMinimumSize(600, 390);
    resize(1024, 700);
    fPeriod = PeriodFor(_Week, QDate::currentDate());
    // Has to exist before buildPages, which hands it to the cost page. The window owns the model;
    // ReloadCostTree fills it and closeEvent empties it.
    fCostTree = new QStandardItemModel(this);

    // The order of the build steps matters. Menus and tool bar take the actions made here, the
    // header and the tabs go into the central widget's layout in the order they are added, and the
    // rights applied at the end reach into the pages, the calendar and the status bar, which must
    // all exist by then.
    buildActions();
    buildMenus();
    buildToolBar();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    buildHeader();
    buildPages();
    buildStatusBar();
    fFrameCalendar->Init();

    // The timer repeats by nature, but leaveErrorStatus stops it on its first tick, so each start
    // gives one delay of three seconds.
    TimerStatus.setInterval(3000);
    connect(&TimerStatus, &QTimer::timeout, this, [this] { leaveErrorStatus(); });
    TimerStatus.start();
    // Set up here but not started: UpdateSynchState starts it when the cloud reports a lost
    // connection, and its handler stops it again after one tick.
    TimerReconnectCloud.setInterval(30000);
    connect(&TimerReconnectCloud, &QTimer::timeout, this, [this] { timerReconnectCloudTimer(); });

    TB_NewVersion->hide();
    // Offered once the synchronisation reports its state (UpdateSynchState).
    MenuCloudBackup->setVisible(false);
    MenuCloudBackup->setEnabled(false);
    syncPeriodControls();
    SetCalendarHeader();
    applyRights();
    UpdateEditCommands();
}

TFormMain::~TFormMain()
{
    // Both callbacks capture this window, and the data module may outlive it, so they are dropped
    // before the window goes. The flag limits that to callbacks which SetUser of this very window
    // has registered.
    if (DataMain && fRepaintRegistered) {
        DataMain->RepaintCalendarAndAnalysis = nullptr;
        DataMain->ActualisePers = nullptr;
    }
    if (FormMain == this)
        FormMain = nullptr;
}

namespace {

// What the problem report tells of the synchronisation this data module runs.
TReportCloudInfo ReportCloudInfo(const TDataMain &Data)
{
    // State and user are filled in any case. Without a synchronisation thread the function returns
    // early, leaving ThreadExists and HasReceiveCounters at their initial values, by which the
    // report can tell missing counters from counters that are zero.
    TReportCloudInfo info;
    switch (Data.GetCloudState()) {
    case csNoInstance: info.State = TReportCloudState::NoInstance; break;
    case csNoEMail: info.State = TReportCloudState::NoEMail; break;
    case csNoAccountId: info.State = TReportCloudState::NoAccountId; break;
    case csAuthPending: info.State = TReportCloudState::AuthPending; break;
    case csAuthFailed: info.State = TReportCloudState::AuthFailed; break;
    case csAuthorized: info.State = TReportCloudState::Authorized; break;
    case csError: info.State = TReportCloudState::Error; break;
    }
    info.CloudUser = Data.GetCloudUser();
    // The data module holds the thread through a more general type; the cast gives null both when
    // there is no thread and when it is of another kind, and the two cases are treated alike.
    const auto *thread = dynamic_cast<const TCloudSynchThread *>(Data.CloudSynchThread.get());
    if (!thread)
        return info;
    info.ThreadExists = true;
    info.AccountID = Data.AccountID;
    info.ProjectID = thread->ProjectID();
    info.AuthUID = thread->AuthUID();
    info.LastUTCSynch = thread->LastUTCSynch();
    info.PendingQueueCmd = thread->PendingQueueCmd();
    info.TotalProcessedQueueCmd = thread->TotalProcessedQueueCmd();
    info.HasReceiveCounters = true;
    info.RcvJournal = thread->UpdatedJournals();
    info.RcvExpense = thread->UpdatedExpenses();
    info.RcvPerson = thread->UpdatedPersonel();
    info.RcvCost = thread->UpdatedCost();
    info.RcvCostGroup = thread->UpdatedCostGrp();
    info.RcvCat = thread->UpdatedCat();
    info.RcvPTime = thread->UpdatedPSTime();
    info.UpdImmediate = thread->UpdatedGUI();
    info.UpdDelayed = thread->UpdatedDelayed();
    static const QString authStates[] = {QStringLiteral("Pending"), QStringLiteral("Failed"), QStringLiteral("LoggedIn")};
    // The thread's state is used directly as an index, so the texts must stand in the numeric
    // order of its states, and a further state needs a further text here.
    info.AuthState = authStates[thread->AuthState()];
    return info;
}

} // namespace

void TFormMain::MenuProblemClick()
{
    TfrmBugReport report(DataMain, this);
    if (DataMain) {
        // Collects the figures when the report asks for them, not when the dialog opens, so they
        // are those of that moment. It reads the global DataMain again, which therefore has to
        // live as long as the dialog.
        report.CloudInfo = [] { return ReportCloudInfo(*DataMain); };
        // The upload goes through the storage of the thread's configuration; a configuration
        // without a bucket raises when asked, which the report takes as a failed upload.
        if (auto *thread = dynamic_cast<TCloudSynchThread *>(DataMain->CloudSynchThread.get()))
            if (IFirebaseConfigurationPtr config = thread->Config())
                report.Uploader = [config](std::shared_ptr<QIODevice> Stream, const QString &ObjectName,
                                           const QString &ContentType, TReportUploadCallbacks Callbacks) {
                    return StorageUploader(config->Storage())(std::move(Stream), ObjectName, ContentType,
                                                              std::move(Callbacks));
                };
    }
    // The hook gets the report after the cloud functions are set and before it runs, so it may
    // still replace them.
    if (ProblemReportOpened)
        ProblemReportOpened(report);
    report.exec();
}

// ---- Building

void TFormMain::buildActions()
{
    // Makes an action owned by the window. Actions with a target are remembered in fWithTarget,
    // and setAllowed enables only those. The others start disabled, and a right alone never
    // enables them; the two folder commands are such a case and are switched directly with
    // setEnabled.
    auto make = [this](const QString &text, bool withTarget = false) {
        auto *a = new QAction(text, this);
        if (withTarget)
            fWithTarget.append(a);
        else
            a->setEnabled(false); // its command comes with its own dialog
        return a;
    };
    TB_New = make(ViewText::NewEntry, true);
    TB_New->setToolTip(ViewText::HintNewEntry);
    TB_New->setShortcut(Qt::Key_F2);
    TB_Edit = make(ViewText::EditEntry, true);
    TB_Edit->setToolTip(ViewText::HintEditEntry);
    TB_Edit->setShortcut(Qt::Key_F4);

    fModeGroup = new QActionGroup(this);
    fModeGroup->setExclusive(true);
    // One row per period button. The first field points to the window's member, so the loop can
    // store the new action there. The texts are references, which is enough because the table is
    // used up within this function.
    struct ModeAction {
        QAction **action;
        const QString &text;
        const QString &hint;
        TViewMode mode;
        int key;
    };
    const ModeAction modes[] = {{&TB_Day, ViewText::Day, ViewText::HintDay, _Day, Qt::Key_F5},
                                {&TB_Week, ViewText::Week, ViewText::HintWeek, _Week, Qt::Key_F6},
                                {&TB_Month, ViewText::Month, ViewText::HintMonth, _Month, Qt::Key_F7},
                                {&TB_Year, ViewText::Year, ViewText::HintYear, _Year, 0}};
    for (const ModeAction &m : modes) {
        QAction *a = make(m.text, true);
        a->setToolTip(m.hint);
        a->setCheckable(true);
        // A key of 0 means no shortcut, as for the year.
        if (m.key)
            a->setShortcut(m.key);
        fModeGroup->addAction(a);
        // Copied so that the lambda holds the value itself; the table is gone by the time the
        // button is clicked.
        const TViewMode mode = m.mode;
        connect(a, &QAction::triggered, this, [this, mode] { SetMode(mode); });
        *m.action = a;
    }
    TB_Earlier = make(ViewText::Earlier, true);
    TB_Earlier->setToolTip(ViewText::HintEarlier);
    TB_Earlier->setShortcut(Qt::Key_F9);
    connect(TB_Earlier, &QAction::triggered, this, &TFormMain::Earlier);
    TB_Later = make(ViewText::Later, true);
    TB_Later->setToolTip(ViewText::HintLater);
    TB_Later->setShortcut(Qt::Key_F10);
    connect(TB_Later, &QAction::triggered, this, &TFormMain::Later);
    TB_Today = make(ViewText::Today, true);
    TB_Today->setToolTip(ViewText::HintToday);
    TB_Today->setShortcut(Qt::Key_F11);
    connect(TB_Today, &QAction::triggered, this, &TFormMain::Today);

    // The print dialog's commands; enabled by the rights once the dialog exists.
    MenuExport = make(ViewText::Export, true);
    connect(MenuExport, &QAction::triggered, this, [] {
        if (FormPrint)
            FormPrint->ShowForm(false);
    });
    MenuImport = make(ViewText::Import, true);
    connect(MenuImport, &QAction::triggered, this, &TFormMain::MenuImportClick);
    MenuPrint = make(ViewText::Print, true);
    connect(MenuPrint, &QAction::triggered, this, [] {
        if (FormPrint)
            FormPrint->ShowForm(true);
    });
    MenuPrinterSetup = make(ViewText::PrinterSetup, true);
    connect(MenuPrinterSetup, &QAction::triggered, this, [] {
        if (FormPrint)
            FormPrint->PrinterSetup();
    });
    MenuBeenden = make(ViewText::Quit, true);
    connect(MenuBeenden, &QAction::triggered, this, &QWidget::close);
    MenuNewFolder = make(ViewText::NewFolder);
    MenuDeleteFolder = make(ViewText::DeleteFolder);
    MenuGotoDate = make(ViewText::GotoDate, true);
    connect(MenuGotoDate, &QAction::triggered, this, &TFormMain::MenuGotoDateClick);
    // A developer's tool: offered only while the debug mode is on (ShowDebugViews).
    MenuGotoSID = make(ViewText::GotoSID, true);
    connect(MenuGotoSID, &QAction::triggered, this, &TFormMain::MenuGotoSIDClick);
    MenuGotoSID->setVisible(false);
    MenuGotoSID->setEnabled(false);
    MenuSearch = make(ViewText::Search, true);
    MenuSearch->setShortcut(Qt::Key_F3);
    connect(MenuSearch, &QAction::triggered, this, &TFormMain::MenuSearchClick);

    // The period items of the view menu mirror the tool buttons.
    MenuDayItem = make(ViewText::DayMenu, true);
    MenuWeekItem = make(ViewText::WeekMenu, true);
    MenuMonthItem = make(ViewText::MonthMenu, true);
    MenuYearItem = make(ViewText::YearMenu, true);
    QAction *const items[] = {MenuDayItem, MenuWeekItem, MenuMonthItem, MenuYearItem};
    QAction *const buttons[] = {TB_Day, TB_Week, TB_Month, TB_Year};
    // An item of the menu only triggers its button, so both take the same way through SetMode. A
    // click also toggles the item's own check mark; syncPeriodControls puts that right afterwards.
    // Both arrays must keep the same order.
    for (int i = 0; i < 4; ++i) {
        items[i]->setCheckable(true);
        connect(items[i], &QAction::triggered, buttons[i], &QAction::trigger);
    }

    // Indexed by TMainPage, so the order must follow that enumeration, like the captions and names
    // in buildPages.
    const QString *pageItems[MainPageCount] = {&ViewText::ViewJournal,  &ViewText::ViewCost,    &ViewText::ViewPers,
                                               &ViewText::ViewCategory, &ViewText::ViewCalendar, &ViewText::ViewAnalyse,
                                               &ViewText::ViewUser,     &ViewText::ViewSpesen,  &ViewText::ViewAuditTrail};
    for (int p = 0; p < MainPageCount; ++p) {
        QAction *a = make(*pageItems[p], true);
        a->setCheckable(true);
        const auto page = static_cast<TMainPage>(p);
        // The click has already toggled the item's check mark. If the page is hidden or is the
        // current one, no page change follows to correct it, so the marks are set again here in
        // any case.
        connect(a, &QAction::triggered, this, [this, page] {
            ShowPage(page);
            updateViewChecks();
        });
        MenuViewPage[p] = a;
    }
    // Stays out of the menu until ShowDebugViews turns it on; rights play no part for the audit
    // trail.
    MenuViewPage[piAuditTrail]->setVisible(false);

    MenuSettings = make(ViewText::Settings, true);
    connect(MenuSettings, &QAction::triggered, this, [] {
        if (FormSettings)
            FormSettings->ShowFormGeneral();
    });
    MenuPlanner = make(ViewText::Planner, true);
    connect(MenuPlanner, &QAction::triggered, this, &TFormMain::openPlanner);
    MenuReorg = make(ViewText::Reorganise, true);
    connect(MenuReorg, &QAction::triggered, this, &TFormMain::MenuDBAktualisierungClick);
    MenuCloudBackup = make(ViewText::CloudBackup, true);
    connect(MenuCloudBackup, &QAction::triggered, this, &TFormMain::MenuCloudBackupClick);
    MenuHelpContents = make(ViewText::HelpContents, true);
    connect(MenuHelpContents, &QAction::triggered, this, &TFormMain::MenuHelpClick);
    MenuHelpContents->setShortcut(Qt::Key_F1);
    MenuDownload = make(ViewText::DownloadService);
    // The tips window's commands work once the start-up has made it.
    MenuTip = make(ViewText::DailyTip, true);
    connect(MenuTip, &QAction::triggered, this, [] {
        if (FormTip)
            FormTip->ShowTip();
    });
    MenuProblem = make(ViewText::ReportProblem, true);
    connect(MenuProblem, &QAction::triggered, this, &TFormMain::MenuProblemClick);
    MenuWeb = make(ViewText::VendorWeb, true);
    connect(MenuWeb, &QAction::triggered, this, [] {
        if (FormTip)
            FormTip->GoWWWBrandvik();
    });
    MenuAbout = make(ViewText::About, true);
    connect(MenuAbout, &QAction::triggered, this, &TFormMain::MenuAboutClick);
    // The function keys reach the window wherever the focus is.
    for (QAction *a : findChildren<QAction *>())
        if (!a->shortcut().isEmpty())
            a->setShortcutContext(Qt::WindowShortcut);
}

void TFormMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(ViewText::MenuFile);
    file->addAction(MenuExport);
    file->addAction(MenuImport);
    file->addSeparator();
    file->addAction(MenuPrint);
    file->addAction(MenuPrinterSetup);
    file->addSeparator();
    file->addAction(MenuBeenden);

    QMenu *edit = bar->addMenu(ViewText::MenuEdit);
    // The menu items carry their own captions; the tool buttons show the short ones.
    auto *newItem = new QAction(ViewText::NewEntryMenu, this);
    auto *editItem = new QAction(ViewText::EditEntryMenu, this);
    // The menu item goes through the button's action, so the page's command is looked up in one
    // place. Triggering a disabled action does nothing, which guards the item as well.
    connect(newItem, &QAction::triggered, TB_New, &QAction::trigger);
    connect(editItem, &QAction::triggered, TB_Edit, &QAction::trigger);
    // What a new entry means depends on the page: the command is taken from the table filled by
    // SetEntryCommands. ActivePage can be -1, and a page without a command has an empty function,
    // which must not be called; both are checked first.
    connect(TB_New, &QAction::triggered, this, [this] {
        const int page = ActivePage();
        if (page >= 0 && page < MainPageCount && fNewEntryCommand[page])
            fNewEntryCommand[page]();
    });
    connect(TB_Edit, &QAction::triggered, this, [this] {
        const int page = ActivePage();
        if (page == piCostPos) {
            // A folder is renamed in place; a cost unit opens the cost-unit dialog.
            fCostPage->EditSelected();
            return;
        }
        // This right depends on the current row, while the button's state follows only the page
        // and the key level, so it is tested at the click. The refusal appears in the status bar
        // for three seconds.
        if (page == piSpesen && !mayEditCurrentExpense()) {
            ShowErrorStatus(ViewText::NoRightOthers);
            return;
        }
        if (page >= 0 && page < MainPageCount && fEditEntryCommand[page])
            fEditEntryCommand[page]();
    });
    // Keeps the items with the long captions as enabled or disabled as the buttons they trigger;
    // without this they would look usable where the button is not.
    connect(TB_New, &QAction::enabledChanged, newItem, &QAction::setEnabled);
    connect(TB_Edit, &QAction::enabledChanged, editItem, &QAction::setEnabled);
    edit->addAction(newItem);
    edit->addAction(editItem);
    edit->addSeparator();
    edit->addAction(MenuNewFolder);
    edit->addAction(MenuDeleteFolder);
    edit->addSeparator();
    QMenu *gotoMenu = edit->addMenu(ViewText::GotoMenu);
    // Makes a second action with the menu's own caption that triggers the button's action. The
    // shortcut stays with the button alone, since a key bound to two actions of one window would
    // be ambiguous to Qt.
    auto mirror = [this](QAction *button, const QString &text) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, button, &QAction::trigger);
        return a;
    };
    gotoMenu->addAction(mirror(TB_Earlier, ViewText::EarlierMenu));
    gotoMenu->addAction(mirror(TB_Later, ViewText::LaterMenu));
    gotoMenu->addAction(mirror(TB_Today, ViewText::TodayMenu));
    gotoMenu->addAction(MenuGotoDate);
    gotoMenu->addAction(MenuGotoSID);
    edit->addAction(MenuSearch);

    QMenu *view = bar->addMenu(ViewText::MenuView);
    QMenu *period = view->addMenu(ViewText::PeriodMenu);
    period->addAction(MenuDayItem);
    period->addAction(MenuWeekItem);
    period->addAction(MenuMonthItem);
    period->addAction(MenuYearItem);
    view->addSeparator();
    // The menu order differs from the enumeration: the expenses come before the users. A new page
    // needs an entry here besides those in the arrays indexed by TMainPage.
    const int order[] = {piJournal, piCostPos, piPers, piCategory, piCalendar, piAnalyse, piSpesen, piUser, piAuditTrail};
    for (int p : order)
        view->addAction(MenuViewPage[p]);

    QMenu *extras = bar->addMenu(ViewText::MenuExtras);
    extras->addAction(MenuSettings);
    extras->addAction(MenuPlanner);
    extras->addAction(MenuReorg);
    extras->addAction(MenuCloudBackup);

    QMenu *help = bar->addMenu(ViewText::MenuHelp);
    help->addAction(MenuHelpContents);
    help->addAction(MenuDownload);
    help->addAction(MenuTip);
    help->addAction(MenuProblem);
    help->addAction(MenuWeb);
    help->addAction(MenuAbout);

    // The new-version button sits at the right end of the menu bar.
    TB_NewVersion = new QToolButton(bar);
    TB_NewVersion->setAutoRaise(true);
    bar->setCornerWidget(TB_NewVersion, Qt::TopRightCorner);
    connect(TB_NewVersion, &QToolButton::clicked, this, [] {
        if (DataMain)
            DataMain->DownloadNewHLVersion();
    });
}

void TFormMain::buildToolBar()
{
    fToolBar = addToolBar(QStringLiteral("Befehle"));
    fToolBar->setObjectName(QStringLiteral("ToolBarCommands"));
    fToolBar->setMovable(false);
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar holds the same action objects as the shortcuts use, so a change to their
    // enabled or checked state shows on the buttons without further code.
    fToolBar->addAction(TB_New);
    fToolBar->addAction(TB_Edit);
    fToolBar->addSeparator();
    fToolBar->addAction(TB_Day);
    fToolBar->addAction(TB_Week);
    fToolBar->addAction(TB_Month);
    fToolBar->addAction(TB_Year);
    fToolBar->addSeparator();
    fToolBar->addAction(TB_Earlier);
    fToolBar->addAction(TB_Later);
    fToolBar->addAction(TB_Today);
}

void TFormMain::buildHeader()
{
    auto *header = new QWidget(centralWidget());
    header->setObjectName(QStringLiteral("PanelHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(16);
    QFont big = font();
    // Enlarged from the window's font, not set to a fixed size, so the header follows the font the
    // user's system provides.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    StaticTextWeek = new QLabel(header);
    StaticTextYear = new QLabel(header);
    StaticTextDate = new QLabel(header);
    for (QLabel *l : {StaticTextWeek, StaticTextYear, StaticTextDate})
        l->setFont(big);
    cboFilterPerson = new QComboBox(header);
    cboFilterPerson->setObjectName(QStringLiteral("cboFilterPerson"));
    // The order carries the meaning: index 0 shows everybody's entries, and the handler below
    // passes exactly that comparison to the data module.
    cboFilterPerson->addItems({ViewText::FilterAllPersons, ViewText::FilterOwnEntries});
    cboFilterPerson->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboFilterPerson->setVisible(false);
    // Only a user who may see everybody's entries chooses; the others see their own anyway.
    connect(cboFilterPerson, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // The activated signal comes only from a choice by the user, so setting the index in
        // showEvent changes no filter. The right is tested again because the box is merely hidden
        // for the others. The filter is set before the refresh, and the columns are adapted to the
        // new choice last.
        if (!fRights.JournalAll || !DataMain)
            return;
        DataMain->SetJournalFilter(index == 0);
        DataMain->RefreshJournal();
        fJournalPage->ApplyColumns();
    });
    fLogo = new QLabel(header);
    fLogo->setFixedSize(124, 30);
    fLogo->setAlignment(Qt::AlignCenter);
    fLogo->setPixmap(QPixmap::fromImage(HoralogLogoImage(100, 30)));
    row->addStretch(1);
    row->addWidget(StaticTextWeek);
    row->addWidget(StaticTextYear);
    row->addWidget(StaticTextDate);
    row->addStretch(1);
    row->addWidget(cboFilterPerson);
    row->addWidget(fLogo);
    // The cast relies on the constructor having given the central widget a vertical layout. The
    // header is added without stretch and before the tabs, so it stays on top at its own height.
    static_cast<QVBoxLayout *>(centralWidget()->layout())->addWidget(header);
}

// Adds one tab per TMainPage value, in that order, so a tab's index is its page number everywhere
// in this class. Tabs must therefore be hidden and not removed: removing one would shift the
// numbers of those behind it.
void TFormMain::buildPages()
{
    fPages = new QTabWidget(centralWidget());
    fPages->setObjectName(QStringLiteral("PageControl"));
    fPages->setUsesScrollButtons(false);
    const QString *captions[MainPageCount] = {&ViewText::TabJournal,  &ViewText::TabCost,    &ViewText::TabPers,
                                              &ViewText::TabCategory, &ViewText::TabCalendar, &ViewText::TabAnalyse,
                                              &ViewText::TabUser,     &ViewText::TabSpesen,  &ViewText::TabAuditTrail};
    const char *names[MainPageCount] = {"TabSheetJournal",  "TabSheetCostPos", "TabSheetPers",
                                        "TabSheetCategory", "TabSheetCalendar", "TabSheetAnalyse",
                                        "TabSheetUser",     "TabSheetSpesen",  "TabSheetAuditTrail"};
    // The pages' contents (grids, cost and person pages, calendar, analysis) are placed
    // on them by their own units.
    for (int p = 0; p < MainPageCount; ++p) {
        fPage[p] = new QWidget(fPages);
        fPage[p]->setObjectName(QString::fromLatin1(names[p]));
        fPages->addTab(fPage[p], *captions[p]);
    }
    fPages->setTabVisible(piAuditTrail, false);
    // Puts a page's content into its empty tab, without margins, so it fills the tab and grows
    // with it.
    auto fill = [this](int page, QWidget *content) {
        auto *l = new QVBoxLayout(fPage[page]);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
    };
    fJournalPage = new TPeriodListPage(this, TPeriodListPage::lkJournal, fPage[piJournal]);
    fill(piJournal, fJournalPage);
    fCostPage = new TCostPage(this, fCostTree, fPage[piCostPos]);
    fill(piCostPos, fCostPage);
    fPersPage = new TPersPage(this, fPage[piPers]);
    fill(piPers, fPersPage);
    fCategoryPage = new TTableListPage(this, TTableListPage::lkCategory, fPage[piCategory]);
    fill(piCategory, fCategoryPage);
    fUserPage = new TTableListPage(this, TTableListPage::lkUser, fPage[piUser]);
    fill(piUser, fUserPage);
    fSpesenPage = new TPeriodListPage(this, TPeriodListPage::lkSpesen, fPage[piSpesen]);
    fill(piSpesen, fSpesenPage);
    fAuditPage = new TTableListPage(this, TTableListPage::lkAuditTrail, fPage[piAuditTrail]);
    fill(piAuditTrail, fAuditPage);
    // The tree's double click on a cost unit and "Eintrag mutieren" open the cost-unit dialog,
    // both only for a user who may change cost units.
    fCostPage->EditCostUnit = [this] {
        if (fEditEntryCommand[piCostPos] && UserRights::HasRight(fKeyLevel, UserRights::rbCostChange))
            fEditEntryCommand[piCostPos]();
    };
    // Connected here and not with the other menu actions, because the cost page has to exist
    // first.
    connect(MenuNewFolder, &QAction::triggered, fCostPage, &TCostPage::NewFolder);
    connect(MenuDeleteFolder, &QAction::triggered, fCostPage, &TCostPage::DeleteFolder);
    auto *calendarLayout = new QVBoxLayout(fPage[piCalendar]);
    calendarLayout->setContentsMargins(0, 0, 0, 0);
    fFrameCalendar = new TFrameCalendar(this, fPage[piCalendar]);
    calendarLayout->addWidget(fFrameCalendar);
    auto *analyseLayout = new QVBoxLayout(fPage[piAnalyse]);
    analyseLayout->setContentsMargins(0, 0, 0, 0);
    fFrameAnalyse = new TFrameAnalyse(this, fPage[piAnalyse]);
    analyseLayout->addWidget(fFrameAnalyse);
    // Connected after the pages are made. Adding the first tab already changes the current index,
    // and PageControlChange would then reach for pages that do not exist yet.
    connect(fPages, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    static_cast<QVBoxLayout *>(centralWidget()->layout())->addWidget(fPages, 1);
}

// The bar holds two alternatives side by side: the five panels, and one label for a passing text.
// The status methods hide one and show the other, so the label starts hidden.
void TFormMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 5; ++i) {
        fPanel[i] = new QLabel(bar);
        fPanel[i]->setFrameShape(QFrame::StyledPanel);
        fPanel[i]->setFrameShadow(QFrame::Sunken);
        // On a narrow window the hint panels give way first, so the user name and the cloud
        // state stay readable.
        fPanel[i]->setMinimumWidth(i == 3 ? 0 : DesignedPanelWidth[i]);
        // Panel 3 has neither a lower nor a practical upper limit and is the only panel added with
        // a stretch, so it soaks up what the others leave.
        fPanel[i]->setMaximumWidth(i == 3 ? QWIDGETSIZE_MAX : DesignedPanelWidth[i]);
        fPanel[i]->setSizePolicy(i == 3 ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
        bar->addWidget(fPanel[i], i == 3 ? 1 : 0);
    }
    fSimpleText = new QLabel(bar);
    QFont bold = fSimpleText->font();
    bold.setBold(true);
    fSimpleText->setFont(bold);
    fSimpleText->hide();
    bar->addWidget(fSimpleText, 1);
    fPanel[4]->setText(ViewText::SyncNone);
}

// The import window is made on the heap, as it can stay open after this method has returned, and
// it deletes itself on closing. It may already have closed when Start returns, so the pointer must
// not be used after that call.
void TFormMain::MenuImportClick()
{
    if (!DataMain)
        return;
    auto *import = new TFormImport(DataMain, this);
    import->setAttribute(Qt::WA_DeleteOnClose);
    if (ImportOpened)
        ImportOpened(*import);
    // The window closes itself at the end; after a stop it stays until the user closes it.
    import->Start();
}

// ---- Rights

void TFormMain::setAllowed(QAction *action, bool allowed)
{
    // Both conditions must hold: the right, and an action that has a command behind it. A right
    // granted for an action without a target leaves it disabled.
    action->setEnabled(allowed && fWithTarget.contains(action));
}

// Turns the key level and the work category setting into tabs, commands, filters and drawings. It
// can run any number of times, and has to run again whenever one of its inputs changes. The
// expenses' menu item and filter are left to EnableFeatures, which SetUser calls right afterwards.
void TFormMain::applyRights()
{
    const bool useWorkCat = ProgramSettings && ProgramSettings->UseWorkCat;
    fRights = RightsFor(fKeyLevel, useWorkCat);
    for (int p = 0; p < MainPageCount; ++p) {
        if (p == piAuditTrail)
            continue; // follows the debug mode only
        fPages->setTabVisible(p, fRights.TabVisible[p]);
    }
    setAllowed(MenuViewPage[piCostPos], fRights.MenuCost);
    setAllowed(MenuViewPage[piPers], fRights.MenuPers);
    setAllowed(MenuViewPage[piCalendar], fRights.MenuCalendar);
    setAllowed(MenuViewPage[piUser], fRights.MenuUser);
    setAllowed(MenuViewPage[piAnalyse], fRights.MenuAnalyse);
    setAllowed(MenuViewPage[piCategory], fRights.MenuCategory);
    MenuViewPage[piCategory]->setVisible(fRights.MenuCategory);
    setAllowed(MenuSettings, fRights.Settings);
    setAllowed(MenuReorg, fRights.Settings);
    // These commands also need the print dialog. If it is made after this ran, they stay disabled
    // until the rights are applied again.
    setAllowed(MenuExport, fRights.Export && FormPrint);
    setAllowed(MenuImport, fRights.Import);
    setAllowed(MenuPlanner, fRights.Planner);
    setAllowed(MenuPrint, fRights.Print && FormPrint);
    setAllowed(MenuPrinterSetup, fRights.Print && FormPrint);
    // Set before the calendar and the analysis are redrawn at the end of this method, so that the
    // drawing finds the flags of the new user. The journal filter likewise precedes the adaptation
    // of the columns.
    CalendarOne = fRights.CalendarOne;
    AnalyseOne = fRights.AnalyseOne;
    PrintExpOne = fRights.PrintExpOne;
    if (DataMain)
        DataMain->SetJournalFilter(fRights.JournalAll);
    fJournalPage->ApplyColumns();
    // The rights decide whether the calendar and the analysis show all persons or the own one only.
    fFrameCalendar->DrawCalendar(true);
    fFrameAnalyse->ActualisePers();
    fFrameAnalyse->DrawCalendar(true);
}

// Switches the window to a user. With Start set, at the first sign-in, it also picks the page and
// restores the stored window settings; without it, as for changed rights, page, period and window
// stay as they are.
void TFormMain::SetUser(const QString &Name, quint32 Key, qint64 PersId, bool Start)
{
    TProfiler::Start(QStringLiteral("MainForm.SetUser"));
    if (DataMain)
        DataMain->CurrentUserName = Name;
    // Only the display is changed to lower case, and only for an e-mail address; the data module
    // keeps the name as it was given.
    fPanel[0]->setText(TFirebaseHelpers::IsEMailAdress(Name) ? Name.toLower() : Name);
    AdjustStatusPanels();
    fPersonID = PersId;
    fKeyLevel = Key;
    if (DataMain) {
        // The settings window redraws both after its changes; person changes rebuild the
        // analysis' rows.
        DataMain->RepaintCalendarAndAnalysis = [this] {
            fFrameCalendar->DrawCalendar(true);
            fFrameAnalyse->DrawCalendar(true);
        };
        DataMain->ActualisePers = [this] { fFrameAnalyse->ActualisePers(); };
        // Tells the destructor that the two callbacks are this window's and have to be withdrawn.
        fRepaintRegistered = true;
    }
    AttachDataViews();
    applyRights();
    EnableFeatures();
    if (Start) {
        // A provisional choice, used when no page was stored or the stored one is hidden from this
        // user; LoadWindowSettings may replace it a few lines further on.
        fPages->setCurrentIndex(IsTabVisible(piCalendar) ? piCalendar : piJournal);
        updateViewChecks();
        cboFilterPerson->setVisible(fRights.JournalAll && ActivePage() == piJournal);
        fFrameAnalyse->Init();
        LoadWindowSettings();
        // Comes after LoadWindowSettings, which settles the view mode and the first day that the
        // date range depends on.
        if (DataMain)
            DataMain->SetDateRange();
    }
    UpdateEditCommands();
    TProfiler::Ende(QStringLiteral("MainForm.SetUser"));
}

// Completes applyRights for the expense page, whose tab, menu item and row filter follow the
// user's rights. It works on fRights, so applyRights must have run before.
void TFormMain::EnableFeatures()
{
    MenuPlanner->setVisible(true);
    fPages->setTabVisible(piSpesen, fRights.TabVisible[piSpesen]);
    MenuViewPage[piSpesen]->setVisible(fRights.TabVisible[piSpesen]);
    setAllowed(MenuViewPage[piSpesen], fRights.TabVisible[piSpesen]);
    if (DataMain)
        DataMain->SetSpesenFilter(fRights.ExpenseAll);
    fSpesenPage->ApplyColumns();
}

// The narrow counterpart of applyRights after a change in the settings: only what depends on the
// use of work categories is touched, and the calendar and the analysis are not redrawn.
void TFormMain::ApplySettings()
{
    const bool useWorkCat = ProgramSettings && ProgramSettings->UseWorkCat;
    // Read before the tab is hidden, because Qt makes another tab current when the current one
    // disappears. The user then lands on the journal and not on whichever tab Qt picks.
    const bool wasActive = ActivePage() == piCategory;
    fRights = RightsFor(fKeyLevel, useWorkCat);
    fPages->setTabVisible(piCategory, fRights.TabVisible[piCategory]);
    MenuViewPage[piCategory]->setVisible(fRights.MenuCategory);
    setAllowed(MenuViewPage[piCategory], fRights.MenuCategory);
    if (wasActive && !fRights.TabVisible[piCategory])
        fPages->setCurrentIndex(piJournal);
    fJournalPage->ApplyColumns();
    fSpesenPage->ApplyColumns();
}

// Brings New, Edit and the folder commands in line with the page, the rights and the selected cost
// node. It ends by removing a text from the status bar, so a message has to be shown after this
// call, not before it.
void TFormMain::UpdateEditCommands()
{
    const int page = ActivePage();
    if (page >= 0 && page < MainPageCount) {
        const TEditCommands c =
            EditCommandsFor(static_cast<TMainPage>(page), fKeyLevel, fCostPage && fCostPage->SelectedNode().isValid());
        // For some pages the decision is to leave the buttons alone. Otherwise a button needs both
        // the right and a registered command; without the second test it would be enabled and do
        // nothing.
        if (!c.Unchanged) {
            TB_Edit->setEnabled(c.Edit && fEditEntryCommand[page]);
            TB_New->setEnabled(c.New && fNewEntryCommand[page]);
        }
    }
    // The folder commands act on the cost tree, so they go off on the other pages. The audit trail
    // is left out and keeps them as they were, and so does the cost page while no node is
    // selected.
    if (page != piCostPos && page != piAuditTrail) {
        MenuNewFolder->setEnabled(false);
        MenuDeleteFolder->setEnabled(false);
    } else if (page == piCostPos && fCostPage && fCostPage->SelectedNode().isValid()) {
        // Rights changed while a folder is selected (users dialog): the folder commands follow.
        const bool folder = fCostPage->SelectedNode().data(GroupTreeIsGroupRole).toBool();
        MenuNewFolder->setEnabled(folder && EditCommandsFor(piCostPos, fKeyLevel, true).New);
        // Deleting follows creating: both need a selected folder and the right to make entries on
        // the cost page.
        MenuDeleteFolder->setEnabled(MenuNewFolder->isEnabled());
    }
    updateViewChecks();
    leaveErrorStatus();
}

// Registers what New and Edit do on a page; a later call replaces both. An empty function means
// the page has no such command, and UpdateEditCommands then disables the button.
void TFormMain::SetEntryCommands(TMainPage Page, std::function<void()> NewEntry, std::function<void()> EditEntry)
{
    fNewEntryCommand[Page] = std::move(NewEntry);
    fEditEntryCommand[Page] = std::move(EditEntry);
    UpdateEditCommands();
}

// Sets the marks from the page really shown, which also undoes the toggling that a click on a
// checkable item has caused.
void TFormMain::updateViewChecks()
{
    const int active = ActivePage();
    for (int p = 0; p < MainPageCount; ++p)
        MenuViewPage[p]->setChecked(p == active);
}

// Runs when the current tab changes, and directly from LoadWindowSettings. The cost and person
// totals are refreshed only for the page now in front; ActualiseDate skips them while they are
// hidden, so this is where they catch up.
void TFormMain::PageControlChange()
{
    AttachDataViews();
    // A hint of the calendar or the analysis belongs to the page being left and would otherwise
    // stay above the new one.
    fFrameCalendar->CancelHint();
    fFrameAnalyse->CancelHint();
    updateViewChecks();
    ActualiseAuditTrail();
    UpdateEditCommands();
    if (ActivePage() == piCostPos)
        ActualiseCostPos();
    else if (ActivePage() == piPers)
        ActualisePersPos();
    cboFilterPerson->setVisible(fRights.JournalAll && ActivePage() == piJournal);
    // The pop-up entries for clearing and copying make sense only with a selection that has
    // totals, so they are matched to the page's current state on arrival.
    if (ActivePage() == piJournal || ActivePage() == piSpesen) {
        TPeriodListPage *list = ActivePage() == piJournal ? fJournalPage : fSpesenPage;
        list->MenuClearSelection->setEnabled(list->TotalsShown());
        list->MenuCopy->setEnabled(list->TotalsShown());
    }
    if (ActivePage() == piCostPos && fCostPage->SelectedNode().isValid()) {
        const bool folder = fCostPage->SelectedNode().data(GroupTreeIsGroupRole).toBool();
        MenuNewFolder->setEnabled(folder && EditCommandsFor(piCostPos, fKeyLevel, true).New);
        MenuDeleteFolder->setEnabled(MenuNewFolder->isEnabled());
    }
}

// Equals a TMainPage value because the tabs were added in that order. QTabWidget gives -1 when no
// tab is current, so callers that use it as an index test the range first.
int TFormMain::ActivePage() const { return fPages->currentIndex(); }

void TFormMain::MenuSearchClick()
{
    // The cost page searches in its own tree; the other pages share the modal search window.
    if (ActivePage() == piCostPos) {
        fCostPage->SearchTree(true);
        return;
    }
    // A new search window for each use, in expense mode on the expense page.
    TFormSearch search(this);
    search.ExpenseMode = ActivePage() == piSpesen;
    search.EditExpense = EditExpense;
    if (SearchOpened)
        SearchOpened(search);
    search.exec();
}

void TFormMain::MenuAboutClick()
{
    // Remembered beforehand because the debug mode can be switched within the box; AfterAboutBox
    // compares the two states and acts only on a difference.
    const bool debugBefore = DataMain && DataMain->DebugMode;
    bool restored = false;
    {
        // Made for this use and released when it closes.
        TFormInfo box(DataMain, this);
        box.CancelHint = [this] { fFrameCalendar->CancelHint(); };
        box.ShowSyncIdColumns = [this] { ShowSyncIdColumns(); };
        // The first connection to a cloud account offers a restore in the cloud backup dialog.
        if (ShowCloudRestore)
            box.ShowRestore = ShowCloudRestore;
        else
            box.ShowRestore = [&box](QWidget *) { return box.ShowCloudRestore(); };
        if (AboutOpened)
            AboutOpened(box);
        box.ShowInfo();
        // Copied out while the box still exists. The braces end its life before AfterAboutBox
        // runs, so the reload after a restore does not happen underneath an open dialog.
        restored = box.DBRestored;
    }
    AfterAboutBox(debugBefore, restored);
}

void TFormMain::MenuCloudBackupClick()
{
    // Declared outside the braces so that it survives the dialog; the reload below starts after
    // the dialog has been destroyed.
    bool restored = false;
    {
        // Made for this use and released when it closes.
        TfrmDBInHLCloud dialog(DataMain, this);
        if (CloudBackupOpened)
            CloudBackupOpened(dialog);
        dialog.ShowBackupAndRestore();
        restored = dialog.DBRestored;
    }
    // The file now holds the restored database: its settings and everything shown of it are
    // read again, as after a restore through the about box.
    if (restored)
        ReloadAfterRestore();
}

// The debug views are touched only if the mode has changed. Otherwise every closing of the about
// box would hide the sync id search again that ShowSyncIdColumns may have switched on without the
// debug mode.
void TFormMain::AfterAboutBox(bool DebugModeBefore, bool DBRestored)
{
    if (DBRestored)
        ReloadAfterRestore();
    const bool debugMode = DataMain && DataMain->DebugMode;
    if (debugMode != DebugModeBefore)
        ShowDebugViews(debugMode);
}

void TFormMain::ReloadAfterRestore()
{
    // Another database's content is in the file now: its settings rows (read again, whether or
    // not the restore reconnected through the data module) and everything shown of it.
    if (FormSettings) {
        // The settings come first, so that the refreshes below work with those of the restored
        // database and not with the previous ones.
        FormSettings->LoadIni();
        FormSettings->LoadSettings();
    }
    ActualiseCostPos();
    ActualisePersPos();
    ActualiseAuditTrail();
    ActualiseDate();
    // Builds the tree from the restored rows and then refreshes the cost page again, as the
    // earlier refresh still worked on the old nodes.
    ReloadCostTree();
}

void TFormMain::ShowDebugViews(bool DebugMode)
{
    MenuGotoSID->setVisible(DebugMode);
    MenuGotoSID->setEnabled(DebugMode);
    MenuViewPage[piAuditTrail]->setVisible(DebugMode);
    fPages->setTabVisible(piAuditTrail, DebugMode);
    if (!DebugMode && ActivePage() == piAuditTrail)
        fPages->setCurrentIndex(IsTabVisible(piCalendar) ? piCalendar : piJournal);
    updateViewChecks();
}

// Offers a part of the debug mode: the persons' and categories' grids switch to their debug form
// and the search by sync id appears, while the audit trail stays hidden. The about box calls this
// through a callback.
void TFormMain::ShowSyncIdColumns()
{
    fPersPage->SetDebugMode(true);
    fCategoryPage->SetDebugMode(true);
    MenuGotoSID->setVisible(true);
    MenuGotoSID->setEnabled(true);
}

// Answers true when nothing speaks against the command, which includes a missing data module and
// an expense list without a current row. It is false only for a current expense of another person
// when the user lacks the right to book for others.
bool TFormMain::mayEditCurrentExpense() const
{
    // Another person's expense is opened only for a user who may book expenses for others.
    if (UserRights::HasRight(fKeyLevel, UserRights::rbExpenseForOthers) || !DataMain)
        return true;
    TSpesenQuery &query = DataMain->FDQuerySpesen();
    if (!query.IsOpen() || query.CurrentRow() < 0)
        return true; // no row: the command itself opens nothing
    return query.Field(TSpesenModel::colPersId).toLongLong() == fPersonID;
}

namespace {

// Depth-first search through the model's indexes, with an invalid parent standing for the top
// level. Id and kind must both match, so looking for folder 5 passes over cost unit 5. An invalid
// index means nothing was found.
QModelIndex findTreeNode(const QStandardItemModel *Tree, const QModelIndex &Parent, qint64 Id, bool Folder)
{
    for (int r = 0; r < Tree->rowCount(Parent); ++r) {
        const QModelIndex child = Tree->index(r, 0, Parent);
        if (child.data(GroupTreeIsGroupRole).toBool() == Folder && child.data(GroupTreeIdRole).toLongLong() == Id)
            return child;
        const QModelIndex below = findTreeNode(Tree, child, Id, Folder);
        if (below.isValid())
            return below;
    }
    return {};
}

} // namespace

void TFormMain::MenuGotoSIDClick()
{
    if (!DataMain || !DataMain->IsConnected())
        return;
    QString sid;
    bool ok = false;
    // The hook replaces the input box and reports through its result whether the user confirmed.
    // Cancelling leaves silently, while a confirmed empty text goes on to the not-found message.
    if (InputSID)
        ok = InputSID(sid);
    else
        sid = QInputDialog::getText(this, ViewText::SIDSearchCaption, ViewText::SIDSearchPrompt, QLineEdit::Normal,
                                    QString(), &ok);
    if (!ok)
        return;
    sid = sid.trimmed();
    TDataMain &dm = *DataMain;
    qint64 id = -1;
    // An empty text names nothing (rows without a sync id must not answer to it).
    if (!sid.isEmpty()) {
        // The lookups run in a fixed order, cost unit, cost folder, person, category, and the
        // first hit ends the search. The folder is asked for only if no cost unit matched, so
        // !costUnit below tells which kind of node to look for.
        const bool costUnit = dm.TryGetCostIDbySID(sid, id);
        if (costUnit || dm.TryGetCostGroupIDBySID(sid, id)) {
            ShowPage(piCostPos);
            // The id comes from the database but the node from the loaded tree. If the tree does
            // not hold it, the cost page is shown with its selection unchanged.
            const QModelIndex node = findTreeNode(fCostTree, QModelIndex(), id, !costUnit);
            if (node.isValid())
                SelectCostNode(node);
            ActualiseCostPos();
            return;
        }
        if (dm.TryGetPersonIDbySID(sid, id)) {
            ShowPage(piPers);
            dm.GotoPersonal(id);
            ActualisePersPos();
            return;
        }
        if (dm.TryGetCatIDbySID(sid, id)) {
            ShowPage(piCategory);
            dm.GotoCategory(id);
            // Moving the table's cursor does not by itself move the grid's current row; this call
            // brings the grid after it.
            fCategoryPage->FollowTableCursor();
            return;
        }
    }
    const QString text = FormatText(ViewText::SIDNotFound, {sid});
    if (ShowMessage)
        ShowMessage(mtInformation, text);
    else
        ShowMessageBox(this, mtInformation, text);
}

bool TFormMain::IsTabVisible(TMainPage Page) const { return fPages->isTabVisible(Page); }

// Refuses a page that the rights or the debug mode hide. For a permitted page the tab's signal
// runs PageControlChange, but not if that page is already the current one.
bool TFormMain::ShowPage(TMainPage Page)
{
    if (!IsTabVisible(Page))
        return false;
    fPages->setCurrentIndex(Page);
    return true;
}

// ---- Period

TDateTime TFormMain::FirstDay() const { return static_cast<TDateTime>(DateToDayNumber(fPeriod.FirstDay)); }
// The last day is exclusive: it is the day after the last one shown. With a LastDay of 10 June the
// header ends with 9 June, and the value returned here is midnight at the start of 10 June.
TDateTime TFormMain::LastDay() const { return static_cast<TDateTime>(DateToDayNumber(fPeriod.LastDay)); }

// Moves the given date to the start of its period in the current mode and derives the rest from
// it, so the mode must be set beforehand. Nothing is refreshed; the caller updates the header or
// the data.
void TFormMain::SetFirstDay(const QDate &Date)
{
    fPeriod.FirstDay = AlignFirstDay(fPeriod.Mode, Date);
    CalcPeriod(fPeriod);
}

// The arrays stand in the numeric order of TViewMode, as the index is compared with the mode.
// Setting a check mark emits toggled but not triggered, and SetMode hangs on triggered, so this
// cannot start another change of mode.
void TFormMain::syncPeriodControls()
{
    QAction *const buttons[] = {TB_Day, TB_Week, TB_Month, TB_Year};
    QAction *const items[] = {MenuDayItem, MenuWeekItem, MenuMonthItem, MenuYearItem};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setChecked(i == fPeriod.Mode);
        items[i]->setChecked(i == fPeriod.Mode);
    }
}

// The common end of each step through time: hints of the old period vanish, the buttons follow the
// mode, and data and drawings are renewed. fPeriod has to be changed before the call.
void TFormMain::navigated()
{
    fFrameCalendar->CancelHint();
    fFrameAnalyse->CancelHint();
    syncPeriodControls();
    ActualiseDate();
}

void TFormMain::SetMode(TViewMode Mode)
{
    // If the mode does not change, nothing is reloaded, but the check marks are still set: a click
    // on the menu item of the mode already shown has just unchecked it.
    if (!SwitchMode(fPeriod, Mode)) {
        syncPeriodControls();
        return;
    }
    navigated();
}

void TFormMain::Earlier()
{
    StepPeriod(fPeriod, -1);
    navigated();
}

void TFormMain::Later()
{
    StepPeriod(fPeriod, +1);
    navigated();
}

void TFormMain::Today()
{
    GotoToday(fPeriod, QDate::currentDate());
    navigated();
}

// The leading :: selects the free period function; without it the name would find this method,
// which takes the date alone.
void TFormMain::GotoDay(const QDate &Date)
{
    ::GotoDay(fPeriod, Date);
    navigated();
}

QString TFormMain::HeaderWeek() const { return StaticTextWeek->text(); }
// Asks whether the label itself was hidden, not whether it can be seen, so the answer also holds
// before the window is first shown.
bool TFormMain::HeaderWeekVisible() const { return !StaticTextWeek->isHidden(); }
QString TFormMain::HeaderYear() const { return StaticTextYear->text(); }
QString TFormMain::HeaderDate() const { return StaticTextDate->text(); }

// Writes the period into the header and clears the calendar's old picture. A redraw has to follow
// this call and not precede it, as in ActualiseDate.
void TFormMain::SetCalendarHeader()
{
    const QLocale locale;
    const QDate first = fPeriod.FirstDay;
    if (fPeriod.Mode == _Year)
        StaticTextYear->setText(QString::number(first.year()));
    else
        StaticTextYear->setText(locale.standaloneMonthName(first.month(), QLocale::LongFormat) +
                                QStringLiteral(" / ") + QString::number(first.year()).rightJustified(4, QLatin1Char('0')));
    StaticTextWeek->setText(FormatText(ViewText::WeekFormat, {WeekNumber(first)}));
    StaticTextWeek->setVisible(fPeriod.Mode == _Day || fPeriod.Mode == _Week);
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // WeekDayLetters holds two letters per day beginning with Monday, and Qt counts Monday as 1.
    // For a Wednesday, day 3, the position is (3 - 1) * 2 = 4, so the fifth and sixth letters are
    // taken.
    if (fPeriod.Mode == _Day)
        StaticTextDate->setText(ViewText::WeekDayLetters.mid((first.dayOfWeek() - 1) * 2, 2) + QLatin1Char(' ') +
                                locale.toString(first, shortFormat));
    else
        StaticTextDate->setText(locale.toString(first, shortFormat) + QStringLiteral(" - ") +
                                locale.toString(fPeriod.LastDay.addDays(-1), shortFormat));
    fFrameCalendar->ClearCalendar();
}

// ---- Refresh operations

void TFormMain::ActualiseDate()
{
    // The order carries the new period through: the period is calculated, the data module gets its
    // range, the header clears the old picture, and only then are the calendar and the analysis
    // drawn from the new data. Of the cost and person pages only the shown one is refreshed here.
    TProfiler::Start(QStringLiteral("MainForm.ActualiseDate"));
    CalcPeriod(fPeriod);
    if (DataMain)
        DataMain->SetDateRange();
    SetCalendarHeader();
    fFrameCalendar->DrawCalendar(true);
    fFrameAnalyse->DrawCalendar(true);
    if (ActivePage() == piCostPos)
        ActualiseCostPos();
    else if (ActivePage() == piPers)
        ActualisePersPos();
    TProfiler::Ende(QStringLiteral("MainForm.ActualiseDate"));
}

// Called with the day number of a changed entry. A day outside the shown period affects nothing on
// display and is skipped. The journal's selection is dropped when its page is in front, since its
// totals were taken before the change.
void TFormMain::JournalUpdated(qint64 UpdateDate)
{
    if (!fPeriod.Shows(DayNumberToDate(UpdateDate)))
        return;
    // A hidden calendar only marks its picture stale and redraws when it is shown again.
    fFrameCalendar->DrawCalendar(false);
    fFrameAnalyse->DrawCalendar(false);
    if (ActivePage() == piJournal)
        fJournalPage->ClearSelection();
}

void TFormMain::ExpenseUpdated(qint64 UpdateDate)
{
    if (!fPeriod.Shows(DayNumberToDate(UpdateDate)) || ActivePage() != piSpesen)
        return;
    fSpesenPage->ClearSelection();
}

// Replaces the nodes by those of the database. The cost page is told once the tree is filled and
// sorted, and the totals come last, as they depend on the node that is then selected.
void TFormMain::ReloadCostTree()
{
    if (!DataMain)
        return;
    DataMain->FillGroupTree(fCostTree);
    sortTree(fCostTree->invisibleRootItem());
    fCostPage->TreeReloaded();
    fFrameCalendar->DrawCalendar(false);
    fFrameAnalyse->DrawCalendar(false);
    ActualiseCostPos();
}

// Tries to update one cost unit in place and returns false when that was enough. True means the
// node is not in the tree or now belongs to another folder, which changing its text cannot show;
// the caller then has to rebuild the tree.
bool TFormMain::ReloadTreeView(qint64 CostId, qint64 CostGroupId, int Attribute, const QString &CostName)
{
    // Both views draw from a cached picture: a cost unit's colour, or whether it counts as
    // working time, may have changed.
    fFrameCalendar->DrawCalendar(false);
    fFrameAnalyse->DrawCalendar(false);
    QStandardItem *node = findCostUnit(fCostTree->invisibleRootItem(), CostId);
    if (!node)
        return true;
    QStandardItem *parent = node->parent();
    // A group id of 0 or less, or a node at the top level, skips the comparison of folders. A
    // parent that is no folder is recorded in the audit trail as a damaged tree, and the node is
    // still updated.
    if (CostGroupId > 0 && parent) {
        if (!parent->data(GroupTreeIsGroupRole).toBool()) {
            if (DataMain)
                DataMain->AuditTrail(taDB, iFatal, ViewText::BadCostTree);
        } else if (parent->data(GroupTreeIdRole).toLongLong() != CostGroupId) {
            return true;
        }
    }
    node->setText(CostName);
    // The lowest two bits of the attribute choose one of four image pairs, the second of a pair
    // being for the selected node. Attribute 1 gives 2 + 2 * 1 = 4 and 5 when selected; attribute
    // 5 gives the same, since 5 & 3 is 1.
    const int image = 2 + 2 * (Attribute & 3);
    node->setData(image, GroupTreeImageRole);
    node->setData(image + 1, GroupTreeSelectedImageRole);
    return false;
}

void TFormMain::ActualiseCostPos() { fCostPage->ActualiseCostPos(); }

void TFormMain::ActualisePersPos() { fPersPage->ActualisePersPos(); }

void TFormMain::ActualiseAuditTrail()
{
    // The view is on while its page is shown (its menu item checked); the statistic of the
    // rows is kept up to date by the data module, so a page change counts nothing.
    fAuditPage->ActualiseAuditTrail(ActivePage() == piAuditTrail, false);
}

// Unlike a page change, this asks for a new count of the statistic.
void TFormMain::RefreshAuditTrail() { fAuditPage->ActualiseAuditTrail(ActivePage() == piAuditTrail, true); }

void TFormMain::ChangedTimeFormat()
{
    // The hour labels and the analysis' figures follow the time format.
    fFrameCalendar->DrawCalendar(false);
    fFrameAnalyse->DrawCalendar(false);
    if (ActivePage() == piCostPos)
        ActualiseCostPos();
    else if (ActivePage() == piPers)
        ActualisePersPos();
    // The durations are calculated as they are shown: the grids repaint them in the new format
    // and keep their selections, whose totals follow.
    fJournalPage->RepaintCalculated();
    fSpesenPage->RepaintCalculated();
}

void TFormMain::openPlanner()
{
    fFrameCalendar->CancelHint();
    fFrameAnalyse->CancelHint();
    // Lives on the stack, so the planner lasts exactly as long as FormShow runs.
    TFormTimePlan planner(this);
    planner.FormShow();
}

bool TFormMain::cloudActive() const
{
    // A set hook decides alone; the data module is then not asked.
    if (IsCloudSynchActive)
        return IsCloudSynchActive();
    return DataMain && DataMain->IsCloudSynchActive();
}

// Without a hook the synchronisation counts as not running, so the hook's absence does not hold
// back a reconnection.
bool TFormMain::cloudRunning() const { return IsCloudSynchRunning && IsCloudSynchRunning(); }

void TFormMain::UpdateSynchState(TSyncState State)
{
    switch (State) {
    case ssNoSynch:
        fPanel[4]->setText(ViewText::SyncNone);
        break;
    case ssHLCloudNotConnected:
        fPanel[4]->setText(ViewText::SyncNotConnected);
        break;
    case ssHLCloudConnected:
        fPanel[4]->setText(ViewText::SyncConnected);
        break;
    case ssError:
        fPanel[4]->setText(ViewText::SyncError);
        break;
    default:
        fPanel[4]->setText(ViewText::SyncUnknown);
        break;
    }
    // The texts differ in length, so the panel widths are worked out again after the new text is
    // in place.
    AdjustStatusPanels();
    // A new attempt is scheduled only after a lost connection, with the cloud in use and no
    // synchronisation running. Each such report restarts the 30 seconds, and any other state
    // cancels a waiting attempt.
    if (State == ssHLCloudNotConnected && cloudActive() && !cloudRunning())
        TimerReconnectCloud.start();
    else
        TimerReconnectCloud.stop();
    // The backup command is shown as soon as there is a synchronisation at all, but can be used
    // only while it is connected.
    MenuCloudBackup->setVisible(State != ssNoSynch);
    MenuCloudBackup->setEnabled(State == ssHLCloudConnected && fWithTarget.contains(MenuCloudBackup));
}

void TFormMain::timerReconnectCloudTimer()
{
    // One attempt per start: stopped first, the timer does not fire again during a slow sign-in. A
    // further attempt needs another report through UpdateSynchState. The conditions are tested
    // again, as they may have changed in the 30 seconds.
    TimerReconnectCloud.stop();
    if (QCoreApplication::closingDown())
        return;
    // The start-up registers the sign-in only while the login window (which holds the
    // credentials) exists.
    if (cloudActive() && !cloudRunning() && ReconnectCloud)
        ReconnectCloud();
}

// ---- Status bar

void TFormMain::ShowErrorStatus(const QString &ErrTxt)
{
    // The text takes the place of the panels for the whole width of the bar. Restarting the timer
    // gives each message its full time: one shown two seconds after another stays until second
    // five, not three.
    for (QLabel *p : fPanel)
        p->hide();
    QFont f = fSimpleText->font();
    f.setBold(true);
    fSimpleText->setFont(f);
    fSimpleText->setText(ErrTxt);
    fSimpleText->show();
    TimerStatus.stop();
    TimerStatus.start();
}

void TFormMain::ShowSimpleStatus(const QString &Text)
{
    for (QLabel *p : fPanel)
        p->hide();
    QFont f = fSimpleText->font();
    f.setBold(false);
    fSimpleText->setFont(f);
    fSimpleText->setText(Text);
    fSimpleText->show();
    // A running countdown from an earlier error would remove this text after at most three
    // seconds. Without it the text stays until leaveErrorStatus runs, for example through
    // UpdateEditCommands.
    TimerStatus.stop();
}

// With LeaveSimple false the panels get their texts behind a message that is still shown and
// appear with them once it goes.
void TFormMain::ShowStatusPanels(const QString &P1, const QString &P2, const QString &P3, bool LeaveSimple)
{
    if (LeaveSimple)
        leaveErrorStatus();
    fPanel[1]->setText(P1);
    fPanel[2]->setText(P2);
    fPanel[3]->setText(P3);
}

int TFormMain::StatusPanelWidth(int Panel) const
{
    return Panel >= 0 && Panel < 5 ? fPanel[Panel]->width() : 0;
}

void TFormMain::leaveErrorStatus()
{
    // Stopped before the early return, so the repeating timer also ends when no text is showing.
    TimerStatus.stop();
    if (fSimpleText->isHidden())
        return;
    fSimpleText->hide();
    fSimpleText->clear();
    for (QLabel *p : fPanel)
        p->show();
}

// Also true for a text from ShowSimpleStatus, which uses the same label.
bool TFormMain::IsErrorStatusShown() const { return !fSimpleText->isHidden(); }
QString TFormMain::ErrorStatusText() const { return IsErrorStatusShown() ? fSimpleText->text() : QString(); }

QString TFormMain::StatusPanelText(int Panel) const
{
    return Panel >= 0 && Panel < 5 ? fPanel[Panel]->text() : QString();
}

// Has to run after each change of panel 0, panel 4 or the window's width. The name and the cloud
// state are measured from their texts and get what they need before the hint panels share the
// rest.
void TFormMain::AdjustStatusPanels()
{
    const int textWidth = fPanel[0]->fontMetrics().horizontalAdvance(fPanel[0]->text());
    fPanel[0]->setFixedWidth(textWidth + 8 + 2 * fPanel[0]->frameWidth());
    // The cloud state always fits; panel 3 takes the rest (it is the stretching one of the bar).
    const int stateWidth = fPanel[4]->fontMetrics().horizontalAdvance(fPanel[4]->text()) + 8 + 2 * fPanel[4]->frameWidth();
    fPanel[4]->setFixedWidth(qMax(stateWidth, DesignedPanelWidth[4]));
    // Panels 1 and 2 keep their designed widths while the bar has room and give way evenly
    // on a narrow window.
    const int rest = statusBar()->width() - fPanel[0]->width() - fPanel[4]->width() - 40;
    const int wanted = DesignedPanelWidth[1] + DesignedPanelWidth[2] + 80;
    const double share = rest >= wanted ? 1.0 : qMax(0.0, double(rest) / wanted);
    for (int i : {1, 2})
        fPanel[i]->setFixedWidth(int(DesignedPanelWidth[i] * share));
}

void TFormMain::ToolBarMenuResize()
{
    // The button is the corner widget of the menu bar; while it is hidden it takes no room and
    // nothing has to be laid out again.
    if (TB_NewVersion->isHidden())
        return;
    menuBar()->adjustSize();
    menuBar()->updateGeometry();
}

void TFormMain::ShowNewVersion(const QString &Version)
{
    TB_NewVersion->setText(FormatText(ViewText::NewVersion, {Version}));
    TB_NewVersion->show();
    ToolBarMenuResize();
}

// ---- Window settings

void TFormMain::LoadWindowSettings()
{
    // Without a connection there are no stored values, but the period and the header still have to
    // be set to today.
    if (!DataMain || !DataMain->IsConnected()) {
        SetFirstDay(QDate::currentDate());
        SetCalendarHeader();
        return;
    }
    TDataMain *dm = DataMain;
    const QString display = QStringLiteral("Display");
    // The keys must stay spelled exactly as in SaveWindowSettings, "Witdh" included; otherwise the
    // stored value is no longer found and the default of 0 is read. These values belong to the
    // Windows user, unlike the page and the view mode.
    const QRect stored(dm->ReadControlInteger(display, QStringLiteral("left"), 0, csCurrentWindowsUser),
                       dm->ReadControlInteger(display, QStringLiteral("top"), 0, csCurrentWindowsUser),
                       dm->ReadControlInteger(display, QStringLiteral("Witdh"), 0, csCurrentWindowsUser),
                       dm->ReadControlInteger(display, QStringLiteral("Height"), 0, csCurrentWindowsUser));
    QList<QRect> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.append(s->geometry());
    // A window that was maximised is maximised again and its stored rectangle is not applied.
    // Otherwise the rectangle is first checked against the present screens; if no fitting one
    // comes back, the size from the constructor stays.
    if (dm->ReadControlBool(QStringLiteral("Window"), QStringLiteral("StateMax"), false, csCurrentWindowsUser))
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (const std::optional<QRect> fit = FitStoredRect(stored, screens))
        setGeometry(*fit);
    // Read here and written back increased by one in SaveWindowSettings: a stored 5 becomes 6 when
    // the window settings are saved at closing.
    UsageCounter = dm->ReadControlLargeInt(QStringLiteral("Usage"), QStringLiteral("Count"), 1, csAll);
    // The mode must be known before SetFirstDay below, which aligns today's date to the start of a
    // period of that mode.
    fPeriod.Mode = ViewModeFromSetting(dm->ReadControlInteger(display, QStringLiteral("Intervall"), 1, csCurrentUser));
    syncPeriodControls();
    const int page = dm->ReadControlInteger(display, QStringLiteral("Page"), piCalendar, csCurrentUser);
    // The number comes from the database and may be outside the range, or name a page that the
    // user may no longer see; the page chosen by SetUser then stays.
    if (page >= 0 && page < MainPageCount && IsTabVisible(static_cast<TMainPage>(page)))
        fPages->setCurrentIndex(page);
    // Called directly, as the tab's signal is missing when the stored page is already the current
    // one.
    PageControlChange();
    SetFirstDay(QDate::currentDate());
    SetCalendarHeader();
}

void TFormMain::SaveWindowSettings()
{
    if (!DataMain || !DataMain->IsConnected())
        return;
    TDataMain *dm = DataMain;
    const QString display = QStringLiteral("Display");
    // For a maximised window the rectangle it had before is stored, so that it returns to a
    // sensible size when the user leaves the maximised state in a later session.
    const QRect r = normalGeometry().isValid() && isMaximized() ? normalGeometry() : geometry();
    dm->WriteControlInteger(display, QStringLiteral("left"), r.left(), csCurrentWindowsUser);
    dm->WriteControlInteger(display, QStringLiteral("top"), r.top(), csCurrentWindowsUser);
    dm->WriteControlInteger(display, QStringLiteral("Witdh"), r.width(), csCurrentWindowsUser);
    dm->WriteControlInteger(display, QStringLiteral("Height"), r.height(), csCurrentWindowsUser);
    dm->WriteControlInteger(display, QStringLiteral("Page"), ActivePage(), csCurrentUser);
    dm->WriteControlBool(QStringLiteral("Window"), QStringLiteral("StateMax"), isMaximized(), csCurrentWindowsUser);
    dm->WriteControlLargeInt(QStringLiteral("Usage"), QStringLiteral("Count"), UsageCounter + 1, csAll);
}

// ---- Window events

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt also sends show events later, for instance when a minimised window returns. The set-up
    // below must not repeat then, or it would hide the audit trail and reset the person filter and
    // the cloud state in the middle of the work.
    if (fShown)
        return;
    fShown = true;
    TProfiler::Start(QStringLiteral("MainForm.Show"));
    MenuViewPage[piAuditTrail]->setVisible(false);
    fPages->setTabVisible(piAuditTrail, false);
    if (cboFilterPerson->count() > 0)
        cboFilterPerson->setCurrentIndex(0);
    AttachDataViews();
    UpdateSynchState(ssNoSynch);
    TProfiler::Ende(QStringLiteral("MainForm.Show"));
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    AdjustStatusPanels();
    ToolBarMenuResize();
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    // The calendar reacts to Ctrl being held, so press and release are both passed on while its
    // page is in front. The base class gets the event in any case, so normal key handling goes on.
    if (event->key() == Qt::Key_Control && ActivePage() == piCalendar)
        fFrameCalendar->CtrlPressKey(true);
    QMainWindow::keyPressEvent(event);
}

void TFormMain::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control && ActivePage() == piCalendar)
        fFrameCalendar->CtrlPressKey(false);
    QMainWindow::keyReleaseEvent(event);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Window settings first, then the login window and the cost tree's nodes; the data module
    // shuts down on its own afterwards, at program exit.
    try {
        // Writing can fail, for instance when the database is gone. The failure is logged and
        // closing goes on; an exception must not leave a Qt event handler either.
        SaveWindowSettings();
    } catch (const std::exception &e) {
        if (DataMain)
            DataMain->AuditTrailNoThrow(taDB, iError, QString::fromUtf8(e.what()));
    }
    if (FormLogin)
        FormLogin->close();
    // The data module releases what belongs to the nodes while they still exist; clearing the
    // model first would leave it nothing to go through.
    if (DataMain)
        DataMain->ReleaseGroupTreeObject(fCostTree);
    fCostTree->clear();
    event->accept();
    // Ends the event loop even if other windows are still open.
    QCoreApplication::quit();
}

void TFormMain::MenuGotoDateClick()
{
    TFormGotoDate form(this);
    if (GotoDateOpened)
        GotoDateOpened(form);
    // An invalid date means the dialog was left without a choice, and the period stays.
    const QDate date = form.ShowForm();
    if (date.isValid())
        GotoDay(date);
}

void TFormMain::MenuHelpClick()
{
    if (!HLHelp::ShowTopic(ViewText::MainHelpTopic))
        ShowErrorStatus(FormatText(CoreText::HelpMissing, {ViewText::MainHelpTopic}));
}

void TFormMain::MenuDBAktualisierungClick()
{
    if (!DataMain)
        return;
    // Each of the hooks in this method replaces one step with an outside effect, here the
    // question; where none is set, the real dialog, program start or program end is used.
    const bool yes = AskReorg ? AskReorg(ViewText::ReorgQuestion)
                              : AskQuestionBox(this, mtInformation, ViewText::ReorgQuestion);
    if (!yes)
        return;
    const QString dbFile = DataMain->DBFileName;
    DataMain->AuditTrailNoThrow(taUser, iInfo, ViewText::ReorgStarted, {dbFile});
    const QString program = DataMain->ServiceProgramPath();
    try {
        // The service program gets the command word first and the database file second.
        const QStringList arguments{QStringLiteral("Reorg"), dbFile};
        if (StartProgram)
            StartProgram(program, arguments);
        else
            RunProgram(program, arguments);
    } catch (const std::exception &e) {
        const QString text = FormatText(ViewText::ReorgStartFailed, {QString::fromUtf8(e.what())});
        // The message goes in as an argument and not as the format itself, so a percent sign in
        // the error text is not taken for a placeholder.
        DataMain->AuditTrailNoThrow(taUser, iError, QStringLiteral("%s"), {text});
        if (ShowMessage)
            ShowMessage(mtError, text);
        else
            ShowMessageBox(this, mtError, text);
        // With the service program not started there is no reason to end, so the window stays in
        // use.
        return;
    }
    // Not close(): the window settings stay as they were when the reorganisation began.
    if (Terminate)
        Terminate();
    else
        QCoreApplication::quit();
}

void TFormMain::BringToFront()
{
    // A hidden window is left hidden. A minimised one has to be restored first, as raising alone
    // changes only the stacking order.
    if (!isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// ---- Pages, grids and copies

void TFormMain::AttachDataViews()
{
    // Called from several places, such as the first show, a change of user and every page change,
    // so that the grids get their data as soon as the database is connected. The pages' attach
    // methods therefore have to bear being called again.
    if (!DataMain || !DataMain->IsConnected())
        return;
    fJournalPage->AttachQuery();
    fSpesenPage->AttachQuery();
    fPersPage->AttachTable();
    fCategoryPage->AttachTable();
    fUserPage->AttachTable();
    fAuditPage->AttachTable();
}

// Id and IsFolder are written only when a node is selected; on false they keep the caller's
// values.
bool TFormMain::SelectedCostNode(qint64 &Id, bool &IsFolder) const
{
    const QModelIndex node = fCostPage->SelectedNode();
    if (!node.isValid())
        return false;
    Id = node.data(GroupTreeIdRole).toLongLong();
    IsFolder = node.data(GroupTreeIsGroupRole).toBool();
    return true;
}

QModelIndex TFormMain::SelectedCostIndex() const { return fCostPage->SelectedNode(); }

void TFormMain::SelectCostNode(const QModelIndex &Node) { fCostPage->SelectNode(Node); }

void TFormMain::SetCostTitleColour(const QColor &Text, const QColor &Background)
{
    fCostPage->SetTitleColour(Text, Background);
}

void TFormMain::SortByTitle(TOrderTyp Typ)
{
    // A repeated click on the marked title turns the order round; any other click starts with
    // SortDir true. Clicking one title twice gives true, then false, and another title true again.
    // SortMarked keeps the very first click from reversing an order that no title has shown yet.
    if (SortMarked && Sort == Typ) {
        SortDir = !SortDir;
    } else {
        Sort = Typ;
        SortDir = true;
    }
    SortMarked = true;
    if (DataMain)
        DataMain->SetOrder(SortDir, Sort);
    // Sort and direction are shared, so both lists show the mark, whichever of them was clicked.
    fJournalPage->ShowSortTitles();
    fSpesenPage->ShowSortTitles();
}

void TFormMain::RecalcJournalSelection() { fJournalPage->RecalcSelection(); }

void TFormMain::RecalcSpesenSelection() { fSpesenPage->RecalcSelection(); }

void TFormMain::SetTimeFormat(bool IndustrieMinutes)
{
    if (!DataMain)
        return;
    // Set before the refresh, which formats the durations anew.
    DataMain->UseIndustrieMinutes = IndustrieMinutes;
    ChangedTimeFormat();
}

void TFormMain::AddTimeFormatMenu(QMenu *Menu)
{
    QMenu *format = Menu->addMenu(ViewText::TimeFormat);
    QAction *hhmm = format->addAction(ViewText::HoursMinutes, this, [this] { SetTimeFormat(false); });
    QAction *decimal = format->addAction(ViewText::HoursHundredths, this, [this] { SetTimeFormat(true); });
    hhmm->setCheckable(true);
    decimal->setCheckable(true);
    // The format can be changed from several menus, so the marks are set each time this one opens
    // and not when it is made.
    connect(Menu, &QMenu::aboutToShow, this, [hhmm, decimal] {
        const bool industrie = DataMain && DataMain->UseIndustrieMinutes;
        hhmm->setChecked(!industrie);
        decimal->setChecked(industrie);
    });
}

QMenu *TFormMain::NewDBGridMenu(TDBGrid *Grid, bool UseTimeFormat, bool All)
{
    // The grid is the menu's parent, so the menu is deleted with it and the captured grid pointer
    // cannot be used after the grid is gone.
    auto *menu = new QMenu(Grid);
    menu->addAction(ViewText::CopyToClipboard, this,
                    [this, Grid, UseTimeFormat, All] { CopyDBGrid(Grid, UseTimeFormat, All); });
    return menu;
}

QMenu *TFormMain::NewHoursGridMenu(QTableWidget *Grid)
{
    auto *menu = new QMenu(Grid);
    menu->addAction(ViewText::CopyToClipboard, this, [this, Grid] { CopyStringGrid(Grid); });
    AddTimeFormatMenu(menu);
    return menu;
}

QMenu *TFormMain::NewChartMenu(QWidget *Parent)
{
    auto *menu = new QMenu(Parent);
    QAction *name = menu->addAction(ViewText::LabelName, this, [this] { SetChartLabelsWithPercent(false); });
    QAction *percent = menu->addAction(ViewText::LabelNamePercent, this, [this] { SetChartLabelsWithPercent(true); });
    name->setCheckable(true);
    percent->setCheckable(true);
    name->setChecked(!fChartLabelsWithPercent);
    percent->setChecked(fChartLabelsWithPercent);
    name->setData(false);
    percent->setData(true);
    // SetChartLabelsWithPercent goes through this list to keep the marks of all chart menus alike.
    // Nothing takes the actions out again, so a menu made here has to last as long as the window
    // uses the list.
    fChartLabelActions << name << percent;
    return menu;
}

void TFormMain::SetChartLabelsWithPercent(bool On)
{
    fChartLabelsWithPercent = On;
    // Each action carries the choice it stands for as its data, so one comparison checks the
    // matching entry and unchecks the other in every menu.
    for (QAction *a : fChartLabelActions)
        a->setChecked(a->data().toBool() == On);
    fCostPage->ChartCosPos->SetLabelWithPercent(On);
    fPersPage->ChartPers->SetLabelWithPercent(On);
}

void TFormMain::openClipboard(const std::function<void(TFormClipboard &)> &Prepare)
{
    // Made for this use and released when it closes.
    TFormClipboard form(this);
    // The form is filled before the hook sees it. A hook that returns true has dealt with the
    // form, and the dialog is not opened; the copy methods below differ only in how they prepare
    // it.
    Prepare(form);
    if (ClipboardOpened && ClipboardOpened(form))
        return;
    form.exec();
}

void TFormMain::CopyStringGrid(QTableWidget *Grid)
{
    openClipboard([Grid](TFormClipboard &f) { f.PrepareStringGrid(Grid); });
}

void TFormMain::CopyDBGrid(TDBGrid *Grid, bool UseTimeFormat, bool All)
{
    openClipboard([=](TFormClipboard &f) { f.PrepareDBGrid(Grid, UseTimeFormat, All); });
}

void TFormMain::CopyTreeView(QTreeView *Tree)
{
    openClipboard([Tree](TFormClipboard &f) { f.PrepareTreeView(Tree); });
}

void TFormMain::CopyPaintBox(QWidget *Drawing)
{
    openClipboard([Drawing](TFormClipboard &f) { f.PreparePaintBox(Drawing); });
}

void TFormMain::mnPrintClick()
{
    fFrameCalendar->CancelHint();
    QPrinter printer(QPrinter::HighResolution);
    // Gives the print dialog landscape as its starting value; the same call after the dialog
    // overrides a change made there.
    printer.setPageOrientation(QPageLayout::Landscape);
    bool confirmed = false;
    if (ExecCalendarPrintDialog) {
        confirmed = ExecCalendarPrintDialog(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        // One page per copy: there is no page range to choose.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed)
        return;
    // The calendar is laid out for a landscape page whatever the dialog was left at.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(ViewText::CalendarPrintJob);
    // The calendar's lines are a pixel wide, and its label margins and the thinning of its hour
    // lines are counted in pixels as on the screen: at a printer's full resolution the lines would
    // vanish and the quarter hours crowd into grey. The page gets the pixels of an A4 sheet at
    // 150 dpi whatever the paper, so the print looks alike on any paper and printer.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Inch).size();
    // The shorter side is the printed height in landscape and does not depend on how the driver
    // reports the orientation. The wanted height is 8.27 * 150 = 1240.5 pixels: A4 gives 150 dpi,
    // while A3 with 11.69 inches gives about 106. The resolution has to be set before the painter
    // begins.
    const double shortSide = std::min(paper.width(), paper.height());
    if (shortSide > 0)
        printer.setResolution(std::max(1, qRound(CalendarPrintPageHeight / shortSide)));
    // A printer that makes the copies itself gets the count; otherwise each copy is a page here.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter painter;
    // Beginning fails, for example, when the printer cannot be opened; nothing has been drawn at
    // that point.
    if (!painter.begin(&printer)) {
        ShowErrorStatus(ViewText::CalendarPrintFailed);
        return;
    }
    // Only the size of the printable area is taken. The rectangle starts at 0,0 because the
    // painter's origin already lies at the corner of that area, inside the margins.
    const QRect page(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    for (int copy = 0; copy < copies; ++copy) {
        // A page break comes before each further copy and not after the last one, which would add
        // an empty page.
        if (copy > 0)
            printer.newPage();
        fFrameCalendar->PrintCalendar(painter, page);
    }
    if (!painter.end())
        ShowErrorStatus(ViewText::CalendarPrintFailed);
}
