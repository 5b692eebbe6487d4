// Sign-up, sign-in, token refresh, profile and password changes against the Firebase Auth
// emulator that the CTest fixture started (its port is in HORALOG_AUTH_EMULATOR_DIR/port).
#include "cloud/client/Authentication.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// Log lines can come from any thread, so gLog is touched only under this lock. It is not
// recursive: a Qt message logged by the holder would re-enter Catch and block for good.
std::mutex gLogLock;
QStringList gLog;

// Takes the place of Qt's own output while a test runs, so messages are collected here and not
// printed.
void Catch(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog << msg;
}

// Must run on the main thread: the callbacks waited for are delivered through its event loop, and
// a plain sleep would hold them back. The condition is tested before the first wait and once more
// after the deadline, so a result that arrives in the last round still counts.
bool WaitUntil(const std::function<bool()> &condition, int deadlineMs = 20000)
{
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class AuthEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile portFile(QStringLiteral(HORALOG_AUTH_EMULATOR_DIR "/port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly))
            << "The Auth emulator is not running (no " << portFile.fileName().toStdString()
            << "); it is started by the CTest fixture auth_emulator_start";
        const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
        ASSERT_FALSE(port.isEmpty());
        const QString base = QStringLiteral("http://127.0.0.1:") + port;
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        // Has to come before the emulator's addresses are set, which it would otherwise undo. The
        // client is created after both, with the key set just before.
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcIdentityToolkit,
                                          base + QStringLiteral("/identitytoolkit.googleapis.com"));
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcSecureToken,
                                          base + QStringLiteral("/securetoken.googleapis.com"));
        TFirebaseServices::SetApiKey(QStringLiteral("emulator-api-key-4711"));
        Auth = TFirebaseAuthentication::Create(TFirebaseServices::ApiKey());
        // A fresh address per test: the emulator keeps its accounts while it runs.
        EMail = QStringLiteral("user.") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID).toLower() +
                QStringLiteral("@horalog-test.ch");
        {
            std::lock_guard<std::mutex> guard(gLogLock);
            gLog.clear();
        }
        // Debug output of this category is switched on so that ExpectNoSecrets has the client's
        // lines to search. The log is emptied before Catch is installed, so lines of an earlier
        // test do not count.
        QLoggingCategory::setFilterRules(QStringLiteral("horalog.cloud.debug=true"));
        Previous = qInstallMessageHandler(Catch);
    }

    // gtest also calls this when an ASSERT in SetUp has failed. Previous is then still null, and
    // installing null gives Qt its default handler back.
    void TearDown() override
    {
        qInstallMessageHandler(Previous);
        TFirebaseServices::ResetToDefaults();
    }

    // No log line and no given text carries the key, a password or a token.
    void ExpectNoSecrets(const QStringList &texts, const QStringList &secrets)
    {
        QStringList all = texts;
        {
            // Copies the log and lets go of the lock before the checks, so other threads can go on
            // logging meanwhile.
            std::lock_guard<std::mutex> guard(gLogLock);
            all += gLog;
        }
        for (const QString &t : all) {
            EXPECT_FALSE(t.contains(QStringLiteral("key="))) << t.toStdString();
            EXPECT_FALSE(t.contains(QStringLiteral("auth="))) << t.toStdString();
            EXPECT_FALSE(t.contains(TFirebaseServices::ApiKey())) << t.toStdString();
            for (const QString &s : secrets) {
                // Every string contains the empty one, so an empty token would report a leak in
                // each line.
                if (!s.isEmpty()) {
                    EXPECT_FALSE(t.contains(s)) << "secret in: " << t.toStdString();
                }
            }
        }
    }

    // Created anew in SetUp, so no session object carries over from one test to the next.
    std::shared_ptr<TFirebaseAuthentication> Auth;
    QString EMail;
    QtMessageHandler Previous = nullptr;
};

