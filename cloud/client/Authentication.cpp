/*
 * Signs users up, in and out with the Identity Toolkit accounts service and keeps the ID token
 * current through the Secure Token service. Each reply passes through one parser into a user
 * object or straight into the session fields, which fCSForToken guards. A sign-in or sign-out
 * starts a new session number, and a refresh begun under an older number is refused when its reply
 * arrives. At most one refresh runs at a time: later asynchronous callers join it, synchronous
 * callers wait for its end. Token changes are finally reported to a single installed notification
 * on the thread that installed it.
 */
#include "cloud/client/Authentication.h"

#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/Services.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>

namespace {

// A missing key and a JSON null both give a null QString. A string comes back without its quotes,
// and any other value as its JSON text, so a number sent in place of text can still be read.
QString JStr(const TJSON &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return QString();
    return it->is_string() ? FromStd(it->get<std::string>()) : FromStd(JSONText(*it));
}

// "expiresIn" and "expires_in" come as decimal text; a number is read as well.
QDateTime ExpiryFrom(const TJSON &obj, const char *key)
{
    // The clock is read once, and the lifetime is added to that moment. A value of "3600" read at
    // 12:00 UTC gives 13:00 UTC. A missing key, text that is no number, or a value of another type
    // adds nothing, so the expiry is the present moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto it = obj.find(key);
    if (it == obj.end())
        return now;
    qint64 secs = 0;
    if (it->is_number_integer())
        secs = it->get<qint64>();
    else if (it->is_string())
        secs = FromStd(it->get<std::string>()).toLongLong();
    return now.addSecs(secs);
}

} // namespace

// ---------------------------------------------------------------- TFirebaseUser

TFirebaseUser::TFirebaseUser(const TJSON &JSONResp, bool TokenExpected) : fJSONResp(JSONResp)
{
    // The type is checked first because the accessors below look up keys in this object for as
    // long as the user lives. TokenExpected is true for sign-in replies, where a user without
    // idToken would be useless. Without it the token simply stays empty.
    if (!fJSONResp.is_object())
        throw EFirebaseUser("The account reply is not a JSON object");
    if (fJSONResp.contains("idToken"))
        fToken = JStr(fJSONResp, "idToken");
    else if (TokenExpected)
        throw EFirebaseUser("idToken not found");
    fExpiresAt = ExpiryFrom(fJSONResp, "expiresIn");
    fRefreshToken = JStr(fJSONResp, "refreshToken");
}

QString TFirebaseUser::Str(const char *Key) const { return JStr(fJSONResp, Key); }

// Only the presence of the key is tested. A key that is there with a null value passes and gives
// an empty string, so callers that need content must check for that themselves.
QString TFirebaseUser::Required(const char *Key, const char *Missing) const
{
    if (!fJSONResp.contains(Key))
        throw EFirebaseUser(Missing);
    return Str(Key);
}

// Keeps "not told" apart from "no": a missing key gives tsbUnspecified, and so does any value that
// is not a JSON boolean, for instance the text "true".
TThreeStateBoolean TFirebaseUser::Three(const char *Key) const
{
    const auto it = fJSONResp.find(Key);
    if (it == fJSONResp.end() || !it->is_boolean())
        return tsbUnspecified;
    return it->get<bool>() ? tsbTrue : tsbFalse;
}

// Works for a timestamp sent as text or as a number, since Str turns both into text first. Throws
// when the key is missing, and also when it is present but null or not a whole number, because the
// conversion of that text then fails.
QDateTime TFirebaseUser::Millis(const char *Key, const char *Missing, TTimeZone TimeZone) const
{
    const QString text = Required(Key, Missing);
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (!ok)
        throw EFirebaseUser(QStringLiteral("%1 is not a number").arg(QLatin1String(Key)));
    return TimeZone == tzLocalTime ? TFirebaseHelpers::ConvertTimeStampToLocalDateTime(ms)
                                   : TFirebaseHelpers::ConvertTimeStampToUTCDateTime(ms);
}

