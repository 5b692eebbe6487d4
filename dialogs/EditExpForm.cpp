/*
 * Runs the modal dialog that creates, edits and deletes one expense. Filling the fields ends in
 * EditChange, which enables OK only once the inputs are complete. Quantity, travel and foreign
 * currency compute the amount from their own fields, and fSettingValues switches those handlers
 * off while a Prepare method fills the dialog. OK settles the receipt number, stores through the
 * data module, then updates presets and history. When editing, the Old... fields keep the stored
 * expense's key, by which it is replaced or deleted. The lists behind the combo boxes are matched
 * by position, so each pair must be filled in the same order.
 */
#include "dialogs/EditExpForm.h"

#include "base/Conversions.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/MasterDataButtons.h"
#include "dialogs/MasterDataStrings.h"
#include "dialogs/PopupCostForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

using namespace UserRights;

namespace {

// These names and the keys used with them address the stored presets and history. Changing one
// makes the values saved so far unreachable.
const QString Container = QStringLiteral("EditExp");
const QString HistContainer = QStringLiteral("Edit");
constexpr int MaxTextLength = 255;
constexpr int PickerHeight = 160;
// The values serve three purposes at once: the index in ComboBoxExpType, the index of the page in
// Pages, and the type stored with the expense. The order must therefore stay the same in all
// three.
enum { tyLumpSum, tyQuantity, tyTravel, tyForeign };

// A distance or rate as typed: the locale's separator or a full stop, no grouping.
double readFloat(const QString &Text)
{
    double value = 0;
    // Unreadable or empty text counts as 0. The amount computed from it is then 0 as well, which
    // keeps OK disabled.
    return TSettings::ReadForeignRate(Text, value) ? value : 0.0;
}

// "%6.2f" with the locale's decimal separator.
QString floatText(double Value)
{
    // asprintf writes a full stop whatever the locale, so the separator is exchanged afterwards.
    // The width of 6 pads short values with blanks: 12.5 becomes " 12.50", or " 12,50" in a comma
    // locale.
    QString text = QString::asprintf("%6.2f", Value);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

// The smallest currency unit of a value, halves to even.
qint64 roundAmount(double Value) { return std::isfinite(Value) ? static_cast<qint64>(std::nearbyint(Value)) : 0; }

// Last resort of Settings(). The object is created on first use and shared by all dialogs that
// were given no settings.
TSettings &defaultSettings()
{
    static TSettings settings;
    return settings;
}

} // namespace

// The order of the calls matters: FillLists and LoadPresetsAndHistory write into controls and menu
// entries that buildControls creates. Settings and Picker may be null; the accessors of the same
// name then fall back to the program-wide objects.
TFormEditExp::TFormEditExp(TDataMain *DataModule, const TMainWindowLink &MainWindow, QWidget *parent,
                           TSettings *Settings, TFormPopupCost *Picker)
    : QDialog(parent), fDataModule(DataModule), fMainWindow(MainWindow), fSettings(Settings), fPicker(Picker)
{
    setObjectName(QStringLiteral("FormEditExp"));
    setWindowTitle(MasterText::ExpCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
    buildControls();
    FillLists();
    LoadPresetsAndHistory();
    InhibtCb = false;
}

// The presets are written when the dialog is destroyed, not when OK is pressed. ButtonOkClick only
// changes them for a new expense, so after an edit or a cancel the values that were loaded go back
// unchanged.
TFormEditExp::~TFormEditExp()
{
    if (!fDataModule || !fDataModule->IsConnected())
        return;
    try {
        fDataModule->WriteControlInteger(Container, QStringLiteral("Cost"), LastCost, csCurrentUser);
        fDataModule->WriteControlInteger(Container, QStringLiteral("Pers"), LastPers, csCurrentUser);
        fDataModule->WriteControlInteger(Container, QStringLiteral("ETyp"), LastExp, csCurrentUser);
    } catch (const std::exception &e) {
        // The presets are only a convenience; nothing may escape a destructor.
        qWarning("%s", e.what());
    }
}

// The settings passed to the constructor win, then the program's, then a default object, so the
// result is never null.
TSettings *TFormEditExp::Settings() const
{
    if (fSettings)
        return fSettings;
    return ProgramSettings ? ProgramSettings : &defaultSettings();
}

TFormPopupCost *TFormEditExp::Picker() const { return fPicker ? fPicker : FormPopupCost; }

// With an empty hook the message is dropped. The hook can be replaced to receive messages without
// a message box.
void TFormEditExp::Message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
}

// ---- Creation

void TFormEditExp::buildControls()
{
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto money = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000000.00")) + 16);
        return e;
    };
    const QString symbol = QLocale().currencySymbol();

    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditBelgNo = new QLineEdit(this);
    EditBelgNo->setObjectName(QStringLiteral("EditBelgNo"));
    EditBelgNo->setFixedWidth(EditBelgNo->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    EditBelgNo->installEventFilter(this);
    // textEdited, unlike textChanged, is not emitted by setText. The grey that PrepareMutate gives
    // an empty number therefore stays until the user types.
    connect(EditBelgNo, &QLineEdit::textEdited, this, [this] {
        // A typed number is a receipt number again.
        EditBelgNo->setPalette(QWidget::palette());
    });
    LabelBelgNo = label(MasterText::ExpBelegNo, EditBelgNo);

    MemoText = new QPlainTextEdit(this);
    MemoText->setObjectName(QStringLiteral("MemoText"));
    MemoText->setTabChangesFocus(true);
    MemoText->setFixedHeight(
        std::max(MemoText->fontMetrics().lineSpacing() * 4 + 12, MemoText->minimumSizeHint().height()));
    // Cutting the text emits textChanged again from inside this handler. The nested run finds
    // exactly 255 characters and stops there, so 300 pasted characters end as the first 255. The
    // cursor is moved because setPlainText puts it back to the start.
    connect(MemoText, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = MemoText->toPlainText();
        if (text.size() > MaxTextLength) {
            MemoText->setPlainText(text.left(MaxTextLength));
            MemoText->moveCursor(QTextCursor::End);
        }
        EditChange();
    });
    btnBrowserHist = new QToolButton(this);
    btnBrowserHist->setObjectName(QStringLiteral("btnBrowserHist"));
    btnBrowserHist->setText(QStringLiteral("..."));
    btnBrowserHist->setToolTip(MasterText::ExpHistHint);
    PopupMenuHist = new QMenu(this);
    for (int i = 0; i < EditHistoryCount; ++i) {
        Pop[i] = PopupMenuHist->addAction(QString());
        Pop[i]->setObjectName(QStringLiteral("Pop%1").arg(i + 1));
        Pop[i]->setVisible(false);
        // The text is read from HistText when the entry is chosen, not when it is connected, so
        // the menu entries need no new connection after the history changes.
        connect(Pop[i], &QAction::triggered, this, [this, i] { MemoText->setPlainText(HistText[i]); });
    }
    connect(btnBrowserHist, &QToolButton::clicked, this, [this] {
        PopupMenuHist->popup(btnBrowserHist->mapToGlobal(QPoint(0, btnBrowserHist->height())));
    });

