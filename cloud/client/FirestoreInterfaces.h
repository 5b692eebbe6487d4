#pragma once
// The Firestore side of the cloud client: documents and document lists, structured queries and
// their filters, write transactions with their field transforms and the commit answer. Objects
// are shared through std::shared_ptr (the interfaces are reference-counted); JSON is the
// order-keeping nlohmann::ordered_json (TJSON) of FirebaseHelpers.h.
#include "cloud/client/Errors.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Interfaces.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class IFirestoreDocument;
class IFirestoreDocuments;
class IFirestoreDatabase;
class IStructuredQuery;
class IQueryFilter;
class IFirestoreWriteTransaction;
class IFirestoreDocTransform;
class IFirestoreCommitTransaction;
using IFirestoreDocumentPtr = std::shared_ptr<IFirestoreDocument>;
using IFirestoreDocumentsPtr = std::shared_ptr<IFirestoreDocuments>;
using IFirestoreDatabasePtr = std::shared_ptr<IFirestoreDatabase>;
using IStructuredQueryPtr = std::shared_ptr<IStructuredQuery>;
using IQueryFilterPtr = std::shared_ptr<IQueryFilter>;
using IFirestoreWriteTransactionPtr = std::shared_ptr<IFirestoreWriteTransaction>;
using IFirestoreDocTransformPtr = std::shared_ptr<IFirestoreDocTransform>;
using IFirestoreCommitTransactionPtr = std::shared_ptr<IFirestoreCommitTransaction>;

// The type of a field value, named after the one member of its value object.
enum TFirestoreFieldType {
    fftNull,
    fftBoolean,
    fftInteger,
    fftDouble,
    fftTimeStamp,
    fftString,
    fftBytes,
    fftReference,
    fftGeoPoint,
    fftArray,
    fftMap
};

struct TLocationCoord2D {
    double Latitude = 0;
    double Longitude = 0;
};

// ---------------------------------------------------------------- object-document mapper options

enum TOTDMapperOption {
    omSupressSaveDefVal,
    omSupressSavePrivateFields,
    omSupressSaveProtectedFields,
    omSupressSavePublicFields,
    omSupressSavePublishedFields,
    omEliminateFieldPrefixF,
    omSaveEnumAsString
};

// A set of mapper options.
class TOTDMapperOptions {
public:
    TOTDMapperOptions() = default;
    TOTDMapperOptions(std::initializer_list<TOTDMapperOption> Options)
    {
        for (TOTDMapperOption o : Options)
            fBits |= Bit(o);
    }
    bool Contains(TOTDMapperOption Option) const { return (fBits & Bit(Option)) != 0; }
    TOTDMapperOptions operator+(TOTDMapperOption Option) const
    {
        TOTDMapperOptions r(*this);
        r.fBits |= Bit(Option);
        return r;
    }
    bool operator==(const TOTDMapperOptions &Other) const { return fBits == Other.fBits; }
    bool operator!=(const TOTDMapperOptions &Other) const { return fBits != Other.fBits; }

private:
    static std::uint32_t Bit(TOTDMapperOption o) { return std::uint32_t(1) << int(o); }
    std::uint32_t fBits = 0;
};

// ---------------------------------------------------------------- callbacks

// TOnDocument, TOnDocuments, TOnChangedDocument and TOnDeletedDocument are declared with the
// success record in Interfaces.h.

// Events of the listen channel (see FSListenerThread.h). RequestId names the listener
// ("FSListener for 1 target(s)").
using TOnStopListenEvent = std::function<void(const QString &RequestId)>;
// The older form of the stop event, without the listener's name.
using TNotifyEvent = std::function<void()>;
// After the server refused the token: whether the renewal that followed succeeded.
using TOnAuthRevokedEvent = std::function<void(bool TokenRenewPassed)>;
using TOnConnectionStateChange = std::function<void(bool ListenerConnected)>;

// ---------------------------------------------------------------- documents

