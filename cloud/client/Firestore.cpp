/*
 * Reads, queries, writes and deletes Firestore documents over REST and passes real-time
 * subscriptions on to a listener object. An asynchronous call sends a TFirebaseRequest with a
 * handler that notes the time of receipt, checks the answer, parses it and calls the typed
 * callback that travelled with the request; failures go to the error callback. Blocking calls go
 * through SendBlocking and mostly report a refusal by throwing. The handlers hold the shared
 * receipt time instead of the database object, so they do not depend on its lifetime. The current
 * listener is exchanged under fListenerLock whenever it is stopped, or started again after it
 * ended.
 */
#include "cloud/client/Firestore.h"

#include "cloud/client/Document.h"
#include "cloud/client/FSListenerThread.h"
#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/FirebaseResponse.h"
#include "cloud/client/Services.h"
#include "cloud/client/WriteTransaction.h"

#include <stdexcept>

namespace {

// Stands in when the constructor gets an empty database ID. The parentheses belong to the name
// that Firestore gives a project's default database.
const char *const DefaultDatabaseID = "(default)";

// Feeds the readable request IDs only; the address of a request is built from the path list by
// DocumentAddress.
QString CommaList(const TRequestResourceParam &Path) { return TFirebaseHelpers::ArrStrToCommaStr(Path); }

// The time is an atomic behind a shared pointer, so handlers on the main thread and blocking calls
// on other threads can store it without a lock.
void MarkReceived(const TFirestoreDatabase::TLastReceived &Last)
{
    Last->store(QDateTime::currentMSecsSinceEpoch());
}

// An answer that must be a JSON object: an error body raises its message, and so does a refusal
// whose body holds no error (a failure must never pass as a result).
void CheckObj(const IFirebaseResponse &Resp)
{
    // The status is tested first because RefusalOf keeps the HTTP code and the error status in the
    // exception, whereas CheckForJSONObj raises the message alone. A 2xx answer still has to be a
    // JSON object.
    if (!Resp.StatusOk())
        throw RefusalOf(Resp);
    Resp.CheckForJSONObj();
}

// An answer that must be a non-empty JSON array (a query result). A refused query is answered
// with an error object; its message is what the caller gets.
void CheckArr(const IFirebaseResponse &Resp)
{
    // This test has to come before the array check. A 400 with {"error":{"message":"bad"}} raises
    // "bad" here; CheckForJSONArr would only complain that the body is not an array.
    if (!Resp.StatusOk())
        throw RefusalOf(Resp);
    Resp.CheckForJSONArr();
}

[[noreturn]] void RaiseRefusal(const IFirebaseResponse &Resp) { throw RefusalOf(Resp); }

// Thrown straight to the caller before anything is sent, so a missing document does not reach the
// error callback, not even in the asynchronous methods.
void RequireDocument(const IFirestoreDocumentPtr &Document)
{
    if (!Document)
        throw std::logic_error("Document missing");
}

// Runs the body of an asynchronous response handler. A failure, whether in reading the answer
// or in the caller's result callback, goes to the request's error callback, or without one to
// the debug log.
template <class F>
void Handle(const char *Handler, const QString &RequestID, const IFirebaseResponsePtr &Resp, F Body)
{
    try {
        // Body runs to its end before Handle returns, which is why the handlers may capture their
        // locals by reference. As it includes the caller's result callback, an exception thrown
        // there makes the error callback run for a request whose result was already delivered. An
        // exception from the error callback itself is not caught here.
        Body();
    } catch (const std::exception &e) {
        const QString msg = ExceptionMessage(e);
        if (const TOnRequestError onError = Resp->GetOnError())
            onError(RequestID, msg);
        else
            TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                     {QLatin1String(Handler), RequestID, msg});
    }
}

// The handler of every request whose answer is one document (create, insert-or-update, patch).
// "Not found" is a failure here: the caller asked for a document to be written.
TOnFirebaseResp DocumentHandler(const char *Handler, TFirestoreDatabase::TLastReceived Last)
{
    // The lambda outlives this call. It holds its own reference to the receipt time, but only the
    // bare Handler pointer, so Handler must be a string literal or live equally long.
    return [Handler, Last](const QString &RequestID, IFirebaseResponsePtr Resp) {
        // Noted before any check, so a refusal counts as an access as well: the server did answer.
        MarkReceived(Last);
        Handle(Handler, RequestID, Resp, [&] {
            if (Resp->StatusNotFound())
                RaiseRefusal(*Resp);
            CheckObj(*Resp);
            IFirestoreDocumentPtr doc = TFirestoreDocument::CreateFromJSONObj(*Resp);
            // The callback is taken from the response, where the request put it, and may be empty
            // when the caller wanted no result.
            const TOnSuccess success = Resp->GetOnSuccess();
            if (success.OnDocument)
                success.OnDocument(RequestID, doc);
        });
    };
}

