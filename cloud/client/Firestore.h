#pragma once
// The client of one Firestore database of one project over the REST interface ("/v1beta1" at
// the Firestore base address of TFirebaseServices): reads, creates, replaces, patches and
// deletes documents, runs structured queries, begins read transactions and commits write
// transactions. Every request carries the signed-in user's token as bearer token.
//
// Asynchronous operations may be called on any thread; their callbacks run on the main thread.
// Blocking operations run in the calling thread; the synchronisation thread commits with them
// while the main thread uses the asynchronous ones on the same object. The listen channel
// (subscriptions, start, stop) is used on one thread at a time: the main thread, or a callback
// that runs on the listener's own thread, which may stop, replace and start the listener or
// release the last reference to this object. GetTimeStampOfLastAccess and
// CheckListenerHasUnprocessedDocuments may be called on any thread. The object owns one
// listener thread, made with the object and not started.
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Interfaces.h"

class TFSListenerThread;

#include <atomic>
#include <memory>
#include <mutex>

class TFirestoreDatabase : public IFirestoreDatabase {
public:
    // An empty DatabaseID means "(default)". Auth may be null: requests then carry no token.
    TFirestoreDatabase(const QString &ProjectID, IFirebaseAuthenticationPtr Auth,
                       const QString &DatabaseID = QString());
    // Stops a running listener and waits for its thread.
    ~TFirestoreDatabase() override;
    TFirestoreDatabase(const TFirestoreDatabase &) = delete;
    TFirestoreDatabase &operator=(const TFirestoreDatabase &) = delete;
    static std::shared_ptr<TFirestoreDatabase> Create(const QString &ProjectID, IFirebaseAuthenticationPtr Auth,
                                                      const QString &DatabaseID = QString());

    QString GetProjectID() const override;
    QString GetDatabaseID() const override;

    void RunQuery(const IStructuredQueryPtr &StructuredQuery, TOnDocuments OnDocuments,
                  TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) override;
    void RunQuery(const TRequestResourceParam &DocumentPath, const IStructuredQueryPtr &StructuredQuery,
                  TOnDocuments OnDocuments, TOnRequestError OnRequestError,
                  const TQueryParams &QueryParams = {}) override;
    IFirestoreDocumentsPtr RunQuerySynchronous(const IStructuredQueryPtr &StructuredQuery,
                                               const TQueryParams &QueryParams = {}) override;
    IFirestoreDocumentsPtr RunQuerySynchronous(const TRequestResourceParam &DocumentPath,
                                               const IStructuredQueryPtr &StructuredQuery,
                                               const TQueryParams &QueryParams = {}) override;

    void Get(const TRequestResourceParam &Params, const TQueryParams &QueryParams, TOnDocuments OnDocuments,
             TOnRequestError OnRequestError) override;
    IFirestoreDocumentsPtr GetSynchronous(const TRequestResourceParam &Params,
                                          const TQueryParams &QueryParams = {}) override;
    bool GetAndAddSynchronous(IFirestoreDocumentsPtr &Docs, const TRequestResourceParam &Params,
                              const TQueryParams &QueryParams = {}) override;