// A Firestore document in the JSON form of the REST interface. Field names are compared
// ignoring case. Raises EFirestoreDocument for a missing field, a bad index or a malformed value.
// References to JSON returned by the document stay valid until the document is changed or freed.
class IFirestoreDocument {
public:
    // A name and value object, as the one member of a value object or a field of a document.
    using TPair = std::pair<QString, TJSON>;

    virtual ~IFirestoreDocument() = default;
    // The full resource name, or without FullPath the text behind its last "/" (the document id).
    virtual QString DocumentName(bool FullPath) const = 0;
    virtual QStringList DocumentFullPath() const = 0;
    // The path segments behind "projects/*/databases/*/documents".
    virtual QStringList DocumentPathWithinDatabase() const = 0;
    // Invalid (null) when the document carries no such time.
    virtual QDateTime CreateTime(TTimeZone TimeZone = tzUTC) const = 0;
    virtual QDateTime UpdateTime(TTimeZone TimeZone = tzUTC) const = 0;

    virtual int CountFields() const = 0;
    virtual QString FieldName(int Ind) const = 0;
    // The value object, or nullptr when there is no such field.
    virtual const TJSON *FieldByName(const QString &FieldName) const = 0;
    virtual const TJSON &FieldValue(int Ind) const = 0;
    virtual TFirestoreFieldType FieldType(int Ind) const = 0;
    virtual TFirestoreFieldType FieldTypeByName(const QString &FieldName) const = 0;
    virtual QStringList AllFields() const = 0;
    // The JSON value inside the field's value object (the text of a "stringValue", ...).
    virtual TJSON GetValue(int Ind) const = 0;
    virtual TJSON GetValue(const QString &FieldName) const = 0;

    virtual QString GetStringValue(const QString &FieldName) const = 0;
    virtual QString GetStringValueDef(const QString &FieldName, const QString &Default) const = 0;
    virtual int GetIntegerValue(const QString &FieldName) const = 0;
    virtual int GetIntegerValueDef(const QString &FieldName, int Default) const = 0;
    virtual qint64 GetInt64Value(const QString &FieldName) const = 0;
    virtual qint64 GetInt64ValueDef(const QString &FieldName, qint64 Default) const = 0;
    virtual double GetDoubleValue(const QString &FieldName) const = 0;
    virtual double GetDoubleValueDef(const QString &FieldName, double Default) const = 0;
    virtual bool GetBoolValue(const QString &FieldName) const = 0;
    virtual bool GetBoolValueDef(const QString &FieldName, bool Default) const = 0;
    virtual QDateTime GetTimeStampValue(const QString &FieldName, TTimeZone TimeZone = tzUTC) const = 0;
    virtual QDateTime GetTimeStampValueDef(const QString &FieldName, const QDateTime &Default,
                                           TTimeZone TimeZone = tzUTC) const = 0;
    virtual TLocationCoord2D GetGeoPoint(const QString &FieldName) const = 0;
    virtual QString GetReference(const QString &FieldName) const = 0;
    virtual QByteArray GetBytes(const QString &FieldName) const = 0;

    // Element value objects; empty when the field or its array is missing.
    virtual std::vector<TJSON> GetArrayValues(const QString &FieldName) const = 0;
    // For each element, its "mapValue"."fields" object.
    virtual std::vector<TJSON> GetArrayMapValues(const QString &FieldName) const = 0;
    virtual QStringList GetArrayStringValues(const QString &FieldName) const = 0;
    virtual int GetArraySize(const QString &FieldName) const = 0;
    virtual TFirestoreFieldType GetArrayType(const QString &FieldName, int Index) const = 0;
    virtual TPair GetArrayItem(const QString &FieldName, int Index) const = 0;
    virtual TJSON GetArrayValue(const QString &FieldName, int Index) const = 0;