// Gives {"options":{"readOnly":{}}}. The empty inner object is what selects a read-only
// transaction; leaving it out would leave the kind of transaction open.
TJSON ReadOnlyTransactionBody()
{
    TJSON options = TJSON::object();
    options["readOnly"] = TJSON::object();
    TJSON body = TJSON::object();
    body["options"] = options;
    return body;
}

// Gives {"writes":[...]} with the writes collected so far. No transaction ID is added, so a commit
// is not tied to a transaction begun by BeginReadTransaction.
TJSON CommitBody(const IFirestoreWriteTransactionPtr &Transaction)
{
    TJSON body = TJSON::object();
    body["writes"] = Transaction->GetWritesObjArray();
    return body;
}

// A null transaction and one without writes are refused alike, before a request is made.
void RequireWrites(const IFirestoreWriteTransactionPtr &Transaction)
{
    if (!Transaction || Transaction->NumberOfTransactions() == 0)
        throw std::logic_error("No transactions");
}

// The document's JSON carrying the resource name of the address it is written to. The server
// binds the address to the name; a body naming another document would be refused (the emulator
// does not answer it at all), although the caller asked for this address.
TJSON BodyAt(const IFirestoreDocumentPtr &Document, const QString &FullName)
{
    // The name is replaced in a local JSON value, so the caller's document keeps its own. A
    // document named ".../a/1" that is written to b/2 is sent with the name ".../b/2".
    TJSON body = Document->AsJSON();
    body["name"] = ToStd(FullName);
    return body;
}

// Looks at the body only; both callers check the status first. A missing, non-text or empty ID
// raises, so a caller does not receive an empty transaction ID as a success.
TFirestoreReadTransaction TransactionOf(const IFirebaseResponse &Resp)
{
    const TJSON obj = Resp.GetContentAsJSONObj();
    const auto it = obj.find("transaction");
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty())
        throw EFirestoreDatabase("JSON field transaction missing");
    return FromStd(it->get<std::string>());
}

} // namespace

// ---------------------------------------------------------------- construction

TFirestoreDatabase::TFirestoreDatabase(const QString &ProjectID, IFirebaseAuthenticationPtr Auth,
                                       const QString &DatabaseID)
    : fProjectID(ProjectID),
      fDatabaseID(DatabaseID.isEmpty() ? QString::fromLatin1(DefaultDatabaseID) : DatabaseID),
      fAuth(std::move(Auth)),
      fLastReceivedMsg(std::make_shared<std::atomic<qint64>>(0)),
      fListener(std::make_shared<TFSListenerThread>(fProjectID, fDatabaseID, fAuth))
{
}

std::shared_ptr<TFirestoreDatabase> TFirestoreDatabase::Create(const QString &ProjectID,
                                                               IFirebaseAuthenticationPtr Auth,
                                                               const QString &DatabaseID)
{
    return std::make_shared<TFirestoreDatabase>(ProjectID, std::move(Auth), DatabaseID);
}

QString TFirestoreDatabase::GetProjectID() const { return fProjectID; }
QString TFirestoreDatabase::GetDatabaseID() const { return fDatabaseID; }

// Asked for anew with each request. The version is part of the base, so each address built in this
// class lies below it.
QString TFirestoreDatabase::BaseURI()
{
    return TFirebaseServices::BaseAddress(TFirebaseServices::svcFirestore) + QStringLiteral("/v1beta1");
}

// GetDocFullPath is overloaded on the order of its arguments: project first gives the list of
// address segments, path first gives the resource name as one string, as FullName uses it.
TRequestResourceParam TFirestoreDatabase::DocumentAddress(const TRequestResourceParam &DocumentPath) const
{
    return TFirestoreDocument::GetDocFullPath(fProjectID, fDatabaseID, DocumentPath);
}

TRequestResourceParam TFirestoreDatabase::OperationAddress(const QString &Operation,
                                                           const TRequestResourceParam &ParentPath) const
{
    // The operation is no path segment of its own: ".../documents:commit" or
    // ".../documents/<parent>:runQuery". A colon is not encoded in a path segment.
    TRequestResourceParam address = DocumentAddress(ParentPath);
    // Appends to the last segment, so the list must not be empty. With the parent path {"a","1"}
    // and ":runQuery" the address ends in "1:runQuery"; with an empty parent it ends in
    // "documents:runQuery".
    address.last() += Operation;
    return address;
}

QString TFirestoreDatabase::FullName(const TRequestResourceParam &DocumentPath) const
{
    return TFirestoreDocument::GetDocFullPath(DocumentPath, fProjectID, fDatabaseID);
}

void TFirestoreDatabase::Received() const { MarkReceived(fLastReceivedMsg); }

