#pragma once
// One answer of a cloud service: status, body and headers, and the callbacks of the request
// that it answers, so a service's response handler can report its result or its failure.
#include "cloud/client/Interfaces.h"
#include "cloud/client/NetTransfer.h"

class TFirebaseResponse : public IFirebaseResponse {
public:
    // Blocking answer.
    explicit TFirebaseResponse(const NetTransfer::TResult &HttpResp);
    // Asynchronous answers, with the request's callbacks.
    TFirebaseResponse(const NetTransfer::TResult &RestResp, TOnRequestError OnError, TOnSuccess OnSuccess);
    TFirebaseResponse(const NetTransfer::TResult &RestResp, TOnRequestErrorWithOnSuccess OnErrorWithSuccess,
                      TOnSuccess OnSuccess);

    QString ContentAsString() const override;
    QByteArray ContentAsBytes() const override;
    TJSON GetContentAsJSONObj() const override;
    TJSON GetContentAsJSONArr() const override;
    TJSON GetContentAsJSONVal() const override;
    void CheckForJSONObj() const override;
    bool IsJSONObj() const override;
    void CheckForJSONArr() const override;
    bool StatusOk() const override;
    bool StatusIsUnauthorized() const override;
    bool StatusNotFound() const override;
    int StatusCode() const override;
    QString StatusText() const override;
    QString ErrorMsg() const override;
    QString ErrorMsgOrStatusText() const override;
    QDateTime GetServerTime(TTimeZone TimeZone) const override;
    TOnSuccess GetOnSuccess() const override;
    TOnRequestError GetOnError() const override;
    TOnRequestErrorWithOnSuccess GetOnErrorWithSuccess() const override;
    QString HeaderValue(const QString &HeaderName) const override;

private:
    NetTransfer::TResult fResp;
    bool fBlocking = false;
    TOnRequestError fOnError;
    TOnRequestErrorWithOnSuccess fOnErrorWithSuccess;
    TOnSuccess fOnSuccess;
};

// The exception of a refused request: the answer's error message (or status text), its HTTP
// status and the "status" of its error body.
EFirebaseResponse RefusalOf(const IFirebaseResponse &Response);
