/*
 * Edits one person record on three pages and creates, moves or deletes it through the data module.
 * Opening copies the stored values into fields and controls and remembers what the controls then
 * show; OK compares against these copies and writes the record when something differs. The balance
 * is a fraction of a day, compared as whole ticks of 240000 to the day. A move takes effect at
 * once by exchanging ids with the neighbour, so Cancel does not take it back. Deleting works
 * through the journal entries, then the expenses, then the person.
 */
#include "dialogs/EditPersForm.h"

#include "base/CommaText.h"
#include "base/Conversions.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "dialogs/DeleteCascade.h"
#include "dialogs/MasterDataButtons.h"
#include "dialogs/MasterDataStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

TFormEditPers *FormEditPers = nullptr;

namespace {

// A plain text edit has no length limit of its own, so the textChanged handler of MemoStreet
// enforces this one. It counts the text as shown, line breaks included, not the comma text that is
// stored.
constexpr int MaxStreetLength = 128;
const QColor Salmon(250, 128, 114);

// The six patterns of the list, each a rectangle in its hatch: blue for the item with the
// focus, red for the selected one, black for the others.
class TPatternDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QColor colour = Qt::black;
        if (option.state & QStyle::State_HasFocus)
            colour = Qt::blue;
        else if (option.state & QStyle::State_Selected)
            colour = Qt::red;
        // The background goes first because a hatch brush paints its lines and leaves the gaps
        // between them as they were.
        painter->fillRect(option.rect, option.palette.base());
        painter->fillRect(option.rect.adjusted(2, 1, -2, -1), QBrush(colour, PersonHatch(index.row())));
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The item text is a single digit, so the default size alone would leave too little room
        // to tell the patterns apart.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(60, 18));
    }
};

// The closed list shows the chosen pattern too, not its number.
class TPatternBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Keeps the item's number out of whatever the style draws; the hatch is then painted into
        // the field meant for the text.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // An index of -1 means that nothing is chosen, and the field stays blank.
        if (currentIndex() >= 0)
            painter.fillRect(field.adjusted(2, 1, -2, -1), QBrush(hasFocus() ? Qt::blue : Qt::black,
                                                                  PersonHatch(currentIndex())));
    }
};

// The ticks of a balance of days (hours / 24), halves to even as the store rounds them.
qint64 balanceTicks(TDateTime days) { return static_cast<qint64>(std::nearbyint(days * 240000.0)); }

} // namespace

// ---- Hour counter

TBalanceHourBox::TBalanceHourBox(QWidget *parent) : QSpinBox(parent)
{
    setRange(-9999, 9999);
    // "-0" typed: the balance is below zero although it has no whole hour.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // A lone "-" sets the flag too, as its empty rest reads as 0; typing on to "-5" clears it
        // again. textEdited reports typing but not setText, so SetHours can write the line without
        // disturbing the flag.
        fNegativeZero = text.trimmed().startsWith(QLatin1Char('-')) && text.trimmed().mid(1).toInt() == 0;
    });
}

// Shows a balance whose sign may not fit into the whole hours: for minus half an hour the caller
// passes 0 and true. The flag has to be set before setValue, because textFromValue reads it while
// the box builds its text.
void TBalanceHourBox::SetHours(int Hours, bool Negative)
{
    fNegativeZero = Hours == 0 && Negative;
    setValue(Hours);
    // 0 and "-0" are the same value to the spin box, so the line is written explicitly to match
    // the flag.
    lineEdit()->setText(textFromValue(Hours));
}

// The flag counts just while the value is 0; a leftover flag does not make a positive number
// negative.
bool TBalanceHourBox::IsNegative() const { return value() < 0 || (value() == 0 && fNegativeZero); }

QString TBalanceHourBox::textFromValue(int value) const
{
    // The box asks for its text through this function when it refreshes the line, so "-0" would
    // turn into "0" without this case.
    return value == 0 && fNegativeZero ? QStringLiteral("-0") : QString::number(value);
}