QDateTime TFirestoreDatabase::GetTimeStampOfLastAccess() const
{
    // The listener first: a replaced listener's time is taken into this object's own before the
    // new listener comes in, so whichever listener is read here, the own time read after it is
    // at least as new.
    const QDateTime listener = Listener()->LastReceivedMsg();
    // Zero means that nothing was received yet. It becomes an invalid time, as it would otherwise
    // be read as the start of 1970.
    const qint64 ms = fLastReceivedMsg->load();
    const QDateTime own = ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!own.isValid())
        return listener;
    // The later of the two times wins, and the own time wins a tie. When neither side has received
    // anything, the result is the listener's invalid time, returned above.
    return listener.isValid() && listener > own ? listener : own;
}

// ---------------------------------------------------------------- listen channel

// The listener stops; freed on its own thread (the last reference released in a listener
// callback), it hands its thread to the main thread.
TFirestoreDatabase::~TFirestoreDatabase() = default;

// Returns a second reference taken under the lock. The caller then works without the lock, and its
// listener stays alive even if another thread replaces it meanwhile.
std::shared_ptr<TFSListenerThread> TFirestoreDatabase::Listener() const
{
    std::lock_guard<std::mutex> guard(fListenerLock);
    return fListener;
}

// Puts a new, unstarted listener in the place of the current one, with or without its
// subscriptions. The old one is stopped before its time and targets are read, and the new one gets
// its targets before others can see it, so a start that follows finds them in place.
void TFirestoreDatabase::ReplaceListener(bool KeepSubscriptions)
{
    const std::shared_ptr<TFSListenerThread> old = Listener();
    // Joins the thread, or, called by a callback on the listener's own thread, lets it end when
    // the callback returned.
    old->StopListener();
    // The old listener's last receipt still counts as an access of this object.
    const QDateTime last = old->LastReceivedMsg();
    // The own time is only moved forward here: if a request was answered after the listener's last
    // message, the own time stays.
    if (last.isValid() && last.toMSecsSinceEpoch() > fLastReceivedMsg->load())
        fLastReceivedMsg->store(last.toMSecsSinceEpoch());
    TFSListenerThread::TTargets targets;
    // Without KeepSubscriptions the empty target list goes into the new listener, which is how the
    // subscriptions are dropped.
    if (KeepSubscriptions)
        targets = old->CloneTargets();
    auto fresh = std::make_shared<TFSListenerThread>(fProjectID, fDatabaseID, fAuth);
    fresh->RestoreClonedTargets(std::move(targets));
    // The lock covers only the exchange of the pointer. Held while StopListener joins the thread,
    // it would block a callback that calls Listener(), and with it the thread that is being
    // joined. The old listener is released when the local reference and any others are gone.
    std::lock_guard<std::mutex> guard(fListenerLock);
    fListener = std::move(fresh);
}

// The subscription goes to whichever listener is current. The returned number is what Unsubscribe
// takes.
quint32 TFirestoreDatabase::SubscribeDocument(const TRequestResourceParam &DocPath, TOnChangedDocument OnChangedDoc,
                                              TOnDeletedDocument OnDeletedDoc)
{
    return Listener()->SubscribeDocument(DocPath, std::move(OnChangedDoc), std::move(OnDeletedDoc));
}

quint32 TFirestoreDatabase::SubscribeQuery(const IStructuredQueryPtr &Query, TOnChangedDocument OnChangedDoc,
                                           TOnDeletedDocument OnDeletedDoc, const TRequestResourceParam &DocPath)
{
    // Both faults of a query are raised to the caller here, before the listener learns of it; the
    // null test must come first because HasSelect is called on the query.
    if (!Query)
        throw std::logic_error("Query missing");
    if (Query->HasSelect())
        throw std::logic_error("Select clause in query is not supported by Firestore for SubscribeQuery");
    return Listener()->SubscribeQuery(Query, DocPath, std::move(OnChangedDoc), std::move(OnDeletedDoc));
}

// Also works on the current listener, so after StopListener(true) it meets one that was given no
// targets.
void TFirestoreDatabase::Unsubscribe(quint32 TargetID) { Listener()->Unsubscribe(TargetID); }

void TFirestoreDatabase::StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
                                       TOnAuthRevokedEvent OnAuthRevoked,
                                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents)
{
    // The order matters: an ended listener is replaced first, and only then is the current one
    // fetched. Events registered before that would sit on the listener that is thrown away. They
    // are registered before Start so that the thread finds them from its first message on.
    RenewEndedListener();
    const std::shared_ptr<TFSListenerThread> listener = Listener();
    listener->RegisterEvents(std::move(OnStopListening), std::move(OnError), std::move(OnAuthRevoked),
                             std::move(OnConnectionStateChange), DoNotSynchronizeEvents);
    listener->Start();
}

