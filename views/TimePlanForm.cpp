/*
 * Drives a dialog for planning target working hours: the normal week, a person's own week or none
 * at all, and dated values over a period. An intro page leads to three wizard pages; startWizard
 * hides the preview and BackToIntro restores it, while the OK handlers read their controls and
 * write through DataMain. FillPersonLists fills three lists and, beside them, the id arrays that
 * turn a selected row into a person, with -1 for the normal week, so lists and arrays must change
 * together. The preview panel uses such an id to fetch year, day and season values afresh. The
 * holiday option acts in memory at once and is stored by Schliessen, which every way of closing
 * shown here goes through.
 */
#include "views/TimePlanForm.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "base/Feiertage.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"
#include "views/AnalyseFrame.h"
#include "views/CalendarGrid.h"
#include "views/MainForm.h"
#include "views/ViewStrings.h"
#include "views/WeekPlanFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Entry of fSeasonTargets that means the normal week and the persons with an own profile together.
// It must differ from -1, the normal week alone, and stay negative, because SeasonOk takes target
// >= 0 for a single person.
constexpr qint64 AllProfiles = -2;
// Row heights in pixels. buildPreview uses them for the rows and again for the fixed size of the
// table, 30 + 13 * 24 = 342 plus the frame. The scroll bars are off, so a height changed in one
// place only would cut off the last rows.
constexpr int YearGridHeader = 30;
constexpr int YearGridRow = 24;

bool industrie() { return DataMain && DataMain->UseIndustrieMinutes; }
// ProgramSettings decides when it exists; DataMain is asked only without it. Since && binds
// tighter than ?:, the null test of DataMain belongs to the last branch alone. With neither object
// the option is off.
bool seasonalPlanning() { return ProgramSettings ? ProgramSettings->SollSPlaner : DataMain && DataMain->SollSPlaner; }
// There is no fallback to DataMain here, unlike the options around it: without ProgramSettings
// part-time planning counts as off.
bool partTimePlanning() { return ProgramSettings && ProgramSettings->SollPPlaner; }
bool inhibitHolidays() { return ProgramSettings ? ProgramSettings->InhibtFDPlan : DataMain && DataMain->InhibtFDPlan; }

// Finds the holiday table in three steps: the callback in DataMain if one is set, then the program
// settings, then a built-in default. Callers therefore get a table even when neither object
// exists.
const TFeiertage &holidays()
{
    if (DataMain && DataMain->Holidays)
        return DataMain->Holidays();
    if (ProgramSettings)
        return ProgramSettings->Feiertag;
    // Filled once, on the first call that gets this far. It has to be static because the function
    // returns a reference to it.
    static const TFeiertage builtIn = [] {
        TFeiertage t;
        SetDefaultHolidays(t);
        return t;
    }();
    return builtIn;
}

QString duration(qint64 ticks) { return Time100MinToStr(industrie(), ticks).trimmed(); }

// The week of a profile (-1: the normal week), zeros without one.
std::array<int, 7> weekOf(qint64 PersId)
{
    std::array<int, 7> days{};
    // The fields may be read only after GotoPTime has found the profile. Day0 to Day6 keep their
    // order all the way into SetTimes, and SeasonOk reads the first of the seven values as Monday.
    if (DataMain && DataMain->GotoPTime(PersId))
        for (int i = 0; i < 7; ++i)
            days[i] = DataMain->PTimeTable().Field(QStringLiteral("Day%1").arg(i)).toInt();
    return days;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Makes the button row shared by the wizard pages and hands both buttons back for the caller to
// connect. The buttons belong to the page, but the row has no parent until the caller adds it to a
// layout.
QHBoxLayout *okCancelRow(QWidget *page, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(ViewText::PlanOk, page);
    cancel = new QPushButton(ViewText::PlanCancel, page);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in an input field
    // would press one of them. The other buttons of this form are switched off in the same way.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

TFormTimePlan::TFormTimePlan(TFormMain *Main, QWidget *parent)
    : QDialog(parent ? parent : Main), fMain(Main)
{
    setObjectName(QStringLiteral("FormTimePlan"));
    setWindowTitle(ViewText::PlanCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Reports go through this replaceable function. It is set before the pages are built because
    // FillPersonLists, called further down, may already have a database error to show.
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };

    auto *root = new QHBoxLayout(this);
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("PanelWizard"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(left);
    leftLayout->addWidget(PageControl, 1);
    buildIntro();
    buildNorm();
    buildTime();
    buildPartTime();

    auto *buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(ViewText::PlanHelp, left);
    ButtonPreview = new QPushButton(ViewText::PlanPreviewOpen, left);
    ButtonClose = new QPushButton(ViewText::PlanClose, left);
    for (QPushButton *b : {ButtonHelp, ButtonPreview, ButtonClose})
        b->setAutoDefault(false);
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonPreview);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    leftLayout->addLayout(buttons);
    root->addWidget(left);

    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    root->addWidget(bevel);
    buildPreview();
    root->addWidget(PanelPreview);

    // Shared by the button and the help key. ShowTopic returns false when it could not show the
    // topic, and the user is then told so.
    auto help = [this] {
        if (!HLHelp::ShowTopic(ViewText::PlanHelpTopic))
            Message(mtInformation, FormatText(CoreText::HelpMissing, {ViewText::PlanHelpTopic}));
    };
    connect(ButtonHelp, &QPushButton::clicked, this, help);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);
    connect(ButtonPreview, &QPushButton::clicked, this, &TFormTimePlan::TogglePreview);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormTimePlan::Schliessen);

    // The order matters: the lists are filled with their signals blocked, so partTimePersonChosen
    // has to be called by hand afterwards to bring the part-time page in line with the selected
    // row.
    FillPersonLists();
    DatePreview->setDate(CalendarToday());
    partTimePersonChosen();

    // The widths with and without the preview, from what the controls ask for.
    const int spacing = root->spacing();
    const QMargins margins = root->contentsMargins();
    // setPreviewOpen fixes the dialog's width to NormW or FullW, so both must be known before its
    // first call at the end of the constructor. FullW adds the separator, the preview panel and
    // the layout spacing on either side of the separator.
    NormW = left->sizeHint().width() + margins.left() + margins.right();
    FullW = NormW + spacing + bevel->sizeHint().width() + spacing + PanelPreview->sizeHint().width();
    // Holds the left part at its full width, so that opening the preview adds space on the right
    // instead of squeezing the wizard pages.
    left->setMinimumWidth(left->sizeHint().width());
    setPreviewOpen(false);
}

