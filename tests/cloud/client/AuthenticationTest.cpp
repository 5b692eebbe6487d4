// The authentication's own rules, against the scripted server: what goes on the wire for a
// profile change, replies without a refresh token, the token state, the user record, the
// refresh notification and one refresh at a time.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/NetTransfer.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// An empty subclass gives these tests their own suite name. Google Test builds a new fixture
// object for each test, so server, fake cloud and Auth start fresh every time.
class Authentication : public CloudFixture {};

TEST_F(Authentication, SignInRequestOnTheWire)
{
    SignIn();
    // RequestsTo compares the end of the path. The host name stands in it because the fixture's
    // base address carries it as a prefix, so this also checks that the client keeps a prefix.
    const auto sent = Cloud.RequestsTo("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Method, QByteArray("POST"));
    EXPECT_EQ(sent[0].Query(), ("key=" + ApiKey).toUtf8());
    // The API key travels in the query, so a sign-in has to go out without an Authorization
    // header.
    EXPECT_EQ(sent[0].Header("Authorization"), QByteArray());
    // The body is compared byte for byte, so the order of the fields and the lack of spaces count
    // as well.
    EXPECT_EQ(sent[0].Body, ("{\"email\":\"a@b.ch\",\"password\":\"" + Password + "\",\"returnSecureToken\":true}").toUtf8());
    EXPECT_EQ(Auth->GetRefreshToken(), QStringLiteral("REFRESH-1"));
    EXPECT_TRUE(Auth->GetLastServerTime().isValid());
    // The check reads the lines logged since SetUp, so it has to come after the traffic it judges.
    ExpectNoSecrets();
}

TEST_F(Authentication, PasswordChangeSendsOnlyTheNewPassword)
{
    SignIn();
    Cloud.Resource = nullptr;
    // This replaces the fake cloud's whole handler, sign-in and refresh included, so SignIn has to
    // come before it.
    Server.SetHandler([](const TRecordedRequest &r) {
        if (r.Path().endsWith("/accounts:update"))
            return TScriptedReply::Json(200, R"({"kind":"identitytoolkit#SetAccountInfoResponse","localId":"u1"})");
        return TScriptedReply::Json(404, "{}");
    });
    QString info;
    int calls = 0;
    // The arguments are e-mail, password, display name and photo address. An empty one is left out
    // of the body, so here the password is the one profile field sent.
    Auth->ChangeProfile(QString(), QStringLiteral("neu-Passwort-1"), QString(), QString(),
                        [&](const QString &i, IFirebaseResponsePtr) {
                            info = i;
                            ++calls;
                        },
                        TOnRequestError([&](const QString &, const QString &) { ++calls; }));
    // Either callback ends the wait. After an error info is still empty, so the next check tells
    // the two outcomes apart.
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(info, QStringLiteral("Change profile for Password"));
    const TRecordedRequest r = Server.Requests().last();
    EXPECT_EQ(r.Body, QByteArray(R"({"idToken":"TOKEN-1","returnSecureToken":false,"password":"neu-Passwort-1"})"));

    // The counterpart with an empty password: the other three fields go out in argument order and
    // no "password" key appears.
    Auth->ChangeProfileSynchronous(QStringLiteral("n@b.ch"), QString(), QStringLiteral("Name"), QStringLiteral("http://p"));
    EXPECT_EQ(Server.Requests().last().Body,
              QByteArray(R"({"idToken":"TOKEN-1","returnSecureToken":false,"email":"n@b.ch","displayName":"Name","photoUrl":"http://p"})"));
    // A refused change raises the service's text.
    Server.SetHandler([](const TRecordedRequest &) {
        return TScriptedReply::Json(400, R"({"error":{"code":400,"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})");
    });
    try {
        Auth->ChangeProfileSynchronous(QString(), QStringLiteral("x"), QString(), QString());
        // Reached when the call returns normally; ADD_FAILURE records the failure without
        // throwing.
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    }
}

TEST_F(Authentication, ReplyWithoutRefreshTokenNotifiesFalse)
{
    std::vector<bool> notes;
    // Installed before the sign-in, because the first note expected below comes from the sign-in
    // itself.
    Auth->InstallTokenRefreshNotification([&](bool refreshed) { notes.push_back(refreshed); });
    // The two services name their fields differently: idToken and expiresIn from the sign-in,
    // access_token and expires_in from the refresh. Both replies leave out the refresh token.
    Server.SetHandler([](const TRecordedRequest &r) {
        if (r.Path().endsWith("/accounts:signInWithPassword"))
            return TScriptedReply::Json(200, R"({"localId":"u1","idToken":"TOKEN-9","expiresIn":"3600"})");
        if (r.Path().endsWith("/v1/token"))
            return TScriptedReply::Json(200, R"({"access_token":"TOKEN-10","expires_in":"3600"})");
        return TScriptedReply::Json(404, "{}");
    });
    IFirebaseUserPtr user = Auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.ch"), Password);
    EXPECT_TRUE(user->RefreshToken().isEmpty());
    EXPECT_TRUE(Auth->GetRefreshToken().isEmpty());
    // There is no wait here, so the blocking sign-in must have notified by the time it returns.
    ASSERT_EQ(notes, std::vector<bool>({false}));
    // A refresh whose reply lacks a refresh token still reaches its caller, with false.
    int calls = 0;
    // Starts as true, so that the false expected below must have been written by the callback.
    bool refreshed = true;
    Auth->RefreshToken([&](bool r) {
        refreshed = r;
        ++calls;
    },
                       TOnRequestError([&](const QString &, const QString &) { calls += 100; }));
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(refreshed);
    // The new access token is taken over even though no new refresh token came with it.
    EXPECT_EQ(Auth->Token(), QStringLiteral("TOKEN-10"));
    EXPECT_TRUE(Auth->GetRefreshToken().isEmpty());
}

TEST_F(Authentication, TokenStateRules)
{
    // Not signed in: never due for renewal, whatever the expiry.
    EXPECT_FALSE(Auth->Authenticated());
    EXPECT_FALSE(Auth->NeedTokenRefresh());
    // Without a session the check returns false and raises nothing, and the request count below
    // shows that it sent nothing either.
    EXPECT_FALSE(Auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_EQ(Server.RequestCount(), 0);
    // The counter starts at 1 and later values are measured from it: sign-in makes 2, the refresh
    // 3, and the failed refresh and the sign-out together bring it to 4.
    const quint32 start = Auth->GetTokenRefreshCount();
    EXPECT_EQ(start, 1u);

    // A token with 3 seconds left is already due, so the test need not wait for it to expire.
    SignIn(3);
    EXPECT_TRUE(Auth->NeedTokenRefresh());
    EXPECT_EQ(Auth->GetTokenRefreshCount(), start + 1);
    EXPECT_EQ(Auth->TokenExpiryDT(tzUTC).timeSpec(), Qt::UTC);
    // Both forms have to name the same instant, so the local one is converted to UTC before
    // comparing.
    EXPECT_EQ(Auth->TokenExpiryDT(tzLocalTime).toUTC(), Auth->TokenExpiryDT(tzUTC));
    EXPECT_TRUE(Auth->CheckAndRefreshTokenSynchronous(false));
    // The sign-in set the fake's number to 1 and the refresh raised it to 2, hence TOKEN-2.
    EXPECT_EQ(Auth->Token(), QStringLiteral("TOKEN-2"));
    EXPECT_EQ(Auth->GetTokenRefreshCount(), start + 2);
    EXPECT_FALSE(Auth->NeedTokenRefresh());

    // A failed blocking refresh raises and leaves the state signed out of its token.
    Cloud.RefreshFails = true;
    try {
        // The renewed token runs for 3600 seconds and is not due; true forces the refresh all the
        // same, so the request reaches the failing service.
        Auth->CheckAndRefreshTokenSynchronous(true);
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("INVALID_REFRESH_TOKEN"));
    }
    EXPECT_FALSE(Auth->Authenticated());

    Auth->SignOut();
    EXPECT_TRUE(Auth->Token().isEmpty());
    EXPECT_TRUE(Auth->GetRefreshToken().isEmpty());
    EXPECT_EQ(Auth->GetTokenRefreshCount(), start + 3);
    ExpectNoSecrets();
}

TEST_F(Authentication, LateRefreshReplyDoesNotBringBackASignedOutSession)
{
    SignIn();
    // The semaphore starts with no permits, so the token service blocks on it until the test
    // releases one.
    QSemaphore gate;
    Cloud.RefreshGate = &gate;
    QString error;
    int calls = 0;
    Auth->RefreshToken([&](bool) { ++calls; }, TOnRequestError([&](const QString &, const QString &msg) {
                           ++calls;
                           error = msg;
                       }));
    // Waits until the server has recorded the request, so that the sign-out falls in the middle of
    // the refresh and not before it.
    ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == 1; }));
    Auth->SignOut();
    // The server now answers with a valid TOKEN-2. The refresh must still end in the error
    // callback, since the session it was started for is gone.
    gate.release();
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    // The semaphore is a local of this test, so the fake must not keep its address for later
    // refreshes.
    Cloud.RefreshGate = nullptr;
    EXPECT_EQ(error, QStringLiteral("The sign-in changed during the token refresh"));
    EXPECT_FALSE(Auth->Authenticated());
    EXPECT_TRUE(Auth->Token().isEmpty());
    EXPECT_TRUE(Auth->GetRefreshToken().isEmpty());

    // A new sign-in made while an old refresh hangs keeps its own token when that refresh fails.
    TFirebaseServices::SetTransferTimeoutMs(3000);
    SignIn();
    Cloud.RefreshStalls = true;
    calls = 0;
    Auth->RefreshToken([&](bool) { ++calls; }, TOnRequestError([&](const QString &, const QString &) { ++calls; }));
    // The count covers the whole test: the gated refresh above was the first, this is the second.
    ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == 2; }));
    Auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.ch"), Password);
    ASSERT_EQ(calls, 0); // the old refresh still hangs
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }, 20000));
    EXPECT_TRUE(Auth->Authenticated());
    // Each sign-in restarts the fake's numbering, so the kept token is TOKEN-1 again; a session
    // cleared by the failing refresh would show an empty one.
    EXPECT_EQ(Auth->Token(), QStringLiteral("TOKEN-1"));
}