QValidator::State TBalanceHourBox::validate(QString &input, int &pos) const
{
    const QString text = input.trimmed();
    // A lone minus is intermediate, so that typing can go on to "-0" or "-5"; "-0" is a finished
    // entry. Range and digits of other input are checked by the base class.
    if (text == QLatin1String("-") || text == QLatin1String("-0"))
        return text.size() == 1 ? QValidator::Intermediate : QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

void TBalanceHourBox::stepBy(int steps)
{
    // A step from "-0" goes to -1 or to 1, as from a balance just below zero.
    if (fNegativeZero) {
        // Cleared before setValue, which asks textFromValue for the new text.
        fNegativeZero = false;
        setValue(steps);
        return;
    }
    QSpinBox::stepBy(steps);
}

// ---- Person table

bool PersTableRowArgs(TDataMain &DataModule, TPersMutateArgs &Args)
{
    TDataTable &table = DataModule.PersTable();
    // Without a current row Args stays as the caller passed it.
    if (table.CurrentRow() < 0)
        return false;
    Args.FirstName = table.Field(QStringLiteral("FirstName")).toString();
    Args.LastName = table.Field(QStringLiteral("LastName")).toString();
    Args.ID = table.Field(QStringLiteral("ID")).toString();
    Args.Address1 = table.Field(QStringLiteral("Address1")).toString();
    Args.Address2 = table.Field(QStringLiteral("Address2")).toString();
    Args.Style = table.Field(QStringLiteral("Style")).toInt();
    const QVariant date = table.Field(QStringLiteral("SaldoDate"));
    // Unticking stores 0: such a person has no settled balance, like one without a date.
    Args.SaldoAusgleich = !date.isNull() && date.toLongLong() != 0;
    Args.SaldoDatum = Args.SaldoAusgleich ? static_cast<TDateTime>(date.toLongLong()) : 0;
    // The column holds ticks of 10000 to the hour, the dialog works in days: 80000 ticks / 240000
    // is a third of a day, or 8 hours.
    Args.SaldoTime = table.Field(QStringLiteral("SaldoTime")).toLongLong() / 240000.0;
    return true;
}

// ---- Creation

TFormEditPers::TFormEditPers(TDataMain *DataModule, QWidget *parent) : QDialog(parent), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormEditPers"));
    setWindowTitle(MasterText::PersCaption);
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    // Default hooks that open real boxes with this dialog as parent. Message and Ask test for an
    // empty hook before they call it.
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
    AskCascade = [this](const QString &text) { return AskCascadeBox(this, text); };
    buildControls();
    // -1 stands for no neighbour; UpdateArrows and Shift test for values below 0.
    fPrevId = fNextId = -1;
}