// Same course as the overload above; only the type of the stop callback differs, and with it the
// RegisterEvents overload that is chosen.
void TFirestoreDatabase::StartListener(TNotifyEvent OnStopListening, TOnRequestError OnError,
                                       TOnAuthRevokedEvent OnAuthRevoked,
                                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents)
{
    RenewEndedListener();
    const std::shared_ptr<TFSListenerThread> listener = Listener();
    listener->RegisterEvents(std::move(OnStopListening), std::move(OnError), std::move(OnAuthRevoked),
                             std::move(OnConnectionStateChange), DoNotSynchronizeEvents);
    listener->Start();
}

void TFirestoreDatabase::RenewEndedListener()
{
    const std::shared_ptr<TFSListenerThread> listener = Listener();
    // Replaces only a listener that ran and ended. One not yet started is kept with the
    // subscriptions already made on it, and so is a running one. The replacement keeps the
    // subscriptions, since the caller did not ask to drop them.
    if (listener->WasStarted() && !listener->IsRunning())
        ReplaceListener(true);
}

// The flag is inverted on the way: RemoveAllSubscription true means KeepSubscriptions false. The
// new listener is not started, but it can already take subscriptions for a later StartListener.
void TFirestoreDatabase::StopListener(bool RemoveAllSubscription) { ReplaceListener(!RemoveAllSubscription); }

bool TFirestoreDatabase::CheckListenerHasUnprocessedDocuments() const
{
    // One reference serves both questions, so they concern the same listener even if it is
    // replaced in between. A listener that is not running reports false, whatever it still holds.
    const std::shared_ptr<TFSListenerThread> listener = Listener();
    return listener->IsRunning() && listener->PendingDocumentChanges();
}

// The common path of the blocking calls. It returns the answer unjudged, so each caller checks the
// status in its own way, for instance to treat "not found" as a result. Refusals count as an
// access too; if the send throws, the time stays as it was.
IFirebaseResponsePtr TFirestoreDatabase::SendBlocking(const QString &RequestID, const TRequestResourceParam &Address,
                                                      TRESTRequestMethod Method, const std::optional<TJSON> &Body,
                                                      const TQueryParams &QueryParams)
{
    TFirebaseRequest request(BaseURI(), RequestID, fAuth);
    IFirebaseResponsePtr resp = request.SendRequestSynchronous(Address, Method, Body, QueryParams, tmBearer);
    Received();
    return resp;
}

// ---------------------------------------------------------------- queries

void TFirestoreDatabase::SendRunQuery(const TRequestResourceParam &DocumentPath,
                                      const IStructuredQueryPtr &StructuredQuery, TOnDocuments OnDocuments,
                                      TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    // A missing query is raised in the calling thread and does not reach OnRequestError.
    if (!StructuredQuery)
        throw std::logic_error("Query missing");
    // This object ends with the call while the answer is still to come; the pending send works on
    // its own copy of the request data.
    TFirebaseRequest request(BaseURI(), QStringLiteral("Run query for ") + StructuredQuery->GetInfo(), fAuth);
    // The handler captures this reference instead of the database object, which may be gone when
    // the answer arrives.
    TLastReceived last = fLastReceivedMsg;
    request.SendRequest(
        OperationAddress(QStringLiteral(":runQuery"), DocumentPath), rmPOST, StructuredQuery->AsJSON(), QueryParams,
        tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.OnQueryResponse", RequestID, Resp, [&] {
                // An empty array raises here and so ends in the error callback.
                CheckArr(*Resp);
                IFirestoreDocumentsPtr docs = TFirestoreDocuments::CreateFromJSONArr(*Resp);
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnDocuments)
                    success.OnDocuments(RequestID, docs);
            });
        },
        std::move(OnRequestError), TOnSuccess::CreateFirestoreDocs(std::move(OnDocuments)));
}

void TFirestoreDatabase::RunQuery(const IStructuredQueryPtr &StructuredQuery, TOnDocuments OnDocuments,
                                  TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    // The empty parent path puts the query at the root, ".../documents:runQuery". The other
    // overload runs it below the given document.
    SendRunQuery({}, StructuredQuery, std::move(OnDocuments), std::move(OnRequestError), QueryParams);
}

void TFirestoreDatabase::RunQuery(const TRequestResourceParam &DocumentPath, const IStructuredQueryPtr &StructuredQuery,
                                  TOnDocuments OnDocuments, TOnRequestError OnRequestError,
                                  const TQueryParams &QueryParams)
{
    SendRunQuery(DocumentPath, StructuredQuery, std::move(OnDocuments), std::move(OnRequestError), QueryParams);
}

// Counterpart of SendRunQuery for both synchronous overloads: the same address, body and checks,
// but a refusal or a malformed answer is thrown to the caller.
IFirestoreDocumentsPtr TFirestoreDatabase::RunQueryBlocking(const TRequestResourceParam &DocumentPath,
                                                            const IStructuredQueryPtr &StructuredQuery,
                                                            const TQueryParams &QueryParams)
{
    if (!StructuredQuery)
        throw std::logic_error("Query missing");
    IFirebaseResponsePtr resp = SendBlocking(QString(), OperationAddress(QStringLiteral(":runQuery"), DocumentPath),
                                             rmPOST, StructuredQuery->AsJSON(), QueryParams);
    CheckArr(*resp);
    return TFirestoreDocuments::CreateFromJSONArr(*resp);
}

