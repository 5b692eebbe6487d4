/*
 * Runs the modal editing of one work category, from loading its fields to storing, moving or
 * deleting it through the data module. PrepareNew or PrepareMutate has to run before exec(),
 * because they set fCatId, fCatSID and the remembered texts that the button handlers compare
 * against and write with. OK stores only when something differs, whereas a move is written at once
 * and merely remembered in fShifted, so Cancel does not undo it. Delete first puts the journal
 * entries that use the category through a cascade, then removes the category itself.
 */
#include "dialogs/EditWorkForm.h"

#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "dialogs/DeleteCascade.h"
#include "dialogs/MasterDataStrings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace WorkText {
inline const QString Caption = QStringLiteral("Kategorie");
inline const QString Name = QStringLiteral("Bezeichnung:");
inline const QString Short = QStringLiteral("Kürzel:");
inline const QString Order = QStringLiteral("Reihenfolge:");
inline const QString Up = QStringLiteral("⇧");
inline const QString Down = QStringLiteral("⇩");
inline const QString Delete = QStringLiteral("Löschen");
inline const QString Help = QStringLiteral("Hilfe");
inline const QString Ok = QStringLiteral("Ok");
inline const QString Cancel = QStringLiteral("Abbrechen");
// The number is fCatId, which changes with each move, so the label is filled again after one.
inline const QString SIDLabel = QStringLiteral("CatId: %d, SID:");
inline const QString ShortTaken = QStringLiteral("Das Kürzel %s ist bereits belegt");
// Filled in this order: entry text, date, first name, last name. For a missing person the third is
// the "unknown" text and the fourth stays empty.
inline const QString EntryQuestion = QStringLiteral("Soll der Eintrag \"%s\" vom %s von %s %s gelöscht werden?");
} // namespace WorkText

// The data module may be null: the handlers then do nothing or just close, and the Prepare methods
// still fill the controls.
TFormEditWork::TFormEditWork(TDataMain *DataModule, QWidget *parent) : QDialog(parent), fDataModule(DataModule)
{
    setWindowTitle(WorkText::Caption);
    buildControls();
}

void TFormEditWork::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    EditName = new QLineEdit(this);
    EditName->setMaxLength(32);
    EditShort = new QLineEdit(this);
    EditShort->setMaxLength(3);
    // Room for five wide letters plus 12 pixels, although only three characters can be typed.
    EditShort->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("WWWWW")) + 12);
    grid->addWidget(new QLabel(WorkText::Name, this), 0, 0);
    grid->addWidget(EditName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(WorkText::Short, this), 1, 0);
    grid->addWidget(EditShort, 1, 1);
    lblOrder = new QLabel(WorkText::Order, this);
    btnShiftUp = new QPushButton(WorkText::Up, this);
    btnShiftDown = new QPushButton(WorkText::Down, this);
    // An auto-default button in a QDialog takes over the Enter key once it has focus. Switching
    // that off here and for the lower buttons keeps Enter on OK.
    for (QPushButton *b : {btnShiftUp, btnShiftDown}) {
        b->setAutoDefault(false);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto *order = new QHBoxLayout;
    order->addWidget(lblOrder);
    order->addWidget(btnShiftUp);
    order->addWidget(btnShiftDown);
    grid->addLayout(order, 1, 2, 1, 2, Qt::AlignRight);
    lblSID = new QLabel(this);
    edtSID = new QLineEdit(this);
    grid->addWidget(lblSID, 2, 0);
    grid->addWidget(edtSID, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    ButtonDel = new QPushButton(WorkText::Delete, this);
    ButtonHelp = new QPushButton(WorkText::Help, this);
    ButtonHelp->setEnabled(false);
    ButtonOk = new QPushButton(WorkText::Ok, this);
    ButtonCancel = new QPushButton(WorkText::Cancel, this);
    for (QPushButton *b : {ButtonDel, ButtonHelp, ButtonCancel})
        b->setAutoDefault(false);
    ButtonOk->setDefault(true);
    buttons->addWidget(ButtonDel);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &TFormEditWork::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormEditWork::ButtonCancelClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormEditWork::ButtonDelClick);
    connect(btnShiftUp, &QPushButton::clicked, this, &TFormEditWork::btnShiftUpClick);
    connect(btnShiftDown, &QPushButton::clicked, this, &TFormEditWork::btnShiftDownClick);
    // Light red while the sync id differs from the category's.
    connect(edtSID, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Starts from the palette of EditName, which is never coloured, so that the normal
        // background comes back as soon as the ids match again.
        QPalette p = EditName->palette();
        // Compared trimmed, as in ButtonOkClick, so blanks around the id do not count as a change.
        // fCatSID must be set before the field is filled, otherwise the colour is judged against
        // the previous id.
        if (text.trimmed() != fCatSID)
            p.setColor(QPalette::Base, QColor(0xFA, 0x80, 0x72));
        edtSID->setPalette(p);
    });
    setMinimumWidth(380);
}

// A set ShowMessage hook replaces the message box, so the dialog can run without a user to close
// it.
void TFormEditWork::message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
    else
        ShowMessageBox(this, Type, Text);
}

