#pragma once
// Client of the account service (sign-up, sign-in, profile changes) and of the token service
// (refresh). TFirebaseAuthentication keeps the signed-in state under its own lock; the lock is
// never held while a request runs or a callback is called, so no thread waits on a network
// round trip to read the token. While a refresh runs, requests carry the previous token.
//
// Asynchronous operations may be called on any thread; their callbacks run on the main thread.
// Blocking twins ("...Synchronous") run in the calling thread and raise on failure.
//
// One token refresh runs at a time, whoever asks: an asynchronous refresh asked for while one
// runs (of either kind) waits for its outcome, a blocking one waits for it to end and then
// returns false when it brought a new token. The asynchronous refresh itself runs as a blocking
// request on a worker thread, so a thread that waits for a refresh never waits for the main
// thread.
#include "cloud/client/Interfaces.h"

#include <QDateTime>
#include <QPointer>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>

class QAbstractEventDispatcher;
class QThread;

class TFirebaseUser : public IFirebaseUser {
public:
    // Raises EFirebaseUser "idToken not found" when TokenExpected and the reply has none.
    TFirebaseUser(const TJSON &JSONResp, bool TokenExpected);

    QString UID() const override;
    bool IsEMailAvailable() const override;
    TThreeStateBoolean IsEMailRegistered() const override;
    TThreeStateBoolean IsEMailVerified() const override;
    QString EMail() const override;
    QString DisplayName() const override;
    bool IsDisplayNameAvailable() const override;
    bool IsPhotoURLAvailable() const override;
    QString PhotoURL() const override;
    TThreeStateBoolean IsDisabled() const override;
    bool IsNewSignupUser() const override;
    bool IsLastLoginAtAvailable() const override;
    QDateTime LastLoginAt(TTimeZone TimeZone = tzLocalTime) const override;
    bool IsCreatedAtAvailable() const override;
    QDateTime CreatedAt(TTimeZone TimeZone = tzLocalTime) const override;
    int ProviderCount() const override;
    TProviderInfo Provider(int ProviderNo) const override;
    QString OAuthFederatedId() const override;
    QString OAuthProviderId() const override;
    QString OAuthIdToken() const override;
    QString OAuthAccessToken() const override;
    QString OAuthTokenSecret() const override;
    QString OAuthRawUserInfo() const override;
    QString Token() const override;
    QDateTime ExpiresAt() const override;
    QString RefreshToken() const override;

private:
    QString Str(const char *Key) const;
    QString Required(const char *Key, const char *Missing) const;
    TThreeStateBoolean Three(const char *Key) const;
    QDateTime Millis(const char *Key, const char *Missing, TTimeZone TimeZone) const;

    TJSON fJSONResp;
    QString fToken;
    QDateTime fExpiresAt; // UTC
    QString fRefreshToken;
};

class TFirebaseAuthentication : public IFirebaseAuthentication,
                                public std::enable_shared_from_this<TFirebaseAuthentication> {
public:
    // The API key is sent as query parameter "key" with every request.
    static std::shared_ptr<TFirebaseAuthentication> Create(const QString &ApiKey);

    void SignUpWithEmailAndPassword(const QString &Email, const QString &Password, TOnUserResponse OnUserResponse,
                                    TOnRequestError OnError) override;
    IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString &Email, const QString &Password) override;
    void SignInWithEmailAndPassword(const QString &Email, const QString &Password, TOnUserResponse OnUserResponse,
                                    TOnRequestError OnError) override;
    IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString &Email, const QString &Password) override;
    void SignOut() override;
    void ChangeProfile(const QString &EMail, const QString &Password, const QString &DisplayName,
                       const QString &PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError) override;
    IFirebaseResponsePtr ChangeProfileSynchronous(const QString &EMail, const QString &Password,
                                                  const QString &DisplayName, const QString &PhotoURL) override;

    void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) override;
    void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError) override;
    void RefreshToken(const QString &LastRefreshToken, TOnTokenRefresh OnTokenRefresh,
                      TOnRequestError OnError) override;
    // Refreshes when the token expires within 5 seconds, or always with IgnoreExpiryCheck.
    // True when a new refresh token was received. Concurrent callers send one refresh: a caller
    // that finds the token renewed while it waited returns false.
    bool CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck = false) override;
    // The notification runs on the thread that installed it, once per sign-in, sign-out and
    // finished refresh; that thread must run an event loop (the main thread does) unless the
    // refreshes end on it. Installing another one, or none, waits for a notification that runs
    // on another thread at that moment; once it returned, the old one is never called again.
    void InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh) override;

    bool Authenticated() const override;
    QString Token() const override;
    QDateTime TokenExpiryDT(TTimeZone TimeZone = tzUTC) const override;
    bool NeedTokenRefresh() const override;
    QString GetRefreshToken() const override;
    quint32 GetTokenRefreshCount() const override;
    QDateTime GetLastServerTime(TTimeZone TimeZone = tzUTC) const override;

    // The margin before expiry within which a token counts as due for renewal.
    static constexpr int RefreshMarginSecs = 5;

