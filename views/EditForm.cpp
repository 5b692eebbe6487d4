/*
 * Runs the dialog in which a journal entry is created, changed or deleted. A Prepare method checks
 * rights, fills the fields and remembers the entry's original values; Execute then shows the
 * dialog, and OK or Delete writes through the data module, using the remembered person, day and
 * start to find the stored entry. After a write the journal and the page in view are refreshed,
 * and every way of closing passes through done, which makes the dialog editable again. The same
 * object serves many openings, so the last choices and the text history carry over from one entry
 * to the next.
 */
#include "views/EditForm.h"

#include "data/CoreStrings.h"
#include "base/FormatText.h"
#include "platform/Help.h"
#include "data/MainData.h"
#include "base/Conversions.h"
#include "views/MainForm.h"
#include "dialogs/PopupCostForm.h"
#include "data/Settings.h"
#include "dialogs/UiHelpers.h"
#include "data/UserRights.h"
#include "views/ViewStrings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QToolButton>

#include <cmath>

using namespace UserRights;

// Neither the constructor nor the destructor touches this pointer; it has to be set and cleared by
// the code that owns the dialog.
TFormEdit *FormEdit = nullptr;

namespace {

// The group name under which the last choices and the text history are kept among the current
// user's control values.
const QString Container = QStringLiteral("Edit");
constexpr int MaxTextLength = 255;
constexpr int PickerHeight = 160;

// The text of a time field: "24:00" for the end of the day (1.0).
QString timeText(TDateTime time) { return TimeToStr24(time); }

// The journal methods take the day as a floating-point TDateTime, while the date conversion yields
// a whole day number.
TDateTime dayNumber(const QDate &date) { return static_cast<TDateTime>(DateToDayNumber(date)); }

} // namespace

TFormEdit::TFormEdit(TDataMain *DataModule, TFormMain *MainForm, TFormPopupCost *Picker)
    : QDialog(MainForm), fDataModule(DataModule), fMainForm(MainForm), fPicker(Picker)
{
    setObjectName(QStringLiteral("FormEdit"));
    setWindowTitle(ViewText::EditCaption);
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    // The default message hook is set before the controls are built and the lists filled, and can
    // be replaced later. With an empty hook, Message does nothing.
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
    buildControls();
    RefreshCostPos();
    RefreshWorkCat();
}

TFormEdit::~TFormEdit()
{
    // An exception leaving a destructor would end the program at once, so a failed save is only
    // logged.
    try {
        SaveHistory();
    } catch (const std::exception &e) {
        // The program is ending; the last positions are only a convenience.
        qWarning("%s", e.what());
    }
}

