#pragma once
// The commands of the synchronisation's queue: a data command owns the sync document that the
// writer will commit, the stop command tells the writer to end. The data module builds a data
// command for every local change while synchronisation is active; commands left unsent at the
// last shut-down are rebuilt from table Sync.
//
// Threading: a command is made on the main thread; from the hand-over on, the synchronisation
// thread owns it. The document id, Updated and the sender's identity are fixed when the
// command is made, not when it is written.
#include "cloud/client/Configuration.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/sync/DBBackup.h"
#include "cloud/sync/SynchDocs.h"
#include "data/MainDataSeams.h"
#include "data/SyncCommand.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TDataMain;

// Who sends a command: the identity of the synchronisation object that will write it. Each such
// object hands its own identity to every command it is given, so two of them in one process
// (the cloud sign-in dialog makes one of its own; tests run two installations) never mix.
struct TSyncSender {
    QString DatabaseID; // Control "DBID" of the local database
    QString UserID;     // the signed-in cloud user (AuthUID); empty before the first sign-in
    QString InstanceID; // SystemID of this installation
    QString ProjectID;  // the Firestore project and database the documents go to
    QString Database = QStringLiteral("(default)");
};

class TSyncCmd {
public:
    // OnSyncDocReceive marks a data command, OnStop the stop command; OnError is the category of
    // error reports that concern no command.
    enum TSyncOpCategory { OnError, OnStop, OnSyncDocReceive };

    // A command of the category. A data command (OnSyncDocReceive) gets a new document of the
    // account (AccountID without the leading "-"; an empty one is a programming error,
    // std::logic_error) carrying the sender's identity, under SyncID or, when that is empty, a
    // new push id. Other categories have no document.
    explicit TSyncCmd(TSyncOpCategory OpCat, const QString &AccountID = QString(),
                      const TSyncSender &Sender = TSyncSender(), const QString &SyncID = QString());
    static std::unique_ptr<TSyncCmd> Create(TSyncOpCategory OpCat, const QString &AccountID,
                                            const TSyncSender &Sender, const QString &SyncID = QString());
    ~TSyncCmd();
    TSyncCmd(const TSyncCmd &) = delete;
    TSyncCmd &operator=(const TSyncCmd &) = delete;

    TSyncOpCategory SyncOpCat() const { return fSyncOpCat; }
    // The owned document; null for commands other than data commands.
    TSyncDoc *SyncDoc() const { return fSyncDoc.get(); }

    // The stop command: no document.
    static std::unique_ptr<TSyncCmd> DoStop();

    // ---- data commands; ToDelete selects the delete operation of a pair, which carries the
    // same fields as its insert. Dates are day numbers, times times of day (1.0 is 24:00).
    static std::unique_ptr<TSyncCmd> DoJournal(const TSyncSender &Sender, const QString &AccountID, TDateTime ActDate,
                                               TDateTime StartTime, TDateTime EndTime, const QString &PersSID,
                                               const QString &CostSID, const QString &CatSID, const QString &Text,
                                               bool ToDelete);
    static std::unique_ptr<TSyncCmd> DoExpense(const TSyncSender &Sender, const QString &AccountID, TDateTime ActDate,
                                               const QString &PersSID, const QString &CostSID, const QString &Text,
                                               int BelegNo, int Typ, int Amount, int Param1, int Param2, double Param3,
                                               const QString &Param4, bool ToDelete);
    // SaldoTime is a balance with whole days and sign.
    static std::unique_ptr<TSyncCmd> DoPersonel(const TSyncSender &Sender, const QString &AccountID,
                                                const QString &PersSID, const QString &FirstName,
                                                const QString &LastName, const QString &ID, const QString &Address1,
                                                const QString &Address2, TDateTime SaldoDate, TDateTime SaldoTime,
                                                int Style, int PersID, bool ToDelete);
    // The second person's sync id travels in CostSID.
    static std::unique_ptr<TSyncCmd> DoExchangePersIds(const TSyncSender &Sender, const QString &AccountID,
                                                       const QString &PersSID, const QString &SwapSID, int PersId,
                                                       int SwapId);
    static std::unique_ptr<TSyncCmd> DoCategory(const TSyncSender &Sender, const QString &AccountID,
                                                const QString &CatSID, const QString &CatText,
                                                const QString &ShortText, int CatId, bool ToDelete);
    // The second category's sync id travels in CostSID.
    static std::unique_ptr<TSyncCmd> DoExchangeCatIds(const TSyncSender &Sender, const QString &AccountID,
                                                      const QString &CatSID, const QString &SwapSID, int CatId,
                                                      int SwapId);
    static std::unique_ptr<TSyncCmd> DoCost(const TSyncSender &Sender, const QString &AccountID,
                                            const QString &CostSID, const QString &CostName, const QString &Address,
                                            const QString &CGroupSID, const QString &GroupPath, int Color,
                                            int Attribut, int CostId, bool ToDelete);
    // The group's own sync id travels in PS2, its parent's in PS4.
    static std::unique_ptr<TSyncCmd> DoCostGroup(const TSyncSender &Sender, const QString &AccountID,
                                                 const QString &CGroupSID, const QString &GroupName,
                                                 const QString &CGroupParentSID, const QString &GroupPath,
                                                 int GroupId, bool ToDelete);
    // Monday (Day0) to Saturday (Day5) in PI1..PI6, Sunday (Day6) in PF; PersSID empty for the
    // standard week.
    static std::unique_ptr<TSyncCmd> DoPTime(const TSyncSender &Sender, const QString &AccountID,
                                             const QString &PersSID, int Day0, int Day1, int Day2, int Day3, int Day4,
                                             int Day5, int Day6, bool ToDelete);
    static std::unique_ptr<TSyncCmd> DoSTime(const TSyncSender &Sender, const QString &AccountID,
                                             const QString &PersSID, TDateTime ActDate, int Day);
    static std::unique_ptr<TSyncCmd> DoControl(const TSyncSender &Sender, const QString &AccountID,
                                               const QString &CtrlName, const QString &UserName,
                                               const QString &CtrlValue);

