#include "cloud/sync/CloudSynch.h"

#include <stdexcept>

TSyncCmd::TSyncCmd(TSyncOpCategory OpCat, const QString &AccountID, const TSyncSender &Sender,
                   const QString &SyncID)
    : fSyncOpCat(OpCat)
{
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
    std::unique_ptr<TSyncCmd> cmd = Create(OnSyncDocReceive, AccountID, Sender);
    cmd->fSyncDoc->SynchOp = Op;
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoJournal(const TSyncSender &Sender, const QString &AccountID, TDateTime ActDate,
                                              TDateTime StartTime, TDateTime EndTime, const QString &PersSID,
                                              const QString &CostSID, const QString &CatSID, const QString &Text,
                                              bool ToDelete)
{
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
    auto cmd = NewData(Sender, AccountID, ToDelete ? soDeleteExpense : soInsertOrUpdateExpense);
    TSyncDoc &d = *cmd->fSyncDoc;
    d.PersSID = PersSID;
    d.CostSID = CostSID;
    d.SetActDate(ActDate);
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
    d.PI = {Day0, Day1, Day2, Day3, Day4, Day5};
    d.SetDay6(Day6);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoSTime(const TSyncSender &Sender, const QString &AccountID,
                                            const QString &PersSID, TDateTime ActDate, int Day)
{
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
    d.SetCtrlName(CtrlName);
    d.SetUserName(UserName);
    d.SetCtrlVal(CtrlValue);
    return cmd;
}

std::unique_ptr<TSyncCmd> TSyncCmd::FromCommandData(const TSyncSender &Sender, const TSyncCommandData &Data,
                                                    const QString &SyncID)
{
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