void TFormEdit::buildControls()
{
    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Both time fields share this setup. The duration is recalculated when editing of a field
    // ends, not at each keystroke, so a half-typed time is not judged or swapped with the other
    // one.
    auto timeEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        SetTimeFieldMask(e);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
        connect(e, &QLineEdit::editingFinished, this, &TFormEdit::UpdateDuration);
        e->installEventFilter(this);
        return e;
    };
    MaskEditStart = timeEdit("MaskEditStart");
    MaskEditEnd = timeEdit("MaskEditEnd");
    StaticTextTime = new QLabel(this);
    StaticTextTime->setObjectName(QStringLiteral("StaticTextTime"));
    StaticTextTime->setFrameShape(QFrame::StyledPanel);
    StaticTextTime->setMinimumWidth(StaticTextTime->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 12);
    StaticTextTime->setAlignment(Qt::AlignCenter);
    SpeedButtonHourFmt = new QToolButton(this);
    SpeedButtonHourFmt->setObjectName(QStringLiteral("SpeedButtonHourFmt"));
    SpeedButtonHourFmt->setText(QStringLiteral("h"));
    SpeedButtonHourFmt->setToolTip(ViewText::EditHourFmtHint);
    connect(SpeedButtonHourFmt, &QToolButton::clicked, this, [this] {
        if (!fDataModule)
            return;
        // The format belongs to the data module and not to this dialog, so the main window is told
        // as well and can redraw its own hours.
        fDataModule->UseIndustrieMinutes = !fDataModule->UseIndustrieMinutes;
        UpdateDuration();
        if (fMainForm)
            fMainForm->ChangedTimeFormat();
    });

    MemoText = new QPlainTextEdit(this);
    MemoText->setObjectName(QStringLiteral("MemoText"));
    MemoText->setTabChangesFocus(true);
    MemoText->setFixedHeight(MemoText->fontMetrics().lineSpacing() * 4 + 12);
    // Cuts the text to 255 characters, for example after pasting 300. setPlainText raises
    // textChanged again, but the nested call finds the text short enough and ends there. Since
    // setPlainText also moves the cursor to the start, the old position is put back, limited to
    // the new length.
    connect(MemoText, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = MemoText->toPlainText();
        if (text.size() > MaxTextLength) {
            QTextCursor cursor = MemoText->textCursor();
            const int pos = std::min<int>(cursor.position(), MaxTextLength);
            MemoText->setPlainText(text.left(MaxTextLength));
            cursor = MemoText->textCursor();
            cursor.setPosition(pos);
            MemoText->setTextCursor(cursor);
        }
    });
    btnBrowserHist = new QToolButton(this);
    btnBrowserHist->setObjectName(QStringLiteral("btnBrowserHist"));
    btnBrowserHist->setArrowType(Qt::DownArrow);
    btnBrowserHist->setToolTip(ViewText::EditHistHint);
    PopupMenuHist = new QMenu(this);
    // The menu entries are created once and stay hidden until the history is loaded. Each one
    // reads HistText[i] when it is chosen, so a changed history needs new captions but no new
    // connections.
    for (int i = 0; i < EditHistoryCount; ++i) {
        Pop[i] = PopupMenuHist->addAction(QString());
        Pop[i]->setObjectName(QStringLiteral("Pop%1").arg(i + 1));
        Pop[i]->setVisible(false);
        connect(Pop[i], &QAction::triggered, this, [this, i] { MemoText->setPlainText(HistText[i]); });
    }
    btnBrowserHist->setEnabled(false);
    connect(btnBrowserHist, &QToolButton::clicked, this, &TFormEdit::ShowHistoryMenu);

    ComboBoxCostPos = new QComboBox(this);
    ComboBoxCostPos->setObjectName(QStringLiteral("ComboBoxCostPos"));
    ComboBoxCostPos->setEditable(true);
    // The field shows the chosen path; typing searches the list instead of editing the text.
    ComboBoxCostPos->lineEdit()->setReadOnly(true);
    ComboBoxCostPos->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCostPos->setMinimumWidth(320);
    ComboBoxCostPos->setMaxVisibleItems(16);
    ComboBoxCostPos->setItemDelegate(new TAccentRoomDelegate(ComboBoxCostPos));
    // Combo box and line edit are both watched, because focus, key and mouse events can arrive at
    // either of them.
    ComboBoxCostPos->installEventFilter(this);
    ComboBoxCostPos->lineEdit()->installEventFilter(this);
    SpeedButtonDropDown = new QToolButton(this);
    SpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    SpeedButtonDropDown->setArrowType(Qt::DownArrow);
    SpeedButtonDropDown->setToolTip(ViewText::EditDropDownHint);
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, [this] {
        // A picker given to the constructor takes precedence over the global one. The same choice
        // is made wherever the picker is used, so that opening and closing address the same
        // object.
        TFormPopupCost *picker = fPicker ? fPicker : FormPopupCost;
        if (!picker || !picker->isVisible())
            OpenCostPicker();
    });

    LabelCat = new QLabel(ViewText::EditCat, this);
    ComboBoxCat = new QComboBox(this);
    ComboBoxCat->setObjectName(QStringLiteral("ComboBoxCat"));
    ComboBoxCat->installEventFilter(this);
    LabelCat->setBuddy(ComboBoxCat);
    LabelPerson = new QLabel(ViewText::EditPerson, this);
    ComboBoxPersonal = new QComboBox(this);
    ComboBoxPersonal->setObjectName(QStringLiteral("ComboBoxPersonal"));
    ComboBoxPersonal->installEventFilter(this);
    LabelPerson->setBuddy(ComboBoxPersonal);
    DateEdit->installEventFilter(this);

    ButtonHelp = new QPushButton(ViewText::EditHelp, this);
    // Without autoDefault these buttons cannot become the default by taking the focus, so Enter
    // stays with OK.
    ButtonHelp->setAutoDefault(false);
    ButtonDel = new QPushButton(ViewText::EditDelete, this);
    ButtonDel->setObjectName(QStringLiteral("ButtonDel"));
    ButtonDel->setAutoDefault(false);
    ButtonOk = new QPushButton(ViewText::EditOk, this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(ViewText::EditCancel, this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEdit::ButtonOkClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormEdit::ButtonDelClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto help = [this] {
        if (!HLHelp::ShowTopic(ViewText::EditHelpTopic))
            Message(mtInformation, FormatText(CoreText::HelpMissing, {ViewText::EditHelpTopic}));
    };
    connect(ButtonHelp, &QPushButton::clicked, this, help);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);

    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto *grid = new QGridLayout;
    grid->addWidget(label(ViewText::EditDate, DateEdit), 0, 0);
    auto *times = new QHBoxLayout;
    times->addWidget(DateEdit);
    times->addSpacing(12);
    times->addWidget(label(ViewText::EditStart, MaskEditStart));
    times->addWidget(MaskEditStart);
    times->addWidget(label(ViewText::EditEnd, MaskEditEnd));
    times->addWidget(MaskEditEnd);
    times->addSpacing(12);
    times->addWidget(new QLabel(ViewText::EditDuration, this));
    times->addWidget(StaticTextTime);
    times->addWidget(SpeedButtonHourFmt);
    times->addStretch();
    grid->addLayout(times, 0, 1, 1, 2);
    grid->addWidget(label(ViewText::EditText, MemoText), 1, 0, Qt::AlignTop);
    grid->addWidget(MemoText, 1, 1);
    grid->addWidget(btnBrowserHist, 1, 2, Qt::AlignTop);
    grid->addWidget(label(ViewText::EditCost, ComboBoxCostPos), 2, 0);
    grid->addWidget(ComboBoxCostPos, 2, 1);
    grid->addWidget(SpeedButtonDropDown, 2, 2);
    grid->addWidget(LabelCat, 3, 0);
    grid->addWidget(ComboBoxCat, 3, 1);
    grid->addWidget(LabelPerson, 4, 0);
    grid->addWidget(ComboBoxPersonal, 4, 1);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonDel);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addSpacing(6);
    main->addLayout(buttons);
    // The dialog keeps to the size its layout asks for, so it shrinks or grows when the category
    // or person row is hidden or shown.
    main->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(DateEdit, MaskEditStart);
    setTabOrder(MaskEditStart, MaskEditEnd);
    setTabOrder(MaskEditEnd, MemoText);
    setTabOrder(MemoText, ComboBoxCostPos);
    setTabOrder(ComboBoxCostPos, ComboBoxCat);
    setTabOrder(ComboBoxCat, ComboBoxPersonal);
    setTabOrder(ComboBoxPersonal, ButtonOk);
}