    // A data command from what a store of the data module handed over, or from a row of table
    // Sync: the operation and its parameter slots as they are. Under SyncID when given (a stored
    // command sent again under its first id), else under a new push id.
    static std::unique_ptr<TSyncCmd> FromCommandData(const TSyncSender &Sender, const TSyncCommandData &Data,
                                                     const QString &SyncID = QString());

    // ---- the owned document's operation and parameters; each raises std::logic_error
    // "Missing SyncDoc" on a command without document.
    TSynchOp SyncOp() const;
    void SetSyncOp(TSynchOp Value);
    TSyncDoc::TPI PI() const;
    void SetPI(const TSyncDoc::TPI &Value);
    TSyncDoc::TPS PS() const;
    void SetPS(const TSyncDoc::TPS &Value);
    double PF() const;
    void SetPF(double Value);
    QString PersSID() const;
    void SetPersSID(const QString &Value);
    QString CostSID() const;
    void SetCostSID(const QString &Value);
    QString CatSID() const;
    void SetCatSID(const QString &Value);

private:
    TSyncDoc &Doc() const;
    static std::unique_ptr<TSyncCmd> NewData(const TSyncSender &Sender, const QString &AccountID, TSynchOp Op);

    TSyncOpCategory fSyncOpCat;
    std::shared_ptr<TSyncDoc> fSyncDoc;
};


// How long the synchronisation's writer waits between attempts: while the listening channel is
// down, and after a failed write (doubling from the first pause to the longest; a refusal that
// holds every command waits the longest pause).
struct TSyncPauses {
    int DisconnectedMs = 500;
    int RetryFirstMs = 500;
    int RetryLongestMs = 60000;
};

// The synchronisation with the cloud account: signs the user in, writes every local change as
// a sync document (its own thread, the writer), listens to the documents of the other
// installations and hands each received change to the handler of its operation, and keeps the
// data module's bookkeeping (table Sync, the commands on their way, the position of the
// received documents) up to date through the data module it was made for.
//
// Threads: everything but the writer runs on the main thread (public operations, the sign-in
// and listener callbacks, the handlers). The writer takes commands from the queue, commits
// them one at a time with a blocking commit, and asks the main thread for the bookkeeping it
// needs before a command goes out (queued calls; it waits for them, the main thread never
// waits for the writer except in Stop).
class TCloudSynchThread : public QObject, public ICloudSynch {
public:
    using TAuthState = ICloudSynch::TAuthState;
    using TOnSynchError = std::function<void(TSyncCmd::TSyncOpCategory Operation, const QString &Msg)>;
    using TOnSyncStateChange = std::function<void(TSyncState SynchState)>;