TFormTimePlan::~TFormTimePlan() = default;

// ---- Building

void TFormTimePlan::buildIntro()
{
    PageIntro = new QWidget(PageControl);
    PageIntro->setObjectName(QStringLiteral("Intro"));
    auto *grid = new QGridLayout(PageIntro);
    ButtonNorm = new QPushButton(ViewText::PlanStartNorm, PageIntro);
    ButtonSeason = new QPushButton(ViewText::PlanStartSeason, PageIntro);
    ButtonPartTime = new QPushButton(ViewText::PlanStartPartTime, PageIntro);
    LabelNorm = wrappedLabel(ViewText::PlanIntroNorm, PageIntro);
    LabelSeason = wrappedLabel(ViewText::PlanIntroSeason, PageIntro);
    LabelPartTime = wrappedLabel(ViewText::PlanIntroPartTime, PageIntro);
    int row = 0;
    // Each pass uses three grid rows: button, text and an 8 pixel gap. The buttons land in rows 0,
    // 3 and 6, the check box below in row 9, and row 10 takes the spare height.
    for (auto [button, label] : {std::pair{ButtonNorm, LabelNorm}, std::pair{ButtonSeason, LabelSeason},
                                 std::pair{ButtonPartTime, LabelPartTime}}) {
        button->setAutoDefault(false);
        grid->addWidget(button, row++, 0);
        grid->addWidget(label, row++, 0);
        grid->setRowMinimumHeight(row++, 8);
    }
    CheckBoxInhibit = new QCheckBox(ViewText::PlanInhibit, PageIntro);
    grid->addWidget(CheckBoxInhibit, row++, 0);
    grid->setRowStretch(row, 1);
    PageControl->addWidget(PageIntro);
    connect(ButtonNorm, &QPushButton::clicked, this, &TFormTimePlan::StartNormWizard);
    connect(ButtonSeason, &QPushButton::clicked, this, &TFormTimePlan::StartSeasonWizard);
    connect(ButtonPartTime, &QPushButton::clicked, this, &TFormTimePlan::StartPartTimeWizard);
    connect(CheckBoxInhibit, &QCheckBox::toggled, this, &TFormTimePlan::holidayOptionChanged);
}

// Builds the page for the normal week. The week frame is filled by StartNormWizard each time the
// page opens, so nothing is loaded here.
void TFormTimePlan::buildNorm()
{
    PageNorm = new QWidget(PageControl);
    PageNorm->setObjectName(QStringLiteral("Norm"));
    auto *layout = new QVBoxLayout(PageNorm);
    auto *title = new QLabel(ViewText::PlanNormTitle, PageNorm);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    FrameNorm = new TFrameWeekPlan(PageNorm);
    layout->addWidget(FrameNorm);
    layout->addStretch(1);
    QPushButton *ok = nullptr, *cancel = nullptr;
    layout->addLayout(okCancelRow(PageNorm, ok, cancel));
    ok->setObjectName(QStringLiteral("ButtonNormOk"));
    PageControl->addWidget(PageNorm);
    connect(ok, &QPushButton::clicked, this, &TFormTimePlan::NormOk);
    connect(cancel, &QPushButton::clicked, this, &TFormTimePlan::BackToIntro);
}

// Builds the page for dated values. The rows of ListSeasonTarget come from FillPersonLists, the
// week and the preselected mode from StartSeasonWizard. The period is typed as text and checked by
// readDate only on OK.
void TFormTimePlan::buildTime()
{
    PageTime = new QWidget(PageControl);
    PageTime->setObjectName(QStringLiteral("Time"));
    auto *layout = new QVBoxLayout(PageTime);
    auto *title = new QLabel(ViewText::PlanSeasonTitle, PageTime);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(ViewText::PlanSeasonFor, PageTime), 0, 0, Qt::AlignTop);
    ListSeasonTarget = new QListWidget(PageTime);
    ListSeasonTarget->setObjectName(QStringLiteral("ListSeasonTarget"));
    ListSeasonTarget->setFixedHeight(96);
    form->addWidget(ListSeasonTarget, 0, 1, 1, 3);
    form->addWidget(new QLabel(ViewText::PlanSeasonFrom, PageTime), 1, 0);
    EditFrom = new QLineEdit(PageTime);
    EditFrom->setObjectName(QStringLiteral("EditFrom"));
    EditFrom->setPlaceholderText(ViewText::PlanDatePlaceholder);
    form->addWidget(EditFrom, 1, 1);
    form->addWidget(new QLabel(ViewText::PlanSeasonTo, PageTime), 1, 2);
    EditTo = new QLineEdit(PageTime);
    EditTo->setObjectName(QStringLiteral("EditTo"));
    EditTo->setPlaceholderText(ViewText::PlanDatePlaceholder);
    form->addWidget(EditTo, 1, 3);
    layout->addLayout(form);
    RadioSeasonNorm = new QRadioButton(ViewText::PlanSeasonNorm, PageTime);
    RadioSeasonFree = new QRadioButton(ViewText::PlanSeasonFree, PageTime);
    RadioSeasonWeek = new QRadioButton(ViewText::PlanSeasonWeek, PageTime);
    auto *group = new QButtonGroup(PageTime);
    for (QRadioButton *r : {RadioSeasonNorm, RadioSeasonFree, RadioSeasonWeek}) {
        group->addButton(r);
        layout->addWidget(r);
        // Each switch fires twice, for the button going off and the one going on. That does no
        // harm, because seasonModeChanged only looks at the final state of RadioSeasonWeek.
        connect(r, &QRadioButton::toggled, this, &TFormTimePlan::seasonModeChanged);
    }
    FrameSeason = new TFrameWeekPlan(PageTime);
    FrameSeason->setObjectName(QStringLiteral("FrameSeason"));
    layout->addWidget(FrameSeason);
    layout->addStretch(1);
    QPushButton *ok = nullptr, *cancel = nullptr;
    layout->addLayout(okCancelRow(PageTime, ok, cancel));
    ok->setObjectName(QStringLiteral("ButtonSeasonOk"));
    PageControl->addWidget(PageTime);
    connect(ok, &QPushButton::clicked, this, &TFormTimePlan::SeasonOk);
    connect(cancel, &QPushButton::clicked, this, &TFormTimePlan::BackToIntro);
}