void TFormEditPers::buildControls()
{
    // The buddy is the control that gets the focus when the label's shortcut key, if its text has
    // one, is pressed.
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLength);
        return e;
    };
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // "Allgemein"
    auto *general = new QWidget;
    EditFirstName = edit("EditFirstName", 64);
    EditLastName = edit("EditLastName", 64);
    MaskEditAHV = edit("MaskEditAHV", 16);
    ComboBoxStyle = new TPatternBox(this);
    ComboBoxStyle->setObjectName(QStringLiteral("ComboBoxStyle"));
    ComboBoxStyle->setItemDelegate(new TPatternDelegate(ComboBoxStyle));
    // The entries read 1 to 6, but the stored style is the index from 0 to 5. The delegate and the
    // closed box hand that index to PersonHatch and do not show the digit.
    for (int i = 1; i <= 6; ++i)
        ComboBoxStyle->addItem(QString::number(i));
    ComboBoxStyle->setMinimumWidth(120);
    lblSID = new QLabel(this);
    lblSID->setObjectName(QStringLiteral("lblSID"));
    edtSID = edit("edtSID", 64);
    connect(edtSID, &QLineEdit::textChanged, this, &TFormEditPers::edtSIDChange);
    auto *g = new QGridLayout(general);
    g->addWidget(label(MasterText::PersFirstName, EditFirstName), 0, 0);
    g->addWidget(EditFirstName, 0, 1);
    g->addWidget(label(MasterText::PersLastName, EditLastName), 1, 0);
    g->addWidget(EditLastName, 1, 1);
    g->addWidget(label(MasterText::PersNumber, MaskEditAHV), 2, 0);
    g->addWidget(MaskEditAHV, 2, 1);
    g->addWidget(label(MasterText::PersStyle, ComboBoxStyle), 3, 0);
    g->addWidget(ComboBoxStyle, 3, 1, Qt::AlignLeft);
    g->addWidget(lblSID, 4, 0, 1, 2);
    g->addWidget(edtSID, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);
    PageControl->addTab(general, MasterText::PersPageGeneral);

    // "Adresse"
    auto *address = new QWidget;
    MemoStreet = new QPlainTextEdit(this);
    MemoStreet->setObjectName(QStringLiteral("MemoStreet"));
    // Tab moves on to the town instead of putting a tab character into the address.
    MemoStreet->setTabChangesFocus(true);
    MemoStreet->setFixedHeight(std::max(MemoStreet->fontMetrics().lineSpacing() * 4 + 12,
                                        MemoStreet->minimumSizeHint().height()));
    // setPlainText fires textChanged again, but by then the text has 128 characters and the
    // condition fails, so the nesting ends there. It also puts the cursor at the start, which is
    // why the cursor is moved back to the end.
    connect(MemoStreet, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = MemoStreet->toPlainText();
        if (text.size() > MaxStreetLength) {
            MemoStreet->setPlainText(text.left(MaxStreetLength));
            MemoStreet->moveCursor(QTextCursor::End);
        }
    });
    EditCity = edit("EditCity", 103);
    EditTel = edit("EditTel", 24);
    auto *a = new QGridLayout(address);
    a->addWidget(label(MasterText::PersStreet, MemoStreet), 0, 0, Qt::AlignTop);
    a->addWidget(MemoStreet, 0, 1);
    a->addWidget(label(MasterText::PersCity, EditCity), 1, 0);
    a->addWidget(EditCity, 1, 1);
    a->addWidget(label(MasterText::PersTel, EditTel), 2, 0);
    a->addWidget(EditTel, 2, 1);
    a->setRowStretch(3, 1);
    PageControl->addTab(address, MasterText::PersPageAddress);

    // "Arbeitszeit"
    auto *work = new QWidget;
    StaticTextPens = new QLabel(this);
    StaticTextPens->setObjectName(QStringLiteral("StaticTextPens"));
    StaticTextPens->setFrameShape(QFrame::StyledPanel);
    StaticTextPens->setMinimumWidth(StaticTextPens->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 16);
    CheckBoxBalanceForward = new QCheckBox(MasterText::PersBalanceForward, this);
    CheckBoxBalanceForward->setObjectName(QStringLiteral("CheckBoxBalanceForward"));
    // clicked does not fire on setChecked, so PrepareNew and PrepareMutate call the handler
    // themselves after setting the tick.
    connect(CheckBoxBalanceForward, &QCheckBox::clicked, this, &TFormEditPers::CheckBoxBalanceForwardClick);
    DateTimePicker = new QDateEdit(this);
    DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    LabelDate = label(MasterText::PersDate, DateTimePicker);
    EditSaldo = new TBalanceHourBox(this);
    EditSaldo->setObjectName(QStringLiteral("EditSaldo"));
    EditSaldoMin = new QSpinBox(this);
    EditSaldoMin->setObjectName(QStringLiteral("EditSaldoMin"));
    // Minutes have no sign of their own; the hour box carries it for both.
    EditSaldoMin->setRange(0, 59);
    LabelSaldo = label(MasterText::PersSaldo, EditSaldo);
    LabelSaldoColon = new QLabel(QStringLiteral(":"), this);
    auto *w = new QGridLayout(work);
    w->addWidget(label(MasterText::PersPensum, StaticTextPens), 0, 0);
    w->addWidget(StaticTextPens, 0, 1, Qt::AlignLeft);
    w->addWidget(CheckBoxBalanceForward, 1, 0, 1, 2);
    w->addWidget(LabelDate, 2, 0);
    w->addWidget(DateTimePicker, 2, 1, Qt::AlignLeft);
    w->addWidget(LabelSaldo, 3, 0);
    auto *saldo = new QHBoxLayout;
    saldo->addWidget(EditSaldo);
    saldo->addWidget(LabelSaldoColon);
    saldo->addWidget(EditSaldoMin);
    saldo->addStretch();
    w->addLayout(saldo, 3, 1);
    w->setRowStretch(4, 1);
    w->setColumnStretch(1, 1);
    PageControl->addTab(work, MasterText::PersPageWork);

    lblSortOrder = new QLabel(MasterText::PersSortOrder, this);
    btnShiftUp = new QToolButton(this);
    btnShiftUp->setText(MasterText::PersShiftUp);
    btnShiftUp->setObjectName(QStringLiteral("btnShiftUp"));
    btnShiftDown = new QToolButton(this);
    btnShiftDown->setText(MasterText::PersShiftDown);
    btnShiftDown->setObjectName(QStringLiteral("btnShiftDown"));
    for (QToolButton *b : {btnShiftUp, btnShiftDown})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 16);
    connect(btnShiftUp, &QToolButton::clicked, this, &TFormEditPers::btnShiftUpClick);
    connect(btnShiftDown, &QToolButton::clicked, this, &TFormEditPers::btnShiftDownClick);
    const TMasterDataButtons row = MakeMasterDataButtons(this, MasterText::PersHelpTopic,
                                                         [this](const QString &Text) { Message(mtInformation, Text); });
    ButtonHelp = row.Help;
    ButtonDel = row.Del;
    ButtonOk = row.Ok;
    ButtonCancel = row.Cancel;
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEditPers::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormEditPers::ButtonCancelClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormEditPers::ButtonDelClick);

    auto *order = new QHBoxLayout;
    order->addWidget(lblSortOrder);
    order->addWidget(btnShiftUp);
    order->addWidget(btnShiftDown);
    order->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addLayout(order);
    main->addLayout(row.Row);
    // The window follows the size its layout asks for, so it adapts when ShowSID or the opening
    // methods show or hide controls, and it cannot be resized by hand.
    main->setSizeConstraint(QLayout::SetFixedSize);
    PageControl->setMinimumWidth(420);
}

