/*
 * Fills one dialog for a new or a stored cost unit and carries the result to the database, keeping
 * the selected tree node in step while the user types. PrepareNew or PrepareMutate must run before
 * the modal loop: they set the id, parent, SID, node and fModify, and the handlers branch on
 * these. The stored name, colour and attribute are kept beside the inputs, so OK can tell whether
 * anything changed and Cancel can put the node back. Deleting reads the dependent rows first,
 * hands them to TDeleteCascade and removes the unit after that.
 */
#include "dialogs/EditCostForm.h"

#include "base/FormatText.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/DeleteCascade.h"
#include "dialogs/MasterDataButtons.h"
#include "dialogs/MasterDataStrings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QToolButton>

#include <cstdlib>

TFormEditCost *FormEditCost = nullptr;

namespace {

const QColor Salmon(250, 128, 114);

// Attribute bits: 1 not counted as working hours, 2 inactive for new entries.
int imageOf(int attrib) { return 2 + 2 * (((attrib % 4) + 4) % 4); }

} // namespace

// The three hooks start with the real message box, question box and colour dialog. They are looked
// up when called, so an owner can replace them after construction and the buttons use the
// replacement.
TFormEditCost::TFormEditCost(TDataMain *DataModule, QWidget *parent) : QDialog(parent), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormEditCost"));
    setWindowTitle(MasterText::CostCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
    AskCascade = [this](const QString &text) { return AskCascadeBox(this, text); };
    ChooseColour = [this](const QColor &current) { return QColorDialog::getColor(current, this); };
    buildControls();
}

void TFormEditCost::buildControls()
{
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    EditDir = new QLineEdit(this);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    EditDir->setReadOnly(true);
    EditDir->setFocusPolicy(Qt::NoFocus);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(64);
    // textChanged also fires for setText and clear from code, not just for typing. That is why
    // PrepareNew and PrepareMutate block the signal while they fill the field.
    connect(EditName, &QLineEdit::textChanged, this, &TFormEditCost::EditNameChange);
    ShapeColor = new QFrame(this);
    ShapeColor->setObjectName(QStringLiteral("ShapeColor"));
    ShapeColor->setFrameShape(QFrame::Box);
    ShapeColor->setFixedSize(48, 20);
    ShapeColor->setAutoFillBackground(true);
    SpeedButtonCol = new QToolButton(this);
    SpeedButtonCol->setObjectName(QStringLiteral("SpeedButtonCol"));
    SpeedButtonCol->setText(QStringLiteral("..."));
    connect(SpeedButtonCol, &QToolButton::clicked, this, &TFormEditCost::SpeedButtonColClick);
    CheckBoxActivate = new QCheckBox(MasterText::CostActivate, this);
    CheckBoxActivate->setObjectName(QStringLiteral("CheckBoxActivate"));
    CheckBoxActivate->setToolTip(MasterText::CostActivateHint);
    CheckBoxIstHour = new QCheckBox(MasterText::CostIstHour, this);
    CheckBoxIstHour->setObjectName(QStringLiteral("CheckBoxIstHour"));
    CheckBoxIstHour->setToolTip(MasterText::CostIstHourHint);
    // Both boxes share one slot, because the node's image depends on the two together.
    for (QCheckBox *c : {CheckBoxActivate, CheckBoxIstHour})
        connect(c, &QCheckBox::toggled, this, &TFormEditCost::CheckBoxCheckTreeImage);
    lblSID = new QLabel(this);
    lblSID->setObjectName(QStringLiteral("lblSID"));
    edtSID = new QLineEdit(this);
    edtSID->setObjectName(QStringLiteral("edtSID"));
    connect(edtSID, &QLineEdit::textChanged, this, &TFormEditCost::edtSIDChange);

    const TMasterDataButtons row = MakeMasterDataButtons(this, MasterText::CostHelpTopic,
                                                         [this](const QString &Text) { Message(mtInformation, Text); });
    ButtonHelp = row.Help;
    ButtonDel = row.Del;
    ButtonOk = row.Ok;
    ButtonCancel = row.Cancel;
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEditCost::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormEditCost::ButtonCancelClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormEditCost::ButtonDelClick);

    auto *grid = new QGridLayout;
    grid->addWidget(label(MasterText::CostDir, EditDir), 0, 0);
    grid->addWidget(EditDir, 0, 1);
    grid->addWidget(label(MasterText::CostName, EditName), 1, 0);
    grid->addWidget(EditName, 1, 1);
    grid->addWidget(label(MasterText::CostColour, SpeedButtonCol), 2, 0);
    auto *colour = new QHBoxLayout;
    colour->addWidget(ShapeColor);
    colour->addWidget(SpeedButtonCol);
    colour->addStretch();
    grid->addLayout(colour, 2, 1);
    grid->addWidget(CheckBoxActivate, 3, 0, 1, 2);
    grid->addWidget(CheckBoxIstHour, 4, 0, 1, 2);
    grid->addWidget(lblSID, 5, 0, 1, 2);
    grid->addWidget(edtSID, 6, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addSpacing(6);
    main->addLayout(row.Row);
    // The size follows the layout's size hint, so the dialog shrinks when ShowSID() hides the SID
    // row. The user cannot widen it, hence the minimum width of the name field.
    main->setSizeConstraint(QLayout::SetFixedSize);
    EditName->setMinimumWidth(320);
}

