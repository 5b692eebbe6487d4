/*
 * Leads the user from a look at the existing database to a confirmed set of choices, then runs the
 * copy with them. Init reads the lists and counts and opens the first page; Next and Back move
 * fPage through the TPage order, and enterPage sets up whichever page is reached. Ticks stay in
 * the controls until checkPage turns those of a list page into ids, matched by row with IndCost or
 * IndPers. Start on the last page only asks fSteps for the run; StartReorg does the work later,
 * from the same controls, ids and file names.
 */
#include "service/ReorgDBFrame.h"

#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "schema/DatabaseFile.h"
#include "service/ReorgCopy.h"
#include "service/ReorgStrings.h"
#include "service/ServiceConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int BlinkMs = 2000;

// The wizard looks at the database read-only and closes it at once, so that nothing is held open
// while the user thinks.
const QString LookOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");

// A count on a green, yellow or red ground by its thresholds.
void showCount(QLabel *field, qint64 count, qint64 yellowFrom, qint64 redFrom)
{
    // The trailing space keeps the right-aligned number off the frame of its field.
    field->setText(QString::number(count) + QLatin1Char(' '));
    QPalette pal = field->palette();
    // Red is tested first, since a count past the red threshold has passed the yellow one too.
    // With 5 and 7 as thresholds, 4 gives green, 6 yellow and 7 red. The ground shows only because
    // the constructor turned on autoFillBackground for these labels.
    pal.setColor(QPalette::Window, count >= redFrom ? QColor(Qt::red) : count >= yellowFrom ? QColor(Qt::yellow) : QColor(Qt::green));
    // Black is set explicitly, so the number stays readable on the bright ground under a dark
    // colour scheme too.
    pal.setColor(QPalette::WindowText, Qt::black);
    field->setPalette(pal);
}