TEST(FirebaseUser, AccountRecordGetters)
{
    const TJSON reply = TJSON::parse(R"({
        "kind":"identitytoolkit#SignupNewUserResponse","localId":"L1","email":"e@x.ch","idToken":"I",
        "refreshToken":"R","expiresIn":"120","disabled":true,"createdAt":"1700000000999",
        "providerUserInfo":[{"providerId":"password","email":"e@x.ch"}]})");
    // The record computes its expiry from the clock while it is built. Taking the time before and
    // after gives bounds, so the check does not depend on how long the construction takes.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The second argument says whether a token is required: with true a reply without idToken
    // raises, with false it is accepted.
    TFirebaseUser user(reply, true);
    EXPECT_EQ(user.UID(), QStringLiteral("L1"));
    EXPECT_EQ(user.EMail(), QStringLiteral("e@x.ch"));
    EXPECT_TRUE(user.IsNewSignupUser());
    EXPECT_EQ(user.IsDisabled(), tsbTrue);
    // A field missing from the reply is reported as unspecified, which is not the same as false;
    // the lookup at the end covers an explicit false.
    EXPECT_EQ(user.IsEMailVerified(), tsbUnspecified);
    EXPECT_EQ(user.IsEMailRegistered(), tsbUnspecified);
    EXPECT_EQ(user.Token(), QStringLiteral("I"));
    EXPECT_EQ(user.RefreshToken(), QStringLiteral("R"));
    EXPECT_GE(user.ExpiresAt(), before.addSecs(120));
    EXPECT_LE(user.ExpiresAt(), QDateTime::currentDateTimeUtc().addSecs(120));
    // createdAt is text in milliseconds. 1700000000999 becomes 1700000000 whole seconds, so the
    // 999 ms are dropped and not rounded up.
    EXPECT_EQ(user.CreatedAt(tzUTC), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_FALSE(user.IsLastLoginAtAvailable());
    EXPECT_EQ(user.ProviderCount(), 1);
    EXPECT_EQ(user.Provider(0).ProviderId, QStringLiteral("password"));
    EXPECT_EQ(user.Provider(0).FederatedId, QString());
    // Index 5 lies beyond the single provider and gives an empty record instead of raising.
    EXPECT_EQ(user.Provider(5).ProviderId, QString());
    // Each entry is a call that must raise and the exact text expected. In the idToken entry the
    // constructor itself raises; in the last two the record is built and the getter raises.
    struct Missing {
        std::function<void()> Call;
        QString Message;
    } missing[] = {
        {[&] { user.DisplayName(); }, "displayName not found"},
        {[&] { user.PhotoURL(); }, "photoURL not found"},
        {[&] { user.LastLoginAt(); }, "lastLoginAt not found"},
        {[] { TFirebaseUser(TJSON::parse(R"({"localId":"x"})"), true); }, "idToken not found"},
        {[] { TFirebaseUser(TJSON::parse(R"({"idToken":"x"})"), false).UID(); }, "localId not found"},
        {[] { TFirebaseUser(TJSON::parse(R"({"idToken":"x"})"), false).EMail(); }, "email not found"},
    };
    for (const Missing &m : missing) {
        try {
            m.Call();
            ADD_FAILURE() << "no exception, expected " << m.Message.toStdString();
        } catch (const EFirebaseUser &e) {
            EXPECT_EQ(e.Message(), m.Message);
        }
    }
    // Without a token where none is expected, and without an expiry: expires now.
    TFirebaseUser lookup(TJSON::parse(R"({"localId":"x","emailVerified":false})"), false);
    EXPECT_TRUE(lookup.Token().isEmpty());
    EXPECT_EQ(lookup.IsEMailVerified(), tsbFalse);
    EXPECT_LE(lookup.ExpiresAt(), QDateTime::currentDateTimeUtc());
}

} // namespace