    ComboBoxCost = new QComboBox(this);
    ComboBoxCost->setObjectName(QStringLiteral("ComboBoxCost"));
    ComboBoxCost->setEditable(true);
    // The field shows the chosen path; typing searches the list instead of editing the text.
    ComboBoxCost->lineEdit()->setReadOnly(true);
    ComboBoxCost->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCost->setMinimumWidth(320);
    ComboBoxCost->setMaxVisibleItems(16);
    ComboBoxCost->setItemDelegate(new TAccentRoomDelegate(ComboBoxCost));
    ComboBoxCost->installEventFilter(this);
    // In an editable combo box the inner line edit gets the focus and the keys, so the filter has
    // to watch both objects.
    ComboBoxCost->lineEdit()->installEventFilter(this);
    connect(ComboBoxCost, &QComboBox::currentIndexChanged, this, &TFormEditExp::EditChange);
    SpeedButtonDropDown = new QToolButton(this);
    SpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    SpeedButtonDropDown->setArrowType(Qt::DownArrow);
    SpeedButtonDropDown->setToolTip(MasterText::ExpDropDownHint);
    // Without tracking, MouseMove arrives only while a button is held. eventFilter needs the plain
    // movement to lift the InhibtCb lock.
    SpeedButtonDropDown->setMouseTracking(true);
    SpeedButtonDropDown->installEventFilter(this);
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, &TFormEditExp::OpenCostPicker);

    ComboBoxPers = new QComboBox(this);
    ComboBoxPers->setObjectName(QStringLiteral("ComboBoxPers"));
    connect(ComboBoxPers, &QComboBox::currentIndexChanged, this, &TFormEditExp::EditChange);
    LabelPers = label(MasterText::ExpPers, ComboBoxPers);

    ComboBoxExpType = new QComboBox(this);
    ComboBoxExpType->setObjectName(QStringLiteral("ComboBoxExpType"));
    for (const QString &t : MasterText::ExpTypes)
        ComboBoxExpType->addItem(t);
    // Connected only after the items are in: adding the first item selects it and would run the
    // handler before CurrencyEdit and Pages exist.
    connect(ComboBoxExpType, &QComboBox::currentIndexChanged, this, &TFormEditExp::ComboBoxExpTypeChange);
    CurrencyEdit = money("CurrencyEdit");
    CurrencyEdit->installEventFilter(this);
    connect(CurrencyEdit, &QLineEdit::textChanged, this, &TFormEditExp::EditChange);
    LabelCurrencySymbol = new QLabel(symbol, this);

    // One page of parameters per type; the lump sum has none.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // The empty page takes index 0, so that the next three land on 1, 2 and 3, the values of
    // tyQuantity, tyTravel and tyForeign.
    Pages->addWidget(new QWidget);
    auto *quantity = new QWidget;
    EditNo = new QSpinBox(this);
    EditNo->setObjectName(QStringLiteral("EditNo"));
    EditNo->setRange(0, 10000);
    EditAmountPiece = money("EditAmountPiece");
    connect(EditNo, &QSpinBox::valueChanged, this, &TFormEditExp::EditChangeSet);
    connect(EditAmountPiece, &QLineEdit::textChanged, this, &TFormEditExp::EditChangeSet);
    auto *q = new QGridLayout(quantity);
    q->setContentsMargins(0, 0, 0, 0);
    q->addWidget(label(MasterText::ExpCount, EditNo), 0, 0);
    q->addWidget(EditNo, 0, 1, Qt::AlignLeft);
    q->addWidget(label(MasterText::ExpPiecePrice, EditAmountPiece), 1, 0);
    auto *pieceRow = new QHBoxLayout;
    pieceRow->addWidget(EditAmountPiece);
    pieceRow->addWidget(new QLabel(symbol, this));
    pieceRow->addStretch();
    q->addLayout(pieceRow, 1, 1);
    q->setColumnStretch(1, 1);
    Pages->addWidget(quantity);
    auto *travel = new QWidget;
    EditDist = new QLineEdit(this);
    EditDist->setObjectName(QStringLiteral("EditDist"));
    EditDist->setAlignment(Qt::AlignRight);
    EditDist->setFixedWidth(EditDist->fontMetrics().horizontalAdvance(QStringLiteral("000000000.00")) + 16);
    LabelUnit = new QLabel(this);
    LabelUnit->setObjectName(QStringLiteral("LabelUnit"));
    EditTravelAmount = money("EditTravelAmount");
    LabelTravelPrice = label(QString(), EditTravelAmount);
    LabelTravelPrice->setObjectName(QStringLiteral("LabelTravelPrice"));
    connect(EditDist, &QLineEdit::textChanged, this, &TFormEditExp::EditChangeTravel);
    connect(EditTravelAmount, &QLineEdit::textChanged, this, &TFormEditExp::EditChangeTravel);
    auto *t = new QGridLayout(travel);
    t->setContentsMargins(0, 0, 0, 0);
    t->addWidget(label(MasterText::ExpDistance, EditDist), 0, 0);
    auto *distRow = new QHBoxLayout;
    distRow->addWidget(EditDist);
    distRow->addWidget(LabelUnit);
    distRow->addStretch();
    t->addLayout(distRow, 0, 1);
    t->addWidget(LabelTravelPrice, 1, 0);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(EditTravelAmount);
    priceRow->addWidget(new QLabel(symbol, this));
    priceRow->addStretch();
    t->addLayout(priceRow, 1, 1);
    t->setColumnStretch(1, 1);
    Pages->addWidget(travel);
    auto *foreign = new QWidget;
    EditForeignAmount = money("EditForeignAmount");
    ComboBoxForeignExchange = new QComboBox(this);
    ComboBoxForeignExchange->setObjectName(QStringLiteral("ComboBoxForeignExchange"));
    ComboBoxForeignExchange->setEditable(true);
    ComboBoxForeignExchange->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxForeignExchange->setMinimumWidth(ComboBoxForeignExchange->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")) + 40);
    EditExchange = new QLineEdit(this);
    EditExchange->setObjectName(QStringLiteral("EditExchange"));
    EditExchange->setAlignment(Qt::AlignRight);
    EditExchange->setFixedWidth(EditExchange->fontMetrics().horizontalAdvance(QStringLiteral("0000.000000")) + 16);
    LabelCurrency = new QLabel(this);
    LabelCurrency->setObjectName(QStringLiteral("LabelCurrency"));
    connect(EditForeignAmount, &QLineEdit::textChanged, this, &TFormEditExp::EditChangeFCurr);
    connect(EditExchange, &QLineEdit::textChanged, this, &TFormEditExp::EditChangeFCurr);
    // The text signal covers both choosing an entry and typing a currency that is not in the list.
    connect(ComboBoxForeignExchange, &QComboBox::currentTextChanged, this, &TFormEditExp::ComboBoxForeignExchangeChange);
    auto *f = new QGridLayout(foreign);
    f->setContentsMargins(0, 0, 0, 0);
    f->addWidget(label(MasterText::ExpForeignAmount, EditForeignAmount), 0, 0);
    auto *foreignRow = new QHBoxLayout;
    foreignRow->addWidget(EditForeignAmount);
    foreignRow->addWidget(ComboBoxForeignExchange);
    foreignRow->addStretch();
    f->addLayout(foreignRow, 0, 1);
    f->addWidget(label(MasterText::ExpRate, EditExchange), 1, 0);
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(EditExchange);
    rateRow->addWidget(LabelCurrency);
    rateRow->addStretch();
    f->addLayout(rateRow, 1, 1);
    f->setColumnStretch(1, 1);
    Pages->addWidget(foreign);

    const TMasterDataButtons row = MakeMasterDataButtons(this, MasterText::ExpHelpTopic,
                                                         [this](const QString &Text) { Message(mtInformation, Text); });
    ButtonHelp = row.Help;
    ButtonDel = row.Del;
    ButtonOk = row.Ok;
    ButtonCancel = row.Cancel;
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEditExp::ButtonOkClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormEditExp::ButtonDelClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(label(MasterText::ExpDate, DateEdit), 0, 0);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(DateEdit);
    dateRow->addSpacing(12);
    dateRow->addWidget(LabelBelgNo);
    dateRow->addWidget(EditBelgNo);
    dateRow->addStretch();
    grid->addLayout(dateRow, 0, 1, 1, 2);
    grid->addWidget(label(MasterText::ExpText, MemoText), 1, 0, Qt::AlignTop);
    grid->addWidget(MemoText, 1, 1);
    grid->addWidget(btnBrowserHist, 1, 2, Qt::AlignTop);
    grid->addWidget(label(MasterText::ExpCost, ComboBoxCost), 2, 0);
    grid->addWidget(ComboBoxCost, 2, 1);
    grid->addWidget(SpeedButtonDropDown, 2, 2);
    grid->addWidget(LabelPers, 3, 0);
    grid->addWidget(ComboBoxPers, 3, 1);
    grid->addWidget(label(MasterText::ExpType, ComboBoxExpType), 4, 0);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(ComboBoxExpType);
    typeRow->addSpacing(12);
    typeRow->addWidget(label(MasterText::ExpAmount, CurrencyEdit));
    typeRow->addWidget(CurrencyEdit);
    typeRow->addWidget(LabelCurrencySymbol);
    typeRow->addStretch();
    grid->addLayout(typeRow, 4, 1, 1, 2);
    grid->addWidget(Pages, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addSpacing(6);
    main->addLayout(row.Row);
    // The layout keeps the dialog at its size hint, so the window follows when rows are hidden or
    // shown and the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(DateEdit, EditBelgNo);
    setTabOrder(EditBelgNo, MemoText);
    setTabOrder(MemoText, ComboBoxCost);
    setTabOrder(ComboBoxCost, ComboBoxPers);
    setTabOrder(ComboBoxPers, ComboBoxExpType);
    setTabOrder(ComboBoxExpType, CurrencyEdit);
}

// Fills everything that does not depend on a particular expense. The part that comes from the
// settings also works without a data module; persons and cost units need the database. Signals are
// blocked while lists are rebuilt, so no handler sees a combo box and its parallel list out of
// step.
void TFormEditExp::FillLists()
{
    TSettings *settings = Settings();
    const bool useRefNo = settings->UseExpRefNo;
    LabelBelgNo->setVisible(useRefNo);
    EditBelgNo->setVisible(useRefNo);
    // A number is proposed only if receipt numbers are in use and numbered automatically.
    // PrepareMutate later replaces the proposal with the number of the stored expense.
    if (useRefNo && settings->AutoExpRefNo && fDataModule) {
        try {
            EditBelgNo->setText(fDataModule->GetAutoReferenceNumber());
        } catch (const std::exception &e) {
            // A stored number that is no number: the field starts empty.
            qWarning("%s", e.what());
        }
    }
    LabelUnit->setText(settings->ExpTravelUnit);
    LabelTravelPrice->setText(FormatText(MasterText::ExpTravelPrice, {settings->ExpTravelUnit}));
    EditTravelAmount->setText(AmountToStr(settings->ExpTravelPrice));
    fRates.clear();
    ComboBoxForeignExchange->blockSignals(true);
    ComboBoxForeignExchange->clear();
    for (const QString &item : settings->ExpDefFCurr) {
        // An entry has the form name=rate: "USD=1.1" gives the item USD and the rate text 1.1.
        // Without an equals sign the whole entry is the name and the rate stays empty. Either way
        // one rate is added per item, which keeps fRates aligned with the combo box.
        const int eq = item.indexOf(QLatin1Char('='));
        ComboBoxForeignExchange->addItem(eq < 0 ? item : item.left(eq));
        fRates << (eq < 0 ? QString() : item.mid(eq + 1));
    }
    ComboBoxForeignExchange->setCurrentIndex(-1);
    ComboBoxForeignExchange->blockSignals(false);
    if (!fDataModule)
        return;

    PersList.clear();
    ComboBoxPers->blockSignals(true);
    ComboBoxPers->clear();
    QSqlQuery q(fDataModule->Database());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers ORDER BY PersID"))) {
        while (q.next()) {
            const QString first = q.value(1).toString();
            const QString last = q.value(2).toString();
            // The id goes into the same position as the name in the combo box; SelectedPerson
            // relies on this.
            PersList << q.value(0).toLongLong();
            // The blank is inserted only between two names, so a person with just one of them gets
            // no stray space.
            ComboBoxPers->addItem(first.isEmpty() || last.isEmpty() ? first + last : first + QLatin1Char(' ') + last);
        }
    }
    const qint64 own = fMainWindow.PersonID ? fMainWindow.PersonID() : -1;
    // If the user's own person is not in the list, indexOf gives -1 and the maximum turns it into
    // 0, the first person. An empty list leaves nothing selected.
    ComboBoxPers->setCurrentIndex(PersList.isEmpty() ? -1 : std::max<int>(0, static_cast<int>(PersList.indexOf(own))));
    ComboBoxPers->blockSignals(false);

    // The same list as the journal entry dialog's, so the picker's positions agree.
    const QStringList paths = fDataModule->FillActiveCostCenters(CostIndex, CostName, CostIds, 0);
    ComboBoxCost->blockSignals(true);
    ComboBoxCost->clear();
    ComboBoxCost->addItems(paths);
    // The list starts without a choice. Until PrepareNew, PrepareMutate or the user selects an
    // entry, the empty text keeps OK disabled.
    ComboBoxCost->setCurrentIndex(-1);
    ComboBoxCost->blockSignals(false);
}

