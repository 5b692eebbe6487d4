#pragma once
// The commands of the synchronisation's queue: a data command owns the sync document that the
// writer will commit, the stop command tells the writer to end. The data module builds a data
// command for every local change while synchronisation is active; commands left unsent at the
// last shut-down are rebuilt from table Sync.
//
// Threading: a command is made on the main thread; from the hand-over on, the synchronisation
// thread owns it. The document id, Updated and the sender's identity are fixed when the
// command is made, not when it is written.
#include "cloud/sync/SynchDocs.h"
#include "data/SyncCommand.h"

#include <QString>

#include <memory>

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
