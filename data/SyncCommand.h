#pragma once
// How the data module hands a local change to the cloud synchronisation, which lives in a
// higher layer and registers itself as the sink once it exists. Headless: no thread, no network.
#include "data/AuditTypes.h"
#include "data/SyncOps.h"

#include <QString>

#include <array>

// What a change operation of the data module is for:
// uaNone        an internal write: audited as the program's own, never sent;
// uaCloudSynch  a user's edit in this installation: sent to the cloud when synchronisation is active;
// uaGUI         a change received from another installation: the views refresh at once;
// uaGUIDelayed  the same while more received changes wait: the views refresh once, after the last.
enum TDBUpdateAction { uaNone, uaCloudSynch, uaGUI, uaGUIDelayed };

// The audit trigger that belongs to an update action. Every change operation uses this rule.
constexpr TAuditTrigger AuditTriggerOf(TDBUpdateAction Action)
{
    switch (Action) {
    case uaCloudSynch: return taUser;
    case uaGUI:
    case uaGUIDelayed: return taCloud;
    case uaNone: break;
    }
    return taDB;
}

// True for a change that another installation sent us.
constexpr bool IsReceivedChange(TDBUpdateAction Action) { return Action == uaGUI || Action == uaGUIDelayed; }

// One outgoing change: the operation and the parameter slots of a sync document (also the
// columns of table Sync). Which value goes into which slot is fixed per operation by the
// store that builds the command and must match what every other installation reads.
struct TSyncCommandData {
    TSynchOp SyncOp = soInsertJournal;
    QString AccountID; // the cloud account the change belongs to (without the leading "-")
    QString PersSID;
    QString CostSID;
    QString CatSID;
    std::array<qint32, 6> PI{}; // PI1..PI6
    double PF = 0;              // PF1
    std::array<QString, 5> PS;  // PS1..PS5

    bool operator==(const TSyncCommandData &o) const
    {
        return SyncOp == o.SyncOp && AccountID == o.AccountID && PersSID == o.PersSID && CostSID == o.CostSID &&
               CatSID == o.CatSID && PI == o.PI && PF == o.PF && PS == o.PS;
    }
    bool operator!=(const TSyncCommandData &o) const { return !(*this == o); }
};

// The receiver of outgoing changes: the synchronisation registers one with the data module.
// Called on the main thread; must take the command at once and never wait (the command is
// copied, the caller keeps nothing).
class ISyncCommandSink {
public:
    virtual ~ISyncCommandSink() = default;
    virtual void SendCommand(const TSyncCommandData &Command) = 0;
};