// Builds the page for one person's own week. The percentage field is output only: it is read-only,
// takes no focus and is filled by partTimePersonChosen, partTimeModeChanged and showPercent.
void TFormTimePlan::buildPartTime()
{
    PagePartTime = new QWidget(PageControl);
    PagePartTime->setObjectName(QStringLiteral("PartTime"));
    auto *layout = new QVBoxLayout(PagePartTime);
    auto *title = new QLabel(ViewText::PlanPartTimeTitle, PagePartTime);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(ViewText::PlanPartTimePerson, PagePartTime));
    ListPartTime = new QListWidget(PagePartTime);
    ListPartTime->setObjectName(QStringLiteral("ListPartTime"));
    ListPartTime->setFixedHeight(110);
    layout->addWidget(ListPartTime);
    RadioFull = new QRadioButton(ViewText::PlanFull, PagePartTime);
    RadioPart = new QRadioButton(ViewText::PlanPart, PagePartTime);
    RadioNone = new QRadioButton(ViewText::PlanNone, PagePartTime);
    auto *group = new QButtonGroup(PagePartTime);
    for (QRadioButton *r : {RadioFull, RadioPart, RadioNone}) {
        group->addButton(r);
        layout->addWidget(r);
        // A change of mode sends one signal for the button going off and one for the button going
        // on. Only the second counts, so the mode is evaluated once, when the new choice stands.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                partTimeModeChanged();
        });
    }
    LabelPartWeek = new QLabel(ViewText::PlanPartWeek, PagePartTime);
    layout->addWidget(LabelPartWeek);
    FramePartTime = new TFrameWeekPlan(PagePartTime);
    FramePartTime->setObjectName(QStringLiteral("FramePartTime"));
    layout->addWidget(FramePartTime);
    auto *pensumRow = new QHBoxLayout;
    pensumRow->addWidget(new QLabel(ViewText::PlanPensum, PagePartTime));
    EditPensum = new QLineEdit(PagePartTime);
    EditPensum->setObjectName(QStringLiteral("EditPensum"));
    EditPensum->setReadOnly(true);
    EditPensum->setFocusPolicy(Qt::NoFocus);
    EditPensum->setFixedWidth(QFontMetrics(EditPensum->font()).horizontalAdvance(QStringLiteral("0000 %")) + 16);
    pensumRow->addWidget(EditPensum);
    pensumRow->addStretch(1);
    layout->addLayout(pensumRow);
    layout->addStretch(1);
    QPushButton *ok = nullptr, *cancel = nullptr;
    layout->addLayout(okCancelRow(PagePartTime, ok, cancel));
    ok->setObjectName(QStringLiteral("ButtonPartTimeOk"));
    PageControl->addWidget(PagePartTime);
    connect(ListPartTime, &QListWidget::currentRowChanged, this, &TFormTimePlan::partTimePersonChosen);
    // Edits in the week frame matter to the percentage only in part-time mode. In the other two
    // modes the field shows a fixed 100 % or 0 %, which must not be overwritten.
    connect(FramePartTime, &TFrameWeekPlan::Changed, this, [this] {
        if (RadioPart->isChecked())
            showPercent();
    });
    connect(ok, &QPushButton::clicked, this, &TFormTimePlan::PartTimeOk);
    connect(cancel, &QPushButton::clicked, this, &TFormTimePlan::BackToIntro);
}

