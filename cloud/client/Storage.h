#pragma once
// The client of the object storage: TFirebaseStorage uploads, looks up, downloads and deletes the
// objects of one bucket at "/v0/b/<bucket>/o/<object name>" (the name one encoded path segment,
// "/" included), keeps every object it has seen in a dictionary, and can keep downloaded files
// in a cache folder of bounded size. TStorageObject is the metadata of one object as the service
// gives it and downloads its content.
//
// Threads: the asynchronous operations complete on the main thread. A download runs on a thread
// of its own ("StorageObject.DownloadToStream") and hands its result to the main thread; the
// cache folder is scanned on a thread of its own ("StorageObject.ScanCacheFolder"). The dictionary
// and the cache have a lock each; every operation may be called on any thread. The blocking
// operations run in the calling thread and raise EStorageObject (transport failures
// EFirebaseResponse).
#include "cloud/client/Interfaces.h"

#include <QDateTime>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IStorageObject {
public:
    virtual ~IStorageObject() = default;
    // Download of the object's content into the stream, from the cache when it holds the same
    // content (then the success callback runs at once), else over the network. The stream is
    // written on the main thread and must live until a callback ran. A download that ends
    // short, or whose size differs from the object's, never succeeds.
    virtual void DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnDownloadError OnError) = 0;
    virtual void DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnStorageError OnError) = 0;
    virtual void DownloadToStream(const TObjectName &ObjectName, QIODevice *Stream, TOnDownloadDeprecated OnSuccess,
                                  TOnDownloadError OnError) = 0;
    // Raises EStorageObject "Download failed: <status text>" when the service refuses.
    virtual void DownloadToStreamSynchronous(QIODevice *Stream) = 0;

    // The metadata; each getter raises EStorageObject "JSON field <key> missing" when the
    // service's answer lacks its key.
    // "name", whole or only the part behind its last "/".
    virtual QString ObjectName(bool IncludePath = true) const = 0;
    // The part of the name before its last "/" (empty without one), and its last element.
    virtual QString Path() const = 0;
    virtual QString LastPathElement() const = 0;
    virtual QString ContentType() const = 0;
    virtual qint64 Size() const = 0;
    virtual QString Bucket() const = 0;
    virtual QDateTime createTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual QDateTime updateTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    // The address of the content: the bucket's endpoint, the encoded name, "alt=media" and the
    // download token (a secret of the object: never logged).
    virtual QString DownloadUrl() const = 0;
    virtual QString DownloadToken() const = 0;
    // Base64 of the MD5 digest of the content.
    virtual QString MD5HashCode() const = 0;
    virtual QString storageClass() const = 0;
    virtual QString etag() const = 0;
    virtual qint64 generation() const = 0;
    virtual qint64 metaGeneration() const = 0;
    // Name of the object's file in the cache folder: lower-case hexadecimal MD5 of the UTF-8 name.
    virtual QString CacheFileName() const = 0;
};

class IFirebaseStorage {
public:
    // 500 MB, when the caller names no limit.
    static constexpr qint64 DefaultMaxCacheSpaceInBytes = 500LL * 1024 * 1024;

    virtual ~IFirebaseStorage() = default;
    // Metadata of an object; it enters the dictionary (an entry there is kept) and goes to the
    // success callback. Every failure goes to the error callback with the object name (with
    // RequestID for the second form), or, without one, to the debug log.
    virtual void Get(const TObjectName &ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError) = 0;
    virtual void Get(const TObjectName &ObjectName, const QString &RequestID, TOnStorageDeprecated OnGetStorage,
                     TOnRequestError OnGetError) = 0;
    virtual IStorageObjectPtr GetSynchronous(const TObjectName &ObjectName) = 0;
    // Get, then the object's download into Stream; OnGetStorage runs when the content is there.
    virtual void GetAndDownload(const TObjectName &ObjectName, QIODevice *Stream, TOnStorage OnGetStorage,
                                TOnStorageError OnGetError) = 0;
    virtual IStorageObjectPtr GetAndDownloadSynchronous(const TObjectName &ObjectName, QIODevice *Stream) = 0;
    // On success OnDelete runs first, then the object leaves the dictionary and the cache.
    virtual void Delete(const TObjectName &ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError) = 0;
    // Raises EStorageObject "Delete failed: <status text>".
    virtual void DeleteSynchronous(const TObjectName &ObjectName) = 0;
    // The stream's remaining bytes become the object's content.
    virtual void UploadFromStream(QIODevice *Stream, const TObjectName &ObjectName,
                                  const TRESTContentType &ContentType, TOnStorage OnUpload,
                                  TOnStorageError OnUploadError) = 0;
    virtual IStorageObjectPtr UploadSynchronousFromStream(QIODevice *Stream, const TObjectName &ObjectName,
                                                          const TRESTContentType &ContentType) = 0;

