#pragma once
// The client's shared types: token modes, request methods, callback types, the success record
// that carries a caller's result callback through a request, and the interfaces of the request
// layer, the response, the authentication and the user. Objects are shared through
// std::shared_ptr (the interfaces are reference-counted).
#include "cloud/client/Errors.h"
#include "cloud/client/FirebaseHelpers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// Where a request carries the signed-in user's token: nowhere, as "Authorization: Bearer ..."
// or as the query parameter "auth".
enum TTokenMode { tmNoToken, tmBearer, tmAuthParam };

enum TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

// Content type of a stream body, for example "application/json" or "application/zip".
using TRESTContentType = QString;

class IFirebaseResponse;
class IFirebaseUser;
class IFirebaseAuthentication;
class IFirebaseRequest;
using IFirebaseResponsePtr = std::shared_ptr<IFirebaseResponse>;
using IFirebaseUserPtr = std::shared_ptr<IFirebaseUser>;
using IFirebaseAuthenticationPtr = std::shared_ptr<IFirebaseAuthentication>;

struct TOnSuccess;

// The Firestore results that travel in TOnSuccess; their interfaces are in FirestoreInterfaces.h.
class IFirestoreDocument;
class IFirestoreDocuments;
class IFirestoreCommitTransaction;
using IFirestoreDocumentPtr = std::shared_ptr<IFirestoreDocument>;
using IFirestoreDocumentsPtr = std::shared_ptr<IFirestoreDocuments>;
using IFirestoreCommitTransactionPtr = std::shared_ptr<IFirestoreCommitTransaction>;
// The id of a read transaction, as the server gives it.
using TFirestoreReadTransaction = QString;

// Callbacks that deliver Firestore results. Info is the request id of the operation that
// delivers. They run on the main thread.
using TOnDocument = std::function<void(const QString &Info, IFirestoreDocumentPtr Document)>;
using TOnDocuments = std::function<void(const QString &Info, IFirestoreDocumentsPtr Documents)>;
using TOnChangedDocument = std::function<void(IFirestoreDocumentPtr ChangedDocument)>;
using TOnDeletedDocument = std::function<void(const QString &DeleteDocumentPath, const QDateTime &TimeStamp)>;
using TOnBeginReadTransaction = std::function<void(const TFirestoreReadTransaction &Transaction)>;
using TOnCommitWriteTransaction = std::function<void(IFirestoreCommitTransactionPtr Transaction)>;

// Callbacks of every asynchronous request; they run on the main thread.
using TOnFirebaseResp = std::function<void(const QString &RequestID, IFirebaseResponsePtr Response)>;
using TOnRequestError = std::function<void(const QString &RequestID, const QString &ErrMsg)>;
using TOnRequestErrorWithOnSuccess =
    std::function<void(const QString &RequestID, const QString &ErrMsg, const TOnSuccess &OnSuccess)>;

enum TThreeStateBoolean { tsbTrue, tsbFalse, tsbUnspecified };
enum TPasswordVerificationResult { pvrOpNotAllowed, pvrPassed, pvrExpired, pvrInvalid };

struct TProviderInfo {
    QString ProviderId;
    QString FederatedId;
    QString RawId;
    QString DisplayName;
    QString Email;
    QString ScreenName;
};

using TFirebaseUserList = std::vector<IFirebaseUserPtr>;
using TOnUserResponse = std::function<void(const QString &Info, IFirebaseUserPtr User)>;
using TOnFetchProviders =
    std::function<void(const QString &RequestID, bool IsRegistered, const QStringList &Providers)>;
using TOnPasswordVerification = std::function<void(const QString &Info, TPasswordVerificationResult Result)>;
using TOnGetUserData = std::function<void(const TFirebaseUserList &FirebaseUserList)>;
using TOnTokenRefresh = std::function<void(bool TokenRefreshed)>;

// Results of the realtime database. Val is the node's value; it belongs to the client and lives
// for the call; null means "no value" (the node does not exist).
using TOnRTDBValue = std::function<void(const TRequestResourceParam &ResourceParams, const TJSON *Val)>;
using TOnRTDBDelete = std::function<void(const TRequestResourceParam &Params, bool Success)>;
using TOnRTDBServerVariable = std::function<void(const QString &ServerVar, const TJSON &Val)>;
// One event of a realtime-database subscription: its name ("put", "patch", ...), the listened
// path and the event's JSON object.
using TOnReceiveEvent =
    std::function<void(const QString &Event, const TRequestResourceParam &Params, const TJSON &JSONObj)>;
// The result object of a cloud function; Info is the request id. Valid only during the call.
using TOnFunctionSuccess = std::function<void(const QString &Info, const TJSON &ResultObj)>;