void TFormEditCost::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}

// fShapeColour is the value OK checks and stores; the frame's palette just displays it.
void TFormEditCost::SetColour(const QColor &Colour)
{
    fShapeColour = Colour;
    QPalette palette = ShapeColor->palette();
    palette.setColor(QPalette::Window, Colour);
    ShapeColor->setPalette(palette);
}

// Reads fCostId, fParentId and fCostSID, so callers set these first. The row is visible in debug
// mode alone, and read-only while the cloud synchronisation runs.
void TFormEditCost::ShowSID()
{
    lblSID->setText(FormatText(MasterText::CostSID, {fCostId, fParentId}));
    const bool debug = fDataModule && fDataModule->DebugMode;
    lblSID->setVisible(debug);
    edtSID->setVisible(debug);
    edtSID->setText(fCostSID);
    edtSID->setReadOnly(MainWindow.IsCloudSynchRunning && MainWindow.IsCloudSynchRunning());
    // Called by hand because setText emits nothing when the text stays the same. If "X" was typed
    // over SID "A" and the next unit's SID is "X", the field would otherwise keep its salmon
    // colour.
    edtSIDChange();
}

void TFormEditCost::edtSIDChange()
{
    QPalette palette = edtSID->palette();
    // Trimmed as in ButtonOkClick, so blanks around the SID do not count as a change. The normal
    // colour comes from the dialog's palette, since the field's own may hold salmon by now.
    palette.setColor(QPalette::Base, edtSID->text().trimmed() != fCostSID ? Salmon : QWidget::palette().color(QPalette::Base));
    edtSID->setPalette(palette);
}

// ---- The main window's tree

bool TFormEditCost::EditsNode() const { return fNode.isValid() && !fNode.data(GroupTreeIsGroupRole).toBool(); }

// Mirrors the name into the tree before anything is stored; ButtonCancelClick undoes it.
// EditsNode() keeps a selected group from being renamed.
void TFormEditCost::EditNameChange()
{
    if (!EditsNode())
        return;
    if (auto *model = qobject_cast<QStandardItemModel *>(const_cast<QAbstractItemModel *>(fNode.model())))
        model->setData(fNode, EditName->text(), Qt::DisplayRole);
}

