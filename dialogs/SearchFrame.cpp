/*
 * Collects the filter criteria of a list: dates, cost unit or folder, person, search texts and
 * ticked categories. Init must run before the frame is used: it sets captions and callbacks and
 * fills the lists from the database, with fFilling holding back notifications meanwhile. Later
 * changes reach the owner through ChangeNotify, and single keystrokes in the text fields through
 * TxtChngNotify; the owner then reads the criteria with the getters. The cost unit is chosen in
 * the shared picker, whose result EndPopupCost takes over. PersList, CostIndex, WorkIndex and
 * WorkIndex2 tie list rows to database ids and must change together with the lists.
 */
#include "dialogs/SearchFrame.h"

#include "base/DateTimeBase.h"
#include "data/MainData.h"
#include "data/UserRights.h"
#include "dialogs/DialogStrings.h"
#include "dialogs/PopupCostForm.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSqlQuery>
#include <QToolButton>


TFrameSearch::TFrameSearch(QWidget *parent, TDataMain *DataModule, TFormPopupCost *Picker)
    : QWidget(parent), fDataModule(DataModule), fPicker(Picker)
{
    setObjectName(QStringLiteral("FrameSearch"));
    Initialized = false;

    LabelDateFrom = new QLabel(this);
    DateEditFrom = new QDateEdit(this);
    DateEditFrom->setObjectName(QStringLiteral("DateEditFrom"));
    DateEditFrom->setCalendarPopup(true);
    LabelDateTo = new QLabel(this);
    DateEditTo = new QDateEdit(this);
    DateEditTo->setObjectName(QStringLiteral("DateEditTo"));
    DateEditTo->setCalendarPopup(true);
    // The calendar button leaves the date's own field a pixel short of its height otherwise.
    for (QDateEdit *edit : {DateEditFrom, DateEditTo})
        edit->setMinimumHeight(edit->sizeHint().height() + 1);
    LabelCost = new QLabel(this);
    ComboBoxCost = new QComboBox(this);
    ComboBoxCost->setObjectName(QStringLiteral("ComboBoxCost"));
    // The field has to be editable because the picker shows a chosen folder by writing its path as
    // text, without an item for it. NoInsert keeps Enter from adding such a text to the list.
    ComboBoxCost->setEditable(true);
    ComboBoxCost->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the 20 characters set below and not the longest entry, so a long folder
    // path does not widen the frame.
    ComboBoxCost->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxCost->setMinimumContentsLength(20);
    SpeedButtonDropDown = new QToolButton(this);
    SpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    SpeedButtonDropDown->setArrowType(Qt::DownArrow);
    SpeedButtonDropDown->setCheckable(true);
    LabelSearchInCost = new QLabel(this);
    EditSearchInCost = new QLineEdit(this);
    EditSearchInCost->setObjectName(QStringLiteral("EditSearchInCost"));
    LabelPers = new QLabel(this);
    ComboBoxPers = new QComboBox(this);
    ComboBoxPers->setObjectName(QStringLiteral("ComboBoxPers"));
    ComboBoxPers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxPers->setMinimumContentsLength(20);
    LabelSearchText = new QLabel(this);
    EditSearchText = new QLineEdit(this);
    EditSearchText->setObjectName(QStringLiteral("EditSearchText"));
    LabelCat = new QLabel(this);
    CheckListBoxCat = new QListWidget(this);
    CheckListBoxCat->setObjectName(QStringLiteral("CheckListBoxCat"));
    CheckListBoxCat->setContextMenuPolicy(Qt::CustomContextMenu);
    CheckListBoxCat->setMinimumHeight(60);
    PopupMenuCat = new QMenu(this);
    // Init sets the captions by position, "all" at 0 and "none" at 1, so the order of these two
    // lines matters.
    QAction *all = PopupMenuCat->addAction(QString());
    QAction *none = PopupMenuCat->addAction(QString());
    connect(all, &QAction::triggered, this, [this] { checkAll(true); });
    connect(none, &QAction::triggered, this, [this] { checkAll(false); });
    connect(CheckListBoxCat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenuCat->popup(CheckListBoxCat->viewport()->mapToGlobal(pos)); });

    fGrid = new QGridLayout(this);
    fGrid->setContentsMargins(4, 4, 4, 4);
    fGrid->setHorizontalSpacing(6);
    fGrid->setVerticalSpacing(4);
    fGrid->addWidget(LabelDateFrom, 0, 0);
    auto *dates = new QHBoxLayout;
    dates->addWidget(DateEditFrom);
    dates->addWidget(LabelDateTo);
    dates->addWidget(DateEditTo);
    dates->addStretch(1);
    fGrid->addLayout(dates, 0, 1);
    fGrid->addWidget(LabelCost, 1, 0);
    auto *cost = new QHBoxLayout;
    // No gap: the picker treats the strip of 27 pixels right of the combo box as its drop-down
    // button.
    cost->setSpacing(0);
    cost->addWidget(ComboBoxCost, 1);
    cost->addWidget(SpeedButtonDropDown);
    fGrid->addLayout(cost, 1, 1);
    fGrid->addWidget(LabelSearchInCost, 2, 0);
    fGrid->addWidget(EditSearchInCost, 2, 1);
    fGrid->addWidget(LabelPers, 3, 0);
    fGrid->addWidget(ComboBoxPers, 3, 1);
    fGrid->addWidget(LabelSearchText, 4, 0);
    fGrid->addWidget(EditSearchText, 4, 1);
    fGrid->addWidget(LabelCat, 5, 0, Qt::AlignTop);
    fGrid->addWidget(CheckListBoxCat, 5, 1);
    fGrid->setColumnStretch(1, 1);
    fGrid->setRowStretch(5, 1);

    // The cost field opens the picker on any typed character and on the navigation keys; a
    // double click and the drop-down button too.
    ComboBoxCost->installEventFilter(this);
    ComboBoxCost->lineEdit()->installEventFilter(this);
    SpeedButtonDropDown->installEventFilter(this);
    // Without this attribute the button gets no hover events, and eventFilter could not clear
    // InhibtCb.
    SpeedButtonDropDown->setAttribute(Qt::WA_Hover);
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, [this] {
        if (!InhibtCb)
            OpenPicker();
        else
            SpeedButtonDropDown->setChecked(false);
    });
    // Choosing another cost unit changes index and text and so reports twice, and the closing
    // picker reports once more. The owner's callback must cope with several calls for one choice.
    connect(ComboBoxCost, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { criteriaChanged(); });
    connect(ComboBoxCost, &QComboBox::editTextChanged, this, [this] { criteriaChanged(); });
    connect(ComboBoxPers, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { criteriaChanged(); });
    connect(CheckListBoxCat, &QListWidget::itemChanged, this, [this] { criteriaChanged(); });
    connect(DateEditFrom, &QDateEdit::dateChanged, this, [this] { criteriaChanged(); });
    connect(DateEditTo, &QDateEdit::dateChanged, this, [this] { criteriaChanged(); });
    // Every keystroke in the text fields is a text change; leaving them a criteria change.
    for (QLineEdit *edit : {EditSearchText, EditSearchInCost}) {
        // textEdited comes only from typing, so the clear calls in Init and setCostTextEnabled do
        // not reach TxtChngNotify.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!fFilling && TxtChngNotify)
                TxtChngNotify();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] { textLeft(); });
    }
}