// ---- Seams

void TFormEditPers::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}

// A callback that is not set counts as no synchronisation running.
bool TFormEditPers::SynchRunning() const { return MainWindow.IsCloudSynchRunning && MainWindow.IsCloudSynchRunning(); }

// Needs fPersID and fPersSID to be set already, since it shows both. Outside debug mode the line
// is filled but hidden, and ButtonOkClick does not read it then.
void TFormEditPers::ShowSID(const QString &Format)
{
    lblSID->setText(FormatText(Format, {fPersID}));
    const bool debug = fDataModule && fDataModule->DebugMode;
    lblSID->setVisible(debug);
    edtSID->setVisible(debug);
    edtSID->setText(fPersSID);
    edtSID->setReadOnly(SynchRunning());
    // setText fires no signal when the text stays the same, yet fPersSID may be new, so the colour
    // is brought up to date here.
    edtSIDChange();
}

void TFormEditPers::edtSIDChange()
{
    QPalette palette = edtSID->palette();
    // The comparison is the one ButtonOkClick makes, with blanks at the ends ignored, so the
    // salmon colour means that OK would change the SID. The normal colour comes from the dialog,
    // because the line's own palette may already be salmon.
    palette.setColor(QPalette::Base, edtSID->text().trimmed() != fPersSID ? Salmon : QWidget::palette().color(QPalette::Base));
    edtSID->setPalette(palette);
}

// ---- Opening

void TFormEditPers::PrepareNew()
{
    // Id and SID are fixed on opening and handed to the data module by OK.
    fPersID = fDataModule ? fDataModule->GetFreePersId() : 1;
    fPersSID = TDataMain::GenerateSID();
    fPrevId = fNextId = -1;
    // With these copies empty and a first name demanded by OK, a new person counts as changed and
    // gets written even if nothing else is filled in.
    fFirstName.clear();
    fLastName.clear();
    fID.clear();
    fAddress1.clear();
    fAddress2.clear();
    fStyle = 0;
    fSaldoDate = 0;
    fSaldoTime = 0;
    ShowSID(MasterText::PersSIDNew);
    for (QLineEdit *e : {EditFirstName, EditLastName, MaskEditAHV, EditCity, EditTel})
        e->clear();
    MemoStreet->clear();
    fShownStreet.clear();
    fShownCity.clear();
    fShownTel.clear();
    EditSaldo->SetHours(0, false);
    EditSaldoMin->setValue(0);
    CheckBoxBalanceForward->setChecked(false);
    DateTimePicker->setDate(QDate::currentDate());
    StaticTextPens->setText(QStringLiteral("100 %"));
    ComboBoxStyle->setCurrentIndex(0);
    // A person not yet stored has no row to delete and no place in the order. PrepareMutate shows
    // the arrows again when the same dialog object is used for it.
    for (QWidget *w : std::initializer_list<QWidget *>{ButtonDel, btnShiftUp, btnShiftDown, lblSortOrder})
        w->hide();
    fModify = false;
    fShifted = false;
    CheckBoxBalanceForwardClick();
    // Has to follow the filling of the balance inputs; an earlier snapshot would make OK take the
    // defaults set above for input by the user.
    fShown = CurrentBalance();
    PageControl->setCurrentIndex(0);
    EditFirstName->setFocus();
}