    virtual int GetMapSize(const QString &FieldName) const = 0;
    virtual TFirestoreFieldType GetMapType(const QString &FieldName, int Index) const = 0;
    virtual QString GetMapSubFieldName(const QString &FieldName, int Index) const = 0;
    // The value object of the map's Index-th field.
    virtual TJSON GetMapValue(const QString &FieldName, int Index) const = 0;
    // The value object of the sub-field (name compared exactly), or nullptr.
    virtual const TJSON *GetMapValue(const QString &FieldName, const QString &SubFieldName) const = 0;
    virtual std::vector<TJSON> GetMapValues(const QString &FieldName) const = 0;

    // Both return the document itself, or nullptr when no std::shared_ptr owns it.
    virtual IFirestoreDocumentPtr AddOrUpdateField(const TPair &Field) = 0;
    virtual IFirestoreDocumentPtr AddOrUpdateField(const QString &FieldName, const TJSON &Val) = 0;

    // The document's JSON object, still the document's.
    virtual const TJSON &AsJSON() const = 0;
    virtual IFirestoreDocumentPtr Clone() const = 0;
    // Writes the object's mapped fields into the document and returns a copy of the result.
    virtual IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options) = 0;
};

class TFirestoreDocsEnumerator;

// A list of documents, the result of a read or a query.
class IFirestoreDocuments {
public:
    using const_iterator = std::vector<IFirestoreDocumentPtr>::const_iterator;

    virtual ~IFirestoreDocuments() = default;
    // The enumerator refers to this list without holding it.
    virtual std::unique_ptr<TFirestoreDocsEnumerator> GetEnumerator() const = 0;
    virtual int Count() const = 0;
    virtual IFirestoreDocumentPtr Document(int Ind) const = 0;
    virtual QDateTime ServerTimeStamp(TTimeZone TimeZone = tzUTC) const = 0;
    virtual int SkippedResults() const = 0;
    virtual bool MorePagesToLoad() const = 0;
    virtual QString PageToken() const = 0;
    // Adds "pageToken" when there is a token.
    virtual void AddPageTokenToNextQuery(TQueryParams &Query) const = 0;

    virtual const_iterator begin() const = 0;
    virtual const_iterator end() const = 0;
};

// ---------------------------------------------------------------- structured queries

enum TWhereOperator {
    woUnspecific,
    woLessThan,
    woLessThanOrEqual,
    woGreaterThan,
    woGreaterThanOrEqual,
    woEqual,
    woNotEqual,
    woArrayContains,
    woInArray,
    woArrayContainsAny,
    woNotInArray
};
enum TCompostiteOperation { coUnspecific, coAnd };
enum TOrderDirection { odUnspecified, odAscending, odDescending };

// One field filter of a query.
class IQueryFilter {
public:
    virtual ~IQueryFilter() = default;
    virtual void AddPair(const QString &Str, const TJSON &Val) = 0;
    virtual void AddPair(const QString &Str, const QString &Val) = 0;
    // A copy of the filter object.
    virtual TJSON AsJSON() const = 0;
    // A short readable description, such as Updated>12.03.2025 10:00:00.
    virtual QString GetInfo() const = 0;
};

// A structured query built step by step; each builder returns the query itself (it must be
// owned by a std::shared_ptr).
class IStructuredQuery {
public:
    virtual ~IStructuredQuery() = default;
    virtual IStructuredQueryPtr Select(const QStringList &FieldRefs) = 0;
    virtual IStructuredQueryPtr Collection(const QString &CollectionId, bool IncludesDescendants) = 0;
    virtual IStructuredQueryPtr QueryForFieldFilter(const IQueryFilterPtr &Filter) = 0;
    virtual IStructuredQueryPtr QueryForCompositeFilter(TCompostiteOperation CompostiteOperation,
                                                        const std::vector<IQueryFilterPtr> &Filters) = 0;
    virtual IStructuredQueryPtr OrderBy(const QString &FieldRef, TOrderDirection Direction) = 0;
    virtual IStructuredQueryPtr StartAt(const IFirestoreDocumentPtr &Cursor, bool Before) = 0;
    virtual IStructuredQueryPtr EndAt(const IFirestoreDocumentPtr &Cursor, bool Before) = 0;
    virtual IStructuredQueryPtr Limit(int limit) = 0;
    virtual IStructuredQueryPtr Offset(int offset) = 0;
    // {"structuredQuery": {...}}; the query is left unchanged, so every call gives the same text.
    virtual TJSON AsJSON() const = 0;
    virtual QString GetInfo() const = 0;
    virtual bool HasSelect() const = 0;
    virtual bool HasColSelector() const = 0;
    virtual bool HasFilter() const = 0;
    virtual bool HasOrder() const = 0;
    virtual bool HasStartAt() const = 0;
    virtual bool HasEndAt() const = 0;
};