// The globals are looked up at each call, so they may be set after the frame was built. Either
// result can still be null, and the callers check it.
TDataMain *TFrameSearch::dataModule() const { return fDataModule ? fDataModule : DataMain; }
TFormPopupCost *TFrameSearch::picker() const { return fPicker ? fPicker : FormPopupCost; }

void TFrameSearch::Init(TChangeNotify ChangeNotifyMethode, TChangeNotify TextChange, bool UseWorkCatFlag,
                        bool ExpenseMode)
{
    // Stays set until the last line: filling the lists and setting the dates emit the signals
    // connected in the constructor. Init does not call ChangeNotify either, so the owner has to
    // start its first query itself.
    fFilling = true;
    LabelSearchText->setText(DialogText::SearchJournalText);
    LabelDateFrom->setText(DialogText::SearchDateFrom);
    LabelDateTo->setText(DialogText::SearchDateTo);
    LabelPers->setText(DialogText::SearchPerson);
    LabelCat->setText(DialogText::SearchCategory);
    LabelCost->setText(DialogText::SearchCost);
    LabelSearchInCost->setText(DialogText::SearchCostText);
    PopupMenuCat->actions().at(0)->setText(DialogText::SearchSelectAll);
    PopupMenuCat->actions().at(1)->setText(DialogText::SearchSelectNone);
    UseWorkCat = UseWorkCatFlag;
    LabelCat->setVisible(UseWorkCat);
    CheckListBoxCat->setVisible(UseWorkCat);
    ChangeNotify = std::move(ChangeNotifyMethode);
    TxtChngNotify = std::move(TextChange);

    TDataMain *dm = dataModule();
    const IMainFormRefresh *main = dm ? dm->MainForm() : nullptr;
    if (main) {
        DateEditFrom->setDate(DayNumberToDate(static_cast<qint64>(main->FirstDay())));
        DateEditTo->setDate(DayNumberToDate(static_cast<qint64>(main->LastDay())));
    } else {
        // Without a main window the range runs from the first of this month to the first of the
        // next: on 15 March from 1 March to 1 April.
        DateEditFrom->setDate(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        DateEditTo->setDate(DateEditFrom->date().addMonths(1));
    }

    // Persons in table order after "Alle"; the logged-in user's person chosen.
    ComboBoxPers->clear();
    // PersList runs parallel to the rows of the combo box, with -1 for "all" in row 0. An entry is
    // appended together with each item, so size() - 1 is the row just added.
    PersList = {-1};
    ComboBoxPers->addItem(DialogText::SearchAll);
    const qint64 ownPerson = main ? main->PersonID() : -1;
    int ownItem = 0;
    if (dm && dm->IsConnected()) {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers"))) {
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                ComboBoxPers->addItem(q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString());
                PersList.append(id);
                if (id == ownPerson)
                    ownItem = PersList.size() - 1;
            }
        }
    }
    ComboBoxPers->setCurrentIndex(ownItem);

    // Cost units in table order after "Alle", each as its folder path and name.
    if (TFormPopupCost *p = picker())
        p->GroupSel = -1;
    ComboBoxCost->clear();
    CostIndex.clear();
    ComboBoxCost->addItem(DialogText::SearchAll, -1);
    if (dm && dm->IsConnected()) {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        QVector<QPair<qint64, QString>> units;
        qint64 maxId = 0;
        if (q.exec(QStringLiteral("SELECT CostName, CostId FROM Cost"))) {
            while (q.next()) {
                units.append({q.value(1).toLongLong(), q.value(0).toString()});
                maxId = std::max(maxId, q.value(1).toLongLong());
            }
        }
        // CostIndex maps an id to its row, -1 where no such unit exists. Units 2 and 5 give {-1,
        // -1, 1, -1, -1, 2}, as row 0 is "all". The rows are read completely first because the
        // size depends on the highest id.
        CostIndex.fill(-1, static_cast<int>(maxId + 1));
        for (const auto &unit : units) {
            const QString path = dm->GetCostPosPath(unit.first);
            // With folder choice the picker finds the current unit by comparing this text with
            // GetCostPosFullPath, so a change of the format here would break the preselection.
            ComboBoxCost->addItem(path.isEmpty() ? unit.second : path + QLatin1Char('/') + unit.second, unit.first);
            if (unit.first >= 0)
                CostIndex[static_cast<int>(unit.first)] = ComboBoxCost->count() - 1;
        }
    }
    ComboBoxCost->setCurrentIndex(0);
    // No folder: the getters test for > 0, so 0 and -1 mean the same here.
    GroupSel = 0;
    setCostTextEnabled(true);

    // Categories, each ticked, and "ohne Kategorie" last.
    CheckListBoxCat->clear();
    WorkIndex.clear();
    WorkIndex2.clear();
    WorkText.clear();
    WorkMax = 0;
    if (UseWorkCat && dm && dm->IsConnected()) {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        QVector<std::tuple<int, QString, QString>> cats;
        if (q.exec(QStringLiteral("SELECT CatId, CatText, ShortText FROM Cat"))) {
            while (q.next()) {
                const int id = q.value(0).toInt();
                cats.append({id, q.value(1).toString(), q.value(2).toString()});
                WorkMax = std::max(WorkMax, id);
            }
        }
        // WorkIndex maps row to id, WorkIndex2 id to row, and WorkText id to short text. Ids 3 and
        // 1 in table order give WorkIndex {3, 1} and WorkIndex2 {-1, 1, -1, 0}; ids that do not
        // exist keep -1 and an empty text.
        WorkIndex2.fill(-1, WorkMax + 1);
        for (int i = 0; i < WorkMax + 1; ++i)
            WorkText.append(QString());
        for (const auto &cat : cats) {
            auto *item = new QListWidgetItem(std::get<1>(cat), CheckListBoxCat);
            // Without the selectable flag a row can be ticked but not highlighted.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            WorkIndex.append(std::get<0>(cat));
            if (std::get<0>(cat) >= 0) {
                WorkIndex2[std::get<0>(cat)] = CheckListBoxCat->count() - 1;
                WorkText[std::get<0>(cat)] = std::get<2>(cat);
            }
        }
    }
    // Added without a database too. The row has no entry in WorkIndex: its row number equals
    // WorkIndex.size(), so code that walks the rows must treat the last one apart.
    if (UseWorkCat) {
        auto *none = new QListWidgetItem(DialogText::SearchNoCategory, CheckListBoxCat);
        none->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        none->setCheckState(Qt::Checked);
    }

    // A user who sees only the own person and lacks the right to see all keeps the own person.
    const quint32 key = main ? main->KeyLevel() : 0;
    // ExpenseMode only decides which of the two rights counts. The person stays changeable if that
    // right is there, if the user is not limited to the own person, or if there is no main window.
    const bool seeAll = UserRights::HasRight(key, ExpenseMode ? UserRights::rbExpenseAll : UserRights::rbJournalAll);
    const bool fixed = main && main->OwnPersonOnly() && !seeAll;
    ComboBoxPers->setEnabled(!fixed);
    LabelPers->setEnabled(!fixed);

    InhibtCb = false;
    // Emptied together with the two fields, so that leaving an untouched field does not count as a
    // change.
    LastText.clear();
    LastSearchTest.clear();
    EditSearchText->clear();
    EditSearchInCost->clear();
    Initialized = true;
    fFilling = false;
}

