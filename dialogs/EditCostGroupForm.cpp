/*
 * Edits the working-hours budget of one cost group as hours per year, month or week and stores it
 * as a factor of the year's target hours. SetReferenceHours supplies the conversion values,
 * PrepareMutate turns the stored factor into texts, and typing in one field recalculates the other
 * two and the percentage through Linked. fUpdate is raised while code writes the fields, so these
 * writes do not start another round. OK derives the factor from the year field, and Execute
 * reports whether it was stored.
 */
#include "dialogs/EditCostGroupForm.h"

#include "base/FormatText.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"
#include "dialogs/MasterDataStrings.h"
#include "platform/Help.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>

#include <cmath>

QString BudgetTenthsText(double Value)
{
    const double tenths = std::nearbyint(Value * 10.0) / 10.0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(tenths, 'g', QLocale::FloatingPointShortest);
}

TFormEditCostGroup::TFormEditCostGroup(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormEditCostGroup"));
    setWindowTitle(MasterText::BudgetCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog must survive closing, because Execute reads fStored after exec() returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
    buildControls();
    // The controls must exist by now, since SetReferenceHours writes to two labels. Both values
    // are divided by 10000 and cut to whole numbers, so 425000 gives 42. They are read here once,
    // not at each opening.
    if (fDataModule)
        SetReferenceHours(static_cast<int>(fDataModule->GetFullPens() / 10000),
                          static_cast<int>(fDataModule->CalcHoursThisYear() / 10000));
    else
        SetReferenceHours(0, 0);
}

// Derives the conversion factors for the linked fields: 2080 hours a year and 40 a week give 52
// weeks per year.
void TFormEditCostGroup::SetReferenceHours(int FullPens, int YearHour)
{
    fFullPens = FullPens;
    fYearHour = YearHour;
    // Without target hours in the standard week or in the year there is nothing to divide by.
    FWeeksPerYear = CanPlan() ? static_cast<double>(fYearHour) / fFullPens : 0.0;
    FWeeksPerMonth = FWeeksPerYear / FMonthsPerYear;
    stcYearHours->setText(BudgetTenthsText(fYearHour));
    StaticTextWeekYear->setText(BudgetTenthsText(FWeeksPerYear));
}

void TFormEditCostGroup::buildControls()
{
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto value = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::StyledPanel);
        // Room for a wide value, so the fixed-size dialog does not jump while the numbers change.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("000000.0 %")) + 8);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000.0")) + 16);
        // Routes the key presses of the three fields through eventFilter().
        e->installEventFilter(this);
        return e;
    };
    StaticTextDir = new QLabel(this);
    StaticTextDir->setObjectName(QStringLiteral("StaticTextDir"));
    CheckBoxUseBudget = new QCheckBox(MasterText::BudgetUse, this);
    CheckBoxUseBudget->setObjectName(QStringLiteral("CheckBoxUseBudget"));
    // clicked, unlike toggled, does not fire for setChecked. PrepareMutate can therefore set the
    // box without CheckBoxUseBudgetClick replacing the stored budget with zeros.
    connect(CheckBoxUseBudget, &QCheckBox::clicked, this, &TFormEditCostGroup::CheckBoxUseBudgetClick);
    GroupBoxBudget = new QGroupBox(MasterText::BudgetGroup, this);
    EditYear = edit("EditYear");
    EditMonth = edit("EditMonth");
    EditWeek = edit("EditWeek");
    connect(EditYear, &QLineEdit::textChanged, this, &TFormEditCostGroup::EditYearChange);
    connect(EditMonth, &QLineEdit::textChanged, this, &TFormEditCostGroup::EditMonthChange);
    connect(EditWeek, &QLineEdit::textChanged, this, &TFormEditCostGroup::EditWeekChange);
    stcYearHours = value("stcYearHours");
    StaticTextWeekYear = value("StaticTextWeekYear");
    stcPensum = value("stcPensum");
    auto *g = new QGridLayout(GroupBoxBudget);
    QLabel *year = label(MasterText::BudgetYear, EditYear);
    QLabel *month = label(MasterText::BudgetMonth, EditMonth);
    QLabel *week = label(MasterText::BudgetWeek, EditWeek);
    QLabel *pensum = label(MasterText::BudgetPensum, stcPensum);
    // These are greyed together with the edits. The year hours and weeks per year are reference
    // values and stay out of the list.
    fBudgetLabels = {year, month, week, pensum, stcPensum};
    g->addWidget(year, 0, 0);
    g->addWidget(EditYear, 0, 1);
    g->addWidget(label(MasterText::BudgetYearHours, stcYearHours), 0, 2);
    g->addWidget(stcYearHours, 0, 3);
    g->addWidget(month, 1, 0);
    g->addWidget(EditMonth, 1, 1);
    g->addWidget(label(MasterText::BudgetWeeksYear, StaticTextWeekYear), 1, 2);
    g->addWidget(StaticTextWeekYear, 1, 3);
    g->addWidget(week, 2, 0);
    g->addWidget(EditWeek, 2, 1);
    g->addWidget(pensum, 2, 2);
    g->addWidget(stcPensum, 2, 3);
    g->setColumnMinimumWidth(2, 12);
    lblNoPlan = new QLabel(this);
    lblNoPlan->setObjectName(QStringLiteral("lblNoPlan"));
    lblNoPlan->setWordWrap(true);
    QPalette red = lblNoPlan->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    lblNoPlan->setPalette(red);
    lblSID = new QLabel(this);
    lblSID->setObjectName(QStringLiteral("lblSID"));
    edtSID = new QLineEdit(this);
    edtSID->setObjectName(QStringLiteral("edtSID"));

    ButtonHelp = new QPushButton(MasterText::Help, this);
    ButtonOk = new QPushButton(MasterText::Ok, this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(MasterText::Cancel, this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // An auto-default button with the focus would take the Enter key; without it Enter goes to OK.
    for (QPushButton *b : {ButtonHelp, ButtonCancel})
        b->setAutoDefault(false);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEditCostGroup::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto help = [this] {
        if (!HLHelp::ShowTopic(MasterText::BudgetHelpTopic))
            Message(mtInformation, FormatText(CoreText::HelpMissing, {MasterText::BudgetHelpTopic}));
    };
    connect(ButtonHelp, &QPushButton::clicked, this, help);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);

    auto *dir = new QHBoxLayout;
    dir->addWidget(new QLabel(MasterText::BudgetDir, this));
    dir->addWidget(StaticTextDir, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(dir);
    main->addWidget(CheckBoxUseBudget);
    main->addWidget(GroupBoxBudget);
    main->addWidget(lblNoPlan);
    main->addWidget(lblSID);
    main->addWidget(edtSID);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormEditCostGroup::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}

// Reads the text in the user's locale. Empty, unreadable or infinite input counts as 0, so a
// half-typed number does not stop the calculation.
double TFormEditCostGroup::Value(QLineEdit *Edit) const
{
    bool ok = false;
    const double v = QLocale().toDouble(Edit->text().trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

void TFormEditCostGroup::EnableEdits(bool On)
{
    for (QWidget *w : std::initializer_list<QWidget *>{EditYear, EditMonth, EditWeek})
        w->setEnabled(On);
    for (QWidget *w : fBudgetLabels)
        w->setEnabled(On);
    for (QLineEdit *e : {EditYear, EditMonth, EditWeek}) {
        QPalette palette = e->palette();
        // The colour comes from the dialog's palette, not from the field's own, which may still
        // hold the grey from the last call.
        palette.setColor(QPalette::Base, QWidget::palette().color(On ? QPalette::Base : QPalette::Button));
        e->setPalette(palette);
    }
}

void TFormEditCostGroup::PrepareMutate(qint64 Id, const QString &GroupName)
{
    FId = Id;
    FSID = fDataModule ? fDataModule->GetCostGroupSID(Id) : QString();
    // Reset at each opening, or a cancelled dialog would return the result of the one before.
    fStored = false;
    lblSID->setText(FormatText(MasterText::BudgetSID, {Id}));
    const bool debug = fDataModule && fDataModule->DebugMode;
    lblSID->setVisible(debug);
    edtSID->setVisible(debug);
    edtSID->setText(FSID);
    edtSID->setReadOnly(MainWindow.IsCloudSynchRunning && MainWindow.IsCloudSynchRunning());
    StaticTextDir->setText(GroupName);
    // Without reference hours the conversions would divide by zero, so the dialog opens disabled
    // and names the missing value.
    if (!CanPlan()) {
        lblNoPlan->setText(fFullPens <= 0 ? MasterText::BudgetNoStandardWeek : MasterText::BudgetNoYearHours);
        lblNoPlan->show();
        CheckBoxUseBudget->setChecked(false);
        CheckBoxUseBudget->setEnabled(false);
        EnableEdits(false);
        return;
    }
    lblNoPlan->hide();
    CheckBoxUseBudget->setEnabled(true);
    const double factor = fDataModule ? fDataModule->GetCostGroupBudgetPensum(Id) : 0.0;
    // The factor is the share of the full year. With 0.5, 2080 year hours and 40 a week the fields
    // show 1040 a year and 20 a week, and the pensum reads 50 %. A factor of 0 means no budget:
    // the box is unchecked and the fields are empty.
    const double year = factor * fYearHour;
    CheckBoxUseBudget->setChecked(year > 0);
    EnableEdits(year > 0);
    // Without the flag each setText would start its change handler and recalculate the other
    // fields from a rounded text.
    fUpdate = true;
    if (year > 0) {
        EditYear->setText(QString::number(static_cast<qint64>(std::nearbyint(year))));
        EditMonth->setText(BudgetTenthsText(year / FMonthsPerYear));
        EditWeek->setText(BudgetTenthsText(year / FWeeksPerYear));
        stcPensum->setText(BudgetTenthsText(factor * 100.0) + QStringLiteral(" %"));
    } else {
        for (QLineEdit *e : {EditYear, EditMonth, EditWeek})
            e->clear();
        stcPensum->clear();
    }
    fUpdate = false;
}

// Returns fStored and not the dialog result, because OK also accepts when nothing can be planned
// and nothing was stored.
bool TFormEditCostGroup::Execute()
{
    exec();
    return fStored;
}

bool TFormEditCostGroup::Mutate(qint64 Id, const QString &GroupName)
{
    PrepareMutate(Id, GroupName);
    return Execute();
}

// ---- Linked edits

void TFormEditCostGroup::Linked(QLineEdit *Year, double YearValue, QLineEdit *Month, double MonthValue,
                                QLineEdit *Week, double WeekValue)
{
    // A null pointer marks the field the user is typing in. It is left alone, since rewriting it
    // would change the text and move the cursor under the user's hands.
    fUpdate = true;
    if (Year)
        Year->setText(QString::number(static_cast<qint64>(std::nearbyint(YearValue))));
    if (Month)
        Month->setText(BudgetTenthsText(MonthValue));
    if (Week)
        Week->setText(BudgetTenthsText(WeekValue));
    fUpdate = false;
    // The week's share of the standard week: 20 of 40 hours give 50 %. The callers have checked
    // CanPlan(), so the divisor is not 0.
    stcPensum->setText(BudgetTenthsText(WeekValue / fFullPens * 100.0) + QStringLiteral(" %"));
}

void TFormEditCostGroup::EditYearChange()
{
    if (fUpdate || !CanPlan())
        return;
    const double y = Value(EditYear);
    // With 52 weeks, 1040 hours a year become 20 a week.
    Linked(nullptr, y, EditMonth, y / FMonthsPerYear, EditWeek, y / FWeeksPerYear);
}

void TFormEditCostGroup::EditMonthChange()
{
    if (fUpdate || !CanPlan())
        return;
    const double m = Value(EditMonth);
    // The year is the month times FMonthsPerYear; the week divides by the weeks in a month.
    Linked(EditYear, m * FMonthsPerYear, nullptr, m, EditWeek, m / FWeeksPerMonth);
}

void TFormEditCostGroup::EditWeekChange()
{
    if (fUpdate || !CanPlan())
        return;
    const double w = Value(EditWeek);
    // The reverse of the year's calculation: 20 hours a week and 52 weeks give 1040 a year.
    Linked(EditYear, w * FWeeksPerYear, EditMonth, w * FWeeksPerMonth, nullptr, w);
}

bool TFormEditCostGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == EditYear || watched == EditMonth || watched == EditWeek)) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Only the typed characters are filtered; keys without one (arrows, Tab) work as always.
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            const QChar c = typed.at(0);
            // The year takes digits alone, as it is shown in whole hours; month and week also take
            // the locale's decimal sign. A minus sign is swallowed like other characters.
            const bool allowed =
                c.isDigit() || (watched != EditYear && QString(c) == QLocale().decimalPoint());
            if (!allowed)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs on a user's click: switching on starts from zero, not from the stored budget, and switching
// off empties the fields. The percentage is set by hand, because fUpdate keeps the handlers from
// reaching Linked.
void TFormEditCostGroup::CheckBoxUseBudgetClick()
{
    const bool on = CheckBoxUseBudget->isChecked();
    EnableEdits(on);
    fUpdate = true;
    for (QLineEdit *e : {EditYear, EditMonth, EditWeek})
        e->setText(on ? QStringLiteral("0") : QString());
    fUpdate = false;
    stcPensum->setText(on ? QStringLiteral("0 %") : QString());
}

void TFormEditCostGroup::ButtonOkClick()
{
    if (!CanPlan()) {
        // Nothing can be planned, so nothing is stored.
        accept();
        return;
    }
    // An unchecked box stores 0, which PrepareMutate reads back as no budget.
    const double year = CheckBoxUseBudget->isChecked() ? Value(EditYear) : 0.0;
    // The factor may be at most 100: with 2080 year hours the limit is 208000. The field is then
    // set to that limit, its handler updates the others, and the dialog stays open for another OK.
    if (year / fYearHour > 100) {
        Message(mtError, MasterText::BudgetTooLarge);
        // Widened before multiplying, so a large hour count cannot overflow int.
        EditYear->setText(QString::number(static_cast<qint64>(fYearHour) * 100));
        return;
    }
    if (fDataModule)
        fDataModule->SetCostGroupBudgetPensum(FId, year / fYearHour);
    fStored = true;
    accept();
}