QString TFirebaseUser::UID() const { return Required("localId", "localId not found"); }
bool TFirebaseUser::IsEMailAvailable() const { return fJSONResp.contains("email"); }
TThreeStateBoolean TFirebaseUser::IsEMailRegistered() const { return Three("registered"); }
TThreeStateBoolean TFirebaseUser::IsEMailVerified() const { return Three("emailVerified"); }
QString TFirebaseUser::EMail() const { return Required("email", "email not found"); }
QString TFirebaseUser::DisplayName() const { return Required("displayName", "displayName not found"); }
bool TFirebaseUser::IsDisplayNameAvailable() const { return fJSONResp.contains("displayName"); }
bool TFirebaseUser::IsPhotoURLAvailable() const { return fJSONResp.contains("photoUrl"); }
QString TFirebaseUser::PhotoURL() const { return Required("photoUrl", "photoURL not found"); }
TThreeStateBoolean TFirebaseUser::IsDisabled() const { return Three("disabled"); }
// Only the end of the kind value is compared, so whatever stands before the '#' does not matter. A
// reply without kind gives false.
bool TFirebaseUser::IsNewSignupUser() const { return Str("kind").endsWith(QLatin1String("#SignupNewUserResponse")); }
bool TFirebaseUser::IsLastLoginAtAvailable() const { return fJSONResp.contains("lastLoginAt"); }

QDateTime TFirebaseUser::LastLoginAt(TTimeZone TimeZone) const
{
    return Millis("lastLoginAt", "lastLoginAt not found", TimeZone);
}

bool TFirebaseUser::IsCreatedAtAvailable() const { return fJSONResp.contains("createdAt"); }

QDateTime TFirebaseUser::CreatedAt(TTimeZone TimeZone) const
{
    return Millis("createdAt", "createdAt not found", TimeZone);
}

int TFirebaseUser::ProviderCount() const
{
    const auto it = fJSONResp.find("providerUserInfo");
    return it != fJSONResp.end() && it->is_array() ? int(it->size()) : 0;
}

// Never throws for a bad index: a number out of range, a missing list or an entry that is not an
// object gives a default TProviderInfo. ProviderCount gives 0 in the same cases of a missing or
// malformed list, so a loop up to it stays in range.
TProviderInfo TFirebaseUser::Provider(int ProviderNo) const
{
    TProviderInfo info;
    const auto it = fJSONResp.find("providerUserInfo");
    if (it == fJSONResp.end() || !it->is_array() || ProviderNo < 0 || ProviderNo >= int(it->size()))
        return info;
    const TJSON &p = it->at(size_t(ProviderNo));
    if (!p.is_object())
        return info;
    info.ProviderId = JStr(p, "providerId");
    info.FederatedId = JStr(p, "federatedId");
    info.RawId = JStr(p, "rawId");
    info.DisplayName = JStr(p, "displayName");
    info.Email = JStr(p, "email");
    info.ScreenName = JStr(p, "screenName");
    return info;
}

// The OAuth accessors use Str and not Required: a field the reply does not carry gives an empty
// string instead of an exception.
QString TFirebaseUser::OAuthFederatedId() const { return Str("federatedId"); }
QString TFirebaseUser::OAuthProviderId() const { return Str("providerId"); }
QString TFirebaseUser::OAuthIdToken() const { return Str("oauthIdToken"); }
QString TFirebaseUser::OAuthAccessToken() const { return Str("oauthAccessToken"); }
QString TFirebaseUser::OAuthTokenSecret() const { return Str("oauthTokenSecret"); }
QString TFirebaseUser::OAuthRawUserInfo() const { return Str("rawUserInfo"); }
QString TFirebaseUser::Token() const { return fToken; }
QDateTime TFirebaseUser::ExpiresAt() const { return fExpiresAt; }
QString TFirebaseUser::RefreshToken() const { return fRefreshToken; }