bool TFrameSearch::CostUnitSearchText() const
{
    // A disabled field does not count: the text search applies only to "all" or a folder, see
    // EndPopupCost.
    return EditSearchInCost->isEnabled() && !EditSearchInCost->text().isEmpty();
}

// Index 0 is "all" and -1 no item. GroupSel has to be asked as well, because choosing a folder
// changes the text only and the index may still be on a cost unit.
bool TFrameSearch::GroupSelected() const { return ComboBoxCost->currentIndex() <= 0 || GroupSel > 0; }

qint64 TFrameSearch::SelectedPersonId() const
{
    const int item = ComboBoxPers->currentIndex();
    // Row 0 gives -1, which stands for all persons; the upper bound guards against a row without
    // an entry in PersList.
    return item > 0 && item < PersList.size() ? PersList[item] : -1;
}

qint64 TFrameSearch::SelectedCostId() const
{
    // Checked first: with a folder chosen the index may still point to the unit selected before
    // it.
    if (GroupSel > 0)
        return -1;
    const int item = ComboBoxCost->currentIndex();
    return item > 0 ? ComboBoxCost->itemData(item).toLongLong() : -1;
}

bool TFrameSearch::CategoryChecked(int Item) const
{
    // item() returns null for a row out of range, which then reads as not ticked.
    const QListWidgetItem *item = CheckListBoxCat->item(Item);
    return item && item->checkState() == Qt::Checked;
}

