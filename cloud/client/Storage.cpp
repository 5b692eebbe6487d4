/*
 * Reads, uploads, downloads and deletes objects of one storage bucket and keeps downloaded content
 * in an optional folder on disk. Asynchronous calls send a request whose answer passes through
 * HandleResponse, becomes a TStorageObject built on the returned metadata and reaches the callback
 * carried in a TOnSuccess; the synchronous forms return the object or raise. A download asks the
 * cache first, then transfers on its own thread and hands the content to the main thread, which
 * writes the stream and the cache. The storage has two locks, fCSForStorageObjs for the objects by
 * name and fScanSync for the folder, its limit, file list and byte count. SetupCacheFolder must
 * run before anything is cached.
 */
#include "cloud/client/Storage.h"

#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/ServiceHandler.h"
#include "cloud/client/Services.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace {

// Names of the response handlers in the debug log.
const char *const OnGetResponse = "FirebaseStorage.OnGetResponse";
const char *const OnGetAndDownloadResponse = "FirebaseStorage.OnGetAndDownloadResponse";
const char *const OnUploadFromStream = "FirebaseStorage.OnUploadFromStream";
const char *const OnDelResponse = "FirebaseStorage.OnDelResponse";

// A reply that is not a success raises its error text, so the handler reports it.
TJSON CheckedMetadata(const IFirebaseResponsePtr &Resp)
{
    if (!Resp->StatusOk())
        throw EStorageObject(Resp->ErrorMsgOrStatusText());
    // Reached only for a success status, so the text of a failed reply is never parsed as
    // metadata.
    Resp->CheckForJSONObj();
    return Resp->GetContentAsJSONObj();
}

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Runs a function on a new thread of the given name; the thread object is released on the main
// thread when it has ended.
void RunOnOwnThread(const QString &Name, std::function<void()> Fn)
{
    QThread *thread = QThread::create(std::move(Fn));
    thread->setObjectName(Name);
    // The caller may be a thread without an event loop, where deleteLater would not run. The move
    // must come before start and from the creating thread, because Qt lets an object be moved only
    // by the thread it belongs to.
    if (QCoreApplication *app = QCoreApplication::instance())
        thread->moveToThread(app->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Base64 of the raw digest, the form in which cache entries are compared with the md5Hash of the
// metadata. CalcCacheFileName uses hex instead, since Base64 text may contain a slash.
QString Md5Base64(const QByteArray &Content)
{
    return QString::fromLatin1(QCryptographicHash::hash(Content, QCryptographicHash::Md5).toBase64());
}

} // namespace

// ---------------------------------------------------------------- TOnSuccess

TOnSuccess TOnSuccess::CreateStorage(TOnStorage OnStorage)
{
    // Each factory sets the case tag and only the members of that case. The record travels with
    // the request and comes back through GetOnSuccess, so the response handler must read the
    // members its sender filled.
    TOnSuccess s;
    s.OnSuccessCase = oscStorage;
    s.OnStorage = std::move(OnStorage);
    return s;
}

TOnSuccess TOnSuccess::CreateStorageDeprecated(TOnStorageDeprecated OnStorageDeprecated)
{
    TOnSuccess s;
    s.OnSuccessCase = oscStorageDeprecated;
    s.OnStorageDeprecated = std::move(OnStorageDeprecated);
    return s;
}

TOnSuccess TOnSuccess::CreateStorageUpload(TOnStorage OnStorageUpload, QIODevice *UpStream)
{
    TOnSuccess s;
    s.OnSuccessCase = oscStorageUpload;
    s.OnStorageUpload = std::move(OnStorageUpload);
    s.UpStream = UpStream;
    return s;
}

// Takes the error callback as well, because the download starts only after the metadata request
// has succeeded and needs a way of its own to report a failure.
TOnSuccess TOnSuccess::CreateStorageGetAndDownload(TOnStorage OnStorageGetAndDown, TOnRequestError OnStorageError,
                                                   QIODevice *DownStream)
{
    TOnSuccess s;
    s.OnSuccessCase = oscStorageGetAndDown;
    s.OnStorageGetAndDown = std::move(OnStorageGetAndDown);
    s.OnStorageError = std::move(OnStorageError);
    s.DownStream = DownStream;
    return s;
}

TOnSuccess TOnSuccess::CreateDelStorage(TOnDeleteStorage OnDelStorage)
{
    TOnSuccess s;
    s.OnSuccessCase = oscDelStorage;
    s.OnDelStorage = std::move(OnDelStorage);
    return s;
}

// ---------------------------------------------------------------- TFirebaseStorage

TFirebaseStorage::TFirebaseStorage(const QString &BucketName, IFirebaseAuthenticationPtr Auth)
    : fBucket(BareBucketName(BucketName)), fAuth(std::move(Auth))
{
}

TFirebaseStorage::~TFirebaseStorage() = default;

std::shared_ptr<TFirebaseStorage> TFirebaseStorage::Create(const QString &BucketName,
                                                           IFirebaseAuthenticationPtr Auth)
{
    // The constructor is protected so that every storage is shared (its objects and threads
    // hold it by reference).
    struct TShared : TFirebaseStorage {
        TShared(const QString &b, IFirebaseAuthenticationPtr a) : TFirebaseStorage(b, std::move(a)) {}
    };
    return std::make_shared<TShared>(BucketName, std::move(Auth));
}

QString TFirebaseStorage::BareBucketName(const QString &BucketName)
{
    QString bucket = BucketName.trimmed();
    if (bucket.startsWith(QLatin1String("gs://"), Qt::CaseInsensitive))
        bucket = bucket.mid(5);
    while (bucket.endsWith(QLatin1Char('/')))
        bucket.chop(1);
    return bucket;
}

// Asked anew for each request, so a changed base address applies from the next request on.
QString TFirebaseStorage::BaseURI() const { return TFirebaseServices::BaseAddress(TFirebaseServices::svcStorage); }

TRequestResourceParam TFirebaseStorage::ObjectPath(const TObjectName &ObjectName) const
{
    TRequestResourceParam path{QStringLiteral("v0"), QStringLiteral("b"), fBucket, QStringLiteral("o")};
    // A null name addresses the collection itself, as uploads need. An empty but non-null string
    // is still appended as a path element.
    if (!ObjectName.isNull())
        path.append(ObjectName);
    return path;
}

// Always returns the object just built from the metadata, even when the dictionary keeps an older
// one under that name. The new object refers to the storage weakly, so the dictionary and the
// storage do not keep each other alive.
IStorageObjectPtr TFirebaseStorage::AddToDictionary(const TJSON &Metadata)
{
    auto obj = std::make_shared<TStorageObject>(weak_from_this(), Metadata);
    const QString name = obj->ObjectName();
    std::lock_guard<std::mutex> guard(fCSForStorageObjs);
    fStorageObjs.emplace(name, obj); // an existing entry is kept
    return obj;
}

// The two locks are taken one after the other, never nested, so no lock order has to be kept
// between them.
void TFirebaseStorage::RemoveFromDictionaryAndCache(const TObjectName &ObjectName)
{
    {
        std::lock_guard<std::mutex> guard(fCSForStorageObjs);
        fStorageObjs.erase(ObjectName);
    }
    std::lock_guard<std::mutex> guard(fScanSync);
    if (!fCacheFolder.isEmpty())
        RemoveCacheEntry(fCacheFolder + TStorageObject::CalcCacheFileName(ObjectName));
}

// Builds the response handler shared by the metadata requests. It checks the reply, registers the
// object and passes it to Deliver with the callbacks of the request. All of this runs inside
// HandleResponse, so an exception from the caller's own callback is reported like a failed reply.
// Capturing self keeps the storage alive until the answer arrives; the storage must therefore be
// owned by a shared_ptr, as Create ensures.
TOnFirebaseResp TFirebaseStorage::OnMetadata(const char *Handler, TDeliver Deliver)
{
    auto self = shared_from_this();
    return [self, Handler, Deliver](const QString &RequestID, IFirebaseResponsePtr Resp) {
        HandleResponse(Handler, RequestID, Resp,
                       [&] { Deliver(self->AddToDictionary(CheckedMetadata(Resp)), Resp->GetOnSuccess()); });
    };
}

// The object name serves as the request ID, so the error callback receives the name of the object
// that failed.
void TFirebaseStorage::Get(const TObjectName &ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    request.SendRequest(ObjectPath(ObjectName), rmGET, std::nullopt, TQueryParams(), tmBearer,
                        OnMetadata(OnGetResponse,
                                   [](const IStorageObjectPtr &Obj, const TOnSuccess &Success) {
                                       if (Success.OnStorage)
                                           Success.OnStorage(Obj);
                                   }),
                        TOnRequestError(std::move(OnGetError)), TOnSuccess::CreateStorage(std::move(OnGetStorage)));
}

// Here the caller chooses the request ID, so the handler captures the object name to hand it back
// with the result.
void TFirebaseStorage::Get(const TObjectName &ObjectName, const QString &RequestID,
                           TOnStorageDeprecated OnGetStorage, TOnRequestError OnGetError)
{
    TFirebaseRequest request(BaseURI(), RequestID, fAuth);
    request.SendRequest(ObjectPath(ObjectName), rmGET, std::nullopt, TQueryParams(), tmBearer,
                        OnMetadata(OnGetResponse,
                                   [ObjectName](const IStorageObjectPtr &Obj, const TOnSuccess &Success) {
                                       if (Success.OnStorageDeprecated)
                                           Success.OnStorageDeprecated(ObjectName, Obj);
                                   }),
                        std::move(OnGetError), TOnSuccess::CreateStorageDeprecated(std::move(OnGetStorage)));
}

// Without callbacks there is no HandleResponse: a failed reply raises EStorageObject in the
// calling thread.
IStorageObjectPtr TFirebaseStorage::GetSynchronous(const TObjectName &ObjectName)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous(ObjectPath(ObjectName), rmGET, std::nullopt, TQueryParams(), tmBearer);
    return AddToDictionary(CheckedMetadata(resp));
}

