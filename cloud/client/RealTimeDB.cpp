/*
 * Reads, writes, deletes and watches nodes of a realtime database over REST. The asynchronous
 * value operations go through SendValue and come back in OnValueResponse, the blocking ones
 * through SendValueSynchronous; both treat a missing node as a result and any other refusal as a
 * failure. The caller's callbacks travel with the request as a TOnSuccess and are taken out of the
 * response again, so the handlers need no TRealTimeDB. Subscriptions take another way: each gets
 * its own listener thread, owned by the TFirebaseEvent that is returned as its handle.
 */
#include "cloud/client/RealTimeDB.h"

#include "cloud/client/Configuration.h"
#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/JSONReader.h"
#include "cloud/client/RTDBListenerThread.h"
#include "cloud/client/ServiceHandler.h"
#include "cloud/client/Services.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// The path a request id stands for: the id split at commas.
TRequestResourceParam PathOfId(const QString &RequestID)
{
    // Splitting an empty string would give a list with one empty segment, so the root is mapped to
    // the empty path separately. "users,42" becomes "users" and "42".
    return RequestID.isEmpty() ? TRequestResourceParam() : RequestID.split(QLatin1Char(','));
}

// The body of a successful answer as the JSON value it is, an object or anything else; a body
// that is no JSON raises EFirebaseResponse. Read linearly: a node may have many children.
TJSON BodyValue(const IFirebaseResponse &Resp)
{
    // The view given to ReadJSON points into this buffer, so body has to stay a named local until
    // parsing is over; the error text needs it too.
    const QByteArray body = Resp.ContentAsBytes();
    std::optional<TJSON> value = ReadJSON(std::string_view(body.constData(), size_t(body.size())));
    if (!value)
        throw EFirebaseResponse(QStringLiteral("The reponse from the firestore is not a JSON: ") +
                                QString::fromUtf8(body));
    return std::move(*value);
}

// Answers Get, Put, Post and Patch. Failures are raised inside the lambda and left to
// HandleResponse, which holds the response and with it the error callback.
void OnValueResponse(const QString &RequestID, IFirebaseResponsePtr Resp)
{
    HandleResponse("RealTimeDB.OnResponse", RequestID, Resp, [&] {
        // Stays empty for a missing node, which the callback then sees as a null pointer.
        std::optional<TJSON> value;
        if (Resp->StatusOk())
            value = BodyValue(*Resp);
        else if (!Resp->StatusNotFound())
            throw EFirebaseResponse(Resp->ErrorMsgOrStatusText());
        // Reached only after the status checks, so a refusal does not get to the success callback.
        // The pointer handed over refers to the local value and is valid during the call only; a
        // callback that keeps the data must copy it.
        const TOnSuccess success = Resp->GetOnSuccess();
        if (success.OnRTDBValue)
            success.OnRTDBValue(PathOfId(RequestID), value ? &*value : nullptr);
    });
}

// A delete is judged by its status alone and its body is not parsed, so nothing here raises for a
// bad body as OnValueResponse does.
void OnDeleteResponse(const QString &RequestID, IFirebaseResponsePtr Resp)
{
    const TOnSuccess success = Resp->GetOnSuccess();
    if (Resp->StatusOk() || Resp->StatusNotFound()) {
        if (success.OnRTDBDelete)
            success.OnRTDBDelete(PathOfId(RequestID), Resp->StatusOk());
        // Returns even when there is no success callback; otherwise a finished delete would be
        // reported as an error below.
        return;
    }
    // The same text goes to the error callback or, when none was given, to the log.
    const QString msg = Resp->ErrorMsgOrStatusText();
    if (const TOnRequestError onError = Resp->GetOnError())
        onError(RequestID, msg);
    else
        TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                 {QStringLiteral("RealTimeDB.OnDeleteResponse"), RequestID, msg});
}

// For "timestamp" this builds {".sv": "timestamp"}, a placeholder that the database replaces with
// its own value when it stores the node.
TJSON ServerVariableBody(const QString &ServerVarName)
{
    TJSON body = TJSON::object();
    body[".sv"] = ToStd(ServerVarName);
    return body;
}

} // namespace

// ---------------------------------------------------------------- success cases

TOnSuccess TOnSuccess::CreateRTDBValue(TOnRTDBValue OnRTDBValue)
{
    // The case tag and its callback are set together here and in the two functions below. The
    // handlers in this file test the callback itself, so an empty function is allowed and simply
    // means that nobody is told.
    TOnSuccess s;
    s.OnSuccessCase = oscRTDBValue;
    s.OnRTDBValue = std::move(OnRTDBValue);
    return s;
}