// ---- Lists

void TFormEdit::RefreshCostPos()
{
    if (!fDataModule)
        return;
    // The choice is remembered by id, since the same cost unit can stand at another position after
    // the refill. If it is no longer offered, the field ends up without a selection.
    const qint64 selected = SelectedCostId();
    QVector<int> ids;
    // CostIndex, CostName and ids are filled together with the paths. The type-ahead search relies
    // on CostName having the same order as the combo box.
    const QStringList paths = fDataModule->FillActiveCostCenters(CostIndex, CostName, ids, 0);
    // Clearing and refilling would otherwise announce selections that exist only for a moment.
    ComboBoxCostPos->blockSignals(true);
    ComboBoxCostPos->clear();
    for (int i = 0; i < paths.size(); ++i)
        ComboBoxCostPos->addItem(paths[i], QVariant::fromValue<qint64>(ids.value(i)));
    ComboBoxCostPos->blockSignals(false);
    SelectCostById(selected);
}

void TFormEdit::RefreshWorkCat()
{
    if (!fDataModule)
        return;
    const qint64 selected = SelectedCatId();
    // fWorkIndex leads from a category id to its position in the combo box, with -1 for ids not in
    // use; fCatIds leads the other way. If the first row has id 3 and the second id 1, then
    // fWorkIndex[3] is 0, fWorkIndex[1] is 1 and fCatIds is 3, 1. The size is kept between 1 and
    // 100000, and an id outside it gets no position here.
    const qint64 size = std::max<qint64>(fDataModule->GetFreeCatId() + 1, 1);
    fWorkIndex = QVector<int>(static_cast<int>(std::min<qint64>(size, 100000)), -1);
    fCatIds.clear();
    ComboBoxCat->clear();
    QSqlQuery q(fDataModule->Database());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT CatId, CatText FROM Cat ORDER BY rowid"))) {
        while (q.next()) {
            qint64 id = q.value(0).toLongLong();
            // An id being exchanged is parked 10000 higher for a moment.
            if (id > 9999)
                id -= 10000;
            if (id >= 0 && id < fWorkIndex.size())
                fWorkIndex[static_cast<int>(id)] = ComboBoxCat->count();
            fCatIds << id;
            ComboBoxCat->addItem(q.value(1).toString());
        }
    }
    // The empty last line lets the user choose no category. Its id of -1 keeps fCatIds as long as
    // the combo box list.
    fCatIds << -1;
    ComboBoxCat->addItem(QString());
    const int pos = selected >= 0 && selected < fWorkIndex.size() ? fWorkIndex[static_cast<int>(selected)] : -1;
    ComboBoxCat->setCurrentIndex(pos);
}

void TFormEdit::SelectCostById(qint64 CostId)
{
    // A negative id or one that is not in the list clears the selection. PrepareMutate uses this
    // to recognise a cost unit that is not offered.
    ComboBoxCostPos->setCurrentIndex(CostId >= 0 ? ComboBoxCostPos->findData(QVariant::fromValue<qint64>(CostId)) : -1);
}

qint64 TFormEdit::SelectedCostId() const
{
    const int i = ComboBoxCostPos->currentIndex();
    return i < 0 ? -1 : ComboBoxCostPos->itemData(i).toLongLong();
}

qint64 TFormEdit::SelectedCatId() const
{
    const int i = ComboBoxCat->currentIndex();
    // Returns -1 both for no selection and for the empty last line, so the two count as the same
    // when changes are looked for.
    return i < 0 || i >= fCatIds.size() ? -1 : fCatIds[i];
}

// ---- Rights and seams

qint64 TFormEdit::OwnPersonId() const { return fMainForm ? fMainForm->PersonID() : -1; }
quint32 TFormEdit::KeyLevel() const { return fMainForm ? fMainForm->KeyLevel() : 0; }
// The Today hook can supply another date; the lock of old entries and the preset date of a new
// entry both follow it.
QDate TFormEdit::CurrentDate() const { return Today ? Today() : QDate::currentDate(); }

void TFormEdit::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}

// ---- History

void TFormEdit::LoadHistory()
{
    // Reads the stored values once, at the first opening. Later openings use what is in memory,
    // which may be newer than what is stored.
    if (fHistoryLoaded || !fDataModule)
        return;
    fHistoryLoaded = true;
    // LastCost, LastPers and LastWork are positions in the combo boxes, not ids. The lists can
    // become shorter in the meantime, so each use checks the range first.
    LastCost = fDataModule->ReadControlInteger(Container, QStringLiteral("Cost"), 0, csCurrentUser);
    LastPers = fDataModule->ReadControlInteger(Container, QStringLiteral("Pers"), 0, csCurrentUser);
    LastWork = fDataModule->ReadControlInteger(Container, QStringLiteral("Work"), 0, csCurrentUser);
    bool any = false;
    for (int i = 0; i < EditHistoryCount; ++i) {
        HistText[i] = HistoryFromRow(
            fDataModule->ReadControlString(Container, QStringLiteral("Hist%1").arg(i + 1), QString(), csCurrentUser));
        Pop[i]->setVisible(!HistText[i].isEmpty());
        Pop[i]->setText(HistoryCaption(HistText[i]));
        any = any || !HistText[i].isEmpty();
    }
    btnBrowserHist->setEnabled(any);
}