// Two steps in a row: the metadata request, then the download started by its handler. The one
// error callback is given both to the request and to the TOnSuccess record, so a failure of either
// step reaches it. Stream is a plain pointer used only in the second step and must live until one
// of the callbacks has run.
void TFirebaseStorage::GetAndDownload(const TObjectName &ObjectName, QIODevice *Stream, TOnStorage OnGetStorage,
                                      TOnStorageError OnGetError)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    const TOnRequestError onError(OnGetError);
    request.SendRequest(ObjectPath(ObjectName), rmGET, std::nullopt, TQueryParams(), tmBearer,
                        OnMetadata(OnGetAndDownloadResponse,
                                   [](const IStorageObjectPtr &Obj, const TOnSuccess &Success) {
                                       Obj->DownloadToStream(Success.DownStream, Success.OnStorageGetAndDown,
                                                             TOnStorageError(Success.OnStorageError));
                                   }),
                        onError, TOnSuccess::CreateStorageGetAndDownload(std::move(OnGetStorage), onError, Stream));
}

IStorageObjectPtr TFirebaseStorage::GetAndDownloadSynchronous(const TObjectName &ObjectName, QIODevice *Stream)
{
    // The metadata come first because the download takes its token, expected size and hash from
    // them.
    IStorageObjectPtr obj = GetSynchronous(ObjectName);
    obj->DownloadToStreamSynchronous(Stream);
    return obj;
}