namespace {

// What the installed notification saw.
struct TNotes {
    // Guards both fields below, since the notification may run on another thread than the one that
    // reads them.
    std::mutex Lock;
    std::vector<bool> Values;
    // Once false it stays false, so a single call on a wrong thread is not hidden by later ones.
    bool AllOnMainThread = true;

    // The returned function holds a pointer to this object, which must therefore still exist
    // whenever the notification runs.
    TOnTokenRefresh Fn()
    {
        return [this](bool refreshed) {
            std::lock_guard<std::mutex> guard(Lock);
            Values.push_back(refreshed);
            AllOnMainThread = AllOnMainThread && TFirebaseHelpers::IsMainThread();
        };
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<bool> Seen()
    {
        std::lock_guard<std::mutex> guard(Lock);
        return Values;
    }
};

} // namespace

// The notification comes once per refresh, on the thread that installed it, whichever thread
// refreshed.
TEST_F(Authentication, NotificationOncePerRefreshOnTheOwnersThread)
{
    SignIn();
    TNotes notes;
    // Installed after the sign-in, so that the sign-in's own notification is not among the values
    // counted.
    Auth->InstallTokenRefreshNotification(notes.Fn());
    int calls = 0;
    Auth->RefreshToken([&](bool) { ++calls; }, TOnRequestError([&](const QString &, const QString &) { ++calls; }));
    // Waits for the callback as well as the notification, so the test does not depend on which
    // comes first.
    ASSERT_TRUE(WaitUntil([&] { return calls > 0 && !notes.Seen().empty(); }));
    // A blocking refresh on another thread; its notification waits for the main thread.
    bool refreshed = false;
    std::thread worker([&] { refreshed = Auth->CheckAndRefreshTokenSynchronous(true); });
    // The main thread runs no events while it waits here, so the blocking refresh has to finish
    // without its help.
    worker.join();
    ASSERT_TRUE(refreshed);
    ASSERT_TRUE(WaitUntil([&] { return notes.Seen().size() >= 2; }));
    // One more round of events gives a surplus notification the chance to show up before the exact
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(notes.Seen(), std::vector<bool>({true, true}));
    EXPECT_TRUE(notes.AllOnMainThread);
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 2);
}

