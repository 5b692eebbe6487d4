/*
 * Sends REST calls over HTTP in two forms, one reporting through callbacks and one blocking its
 * caller, with the authentication token in the query or in a header. Each SendRequest copies its
 * arguments into a shared TResendRequest, which travels through Dispatch, Execute and Complete.
 * The lambdas waiting for a token refresh or a transfer hold that shared pointer, so the call
 * outlives the request object that started it. Failures on this path end in ReportFailure.
 * SendRequestSynchronous uses the same call record and BuildTransfer, but returns the response or
 * throws to its caller.
 */
#include "cloud/client/FirebaseRequest.h"

#include "cloud/client/FirebaseResponse.h"
#include "cloud/client/NetTransfer.h"

#include <QIODevice>

namespace {

using TCall = std::shared_ptr<TResendRequest>;

const char *const RefreshFailedText = "Authorisation token refresh failed";

// The token as it goes into a request, form-encoded; empty without an authentication object.
QString TokenText(const TResendRequest &c)
{
    return c.fAuth ? TFirebaseHelpers::EncodeFormValue(c.fAuth->Token()) : QString();
}

// Reads the token at the moment of building, so a resend must build a new transfer to pick up a
// renewed token.
NetTransfer::TTransfer BuildTransfer(const TResendRequest &c, bool blocking)
{
    NetTransfer::TTransfer transfer;
    const bool authenticated = c.fAuth && c.fAuth->Authenticated();
    QString address = c.fBaseURI + TFirebaseHelpers::EncodeResourceParams(c.fResParams);
    // The blocking form appends the token parameter whenever there is an authentication object,
    // even one that is not authenticated; the callback form then sends the plain query instead.
    if (c.fTokenMode == tmAuthParam && (authenticated || (blocking && c.fAuth)))
        address += TFirebaseHelpers::EncodeQueryParamsWithToken(c.fQueryParams, TokenText(c));
    else
        address += TFirebaseHelpers::EncodeQueryParams(c.fQueryParams);
    // The address is already percent-encoded here. Strict mode gives an invalid QUrl for malformed
    // text instead of repairing it.
    transfer.Url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    transfer.Verb = TFirebaseRequest::MethodVerb(c.fMethod);
    // GET and DELETE carry no body.
    transfer.HasBody = c.fHasData && c.fMethod != rmGET && c.fMethod != rmDELETE;
    transfer.Body = c.fData;
    // A blocking GET or DELETE therefore still names its content type, while the callback form
    // names one only along with a body.
    if (transfer.HasBody || blocking)
        transfer.ContentType = c.fContentType.toUtf8();
    if (c.fTokenMode == tmBearer && authenticated)
        transfer.Headers.append({"Authorization", "Bearer " + TokenText(c).toUtf8()});
    transfer.TimeoutMs = c.fTimeoutMs;
    return transfer;
}

// Whether the owner of the request went away: then nothing more is sent or delivered.
bool OwnerEnded(const TCall &c) { return c->fContext && c->fContext->Ended(); }

// Runs a delivery of the request while its owner's context lives.
template <class F>
void Deliver(const TCall &c, F Fn)
{
    if (c->fContext)
        c->fContext->Run(Fn);
    else
        Fn();
}

// Picks one receiver: the callback that also gets fOnSuccess goes first, then the plain error
// callback, and with neither the failure is only logged. The lambda captures by reference, so it
// has to run before Deliver returns.
void ReportFailure(const TCall &c, const QString &msg)
{
    Deliver(c, [&] {
        if (c->fOnRequestErrorWithOnSuccess)
            c->fOnRequestErrorWithOnSuccess(c->fRequestID, msg, c->fOnSuccess);
        else if (c->fOnRequestError)
            c->fOnRequestError(c->fRequestID, msg);
        else
            TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                     {QStringLiteral("FirebaseRequest"), c->fRequestID, msg});
    });
}

// Declared early because the calls form a cycle: Execute leads to Complete, which may go through
// RefreshThenExecute back to Execute.
void Execute(const TCall &c);

// Waits for a token refresh, then sends the request; a failed refresh reaches its error callback.
void RefreshThenExecute(const TCall &c)
{
    // Set before the refresh starts, so a 401 or 403 after the resend goes to the response
    // callback instead of starting another refresh. This also holds when Dispatch renewed the
    // token before the first send.
    c->fRefreshed = true;
    c->fAuth->RefreshToken(
        [c](bool refreshed) {
            if (refreshed)
                Execute(c);
            else
                ReportFailure(c, QLatin1String(RefreshFailedText));
        },
        TOnRequestError([c](const QString &, const QString &) { ReportFailure(c, QLatin1String(RefreshFailedText)); }));
}