void TFirebaseStorage::Delete(const TObjectName &ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError)
{
    auto self = shared_from_this();
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    request.SendRequest(
        ObjectPath(ObjectName), rmDELETE, std::nullopt, TQueryParams(), tmBearer,
        [self, ObjectName](const QString &RequestID, IFirebaseResponsePtr Resp) {
            HandleResponse(OnDelResponse, RequestID, Resp, [&] {
                if (!Resp->StatusOk())
                    throw EStorageObject(Resp->ErrorMsgOrStatusText());
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnDelStorage)
                    success.OnDelStorage(ObjectName);
                // Runs after the result callback, so GetObjectFromCache can still find the object
                // during that callback.
                self->RemoveFromDictionaryAndCache(ObjectName);
            });
        },
        TOnRequestError(std::move(OnDelError)), TOnSuccess::CreateDelStorage(std::move(OnDelete)));
}

void TFirebaseStorage::DeleteSynchronous(const TObjectName &ObjectName)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous(ObjectPath(ObjectName), rmDELETE, std::nullopt, TQueryParams(), tmBearer);
    if (!resp->StatusOk())
        throw EStorageObject(QStringLiteral("Delete failed: ") + resp->StatusText());
    // Reached only after the service has confirmed the deletion; a failed one leaves the
    // dictionary and the cached file untouched.
    RemoveFromDictionaryAndCache(ObjectName);
}

namespace {

// The new object's name travels in the query, because an upload is posted to the bucket's
// collection and not to an object path.
TQueryParams UploadQuery(const TObjectName &ObjectName)
{
    TQueryParams query;
    query.insert(QStringLiteral("uploadType"), {QStringLiteral("media")});
    query.insert(QStringLiteral("name"), {ObjectName});
    return query;
}

} // namespace

// The reply to an upload is the metadata of the stored object, so it takes the same way as the
// reply to Get. The uploaded content is not put into the cache; a later download does that.
void TFirebaseStorage::UploadFromStream(QIODevice *Stream, const TObjectName &ObjectName,
                                        const TRESTContentType &ContentType, TOnStorage OnUpload,
                                        TOnStorageError OnUploadError)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    request.SendRequest(ObjectPath(QString()), rmPOST, Stream, ContentType, UploadQuery(ObjectName), tmBearer,
                        OnMetadata(OnUploadFromStream,
                                   [](const IStorageObjectPtr &Obj, const TOnSuccess &Success) {
                                       if (Success.OnStorageUpload)
                                           Success.OnStorageUpload(Obj);
                                   }),
                        TOnRequestError(std::move(OnUploadError)),
                        TOnSuccess::CreateStorageUpload(std::move(OnUpload), Stream));
}

