// What a blocking request tells its caller when it fails: the HTTP status and the "status" of
// the server's error body (the synchronisation's writer decides by them whether to retry, renew
// the token, drop a command or hold all), and the abort of a transfer from another thread.
#include "cloud/client/Firestore.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/Services.h"
#include "cloud/client/WriteTransaction.h"
#include "cloud/client/Document.h"

#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::TScriptedServer;

namespace {

// Stands apart from the cloud fixture: only the Firestore address is redirected and the database
// gets no authentication, so each request the server sees is a commit of the test.
class BlockingFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        // The service addresses are static settings shared by the whole process. They are reset
        // before the new address is set, and again in TearDown, because this server ends with the
        // test.
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, Server.BaseUrl());
        Db = TFirestoreDatabase::Create(QStringLiteral("p"), nullptr);
    }
    void TearDown() override { TFirebaseServices::ResetToDefaults(); }

    // Builds a new transaction on each call with one write, document c/d with N = 1, so repeated
    // commits do not share a transaction.
    IFirestoreWriteTransactionPtr OneWrite() const
    {
        auto doc = TFirestoreDocument::Create({QStringLiteral("c"), QStringLiteral("d")}, QStringLiteral("p"));
        doc->AddOrUpdateField(QStringLiteral("N"), TFirestoreValue::SetInteger(1));
        IFirestoreWriteTransactionPtr t = Db->BeginWriteTransaction();
        t->UpdateDoc(doc, true);
        return t;
    }

    TScriptedServer Server;
    std::shared_ptr<TFirestoreDatabase> Db;
};

} // namespace

TEST_F(BlockingFailure, ARefusedCommitNamesStatusAndCode)
{
    // One refusal and what the exception must carry: status is the HTTP number, code the "status"
    // text of the error body.
    struct Case {
        const char *name;
        TScriptedReply reply;
        int status;
        const char *code;
        const char *message;
    };
    // The last two rows cover the fallbacks. A body that is not JSON gives an empty code and the
    // reason phrase as message; a JSON error without "status" gives an empty code but keeps its
    // own message.
    const Case cases[] = {
        {"document exists",
         TScriptedReply::Json(409, R"({"error":{"code":409,"message":"Document already exists: c/d","status":"ALREADY_EXISTS"}})",
                              "Conflict"),
         409, "ALREADY_EXISTS", "Document already exists: c/d"},
        {"rules refuse",
         TScriptedReply::Json(403, R"({"error":{"code":403,"message":"Missing or insufficient permissions.","status":"PERMISSION_DENIED"}})",
                              "Forbidden"),
         403, "PERMISSION_DENIED", "Missing or insufficient permissions."},
        {"too large",
         TScriptedReply::Json(400, R"({"error":{"code":400,"message":"Document exceeds maximum size","status":"INVALID_ARGUMENT"}})",
                              "Bad Request"),
         400, "INVALID_ARGUMENT", "Document exceeds maximum size"},
        {"no error body", TScriptedReply::Json(503, "upstream down", "Service Unavailable"), 503, "",
         "Service Unavailable"},
        {"error body without status", TScriptedReply::Json(401, R"({"error":{"code":401,"message":"invalid jwt"}})",
                                                          "Unauthorized"),
         401, "", "invalid jwt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the commit, so that each pass is answered with its own row's reply.
        Server.SetHandler([&c](const TRecordedRequest &) { return c.reply; });
        try {
            Db->CommitWriteTransactionSynchronous(OneWrite());
            ADD_FAILURE() << "no exception";
        } catch (const EFirebaseResponse &e) {
            EXPECT_EQ(e.HttpStatus(), c.status);
            EXPECT_EQ(e.Status().toStdString(), c.code);
            EXPECT_EQ(e.Message().toStdString(), c.message);
        }
    }
    // The precondition travels with the write.
    const QList<TRecordedRequest> requests = Server.Requests();
    ASSERT_FALSE(requests.isEmpty());
    // The request list spans all passes; the last entry belongs to the 401 row. A refused commit
    // was still sent, so its body can be examined.
    EXPECT_TRUE(requests.last().Body.contains(R"("currentDocument":{"exists":false})")) << requests.last().Body.data();
}

TEST_F(BlockingFailure, AFailureWithoutAnswerHasNoStatus)
{
    // The connection ends without a reply, so there is no HTTP status to pass on and 0 stands for
    // "no answer".
    Server.SetHandler([](const TRecordedRequest &) { return TScriptedReply::Dropped(); });
    try {
        Db->CommitWriteTransactionSynchronous(OneWrite());
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.HttpStatus(), 0);
        EXPECT_TRUE(e.Status().isEmpty());
    }
}

TEST_F(BlockingFailure, AnotherThreadAbortsTheTransferUnderWay)
{
    // The server never answers, so the commit cannot succeed and the writer stays in it until the
    // abort.
    Server.SetHandler([](const TRecordedRequest &) { return TScriptedReply::Stalled(); });
    NetTransfer::TAbortSwitch abortSwitch;
    // -1 means the commit has not ended, 200 that it returned normally; otherwise it is the status
    // of the exception.
    std::atomic<int> status{-1};
    std::atomic<bool> ended{false};
    std::atomic<bool> laterRanAtOnce{false};
    std::thread writer([&] {
        // Ties the switch to the transfers of this thread while the scope lives. Both commits
        // below lie inside it.
        NetTransfer::TAbortScope scope(abortSwitch);
        try {
            Db->CommitWriteTransactionSynchronous(OneWrite());
            status = 200;
        } catch (const EFirebaseResponse &e) {
            status = e.HttpStatus();
        }
        ended = true;
        // Once aborted, a later transfer of this thread does not even start.
        const int before = Server.RequestCount();
        try {
            Db->CommitWriteTransactionSynchronous(OneWrite());
        } catch (const EFirebaseResponse &) {
        }
        // Whether the second commit raises does not matter. An unchanged request count shows that
        // nothing reached the server.
        laterRanAtOnce = Server.RequestCount() == before;
    });
    // The request is under way (the server holds its answer) before the abort.
    ASSERT_TRUE(Server.WaitForRequests(1));
    // The writer must still be in its commit here, otherwise the abort would have nothing to end.
    EXPECT_FALSE(ended.load());
    abortSwitch.Abort();
    writer.join();
    EXPECT_TRUE(ended.load());
    // An aborted transfer looks like one without an answer: status 0.
    EXPECT_EQ(status.load(), 0);
    EXPECT_TRUE(laterRanAtOnce.load());
    // The switch stays set after it has done its work, which is why the later commit was stopped
    // too.
    EXPECT_TRUE(abortSwitch.Aborted());
}