// Results of the object storage (their interfaces are in Storage.h). An object name is the full
// name of an object in its bucket, "/" included ("dbBackups/-A/ID.hldb").
using TObjectName = QString;
class IStorageObject;
using IStorageObjectPtr = std::shared_ptr<IStorageObject>;
using TOnStorage = std::function<void(IStorageObjectPtr Obj)>;
using TOnStorageDeprecated = std::function<void(const TObjectName &ObjectName, IStorageObjectPtr Obj)>;
using TOnStorageError = std::function<void(const TObjectName &ObjectName, const QString &ErrMsg)>;
using TOnDeleteStorage = std::function<void(const TObjectName &ObjectName)>;
using TOnDownload = std::function<void(IStorageObjectPtr Obj)>;
using TOnDownloadDeprecated = std::function<void(const TObjectName &ObjectName, IStorageObjectPtr Obj)>;
using TOnDownloadError = std::function<void(IStorageObjectPtr Obj, const QString &ErrorMsg)>;

// Image annotation and generative AI results (their types are in VisionML.h and GeminiAI.h).
class IVisionMLResponse;
using IVisionMLResponsePtr = std::shared_ptr<IVisionMLResponse>;
using TOnAnnotate = std::function<void(IVisionMLResponsePtr Res)>;
struct TGeminiModelDetails;
class IGeminiAIResponse;
using IGeminiAIResponsePtr = std::shared_ptr<IGeminiAIResponse>;
// Models is null when ErrorMsg tells why there is no list.
using TOnGeminiFetchModels = std::function<void(const QStringList *Models, const QString &ErrorMsg)>;
using TOnGeminiFetchModel = std::function<void(const TGeminiModelDetails &Detail, const QString &ErrorMsg)>;
using TOnGeminiGenContent = std::function<void(IGeminiAIResponsePtr Response)>;
using TOnGeminiCountToken =
    std::function<void(int PromptToken, int CachedContentToken, const QString &ErrorMsg)>;

// The caller's result callback, carried by value through a request to the service's response
// handler. Every case of the client is listed; each service adds the callback field of its
// cases next to the ones below.
struct TOnSuccess {
    enum TOnSuccessCase {
        oscUndef,
        oscFB,
        oscUser,
        oscFetchProvider,
        oscPwdVerification,
        oscGetUserData,
        oscRefreshToken,
        oscRTDBValue,
        oscRTDBDelete,
        oscRTDBServerVariable,
        oscDocument,
        oscDocuments,
        oscDocumentDeleted,
        oscBeginReadTransaction,
        oscCommitWriteTransaction,
        oscStorage,
        oscStorageDeprecated,
        oscStorageUpload,
        oscStorageGetAndDown,
        oscDelStorage,
        oscFunctionSuccess,
        oscVisionML,
        oscGeminiFetchModelNames,
        oscGeminiFetchModelDetail,
        oscGeminiGenContent,
        oscGeminiCountToken
    };

    TOnSuccessCase OnSuccessCase = oscUndef;
    TOnFirebaseResp OnResponse;
    TOnUserResponse OnUserResponse;
    TOnFetchProviders OnFetchProviders;
    TOnPasswordVerification OnPasswordVerification;
    TOnGetUserData OnGetUserData;
    TOnTokenRefresh OnRefreshToken;
    TOnDocument OnDocument;
    TOnDocuments OnDocuments;
    TOnDeletedDocument OnDocumentDeleted;
    TOnBeginReadTransaction OnBeginReadTransaction;
    TOnCommitWriteTransaction OnCommitWriteTransaction;
    TOnRTDBValue OnRTDBValue;
    TOnRTDBDelete OnRTDBDelete;
    TOnRTDBServerVariable OnRTDBServerVariable;
    TOnFunctionSuccess OnFunctionSuccess;
    TOnAnnotate OnAnnotate;
    TOnGeminiFetchModels OnFetchModels;
    TOnGeminiFetchModel OnFetchModelDetail;
    TOnGeminiGenContent OnGenerateContent;
    TOnGeminiCountToken OnCountToken;
    // Storage cases. The streams belong to the caller and must live until a callback ran.
    TOnStorage OnStorage;
    TOnStorageDeprecated OnStorageDeprecated;
    TOnStorage OnStorageUpload;
    QIODevice *UpStream = nullptr;
    TOnStorage OnStorageGetAndDown;
    TOnRequestError OnStorageError;
    QIODevice *DownStream = nullptr;
    TOnDeleteStorage OnDelStorage;