// LastCost, LastPers and LastExp are positions in the combo boxes, not ids. The lists may have
// become shorter since they were saved, so each use checks the range first.
void TFormEditExp::LoadPresetsAndHistory()
{
    if (!fDataModule)
        return;
    LastCost = fDataModule->ReadControlInteger(Container, QStringLiteral("Cost"), 0, csCurrentUser);
    LastPers = fDataModule->ReadControlInteger(Container, QStringLiteral("Pers"), 0, csCurrentUser);
    LastExp = fDataModule->ReadControlInteger(Container, QStringLiteral("ETyp"), 0, csCurrentUser);
    for (int i = 0; i < EditHistoryCount; ++i)
        HistText[i] = HistoryFromRow(fDataModule->ReadControlString(
            HistContainer, QStringLiteral("ExpEditHist%1").arg(i + 1), QString(), csCurrentUser));
    ShowHistory();
}

// Brings the menu in line with HistText: empty slots are hidden, and with no filled slot at all
// the button is disabled, because its menu would be empty.
void TFormEditExp::ShowHistory()
{
    bool any = false;
    for (int i = 0; i < EditHistoryCount; ++i) {
        Pop[i]->setVisible(!HistText[i].isEmpty());
        Pop[i]->setText(HistoryCaption(HistText[i]));
        any = any || !HistText[i].isEmpty();
    }
    btnBrowserHist->setEnabled(any);
}