// ---------------------------------------------------------------- TFirebaseAuthentication

TFirebaseAuthentication::TFirebaseAuthentication(const QString &ApiKey) : fApiKey(ApiKey) {}

// The object must be owned by a shared_ptr from the start. SignInRequest and StartRefresh call
// shared_from_this to stay alive until their reply, and Notify calls weak_from_this.
std::shared_ptr<TFirebaseAuthentication> TFirebaseAuthentication::Create(const QString &ApiKey)
{
    return std::shared_ptr<TFirebaseAuthentication>(new TFirebaseAuthentication(ApiKey));
}

TQueryParams TFirebaseAuthentication::KeyParam() const
{
    TQueryParams q;
    q.insert(QStringLiteral("key"), {fApiKey});
    return q;
}

QString TFirebaseAuthentication::AccountsBase()
{
    return TFirebaseServices::BaseAddress(TFirebaseServices::svcIdentityToolkit) + QStringLiteral("/v1");
}

QString TFirebaseAuthentication::TokenBase()
{
    return TFirebaseServices::BaseAddress(TFirebaseServices::svcSecureToken) + QStringLiteral("/v1");
}

// Must be called without fCSForToken held, as it locks that mutex itself and a std::mutex cannot
// be locked twice by one thread. On the owner's thread the callback runs before this returns; from
// any other thread it is queued to the owner's event dispatcher. If that dispatcher no longer
// exists, the notification is dropped.
void TFirebaseAuthentication::Notify(bool TokenRefreshed)
{
    TNotificationPtr n;
    {
        std::lock_guard<std::mutex> guard(fCSForToken);
        n = fNotification;
    }
    if (!n)
        return;
    if (QThread::currentThread() == n->Owner) {
        RunNotification(n, TokenRefreshed);
        return;
    }
    // A weak pointer, so that an event waiting in the queue does not keep the authentication
    // object alive. If the object is gone when the event is handled, nothing is called.
    std::weak_ptr<TFirebaseAuthentication> weak = weak_from_this();
    if (QAbstractEventDispatcher *events = n->OwnerEvents.data())
        QMetaObject::invokeMethod(
            events,
            [weak, n, TokenRefreshed] {
                if (auto self = weak.lock())
                    self->RunNotification(n, TokenRefreshed);
            },
            Qt::QueuedConnection);
}

void TFirebaseAuthentication::RunNotification(const TNotificationPtr &Notification, bool TokenRefreshed)
{
    // Held during the callback so that InstallTokenRefreshNotification on another thread waits
    // until it has ended. The mutex is recursive because the callback may itself install or remove
    // a notification. The lock order is fNotifyCall first, then fCSForToken, here and in the
    // install method.
    std::lock_guard<std::recursive_mutex> call(fNotifyCall);
    {
        // Replaced or removed since it was sent on its way: the owner no longer wants it.
        std::lock_guard<std::mutex> guard(fCSForToken);
        if (fNotification != Notification)
            return;
    }
    // fCSForToken is free again at this point, so the callback can ask for Token() or the expiry
    // without blocking itself. Exceptions stop here because the caller may be an event handler.
    try {
        Notification->Fn(TokenRefreshed);
    } catch (const std::exception &e) {
        TFirebaseHelpers::Log(QStringLiteral("Exception in the token refresh notification: ") + ExceptionMessage(e));
    }
}