TEST_F(AuthEmulator, BlockingSignUpSignInRefreshAndPasswordChange)
{
    const QString password = QStringLiteral("Erstes-Passwort-1");
    const QString newPassword = QStringLiteral("Zweites-Passwort-2");
    int notified = 0, notifiedTrue = 0;
    Auth->InstallTokenRefreshNotification([&](bool refreshed) {
        ++notified;
        notifiedTrue += refreshed ? 1 : 0;
    });

    // The blocking call returns the user and also leaves the session in Auth; the token must be
    // the same in both.
    IFirebaseUserPtr created = Auth->SignUpWithEmailAndPasswordSynchronous(EMail, password);
    EXPECT_TRUE(created->IsNewSignupUser());
    EXPECT_EQ(created->EMail(), EMail);
    EXPECT_FALSE(created->Token().isEmpty());
    EXPECT_FALSE(created->RefreshToken().isEmpty());
    EXPECT_TRUE(Auth->Authenticated());
    EXPECT_EQ(Auth->Token(), created->Token());
    EXPECT_GT(Auth->TokenExpiryDT(), QDateTime::currentDateTimeUtc().addSecs(60));
    EXPECT_TRUE(Auth->GetLastServerTime().isValid());
    EXPECT_EQ(notifiedTrue, 1);

    // Addresses are compared without letter case.
    Auth->SignOut();
    EXPECT_FALSE(Auth->Authenticated());
    EXPECT_TRUE(Auth->Token().isEmpty());
    IFirebaseUserPtr signedIn = Auth->SignInWithEmailAndPasswordSynchronous(EMail.toUpper(), password);
    EXPECT_EQ(signedIn->UID(), created->UID());
    EXPECT_FALSE(signedIn->IsNewSignupUser());
    EXPECT_EQ(signedIn->IsEMailRegistered(), tsbTrue);
    EXPECT_TRUE(Auth->Authenticated());
    // Kept for the search at the end, because later sign-ins may replace it in Auth.
    const QString firstRefreshToken = Auth->GetRefreshToken();

    // Refresh, forced although the token is still fresh.
    EXPECT_FALSE(Auth->CheckAndRefreshTokenSynchronous(false)); // not due
    // Read after the call that found nothing due, so the forced refresh must raise it by exactly
    // one.
    const quint32 count = Auth->GetTokenRefreshCount();
    EXPECT_TRUE(Auth->CheckAndRefreshTokenSynchronous(true));
    EXPECT_EQ(Auth->GetTokenRefreshCount(), count + 1);
    EXPECT_TRUE(Auth->Authenticated());
    EXPECT_FALSE(Auth->Token().isEmpty());
    EXPECT_FALSE(Auth->NeedTokenRefresh());

    // Password change: the new one signs in, the old one is refused.
    IFirebaseResponsePtr changed = Auth->ChangeProfileSynchronous(QString(), newPassword, QString(), QString());
    EXPECT_TRUE(changed->StatusOk());
    try {
        Auth->SignInWithEmailAndPasswordSynchronous(EMail, password);
        ADD_FAILURE() << "the old password still signs in";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("INVALID_PASSWORD"));
    }
    // The failed attempt also ends the session that was open before it; the new password has to
    // open another.
    EXPECT_FALSE(Auth->Authenticated());
    IFirebaseUserPtr again = Auth->SignInWithEmailAndPasswordSynchronous(EMail, newPassword);
    EXPECT_EQ(again->UID(), created->UID());
    EXPECT_TRUE(Auth->Authenticated());
    ExpectNoSecrets({}, {password, newPassword, created->Token(), firstRefreshToken, Auth->Token(),
                         Auth->GetRefreshToken()});
}