// Every slot is written, the empty ones as an empty string, so no older text survives in the
// store. The data module must exist; ButtonOkClick has checked that before it calls this.
void TFormEditExp::SaveHistory()
{
    for (int i = 0; i < EditHistoryCount; ++i)
        fDataModule->WriteControlString(HistContainer, QStringLiteral("ExpEditHist%1").arg(i + 1),
                                        HistText[i].isEmpty() ? QString() : HistoryToRow(HistText[i]), csCurrentUser);
}

// ---- Opening

void TFormEditExp::SetPersonRowVisible(bool Visible)
{
    // The row's label and combo box change together, then the dialog is fitted to the remaining
    // rows. ButtonOkClick later asks for this visibility to decide whose expense it is.
    LabelPers->setVisible(Visible);
    ComboBoxPers->setVisible(Visible);
    adjustSize();
}

// Sets the dialog up for a new expense without running it. The fields are filled under
// fSettingValues; the handlers are then called by hand to bring page, rate and OK button up to
// date.
void TFormEditExp::PrepareNew()
{
    Modify = false;
    fSettingValues = true;
    DateEdit->setDate(Today ? Today() : QDate::currentDate());
    // Without a KeyLevel link the right is checked for level 0.
    const bool forOthers = HasRight(fMainWindow.KeyLevel ? fMainWindow.KeyLevel() : 0, rbExpenseForOthers);
    if (forOthers) {
        if (LastPers >= 0 && LastPers < ComboBoxPers->count())
            ComboBoxPers->setCurrentIndex(LastPers);
    } else {
        // The expense goes to the person of the logged-in user.
        const qint64 own = fMainWindow.PersonID ? fMainWindow.PersonID() : -1;
        // Here a person who is not found stays at -1, unlike in FillLists: SelectedPerson then
        // gives -1 and OK stays disabled, so the expense cannot land on somebody else.
        ComboBoxPers->setCurrentIndex(static_cast<int>(PersList.indexOf(own)));
    }
    SetPersonRowVisible(forOthers);
    if (LastCost >= 0 && LastCost < ComboBoxCost->count())
        ComboBoxCost->setCurrentIndex(LastCost);
    ButtonDel->hide();
    SetAmount(0);
    fSettingValues = false;
    // A stored type outside 0 to 3 falls back to the lump sum.
    ComboBoxExpType->setCurrentIndex(LastExp >= 0 && LastExp < 4 ? LastExp : 0);
    // Called explicitly because setCurrentIndex emits nothing when the index was already the
    // current one. If it did emit, the second run changes nothing, as the amount is 0 and fits the
    // parameters by then.
    ComboBoxExpTypeChange();
    ComboBoxForeignExchangeChange();
    EditChange();
    MemoText->setFocus();
}