protected:
    explicit TFirebaseAuthentication(const QString &ApiKey);

private:
    struct TRefreshWaiter {
        TOnTokenRefresh OnTokenRefresh;
        TOnRequestError OnError;
        TOnRequestErrorWithOnSuccess OnErrorWithSuccess;
    };
    struct TRefreshOutcome {
        bool Ok = false;
        bool Refreshed = false; // a refresh token came
        QString Error;
        std::exception_ptr Failure;
    };
    // The installed notification and where it runs.
    struct TNotification {
        TOnTokenRefresh Fn;
        QThread *Owner = nullptr;
        QPointer<QAbstractEventDispatcher> OwnerEvents;
    };
    using TNotificationPtr = std::shared_ptr<const TNotification>;

    TQueryParams KeyParam() const;
    static QString AccountsBase();
    static QString TokenBase();
    void SignInRequest(const QString &Resource, const QString &Label, const TJSON &Body,
                       TOnUserResponse OnUserResponse, TOnRequestError OnError);
    IFirebaseUserPtr SignInRequestSynchronous(const QString &Resource, const TJSON &Body);
    // Takes a sign-in reply into the token state; returns the user.
    IFirebaseUserPtr TakeSignInReply(const IFirebaseResponse &Response);
    // Takes a refresh reply into the token state; true when a refresh token came.
    template <class E> bool TakeRefreshReply(const IFirebaseResponse &Response, quint64 Session);
    quint64 Session() const;
    void StartRefresh(TRefreshWaiter Waiter);
    // Sends one refresh request in the calling thread and takes its reply; never raises.
    template <class E> TRefreshOutcome SendRefresh();
    // Ends the running refresh: wakes the blocking callers waiting for it, hands the outcome to
    // every asynchronous caller (on the main thread) and notifies.
    void FinishRefresh(const TRefreshOutcome &Outcome, bool NotifyUnrefreshed);
    void Notify(bool TokenRefreshed);
    void RunNotification(const TNotificationPtr &Notification, bool TokenRefreshed);
    TJSON ProfileBody(const QString &EMail, const QString &Password, const QString &DisplayName,
                      const QString &PhotoURL, QStringList &Changed) const;

    const QString fApiKey;

    mutable std::mutex fCSForToken; // guards the token state and the notification
    bool fAuthenticated = false;
    QString fToken;
    QDateTime fExpiresAt; // UTC
    QString fRefreshToken;
    quint32 fTokenRefreshCount = 1;
    // Counted up by every sign-in request and sign-out: a refresh reply that arrives after the
    // session changed is not taken (it would bring back a signed-out session).
    quint64 fSession = 0;
    TNotificationPtr fNotification;
    QDateTime fLastUTCServerTime;

    // Held while the notification runs; installing waits for it (recursive: a notification may
    // install another one).
    std::recursive_mutex fNotifyCall;

    // The refresh that runs, and the asynchronous callers waiting for its outcome.
    std::mutex fRefreshLock;
    std::condition_variable fRefreshIdle;
    bool fRefreshRunning = false;
    std::list<TRefreshWaiter> fRefreshWaiters;
};