// The selected image directly follows the normal one: attribute 0 gives 2 and 3, 1 gives 4 and 5,
// 2 gives 6 and 7, 3 gives 8 and 9.
void TFormEditCost::SetNodeImages(int Attrib)
{
    if (!EditsNode())
        return;
    auto *model = const_cast<QAbstractItemModel *>(fNode.model());
    model->setData(fNode, imageOf(Attrib), GroupTreeImageRole);
    model->setData(fNode, imageOf(Attrib) + 1, GroupTreeSelectedImageRole);
}

// The bits are the reverse of the boxes: a checked box adds nothing. With CheckBoxIstHour alone
// unchecked the result is 1, with both unchecked 3. PrepareMutate decodes the same way.
int TFormEditCost::AttribOfInputs() const
{
    return (CheckBoxIstHour->isChecked() ? 0 : 1) + (CheckBoxActivate->isChecked() ? 0 : 2);
}

void TFormEditCost::CheckBoxCheckTreeImage() { SetNodeImages(AttribOfInputs()); }

// The persistent index follows rows added or removed meanwhile, so row() and parent() are current.
// With fNode cleared, later tree calls do nothing.
void TFormEditCost::RemoveNode()
{
    if (!fNode.isValid())
        return;
    auto *model = const_cast<QAbstractItemModel *>(fNode.model());
    model->removeRow(fNode.row(), fNode.parent());
    fNode = QPersistentModelIndex();
}

// ---- Opening

void TFormEditCost::PrepareNew()
{
    // The id must be known before the tree item is made, as the item carries it.
    fCostId = fDataModule ? fDataModule->GetFreeCostId() : 1;
    fCostSID = TDataMain::GenerateSID();
    fParentId = 0;
    fNode = QPersistentModelIndex();
    fTemporaryNode = false;
    fCostName.clear();
    fColor = 0;
    fAttrib = 0;
    QStandardItemModel *tree = MainWindow.CostTree ? MainWindow.CostTree() : nullptr;
    const QModelIndex selected = MainWindow.SelectedCostNode ? MainWindow.SelectedCostNode() : QModelIndex();
    // The model is compared because itemFromIndex finds items of its own model alone. Without a
    // tree or a selection the unit goes to group 0 and gets no node.
    if (tree && selected.isValid() && selected.model() == tree) {
        QStandardItem *parent = nullptr;
        if (selected.data(GroupTreeIsGroupRole).toBool()) {
            fParentId = selected.data(GroupTreeIdRole).toLongLong();
            parent = tree->itemFromIndex(selected);
        } else {
            // With a unit selected, the new one becomes its sibling: the group id comes from the
            // data module, the parent item from the tree. A unit at the top level has no valid
            // parent index, so the invisible root takes the item.
            fParentId = fDataModule ? fDataModule->GetCostPosGroup(selected.data(GroupTreeIdRole).toLongLong()) : 0;
            parent = selected.parent().isValid() ? tree->itemFromIndex(selected.parent()) : tree->invisibleRootItem();
        }
        auto *item = new QStandardItem(QStringLiteral(" "));
        item->setData(fCostId, GroupTreeIdRole);
        item->setData(false, GroupTreeIsGroupRole);
        // The images for attribute 0, which matches the two boxes checked below.
        item->setData(2, GroupTreeImageRole);
        item->setData(3, GroupTreeSelectedImageRole);
        // The item has a valid index only once it belongs to the model, so it is appended before
        // fNode is taken. From here on the model owns it.
        parent->appendRow(item);
        fNode = QPersistentModelIndex(item->index());
        fTemporaryNode = true;
        if (MainWindow.SelectCostNode)
            MainWindow.SelectCostNode(fNode);
    }
    ShowSID();
    EditDir->setText(fDataModule ? fDataModule->GetGroupPath(fParentId) : QString());
    SetColour(Qt::black);
    {
        // Setting the boxes must not touch the tree: the new node has its images already.
        const QSignalBlocker a(CheckBoxActivate), h(CheckBoxIstHour);
        CheckBoxActivate->setChecked(true);
        CheckBoxIstHour->setChecked(true);
    }
    ButtonDel->hide();
    // Steers the other handlers: OK inserts instead of updating, Cancel removes the temporary
    // node, and ButtonDelClick refuses to run.
    fModify = false;
    {
        // Without the blocker, clearing a name left from the last use would overwrite the new
        // node's text.
        const QSignalBlocker block(EditName);
        EditName->clear();
    }
    EditName->setFocus();
}