void TFormEditExp::New()
{
    PrepareNew();
    Execute();
}

// Loads a stored expense into the fields without running the dialog. The key values are remembered
// before anything is shown, since the user may change each of them and the stored expense must
// still be found.
void TFormEditExp::PrepareMutate(TDateTime ActDate, qint64 PersonId, qint64 CostId, qint64 BelegNo,
                                 const QString &Text, int Typ, qint64 Amount, qint64 Param1, qint64 Param2,
                                 double Param3, const QString &Param4)
{
    Modify = true;
    fSettingValues = true;
    OldBeleg = BelegNo;
    // Kept as given, even if it is outside the known types: it is part of the key. Only the combo
    // box shows such a value as a lump sum.
    OldTyp = Typ;
    OldPers = PersonId;
    OldCost = CostId;
    // Only the whole days count: 45000.75 becomes 45000. CheckedBelegNo compares this with the day
    // number of the chosen date.
    OldDate = static_cast<qint64>(std::trunc(ActDate));
    DateEdit->setDate(DayNumberToDate(OldDate));
    SetPersonRowVisible(false);
    if (BelegNo > 0) {
        EditBelgNo->setText(QString::number(BelegNo));
        EditBelgNo->setPalette(QWidget::palette());
    } else {
        // No receipt number: the field is empty and greyed until a number is typed.
        EditBelgNo->clear();
        QPalette palette = EditBelgNo->palette();
        palette.setColor(QPalette::Base, QWidget::palette().color(QPalette::Button));
        EditBelgNo->setPalette(palette);
    }
    MemoText->setPlainText(Text);
    ComboBoxExpType->blockSignals(true);
    ComboBoxExpType->setCurrentIndex(Typ >= 0 && Typ < 4 ? Typ : 0);
    ComboBoxExpType->blockSignals(false);
    // Which parameter holds what depends on the type: count and piece price; price, distance and
    // unit; or foreign amount, rate and currency. The switch in ButtonOkClick writes the same
    // assignment back, so both must be changed together.
    switch (Typ) {
    case tyQuantity:
        EditAmountPiece->setText(AmountToStr(Param2));
        EditNo->setValue(static_cast<int>(Param1));
        break;
    case tyTravel:
        // The unit stored with the expense replaces the one from the settings. ButtonOkClick saves
        // the label's text, so an older expense keeps its unit even if the setting has changed.
        LabelUnit->setText(Param4);
        LabelTravelPrice->setText(FormatText(MasterText::ExpTravelPrice, {Param4}));
        EditTravelAmount->setText(AmountToStr(Param2));
        EditDist->setText(floatText(Param3));
        break;
    case tyForeign:
        EditForeignAmount->setText(AmountToStr(Param2));
        ComboBoxForeignExchange->setCurrentText(Param4);
        EditExchange->setText(TSettings::ForeignRateText(Param3));
        break;
    default:
        break;
    }
    SetAmount(Amount);
    // An inactive cost unit is not listed: then no entry is chosen.
    ComboBoxCost->setCurrentIndex(static_cast<int>(CostIds.indexOf(static_cast<int>(CostId))));
    ComboBoxPers->setCurrentIndex(static_cast<int>(PersList.indexOf(PersonId)));
    fSettingValues = false;
    // The page is set directly and not through ComboBoxExpTypeChange, which could rewrite the
    // stored parameters to make them fit the amount.
    SetTypePage(ComboBoxExpType->currentIndex());
    ButtonDel->show();
    ComboBoxForeignExchangeChange();
    EditChange();
    MemoText->setFocus();
}

void TFormEditExp::Mutate(TDateTime ActDate, qint64 PersonId, qint64 CostId, qint64 BelegNo, const QString &Text,
                          int Typ, qint64 Amount, qint64 Param1, qint64 Param2, double Param3, const QString &Param4)
{
    PrepareMutate(ActDate, PersonId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, Param3, Param4);
    Execute();
}

// Takes the expense from the current row of the expense query. It returns false, with the dialog
// untouched, if there is no data module, no open query or no current row. A null receipt number is
// passed on as -1, which means none. Running the dialog is left to the caller.
bool TFormEditExp::PrepareMutateSpesenRow()
{
    if (!fDataModule)
        return false;
    TSpesenQuery &query = fDataModule->FDQuerySpesen();
    if (!query.IsOpen() || query.CurrentRow() < 0)
        return false;
    auto field = [&query](int column) { return query.Field(column); };
    const QVariant beleg = field(TSpesenModel::colBelegNo);
    PrepareMutate(field(TSpesenModel::colActDate).toDouble(), field(TSpesenModel::colPersId).toLongLong(),
                  field(TSpesenModel::colCostId).toLongLong(), beleg.isNull() ? -1 : beleg.toLongLong(),
                  field(TSpesenModel::colText).toString(), field(TSpesenModel::colTyp).toInt(),
                  field(TSpesenModel::colAmount).toLongLong(), field(TSpesenModel::colParam1).toLongLong(),
                  field(TSpesenModel::colParam2).toLongLong(), field(TSpesenModel::colParam3).toDouble(),
                  field(TSpesenModel::colParam4).toString());
    return true;
}