void TFormEdit::SaveHistory()
{
    // If the history was never loaded, the fields hold nothing worth keeping and saving them would
    // overwrite the stored values.
    if (!fHistoryLoaded || !fDataModule || !fDataModule->IsConnected())
        return;
    fDataModule->WriteControlInteger(Container, QStringLiteral("Cost"), LastCost, csCurrentUser);
    fDataModule->WriteControlInteger(Container, QStringLiteral("Pers"), LastPers, csCurrentUser);
    fDataModule->WriteControlInteger(Container, QStringLiteral("Work"), LastWork, csCurrentUser);
    // Filled texts are numbered without gaps: if only the first and third are filled, they are
    // stored as Hist1 and Hist2.
    int n = 0;
    for (const QString &text : HistText) {
        if (!text.isEmpty())
            fDataModule->WriteControlString(Container, QStringLiteral("Hist%1").arg(++n), HistoryToRow(text),
                                            csCurrentUser);
    }
}

void TFormEdit::ShowHistoryMenu()
{
    PopupMenuHist->popup(btnBrowserHist->mapToGlobal(QPoint(0, btnBrowserHist->height())));
}

// ---- Opening

void TFormEdit::SetPerson(qint64 PersID)
{
    fPersonId = PersID;
    // Only users with the right over all entries see the list of persons. For others it stays
    // empty and hidden, and ButtonOkClick then takes fPersonId.
    const bool all = HasRight(KeyLevel(), rbNewDeleteAll);
    LabelPerson->setVisible(all);
    ComboBoxPersonal->setVisible(all);
    fPersList.clear();
    ComboBoxPersonal->clear();
    if (all && fDataModule) {
        QSqlQuery q(fDataModule->Database());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers ORDER BY rowid"))) {
            while (q.next()) {
                const QString first = q.value(1).toString();
                const QString last = q.value(2).toString();
                QString name = first;
                // A missing first or last name leaves no stray space: both are joined by one,
                // otherwise the one present stands alone.
                if (!first.isEmpty() && !last.isEmpty())
                    name = first + QLatin1Char(' ') + last;
                else if (first.isEmpty())
                    name = last;
                fPersList << q.value(0).toLongLong();
                ComboBoxPersonal->addItem(name);
            }
        }
        // An unknown person gives position -1, so nothing is selected and OK asks for a person.
        ComboBoxPersonal->setCurrentIndex(static_cast<int>(fPersList.indexOf(PersID)));
    }
    adjustSize();
}

void TFormEdit::PrepareCommon(qint64 PersID)
{
    // Must come before the callers preselect anything, as LastCost and LastWork are read here.
    LoadHistory();
    if (CancelHint)
        CancelHint();
    const bool useWorkCat = ProgramSettings && ProgramSettings->UseWorkCat;
    LabelCat->setVisible(useWorkCat);
    ComboBoxCat->setVisible(useWorkCat);
    SetPerson(PersID);
    fSearchCost.clear();
    // Removes a read-only state left from an earlier opening before the caller decides anew. It
    // also enables ButtonDel, which is why PrepareMutate sets that button afterwards.
    SetEditable();
    fRefreshCalendar = false;
    ButtonOk->setEnabled(true);
    // No path of an earlier, inactive cost unit stays in the field.
    ComboBoxCostPos->setCurrentIndex(-1);
    ComboBoxCostPos->setEditText(QString());
}

bool TFormEdit::PrepareNew(qint64 PersID)
{
    PrepareCommon(PersID);
    fModify = false;
    ButtonDel->setVisible(false);
    // Times are fractions of a day. Without settings the defaults are 80000 / 240000 = 0.333,
    // which is 08:00, and 180000 / 240000 = 0.75, which is 18:00.
    const TDateTime morning = ProgramSettings ? ProgramSettings->MorningTime : 80000 / 240000.0;
    const TDateTime evening = ProgramSettings ? ProgramSettings->EveningTime : 180000 / 240000.0;
    DateEdit->setDate(CurrentDate());
    MaskEditStart->setText(timeText(morning));
    MaskEditEnd->setText(timeText(evening));
    MemoText->clear();
    // A new entry starts with the cost unit and category of the last one stored, as far as those
    // positions still exist.
    ComboBoxCostPos->setCurrentIndex(LastCost >= 0 && LastCost < ComboBoxCostPos->count() ? LastCost : -1);
    ComboBoxCat->setCurrentIndex(LastWork >= 0 && LastWork < ComboBoxCat->count() ? LastWork : -1);
    fPersonId = PersID;
    fActDate = DateEdit->date();
    UpdateDuration();
    DateEdit->setFocus();
    return true;
}

bool TFormEdit::PrepareNewCalendar(qint64 PersID, const QDate &Date, double Start, double Finish)
{
    // PrepareNew fills in the defaults first and the drawn range then replaces them.
    // fRefreshCalendar has to be set after it, since PrepareCommon resets the flag.
    PrepareNew(PersID);
    DateEdit->setDate(Date);
    MaskEditStart->setText(timeText(Start));
    // A finish of 0.0 means midnight at the end of the day and is turned into 1.0, shown as 24:00.
    // Left at 0.0 it would lie before the start.
    MaskEditEnd->setText(timeText(Finish == 0.0 ? 1.0 : Finish));
    fActDate = Date;
    fRefreshCalendar = true;
    UpdateDuration();
    MemoText->setFocus();
    return true;
}