// ---------------------------------------------------------------- write transactions

// Field transforms that the server applies to one document in a commit. Each operation returns
// the transform itself (it must be owned by a std::shared_ptr).
class IFirestoreDocTransform {
public:
    virtual ~IFirestoreDocTransform() = default;
    virtual IFirestoreDocTransformPtr SetServerTime(const QString &FieldName) = 0;
    // Value is a value object such as {"integerValue": 1}.
    virtual IFirestoreDocTransformPtr Increment(const QString &FieldName, const TJSON &Value) = 0;
    virtual IFirestoreDocTransformPtr Maximum(const QString &FieldName, const TJSON &Value) = 0;
    virtual IFirestoreDocTransformPtr Minimum(const QString &FieldName, const TJSON &Value) = 0;
    // A copy of the field transforms, in the order of the calls.
    virtual TJSON FieldTransforms() const = 0;
};

// Writes that the server applies together in one commit.
class IFirestoreWriteTransaction {
public:
    virtual ~IFirestoreWriteTransaction() = default;
    virtual quint32 NumberOfTransactions() const = 0;
    // With MustNotExist the write carries the precondition that the document does not exist
    // yet: the server refuses the commit with 409 "ALREADY_EXISTS" when it does.
    virtual void UpdateDoc(const IFirestoreDocumentPtr &Document, bool MustNotExist = false) = 0;
    virtual void PatchDoc(const IFirestoreDocumentPtr &Document, const QStringList &UpdateMask) = 0;
    virtual void TransformDoc(const QString &FullDocumentName, const IFirestoreDocTransformPtr &Transform) = 0;
    virtual void DeleteDoc(const QString &DocumentFullPath) = 0;
    // A copy of the write objects, in the order of the calls.
    virtual TJSON GetWritesObjArray() const = 0;
};

// The answer of a commit.
class IFirestoreCommitTransaction {
public:
    virtual ~IFirestoreCommitTransaction() = default;
    virtual QDateTime CommitTime(TTimeZone TimeZone = tzUTC) const = 0;
    // The number of write results.
    virtual quint32 NoUpdates() const = 0;
    // Index below NoUpdates. Invalid (null) for a write that has no update time (a delete).
    virtual QDateTime UpdateTime(quint32 Index, TTimeZone TimeZone = tzUTC) const = 0;
};

// ---------------------------------------------------------------- database operations

// The client of one Firestore database of one project. A path is a list of path segments
// (a document or, where the operation says so, a collection); query parameters are passed
// through to the server unless the operation says otherwise.
//
// Asynchronous operations may be called on any thread; their callbacks run on the main thread.
// A failure reaches the error callback, or, without one, one line of the debug log. A callback
// that is not set is skipped. A missing document or query is a programming error
// (std::logic_error, raised to the caller). Blocking twins ("...Synchronous") run in the calling thread and
// raise EFirebaseResponse (server refusals, transport failures) or the exception of the area
// whose reading failed (EFirestoreDocument, EFirestoreDatabase).
class IFirestoreDatabase {
public:
    virtual ~IFirestoreDatabase() = default;
    virtual QString GetProjectID() const = 0;
    virtual QString GetDatabaseID() const = 0;