// ---- Inputs

qint64 TFormEditExp::Amount() const { return StrToAmount(CurrencyEdit->text(), 0); }

// An empty or unreadable field gives -1, which CheckedBelegNo takes as the request for a free
// negative number.
qint64 TFormEditExp::BelegNo() const
{
    bool ok = false;
    const qint64 n = EditBelgNo->text().trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

void TFormEditExp::SetAmount(qint64 Value) { CurrencyEdit->setText(AmountToStr(Value)); }

qint64 TFormEditExp::SelectedPerson() const
{
    const int i = ComboBoxPers->currentIndex();
    return i >= 0 && i < PersList.size() ? PersList[i] : -1;
}

// Translates the position in the combo box into the id of the cost unit. It gives -1 without a
// selection, for example when the expense belongs to an inactive cost unit.
qint64 TFormEditExp::SelectedCost() const
{
    const int i = ComboBoxCost->currentIndex();
    return i >= 0 && i < CostIds.size() ? CostIds[i] : -1;
}

// The single place that decides whether OK is available. Return in the cost field and
// ButtonOkClick itself both ask the button's state, so a new condition belongs here.
void TFormEditExp::EditChange()
{
    ButtonOk->setEnabled(!MemoText->toPlainText().isEmpty() && Amount() > 0 && !ComboBoxCost->currentText().isEmpty() &&
                         SelectedPerson() >= 0);
}

void TFormEditExp::EditChangeSet()
{
    // The type is checked too, because fields on hidden pages can also change, for instance when
    // the type is switched or the lists are filled. Only the visible type may set the amount.
    if (fSettingValues || ComboBoxExpType->currentIndex() != tyQuantity)
        return;
    // A count of 3 at a piece price of 250 smallest units gives 750.
    SetAmount(EditNo->value() * StrToAmount(EditAmountPiece->text(), 0));
}

void TFormEditExp::EditChangeTravel()
{
    if (fSettingValues || ComboBoxExpType->currentIndex() != tyTravel)
        return;
    // The price is in smallest units, the distance is a fraction, so the product is rounded: 12.5
    // at 70 gives 875, while 12.75 at 70 is 892.5 and becomes the even 892.
    SetAmount(roundAmount(readFloat(EditDist->text()) * StrToAmount(EditTravelAmount->text(), 0)));
}

void TFormEditExp::EditChangeFCurr()
{
    if (fSettingValues || ComboBoxExpType->currentIndex() != tyForeign)
        return;
    // The rate is the value of one foreign unit in the own currency: 10.00 foreign, held as 1000,
    // at a rate of 1.1 gives 1100.
    SetAmount(roundAmount(readFloat(EditExchange->text()) * StrToAmount(EditForeignAmount->text(), 0)));
}

void TFormEditExp::ComboBoxForeignExchangeChange()
{
    LabelCurrency->setText(ComboBoxForeignExchange->currentText() + QLatin1Char('/') + QLocale().currencySymbol());
    // The position is looked up by the text, since typing into the field does not move the current
    // index. The search is exact and respects case; a currency that is not found leaves the rate
    // as it is.
    const int i = ComboBoxForeignExchange->findText(ComboBoxForeignExchange->currentText());
    if (fSettingValues || i < 0 || i >= fRates.size())
        return;
    EditExchange->setText(fRates[i]);
    // Needed when the new rate equals the old one: setText then emits nothing, and the amount
    // would not be recomputed.
    EditChangeFCurr();
}

void TFormEditExp::SetTypePage(int Typ)
{
    // An index without a page, such as -1 for no selection, shows the empty page.
    Pages->setCurrentIndex(Typ >= 0 && Typ < Pages->count() ? Typ : 0);
    // Only a lump sum is typed; the other amounts are computed.
    const bool typed = Typ == tyLumpSum;
    // The read-only state also counts in eventFilter, where a click prepares the amount for typing
    // only if it can be edited.
    CurrencyEdit->setReadOnly(!typed);
    QPalette palette = CurrencyEdit->palette();
    palette.setColor(QPalette::Base, QWidget::palette().color(typed ? QPalette::Base : QPalette::Button));
    CurrencyEdit->setPalette(palette);
}

// Changing the type keeps the amount and adapts the new type's parameters to it. Parameters that
// already give this amount stay as they are, so switching away and back does not lose them.
void TFormEditExp::ComboBoxExpTypeChange()
{
    if (fSettingValues)
        return;
    const int typ = ComboBoxExpType->currentIndex();
    // Must be read before any field changes: each setText below can run a handler that recomputes
    // CurrencyEdit from half-adapted parameters.
    const qint64 amount = Amount();
    switch (typ) {
    case tyQuantity:
        if (amount != EditNo->value() * StrToAmount(EditAmountPiece->text(), 0)) {
            // The whole amount becomes the price of a single piece: 750 turns into 1 times 7.50
            // with two currency decimals.
            EditAmountPiece->setText(AmountToStr(amount));
            EditNo->setValue(1);
        }
        break;
    case tyTravel: {
        if (amount != roundAmount(readFloat(EditDist->text()) * StrToAmount(EditTravelAmount->text(), 0))) {
            // A price of zero cannot be divided by, so it is replaced by 1 first and then read
            // again as an amount in smallest units.
            if (StrToAmount(EditTravelAmount->text(), 0) == 0)
                EditTravelAmount->setText(QStringLiteral("1"));
            const qint64 price = StrToAmount(EditTravelAmount->text(), 0);
            // The distance that leads to the amount: 875 at a price of 70 gives 12.50.
            EditDist->setText(floatText(static_cast<double>(amount) / static_cast<double>(price)));
        }
        break;
    }
    case tyForeign: {
        if (amount != roundAmount(readFloat(EditExchange->text()) * StrToAmount(EditForeignAmount->text(), 0))) {
            // As with the travel price, a missing rate becomes 1 before it is used as a divisor.
            if (readFloat(EditExchange->text()) == 0)
                EditExchange->setText(QStringLiteral("1"));
            const double rate = readFloat(EditExchange->text());
            // The amount is in smallest units while the text shows main units, hence the power of
            // ten: 1100 at a rate of 1.1 with two decimals is 1100 / 1.1 / 100 = 10.
            EditForeignAmount->setText(CurrToStrFmt(static_cast<double>(amount) / rate /
                                                    std::pow(10.0, CurrencyDecimals())));
        }
        break;
    }
    default:
        break;
    }
    SetTypePage(typ);
}

// ---- Cost unit: typed search and picker

void TFormEditExp::OpenCostPicker()
{
    TFormPopupCost *picker = Picker();
    // InhibtCb blocks the very click that has just closed the picker on this button; eventFilter
    // lifts it when the mouse moves over the button or enters it.
    if (!picker || picker->isVisible() || InhibtCb)
        return;
    // The callback comes after the picker has closed; the dialog may be gone by then.
    QPointer<TFormEditExp> self(this);
    picker->ShowPopup(
        ComboBoxCost, &CostIndex, PickerHeight,
        [self] {
            if (self)
                self->EndPopupCost();
        },
        false, false);
}

// Runs through the callback of OpenCostPicker once the picker has closed. The search text is
// dropped so that the next key starts a new search, and the OK button is checked again because a
// cost unit may have been chosen.
void TFormEditExp::EndPopupCost()
{
    // The click that closed the picker on the drop-down button must not open it again.
    if (SpeedButtonDropDown->rect().contains(SpeedButtonDropDown->mapFromGlobal(QCursor::pos())))
        InhibtCb = true;
    SearchCost.clear();
    EditChange();
}

// Handles a key in the cost field; true means the key is used up and must not reach the combo box.
// Printable characters build up a search text that selects the first cost unit starting with it.
bool TFormEditExp::CostKey(QKeyEvent *Key)
{
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only what OK itself would accept: no expense without text or amount.
        if (ButtonOk->isEnabled())
            ButtonOkClick();
        return true;
    case Qt::Key_Space:
        // Space selects the cost unit last used for a new expense, if its position still exists.
        // It is therefore never part of the search text.
        if (LastCost >= 0 && LastCost < ComboBoxCost->count())
            ComboBoxCost->setCurrentIndex(LastCost);
        return true;
    case Qt::Key_Backspace:
        // Shortens the search text only; the selected entry stays until the next character is
        // typed. On an empty text this has no effect.
        SearchCost.chop(1);
        return true;
    default:
        break;
    }
    const QString typed = Key->text();
    // Tab, Escape, function keys and shortcuts with Ctrl or Alt are not search input and keep
    // their normal effect.
    if (typed.isEmpty() || !typed.at(0).isPrint() || (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The search text is in upper case and compared exactly, so the entries of CostName have to be
    // in upper case to match. Typing b and then e looks for names starting with BE.
    SearchCost += typed.toUpper();
    for (int i = 0; i < ComboBoxCost->count() && i < CostName.size(); ++i) {
        if (CostName[i].startsWith(SearchCost)) {
            ComboBoxCost->setCurrentIndex(i);
            return true;
        }
    }
    TFormPopupCost *picker = Picker();
    // Nothing starts with the typed text, so the picker is offered instead, unless it is already
    // on screen.
    if (picker && !picker->isVisible())
        picker->ShowPopup(ComboBoxCost, &CostIndex, PickerHeight, nullptr, false, false);
    return true;
}

bool TFormEditExp::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == ComboBoxCost || watched == ComboBoxCost->lineEdit()) {
        // Entering or leaving the field starts a new search; otherwise characters from an earlier
        // visit would still count.
        if (type == QEvent::FocusIn || type == QEvent::FocusOut)
            SearchCost.clear();
        if (type == QEvent::MouseButtonDblClick) {
            OpenCostPicker();
            return true;
        }
        if (type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The arrow keys stay with the combo box, which steps through its list with them.
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                return false;
            return CostKey(key);
        }
    } else if (watched == SpeedButtonDropDown && (type == QEvent::MouseMove || type == QEvent::Enter)) {
        // The mouse has moved on the button since the picker closed, so the next click is a new
        // request and may open it.
        InhibtCb = false;
    } else if (watched == EditBelgNo && type == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Receipt numbers are digits only.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isDigit())
            return true;
    } else if (watched == CurrencyEdit && type == QEvent::MouseButtonRelease && !CurrencyEdit->isReadOnly()) {
        // Done on release, because the press before it sets the cursor and would undo the
        // selection. A zero is selected so that typing replaces it; other amounts only lose their
        // surrounding blanks.
        if (Amount() == 0)
            CurrencyEdit->selectAll();
        else
            CurrencyEdit->setText(CurrencyEdit->text().trimmed());
    }
    return QDialog::eventFilter(watched, event);
}

