/*
 * Calls cloud functions by name: the parameters are POSTed inside a "data" object and the "result"
 * of the answer is unwrapped. CallFunction attaches both user callbacks to the request; OnResponse
 * takes them back from the response and chooses between them. CallFunctionSynchronous makes the
 * same decisions in line and throws where the other reports. The rules for an acceptable result
 * therefore stand in both places and have to change together.
 */
#include "cloud/client/FirebaseFunctions.h"

#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/Services.h"

namespace {

TJSON Body(const TJSON &Params)
{
    TJSON body = TJSON::object();
    body["data"] = Params;
    return body;
}

// Only the template is searched for placeholders, so a "%s" inside the received body is printed as
// it is.
QString Unexpected(const QString &Call, const QString &Body)
{
    return TFirebaseHelpers::Format(QStringLiteral("Unexpected result of %s received: %s"), {Call, Body});
}

TJSON WrappedArray(const TJSON &Array)
{
    TJSON obj = TJSON::object();
    obj["result"] = Array;
    return obj;
}

// Runs once the answer is there. Exceptions from reading the body and from the success callback
// both end in the catch below, so they reach the caller as errors.
void OnResponse(const QString &RequestID, IFirebaseResponsePtr Resp)
{
    const TOnRequestError onError = Resp->GetOnError();
    try {
        if (!Resp->StatusOk()) {
            if (onError) {
                QString msg = Resp->ErrorMsg();
                // An error status without a message of its own is reported by its status text.
                if (msg.isEmpty())
                    msg = Resp->StatusText();
                onError(RequestID, msg);
            }
            return;
        }
        const TJSON obj = Resp->GetContentAsJSONObj();
        const TOnSuccess success = Resp->GetOnSuccess();
        const auto result = obj.find("result");
        // Only objects and arrays count as results: {"result": 5}, {"result": null} and an answer
        // without "result" go to the error branch.
        if (result != obj.end() && success.OnFunctionSuccess && (result->is_object() || result->is_array())) {
            if (result->is_object())
                success.OnFunctionSuccess(RequestID, *result);
            else
                success.OnFunctionSuccess(RequestID, WrappedArray(*result));
        } else if (onError) {
            onError(RequestID, Unexpected(RequestID, Resp->ContentAsString()));
        }
    } catch (const std::exception &e) {
        if (onError)
            onError(RequestID, ExceptionMessage(e));
        else
            TFirebaseHelpers::Log(QStringLiteral("Exception in OnResponse: ") + ExceptionMessage(e));
    }
}

} // namespace

TOnSuccess TOnSuccess::CreateFunctionSuccess(TOnFunctionSuccess OnFunctionSuccess)
{
    TOnSuccess s;
    s.OnSuccessCase = oscFunctionSuccess;
    s.OnFunctionSuccess = std::move(OnFunctionSuccess);
    return s;
}

TFirebaseFunctions::TFirebaseFunctions(const QString &ProjectID, IFirebaseAuthenticationPtr Auth,
                                       const QString &ServerRegion)
    : fProjectID(ProjectID), fServerRegion(ServerRegion), fAuth(std::move(Auth))
{
}

std::shared_ptr<TFirebaseFunctions> TFirebaseFunctions::Create(const QString &ProjectID,
                                                               IFirebaseAuthenticationPtr Auth,
                                                               const QString &ServerRegion)
{
    return std::make_shared<TFirebaseFunctions>(ProjectID, std::move(Auth), ServerRegion);
}

QString TFirebaseFunctions::BaseURL() const
{
    // A configured address wins over the derived one. Otherwise region "us-central1" and project
    // "demo" give the host "us-central1-demo.cloudfunctions.net"; both parts are put in by one arg
    // call, so a "%2" inside the region is not replaced.
    const QString setting = TFirebaseServices::BaseAddress(TFirebaseServices::svcFunctions);
    if (!setting.isEmpty())
        return setting;
    return TFirebaseServices::CheckedBaseAddress(
        QStringLiteral("https://%1-%2.cloudfunctions.net").arg(fServerRegion, fProjectID));
}

void TFirebaseFunctions::CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError,
                                      const QString &FunctionName, const TJSON &Params)
{
    // The identifier doubles as the call's name in the error text that OnResponse builds.
    const QString requestID = QStringLiteral("Function call %1").arg(FunctionName);
    QString base;
    try {
        base = BaseURL();
    } catch (const std::exception &e) {
        // A project or region that makes no address: reported like any other failure.
        if (OnRequestError)
            OnRequestError(requestID, ExceptionMessage(e));
        // Nothing has been sent at this point, and the error callback has already run within this
        // call.
        return;
    }
    TFirebaseRequest request(base, requestID, fAuth);
    request.SendRequest({FunctionName}, rmPOST, Body(Params), TQueryParams(), tmBearer, OnResponse,
                        std::move(OnRequestError), TOnSuccess::CreateFunctionSuccess(std::move(OnSuccess)));
}

TJSON TFirebaseFunctions::CallFunctionSynchronous(const QString &FunctionName, const TJSON &Params)
{
    // Here a bad address is not caught: the exception from BaseURL goes straight to the caller.
    TFirebaseRequest request(BaseURL(), QString(), fAuth);
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous({FunctionName}, rmPOST, Body(Params), TQueryParams(), tmBearer);
    resp->CheckForJSONObj();
    // An error status whose body holds no error message is a failure all the same.
    if (!resp->StatusOk())
        throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
    const TJSON obj = resp->GetContentAsJSONObj();
    const auto result = obj.find("result");
    if (result != obj.end() && result->is_object())
        return *result;
    if (result != obj.end() && result->is_array())
        return WrappedArray(*result);
    throw EFirebaseFunctions(Unexpected(FunctionName, FromStd(JSONText(obj))));
}