// Sorts the outcome of a transfer into three: no response at all is a failure, a refused token may
// cause a resend, and everything else goes to fOnResponse. A 404, for example, is logged and still
// delivered as a response, not reported as a failure here.
void Complete(const TCall &c, const NetTransfer::TResult &r)
{
    if (OwnerEnded(c))
        return;
    if (!r.HasResponse) {
        QString msg = NetTransfer::TransportErrorText(r);
        // An aborted connection or an unknown server read the same to the user.
        if (!c->fStreamForm &&
            (r.Error == QNetworkReply::RemoteHostClosedError || r.Error == QNetworkReply::HostNotFoundError))
            msg = QStringLiteral("Connection to server broken");
        ReportFailure(c, msg);
        return;
    }
    if (r.Status < 200 || r.Status > 299)
        TFirebaseHelpers::Log(QStringLiteral("FirebaseRequest.RESTRequestHTTPProtocolError ") + r.StatusText);
    // Without a refresh token, or after one renewal, the 401 or 403 falls through and is delivered
    // like any other status. Example: sent at count 3 and the count is now 4, so the call is
    // resent at once; if it is still 3, the token is refreshed first.
    if ((r.Status == 401 || r.Status == 403) && c->fTokenMode != tmNoToken && c->fAuth && !c->fRefreshed &&
        !c->fAuth->GetRefreshToken().isEmpty()) {
        // The token was refused: when it has been renewed since the send, try the new one;
        // else renew it first. Either way only once.
        if (c->fAuth->GetTokenRefreshCount() != c->fSentWithTokenCount) {
            c->fRefreshed = true;
            Execute(c);
        } else {
            RefreshThenExecute(c);
        }
        return;
    }
    // Without a response callback the answer is dropped here, and fOnSuccess is not called from
    // this function either.
    if (!c->fOnResponse)
        return;
    // The response carries the error and success callbacks along, using the same precedence
    // between the two error callbacks as ReportFailure.
    IFirebaseResponsePtr response =
        c->fOnRequestErrorWithOnSuccess
            ? std::make_shared<TFirebaseResponse>(r, c->fOnRequestErrorWithOnSuccess, c->fOnSuccess)
            : std::make_shared<TFirebaseResponse>(r, c->fOnRequestError, c->fOnSuccess);
    Deliver(c, [&] {
        // An exception thrown by the response callback is turned into a failure of this request.
        // ReportFailure calls Deliver again while this delivery is still running, so with a
        // context its Run is entered a second time from within the first.
        try {
            c->fOnResponse(c->fRequestID, response);
        } catch (const std::exception &e) {
            const QString msg = ExceptionMessage(e);
            if (c->fOnRequestErrorWithOnSuccess || c->fOnRequestError)
                ReportFailure(c, msg);
            else
                TFirebaseHelpers::LogFmt(QStringLiteral("Exception in FirebaseRequest.InternalSendRequest %s: %s"),
                                         {c->fRequestID, msg});
        }
    });
}

void Execute(const TCall &c)
{
    if (OwnerEnded(c))
        return;
    // The count is read before BuildTransfer reads the token. In the reverse order, a renewal
    // between the two would pair the old token with the new count, and a refusal would then cause
    // a needless second refresh.
    if (c->fAuth)
        c->fSentWithTokenCount = c->fAuth->GetTokenRefreshCount();
    NetTransfer::StartAsync(BuildTransfer(*c, false), [c](const NetTransfer::TResult &r) { Complete(c, r); });
}

// Runs on the main thread.
void Dispatch(const TCall &c)
{
    if (TFirebaseHelpers::AppIsTerminated() || OwnerEnded(c))
        return;
    // Errors while building or starting the transfer reach the error callback just as transport
    // failures do.
    try {
        if (c->fTokenMode != tmNoToken && c->fAuth && c->fAuth->NeedTokenRefresh())
            RefreshThenExecute(c);
        else
            Execute(c);
    } catch (const std::exception &e) {
        ReportFailure(c, ExceptionMessage(e));
    }
}

