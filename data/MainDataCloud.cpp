// The data module's side of the cloud synchronisation: the hand-over of local changes to the
// registered synchronisation, and the delayed refresh of the views while received changes
// arrive one after the other. Main thread only.
#include "data/MainData.h"

#include "data/CoreStrings.h"

#include <QDebug>
#include <QSqlError>

#include <cmath>

bool TDataMain::SendSyncCommand(TDBUpdateAction DBUpdateAction, const TSyncCommandData &Command)
{
    // Received changes are never sent back, internal writes never leave the installation.
    if (DBUpdateAction != uaCloudSynch || !fSyncSink)
        return false;
    if (fHeldCommands) {
        fHeldCommands->push_back(Command);
        return true;
    }
    fSyncSink->SendCommand(Command);
    return true;
}

void TDataMain::ScheduleDelayedGUIUpdate(TDelayedGUIUpdateSet Bits)
{
    TimerDelayedGUIUpdate.stop();
    PendingGUIUpdate |= Bits;
    TimerDelayedGUIUpdate.start();
}

void TDataMain::BeginWrite(TDBUpdateAction DBUpdateAction)
{
    // Whatever this write changes, the plans read before it are no longer known to be current.
    ++fWriteGeneration;
    if (DBUpdateAction != uaGUIDelayed) {
        CommitReceivedBatch();
        return;
    }
    if (fReceivedBatch || !IsConnected())
        return;
    // A burst of received changes would otherwise wait for the disk once per statement. The
    // changes are safe meanwhile: until the synchronisation time is stored at shut-down, a
    // crash makes the next start receive them again. Without a transaction the writes simply
    // go one by one.
    if (!Database().transaction())
        return;
    fReceivedBatch = true;
    // The delayed refresh commits the batch; it must come also when this change is refused.
    if (!TimerDelayedGUIUpdate.isActive())
        TimerDelayedGUIUpdate.start();
}

void TDataMain::CommitReceivedBatch()
{
    if (!fReceivedBatch)
        return;
    fReceivedBatch = false;
    QSqlDatabase db = Database();
    if (db.commit())
        return;
    const QString error = db.lastError().text();
    db.rollback();
    ++fWriteGeneration;
    // Runs from the event loop and at shut-down: nothing may escape from here.
    AuditTrailNoThrow(taDB, iFatal, CoreText::ReceivedBatchFailed, {error});
}

void TDataMain::TimerDelayedGUIUpdateTimer()
{
    TimerDelayedGUIUpdate.stop();
    CommitReceivedBatch();
    // Taken out first: a refresh that schedules again keeps its own bits for the next round.
    const TDelayedGUIUpdateSet pending = PendingGUIUpdate;
    PendingGUIUpdate = {};
    bool failed = false;
    QString failure;
    try {
        if (pending.testFlag(duJournal) && fMainForm) {
            RefreshJournal(fMainForm->StartDay());
            fMainForm->JournalUpdated(static_cast<qint64>(std::trunc(fMainForm->StartDay())));
        }
        if (pending.testFlag(duExpense) && fMainForm) {
            RefreshSpesen(fMainForm->StartDay());
            fMainForm->ExpenseUpdated(static_cast<qint64>(std::trunc(fMainForm->StartDay())));
        }
        if (pending.testFlag(duCat)) {
            SetCatOrder();
            fCatTable.Refresh();
            if (RefreshWorkCat)
                RefreshWorkCat();
        }
        if (pending.testFlag(duDate) && fMainForm)
            fMainForm->ActualiseDate();
        if (pending.testFlag(duPersonal)) {
            fPersTable.Refresh();
            SetPersOrder();
            if (ActualisePers)
                ActualisePers();
        }
        // Received cost units leave their table and caches to this refresh; the journal
        // dialog's list and the tree are reloaded once for cost units and groups together.
        if (pending.testFlag(duCost)) {
            fCostTable.Refresh();
            SetCostOrder();
        }
        if (pending.testFlag(duCostGroup))
            RefreshGroupTable();
        if (pending & (duCost | duCostGroup)) {
            if (RefreshCostPos)
                RefreshCostPos();
            if (fMainForm)
                fMainForm->ReloadCostTree();
        }
        if (pending.testFlag(duPTime)) {
            fPTimeTable.Refresh();
            fSTimeTable.Refresh();
        }
        if (pending.testFlag(duControl))
            ApplyChangedSettings();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = CoreText::UnknownException;
    }
    if (!failed)
        return;
    // This runs from the event loop: nothing may escape from here.
    AuditTrailNoThrow(taDB, iFatal, CoreText::DelayedUpdateFailed, {failure});
}