void TFormEditPers::New()
{
    PrepareNew();
    Execute();
}

void TFormEditPers::PrepareMutate(const TPersMutateArgs &Args)
{
    // Id and SID come from the current row of the person table and not from Args, so the table
    // must stand on the person that Args describes.
    if (fDataModule) {
        TDataTable &table = fDataModule->PersTable();
        fPersID = table.CurrentKey();
        fPersSID = table.Field(QStringLiteral("SyncID")).toString();
        fDataModule->EvalSortInfoForPersId(fPersID, fPrevId, fNextId);
    }
    fFirstName = Args.FirstName;
    fLastName = Args.LastName;
    fID = Args.ID;
    fAddress1 = Args.Address1;
    fAddress2 = Args.Address2;
    fStyle = Args.Style;
    // Without the tick the date counts as 0, while the stored time is kept; it stays unchanged on
    // OK as long as the balance inputs are untouched.
    fSaldoDate = Args.SaldoAusgleich ? Args.SaldoDatum : 0;
    fSaldoTime = Args.SaldoTime;
    EditFirstName->setText(fFirstName);
    EditLastName->setText(fLastName);
    MaskEditAHV->setText(fID);
    MemoStreet->setPlainText(CommaTextToList(fAddress1).join(QLatin1Char('\n')));
    // The town and the telephone number share one column, parted by the first semicolon.
    const int semicolon = fAddress2.indexOf(QLatin1Char(';'));
    EditCity->setText(semicolon >= 0 ? fAddress2.left(semicolon) : QString());
    EditTel->setText(semicolon >= 0 ? fAddress2.mid(semicolon + 1, 99) : QString());
    // Read back from the controls instead of taken from Args, because the line edits cut to their
    // maximum length and the street has gone through the list conversion. ButtonOkClick compares
    // against exactly this text.
    fShownStreet = MemoStreet->toPlainText();
    fShownCity = EditCity->text();
    fShownTel = EditTel->text();
    // Brings a style outside 0 to 5 into the list: 7 selects index 1, and -1 selects index 5. The
    // plain remainder of a negative number would be negative and select nothing.
    ComboBoxStyle->setCurrentIndex(((fStyle % 6) + 6) % 6);
    ShowSID(MasterText::PersSIDMutate);

    // Deleting is offered just where new entries are allowed; with no callback set the button
    // stays hidden.
    const bool newEnabled = MainWindow.NewEntryEnabled && MainWindow.NewEntryEnabled();
    ButtonDel->setVisible(newEnabled);
    ButtonDel->setEnabled(newEnabled);
    StaticTextPens->setText(fDataModule ? fDataModule->CalcPartPens(fPersID) : QString());
    CheckBoxBalanceForward->setChecked(Args.SaldoAusgleich);
    if (Args.SaldoAusgleich)
        DateTimePicker->setDate(DayNumberToDate(static_cast<qint64>(std::trunc(Args.SaldoDatum))));
    // Hours and minutes from the rounded minutes, the sign with the hours: -0:30 shows "-0" and
    // 30, and 1:59.99 shows 2:00, not 1:00.
    const qint64 ticks = balanceTicks(fSaldoTime);
    // Ten thousand ticks make 60 minutes: minus eight and a half hours is -85000 ticks, which
    // gives 510 minutes and shows as -8 and 30.
    const qint64 minutes = static_cast<qint64>(std::nearbyint(std::fabs(static_cast<double>(ticks)) * 60.0 / 10000.0));
    // The minus needs at least one whole minute: -50 ticks are 0.3 minutes, round to 0 and show a
    // plain 0.
    EditSaldo->SetHours(static_cast<int>((ticks < 0 ? -1 : 1) * (minutes / 60)), ticks < 0 && minutes > 0);
    EditSaldoMin->setValue(static_cast<int>(minutes % 60));
    CheckBoxBalanceForwardClick();
    // The snapshot holds the rounded display. 100 ticks are 0.6 minutes and show as 0:01; if
    // nobody touches the inputs, OK finds 0:01 again and keeps the 100 ticks.
    fShown = CurrentBalance();

    UpdateArrows();
    for (QWidget *w : std::initializer_list<QWidget *>{btnShiftUp, btnShiftDown, lblSortOrder})
        w->show();
    fModify = true;
    fShifted = false;
    PageControl->setCurrentIndex(0);
    EditFirstName->setFocus();
}

