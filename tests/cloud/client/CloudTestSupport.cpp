/*
 * Plays the account and token services for the cloud client tests and collects what the client
 * logs. The fixture points the service addresses at the scripted server, whose handler answers
 * sign-ins and refreshes itself and passes other paths to the test's own reply handler. Test and
 * server run on different threads, so settings are atomics and the reply handler has a lock and a
 * count of running calls. Log lines go to a process-wide list, which the check for secrets
 * searches.
 */
#include "tests/cloud/client/CloudTestSupport.h"

#include <QLoggingCategory>

namespace CloudTest {

namespace {

// Guards the list below, since lines may be logged from several threads.
std::mutex gLogLock;
QStringList gLog;

// Qt takes a plain function here, not an object, so the lines go to globals. They are not passed
// on to the previous handler.
void Catch(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog << msg;
}

} // namespace

TLogCatcher::TLogCatcher()
{
    {
        std::lock_guard<std::mutex> guard(gLogLock);
        // Emptied before the handler is installed, so lines of an earlier test do not count
        // against this one.
        gLog.clear();
    }
    // Switches on the client's debug lines, so that they are searched for secrets too.
    QLoggingCategory::setFilterRules(QStringLiteral("horalog.cloud.debug=true"));
    fPrevious = qInstallMessageHandler(Catch);
}

TLogCatcher::~TLogCatcher() { qInstallMessageHandler(fPrevious); }

QStringList TLogCatcher::Lines() const
{
    std::lock_guard<std::mutex> guard(gLogLock);
    return gLog;
}

TReplyHandler &TReplyHandler::operator=(TFn Fn)
{
    std::unique_lock<std::mutex> lock(fLock);
    // The wait returns with the lock held, so no new call can start before the handler is swapped.
    // A handler that assigned to its own object would wait for itself here.
    fIdle.wait(lock, [this] { return fRunning == 0; });
    fFn = std::move(Fn);
    return *this;
}

bool TReplyHandler::Call(const TestSupport::TRecordedRequest &Request, TestSupport::TScriptedReply &Reply)
{
    TFn fn;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fFn)
            return false;
        // Copied and counted under one lock, then run without it, so a slow handler does not block
        // other calls.
        fn = fFn;
        ++fRunning;
    }
    // The destructor counts down even when the handler throws; otherwise a later assignment would
    // wait forever.
    struct TDone {
        TReplyHandler *Handler;
        ~TDone()
        {
            // Notified under the lock: the test may free the handler as soon as it can see none runs.
            std::lock_guard<std::mutex> guard(Handler->fLock);
            --Handler->fRunning;
            Handler->fIdle.notify_all();
        }
    } done{this};
    Reply = fn(Request);
    return true;
}

TFakeCloud::TFakeCloud(TestSupport::TScriptedServer &S) : Server(S)
{
    Server.SetHandler([this](const TestSupport::TRecordedRequest &r) {
        const QByteArray path = r.Path();
        if (path.endsWith("/accounts:signInWithPassword")) {
            const QByteArray body = "{\"kind\":\"identitytoolkit#VerifyPasswordResponse\",\"localId\":\"u1\","
                                    "\"email\":\"a@b.ch\",\"idToken\":\"TOKEN-1\",\"registered\":true,"
                                    "\"refreshToken\":\"REFRESH-1\",\"expiresIn\":\"" +
                                    QByteArray::number(SignInExpiresIn.load()) + "\"}";
            // A sign-in restarts the numbering, so the refresh after it yields TOKEN-2 and
            // REFRESH-2.
            TokenNo = 1;
            return TestSupport::TScriptedReply::Json(200, body);
        }
        if (path.endsWith("/v1/token")) {
            if (RefreshStalls)
                return TestSupport::TScriptedReply::Stalled();
            // Gives up after 20000 ms and answers anyway, so a gate that is never released does
            // not hold the server for good.
            if (QSemaphore *gate = RefreshGate.load())
                gate->tryAcquire(1, 20000);
            // Looked at after the gate, so a test can still choose failure while the answer is
            // held.
            if (RefreshFails)
                return TestSupport::TScriptedReply::Json(
                    400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN","status":"INVALID_ARGUMENT"}})");
            // Stalled and failed refreshes return earlier and use up no number.
            const QByteArray n = QByteArray::number(++TokenNo);
            return TestSupport::TScriptedReply::Json(200, "{\"access_token\":\"TOKEN-" + n +
                                                              "\",\"expires_in\":\"3600\",\"token_type\":\"Bearer\","
                                                              "\"refresh_token\":\"REFRESH-" + n + "\"}");
        }
        TestSupport::TScriptedReply reply;
        if (Resource.Call(r, reply))
            return reply;
        return TestSupport::TScriptedReply::Json(404, R"({"error":{"message":"NOT_FOUND"}})");
    });
}

int TFakeCloud::CountPath(const QByteArray &PathEnd) const { return int(RequestsTo(PathEnd).size()); }

QList<TestSupport::TRecordedRequest> TFakeCloud::RequestsTo(const QByteArray &PathEnd) const
{
    QList<TestSupport::TRecordedRequest> out;
    for (const auto &r : Server.Requests())
        if (r.Path().endsWith(PathEnd))
            out << r;
    return out;
}

void CloudFixture::SetUp()
{
    TFirebaseHelpers::SetAppTerminatingForTest(false);
    // Comes before the addresses are set, because a reset afterwards would undo them.
    TFirebaseServices::ResetToDefaults();
    TFirebaseServices::SetBaseAddress(TFirebaseServices::svcIdentityToolkit,
                                      Server.BaseUrl() + QStringLiteral("/identitytoolkit.googleapis.com"));
    TFirebaseServices::SetBaseAddress(TFirebaseServices::svcSecureToken,
                                      Server.BaseUrl() + QStringLiteral("/securetoken.googleapis.com"));
    DataBase = Server.BaseUrl() + QStringLiteral("/data");
    Auth = TFirebaseAuthentication::Create(ApiKey);
    Logs = std::make_unique<TLogCatcher>();
}

void CloudFixture::TearDown()
{
    // The handlers use the test's members, which go before the server does.
    Cloud.Resource = nullptr;
    Logs.reset();
    TFirebaseHelpers::SetAppTerminatingForTest(false);
    TFirebaseServices::ResetToDefaults();
}

void CloudFixture::SignIn(int ExpiresIn)
{
    Cloud.SignInExpiresIn = ExpiresIn;
    Auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.ch"), Password);
    // In a helper, ASSERT leaves just the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(Auth->Authenticated());
    ASSERT_EQ(Auth->Token(), QStringLiteral("TOKEN-1"));
}

void CloudFixture::ExpectNoSecrets(const QStringList &MoreTexts)
{
    const QStringList texts = Logs->Lines() + MoreTexts;
    for (const QString &t : texts)
        for (const QString &bad : {QStringLiteral("key="), QStringLiteral("auth="), QStringLiteral("TOKEN-"),
                                   QStringLiteral("REFRESH-"), ApiKey, Password})
            EXPECT_FALSE(t.contains(bad)) << "secret " << bad.toStdString() << " in: " << t.toStdString();
}

} // namespace CloudTest