// Queries from the root of the database, as the asynchronous overload without a path does.
IFirestoreDocumentsPtr TFirestoreDatabase::RunQuerySynchronous(const IStructuredQueryPtr &StructuredQuery,
                                                               const TQueryParams &QueryParams)
{
    return RunQueryBlocking({}, StructuredQuery, QueryParams);
}

IFirestoreDocumentsPtr TFirestoreDatabase::RunQuerySynchronous(const TRequestResourceParam &DocumentPath,
                                                               const IStructuredQueryPtr &StructuredQuery,
                                                               const TQueryParams &QueryParams)
{
    return RunQueryBlocking(DocumentPath, StructuredQuery, QueryParams);
}

// ---------------------------------------------------------------- reads

void TFirestoreDatabase::Get(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                             TOnDocuments OnDocuments, TOnRequestError OnRequestError)
{
    TFirebaseRequest request(BaseURI(), QStringLiteral("Get document for ") + CommaList(Params), fAuth);
    TLastReceived last = fLastReceivedMsg;
    request.SendRequest(
        DocumentAddress(Params), rmGET, std::nullopt, QueryParams, tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.OnGetResponse", RequestID, Resp, [&] {
                // Stays null for a 404, which is a result here and not a failure: OnDocuments is
                // then called with a null list, so the callback has to test it. Other refusals go
                // to the error callback through CheckObj.
                IFirestoreDocumentsPtr docs;
                if (!Resp->StatusNotFound()) {
                    CheckObj(*Resp);
                    docs = TFirestoreDocuments::CreateFromJSONDocumentsObj(*Resp);
                }
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnDocuments)
                    success.OnDocuments(RequestID, docs);
            });
        },
        std::move(OnRequestError), TOnSuccess::CreateFirestoreDocs(std::move(OnDocuments)));
}

// A null return means "not found"; any other refusal throws. Callers must test the pointer before
// using the list.
IFirestoreDocumentsPtr TFirestoreDatabase::GetSynchronous(const TRequestResourceParam &Params,
                                                          const TQueryParams &QueryParams)
{
    IFirebaseResponsePtr resp = SendBlocking(QString(), DocumentAddress(Params), rmGET, std::nullopt, QueryParams);
    if (resp->StatusNotFound())
        return nullptr;
    CheckObj(*resp);
    return TFirestoreDocuments::CreateFromJSONDocumentsObj(*resp);
}

// Appends the answer to a list that the caller passes in, so repeated calls with the same Docs
// gather several answers in one list. Returns false for "not found" and throws for other refusals.
bool TFirestoreDatabase::GetAndAddSynchronous(IFirestoreDocumentsPtr &Docs, const TRequestResourceParam &Params,
                                              const TQueryParams &QueryParams)
{
    std::shared_ptr<TFirestoreDocuments> list;
    if (Docs) {
        // Adding needs the concrete class, since it is done by AddFromJSONDocumentsObj. Another
        // implementation of the interface is refused before the request is sent.
        list = std::dynamic_pointer_cast<TFirestoreDocuments>(Docs);
        if (!list)
            throw std::logic_error("GetAndAddSynchronous needs a TFirestoreDocuments list");
    } else {
        list = std::make_shared<TFirestoreDocuments>();
    }
    IFirebaseResponsePtr resp = SendBlocking(QString(), DocumentAddress(Params), rmGET, std::nullopt, QueryParams);
    if (resp->StatusNotFound())
        return false;
    CheckObj(*resp);
    list->AddFromJSONDocumentsObj(*resp);
    // Assigned only after the answer was read. If the caller passed a null list, it is still null
    // after a 404 or an exception.
    Docs = list;
    return true;
}

// ---------------------------------------------------------------- writes of one document

void TFirestoreDatabase::SendForDocument(const QString &RequestID, const char *Handler,
                                         const TRequestResourceParam &Address, TRESTRequestMethod Method,
                                         const std::optional<TJSON> &Body, const TQueryParams &QueryParams,
                                         TOnDocument OnDocument, TOnRequestError OnRequestError)
{
    // Shared by create, insert-or-update and patch, which differ only in verb, body, query
    // parameters and the Handler name used in the log.
    TFirebaseRequest request(BaseURI(), RequestID, fAuth);
    request.SendRequest(Address, Method, Body, QueryParams, tmBearer, DocumentHandler(Handler, fLastReceivedMsg),
                        std::move(OnRequestError), TOnSuccess::CreateFirestoreDoc(std::move(OnDocument)));
}