    // The cache of downloaded files. SetupCacheFolder raises EStorageObject "Invalid max cache
    // space" for a limit of 0 or less and "Empty cache folder not allowed"; it makes the folder
    // and starts the scan of what it holds.
    virtual void SetupCacheFolder(const QString &FolderName,
                                  qint64 MaxCacheSpaceInBytes = DefaultMaxCacheSpaceInBytes) = 0;
    virtual bool IsCacheInUse() const = 0;
    virtual bool IsCacheScanFinished() const = 0;
    // The object of that name from the dictionary; null when unknown.
    virtual IStorageObjectPtr GetObjectFromCache(const TObjectName &ObjectName) = 0;
    // The cached content of that object, open for reading at position 0; null when not cached.
    virtual std::unique_ptr<QIODevice> GetFileFromCache(const TObjectName &ObjectName) = 0;
    // Forgets every entry and deletes the cache folder with its files.
    virtual void ClearCache() = 0;
    virtual double CacheUsageInPercent() const = 0;
    // A size reduction had to remove a file that arrived after the last scan ended.
    virtual bool IsCacheOverflowed() const = 0;
};
using IFirebaseStoragePtr = std::shared_ptr<IFirebaseStorage>;

class TFirebaseStorage : public IFirebaseStorage, public std::enable_shared_from_this<TFirebaseStorage> {
public:
    // One file of the cache folder.
    struct TCacheFile {
        QString FileName; // full path
        QString MD5Hash;  // Base64 of the MD5 digest of the content
        QDateTime LastUpdate;
        qint64 FileSize = 0;
        // FSize 0: the file's own size.
        static TCacheFile AddToCache(const QString &FileName, qint64 FSize = 0);
    };

    // BucketName may carry "gs://" and a trailing "/"; Auth may be null (public objects only).
    static std::shared_ptr<TFirebaseStorage> Create(const QString &BucketName, IFirebaseAuthenticationPtr Auth);
    ~TFirebaseStorage() override;

    QString BucketName() const { return fBucket; }
    // The bucket as the endpoint takes it: without "gs://" and without a trailing "/".
    static QString BareBucketName(const QString &BucketName);

    void Get(const TObjectName &ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError) override;
    void Get(const TObjectName &ObjectName, const QString &RequestID, TOnStorageDeprecated OnGetStorage,
             TOnRequestError OnGetError) override;
    IStorageObjectPtr GetSynchronous(const TObjectName &ObjectName) override;
    void GetAndDownload(const TObjectName &ObjectName, QIODevice *Stream, TOnStorage OnGetStorage,
                        TOnStorageError OnGetError) override;
    IStorageObjectPtr GetAndDownloadSynchronous(const TObjectName &ObjectName, QIODevice *Stream) override;
    void Delete(const TObjectName &ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError) override;
    void DeleteSynchronous(const TObjectName &ObjectName) override;
    void UploadFromStream(QIODevice *Stream, const TObjectName &ObjectName, const TRESTContentType &ContentType,
                          TOnStorage OnUpload, TOnStorageError OnUploadError) override;
    IStorageObjectPtr UploadSynchronousFromStream(QIODevice *Stream, const TObjectName &ObjectName,
                                                  const TRESTContentType &ContentType) override;