// The parent owns the label. Word wrap makes its height depend on its width and text, which is why
// enterPage activates the layouts after changing texts.
QLabel *wrapping(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// An empty label for a file path, filled by Init. The text can be selected with the mouse, so the
// user can copy the path from the page.
QLabel *fileLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Builds all pages and controls once and connects them; no database is touched here. Texts that
// depend on the file or on the kind of run stay empty until Init and enterPage fill them. Every
// widget ends up with a Qt parent, by argument or through a layout or stack, so none is deleted by
// hand.
TFrameReorgDB::TFrameReorgDB(TServiceSteps &Steps, QStackedWidget *Notebook, QWidget *parent)
    : QWidget(parent), fSteps(Steps), fNotebook(Notebook)
{
    PanelTitle = new QLabel(this);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setAutoFillBackground(true);
    {
        QPalette pal = PanelTitle->palette();
        pal.setColor(QPalette::Window, Qt::white);
        PanelTitle->setPalette(pal);
        QFont f = PanelTitle->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.2);
        PanelTitle->setFont(f);
        PanelTitle->setMargin(8);
        PanelTitle->setFrameShape(QFrame::StyledPanel);
    }

    PageControl = new QStackedWidget(this);
    // The pages are added in the order of TPage, so a page's index in the stack equals its enum
    // value. enterPage relies on that when it passes the enum straight to setCurrentIndex. A new
    // page therefore needs only its place in the enum to get the right index, but its contents
    // must be built below.
    QWidget *pages[PageCount];
    for (auto &p : pages) {
        p = new QWidget;
        PageControl->addWidget(p);
    }

    // Migration
    {
        LabelMigration = wrapping(QString(), pages[TabSheetMigration]);
        auto *l = new QVBoxLayout(pages[TabSheetMigration]);
        l->addWidget(LabelMigration);
        l->addStretch();
    }
    // Information and statistics
    {
        QWidget *page = pages[TabSheetInfo];
        LabelDatabase = fileLabel(page);
        LabelBackup = fileLabel(page);
        auto *stats = new QGroupBox(ReorgText::StatisticsGroup, page);
        auto *grid = new QGridLayout(stats);
        const QString names[] = {ReorgText::StatJournal, ReorgText::StatPersons, ReorgText::StatCost};
        const QString hints[] = {ReorgText::HintJournal, ReorgText::HintPersons, ReorgText::HintCost};
        // Pointers to the three member pointers, so the loop can create each label and store it in
        // its member. The three arrays run in parallel: entry i supplies the name, the field and
        // the hint of row i.
        QLabel **fields[] = {&StatJournal, &StatPers, &StatCost};
        for (int i = 0; i < 3; ++i) {
            *fields[i] = new QLabel(stats);
            (*fields[i])->setAutoFillBackground(true);
            (*fields[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            (*fields[i])->setMinimumWidth(70);
            (*fields[i])->setFrameShape(QFrame::Panel);
            (*fields[i])->setFrameShadow(QFrame::Sunken);
            grid->addWidget(new QLabel(names[i], stats), i, 0);
            grid->addWidget(*fields[i], i, 1);
            grid->addWidget(new QLabel(hints[i], stats), i, 2);
        }
        // The hint column takes the spare width, which keeps the number fields narrow and next to
        // their names.
        grid->setColumnStretch(2, 1);
        auto *l = new QVBoxLayout(page);
        l->addWidget(wrapping(ReorgText::InfoText1, page));
        l->addWidget(LabelDatabase);
        l->addWidget(wrapping(ReorgText::InfoText2, page));
        l->addWidget(LabelBackup);
        l->addWidget(wrapping(ReorgText::InfoText3, page));
        l->addWidget(stats);
        l->addStretch();
    }
    // What to remove
    {
        QWidget *page = pages[TabSheetAskDelete];
        CheckBoxDelDate = new QCheckBox(ReorgText::DelDate, page);
        CheckBoxDelCost = new QCheckBox(ReorgText::DelCost, page);
        CheckBoxDelPers = new QCheckBox(ReorgText::DelPers, page);
        CheckBoxDelPlan = new QCheckBox(ReorgText::DelPlans, page);
        CheckBoxDelExpense = new QCheckBox(ReorgText::DelExpenses, page);
        auto *l = new QVBoxLayout(page);
        l->addWidget(wrapping(ReorgText::AskDeleteText, page));
        l->addSpacing(8);
        for (QCheckBox *b : {CheckBoxDelDate, CheckBoxDelCost, CheckBoxDelPers, CheckBoxDelPlan, CheckBoxDelExpense})
            l->addWidget(b);
        l->addStretch();
    }
    // Date
    {
        QWidget *page = pages[TabSheetAskDate];
        DateTimePicker = new QDateEdit(page);
        DateTimePicker->setCalendarPopup(true);
        DateTimePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The calendar button leaves the date's own field a pixel short of its height otherwise.
    DateTimePicker->setMinimumHeight(DateTimePicker->sizeHint().height() + 1);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(ReorgText::AskDateLabel, page));
        row->addWidget(DateTimePicker);
        row->addStretch();
        auto *l = new QVBoxLayout(page);
        l->addWidget(wrapping(ReorgText::AskDateText, page));
        l->addSpacing(8);
        l->addLayout(row);
        l->addStretch();
    }
    // Cost units and persons
    {
        QWidget *page = pages[TabSheetDelCost];
        LabelDelCost = wrapping(ReorgText::DelCostText, page);
        CheckListCost = new QListWidget(page);
        ButtonAll = new QPushButton(ReorgText::ButtonAll, page);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(ButtonAll);
        auto *l = new QVBoxLayout(page);
        l->addWidget(LabelDelCost);
        l->addWidget(CheckListCost, 1);
        l->addLayout(row);
    }
    {
        QWidget *page = pages[TabSheetDelPers];
        LabelDelPers = wrapping(ReorgText::DelPersText, page);
        CheckListPers = new QListWidget(page);
        auto *l = new QVBoxLayout(page);
        l->addWidget(LabelDelPers);
        l->addWidget(CheckListPers, 1);
    }
    // Confirmation
    {
        QWidget *page = pages[TabSheetConfirm];
        LabelConfirm1 = wrapping(QString(), page);
        LabelConfirm2 = wrapping(QString(), page);
        // Red from the start, but filled and shown by enterPage only when a backup file of the
        // same name exists.
        LabelBackupWarning = wrapping(QString(), page);
        QPalette pal = LabelBackupWarning->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        LabelBackupWarning->setPalette(pal);
        auto *l = new QVBoxLayout(page);
        l->addWidget(LabelConfirm1);
        l->addSpacing(8);
        l->addWidget(LabelConfirm2);
        l->addSpacing(8);
        l->addWidget(LabelBackupWarning);
        l->addStretch();
    }

    ButtonBack = new QPushButton(ReorgText::ButtonBack, this);
    ButtonCancel = new QPushButton(ReorgText::ButtonCancel, this);
    ButtonNext = new QPushButton(ReorgText::ButtonNext, this);
    // The default mark alone makes Return work only inside a QDialog. This frame is a plain
    // widget, so the shortcuts below do that job.
    ButtonNext->setDefault(true);
    ButtonCancel->setShortcut(Qt::Key_Escape);
    // Return is the main key, Enter the one on the number pad; Qt treats them as two keys. The
    // context limits both to focus within this frame, so they do nothing while the focus is
    // elsewhere in the window.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *sc = new QShortcut(key, this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, [this] {
            // As in a dialog: a button with the focus is the one Return presses.
            if (auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget()); focused && isAncestorOf(focused))
                focused->click();
            else if (ButtonNext->isEnabled())
                ButtonNextClick();
        });
    }
    auto *tools = new QHBoxLayout;
    tools->addStretch();
    tools->addWidget(ButtonBack);
    tools->addWidget(ButtonNext);
    tools->addSpacing(12);
    tools->addWidget(ButtonCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PanelTitle);
    layout->addWidget(PageControl, 1);
    layout->addLayout(tools);

    BlinkTimer = new QTimer(this);
    BlinkTimer->setSingleShot(true);
    BlinkTimer->setInterval(BlinkMs);
    // An empty palette drops the label's own red and lets it inherit its colours again. fBlinking
    // is null whenever no label is red, and blink relies on that.
    connect(BlinkTimer, &QTimer::timeout, this, [this] {
        if (fBlinking)
            fBlinking->setPalette(QPalette());
        fBlinking = nullptr;
    });

    connect(ButtonNext, &QPushButton::clicked, this, &TFrameReorgDB::ButtonNextClick);
    connect(ButtonBack, &QPushButton::clicked, this, &TFrameReorgDB::ButtonBackClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFrameReorgDB::ButtonCancelClick);
    connect(ButtonAll, &QPushButton::clicked, this, &TFrameReorgDB::ButtonAllClick);
}