// Blocking counterpart of SendForDocument. "Not found" throws here, unlike in GetSynchronous, so a
// returned pointer stands for an answer that was accepted and parsed.
IFirestoreDocumentPtr TFirestoreDatabase::DocumentBlocking(const TRequestResourceParam &Address,
                                                           TRESTRequestMethod Method,
                                                           const std::optional<TJSON> &Body,
                                                           const TQueryParams &QueryParams)
{
    IFirebaseResponsePtr resp = SendBlocking(QString(), Address, Method, Body, QueryParams);
    if (resp->StatusNotFound())
        RaiseRefusal(*resp);
    CheckObj(*resp);
    return TFirestoreDocument::CreateFromJSONObj(*resp);
}

// Posts without a body, so no fields can be given here. A document with content is written through
// InsertOrUpdateDocument.
void TFirestoreDatabase::CreateDocument(const TRequestResourceParam &DocumentPath, const TQueryParams &QueryParams,
                                        TOnDocument OnDocument, TOnRequestError OnRequestError)
{
    SendForDocument(QStringLiteral("Create document for ") + CommaList(DocumentPath),
                    "FirestoreDatabase.OnCreateResponse", DocumentAddress(DocumentPath), rmPOST, std::nullopt,
                    QueryParams, std::move(OnDocument), std::move(OnRequestError));
}

IFirestoreDocumentPtr TFirestoreDatabase::CreateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                                    const TQueryParams &QueryParams)
{
    return DocumentBlocking(DocumentAddress(DocumentPath), rmPOST, std::nullopt, QueryParams);
}

void TFirestoreDatabase::InsertOrUpdateDocument(const TRequestResourceParam &DocumentPath,
                                                const IFirestoreDocumentPtr &Document,
                                                const TQueryParams &QueryParams, TOnDocument OnDocument,
                                                TOnRequestError OnRequestError)
{
    RequireDocument(Document);
    // One call serves for insert and update because a PATCH creates a missing document and,
    // without an update mask, replaces an existing one. Address and body name both come from
    // DocumentPath, so they agree whatever name Document carries.
    SendForDocument(QStringLiteral("Insert or update document for ") + CommaList(DocumentPath),
                    "FirestoreDatabase.OnInsertOrUpdateResponse", DocumentAddress(DocumentPath), rmPATCH,
                    BodyAt(Document, FullName(DocumentPath)), QueryParams, std::move(OnDocument),
                    std::move(OnRequestError));
}

void TFirestoreDatabase::InsertOrUpdateDocument(const IFirestoreDocumentPtr &Document,
                                                const TQueryParams &QueryParams, TOnDocument OnDocument,
                                                TOnRequestError OnRequestError)
{
    RequireDocument(Document);
    // Here the document's own name decides where it is written. RequireDocument has to come first,
    // as the path is read through the pointer.
    const TRequestResourceParam path = Document->DocumentPathWithinDatabase();
    SendForDocument(QStringLiteral("Insert or update document for ") + Document->DocumentName(true),
                    "FirestoreDatabase.OnInsertOrUpdateResponse", DocumentAddress(path), rmPATCH,
                    BodyAt(Document, FullName(path)), QueryParams, std::move(OnDocument), std::move(OnRequestError));
}

IFirestoreDocumentPtr TFirestoreDatabase::InsertOrUpdateDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                                            const IFirestoreDocumentPtr &Document,
                                                                            const TQueryParams &QueryParams)
{
    // Checked before the arguments below are built, because BodyAt calls into the document.
    RequireDocument(Document);
    return DocumentBlocking(DocumentAddress(DocumentPath), rmPATCH, BodyAt(Document, FullName(DocumentPath)),
                            QueryParams);
}

IFirestoreDocumentPtr TFirestoreDatabase::InsertOrUpdateDocumentSynchronous(const IFirestoreDocumentPtr &Document,
                                                                            const TQueryParams &QueryParams)
{
    RequireDocument(Document);
    // The path is read once and used for both the address and the name in the body, so the two
    // cannot differ.
    const TRequestResourceParam path = Document->DocumentPathWithinDatabase();
    return DocumentBlocking(DocumentAddress(path), rmPATCH, BodyAt(Document, FullName(path)), QueryParams);
}

// An empty list leaves its parameter out. UpdateMask {"a","b"} with an empty Mask gives the single
// entry updateMask.fieldPaths with both values. The update mask limits which fields are written,
// the other mask which fields come back; without an update mask the server overwrites the whole
// document.
TQueryParams TFirestoreDatabase::PatchParams(const QStringList &UpdateMask, const QStringList &Mask)
{
    TQueryParams params;
    if (!UpdateMask.isEmpty())
        params.insert(QStringLiteral("updateMask.fieldPaths"), UpdateMask);
    if (!Mask.isEmpty())
        params.insert(QStringLiteral("mask.fieldPaths"), Mask);
    return params;
}