TOnSuccess TOnSuccess::CreateRTDBDelete(TOnRTDBDelete OnRTDBDelete)
{
    TOnSuccess s;
    s.OnSuccessCase = oscRTDBDelete;
    s.OnRTDBDelete = std::move(OnRTDBDelete);
    return s;
}

TOnSuccess TOnSuccess::CreateRTDBServerVariable(TOnRTDBServerVariable OnRTDBServerVariable)
{
    TOnSuccess s;
    s.OnSuccessCase = oscRTDBServerVariable;
    s.OnRTDBServerVariable = std::move(OnRTDBServerVariable);
    return s;
}

// ---------------------------------------------------------------- construction

TRealTimeDB::TRealTimeDB(const QString &BaseURL, IFirebaseAuthenticationPtr Auth)
    : fBaseURL(BaseURL), fAuth(std::move(Auth))
{
}

std::shared_ptr<TRealTimeDB> TRealTimeDB::Create(const QString &ProjectID, IFirebaseAuthenticationPtr Auth)
{
    // The constructor stores the address as it gets it, so both factories send it through
    // CheckedDatabaseURL first.
    return std::make_shared<TRealTimeDB>(CheckedDatabaseURL(TFirebaseConfiguration::DefaultFirebaseURL(ProjectID)),
                                         std::move(Auth));
}

std::shared_ptr<TRealTimeDB> TRealTimeDB::CreateByURL(const QString &FirebaseURL, IFirebaseAuthenticationPtr Auth)
{
    return std::make_shared<TRealTimeDB>(CheckedDatabaseURL(FirebaseURL), std::move(Auth));
}

QString TRealTimeDB::CheckedDatabaseURL(const QString &FirebaseURL)
{
    const QString url = FirebaseURL.trimmed();
    // The token travels in the address: plain http only to a loopback host (a local emulator or
    // test server), no other scheme; an address without a scheme is meant for https.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (scheme.match(url).hasMatch())
        return TFirebaseServices::CheckedBaseAddress(url);
    return TFirebaseServices::CheckedBaseAddress(QStringLiteral("https://") + url);
}

TRequestResourceParam TRealTimeDB::JsonPath(const TRequestResourceParam &ResourceParams)
{
    // Works on a copy, because SendValue and Delete also build the request id from the plain path.
    // The segments "users" and "42" become "users" and "42.json".
    TRequestResourceParam path = ResourceParams;
    if (path.isEmpty())
        path << QStringLiteral(".json");
    else
        path.last() += QStringLiteral(".json");
    return path;
}

QString TRealTimeDB::GetDatabaseID() const
{
    QString rest = fBaseURL;
    const int scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    const int dot = rest.indexOf(QLatin1Char('.'));
    // An address without a dot, such as "localhost:9000", is returned whole, port included.
    return dot > 0 ? rest.left(dot) : rest;
}

// ---------------------------------------------------------------- values

void TRealTimeDB::SendValue(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                            const std::optional<TJSON> &Data, TOnRTDBValue OnValue, TOnRequestError OnRequestError,
                            const TQueryParams &QueryParams)
{
    // The id is the path joined with commas, without ".json"; OnValueResponse splits it again to
    // tell the callback which node was meant. Changing one side means changing PathOfId as well.
    TFirebaseRequest request(fBaseURL, TFirebaseHelpers::ArrStrToCommaStr(ResourceParams), fAuth);
    request.SendRequest(JsonPath(ResourceParams), Method, Data, QueryParams, tmAuthParam, OnValueResponse,
                        std::move(OnRequestError), TOnSuccess::CreateRTDBValue(std::move(OnValue)));
}

TJSON TRealTimeDB::SendValueSynchronous(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                        const std::optional<TJSON> &Data, const TQueryParams &QueryParams)
{
    // The id stays empty: the answer is returned right here, so no handler has to rebuild the path
    // from it.
    TFirebaseRequest request(fBaseURL, QString(), fAuth);
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous(JsonPath(ResourceParams), Method, Data, QueryParams, tmAuthParam);
    if (resp->StatusOk())
        return BodyValue(*resp);
    // JSON null can stand for a missing node because the database does not store nulls.
    if (resp->StatusNotFound())
        return TJSON(nullptr);
    throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
}

void TRealTimeDB::Get(const TRequestResourceParam &ResourceParams, TOnRTDBValue OnGetValue,
                      TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    SendValue(ResourceParams, rmGET, std::nullopt, std::move(OnGetValue), std::move(OnRequestError), QueryParams);
}

TJSON TRealTimeDB::GetSynchronous(const TRequestResourceParam &ResourceParams, const TQueryParams &QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmGET, std::nullopt, QueryParams);
}

