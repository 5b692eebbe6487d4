// Batches of local writes: a long run of them (the import) in one transaction per batch, its
// sync commands held until the commit. Main thread only.
#include "data/MainData.h"

#include "data/CoreStrings.h"

#include <QSqlError>

bool TDataMain::BeginLocalBatch()
{
    if (fLocalBatch)
        return true;
    if (!IsConnected())
        return false;
    // Received changes waiting for their delayed refresh are stored first; their refresh still
    // comes with its timer.
    CommitReceivedBatch();
    if (!Database().transaction())
        return false;
    fLocalBatch = true;
    fBatchCommands.clear();
    fHeldCommands = &fBatchCommands;
    return true;
}

bool TDataMain::CommitLocalBatch()
{
    if (!fLocalBatch)
        return true;
    fLocalBatch = false;
    fHeldCommands = nullptr;
    std::vector<TSyncCommandData> commands;
    commands.swap(fBatchCommands);
    QSqlDatabase db = Database();
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        ++fWriteGeneration;
        // The caches may hold rows the rollback took back.
        SetCatOrder();
        SetCostOrder();
        AuditTrailNoThrow(taDB, iFatal, CoreText::LocalBatchFailed, {error});
        return false;
    }
    for (const TSyncCommandData &command : commands)
        SendSyncCommand(uaCloudSynch, command);
    return true;
}
