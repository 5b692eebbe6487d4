// The requests of the cloud backups: the backup documents of the account in Firestore and their
// archives in the object storage. Everything here runs on the main thread; every callback is
// delivered there by the client.
#include "cloud/sync/CloudSynch.h"

#include "base/DateTimeBase.h"
#include "cloud/client/Storage.h"
#include "cloud/sync/CloudStrings.h"
#include "data/MainData.h"
#include "platform/SystemIdentity.h"

#include <QPointer>

namespace {

// Content type of the backup archives in the storage.
const QString ZipContentType = QStringLiteral("application/zip");

} // namespace

void TCloudSynchThread::RequestListOfDBBackups(TOnDBBackupRequest OnDBBackupRequest)
{
    fOnDBBackupRequest = std::move(OnDBBackupRequest);
    // Backups are never deleted, so an account collects more than one page of them over the
    // years; every page is read before the receiver gets the list.
    auto list = std::make_shared<TDBBackupDocList>();
    QPointer<TCloudSynchThread> self(this);
    auto deliver = [self](std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg) {
        if (!self || !self->fOnDBBackupRequest)
            return;
        TOnDBBackupRequest receiver = std::move(self->fOnDBBackupRequest);
        self->fOnDBBackupRequest = nullptr;
        receiver(std::move(List), ErrMsg);
    };
    auto readPage = std::make_shared<std::function<void(const QString &PageToken)>>();
    std::weak_ptr<std::function<void(const QString &)>> weakRead = readPage;
    *readPage = [self, list, deliver, weakRead](const QString &PageToken) {
        if (!self)
            return;
        TQueryParams params;
        if (self->DBBackupPageSize > 0)
            params[QStringLiteral("pageSize")] = QStringList{QString::number(self->DBBackupPageSize)};
        if (!PageToken.isEmpty())
            params[QStringLiteral("pageToken")] = QStringList{PageToken};
        IFirestoreDatabasePtr db;
        try {
            db = self->fConfig->Database();
        } catch (const std::exception &e) {
            deliver(nullptr, CloudText::DBBackupListFailed.arg(QString::fromUtf8(e.what())));
            return;
        }
        auto keep = weakRead.lock();
        db->Get(
            {QStringLiteral("licenses"), self->fAccountElement, QStringLiteral("dbBackups")}, params,
            [list, deliver, keep](const QString &, IFirestoreDocumentsPtr Docs) {
                try {
                    if (Docs) {
                        for (const IFirestoreDocumentPtr &doc : *Docs)
                            list->push_back(TDBBackupDoc::LoadFromDocument(doc));
                        if (Docs->MorePagesToLoad() && keep) {
                            (*keep)(Docs->PageToken());
                            return;
                        }
                    }
                } catch (const std::exception &e) {
                    deliver(nullptr, CloudText::DBBackupListFailed.arg(QString::fromUtf8(e.what())));
                    return;
                }
                if (list->empty())
                    deliver(nullptr, CloudText::NoDBBackups);
                else
                    deliver(std::make_unique<TDBBackupDocList>(std::move(*list)), QString());
            },
            [deliver](const QString &, const QString &ErrMsg) {
                deliver(nullptr, CloudText::DBBackupListFailed.arg(ErrMsg));
            });
    };
    (*readPage)(QString());
}

void TCloudSynchThread::StoreNewDBBackupDoc(int NoJournal, int NoExpenses, int NoCost, int NoCostGroup,
                                            int NoPersonal, int NoCat, TOnDocument OnDocument,
                                            TOnRequestError OnRequestError)
{
    try {
        IFirestoreDatabasePtr db = fConfig->Database();
        std::shared_ptr<TDBBackupDoc> doc = TDBBackupDoc::Create(fAccountElement, *db);
        doc->UID = fAuthUID;
        doc->UserEMail = fAuthEMail;
        doc->InstanceID = fSystemID;
        doc->DBID = fDBID;
        doc->SystemName = TInstance::GetCurrentSystemName();
        doc->SystemInfo = TInstance::GetCurrentSystemInfo();
        doc->LastSynchTime = fLastUTCSynch.isValid() ? QtToDateTime(fLastUTCSynch.toLocalTime()) : 0;
        doc->NoJournal = NoJournal;
        doc->NoExpenses = NoExpenses;
        doc->NoCost = NoCost;
        doc->NoCostGroup = NoCostGroup;
        doc->NoPersonal = NoPersonal;
        doc->NoCat = NoCat;
        db->InsertOrUpdateDocument(doc->SaveObjectToDocument({omSupressSaveDefVal}), {}, std::move(OnDocument),
                                   std::move(OnRequestError));
    } catch (const std::exception &e) {
        if (OnRequestError)
            OnRequestError(QString(), QString::fromUtf8(e.what()));
    }
}

