/*
 * Shows and edits the program's settings in a dialog with one tab per subject. The dialog works on
 * the settings fields it shares with TSettings: LoadSettings copies them into the controls, and
 * collectControls checks the input and copies it back. The holiday table and the logo are the
 * exception, since their buttons change the settings at once. PrepareFormGeneral therefore keeps
 * copies of them, which reject puts back, so the dialog has to be opened through one of the
 * Prepare or Show methods. OK collects the controls, lets the main window take the values, saves
 * them and has the views repainted, but a pending change of the database is handled first and by
 * itself.
 */
#include "dialogs/SettingsForm.h"

#include "data/CoreStrings.h"
#include "dialogs/DBSwitchFrame.h"
#include "base/FormatText.h"
#include "platform/Help.h"
#include "data/MainData.h"
#include "base/Conversions.h"
#include "base/Profiler.h"
#include "data/UserRights.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The constructor does not set this pointer. The destructor clears it if it points to the dialog
// being destroyed, so that it is not left dangling.
TFormSettings *FormSettings = nullptr;

namespace {

// Holiday list entries: the index of a fixed flag, or -1 - index of a variable date.
constexpr int HolidayRole = Qt::UserRole;

// Draws the holiday entries right-aligned, 5 pixels from the right edge.
class THolidayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Works on a copy because the option passed in is const and initStyleOption fills in the
        // text, the icon and the state of this index.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        // The background is drawn over the whole row, the text 5 pixels in from the right.
        const QString text = opt.text;
        // With the text left in, the style would draw it as well, and the entry would appear
        // twice, 5 pixels apart or so.
        opt.text.clear();
        // A view fills in the widget, but a delegate can also be asked to paint without one; the
        // application's style serves then.
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The view uses the same painter for its other rows, so the pen set here must not outlive
        // this entry.
        painter->save();
        painter->setPen(opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected)
                                                                ? QPalette::HighlightedText
                                                                : QPalette::Text));
        painter->drawText(opt.rect.adjusted(0, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        painter->restore();
    }
};

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

// "HH:MM" of a time of the working day.
QString dayTimeText(TDateTime time) { return TimeToStr24(time); }

// The time of an "HH:MM" field; false when the text is no time of the day (00:00 to 24:00).
bool parseDayTime(const QString &text, TDateTime &time)
{
    // StrToTime24 reports unreadable text by an exception. It is turned into a plain false here
    // because half-typed fields are an everyday case for the callers.
    try {
        time = StrToTime24(text);
    } catch (const EConvertError &) {
        return false;
    }
    // Times are fractions of a day: 06:00 is 0.25 and 24:00 is 1.0. The upper bound is included so
    // that a working day may end at midnight. The output may already be overwritten when the range
    // check fails, so callers must look at the result first.
    return time >= 0 && time <= 1.0;
}

// What the user typed into an "HH:MM" field: empty while no digit is in it (the field's text
// is then only its colon).
QString typedTime(const QLineEdit *edit)
{
    // Serves the error messages of collectControls: an untouched field is quoted there as empty
    // text instead of a lone colon.
    const QString text = edit->text();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) ? text : QString();
}

// The time of an "HH:MM" field whose four digits are all typed.
bool readDayTime(const QLineEdit *edit, TDateTime &time)
{
    // An input mask makes hasAcceptableInput false while a required place is blank, so an
    // incomplete time is refused before it is parsed and the output stays as it was.
    return edit->hasAcceptableInput() && parseDayTime(edit->text(), time);
}

// A rate or price typed in the locale's format (a full stop is taken as well).
bool parseNumber(const QString &text, double &value)
{
    // The locale's own reading goes first and the full stop is the fallback. With German settings
    // "1,25" is read at once and "1.25" by the second attempt, but "1.250" already succeeds in the
    // first one as 1250, because the full stop groups thousands there.
    bool ok = false;
    value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The conversion also accepts words such as "inf" and "nan" as numbers; they are refused here
    // because a rate has to be a finite value.
    return ok && std::isfinite(value);
}

} // namespace

// ---- Creation