// Everything that can throw on a bad reply is done before the lock is taken, so a rejected reply
// leaves token, expiry and refresh token as they were. Both sign-in paths have already set
// fAuthenticated to false by then, and it stays false.
IFirebaseUserPtr TFirebaseAuthentication::TakeSignInReply(const IFirebaseResponse &Response)
{
    Response.CheckForJSONObj();
    const QDateTime serverTime = Response.GetServerTime(tzUTC);
    auto user = std::make_shared<TFirebaseUser>(Response.GetContentAsJSONObj(), true);
    std::lock_guard<std::mutex> guard(fCSForToken);
    fLastUTCServerTime = serverTime;
    fAuthenticated = true;
    // The count rises only when the token text differs, since CheckAndRefreshTokenSynchronous
    // reads a changed count as a sign that the token was replaced.
    if (user->Token() != fToken) {
        fToken = user->Token();
        ++fTokenRefreshCount;
    }
    fExpiresAt = user->ExpiresAt();
    fRefreshToken = user->RefreshToken();
    return user;
}

quint64 TFirebaseAuthentication::Session() const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fSession;
}

// Stores the reply of the token endpoint, whose keys are written with underscores, unlike those of
// the accounts service. E is the exception type the caller wants to see. The result tells whether
// a new refresh token came with the access token, not whether the renewal worked: failure is an
// exception.
template <class E> bool TFirebaseAuthentication::TakeRefreshReply(const IFirebaseResponse &Response, quint64 Session)
{
    Response.CheckForJSONObj();
    const QDateTime serverTime = Response.GetServerTime(tzUTC);
    const TJSON reply = Response.GetContentAsJSONObj();
    if (!reply.contains("access_token"))
        throw E("access_token not found");
    std::lock_guard<std::mutex> guard(fCSForToken);
    // Compared under the same lock that guards the writes below, so no sign-in can slip in
    // between. Example: a refresh starts in session 3, SignOut makes it 4, and the late reply is
    // refused instead of signing the user in again.
    if (fSession != Session)
        throw E("The sign-in changed during the token refresh");
    fLastUTCServerTime = serverTime;
    fAuthenticated = true;
    fToken = JStr(reply, "access_token");
    ++fTokenRefreshCount;
    fExpiresAt = ExpiryFrom(reply, "expires_in");
    fRefreshToken = JStr(reply, "refresh_token");
    return !fRefreshToken.isEmpty();
}

void TFirebaseAuthentication::SignInRequest(const QString &Resource, const QString &Label, const TJSON &Body,
                                            TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    {
        std::lock_guard<std::mutex> guard(fCSForToken);
        // Done before the request leaves. With fAuthenticated false, NeedTokenRefresh asks for no
        // refresh during the sign-in, and the new session number shuts out the reply of a refresh
        // already on its way.
        fAuthenticated = false;
        ++fSession;
    }
    auto self = shared_from_this();
    TFirebaseRequest request(AccountsBase(), Label);
    // The lambda holds self, so the object lives until the reply is handled even if the caller has
    // let go of it. The callbacks travel with the request and are read back from the response.
    request.SendRequest(
        {Resource}, rmPOST, Body, KeyParam(), tmNoToken,
        [self](const QString &label, IFirebaseResponsePtr resp) {
            IFirebaseUserPtr user;
            try {
                // The session fields are set before the user callback runs, so Token() already
                // gives the new token inside it. An exception from the callback takes the same way
                // as a bad reply: to OnError if there is one, else to the log, and the
                // notification below is skipped.
                user = self->TakeSignInReply(*resp);
                const TOnSuccess success = resp->GetOnSuccess();
                if (success.OnUserResponse)
                    success.OnUserResponse(label, user);
            } catch (const std::exception &e) {
                if (resp->GetOnError())
                    resp->GetOnError()(label, ExceptionMessage(e));
                else
                    TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                             {QStringLiteral("FirebaseAuthentication.OnUserResp"), label,
                                              ExceptionMessage(e)});
                return;
            }
            self->Notify(!user->RefreshToken().isEmpty());
        },
        std::move(OnError), TOnSuccess::CreateUser(std::move(OnUserResponse)));
}