// ---- OK and delete

bool TFormEditExp::CheckedBelegNo(const QDate &Date, qint64 PersId, qint64 &N)
{
    N = BelegNo();
    QSqlQuery q(fDataModule->Database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT BelegNo, CostId, Typ FROM Expense WHERE (ActDate = :day) AND (PersId = :pers) "
                             "ORDER BY BelegNo DESC"));
    q.bindValue(QStringLiteral(":day"), DateToDayNumber(Date));
    q.bindValue(QStringLiteral(":pers"), PersId);
    if (!q.exec())
        throw EDatabaseError(q.lastError().text().toStdString());
    // A new expense has no stored row to leave out, so it starts as if that row had been skipped.
    // When editing, exactly one matching row is left out; the comparison needs the whole key,
    // because a changed day or person makes the old row irrelevant.
    bool skippedOld = !Modify;
    while (q.next()) {
        const qint64 number = q.value(0).isNull() ? -1 : q.value(0).toLongLong();
        // The expense being edited keeps its number: it does not count against itself.
        if (!skippedOld && DateToDayNumber(Date) == OldDate && PersId == OldPers && q.value(1).toLongLong() == OldCost &&
            q.value(2).toInt() == OldTyp && number == OldBeleg) {
            skippedOld = true;
            continue;
        }
        if (number != N)
            continue;
        if (N >= 0) {
            Message(mtError, FormatText(MasterText::ExpBelegUsed, {N}));
            return false;
        }
        // No receipt number: the next lower negative one that the person's day has not used.
        --N;
    }
    return true;
}

