// The data module's side of the cloud synchronisation: the hand-over of local changes to the
// registered synchronisation, and the delayed refresh of the views while received changes
// arrive one after the other. Main thread only.
#include "MainData.h"

#include "CoreStrings.h"

#include <QDebug>

bool TDataMain::SendSyncCommand(TDBUpdateAction DBUpdateAction, const TSyncCommandData &Command)
{
    // Received changes are never sent back, internal writes never leave the installation.
    if (DBUpdateAction != uaCloudSynch || !fSyncSink)
        return false;
    fSyncSink->SendCommand(Command);
    return true;
}

void TDataMain::ScheduleDelayedGUIUpdate(TDelayedGUIUpdateSet Bits)
{
    TimerDelayedGUIUpdate.stop();
    PendingGUIUpdate |= Bits;
    TimerDelayedGUIUpdate.start();
}

void TDataMain::TimerDelayedGUIUpdateTimer()
{
    TimerDelayedGUIUpdate.stop();
    // Taken out first: a refresh that schedules again keeps its own bits for the next round.
    const TDelayedGUIUpdateSet pending = PendingGUIUpdate;
    PendingGUIUpdate = {};
    bool failed = false;
    QString failure;
    try {
        // The journal, expense, category, person, cost-group and target-time refreshes come
        // in this order with their stores: duJournal, duExpense, duCat before duDate,
        // duPersonal before duCost, duCostGroup and duPTime after it.
        if (pending.testFlag(duDate) && fMainForm)
            fMainForm->ActualiseDate();
        if (pending.testFlag(duCost) && fMainForm)
            fMainForm->ReloadCostTree();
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
    try {
        AuditTrail(taDB, iFatal, CoreText::DelayedUpdateFailed, {failure});
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}