IStorageObjectPtr TFirebaseStorage::UploadSynchronousFromStream(QIODevice *Stream, const TObjectName &ObjectName,
                                                                const TRESTContentType &ContentType)
{
    TFirebaseRequest request(BaseURI(), ObjectName, fAuth);
    IFirebaseResponsePtr resp = request.SendRequestSynchronous(ObjectPath(QString()), rmPOST, Stream, ContentType,
                                                               UploadQuery(ObjectName), tmBearer);
    return AddToDictionary(CheckedMetadata(resp));
}

// ---------------------------------------------------------------- cache

TFirebaseStorage::TCacheFile TFirebaseStorage::TCacheFile::AddToCache(const QString &FileName, qint64 FSize)
{
    // Builds the entry for a file already on disk. StoreInCache and the folder scan both use it,
    // so an entry has the same form whether it was stored in this run or found from an earlier
    // one.
    TCacheFile f;
    f.FileName = FileName;
    const QFileInfo info(FileName);
    // The scan passes no size, and an empty file has size 0; in both cases the size is read from
    // the disk.
    f.FileSize = FSize > 0 ? FSize : info.size();
    f.LastUpdate = info.lastModified().toUTC();
    QFile file(FileName);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The file is read in pieces, not loaded whole. If it cannot be opened, the hash is that of no
    // data, which does not match an object with content, so LoadFromCache treats it as a miss.
    if (file.open(QIODevice::ReadOnly))
        md5.addData(&file);
    f.MD5Hash = QString::fromLatin1(md5.result().toBase64());
    return f;
}

// Sets the folder and its limit, then lists the existing files on a thread of its own. The call
// returns before the scan is done; IsCacheScanFinished tells when it has ended. Calling it again
// replaces the folder and the list, while files in a former folder stay on disk.
void TFirebaseStorage::SetupCacheFolder(const QString &FolderName, qint64 MaxCacheSpaceInBytes)
{
    if (MaxCacheSpaceInBytes <= 0)
        throw EStorageObject("Invalid max cache space");
    if (FolderName.isEmpty())
        throw EStorageObject("Empty cache folder not allowed");
    {
        std::lock_guard<std::mutex> guard(fScanSync);
        // Ends in a slash, because cache file names are appended to it as plain text and compared
        // as whole paths.
        fCacheFolder = QDir::cleanPath(QDir(FolderName).absolutePath()) + QLatin1Char('/');
        fMaxCacheSpaceInBytes = MaxCacheSpaceInBytes;
        if (!QDir().mkpath(fCacheFolder))
            throw EStorageObject(QStringLiteral("Cache folder cannot be made: ") + fCacheFolder);
        fScanFinished = 0;
    }
    auto self = shared_from_this();
    RunOnOwnThread(QStringLiteral("StorageObject.ScanCacheFolder"), [self] {
        try {
            // Held for the whole scan, hashing included, so cache calls made meanwhile wait until
            // the list is complete.
            std::lock_guard<std::mutex> guard(self->fScanSync);
            self->ScanCacheFolder();
        } catch (const std::exception &e) {
            // An exception that left the thread function would end the program, so it stops here
            // in the log.
            TFirebaseHelpers::Log(QStringLiteral("StorageObject.ScanCacheFolder Exception: ") + ExceptionMessage(e));
        }
    });
}

// Rebuilds the list and the byte count from the disk, so entries stored between SetupCacheFolder
// and the scan are not counted twice. The caller holds fScanSync.
void TFirebaseStorage::ScanCacheFolder()
{
    fCacheSpaceInBytes = 0;
    fCacheContent.clear();
    // Without the Subdirectories flag only the folder itself is read, which suffices as cache file
    // names contain no slash.
    QDirIterator it(fCacheFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString file = it.next();
        fCacheContent.push_back(TCacheFile::AddToCache(file));
        fCacheSpaceInBytes += fCacheContent.back().FileSize;
    }
    ReduceCacheSize();
    // Set after the reduction, so files dropped by this scan are older than the mark and do not
    // count as an overflow.
    fScanFinished = NowMs();
}

// Removes the oldest files until the cache is below 90 percent of its limit. It runs after every
// scan and every stored file, so a cache that has reached 90 percent is brought back below it
// before it can reach its limit.
void TFirebaseStorage::ReduceCacheSize()
{
    std::stable_sort(fCacheContent.begin(), fCacheContent.end(),
                     [](const TCacheFile &a, const TCacheFile &b) { return a.LastUpdate < b.LastUpdate; });
    std::size_t removed = 0;
    // Multiplying both sides avoids fractions. With a limit of 1000 bytes and files of 400, 300
    // and 250, oldest first, 950 * 100 = 95000 is not below 90000, so the 400 go; 55000 is below
    // it and the loop ends. Exactly 900 bytes still removes a file.
    while (removed < fCacheContent.size() && fCacheSpaceInBytes * 100 >= fMaxCacheSpaceInBytes * 90) {
        const TCacheFile &oldest = fCacheContent[removed++];
        QFile::remove(oldest.FileName);
        fCacheSpaceInBytes -= oldest.FileSize;
        fLastUpdateRemovedFromCache = oldest.LastUpdate.toMSecsSinceEpoch();
    }
    // The removed files are the front of the sorted list, so they leave it in one step; the
    // reference used in the loop stays valid because the list does not change there.
    fCacheContent.erase(fCacheContent.begin(), fCacheContent.begin() + std::ptrdiff_t(removed));
}

