/*
 * Keeps the local database and a Firestore collection of change documents in step, in both
 * directions. Local changes become commands, which the main thread queues and one writer thread
 * commits in order, retrying, parking or holding them by the server's answer. Documents of other
 * installations arrive through a listener on the main thread and go, by operation, to handlers
 * that call the data module. Both threads share the queues and the list of written rows under one
 * lock; the data module is called on the main thread only. Sign-in comes first, then StartSynch,
 * and Stop ends everything for good.
 */
#include "cloud/sync/CloudSynch.h"

#include "base/Conversions.h"
#include "cloud/client/Services.h"
#include "cloud/client/StructuredQuery.h"
#include "cloud/client/WriteTransaction.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <stdexcept>

TSyncCmd::TSyncCmd(TSyncOpCategory OpCat, const QString &AccountID, const TSyncSender &Sender,
                   const QString &SyncID)
    : fSyncOpCat(OpCat)
{
    // Only this category carries a document, and outgoing commands use it too. Stop and error
    // commands leave fSyncDoc null, which needs no AccountID.
    if (OpCat != OnSyncDocReceive)
        return;
    // A document without account would be written beside every account's documents.
    if (AccountID.isEmpty())
        throw std::logic_error("Missing AccountID in TSyncCmd.Create");
    fSyncDoc = std::make_shared<TSyncDoc>(AccountID, Sender.DatabaseID, Sender.UserID, Sender.InstanceID,
                                          Sender.ProjectID, Sender.Database, SyncID);
}

std::unique_ptr<TSyncCmd> TSyncCmd::Create(TSyncOpCategory OpCat, const QString &AccountID, const TSyncSender &Sender,
                                           const QString &SyncID)
{
    return std::make_unique<TSyncCmd>(OpCat, AccountID, Sender, SyncID);
}

TSyncCmd::~TSyncCmd() = default;

std::unique_ptr<TSyncCmd> TSyncCmd::DoStop() { return std::make_unique<TSyncCmd>(OnStop); }

