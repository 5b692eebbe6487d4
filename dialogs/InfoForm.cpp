/*
 * Shows the program's version, vendor and cloud state in a dialog, reveals a diagnostic memo after
 * a three-key sequence, and connects the installation to its cloud account. Key presses reach the
 * sequence counter through an event filter on the box and its controls; the resulting debug flag
 * lives in the data module, so it outlasts the box. Connecting runs in a fixed order: account and
 * key are checked and stored, the user signs in, and on a first connection a restore is offered
 * before the local user is matched with the cloud sign-in. Callbacks, where set, take the place of
 * the dialogs and message boxes.
 */
#include "dialogs/InfoForm.h"

#include "InfoBuildSettings.h"
#include "base/FormatText.h"
#include "base/WinCrypto.h"
#include "cloud/sync/CloudSynch.h"
#include "data/BuiltInLogo.h"
#include "data/CoreStrings.h"
#include "data/DbTransaction.h"
#include "data/MainData.h"
#include "data/UserRights.h"
#include "data/Version.h"
#include "dialogs/DBInHLCloudForm.h"
#include "dialogs/InfoStrings.h"
#include "dialogs/LoginCloudForm.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"
#include "platform/SystemIdentity.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Milliseconds between two refreshes of the debug memo.
constexpr int DebugUpdateInterval = 5000;
// The shape behind the debug label: its colour at creation, and the highlight it takes when the
// debug mode has just been switched on in this box.
const QColor ShapeColour(0xE8, 0xE8, 0xE8);
const QColor ShapeHighlight(0xFF, 0xC0, 0x40);

// The height is worked out from the number of text lines, because the box has a fixed size and
// does not stretch its memos. With 16 lines of 15 pixels and a frame of 1 pixel it is 16 * 15 + 2
// + 8 = 250 pixels, unless the control's own minimum is larger.
QPlainTextEdit *newMemo(QWidget *parent, int lines)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without focus the memo stays out of the tab order and the keyboard stays with the buttons.
    memo->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(memo->font());
    // Text after a tab starts in one column as long as the label before it is narrower than this
    // sample plus two average characters.
    memo->setTabStopDistance(fm.horizontalAdvance(QStringLiteral("Horalog-Cloud ")) + fm.averageCharWidth() * 2);
    memo->setFixedHeight(qMax(fm.lineSpacing() * lines + 2 * memo->frameWidth() + 8, memo->minimumSizeHint().height()));
    return memo;
}

// The account identifier becomes a part of the cloud paths ("licenses/-<id>"): only characters
// that cannot reach another path.
bool validAccountID(const QString &Id)
{
    // Needs a trimmed text, since $ also matches before a final line break. An empty text fails
    // because at least one character is required, and "a/b" fails on its slash. The expression is
    // static, so it is built once.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return allowed.match(Id).hasMatch();
}