QVector<bool> TFrameSearch::CategoryChecks() const
{
    // One entry per row in list order; with categories in use the last one is "without category".
    QVector<bool> checks;
    for (int i = 0; i < CheckListBoxCat->count(); ++i)
        checks.append(CategoryChecked(i));
    return checks;
}

void TFrameSearch::SetDateRowVisible(bool Visible)
{
    for (QWidget *w : {static_cast<QWidget *>(LabelDateFrom), static_cast<QWidget *>(DateEditFrom),
                       static_cast<QWidget *>(LabelDateTo), static_cast<QWidget *>(DateEditTo)})
        w->setVisible(Visible);
}

void TFrameSearch::OpenPicker()
{
    TFormPopupCost *p = picker();
    // Opening again while it is shown would drop the callback that is still waiting.
    if (!p || p->isVisible())
        return;
    SpeedButtonDropDown->setChecked(true);
    // The picker keeps the address of CostIndex and a callback into this frame, so the frame must
    // live until the picker has closed and the callback has run. The first true offers "all" and
    // inactive units, the second lets folders be chosen.
    p->ShowPopup(ComboBoxCost, &CostIndex, 160, [this] { EndPopupCost(); }, true, true);
}

void TFrameSearch::EndPopupCost()
{
    SpeedButtonDropDown->setChecked(false);
    // A click that closed the picker on the drop-down button must not open it again at once;
    // moving the mouse over the button clears this.
    InhibtCb = !SpeedButtonDropDown->rect().contains(SpeedButtonDropDown->mapFromGlobal(QCursor::pos()));
    TFormPopupCost *p = picker();
    // Copied because the picker is shared and its next opening resets GroupSel.
    GroupSel = p ? p->GroupSel : -1;
    // The text search works within "all" or a folder; a single cost unit disables and empties the
    // field.
    setCostTextEnabled(p && p->GroupSelected(true));
    // Called after Escape as well, even if nothing has changed.
    if (ChangeNotify)
        ChangeNotify();
}