void TFormEditCost::New()
{
    PrepareNew();
    Execute();
}

// The arguments are remembered as the stored state: ButtonOkClick compares the inputs with them,
// and ButtonCancelClick restores the node from them.
void TFormEditCost::PrepareMutate(const QString &Text, int Color, int Attrib, qint64 Id)
{
    fCostName = Text;
    fColor = Color;
    fAttrib = Attrib;
    fCostId = Id;
    fTemporaryNode = false;
    const QModelIndex selected = MainWindow.SelectedCostNode ? MainWindow.SelectedCostNode() : QModelIndex();
    fNode = QPersistentModelIndex(selected);
    {
        const QSignalBlocker block(EditName);
        EditName->setText(Text);
    }
    if (fDataModule) {
        EditDir->setText(fDataModule->GetCostPosPath(Id));
        // A failed lookup must not leave the SID of the unit edited before.
        if (!fDataModule->TryGetCostSIDbyID(Id, fCostSID))
            fCostSID.clear();
        fParentId = fDataModule->GetCostPosGroup(Id);
    }
    ShowSID();
    // Older versions stored some colours negative.
    SetColour(ColorFromStored(std::abs(Color)));
    {
        const QSignalBlocker a(CheckBoxActivate), h(CheckBoxIstHour);
        CheckBoxActivate->setChecked((Attrib & 2) == 0);
        CheckBoxIstHour->setChecked((Attrib & 1) == 0);
    }
    // Delete is offered only while the main window allows new entries; without that hook it stays
    // hidden.
    const bool newEnabled = MainWindow.NewEntryEnabled && MainWindow.NewEntryEnabled();
    ButtonDel->setVisible(newEnabled);
    ButtonDel->setEnabled(newEnabled);
    fModify = true;
    EditName->setFocus();
}

void TFormEditCost::Mutate(const QString &Text, int Color, int Attrib, qint64 Id)
{
    PrepareMutate(Text, Color, Attrib, Id);
    Execute();
}

// Takes the values from the table's current row, whose key is the cost id. On false the dialog is
// not prepared, and MutateCostTableRow opens nothing.
bool TFormEditCost::PrepareMutateCostTableRow()
{
    if (!fDataModule)
        return false;
    TDataTable &table = fDataModule->CostTable();
    if (table.CurrentRow() < 0)
        return false;
    PrepareMutate(table.Field(QStringLiteral("CostName")).toString(), table.Field(QStringLiteral("Color")).toInt(),
                  table.Field(QStringLiteral("Attrib")).toInt(), table.CurrentKey());
    return true;
}

bool TFormEditCost::MutateCostTableRow()
{
    if (!PrepareMutateCostTableRow())
        return false;
    Execute();
    return true;
}

void TFormEditCost::SpeedButtonColClick()
{
    // A missing hook gives an invalid colour and so counts as cancelled.
    const QColor chosen = ChooseColour ? ChooseColour(fShapeColour) : QColor();
    if (!chosen.isValid())
        return;
    SetColour(chosen);
    if (fModify && MainWindow.SetCostTitleColour)
        MainWindow.SetCostTitleColour(chosen, CheckColBright(chosen) ? QColor(Qt::white) : QColor(Qt::black));
}

// ---- OK and Cancel