bool TFormEdit::PrepareMutate(qint64 PersID, const QDate &Date, double Start, double Finish, const QString &Text,
                              qint64 CostPs, qint64 WorkCt)
{
    const quint32 key = KeyLevel();
    // Another person's entry is opened only for users who may change it.
    if (PersID != OwnPersonId() && !HasRight(key, rbChangeAll)) {
        if (fMainForm)
            fMainForm->ShowErrorStatus(ViewText::EditNoRightOthers);
        return false;
    }
    PrepareCommon(PersID);
    fModify = true;
    // Deleting needs the right to delete own entries in every case; for another person's entry the
    // right over all entries must be held as well.
    const bool mayDelete =
        HasRight(key, rbDeleteOwn) && (HasRight(key, rbNewDeleteAll) || PersID == OwnPersonId());
    ButtonDel->setVisible(mayDelete);
    ButtonDel->setEnabled(mayDelete);
    MemoText->setPlainText(Text);
    DateEdit->setDate(Date);
    const TDateTime end = Finish == 0.0 ? 1.0 : Finish;
    MaskEditStart->setText(timeText(Start));
    MaskEditEnd->setText(timeText(end));
    ComboBoxCat->setCurrentIndex(WorkCt >= 0 && WorkCt < fWorkIndex.size() ? fWorkIndex[static_cast<int>(WorkCt)] : -1);
    UpdateDuration();
    // These values describe the entry as it is stored. IsChanged compares the fields with them,
    // and replacing or deleting uses person, day and start to find the entry, so they must not
    // follow what the user types.
    fActDate = Date;
    fStartTime = Start;
    fEndTime = end;
    fCostId = CostPs;
    fCatId = WorkCt < 0 ? -1 : WorkCt;
    fRemText = Text;

    SelectCostById(CostPs);
    if (ComboBoxCostPos->currentIndex() < 0) {
        // Not offered: an inactive cost unit. The entry can be looked at, not changed.
        ComboBoxCostPos->setEditText(fDataModule ? fDataModule->GetCostPosFullPath(CostPs) : QString());
        SetReadOnly(ViewText::EditCaptionInactive);
        ButtonCancel->setToolTip(ViewText::EditCaptionInactive);
    }
    // Holding rbLockOldEntries restricts the user instead of allowing more. This check runs last,
    // so for an entry that is both inactive and locked the caption names the lock.
    if (HasRight(key, rbLockOldEntries) && IsLockedOldEntry(Date, CurrentDate()))
        SetReadOnly(ViewText::EditCaptionLocked);
    DateEdit->setFocus();
    return true;
}

void TFormEdit::SetReadOnly(const QString &Caption)
{
    // Besides disabling the controls, the flag makes the OK, delete, picker and key handlers
    // return early, because a disabled button alone does not stop a direct call. Cancel stays
    // usable.
    fReadOnly = true;
    for (QWidget *w : std::initializer_list<QWidget *>{ButtonDel, ButtonOk, DateEdit, MaskEditStart, MaskEditEnd,
                                                        MemoText, ComboBoxCostPos, SpeedButtonDropDown, ComboBoxCat,
                                                        btnBrowserHist})
        w->setEnabled(false);
    setWindowTitle(Caption);
}

int TFormEdit::Execute() { return exec(); }

// New, NewCalendar and Mutate join preparation and display. The Prepare methods can also be called
// alone to fill the dialog without running it.
void TFormEdit::New(qint64 PersID)
{
    if (PrepareNew(PersID))
        Execute();
}

void TFormEdit::NewCalendar(qint64 PersID, const QDate &Date, double Start, double Finish)
{
    if (PrepareNewCalendar(PersID, Date, Start, Finish))
        Execute();
}

void TFormEdit::Mutate(qint64 PersID, const QDate &Date, double Start, double Finish, const QString &Text,
                       qint64 CostPs, qint64 WorkCt)
{
    if (PrepareMutate(PersID, Date, Start, Finish, Text, CostPs, WorkCt))
        Execute();
}

bool TFormEdit::PrepareMutateJournalRow()
{
    if (!fDataModule)
        return false;
    TJournalQuery &journal = fDataModule->JournalQuery();
    // Without an open journal or a current row there is nothing to edit, and the dialog is not
    // opened.
    if (!journal.IsOpen() || journal.CurrentRow() < 0)
        return false;
    // An entry without a category holds null here, which must become -1: plain conversion would
    // give 0, and that counts as an id.
    const QVariant cat = journal.Field(TJournalModel::colCatId);
    return PrepareMutate(journal.Field(TJournalModel::colPersId).toLongLong(),
                         DayNumberToDate(journal.Field(TJournalModel::colActDate).toLongLong()),
                         TicksToTime(journal.Field(TJournalModel::colStartTime).toLongLong()),
                         TicksToTime(journal.Field(TJournalModel::colEndTime).toLongLong()),
                         journal.Field(TJournalModel::colText).toString(),
                         journal.Field(TJournalModel::colCostId).toLongLong(), cat.isNull() ? -1 : cat.toLongLong());
}

void TFormEdit::MutateJournalRow()
{
    if (PrepareMutateJournalRow())
        Execute();
}

void TFormEdit::done(int result)
{
    // accept, reject and closing the window all end here, so the clean-up need not be repeated for
    // each. The base class hides the dialog first, and FormClose then works on a closed one.
    QDialog::done(result);
    FormClose();
}