// Same steps as SignInRequest, but it blocks until the reply is there, and failures reach the
// caller as exceptions. The notification goes out before the method returns.
IFirebaseUserPtr TFirebaseAuthentication::SignInRequestSynchronous(const QString &Resource, const TJSON &Body)
{
    {
        std::lock_guard<std::mutex> guard(fCSForToken);
        fAuthenticated = false;
        ++fSession;
    }
    TFirebaseRequest request(AccountsBase(), QString());
    IFirebaseResponsePtr resp = request.SendRequestSynchronous({Resource}, rmPOST, Body, KeyParam(), tmNoToken);
    IFirebaseUserPtr user = TakeSignInReply(*resp);
    Notify(!user->RefreshToken().isEmpty());
    return user;
}

namespace {

TJSON CredentialBody(const QString &Email, const QString &Password)
{
    // The account service checks types: returnSecureToken must be a JSON boolean.
    return TJSON{{"email", ToStd(Email)}, {"password", ToStd(Password)}, {"returnSecureToken", true}};
}

} // namespace

// The four e-mail methods differ only in the resource they post to, in the label of the
// asynchronous ones and in whether they block. State handling is in SignInRequest and
// SignInRequestSynchronous.
void TFirebaseAuthentication::SignUpWithEmailAndPassword(const QString &Email, const QString &Password,
                                                         TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    SignInRequest(QStringLiteral("accounts:signUp"), TFirebaseHelpers::Format("Sign up with email for %s", {Email}),
                  CredentialBody(Email, Password), std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignUpWithEmailAndPasswordSynchronous(const QString &Email,
                                                                                const QString &Password)
{
    return SignInRequestSynchronous(QStringLiteral("accounts:signUp"), CredentialBody(Email, Password));
}

void TFirebaseAuthentication::SignInWithEmailAndPassword(const QString &Email, const QString &Password,
                                                         TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    SignInRequest(QStringLiteral("accounts:signInWithPassword"),
                  TFirebaseHelpers::Format("Sign in with email for %s", {Email}), CredentialBody(Email, Password),
                  std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignInWithEmailAndPasswordSynchronous(const QString &Email,
                                                                                const QString &Password)
{
    return SignInRequestSynchronous(QStringLiteral("accounts:signInWithPassword"), CredentialBody(Email, Password));
}

// Purely local, no request is sent. The raised count makes a thread waiting in
// CheckAndRefreshTokenSynchronous return instead of refreshing, and the raised session makes a
// running refresh fail on its reply. fExpiresAt keeps its old value, which does no harm because
// NeedTokenRefresh looks at fAuthenticated first.
void TFirebaseAuthentication::SignOut()
{
    {
        std::lock_guard<std::mutex> guard(fCSForToken);
        fToken.clear();
        fRefreshToken.clear();
        fAuthenticated = false;
        ++fTokenRefreshCount;
        ++fSession;
    }
    Notify(false);
}

// An empty argument means "leave as it is", so a field cannot be cleared this way. Changed
// receives the names of the fields being set: a new address and photo give "EMail" and "Photo
// URL". The asynchronous caller builds its label from them.
TJSON TFirebaseAuthentication::ProfileBody(const QString &EMail, const QString &Password,
                                           const QString &DisplayName, const QString &PhotoURL,
                                           QStringList &Changed) const
{
    TJSON body;
    body["idToken"] = ToStd(Token());
    // No new token is asked for, in line with the callers, which leave the stored token and
    // session untouched when the reply comes.
    body["returnSecureToken"] = false;
    if (!EMail.isEmpty()) {
        body["email"] = ToStd(EMail);
        Changed << QStringLiteral("EMail");
    }
    if (!Password.isEmpty()) {
        body["password"] = ToStd(Password);
        Changed << QStringLiteral("Password");
    }
    if (!DisplayName.isEmpty()) {
        body["displayName"] = ToStd(DisplayName);
        Changed << QStringLiteral("Display name");
    }
    if (!PhotoURL.isEmpty()) {
        body["photoUrl"] = ToStd(PhotoURL);
        Changed << QStringLiteral("Photo URL");
    }
    return body;
}

void TFirebaseAuthentication::ChangeProfile(const QString &EMail, const QString &Password,
                                            const QString &DisplayName, const QString &PhotoURL,
                                            TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    QStringList changed;
    const TJSON body = ProfileBody(EMail, Password, DisplayName, PhotoURL, changed);
    const QString label =
        TFirebaseHelpers::Format("Change profile for %s", {TFirebaseHelpers::ArrStrToCommaStr(changed)});
    TFirebaseRequest request(AccountsBase(), label);
    request.SendRequest(
        {QStringLiteral("accounts:update")}, rmPOST, body, KeyParam(), tmNoToken,
        [](const QString &label, IFirebaseResponsePtr resp) {
            try {
                resp->CheckForJSONObj();
                const TOnSuccess success = resp->GetOnSuccess();
                if (success.OnResponse)
                    success.OnResponse(label, resp);
            } catch (const std::exception &e) {
                if (resp->GetOnError())
                    resp->GetOnError()(label, ExceptionMessage(e));
                else
                    TFirebaseHelpers::LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                                             {QStringLiteral("FirebaseAuthentication.OnChangeProfile"), label,
                                              ExceptionMessage(e)});
            }
        },
        std::move(OnError), TOnSuccess::Create(std::move(OnResponse)));
}

IFirebaseResponsePtr TFirebaseAuthentication::ChangeProfileSynchronous(const QString &EMail, const QString &Password,
                                                                       const QString &DisplayName,
                                                                       const QString &PhotoURL)
{
    QStringList changed;
    const TJSON body = ProfileBody(EMail, Password, DisplayName, PhotoURL, changed);
    TFirebaseRequest request(AccountsBase(), QString());
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous({QStringLiteral("accounts:update")}, rmPOST, body, KeyParam(), tmNoToken);
    resp->CheckForJSONObj();
    return resp;
}

// ---------------------------------------------------------------- token refresh

void TFirebaseAuthentication::RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError)
{
    StartRefresh({std::move(OnTokenRefresh), std::move(OnError), nullptr});
}

void TFirebaseAuthentication::RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError)
{
    StartRefresh({std::move(OnTokenRefresh), nullptr, std::move(OnError)});
}

void TFirebaseAuthentication::RefreshToken(const QString &LastRefreshToken, TOnTokenRefresh OnTokenRefresh,
                                           TOnRequestError OnError)
{
    {
        std::lock_guard<std::mutex> guard(fCSForToken);
        // Has to be stored before StartRefresh, because SendRefresh reads the refresh token from
        // this field. This allows a session to be resumed from a token the caller has kept,
        // without a password.
        fRefreshToken = LastRefreshToken;
    }
    StartRefresh({std::move(OnTokenRefresh), std::move(OnError), nullptr});
}

// Three calls in quick succession send one request and leave three waiters, which all get the same
// outcome. Joining the list and testing fRefreshRunning happen under one lock, the one
// FinishRefresh uses to empty the list and clear the flag, so a waiter is either served by that
// refresh or starts the next.
void TFirebaseAuthentication::StartRefresh(TRefreshWaiter Waiter)
{
    if (TFirebaseHelpers::AppIsTerminated())
        return; // nothing would be delivered any more
    {
        std::lock_guard<std::mutex> guard(fRefreshLock);
        fRefreshWaiters.push_back(std::move(Waiter));
        if (fRefreshRunning)
            return; // joins the refresh that runs
        fRefreshRunning = true;
    }
    auto self = shared_from_this();
    // The request blocks, so it runs on a pool thread. The captured self keeps the object alive
    // until FinishRefresh is done.
    QThreadPool::globalInstance()->start([self] { self->FinishRefresh(self->SendRefresh<EFirebaseUser>(), true); });
}

// Reports failure in the outcome instead of throwing, so that both callers can go on to
// FinishRefresh, which must follow to clear fRefreshRunning. The outcome carries the message for
// the callbacks and the original exception for the synchronous caller to rethrow.
template <class E> TFirebaseAuthentication::TRefreshOutcome TFirebaseAuthentication::SendRefresh()
{
    TRefreshOutcome outcome;
    // Read before the refresh token. If a sign-in falls between the two reads, the numbers differ
    // later and the reply is refused; in the other order a reply for the old token could pass as
    // one of the new session.
    const quint64 session = Session();
    const TJSON body{{"grant_type", "refresh_token"}, {"refresh_token", ToStd(GetRefreshToken())}};
    try {
        TFirebaseRequest request(TokenBase(), QString());
        IFirebaseResponsePtr resp =
            request.SendRequestSynchronous({QStringLiteral("token")}, rmPOST, body, KeyParam(), tmNoToken);
        outcome.Refreshed = TakeRefreshReply<E>(*resp, session);
        outcome.Ok = true;
    } catch (const std::exception &e) {
        outcome.Error = ExceptionMessage(e);
        outcome.Failure = std::current_exception();
        // A failure ends the session it was made for, not a newer one.
        std::lock_guard<std::mutex> guard(fCSForToken);
        if (fSession == session)
            fAuthenticated = false;
    }
    return outcome;
}

// Ends a refresh for everyone: clears the flag, wakes the threads blocked in
// CheckAndRefreshTokenSynchronous and serves the waiters. The waiters are moved out under the lock
// but called without it, so a callback may ask for another refresh.
void TFirebaseAuthentication::FinishRefresh(const TRefreshOutcome &Outcome, bool NotifyUnrefreshed)
{
    std::list<TRefreshWaiter> waiters;
    {
        std::lock_guard<std::mutex> guard(fRefreshLock);
        fRefreshRunning = false;
        waiters.swap(fRefreshWaiters);
    }
    fRefreshIdle.notify_all();
    if (!waiters.empty()) {
        NetTransfer::PostToMainThread([waiters = std::move(waiters), ok = Outcome.Ok, refreshed = Outcome.Refreshed,
                                       error = Outcome.Error] {
            if (TFirebaseHelpers::AppIsTerminated())
                return;
            const QString label = QStringLiteral("Refresh token");
            // Every waiting caller hears the outcome; one failing callback does not silence the others.
            for (const TRefreshWaiter &w : waiters) {
                try {
                    if (ok) {
                        if (w.OnTokenRefresh)
                            w.OnTokenRefresh(refreshed);
                    } else if (w.OnErrorWithSuccess) {
                        // The handler gets the caller's refresh callback along with the error, so
                        // it has what it needs to carry on the interrupted operation.
                        w.OnErrorWithSuccess(label, error, TOnSuccess::CreateRefreshToken(w.OnTokenRefresh));
                    } else if (w.OnError) {
                        w.OnError(label, error);
                    } else {
                        TFirebaseHelpers::Log(QStringLiteral("FirebaseAuthentication.CheckAndRefreshToken failed: ") +
                                              error);
                    }
                } catch (const std::exception &e) {
                    TFirebaseHelpers::Log(QStringLiteral("Exception in a token refresh callback: ") +
                                          ExceptionMessage(e));
                }
            }
        });
    }
    // A failed refresh sends no notification. A renewal without a new refresh token is announced
    // with false after an asynchronous refresh, but not after a synchronous one, which passes
    // NotifyUnrefreshed as false.
    if (Outcome.Ok && (Outcome.Refreshed || NotifyUnrefreshed))
        Notify(Outcome.Refreshed);
}

// True means this call renewed the token and got a new refresh token. False covers several cases:
// no refresh was due, the count changed during the wait, or the reply had no refresh token. A
// failed request throws.
bool TFirebaseAuthentication::CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck)
{
    // The count is read first: a refresh that ends between the check and the wait below is seen.
    const quint32 countAtEntry = GetTokenRefreshCount();
    if (!NeedTokenRefresh() && !IgnoreExpiryCheck)
        return false;
    {
        std::unique_lock<std::mutex> lock(fRefreshLock);
        // The refresh that runs needs no other thread to end (not even the main thread).
        fRefreshIdle.wait(lock, [this] { return !fRefreshRunning; });
        // Example: the count is 5 at entry and the awaited refresh makes it 6, so no second
        // request is sent. Had that refresh failed, the count would still be 5 and this caller
        // would try itself. fCSForToken is taken here inside fRefreshLock, so the two must not be
        // nested the other way round.
        if (GetTokenRefreshCount() != countAtEntry)
            return false; // another caller renewed the token meanwhile
        fRefreshRunning = true;
    }
    const TRefreshOutcome outcome = SendRefresh<EFirebaseAuthentication>();
    // Comes before the rethrow: otherwise fRefreshRunning would stay set after a failure, later
    // callers would wait forever, and those who joined meanwhile would never hear the outcome.
    FinishRefresh(outcome, false);
    if (!outcome.Ok)
        std::rethrow_exception(outcome.Failure);
    return outcome.Refreshed;
}