    // The handlers of received changes; true when the change was applied.
    using TOnInsertInJournal =
        std::function<bool(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, TDateTime StartTime,
                           TDateTime EndTime, const QString &RemText, const QString &Origin, const QString &CatSID,
                           TDBUpdateAction DBUpdateAction)>;
    using TOnDeleteFromJournal = std::function<bool(const QString &PersonSID, TDateTime ActDate, TDateTime StartTime,
                                                    const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdateExpense =
        std::function<bool(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ, int BelegNo,
                           const QString &RemText, int Amount, int Param1, int Param2, double Param3,
                           const QString &Param4, const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnDeleteExpense =
        std::function<bool(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ, int BelegNo,
                           const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdatePersonel =
        std::function<bool(const QString &PersonSID, const QString &FirstName, const QString &LastName,
                           const QString &ID, const QString &Address1, const QString &Address2, TDateTime SaldoDate,
                           TDateTime SaldoTime, int Style, int PersID, const QString &Origin,
                           TDBUpdateAction DBUpdateAction)>;
    using TOnDeleteBySID =
        std::function<bool(const QString &SID, const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdateCat = std::function<bool(const QString &CatSID, const QString &CatText,
                                                    const QString &ShortText, int CatId, const QString &Origin,
                                                    TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdateCost =
        std::function<bool(const QString &CostSID, const QString &CGroupSID, const QString &CostName, int Color,
                           int Attribut, int CostId, const QString &GroupPath, const QString &Address,
                           const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdateCostGroup =
        std::function<bool(const QString &CGroupSID, const QString &GroupName, const QString &CGroupParentSID,
                           const QString &GroupPath, int GroupID, const QString &Origin,
                           TDBUpdateAction DBUpdateAction)>;
    using TOnDeleteCostGroup = std::function<bool(const QString &CGroupSID, const QString &GroupName,
                                                  const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnExchangeIds = std::function<bool(const QString &SID, const QString &SwapSID, int Id, int SwapId,
                                              const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertOrUpdatePTime =
        std::function<bool(const QString &PersonSID, int Day0, int Day1, int Day2, int Day3, int Day4, int Day5,
                           int Day6, const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnInsertUpdateDeleteSTime = std::function<bool(const QString &PersonSID, TDateTime ActDate, int Day,
                                                          const QString &Origin, TDBUpdateAction DBUpdateAction)>;
    using TOnUpdateControl = std::function<bool(const QString &CtrlName, const QString &UserName,
                                                const QString &CtrlValue, const QString &Origin,
                                                TDBUpdateAction DBUpdateAction)>;

    using TPauses = TSyncPauses;
    // How many commands one bookkeeping call of the writer announces as being on their way.
    static constexpr int ReserveBatch = 50;
    static constexpr int QueueCapacity = 10;

    // The cloud project and storage bucket of the build (CMake cache variables
    // HORALOG_FIREBASE_PROJECT_ID, HORALOG_STORAGE_BUCKET), overridden by the environment
    // variables of the same names.
    static QString ConfiguredProjectID();
    static QString ConfiguredBucket();

    // Made (not started) for the account, this database and this installation, with the
    // client configuration of the build's cloud project.
    TCloudSynchThread(const QString &AccountID, const QString &DatabaseID, const QString &SystemID,
                      TOnSyncStateChange OnSyncStateChange, TOnSynchError OnSyncError, bool AutoStartSynch,
                      TPauses Pauses = TPauses());
    // The same with a ready configuration, no handlers, no automatic start.
    static std::unique_ptr<TCloudSynchThread> Create4Test(IFirebaseConfigurationPtr Cfg, const QString &AccountID,
                                                          const QString &SystemID, TPauses Pauses = TPauses());
    // The factory the start-up registers with the data module: a synchronisation of that data
    // module (its account, database and installation), reporting its state to the main window
    // and its errors to the data module.
    static std::function<std::unique_ptr<ICloudSynch>(TDataMain &DataModule)> Factory(TPauses Pauses = TPauses());
    // Stops first when Stop has not run.
    ~TCloudSynchThread() override;

    // The data module whose bookkeeping this object keeps and whose handlers AttachHandlers
    // connects; without one, nothing is kept (the commands live only in the queue).
    void AttachDataModule(TDataMain *DataModule) { fDataModule = DataModule; }

    // ---- ICloudSynch
    bool CheckFBID(const QString &FBID) const override;
    QString ProjectID() const override;
    void SetLastUTCSynch(const QDateTime &Value) override { fLastUTCSynch = Value.isValid() ? Value.toUTC() : Value; }
    QDateTime LastUTCSynch() const override { return fLastUTCSynch; }
    void AttachHandlers() override;
    void StartUserLogin(const QString &EMail, const QString &Password, TOnAuthenticated OnAuthenticated) override;
    TAuthState AuthState() const override { return fAuthState; }
    bool Started() const override { return fStarted; }
    QString AuthUID() const override { return fAuthUID; }
    QString UserInfo() const override { return fUserInfo; }
    void ChangeOwnPassword(const QString &NewPassword, TOnFirebaseResp OnOk, TOnRequestError OnError) override;
    void Stop() override;
    // A command without bookkeeping (it lives in the queue only).
    void SendCommand(const TSyncCommandData &Command) override;
    void SendStoredCommand(const TSyncCommandData &Command, qint64 SyncRow, const QString &DocumentID) override;

    // Hands a command to the writer without ever waiting; the object owns it from then on.
    // SyncRow: its row of table Sync (0: none); Reserved: its document id is already kept with
    // that row. True when the writer runs.
    bool SendCommand(std::unique_ptr<TSyncCmd> Cmd, qint64 SyncRow = 0, bool Reserved = false);
    // Subscribes the account's documents, starts the listening and the writer (once).
    void StartSynch();

    IFirebaseConfigurationPtr Config() const { return fConfig; }
    QString AuthFailReason() const { return fAuthFailReason; }
    // Refused sign-ins since creation. A refusal goes to one receiver only (the state handler
    // when there is one); whoever else started a sign-in sees its refusal here.
    int SignInFailures() const { return fSignInFailures; }
    QString AuthEMail() const { return fAuthEMail; }
    QString AccountElement() const { return fAccountElement; }
    void SetAccountElement(const QString &Value) { fAccountElement = Value; }
    bool ListenerConnected() const { return fListenerConnected.load(); }
    // The identity every command handed over gets.
    TSyncSender Sender() const;
    // Commands waiting (queue and overflow list), and taken by the writer since creation.
    int PendingQueueCmd() const;
    int TotalProcessedQueueCmd() const { return fTotalProcessed.load(); }
    int UpdatedJournals() const { return fUpdatedJournals; }
    int UpdatedExpenses() const { return fUpdatedExpenses; }
    int UpdatedPersonel() const { return fUpdatedPersonel; }
    int UpdatedCat() const { return fUpdatedCat; }
    int UpdatedCost() const { return fUpdatedCost; }
    int UpdatedCostGrp() const { return fUpdatedCostGrp; }
    int UpdatedPSTime() const { return fUpdatedPSTime; }
    int UpdatedControl() const { return fUpdatedControl; }
    int UpdatedDelayed() const { return fUpdatedDelayed; }
    int UpdatedGUI() const { return fUpdatedGUI; }

    // The state handler, the error handler and the 18 handlers (unset: the change is skipped).
    TOnSyncStateChange OnSyncStateChange;
    TOnSynchError OnSyncError;
    TOnInsertInJournal OnInsertInJournal;
    TOnDeleteFromJournal OnDeleteFromJournal;
    TOnInsertOrUpdateExpense OnInsertOrUpdateExpense;
    TOnDeleteExpense OnDeleteExpense;
    TOnInsertOrUpdatePersonel OnInsertOrUpdatePersonel;
    TOnDeleteBySID OnDeletePersonel;
    TOnInsertOrUpdateCat OnInsertOrUpdateCat;
    TOnDeleteBySID OnDeleteCat;
    TOnInsertOrUpdateCost OnInsertOrUpdateCost;
    TOnDeleteBySID OnDeleteCost;
    TOnInsertOrUpdateCostGroup OnInsertOrUpdateCostGroup;
    TOnDeleteCostGroup OnDeleteCostGroup;
    TOnExchangeIds OnExchangeCatIds;
    TOnExchangeIds OnExchangePersIds;
    TOnInsertOrUpdatePTime OnInsertOrUpdatePTime;
    TOnDeleteBySID OnDeletePTime;
    TOnInsertUpdateDeleteSTime OnInsertUpdateDeleteSTime;
    TOnUpdateControl OnUpdateControl;

    // ---- Cloud backups of the database (main thread; the callbacks run on the main thread).
    // The receiver of a backup list: the list (owned by the receiver) and an empty text, or no
    // list and the German reason ("Keine Datenbanksicherungen in der Cloud" for none).
    using TOnDBBackupRequest = std::function<void(std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg)>;
    // Reads every backup document of the account (all pages), in the order the server gives.
    void RequestListOfDBBackups(TOnDBBackupRequest OnDBBackupRequest);
    // Documents per page of that read; 0: as many as the server gives at once (tests ask for
    // small pages).
    int DBBackupPageSize = 0;
    void StoreNewDBBackupDoc(int NoJournal, int NoExpenses, int NoCost, int NoCostGroup, int NoPersonal, int NoCat,
                             TOnDocument OnDocument, TOnRequestError OnRequestError) override;
    void UploadDBBackupFile(const QString &DocID, std::shared_ptr<QIODevice> ZipStream, TOnStorage OnUploaded,
                            TOnStorageError OnFailed) override;
    void DownloadDBBackupFile(const QString &DocID, TOnStorage OnFound, TOnStorageError OnFailed) override;
    void RequestDBBackupSynchTime(const QString &DocID,
                                  std::function<void(const QDateTime &LastSynchUTC)> OnResult) override;
    void ReservePendingCommands() override;
    void RestartAfterRestore() override;

    // Received documents (main thread): what the listener hands over. Public for the tests of
    // what a received document does.
    void OnSyncDocChanged(IFirestoreDocumentPtr Doc);

private:
    struct TQueued {
        std::unique_ptr<TSyncCmd> Cmd;
        qint64 Row = 0;
        bool Reserved = false;
        // The database file the row belongs to (fFileEpoch when the command was handed over).
        int Epoch = 0;
    };
    // Whether the command's row is one of the current database file's table Sync.
    bool RowOfCurrentFile(const TQueued &Cmd) const { return Cmd.Row > 0 && Cmd.Epoch == fFileEpoch.load(); }
    class TWriter;
    friend class TWriter;

    TCloudSynchThread(IFirebaseConfigurationPtr Cfg, const QString &AccountID, const QString &DatabaseID,
                      const QString &SystemID, TOnSyncStateChange OnSyncStateChange, TOnSynchError OnSyncError,
                      bool AutoStartSynch, TPauses Pauses);

    // Main thread.
    void OnSignedIn(IFirebaseUserPtr User);
    void OnSignInFailed(const QString &RequestID, const QString &ErrMsg);
    void OnListenerError(const QString &RequestID, const QString &ErrMsg);
    void OnListenerStateChange(bool Connected);
    void OnAuthRevoked(bool TokenRenewPassed);
    void SignInLost(const QString &Reason);
    void StartListening();
    void ReportState();
    void Report(TSyncCmd::TSyncOpCategory Operation, const QString &Msg);
    bool Dispatch(const TSyncDoc &Doc, TDBUpdateAction Action);
    void FlushBookkeeping();

    // Writer thread.
    void Execute();
    bool Reserve(TQueued &Cmd);
    void Commit(const TQueued &Cmd);
    void Written(TQueued &Cmd);
    void Park(TQueued &Cmd, const QString &ServerText);
    void RenewToken();
    bool Pause(int Ms);
    void Hold(bool Holding);
    // Runs Fn on the main thread and waits for it; false when the object stops meanwhile.
    bool OnMainThread(std::function<void()> Fn);
    void PostToMain(std::function<void()> Fn);
    void MoveOverflow();
    static QString KeyText(const TSyncCmd &Cmd);

    IFirebaseConfigurationPtr fConfig;
    TDataMain *fDataModule = nullptr;
    TPauses fPauses;
    bool fAutoStartSynch = false;
    TAuthState fAuthState = asPending;
    QString fAuthFailReason, fAuthUID, fAuthEMail, fUserInfo;
    QString fAccountElement;
    QString fAccountID;
    QString fDBID;
    QString fSystemID;
    QDateTime fLastUTCSynch;
    TOnAuthenticated fOnAuthenticated;
    int fSignInFailures = 0;
    bool fStarted = false;
    bool fStopped = false;
    bool fListening = false;
    bool fSubscribed = false;
    QSet<QString> fReportedDBIDs;
    TOnDBBackupRequest fOnDBBackupRequest;
    int fUpdatedJournals = 0, fUpdatedExpenses = 0, fUpdatedPersonel = 0, fUpdatedCat = 0, fUpdatedCost = 0,
        fUpdatedCostGrp = 0, fUpdatedPSTime = 0, fUpdatedControl = 0, fUpdatedDelayed = 0, fUpdatedGUI = 0;

    // Shared with the writer, under fLock.
    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::deque<TQueued> fQueue;    // at most QueueCapacity
    std::deque<TQueued> fOverflow; // unbounded, first in first out
    std::vector<qint64> fWrittenRows; // written, not yet out of table Sync
    // The command the writer took last: its row, file and document id.
    struct TTaken {
        qint64 Row = 0;
        int Epoch = 0;
        QString DocId;
    } fTaken;
    bool fFlushPosted = false;
    bool fRetryNow = false; // the channel came back: the writer tries again at once
    std::atomic<bool> fListenerConnected{false};
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fHolding{false};
    std::atomic<int> fTotalProcessed{0};
    // Counts the database files replaced by a restore: rows of an earlier one are not this file's.
    std::atomic<int> fFileEpoch{0};
    NetTransfer::TAbortSwitch fAbort;
    QThread *fWriter = nullptr;
};
