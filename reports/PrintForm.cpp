/*
 * Lets the user choose criteria on five tabs and then preview, print or export the matching rows.
 * A change in a control ends in ActualiseVorschau, which starts runPreview or asks a running one
 * to start over; SetUpOf reads the controls, setUpReport passes the result on, and the prepared
 * pages are replayed to the preview or the printer. The export takes the same SetUpOf result but
 * feeds a row writer instead of a report. PrepareForm must run before each showing, since it fills
 * the lists and resets the state. The handlers share a few flags: fFilling mutes them during
 * program changes, fRunning and fRerun keep preview runs from nesting, and fOpen tells a run that
 * the dialog has closed.
 */
#include "reports/PrintForm.h"

#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"
#include "reports/ExportRows.h"
#include "reports/PageSetForm.h"
#include "reports/RepCombForm.h"
#include "reports/RepCostUnitForm.h"
#include "reports/RepExpensForm.h"
#include "reports/RepPersonForm.h"
#include "reports/RepWorkHourForm.h"
#include "reports/ReportStrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

TFormPrint *FormPrint = nullptr;

namespace {

// Design sizes of the dialog.
constexpr int LeftPanelWidth = 430;
// Width of the dialog with the preview open; the constructor lowers it to ten pixels less than the
// available screen width on a small screen.
constexpr int DesignClientWidth = 1180;
constexpr int PreviewMinWidth = 300;

// One clock for the time slices of a run, started at first use. Only differences of its readings
// count, so fSliceStart has to come from this clock too.
QElapsedTimer &runClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

// The main window's page indices the dialog reacts to.
constexpr int MainPagePersons = 2;
constexpr int MainPageAnalysis = 5;
constexpr int MainPageExpenses = 7;
constexpr int MainPageCost = 1;

} // namespace