    // oscFB only when a handler is given, else oscUndef.
    static TOnSuccess Create(TOnFirebaseResp OnResponse);
    static TOnSuccess CreateUser(TOnUserResponse OnUserResponse);
    static TOnSuccess CreateFetchProviders(TOnFetchProviders OnFetchProviders);
    static TOnSuccess CreatePasswordVerification(TOnPasswordVerification OnPasswordVerification);
    static TOnSuccess CreateGetUserData(TOnGetUserData OnGetUserData);
    static TOnSuccess CreateRefreshToken(TOnTokenRefresh OnRefreshToken);
    static TOnSuccess CreateFirestoreDoc(TOnDocument OnDocument);
    static TOnSuccess CreateFirestoreDocs(TOnDocuments OnDocuments);
    static TOnSuccess CreateFirestoreDocDelete(TOnDeletedDocument OnDocumentDeleted);
    static TOnSuccess CreateFirestoreReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction);
    static TOnSuccess CreateFirestoreCommitWriteTransaction(TOnCommitWriteTransaction OnCommitWriteTransaction);
    static TOnSuccess CreateRTDBValue(TOnRTDBValue OnRTDBValue);
    static TOnSuccess CreateRTDBDelete(TOnRTDBDelete OnRTDBDelete);
    static TOnSuccess CreateRTDBServerVariable(TOnRTDBServerVariable OnRTDBServerVariable);
    static TOnSuccess CreateFunctionSuccess(TOnFunctionSuccess OnFunctionSuccess);
    static TOnSuccess CreateVisionML(TOnAnnotate OnAnnotate);
    static TOnSuccess CreateGeminiFetchModelNames(TOnGeminiFetchModels OnFetchModels);
    static TOnSuccess CreateGeminiFetchModelDetail(TOnGeminiFetchModel OnFetchModelDetail);
    static TOnSuccess CreateGeminiGenerateContent(TOnGeminiGenContent OnGenerateContent);
    static TOnSuccess CreateGeminiCountToken(TOnGeminiCountToken OnCountToken);
    static TOnSuccess CreateStorage(TOnStorage OnStorage);
    static TOnSuccess CreateStorageDeprecated(TOnStorageDeprecated OnStorageDeprecated);
    static TOnSuccess CreateStorageUpload(TOnStorage OnStorageUpload, QIODevice *UpStream);
    static TOnSuccess CreateStorageGetAndDownload(TOnStorage OnStorageGetAndDown, TOnRequestError OnStorageError,
                                                  QIODevice *DownStream);
    static TOnSuccess CreateDelStorage(TOnDeleteStorage OnDelStorage);
};

// One answer of a service. Its content stays valid as long as the object lives.
class IFirebaseResponse {
public:
    virtual ~IFirebaseResponse() = default;
    virtual QString ContentAsString() const = 0;
    // The raw body, for binary downloads.
    virtual QByteArray ContentAsBytes() const = 0;
    // Each parses the body anew; they raise EFirebaseResponse when it is not of that kind.
    virtual TJSON GetContentAsJSONObj() const = 0;
    virtual TJSON GetContentAsJSONArr() const = 0;
    virtual TJSON GetContentAsJSONVal() const = 0;
    virtual void CheckForJSONObj() const = 0;
    virtual bool IsJSONObj() const = 0;
    virtual void CheckForJSONArr() const = 0;
    virtual bool StatusOk() const = 0;
    virtual bool StatusIsUnauthorized() const = 0;
    virtual bool StatusNotFound() const = 0;
    virtual int StatusCode() const = 0;
    virtual QString StatusText() const = 0;
    virtual QString ErrorMsg() const = 0;
    virtual QString ErrorMsgOrStatusText() const = 0;
    // The header "Date"; an invalid QDateTime when the answer has none.
    virtual QDateTime GetServerTime(TTimeZone TimeZone) const = 0;
    virtual TOnSuccess GetOnSuccess() const = 0;
    virtual TOnRequestError GetOnError() const = 0;
    virtual TOnRequestErrorWithOnSuccess GetOnErrorWithSuccess() const = 0;
    // A header of a blocking answer; empty for asynchronous answers.
    virtual QString HeaderValue(const QString &HeaderName) const = 0;
};

// What the request layer needs of the signed-in state. Thread-safe.
class IFirebaseAuthenticationToken {
public:
    virtual ~IFirebaseAuthenticationToken() = default;
    virtual bool Authenticated() const = 0;
    virtual QString Token() const = 0;
    virtual bool NeedTokenRefresh() const = 0;
    virtual QString GetRefreshToken() const = 0;
    virtual quint32 GetTokenRefreshCount() const = 0;
    // Asynchronous refresh; the callbacks run on the main thread. One refresh runs at a time,
    // blocking or asynchronous: a call while one runs shares its outcome, and every caller gets
    // its callback.
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) = 0;
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError) = 0;
    virtual bool CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck = false) = 0;
};