void TFormEdit::FormClose()
{
    TFormPopupCost *picker = fPicker ? fPicker : FormPopupCost;
    // The picker can serve other fields too, so it is closed only while it is attached to this
    // dialog's combo box.
    if (picker && picker->isVisible() && picker->Combo() == ComboBoxCostPos)
        picker->ClosePopup(false);
    // Also runs after Cancel, since the range drawn in the calendar has to disappear when no entry
    // came of it.
    if (fRefreshCalendar && RedrawCalendar)
        RedrawCalendar();
    fRefreshCalendar = false;
    SetEditable();
    DateEdit->setFocus();
}

void TFormEdit::SetEditable()
{
    if (fReadOnly) {
        for (QWidget *w : std::initializer_list<QWidget *>{ButtonDel, ButtonOk, DateEdit, MaskEditStart, MaskEditEnd,
                                                            MemoText, ComboBoxCostPos, SpeedButtonDropDown,
                                                            ComboBoxCat})
            w->setEnabled(true);
        fReadOnly = false;
        ButtonCancel->setToolTip(QString());
        // The history button is treated separately from the other controls: it is enabled only
        // when there is at least one text to offer.
        bool any = false;
        for (const QString &t : HistText)
            any = any || !t.isEmpty();
        btnBrowserHist->setEnabled(any);
    }
    setWindowTitle(ViewText::EditCaption);
}

// ---- Duration

void TFormEdit::UpdateDuration()
{
    const bool industrie = fDataModule && fDataModule->UseIndustrieMinutes;
    SpeedButtonHourFmt->setText(industrie ? QStringLiteral("h,hh") : QStringLiteral("h:mm"));
    const auto start = ParseEditTime(MaskEditStart->text());
    const auto end = ParseEditTime(MaskEditEnd->text());
    // An unfinished or invalid time gives an empty duration and no message; complaints are left to
    // ButtonOkClick.
    if (!start || !end) {
        StaticTextTime->clear();
        return;
    }
    TDateTime s = *start, e = *end;
    if (e - s < 0) {
        // An end before the start: the two were typed the wrong way round.
        const QString startText = MaskEditStart->text();
        // Setting the text from code does not raise editingFinished, so the exchange does not call
        // this method again. With 17:00 as start and 08:00 as end, the fields become 08:00 and
        // 17:00 and the duration is nine hours.
        MaskEditStart->setText(MaskEditEnd->text());
        MaskEditEnd->setText(startText);
        std::swap(s, e);
    }
    StaticTextTime->setText(EditDurationText(industrie, e - s));
}

// ---- OK and delete

bool TFormEdit::IsChanged(qint64 PersId, qint64 CostId, qint64 CatId, const QDate &Date, TDateTime Start,
                          TDateTime End) const
{
    // Times that went through text and back can differ in the last digits. The start is therefore
    // compared in ticks and the end with a tolerance of 1e-9 day, less than a tenth of a
    // millisecond. Blanks around the text do not count as a change.
    return Date != fActDate || TimeToTicks(Start) != TimeToTicks(fStartTime) || std::fabs(End - fEndTime) > 1e-9 ||
           PersId != fPersonId || CostId != fCostId || CatId != fCatId ||
           MemoText->toPlainText().trimmed() != fRemText.trimmed();
}