// Stores the inputs and closes the dialog on success. Everything up to the storing can fail and
// leaves the dialog open with its inputs; after that, it closes in any case.
void TFormEditExp::ButtonOkClick()
{
    if (!fDataModule || !ButtonOk->isEnabled())
        return;
    const QDate date = DateEdit->date();
    const int typ = ComboBoxExpType->currentIndex();
    // When editing, the person row is hidden and the expense stays with its person. For a new one
    // the selection counts even if the row is hidden, as PrepareNew has set it to the user's own
    // person.
    const qint64 persId = ComboBoxPers->isVisibleTo(this) || !Modify ? SelectedPerson() : OldPers;
    const qint64 costId = SelectedCost();
    if (costId < 0 || persId < 0)
        return;
    const QString text = MemoText->toPlainText();
    const qint64 amount = Amount();
    qint64 param1 = 0, param2 = 0;
    double param3 = 0;
    QString param4;
    // The parameters a type does not use stay 0 or empty, so nothing from a page filled earlier is
    // stored along.
    switch (typ) {
    case tyQuantity:
        param1 = EditNo->value();
        param2 = StrToAmount(EditAmountPiece->text(), 0);
        break;
    case tyTravel:
        param2 = StrToAmount(EditTravelAmount->text(), 0);
        param3 = readFloat(EditDist->text());
        param4 = LabelUnit->text();
        break;
    case tyForeign:
        param2 = StrToAmount(EditForeignAmount->text(), 0);
        param3 = readFloat(EditExchange->text());
        param4 = ComboBoxForeignExchange->currentText();
        break;
    default:
        break;
    }
    const QString origin = fDataModule->CurrentUserName;
    qint64 n = -1;
    // Emptied first, so that a text shown after a failure belongs to this attempt.
    fDataModule->LastAuditTrailMsg.clear();
    try {
        if (!CheckedBelegNo(date, persId, n))
            return;
        const TDateTime day = static_cast<TDateTime>(DateToDayNumber(date));
        // Since the key itself may have changed, an edited expense is addressed by its old key and
        // given the new values in one call.
        if (Modify) {
            const TExpenseReplace result =
                fDataModule->ReplaceExpense(TExpenseKey{OldPers, OldCost, OldTyp, OldBeleg, OldDate}, day, typ, persId,
                                            costId, n, text, amount, param1, param2, param3, param4, origin,
                                            uaCloudSynch);
            if (result != TExpenseReplace::Done) {
                // The old expense is kept; the inputs stay for another try.
                Message(mtError, result == TExpenseReplace::Missing ? MasterText::NotFound
                                                                    : fDataModule->LastAuditTrailMsg);
                return;
            }
        } else if (!fDataModule->InsertOrUpdateExpense(day, typ, persId, costId, n, text, amount, param1, param2,
                                                       param3, param4, origin, uaCloudSynch)) {
            Message(mtError, fDataModule->LastAuditTrailMsg);
            return;
        }
    } catch (const std::exception &e) {
        Message(mtError, QString::fromUtf8(e.what()));
        return;
    }
    // A separate try block, because the expense is already stored here. If an error kept the
    // dialog open, a second OK on a new expense would try to store it again.
    try {
        fDataModule->RefreshSpesen(static_cast<TDateTime>(DateToDayNumber(date)), n, persId, costId);
        // Only a new expense sets the presets; editing an old one does not change what the next
        // new expense starts with.
        if (!Modify) {
            LastCost = ComboBoxCost->currentIndex();
            LastPers = ComboBoxPers->currentIndex();
            LastExp = typ;
            WriteBackCurrencies();
            TSettings *settings = Settings();
            // The negative numbers given to expenses without a receipt are no receipt numbers and
            // must not move the automatic numbering.
            if (settings->UseExpRefNo && settings->AutoExpRefNo && n >= 0)
                fDataModule->SetAutoReferenceNumber(n);
        }
        if (AddToHistory(HistText, text))
            ShowHistory();
        SaveHistory();
    } catch (const std::exception &e) {
        // The expense is stored; only the view or the user's presets could not follow.
        Message(mtError, QString::fromUtf8(e.what()));
    }
    accept();
}

// Rebuilds the list in the name=rate form that FillLists reads. An entry without a rate gets 1, so
// "GBP" comes back as "GBP=1".
void TFormEditExp::WriteBackCurrencies()
{
    QStringList items;
    for (int i = 0; i < ComboBoxForeignExchange->count(); ++i) {
        const QString rate = i < fRates.size() && !fRates[i].isEmpty() ? fRates[i] : QStringLiteral("1");
        items << ComboBoxForeignExchange->itemText(i) + QLatin1Char('=') + rate;
    }
    Settings()->StoreForeignCurrencies(items);
}

// Deletes by the remembered key, so changes made in the fields before the click have no influence.
// If the expense is no longer there, a message says so and the view is still refreshed. The dialog
// closes in either case, and also after an error.
void TFormEditExp::ButtonDelClick()
{
    if (!Modify || !fDataModule)
        return;
    fDataModule->LastAuditTrailMsg.clear();
    try {
        if (!fDataModule->DeleteExpense(OldPers, OldCost, OldTyp, OldBeleg, static_cast<TDateTime>(OldDate),
                                        fDataModule->CurrentUserName, uaCloudSynch))
            Message(mtError, MasterText::NotFound);
        fDataModule->RefreshSpesen();
    } catch (const std::exception &e) {
        Message(mtError, QString::fromUtf8(e.what()));
    }
    accept();
}