// Builds the day, year and season tabs. Their order is relied on elsewhere by index: PrepareShow
// opens tab 1, the year, and tab 2, the season list, is hidden when seasonal planning is off.
void TFormTimePlan::buildPreview()
{
    PanelPreview = new QGroupBox(ViewText::PlanPreview, this);
    PanelPreview->setObjectName(QStringLiteral("PanelPreview"));
    auto *layout = new QVBoxLayout(PanelPreview);
    ListPreview = new QListWidget(PanelPreview);
    ListPreview->setObjectName(QStringLiteral("ListPreview"));
    ListPreview->setFixedHeight(90);
    layout->addWidget(ListPreview);
    TabPreview = new QTabWidget(PanelPreview);
    layout->addWidget(TabPreview, 1);

    auto *day = new QWidget(TabPreview);
    auto *dayLayout = new QVBoxLayout(day);
    DatePreview = new QDateEdit(day);
    DatePreview->setCalendarPopup(true);
    DatePreview->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dayLayout->addWidget(DatePreview);
    LabelDayValue = new QLabel(day);
    LabelDayValue->setObjectName(QStringLiteral("LabelDayValue"));
    QFont big = LabelDayValue->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    LabelDayValue->setFont(big);
    LabelDayKind = new QLabel(day);
    LabelDayKind->setObjectName(QStringLiteral("LabelDayKind"));
    dayLayout->addWidget(LabelDayValue);
    dayLayout->addWidget(LabelDayKind);
    dayLayout->addStretch(1);
    TabPreview->addTab(day, ViewText::PlanTabDay);

    auto *year = new QWidget(TabPreview);
    auto *yearLayout = new QVBoxLayout(year);
    // Row 0 holds the year selector and the column title, rows 1 to 12 the months and row 13 the
    // total. YearPreview writes into the items of column 1 without testing them, so they all have
    // to be created here.
    GridYear = new QTableWidget(14, 2, year);
    GridYear->setObjectName(QStringLiteral("GridYear"));
    GridYear->horizontalHeader()->hide();
    GridYear->verticalHeader()->hide();
    GridYear->setSelectionMode(QAbstractItemView::NoSelection);
    GridYear->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridYear->setFocusPolicy(Qt::NoFocus);
    GridYear->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridYear->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SpinYear = new QSpinBox(GridYear);
    SpinYear->setObjectName(QStringLiteral("SpinYear"));
    SpinYear->setRange(2000, 2099);
    // Keeps the start value inside the selector's range if the computer's clock is set to a year
    // outside it.
    SpinYear->setValue(std::clamp(CalendarToday().year(), 2000, 2099));
    GridYear->setCellWidget(0, 0, SpinYear);
    GridYear->setColumnWidth(0, SpinYear->sizeHint().width() + 10);
    GridYear->setColumnWidth(1, 100);
    GridYear->setRowHeight(0, YearGridHeader);
    auto *header = new QTableWidgetItem(ViewText::PlanYearHours);
    header->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GridYear->setItem(0, 1, header);
    for (int r = 1; r <= 13; ++r) {
        GridYear->setRowHeight(r, YearGridRow);
        GridYear->setItem(r, 0, new QTableWidgetItem(ViewText::PlanMonthRows[r - 1]));
        auto *value = new QTableWidgetItem;
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        GridYear->setItem(r, 1, value);
    }
    const int frame = 2 * GridYear->frameWidth();
    GridYear->setFixedSize(GridYear->columnWidth(0) + GridYear->columnWidth(1) + frame,
                           YearGridHeader + 13 * YearGridRow + frame);
    yearLayout->addWidget(GridYear);
    yearLayout->addStretch(1);
    TabPreview->addTab(year, ViewText::PlanTabYear);

    auto *season = new QWidget(TabPreview);
    auto *seasonLayout = new QVBoxLayout(season);
    GridSeason = new QTableWidget(0, 2, season);
    GridSeason->setObjectName(QStringLiteral("GridSeason"));
    GridSeason->setHorizontalHeaderLabels({ViewText::PlanDate, ViewText::PlanHours});
    GridSeason->verticalHeader()->hide();
    GridSeason->setSelectionMode(QAbstractItemView::NoSelection);
    GridSeason->setEditTriggers(QAbstractItemView::NoEditTriggers);
    seasonLayout->addWidget(GridSeason);
    TabPreview->addTab(season, ViewText::PlanTabSeason);
    TabPreview->setTabVisible(2, seasonalPlanning());

    // Connected last, so that setting up the controls above does not start a preview while the
    // panel is still being built. Only a change of person refreshes all three tabs; year and date
    // refresh just their own.
    connect(ListPreview, &QListWidget::currentRowChanged, this, [this] { RefreshPreview(); });
    connect(SpinYear, qOverload<int>(&QSpinBox::valueChanged), this, [this] { YearPreview(); });
    connect(DatePreview, &QDateEdit::dateChanged, this, [this] { DayPreview(); });
}

// ---- Persons

void TFormTimePlan::FillPersonLists()
{
    // Rebuilds the three lists and their id arrays from the Pers table. It runs at construction
    // and again after PartTimeOk, since a write there can give a person an own profile or take it
    // away.
    struct Person {
        qint64 id;
        QString name;
        bool profile;
    };
    QVector<Person> persons;
    if (DataMain && DataMain->IsConnected()) {
        try {
            QSqlQuery q(DataMain->Database());
            q.setForwardOnly(true);
            RunSql(q, QStringLiteral("SELECT FirstName, LastName, PersID FROM Pers ORDER BY PersID"), {});
            while (q.next())
                persons.append({q.value(2).toLongLong(),
                                q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString(), false});
            // Asked only after the names have been read to the end. A result below 0 means no own
            // profile, while 0 is a profile too, that of a person without target hours.
            for (Person &p : persons)
                p.profile = DataMain->GetPersPens(p.id) >= 0;
        } catch (const std::exception &e) {
            Message(mtError, QString::fromUtf8(e.what()));
        }
    }
    // Clearing and refilling would otherwise report changed rows while lists and arrays do not
    // match yet. The price is that the selection at the end goes unreported, so callers must
    // refresh what depends on it.
    const QSignalBlocker b1(ListPreview), b2(ListSeasonTarget), b3(ListPartTime);
    ListPreview->clear();
    ListSeasonTarget->clear();
    ListPartTime->clear();
    // Rows map to ids by position. With person 4 having a profile and person 7 having none,
    // IndPrev becomes {-1, 4} and, with part-time planning on, fSeasonTargets {-2, -1, 4}. IndPers
    // becomes {-1, 4, 7}, but its list has no row for the leading -1, so row k belongs to
    // IndPers[k + 1].
    IndPrev = {-1};
    IndPers = {-1};
    fSeasonTargets = {AllProfiles, -1};
    ListPreview->addItem(ViewText::PlanFull);
    ListSeasonTarget->addItem(ViewText::PlanAllProfiles);
    ListSeasonTarget->addItem(ViewText::PlanFull);
    for (const Person &p : persons) {
        if (p.profile) {
            ListPreview->addItem(p.name);
            IndPrev.append(p.id);
            if (partTimePlanning()) {
                ListSeasonTarget->addItem(p.name);
                fSeasonTargets.append(p.id);
            }
        }
        ListPartTime->addItem(p.name);
        IndPers.append(p.id);
    }
    ListPreview->setCurrentRow(0);
    ListSeasonTarget->setCurrentRow(0);
    // With no persons the list is empty and the current row stays -1. partTimePersonChosen and
    // PartTimeOk test for that.
    ListPartTime->setCurrentRow(0);
}