void TFrameSearch::setCostTextEnabled(bool Enabled)
{
    LabelSearchInCost->setEnabled(Enabled);
    EditSearchInCost->setEnabled(Enabled);
    // Emptied so that no leftover text comes back into effect when the field is enabled again.
    if (!Enabled)
        EditSearchInCost->clear();
}

void TFrameSearch::criteriaChanged()
{
    if (fFilling)
        return;
    // A text that equals an entry means "all" or a single unit, so an earlier folder choice is
    // void. A folder path normally matches no entry; GroupSel then keeps its value until
    // EndPopupCost takes over the picker's.
    if (ComboBoxCost->findText(ComboBoxCost->currentText(), Qt::MatchExactly) >= 0)
        GroupSel = -1;
    if (ChangeNotify)
        ChangeNotify();
}

void TFrameSearch::textLeft()
{
    if (fFilling)
        return;
    // editingFinished comes on Enter and again on losing the focus. Comparing with the texts last
    // reported keeps an unchanged criterion from starting the same query twice.
    if (EditSearchText->text() != LastText || EditSearchInCost->text() != LastSearchTest) {
        LastText = EditSearchText->text();
        LastSearchTest = EditSearchInCost->text();
        if (ChangeNotify)
            ChangeNotify();
    }
}

void TFrameSearch::checkAll(bool Checked)
{
    // Each row whose tick really changes reports on its own: with 3 of 10 rows unticked, "select
    // all" calls ChangeNotify three times.
    for (int i = 0; i < CheckListBoxCat->count(); ++i)
        CheckListBoxCat->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

bool TFrameSearch::eventFilter(QObject *watched, QEvent *event)
{
    const bool costField = watched == ComboBoxCost || watched == ComboBoxCost->lineEdit();
    // No return here, so the button still gets the event for its own drawing.
    if (watched == SpeedButtonDropDown && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove))
        InhibtCb = false;
    if (costField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (TFormPopupCost::IsPickerKey(key->key())) {
            OpenPicker();
            // Consumed, so the key neither moves the text cursor nor changes the item while the
            // picker opens.
            return true;
        }
        if (TFormPopupCost::IsTypedCharacter(key)) {
            // The character is swallowed: the cost unit is chosen in the picker.
            OpenPicker();
            return true;
        }
    }
    if (costField && event->type() == QEvent::MouseButtonDblClick) {
        if (!InhibtCb)
            OpenPicker();
        // Consumed even when the picker stays closed; otherwise the line edit would select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