// The caller holds fScanSync, and FileName must be the full path as stored in the list.
void TFirebaseStorage::RemoveCacheEntry(const QString &FileName)
{
    for (auto it = fCacheContent.begin(); it != fCacheContent.end(); ++it)
        if (it->FileName == FileName) {
            fCacheSpaceInBytes -= it->FileSize;
            fCacheContent.erase(it);
            break;
        }
    // Done even when no entry was found, so a file that is on disk but not in the list goes too.
    QFile::remove(FileName);
}

bool TFirebaseStorage::IsCacheInUse() const
{
    std::lock_guard<std::mutex> guard(fScanSync);
    return !fCacheFolder.isEmpty() && fMaxCacheSpaceInBytes > 0;
}

// The mark is 0 from SetupCacheFolder until the scan has ended. It is read atomically without
// fScanSync, so this call does not wait for a running scan.
bool TFirebaseStorage::IsCacheScanFinished() const { return fScanFinished.load() > 0; }

// Compares the time stamp of the last file dropped with the end of the scan. A later stamp means a
// file stored since the scan had to go again, so the limit is too small for the current use.
// Dropping files left from earlier runs does not count.
bool TFirebaseStorage::IsCacheOverflowed() const
{
    const qint64 removed = fLastUpdateRemovedFromCache.load();
    return removed > 0 && removed > fScanFinished.load();
}

double TFirebaseStorage::CacheUsageInPercent() const
{
    std::lock_guard<std::mutex> guard(fScanSync);
    // For 550 of 1000 bytes this gives 55.0; a limit that was never set gives 0 instead of a
    // division by zero.
    return fMaxCacheSpaceInBytes > 0 ? double(fCacheSpaceInBytes) * 100.0 / double(fMaxCacheSpaceInBytes) : 0.0;
}

// Looks only in the dictionary of objects already fetched in this run. It sends no request, does
// not look into the cache folder and returns null for an unknown name.
IStorageObjectPtr TFirebaseStorage::GetObjectFromCache(const TObjectName &ObjectName)
{
    std::lock_guard<std::mutex> guard(fCSForStorageObjs);
    const auto it = fStorageObjs.find(ObjectName);
    return it == fStorageObjs.end() ? nullptr : it->second;
}

// Returns null when no folder is set, the object is not listed or its file cannot be opened. Like
// the other cache calls it waits for a running scan.
std::unique_ptr<QIODevice> TFirebaseStorage::GetFileFromCache(const TObjectName &ObjectName)
{
    std::lock_guard<std::mutex> guard(fScanSync);
    if (fCacheFolder.isEmpty())
        return nullptr;
    const QString fileName = fCacheFolder + TStorageObject::CalcCacheFileName(ObjectName);
    for (const TCacheFile &f : fCacheContent)
        if (f.FileName == fileName) {
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly))
                return nullptr;
            // The content is copied into memory, so the caller can go on reading after the lock is
            // released, even if the file is then replaced or removed.
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(file.readAll());
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        }
    return nullptr;
}

// Removes the folder as well as its files. The folder setting stays, so the cache remains in use
// and StoreInCache makes the folder again.
void TFirebaseStorage::ClearCache()
{
    std::lock_guard<std::mutex> guard(fScanSync);
    fCacheContent.clear();
    fCacheSpaceInBytes = 0;
    if (!fCacheFolder.isEmpty())
        QDir(fCacheFolder).removeRecursively();
}

// Writes the cached content to Stream and returns true, or returns false when the object has to be
// downloaded. A null Stream still counts as a hit, with nothing written.
bool TFirebaseStorage::LoadFromCache(const IStorageObject &Obj, QIODevice *Stream)
{
    std::lock_guard<std::mutex> guard(fScanSync);
    if (fCacheFolder.isEmpty() || fMaxCacheSpaceInBytes <= 0)
        return false;
    const QString fileName = fCacheFolder + Obj.CacheFileName();
    const auto it = std::find_if(fCacheContent.begin(), fCacheContent.end(),
                                 [&](const TCacheFile &f) { return f.FileName == fileName; });
    // The file name depends only on the object's name, so the hash tells whether the cached
    // content is still that of these metadata. An object overwritten in the bucket has another
    // hash and is downloaded again.
    if (it == fCacheContent.end() || it->MD5Hash != Obj.MD5HashCode())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // A file changed behind the cache's back is not the object's content.
    if (Md5Base64(content) != it->MD5Hash)
        return false;
    // This raises instead of returning false: part of the content may already be in the stream,
    // and a download after it would append to that.
    if (Stream && Stream->write(content) != content.size())
        throw EStorageObject(QStringLiteral("The download could not be stored: ") + Stream->errorString());
    return true;
}