// Shows the current id and sync id, in debug mode only. Calling it replaces whatever was typed
// into the field with fCatSID.
void TFormEditWork::showSID()
{
    const bool debug = fDataModule && fDataModule->DebugMode;
    lblSID->setVisible(debug);
    edtSID->setVisible(debug);
    lblSID->setText(FormatText(WorkText::SIDLabel, {fCatId}));
    edtSID->setText(fCatSID);
    // While the cloud synchronisation runs the sync id can be read but not edited. Without the
    // hook it counts as not running.
    edtSID->setReadOnly(MainWindow.IsCloudSynchRunning && MainWindow.IsCloudSynchRunning());
}

void TFormEditWork::lookUpNeighbours()
{
    // -1 means no neighbour. Resetting both first leaves the arrows disabled when there is no data
    // module; an id of 0 would still count as a neighbour.
    fPrevId = fNextId = -1;
    if (fDataModule)
        fDataModule->EvalSortInfoForCatId(fCatId, fPrevId, fNextId);
    btnShiftUp->setEnabled(fPrevId >= 0);
    btnShiftDown->setEnabled(fNextId >= 0);
}

void TFormEditWork::PrepareNew()
{
    fModify = false;
    fShifted = false;
    // The id and the sync id are chosen now, but nothing is stored before OK, so Cancel leaves no
    // trace of the new category.
    fCatId = fDataModule ? fDataModule->GetFreeCatId() : 1;
    fCatSID = TDataMain::GenerateSID();
    fCatText.clear();
    fShortText.clear();
    EditName->clear();
    EditShort->clear();
    // A category that is not stored yet can neither be deleted nor moved. PrepareMutate shows
    // these controls again.
    ButtonDel->hide();
    btnShiftUp->hide();
    btnShiftDown->hide();
    lblOrder->hide();
    showSID();
    EditName->setFocus();
}

int TFormEditWork::New()
{
    PrepareNew();
    return exec();
}

void TFormEditWork::PrepareMutate(const QString &Text, const QString &Short, qint64 Id)
{
    fModify = true;
    fShifted = false;
    fCatId = Id;
    fCatText = Text;
    fShortText = Short;
    // A failed lookup must not leave the sync id of a previously shown category behind, since
    // storing, moving and deleting all pass fCatSID on.
    if (!fDataModule || !fDataModule->TryGetCatSIDbyID(Id, fCatSID))
        fCatSID.clear();
    EditName->setText(Text);
    EditShort->setText(Short);
    // Deleting is offered only while the main window allows new entries; without that hook the
    // button stays hidden.
    const bool mayDelete = MainWindow.NewEntryEnabled && MainWindow.NewEntryEnabled();
    ButtonDel->setVisible(mayDelete);
    ButtonDel->setEnabled(mayDelete);
    btnShiftUp->show();
    btnShiftDown->show();
    lblOrder->show();
    lookUpNeighbours();
    showSID();
    EditName->setFocus();
}

int TFormEditWork::Mutate(const QString &Text, const QString &Short, qint64 Id)
{
    PrepareMutate(Text, Short, Id);
    return exec();
}

// Returns false and leaves the dialog as it was when there is no data module or no current row, so
// the caller should call exec() only after true.
bool TFormEditWork::PrepareMutateCatTableRow()
{
    if (!fDataModule)
        return false;
    TDataTable &table = fDataModule->CatTable();
    if (table.CurrentRow() < 0)
        return false;
    PrepareMutate(table.Field(QStringLiteral("CatText")).toString(), table.Field(QStringLiteral("ShortText")).toString(),
                  table.CurrentKey());
    return true;
}

// ---- OK and Cancel

void TFormEditWork::ButtonOkClick()
{
    if (!fDataModule)
        return;
    const QString name = EditName->text();
    const QString shortText = EditShort->text();
    // A short text is how entries show their category: none is no category to choose.
    if (shortText.trimmed().isEmpty()) {
        EditShort->setFocus();
        return;
    }
    // The short text must be unique. Finding it under the category's own id is no clash: category
    // 4 may keep its "AB", while category 5 is refused it.
    const auto taken = fDataModule->CatShortText.constFind(shortText);
    if (taken != fDataModule->CatShortText.constEnd() && taken.value() != fCatId) {
        message(mtWarning, FormatText(WorkText::ShortTaken, {shortText}));
        EditShort->setFocus();
        return;
    }
    bool changed = false;
    // The sync id field is visible only in debug mode, so only then can it hold an edit. A changed
    // id alone is enough to cause a write.
    if (fDataModule->DebugMode && edtSID->text().trimmed() != fCatSID) {
        fCatSID = edtSID->text().trimmed();
        changed = true;
    }
    if (fModify && !changed)
        changed = name != fCatText || shortText != fShortText;
    if (!fModify || changed) {
        // Emptied first so that a failure shows the reason for this write and not one left over
        // from an earlier call.
        fDataModule->LastAuditTrailMsg.clear();
        if (!fDataModule->InsertOrUpdateCat(fCatSID, name, shortText, fCatId, fDataModule->CurrentUserName,
                                            uaCloudSynch)) {
            // Nothing typed is lost: the dialog stays open with the store's reason.
            message(mtError, fDataModule->LastAuditTrailMsg);
            return;
        }
        // The table is reloaded before the category is looked up in it, so that a newly inserted
        // row can be found and made current.
        fDataModule->CatTable().Refresh();
        fDataModule->GotoCategory(fCatId);
        // Also true for every new category, because PrepareNew leaves fShortText empty and a blank
        // short text was refused above.
        if (shortText != fShortText && fDataModule->MainForm())
            fDataModule->MainForm()->ActualiseDate();
    } else if (fShifted && fDataModule->RefreshWorkCat) {
        fDataModule->RefreshWorkCat();
    }
    // Lets a reject() that arrives during closing go straight to QDialog instead of running the
    // cancel handling.
    fClosing = true;
    accept();
    fClosing = false;
}