void TFormEdit::ButtonOkClick()
{
    if (fReadOnly)
        return;
    const auto start = ParseEditTime(MaskEditStart->text());
    // 24:00 is a valid end but not a valid start, and 00:00 a valid start but not a valid end. So
    // the start must lie below 1.0 and the end above 0.0.
    if (!start || *start >= 1.0) {
        Message(mtError, ViewText::EditBadStart);
        MaskEditStart->setFocus();
        return;
    }
    const auto end = ParseEditTime(MaskEditEnd->text());
    if (!end || *end <= 0.0) {
        Message(mtError, ViewText::EditBadEnd);
        MaskEditEnd->setFocus();
        return;
    }
    // Compared in ticks, so that two times stored alike count as equal even if their fractions
    // differ slightly.
    if (TimeToTicks(*start) == TimeToTicks(*end)) {
        Message(mtError, ViewText::EditSameTime);
        return;
    }
    if (*end < *start) {
        Message(mtError, ViewText::EditEndBeforeStart);
        MaskEditEnd->setFocus();
        return;
    }
    const qint64 costId = SelectedCostId();
    if (costId < 0) {
        Message(mtError, ViewText::EditNoCost);
        ComboBoxCostPos->setFocus();
        return;
    }
    qint64 persId = fPersonId;
    // isVisibleTo asks whether the field would be shown within the dialog, so the answer also
    // holds while the dialog itself is not on screen. The category field is tested in the same
    // way.
    if (ComboBoxPersonal->isVisibleTo(this)) {
        const int p = ComboBoxPersonal->currentIndex();
        if (p < 0 || p >= fPersList.size()) {
            Message(mtError, ViewText::EditNoPerson);
            ComboBoxPersonal->setFocus();
            return;
        }
        persId = fPersList[p];
    }
    // With the categories switched off an edited entry keeps the category it has.
    const qint64 catId = ComboBoxCat->isVisibleTo(this) ? SelectedCatId() : (fModify ? fCatId : -1);
    const QDate date = DateEdit->date();
    const QString text = MemoText->toPlainText();
    // An untouched entry closes the dialog as if it had been saved, but writes nothing and adds
    // nothing to the history.
    if (fModify && !IsChanged(persId, costId, catId, date, *start, *end)) {
        accept();
        return;
    }
    // The lock of old entries covers writing into a locked month as much as changing what is there.
    if (HasRight(KeyLevel(), rbLockOldEntries) && IsLockedOldEntry(date, CurrentDate())) {
        Message(mtError, ViewText::EditLockedDate);
        DateEdit->setFocus();
        return;
    }
    // The text enters the history before the write, so it can be picked again even when the
    // database refuses the entry.
    if (AddToHistory(HistText, text)) {
        for (int i = 0; i < EditHistoryCount; ++i) {
            Pop[i]->setVisible(!HistText[i].isEmpty());
            Pop[i]->setText(HistoryCaption(HistText[i]));
        }
        btnBrowserHist->setEnabled(true);
    }
    if (!fDataModule)
        return;

    const TDateTime day = dayNumber(date);
    const QString origin = fDataModule->CurrentUserName;
    // Cleared first, so that a message shown after a refusal belongs to this attempt and not to an
    // earlier one.
    fDataModule->LastAuditTrailMsg.clear();
    try {
        // The entry is found by its original person, day and start, and all new values are handed
        // over in one call. An overlap keeps the dialog open so that the times can be corrected;
        // the other results close it.
        if (fModify) {
            const TJournalReplace result =
                fDataModule->ReplaceInJournal(fPersonId, dayNumber(fActDate), fStartTime, persId, costId, day, *start,
                                              *end, text, origin, catId, uaCloudSynch);
            switch (result) {
            case TJournalReplace::Done:
                AfterWrite(date, *start, persId, costId);
                break;
            case TJournalReplace::Overlap:
                Message(mtError, ViewText::EditOverlap);
                return;
            case TJournalReplace::Missing:
                Message(mtError, ViewText::EditEntryGone);
                // The entry no longer exists under its old values, so the views are brought up to
                // date to stop showing it.
                fDataModule->RefreshJournal(-1, -1, 0, 0);
                if (RedrawCalendar)
                    RedrawCalendar();
                break;
            case TJournalReplace::Refused:
                Message(mtError, fDataModule->LastAuditTrailMsg);
                break;
            }
            accept();
            return;
        }
        // A new entry never replaces one that is there, not even one of exactly the same times.
        if (fDataModule->SearchJournal(day, *start, *end, persId, false)) {
            Message(mtError, ViewText::EditOverlap);
            return;
        }
        if (fDataModule->InsertInJournal(persId, costId, day, *start, *end, text, origin, catId, uaCloudSynch)) {
            // Remembered only after a successful insert. The end time is kept because the space
            // bar in the start field offers it as the start of the next entry: one stored until
            // 12:00 lets the next begin at 12:00.
            fLastEditTm = MaskEditEnd->text();
            fLastDate = date;
            LastCost = ComboBoxCostPos->currentIndex();
            LastWork = ComboBoxCat->currentIndex();
            LastPers = ComboBoxPersonal->currentIndex();
            AfterWrite(date, *start, persId, costId);
        } else {
            Message(mtError, fDataModule->LastAuditTrailMsg);
        }
        accept();
    } catch (const std::exception &e) {
        // The database refused; the dialog stays open with what the user typed.
        Message(mtError, FormatText(ViewText::EditWriteFailed, {QString::fromUtf8(e.what())}));
    }
}

// Catches its own errors, because ButtonOkClick would otherwise report a failed refresh as a
// failed write and keep the dialog open, and a second OK would then meet the entry just stored.
void TFormEdit::AfterWrite(const QDate &Date, TDateTime Start, qint64 PersId, qint64 CostId)
{
    try {
        fDataModule->RefreshJournal(dayNumber(Date), Start, PersId, CostId);
    } catch (const std::exception &e) {
        // The entry is stored; only the journal view could not follow. It catches up at its
        // next refresh, so this is no reason to keep the dialog open.
        Message(mtError, QString::fromUtf8(e.what()));
    }
    if (!fMainForm)
        return;
    // Only the page in view is recalculated, and of the pages only these three show figures that
    // depend on the entry.
    switch (fMainForm->ActivePage()) {
    case piCalendar:
        // A dialog opened from a drawn range redraws the calendar when it closes anyway.
        if (RedrawCalendar && !fRefreshCalendar)
            RedrawCalendar();
        break;
    case piCostPos:
        fMainForm->ActualiseCostPos();
        break;
    case piPers:
        fMainForm->ActualisePersPos();
        break;
    default:
        break;
    }
}

void TFormEdit::ButtonDelClick()
{
    // Delete makes sense only for a stored entry that may be changed; a new one has nothing to
    // remove.
    if (!fModify || fReadOnly || !fDataModule)
        return;
    fDataModule->LastAuditTrailMsg.clear();
    bool deleted = false;
    try {
        // Uses the remembered values, not the fields, so the stored entry is removed even if the
        // user has already typed something else.
        deleted = fDataModule->DeleteFromJournal(fPersonId, dayNumber(fActDate), fStartTime,
                                                 fDataModule->CurrentUserName, uaCloudSynch);
    } catch (const std::exception &e) {
        Message(mtError, FormatText(ViewText::EditDeleteFailed, {QString::fromUtf8(e.what())}));
    }
    if (deleted) {
        if (RedrawCalendar)
            RedrawCalendar();
        try {
            fDataModule->RefreshJournal(-1, -1, 0, 0);
        } catch (const std::exception &e) {
            Message(mtError, QString::fromUtf8(e.what()));
        }
    } else if (fDataModule->LastAuditTrailMsg.isEmpty()) {
        Message(mtError, ViewText::EditEntryGone);
    } else {
        Message(mtError, fDataModule->LastAuditTrailMsg);
    }
    accept();
}