// The status bar's first panel: the progress of a running report, drawn by the program.
class TPrintProgressPanel : public QWidget {
public:
    // The minimum width leaves the bar 160 - 46 = 114 pixels beside the percentage.
    explicit TPrintProgressPanel(TFormPrint *form, QWidget *parent) : QWidget(parent), fForm(form)
    {
        setMinimumWidth(160);
        setMinimumHeight(18);
    }

protected:
    // Draws the percentage in the first 42 pixels and the bar to the right of it, ending 4 pixels
    // before the edge. With a width of 160 and a progress of 0.5, the bar covers 57 pixels from 42
    // on and the rest covers 57 from 99 on. Nothing is drawn at a progress of 0, which is how the
    // other methods clear the panel.
    void paintEvent(QPaintEvent *) override
    {
        if (fForm->Progress <= 0)
            return;
        QPainter p(this);
        const QRect r = rect();
        // Adding 0.5 before cutting off rounds to the nearest percent: 0.426 gives 43.1 and so
        // 43%.
        const QString text = QString::number(static_cast<int>(std::trunc(fForm->Progress * 100 + 0.5))) +
                             QLatin1Char('%');
        // Red marks a report being prepared, for the preview or for printing; an export keeps
        // InPreview false and gets the highlight colour.
        const QColor textColour = fForm->InPreview ? QColor(Qt::red) : palette().color(QPalette::Highlight);
        p.setPen(textColour);
        const int lower = r.height() < 20 ? 1 : 0;
        p.drawText(QRect(4, lower, 38, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        const int barWidth = static_cast<int>(std::trunc((r.width() - 46) * fForm->Progress));
        const QRect bar(42, 4, barWidth, r.height() - 8);
        p.fillRect(bar, textColour);
        const QRect rest(42 + barWidth, 4, r.width() - 4 - (42 + barWidth), r.height() - 8);
        if (rest.width() > 0)
            p.fillRect(rest, palette().color(QPalette::Button));
    }

private:
    TFormPrint *fForm;
};

// Both DataModule and Picker may be null; dataModule() and picker() then use the program-wide
// objects. The controls must exist before buildPreview, which fills PanelPreview, and before the
// sizes are measured from the finished layout.
TFormPrint::TFormPrint(TDataMain *DataModule, QWidget *parent, TFormPopupCost *Picker)
    : QDialog(parent), fDataModule(DataModule), fPicker(Picker)
{
    setObjectName(QStringLiteral("FormPrint"));
    setWindowTitle(ReportText::CaptionPrint);
    buildControls();
    buildPreview();
    ResizeAllow = true;
    // Sizes: with the preview the designed width (no wider than the screen), without it the
    // criteria only.
    int design = DesignClientWidth;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        design = std::min(design, screen->availableGeometry().width() - 10);
    BigWidth = design;
    // The layout is activated first so that the size hint and the left panel's width are those of
    // the finished controls.
    layout()->activate();
    BigHeight = std::max(560, layout()->sizeHint().height());
    MinWidth = PanelLeft->width() + PreviewMinWidth;
    // The label and the preview panel are hidden only after the height has been measured, because
    // a layout leaves hidden widgets out. The red note therefore has its room when it appears
    // later.
    LabelNoBudget->hide();
    PanelPreview->hide();
    resize(PanelLeft->width(), BigHeight);

    // runProgress restarts this timer at each step forward, so it fires after 600 ms without
    // progress. A tick during a run ends the preview state through EndPreview and leaves the timer
    // going; a tick outside a run clears the bar and stops the timer.
    TimerEndPreview.setInterval(600);
    connect(&TimerEndPreview, &QTimer::timeout, this, [this] {
        if (InPreview) {
            EndPreview();
            return;
        }
        Progress = 0;
        redrawStatus();
        TimerEndPreview.stop();
    });
    // PrinterSetup calls the print dialog through this function object, so a caller can put
    // another one in its place. An empty one counts as cancelled.
    ExecPrintDialog = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

TFormPrint::~TFormPrint()
{
    cancelRuns();
    // Another instance may be the program-wide one, so the pointer is cleared only when it refers
    // to this dialog.
    if (FormPrint == this)
        FormPrint = nullptr;
}

// The fallback is looked up at each call and not kept, so a data module created later is found.
// The result can still be null, and callers have to check it.
TDataMain *TFormPrint::dataModule() const { return fDataModule ? fDataModule : DataMain; }

// Null without a data module. The callers then use defaults, such as the current month in
// PrepareForm and no restriction to the own person.
const IMainFormRefresh *TFormPrint::mainForm() const
{
    TDataMain *dm = dataModule();
    return dm ? dm->MainForm() : nullptr;
}

TFormPopupCost *TFormPrint::picker() const { return fPicker ? fPicker : FormPopupCost; }

// ---- Building

void TFormPrint::buildControls()
{
    PanelLeft = new QWidget(this);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setFixedWidth(LeftPanelWidth);
    PageControl = new QTabWidget(PanelLeft);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false);

    // Builds a cost field with its drop-down button and stores both in the members passed by
    // reference. The field is editable because a folder's path, which is not an item of the list,
    // must be able to stand in it; NoInsert keeps such a text from becoming an item.
    auto costRow = [](QWidget *parent, QComboBox *&combo, QToolButton *&button, const char *name) {
        combo = new QComboBox(parent);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
        button = new QToolButton(parent);
        button->setArrowType(Qt::DownArrow);
        // Without this attribute the button would get no hover events, and eventFilter needs them
        // to clear InhibtCb.
        button->setAttribute(Qt::WA_Hover);
        button->setMinimumSize(button->minimumSizeHint());
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(combo, 1);
        row->addWidget(button);
        return row;
    };

    TabSheetCostPos = new QWidget;
    TabSheetCostPos->setObjectName(QStringLiteral("TabSheetCostPos"));
    {
        auto *l = new QVBoxLayout(TabSheetCostPos);
        l->addWidget(new QLabel(ReportText::LabelCost, TabSheetCostPos));
        l->addLayout(costRow(TabSheetCostPos, ComboBoxCost, SpeedButtonDropDown, "ComboBoxCost"));
        l->addWidget(new QLabel(ReportText::LabelPersons, TabSheetCostPos));
        CheckListBoxPersonal = new QListWidget(TabSheetCostPos);
        CheckListBoxPersonal->setObjectName(QStringLiteral("CheckListBoxPersonal"));
        l->addWidget(CheckListBoxPersonal, 1);
        CheckBoxInactive = new QCheckBox(ReportText::InactiveCost, TabSheetCostPos);
        l->addWidget(CheckBoxInactive);
        CheckBoxBudget = new QCheckBox(ReportText::CostBudget, TabSheetCostPos);
        CheckBoxBudget->setObjectName(QStringLiteral("CheckBoxBudget"));
        l->addWidget(CheckBoxBudget);
        LabelNoBudget = new QLabel(ReportText::NoBudget, TabSheetCostPos);
        LabelNoBudget->setStyleSheet(QStringLiteral("color: red;"));
        LabelNoBudget->setWordWrap(true);
        l->addWidget(LabelNoBudget);
    }
    TabSheetPersonal = new QWidget;
    TabSheetPersonal->setObjectName(QStringLiteral("TabSheetPersonal"));
    {
        auto *l = new QVBoxLayout(TabSheetPersonal);
        l->addWidget(new QLabel(ReportText::LabelPerson, TabSheetPersonal));
        ComboBoxPers = new QComboBox(TabSheetPersonal);
        ComboBoxPers->setObjectName(QStringLiteral("ComboBoxPers"));
        l->addWidget(ComboBoxPers);
        l->addStretch(1);
    }
    TabSheetHour = new QWidget;
    TabSheetHour->setObjectName(QStringLiteral("TabSheetHour"));
    {
        auto *l = new QVBoxLayout(TabSheetHour);
        l->addWidget(new QLabel(ReportText::LabelPerson, TabSheetHour));
        ComboBoxPersHour = new QComboBox(TabSheetHour);
        ComboBoxPersHour->setObjectName(QStringLiteral("ComboBoxPersHour"));
        l->addWidget(ComboBoxPersHour);
        CheckBoxMailForm = new QCheckBox(ReportText::MailForm, TabSheetHour);
        CheckBoxMailForm->setObjectName(QStringLiteral("CheckBoxMailForm"));
        l->addWidget(CheckBoxMailForm);
        l->addStretch(1);
    }
    TabSheetCombi = new QWidget;
    TabSheetCombi->setObjectName(QStringLiteral("TabSheetCombi"));
    {
        auto *l = new QVBoxLayout(TabSheetCombi);
        l->setContentsMargins(0, 0, 0, 0);
        FrameSearch = new TFrameSearch(TabSheetCombi, fDataModule, fPicker);
        // The period box rules every tab: the frame's own dates are not used here.
        FrameSearch->SetDateRowVisible(false);
        l->addWidget(FrameSearch, 1);
    }
    TabSheetSpesen = new QWidget;
    TabSheetSpesen->setObjectName(QStringLiteral("TabSheetSpesen"));
    {
        auto *l = new QVBoxLayout(TabSheetSpesen);
        l->addWidget(new QLabel(ReportText::LabelCost, TabSheetSpesen));
        l->addLayout(costRow(TabSheetSpesen, ComboBoxCostExp, SpeedButtonDropDownExp, "ComboBoxCostExp"));
        CheckBoxInactiveExp = new QCheckBox(ReportText::InactiveCost, TabSheetSpesen);
        l->addWidget(CheckBoxInactiveExp);
        l->addWidget(new QLabel(ReportText::LabelPerson, TabSheetSpesen));
        ComboBoxPersExp = new QComboBox(TabSheetSpesen);
        ComboBoxPersExp->setObjectName(QStringLiteral("ComboBoxPersExp"));
        l->addWidget(ComboBoxPersExp);
        l->addStretch(1);
    }
    // The tabs must be added in the order of TPrintTab, because ActiveTab casts the tab index
    // straight to that type and PrepareForm uses its values as indices.
    PageControl->addTab(TabSheetCostPos, ReportText::TabCost);
    PageControl->addTab(TabSheetPersonal, ReportText::TabPerson);
    PageControl->addTab(TabSheetHour, ReportText::TabHour);
    PageControl->addTab(TabSheetCombi, ReportText::TabCombined);
    PageControl->addTab(TabSheetSpesen, ReportText::TabExpense);

    GroupBoxPeriod = new QGroupBox(ReportText::Period, PanelLeft);
    CheckBoxFullTime = new QCheckBox(ReportText::NoDate, GroupBoxPeriod);
    CheckBoxFullTime->setObjectName(QStringLiteral("CheckBoxFullTime"));
    DateEdit1 = new QDateEdit(GroupBoxPeriod);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    DateEdit2 = new QDateEdit(GroupBoxPeriod);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DateEdit2->setCalendarPopup(true);
    // The calendar button leaves the date's own field a pixel short of its height otherwise.
    for (QDateEdit *edit : {DateEdit1, DateEdit2})
        edit->setMinimumHeight(edit->sizeHint().height() + 1);
    {
        auto *g = new QGridLayout(GroupBoxPeriod);
        g->addWidget(CheckBoxFullTime, 0, 0, 1, 2);
        g->addWidget(new QLabel(ReportText::StartDate, GroupBoxPeriod), 1, 0);
        g->addWidget(DateEdit1, 1, 1);
        g->addWidget(new QLabel(ReportText::EndDate, GroupBoxPeriod), 2, 0);
        g->addWidget(DateEdit2, 2, 1);
        g->setColumnStretch(1, 1);
    }
    ButtonPageSet = new QPushButton(ReportText::PageSettings, PanelLeft);
    ButtonPageSet->setObjectName(QStringLiteral("ButtonPageSet"));
    ButtonFormat = new QPushButton(ReportText::FormatSettings, PanelLeft);
    ButtonPrev = new QPushButton(ReportText::PreviewButton, PanelLeft);
    ButtonPrev->setObjectName(QStringLiteral("ButtonPrev"));
    ButtonPrev->setCheckable(true);
    ButtonHelp = new QPushButton(ReportText::Help, PanelLeft);
    ButtonAction = new QPushButton(ReportText::PrintButton, PanelLeft);
    ButtonAction->setObjectName(QStringLiteral("ButtonAction"));
    ButtonAction->setDefault(true);
    ButtonCancel = new QPushButton(ReportText::Cancel, PanelLeft);

    // The panel is as wide as the five tabs need.
    PanelLeft->setFixedWidth(std::max(LeftPanelWidth, PageControl->tabBar()->sizeHint().width() + 24));
    auto *left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(6, 6, 6, 6);
    left->addWidget(PageControl, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(GroupBoxPeriod, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ButtonPageSet);
    buttons->addWidget(ButtonFormat);
    buttons->addWidget(ButtonPrev);
    buttons->addStretch(1);
    middle->addLayout(buttons);
    left->addLayout(middle);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ButtonHelp);
    bottom->addStretch(1);
    bottom->addWidget(ButtonAction);
    bottom->addWidget(ButtonCancel);
    left->addLayout(bottom);

    PanelPreview = new QWidget(this);
    PanelPreview->setObjectName(QStringLiteral("PanelPreview"));

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    fProgressPanel = new TPrintProgressPanel(this, StatusBar);
    fPagePanel = new QLabel(StatusBar);
    fPagePanel->setMinimumWidth(120);
    fZoomPanel = new QLabel(StatusBar);
    fZoomPanel->setMinimumWidth(90);
    fEmptyPanel = new QLabel(StatusBar);
    StatusBar->addWidget(fProgressPanel);
    StatusBar->addWidget(fPagePanel);
    StatusBar->addWidget(fZoomPanel);
    StatusBar->addWidget(fEmptyPanel, 1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(PanelLeft);
    top->addWidget(PanelPreview, 1);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addLayout(top, 1);
    all->addWidget(StatusBar);

    // ---- Handlers
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        // The button follows the tab even while PrepareForm fills the dialog; only the preview
        // waits for the end of the filling.
        updateActionButton();
        if (!fFilling)
            ActualiseVorschau();
    });
    // The clicked signal comes from the user alone, so these boxes need no fFilling test. The
    // date, check list and person list signals below also come when the program sets a value, and
    // there the flag holds them back.
    connect(CheckBoxMailForm, &QCheckBox::clicked, this, [this] { ActualiseVorschau(); });
    connect(CheckBoxFullTime, &QCheckBox::clicked, this, [this] { fullTimeClicked(); });
    for (QDateEdit *edit : {DateEdit1, DateEdit2})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (!fFilling)
                ActualiseVorschau();
        });
    connect(CheckListBoxPersonal, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!fFilling)
            personCheckClicked(item);
    });
    for (QComboBox *combo : {ComboBoxPers, ComboBoxPersHour, ComboBoxPersExp})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo] {
            if (!fFilling)
                personListChanged(combo);
        });
    for (QComboBox *combo : {ComboBoxCost, ComboBoxCostExp}) {
        // Unlike currentIndexChanged, activated is sent only for a choice by the user, so filling
        // or mirroring the cost fields does not come through here.
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo] {
            if (!fFilling)
                costFieldChanged(combo);
        });
        // Keys and double clicks in an editable combo box reach its line edit, so both objects are
        // watched.
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }
    SpeedButtonDropDown->installEventFilter(this);
    SpeedButtonDropDownExp->installEventFilter(this);
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, [this] { openPicker(false); });
    connect(SpeedButtonDropDownExp, &QToolButton::clicked, this, [this] { openPicker(true); });
    connect(CheckBoxInactive, &QCheckBox::clicked, this, [this](bool c) { inactiveClicked(c); });
    connect(CheckBoxInactiveExp, &QCheckBox::clicked, this, [this](bool c) { inactiveClicked(c); });
    connect(CheckBoxBudget, &QCheckBox::clicked, this, [this] { ActualiseVorschau(); });
    connect(ButtonPrev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
    connect(ButtonFormat, &QPushButton::clicked, this, [this] { ButtonFormatClick(); });
    connect(ButtonPageSet, &QPushButton::clicked, this, [this] { ButtonPageSetClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    connect(ButtonAction, &QPushButton::clicked, this, [this] { ButtonActionClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the tool bar and the preview widget. The widget holds no report data of its own: each
// time it asks for a repaint, the handler below replays the pages in fPages, without another
// query.
void TFormPrint::buildPreview()
{
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(4, 4, 4, 4);
    auto tool = [this, tools](QToolButton *&button, QStyle::StandardPixmap icon, const QString &hint, const char *name) {
        button = new QToolButton(PanelPreview);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(hint);
        tools->addWidget(button);
    };
    tool(ButtonFirst, QStyle::SP_MediaSkipBackward, ReportText::FirstPage, "ButtonFirst");
    tool(ButtonPrior, QStyle::SP_MediaSeekBackward, ReportText::PreviousPage, "ButtonPrior");
    tool(ButtonNext, QStyle::SP_MediaSeekForward, ReportText::NextPage, "ButtonNext");
    tool(ButtonLast, QStyle::SP_MediaSkipForward, ReportText::LastPage, "ButtonLast");
    tools->addSpacing(12);
    tool(ButtonZoomIn, QStyle::SP_ArrowUp, ReportText::ZoomIn, "ButtonZoomIn");
    tool(ButtonZoomOut, QStyle::SP_ArrowDown, ReportText::ZoomOut, "ButtonZoomOut");
    tool(ButtonWholePage, QStyle::SP_TitleBarNormalButton, ReportText::WholePage, "ButtonWholePage");
    tool(ButtonPageWidth, QStyle::SP_TitleBarMaxButton, ReportText::PageWidth, "ButtonPageWidth");
    ButtonZoomIn->setText(QStringLiteral("+"));
    ButtonZoomOut->setText(QStringLiteral("-"));
    tools->addStretch(1);
    Preview = new QPrintPreviewWidget(&fPreviewPrinter, PanelPreview);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    auto *l = new QVBoxLayout(PanelPreview);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addLayout(tools);
    l->addWidget(Preview, 1);
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (fPages && fPages->Count() > 0) {
            ReplayReportPages(*fPages, *printer);
            return;
        }
        // Nothing to show: one blank sheet.
        TReportPages blank;
        blank.Layout = DefaultReportPageLayout();
        blank.Pages.emplace_back();
        ReplayReportPages(blank, *printer);
    });
    // The widget also reports changes made outside this dialog's own methods, such as scrolling to
    // another page, and the status panels follow them.
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, [this] {
        updatePagePanel();
        updateZoomPanel();
    });
    // Ctrl and the mouse wheel zoom by one percent.
    for (QGraphicsView *view : Preview->findChildren<QGraphicsView *>())
        view->viewport()->installEventFilter(this);
    // The buttons may ask for page 0 or for one page too many; GotoPage brings the number back
    // into range.
    connect(ButtonFirst, &QToolButton::clicked, this, [this] { GotoPage(1); });
    connect(ButtonPrior, &QToolButton::clicked, this, [this] { GotoPage(PreviewPage() - 1); });
    connect(ButtonNext, &QToolButton::clicked, this, [this] { GotoPage(PreviewPage() + 1); });
    connect(ButtonLast, &QToolButton::clicked, this, [this] { GotoPage(PreviewPageCount()); });
    connect(ButtonZoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(ButtonZoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(ButtonWholePage, &QToolButton::clicked, this, [this] { ShowWholePage(); });
    connect(ButtonPageWidth, &QToolButton::clicked, this, [this] { ShowPageWidth(); });
}

// ---- Opening

void TFormPrint::CreateReports()
{
    // The reports are created at first need and then kept for later openings. ReadIni therefore
    // runs once per dialog, and after that the members hold the current page settings.
    if (fReportsCreated)
        return;
    fReportsCreated = true;
    TBusyCursor busy;
    // The slots are in the order of TPrintTab, as the loop index is cast to it. A slot that
    // already holds a report is left alone, and MakeReport, when set, supplies the reports in
    // place of makeReport.
    TFormRepBasis **reportSlots[PrintTabCount] = {&FormRepCost, &FormRepPers, &FormRepHour, &FormRepCombi, &FormRepExp};
    for (int t = 0; t < PrintTabCount; ++t)
        if (!*reportSlots[t])
            *reportSlots[t] = MakeReport ? MakeReport(static_cast<TPrintTab>(t), this) : makeReport(static_cast<TPrintTab>(t));
    // The other reports take the cost-unit report's logo picture.
    for (TFormRepBasis *report : {FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report && FormRepCost)
            report->QRImageLogo->Picture = FormRepCost->QRImageLogo->Picture;
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report)
            report->QRPrev = this;
    // The settings come after the reports, since ReadIni takes its default margins from the person
    // report. DistributePageSet then replaces the layouts the reports were designed with, so the
    // order cannot be turned round.
    ReadIni();
    DistributePageSet();
}

TFormRepBasis *TFormPrint::makeReport(TPrintTab Tab)
{
    // The reports read the program's settings object whenever they run.
    TDataMain *dm = dataModule();
    switch (Tab) {
    case ptCostPos:
        return new TFormRepCostUnit(dm, nullptr, this);
    case ptPersonal:
        return new TFormRepPerson(dm, nullptr, this);
    case ptHour:
        return new TFormRepWorkHour(dm, nullptr, this);
    case ptCombi:
        return new TFormRepComb(dm, nullptr, this);
    case ptSpesen:
        return new TFormRepExpens(dm, nullptr, this);
    }
    return nullptr;
}

// Fills PaperSize, OrientationHoch and the four margins. A value the user has not stored falls
// back to the person report's design margin, rounded to whole millimetres, so 12.7 becomes 13;
// without that report the default is 10.
void TFormPrint::ReadIni()
{
    // The margins the person report is designed with, to whole millimetres.
    QMarginsF design(10, 10, 10, 10);
    if (FormRepPers)
        design = FormRepPers->QuickRep.PageLayout.margins(QPageLayout::Millimeter);
    const QString printer = QStringLiteral("Printer");
    TDataMain *dm = dataModule();
    // Without a connection only the margins are set; paper size and orientation keep the values
    // the members already have.
    if (!dm || !dm->IsConnected()) {
        Lw = static_cast<int>(std::lround(design.left()));
        Rw = static_cast<int>(std::lround(design.right()));
        Tw = static_cast<int>(std::lround(design.top()));
        Bw = static_cast<int>(std::lround(design.bottom()));
        return;
    }
    PaperSize = dm->ReadControlInteger(printer, QStringLiteral("PaperSize"), 0, csCurrentUser);
    OrientationHoch = dm->ReadControlBool(printer, QStringLiteral("PaperOrientation"), true, csCurrentUser);
    Lw = dm->ReadControlInteger(printer, QStringLiteral("LeftMargin"), static_cast<int>(std::lround(design.left())),
                                csCurrentUser);
    Rw = dm->ReadControlInteger(printer, QStringLiteral("RightMargin"),
                                static_cast<int>(std::lround(design.right())), csCurrentUser);
    Tw = dm->ReadControlInteger(printer, QStringLiteral("TopMargin"), static_cast<int>(std::lround(design.top())),
                                csCurrentUser);
    Bw = dm->ReadControlInteger(printer, QStringLiteral("BottomMargin"),
                                static_cast<int>(std::lround(design.bottom())), csCurrentUser);
}

// The section and key names must stay the same as in ReadIni, or the stored values would not be
// found again. Without a connection nothing is stored and the settings last as long as this dialog
// object.
void TFormPrint::SaveIni()
{
    TDataMain *dm = dataModule();
    if (!dm || !dm->IsConnected())
        return;
    const QString printer = QStringLiteral("Printer");
    dm->WriteControlInteger(printer, QStringLiteral("PaperSize"), PaperSize, csCurrentUser);
    dm->WriteControlBool(printer, QStringLiteral("PaperOrientation"), OrientationHoch, csCurrentUser);
    dm->WriteControlInteger(printer, QStringLiteral("LeftMargin"), Lw, csCurrentUser);
    dm->WriteControlInteger(printer, QStringLiteral("RightMargin"), Rw, csCurrentUser);
    dm->WriteControlInteger(printer, QStringLiteral("TopMargin"), Tw, csCurrentUser);
    dm->WriteControlInteger(printer, QStringLiteral("BottomMargin"), Bw, csCurrentUser);
}

void TFormPrint::ButtonPageSetClick()
{
    // This makes sure ReadIni has run, so the page dialog opens with the stored settings and not
    // with the members' initial values.
    CreateReports();
    {
        TFormPageSet dialog(this, this);
        dialog.FormShow();
        if (ExecPageSet)
            ExecPageSet(dialog);
        else
            dialog.exec();
    }
    // This runs after Cancel too. The reports then get the layout of the unchanged members again,
    // which also undoes an orientation that PrinterSetup took from the print dialog.
    DistributePageSet();
    ActualiseVorschau();
}

void TFormPrint::DistributePageSet()
{
    // QMarginsF takes left, top, right, bottom. PaperSize 1 is Letter, and other values give A4,
    // as in the page dialog.
    const QPageLayout layout(QPageSize(PaperSize == 1 ? QPageSize::Letter : QPageSize::A4),
                             OrientationHoch ? QPageLayout::Portrait : QPageLayout::Landscape,
                             QMarginsF(Lw, Tw, Rw, Bw), QPageLayout::Millimeter);
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report)
            report->QuickRep.PageLayout = layout;
}

void TFormPrint::ShowForm(bool PrintOrExport)
{
    PrepareForm(PrintOrExport);
    exec();
}

// Brings the dialog into its opening state, for printing or for the export. fFilling stays set
// until the lists, dates and selections are complete, so that their signals start no preview on
// half-filled criteria; the single ActualiseVorschau at the end makes up for them.
void TFormPrint::PrepareForm(bool PrintOrExport)
{
    fFilling = true;
    InPreview = true;
    ResizeAllow = true;
    if (CancelHint)
        CancelHint();
    const bool useWorkCat = ProgramSettings && ProgramSettings->UseWorkCat;
    FrameSearch->Init([this] { SearchCriteriaChanged(); }, [this] { SearchTextChanged(); }, useWorkCat, false);
    FrameSearch->SetDateRowVisible(false);
    // -10 means that no zoom has been chosen since opening. restoreZoom then changes nothing, and
    // ButtonPrevClick turns the value into 0, the whole page.
    LastZoom = -10;

    const IMainFormRefresh *main = mainForm();
    const int page = main ? main->ActivePage() : -1;
    PrintFlag = PrintOrExport;
    setWindowTitle(PrintFlag ? ReportText::CaptionPrint : ReportText::CaptionExport);
    ButtonAction->setText(PrintFlag ? ReportText::PrintButton : ReportText::ExportButton);
    ButtonFormat->setVisible(PrintFlag);
    ButtonPageSet->setVisible(PrintFlag);
    // The working hours and combined tabs, the budget box and the page and format buttons belong
    // to printing; the export covers the three remaining tabs.
    PageControl->setTabVisible(ptHour, PrintFlag);
    PageControl->setTabVisible(ptCombi, PrintFlag);
    CheckBoxBudget->setVisible(PrintFlag);
    if (page == MainPagePersons)
        PageControl->setCurrentIndex(ptPersonal);
    else if (page == MainPageAnalysis && PrintFlag)
        PageControl->setCurrentIndex(ptHour);
    else if (page == MainPageExpenses)
        PageControl->setCurrentIndex(ptSpesen);
    else
        PageControl->setCurrentIndex(ptCostPos);
    // The reports must exist before updateActionButton is called below, because a tab without a
    // report disables printing.
    CreateReports();

    showPreviewPanel(false);
    CheckBoxBudget->setChecked(false);
    CheckBoxFullTime->setChecked(false);
    DateEdit1->setEnabled(true);
    DateEdit2->setEnabled(true);
    Progress = 0;
    ButtonPrev->setChecked(false);
    setZoom(70);

    // LastDay is taken as the first day after the period, hence the minus one: with 1 March and 1
    // April the fields show 1 and 31 March.
    if (main) {
        DateEdit1->setDate(DayNumberToDate(static_cast<qint64>(main->FirstDay())));
        DateEdit2->setDate(DayNumberToDate(static_cast<qint64>(main->LastDay()) - 1));
    } else {
        const QDate today = QDate::currentDate();
        DateEdit1->setDate(QDate(today.year(), today.month(), 1));
        DateEdit2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    }

    // The cost lists come before the cost selection further down, which looks up its item in
    // IndCost.
    FillCostLists();

    // Person lists: "Alle", then the persons in table order; the check list without "Alle".
    ComboBoxPers->clear();
    ComboBoxPersHour->clear();
    CheckListBoxPersonal->clear();
    // IndPers runs parallel to the person combo boxes: entry 0 is -1 for "Alle". The check list
    // has no such entry, so its row i belongs to IndPers[i + 1]. With the persons 7 and 12 the
    // list is -1, 7, 12; combo item 2 and check row 1 both mean person 12.
    IndPers = {-1};
    ComboBoxPers->addItem(ReportText::All);
    ComboBoxPersHour->addItem(ReportText::All);
    fOwnPersonItem = 0;
    const qint64 own = main ? main->PersonID() : -1;
    if (TDataMain *dm = dataModule(); dm && dm->IsConnected()) {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        // The query asks for no order, so names and ids must be added in the same pass to stay in
        // step. If it fails, the lists hold "Alle" alone.
        if (q.exec(QStringLiteral("SELECT FirstName, LastName, PersId FROM Pers"))) {
            while (q.next()) {
                const QString first = q.value(0).toString();
                const QString last = q.value(1).toString();
                // The blank stands only between two parts that are both there, so a person with
                // just one name gets no blank before or after it.
                const QString name = last.isEmpty() ? first : first.isEmpty() ? last : first + QLatin1Char(' ') + last;
                ComboBoxPers->addItem(name);
                ComboBoxPersHour->addItem(name);
                auto *item = new QListWidgetItem(name, CheckListBoxPersonal);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Checked);
                IndPers.append(q.value(2).toLongLong());
                if (IndPers.last() == own)
                    fOwnPersonItem = IndPers.size() - 1;
            }
        }
    }
    const bool ownOnly = main && main->PrintOwnOnly();
    // When the main window allows only the user's own rows, the person lists are set to the own
    // entry and locked, in the search frame as well. The check list is hidden, and
    // GetSuppressedPersons then returns nothing, as the reports restrict the rows by PersonID.
    if (ownOnly) {
        ComboBoxPers->setEnabled(false);
        ComboBoxPersHour->setEnabled(false);
        ComboBoxPers->setCurrentIndex(fOwnPersonItem);
        ComboBoxPersHour->setCurrentIndex(fOwnPersonItem);
        CheckListBoxPersonal->hide();
        FrameSearch->LabelPers->setEnabled(false);
        FrameSearch->ComboBoxPers->setEnabled(false);
        const int frameItem = static_cast<int>(FrameSearch->PersList.indexOf(own));
        FrameSearch->ComboBoxPers->setCurrentIndex(std::max(0, frameItem));
    } else {
        ComboBoxPers->setEnabled(true);
        ComboBoxPersHour->setEnabled(true);
        ComboBoxPers->setCurrentIndex(0);
        ComboBoxPersHour->setCurrentIndex(0);
        CheckListBoxPersonal->show();
        FrameSearch->LabelPers->setEnabled(true);
        FrameSearch->ComboBoxPers->setEnabled(true);
        FrameSearch->ComboBoxPers->setCurrentIndex(0);
    }
    // The mail form needs a single person, so it is off for "Alle"; personListChanged keeps the
    // same rule later.
    CheckBoxMailForm->setEnabled(ComboBoxPersHour->currentIndex() > 0);
    if (!CheckBoxMailForm->isEnabled())
        CheckBoxMailForm->setChecked(false);

    // The cost selection follows the main window's cost page.
    GroupSel = -1;
    qint64 nodeId = 0;
    bool isFolder = false;
    if (main && page == MainPageCost && main->SelectedCostNode(nodeId, isFolder)) {
        if (isFolder) {
            GroupSel = nodeId;
            // A folder is no item of the list. The index goes to 0 and the path is then written
            // into the edit field; GroupSel, not the index, carries the choice.
            ComboBoxCost->setCurrentIndex(0);
            if (TDataMain *dm = dataModule())
                ComboBoxCost->setEditText(dm->GetGroupPath(nodeId));
        } else {
            // IndCost gives the combo item for a cost unit id: if IndCost[5] is 3, unit 5 selects
            // item 3. An id outside the list, or one without an item, selects "Alle".
            const int item = nodeId >= 0 && nodeId < IndCost.size() ? IndCost[static_cast<int>(nodeId)] : -1;
            ComboBoxCost->setCurrentIndex(std::max(0, item));
        }
    } else {
        ComboBoxCost->setCurrentIndex(0);
    }
    ComboBoxCostExp->setCurrentIndex(ComboBoxCost->currentIndex());
    ComboBoxCostExp->setEditText(ComboBoxCost->currentText());
    GroupSelExp = -1;
    ComboBoxPersExp->clear();
    for (int i = 0; i < ComboBoxPers->count(); ++i)
        ComboBoxPersExp->addItem(ComboBoxPers->itemText(i));
    // Seeing the expenses of others needs a right of its own. Without it the list stays on the
    // user's entry and is disabled, and this is also why personListChanged passes over disabled
    // lists.
    const bool expenseAll = main && UserRights::HasRight(main->KeyLevel(), UserRights::rbExpenseAll);
    ComboBoxPersExp->setEnabled(expenseAll && ComboBoxPers->isEnabled());
    ComboBoxPersExp->setCurrentIndex(expenseAll && !ownOnly ? 0 : fOwnPersonItem);

    ResizeAllow = false;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    InPreview = false;
    // The flags change before the last three calls, because ActualiseVorschau returns at once
    // while fFilling is set. The preview is still closed here, so that call only brings the budget
    // box up to date.
    fFilling = false;
    fOpen = true;
    updateActionButton();
    applyResizeAllow();
    ActualiseVorschau();
}

void TFormPrint::updateActionButton()
{
    // A tab whose report does not exist yet cannot print; the export needs no report.
    ButtonAction->setEnabled(!PrintFlag || ReportOfTab(ActiveTab()) != nullptr);
}

// Reads the cost units once and fills both cost fields from them, with or without inactive units.
// Without a connection the fields hold only "Alle", and IndCost and CostNames are empty.
void TFormPrint::FillCostLists()
{
    TDataMain *dm = dataModule();
    QVector<int> ids;
    QStringList paths;
    IndCost.clear();
    CostNames.clear();
    if (dm && dm->IsConnected())
        paths = CheckBoxInactive->isChecked() ? dm->FillAllCostCenters(IndCost, CostNames, ids, 1)
                                              : dm->FillActiveCostCenters(IndCost, CostNames, ids, 1);
    // The old value is put back and not simply false, since PrepareForm calls this in the middle
    // of its own filling.
    const bool filling = fFilling;
    fFilling = true;
    fillCostCombo(ComboBoxCost, paths, ids);
    fillCostCombo(ComboBoxCostExp, paths, ids);
    fFilling = filling;
}

void TFormPrint::fillCostCombo(QComboBox *Combo, const QStringList &Paths, const QVector<int> &Ids)
{
    Combo->clear();
    Combo->addItem(ReportText::All, -1);
    // The id list has one more entry in front, for "Alle", so path i belongs to Ids[i + 1]. With
    // the ids -1, 4, 9 the first path carries 4 and the second 9. A path without an id gets -1,
    // which SetUpOf passes on as no single unit.
    for (int i = 0; i < Paths.size(); ++i)
        Combo->addItem(Paths[i], i + 1 < Ids.size() ? Ids[i + 1] : -1);
}

// ---- Criteria

TPrintTab TFormPrint::ActiveTab() const { return static_cast<TPrintTab>(PageControl->currentIndex()); }

// May return null; callers test for it, since a report can be missing for a tab.
TFormRepBasis *TFormPrint::ReportOfTab(TPrintTab Tab) const
{
    switch (Tab) {
    case ptCostPos:
        return FormRepCost;
    case ptPersonal:
        return FormRepPers;
    case ptHour:
        return FormRepHour;
    case ptCombi:
        return FormRepCombi;
    case ptSpesen:
        return FormRepExp;
    }
    return nullptr;
}

// Returns the ids of the unticked persons, separated by commas, or an empty text when nobody is
// left out. With IndPers -1, 7, 12, 15 and only the second row unticked, the result is "12".
QString TFormPrint::GetSuppressedPersons() const
{
    const IMainFormRefresh *main = mainForm();
    if (main && main->PrintOwnOnly())
        return QString();
    QStringList ids;
    for (int i = 0; i < CheckListBoxPersonal->count(); ++i)
        if (CheckListBoxPersonal->item(i)->checkState() != Qt::Checked && i + 1 < IndPers.size())
            ids << QString::number(IndPers[i + 1]);
    return ids.join(QLatin1Char(','));
}

// Reads the controls into one record, so preview, print and export work from the same reading of
// the dialog. Apart from the common values only the fields of the given tab are filled; the rest
// keep the record's defaults.
TPrintSetUp TFormPrint::SetUpOf(TPrintTab Tab) const
{
    TPrintSetUp s;
    const IMainFormRefresh *main = mainForm();
    const TSettings *settings = ProgramSettings;
    s.Tab = Tab;
    s.DateFlag = !CheckBoxFullTime->isChecked();
    s.Start = DateEdit1->date();
    s.End = DateEdit2->date();
    TDataMain *dm = dataModule();
    // Printed reports follow the print setting for decimal hours, the export follows the data
    // module's own flag.
    s.UseDecimalHours = PrintFlag ? (settings && settings->UseIndustrie4Prt) : (dm && dm->UseIndustrieMinutes);
    s.UseWorkCat = settings && settings->UseWorkCat;
    s.UseLongCName = settings && settings->UseLongCName;
    s.PrintExpOne = main && main->PrintOwnOnly();
    s.PersonID = main ? main->PersonID() : -1;
    switch (Tab) {
    case ptCostPos:
        // A folder goes before a single unit: with GroupSel 12 the unit is -1 whatever item is
        // current. Index 0, "Alle", gives -1 as well, so the report has to look at GroupSel to
        // tell the two apart.
        s.CostId = ComboBoxCost->currentIndex() > 0 && GroupSel <= 0 ? ComboBoxCost->currentData().toLongLong() : -1;
        s.GroupSel = GroupSel;
        s.UseBudget = CheckBoxBudget->isChecked();
        s.SuppressedPersons = GetSuppressedPersons();
        break;
    case ptPersonal:
        // The default of -1 also covers a combo box without a current item, which then counts as
        // all persons.
        s.PersId = IndPers.value(ComboBoxPers->currentIndex(), -1);
        break;
    case ptHour:
        s.PersId = IndPers.value(ComboBoxPersHour->currentIndex(), -1);
        s.MailForm = CheckBoxMailForm->isChecked();
        break;
    case ptCombi:
        s.UseDecimalHours = settings && settings->UseIndustrie4Prt;
        s.FramePersId = FrameSearch->SelectedPersonId();
        s.FrameCostId = FrameSearch->ComboBoxCost->currentIndex() > 0
                            ? FrameSearch->ComboBoxCost->currentData().toLongLong()
                            : -1;
        s.FrameGroupSel = FrameSearch->GroupSel;
        s.FrameSearchText = FrameSearch->EditSearchText->text();
        s.CatList = FrameSearch->WorkIndex2;
        s.CatChecked = FrameSearch->CategoryChecks();
        break;
    case ptSpesen:
        s.ExpPersId = IndPers.value(ComboBoxPersExp->currentIndex(), -1);
        s.ExpCostId =
            ComboBoxCostExp->currentIndex() > 0 && GroupSelExp <= 0 ? ComboBoxCostExp->currentData().toLongLong() : -1;
        s.GroupSelExp = GroupSelExp;
        break;
    }
    return s;
}

// Each case checks that the report is of the tab's own class and calls its setters with the values
// it needs. If the cast fails, the code leaves the switch and passes the whole record to
// SetUpForPrint. A null report is ignored.
void TFormPrint::setUpReport(TFormRepBasis *Report, TPrintTab Tab)
{
    if (!Report)
        return;
    const TPrintSetUp s = SetUpOf(Tab);
    switch (Tab) {
    case ptCostPos:
        if (auto *r = qobject_cast<TFormRepCostUnit *>(Report)) {
            r->SetCost(s.CostId, s.GroupSel, s.UseWorkCat, s.UseBudget, s.UseDecimalHours);
            r->SetDates(s.DateFlag, s.Start, s.End, s.PrintExpOne, s.PersonID, s.SuppressedPersons);
            return;
        }
        break;
    case ptPersonal:
        if (auto *r = qobject_cast<TFormRepPerson *>(Report)) {
            r->SetPers(s.PersId, s.UseWorkCat, s.UseLongCName, s.UseDecimalHours);
            r->SetDates(s.DateFlag, s.Start, s.End);
            return;
        }
        break;
    case ptHour:
        if (auto *r = qobject_cast<TFormRepWorkHour *>(Report)) {
            r->SetPers(s.PersId, s.MailForm);
            r->SetDates(s.DateFlag, s.Start, s.End);
            return;
        }
        break;
    case ptCombi:
        if (auto *r = qobject_cast<TFormRepComb *>(Report)) {
            r->SetDates(s.DateFlag, s.Start, s.End);
            r->SetFilter(s.FramePersId, s.FrameCostId, s.FrameGroupSel, s.FrameSearchText, s.CatList, s.CatChecked,
                         s.UseWorkCat, s.UseLongCName, s.UseDecimalHours);
            return;
        }
        break;
    case ptSpesen:
        if (auto *r = qobject_cast<TFormRepExpens *>(Report)) {
            r->SetDates(s.DateFlag, s.Start, s.End);
            r->SetFilter(s.ExpPersId, s.ExpCostId, s.GroupSelExp, s.UseLongCName);
            return;
        }
        break;
    }
    // A report of another kind (the tests' stand-ins) takes the criteria as they are.
    Report->SetUpForPrint(s);
}

// Passes the heading settings to a report. Without a settings object it uses one text line and
// prints date and time.
void TFormPrint::applySetLogo(TFormRepBasis *Report)
{
    if (!Report)
        return;
    const TSettings *s = ProgramSettings;
    Report->SetLogo(s ? s->TextLines : 1, s ? s->DTPrint : true, s ? s->TimePrint : true);
}

void TFormPrint::personListChanged(QComboBox *Source)
{
    // Setting the other lists sends their change signals, which would call this method again for
    // each of them; the flag stops that. The index can be copied because the three lists hold the
    // same persons in the same order.
    fFilling = true;
    for (QComboBox *combo : {ComboBoxPers, ComboBoxPersHour, ComboBoxPersExp})
        // A list the user may not change (the expenses of others without the right) keeps its
        // person: following the others would show what it must not.
        if (combo != Source && combo->isEnabled() && Source->currentIndex() < combo->count())
            combo->setCurrentIndex(Source->currentIndex());
    fFilling = false;
    CheckBoxMailForm->setEnabled(ComboBoxPersHour->currentIndex() > 0);
    if (!CheckBoxMailForm->isEnabled())
        CheckBoxMailForm->setChecked(false);
    ActualiseVorschau();
}

// Keeps the cost fields of the two tabs alike. The folder members use one code: above 0 a folder's
// id, 0 for "Alle", and -1 for a single cost unit.
void TFormPrint::costFieldChanged(QComboBox *Source)
{
    qint64 &value = Source == ComboBoxCost ? GroupSel : GroupSelExp;
    // Index 0 alone does not prove that "Alle" is chosen, because a folder's path is shown at
    // index 0 too; the text decides. A text that matches no item leaves the member unchanged.
    if (Source->currentIndex() == 0 && Source->currentText() == Source->itemText(0))
        value = 0;
    else if (Source->findText(Source->currentText(), Qt::MatchExactly) >= 0)
        value = -1;
    QComboBox *other = Source == ComboBoxCost ? ComboBoxCostExp : ComboBoxCost;
    fFilling = true;
    // The index goes first, because changing it overwrites the edit field; the text set afterwards
    // can then be a folder's path.
    other->setCurrentIndex(Source->currentIndex());
    other->setEditText(Source->currentText());
    fFilling = false;
    (Source == ComboBoxCost ? GroupSelExp : GroupSel) = value;
    ActualiseVorschau();
}

void TFormPrint::openPicker(bool Expense)
{
    TFormPopupCost *p = picker();
    // The picker is shared by both fields, so it is not opened again while it is visible. InhibtCb
    // blocks it after a closing, until eventFilter clears the flag.
    if (!p || p->isVisible() || InhibtCb)
        return;
    QComboBox *combo = Expense ? ComboBoxCostExp : ComboBoxCost;
    // The picker reports back through the callback, which names the field it was opened for; the
    // reading of the choice is left to costPickerEnded.
    p->ShowPopup(combo, &IndCost, 160, [this, Expense] { Expense ? EndPopupCostExp() : EndPopupCost(); },
                 CheckBoxInactive->isChecked(), PrintFlag);
}

void TFormPrint::costPickerEnded(bool Expense)
{
    QToolButton *button = Expense ? SpeedButtonDropDownExp : SpeedButtonDropDown;
    // If the pointer is outside the drop-down button when the picker closes, further openings are
    // blocked. A pointer moving over a drop-down button or a picker key in a cost field lifts the
    // block in eventFilter.
    InhibtCb = !button->rect().contains(button->mapFromGlobal(QCursor::pos()));
    QComboBox *combo = Expense ? ComboBoxCostExp : ComboBoxCost;
    QComboBox *other = Expense ? ComboBoxCost : ComboBoxCostExp;
    TFormPopupCost *p = picker();
    // The picker knows the folder chosen, but "Alle" is recognised by the field's text and stored
    // as 0, the same code as in costFieldChanged.
    qint64 value = p ? p->GroupSel : -1;
    if (combo->currentText() == combo->itemText(0))
        value = 0;
    (Expense ? GroupSelExp : GroupSel) = value;
    ActualiseVorschau();
    // The field on the other tab takes over index, text and folder; the flag keeps this from
    // counting as a change by the user.
    fFilling = true;
    other->setCurrentIndex(combo->currentIndex());
    other->setEditText(combo->currentText());
    fFilling = false;
    (Expense ? GroupSel : GroupSelExp) = value;
}

void TFormPrint::EndPopupCost() { costPickerEnded(false); }
void TFormPrint::EndPopupCostExp() { costPickerEnded(true); }

// The loop looks for a remaining tick before anything is refreshed, so a report is not asked for
// with everybody left out. Clearing the last tick sets it again at once.
void TFormPrint::personCheckClicked(QListWidgetItem *Item)
{
    bool anyChecked = false;
    for (int i = 0; i < CheckListBoxPersonal->count(); ++i)
        anyChecked = anyChecked || CheckListBoxPersonal->item(i)->checkState() == Qt::Checked;
    if (!anyChecked) {
        // At least one person stays ticked: the one just clicked, or the first.
        fFilling = true;
        // Setting the tick sends itemChanged again, hence the flag around it. With an empty list
        // there is no item to keep, and nothing happens.
        QListWidgetItem *keep = Item ? Item : CheckListBoxPersonal->item(0);
        if (keep)
            keep->setCheckState(Qt::Checked);
        fFilling = false;
    }
    ActualiseVorschau();
}

// The two boxes are one setting shown on two tabs. They must agree, because FillCostLists and
// openPicker read only CheckBoxInactive.
void TFormPrint::inactiveClicked(bool Checked)
{
    const bool filling = fFilling;
    fFilling = true;
    CheckBoxInactive->setChecked(Checked);
    CheckBoxInactiveExp->setChecked(Checked);
    fFilling = filling;
    FillCostLists();
}

void TFormPrint::fullTimeClicked()
{
    // The dates stay in the disabled fields and are still passed on; DateFlag tells the reports
    // and the export to ignore them.
    const bool noDates = CheckBoxFullTime->isChecked();
    DateEdit1->setEnabled(!noDates);
    DateEdit2->setEnabled(!noDates);
    ActualiseVorschau();
}

void TFormPrint::SearchCriteriaChanged()
{
    if (PreviewShown())
        ActualiseVorschau();
}

void TFormPrint::SearchTextChanged()
{
    // Typing a search text closes the preview, as the preview button does.
    if (PreviewShown())
        ButtonPrevClick();
}

// Brings the budget box and its red note into line with the cost selection. ActualiseVorschau
// calls it even with the preview closed, since the box matters for printing as well.
void TFormPrint::updateBudgetBox()
{
    // isVisible is also false on another tab or before the dialog shows. isVisibleTo asks only
    // whether the box itself is hidden within its tab, which is so for the export, and then there
    // is nothing to update.
    if (!CheckBoxBudget->isVisible() && !CheckBoxBudget->isVisibleTo(TabSheetCostPos))
        return;
    // A budget belongs to a folder or to "Alle", so a single cost unit, GroupSel -1, disables the
    // box.
    CheckBoxBudget->setEnabled(GroupSel != -1);
    TDataMain *dm = dataModule();
    // The conditions are tested from left to right, so the budget is asked for only when the box
    // is enabled and ticked and there is a connection.
    const bool noBudget = CheckBoxBudget->isEnabled() && CheckBoxBudget->isChecked() && dm && dm->IsConnected() &&
                          dm->GetCostGroupBudgetPensum(GroupSel) == 0;
    LabelNoBudget->setVisible(noBudget);
}

// ---- Preview

bool TFormPrint::PreviewShown() const { return !PanelPreview->isHidden(); }

// With the preview the user may enlarge the dialog from MinWidth upwards; without it the size is
// fixed. The fixed width is the current one, so the dialog must have its new width before this is
// called.
void TFormPrint::applyResizeAllow()
{
    if (ResizeAllow) {
        setMinimumSize(MinWidth, BigHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(width(), BigHeight);
    }
}

// Opens or closes the preview half and gives the dialog the matching width. The old size limits
// are lifted before each resize, since the fixed size set by applyResizeAllow would otherwise hold
// the dialog at its former width; the new limits follow at the end.
void TFormPrint::showPreviewPanel(bool Show)
{
    const QRect before = geometry();
    if (!Show) {
        ButtonPrev->setChecked(false);
        PanelPreview->hide();
        ResizeAllow = false;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(PanelLeft->width(), BigHeight);
    } else {
        ResizeAllow = true;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(BigWidth, BigHeight);
        ButtonPrev->setChecked(true);
        PanelPreview->show();
    }
    applyResizeAllow();
    // The dialog grows and shrinks around its middle. With a width of 430 at x 600 the centre is
    // 814, and at a width of 1180 the new x is 814 - 590 = 224.
    if (isVisible())
        move(before.center().x() - width() / 2, before.top());
}

// Works as a switch: with the preview open it stops a run and closes the panel, otherwise it opens
// the panel and builds the pages. SearchTextChanged relies on the closing half.
void TFormPrint::ButtonPrevClick()
{
    if (PreviewShown()) {
        cancelRuns();
        showPreviewPanel(false);
        return;
    }
    showPreviewPanel(true);
    // The heading settings may have changed while the preview was closed, so the reports get them
    // again.
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        applySetLogo(report);
    if (LastZoom == -10)
        LastZoom = 0;
    runPreview();
}

// The common end of the criteria handlers. With the preview closed it does no more than update the
// budget box, so changing criteria costs no report run.
void TFormPrint::ActualiseVorschau()
{
    if (fFilling)
        return;
    updateBudgetBox();
    if (!PreviewShown())
        return;
    // This can be reached from inside a run, because runProgress handles pending events. Starting
    // a second run here would nest it in the first, so only the wish is noted and the loop in
    // runPreview carries it out.
    if (fRunning || AnyReportRunning()) {
        // The run in progress shows old criteria: it stops, and the preview starts again with
        // the newest ones once it has stopped.
        fRerun = true;
        cancelRuns();
        return;
    }
    runPreview();
}

bool TFormPrint::AnyReportRunning() const
{
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report && report->Running())
            return true;
    return false;
}

void TFormPrint::cancelRuns()
{
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report && report->Running())
            report->Cancel();
}

// Called by a report with its percentage while it prepares its pages. The result says whether to
// go on: it is false once the dialog has closed or newer criteria are waiting.
bool TFormPrint::runProgress(int Percent)
{
    // The bar only moves forward: after 40, a report of 38 changes nothing and does not restart
    // the timer.
    if (Percent / 100.0 > Progress) {
        Progress = Percent / 100.0;
        redrawStatus();
        TimerEndPreview.start();
    }
    // Events are handled once per slice and not at each call, which keeps the dialog usable
    // without slowing the run by much.
    if (runClock().elapsed() - fSliceStart >= SliceMs) {
        // An event handler may delete the dialog. The pointer then becomes null, and the method
        // must return without touching a member.
        QPointer<TFormPrint> alive(this);
        QCoreApplication::processEvents();
        if (!alive)
            return false;
        if (OnRunSlice)
            OnRunSlice();
        // Read again after the events, so the time they took does not count towards the next
        // slice.
        fSliceStart = runClock().elapsed();
    }
    return fOpen && !fRerun;
}

// Prepares the pages of the active tab and shows them, repeating as long as criteria changed
// during the run. Each round reads tab and controls afresh; three changes during one run therefore
// lead to one more round with the latest state, not to three.
void TFormPrint::runPreview()
{
    // A call from an event inside the run returns here; the outer loop is still working.
    if (fRunning)
        return;
    fRunning = true;
    // Prepare calls runProgress, which handles events, so the dialog may be gone when Prepare
    // returns. This is checked before a member is used again.
    QPointer<TFormPrint> alive(this);
    do {
        fRerun = false;
        TBusyCursor busy;
        Progress = 0;
        redrawStatus();
        const TPrintTab tab = ActiveTab();
        TFormRepBasis *report = ReportOfTab(tab);
        if (!report) {
            // No report for this tab yet: the preview stays empty.
            fPages.reset();
            Preview->updatePreview();
            pagesAvailable();
            break;
        }
        setUpReport(report, tab);
        applySetLogo(report);
        InPreview = true;
        fSliceStart = runClock().elapsed();
        std::shared_ptr<const TReportPages> pages = report->Prepare([this](int p) { return runProgress(p); });
        if (!alive)
            return;
        InPreview = false;
        // If the dialog or the preview was closed during the run, the pages are dropped.
        if (!fOpen || !PreviewShown())
            break;
        // Pages of a stopped run are incomplete, and pages made before a change are out of date;
        // neither replaces what the preview shows.
        if (!pages->Cancelled && !fRerun)
            ShowPages(report, pages);
    } while (fRerun && fOpen && PreviewShown());
    // Cleared here as well, because leaving the loop on closing can leave the wish set, and
    // runProgress would then stop the next run at once.
    fRerun = false;
    fRunning = false;
    Progress = 0;
    redrawStatus();
}

void TFormPrint::ShowPages(TFormRepBasis *, std::shared_ptr<const TReportPages> Pages)
{
    // The pages must be in place before updatePreview, whose paint request reads fPages. The
    // shared pointer keeps them as long as the preview needs them, and the previous set is let go
    // here.
    fPages = std::move(Pages);
    Preview->setCurrentPage(1);
    Preview->updatePreview();
    pagesAvailable();
}

void TFormPrint::pagesAvailable()
{
    restoreZoom();
    updatePagePanel();
    updateZoomPanel();
    Progress = 1;
    redrawStatus();
    TimerEndPreview.start();
}

// Takes back the busy state when the timer fires during a run. Override cursors are stacked, so
// they are removed until none is left; otherwise the pointer would still show the next one below.
void TFormPrint::EndPreview()
{
    QApplication::restoreOverrideCursor();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    InPreview = false;
    redrawStatus();
}

void TFormPrint::redrawStatus() { fProgressPanel->update(); }

int TFormPrint::PreviewPage() const { return Preview->currentPage(); }
int TFormPrint::PreviewPageCount() const { return fPages ? fPages->Count() : 0; }

// Without pages the method must return first, as the range from 1 to 0 would be invalid for
// std::clamp. With 12 pages, the next button on page 12 asks for 13 and stays on 12.
void TFormPrint::GotoPage(int Page)
{
    if (PreviewPageCount() == 0)
        return;
    Preview->setCurrentPage(std::clamp(Page, 1, PreviewPageCount()));
    updatePagePanel();
}

void TFormPrint::updatePagePanel()
{
    const int count = PreviewPageCount();
    fPagePanel->setText(count > 0 ? FormatText(ReportText::PageOf, {PreviewPage(), count}) : QString());
}

int TFormPrint::CurrentZoom() const { return fZoom; }

void TFormPrint::updateZoomPanel()
{
    // When the page is fitted, the widget works out the factor itself, so it is read back: 0.734
    // shows as 73%. With a zoom set by number, fZoom is already exact and is kept.
    if (Preview->zoomMode() != QPrintPreviewWidget::CustomZoom)
        fZoom = static_cast<int>(std::lround(Preview->zoomFactor() * 100));
    fZoomPanel->setText(ReportText::ZoomPrefix + QString::number(fZoom) + QLatin1Char('%'));
}

void TFormPrint::setZoom(int Percent)
{
    // Stored before the widget is changed, because its previewChanged signal updates the zoom
    // panel from this value.
    fZoom = Percent;
    Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    Preview->setZoomFactor(Percent / 100.0);
    updateZoomPanel();
}

void TFormPrint::restoreZoom()
{
    // LastZoom is a percentage above 0, 0 for the whole page and -1 for the page width. The two
    // fits are worked out again for the new pages, since paper or orientation may differ from the
    // last run. The opening value -10 matches no case.
    if (LastZoom > 0)
        setZoom(LastZoom);
    else if (LastZoom == 0)
        ShowWholePage();
    else if (LastZoom == -1)
        ShowPageWidth();
}

// Serves the buttons with steps of ten and the mouse wheel with steps of one. The limits are
// tested before the step: from 70 percent the buttons reach 300 or 10 exactly, and the next step
// is refused. The result is remembered as a percentage, which ends a fit to page or width.
void TFormPrint::ZoomStep(int Delta)
{
    if (Delta > 0 && fZoom >= 300)
        return;
    if (Delta < 0 && fZoom <= 10)
        return;
    setZoom(fZoom + Delta);
    LastZoom = fZoom;
}

void TFormPrint::ZoomIn() { ZoomStep(10); }
void TFormPrint::ZoomOut() { ZoomStep(-10); }

void TFormPrint::ShowWholePage()
{
    Preview->fitInView();
    fZoom = static_cast<int>(std::lround(Preview->zoomFactor() * 100));
    // Remembered as a mode and not as the percentage just read, so restoreZoom fits the page again
    // after the next run.
    LastZoom = 0;
    updateZoomPanel();
}

void TFormPrint::ShowPageWidth()
{
    // Works like ShowWholePage but remembers -1, so later pages are fitted to the width again.
    Preview->fitToWidth();
    fZoom = static_cast<int>(std::lround(Preview->zoomFactor() * 100));
    LastZoom = -1;
    updateZoomPanel();
}

// The texts of the four status panels by number. The first panel is painted and holds no text, so
// its percentage is worked out here with the same rounding as in its paintEvent; an unknown number
// gives an empty text.
QString TFormPrint::StatusPanelText(int Panel) const
{
    switch (Panel) {
    case 0:
        return Progress > 0 ? QString::number(static_cast<int>(std::trunc(Progress * 100 + 0.5))) + QLatin1Char('%')
                            : QString();
    case 1:
        return fPagePanel->text();
    case 2:
        return fZoomPanel->text();
    case 3:
        return fEmptyPanel->text();
    default:
        return QString();
    }
}

// ---- Printing

bool TFormPrint::PrinterSetup()
{
    CreateReports();
    // The print dialog starts from the paper, margins and orientation of the report about to be
    // printed.
    if (TFormRepBasis *report = ReportOfTab(ActiveTab()))
        Printer.setPageLayout(report->QuickRep.PageLayout);
    if (!ExecPrintDialog || !ExecPrintDialog(Printer))
        return false;
    // The orientation chosen goes to every report; it is not stored.
    const QPageLayout::Orientation orientation = Printer.pageLayout().orientation();
    // This must happen before the pages are prepared, so that they are laid out for the
    // orientation chosen. Paper size and margins from the print dialog are not taken over into the
    // reports.
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        if (report)
            report->QuickRep.PageLayout.setOrientation(orientation);
    return true;
}

void TFormPrint::ButtonActionClick()
{
    // For the export the dialog closes afterwards whatever came of it, even when no file was
    // chosen; printing leaves the dialog open.
    if (!PrintFlag) {
        StartExport(ActiveTab() == ptSpesen);
        accept();
        return;
    }
    TFormRepBasis *report = ReportOfTab(ActiveTab());
    if (!report)
        return;
    if (!PrinterSetup())
        return;
    // Set up only after the print dialog was confirmed, so cancelling it leaves a running preview
    // and the report's criteria alone.
    cancelRuns();
    setUpReport(report, ActiveTab());
    applySetLogo(report);
    TBusyCursor busy;
    InPreview = true;
    fSliceStart = runClock().elapsed();
    QPointer<TFormPrint> alive(this);
    std::shared_ptr<const TReportPages> pages = report->Prepare([this](int p) { return runProgress(p); });
    // Preparing the pages handles events as in the preview, so the dialog may no longer exist at
    // this point.
    if (!alive)
        return;
    InPreview = false;
    // Nothing is sent to the printer unless the pages are complete and the dialog is still open.
    if (pages->Cancelled || !fOpen)
        return;
    // The values 1 and 0 stand for no page range; they are replaced only when the user asked for
    // one.
    int from = 1, to = 0;
    if (Printer.printRange() == QPrinter::PageRange) {
        from = Printer.fromPage();
        to = Printer.toPage();
    }
    // A printer that makes copies itself gets the pages once, otherwise they are replayed for each
    // copy. For three copies that means 1 in the first case and 3 in the second.
    const int copies = Printer.supportsMultipleCopies() ? 1 : Printer.copyCount();
    ReplayReportPages(*pages, Printer, from, to, copies);
}

void TFormPrint::ButtonFormatClick()
{
    if (ShowFormPrint)
        ShowFormPrint();
    else if (FormSettings)
        FormSettings->ShowFormPrint();
    // The format page may have changed the heading settings, so the reports get them before the
    // preview is built again.
    for (TFormRepBasis *report : {FormRepCost, FormRepPers, FormRepHour, FormRepCombi, FormRepExp})
        applySetLogo(report);
    ActualiseVorschau();
}

void TFormPrint::ButtonHelpClick() { HLHelp::ShowTopic(PrintFlag ? ReportText::HelpPrint : ReportText::HelpExport); }

// ---- Events

void TFormPrint::done(int r)
{
    // A run stops; nothing of it reaches the closed dialog.
    fOpen = false;
    cancelRuns();
    if (isMinimized())
        showNormal();
    QDialog::done(r);
}

// Closing by the window frame comes here first. QDialog then rejects a visible dialog, which leads
// through done as well; repeating these steps there changes nothing.
void TFormPrint::closeEvent(QCloseEvent *event)
{
    if (isMinimized())
        showNormal();
    fOpen = false;
    cancelRuns();
    QDialog::closeEvent(event);
}

// Handles events of the preview's views, the cost fields and the drop-down buttons; returning true
// keeps an event from its target. Both cost fields and their line edits are used without a test,
// so they must exist before the filter is installed on anything.
bool TFormPrint::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel zooms only together with Ctrl; without it the event goes on and scrolls. Just the
    // direction counts, so a fast turn of the wheel is still one percent per event.
    if (event->type() == QEvent::Wheel && PreviewShown()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                ZoomStep(delta > 0 ? 1 : -1);
            return true;
        }
    }
    const bool costField = watched == ComboBoxCost || watched == ComboBoxCost->lineEdit();
    const bool costFieldExp = watched == ComboBoxCostExp || watched == ComboBoxCostExp->lineEdit();
    if ((watched == SpeedButtonDropDown || watched == SpeedButtonDropDownExp) &&
        (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove))
        InhibtCb = false;
    // A picker key or a typed character opens the picker instead of changing the field. Clearing
    // InhibtCb first matters, since openPicker would otherwise ignore a key pressed after the
    // pointer had left the button.
    if ((costField || costFieldExp) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (TFormPopupCost::IsPickerKey(key->key()) || TFormPopupCost::IsTypedCharacter(key)) {
            // A typed character is dropped: the cost unit is chosen in the picker.
            InhibtCb = false;
            openPicker(costFieldExp);
            return true;
        }
    }
    if ((costField || costFieldExp) && event->type() == QEvent::MouseButtonDblClick) {
        openPicker(costFieldExp);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Export

bool TFormPrint::question(const QString &Text)
{
    // Questions and messages go through function objects when these are set, so the export can run
    // without a box waiting for an answer.
    return AskQuestion ? AskQuestion(Text) : AskQuestionBox(this, mtWarning, Text);
}

void TFormPrint::message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
    else
        ShowMessageBox(this, Type, Text);
}

