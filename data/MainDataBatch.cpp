// Batches of local writes: a long run of them (the import) in one transaction per batch, its
// sync commands written ahead in it and handed over after the commit. Main thread only.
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
    if (fSyncSink) {
        // The batch is the outermost write scope: the stores' writes and their rows of table Sync
        // become savepoints of it, and the commands wait for its commit.
        try {
            fBatchScope.emplace(OpenWriteScope());
        } catch (const std::exception &) {
            return false;
        }
    } else if (!Database().transaction()) {
        return false;
    }
    fLocalBatch = true;
    return true;
}

bool TDataMain::CommitLocalBatch()
{
    if (!fLocalBatch)
        return true;
    fLocalBatch = false;
    if (fBatchScope) {
        try {
            // Ending the scope commits it and hands its commands over; a command the
            // synchronisation does not take stays in table Sync for the next start.
            TWriteScope scope(std::move(*fBatchScope));
            fBatchScope.reset();
        } catch (const std::exception &e) {
            // The scope rolled the batch back and rebuilt the caches already.
            AuditTrailNoThrow(taDB, iFatal, CoreText::LocalBatchFailed, {QString::fromUtf8(e.what())});
            return false;
        }
        return true;
    }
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
    return true;
}