QString TFormEditCost::StoredAddress() const
{
    if (!fModify || !fDataModule)
        return QString();
    // The dialog has no input for the address, so OK reads the stored one and passes it on with
    // the update. A failing query or a missing row gives an empty address.
    QSqlQuery q(fDataModule->Database());
    q.prepare(QStringLiteral("SELECT Address FROM Cost WHERE CostId = :id"));
    q.bindValue(QStringLiteral(":id"), fCostId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// The checks run before anything is written, and each failed one returns with the dialog still
// open.
void TFormEditCost::ButtonOkClick()
{
    if (EditName->text().isEmpty()) {
        EditName->setFocus();
        return;
    }
    // Compared through rgb(), because QColor's own == also looks at the colour model: a white held
    // as HSV would not equal Qt::white.
    if (fShapeColour.rgb() == QColor(Qt::white).rgb()) {
        Message(mtError, MasterText::CostWhite);
        return;
    }
    if (EditName->text().contains(QLatin1Char('/'))) {
        // "/" separates the folders of a cost path.
        EditName->setText(EditName->text().replace(QLatin1Char('/'), QLatin1Char('\\')));
        // The corrected name is shown but not yet stored; another OK takes it. "A/B" has become
        // "A\B" in the field and, through EditNameChange, in the tree.
        Message(mtError, MasterText::CostSlash);
        return;
    }
    if (!fDataModule)
        return;
    const int attrib = AttribOfInputs();
    const int colour = static_cast<int>(StoredFromColor(fShapeColour));
    bool changed = false;
    if (fDataModule->DebugMode && edtSID->text().trimmed() != fCostSID) {
        fCostSID = edtSID->text().trimmed();
        changed = true;
    } else {
        // For a new unit fCostName is empty and the typed name is not, so it counts as changed and
        // gets inserted. An untouched stored unit closes without a write.
        changed = EditName->text() != fCostName || colour != fColor || attrib != fAttrib;
    }
    if (changed) {
        // Cleared so that a message shown after a failure cannot be one from an earlier call.
        fDataModule->LastAuditTrailMsg.clear();
        bool stored = false;
        {
            // The scope ends before the error message, so the busy cursor is gone when the message
            // box opens.
            TBusyCursor busy;
            stored = fDataModule->InsertOrUpdateCost(fCostSID, EditName->text(), colour, attrib, fCostId, fParentId,
                                                     StoredAddress(), fDataModule->CurrentUserName, !fModify, fModify,
                                                     uaCloudSynch);
        }
        if (!stored) {
            // The dialog stays open with what was typed, so nothing typed is lost.
            Message(mtError, fDataModule->LastAuditTrailMsg);
            return;
        }
    }
    // Tells reject() that the close is already decided. If closing the window led there without
    // the flag, the cancel work would put the old name back into the node.
    fClosing = true;
    accept();
    fClosing = false;
}

void TFormEditCost::ButtonCancelClick()
{
    if (fModify) {
        // The node shows the stored unit again.
        if (EditsNode()) {
            const_cast<QAbstractItemModel *>(fNode.model())->setData(fNode, fCostName, Qt::DisplayRole);
            SetNodeImages(fAttrib);
        }
    } else if (fTemporaryNode) {
        RemoveNode();
    }
    fTemporaryNode = false;
    if (fDataModule && fDataModule->MainForm())
        fDataModule->MainForm()->ActualiseCostPos();
    // The qualified call goes to the base class; a plain reject() would enter the override again.
    fClosing = true;
    QDialog::reject();
    fClosing = false;
}

// With fClosing unset the request comes from outside, such as Escape, and takes the full cancel
// path first.
void TFormEditCost::reject()
{
    if (fClosing) {
        QDialog::reject();
        return;
    }
    ButtonCancelClick();
}

// ---- Delete

void TFormEditCost::ButtonDelClick()
{
    // A new unit has no row to delete, and PrepareNew hides the button, so arriving here is a
    // programming error.
    if (!fModify)
        throw std::logic_error("Delete not available for new record (" __FILE__ ")");
    if (!fDataModule)
        return;
    // Set before the first deletion, so that a failure that brings no message of its own does not
    // show an older one.
    fDataModule->LastAuditTrailMsg = MasterText::NotFound;
    const QSqlDatabase db = fDataModule->Database();
    auto date = [](qint64 day) { return QLocale().toString(DayNumberToDate(day), QLocale::ShortFormat); };
    // Entries of a person who is gone are asked about too: nothing of the unit may stay.
    auto names = [](const QSqlQuery &q, int first) -> std::pair<QString, QString> {
        // Both columns are null when the LEFT JOIN found no person.
        if (q.value(first).isNull() && q.value(first + 1).isNull())
            return {MasterText::Unknown, QString()};
        return {q.value(first).toString(), q.value(first + 1).toString()};
    };
    // Both lists are read in full before the first question, and each query ends with its block,
    // so no result set is open while rows are deleted.
    std::vector<TCascadeRow> entries, expenses;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ActDate, StartTime, Text, FirstName, LastName, Journal.PersId FROM Journal "
                                 "LEFT JOIN Pers ON (Journal.PersId = Pers.PersID) WHERE Journal.CostId = :id "
                                 "ORDER BY ActDate, StartTime, Journal.PersId"));
        q.bindValue(QStringLiteral(":id"), fCostId);
        q.exec();
        while (q.next()) {
            TCascadeRow row;
            // Person, day and start time form the key, taken from columns 5, 0 and 1 of the query.
            row.Entry = {q.value(5).toLongLong(), q.value(0).toLongLong(), q.value(1).toLongLong()};
            const auto name = names(q, 3);
            row.Question = FormatText(MasterText::CostDeleteQuestion, {MasterText::JournalEntry, q.value(2).toString(),
                                                                       date(row.Entry.ActDate), name.first, name.second});
            entries.push_back(row);
        }
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ActDate, BelegNo, Typ, CostId, Text, Expense.PersId, FirstName, LastName "
                                 "FROM Expense LEFT JOIN Pers ON (Expense.PersId = Pers.PersID) "
                                 "WHERE Expense.CostId = :id ORDER BY ActDate, Expense.rowid"));
        q.bindValue(QStringLiteral(":id"), fCostId);
        q.exec();
        while (q.next()) {
            TCascadeRow row;
            row.IsExpense = true;
            // A null receipt number becomes -1 in the key.
            row.Expense = {q.value(5).toLongLong(), fCostId, q.value(2).toInt(),
                           q.value(1).isNull() ? -1 : q.value(1).toLongLong(), q.value(0).toLongLong()};
            const auto name = names(q, 6);
            row.Question = FormatText(MasterText::CostDeleteQuestion, {MasterText::ExpenseEntry, q.value(4).toString(),
                                                                       date(row.Expense.ActDate), name.first, name.second});
            expenses.push_back(row);
        }
    }
    TDeleteCascade cascade(*fDataModule, AskCascade, ShowMessage);
    // Abort leaves the dialog open and the unit in place; rows already answered with Yes are gone.
    if (!cascade.Ask(entries))
        return;
    // After All in the journal the expenses go without questions, in the same transaction.
    if (!cascade.All) {
        cascade.Flush();
        cascade.ReportFailure();
    }
    if (!cascade.Ask(expenses))
        return;
    // Deletes what was collected after All, whether it was chosen in the journal or in the
    // expenses.
    cascade.Flush();
    cascade.ReportFailure();
    // One No keeps a row that refers to the unit, so the unit must stay as well.
    if (cascade.KeepGoing) {
        if (fDataModule->DeleteCost(fCostId, fDataModule->CurrentUserName, uaCloudSynch))
            RemoveNode();
        else
            Message(mtError, MasterText::CostDeleteFailed); // the node stays: the unit is still there
    } else {
        EditName->setFocus();
    }
    fClosing = true;
    accept();
    fClosing = false;
}
