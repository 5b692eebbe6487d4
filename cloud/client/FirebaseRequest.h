#pragma once
// Every call of the client to a REST service goes through TFirebaseRequest: it builds the
// address (base address, encoded path segments, query, the token where the mode says), puts
// the signed-in user's token into the request, refreshes a token that is about to expire
// before an asynchronous send, and repeats a request once after the server refused the token.
//
// Asynchronous sends may be started on any thread; the send itself and every callback run on
// the main thread. Blocking sends run in the calling thread and share no state of this layer.
// A request made with a context (SetContext) delivers nothing once the context ended, and is
// not sent when it ended before the send.
#include "cloud/client/Interfaces.h"
#include "cloud/client/RequestContext.h"

using IFirebaseAuthenticationTokenPtr = std::shared_ptr<IFirebaseAuthenticationToken>;

// The copy of an asynchronous request: it waits here for a token refresh and is sent from here.
// Any number of requests may wait for the same refresh; each is sent or gets its error callback.
class TResendRequest {
public:
    QString fBaseURI;
    QString fRequestID;
    IFirebaseAuthenticationTokenPtr fAuth;
    TRequestResourceParam fResParams;
    TRESTRequestMethod fMethod = rmGET;
    bool fHasData = false;
    QByteArray fData; // the JSON text or the stream's bytes, read when the send was called
    TRESTContentType fContentType;
    bool fStreamForm = false;
    TQueryParams fQueryParams;
    TTokenMode fTokenMode = tmNoToken;
    TOnFirebaseResp fOnResponse;
    TOnSuccess fOnSuccess;
    TOnRequestError fOnRequestError;
    TOnRequestErrorWithOnSuccess fOnRequestErrorWithOnSuccess;
    int fTimeoutMs = 0;
    TRequestContextPtr fContext; // none: delivered whenever it ends
    // A request is refreshed for at most once: a refusal after a refresh is reported.
    bool fRefreshed = false;
    quint32 fSentWithTokenCount = 0;
};

class TFirebaseRequest : public IFirebaseRequest {
public:
    TFirebaseRequest(const QString &BaseURI, const QString &RequestID, IFirebaseAuthenticationTokenPtr Auth = nullptr);

    // Inactivity limit of this request's transfers (0: the services' setting). Long waits such
    // as the listen channel's set their own.
    void SetTransferTimeout(int Ms) { fTimeoutMs = Ms; }
    // The owner's context of the asynchronous sends made from now on.
    void SetContext(TRequestContextPtr Context) { fContext = std::move(Context); }

    void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                     const std::optional<TJSON> &Data, const TQueryParams &QueryParams, TTokenMode TokenMode,
                     TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                     const std::optional<TJSON> &Data, const TQueryParams &QueryParams, TTokenMode TokenMode,
                     TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess,
                     TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method, QIODevice *Data,
                     const TRESTContentType &ContentType, const TQueryParams &QueryParams, TTokenMode TokenMode,
                     TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method, QIODevice *Data,
                     const TRESTContentType &ContentType, const TQueryParams &QueryParams, TTokenMode TokenMode,
                     TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess,
                     TOnSuccess OnSuccess) override;
    IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                TRESTRequestMethod Method, const std::optional<TJSON> &Data,
                                                const TQueryParams &QueryParams, TTokenMode TokenMode) override;
    IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                TRESTRequestMethod Method, QIODevice *Data,
                                                const TRESTContentType &ContentType, const TQueryParams &QueryParams,
                                                TTokenMode TokenMode) override;

    // The verb of a method.
    static QByteArray MethodVerb(TRESTRequestMethod Method);

private:
    std::shared_ptr<TResendRequest> NewCall(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                                            const TQueryParams &QueryParams, TTokenMode TokenMode) const;
    IFirebaseResponsePtr SendSynchronous(const TResendRequest &Call);

    QString fBaseURI;
    QString fRequestID;
    IFirebaseAuthenticationTokenPtr fAuth;
    int fTimeoutMs = 0;
    TRequestContextPtr fContext;
};