    // Runs the query on the whole database, or under the parent document DocumentPath.
    virtual void RunQuery(const IStructuredQueryPtr &StructuredQuery, TOnDocuments OnDocuments,
                          TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) = 0;
    virtual void RunQuery(const TRequestResourceParam &DocumentPath, const IStructuredQueryPtr &StructuredQuery,
                          TOnDocuments OnDocuments, TOnRequestError OnRequestError,
                          const TQueryParams &QueryParams = {}) = 0;
    virtual IFirestoreDocumentsPtr RunQuerySynchronous(const IStructuredQueryPtr &StructuredQuery,
                                                       const TQueryParams &QueryParams = {}) = 0;
    virtual IFirestoreDocumentsPtr RunQuerySynchronous(const TRequestResourceParam &DocumentPath,
                                                       const IStructuredQueryPtr &StructuredQuery,
                                                       const TQueryParams &QueryParams = {}) = 0;

    // Reads a document or a page of a collection ("pageSize", "pageToken" in QueryParams). A path
    // that does not exist delivers nullptr (no error).
    virtual void Get(const TRequestResourceParam &Params, const TQueryParams &QueryParams, TOnDocuments OnDocuments,
                     TOnRequestError OnRequestError) = 0;
    virtual IFirestoreDocumentsPtr GetSynchronous(const TRequestResourceParam &Params,
                                                  const TQueryParams &QueryParams = {}) = 0;
    // Appends the documents read to Docs (a list made by this client; a new one when Docs is
    // empty) and takes over the page token of the answer. False when the path does not exist.
    virtual bool GetAndAddSynchronous(IFirestoreDocumentsPtr &Docs, const TRequestResourceParam &Params,
                                      const TQueryParams &QueryParams = {}) = 0;