TFormSettings::TFormSettings(TDataMain *DataModule, QWidget *parent) : QDialog(parent)
{
    // Must come before the loading at the end of the constructor, which asks TSettings for the
    // data module.
    SetDataModule(DataModule);
    setWindowTitle(CoreText::SettingsCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    PageControl = new QTabWidget(this);
    // PageControl has to exist before these calls, since each of them adds its page to it. Their
    // order is the order of the tabs. The rest of the class finds a page by its widget and not by
    // its number, so pages may be moved without changing other code.
    buildGeneralTab();
    buildCalendarTab();
    buildHolidayTab();
    buildPrintTab();
    TabDatabase = new QWidget;
    {
        auto *box = new QVBoxLayout(TabDatabase);
        FrameDBSwitch = new TFrameDBSwitch(TabDatabase);
        FrameDBSwitch->SetDataModule(DataModule);
        // Routes the frame's messages through this dialog. The callback is looked up when a
        // message comes, so a ShowMessage assigned after construction applies to the frame as
        // well.
        FrameDBSwitch->ShowMessage = [this](TMessageType type, const QString &text) { message(type, text); };
        box->addWidget(FrameDBSwitch);
    }
    PageControl->addTab(TabDatabase, CoreText::TabDatabase);
    buildExpenseTab();

    ButtonHelp = new QPushButton(CoreText::SettingsHelp, this);
    ButtonOk = new QPushButton(CoreText::SettingsOk, this);
    ButtonCancel = new QPushButton(CoreText::SettingsCancel, this);
    ButtonOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addLayout(buttons);

    // Needs the controls of all tabs, so it follows the last build method. It also comes before
    // the loading, which means that LoadSettings already triggers the handlers connected here.
    connectHandlers();

    // The qualified call is needed because the constructor's parameter has the same name and hides
    // the method. Without a connected database the controls keep their initial state until
    // LoadSettings runs at the first opening.
    if (TSettings::DataModule() && TSettings::DataModule()->IsConnected()) {
        LoadIni();
        LoadSettings();
    }
}

TFormSettings::~TFormSettings()
{
    if (FormSettings == this)
        FormSettings = nullptr;
    // An exception leaving a destructor would end the program, so a failure to save is written to
    // the log and the destruction goes on.
    try {
        SaveUserSettings();
    } catch (const std::exception &e) {
        qWarning("Benutzer-Einstellungen beim Beenden: %s", e.what());
    }
}

void TFormSettings::buildGeneralTab()
{
    TabGeneral = new QWidget;
    CheckBoxUseWorkCat = new QCheckBox(CoreText::UseWorkCat, TabGeneral);
    // Shown by updateCategoryControls when categories are switched on but the user lacks the right
    // to them.
    LabelNoCatRights = label(CoreText::NoCategoryRights, TabGeneral);
    QPalette crimson = LabelNoCatRights->palette();
    crimson.setColor(QPalette::WindowText, QColor(220, 20, 60));
    LabelNoCatRights->setPalette(crimson);
    CheckBoxLongCName = new QCheckBox(CoreText::UseLongCName, TabGeneral);
    ComboBoxTimeFormat = new QComboBox(TabGeneral);
    // Position 0 is hours and position 1 is decimal. The print tab has a second box with the same
    // order, and timeFormatChosen copies the position from one to the other, so both lists must be
    // changed together.
    ComboBoxTimeFormat->addItems({CoreText::TimeFormatHours, CoreText::TimeFormatDecimal});
    auto *planner = new QGroupBox(CoreText::PlannerGroup, TabGeneral);
    CheckBoxPartTime = new QCheckBox(CoreText::PlanPartTime, planner);
    CheckBoxSeasonal = new QCheckBox(CoreText::PlanSeasonal, planner);
    auto *pl = new QVBoxLayout(planner);
    pl->addWidget(CheckBoxPartTime);
    pl->addWidget(CheckBoxSeasonal);

    auto *grid = new QGridLayout(TabGeneral);
    grid->addWidget(CheckBoxUseWorkCat, 0, 0);
    grid->addWidget(LabelNoCatRights, 0, 1);
    grid->addWidget(CheckBoxLongCName, 1, 0, 1, 2);
    auto *format = new QHBoxLayout;
    format->addWidget(label(CoreText::TimeFormatLabel, TabGeneral));
    format->addWidget(ComboBoxTimeFormat);
    format->addStretch(1);
    grid->addLayout(format, 2, 0, 1, 2);
    grid->addWidget(planner, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(TabGeneral, CoreText::TabGeneral);
}

void TFormSettings::buildCalendarTab()
{
    TabCalendar = new QWidget;
    EditMorning = new QLineEdit(TabCalendar);
    EditEvening = new QLineEdit(TabCalendar);
    for (QLineEdit *e : {EditMorning, EditEvening}) {
        SetTimeFieldMask(e);
        // Measured with two digits more than a time has, plus a margin for the frame, so that the
        // text fits in whatever font is in use.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000:000")) + 12);
        e->setAlignment(Qt::AlignCenter);
    }
    CheckBoxSaturday = new QCheckBox(CoreText::Saturday, TabCalendar);
    auto *interval = new QGroupBox(CoreText::DragInterval, TabCalendar);
    RadioGroupInterval = new QButtonGroup(this);
    auto *il = new QVBoxLayout(interval);
    const QString texts[] = {CoreText::DragInterval60, CoreText::DragInterval30, CoreText::DragInterval15,
                             CoreText::DragInterval10, CoreText::DragInterval5};
    // The button's id is the value stored in IntervallDD2: the entry for 60 is 0, the one for 15
    // is 2 and the one for 5 is 4. Reordering the texts would change the meaning of settings
    // already saved.
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(texts[i], interval);
        RadioGroupInterval->addButton(r, i);
        il->addWidget(r);
    }
    CheckBoxColError = new QCheckBox(CoreText::NoPatterns, TabCalendar);
    CheckBoxFutureRed = new QCheckBox(CoreText::FutureRed, TabCalendar);

    auto *grid = new QGridLayout(TabCalendar);
    auto *times = new QHBoxLayout;
    times->addWidget(label(CoreText::DayTimeFrom, TabCalendar));
    times->addWidget(EditMorning);
    times->addSpacing(12);
    times->addWidget(label(CoreText::DayTimeTo, TabCalendar));
    times->addWidget(EditEvening);
    times->addStretch(1);
    grid->addLayout(times, 0, 0, 1, 2);
    auto *weekend = new QHBoxLayout;
    weekend->addWidget(label(CoreText::Weekend, TabCalendar));
    weekend->addWidget(CheckBoxSaturday);
    weekend->addStretch(1);
    grid->addLayout(weekend, 1, 0, 1, 2);
    grid->addWidget(interval, 2, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(CheckBoxColError, 2, 1, Qt::AlignTop);
    grid->addWidget(CheckBoxFutureRed, 3, 1, Qt::AlignTop);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(TabCalendar, CoreText::TabCalendar);
}

void TFormSettings::buildHolidayTab()
{
    TabHolidays = new QWidget;
    ListBoxHolidays = new QListWidget(TabHolidays);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    ListBoxHolidays->setItemDelegate(new THolidayDelegate(ListBoxHolidays));
    ListBoxHolidays->setMinimumWidth(ListBoxHolidays->fontMetrics().horizontalAdvance(QStringLiteral("00.00 (fixiert)")) + 60);
    ButtonHolidayNew = new QPushButton(CoreText::HolidayNew, TabHolidays);
    ButtonHolidayDelete = new QPushButton(CoreText::HolidayDelete, TabHolidays);
    ButtonHolidayReset = new QPushButton(CoreText::HolidayReset, TabHolidays);
    ButtonHolidayReset->setToolTip(CoreText::HolidayResetHint);
    CheckBoxInhibitFD = new QCheckBox(CoreText::InhibitFreeDayPlan, TabHolidays);

    PanelNewHoliday = new QFrame(TabHolidays);
    PanelNewHoliday->setFrameShape(QFrame::StyledPanel);
    RadioFixed = new QRadioButton(CoreText::HolidayFixed, PanelNewHoliday);
    RadioVariable = new QRadioButton(CoreText::HolidayVariable, PanelNewHoliday);
    RadioFixed->setChecked(true);
    SpinDay = new QSpinBox(PanelNewHoliday);
    // The ranges of day and month are the same as those of the loops in FillHolidayList, so
    // whatever can be entered here as a fixed holiday also appears in the list.
    SpinDay->setRange(1, 31);
    SpinMonth = new QSpinBox(PanelNewHoliday);
    SpinMonth->setRange(1, 12);
    DateVariable = new QDateEdit(PanelNewHoliday);
    DateVariable->setCalendarPopup(true);
    DateVariable->setDate(QDate::currentDate());
    ButtonHolidaySet = new QPushButton(CoreText::HolidaySet, PanelNewHoliday);
    ButtonHolidayDiscard = new QPushButton(CoreText::HolidayDiscard, PanelNewHoliday);
    auto *pg = new QGridLayout(PanelNewHoliday);
    pg->addWidget(RadioFixed, 0, 0, 1, 4);
    pg->addWidget(label(CoreText::HolidayDay, PanelNewHoliday), 1, 0);
    pg->addWidget(SpinDay, 1, 1);
    pg->addWidget(label(CoreText::HolidayMonth, PanelNewHoliday), 1, 2);
    pg->addWidget(SpinMonth, 1, 3);
    pg->addWidget(RadioVariable, 2, 0, 1, 4);
    pg->addWidget(DateVariable, 3, 1, 1, 3);
    auto *pb = new QHBoxLayout;
    pb->addStretch(1);
    pb->addWidget(ButtonHolidaySet);
    pb->addWidget(ButtonHolidayDiscard);
    pg->addLayout(pb, 4, 0, 1, 4);
    pg->setColumnStretch(4, 1);
    PanelNewHoliday->hide();

    auto *grid = new QGridLayout(TabHolidays);
    grid->addWidget(label(CoreText::HolidayList, TabHolidays), 0, 0);
    grid->addWidget(ListBoxHolidays, 1, 0, 5, 1);
    grid->addWidget(ButtonHolidayNew, 1, 1);
    grid->addWidget(ButtonHolidayDelete, 2, 1);
    grid->addWidget(ButtonHolidayReset, 3, 1);
    // The panel takes the place of the check box while a holiday is entered.
    grid->addWidget(CheckBoxInhibitFD, 4, 1, 1, 2, Qt::AlignTop);
    grid->addWidget(PanelNewHoliday, 4, 1, 2, 2, Qt::AlignTop);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    PageControl->addTab(TabHolidays, CoreText::TabHolidays);
}

void TFormSettings::buildPrintTab()
{
    TabPrint = new QWidget;
    PrintPages = new QTabWidget(TabPrint);
    PrintPages->setTabPosition(QTabWidget::West);

    // Allgemein: the list settings
    auto *general = new QWidget;
    ComboBoxLayout = new QComboBox(general);
    // The position in the box is the value kept in LayoutType, so the entries must be added in the
    // order of their index. The header arrangement further down works in the same way.
    for (int i = 0; i < ListLayoutStyleCount; ++i)
        ComboBoxLayout->addItem(ListLayoutStyle(i).Name);
    ComboBoxTextLines = new QComboBox(general);
    // The list starts at 1 while positions start at 0: a setting of 3 lines is item 2.
    // LoadSettings subtracts the one and collectControls adds it again.
    for (int i = 1; i <= 20; ++i)
        ComboBoxTextLines->addItem(QString::number(i));
    ComboBoxColWidPers = new QComboBox(general);
    ComboBoxColWidCost = new QComboBox(general);
    for (QComboBox *c : {ComboBoxColWidPers, ComboBoxColWidCost})
        c->addItems({CoreText::ColumnWidthXNarrow, CoreText::ColumnWidthNarrow, CoreText::ColumnWidthMedium,
                     CoreText::ColumnWidthWide, CoreText::ColumnWidthXWide});
    ComboBoxSumCat = new QComboBox(general);
    // Position 0 has to stay the entry for no sums, because LoadSettings, updateCategoryControls
    // and collectControls all use 0 when categories are off.
    ComboBoxSumCat->addItems({CoreText::SumCatNone, CoreText::SumCatShort, CoreText::SumCatText, CoreText::SumCatTextShort});
    ComboBoxTimeFormatPrint = new QComboBox(general);
    ComboBoxTimeFormatPrint->addItems({CoreText::TimeFormatHours, CoreText::TimeFormatDecimal});
    CheckBoxTimePrint = new QCheckBox(general);
    auto *gf = new QFormLayout(general);
    gf->addRow(CoreText::LayoutStyle, ComboBoxLayout);
    gf->addRow(CoreText::TextLinesLabel, ComboBoxTextLines);
    gf->addRow(CoreText::ColumnWidthPers, ComboBoxColWidPers);
    gf->addRow(CoreText::ColumnWidthCost, ComboBoxColWidCost);
    gf->addRow(CoreText::SumCatLabel, ComboBoxSumCat);
    gf->addRow(CoreText::TimeFormatLabel, ComboBoxTimeFormatPrint);
    gf->addRow(CoreText::TimePrint, CheckBoxTimePrint);
    PrintPages->addTab(general, CoreText::TabPrintGeneral);

    // Kopfzeile: logo and header text
    auto *header = new QWidget;
    auto *logoBox = new QFrame(header);
    logoBox->setFrameShape(QFrame::Box);
    // The frame's border lies inside the widget's size. Adding it on both sides leaves an inner
    // area of exactly wLogo by hLogo: a border of 1 makes the box 2 pixels wider and higher than
    // the logo area.
    logoBox->setFixedSize(wLogo + 2 * logoBox->frameWidth(), hLogo + 2 * logoBox->frameWidth());
    ImageLogo = new QLabel(logoBox);
    // Placed by hand and kept out of a layout, because showLogo sets the label's size itself and a
    // layout would override it.
    ImageLogo->move(logoBox->frameWidth(), logoBox->frameWidth());
    ButtonLogo = new QToolButton(header);
    ButtonLogo->setText(QStringLiteral("..."));
    CheckBoxLogoOrgSize = new QCheckBox(CoreText::LogoOrgSize, header);
    ComboBoxHeaderLayout = new QComboBox(header);
    for (int i = 0; i < HeaderArrangementCount; ++i)
        ComboBoxHeaderLayout->addItem(HeaderArrangement(i).Name);
    MemoHeader = new QPlainTextEdit(header);
    SpinHeaderFSize = new QSpinBox(header);
    // A stored size outside this range is moved to the nearest limit when it is loaded, and OK
    // then saves the limited value.
    SpinHeaderFSize->setRange(5, 16);
    ColourBoxHeader = new TColourBox(header);
    auto *hg = new QGridLayout(header);
    hg->addWidget(logoBox, 0, 0, 2, 1);
    hg->addWidget(ButtonLogo, 0, 1, Qt::AlignTop);
    hg->addWidget(CheckBoxLogoOrgSize, 0, 2, Qt::AlignTop);
    auto *hl = new QHBoxLayout;
    hl->addWidget(label(CoreText::HeaderLayoutLabel, header));
    hl->addWidget(ComboBoxHeaderLayout, 1);
    hg->addLayout(hl, 1, 1, 1, 2, Qt::AlignBottom);
    hg->addWidget(MemoHeader, 2, 0, 1, 3);
    auto *hf = new QHBoxLayout;
    hf->addWidget(label(CoreText::HeaderFontSize, header));
    hf->addWidget(SpinHeaderFSize);
    hf->addSpacing(12);
    hf->addWidget(label(CoreText::HeaderFontColour, header));
    hf->addWidget(ColourBoxHeader);
    hf->addStretch(1);
    hg->addLayout(hf, 3, 0, 1, 3);
    hg->setColumnStretch(2, 1);
    hg->setRowStretch(2, 1);
    PrintPages->addTab(header, CoreText::TabPrintHeader);

    // Fusszeile
    auto *footer = new QWidget;
    CheckBoxDTPrint = new QCheckBox(CoreText::FooterDateTime, footer);
    CheckBoxRepType = new QCheckBox(CoreText::FooterRepType, footer);
    EditFootText = new QLineEdit(footer);
    auto *fl = new QGridLayout(footer);
    fl->addWidget(CheckBoxDTPrint, 0, 0, 1, 2);
    fl->addWidget(CheckBoxRepType, 1, 0, 1, 2);
    fl->addWidget(label(CoreText::FooterAltText, footer), 2, 0);
    fl->addWidget(EditFootText, 2, 1);
    fl->setRowStretch(3, 1);
    PrintPages->addTab(footer, CoreText::TabPrintFooter);

    // Texte
    auto *texts = new QWidget;
    auto *expense = new QGroupBox(CoreText::ExpenseReportGroup, texts);
    CheckBoxDefaultExpText = new QCheckBox(CoreText::UseDefaultExpText, expense);
    EditExpTitle = new QLineEdit(expense);
    EditExpSummation = new QLineEdit(expense);
    // The limit also applies to texts set by the program: a longer stored title is cut to 20
    // characters on loading and is saved that way on OK.
    EditExpTitle->setMaxLength(20);
    EditExpSummation->setMaxLength(20);
    auto *el = new QFormLayout(expense);
    el->addRow(CheckBoxDefaultExpText);
    el->addRow(CoreText::ExpTitleText, EditExpTitle);
    el->addRow(CoreText::ExpSummationText, EditExpSummation);
    auto *tl = new QVBoxLayout(texts);
    tl->addWidget(expense);
    tl->addStretch(1);
    PrintPages->addTab(texts, CoreText::TabPrintTexts);

    auto *box = new QVBoxLayout(TabPrint);
    box->addWidget(PrintPages);
    PageControl->addTab(TabPrint, CoreText::TabPrint);
}

void TFormSettings::buildExpenseTab()
{
    TabExpenses = new QWidget;
    CheckBoxUseExpRefNo = new QCheckBox(CoreText::UseExpRefNo, TabExpenses);
    CheckBoxAutoExpRefNo = new QCheckBox(CoreText::AutoExpRefNo, TabExpenses);
    CheckBoxUseExpCalc = new QCheckBox(CoreText::UseExpCalc, TabExpenses);
    LabelCurrency = label(CoreText::DefaultCurrency + QLocale().currencySymbol(), TabExpenses);
    LabelCurrency->setToolTip(CoreText::DefaultCurrencyHint);

    auto *foreign = new QGroupBox(CoreText::ForeignCurrencies, TabExpenses);
    // Column 0 holds the name and column 1 the rate. The rows come from setCurrencyRows, and
    // collectControls reads them by these positions.
    GridCurrencies = new QTableWidget(0, 2, foreign);
    GridCurrencies->setHorizontalHeaderLabels({CoreText::CurrencyColumn, CoreText::RateColumn});
    GridCurrencies->verticalHeader()->hide();
    GridCurrencies->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GridCurrencies->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridCurrencies->verticalHeader()->setDefaultSectionSize(GridCurrencies->fontMetrics().height() + 8);
    GridCurrencies->setMinimumWidth(GridCurrencies->fontMetrics().horizontalAdvance(CoreText::CurrencyColumn) * 3);
    GridCurrencies->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCurrencies->setSelectionMode(QAbstractItemView::SingleSelection);
    ButtonCurrencyNew = new QPushButton(CoreText::CurrencyNew, foreign);
    ButtonCurrencyDelete = new QPushButton(CoreText::CurrencyDelete, foreign);
    auto *fg = new QGridLayout(foreign);
    fg->addWidget(GridCurrencies, 0, 0, 3, 1);
    fg->addWidget(ButtonCurrencyNew, 0, 1);
    fg->addWidget(ButtonCurrencyDelete, 1, 1);
    fg->setRowStretch(2, 1);

    auto *travel = new QGroupBox(CoreText::TravelGroup, TabExpenses);
    EditTravelPrice = new QLineEdit(travel);
    EditTravelPrice->setAlignment(Qt::AlignRight);
    ComboBoxTravelUnit = new QComboBox(travel);
    // Being editable, the box can show a stored unit that is not among the entries; setCurrentText
    // would ignore such a text in a plain list.
    ComboBoxTravelUnit->setEditable(true);
    ComboBoxTravelUnit->addItems({QStringLiteral("km"), QStringLiteral("miles")});
    auto *tf = new QFormLayout(travel);
    tf->addRow(CoreText::TravelPrice, EditTravelPrice);
    tf->addRow(CoreText::TravelUnit, ComboBoxTravelUnit);

    auto *grid = new QGridLayout(TabExpenses);
    grid->addWidget(CheckBoxUseExpRefNo, 0, 0);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(CheckBoxAutoExpRefNo);
    grid->addLayout(indent, 1, 0);
    grid->addWidget(CheckBoxUseExpCalc, 2, 0);
    grid->addWidget(LabelCurrency, 3, 0);
    grid->addWidget(foreign, 0, 1, 5, 1);
    grid->addWidget(travel, 4, 0, Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    PageControl->addTab(TabExpenses, CoreText::TabExpenses);
}

void TFormSettings::connectHandlers()
{
    // Goes to ButtonOkClick and not straight to accept, so that the dialog stays open when the
    // input is refused or saving fails.
    connect(ButtonOk, &QPushButton::clicked, this, &TFormSettings::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormSettings::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormSettings::ButtonHelpClick);
    connect(PageControl, &QTabWidget::currentChanged, this, &TFormSettings::tabChanged);

    connect(CheckBoxUseWorkCat, &QCheckBox::toggled, this, [this] { updateCategoryControls(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex.
    // LoadSettings, or one format box adjusting the other, therefore does not bring up the
    // question about different formats.
    connect(ComboBoxTimeFormat, qOverload<int>(&QComboBox::activated), this,
            [this] { timeFormatChosen(ComboBoxTimeFormat); });
    connect(ComboBoxTimeFormatPrint, qOverload<int>(&QComboBox::activated), this,
            [this] { timeFormatChosen(ComboBoxTimeFormatPrint); });
    // The working day is in whole hours: leaving a time field drops its minutes.
    for (QLineEdit *e : {EditMorning, EditEvening}) {
        // The first three characters, hour and colon, are kept and "00" is appended, so 07:45
        // becomes 07:00. Text that is no time stays as typed, for collectControls to report on OK.
        connect(e, &QLineEdit::editingFinished, this, [e] {
            TDateTime t = 0;
            if (parseDayTime(e->text(), t))
                e->setText(dayTimeText(t).left(3) + QStringLiteral("00"));
        });
    }

    connect(ListBoxHolidays, &QListWidget::itemClicked, this, [this] { ButtonHolidayDelete->setEnabled(true); });
    connect(ButtonHolidayNew, &QPushButton::clicked, this, &TFormSettings::ButtonHolidayNewClick);
    connect(ButtonHolidaySet, &QPushButton::clicked, this, &TFormSettings::ButtonHolidaySetClick);
    connect(ButtonHolidayDiscard, &QPushButton::clicked, this, &TFormSettings::ButtonHolidayDiscardClick);
    connect(ButtonHolidayDelete, &QPushButton::clicked, this, &TFormSettings::ButtonHolidayDeleteClick);
    connect(ButtonHolidayReset, &QPushButton::clicked, this, &TFormSettings::ButtonHolidayResetClick);

    connect(ButtonLogo, &QToolButton::clicked, this, &TFormSettings::ButtonLogoClick);
    connect(SpinHeaderFSize, qOverload<int>(&QSpinBox::valueChanged), this, [this] { updateHeaderPreview(); });
    connect(ColourBoxHeader, &TColourBox::ColourChanged, this, [this] { updateHeaderPreview(); });
    connect(CheckBoxRepType, &QCheckBox::toggled, this, [this] { updateEnabling(); });
    connect(CheckBoxDefaultExpText, &QCheckBox::toggled, this, [this] { updateEnabling(); });
    // Automatic numbers make no sense without reference numbers, so switching the latter off also
    // clears the tick of the former. LoadSettings and collectControls apply the same rule to the
    // stored values.
    connect(CheckBoxUseExpRefNo, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            CheckBoxAutoExpRefNo->setChecked(false);
        updateEnabling();
    });
    connect(ButtonCurrencyNew, &QPushButton::clicked, this, &TFormSettings::ButtonCurrencyNewClick);
    connect(ButtonCurrencyDelete, &QPushButton::clicked, this, &TFormSettings::ButtonCurrencyDeleteClick);

    // Brings the database tab to the front as soon as a change of database is pending. From then
    // on tabChanged keeps the user there until the change is applied or the dialog is cancelled.
    connect(FrameDBSwitch, &TFrameDBSwitch::DBFileChangedSet, this, [this] {
        if (PageControl->currentWidget() != TabDatabase)
            PageControl->setCurrentWidget(TabDatabase);
    });
}

void TFormSettings::message(TMessageType type, const QString &text)
{
    // The callback, when set, replaces the message box, so the dialog's messages can be shown
    // elsewhere or answered without a window. The method ask works in the same way for questions.
    if (ShowMessage)
        ShowMessage(type, text);
    else
        ShowMessageBox(this, type, text);
}

bool TFormSettings::ask(TMessageType type, const QString &text)
{
    return AskQuestion ? AskQuestion(type, text) : AskQuestionBox(this, type, text);
}

// ---- Loading

void TFormSettings::LoadIni()
{
    // The settings fields are read first, then the database frame reads its part.
    TSettings::LoadIni();
    FrameDBSwitch->LoadIni();
}

// The counterpart of collectControls: a setting added to one has to be added to the other. It runs
// at each opening, so entries left in the controls by a cancelled dialog are replaced by the
// stored values.
void TFormSettings::LoadSettings()
{
    TDataMain *dm = TSettings::DataModule();
    // Allgemein
    CheckBoxUseWorkCat->setChecked(UseWorkCat);
    CheckBoxLongCName->setChecked(UseLongCName);
    // The time format for the screen belongs to the data module and not to the settings; without a
    // module the box shows hours.
    ComboBoxTimeFormat->setCurrentIndex(dm && dm->UseIndustrieMinutes ? 1 : 0);
    CheckBoxPartTime->setChecked(SollPPlaner);
    CheckBoxSeasonal->setChecked(SollSPlaner);
    // Kalender
    EditMorning->setText(dayTimeText(MorningTime));
    EditEvening->setText(dayTimeText(EveningTime));
    CheckBoxSaturday->setChecked(SatFlag);
    // The group returns null for a stored value that has no button. The selection then stays as it
    // was, and with no button checked collectControls stores 0.
    if (QAbstractButton *b = RadioGroupInterval->button(IntervallDD2))
        b->setChecked(true);
    CheckBoxColError->setChecked(ColError);
    // The field says the opposite of the check box: it switches the colour off. collectControls
    // inverts it again.
    CheckBoxFutureRed->setChecked(!DisableFuCol);
    // Feiertage
    CheckBoxInhibitFD->setChecked(InhibtFDPlan);
    FillHolidayList();
    setNewHolidayPanelVisible(false);
    // Drucken
    ComboBoxLayout->setCurrentIndex(LayoutType);
    ComboBoxTextLines->setCurrentIndex(TextLines - 1);
    ComboBoxColWidPers->setCurrentIndex(ColWidPers);
    ComboBoxColWidCost->setCurrentIndex(ColWidCost);
    // Changes the setting itself and not merely the control, so sums by category are off as soon
    // as the dialog has loaded without categories, even if it is cancelled afterwards.
    if (!UseWorkCat)
        SumCat = 0;
    ComboBoxSumCat->setCurrentIndex(SumCat);
    ComboBoxTimeFormatPrint->setCurrentIndex(UseIndustrie4Prt ? 1 : 0);
    CheckBoxTimePrint->setChecked(TimePrint);
    CheckBoxLogoOrgSize->setChecked(LogoOrgSize);
    ComboBoxHeaderLayout->setCurrentIndex(HeaderLayout);
    MemoHeader->setPlainText(HeaderTxt);
    SpinHeaderFSize->setValue(HeaderFSize);
    ColourBoxHeader->SetColour(ColorFromStored(HeaderCol));
    CheckBoxDTPrint->setChecked(DTPrint);
    CheckBoxRepType->setChecked(RepTypePrint);
    EditFootText->setText(RepTypeText);
    CheckBoxDefaultExpText->setChecked(UseDefaultExpText);
    EditExpTitle->setText(ExpRepTitle);
    EditExpSummation->setText(ExpRepSummation);
    showLogo();
    // Spesen
    CheckBoxUseExpRefNo->setChecked(UseExpRefNo);
    CheckBoxAutoExpRefNo->setChecked(UseExpRefNo && AutoExpRefNo);
    CheckBoxUseExpCalc->setChecked(UseExpCalc);
    // Replaces the whole table, so rows that were added or deleted before a Cancel are gone.
    setCurrencyRows(ExpDefFCurr);
    EditTravelPrice->setText(AmountToStr(ExpTravelPrice).trimmed());
    ComboBoxTravelUnit->setCurrentText(ExpTravelUnit);

    // Called explicitly because a check box sends toggled only when its state changes. A box that
    // already had the loaded state would otherwise leave the dependent controls with their old
    // enabling.
    updateCategoryControls();
    updateEnabling();
    updateHeaderPreview();
}

void TFormSettings::setCurrencyRows(const QStringList &items)
{
    GridCurrencies->setRowCount(0);
    for (const QString &item : items) {
        // Entries have the form name=rate and are split at the first equals sign: "USD=1,08" gives
        // the name "USD" and the rate "1,08". An entry without the sign gets an empty rate, which
        // collectControls refuses until it is filled in.
        const int eq = item.indexOf(QLatin1Char('='));
        const int row = GridCurrencies->rowCount();
        GridCurrencies->insertRow(row);
        GridCurrencies->setItem(row, 0, new QTableWidgetItem(eq < 0 ? item : item.left(eq)));
        GridCurrencies->setItem(row, 1, new QTableWidgetItem(eq < 0 ? QString() : item.mid(eq + 1)));
    }
}

void TFormSettings::showLogo()
{
    // The picture box takes the logo's shape inside the designed box.
    const QSize size = LogoBoxSize().expandedTo(QSize(1, 1));
    // The size already has the logo's proportions, so the scaling need not keep them. It is at
    // least 1 by 1 because scaling to an empty size yields no image at all.
    ImageLogo->setPixmap(QPixmap::fromImage(Logo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    ImageLogo->resize(size);
}

void TFormSettings::updateCategoryControls()
{
    const bool categories = CheckBoxUseWorkCat->isChecked();
    // KeyLevel is a callback that supplies the user's rights. While it is not set, the right is
    // taken as given and the hint stays hidden.
    const bool right = !KeyLevel || UserRights::HasRight(KeyLevel(), UserRights::rbCategory);
    LabelNoCatRights->setVisible(categories && !right);
    ComboBoxSumCat->setEnabled(categories);
    // The choice is dropped and not just disabled: switching categories off and on again leaves
    // the box at no sums.
    if (!categories)
        ComboBoxSumCat->setCurrentIndex(0);
}

void TFormSettings::updateEnabling()
{
    // Works out all the dependencies from the current ticks, so it can be called after any change
    // and in any order. A disabled field keeps its text, and collectControls still stores it.
    EditFootText->setEnabled(!CheckBoxRepType->isChecked());
    EditExpTitle->setEnabled(!CheckBoxDefaultExpText->isChecked());
    EditExpSummation->setEnabled(!CheckBoxDefaultExpText->isChecked());
    CheckBoxAutoExpRefNo->setEnabled(CheckBoxUseExpRefNo->isChecked());
}

void TFormSettings::updateHeaderPreview()
{
    // Sizes 5 to 7 are shown in "Small Fonts", 8 and above in Arial. The font applies to the whole
    // memo, as the header has one size and one colour.
    QFont font(SpinHeaderFSize->value() > 7 ? QStringLiteral("Arial") : QStringLiteral("Small Fonts"));
    font.setPointSize(SpinHeaderFSize->value());
    MemoHeader->setFont(font);
    QPalette p = MemoHeader->palette();
    p.setColor(QPalette::Text, ColourBoxHeader->Colour());
    MemoHeader->setPalette(p);
}

// ---- Opening

bool TFormSettings::DBFileChanged() const { return FrameDBSwitch->DBFileChanged(); }

void TFormSettings::PrepareFormGeneral()
{
    fPrintOnly = false;
    // Must precede the rest of the preparation: a change left pending by an earlier opening would
    // make tabChanged force the database tab to the front again.
    FrameDBSwitch->ClearDBFileChanged();
    // PrepareFormPrint hides the other tabs, and the same dialog may be opened for all settings
    // afterwards.
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->setTabVisible(i, true);
    LoadSettings();
    {
        // The switch is part of the preparation and not a choice of the user, so tabChanged must
        // not react to it.
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentWidget(TabGeneral);
    }
    PrintPages->setCurrentIndex(0);
    // Copies for reject. Any further setting that the dialog changes directly, before OK, needs a
    // copy here and its restoration there.
    fHolidaysAtOpen = Feiertag;
    fCustomLogoAtOpen = CustomLogo;
    fLogoDataAtOpen = LogoData;
    fLogoAtOpen = Logo;
}

void TFormSettings::PrepareFormPrint()
{
    PrepareFormGeneral();
    // Set after PrepareFormGeneral, which resets it to false.
    fPrintOnly = true;
    {
        const QSignalBlocker block(PageControl);
        // The print tab becomes the current one before the others are hidden; hiding the current
        // tab would make the tab widget choose another by itself.
        PageControl->setCurrentWidget(TabPrint);
        for (int i = 0; i < PageControl->count(); ++i)
            PageControl->setTabVisible(i, PageControl->widget(i) == TabPrint);
    }
}

int TFormSettings::ShowFormGeneral()
{
    PrepareFormGeneral();
    return exec();
}

int TFormSettings::ShowFormPrint()
{
    PrepareFormPrint();
    return exec();
}

void TFormSettings::tabChanged(int index)
{
    // Leaving the tab gives up a holiday that was being entered but not yet set.
    setNewHolidayPanelVisible(false);
    if (DBFileChanged() && PageControl->widget(index) != TabDatabase) {
        // The new database has to be taken (or the dialog cancelled) first.
        {
            // Without the blocker, switching back would call this method again from within itself.
            const QSignalBlocker block(PageControl);
            PageControl->setCurrentWidget(TabDatabase);
        }
        // The hint appears at the middle of the upper edge of the OK button, the one to press
        // next. It is built as rich text, so the two texts are escaped to keep characters such as
        // "<" from being read as markup.
        QToolTip::showText(ButtonOk->mapToGlobal(QPoint(ButtonOk->width() / 2, 0)),
                           QStringLiteral("<b>%1</b><br>%2").arg(CoreText::SaveDatabaseFirstTitle.toHtmlEscaped(),
                                                                 CoreText::SaveDatabaseFirstText.toHtmlEscaped()),
                           ButtonOk);
    }
}

void TFormSettings::timeFormatChosen(QComboBox *chosen)
{
    // With just the print tab visible, the user could not see the other box that the question is
    // about.
    if (fPrintOnly)
        return;
    QComboBox *other = chosen == ComboBoxTimeFormat ? ComboBoxTimeFormatPrint : ComboBoxTimeFormat;
    // The question comes up only when the two formats differ. Declining it is a valid answer: the
    // screen and the printout then keep different formats.
    if (chosen->currentIndex() != other->currentIndex() && ask(mtWarning, CoreText::TimeFormatsDiffer))
        other->setCurrentIndex(chosen->currentIndex());
}

// ---- Holidays

void TFormSettings::FillHolidayList()
{
    // The list is rebuilt from Feiertag as a whole. Each entry carries a position in that table,
    // and positions shift when dates are added, sorted or deleted, so every change of the table
    // has to be followed by this call.
    ListBoxHolidays->clear();
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            if (Feiertag.FixedDays[FixedDayIndex(month, day)]) {
                auto *item = new QListWidgetItem(FormatText(CoreText::HolidayFixedEntry, {day, month}));
                item->setData(HolidayRole, FixedDayIndex(month, day));
                ListBoxHolidays->addItem(item);
            }
    const QLocale locale;
    for (size_t i = 0; i < Feiertag.VariableDays.size(); ++i) {
        auto *item = new QListWidgetItem(locale.toString(DayNumberToDate(Feiertag.VariableDays[i]), QLocale::ShortFormat));
        // Negative numbers mark the variable dates: the first is -1 and the third is -3. The extra
        // 1 is needed because 0 could not be told from the index of a fixed holiday.
        item->setData(HolidayRole, -1 - static_cast<int>(i));
        ListBoxHolidays->addItem(item);
    }
    // The rebuilt list has no selection; a click on an entry enables the button again.
    ButtonHolidayDelete->setEnabled(false);
}

void TFormSettings::setNewHolidayPanelVisible(bool visible)
{
    // Both widgets occupy the same cell of the grid, so exactly one of them may be visible.
    PanelNewHoliday->setVisible(visible);
    CheckBoxInhibitFD->setVisible(!visible);
}

void TFormSettings::ButtonHolidayNewClick() { setNewHolidayPanelVisible(true); }

void TFormSettings::ButtonHolidayDiscardClick() { setNewHolidayPanelVisible(false); }

void TFormSettings::ButtonHolidaySetClick()
{
    if (RadioFixed->isChecked()) {
        // A fixed holiday is a flag, so entering the same day twice changes nothing and needs no
        // check for duplicates.
        Feiertag.FixedDays[FixedDayIndex(SpinMonth->value(), SpinDay->value())] = true;
    } else {
        const QDate date = DateVariable->date();
        const qint64 day = DateToDayNumber(date);
        const auto &days = Feiertag.VariableDays;
        // Already in the list: nothing to add; the panel stays open for another date. Checked
        // before the question below, so a fixed holiday of that day is never replaced by nothing.
        if (std::find(days.begin(), days.end(), day) != days.end()) {
            FillHolidayList();
            return;
        }
        const int fixed = FixedDayIndex(date.month(), date.day());
        if (Feiertag.FixedDays[fixed]) {
            // Declining returns with the panel still open and the table unchanged, so another date
            // can be entered.
            if (!ask(mtWarning, CoreText::HolidayReplaceQuestion))
                return;
            // The question offers to replace the holiday of that day: the variable date takes
            // the place of the fixed one.
            Feiertag.FixedDays[fixed] = false;
        }
        Feiertag.VariableDays.push_back(day);
        // The new date was appended at the end. Sorting changes the positions of the others, which
        // is why the list is filled again below.
        SortHolidayDates(Feiertag);
    }
    setNewHolidayPanelVisible(false);
    FillHolidayList();
}

void TFormSettings::ButtonHolidayDeleteClick()
{
    if (!ask(mtInformation, CoreText::HolidayDeleteQuestion))
        return;
    QListWidgetItem *item = ListBoxHolidays->currentItem();
    // In a list widget the current item need not be selected. Without this test, an entry that is
    // not highlighted could be deleted.
    if (!item || !item->isSelected())
        return;
    const int entry = item->data(HolidayRole).toInt();
    if (entry >= 0) {
        Feiertag.FixedDays[entry] = false;
    } else {
        // Reverses the numbering of FillHolidayList: -1 gives position 0 and -3 gives position 2.
        // The range is checked before erasing, because erasing past the end of a vector is
        // undefined.
        const size_t index = static_cast<size_t>(-1 - entry);
        if (index < Feiertag.VariableDays.size())
            Feiertag.VariableDays.erase(Feiertag.VariableDays.begin() + static_cast<std::ptrdiff_t>(index));
    }
    FillHolidayList();
}

void TFormSettings::ButtonHolidayResetClick()
{
    // Replaces the user's entries in the settings at once, without a question; Cancel still brings
    // them back.
    SetDefaultHolidays(Feiertag);
    FillHolidayList();
}

// ---- Logo

void TFormSettings::ButtonLogoClick()
{
    QString file;
    // The callback replaces the file dialog when it is set. Like the dialog, it returns an empty
    // name for a cancelled choice, and the logo then stays as it is.
    if (ChooseLogoFile) {
        file = ChooseLogoFile();
    } else {
        QStringList patterns;
        // The filter is built from the formats that the installed Qt can read; png and jpg, for
        // example, give "*.png *.jpg".
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        file = QFileDialog::getOpenFileName(this, CoreText::LogoFileDialog, QString(),
                                            FormatText(CoreText::LogoFileFilter, {patterns.join(QLatin1Char(' '))}));
    }
    if (!file.isEmpty())
        LoadLogoFile(file);
}

bool TFormSettings::LoadLogoFile(const QString &FileName)
{
    QFile f(FileName);
    QString error;
    if (!f.open(QIODevice::ReadOnly)) {
        error = FormatText(CoreText::LogoFileUnreadable, {FileName, f.errorString()});
    } else {
        const QByteArray data = f.readAll();
        // The reason given by SetLogoData is replaced by a message that names the file. On success
        // the text is cleared, because an empty error is what marks success below.
        if (!SetLogoData(data, &error))
            error = FormatText(CoreText::LogoNotAPicture, {FileName});
        else
            error.clear();
    }
    if (!error.isEmpty()) {
        // The log entry needs a data module, but the user gets the message with or without one.
        if (TDataMain *dm = TSettings::DataModule())
            dm->AuditTrail(taDB, iError, CoreText::LogoLoadFailed, {error});
        message(mtError, error);
        return false;
    }
    // The new picture is in the settings from here on, although OK has not been pressed.
    showLogo();
    return true;
}

// ---- Currencies

void TFormSettings::ButtonCurrencyNewClick()
{
    const int row = GridCurrencies->rowCount();
    GridCurrencies->insertRow(row);
    GridCurrencies->setItem(row, 0, new QTableWidgetItem(CoreText::CurrencyNewName));
    GridCurrencies->setItem(row, 1, new QTableWidgetItem(CoreText::CurrencyNewRate));
    // The new row becomes current, is scrolled into view and has its name opened for editing, so
    // the user can type over the placeholder. The entry is not checked before OK.
    GridCurrencies->setCurrentCell(row, 0);
    GridCurrencies->scrollToItem(GridCurrencies->item(row, 0));
    GridCurrencies->editItem(GridCurrencies->item(row, 0));
}

void TFormSettings::ButtonCurrencyDeleteClick()
{
    if (GridCurrencies->rowCount() > 1) {
        // Without a current cell the row is -1, and qMax then selects the first row.
        const int row = qMax(0, GridCurrencies->currentRow());
        GridCurrencies->removeRow(row);
        return;
    }
    // The last row is not removed but replaced by the placeholder entry, so after a deletion the
    // table still has a row to edit. An empty table gets this row too.
    setCurrencyRows({CoreText::CurrencyNewName + QLatin1Char('=') + CoreText::CurrencyNewRate});
}

// ---- OK, Cancel, Help

bool TFormSettings::collectControls()
{
    // Everything is checked before the first field changes: bad input leaves all as it was.
    TDateTime morning = 0, evening = 0;
    if (!readDayTime(EditMorning, morning)) {
        // A control on a hidden page cannot show the focus, so the tab is changed first. The other
        // checks follow the same pattern.
        PageControl->setCurrentWidget(TabCalendar);
        message(mtError, FormatText(CoreText::InvalidDayTime, {typedTime(EditMorning)}));
        EditMorning->setFocus();
        return false;
    }
    if (!readDayTime(EditEvening, evening)) {
        PageControl->setCurrentWidget(TabCalendar);
        message(mtError, FormatText(CoreText::InvalidDayTime, {typedTime(EditEvening)}));
        EditEvening->setFocus();
        return false;
    }
    // Equal times pass: 08:00 to 08:00 is accepted, 08:00 to 07:00 is not.
    if (evening < morning) {
        PageControl->setCurrentWidget(TabCalendar);
        message(mtError, CoreText::EveningBeforeMorning);
        EditEvening->setFocus();
        return false;
    }
    bool priceOk = false;
    // Takes the locale's format alone, unlike the rates below, where parseNumber also tries the
    // full stop.
    const double price = QLocale().toDouble(EditTravelPrice->text().trimmed(), &priceOk);
    if (!priceOk || !std::isfinite(price)) {
        PageControl->setCurrentWidget(TabExpenses);
        message(mtError, FormatText(CoreText::InvalidTravelPrice, {EditTravelPrice->text()}));
        EditTravelPrice->setFocus();
        return false;
    }
    QStringList currencies;
    for (int row = 0; row < GridCurrencies->rowCount(); ++row) {
        // A table cell has no item object until one has been set, so a missing item counts as
        // empty text.
        const QString name = GridCurrencies->item(row, 0) ? GridCurrencies->item(row, 0)->text().trimmed() : QString();
        const QString rateText = GridCurrencies->item(row, 1) ? GridCurrencies->item(row, 1)->text() : QString();
        if (name.isEmpty()) {
            PageControl->setCurrentWidget(TabExpenses);
            message(mtError, FormatText(CoreText::EmptyCurrencyName, {row + 1}));
            return false;
        }
        // An equals sign inside the name would make setCurrencyRows split the entry in the wrong
        // place when it is loaded again.
        if (name.contains(QLatin1Char('=')) || name.contains(QLatin1Char('"'))) {
            PageControl->setCurrentWidget(TabExpenses);
            message(mtError, FormatText(CoreText::InvalidCurrencyName, {name}));
            return false;
        }
        double rate = 0;
        if (!parseNumber(rateText, rate)) {
            PageControl->setCurrentWidget(TabExpenses);
            message(mtError, FormatText(CoreText::InvalidCurrencyRate, {rateText, name}));
            return false;
        }
        // The rate is written in the locale's format with up to 15 significant digits, whatever
        // way it was typed. With German settings "1.08" for USD becomes "USD=1,08".
        currencies << name + QLatin1Char('=') + QLocale().toString(rate, 'g', 15);
    }

    // All checks are passed at this point. The assignments below have no early return, so the
    // settings are not left half changed by refused input.
    TDataMain *dm = TSettings::DataModule();
    UseWorkCat = CheckBoxUseWorkCat->isChecked();
    UseLongCName = CheckBoxLongCName->isChecked();
    if (dm)
        dm->UseIndustrieMinutes = ComboBoxTimeFormat->currentIndex() == 1;
    SollPPlaner = CheckBoxPartTime->isChecked();
    SollSPlaner = CheckBoxSeasonal->isChecked();

    MorningTime = morning;
    EveningTime = evening;
    SatFlag = CheckBoxSaturday->isChecked();
    // checkedId is -1 when no button is checked; the first interval, 0, is stored then.
    IntervallDD2 = qMax(0, RadioGroupInterval->checkedId());
    ColError = CheckBoxColError->isChecked();
    DisableFuCol = !CheckBoxFutureRed->isChecked();
    InhibtFDPlan = CheckBoxInhibitFD->isChecked();

    LayoutType = ComboBoxLayout->currentIndex();
    TextLines = ComboBoxTextLines->currentIndex() + 1;
    ColWidPers = ComboBoxColWidPers->currentIndex();
    ColWidCost = ComboBoxColWidCost->currentIndex();
    // Relies on UseWorkCat having been assigned above, so that it follows the new choice and not
    // the previous one.
    SumCat = UseWorkCat ? ComboBoxSumCat->currentIndex() : 0;
    UseIndustrie4Prt = ComboBoxTimeFormatPrint->currentIndex() == 1;
    TimePrint = CheckBoxTimePrint->isChecked();
    LogoOrgSize = CheckBoxLogoOrgSize->isChecked();
    HeaderLayout = ComboBoxHeaderLayout->currentIndex();
    HeaderTxt = MemoHeader->toPlainText();
    HeaderFSize = SpinHeaderFSize->value();
    HeaderCol = StoredFromColor(ColourBoxHeader->Colour());
    DTPrint = CheckBoxDTPrint->isChecked();
    RepTypePrint = CheckBoxRepType->isChecked();
    RepTypeText = EditFootText->text();
    UseDefaultExpText = CheckBoxDefaultExpText->isChecked();
    ExpRepTitle = EditExpTitle->text();
    ExpRepSummation = EditExpSummation->text();
    DeriveLayoutValues();

    UseExpRefNo = CheckBoxUseExpRefNo->isChecked();
    AutoExpRefNo = UseExpRefNo && CheckBoxAutoExpRefNo->isChecked();
    UseExpCalc = CheckBoxUseExpCalc->isChecked();
    ExpTravelPrice = StrToAmount(EditTravelPrice->text(), ExpTravelPrice);
    ExpTravelUnit = ComboBoxTravelUnit->currentText().trimmed();
    ExpDefFCurr = currencies;
    return true;
}

void TFormSettings::ButtonOkClick()
{
    TProfilerScope profile(QStringLiteral("FormSettings.ButtonOk"));
    TBusyCursor busy;
    try {
        // When the change is not applied, the method returns without accept, and the dialog stays
        // open with the change still to be dealt with.
        if (DBFileChanged()) {
            // Only the database changes in this step; the other settings wait.
            if (FrameDBSwitch->ApplyDBChange())
                accept();
            return;
        }
        // collectControls has already told the user what is wrong and gone to the tab concerned,
        // so nothing more is reported here.
        if (!collectControls())
            return;
        // Follows collectControls because the main window needs the new values, and precedes
        // SaveIni so that what it does to the settings is saved as well.
        if (ApplyToMainForm)
            ApplyToMainForm();
        SaveIni();
        if (TDataMain *dm = TSettings::DataModule()) {
            // The views are refreshed last, when the new time format and colours are in place.
            // Both the main form and the repaint callback may be absent.
            if (dm->MainForm())
                dm->MainForm()->ChangedTimeFormat();
            if (dm->RepaintCalendarAndAnalysis)
                dm->RepaintCalendarAndAnalysis();
        }
    } catch (const std::exception &e) {
        // The dialog stays open after a failure, so the user can read the message and press OK
        // again.
        message(mtError, FormatText(CoreText::SettingsSaveFailed, {QString::fromUtf8(e.what())}));
        return;
    }
    accept();
}

// Qt also calls this for the Escape key and the window's close button, so those act like Cancel.
// The other inputs need no undoing, since they stay in the controls until OK and are loaded afresh
// at the next opening.
void TFormSettings::reject()
{
    // Edits of the holiday table and the logo act on the settings object at once; Cancel
    // takes them back so that nothing of this dialog is stored later by accident.
    Feiertag = fHolidaysAtOpen;
    CustomLogo = fCustomLogoAtOpen;
    LogoData = fLogoDataAtOpen;
    Logo = fLogoAtOpen;
    setNewHolidayPanelVisible(false);
    QDialog::reject();
}

QString TFormSettings::HelpTopic() const
{
    QWidget *tab = PageControl->currentWidget();
    if (tab == TabGeneral)
        return QStringLiteral("se_allgemein.htm");
    if (tab == TabCalendar)
        return QStringLiteral("se_kalender.htm");
    if (tab == TabHolidays)
        return QStringLiteral("se_feiertage.htm");
    if (tab == TabPrint) {
        // The pages are told apart by number here, so the cases depend on the order in which
        // buildPrintTab adds them: general, header, footer. The texts page comes fourth and yields
        // an empty topic.
        switch (PrintPages->currentIndex()) {
        case 0:
            return QStringLiteral("se_printlist.htm");
        case 1:
            return QStringLiteral("se_printhead.htm");
        case 2:
            return QStringLiteral("se_printfoot.htm");
        default:
            return QString();
        }
    }
    if (tab == TabDatabase)
        return QStringLiteral("se_datenbank.htm");
    if (tab == TabExpenses)
        return QStringLiteral("se_spesen.htm");
    return QStringLiteral("settings.htm");
}

void TFormSettings::ButtonHelpClick()
{
    const QString topic = HelpTopic();
    // An empty topic means that the page has no help of its own; the button then does nothing.
    if (topic.isEmpty())
        return;
    // A false result means that the topic could not be shown, and the message names it so that the
    // missing page can be found.
    if (!HLHelp::ShowTopic(topic))
        message(mtInformation, FormatText(CoreText::HelpMissing, {topic}));
}