// Prepares a run and shows the wizard. The lists are filled before the first page opens, since the
// statistics page shows their counts. A migration starts on its own page and skips the questions;
// a reorganisation starts with the statistics.
void TFrameReorgDB::Init(const QString &DbFile, bool Migration)
{
    MigrationActive = Migration;
    DatabaseFileName = DbFile;
    const QString folder = QFileInfo(DbFile).absolutePath() + QLatin1Char('/');
    // A provisional name in the folder of the database; StartReorg replaces it with the file it is
    // given.
    TempDBFileName = folder + QStringLiteral("TempHL.sdb");
    // The name is fixed here from the current moment and kept. The information page, the warning
    // on the confirmation page and the deletion in StartReorg thus all mean the same file, however
    // long the user takes.
    BackupDBFileName = folder + BackupFileNameOf(QDateTime::currentDateTime());
    LabelDatabase->setText(DatabaseFileName);
    LabelBackup->setText(BackupDBFileName);
    // The suggested date is the first of January of the current year, so that accepting it keeps
    // the running year.
    DateTimePicker->setDate(QDate(QDate::currentDate().year(), 1, 1));
    fillLists();
    // Stays 0 for a reorganisation. For a migration enterPage reads the real version as it opens
    // the first page, so the reset has to come before that call.
    MigrationNo = 0;
    fNotebook->setCurrentWidget(this);
    enterPage(MigrationActive ? TabSheetMigration : TabSheetInfo);
}

