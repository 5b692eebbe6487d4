#pragma once
// The client of the project's cloud functions that are called over HTTPS by name: the caller's
// parameters go as {"data": Params}, the function's "result" (an object, or an array wrapped in an
// object {"result": [...]}) comes back. The signed-in user's token travels as a bearer header.
//
// Threads: CallFunction completes on the main thread; CallFunctionSynchronous runs in the calling
// thread.
#include "cloud/client/Interfaces.h"

class IFirebaseFunctions {
public:
    virtual ~IFirebaseFunctions() = default;
    // Every failure goes to OnRequestError when it is set; nothing is raised.
    virtual void CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError,
                              const QString &FunctionName, const TJSON &Params) = 0;
    // Raises EFirebaseResponse for an error answer, EFirebaseFunctions for a result that is
    // neither object nor array; transport errors raise too.
    virtual TJSON CallFunctionSynchronous(const QString &FunctionName, const TJSON &Params) = 0;
};
using IFirebaseFunctionsPtr = std::shared_ptr<IFirebaseFunctions>;

class TFirebaseFunctions : public IFirebaseFunctions {
public:
    TFirebaseFunctions(const QString &ProjectID, IFirebaseAuthenticationPtr Auth, const QString &ServerRegion);
    static std::shared_ptr<TFirebaseFunctions> Create(const QString &ProjectID, IFirebaseAuthenticationPtr Auth,
                                                      const QString &ServerRegion);

    void CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError, const QString &FunctionName,
                      const TJSON &Params) override;
    TJSON CallFunctionSynchronous(const QString &FunctionName, const TJSON &Params) override;

    // The service setting svcFunctions when set, else "https://<region>-<project>.cloudfunctions.net".
    QString BaseURL() const;

private:
    const QString fProjectID;
    const QString fServerRegion;
    const IFirebaseAuthenticationPtr fAuth;
};