TEST_F(AuthEmulator, AsynchronousFormsDeliverOnTheMainThread)
{
    const QString password = QStringLiteral("Asynchron-3");
    // Filled by the callbacks through references, so it has to outlive the requests. The counters
    // run on through the whole test. MainThread is and-ed with each callback's result, so one call
    // on another thread leaves it false until the check at the end.
    struct TState {
        int Users = 0, Errors = 0, Refreshes = 0, Responses = 0;
        bool MainThread = true;
        QString Info, Error;
        IFirebaseUserPtr User;
    } st;
    auto onUser = [&](const QString &info, IFirebaseUserPtr user) {
        ++st.Users;
        st.Info = info;
        st.User = user;
        st.MainThread = st.MainThread && TFirebaseHelpers::IsMainThread();
    };
    auto onError = TOnRequestError([&](const QString &info, const QString &msg) {
        ++st.Errors;
        st.Info = info;
        st.Error = msg;
        st.MainThread = st.MainThread && TFirebaseHelpers::IsMainThread();
    });

    // Started from a worker thread: the callbacks still arrive on the main thread.
    std::thread worker([&] { Auth->SignUpWithEmailAndPassword(EMail, password, onUser, onError); });
    // join does not run the event loop, so the sign-up call must return without waiting for the
    // main thread. The callback can arrive only in the WaitUntil that follows.
    worker.join();
    // Errors count too, so a failure ends the wait at once instead of after 20 seconds, and the
    // next line prints its text.
    ASSERT_TRUE(WaitUntil([&] { return st.Users + st.Errors == 1; }));
    ASSERT_EQ(st.Users, 1) << st.Error.toStdString();
    EXPECT_EQ(st.Info, QStringLiteral("Sign up with email for ") + EMail);
    EXPECT_TRUE(Auth->Authenticated());

    Auth->SignInWithEmailAndPassword(EMail, password, onUser, onError);
    ASSERT_TRUE(WaitUntil([&] { return st.Users + st.Errors == 2; }));
    ASSERT_EQ(st.Users, 2) << st.Error.toStdString();
    EXPECT_EQ(st.Info, QStringLiteral("Sign in with email for ") + EMail);

    // Three refreshes asked for at once share one request; each caller hears of it.
    const quint32 count = Auth->GetTokenRefreshCount();
    // No events are processed by the loop between the calls, so all three are made before
    // WaitUntil starts delivering answers.
    for (int i = 0; i < 3; ++i)
        Auth->RefreshToken(
            [&](bool refreshed) {
                st.Refreshes += refreshed ? 1 : 0;
                st.MainThread = st.MainThread && TFirebaseHelpers::IsMainThread();
            },
            onError);
    // A refresh reported as false raises neither counter and would run into the deadline.
    ASSERT_TRUE(WaitUntil([&] { return st.Refreshes + st.Errors == 3; }));
    EXPECT_EQ(st.Refreshes, 3) << st.Error.toStdString();
    EXPECT_EQ(Auth->GetTokenRefreshCount(), count + 1);
    EXPECT_TRUE(Auth->Authenticated());

    // Profile change: the account record of the reply carries the new display name.
    QString changeInfo;
    IFirebaseUserPtr account;
    Auth->ChangeProfile(QString(), QString(), QStringLiteral("Erika Muster"), QString(),
                        [&](const QString &info, IFirebaseResponsePtr r) {
                            ++st.Responses;
                            changeInfo = info;
                            account = std::make_shared<TFirebaseUser>(r->GetContentAsJSONObj(), false);
                        },
                        onError);
    ASSERT_TRUE(WaitUntil([&] { return st.Responses + st.Errors == 1; }));
    ASSERT_EQ(st.Responses, 1) << st.Error.toStdString();
    EXPECT_EQ(changeInfo, QStringLiteral("Change profile for Display name"));
    ASSERT_TRUE(account->IsDisplayNameAvailable());
    EXPECT_EQ(account->DisplayName(), QStringLiteral("Erika Muster"));
    EXPECT_EQ(account->EMail(), EMail);
    EXPECT_EQ(account->IsEMailVerified(), tsbFalse);
    ASSERT_EQ(account->ProviderCount(), 1);
    EXPECT_EQ(account->Provider(0).ProviderId, QStringLiteral("password"));
    EXPECT_EQ(account->Provider(0).DisplayName, QStringLiteral("Erika Muster"));
    // The account record carries no token, so the user object built from it has none, unlike one
    // from a sign-in.
    EXPECT_TRUE(account->Token().isEmpty());
    // Signs in again to get a session that the failed attempt below must end, and tokens for the
    // search at the end.
    IFirebaseUserPtr user = Auth->SignInWithEmailAndPasswordSynchronous(EMail, password);

    // A wrong password reaches the error callback with the service's text.
    Auth->SignInWithEmailAndPassword(EMail, QStringLiteral("falsch-999"), onUser, onError);
    // Errors is still 0 if the earlier steps passed, so 1 means this request. A sign-in accepted
    // by mistake would raise Users instead and show as a timeout.
    ASSERT_TRUE(WaitUntil([&] { return st.Errors == 1; }));
    EXPECT_EQ(st.Error, QStringLiteral("INVALID_PASSWORD"));
    EXPECT_EQ(st.Info, QStringLiteral("Sign in with email for ") + EMail);
    EXPECT_FALSE(Auth->Authenticated());
    EXPECT_TRUE(st.MainThread);
    ExpectNoSecrets({st.Error}, {password, QStringLiteral("falsch-999"), user->Token(), user->RefreshToken()});
}

TEST_F(AuthEmulator, UnknownAccountAndBadRefreshTokenAreReported)
{
    try {
        Auth->SignInWithEmailAndPasswordSynchronous(EMail, QStringLiteral("irgendwas-1"));
        ADD_FAILURE() << "an unknown account signed in";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("EMAIL_NOT_FOUND"));
    }
    QString error;
    bool called = false;
    // Either callback sets called, so the wait ends in both cases. A success would leave error
    // empty and fail the check below.
    Auth->RefreshToken(QStringLiteral("not-a-refresh-token"), [&](bool) { called = true; },
                       [&](const QString &, const QString &msg) {
                           called = true;
                           error = msg;
                       });
    ASSERT_TRUE(WaitUntil([&] { return called; }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Auth->Authenticated());
    // The blocking form throws where the other one calls its error callback.
    EXPECT_THROW(Auth->CheckAndRefreshTokenSynchronous(true), EFirebaseResponse);
    ExpectNoSecrets({error}, {QStringLiteral("not-a-refresh-token")});
}

} // namespace