// Always through the event loop, so no callback runs inside the caller's SendRequest.
void DispatchOnMainThread(const TCall &c)
{
    NetTransfer::PostToMainThread([c] {
        // Catches what the error callback itself throws when Dispatch reports a failure, so that
        // it does not escape into the event loop.
        try {
            Dispatch(c);
        } catch (const std::exception &e) {
            TFirebaseHelpers::LogFmt(QStringLiteral("Exception in FirebaseRequest.InternalSendRequest %s: %s"),
                                     {c->fRequestID, ExceptionMessage(e)});
        }
    });
}

// For a call that fails before it is sent: the error is posted, so the caller gets it through the
// event loop like other failures and not from inside SendRequest.
void FailOnMainThread(const TCall &c, const QString &msg)
{
    NetTransfer::PostToMainThread([c, msg] {
        if (TFirebaseHelpers::AppIsTerminated())
            return;
        try {
            ReportFailure(c, msg);
        } catch (const std::exception &e) {
            TFirebaseHelpers::LogFmt(QStringLiteral("Exception in FirebaseRequest.InternalSendRequest %s: %s"),
                                     {c->fRequestID, ExceptionMessage(e)});
        }
    });
}

// Reads from the stream's current position to its end; a null stream gives an empty body. The
// bytes are kept in the call, so a resend does not need the stream again.
QByteArray ReadStream(QIODevice *stream)
{
    if (!stream)
        return QByteArray();
    if (!stream->isOpen() || !stream->isReadable())
        throw EFirebaseResponse("The request's stream is not open for reading");
    return stream->readAll();
}

} // namespace

TFirebaseRequest::TFirebaseRequest(const QString &BaseURI, const QString &RequestID,
                                   IFirebaseAuthenticationTokenPtr Auth)
    : fBaseURI(BaseURI), fRequestID(RequestID), fAuth(std::move(Auth))
{
}

QByteArray TFirebaseRequest::MethodVerb(TRESTRequestMethod Method)
{
    switch (Method) {
    case rmPOST:
        return "POST";
    case rmPUT:
        return "PUT";
    case rmGET:
        return "GET";
    case rmDELETE:
        return "DELETE";
    case rmPATCH:
        return "PATCH";
    }
    // Reached only by a value outside the enumerators handled above.
    return "GET";
}

// Copies the request's settings into the call, so a later change of the timeout or context affects
// only calls made afterwards. Body, content type and callbacks are left to the caller to fill in.
std::shared_ptr<TResendRequest> TFirebaseRequest::NewCall(const TRequestResourceParam &ResourceParams,
                                                          TRESTRequestMethod Method, const TQueryParams &QueryParams,
                                                          TTokenMode TokenMode) const
{
    auto c = std::make_shared<TResendRequest>();
    c->fBaseURI = fBaseURI;
    c->fRequestID = fRequestID;
    c->fAuth = fAuth;
    c->fResParams = ResourceParams;
    c->fMethod = Method;
    c->fQueryParams = QueryParams;
    c->fTokenMode = TokenMode;
    c->fTimeoutMs = fTimeoutMs;
    c->fContext = fContext;
    return c;
}

namespace {

// No value means no body, whereas a JSON null is a value and yields the four-byte body "null".
// BuildTransfer still leaves the body out for GET and DELETE.
void SetJSON(TResendRequest &c, const std::optional<TJSON> &Data)
{
    c.fHasData = Data.has_value();
    if (Data)
        c.fData = QByteArray::fromStdString(JSONText(*Data));
    c.fContentType = QStringLiteral("application/json");
}

} // namespace

// The JSON is turned into text before this returns, so the caller may change or release Data right
// away.
void TFirebaseRequest::SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                   const std::optional<TJSON> &Data, const TQueryParams &QueryParams,
                                   TTokenMode TokenMode, TOnFirebaseResp OnResponse, TOnRequestError OnRequestError,
                                   TOnSuccess OnSuccess)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    SetJSON(*c, Data);
    c->fOnResponse = std::move(OnResponse);
    c->fOnRequestError = std::move(OnRequestError);
    c->fOnSuccess = std::move(OnSuccess);
    DispatchOnMainThread(c);
}

// Differs in the error callback, which also receives OnSuccess, so that a handler can pass a
// result on through it.
void TFirebaseRequest::SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                   const std::optional<TJSON> &Data, const TQueryParams &QueryParams,
                                   TTokenMode TokenMode, TOnFirebaseResp OnResponse,
                                   TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    SetJSON(*c, Data);
    c->fOnResponse = std::move(OnResponse);
    c->fOnRequestErrorWithOnSuccess = std::move(OnRequestErrorWithOnSuccess);
    c->fOnSuccess = std::move(OnSuccess);
    DispatchOnMainThread(c);
}