// Put replaces the whole node: children that Data leaves out are gone afterwards. Use Patch to
// keep them.
void TRealTimeDB::Put(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                      TOnRTDBValue OnPutValue, TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    SendValue(ResourceParams, rmPUT, Data, std::move(OnPutValue), std::move(OnRequestError), QueryParams);
}

TJSON TRealTimeDB::PutSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                  const TQueryParams &QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPUT, Data, QueryParams);
}

// Post adds a child under a key the server generates. The value reported is the server's answer
// holding that key under "name", not the data sent.
void TRealTimeDB::Post(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                       TOnRTDBValue OnPostValue, TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    SendValue(ResourceParams, rmPOST, Data, std::move(OnPostValue), std::move(OnRequestError), QueryParams);
}

TJSON TRealTimeDB::PostSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                   const TQueryParams &QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPOST, Data, QueryParams);
}

// Patch changes only the children named in Data and leaves the others of the node as they are.
void TRealTimeDB::Patch(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                        TOnRTDBValue OnPatchValue, TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    SendValue(ResourceParams, rmPATCH, Data, std::move(OnPatchValue), std::move(OnRequestError), QueryParams);
}

TJSON TRealTimeDB::PatchSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                    const TQueryParams &QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPATCH, Data, QueryParams);
}

// ---------------------------------------------------------------- delete

void TRealTimeDB::Delete(const TRequestResourceParam &ResourceParams, TOnRTDBDelete OnDelete,
                         TOnRequestError OnRequestError, const TQueryParams &QueryParams)
{
    // Same id as in SendValue, since OnDeleteResponse also gets its path from PathOfId.
    TFirebaseRequest request(fBaseURL, TFirebaseHelpers::ArrStrToCommaStr(ResourceParams), fAuth);
    request.SendRequest(JsonPath(ResourceParams), rmDELETE, std::nullopt, QueryParams, tmAuthParam, OnDeleteResponse,
                        std::move(OnRequestError), TOnSuccess::CreateRTDBDelete(std::move(OnDelete)));
}

bool TRealTimeDB::DeleteSynchronous(const TRequestResourceParam &ResourceParams, const TQueryParams &QueryParams)
{
    TFirebaseRequest request(fBaseURL, QString(), fAuth);
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous(JsonPath(ResourceParams), rmDELETE, std::nullopt, QueryParams, tmAuthParam);
    if (resp->StatusOk())
        return true;
    // A missing node is an answer and not an error, as in OnDeleteResponse.
    if (resp->StatusNotFound())
        return false;
    throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
}

// ---------------------------------------------------------------- server variables

void TRealTimeDB::GetServerVariables(const QString &ServerVarName, const TRequestResourceParam &ResourceParams,
                                     TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError)
{
    // Here the id is the variable's name and not a path. The lambda captures the name and ignores
    // the id it is passed.
    TFirebaseRequest request(fBaseURL, ServerVarName, fAuth);
    request.SendRequest(
        JsonPath(ResourceParams), rmPUT, ServerVariableBody(ServerVarName), TQueryParams(), tmAuthParam,
        [ServerVarName](const QString &, IFirebaseResponsePtr Resp) {
            // Fetched before the try block so that the catch branch can use it as well.
            const TOnRequestError onError = Resp->GetOnError();
            try {
                // A missing node has no special meaning for this write: every status other than OK
                // counts as a failure.
                if (Resp->StatusOk()) {
                    const TJSON value = BodyValue(*Resp);
                    const TOnSuccess success = Resp->GetOnSuccess();
                    if (success.OnRTDBServerVariable)
                        success.OnRTDBServerVariable(ServerVarName, value);
                } else if (onError) {
                    // The message from the answer comes first; the status text steps in only when
                    // that is empty.
                    QString msg = Resp->ErrorMsg();
                    if (msg.isEmpty())
                        msg = Resp->StatusText();
                    onError(ServerVarName, msg);
                }
            } catch (const std::exception &e) {
                // Catches a body that is no JSON, but also an exception thrown by the success
                // callback, so a caller can get the error callback after the success one.
                if (onError)
                    onError(ServerVarName, ExceptionMessage(e));
                else
                    TFirebaseHelpers::Log(QStringLiteral("RealTimeDB.OnServerVarResp Exception ") + ExceptionMessage(e));
            }
        },
        std::move(OnError), TOnSuccess::CreateRTDBServerVariable(std::move(OnServerVariable)));
}

