#pragma once
// The error convention of the services' response handlers: the handler's work runs inside
// HandleResponse, and a failure, whether in reading the answer or in the caller's result
// callback, goes to the request's error callback, or without one to the debug log as
// "<handler> Firebase failure in <request id>: <message>".
#include "cloud/client/Interfaces.h"

template <class F>
void HandleResponse(const char *Handler, const QString &RequestID, const IFirebaseResponsePtr &Resp, F Body)
{
    try {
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