// The calling thread becomes the owner on which the callback runs. There is one notification at a
// time: a new one replaces the old, and an empty callback removes it. After the return, a queued
// call of the old one is dropped by RunNotification, which compares the pointers.
void TFirebaseAuthentication::InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh)
{
    TNotificationPtr n;
    if (OnTokenRefresh) {
        auto made = std::make_shared<TNotification>();
        made->Fn = std::move(OnTokenRefresh);
        made->Owner = QThread::currentThread();
        made->OwnerEvents = QAbstractEventDispatcher::instance();
        if (!made->OwnerEvents) {
            // A thread of its own (not a QThread) gets its event dispatcher with its first
            // event loop; queued notifications wait there until it runs one.
            QEventLoop makesDispatcher;
            made->OwnerEvents = QAbstractEventDispatcher::instance();
        }
        n = std::move(made);
    }
    // Waits for a notification running on another thread; one running on this thread is the
    // caller itself.
    std::lock_guard<std::recursive_mutex> call(fNotifyCall);
    std::lock_guard<std::mutex> guard(fCSForToken);
    fNotification = std::move(n);
}

bool TFirebaseAuthentication::Authenticated() const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fAuthenticated;
}

QString TFirebaseAuthentication::Token() const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fToken;
}

QDateTime TFirebaseAuthentication::TokenExpiryDT(TTimeZone TimeZone) const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return TimeZone == tzLocalTime ? fExpiresAt.toLocalTime() : fExpiresAt;
}

bool TFirebaseAuthentication::NeedTokenRefresh() const
{
    // A token counts as due RefreshMarginSecs before it expires, so that a request made with it
    // does not meet an expired one. After a sign-out or failed refresh the answer is false,
    // whatever the expiry; a refresh then needs RefreshToken or IgnoreExpiryCheck.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(RefreshMarginSecs);
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fAuthenticated && fExpiresAt < limit;
}

QString TFirebaseAuthentication::GetRefreshToken() const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fRefreshToken;
}

// Changes whenever the token is replaced or cleared. Callers should compare two readings for
// equality and not for order, as the unsigned counter may wrap.
quint32 TFirebaseAuthentication::GetTokenRefreshCount() const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    return fTokenRefreshCount;
}

QDateTime TFirebaseAuthentication::GetLastServerTime(TTimeZone TimeZone) const
{
    std::lock_guard<std::mutex> guard(fCSForToken);
    // Before the first reply there is no server time; the invalid value is then returned
    // unconverted, so callers can test it with isValid().
    return TimeZone == tzLocalTime && fLastUTCServerTime.isValid() ? fLastUTCServerTime.toLocalTime()
                                                                   : fLastUTCServerTime;
}