void TCloudSynchThread::UploadDBBackupFile(const QString &DocID, std::shared_ptr<QIODevice> ZipStream,
                                           TOnStorage OnUploaded, TOnStorageError OnFailed)
{
    const QString objectName = TDBBackupDoc::StorageObjectName(fAccountElement, DocID);
    try {
        if (!ZipStream || !ZipStream->isOpen())
            throw std::runtime_error("Backup archive not open");
        ZipStream->seek(0);
        const qint64 size = ZipStream->size();
        IFirebaseStoragePtr storage = fConfig->Storage();
        IFirestoreDatabasePtr db = fConfig->Database();
        const TRequestResourceParam docPath = TDBBackupDoc::DBPath(fAccountElement, DocID);
        // The size goes into the document only once the archive is there: a document whose
        // upload failed lists 0 Bytes and never claims an archive that does not exist. The
        // caller hears of the upload when the patch is done (or failed, which leaves the size
        // at 0 and the archive usable), so that a list read then shows the size.
        storage->UploadFromStream(
            ZipStream.get(), objectName, ZipContentType,
            [ZipStream, db, docPath, size, OnUploaded](IStorageObjectPtr Obj) {
                auto done = [Obj, OnUploaded] {
                    if (OnUploaded)
                        OnUploaded(Obj);
                };
                try {
                    auto part = TFirestoreDocument::Create(docPath, *db);
                    part->AddOrUpdateField(QStringLiteral("storageSize"),
                                           TJSON{{"integerValue", std::to_string(size)}});
                    db->PatchDocument(
                        docPath, part, {QStringLiteral("storageSize")},
                        [done](const QString &, IFirestoreDocumentPtr) { done(); },
                        [done](const QString &, const QString &) { done(); });
                } catch (const std::exception &) {
                    done();
                }
            },
            [ZipStream, OnFailed](const TObjectName &ObjectName, const QString &ErrMsg) {
                if (OnFailed)
                    OnFailed(ObjectName, ErrMsg);
            });
    } catch (const std::exception &e) {
        if (OnFailed)
            OnFailed(objectName, QString::fromUtf8(e.what()));
    }
}

void TCloudSynchThread::DownloadDBBackupFile(const QString &DocID, TOnStorage OnFound, TOnStorageError OnFailed)
{
    const QString objectName = TDBBackupDoc::StorageObjectName(fAccountElement, DocID);
    try {
        fConfig->Storage()->Get(objectName, std::move(OnFound), OnFailed);
    } catch (const std::exception &e) {
        if (OnFailed)
            OnFailed(objectName, QString::fromUtf8(e.what()));
    }
}

void TCloudSynchThread::RequestDBBackupSynchTime(const QString &DocID,
                                                 std::function<void(const QDateTime &LastSynchUTC)> OnResult)
{
    if (!OnResult)
        return;
    try {
        fConfig->Database()->Get(
            TDBBackupDoc::DBPath(fAccountElement, DocID), {},
            [OnResult](const QString &, IFirestoreDocumentsPtr Docs) {
                QDateTime position;
                try {
                    if (Docs && Docs->Count() == 1) {
                        std::shared_ptr<TDBBackupDoc> doc = TDBBackupDoc::LoadFromDocument(Docs->Document(0));
                        if (doc->LastSynchTime > 0)
                            position = DateTimeToQt(doc->LastSynchTime).toUTC();
                    }
                } catch (const std::exception &) {
                    position = QDateTime();
                }
                OnResult(position);
            },
            [OnResult](const QString &, const QString &) { OnResult(QDateTime()); });
    } catch (const std::exception &) {
        OnResult(QDateTime());
    }
}

void TCloudSynchThread::ReservePendingCommands()
{
    if (!fDataModule || fStopped || !fDataModule->IsConnected())
        return;
    std::vector<std::pair<qint64, QString>> reserve;
    std::vector<qint64> written;
    {
        std::lock_guard<std::mutex> guard(fLock);
        // The command the writer works on may be waiting for the main thread to note its id.
        // The rows written meanwhile leave table Sync now, so that the copy does not hold
        // them as still to be sent.
        if (fTaken.Row > 0 && fTaken.Epoch == fFileEpoch.load() && !fTaken.DocId.isEmpty())
            reserve.push_back({fTaken.Row, fTaken.DocId});
        for (const std::deque<TQueued> *list : {&fQueue, &fOverflow})
            for (const TQueued &q : *list)
                if (RowOfCurrentFile(q) && !q.Reserved && q.Cmd && q.Cmd->SyncDoc())
                    reserve.push_back({q.Row, q.Cmd->SyncDoc()->SynclID()});
        written.swap(fWrittenRows);
    }
    if (reserve.empty() && written.empty())
        return;
    try {
        fDataModule->SyncBookkeeping(written, reserve);
    } catch (...) {
        std::lock_guard<std::mutex> guard(fLock);
        fWrittenRows.insert(fWrittenRows.begin(), written.begin(), written.end());
        throw;
    }
    std::lock_guard<std::mutex> guard(fLock);
    for (std::deque<TQueued> *list : {&fQueue, &fOverflow})
        for (TQueued &q : *list)
            for (const auto &r : reserve)
                if (q.Row == r.first && RowOfCurrentFile(q))
                    q.Reserved = true;
}

void TCloudSynchThread::RestartAfterRestore()
{
    if (fStopped)
        return;
    {
        std::lock_guard<std::mutex> guard(fLock);
        ++fFileEpoch;
        fQueue.clear();
        fOverflow.clear();
        fWrittenRows.clear();
    }
    fWake.notify_all();
    // The subscription's query names the position it starts from: a new one is needed. Without
    // a running listener the next sign-in subscribes from the new position.
    const bool wasListening = fListening;
    if (fSubscribed || fListening) {
        fListening = false;
        fSubscribed = false;
        try {
            fConfig->Database()->StopListener(true);
        } catch (const std::exception &e) {
            Report(TSyncCmd::OnError, QString::fromUtf8(e.what()));
        }
    }
    if (wasListening) {
        fListenerConnected = false;
        StartListening();
    }
}