std::unique_ptr<TSyncCmd> TSyncCmd::NewData(const TSyncSender &Sender, const QString &AccountID, TSynchOp Op)
{
    // The builders from DoJournal to DoControl start here, so an empty AccountID throws for them
    // before a field is set.
    std::unique_ptr<TSyncCmd> cmd = Create(OnSyncDocReceive, AccountID, Sender);
    cmd->fSyncDoc->SynchOp = Op;
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoJournal(const TSyncSender &Sender, const QString &AccountID, TDateTime ActDate,
                                              TDateTime StartTime, TDateTime EndTime, const QString &PersSID,
                                              const QString &CostSID, const QString &CatSID, const QString &Text,
                                              bool ToDelete)
{
    // A deletion fills the same fields as an insertion; on the receiving side Dispatch picks what
    // its handler needs, for a deletion PersSID, day and start time.
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteJournal : soInsertJournal);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    d.CostSID = CostSID;
    d.CatSID = CatSID;
    d.SetActDate(ActDate);
    d.SetStartTime(StartTime);
    d.SetEndTime(EndTime);
    d.SetText(Text);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoExpense(const TSyncSender &Sender, const QString &AccountID, TDateTime ActDate,
                                              const QString &PersSID, const QString &CostSID, const QString &Text,
                                              int BelegNo, int Typ, int Amount, int Param1, int Param2, double Param3,
                                              const QString &Param4, bool ToDelete)
{
    // Insertion and update share one operation, so the sender need not know whether the receiver
    // has the record already.
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteExpense : soInsertOrUpdateExpense);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    d.CostSID = CostSID;
    d.SetActDate(ActDate);
    // BelegNo and Typ are both int and come in the opposite order in the handlers (Typ first), so
    // a swap would compile unnoticed.
    d.SetBelegNo(BelegNo);
    d.SetTyp(Typ);
    d.SetAmount(Amount);
    d.SetParam1(Param1);
    d.SetParam2(Param2);
    d.SetParam3(Param3);
    d.SetText(Text);
    d.SetParam4(Param4);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoPersonel(const TSyncSender &Sender, const QString &AccountID,
                                               const QString &PersSID, const QString &FirstName,
                                               const QString &LastName, const QString &ID, const QString &Address1,
                                               const QString &Address2, TDateTime SaldoDate, TDateTime SaldoTime,
                                               int Style, int PersID, bool ToDelete)
{
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeletePersonel : soInsertOrUpdatePersonel);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    d.SetSaldoDate(SaldoDate);
    d.SetSaldoTime(SaldoTime);
    d.SetStyle(Style);
    d.SetPersID(PersID);
    // The five texts are set as one array. Dispatch reads them back as FirstName, LastName, ID,
    // Address1 and Address2, so their order must stay.
    d.SetPS({FirstName, LastName, ID, Address1, Address2});
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoExchangePersIds(const TSyncSender &Sender, const QString &AccountID,
                                                      const QString &PersSID, const QString &SwapSID, int PersId,
                                                      int SwapId)
{
    auto cmd = NewData(Sender, AccountID, soExchangePersIds);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    // The SID of the exchange partner travels in CostSID; Dispatch and KeyText read it from there
    // for this operation.
    d.CostSID = SwapSID;
    d.SetSwapID(SwapId);
    d.SetPersID(PersId);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoCategory(const TSyncSender &Sender, const QString &AccountID,
                                               const QString &CatSID, const QString &CatText,
                                               const QString &ShortText, int CatId, bool ToDelete)
{
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteCat : soInsertOrUpdateCat);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.CatSID = CatSID;
    d.SetCatID(CatId);
    d.SetCatText(CatText);
    d.SetShortText(ShortText);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoExchangeCatIds(const TSyncSender &Sender, const QString &AccountID,
                                                     const QString &CatSID, const QString &SwapSID, int CatId,
                                                     int SwapId)
{
    auto cmd = NewData(Sender, AccountID, soExchangeCatIds);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.CatSID = CatSID;
    // As in DoExchangePersIds, CostSID holds the SID of the partner, here that of the other
    // category.
    d.CostSID = SwapSID;
    d.SetCatID(CatId);
    d.SetSwapID(SwapId);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoCost(const TSyncSender &Sender, const QString &AccountID,
                                           const QString &CostSID, const QString &CostName, const QString &Address,
                                           const QString &CGroupSID, const QString &GroupPath, int Color,
                                           int Attribut, int CostId, bool ToDelete)
{
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteCost : soInsertOrUpdateCost);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.CostSID = CostSID;
    d.SetCostId(CostId);
    d.SetAttribut(Attribut);
    d.SetColor(Color);
    d.SetCostName(CostName);
    d.SetCGroupSID(CGroupSID);
    d.SetGroupPath(GroupPath);
    d.SetAddress1(Address);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoCostGroup(const TSyncSender &Sender, const QString &AccountID,
                                                const QString &CGroupSID, const QString &GroupName,
                                                const QString &CGroupParentSID, const QString &GroupPath,
                                                int GroupId, bool ToDelete)
{
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteCostGroup : soInsertOrUpdateCostGroup);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.SetGroupId(GroupId);
    // Needed for a deletion too: Dispatch passes the name to OnDeleteCostGroup beside the SID.
    d.SetGroupName(GroupName);
    d.SetCGroupSID(CGroupSID);
    d.SetGroupPath(GroupPath);
    d.SetCGroupParentSID(CGroupParentSID);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoPTime(const TSyncSender &Sender, const QString &AccountID,
                                            const QString &PersSID, int Day0, int Day1, int Day2, int Day3, int Day4,
                                            int Day5, int Day6, bool ToDelete)
{
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeletePTime : soInsertOrUpdatePTime);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    // Replaces the whole array with six values, so the seventh day needs its own setter
    // afterwards.
    d.PI = {Day0, Day1, Day2, Day3, Day4, Day5};
    d.SetDay6(Day6);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoSTime(const TSyncSender &Sender, const QString &AccountID,
                                            const QString &PersSID, TDateTime ActDate, int Day)
{
    // One operation stands for insertion, update and deletion alike; there is no ToDelete flag,
    // and the receiver gets nothing but person, date and Day to decide by.
    auto cmd = NewData(Sender, AccountID, soInsertUpdateDeleteSTime);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    d.SetActDate(ActDate);
    d.SetDay(Day);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoControl(const TSyncSender &Sender, const QString &AccountID,
                                              const QString &CtrlName, const QString &UserName,
                                              const QString &CtrlValue)
{
    auto cmd = NewData(Sender, AccountID, soUpdateControl);
    TSyncDoc &d = *cmd->fSyncDoc;
    // UserName may be empty; KeyText then names the command by CtrlName alone.
    d.SetCtrlName(CtrlName);
    d.SetUserName(UserName);
    d.SetCtrlVal(CtrlValue);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::FromCommandData(const TSyncSender &Sender, const TSyncCommandData &Data,
                                                    const QString &SyncID)
{
    // Rebuilds a command from its stored form. The value arrays are copied as they are, without
    // the single setters, so this works for each operation alike. An empty AccountID throws, and
    // SyncID carries the document id of a command that was sent before.
    std::unique_ptr<TSyncCmd> cmd = Create(OnSyncDocReceive, Data.AccountID, Sender, SyncID);
    cmd->SetSyncOp(Data.SyncOp);
    cmd->SetPersSID(Data.PersSID);
    cmd->SetCostSID(Data.CostSID);
    cmd->SetCatSID(Data.CatSID);
    cmd->SetPI(Data.PI);
    cmd->SetPS(Data.PS);
    cmd->SetPF(Data.PF);
    return cmd;
}

TSyncDoc &TSyncCmd::Doc() const
{
    // Guards the accessors below: on a stop command they throw instead of following a null
    // pointer. The method is const but returns a changeable document, because the constness of the
    // command does not reach through the shared_ptr.
    if (!fSyncDoc)
        throw std::logic_error("Missing SyncDoc");
    return *fSyncDoc;
}

TSynchOp TSyncCmd::SyncOp() const { return Doc().SynchOp; }
void TSyncCmd::SetSyncOp(TSynchOp Value) { Doc().SynchOp = Value; }
TSyncDoc::TPI TSyncCmd::PI() const { return Doc().PI; }
void TSyncCmd::SetPI(const TSyncDoc::TPI &Value) { Doc().PI = Value; }
TSyncDoc::TPS TSyncCmd::PS() const { return Doc().GetPS(); }
void TSyncCmd::SetPS(const TSyncDoc::TPS &Value) { Doc().SetPS(Value); }
double TSyncCmd::PF() const { return Doc().PF; }
void TSyncCmd::SetPF(double Value) { Doc().PF = Value; }
QString TSyncCmd::PersSID() const { return Doc().PersSID; }
void TSyncCmd::SetPersSID(const QString &Value) { Doc().PersSID = Value; }
QString TSyncCmd::CostSID() const { return Doc().CostSID; }
void TSyncCmd::SetCostSID(const QString &Value) { Doc().CostSID = Value; }
QString TSyncCmd::CatSID() const { return Doc().CatSID; }
void TSyncCmd::SetCatSID(const QString &Value) { Doc().CatSID = Value; }

// ================================================================ the synchronisation

#ifndef HORALOG_FIREBASE_PROJECT_ID
#define HORALOG_FIREBASE_PROJECT_ID "horalog-cloud"
#endif
#ifndef HORALOG_STORAGE_BUCKET
// Built-in default; a build can define the macro itself, and at run time the environment variable
// of the same name takes precedence over both.
#define HORALOG_STORAGE_BUCKET "horalog-cloud.appspot.com"
#endif

namespace {

const QString ServerRegion = QStringLiteral("us-central1");

QString fromEnvironment(const char *Name, const char *Default)
{
    // An unset, empty or blank variable falls back to the default; blanks around a set value are
    // cut off.
    const QString value = qEnvironmentVariable(Name).trimmed();
    return value.isEmpty() ? QString::fromUtf8(Default) : value;
}

// Indexed by the value of TSynchOp, so the order must be that of the enumeration. A new operation
// needs its name at the same position, or reports would name the wrong one.
const char *const OperationNames[SynchOpCount] = {
    "soInsertJournal",         "soDeleteJournal",          "soInsertOrUpdateExpense",   "soDeleteExpense",
    "soInsertOrUpdatePersonel", "soDeletePersonel",        "soInsertOrUpdateCat",       "soDeleteCat",
    "soInsertOrUpdateCost",    "soDeleteCost",             "soInsertOrUpdateCostGroup", "soDeleteCostGroup",
    "soExchangeCatIds",        "soExchangePersIds",        "soInsertOrUpdatePTime",     "soDeletePTime",
    "soInsertUpdateDeleteSTime", "soUpdateControl"};

QString operationName(TSynchOp Op)
{
    // The number can come from a received document and lie outside the enumeration. It is then
    // shown as digits, -1 as "-1", instead of being used as an index.
    const int n = static_cast<int>(Op);
    return n >= 0 && n < SynchOpCount ? QString::fromLatin1(OperationNames[n]) : QString::number(n);
}

QString dayText(int Day) { return DayNumberToDate(Day).toString(QStringLiteral("dd.MM.yyyy")); }

TSyncErrorCategory errorCategory(TSyncCmd::TSyncOpCategory Category)
{
    // Without a default branch the compiler can warn about an enumerator added later. A value
    // outside the enumeration ends as OnError below.
    switch (Category) {
    case TSyncCmd::OnError: return TSyncErrorCategory::OnError;
    case TSyncCmd::OnStop: return TSyncErrorCategory::OnStop;
    case TSyncCmd::OnSyncDocReceive: return TSyncErrorCategory::OnSyncDocReceive;
    }
    return TSyncErrorCategory::OnError;
}

} // namespace

// Runs the owner's Execute in a thread of its own. It holds a plain pointer, so the owner must
// wait for it before it goes away, which Stop does.
class TCloudSynchThread::TWriter : public QThread {
public:
    explicit TWriter(TCloudSynchThread *Owner) : fOwner(Owner) { setObjectName(QStringLiteral("HL2.CloudSynch")); }

protected:
    // This method alone runs in the new thread; the QThread object itself belongs to the thread
    // that created it.
    void run() override { fOwner->Execute(); }

private:
    TCloudSynchThread *fOwner;
};

QString TCloudSynchThread::ConfiguredProjectID()
{
    return fromEnvironment("HORALOG_FIREBASE_PROJECT_ID", HORALOG_FIREBASE_PROJECT_ID);
}

QString TCloudSynchThread::ConfiguredBucket() { return fromEnvironment("HORALOG_STORAGE_BUCKET", HORALOG_STORAGE_BUCKET); }

TCloudSynchThread::TCloudSynchThread(const QString &AccountID, const QString &DatabaseID, const QString &SystemID,
                                     TOnSyncStateChange OnSyncStateChange, TOnSynchError OnSyncError,
                                     bool AutoStartSynch, TPauses Pauses)
    : TCloudSynchThread(TFirebaseConfiguration::Create(TFirebaseServices::ApiKey(), ConfiguredProjectID(),
                                                       QStringLiteral("gs://") + ConfiguredBucket(), QString(),
                                                       ServerRegion),
                        AccountID, DatabaseID, SystemID, std::move(OnSyncStateChange), std::move(OnSyncError),
                        AutoStartSynch, Pauses)
{
}

// Stores its arguments and starts nothing. An AccountID "A1" becomes the path element "-A1", an
// empty one stays empty. The configuration may be null: ProjectID is then empty and StartUserLogin
// throws.
TCloudSynchThread::TCloudSynchThread(IFirebaseConfigurationPtr Cfg, const QString &AccountID,
                                     const QString &DatabaseID, const QString &SystemID,
                                     TOnSyncStateChange OnSyncStateChange, TOnSynchError OnSyncError,
                                     bool AutoStartSynch, TPauses Pauses)
    : OnSyncStateChange(std::move(OnSyncStateChange)), OnSyncError(std::move(OnSyncError)), fConfig(std::move(Cfg)),
      fPauses(Pauses), fAutoStartSynch(AutoStartSynch),
      fAccountElement(AccountID.isEmpty() ? QString() : QLatin1Char('-') + AccountID), fAccountID(AccountID),
      fDBID(DatabaseID), fSystemID(SystemID)
{
}

std::unique_ptr<TCloudSynchThread> TCloudSynchThread::Create4Test(IFirebaseConfigurationPtr Cfg,
                                                                  const QString &AccountID, const QString &SystemID,
                                                                  TPauses Pauses)
{
    // Without callbacks and automatic start a sign-in starts nothing by itself, and a failed one
    // is told to the OnAuthenticated callback as null. The empty database id makes the first
    // received foreign document supply one.
    return std::unique_ptr<TCloudSynchThread>(
        new TCloudSynchThread(std::move(Cfg), AccountID, QString(), SystemID, nullptr, nullptr, false, Pauses));
}

std::function<std::unique_ptr<ICloudSynch>(TDataMain &)> TCloudSynchThread::Factory(TPauses Pauses)
{
    return [Pauses](TDataMain &DataModule) -> std::unique_ptr<ICloudSynch> {
        // The callbacks and the handlers keep this plain pointer, so the data module must outlive
        // the object made here, or Stop must have run before it goes.
        TDataMain *dm = &DataModule;
        auto thread = std::make_unique<TCloudSynchThread>(
            dm->AccountID, dm->DBID, dm->SystemID,
            [dm](TSyncState State) {
                // Asked anew for each state, because there may be no main form at that moment.
                if (dm->MainForm())
                    dm->MainForm()->UpdateSynchState(State);
            },
            [dm](TSyncCmd::TSyncOpCategory Operation, const QString &Msg) {
                dm->OnSyncError(errorCategory(Operation), Msg);
            },
            true, Pauses);
        // Done before the object is handed out, so no sign-in, and with it no document, can come
        // before the data module is attached.
        thread->AttachDataModule(dm);
        return thread;
    };
}

TCloudSynchThread::~TCloudSynchThread()
{
    // Freed without Stop: it stops itself, so no thread runs on a freed object.
    Stop();
}

bool TCloudSynchThread::CheckFBID(const QString &FBID) const
{
    // An empty id is accepted as matching; otherwise upper and lower case make no difference.
    return FBID.isEmpty() || FBID.compare(ProjectID(), Qt::CaseInsensitive) == 0;
}

QString TCloudSynchThread::ProjectID() const { return fConfig ? fConfig->ProjectID() : QString(); }

TSyncSender TCloudSynchThread::Sender() const
{
    // Put together anew for each call, because the sign-in supplies UserID and a received document
    // may supply DatabaseID. A command keeps the values of the moment it was built.
    TSyncSender s;
    s.DatabaseID = fDBID;
    s.UserID = fAuthUID;
    s.InstanceID = fSystemID;
    s.ProjectID = ProjectID();
    return s;
}

int TCloudSynchThread::PendingQueueCmd() const
{
    // Both lists are counted under one lock, so a command moving between them is not counted
    // twice. The one the writer has taken is no longer included.
    std::lock_guard<std::mutex> guard(fLock);
    return static_cast<int>(fQueue.size() + fOverflow.size());
}

// ---- Handing commands over (main thread)

bool TCloudSynchThread::SendCommand(std::unique_ptr<TSyncCmd> Cmd, qint64 SyncRow, bool Reserved)
{
    // A null command queues nothing; the call then just asks whether the synchronisation was
    // started.
    if (!Cmd)
        return fStarted;
    {
        std::lock_guard<std::mutex> guard(fLock);
        // The file epoch goes with the row number, because a restore can replace the database file
        // and the row would then mean something else.
        TQueued item{std::move(Cmd), SyncRow, Reserved, fFileEpoch.load()};
        // Behind waiting overflow commands a new one waits too, so the order of handing over
        // is the order of writing.
        if (fOverflow.empty() && fQueue.size() < static_cast<size_t>(QueueCapacity))
            fQueue.push_back(std::move(item));
        else
            fOverflow.push_back(std::move(item));
    }
    fWake.notify_all();
    // Tells that the synchronisation was started, not that the command was written. Commands
    // handed over before that wait in the queue.
    return fStarted;
}

void TCloudSynchThread::SendCommand(const TSyncCommandData &Command)
{
    SendCommand(TSyncCmd::FromCommandData(Sender(), Command));
}

void TCloudSynchThread::SendStoredCommand(const TSyncCommandData &Command, qint64 SyncRow, const QString &DocumentID)
{
    // A command with an id was on its way: its id is kept with its row already.
    SendCommand(TSyncCmd::FromCommandData(Sender(), Command, DocumentID), SyncRow, !DocumentID.isEmpty());
}

// ---- Sign-in (main thread)

void TCloudSynchThread::StartUserLogin(const QString &EMail, const QString &Password,
                                       TOnAuthenticated OnAuthenticated)
{
    // A null configuration is a programming error and throws, while a configuration that cannot
    // sign in is treated as a failed sign-in below.
    if (!fConfig)
        throw std::logic_error("Config missing in StartUserLogin");
    fOnAuthenticated = std::move(OnAuthenticated);
    // The answer may come after this object was deleted; the guarded pointer is then null and the
    // callbacks do nothing.
    QPointer<TCloudSynchThread> self(this);
    IFirebaseAuthenticationPtr auth;
    try {
        auth = fConfig->Auth();
    } catch (const std::exception &e) {
        // A configuration without web API key cannot sign in: a failed sign-in, as any other.
        OnSignInFailed(QString(), QString::fromUtf8(e.what()));
        // OnAuthenticated was stored above, so OnSignInFailed could reach it even though no
        // request was sent.
        return;
    }
    auth->SignInWithEmailAndPassword(
        EMail, Password,
        [self](const QString &, IFirebaseUserPtr User) {
            if (self && !self->fStopped)
                self->OnSignedIn(User);
        },
        [self](const QString &RequestID, const QString &ErrMsg) {
            if (self && !self->fStopped)
                self->OnSignInFailed(RequestID, ErrMsg);
        });
}

void TCloudSynchThread::ChangeOwnPassword(const QString &NewPassword, TOnFirebaseResp OnOk, TOnRequestError OnError)
{
    if (!fConfig)
        throw std::logic_error("Config missing in ChangeOwnPassword");
    // An exception of Auth() reaches the caller here, whereas StartUserLogin turns it into a
    // failed sign-in.
    fConfig->Auth()->ChangeProfile(QString(), NewPassword, QString(), QString(), std::move(OnOk), std::move(OnError));
}

void TCloudSynchThread::OnSignedIn(IFirebaseUserPtr User)
{
    fAuthUID = User->UID();
    fAuthEMail = User->IsEMailAvailable() ? User->EMail() : QString();
    // With a display name the text has two lines, the name and, indented, the mail address;
    // without one it is the mail address alone.
    fUserInfo = User->IsDisplayNameAvailable() && !User->DisplayName().isEmpty()
                    ? User->DisplayName() + QStringLiteral("\r\n\t\t") + fAuthEMail
                    : fAuthEMail;
    fAuthFailReason.clear();
    fAuthState = asLoggedIn;
    // The state is set before this call, so the callback already finds the new user. It may also
    // call Stop, hence the test after it.
    if (fOnAuthenticated)
        fOnAuthenticated(fConfig->Auth());
    if (fStopped)
        return;
    // The first sign-in starts listener and writer. After a lost session the writer still runs, so
    // the listener alone is started again. Without automatic start a first sign-in leaves both to
    // the caller.
    if (fAutoStartSynch && !fStarted)
        StartSynch();
    else if (fStarted && !fListening)
        StartListening(); // signed in again after the session was lost
}

void TCloudSynchThread::OnSignInFailed(const QString &RequestID, const QString &ErrMsg)
{
    Q_UNUSED(RequestID)
    fAuthFailReason = ErrMsg;
    fAuthState = asFailed;
    ++fSignInFailures;
    // Execute sends nothing without a connected listener, so this also halts the writer. Waking it
    // lets it notice before its waiting time is over.
    fListenerConnected = false;
    fWake.notify_all();
    // Exactly one receiver learns of it.
    if (OnSyncStateChange)
        OnSyncStateChange(ssHLCloudNotConnected);
    else if (fOnAuthenticated)
        fOnAuthenticated(nullptr);
}

void TCloudSynchThread::SignInLost(const QString &Reason)
{
    // The token could not be renewed (the account was disabled or deleted): as a failed
    // sign-in, so that the main window's reconnect signs in again. Until then nothing is read
    // or written.
    if (fStopped)
        return;
    // Clearing fListening is what lets OnSignedIn start the listener again. fSubscribed stays set,
    // so the query is not subscribed a second time then.
    if (fListening) {
        fListening = false;
        try {
            fConfig->Database()->StopListener(false);
        } catch (const std::exception &e) {
            Report(TSyncCmd::OnError, QString::fromUtf8(e.what()));
        }
    }
    OnSignInFailed(QString(), Reason);
}

// ---- Listening (main thread)

void TCloudSynchThread::StartSynch()
{
    // Works once: a second call would make a second writer, and two writers could commit commands
    // out of order. After Stop there is no new start.
    if (fStarted || fStopped)
        return;
    fStarted = true;
    // The writer can wait for this: it takes no command before the listener has reported a
    // connection.
    StartListening();
    fWriter = new TWriter(this);
    fWriter->start();
}

void TCloudSynchThread::StartListening()
{
    IFirestoreDatabasePtr db = fConfig->Database();
    // Subscribed once in the life of the object; a later start goes on with the same query. The
    // margin means that some documents arrive a second time, which OnSyncDocChanged detects by
    // their id. With a margin of 60000 ms, a position of 10:00:00 would start the query at
    // 09:59:00.
    if (!fSubscribed) {
        // From a margin before the last document handled: a commit may become visible after
        // one with a later time.
        const QDateTime from = fLastUTCSynch.isValid()
                                   ? fLastUTCSynch.addMSecs(-SyncListenMarginMs)
                                   : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
        // Ascending order makes changes arrive in the order of the server's times, so an edit is
        // not applied before the insertion it builds on.
        IStructuredQueryPtr query = TStructuredQuery::CreateForCollection(QStringLiteral("syncs"), false)
                                        ->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter(
                                            QStringLiteral("Updated"), woGreaterThan, from))
                                        ->OrderBy(QStringLiteral("Updated"), odAscending);
        // The documents lie below the account, for AccountID "A1" under licenses/-A1, so one
        // account does not receive the changes of another.
        db->SubscribeQuery(
            query, [this](IFirestoreDocumentPtr Doc) { OnSyncDocChanged(Doc); }, nullptr,
            {QStringLiteral("licenses"), fAccountElement});
        fSubscribed = true;
    }
    // These callbacks hold the plain object pointer; Stop ends the listener before the object
    // goes, and the handlers test fStopped.
    db->StartListener(
        TOnStopListenEvent(), [this](const QString &RequestID, const QString &ErrMsg) { OnListenerError(RequestID, ErrMsg); },
        [this](bool TokenRenewPassed) { OnAuthRevoked(TokenRenewPassed); },
        [this](bool Connected) { OnListenerStateChange(Connected); }, false);
    fListening = true;
}

void TCloudSynchThread::OnListenerError(const QString &RequestID, const QString &ErrMsg)
{
    Q_UNUSED(RequestID)
    Report(TSyncCmd::OnError, ErrMsg);
}

void TCloudSynchThread::OnListenerStateChange(bool Connected)
{
    if (fStopped)
        return;
    fListenerConnected = Connected;
    // A connection that is back makes a waiting retry pointless: Pause returns early with true,
    // and the waiting times start again from the first.
    if (Connected) {
        std::lock_guard<std::mutex> guard(fLock);
        fRetryNow = true;
    }
    fWake.notify_all();
    ReportState();
}

void TCloudSynchThread::OnAuthRevoked(bool TokenRenewPassed)
{
    // A renewal that passed needs no action; a refused one ends the session.
    if (!TokenRenewPassed)
        SignInLost(QStringLiteral("Token refresh refused"));
}

void TCloudSynchThread::ReportState()
{
    if (!OnSyncStateChange || fStopped)
        return;
    // A missing connection outranks a hold, because without it nothing is sent or received at all.
    // ssError thus means: connected, but the cloud refuses the writes.
    if (!fListenerConnected)
        OnSyncStateChange(ssHLCloudNotConnected);
    else
        OnSyncStateChange(fHolding ? ssError : ssHLCloudConnected);
}

void TCloudSynchThread::Report(TSyncCmd::TSyncOpCategory Operation, const QString &Msg)
{
    // After Stop messages are dropped, so no callback reaches a receiver that may be closing down.
    if (OnSyncError && !fStopped)
        OnSyncError(Operation, Msg);
}

void TCloudSynchThread::OnSyncDocChanged(IFirestoreDocumentPtr Doc)
{
    if (fStopped)
        return;
    std::shared_ptr<TSyncDoc> doc;
    try {
        // Fails for a document that cannot be read as a TSyncDoc, before anything of it has been
        // used.
        doc = TSyncDoc::LoadFromDocument(Doc);
    } catch (const std::exception &e) {
        // Skipped: the position stays, nothing stops.
        Report(TSyncCmd::OnSyncDocReceive, QString::fromUtf8(e.what()));
        return;
    }
    const QString id = doc->SynclID();
    // Handled already within the margin before the position: applying it again would undo a
    // later edit of this installation, whose own document is skipped.
    if (fDataModule && fDataModule->IsSyncDocumentApplied(id))
        return;
    const QDateTime updated = doc->Updated.toUTC();
    try {
        IFirestoreDatabasePtr db = fConfig->Database();
        // Tells the receiver whether further documents are waiting behind this one.
        const TDBUpdateAction action = db->CheckListenerHasUnprocessedDocuments() ? uaGUIDelayed : uaGUI;
        // The installation's own moves the position only, but for those a restore of the
        // database took back: the restored file no longer holds their changes.
        if (doc->Instance == fSystemID && !(fDataModule && fDataModule->IsOwnSyncDocumentToApply(updated, id))) {
            // No handler runs for a document of this installation; the empty id and the function
            // returning true move the position and nothing else.
            if (fDataModule)
                fDataModule->ApplyReceivedSync(action, updated, QString(), [] { return true; });
        } else {
            // A foreign database id is reported once per id, however many documents carry it, and
            // the document is still applied. Without an own id the first foreign one is taken
            // over: after "X" was adopted, a document of "Y" is reported with "X" as the expected
            // one.
            if (doc->DBID != fDBID && !fReportedDBIDs.contains(doc->DBID)) {
                fReportedDBIDs.insert(doc->DBID);
                if (fDBID.isEmpty()) {
                    fDBID = doc->DBID;
                    Report(TSyncCmd::OnError,
                           QStringLiteral("Keine Databank ID: temporäre ID %1 verwendet").arg(doc->DBID));
                } else {
                    Report(TSyncCmd::OnError, QStringLiteral("Datenbank ID passt nicht: erwartet %1 ,empfangen %2")
                                                  .arg(fDBID, doc->DBID));
                }
            }
            // Counts documents of other installations by the kind of update, before it is known
            // whether they can be applied.
            if (action == uaGUIDelayed)
                ++fUpdatedDelayed;
            else
                ++fUpdatedGUI;
            // Tested as a number, because a newer program may send an operation this one does not
            // know. Such a document is reported and its position noted, so it does not stop the
            // ones after it.
            const int op = static_cast<int>(doc->SynchOp);
            if (op < 0 || op >= SynchOpCount) {
                Report(TSyncCmd::OnError, QStringLiteral("Unsupported SyncOp %1 received").arg(op));
                if (fDataModule)
                    fDataModule->NoteSyncPosition(updated, id);
            } else if (fDataModule) {
                // Dispatch runs inside the data module's call, which gets its result. The function
                // refers to local variables and must therefore run before this method returns.
                fDataModule->ApplyReceivedSync(action, updated, id, [&] { return Dispatch(*doc, action); });
            } else {
                Dispatch(*doc, action);
            }
        }
        // Moves forward only: a document repeated from the margin or one without a time leaves the
        // position alone. An exception above skips this step.
        if (updated.isValid() && (!fLastUTCSynch.isValid() || updated > fLastUTCSynch))
            fLastUTCSynch = updated;
    } catch (const std::exception &e) {
        // One document that fails is reported and left behind; the listener goes on with the next.
        Report(TSyncCmd::OnSyncDocReceive, QString::fromUtf8(e.what()));
    }
}

bool TCloudSynchThread::Dispatch(const TSyncDoc &Doc, TDBUpdateAction Action)
{
    // The document id goes to the handlers as the origin of the change.
    const QString origin = Doc.SynclID();
    // Counts changes that were applied, not documents: a handler that returns false leaves the
    // counter as it is. The result passes through to become the result of Dispatch.
    auto count = [](bool Applied, int &Counter) {
        if (Applied)
            ++Counter;
        return Applied;
    };
    switch (Doc.SynchOp) {
    // In each branch the handler is tested first. Calling an empty std::function would throw,
    // while here a missing handler, as after Stop, gives false and counts nothing.
    case soInsertJournal:
        return OnInsertInJournal &&
               count(OnInsertInJournal(Doc.PersSID, Doc.CostSID, Doc.ActDate(), Doc.StartTime(), Doc.EndTime(),
                                       Doc.Text(), origin, Doc.CatSID, Action),
                     fUpdatedJournals);
    case soDeleteJournal:
        return OnDeleteFromJournal &&
               count(OnDeleteFromJournal(Doc.PersSID, Doc.ActDate(), Doc.StartTime(), origin, Action),
                     fUpdatedJournals);
    // Typ stands before BelegNo here and in the deletion, as the handlers declare them; both are
    // int, so the compiler would not notice a swap.
    case soInsertOrUpdateExpense:
        return OnInsertOrUpdateExpense &&
               count(OnInsertOrUpdateExpense(Doc.PersSID, Doc.CostSID, Doc.ActDate(), Doc.Typ(), Doc.BelegNo(),
                                             Doc.Text(), Doc.Amount(), Doc.Param1(), Doc.Param2(), Doc.Param3(),
                                             Doc.Param4(), origin, Action),
                     fUpdatedExpenses);
    case soDeleteExpense:
        return OnDeleteExpense && count(OnDeleteExpense(Doc.PersSID, Doc.CostSID, Doc.ActDate(), Doc.Typ(),
                                                        Doc.BelegNo(), origin, Action),
                                        fUpdatedExpenses);
    case soInsertOrUpdatePersonel:
        return OnInsertOrUpdatePersonel &&
               count(OnInsertOrUpdatePersonel(Doc.PersSID, Doc.FirstName(), Doc.LastName(), Doc.ID(), Doc.Address1(),
                                              Doc.Address2(), Doc.SaldoDate(), Doc.SaldoTime(), Doc.Style(),
                                              Doc.PersID(), origin, Action),
                     fUpdatedPersonel);
    case soDeletePersonel:
        return OnDeletePersonel && count(OnDeletePersonel(Doc.PersSID, origin, Action), fUpdatedPersonel);
    case soInsertOrUpdateCat:
        return OnInsertOrUpdateCat &&
               count(OnInsertOrUpdateCat(Doc.CatSID, Doc.CatText(), Doc.ShortText(), Doc.CatID(), origin, Action),
                     fUpdatedCat);
    case soDeleteCat:
        return OnDeleteCat && count(OnDeleteCat(Doc.CatSID, origin, Action), fUpdatedCat);
    case soInsertOrUpdateCost:
        return OnInsertOrUpdateCost &&
               count(OnInsertOrUpdateCost(Doc.CostSID, Doc.CGroupSID(), Doc.CostName(), Doc.Color(), Doc.Attribut(),
                                          Doc.CostId(), Doc.GroupPath(), Doc.Address1(), origin, Action),
                     fUpdatedCost);
    // A deletion needs the SID alone, so the remaining fields of the document are not looked at.
    case soDeleteCost:
        return OnDeleteCost && count(OnDeleteCost(Doc.CostSID, origin, Action), fUpdatedCost);
    case soInsertOrUpdateCostGroup:
        return OnInsertOrUpdateCostGroup &&
               count(OnInsertOrUpdateCostGroup(Doc.CGroupSID(), Doc.GroupName(), Doc.CGroupParentSID(),
                                               Doc.GroupPath(), Doc.GroupId(), origin, Action),
                     fUpdatedCostGrp);
    // The one deletion of a master record that passes a name beside its SID.
    case soDeleteCostGroup:
        return OnDeleteCostGroup &&
               count(OnDeleteCostGroup(Doc.CGroupSID(), Doc.GroupName(), origin, Action), fUpdatedCostGrp);
    // CostSID holds the SID of the second category here, as DoExchangeCatIds stored it.
    case soExchangeCatIds:
        return OnExchangeCatIds &&
               count(OnExchangeCatIds(Doc.CatSID, Doc.CostSID, Doc.CatID(), Doc.SwapID(), origin, Action),
                     fUpdatedCat);
    // The same use of CostSID, this time for the second person; it counts as a change of
    // personnel.
    case soExchangePersIds:
        return OnExchangePersIds &&
               count(OnExchangePersIds(Doc.PersSID, Doc.CostSID, Doc.PersID(), Doc.SwapID(), origin, Action),
                     fUpdatedPersonel);
    case soInsertOrUpdatePTime:
        return OnInsertOrUpdatePTime &&
               count(OnInsertOrUpdatePTime(Doc.PersSID, Doc.Day0(), Doc.Day1(), Doc.Day2(), Doc.Day3(), Doc.Day4(),
                                           Doc.Day5(), Doc.Day6(), origin, Action),
                     fUpdatedPSTime);
    case soDeletePTime:
        return OnDeletePTime && count(OnDeletePTime(Doc.PersSID, origin, Action), fUpdatedPSTime);
    // Shares its counter with the two PTime operations, so fUpdatedPSTime covers both kinds.
    case soInsertUpdateDeleteSTime:
        return OnInsertUpdateDeleteSTime &&
               count(OnInsertUpdateDeleteSTime(Doc.PersSID, Doc.ActDate(), Doc.Day(), origin, Action),
                     fUpdatedPSTime);
    case soUpdateControl:
        return OnUpdateControl &&
               count(OnUpdateControl(Doc.CtrlName(), Doc.UserName(), Doc.CtrlVal(), origin, Action), fUpdatedControl);
    }
    // Reached for a value outside the enumeration; false means that nothing was applied.
    return false;
}

void TCloudSynchThread::AttachHandlers()
{
    // Without a data module the handlers stay as they are, so others set from outside are kept.
    if (!fDataModule)
        return;
    TDataMain *dm = fDataModule;
    // Origin comes before CatSID in this handler, while in the others it stands directly before
    // Action. Both are strings, so a swap would compile. The handlers capture the plain pointer,
    // and Stop clears them before it could go stale.
    OnInsertInJournal = [dm](const QString &PersonSID, const QString &CostSID, TDateTime ActDate, TDateTime StartTime,
                             TDateTime EndTime, const QString &RemText, const QString &Origin, const QString &CatSID,
                             TDBUpdateAction Action) {
        return dm->InsertInJournal(PersonSID, CostSID, ActDate, StartTime, EndTime, RemText, Origin, CatSID, Action);
    };
    OnDeleteFromJournal = [dm](const QString &PersonSID, TDateTime ActDate, TDateTime StartTime,
                               const QString &Origin, TDBUpdateAction Action) {
        return dm->DeleteFromJournal(PersonSID, ActDate, StartTime, Origin, Action);
    };
    // The order of the arguments is that of Dispatch, with Typ before BelegNo, not that of
    // DoExpense.
    OnInsertOrUpdateExpense = [dm](const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ,
                                   int BelegNo, const QString &RemText, int Amount, int Param1, int Param2,
                                   double Param3, const QString &Param4, const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdateExpense(PersonSID, CostSID, ActDate, Typ, BelegNo, RemText, Amount, Param1, Param2,
                                         Param3, Param4, Origin, Action);
    };
    OnDeleteExpense = [dm](const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ, int BelegNo,
                           const QString &Origin, TDBUpdateAction Action) {
        return dm->DeleteExpense(PersonSID, CostSID, ActDate, Typ, BelegNo, Origin, Action);
    };
    OnInsertOrUpdatePersonel = [dm](const QString &PersonSID, const QString &FirstName, const QString &LastName,
                                    const QString &ID, const QString &Address1, const QString &Address2,
                                    TDateTime SaldoDate, TDateTime SaldoTime, int Style, int PersID,
                                    const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdatePersonel(PersonSID, FirstName, LastName, ID, Address1, Address2, SaldoDate, SaldoTime,
                                          Style, PersID, Origin, Action);
    };
    OnDeletePersonel = [dm](const QString &SID, const QString &Origin, TDBUpdateAction Action) {
        return dm->DeletePersonel(SID, Origin, Action);
    };
    OnInsertOrUpdateCat = [dm](const QString &CatSID, const QString &CatText, const QString &ShortText, int CatId,
                               const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdateCat(CatSID, CatText, ShortText, CatId, Origin, Action);
    };
    OnDeleteCat = [dm](const QString &SID, const QString &Origin, TDBUpdateAction Action) {
        return dm->DeleteCat(SID, Origin, Action);
    };
    // The group's SID comes second here, while DoCost takes it after name and address; all of them
    // are strings.
    OnInsertOrUpdateCost = [dm](const QString &CostSID, const QString &CGroupSID, const QString &CostName, int Color,
                                int Attribut, int CostId, const QString &GroupPath, const QString &Address,
                                const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdateCost(CostSID, CGroupSID, CostName, Color, Attribut, CostId, GroupPath, Address,
                                      Origin, Action);
    };
    OnDeleteCost = [dm](const QString &SID, const QString &Origin, TDBUpdateAction Action) {
        return dm->DeleteCost(SID, Origin, Action);
    };
    OnInsertOrUpdateCostGroup = [dm](const QString &CGroupSID, const QString &GroupName,
                                     const QString &CGroupParentSID, const QString &GroupPath, int GroupID,
                                     const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdateCostGroup(CGroupSID, GroupName, CGroupParentSID, GroupPath, GroupID, Origin, Action);
    };
    // The return value tells Dispatch whether the deletion counts as applied.
    OnDeleteCostGroup = [dm](const QString &CGroupSID, const QString &GroupName, const QString &Origin,
                             TDBUpdateAction Action) {
        return dm->DeleteCostGroup(CGroupSID, GroupName, Origin, Action);
    };
    OnExchangeCatIds = [dm](const QString &SID, const QString &SwapSID, int Id, int SwapId, const QString &Origin,
                            TDBUpdateAction Action) {
        return dm->ExchangeCatIds(SID, SwapSID, Id, SwapId, Origin, Action);
    };
    // The handler and the data module's method differ in name, not in the order of their
    // arguments.
    OnExchangePersIds = [dm](const QString &SID, const QString &SwapSID, int Id, int SwapId, const QString &Origin,
                             TDBUpdateAction Action) {
        return dm->ExchangePersonIds(SID, SwapSID, Id, SwapId, Origin, Action);
    };
    OnInsertOrUpdatePTime = [dm](const QString &PersonSID, int Day0, int Day1, int Day2, int Day3, int Day4, int Day5,
                                 int Day6, const QString &Origin, TDBUpdateAction Action) {
        return dm->InsertOrUpdatePTime(PersonSID, Day0, Day1, Day2, Day3, Day4, Day5, Day6, Origin, Action);
    };
    OnDeletePTime = [dm](const QString &SID, const QString &Origin, TDBUpdateAction Action) {
        return dm->DeletePTime(SID, Origin, Action);
    };
    OnInsertUpdateDeleteSTime = [dm](const QString &PersonSID, TDateTime ActDate, int Day, const QString &Origin,
                                     TDBUpdateAction Action) {
        return dm->InsertUpdateDeleteSTime(PersonSID, ActDate, Day, Origin, Action);
    };
    OnUpdateControl = [dm](const QString &CtrlName, const QString &UserName, const QString &CtrlValue,
                           const QString &Origin, TDBUpdateAction Action) {
        return dm->UpdateControl(CtrlName, UserName, CtrlValue, Origin, Action);
    };
}

// ---- Stop (main thread)

void TCloudSynchThread::Stop()
{
    // Makes a second call harmless: an explicit Stop is followed by the one of the destructor.
    if (fStopped)
        return;
    // From here on nothing received reaches the data module, and no queued call of the writer
    // runs any more.
    fStopped = true;
    // Clearing the handlers also drops the data module pointers they captured. Each handler set in
    // AttachHandlers needs its line here.
    OnInsertInJournal = nullptr;
    OnDeleteFromJournal = nullptr;
    OnInsertOrUpdateExpense = nullptr;
    OnDeleteExpense = nullptr;
    OnInsertOrUpdatePersonel = nullptr;
    OnDeletePersonel = nullptr;
    OnInsertOrUpdateCat = nullptr;
    OnDeleteCat = nullptr;
    OnInsertOrUpdateCost = nullptr;
    OnDeleteCost = nullptr;
    OnInsertOrUpdateCostGroup = nullptr;
    OnDeleteCostGroup = nullptr;
    OnExchangeCatIds = nullptr;
    OnExchangePersIds = nullptr;
    OnInsertOrUpdatePTime = nullptr;
    OnDeletePTime = nullptr;
    OnInsertUpdateDeleteSTime = nullptr;
    OnUpdateControl = nullptr;
    if (fWriter) {
        {
            // Under the lock, so the writer cannot miss it between its test and its wait.
            std::lock_guard<std::mutex> guard(fLock);
            fTerminated = true;
            // The stop command merely speeds things up. When the queue is full it is left out,
            // since fTerminated alone ends the loop of Execute.
            if (fQueue.size() < static_cast<size_t>(QueueCapacity))
                fQueue.push_back(TQueued{TSyncCmd::DoStop(), 0, false});
        }
        fWake.notify_all();
        // A commit under way ends at once; its command stays in table Sync under its id.
        fAbort.Abort();
        // The main thread blocks here, so the writer must not wait for it: OnMainThread gives up
        // as soon as fTerminated is set. Deleting the thread object before its end would abort the
        // program.
        fWriter->wait();
        delete fWriter;
        fWriter = nullptr;
    }
    if (fListening) {
        // Comes after the end of the writer, so no renewal or commit is running any more while the
        // listener is being stopped.
        fListening = false;
        try {
            fConfig->Database()->StopListener(true);
        } catch (const std::exception &) {
            // Nothing more is received either way.
        }
    }
    // What the writer wrote and could not report any more.
    FlushBookkeeping();
    // The rows are flushed before this by a direct call, because PostToMain runs nothing once
    // fStopped is set. Commands dropped here that have a row can be sent from the database later.
    std::lock_guard<std::mutex> guard(fLock);
    fQueue.clear();
    fOverflow.clear();
}

void TCloudSynchThread::FlushBookkeeping()
{
    std::vector<qint64> written;
    {
        std::lock_guard<std::mutex> guard(fLock);
        // The list is taken over in one step, so the lock is not held during the database work and
        // the writer can go on adding rows.
        written.swap(fWrittenRows);
        // Reset together with taking the list: a row added from now on may post a new flush.
        fFlushPosted = false;
    }
    if (written.empty() || !fDataModule || !fDataModule->IsConnected())
        return;
    try {
        fDataModule->SyncBookkeeping(written, {});
    } catch (const std::exception &e) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            // Put back in front of rows added meanwhile, so the next bookkeeping tries them again.
            fWrittenRows.insert(fWrittenRows.begin(), written.begin(), written.end());
        }
        // They are written: sent again, the cloud answers that they exist already.
        Report(TSyncCmd::OnError, QString::fromUtf8(e.what()));
    }
}

// ---- The writer (its own thread)

void TCloudSynchThread::PostToMain(std::function<void()> Fn)
{
    // Runs Fn later in the thread this object belongs to. The call does not wait, so it may be
    // made while fLock is held. fStopped is tested when Fn is due, not when it is posted.
    QMetaObject::invokeMethod(
        this,
        [this, Fn = std::move(Fn)] {
            if (!fStopped)
                Fn();
        },
        Qt::QueuedConnection);
}

bool TCloudSynchThread::OnMainThread(std::function<void()> Fn)
{
    struct TCall {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::exception_ptr Failure;
    };
    // Shared by both threads, because the writer may give up waiting while the posted function is
    // still in the event queue. It must then find the lock and the flag still alive.
    auto call = std::make_shared<TCall>();
    QMetaObject::invokeMethod(
        this,
        [this, call, Fn = std::move(Fn)] {
            // Not after Stop: the writer no longer waits, and what Fn refers to is gone.
            if (!fStopped) {
                // An exception must not escape into the event loop; it is kept and thrown again in
                // the writer.
                try {
                    Fn();
                } catch (...) {
                    call->Failure = std::current_exception();
                }
            }
            {
                // Set under the lock, so the writer cannot miss the notification between its test
                // and its wait.
                std::lock_guard<std::mutex> guard(call->Lock);
                call->Finished = true;
            }
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(call->Lock);
    // Stop does not notify this condition, so the wait is cut into 20 ms steps that look at
    // fTerminated. False means that the program is stopping and the caller must not rely on Fn
    // having run.
    while (!call->Finished) {
        if (fTerminated)
            return false;
        call->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    // The caller sees the failure as if it had run Fn itself; Execute then treats it as a reason
    // to retry.
    if (call->Failure)
        std::rethrow_exception(call->Failure);
    return true;
}

bool TCloudSynchThread::Pause(int Ms)
{
    std::unique_lock<std::mutex> lock(fLock);
    // Ends early on Stop or when the listener has reconnected. A wait of 2000 ms with a
    // reconnection after 300 ms ends after about 300 and returns true.
    fWake.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return fTerminated.load() || fRetryNow; });
    const bool woken = fRetryNow;
    // Used up by this one wait; otherwise each later pause would end at once.
    fRetryNow = false;
    return woken;
}

void TCloudSynchThread::MoveOverflow()
{
    std::lock_guard<std::mutex> guard(fLock);
    // Takes from the front and appends at the back, so the order stays. With a capacity of 3, one
    // command queued and four in the overflow, two move and two stay.
    while (!fOverflow.empty() && fQueue.size() < static_cast<size_t>(QueueCapacity)) {
        fQueue.push_back(std::move(fOverflow.front()));
        fOverflow.pop_front();
    }
}

void TCloudSynchThread::Hold(bool Holding)
{
    // Acts on a change only, so a run of successful commits does not report the same state again
    // and again.
    if (fHolding.exchange(Holding) == Holding)
        return;
    PostToMain([this] { ReportState(); });
}

QString TCloudSynchThread::KeyText(const TSyncCmd &Cmd)
{
    // Makes the text a user can recognise a parked command by, such as "soDeleteCat (C7)" for
    // CatSID C7. The command must have a document.
    const TSyncDoc &d = *Cmd.SyncDoc();
    QString key;
    switch (d.SynchOp) {
    case soInsertJournal:
    case soDeleteJournal:
        // PI[0] holds the day number for the operations with a date, and dayText turns it into
        // day, month and year.
        key = QStringLiteral("%1, %2 %3").arg(d.PersSID, dayText(d.PI[0]), TimeToStr24(d.StartTime()));
        break;
    case soInsertOrUpdateExpense:
    case soDeleteExpense:
        // The first arg call fills the three texts; the following ones fill the next free places,
        // %4 and %5, with the numbers.
        key = QStringLiteral("%1, %2, %3, %4, %5")
                  .arg(d.PersSID, d.CostSID, dayText(d.PI[0]))
                  .arg(d.Typ())
                  .arg(d.BelegNo());
        break;
    case soInsertOrUpdatePersonel:
    case soDeletePersonel:
    case soInsertOrUpdatePTime:
    case soDeletePTime:
        key = d.PersSID;
        break;
    case soInsertOrUpdateCat:
    case soDeleteCat:
        key = d.CatSID;
        break;
    case soInsertOrUpdateCost:
    case soDeleteCost:
        key = d.CostSID;
        break;
    case soInsertOrUpdateCostGroup:
    case soDeleteCostGroup:
        key = d.CGroupSID();
        break;
    case soExchangeCatIds:
        // CostSID names the exchange partner here, so both categories appear in the text.
        key = d.CatSID + QStringLiteral(", ") + d.CostSID;
        break;
    case soExchangePersIds:
        key = d.PersSID + QStringLiteral(", ") + d.CostSID;
        break;
    case soInsertUpdateDeleteSTime:
        key = d.PersSID + QStringLiteral(", ") + dayText(d.PI[0]);
        break;
    case soUpdateControl:
        // A value without user shows its name alone instead of a trailing comma.
        key = d.UserName().isEmpty() ? d.CtrlName() : d.CtrlName() + QStringLiteral(", ") + d.UserName();
        break;
    }
    return operationName(d.SynchOp) + QStringLiteral(" (") + key + QLatin1Char(')');
}

bool TCloudSynchThread::Reserve(TQueued &Cmd)
{
    // Nothing to store for a command without a row in the present file, or when its id was stored
    // with an earlier batch.
    if (!fDataModule || !RowOfCurrentFile(Cmd) || Cmd.Reserved)
        return true;
    // Before a command goes out, its document id is stored with its row, together with the ids
    // of the next ones (one write of the data module for many commands) and the removal of the
    // rows written meanwhile.
    std::vector<std::pair<qint64, QString>> reserve{{Cmd.Row, Cmd.Cmd->SyncDoc()->SynclID()}};
    std::vector<qint64> written;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const std::deque<TQueued> *list : {&fQueue, &fOverflow}) {
            for (const TQueued &q : *list) {
                // The current command counts as the first of the batch. With a ReserveBatch of 3,
                // two more are taken, first from the queue and then from the overflow, which is
                // the order in which they will go out.
                if (reserve.size() >= static_cast<size_t>(ReserveBatch))
                    break;
                // Stop commands have no document and thus no id to store.
                if (RowOfCurrentFile(q) && !q.Reserved && q.Cmd && q.Cmd->SyncDoc())
                    reserve.push_back({q.Row, q.Cmd->SyncDoc()->SynclID()});
            }
        }
        // The removal of written rows rides along, which saves a database write of its own.
        written.swap(fWrittenRows);
    }
    TDataMain *dm = fDataModule;
    const int epoch = Cmd.Epoch;
    // The lock is released by now: the main thread needs it in SendCommand and FlushBookkeeping,
    // and holding it while waiting for that thread would block both.
    try {
        // A restore may replace the database file before the main thread gets to this: the
        // rows then belong to the file given up.
        if (!OnMainThread([this, dm, epoch, &written, &reserve] {
                if (epoch == fFileEpoch.load())
                    dm->SyncBookkeeping(written, reserve);
            }))
            return false;
    } catch (...) {
        std::lock_guard<std::mutex> guard(fLock);
        // The rows were not removed, so they return to the list. The exception goes on to Execute,
        // which retries; the command does not go out without a stored id.
        fWrittenRows.insert(fWrittenRows.begin(), written.begin(), written.end());
        throw;
    }
    // Set only after the database took the id, so a failure above leads to a new attempt.
    Cmd.Reserved = true;
    std::lock_guard<std::mutex> guard(fLock);
    // Compared by row instead of by position, because the main thread may have queued further
    // commands while the lock was free.
    for (std::deque<TQueued> *list : {&fQueue, &fOverflow})
        for (TQueued &q : *list)
            for (const auto &r : reserve)
                if (q.Row == r.first)
                    q.Reserved = true;
    return true;
}

void TCloudSynchThread::Commit(const TQueued &Cmd)
{
    TSyncDoc &doc = *Cmd.Cmd->SyncDoc();
    // The command keeps its document, so a retry builds the same content under the same id.
    const IFirestoreDocumentPtr stored = doc.SaveObjectToDocument({omSupressSaveDefVal});
    const IFirestoreDatabasePtr db = fConfig->Database();
    const IFirestoreWriteTransactionPtr transaction = db->BeginWriteTransaction();
    // Written once: sent again (after a lost answer, or under its id after a restart) the
    // cloud refuses it as existing instead of storing it twice.
    transaction->UpdateDoc(stored, true);
    // The second write of the same transaction lets the server set Updated. The listener orders
    // and resumes by this field, so it must come from one clock and not from those of the
    // installations.
    transaction->TransformDoc(doc.DocumentName(true),
                              TFirestoreDocTransform::Create()->SetServerTime(QStringLiteral("Updated")));
    // Blocks the writer until the answer is there; a refusal comes as EFirebaseResponse, which
    // Execute sorts by its status.
    db->CommitWriteTransactionSynchronous(transaction);
}

void TCloudSynchThread::Written(TQueued &Cmd)
{
    // Commands without a row in the present file have nothing to remove and are just cleared.
    if (RowOfCurrentFile(Cmd) && fDataModule) {
        std::lock_guard<std::mutex> guard(fLock);
        fWrittenRows.push_back(Cmd.Row);
        // When nothing more waits, the rows go now; otherwise with the next bookkeeping.
        if (fQueue.empty() && fOverflow.empty() && !fFlushPosted) {
            // Keeps a second flush from being posted while one is waiting. Posting under the lock
            // cannot block, since the call is queued.
            fFlushPosted = true;
            PostToMain([this] { FlushBookkeeping(); });
        }
    }
    // An empty current command is the sign for Execute to take the next one.
    Cmd = TQueued();
}

void TCloudSynchThread::Park(TQueued &Cmd, const QString &ServerText)
{
    const QString reason = KeyText(*Cmd.Cmd) + QStringLiteral(": ") + ServerText;
    // A row of a database file that was given up becomes 0, so the command is merely reported and
    // no row of the new file is marked.
    const qint64 row = RowOfCurrentFile(Cmd) ? Cmd.Row : 0;
    TDataMain *dm = fDataModule;
    if (dm && row > 0) {
        // Row and text are copied into the function, because the command is cleared before it
        // runs.
        PostToMain([this, dm, row, reason] {
            try {
                dm->SyncCommandParked(row, reason);
            } catch (const std::exception &e) {
                // When the row cannot be marked, the user still learns both why the cloud refused
                // and why the marking failed.
                Report(TSyncCmd::OnSyncDocReceive, reason + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                                                       QLatin1Char(')'));
            }
        });
    } else {
        PostToMain([this, reason] { Report(TSyncCmd::OnSyncDocReceive, reason); });
    }
    Cmd = TQueued();
}

void TCloudSynchThread::RenewToken()
{
    try {
        // Waits for the answer, which is why it runs in the writer and not in the main thread. A
        // failure does not come out as an exception; the caller looks at Authenticated and
        // fListenerConnected instead.
        fConfig->Auth()->CheckAndRefreshTokenSynchronous(true);
    } catch (const std::exception &e) {
        // The session is gone: hold everything until a new sign-in.
        const QString reason = QString::fromUtf8(e.what());
        // Set here at once and not left to SignInLost, which runs later: the loop must not send
        // another request in between.
        fListenerConnected = false;
        PostToMain([this, reason] { SignInLost(reason); });
    }
}

// Takes one command at a time and keeps it in current until it is written, parked or dropped. A
// failing command therefore holds up the ones behind it, which preserves the order of the changes.
void TCloudSynchThread::Execute()
{
    // Binds the transfers of this thread to fAbort, so that Stop can end a request that is waiting
    // for the server.
    NetTransfer::TAbortScope abortScope(fAbort);
    TQueued current;
    QString lastError;
    int pause = fPauses.RetryFirstMs;
    bool renewed = false;
    // One report per distinct message per command.
    auto reportOnce = [&](const QString &Msg) {
        // A retry that fails with the same text stays silent, whatever its upper and lower case; a
        // different text is reported again.
        if (Msg.compare(lastError, Qt::CaseInsensitive) == 0)
            return;
        lastError = Msg;
        const TSyncCmd::TSyncOpCategory category =
            current.Cmd ? current.Cmd->SyncOpCat() : TSyncCmd::OnError;
        PostToMain([this, category, Msg] { Report(category, Msg); });
    };
    while (!fTerminated) {
        // A command already taken stays in current meanwhile and goes out first when the
        // connection is back.
        if (!fListenerConnected) {
            Pause(fPauses.DisconnectedMs);
            continue;
        }
        MoveOverflow();
        // Empty at the start and after each finished command; on a retry this block is skipped,
        // and so the waiting time and the renewal mark keep their values.
        if (!current.Cmd) {
            // A command is taken only while the channel is connected; a change of the channel
            // wakes the writer, the timeout covers a change it did not see.
            std::unique_lock<std::mutex> lock(fLock);
            fWake.wait_for(lock, std::chrono::milliseconds(fPauses.DisconnectedMs), [this] {
                return fTerminated.load() || (fListenerConnected.load() && (!fQueue.empty() || !fOverflow.empty()));
            });
            if (fTerminated)
                break;
            // The wait can also end by its timeout with nothing to do; the loop then starts over.
            if (!fListenerConnected || (fQueue.empty() && fOverflow.empty()))
                continue;
            // Makes sure there is a front element to take when commands wait in the overflow
            // alone.
            if (fQueue.empty()) {
                fQueue.push_back(std::move(fOverflow.front()));
                fOverflow.pop_front();
            }
            current = std::move(fQueue.front());
            fQueue.pop_front();
            // Still named for a backup made while it is on its way (under the lock held here).
            fTaken = {current.Row, current.Epoch,
                      current.Cmd && current.Cmd->SyncDoc() ? current.Cmd->SyncDoc()->SynclID() : QString()};
            // Counts commands taken, whatever becomes of them; retries do not count again.
            ++fTotalProcessed;
            lastError.clear();
            pause = fPauses.RetryFirstMs;
            // Each command gets one token renewal of its own and starts with the shortest pause.
            renewed = false;
        }
        // Ends the loop before the test for a document, which a stop command does not have.
        if (current.Cmd->SyncOpCat() == TSyncCmd::OnStop)
            break;
        if (!current.Cmd->SyncDoc()) {
            // A programming error; it must not block the commands behind it.
            PostToMain([this] { Report(TSyncCmd::OnError, QStringLiteral("SyncDoc missing")); });
            current = TQueued();
            continue;
        }
        // The connection may have gone since the command was taken; it is kept and the next pass
        // waits.
        if (!fListenerConnected)
            continue;
        // A session that a failed renewal ended is renewed before anything goes out; when the
        // cloud refuses that too, everything waits for a new sign-in.
        if (!fConfig->Auth()->Authenticated()) {
            // Counts as this command's renewal, so a refusal afterwards does not lead to a second
            // one.
            renewed = true;
            RenewToken();
            // A renewal that threw has cleared fListenerConnected, and the top of the loop does
            // the waiting. This pause is for one that passed without giving a session, which would
            // otherwise be repeated without a break.
            if (!fConfig->Auth()->Authenticated() && fListenerConnected) {
                Pause(pause);
                pause = std::min(pause * 2, fPauses.RetryLongestMs);
            }
            continue;
        }
        try {
            // The id must be in the database before the commit. If the program ends after the
            // commit but before the row is removed, the next run sends the command under the same
            // id, gets 409 and counts it as written. False means that the program is stopping.
            if (!Reserve(current))
                break;
            Commit(current);
            // A write that passed shows that the cloud accepts commands again.
            Hold(false);
            Written(current);
        } catch (const EFirebaseResponse &e) {
            if (fTerminated)
                break;
            const int status = e.HttpStatus();
            const QString message = e.Message();
            // The text is tested beside the number, because HTTP uses 409 for other conflicts too,
            // and those do not prove that the document is stored.
            if (status == 409 && e.Status().compare(QLatin1String("ALREADY_EXISTS"), Qt::CaseInsensitive) == 0) {
                // Its own document is there: written before (the answer was lost, or the
                // program ended before its row went).
                Hold(false);
                Written(current);
                continue;
            }
            // Keeps a 400 caused by the token apart from a 400 caused by the content, so that a
            // good command is not parked for a bad token.
            const bool badToken =
                status == 401 || (status == 400 && message.contains(QLatin1String("invalid jwt"), Qt::CaseInsensitive));
            // Temporary states such as a timeout, too many requests or a server error: the command
            // stays and is sent again, however often it takes.
            if (status == 0 || status == 408 || status == 429 || status >= 500) {
                reportOnce(message);
                // With a first pause of 1000 ms and a longest of 5000, the waits would be 1000,
                // 2000, 4000, 5000 and 5000 again. A reconnection ends the wait and starts the
                // series over.
                if (Pause(pause))
                    pause = fPauses.RetryFirstMs;
                else
                    pause = std::min(pause * 2, fPauses.RetryLongestMs);
            } else if (!renewed) {
                // A refusal may come from a token the server no longer takes: once per command
                // with a new one.
                renewed = true;
                // Without a pause the next pass sends the same command again. A 400 for bad
                // content thus costs two attempts: the first renews the token, the second parks
                // the command.
                RenewToken();
            } else if (!badToken && (status == 400 || status == 413)) {
                // The cloud will never take this command: it goes, the ones behind it follow.
                Park(current, message);
            } else {
                // Refused for every command alike (rights, a disabled project): everything waits.
                reportOnce(message);
                // A 403, for instance, gets here on its second refusal. The command is kept, not
                // parked, since the next one would fare no better, and the state shown becomes
                // ssError.
                Hold(true);
                // Waits the longest time at once; a reconnection brings the next attempt forward.
                Pause(fPauses.RetryLongestMs);
            }
        } catch (const std::exception &e) {
            // An error caused by Stop breaking off the transfer is not reported.
            if (fTerminated)
                break;
            // Failures other than a server's refusal, such as an id that could not be stored in
            // the database: retried with growing pauses, as the command itself is not at fault.
            reportOnce(QString::fromUtf8(e.what()));
            if (Pause(pause))
                pause = fPauses.RetryFirstMs;
            else
                pause = std::min(pause * 2, fPauses.RetryLongestMs);
        }
    }
}