// ---- Showing

void TFormTimePlan::PrepareShow()
{
    // Puts the dialog into its starting state before each showing: intro page, closed preview,
    // today's date and the buttons that the current options allow.
    setPreviewOpen(false);
    DatePreview->setDate(CalendarToday());
    PageControl->setCurrentWidget(PageIntro);
    ButtonPreview->setText(ViewText::PlanPreviewOpen);
    ButtonPreview->setEnabled(true);
    const bool seasonal = seasonalPlanning(), partTime = partTimePlanning();
    ButtonSeason->setEnabled(seasonal);
    LabelSeason->setEnabled(seasonal);
    ButtonPartTime->setEnabled(partTime);
    LabelPartTime->setEnabled(partTime);
    TabPreview->setCurrentIndex(1);
    // Remembers the option as it was on opening; Schliessen stores it only if the check box
    // differs by then. The signal is blocked below because showing the value is not a change by
    // the user.
    Inhibt = inhibitHolidays();
    const QSignalBlocker block(CheckBoxInhibit);
    CheckBoxInhibit->setChecked(Inhibt);
}

// Shows the dialog modally and returns when it closes. The dialog result is not passed on.
void TFormTimePlan::FormShow()
{
    PrepareShow();
    exec();
}

void TFormTimePlan::setPreviewOpen(bool Open)
{
    // The flag must be set before RefreshPreview, because YearPreview does nothing while it is
    // false.
    fPreviewOpen = Open;
    PanelPreview->setVisible(Open);
    // The separator has no member of its own and is found by the object name given in the
    // constructor, so the two strings have to agree.
    if (QWidget *bevel = findChild<QWidget *>(QStringLiteral("Bevel")))
        bevel->setVisible(Open);
    ButtonPreview->setText(Open ? ViewText::PlanPreviewClose : ViewText::PlanPreviewOpen);
    setFixedWidth(Open ? FullW : NormW);
    if (Open)
        RefreshPreview();
}

void TFormTimePlan::TogglePreview() { setPreviewOpen(!fPreviewOpen); }

// ---- Wizards

void TFormTimePlan::startWizard(QWidget *Page)
{
    // Must be saved before the next line, which overwrites fPreviewOpen. BackToIntro uses it to
    // reopen a preview that was open before.
    Prev = fPreviewOpen;
    setPreviewOpen(false);
    ButtonPreview->setEnabled(false);
    PageControl->setCurrentWidget(Page);
}

// Counterpart of startWizard and the way back for both Cancel and a finished OK. Reopening the
// preview also recalculates it, so values just written show up at once.
void TFormTimePlan::BackToIntro()
{
    PageControl->setCurrentWidget(PageIntro);
    ButtonPreview->setEnabled(true);
    if (Prev)
        setPreviewOpen(true);
}