// Reads everything the pages show about the database through one read-only connection that ends
// with the function. The lists and their id lists are cleared and refilled together, so a second
// Init doesn't mix two databases. Row i of a check list always belongs to entry i of IndCost or
// IndPers; sorting or filtering a list widget would break that link and remove the wrong records.
void TFrameReorgDB::fillLists()
{
    TServiceConnection look(DatabaseFileName, LookOptions);
    QSqlDatabase &db = look.Db();

    // The folders of the cost groups; a cost unit's path walks up through Parent.
    QHash<qint64, std::pair<QString, qint64>> groups;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp"), {});
        while (q.next())
            groups.insert(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toLongLong()});
    }
    CheckListCost->clear();
    IndCost.clear();
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT CostName, CostId, GroupId FROM Cost"), {});
        while (q.next()) {
            // The path grows from the inside out. If the unit "Montage" is in group 3 "Bau", whose
            // parent is group 1 "Kunden", the walk makes "Bau/", then "Kunden/Bau/", and the row
            // reads "Kunden/Bau/Montage". A group id that isn't in CostGrp ends the walk, and an
            // empty GroupId reads as 0.
            QString path;
            QSet<qint64> seen;
            qint64 group = q.value(2).toLongLong();
            // Links that lead in a circle end the walk where they come back.
            for (auto it = groups.constFind(group); it != groups.constEnd() && !seen.contains(group);
                 it = groups.constFind(group)) {
                seen.insert(group);
                path.prepend(it->first + QLatin1Char('/'));
                group = it->second;
            }
            // Passing the list as parent appends the item and hands over its ownership.
            auto *item = new QListWidgetItem(path + q.value(0).toString(), CheckListCost);
            // Without the selectable flag a row can only be ticked, so a highlighted row can't be
            // mistaken for a chosen one. The check state must be set as well, or no box is drawn.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            IndCost << q.value(1).toLongLong();
        }
    }
    showCount(StatCost, IndCost.size(), 50, 100);

    CheckListPers->clear();
    IndPers.clear();
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT FirstName, LastName, PersId FROM Pers"), {});
        while (q.next()) {
            auto *item = new QListWidgetItem(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString(), CheckListPers);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            IndPers << q.value(2).toLongLong();
        }
    }
    showCount(StatPers, IndPers.size(), 5, 7);
    showCount(StatJournal, ScalarInt(db, QStringLiteral("SELECT COUNT( * ) FROM Journal"), 0), 5000, 10000);
    // With no rows in the table there is nothing to remove, so the box can't be ticked. The same
    // holds for the planning box and PTime.
    CheckBoxDelExpense->setEnabled(ScalarInt(db, QStringLiteral("SELECT COUNT( * ) FROM Expense"), 0) > 0);
    CheckBoxDelPlan->setEnabled(ScalarInt(db, QStringLiteral("SELECT COUNT( * ) FROM PTime"), 0) > 0);
}

// Reads both values in one pass over Control, in whatever order the rows come. The return value is
// the version; the receipt counter goes into the member RefNo, which StartReorg hands to the copy.
float TFrameReorgDB::GetLastDBVersion()
{
    float version = 0;
    // Emptied first, so a counter from an earlier call doesn't survive when the row is now missing
    // or isn't a number.
    RefNo.reset();
    try {
        TServiceConnection look(DatabaseFileName, LookOptions);
        QSqlQuery q(look.Db());
        q.setForwardOnly(true);
        RunSql(q, QStringLiteral("SELECT CtrlName, CtrlVal FROM Control WHERE CtrlName IN ('Version', 'RefNo')"), {});
        while (q.next()) {
            bool ok = false;
            const QString value = q.value(1).toString().trimmed();
            if (q.value(0).toString() == QLatin1String("Version")) {
                // The full stop is the decimal separator whatever the locale.
                const double v = value.toDouble(&ok);
                version = ok ? float(v) : 0;
            } else {
                // The query lets only two names through, so this row is RefNo. A value such as
                // "17" is taken, while "R17" fails the conversion and leaves RefNo empty, which
                // the copy can tell apart from a counter of 0.
                const qint64 n = value.toLongLong(&ok);
                if (ok)
                    RefNo = n;
            }
        }
    } catch (const EDatabaseError &) {
        // The result is 0 even if the Version row had been read before the error.
        return 0;
    }
    return version;
}

// Tells Next and Back which pages to pass over. The three detail pages depend on their boxes on
// the TabSheetAskDelete page, and the answer follows the current ticks at each step.
bool TFrameReorgDB::isShown(TPage page) const
{
    switch (page) {
    case TabSheetAskDate:
        return CheckBoxDelDate->isChecked();
    case TabSheetDelCost:
        return CheckBoxDelCost->isChecked();
    case TabSheetDelPers:
        return CheckBoxDelPers->isChecked();
    default:
        return true;
    }
}

