#pragma once
// Shared set-up of the cloud client tests: a scripted server standing in for the account, token
// and data services, service addresses pointed at it, and a log catcher that lets a test check
// that no secret reached the log.
#include "cloud/client/Authentication.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include "tests/support/ScriptedServer.h"
#include "tests/support/TestSupport.h"

#include <QSemaphore>
#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace CloudTest {

// Collects every Qt log line while it lives.
class TLogCatcher {
public:
    TLogCatcher();
    ~TLogCatcher();
    QStringList Lines() const;

private:
    QtMessageHandler fPrevious;
};

// A reply handler that the test sets while the server's thread may be calling it. Setting it
// waits for a call in progress, so once it returned the old handler (and whatever it uses of
// the test) is not used any more. A test must not set it while its own handler is held up.
class TReplyHandler {
public:
    using TFn = std::function<TestSupport::TScriptedReply(const TestSupport::TRecordedRequest &)>;

    TReplyHandler &operator=(TFn Fn);
    // Runs the handler; false when none is set.
    bool Call(const TestSupport::TRecordedRequest &Request, TestSupport::TScriptedReply &Reply);

private:
    std::mutex fLock;
    std::condition_variable fIdle;
    TFn fFn;
    int fRunning = 0;
};

// The fake account and token services: a sign-in gives "TOKEN-1"/"REFRESH-1", every refresh
// the next number. Other paths go to Resource.
class TFakeCloud {
public:
    explicit TFakeCloud(TestSupport::TScriptedServer &Server);

    std::atomic<int> TokenNo{1};
    std::atomic<int> SignInExpiresIn{3600};
    std::atomic<bool> RefreshFails{false};
    std::atomic<bool> RefreshStalls{false};
    // When set, the token service holds its answer until the test releases the semaphore.
    std::atomic<QSemaphore *> RefreshGate{nullptr};
    TReplyHandler Resource;

    int CountPath(const QByteArray &PathEnd) const;
    QList<TestSupport::TRecordedRequest> RequestsTo(const QByteArray &PathEnd) const;

    TestSupport::TScriptedServer &Server;
};

// Fixture: server, fake cloud, service addresses with a path prefix, a fresh authentication.
class CloudFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in (blocking) with a token that expires after ExpiresIn seconds.
    void SignIn(int ExpiresIn = 3600);
    // No log line and none of the given texts carries a secret.
    void ExpectNoSecrets(const QStringList &MoreTexts = {});

    TestSupport::TScriptedServer Server;
    TFakeCloud Cloud{Server};
    std::shared_ptr<TFirebaseAuthentication> Auth;
    std::unique_ptr<TLogCatcher> Logs;
    QString DataBase; // base address of the fake data service
};

inline const QString ApiKey = QStringLiteral("test-api-key-0815");
inline const QString Password = QStringLiteral("pw-Geheim-42");

} // namespace CloudTest