// ---- Cost picker and keys

void TFormEdit::OpenCostPicker()
{
    TFormPopupCost *picker = fPicker ? fPicker : FormPopupCost;
    // A second call while the picker is open does nothing, so button, double click and keys may
    // all come here without checking first.
    if (!picker || fReadOnly || picker->isVisible())
        return;
    // The callback comes after the picker has closed; the dialog may be gone by then.
    QPointer<TFormEdit> self(this);
    picker->ShowPopup(
        ComboBoxCostPos, &CostIndex, PickerHeight,
        [self] {
            if (self)
                self->CheckDropDownMouse();
        },
        false, false);
}

void TFormEdit::CheckDropDownMouse()
{
    // The picker wrote its choice into the field; typing starts a new search from here.
    fSearchCost.clear();
    if (isVisible())
        ComboBoxCostPos->setFocus();
}


// Handles keys of the cost field: true means the key is used up, false lets the combo box have it.
// Typed characters gather in fSearchCost, and the first cost unit whose name begins with them is
// selected.
bool TFormEdit::CostKey(QKeyEvent *Key)
{
    if (Key->type() == QEvent::KeyRelease) {
        if (!TFormPopupCost::IsPickerKey(Key->key()))
            return false;
        OpenCostPicker();
        return true;
    }
    if (TFormPopupCost::IsPickerKey(Key->key()))
        return true; // the picker opens when the key is released
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is handled here because the filter takes the key before it could reach the default
        // button.
        ButtonOkClick();
        return true;
    case Qt::Key_Space:
        // Space brings back the last cost unit used, and so cannot be part of a search text.
        if (LastCost >= 0 && LastCost < ComboBoxCostPos->count())
            ComboBoxCostPos->setCurrentIndex(LastCost);
        return true;
    case Qt::Key_Backspace:
        // Shortens the search text only; the selection stays until the next character. On an empty
        // text it has no effect.
        fSearchCost.chop(1);
        return true;
    default:
        break;
    }
    const QString typed = Key->text();
    // Keys without a printable character, and those held with Ctrl or Alt, are passed on so that
    // shortcuts and Tab keep working.
    if (typed.isEmpty() || !typed.at(0).isPrint() || (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The comparison respects case and the typed text is in capitals, so the names in CostName
    // must be in capitals too. Typing b and then a looks for names that start with BA.
    fSearchCost += typed.toUpper();
    // By the cost unit's own name, whatever folder it lies in.
    for (int i = 0; i < ComboBoxCostPos->count() && i < CostName.size(); ++i) {
        if (CostName[i].startsWith(fSearchCost)) {
            ComboBoxCostPos->setCurrentIndex(i);
            return true;
        }
    }
    // No name matches, so the user chooses from the picker. When it reports back,
    // CheckDropDownMouse empties the search text and the next character starts afresh.
    OpenCostPicker();
    return true;
}

// Sees the events of the watched fields before the fields do. Returning true stops an event there,
// which gives the space bar its meaning of repeating the last value.
bool TFormEdit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool costField = watched == ComboBoxCostPos || watched == ComboBoxCostPos->lineEdit();
    if (costField) {
        // A search belongs to one stay in the field; leftover characters would otherwise be put in
        // front of the next ones.
        if (type == QEvent::FocusIn || type == QEvent::FocusOut)
            fSearchCost.clear();
        if (type == QEvent::MouseButtonDblClick) {
            OpenCostPicker();
            return true;
        }
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !fReadOnly) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Up and down keep moving through the list as in any combo box.
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                return false;
            return CostKey(key);
        }
        return QDialog::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Applies to new entries only, so that a slip of the finger does not move the start of a
    // stored one. The key is used up even if no end time is remembered yet.
    if (watched == MaskEditStart && key->key() == Qt::Key_Space && !fModify) {
        if (!fLastEditTm.isEmpty()) {
            MaskEditStart->setText(fLastEditTm);
            UpdateDuration();
        }
        return true;
    }
    // Takes the date of the last entry stored since the dialog was created. Unlike the start time,
    // this also works while an entry is being changed.
    if (watched == DateEdit && key->key() == Qt::Key_Space) {
        if (fLastDate.isValid())
            DateEdit->setDate(fLastDate);
        return true;
    }
    if (watched == ComboBoxCat) {
        if (key->key() == Qt::Key_Space) {
            if (LastWork >= 0 && LastWork < ComboBoxCat->count())
                ComboBoxCat->setCurrentIndex(LastWork);
            return true;
        }
        // A digit chooses the category with that id, not the one at that position: 3 looks up
        // fWorkIndex[3]. The key is used up even when the id does not exist, so the combo box does
        // not start its own search by text.
        if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
            const int id = key->key() - Qt::Key_0;
            if (id < fWorkIndex.size() && fWorkIndex[id] >= 0)
                ComboBoxCat->setCurrentIndex(fWorkIndex[id]);
            return true;
        }
    }
    // Space selects the last person used instead of opening the list, as a combo box would do by
    // itself.
    if (watched == ComboBoxPersonal && key->key() == Qt::Key_Space) {
        if (LastPers >= 0 && LastPers < ComboBoxPersonal->count())
            ComboBoxPersonal->setCurrentIndex(LastPers);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