// The single place where the page changes: it sets fPage, the visible page, the title and what the
// page needs. The date and list pages set no buttons because they are reached only from neighbours
// that left all three enabled.
void TFrameReorgDB::enterPage(TPage page)
{
    fPage = page;
    PageControl->setCurrentIndex(page);
    const QString operation = MigrationActive ? ReorgText::OperationMigration : ReorgText::OperationReorg;
    switch (page) {
    case TabSheetMigration:
        PanelTitle->setText(ReorgText::TitleInformation);
        ButtonNext->setEnabled(true);
        ButtonBack->setEnabled(false);
        ButtonCancel->setEnabled(true);
        // Read on each entry, so coming back from the confirmation reads the version and writes
        // the log line again.
        MigrationNo = GetLastDBVersion();
        LabelMigration->setText(FormatText(ReorgText::MigrationText, {double(MigrationNo), 2, 0, DatabaseFileName}));
        fSteps.WriteLog(FormatText(ReorgText::MigrationLog, {double(MigrationNo), 2, 0}));
        break;
    case TabSheetInfo:
        PanelTitle->setText(ReorgText::TitleInformation);
        ButtonNext->setEnabled(true);
        ButtonBack->setEnabled(false);
        ButtonCancel->setEnabled(true);
        break;
    case TabSheetAskDelete:
        PanelTitle->setText(ReorgText::TitleAskDelete);
        // Drops ids from an earlier pass. If the user returns and unticks the cost unit box, the
        // list page is skipped and checkPage never runs for it; without this the old ids would
        // still reach the copy. The ticks in the lists themselves remain.
        DelCost.clear();
        DelPers.clear();
        ButtonNext->setEnabled(true);
        ButtonBack->setEnabled(true);
        ButtonCancel->setEnabled(true);
        break;
    case TabSheetAskDate:
        PanelTitle->setText(ReorgText::TitleAskDate);
        break;
    case TabSheetDelCost:
        PanelTitle->setText(ReorgText::TitleDelCost);
        break;
    case TabSheetDelPers:
        PanelTitle->setText(ReorgText::TitleDelPers);
        break;
    case TabSheetConfirm: {
        PanelTitle->setText(FormatText(ReorgText::TitleConfirm, {operation}));
        LabelConfirm1->setText(FormatText(ReorgText::ConfirmText1, {operation}));
        LabelConfirm2->setText(
            FormatText(ReorgText::ConfirmText2, {DatabaseFileName, QFileInfo(fSteps.GetLogFilename()).fileName()}));
        // Checked on each entry, as the file may have appeared or gone since Init. It is only a
        // warning; the file is deleted after a successful copy.
        const bool backupExists = QFileInfo::exists(BackupDBFileName);
        LabelBackupWarning->setText(backupExists ? FormatText(ReorgText::BackupWarning, {BackupDBFileName}) : QString());
        LabelBackupWarning->setVisible(backupExists);
        ButtonBack->setEnabled(true);
        ButtonNext->setText(ReorgText::ButtonStart);
        break;
    }
    case PageCount:
        break;
    }
    // Return goes on, never back or out, unless the user moved the focus himself.
    if (ButtonNext->isEnabled())
        ButtonNext->setFocus();
    // The texts just set decide the heights of their wrapped labels: lay the page out now, not
    // only when the window next gets round to it.
    if (QLayout *l = PageControl->currentWidget()->layout())
        l->activate();
    layout()->activate();
}

// Collects the ticked ids of a list page and refuses to go on when there are none. Other pages
// always pass.
bool TFrameReorgDB::checkPage(TPage page)
{
    QListWidget *list = nullptr;
    QLabel *label = nullptr;
    QList<qint64> *ids = nullptr, *chosen = nullptr;
    if (page == TabSheetDelCost) {
        list = CheckListCost, label = LabelDelCost, ids = &IndCost, chosen = &DelCost;
    } else if (page == TabSheetDelPers) {
        list = CheckListPers, label = LabelDelPers, ids = &IndPers, chosen = &DelPers;
    } else {
        return true;
    }
    // Rebuilt from nothing each time, so repeated visits add no duplicates and a refused page
    // leaves the list empty.
    chosen->clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            *chosen << ids->at(i);
    if (chosen->isEmpty()) {
        blink(label);
        return false;
    }
    return true;
}

void TFrameReorgDB::blink(QLabel *label)
{
    // Red for two seconds while the window goes on working; a second try starts the two seconds again.
    if (fBlinking && fBlinking != label)
        fBlinking->setPalette(QPalette());
    fBlinking = label;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(pal);
    QApplication::beep();
    BlinkTimer->start();
}