std::optional<TJSON> TRealTimeDB::GetServerVariablesSynchronous(const QString &ServerVarName,
                                                                const TRequestResourceParam &ResourceParams)
{
    TFirebaseRequest request(fBaseURL, QString(), fAuth);
    IFirebaseResponsePtr resp = request.SendRequestSynchronous(
        JsonPath(ResourceParams), rmPUT, ServerVariableBody(ServerVarName), TQueryParams(), tmAuthParam);
    // Unlike SendValueSynchronous, a refusal is not raised but gives an empty result, so its
    // message is not passed on. A successful answer that is no JSON still raises EFirebaseResponse
    // in BodyValue.
    if (!resp->StatusOk())
        return std::nullopt;
    return BodyValue(*resp);
}

// ---------------------------------------------------------------- listening

namespace {

// The common body of both ListenForValueEvents overloads, which differ only in the type of the
// stop callback; as a template parameter it reaches RegisterEvents in the type the caller used.
template <class TStopEvent>
IFirebaseEventPtr Listen(const QString &BaseURL, const IFirebaseAuthenticationPtr &Auth,
                         const TRequestResourceParam &ResourceParams, TOnReceiveEvent ListenEvent,
                         TStopEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                         TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents)
{
    auto listener = std::make_unique<TRTDBListenerThread>(BaseURL, Auth);
    // Must come before Start, so that the thread finds its path and callbacks in place when it
    // begins to run.
    listener->RegisterEvents(ResourceParams, std::move(ListenEvent), std::move(OnStopListening), std::move(OnError),
                             std::move(OnAuthRevoked), std::move(OnConnectionStateChange), DoNotSynchronizeEvents);
    // The handle takes ownership before the thread starts; if Start raises, its destructor still
    // stops and releases the listener.
    auto event = std::make_shared<TFirebaseEvent>(std::move(listener));
    event->Listener()->Start();
    return event;
}

} // namespace

IFirebaseEventPtr TRealTimeDB::ListenForValueEvents(const TRequestResourceParam &ResourceParams,
                                                    TOnReceiveEvent ListenEvent, TOnStopListenEvent OnStopListening,
                                                    TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                                                    TOnConnectionStateChange OnConnectionStateChange,
                                                    bool DoNotSynchronizeEvents)
{
    return Listen(fBaseURL, fAuth, ResourceParams, std::move(ListenEvent), std::move(OnStopListening),
                  std::move(OnError), std::move(OnAuthRevoked), std::move(OnConnectionStateChange),
                  DoNotSynchronizeEvents);
}

IFirebaseEventPtr TRealTimeDB::ListenForValueEvents(const TRequestResourceParam &ResourceParams,
                                                    TOnReceiveEvent ListenEvent, TNotifyEvent OnStopListening,
                                                    TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                                                    TOnConnectionStateChange OnConnectionStateChange,
                                                    bool DoNotSynchronizeEvents)
{
    return Listen(fBaseURL, fAuth, ResourceParams, std::move(ListenEvent), std::move(OnStopListening),
                  std::move(OnError), std::move(OnAuthRevoked), std::move(OnConnectionStateChange),
                  DoNotSynchronizeEvents);
}

// ---------------------------------------------------------------- TFirebaseEvent

TFirebaseEvent::TFirebaseEvent(std::unique_ptr<TRTDBListenerThread> Listener) : fListener(std::move(Listener)) {}

// Stops the listener before the member's own destruction deletes it. The limit of 500 ms equals
// the default of StopListening.
TFirebaseEvent::~TFirebaseEvent()
{
    if (fListener)
        fListener->StopListener(500);
}

// The listener is stopped but kept, so the path and the time of the last message can still be
// asked for afterwards. Without a listener there is nothing to stop and the call does nothing.
void TFirebaseEvent::StopListening(int MaxTimeOutInMS)
{
    if (fListener)
        fListener->StopListener(MaxTimeOutInMS);
}

void TFirebaseEvent::StopListening(const QString &NodeName, int MaxTimeOutInMS)
{
    Q_UNUSED(NodeName);
    StopListening(MaxTimeOutInMS);
}

// The getters have no sensible answer without a listener, so they raise std::logic_error here
// instead of following a null pointer.
const TRTDBListenerThread &TFirebaseEvent::Require() const
{
    if (!fListener)
        throw std::logic_error("No Listener");
    return *fListener;
}

TRequestResourceParam TFirebaseEvent::GetResourceParams() const { return Require().ResParams(); }
QDateTime TFirebaseEvent::GetLastReceivedMsg() const { return Require().LastReceivedMsg(); }
// Asks the listener each time; the handle keeps no state of its own about having been stopped.
bool TFirebaseEvent::IsStopped() const { return Require().StopWaiting(); }