void TFirestoreDatabase::PatchDocument(const TRequestResourceParam &DocumentPath,
                                       const IFirestoreDocumentPtr &DocumentPart, const QStringList &UpdateMask,
                                       TOnDocument OnDocument, TOnRequestError OnRequestError,
                                       const QStringList &Mask)
{
    RequireDocument(DocumentPart);
    // Differs from InsertOrUpdateDocument only in the texts and in the masks that replace the free
    // query parameters. A field listed in UpdateMask but absent from DocumentPart is deleted by
    // the server.
    SendForDocument(QStringLiteral("Patch document for ") + CommaList(DocumentPath),
                    "FirestoreDatabase.OnPatchResponse", DocumentAddress(DocumentPath), rmPATCH,
                    BodyAt(DocumentPart, FullName(DocumentPath)), PatchParams(UpdateMask, Mask),
                    std::move(OnDocument), std::move(OnRequestError));
}

void TFirestoreDatabase::PatchDocument(const IFirestoreDocumentPtr &DocumentPart, const QStringList &UpdateMask,
                                       TOnDocument OnDocument, TOnRequestError OnRequestError,
                                       const QStringList &Mask)
{
    RequireDocument(DocumentPart);
    // The part must carry the name of the document it belongs to, since the target is taken from
    // it.
    const TRequestResourceParam path = DocumentPart->DocumentPathWithinDatabase();
    SendForDocument(QStringLiteral("Patch document for ") + DocumentPart->DocumentName(true),
                    "FirestoreDatabase.OnPatchResponse", DocumentAddress(path), rmPATCH,
                    BodyAt(DocumentPart, FullName(path)), PatchParams(UpdateMask, Mask), std::move(OnDocument),
                    std::move(OnRequestError));
}

IFirestoreDocumentPtr TFirestoreDatabase::PatchDocumentSynchronous(const TRequestResourceParam &DocumentPath,
                                                                   const IFirestoreDocumentPtr &DocumentPart,
                                                                   const QStringList &UpdateMask,
                                                                   const QStringList &Mask)
{
    // The masks act as in the asynchronous call. What is returned is the server's answer, so with
    // a Mask it may hold fewer fields than the stored document.
    RequireDocument(DocumentPart);
    return DocumentBlocking(DocumentAddress(DocumentPath), rmPATCH, BodyAt(DocumentPart, FullName(DocumentPath)),
                            PatchParams(UpdateMask, Mask));
}

IFirestoreDocumentPtr TFirestoreDatabase::PatchDocumentSynchronous(const IFirestoreDocumentPtr &DocumentPart,
                                                                   const QStringList &UpdateMask,
                                                                   const QStringList &Mask)
{
    RequireDocument(DocumentPart);
    // Takes the target from the part itself, like the asynchronous overload without a path.
    const TRequestResourceParam path = DocumentPart->DocumentPathWithinDatabase();
    return DocumentBlocking(DocumentAddress(path), rmPATCH, BodyAt(DocumentPart, FullName(path)),
                            PatchParams(UpdateMask, Mask));
}

// ---------------------------------------------------------------- deletes

void TFirestoreDatabase::Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                                TOnDeletedDocument OnDeletedDoc, TOnRequestError OnError)
{
    // This ID is more than a log text: OnDocumentDeleted receives it as its first argument, so it
    // names the deleted document to the caller. The other overload uses a descriptive text.
    const QString requestID = QLatin1Char('/') + FullName(Params);
    TFirebaseRequest request(BaseURI(), requestID, fAuth);
    TLastReceived last = fLastReceivedMsg;
    request.SendRequest(
        DocumentAddress(Params), rmDELETE, std::nullopt, QueryParams, tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.OnDeleteResponse", RequestID, Resp, [&] {
                CheckObj(*Resp);
                const TOnSuccess success = Resp->GetOnSuccess();
                // The time passed on is the Date header of the answer in local time, not the clock
                // of this machine.
                if (success.OnDocumentDeleted)
                    success.OnDocumentDeleted(RequestID, Resp->GetServerTime(tzLocalTime));
            });
        },
        std::move(OnError), TOnSuccess::CreateFirestoreDocDelete(std::move(OnDeletedDoc)));
}

void TFirestoreDatabase::Delete(const TRequestResourceParam &Params, const TQueryParams &QueryParams,
                                TOnFirebaseResp OnDeleteResp, TOnRequestError OnRequestError)
{
    TFirebaseRequest request(BaseURI(), QStringLiteral("Delete document for ") + CommaList(Params), fAuth);
    TLastReceived last = fLastReceivedMsg;
    request.SendRequest(
        DocumentAddress(Params), rmDELETE, std::nullopt, QueryParams, tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.OnDeleteResponse", RequestID, Resp, [&] {
                Resp->CheckForJSONObj();
                const TOnSuccess success = Resp->GetOnSuccess();
                // This overload hands over the whole response instead of a name and a time.
                // OnResponse is empty when the caller passed no callback, as TOnSuccess::Create
                // then sets nothing.
                if (success.OnResponse)
                    success.OnResponse(RequestID, Resp);
            });
        },
        std::move(OnRequestError), TOnSuccess::Create(std::move(OnDeleteResp)));
}