// Once the owner took its notification back, nothing reaches it, not even a notification of a
// refresh that ended before.
TEST_F(Authentication, NoNotificationAfterItWasTakenBack)
{
    SignIn();
    TNotes notes;
    Auth->InstallTokenRefreshNotification(notes.Fn());
    std::thread worker([&] { Auth->CheckAndRefreshTokenSynchronous(true); });
    worker.join();
    // Shows that the refresh on the worker succeeded, so there really was a notification to hold
    // back.
    ASSERT_EQ(Auth->Token(), QStringLiteral("TOKEN-2"));
    // Taken back before the main thread handles events again. Any wait placed above this line
    // could deliver the queued notification first.
    Auth->InstallTokenRefreshNotification(nullptr);
    // A barrier through the main thread's queue: everything queued before has run.
    bool barrier = false;
    NetTransfer::PostToMainThread([&] { barrier = true; });
    ASSERT_TRUE(WaitUntil([&] { return barrier; }));
    EXPECT_TRUE(notes.Seen().empty());
}

// One refresh at a time, whoever asks: a blocking refresh asked for while an asynchronous one
// runs waits for it and sends none of its own, and an asynchronous one asked for while a
// blocking one runs takes its outcome.
TEST_F(Authentication, OneRefreshAtATimeWhoeverAsks)
{
    for (const bool asyncFirst : {true, false}) {
        SCOPED_TRACE(asyncFirst ? "asynchronous first" : "blocking first");
        SignIn(3); // due for renewal
        // Both passes use the same server and Auth, so the counts are compared with their values
        // at this point. They are read after SignIn because a sign-in raises the refresh count
        // too.
        const int before = Cloud.CountPath("/v1/token");
        const quint32 countBefore = Auth->GetTokenRefreshCount();
        QSemaphore gate;
        Cloud.RefreshGate = &gate;
        std::atomic<int> asyncCalls{0};
        std::atomic<bool> asyncRefreshed{false};
        auto refreshAsync = [&] {
            Auth->RefreshToken(
                [&](bool r) {
                    asyncRefreshed = r;
                    ++asyncCalls;
                },
                TOnRequestError([&](const QString &, const QString &) { asyncCalls += 100; }));
        };
        std::atomic<bool> blockingCalled{false};
        // -1 means not finished, 0 that the call returned false, 1 that it returned true.
        std::atomic<int> blockingResult{-1};
        std::thread worker;
        auto refreshBlocking = [&] {
            worker = std::thread([&] {
                blockingCalled = true;
                blockingResult = Auth->CheckAndRefreshTokenSynchronous(false) ? 1 : 0;
            });
        };
        if (asyncFirst) {
            refreshAsync();
            // The first refresh is now held at the gate, so the second request is certain to meet
            // a refresh in progress.
            ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == before + 1; }));
            refreshBlocking();
            // The flag is set just before the call, so it shows that the worker is running, not
            // that it is already waiting.
            ASSERT_TRUE(WaitUntil([&] { return blockingCalled.load(); }));
        } else {
            refreshBlocking();
            ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == before + 1; }));
            refreshAsync();
        }
        gate.release();
        // In the first pass the worker may be waiting for the asynchronous refresh while this join
        // blocks the main thread, so that outcome has to reach it without the main thread's
        // events.
        worker.join();
        ASSERT_TRUE(WaitUntil([&] { return asyncCalls.load() > 0; }));
        Cloud.RefreshGate = nullptr;
        // Two callers, but one request and one step of the refresh count.
        EXPECT_EQ(Cloud.CountPath("/v1/token"), before + 1);
        EXPECT_EQ(Auth->GetTokenRefreshCount(), countBefore + 1);
        EXPECT_EQ(asyncCalls.load(), 1);
        EXPECT_TRUE(asyncRefreshed.load());
        // The blocking caller that only waited reports no refresh of its own.
        EXPECT_EQ(blockingResult.load(), asyncFirst ? 0 : 1);
        EXPECT_FALSE(Auth->NeedTokenRefresh());
    }
}