    void SetupCacheFolder(const QString &FolderName,
                          qint64 MaxCacheSpaceInBytes = DefaultMaxCacheSpaceInBytes) override;
    bool IsCacheInUse() const override;
    bool IsCacheScanFinished() const override;
    IStorageObjectPtr GetObjectFromCache(const TObjectName &ObjectName) override;
    std::unique_ptr<QIODevice> GetFileFromCache(const TObjectName &ObjectName) override;
    void ClearCache() override;
    double CacheUsageInPercent() const override;
    bool IsCacheOverflowed() const override;

    // For the storage objects: copies the cached content into Stream when the cache holds the
    // object with the same MD5; stores downloaded content.
    bool LoadFromCache(const IStorageObject &Obj, QIODevice *Stream);
    void StoreInCache(const QString &CacheFileName, const QByteArray &Content);

protected:
    TFirebaseStorage(const QString &BucketName, IFirebaseAuthenticationPtr Auth);

private:
    // The response handler of a request answered by an object's metadata: the object enters the
    // dictionary, then Deliver hands it to the caller's callback of the request.
    using TDeliver = std::function<void(const IStorageObjectPtr &Obj, const TOnSuccess &Success)>;
    TOnFirebaseResp OnMetadata(const char *Handler, TDeliver Deliver);
    IStorageObjectPtr AddToDictionary(const TJSON &Metadata);
    void RemoveFromDictionaryAndCache(const TObjectName &ObjectName);
    TRequestResourceParam ObjectPath(const TObjectName &ObjectName) const;
    QString BaseURI() const;
    // Caller holds fScanSync.
    void ScanCacheFolder();
    void ReduceCacheSize();
    void RemoveCacheEntry(const QString &FileName);

    const QString fBucket;
    const IFirebaseAuthenticationPtr fAuth;
    mutable std::mutex fCSForStorageObjs; // guards fStorageObjs
    std::map<TObjectName, IStorageObjectPtr> fStorageObjs;
    mutable std::mutex fScanSync; // guards the cache members below
    QString fCacheFolder;         // with trailing "/"; empty: no cache
    qint64 fMaxCacheSpaceInBytes = 0;
    qint64 fCacheSpaceInBytes = 0;
    std::vector<TCacheFile> fCacheContent;
    // Milliseconds since 1970 UTC, 0 before: the end of the last scan, the newest file a size
    // reduction removed. Read without the lock.
    std::atomic<qint64> fScanFinished{0};
    std::atomic<qint64> fLastUpdateRemovedFromCache{0};
};

class TStorageObject : public IStorageObject, public std::enable_shared_from_this<TStorageObject> {
public:
    TStorageObject(std::weak_ptr<TFirebaseStorage> FirebaseStorage, const TJSON &Metadata);

    // Cache file name of any object name, and a name without its path.
    static QString CalcCacheFileName(const QString &NameWithPath);
    static QString GetObjectNameWithoutPath(const QString &NameWithPath);

    void DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnDownloadError OnError) override;
    void DownloadToStream(QIODevice *Stream, TOnDownload OnSuccess, TOnStorageError OnError) override;
    void DownloadToStream(const TObjectName &ObjectName, QIODevice *Stream, TOnDownloadDeprecated OnSuccess,
                          TOnDownloadError OnError) override;
    void DownloadToStreamSynchronous(QIODevice *Stream) override;

    QString ObjectName(bool IncludePath = true) const override;
    QString Path() const override;
    QString LastPathElement() const override;
    QString ContentType() const override;
    qint64 Size() const override;
    QString Bucket() const override;
    QDateTime createTime(TTimeZone TimeZone = tzLocalTime) const override;
    QDateTime updateTime(TTimeZone TimeZone = tzLocalTime) const override;
    QString DownloadUrl() const override;
    QString DownloadToken() const override;
    QString MD5HashCode() const override;
    QString storageClass() const override;
    QString etag() const override;
    qint64 generation() const override;
    qint64 metaGeneration() const override;
    QString CacheFileName() const override;

private:
    void InternalDownloadToStream(QIODevice *Stream, std::function<void()> OnSuccess,
                                  std::function<void(const QString &)> OnError);
    const TJSON &Field(const char *Key) const;
    QString Text(const char *Key) const;
    qint64 Int64(const char *Key) const;

    const std::weak_ptr<TFirebaseStorage> fFirebaseStorage;
    const TJSON fJSONObj;
};