// Returns the answer without judging it: a refusal does not throw here, so the caller has to look
// at StatusOk itself.
IFirebaseResponsePtr TFirestoreDatabase::DeleteSynchronous(const TRequestResourceParam &Params,
                                                           const TQueryParams &QueryParams)
{
    return SendBlocking(QStringLiteral("Delete document for "), DocumentAddress(Params), rmDELETE, std::nullopt,
                        QueryParams);
}

// ---------------------------------------------------------------- transactions

void TFirestoreDatabase::BeginReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction,
                                              TOnRequestError OnRequestError)
{
    TFirebaseRequest request(BaseURI(), QStringLiteral("Begin transaction"), fAuth);
    TLastReceived last = fLastReceivedMsg;
    request.SendRequest(
        OperationAddress(QStringLiteral(":beginTransaction")), rmPOST, ReadOnlyTransactionBody(), TQueryParams(),
        tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.BeginReadOnlyTransactionResp", RequestID, Resp, [&] {
                CheckObj(*Resp);
                // Read inside Handle, so an answer without a transaction ID goes to the error
                // callback.
                const TFirestoreReadTransaction transaction = TransactionOf(*Resp);
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnBeginReadTransaction)
                    success.OnBeginReadTransaction(transaction);
            });
        },
        std::move(OnRequestError), TOnSuccess::CreateFirestoreReadTransaction(std::move(OnBeginReadTransaction)));
}

TFirestoreReadTransaction TFirestoreDatabase::BeginReadTransactionSynchronous()
{
    IFirebaseResponsePtr resp = SendBlocking(QStringLiteral("Begin transaction"),
                                             OperationAddress(QStringLiteral(":beginTransaction")), rmPOST,
                                             ReadOnlyTransactionBody(), TQueryParams());
    // Needed because TransactionOf ignores the status: a refusal would otherwise be reported as a
    // missing JSON field and its message would be lost.
    if (!resp->StatusOk())
        RaiseRefusal(*resp);
    return TransactionOf(*resp);
}

// Purely local: nothing is sent. The writes gather in the returned object until one of the commit
// methods sends them together.
IFirestoreWriteTransactionPtr TFirestoreDatabase::BeginWriteTransaction()
{
    return TFirestoreWriteTransaction::Create();
}

IFirestoreCommitTransactionPtr
TFirestoreDatabase::CommitWriteTransactionSynchronous(const IFirestoreWriteTransactionPtr &Transaction)
{
    RequireWrites(Transaction);
    IFirebaseResponsePtr resp = SendBlocking(QStringLiteral("Commit transaction"),
                                             OperationAddress(QStringLiteral(":commit")), rmPOST,
                                             CommitBody(Transaction), TQueryParams());
    // A refusal throws with the server's message and status. The commit result below is built only
    // from a 2xx answer.
    if (!resp->StatusOk())
        RaiseRefusal(*resp);
    return std::make_shared<TFirestoreCommitTransaction>(*resp);
}

void TFirestoreDatabase::CommitWriteTransaction(const IFirestoreWriteTransactionPtr &Transaction,
                                                TOnCommitWriteTransaction OnCommitWriteTransaction,
                                                TOnRequestError OnRequestError)
{
    RequireWrites(Transaction);
    TFirebaseRequest request(BaseURI(), QStringLiteral("Commit transaction"), fAuth);
    TLastReceived last = fLastReceivedMsg;
    // The body is built before SendRequest is entered, so writes added to Transaction after this
    // call are not part of this commit.
    request.SendRequest(
        OperationAddress(QStringLiteral(":commit")), rmPOST, CommitBody(Transaction), TQueryParams(), tmBearer,
        [last](const QString &RequestID, IFirebaseResponsePtr Resp) {
            MarkReceived(last);
            Handle("FirestoreDatabase.CommitWriteTransactionResp", RequestID, Resp, [&] {
                CheckObj(*Resp);
                // Reached only after the server accepted the commit. If reading the answer or the
                // caller's callback throws from here on, the error callback runs although the
                // writes were applied, so an error alone does not prove that nothing was written.
                IFirestoreCommitTransactionPtr commit = std::make_shared<TFirestoreCommitTransaction>(*Resp);
                const TOnSuccess success = Resp->GetOnSuccess();
                if (success.OnCommitWriteTransaction)
                    success.OnCommitWriteTransaction(commit);
            });
        },
        std::move(OnRequestError), TOnSuccess::CreateFirestoreCommitWriteTransaction(std::move(OnCommitWriteTransaction)));
}