    void CreateDocument(const TRequestResourceParam &DocumentPath, const TQueryParams &QueryParams,
                        TOnDocument OnDocument, TOnRequestError OnRequestError) override;
    IFirestoreDocumentPtr CreateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                    const TQueryParams &QueryParams = {}) override;

    void InsertOrUpdateDocument(const TRequestResourceParam &DocumentPath, const IFirestoreDocumentPtr &Document,
                                const TQueryParams &QueryParams, TOnDocument OnDocument,
                                TOnRequestError OnRequestError) override;
    void InsertOrUpdateDocument(const IFirestoreDocumentPtr &Document, const TQueryParams &QueryParams,
                                TOnDocument OnDocument, TOnRequestError OnRequestError) override;
    IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                            const IFirestoreDocumentPtr &Document,
                                                            const TQueryParams &QueryParams = {}) override;
    IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(const IFirestoreDocumentPtr &Document,
                                                            const TQueryParams &QueryParams = {}) override;

    void PatchDocument(const TRequestResourceParam &DocumentPath, const IFirestoreDocumentPtr &DocumentPart,
                       const QStringList &UpdateMask, TOnDocument OnDocument, TOnRequestError OnRequestError,
                       const QStringList &Mask = {}) override;
    void PatchDocument(const IFirestoreDocumentPtr &DocumentPart, const QStringList &UpdateMask,
                       TOnDocument OnDocument, TOnRequestError OnRequestError,
                       const QStringList &Mask = {}) override;
    IFirestoreDocumentPtr PatchDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                   const IFirestoreDocumentPtr &DocumentPart,
                                                   const QStringList &UpdateMask,
                                                   const QStringList &Mask = {}) override;
    IFirestoreDocumentPtr PatchDocumentSynchronous(const IFirestoreDocumentPtr &DocumentPart,
                                                   const QStringList &UpdateMask,
                                                   const QStringList &Mask = {}) override;

    void Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                TOnDeletedDocument OnDeletedDoc, TOnRequestError OnError) override;
    void Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams, TOnFirebaseResp OnDeleteResp,
                TOnRequestError OnRequestError) override;
    IFirebaseResponsePtr DeleteSynchronous(const TRequestResourceParam &Params,
                                           const TQueryParams &QueryParams = {}) override;

    quint32 SubscribeDocument(const TRequestResourceParam &DocPath, TOnChangedDocument OnChangedDoc,
                              TOnDeletedDocument OnDeletedDoc) override;
    quint32 SubscribeQuery(const IStructuredQueryPtr &Query, TOnChangedDocument OnChangedDoc,
                           TOnDeletedDocument OnDeletedDoc, const TRequestResourceParam &DocPath = {}) override;
    void Unsubscribe(quint32 TargetID) override;
    void StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false) override;
    void StartListener(TNotifyEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false) override;
    void StopListener(bool RemoveAllSubscription = true) override;
    bool CheckListenerHasUnprocessedDocuments() const override;

    QDateTime GetTimeStampOfLastAccess() const override;

    void BeginReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction,
                              TOnRequestError OnRequestError) override;
    TFirestoreReadTransaction BeginReadTransactionSynchronous() override;
    IFirestoreWriteTransactionPtr BeginWriteTransaction() override;
    IFirestoreCommitTransactionPtr
    CommitWriteTransactionSynchronous(const IFirestoreWriteTransactionPtr &Transaction) override;
    void CommitWriteTransaction(const IFirestoreWriteTransactionPtr &Transaction,
                                TOnCommitWriteTransaction OnCommitWriteTransaction,
                                TOnRequestError OnRequestError) override;

    // The base address of the REST interface: the Firestore base address and "/v1beta1".
    static QString BaseURI();

    // The time of the last answer, shared with the response handlers of requests still under
    // way (milliseconds since 1970 UTC, 0 before the first answer).
    using TLastReceived = std::shared_ptr<std::atomic<qint64>>;

private:
    // "projects", the project, "databases", the database, "documents" and the path segments.
    TRequestResourceParam DocumentAddress(const TRequestResourceParam &DocumentPath) const;
    // The resource name of a document of this database.
    QString FullName(const TRequestResourceParam &DocumentPath) const;
    // The database address with an operation such as ":runQuery" behind the last segment;
    // under a parent document its segments come before the operation.
    TRequestResourceParam OperationAddress(const QString &Operation,
                                           const TRequestResourceParam &ParentPath = {}) const;
    static TQueryParams PatchParams(const QStringList &UpdateMask, const QStringList &Mask);
    void SendRunQuery(const TRequestResourceParam &DocumentPath, const IStructuredQueryPtr &StructuredQuery,
                      TOnDocuments OnDocuments, TOnRequestError OnRequestError, const TQueryParams &QueryParams);
    IFirestoreDocumentsPtr RunQueryBlocking(const TRequestResourceParam &DocumentPath,
                                            const IStructuredQueryPtr &StructuredQuery,
                                            const TQueryParams &QueryParams);
    // Sends a request whose answer is one document (create, insert-or-update, patch).
    void SendForDocument(const QString &RequestID, const char *Handler, const TRequestResourceParam &Address,
                         TRESTRequestMethod Method, const std::optional<TJSON> &Body,
                         const TQueryParams &QueryParams, TOnDocument OnDocument, TOnRequestError OnRequestError);
    IFirestoreDocumentPtr DocumentBlocking(const TRequestResourceParam &Address, TRESTRequestMethod Method,
                                           const std::optional<TJSON> &Body, const TQueryParams &QueryParams);
    IFirebaseResponsePtr SendBlocking(const QString &RequestID, const TRequestResourceParam &Address,
                                      TRESTRequestMethod Method, const std::optional<TJSON> &Body,
                                      const TQueryParams &QueryParams);
    void Received() const;
    // The listener now; the copy stays valid while another thread replaces it.
    std::shared_ptr<TFSListenerThread> Listener() const;
    // Stops the listener thread (when it runs) and puts a new one, not started, in its place.
    void ReplaceListener(bool KeepSubscriptions);
    // A listener thread runs once; one that ended is replaced, keeping its subscriptions.
    void RenewEndedListener();

    QString fProjectID;
    QString fDatabaseID;
    IFirebaseAuthenticationPtr fAuth;
    TLastReceived fLastReceivedMsg;
    mutable std::mutex fListenerLock; // guards fListener (the pointer, not the listener)
    std::shared_ptr<TFSListenerThread> fListener;
};