class IFirebaseUser {
public:
    virtual ~IFirebaseUser() = default;
    virtual QString UID() const = 0;
    virtual bool IsEMailAvailable() const = 0;
    virtual TThreeStateBoolean IsEMailRegistered() const = 0;
    virtual TThreeStateBoolean IsEMailVerified() const = 0;
    virtual QString EMail() const = 0;
    virtual QString DisplayName() const = 0;
    virtual bool IsDisplayNameAvailable() const = 0;
    virtual bool IsPhotoURLAvailable() const = 0;
    virtual QString PhotoURL() const = 0;
    virtual TThreeStateBoolean IsDisabled() const = 0;
    virtual bool IsNewSignupUser() const = 0;
    virtual bool IsLastLoginAtAvailable() const = 0;
    virtual QDateTime LastLoginAt(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual bool IsCreatedAtAvailable() const = 0;
    virtual QDateTime CreatedAt(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual int ProviderCount() const = 0;
    virtual TProviderInfo Provider(int ProviderNo) const = 0;
    virtual QString OAuthFederatedId() const = 0;
    virtual QString OAuthProviderId() const = 0;
    virtual QString OAuthIdToken() const = 0;
    virtual QString OAuthAccessToken() const = 0;
    virtual QString OAuthTokenSecret() const = 0;
    virtual QString OAuthRawUserInfo() const = 0;
    virtual QString Token() const = 0;
    // UTC.
    virtual QDateTime ExpiresAt() const = 0;
    virtual QString RefreshToken() const = 0;
};

class IFirebaseAuthentication : public IFirebaseAuthenticationToken {
public:
    using IFirebaseAuthenticationToken::RefreshToken;

    virtual void SignUpWithEmailAndPassword(const QString &Email, const QString &Password,
                                            TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString &Email, const QString &Password) = 0;
    virtual void SignInWithEmailAndPassword(const QString &Email, const QString &Password,
                                            TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString &Email, const QString &Password) = 0;
    virtual void SignOut() = 0;
    // Changes the non-empty ones of the four items of the signed-in account.
    virtual void ChangeProfile(const QString &EMail, const QString &Password, const QString &DisplayName,
                               const QString &PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseResponsePtr ChangeProfileSynchronous(const QString &EMail, const QString &Password,
                                                          const QString &DisplayName, const QString &PhotoURL) = 0;
    virtual void RefreshToken(const QString &LastRefreshToken, TOnTokenRefresh OnTokenRefresh,
                              TOnRequestError OnError) = 0;
    // Once per sign-in, sign-out and finished refresh, on the thread that installed it. Once
    // another one (or none) is installed, the old one is never called again.
    virtual void InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh) = 0;
    // UTC, or local time for tzLocalTime.
    virtual QDateTime TokenExpiryDT(TTimeZone TimeZone = tzUTC) const = 0;
    virtual QDateTime GetLastServerTime(TTimeZone TimeZone = tzUTC) const = 0;
};

// A request to one service. Created per call and released after the send; everything the
// completion needs is copied.
class IFirebaseRequest {
public:
    virtual ~IFirebaseRequest() = default;
    // Asynchronous forms: call them on any thread; the send starts on the main thread and every
    // callback runs there. Nothing is raised to the caller; nothing is delivered once the
    // application terminates.
    virtual void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                             const std::optional<TJSON> &Data, const TQueryParams &QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess) = 0;
    virtual void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                             const std::optional<TJSON> &Data, const TQueryParams &QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess,
                             TOnSuccess OnSuccess) = 0;
    // The stream's remaining bytes are read when the send is called.
    virtual void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method, QIODevice *Data,
                             const TRESTContentType &ContentType, const TQueryParams &QueryParams,
                             TTokenMode TokenMode, TOnFirebaseResp OnResponse, TOnRequestError OnRequestError,
                             TOnSuccess OnSuccess) = 0;
    virtual void SendRequest(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method, QIODevice *Data,
                             const TRESTContentType &ContentType, const TQueryParams &QueryParams,
                             TTokenMode TokenMode, TOnFirebaseResp OnResponse,
                             TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess) = 0;
    // Blocking forms, in the calling thread with a transfer timeout; a transport failure raises
    // EFirebaseResponse. A refused token (401/403) is refreshed and the request sent once more.
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                        TRESTRequestMethod Method, const std::optional<TJSON> &Data,
                                                        const TQueryParams &QueryParams, TTokenMode TokenMode) = 0;
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam &ResourceParams,
                                                        TRESTRequestMethod Method, QIODevice *Data,
                                                        const TRESTContentType &ContentType,
                                                        const TQueryParams &QueryParams, TTokenMode TokenMode) = 0;
};