// Asks for the file, turns the dialog's state into export criteria and lets the row writer fill
// the file. The target is replaced only by the commit near the end, so each earlier return leaves
// an existing file alone.
void TFormPrint::StartExport(bool ExpensesOrJournal)
{
    TDataMain *dm = dataModule();
    if (!dm || !dm->IsConnected())
        return;
    int filter = ekCsv;
    QString name;
    if (ChooseExportFile) {
        name = ChooseExportFile(filter);
    } else {
        QFileDialog dialog(this, ReportText::ExportSaveCaption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Our own dialog: its filters match names in any letter case; the question whether to
        // replace a file is asked below.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // The order must match TExportKind, which counts from 1: the index found plus one is the
        // kind, so the second filter gives 2, the tab-separated text. A filter that is not found
        // gives 0 and falls back to CSV below.
        const QStringList filters = {ReportText::ExportFilterCsv, ReportText::ExportFilterTxt,
                                     ReportText::ExportFilterHtml};
        dialog.setNameFilters(filters);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            name = dialog.selectedFiles().first();
            filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        }
    }
    if (name.isEmpty())
        return;
    const TExportKind kind = filter == ekTxt ? ekTxt : filter == ekHtml ? ekHtml : ekCsv;
    // The kind follows the filter; only a name without extension gets the filter's.
    if (QFileInfo(name).suffix().isEmpty())
        name += kind == ekTxt ? QStringLiteral(".txt") : kind == ekHtml ? QStringLiteral(".htm") : QStringLiteral(".csv");
    // Asked only now, because the extension may just have been added: "march" with the HTML filter
    // becomes "march.htm", and that is the name to test. A name with its own extension is kept, so
    // "march.csv" with the text filter holds tab-separated rows.
    if (QFileInfo::exists(name) && !question(ReportText::ExportOverwrite))
        return;

    TExportCriteria c;
    c.Expenses = ExpensesOrJournal;
    c.Kind = kind;
    // Expenses use their own tab's fields, journal rows those of the active tab.
    const TPrintSetUp setUp = SetUpOf(ExpensesOrJournal ? ptSpesen : ActiveTab());
    c.DateFlag = setUp.DateFlag;
    c.Start = setUp.Start;
    c.End = setUp.End;
    c.UseWorkCat = setUp.UseWorkCat;
    c.DecimalHours = dm->UseIndustrieMinutes;
    c.PrintExpOne = setUp.PrintExpOne;
    c.OwnPersonId = setUp.PersonID;
    if (ExpensesOrJournal) {
        c.CostId = setUp.ExpCostId;
        // The row writer expects 0 for no folder, so the dialog's -1 for a single unit is turned
        // into 0. SetUpOf has already set the unit to -1 when a folder is chosen.
        c.CostFolder = GroupSelExp > 0 ? GroupSelExp : 0;
        c.PersId = setUp.ExpPersId;
    } else if (ActiveTab() == ptPersonal) {
        c.PersonTab = true;
        c.PersId = setUp.PersId;
        c.FieldText = ComboBoxPers->currentText();
    } else {
        // The same rule as in SetUpOf: a folder above 0 rules out the single unit, and "Alle"
        // leaves the unit at -1 and the folder at 0.
        c.CostId = ComboBoxCost->currentIndex() > 0 && GroupSel <= 0 ? ComboBoxCost->currentData().toLongLong() : -1;
        c.CostFolder = GroupSel > 0 ? GroupSel : 0;
        c.FieldText = ComboBoxCost->currentText();
    }
    // With the restriction to the own person, OwnPersonId already selects the rows. Empty parts
    // are skipped, because an empty list would otherwise give one empty text and with it the
    // person id 0.
    if (!c.PrintExpOne)
        for (const QString &id : GetSuppressedPersons().split(QLatin1Char(','), Qt::SkipEmptyParts))
            c.SuppressedPersons << id.toLongLong();

    TExportRowWriter writer(*dm, c);
    writer.Now = ExportClock;
    writer.Progress = [this](double fraction) {
        Progress = fraction;
        redrawStatus();
    };
    // QSaveFile collects the output apart from the target file and puts it in place at commit.
    QSaveFile file(name);
    TExportResult result;
    {
        // The busy cursor lasts for this block only, so it is gone before a message box appears. A
        // file that cannot be opened is handled like a failed write.
        TBusyCursor busy;
        if (file.open(QIODevice::WriteOnly))
            result = writer.Write(file);
        else
            result.WriteError = true;
    }
    Progress = 0;
    redrawStatus();
    // Written under a temporary name: a failed export leaves a file of that name as it was.
    if (!result.Ok) {
        file.cancelWriting();
        if (result.WriteError) {
            message(mtInformation, ReportText::ExportWriteFailed + name);
        } else {
            // A failed query is a fault of the program or the database and goes into the audit
            // trail with file name, error and user. A failed write is something the user can put
            // right, such as a full disk, and is only shown.
            dm->AuditTrailNoThrow(taUser, iError, ReportText::ExportAuditQueryFailed,
                                  {name, result.Error, dm->CurrentUserName});
            message(mtError, FormatText(ReportText::ExportQueryFailed, {result.Error}));
        }
        return;
    }
    // Writing can still fail at this last step, for example when the target cannot be replaced, so
    // the result must be tested before success is assumed.
    if (!file.commit()) {
        message(mtInformation, ReportText::ExportWriteFailed + name);
        return;
    }
    // Told only after the file is in place, since the rows are complete and just some characters
    // became question marks.
    if (result.Unmapped > 0)
        message(mtInformation, FormatText(ReportText::ExportUnmapped, {result.Unmapped}));
}