// Goes one step forward. On the confirmation page it locks the buttons, brings up the progress
// page and then asks the service for the run, so the user sees the progress and can't start twice.
void TFrameReorgDB::ButtonNextClick()
{
    if (fPage == TabSheetConfirm) {
        ButtonNext->setEnabled(false);
        ButtonBack->setEnabled(false);
        ButtonCancel->setEnabled(false);
        fNotebook->setCurrentIndex(0);
        fSteps.StartReorg();
        return;
    }
    // A migration has only two pages, so none of the questions are asked and DelCost and DelPers
    // aren't filled.
    if (MigrationActive) {
        enterPage(TabSheetConfirm);
        return;
    }
    if (!checkPage(fPage))
        return;
    int next = fPage + 1;
    // Stops at the confirmation at the latest. With only the date box ticked, Next on the date
    // page (3) passes the cost units (4) and persons (5) and lands on the confirmation (6).
    while (next < TabSheetConfirm && !isShown(TPage(next)))
        ++next;
    enterPage(TPage(next));
}

// The mirror of Next, without a check: ids already chosen stay until the list page is left forward
// again or the TabSheetAskDelete page is entered.
void TFrameReorgDB::ButtonBackClick()
{
    // The confirmation page had renamed the button to Start.
    ButtonNext->setText(ReorgText::ButtonNext);
    if (MigrationActive) {
        enterPage(TabSheetMigration);
        return;
    }
    int previous = fPage - 1;
    while (previous > TabSheetInfo && !isShown(TPage(previous)))
        --previous;
    // The lower limit keeps a reorganisation from ever reaching the migration page, which lies
    // before TabSheetInfo in the order.
    enterPage(TPage(qMax(int(TabSheetInfo), previous)));
}

void TFrameReorgDB::ButtonCancelClick() { fSteps.CancelReorg(); }

void TFrameReorgDB::ButtonAllClick()
{
    int ticked = 0;
    for (int i = 0; i < CheckListCost->count(); ++i)
        ticked += CheckListCost->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // With 5 of 12 ticked all become ticked; with 12 of 12 all are cleared. The count must be
    // complete before the first row changes.
    const Qt::CheckState state = ticked < CheckListCost->count() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < CheckListCost->count(); ++i)
        CheckListCost->item(i)->setCheckState(state);
}

// Turns the wizard's state into options, runs the copy into TempDBFile and reports whether it
// finished. The pages aren't checked again here, so the controls and id lists must still be as
// they were at the confirmation.
bool TFrameReorgDB::StartReorg(const QString &TempDBFile)
{
    TempDBFileName = TempDBFile;
    TReorgOptions options;
    options.DelDate = CheckBoxDelDate->isChecked();
    // Handed over even when the date box is unticked; DelDate decides whether it counts.
    options.FromDay = DateToDayNumber(DateTimePicker->date());
    options.DelCost = DelCost;
    options.DelPers = DelPers;
    options.RemoveSTime = CheckBoxDelPlan->isChecked();
    options.RemoveExpenses = CheckBoxDelExpense->isEnabled() && CheckBoxDelExpense->isChecked();
    options.MigrationNo = MigrationNo;
    options.RefNo = RefNo;

    // The copy lives only in this call and its callbacks capture this frame, so neither may
    // outlast the function.
    TReorgCopy copy;
    copy.Log = [this](const QString &line) { fSteps.WriteLog(line); };
    copy.ExtendProgress = [this](int steps) { fSteps.IncreaseMax(steps); };
    // The copy reports steps made, while the service expects a position: at 40, a report of 3 sets
    // 43.
    copy.StepProgress = [this](int steps) { fSteps.SetPosition(fSteps.ProgressPosition() + steps); };
    copy.ProcessMessages = [this] { fSteps.ProcessMessages(); };
    copy.Cancelled = [this] { return fSteps.CancelRequested(); };
    // False for a failure as well as for a cancelled copy. Leaving here keeps an existing backup
    // file untouched.
    if (!copy.Run(DatabaseFileName, TempDBFileName, options))
        return false;

    // Only after a complete copy, to free the name for the renaming announced below.
    if (QFileInfo::exists(BackupDBFileName)) {
        fSteps.WriteLog(ReorgText::DeletingBackup + BackupDBFileName);
        fSteps.DeleteDBFile(BackupDBFileName);
    }
    fSteps.WriteLog(ReorgText::ReorgDone);
    fSteps.WriteLog(ReorgText::RenameAfterwards);
    // The renaming isn't done here, only announced. The order matters: the existing database has
    // to give up its name before the new file can take it.
    fSteps.WriteLog(QStringLiteral("  ") + DatabaseFileName + QStringLiteral(" -> ") + BackupDBFileName);
    fSteps.WriteLog(QStringLiteral("  ") + TempDBFileName + QStringLiteral(" -> ") + DatabaseFileName);
    fSteps.WriteLog(ReorgText::NewDatabaseNextStart);
    return true;
}