// The stream is read in the calling thread before this returns, so it needs to stay alive only for
// the duration of the call.
void TFirebaseRequest::SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                   QIODevice *Data, const TRESTContentType &ContentType,
                                   const TQueryParams &QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
                                   TOnRequestError OnRequestError, TOnSuccess OnSuccess)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    c->fStreamForm = true;
    c->fContentType = ContentType;
    // The callbacks are stored before the stream is read, because FailOnMainThread needs them when
    // reading throws.
    c->fOnResponse = std::move(OnResponse);
    c->fOnRequestError = std::move(OnRequestError);
    c->fOnSuccess = std::move(OnSuccess);
    try {
        // A null pointer means no body, while an open but empty stream counts as a body of zero
        // bytes.
        c->fHasData = Data != nullptr;
        c->fData = ReadStream(Data);
    } catch (const std::exception &e) {
        FailOnMainThread(c, ExceptionMessage(e));
        return;
    }
    DispatchOnMainThread(c);
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                   QIODevice *Data, const TRESTContentType &ContentType,
                                   const TQueryParams &QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
                                   TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    c->fStreamForm = true;
    c->fContentType = ContentType;
    c->fOnResponse = std::move(OnResponse);
    c->fOnRequestErrorWithOnSuccess = std::move(OnRequestErrorWithOnSuccess);
    c->fOnSuccess = std::move(OnSuccess);
    try {
        c->fHasData = Data != nullptr;
        c->fData = ReadStream(Data);
    } catch (const std::exception &e) {
        FailOnMainThread(c, ExceptionMessage(e));
        return;
    }
    DispatchOnMainThread(c);
}

IFirebaseResponsePtr TFirebaseRequest::SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                              TRESTRequestMethod Method,
                                                              const std::optional<TJSON> &Data,
                                                              const TQueryParams &QueryParams, TTokenMode TokenMode)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    SetJSON(*c, Data);
    return SendSynchronous(*c);
}

// An unreadable stream throws straight to the caller here, as there is no callback to report to.
IFirebaseResponsePtr TFirebaseRequest::SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                              TRESTRequestMethod Method, QIODevice *Data,
                                                              const TRESTContentType &ContentType,
                                                              const TQueryParams &QueryParams, TTokenMode TokenMode)
{
    TCall c = NewCall(ResourceParams, Method, QueryParams, TokenMode);
    c->fStreamForm = true;
    c->fContentType = ContentType;
    c->fHasData = Data != nullptr;
    c->fData = ReadStream(Data);
    return SendSynchronous(*c);
}

// Unlike Dispatch, it does not ask beforehand whether the token needs a refresh; it reacts only to
// a refused response. If the renewal fails, the first response is returned, and a second refusal
// is returned as it is.
IFirebaseResponsePtr TFirebaseRequest::SendSynchronous(const TResendRequest &Call)
{
    // Builds the transfer anew on each run, so the second run sends the token valid by then.
    auto once = [&Call]() -> IFirebaseResponsePtr {
        const NetTransfer::TResult r = NetTransfer::RunBlocking(BuildTransfer(Call, true));
        if (!r.HasResponse)
            throw EFirebaseResponse(NetTransfer::TransportErrorText(r));
        return std::make_shared<TFirebaseResponse>(r);
    };
    // Taken before the token is read, for the same reason as in Execute. Example: 5 here and 6
    // after the refusal means the token was renewed meanwhile, and the call is repeated without a
    // refresh.
    const quint32 countAtSend = Call.fAuth ? Call.fAuth->GetTokenRefreshCount() : 0;
    IFirebaseResponsePtr resp = once();
    if (Call.fTokenMode != tmNoToken && Call.fAuth && resp->StatusIsUnauthorized() &&
        !Call.fAuth->GetRefreshToken().isEmpty()) {
        // Another thread may have renewed the token meanwhile; else renew it here.
        bool renewed = Call.fAuth->GetTokenRefreshCount() != countAtSend;
        // The count is compared again after an unsuccessful refresh, since another thread may have
        // renewed the token during that attempt.
        if (!renewed)
            renewed = Call.fAuth->CheckAndRefreshTokenSynchronous(true) ||
                      Call.fAuth->GetTokenRefreshCount() != countAtSend;
        if (renewed)
            resp = once(); // the same body bytes: the stream's content from the same start
    }
    return resp;
}