// Loads the stored normal week afresh on each start, so entries abandoned by Cancel do not
// reappear.
void TFormTimePlan::StartNormWizard()
{
    const std::array<int, 7> w = weekOf(-1);
    FrameNorm->SetTimes(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    startWizard(PageNorm);
}

// Shows the message DataMain left for a failed write and returns true on failure, the reverse of
// its argument. Callers clear LastAuditTrailMsg before writing, so that an older message is not
// shown for the new failure.
bool TFormTimePlan::writeFailed(bool Ok)
{
    if (!Ok && DataMain)
        Message(mtError, DataMain->LastAuditTrailMsg);
    return !Ok;
}

// Checks the seven entries and stores them as the normal week. On an invalid entry nothing is
// written and the page stays open with its input.
void TFormTimePlan::NormOk()
{
    int d[7];
    QString error;
    if (!FrameNorm->GetTimes(d[0], d[1], d[2], d[3], d[4], d[5], d[6], &error)) {
        Message(mtError, error);
        return;
    }
    if (DataMain) {
        DataMain->LastAuditTrailMsg.clear();
        // The person argument is left empty, which is how this form addresses the normal week;
        // PartTimeOk passes a person's SID in the same place.
        writeFailed(DataMain->InsertOrUpdatePTime(QString(), d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                                                  DataMain->CurrentUserName, uaCloudSynch));
    }
    BackToIntro();
}

void TFormTimePlan::StartPartTimeWizard()
{
    // A person's share is worked out against the total of the normal week. Without one there is
    // nothing to divide by, so the wizard does not start.
    if (!DataMain || DataMain->GetFullPens() <= 0) {
        Message(mtWarning, ViewText::PlanNoNormWeek);
        return;
    }
    partTimePersonChosen();
    startWizard(PagePartTime);
}

// Loads the selected person into the page. A person with an own profile gets that week; anyone
// else gets the normal week as a starting point, so switching to part time begins with sensible
// entries.
void TFormTimePlan::partTimePersonChosen()
{
    const int k = ListPartTime->currentRow();
    const qint64 id = IndPers.value(k + 1, -1);
    const bool own = k >= 0 && DataMain && DataMain->GetPersPens(id) >= 0;
    const std::array<int, 7> w = weekOf(own ? id : -1);
    FramePartTime->SetTimes(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    QRadioButton *mode = RadioFull;
    // The stored total tells the modes apart: below 0 there is no own profile and full time
    // applies, 0 means no target hours, and anything above is a part-time week.
    if (own)
        mode = DataMain->GetPersPens(id) != 0 ? RadioPart : RadioNone;
    {
        // Without the blocking, partTimeModeChanged would run for a choice the user did not make
        // and set the percentage itself. Visibility and percentage are set directly below instead.
        const QSignalBlocker b1(RadioFull), b2(RadioPart), b3(RadioNone);
        mode->setChecked(true);
    }
    LabelPartWeek->setVisible(mode == RadioPart);
    FramePartTime->setVisible(mode == RadioPart);
    EditPensum->setText(DataMain && k >= 0 ? DataMain->CalcPartPens(id) : QStringLiteral("100 %"));
}

// Follows a click on one of the three modes. Only the display changes; the profile is written, or
// deleted, by PartTimeOk.
void TFormTimePlan::partTimeModeChanged()
{
    const bool part = RadioPart->isChecked();
    LabelPartWeek->setVisible(part);
    FramePartTime->setVisible(part);
    if (RadioFull->isChecked())
        EditPensum->setText(QStringLiteral("100 %"));
    else if (RadioNone->isChecked())
        EditPensum->setText(QStringLiteral("0 %"));
    else
        showPercent();
}

void TFormTimePlan::showPercent()
{
    const qint64 full = DataMain ? DataMain->GetFullPens() : 0;
    // Avoids a division by zero when there is no normal week; the field then keeps its text.
    if (full <= 0)
        return;
    // Rounds to whole percent by adding one half and cutting off. A total of 2 against a full week
    // of 3 gives 66.67 + 0.5 = 67.17, shown as 67 %; 1 against 3 gives 33.83, shown as 33 %.
    const qint64 percent = static_cast<qint64>(std::trunc(FramePartTime->Total * 100.0 / full + 0.5));
    EditPensum->setText(QString::number(percent) + QStringLiteral(" %"));
}

// Writes the chosen mode for the selected person. "None" is stored as a week of seven zeros, while
// full time deletes the own profile; the two must not be mixed up, since a missing profile means
// that the normal week applies.
void TFormTimePlan::PartTimeOk()
{
    const int k = ListPartTime->currentRow();
    if (!DataMain || k < 0) {
        BackToIntro();
        return;
    }
    QString sid;
    // Profiles are written by SID, not by the numeric id in the list. If no SID is found for the
    // person, the page closes without writing.
    if (!DataMain->TryGetPersonSIDbyID(IndPers.value(k + 1, -1), sid)) {
        BackToIntro();
        return;
    }
    DataMain->LastAuditTrailMsg.clear();
    const QString origin = DataMain->CurrentUserName;
    if (RadioNone->isChecked()) {
        writeFailed(DataMain->InsertOrUpdatePTime(sid, 0, 0, 0, 0, 0, 0, 0, origin, uaCloudSynch));
    } else if (RadioPart->isChecked()) {
        int d[7];
        QString error;
        if (!FramePartTime->GetTimes(d[0], d[1], d[2], d[3], d[4], d[5], d[6], &error)) {
            Message(mtError, error);
            return;
        }
        writeFailed(DataMain->InsertOrUpdatePTime(sid, d[0], d[1], d[2], d[3], d[4], d[5], d[6], origin, uaCloudSynch));
    } else {
        writeFailed(DataMain->DeletePTime(sid, origin, uaCloudSynch));
    }
    // The person may have gained or lost an own profile, which decides whether the preview and
    // season lists contain the name. The lists have to be rebuilt before BackToIntro, which may
    // reopen the preview on them.
    FillPersonLists();
    BackToIntro();
}

// Needs a normal week, like the part-time wizard, and offers it as the starting point for a week
// of the period's own. The page opens in the mode that only removes dated values.
void TFormTimePlan::StartSeasonWizard()
{
    if (!DataMain || DataMain->GetFullPens() <= 0) {
        Message(mtWarning, ViewText::PlanNoNormWeek);
        return;
    }
    const std::array<int, 7> w = weekOf(-1);
    FrameSeason->SetTimes(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    RadioSeasonNorm->setChecked(true);
    FrameSeason->setVisible(false);
    startWizard(PageTime);
}

void TFormTimePlan::seasonModeChanged() { FrameSeason->setVisible(RadioSeasonWeek->isChecked()); }

bool TFormTimePlan::readDate(QLineEdit *Edit, QDate &Date) const
{
    // German dates: day, month and year with full stops; a two-digit year is of this century.
    const QStringList parts = Edit->text().trimmed().split(QLatin1Char('.'));
    // Exactly three parts are needed, so "5.3." still passes this test with an empty year and
    // fails at the number conversion below.
    if (parts.size() != 3)
        return false;
    bool okDay = false, okMonth = false, okYear = false;
    const int day = parts[0].toInt(&okDay), month = parts[1].toInt(&okMonth);
    int year = parts[2].toInt(&okYear);
    // Text is measured as typed: up to two characters mean this century, so "5.3.24" becomes 5
    // March 2024, and more than four are refused.
    if (!okDay || !okMonth || !okYear || parts[2].length() > 4 || year < 0)
        return false;
    if (parts[2].length() <= 2)
        year += 2000;
    Date = QDate(year, month, day);
    // QDate does the calendar check: "31.2.2024" splits into three good numbers but is no date.
    // Date has been overwritten by then, so callers may use it only after a true result.
    return Date.isValid();
}

// Replaces the dated values of a period. It first collects a list of changes, removals followed by
// new values, and then hands the whole list to a single WriteSTimeDays call. Nothing is changed
// before that call, so each earlier return leaves the data as it was.
void TFormTimePlan::SeasonOk()
{
    if (!DataMain)
        return;
    QDate from, to;
    if (!readDate(EditFrom, from)) {
        EditFrom->setFocus();
        return;
    }
    if (!readDate(EditTo, to)) {
        // An unreadable end date is filled in from the start date. The user sees the one-day
        // period and has to press OK again to accept it.
        EditTo->setText(EditFrom->text());
        EditTo->setFocus();
        return;
    }
    // Dates in the wrong order are swapped in the fields but not used yet; OK has to be pressed
    // again. Beyond this point from <= to holds, which the day loop below relies on.
    if (from > to) {
        const QString first = EditFrom->text();
        EditFrom->setText(EditTo->text());
        EditTo->setText(first);
        EditFrom->setFocus();
        return;
    }
    int week[7] = {};
    if (RadioSeasonWeek->isChecked()) {
        QString error;
        if (!FrameSeason->GetTimes(week[0], week[1], week[2], week[3], week[4], week[5], week[6], &error)) {
            Message(mtError, error);
            return;
        }
    }
    // The fallback applies when no row is selected and then means all profiles.
    const qint64 target = fSeasonTargets.value(ListSeasonTarget->currentRow(), AllProfiles);
    const qint64 first = DateToDayNumber(from), last = DateToDayNumber(to);
    std::vector<TDataMain::TSTimeDay> days;

    // The period's rows of the chosen target are removed one by one, so that every removal is
    // audited and reaches the other installations. Rows of persons that no longer exist have
    // nobody to address them by and stay as they are (no target reads them).
    try {
        QSqlQuery q(DataMain->Database());
        q.setForwardOnly(true);
        QString sql = QStringLiteral("SELECT ActDate, PersID FROM STime WHERE (ActDate >= :first) AND (ActDate <= :last) "
                                     "AND (PersID IS NOT NULL)");
        // The condition and its bound value further down depend on the same test and must stay
        // together. Without it, rows of the normal week and of persons alike are selected.
        if (target != AllProfiles)
            sql += QStringLiteral(" AND (PersID = :pers)");
        sql += QStringLiteral(" ORDER BY ActDate, PersID");
        PrepareOrThrow(q, sql);
        q.bindValue(QStringLiteral(":first"), first);
        q.bindValue(QStringLiteral(":last"), last);
        if (target != AllProfiles)
            q.bindValue(QStringLiteral(":pers"), target);
        ExecOrThrow(q);
        while (q.next()) {
            const qint64 pers = q.value(1).toLongLong();
            QString sid;
            // Id -1 is the normal week and has no SID; its entry keeps the empty string, as in the
            // target list below.
            if (pers != -1 && !DataMain->TryGetPersonSIDbyID(pers, sid))
                continue;
            // The value -1 marks a removal. It cannot be 0, because 0 is a real value: a day off.
            days.push_back({sid, q.value(0).toLongLong(), -1});
        }
    } catch (const std::exception &e) {
        Message(mtError, QString::fromUtf8(e.what()));
        return;
    }
    // With the normal plan chosen, the removals are the whole job: no new dated values are added,
    // so the period keeps none for the chosen target.
    if (!RadioSeasonNorm->isChecked()) {
        QStringList targets;
        if (target == AllProfiles || target == -1)
            targets.append(QString());
        if (target == AllProfiles) {
            // mid(1) skips the -1 at the head of IndPers, as the normal week was added above.
            // Persons without an own profile get no rows of their own.
            for (qint64 id : IndPers.mid(1)) {
                QString sid;
                if (DataMain->GetPersPens(id) >= 0 && DataMain->TryGetPersonSIDbyID(id, sid))
                    targets.append(sid);
            }
        } else if (target >= 0) {
            QString sid;
            if (DataMain->TryGetPersonSIDbyID(target, sid))
                targets.append(sid);
        }
        const bool free = RadioSeasonFree->isChecked();
        // Both ends of the period count. Three days for the normal week and two persons with
        // profiles make 3 * 3 = 9 entries on top of the removals.
        for (qint64 d = first; d <= last; ++d) {
            // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday reads week[2].
            const int value = free ? 0 : week[DayNumberToDate(d).dayOfWeek() - 1];
            for (const QString &sid : targets)
                days.push_back({sid, d, value});
        }
    }
    // An empty list arises when the normal plan is chosen for a period without dated values. There
    // is nothing to write then, and the form just returns to the intro page.
    if (!days.empty()) {
        // The null button text leaves the dialog without a Cancel button. It must also stay
        // non-modal: setValue of a modal QProgressDialog processes events, which must not happen
        // during the transaction.
        QProgressDialog progress(ViewText::PlanSeasonProgress, QString(), 0, static_cast<int>(days.size()), this);
        progress.setWindowTitle(ViewText::PlanCaption);
        progress.setMinimumDuration(0);
        progress.setValue(0);
        progress.show();
        // Shown before the transaction begins: while it runs, no event is processed that could
        // write into it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        DataMain->LastAuditTrailMsg.clear();
        const bool ok = DataMain->WriteSTimeDays(days, DataMain->CurrentUserName, uaCloudSynch, [&](int done) {
            progress.setValue(done);
            // No event loop runs during the write, so the bar has to be painted directly to move
            // at all.
            progress.repaint();
        });
        progress.close();
        if (writeFailed(ok))
            return; // nothing was written; the page stays for another try
    }
    BackToIntro();
}

// ---- Preview

qint64 TFormTimePlan::previewPerson() const { return IndPrev.value(ListPreview->currentRow(), -1); }

// Recalculates all three tabs for the selected person. Called when the panel opens and when
// another row is chosen.
void TFormTimePlan::RefreshPreview()
{
    YearPreview();
    DayPreview();
    seasonListPreview();
}

void TFormTimePlan::YearPreview()
{
    // Up to 366 target values are fetched per run, so a closed panel is skipped; setPreviewOpen
    // catches up when it opens.
    if (!fPreviewOpen || !DataMain)
        return;
    const qint64 person = previewPerson();
    const int year = SpinYear->value();
    qint64 months[12] = {};
    // The end is the first day of the next year and is excluded, so leap years need no special
    // case: 2024 gives 366 passes, 2023 gives 365.
    const qint64 first = DateToDayNumber(QDate(year, 1, 1)), next = DateToDayNumber(QDate(year + 1, 1, 1));
    for (qint64 d = first; d < next; ++d)
        months[DayNumberToDate(d).month() - 1] += DataMain->GetSoll(static_cast<TDateTime>(d), person);
    qint64 total = 0;
    for (int m = 0; m < 12; ++m) {
        GridYear->item(m + 1, 1)->setText(duration(months[m]));
        total += months[m];
    }
    GridYear->item(13, 1)->setText(duration(total));
}

// Shows one day's target and, below it, the weekday's name or the holiday text. It does not test
// whether the panel is open, as only a single value is fetched.
void TFormTimePlan::DayPreview()
{
    if (!DataMain)
        return;
    const QDate d = DatePreview->date();
    const TDateTime day = static_cast<TDateTime>(DateToDayNumber(d));
    LabelDayValue->setText(duration(DataMain->GetSoll(day, previewPerson())) + QStringLiteral("  "));
    LabelDayKind->setText(IsWorkingDay(holidays(), false, day, false) ? ViewText::PlanWeekDayNames[d.dayOfWeek() - 1]
                                                                     : ViewText::PlanHolidayText);
}

void TFormTimePlan::seasonListPreview()
{
    // Emptied before the checks, so that no rows of another person remain when the option is off,
    // the connection is gone or the query fails.
    GridSeason->setRowCount(0);
    if (!seasonalPlanning() || !DataMain || !DataMain->IsConnected())
        return;
    QSqlQuery q(DataMain->Database());
    q.setForwardOnly(true);
    try {
        // With the first list row selected the person is -1, which lists the dated values of the
        // normal week.
        RunSql(q, QStringLiteral("SELECT ActDate, Day FROM STime WHERE PersID = :pers ORDER BY ActDate"),
               {{":pers", previewPerson()}});
    } catch (const std::exception &e) {
        Message(mtError, QString::fromUtf8(e.what()));
        return;
    }
    const QLocale locale;
    while (q.next()) {
        const int row = GridSeason->rowCount();
        GridSeason->insertRow(row);
        GridSeason->setItem(row, 0, new QTableWidgetItem(locale.toString(DayNumberToDate(q.value(0).toLongLong()),
                                                                         QLocale::ShortFormat)));
        auto *hours = new QTableWidgetItem(duration(q.value(1).toLongLong()));
        hours->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        GridSeason->setItem(row, 1, hours);
    }
}

// ---- Holiday option and closing

void TFormTimePlan::holidayOptionChanged(bool On)
{
    // The targets of holidays change at once, for the preview and every other view.
    if (ProgramSettings)
        ProgramSettings->InhibtFDPlan = On;
    // Both copies are set because inhibitHolidays reads one or the other, depending on whether
    // ProgramSettings exists. They must be set before the previews below are recalculated. Storing
    // waits until Schliessen.
    if (DataMain)
        DataMain->InhibtFDPlan = On;
    YearPreview();
    DayPreview();
}

// Closes the dialog, after bringing the rest of the program up to date. The flag lets that work
// run only once, even if closing is requested again.
void TFormTimePlan::Schliessen()
{
    if (!fClosed) {
        fClosed = true;
        if (fMain && fMain->FrameAnalyse()) {
            // The persons are updated before the calendar is drawn, so that the drawing follows
            // the new plan.
            fMain->FrameAnalyse()->ActualisePers();
            fMain->FrameAnalyse()->DrawCalendar(true);
        }
        const bool inhibit = CheckBoxInhibit->isChecked();
        // Stored only if the option changed since PrepareShow. The check box in the settings
        // dialog is set too, so that both dialogs show the same state.
        if (inhibit != Inhibt) {
            if (FormSettings && FormSettings->CheckBoxInhibitFD)
                FormSettings->CheckBoxInhibitFD->setChecked(inhibit);
            try {
                if (DataMain)
                    DataMain->WriteControlBool(QStringLiteral("Options"), QStringLiteral("InhibtFreeDayPlaner"),
                                               inhibit, csGlobal);
            } catch (const std::exception &e) {
                // A failed write is reported but does not keep the dialog open.
                Message(mtError, QString::fromUtf8(e.what()));
            }
        }
    }
    // Ends exec with the result Accepted, whichever way the dialog was closed. Calling reject here
    // instead would lead straight back into this method.
    QDialog::accept();
}

void TFormTimePlan::reject()
{
    // Closed by Esc or the window's close box: the same as "Schliessen", so the holiday option
    // shown is the one stored.
    Schliessen();
}

// Single exit for the form's messages; with no function set, the text is dropped silently.
void TFormTimePlan::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}