// Failing to write the file is only logged, because the caller has its content already. The name
// is the bare one from CacheFileName, without the folder.
void TFirebaseStorage::StoreInCache(const QString &CacheFileName, const QByteArray &Content)
{
    std::lock_guard<std::mutex> guard(fScanSync);
    if (fCacheFolder.isEmpty() || fMaxCacheSpaceInBytes <= 0)
        return;
    const QString fileName = fCacheFolder + CacheFileName;
    // The older content of the same object goes, whatever happens to the new one.
    RemoveCacheEntry(fileName);
    // A file that would fill the cache on its own is not kept at all.
    if (Content.size() >= fMaxCacheSpaceInBytes)
        return;
    // The folder may be gone since SetupCacheFolder, for example after ClearCache.
    QDir().mkpath(fCacheFolder);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a broken write
    // leaves no partial file under the cache name.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Content) != Content.size() || !file.commit()) {
        TFirebaseHelpers::Log(QStringLiteral("StorageObject.StoreInCache failed: ") + file.errorString());
        return;
    }
    // Made after the commit, because the time stamp and the hash are read from the finished file.
    TCacheFile entry = TCacheFile::AddToCache(fileName, Content.size());
    fCacheContent.push_back(entry);
    fCacheSpaceInBytes += entry.FileSize;
    ReduceCacheSize();
}

// ---------------------------------------------------------------- TStorageObject

TStorageObject::TStorageObject(std::weak_ptr<TFirebaseStorage> FirebaseStorage, const TJSON &Metadata)
    : fFirebaseStorage(std::move(FirebaseStorage)), fJSONObj(Metadata)
{
}