void TFormEditPers::Mutate(const QString &FirstName, const QString &LastName, const QString &ID,
                           const QString &Address1, const QString &Address2, int Style, bool SaldoAusgleich,
                           TDateTime SaldoDatum, TDateTime SaldoTime)
{
    PrepareMutate({FirstName, LastName, ID, Address1, Address2, Style, SaldoAusgleich, SaldoDatum, SaldoTime});
    Execute();
}

// Reads the arguments from the same current row from which PrepareMutate takes id and SID, so the
// two match. Without a data module or a current row the controls stay unchanged.
bool TFormEditPers::PrepareMutatePersTableRow()
{
    TPersMutateArgs args;
    if (!fDataModule || !PersTableRowArgs(*fDataModule, args))
        return false;
    PrepareMutate(args);
    return true;
}

// True means that the dialog was run, not that anything was saved; Cancel gives true as well.
bool TFormEditPers::MutatePersTableRow()
{
    if (!PrepareMutatePersTableRow())
        return false;
    Execute();
    return true;
}

void TFormEditPers::UpdateArrows()
{
    // An id of 0 is a valid neighbour, so the test is against negative values.
    btnShiftUp->setEnabled(fPrevId >= 0);
    btnShiftDown->setEnabled(fNextId >= 0);
}

// Runs on a click and when the dialog is opened. Both the enabled state and the background follow
// the tick, so that inputs which do not count look like part of the window.
void TFormEditPers::CheckBoxBalanceForwardClick()
{
    const bool on = CheckBoxBalanceForward->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{LabelDate, DateTimePicker, LabelSaldo, EditSaldo,
                                                        LabelSaldoColon, EditSaldoMin})
        w->setEnabled(on);
    for (QWidget *w : std::initializer_list<QWidget *>{EditSaldo, EditSaldoMin, DateTimePicker}) {
        QPalette palette = w->palette();
        // Taken from the dialog's palette, since the input's own one may still hold the colour of
        // the previous state.
        palette.setColor(QPalette::Base, QWidget::palette().color(on ? QPalette::Base : QPalette::Button));
        w->setPalette(palette);
    }
}

// Taken once after the controls are filled, as fShown, and again on OK; the difference between the
// two decides whether the balance was edited.
TFormEditPers::TShownBalance TFormEditPers::CurrentBalance() const
{
    TShownBalance b;
    b.Ticked = CheckBoxBalanceForward->isChecked();
    b.Hours = EditSaldo->value();
    // Kept apart from the hours, because "-0" and "0" both give the value 0.
    b.Negative = EditSaldo->IsNegative();
    b.Minutes = EditSaldoMin->value();
    b.Date = DateTimePicker->date();
    return b;
}

// ---- OK, Cancel, order