// Checks a sync key text on an object of its own, so the program's key stays untouched.
class TKeyCheck : public TSymmetricCrypto {
public:
    // The check is the attempt itself: SetKeyAndIV reports a text it cannot use by an exception,
    // which becomes false here. The object and the key it holds end with the call.
    static bool Valid(const QString &KeyText)
    {
        try {
            TKeyCheck check;
            check.SetKeyAndIV(KeyText);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
};

// The account identifier and the sync key text. The key is typed hidden and never shown again.
bool askAccountDialog(QWidget *Parent, QString &AccountID, QString &SyncKeyText)
{
    // The two results are written only when the dialog is accepted; after a cancel the caller's
    // strings are as before. The texts are handed over as typed, and enterAccount trims and checks
    // them.
    QDialog dialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(InfoText::AccountCaption);
    auto *intro = new QLabel(InfoText::AccountIntro, &dialog);
    intro->setWordWrap(true);
    auto *editAccount = new QLineEdit(&dialog);
    editAccount->setMaxLength(128);
    auto *editKey = new QLineEdit(&dialog);
    editKey->setEchoMode(QLineEdit::Password);
    const int width = QFontMetrics(editKey->font()).averageCharWidth() * 48;
    editAccount->setMinimumWidth(width);
    editKey->setMinimumWidth(width);
    auto *form = new QFormLayout;
    form->addRow(InfoText::AccountIDLabel, editAccount);
    form->addRow(InfoText::AccountKeyLabel, editKey);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(InfoText::AccountOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(InfoText::AccountCancel, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // textChanged comes only with a change, so the empty field at the start needs the button
    // switched off by hand.
    ok->setEnabled(false);
    QObject::connect(editAccount, &QLineEdit::textChanged, ok,
                     [ok](const QString &Text) { ok->setEnabled(!Text.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // A word-wrapped label has no natural width of its own. It takes the width of the filled
    // layout, so this must follow the adding of the form and the buttons.
    intro->setFixedWidth(layout->sizeHint().width());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        AccountID = editAccount->text();
        SyncKeyText = editKey->text();
    }
    // Runs after a cancel too, so the field does not keep the key in either case.
    editKey->clear();
    return accepted;
}

} // namespace

// The codes are compared with QKeyEvent::key(), so the build setting has to give Qt key values, in
// the order they are pressed. The array type fixes their number at three.
std::array<int, 3> TFormInfo::DebugAccessCode()
{
    const std::array<int, 3> keys = HORALOG_DEBUG_KEYS;
    return keys;
}

// Without a module of its own the box uses the global one. That may be null as well, which is why
// the methods test fDataModule before they use it.
TFormInfo::TFormInfo(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fDataModule(DataModule ? DataModule : DataMain)
{
    setWindowTitle(InfoText::InfoCaption);

    ImageLogo = new QLabel(this);
    ImageLogo->setPixmap(QPixmap::fromImage(HoralogLogoImage(200, 60)));
    LabelProgram = new QLabel(InfoText::ProgramName + QStringLiteral(" - ") + InfoText::ProgramSubtitle, this);
    QFont big = LabelProgram->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    LabelProgram->setFont(big);
    LabelVersion = new QLabel(this);
    QStringList vendor{QStringLiteral(HORALOG_VENDOR_NAME)};
    for (const char *line : std::initializer_list<const char *> HORALOG_VENDOR_LINES)
        vendor << QString::fromUtf8(line);
    vendor << QStringLiteral(HORALOG_PRODUCT_PAGE);
    LabelVendor = new QLabel(vendor.join(QLatin1Char('\n')), this);
    LabelVendor->setTextInteractionFlags(Qt::TextSelectableByMouse);

    MemoCloud = newMemo(this, 3);
    MemoCloud->setObjectName(QStringLiteral("MemoCloud"));

    ShapeDebug = new QFrame(this);
    ShapeDebug->setObjectName(QStringLiteral("ShapeDebug"));
    // A plain widget does not paint its palette's window colour by itself; without this the
    // highlight set in showDebugMode would not show.
    ShapeDebug->setAutoFillBackground(true);
    ShapeDebug->setFrameShape(QFrame::Box);
    // As a child of the shape the label is shown and hidden together with it.
    LabelDebug = new QLabel(InfoText::DebugLabel, ShapeDebug);
    QFont bold = LabelDebug->font();
    bold.setBold(true);
    LabelDebug->setFont(bold);
    auto *shapeLayout = new QHBoxLayout(ShapeDebug);
    shapeLayout->setContentsMargins(8, 2, 8, 2);
    shapeLayout->addWidget(LabelDebug);
    MemoDebug = newMemo(this, 16);
    MemoDebug->setObjectName(QStringLiteral("MemoDebug"));
    MemoDebug->setMinimumWidth(QFontMetrics(MemoDebug->font()).averageCharWidth() * 70);

    ButtonConnectCloud = new QPushButton(InfoText::ConnectCloud, this);
    // An auto-default button becomes the default while it has the focus. Switched off, Enter keeps
    // closing the box with Ok instead of starting a connection.
    ButtonConnectCloud->setAutoDefault(false);
    connect(ButtonConnectCloud, &QPushButton::clicked, this, &TFormInfo::ConnectCloudClick);
    ButtonOk = new QPushButton(InfoText::InfoOk, this);
    ButtonOk->setDefault(true);
    ButtonHelp = new QPushButton(InfoText::InfoHelp, this);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormInfo::ButtonHelpClick);

    auto *head = new QHBoxLayout;
    head->addWidget(ImageLogo, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(LabelProgram);
    texts->addWidget(LabelVersion);
    texts->addSpacing(6);
    texts->addWidget(LabelVendor);
    texts->addStretch(1);
    head->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ShapeDebug);
    buttons->addWidget(ButtonConnectCloud);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    // The box follows its content: it grows and shrinks when a memo or the connect button is shown
    // or hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(head);
    layout->addWidget(MemoCloud);
    layout->addWidget(MemoDebug);
    layout->addLayout(buttons);

    TimerDebugUpdate.setInterval(DebugUpdateInterval);
    connect(&TimerDebugUpdate, &QTimer::timeout, this, &TFormInfo::FillDebugMemo);

    // The access code works wherever the focus is: the box looks at each key first and lets the
    // control have it afterwards.
    installEventFilter(this);
    // findChildren sees only what exists at this moment, so this loop must stay behind the
    // creation of the controls. A control added later would need the filter installed separately.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    DebugModeStep = 0;
    DBRestored = false;
    // When the debug mode was on before the box was made, the shape has its plain colour; the
    // highlight is kept for switching it on here.
    showDebugMode(fDataModule && fDataModule->DebugMode, false);
    // Stays hidden until FillCloudMemo finds something to show.
    MemoCloud->setVisible(false);
    UpdateConnectCommand();
}

TFormInfo::~TFormInfo()
{
    // The sign-in dialog and the object it may own go with the box.
    delete FormLoginCloud;
    // Deleting a child widget also takes it off its parent's list, so the base destructor does not
    // delete it a second time.
    FormLoginCloud = nullptr;
}

bool TFormInfo::synchActive() const { return fDataModule && fDataModule->CloudSynchThread; }

// Brings everything that depends on the debug mode into line in one place: version text, shape,
// memo and timer. It does not change the mode itself; toggleDebugMode does that first.
void TFormInfo::showDebugMode(bool On, bool Highlight)
{
    LabelVersion->setText(On ? HLVersionLongText() : HLVersionShortText());
    ShapeDebug->setVisible(On);
    MemoDebug->setVisible(On);
    QPalette palette = ShapeDebug->palette();
    palette.setColor(QPalette::Window, Highlight ? ShapeHighlight : ShapeColour);
    ShapeDebug->setPalette(palette);
    // The timer runs only while a synchronisation object exists, whose counters change while the
    // box is open.
    if (On && synchActive())
        TimerDebugUpdate.start();
    else
        TimerDebugUpdate.stop();
}

void TFormInfo::FillCloudMemo()
{
    QStringList lines;
    if (fDataModule && !fDataModule->AccountID.isEmpty()) {
        lines << FormatText(InfoText::CloudLine, {fDataModule->GetCloudStateStr()});
        // The user name is added only in the authorised state; in the others the state line stands
        // alone.
        if (fDataModule->GetCloudState() == csAuthorized)
            lines << FormatText(InfoText::CloudUserLine, {fDataModule->GetCloudUser()});
    }
    MemoCloud->setPlainText(lines.join(QLatin1Char('\n')));
    // An installation without a cloud account has nothing to say here.
    MemoCloud->setVisible(!lines.isEmpty());
}

// Reads the values afresh at each call, from toggleDebugMode and then from the timer, and replaces
// the whole text.
void TFormInfo::FillDebugMemo()
{
    if (!fDataModule)
        return;
    TDataMain &dm = *fDataModule;
    QStringList lines;
    lines << QCoreApplication::applicationFilePath();
    lines << FormatText(InfoText::MemoSystemID, {TInstance::GetCurrentSystemID(), dm.SynchFBProId});
    lines << FormatText(InfoText::MemoDB, {dm.DBFileName});
    lines << FormatText(InfoText::MemoDBID, {dm.DBID, dm.DBVers});
    lines << FormatText(InfoText::MemoIni, {TDataMain::GetIniFileName()});
    // The counts come from the database, so they are left out while it is not connected.
    if (dm.IsConnected()) {
        lines << FormatText(InfoText::MemoUsage, {dm.CountPers(), dm.CountCost(), dm.CountCostGroup()});
        lines << FormatText(InfoText::MemoUsage2, {dm.CountCat(), dm.CountJournal(), dm.CountExpenses()});
    }
    if (synchActive()) {
        lines << FormatText(InfoText::MemoAccount, {dm.AccountID});
        // Only whether a key is set; no character of it ever shows.
        lines << FormatText(InfoText::MemoCryptoKey, {dm.SyncKeyText.isEmpty() ? InfoText::MemoCryptoKeyNone
                                                                                : InfoText::MemoCryptoKeySet});
        const ICloudSynch &synch = *dm.CloudSynchThread;
        lines << FormatText(InfoText::MemoUID, {synch.AuthUID()});
        lines << FormatText(InfoText::MemoLastSynch, {DateTimeText(synch.LastUTCSynch().toLocalTime())});
        // The counters belong to the concrete thread class, not to the interface. With another
        // implementation these lines are missing and the rest of the memo still appears.
        if (const auto *thread = dynamic_cast<const TCloudSynchThread *>(&synch)) {
            lines << FormatText(InfoText::MemoSending, {thread->PendingQueueCmd(), thread->TotalProcessedQueueCmd()});
            lines << FormatText(InfoText::MemoReceived,
                                {thread->UpdatedJournals(), thread->UpdatedExpenses(), thread->UpdatedPersonel(),
                                 thread->UpdatedCost(), thread->UpdatedCostGrp(), thread->UpdatedCat(),
                                 thread->UpdatedPSTime(), thread->UpdatedControl()});
            lines << FormatText(InfoText::MemoUpdated, {thread->UpdatedGUI(), thread->UpdatedDelayed()});
        }
        // Picked by the number of the state: 0 gives Pending, 1 Failed, 2 LoggedIn. The order must
        // match the enumeration, and a further state needs its text here, or the index runs past
        // the end of the array.
        static const QString authStates[] = {QStringLiteral("Pending"), QStringLiteral("Failed"),
                                             QStringLiteral("LoggedIn")};
        lines << FormatText(InfoText::MemoAuthState, {authStates[synch.AuthState()]});
    } else {
        lines << InfoText::MemoNoSynch;
    }
    // One update: the memo never shows half of the old and half of the new lines.
    MemoDebug->setUpdatesEnabled(false);
    MemoDebug->setPlainText(lines.join(QLatin1Char('\n')));
    MemoDebug->setUpdatesEnabled(true);
}

// The cloud lines and the connect button are brought up to date before the box appears, since the
// state can have changed after it was made. Execute, when set, replaces the modal loop.
void TFormInfo::ShowInfo()
{
    if (CancelHint)
        CancelHint();
    FillCloudMemo();
    UpdateConnectCommand();
    if (Execute)
        Execute(*this);
    else
        exec();
}

bool TFormInfo::ShowCloudRestore()
{
    // Made for this use and released when it closes.
    TfrmDBInHLCloud dialog(fDataModule, this);
    // The callback gets the dialog before it is shown, while it can still be prepared.
    if (CloudBackupOpened)
        CloudBackupOpened(dialog);
    dialog.ShowRestore();
    return dialog.DBRestored;
}

// Counts how many keys of the code were pressed in a row. DebugModeStep stays between 0 and 2 from
// one call to the next, so it is always a valid index into the code.
void TFormInfo::FormKeyDown(int Key)
{
    const std::array<int, 3> code = DebugAccessCode();
    // The key that breaks the sequence is not tried as a new first key. With the code A B C,
    // typing A A B C ends at step 0: the second A resets the count, and B and C then fail against
    // A.
    if (Key != code[DebugModeStep]) {
        // Any other key starts the sequence over.
        DebugModeStep = 0;
        return;
    }
    if (++DebugModeStep < static_cast<int>(code.size()))
        return;
    DebugModeStep = 0;
    toggleDebugMode();
}

void TFormInfo::toggleDebugMode()
{
    if (!fDataModule)
        return;
    fDataModule->DebugMode = !fDataModule->DebugMode;
    const bool on = fDataModule->DebugMode;
    // The second argument makes the highlight appear on switching on and puts the plain colour
    // back on switching off.
    showDebugMode(on, on);
    if (on) {
        // The first timer tick comes only after a full interval, so the memo is filled at once.
        FillDebugMemo();
        if (ShowSyncIdColumns)
            ShowSyncIdColumns();
    }
}

void TFormInfo::ButtonHelpClick()
{
    // When the topic cannot be shown, the user gets a message that names it.
    if (!HLHelp::ShowTopic(InfoText::InfoHelpTopic))
        ShowMessageBox(this, mtInformation, FormatText(CoreText::HelpMissing, {InfoText::InfoHelpTopic}));
}

bool TFormInfo::eventFilter(QObject *watched, QEvent *event)
{
    // The type test also guards the cast to QWidget further down. Everything but a key press goes
    // on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    // A key the control does not take travels up to its parents, and the filter sees it at each
    // of them: it is counted where it arrives first, not again on its way up.
    auto *widget = static_cast<QWidget *>(watched);
    // Comparing the event's address alone is not enough, as a later key press can be delivered at
    // the same address. With the focus on Ok, a key is counted at the button and then skipped at
    // the box, its ancestor. The next key arrives at the button again, which is no ancestor of the
    // box, and is counted.
    const bool onItsWayUp = event == fLastKey && fLastKeyWidget && widget != fLastKeyWidget &&
                            widget->isAncestorOf(fLastKeyWidget);
    fLastKey = event;
    fLastKeyWidget = widget;
    // A key held down counts once; its automatic repeats neither advance nor reset the sequence.
    if (!onItsWayUp && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        FormKeyDown(static_cast<QKeyEvent *>(event)->key());
    return QDialog::eventFilter(watched, event);
}

// ---- Connecting the installation to its cloud account

void TFormInfo::message(TMessageType Type, const QString &Text)
{
    if (ShowMessage)
        ShowMessage(Type, Text);
    else
        ShowMessageBox(this, Type, Text);
}

bool TFormInfo::ask(const QString &Text)
{
    if (AskQuestion)
        return AskQuestion(mtWarning, Text);
    return AskQuestionBox(this, mtWarning, Text);
}

// The button is offered only to an administrator and only while the cloud is not authorised.
// Without a main form the user's level is unknown, so it stays hidden.
void TFormInfo::UpdateConnectCommand()
{
    bool offered = false;
    if (fDataModule && fDataModule->GetCloudState() != csAuthorized) {
        const IMainFormRefresh *main = fDataModule->MainForm();
        offered = main && UserRights::IsAdministrator(main->KeyLevel());
    }
    ButtonConnectCloud->setVisible(offered);
}

// Returns true only when the account is stored and in use. On a cancel, a refused entry or a
// failed write the data module keeps its former account and key.
bool TFormInfo::enterAccount()
{
    QString accountID, keyText;
    const bool entered =
        AskAccount ? AskAccount(accountID, keyText) : askAccountDialog(this, accountID, keyText);
    if (!entered)
        return false;
    accountID = accountID.trimmed();
    // An empty key is accepted: it skips the key check and is stored as an empty text.
    keyText = keyText.trimmed();
    if (!validAccountID(accountID)) {
        message(mtError, InfoText::AccountIDInvalid);
        return false;
    }
    // A key the synchronisation would refuse at its start is refused here, before it is stored.
    if (!keyText.isEmpty() && !TKeyCheck::Valid(keyText)) {
        message(mtError, InfoText::AccountKeyInvalid);
        return false;
    }
    try {
        // One transaction for both values, so that an account is not stored without the key
        // entered with it.
        TDbTransaction transaction(fDataModule->Database());
        fDataModule->WriteControlString(QStringLiteral("Synch"), QStringLiteral("AccountID"), accountID, csAll);
        fDataModule->WriteControlString(QStringLiteral("Synch"), QStringLiteral("SyncKeyText"), keyText, csAll);
        transaction.commit();
    } catch (const std::exception &e) {
        // The database's text names the fault; the key is a bound value and never part of it.
        message(mtError, FormatText(InfoText::AccountStoreFailed, {QString::fromUtf8(e.what())}));
        return false;
    }
    // Set only after the commit; if the write fails, the running program does not work with an
    // account that the database lacks.
    fDataModule->AccountID = accountID;
    fDataModule->SyncKeyText = keyText;
    return true;
}

// Each step depends on the one before, and a cancelled entry or sign-in ends the sequence. An
// account that is already stored skips the entry and the restore offer, an authorised cloud skips
// the sign-in.
void TFormInfo::ConnectCloudClick()
{
    if (!fDataModule)
        return;
    const IMainFormRefresh *main = fDataModule->MainForm();
    // The rights are tested again here and not just through the button's visibility, which
    // reflects the moment of its last update.
    if (!main || !UserRights::IsAdministrator(main->KeyLevel()))
        return;
    // Without an account this is the installation's first connection to it.
    bool firstConnection = false;
    if (fDataModule->AccountID.isEmpty()) {
        if (!enterAccount())
            return;
        firstConnection = true;
    }
    bool signInShown = false;
    if (fDataModule->GetCloudState() != csAuthorized) {
        if (!FormLoginCloud)
            FormLoginCloud = new TFormLoginCloud(fDataModule, this);
        const int result = ExecuteLoginCloud ? ExecuteLoginCloud(*FormLoginCloud) : FormLoginCloud->exec();
        // Also done after a cancel, because an attempt to sign in can change the cloud state shown
        // in the box.
        FillCloudMemo();
        UpdateConnectCommand();
        if (result != QDialog::Accepted)
            return;
        fDataModule->ValidUserEMail = true;
        signInShown = true;
    }
    if (firstConnection) {
        if (ShowRestore)
            DBRestored = ShowRestore(this);
        // A restored database is left as it is. signInShown is tested before the pointer, since
        // FormLoginCloud may be null when no sign-in was needed.
        if (!DBRestored && signInShown && FormLoginCloud->CheckValidCredentials())
            alignLocalUser();
    }
    FillCloudMemo();
    UpdateConnectCommand();
}

// Compares the name and password just used for the cloud with the local users and, with the user's
// consent, makes the local side match. It reads the fields of the closed sign-in dialog, which
// therefore has to be kept until this is done.
void TFormInfo::alignLocalUser()
{
    const QString user = FormLoginCloud->EditUser->text();
    const QString password = FormLoginCloud->EditPassWord->text();
    quint32 keyBit = 0;
    qint64 persID = 0;
    // keyBit and persID are filled by the call but not used here; only the outcome decides.
    switch (fDataModule->CheckUserAuthorization(user, password, keyBit, persID)) {
    case cuarCredentialNotFit:
        if (ask(InfoText::AskOverwritePassword)) {
            bool changed = false;
            try {
                changed = fDataModule->ChangeUserPwd(user, password, true);
            } catch (const std::exception &) {
                // An exception counts like a refusal, so both end in the same message and the
                // cloud connection stays.
                changed = false;
            }
            if (!changed)
                message(mtError, InfoText::ChangePasswordFailed);
        }
        break;
    case cuarUserNotFound:
        if (ask(InfoText::AskAddUser)) {
            const IMainFormRefresh *main = fDataModule->MainForm();
            bool added = false;
            try {
                // The new user gets the key level and the person of the user now logged in.
                // Without a main form the call is skipped, and the failure message appears.
                added = main && fDataModule->AddNewUser(user, password, main->KeyLevel(), main->PersonID(), true);
            } catch (const std::exception &) {
                added = false;
            }
            if (!added)
                message(mtError, InfoText::AddUserFailed);
        }
        break;
    // Name and password already fit a local user, so nothing is asked or changed.
    case cuarPassed:
        break;
    }
}