void TFormEditWork::ButtonCancelClick()
{
    // Moves are already stored when the user cancels, so the work category display still has to be
    // refreshed.
    if (fShifted && fDataModule && fDataModule->RefreshWorkCat)
        fDataModule->RefreshWorkCat();
    fClosing = true;
    QDialog::reject();
    fClosing = false;
}

// Escape and the window's close button arrive here and are sent through ButtonCancelClick, so they
// refresh after a move just as the button does.
void TFormEditWork::reject()
{
    if (fClosing) {
        QDialog::reject();
        return;
    }
    ButtonCancelClick();
}

// ---- Order

void TFormEditWork::shift(bool Up)
{
    // A move swaps ids with the neighbour. With ids 3, 5, 8 and the category at 5, moving up gives
    // it 3 and the neighbour 5; fCatId becomes 3, and the new neighbours are looked up from there.
    const qint64 other = Up ? fPrevId : fNextId;
    if (!fDataModule || other < 0)
        return;
    QString otherSID;
    if (!fDataModule->TryGetCatSIDbyID(other, otherSID))
        otherSID.clear();
    if (!fDataModule->ExchangeCatIds(fCatSID, otherSID, fCatId, other, fDataModule->CurrentUserName, uaCloudSynch))
        return;
    fDataModule->CatTable().Refresh();
    // The category now stands where its neighbour stood.
    fCatId = other;
    fDataModule->GotoCategory(fCatId);
    // Has to follow the change of fCatId, since the neighbours are searched from the new position.
    // At either end the matching arrow is disabled.
    lookUpNeighbours();
    showSID();
    fShifted = true;
}

void TFormEditWork::btnShiftUpClick() { shift(true); }

void TFormEditWork::btnShiftDownClick() { shift(false); }

// ---- Delete

void TFormEditWork::ButtonDelClick()
{
    if (!fDataModule || !fModify)
        return;
    // Preset as the reason to show should DeleteCat fail without leaving a message of its own.
    fDataModule->LastAuditTrailMsg = MasterText::NotFound;
    // Entries of a person who is gone are asked about too: they use the category all the same.
    std::vector<TCascadeRow> entries;
    {
        QSqlQuery q(fDataModule->Database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ActDate, StartTime, Text, FirstName, LastName, Journal.PersId FROM Journal "
                                 "LEFT JOIN Pers ON (Journal.PersId = Pers.PersID) WHERE Journal.CatId = :id "
                                 "ORDER BY ActDate, StartTime, Journal.PersId"));
        q.bindValue(QStringLiteral(":id"), fCatId);
        q.exec();
        while (q.next()) {
            TCascadeRow row;
            // The entry is identified by person, day and start time, hence column 5 before columns
            // 0 and 1.
            row.Entry = {q.value(5).toLongLong(), q.value(0).toLongLong(), q.value(1).toLongLong()};
            // The LEFT JOIN yields null for both names when no person matches; a single missing
            // name does not count as gone.
            const bool gone = q.value(3).isNull() && q.value(4).isNull();
            row.Question = FormatText(
                WorkText::EntryQuestion,
                {q.value(2).toString(), QLocale().toString(DayNumberToDate(row.Entry.ActDate), QLocale::ShortFormat),
                 gone ? MasterText::Unknown : q.value(3).toString(), gone ? QString() : q.value(4).toString()});
            entries.push_back(row);
        }
    }
    TDeleteCascade cascade(*fDataModule, AskCascade, ShowMessage);
    if (!cascade.Ask(entries))
        return; // Abort: what was deleted stays deleted; the category and the dialog stay.
    // After "All" the rest goes in one transaction, each row still audited and sent.
    cascade.Flush();
    cascade.ReportFailure();
    // The category goes last, and only if the cascade still allows it after the flush, so a
    // failure among the entries does not take away the category they use.
    if (cascade.KeepGoing && !fDataModule->DeleteCat(fCatSID, fDataModule->CurrentUserName, uaCloudSynch, fCatId))
        message(mtError, fDataModule->LastAuditTrailMsg);
    fDataModule->CatTable().Refresh();
    fClosing = true;
    accept();
    fClosing = false;
}