    // A new document with a server-made id in the collection DocumentPath.
    virtual void CreateDocument(const TRequestResourceParam &DocumentPath, const TQueryParams &QueryParams,
                                TOnDocument OnDocument, TOnRequestError OnRequestError) = 0;
    virtual IFirestoreDocumentPtr CreateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                            const TQueryParams &QueryParams = {}) = 0;

    // Writes the whole document (all its fields) at DocumentPath, or at the document's own path.
    virtual void InsertOrUpdateDocument(const TRequestResourceParam &DocumentPath,
                                        const IFirestoreDocumentPtr &Document, const TQueryParams &QueryParams,
                                        TOnDocument OnDocument, TOnRequestError OnRequestError) = 0;
    virtual void InsertOrUpdateDocument(const IFirestoreDocumentPtr &Document, const TQueryParams &QueryParams,
                                        TOnDocument OnDocument, TOnRequestError OnRequestError) = 0;
    virtual IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                                    const IFirestoreDocumentPtr &Document,
                                                                    const TQueryParams &QueryParams = {}) = 0;
    virtual IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(const IFirestoreDocumentPtr &Document,
                                                                    const TQueryParams &QueryParams = {}) = 0;

    // Writes the fields named in UpdateMask from DocumentPart (a field of the mask that the part
    // lacks is removed); the answer holds the fields named in Mask (all when Mask is empty).
    virtual void PatchDocument(const TRequestResourceParam &DocumentPath, const IFirestoreDocumentPtr &DocumentPart,
                               const QStringList &UpdateMask, TOnDocument OnDocument,
                               TOnRequestError OnRequestError, const QStringList &Mask = {}) = 0;
    virtual void PatchDocument(const IFirestoreDocumentPtr &DocumentPart, const QStringList &UpdateMask,
                               TOnDocument OnDocument, TOnRequestError OnRequestError,
                               const QStringList &Mask = {}) = 0;
    virtual IFirestoreDocumentPtr PatchDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                           const IFirestoreDocumentPtr &DocumentPart,
                                                           const QStringList &UpdateMask,
                                                           const QStringList &Mask = {}) = 0;
    virtual IFirestoreDocumentPtr PatchDocumentSynchronous(const IFirestoreDocumentPtr &DocumentPart,
                                                           const QStringList &UpdateMask,
                                                           const QStringList &Mask = {}) = 0;

    // OnDeletedDoc gets "/" and the document's full resource name, and the server's time of the
    // answer in local time (invalid when the answer has no "Date").
    virtual void Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                        TOnDeletedDocument OnDeletedDoc, TOnRequestError OnError) = 0;
    // OnDeleteResp gets the raw answer of a delete that the server did not refuse with an error body.
    virtual void Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                        TOnFirebaseResp OnDeleteResp, TOnRequestError OnRequestError) = 0;
    // The raw answer; the caller checks it.
    virtual IFirebaseResponsePtr DeleteSynchronous(const TRequestResourceParam &Params,
                                                   const TQueryParams &QueryParams = {}) = 0;

    // ---- the listen channel. Called on the main thread, or by a callback of the listener on its
    // own thread (which may stop, restart or release the database; the listener's thread then
    // ends once the callback returned). The callbacks of documents run on the main thread (the
    // listener waits for them), deletions, errors and connection states are queued to it; with
    // DoNotSynchronizeEvents every callback runs on the listener's thread. Nothing but the stop
    // event is called back once a stop began.

    // Subscribes a document (DocPath) or the results of a query under the parent document DocPath
    // (the database root when empty) and returns the target id (2, 4, 6, ...). The same target
    // with the same callbacks returns the id it already has. Raises EFirestoreListener while the
    // listener runs; a query with a select clause is a programming error (std::logic_error).
    virtual quint32 SubscribeDocument(const TRequestResourceParam &DocPath, TOnChangedDocument OnChangedDoc,
                                      TOnDeletedDocument OnDeletedDoc) = 0;
    virtual quint32 SubscribeQuery(const IStructuredQueryPtr &Query, TOnChangedDocument OnChangedDoc,
                                   TOnDeletedDocument OnDeletedDoc, const TRequestResourceParam &DocPath = {}) = 0;
    // Raises EFirestoreListener while the listener runs.
    virtual void Unsubscribe(quint32 TargetID) = 0;
    // Registers the events and starts listening to every subscribed target.
    virtual void StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
                               TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange,
                               bool DoNotSynchronizeEvents = false) = 0;
    virtual void StartListener(TNotifyEvent OnStopListening, TOnRequestError OnError,
                               TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange,
                               bool DoNotSynchronizeEvents = false) = 0;
    // Stops listening: the running request is aborted and the listener's thread joined. The
    // subscriptions stay for the next start unless RemoveAllSubscription is set.
    virtual void StopListener(bool RemoveAllSubscription = true) = 0;
    // While a document is handed over: whether the data received so far holds further document
    // changes that have not been handed over yet. Any thread.
    virtual bool CheckListenerHasUnprocessedDocuments() const = 0;

    // Local time of the last answer this object or its listener received; invalid before the
    // first. Any thread.
    virtual QDateTime GetTimeStampOfLastAccess() const = 0;

    // A read-only transaction; its id goes into later reads as query parameter "transaction".
    virtual void BeginReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction,
                                      TOnRequestError OnRequestError) = 0;
    virtual TFirestoreReadTransaction BeginReadTransactionSynchronous() = 0;
    // A new, empty write transaction.
    virtual IFirestoreWriteTransactionPtr BeginWriteTransaction() = 0;
    // Commits the writes together. A transaction without writes is a programming error in both
    // forms (std::logic_error "No transactions", raised to the caller before anything is sent).
    virtual IFirestoreCommitTransactionPtr
    CommitWriteTransactionSynchronous(const IFirestoreWriteTransactionPtr &Transaction) = 0;
    virtual void CommitWriteTransaction(const IFirestoreWriteTransactionPtr &Transaction,
                                        TOnCommitWriteTransaction OnCommitWriteTransaction,
                                        TOnRequestError OnRequestError) = 0;
};