// Hex digits make a valid file name of fixed length out of any object name, slashes included, so
// all cached files lie flat in one folder.
QString TStorageObject::CalcCacheFileName(const QString &NameWithPath)
{
    return QString::fromLatin1(QCryptographicHash::hash(NameWithPath.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString TStorageObject::GetObjectNameWithoutPath(const QString &NameWithPath)
{
    // For "a/b/c.txt" the last slash is at 3, so the text from 4 on is "c.txt". Without a slash
    // the index is -1, and the whole name is returned.
    return NameWithPath.mid(NameWithPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// A missing field and a JSON null are treated alike: both raise. The reference points into
// fJSONObj and is valid as long as this object.
const TJSON &TStorageObject::Field(const char *Key) const
{
    const auto it = fJSONObj.find(Key);
    if (it == fJSONObj.end() || it->is_null())
        throw EStorageObject(QStringLiteral("JSON field %1 missing").arg(QLatin1String(Key)));
    return *it;
}

QString TStorageObject::Text(const char *Key) const
{
    const TJSON &v = Field(Key);
    // A value that is not a string is returned as its JSON text, so a number can be read as text
    // too.
    return v.is_string() ? FromStd(v.get<std::string>()) : FromStd(JSONText(v));
}

// The service writes its 64-bit numbers as strings; plain numbers are taken too.
qint64 TStorageObject::Int64(const char *Key) const
{
    const TJSON &v = Field(Key);
    if (v.is_number_integer())
        return v.get<qint64>();
    bool ok = false;
    // The string "1024" gives 1024. Text that is no number or does not fit 64 bits leaves ok
    // false, as does a value that is neither string nor integer, and each of these raises.
    const qint64 n = v.is_string() ? FromStd(v.get<std::string>()).toLongLong(&ok) : 0;
    if (!ok)
        throw EStorageObject(QStringLiteral("JSON field %1 is no number").arg(QLatin1String(Key)));
    return n;
}

QString TStorageObject::ObjectName(bool IncludePath) const
{
    const QString name = Text("name");
    return IncludePath ? name : GetObjectNameWithoutPath(name);
}

QString TStorageObject::Path() const
{
    const QString name = Text("name");
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    // "a/b/c.txt" gives "a/b", from which LastPathElement takes "b"; a name without a slash has an
    // empty path.
    return slash < 0 ? QString() : name.left(slash);
}

QString TStorageObject::LastPathElement() const { return GetObjectNameWithoutPath(Path()); }
QString TStorageObject::ContentType() const { return Text("contentType"); }
qint64 TStorageObject::Size() const { return Int64("size"); }
QString TStorageObject::Bucket() const { return Text("bucket"); }

QDateTime TStorageObject::createTime(TTimeZone TimeZone) const
{
    const QDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTime(Text("timeCreated"));
    // The decoded time is converted only for tzLocalTime; updateTime does the same.
    return TimeZone == tzLocalTime ? utc.toLocalTime() : utc;
}

QDateTime TStorageObject::updateTime(TTimeZone TimeZone) const
{
    const QDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTime(Text("updated"));
    return TimeZone == tzLocalTime ? utc.toLocalTime() : utc;
}

// Built from the metadata alone, without a request. It raises when bucket, name or download token
// is missing. "alt=media" asks for the content instead of the metadata.
QString TStorageObject::DownloadUrl() const
{
    TQueryParams query;
    query.insert(QStringLiteral("alt"), {QStringLiteral("media")});
    query.insert(QStringLiteral("token"), {DownloadToken()});
    return TFirebaseServices::BaseAddress(TFirebaseServices::svcStorage) +
           TFirebaseHelpers::EncodeResourceParams(
               {QStringLiteral("v0"), QStringLiteral("b"), Bucket(), QStringLiteral("o"), ObjectName()}) +
           TFirebaseHelpers::EncodeQueryParams(query);
}

QString TStorageObject::DownloadToken() const { return Text("downloadTokens"); }
QString TStorageObject::MD5HashCode() const { return Text("md5Hash"); }
QString TStorageObject::storageClass() const { return Text("storageClass"); }
QString TStorageObject::etag() const { return Text("etag"); }
qint64 TStorageObject::generation() const { return Int64("generation"); }
qint64 TStorageObject::metaGeneration() const { return Int64("metageneration"); }
QString TStorageObject::CacheFileName() const { return CalcCacheFileName(ObjectName()); }

// The overloads differ only in what their callbacks receive: here the object itself in both.
// Capturing self keeps the object alive until the callback has run.
void TStorageObject::DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnDownloadError OnError)
{
    auto self = shared_from_this();
    std::function<void(const QString &)> onError;
    // Without an error callback onError stays empty, and InternalDownloadToStream logs the failure
    // instead.
    if (OnError)
        onError = [self, OnError](const QString &msg) { OnError(self, msg); };
    InternalDownloadToStream(
        Stream, [self, OnSuccess] { if (OnSuccess) OnSuccess(self); }, onError);
}

// Here the error callback receives the object's name; GetAndDownload relies on this form to report
// with the same callback as its metadata request.
void TStorageObject::DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnStorageError OnError)
{
    auto self = shared_from_this();
    std::function<void(const QString &)> onError;
    if (OnError)
        onError = [self, OnError](const QString &msg) { OnError(self->ObjectName(), msg); };
    InternalDownloadToStream(
        Stream, [self, OnSuccess] { if (OnSuccess) OnSuccess(self); }, onError);
}

// ObjectName is only handed back to the success callback; what is downloaded depends on this
// object's own metadata.
void TStorageObject::DownloadToStream(const TObjectName &ObjectName, QIODevice *Stream,
                                      TOnDownloadDeprecated OnSuccess, TOnDownloadError OnError)
{
    auto self = shared_from_this();
    std::function<void(const QString &)> onError;
    if (OnError)
        onError = [self, OnError](const QString &msg) { OnError(self, msg); };
    InternalDownloadToStream(
        Stream, [self, ObjectName, OnSuccess] { if (OnSuccess) OnSuccess(ObjectName, self); }, onError);
}

namespace {

// What a finished download must show to count: the whole content, as large as the object says.
// Returns the failure text, empty when the content is complete.
QString DownloadFailure(const NetTransfer::TResult &r, qint64 ExpectedSize)
{
    // The order matters: without a response there is no status to judge, and with a bad status the
    // body is an error text whose size means nothing.
    if (!r.HasResponse)
        return NetTransfer::TransportErrorText(r);
    if (r.Status != 200)
        return r.StatusText;
    // A transfer can break off after the 200 has arrived, so the status alone does not prove a
    // whole body.
    if (r.Error != QNetworkReply::NoError)
        return QStringLiteral("Download incomplete: ") + NetTransfer::TransportErrorText(r);
    // A negative size means the metadata gave none, and the comparison is left out.
    if (ExpectedSize >= 0 && r.Body.size() != ExpectedSize)
        return QStringLiteral("Download incomplete: %1 of %2 bytes").arg(r.Body.size()).arg(ExpectedSize);
    return QString();
}

NetTransfer::TTransfer DownloadTransfer(const QString &Url)
{
    NetTransfer::TTransfer transfer;
    transfer.Url = QUrl::fromEncoded(Url.toUtf8(), QUrl::StrictMode);
    transfer.Verb = "GET";
    return transfer;
}

} // namespace

// Common path of the asynchronous downloads. A cache hit calls OnSuccess at once, inside this call
// and on the caller's thread; a download reports later on the main thread. Stream is not owned and
// must stay valid until a callback has run. After the application has terminated neither callback
// is called.
void TStorageObject::InternalDownloadToStream(QIODevice *Stream, std::function<void()> OnSuccess,
                                              std::function<void(const QString &)> OnError)
{
    std::shared_ptr<TFirebaseStorage> storage = fFirebaseStorage.lock();
    // The one failure raised directly to the caller: without the storage there is no cache to ask
    // or fill.
    if (!storage)
        throw EStorageObject("Storage reference missing");
    // Failures reach the caller queued to the main thread, never inside this call.
    auto fail = [OnError](const QString &msg) {
        NetTransfer::PostToMainThread([OnError, msg] {
            // Checked when the queued call runs, not when the failure occurs, as the application
            // may have ended in between.
            if (TFirebaseHelpers::AppIsTerminated() || !OnError) {
                TFirebaseHelpers::Log(QStringLiteral("StorageObject.DownloadToStream Exception: ") + msg);
                return;
            }
            try {
                OnError(msg);
            } catch (const std::exception &e) {
                TFirebaseHelpers::Log(QStringLiteral("StorageObject.DownloadToStream Exception: ") +
                                      ExceptionMessage(e));
            }
        });
    };
    NetTransfer::TTransfer transfer;
    qint64 expectedSize = -1;
    QString cacheFileName;
    // All metadata are read here, before the thread starts, so a missing field is reported without
    // a transfer. An exception thrown by OnSuccess after a cache hit is reported the same way.
    try {
        if (storage->LoadFromCache(*this, Stream)) {
            OnSuccess();
            return;
        }
        transfer = DownloadTransfer(DownloadUrl());
        cacheFileName = CacheFileName();
        if (fJSONObj.contains("size"))
            expectedSize = Size();
    } catch (const std::exception &e) {
        fail(ExceptionMessage(e));
        return;
    }
    // The thread holds the object and the storage by shared pointers, so the caller may drop both
    // while the transfer runs.
    auto self = shared_from_this();
    RunOnOwnThread(QStringLiteral("StorageObject.DownloadToStream"), [self, storage, transfer, expectedSize,
                                                                       cacheFileName, Stream, OnSuccess, fail] {
        NetTransfer::TResult r;
        try {
            r = NetTransfer::RunBlocking(transfer);
        } catch (const std::exception &e) {
            fail(ExceptionMessage(e));
            return;
        }
        const QString failure = DownloadFailure(r, expectedSize);
        if (!failure.isEmpty()) {
            fail(failure);
            return;
        }
        // The stream is touched only on the main thread, and only once the whole content is known
        // to be complete, so a broken transfer writes nothing to it.
        NetTransfer::PostToMainThread([storage, r, cacheFileName, Stream, OnSuccess, fail] {
            if (TFirebaseHelpers::AppIsTerminated())
                return;
            try {
                if (Stream && Stream->write(r.Body) != r.Body.size())
                    throw EStorageObject(QStringLiteral("The download could not be stored: ") + Stream->errorString());
                // Comes after the stream write, so content the caller could not take is not
                // cached. It runs before OnSuccess, so the callback already finds the file in the
                // cache.
                storage->StoreInCache(cacheFileName, r.Body);
                OnSuccess();
            } catch (const std::exception &e) {
                // Also catches what OnSuccess throws, so the error callback can follow a success
                // callback that failed.
                fail(ExceptionMessage(e));
            }
        });
    });
}

// Blocks the calling thread until the content is in Stream, and raises on failure. An expired
// storage is accepted here: the download then runs without a cache.
void TStorageObject::DownloadToStreamSynchronous(QIODevice *Stream)
{
    std::shared_ptr<TFirebaseStorage> storage = fFirebaseStorage.lock();
    if (storage && storage->LoadFromCache(*this, Stream))
        return;
    const NetTransfer::TResult r = NetTransfer::RunBlocking(DownloadTransfer(DownloadUrl()));
    // A transport failure raises EFirebaseResponse, while a refused or incomplete download raises
    // EStorageObject, so callers can tell the two apart.
    if (!r.HasResponse)
        throw EFirebaseResponse(NetTransfer::TransportErrorText(r));
    if (r.Status != 200)
        throw EStorageObject(QStringLiteral("Download failed: ") + r.StatusText);
    // Response and status are already checked, so only an incomplete body can still be found here.
    const QString failure = DownloadFailure(r, fJSONObj.contains("size") ? Size() : -1);
    if (!failure.isEmpty())
        throw EStorageObject(failure);
    if (Stream && Stream->write(r.Body) != r.Body.size())
        throw EStorageObject(QStringLiteral("The download could not be stored: ") + Stream->errorString());
    if (storage)
        storage->StoreInCache(CacheFileName(), r.Body);
}