void TFormEditPers::ButtonOkClick()
{
    // The first name is the one field that must be filled; without it the dialog stays open and
    // nothing is written.
    if (EditFirstName->text().isEmpty()) {
        EditFirstName->setFocus();
        return;
    }
    if (!fDataModule)
        return;
    TBusyCursor busy;
    bool changed = false;
    if (fDataModule->DebugMode && edtSID->text().trimmed() != fPersSID) {
        // Must come before the assignment below, as the entry names the old and the new SID. A new
        // person gets no entry, since this SID replaces one made on opening.
        if (fModify)
            fDataModule->AuditTrailNoThrow(taUser, iWarning, MasterText::PersSIDChanged,
                                           {fPersSID, edtSID->text().trimmed()});
        fPersSID = edtSID->text().trimmed();
        changed = true;
    }
    // Takes over a value and notes the change in one step. A single flag is enough because the
    // record is written as a whole.
    auto take = [&changed](QString &field, const QString &value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    take(fFirstName, EditFirstName->text());
    take(fLastName, EditLastName->text());
    take(fID, MaskEditAHV->text());
    if (fStyle != ComboBoxStyle->currentIndex()) {
        fStyle = ComboBoxStyle->currentIndex();
        changed = true;
    }
    // The address is compared as shown: a stored text that reads back differently (other quotes,
    // a town without ";") is no change as long as its fields are untouched.
    if (MemoStreet->toPlainText() != fShownStreet) {
        const QString street = MemoStreet->toPlainText();
        // An empty street bypasses the list, because splitting an empty text still yields one
        // empty line.
        take(fAddress1, street.isEmpty() ? QString() : ListToCommaText(street.split(QLatin1Char('\n'))));
    }
    // Both parts share a column, so a change to one of them writes the two together.
    if (EditCity->text() != fShownCity || EditTel->text() != fShownTel)
        take(fAddress2, EditCity->text() + QLatin1Char(';') + EditTel->text());

    // The balance: untouched inputs keep the stored value to the tick; otherwise the ticks of
    // the inputs, the sign taken from the hours ("-0" included).
    const TShownBalance now = CurrentBalance();
    // The date is left out of the comparison while the tick is off, as it is not used then.
    const bool untouched = now.Ticked == fShown.Ticked && now.Hours == fShown.Hours &&
                           now.Negative == fShown.Negative && now.Minutes == fShown.Minutes &&
                           (!now.Ticked || now.Date == fShown.Date);
    if (!untouched) {
        // If the tick is off these zeros remain, so unticking clears both the date and the
        // balance.
        TDateTime date = 0;
        qint64 ticks = 0;
        if (now.Ticked) {
            // The hours go in without their sign because the minutes add to the amount: -8 and 30
            // are 510 minutes, or 85000 ticks, and become -85000 at the end. With the sign kept,
            // the sum would be minus seven and a half hours.
            const double minutes = std::abs(now.Hours) * 60.0 + now.Minutes;
            ticks = static_cast<qint64>(std::nearbyint(minutes * 10000.0 / 60.0)) * (now.Negative ? -1 : 1);
            date = static_cast<TDateTime>(DateToDayNumber(now.Date));
        }
        // Whole days are compared, so a time of day in the stored date does not count as a change.
        if (static_cast<qint64>(std::trunc(date)) != static_cast<qint64>(std::trunc(fSaldoDate))) {
            fSaldoDate = date;
            changed = true;
        }
        // Compared as ticks, because two day fractions for the same balance may differ in their
        // last binary digits.
        if (ticks != balanceTicks(fSaldoTime)) {
            fSaldoTime = ticks / 240000.0;
            changed = true;
        }
    }

    // Emptied first, so that the error box below cannot show the text of an earlier action.
    fDataModule->LastAuditTrailMsg.clear();
    if (changed) {
        if (!fDataModule->InsertOrUpdatePersonel(fPersSID, fFirstName, fLastName, fID, fAddress1, fAddress2, fSaldoDate,
                                                 fSaldoTime, fStyle, fPersID, fDataModule->CurrentUserName,
                                                 uaCloudSynch))
            Message(mtError, fDataModule->LastAuditTrailMsg);
    } else if (fShifted) {
        // Reached when the person was moved but no field was edited, so there is no record to
        // write.
        fDataModule->SetPersOrder();
    }
    accept();
}

void TFormEditPers::ButtonCancelClick()
{
    // The ids were already exchanged by Shift and stay that way; what is left to do here is the
    // call that OK makes for a pure move.
    if (fShifted && fDataModule)
        fDataModule->SetPersOrder();
    reject();
}

// Moves the person by one place by exchanging its id with that of the neighbour. If any step up to
// the exchange fails, the method leaves fPersID, the neighbours and the table position as they
// were.
void TFormEditPers::Shift(bool Up)
{
    const qint64 other = Up ? fPrevId : fNextId;
    if (!fDataModule || other < 0)
        return;
    QString otherSID;
    // The exchange names both persons by SID as well as by id, so the neighbour's SID has to be
    // found first.
    if (!fDataModule->TryGetPersonSIDbyID(other, otherSID))
        return;
    if (!fDataModule->ExchangePersonIds(fPersSID, otherSID, fPersID, other, fDataModule->CurrentUserName,
                                        uaCloudSynch))
        return;
    // The person table is in id order: the edited person now stands on its neighbour's row.
    fDataModule->PersTable().Refresh();
    // ButtonDelClick takes the id from the current row, so the table has to follow the person to
    // its new id.
    fDataModule->PersTable().Locate(other);
    // If person 4 moves up past person 3, it carries id 3 from here on, and the neighbours are
    // looked up again around 3.
    fPersID = other;
    fDataModule->EvalSortInfoForPersId(fPersID, fPrevId, fNextId);
    UpdateArrows();
    // Kept until the dialog closes, where Cancel, or OK without edited fields, calls SetPersOrder.
    fShifted = true;
}

// An empty hook answers with abort, so a missing question is not taken for consent.
TCascadeAnswer TFormEditPers::Ask(const QString &Text) { return AskCascade ? AskCascade(Text) : caAbort; }

// ---- Delete

void TFormEditPers::ButtonDelClick()
{
    if (!fDataModule)
        return;
    // The id comes from the table row, while the final delete also passes fPersSID. Both mean the
    // same person because opening reads them from one row and Shift moves the row along.
    const qint64 id = fDataModule->PersTable().CurrentKey();
    fDataModule->LastAuditTrailMsg = MasterText::NotFound;
    const QSqlDatabase db = fDataModule->Database();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT UserName FROM Users WHERE PersID = :id ORDER BY UserName"));
        q.bindValue(QStringLiteral(":id"), id);
        // One linked user is enough to refuse the deletion; the message names the first one in
        // alphabetical order, and the dialog closes.
        if (q.exec() && q.next()) {
            Message(mtError, FormatText(MasterText::PersUsedByUser, {q.value(0).toString()}));
            accept();
            return;
        }
    }
    auto date = [](qint64 day) { return QLocale().toString(DayNumberToDate(day), QLocale::ShortFormat); };
    // The name is null when the left join finds no cost unit for the entry.
    auto costName = [](const QVariant &name) { return name.isNull() ? MasterText::Unknown : name.toString(); };
    // Entries on a cost unit that is gone are asked about too: nothing of the person may stay.
    std::vector<TCascadeRow> entries, expenses;
    {
        // The rows are collected before the first question, and the block ends the query, so it is
        // no longer open on the journal when the cascade starts.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ActDate, StartTime, Text, CostName, Journal.PersId FROM Journal "
                                 "LEFT JOIN Cost ON (Journal.CostId = Cost.CostId) WHERE Journal.PersId = :id "
                                 "ORDER BY ActDate, StartTime"));
        q.bindValue(QStringLiteral(":id"), id);
        q.exec();
        while (q.next()) {
            TCascadeRow row;
            // Person, day and start time identify a journal entry for the cascade.
            row.Entry = {id, q.value(0).toLongLong(), q.value(1).toLongLong()};
            row.Question = FormatText(MasterText::PersDeleteQuestion, {MasterText::JournalEntry, q.value(2).toString(),
                                                                       date(row.Entry.ActDate), costName(q.value(3))});
            entries.push_back(row);
        }
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Expenses have no start time to sort by, so rowid settles the order within a day.
        q.prepare(QStringLiteral("SELECT ActDate, BelegNo, Typ, Text, Expense.CostId, CostName, Expense.PersId "
                                 "FROM Expense LEFT JOIN Cost ON (Expense.CostId = Cost.CostId) "
                                 "WHERE Expense.PersId = :id ORDER BY ActDate, Expense.rowid"));
        q.bindValue(QStringLiteral(":id"), id);
        q.exec();
        while (q.next()) {
            TCascadeRow row;
            row.IsExpense = true;
            // The values follow the order of the row's Expense member, not that of the SELECT:
            // cost unit (column 4), type (2), receipt number (1), day (0). A null receipt number
            // becomes -1.
            row.Expense = {id, q.value(4).toLongLong(), q.value(2).toInt(),
                           q.value(1).isNull() ? -1 : q.value(1).toLongLong(), q.value(0).toLongLong()};
            row.Question = FormatText(MasterText::PersDeleteQuestion, {MasterText::ExpenseEntry, q.value(3).toString(),
                                                                       date(row.Expense.ActDate), costName(q.value(5))});
            expenses.push_back(row);
        }
    }
    TDeleteCascade cascade(*fDataModule, [this](const QString &text) { return Ask(text); }, ShowMessage);
    // On false the dialog stays open, and neither the expenses nor the person are dealt with.
    if (!cascade.Ask(entries))
        return;
    // The journal is finished before the first question about an expense, so stopping there comes
    // after this flush.
    cascade.Flush();
    cascade.ReportFailure();
    // Expenses are asked about on their own, also after All for the journal.
    cascade.All = false;
    if (!cascade.Ask(expenses))
        return;
    cascade.Flush();
    cascade.ReportFailure();
    // The person goes last, and just when KeepGoing still holds after both rounds; the dialog
    // closes in either case.
    if (cascade.KeepGoing)
        fDataModule->DeletePersonel(fPersSID, fDataModule->CurrentUserName, uaCloudSynch, id);
    accept();
}
