// The request layer against the scripted server: addresses, bodies and tokens on the wire, the
// renewal of expiring and refused tokens, transport failures, delivery on the main thread, and
// nothing delivered to an owner that ended.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/FirebaseRequest.h"
#include "cloud/client/FirebaseResponse.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/RequestContext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// What an asynchronous request delivered.
struct TOutcome {
    // These are counts, not flags, so a test can demand exactly one delivery and notice an answer
    // that arrived as both a response and an error.
    int Responses = 0;
    int Errors = 0;
    int Status = 0;
    QString ErrorText;
    QString Body;
    // Starts true and is only ever and-ed, so a single callback on another thread leaves it false
    // for good. It is also true when nothing was delivered, so check Done() first.
    bool OnMainThread = true;

    // The returned callback keeps a pointer to this object. The outcome must therefore stay alive
    // and at the same address until the callback has run or can no longer run.
    TOnFirebaseResp OnResponse()
    {
        return [this](const QString &, IFirebaseResponsePtr r) {
            ++Responses;
            Status = r->StatusCode();
            Body = r->ContentAsString();
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString &, const QString &msg) {
            ++Errors;
            ErrorText = msg;
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
        };
    }
    // True after the first callback of either kind. Tests wait on this and then check which
    // counter moved, so an unexpected error ends the wait at once instead of letting it run out.
    bool Done() const { return Responses + Errors > 0; }
};

TScriptedReply OkData() { return TScriptedReply::Json(200, R"({"ok":true})"); }

// Resource handler: refuses every token but the one given.
std::function<TScriptedReply(const TRecordedRequest &)> AcceptOnly(const QByteArray &Token, int Refusal = 401)
{
    // Token and Refusal are captured by value because the handler runs long after AcceptOnly has
    // returned. The body says 401 even when Refusal is 403; only the HTTP status changes.
    return [Token, Refusal](const TRecordedRequest &r) {
        // A request without the header yields an empty value here, which cannot equal "Bearer "
        // plus a token, so it is refused like one with a wrong token.
        if (r.Header("Authorization") == "Bearer " + Token)
            return OkData();
        return TScriptedReply::Json(Refusal, R"({"error":{"code":401,"message":"UNAUTHENTICATED"}})");
    };
}

} // namespace

// ---------------------------------------------------------------- response object

TEST(FirebaseResponse, ErrorBodiesAndShapes)
{
    // Builds a response straight from a transfer result, without a server. The status text is made
    // recognisable, such as "Status 400", so the checks can tell a fallback to it from a message
    // taken out of the body.
    auto make = [](int status, const QByteArray &body) {
        NetTransfer::TResult r;
        r.HasResponse = true;
        r.Status = status;
        r.StatusText = QStringLiteral("Status %1").arg(status);
        r.Body = body;
        return TFirebaseResponse(r);
    };
    {
        // An error object makes the check raise the server's own message, not a complaint about
        // the shape. IsJSONObj() is false too, although the body does parse as an object.
        const TFirebaseResponse r = make(400, R"({"error":{"code":400,"message":"X"}})");
        try {
            r.CheckForJSONObj();
            ADD_FAILURE() << "no exception";
        } catch (const EFirebaseResponse &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("X"));
        }
        EXPECT_EQ(r.ErrorMsg(), QStringLiteral("X"));
        EXPECT_EQ(r.ErrorMsgOrStatusText(), QStringLiteral("X"));
        EXPECT_FALSE(r.IsJSONObj());
    }
    {
        // Here "error" is a plain string instead of an object. The check lets such a body pass,
        // yet ErrorMsg() still finds the text.
        const TFirebaseResponse r = make(400, R"({"error":"Y"})");
        EXPECT_NO_THROW(r.CheckForJSONObj());
        EXPECT_EQ(r.ErrorMsg(), QStringLiteral("Y"));
        EXPECT_EQ(r.ErrorMsgOrStatusText(), QStringLiteral("Y"));
    }
    {
        // Without an "error" member ErrorMsg() is empty, and the combined getter falls back to the
        // status text.
        const TFirebaseResponse r = make(200, R"({"a":1})");
        EXPECT_NO_THROW(r.CheckForJSONObj());
        EXPECT_TRUE(r.IsJSONObj());
        EXPECT_EQ(r.ErrorMsg(), QString());
        EXPECT_EQ(r.ErrorMsgOrStatusText(), QStringLiteral("Status 200"));
    }
    // Array selects which of the two checks runs. The first five rows have the wrong shape or do
    // not parse, and the message quotes the body. An empty array counts as wrong too. In the last
    // two rows the first element carries an error, which becomes the message: "Z" from an object,
    // "5" from a bare number.
    struct Bad {
        QByteArray Body;
        bool Array;
        QString Message;
    } bad[] = {
        {"<html>", false, "The reponse from the firestore is not a JSON: <html>"},
        {"[1]", false, "The reponse from the firestore is not a JSON object: [1]"},
        {"[]", true, "The reponse from the firestore is not a JSON array: []"},
        {"{}", true, "The reponse from the firestore is not a JSON array: {}"},
        {"{oops", true, "The reponse from the firestore is not a JSON array: {oops"},
        {R"([{"error":{"message":"Z"}}])", true, "Z"},
        {R"([{"error":5}])", true, "5"},
    };
    for (const Bad &b : bad) {
        const TFirebaseResponse r = make(500, b.Body);
        try {
            if (b.Array)
                r.CheckForJSONArr();
            else
                r.CheckForJSONObj();
            ADD_FAILURE() << "no exception for " << b.Body.constData();
        } catch (const EFirebaseResponse &e) {
            EXPECT_EQ(e.Message(), b.Message);
        }
        // This getter does not look inside arrays: even the row whose check raises "Z" gives the
        // status text here.
        EXPECT_EQ(r.ErrorMsgOrStatusText(), QStringLiteral("Status 500")) << b.Body.constData();
    }
    // An array whose first element has no "error" member passes, which shows that the check does
    // not refuse arrays of objects as such.
    EXPECT_NO_THROW(make(200, R"([{"document":{}}])").CheckForJSONArr());
}

TEST(FirebaseResponse, StatusClasses)
{
    // The rows sit on the edges of each class: 299 is the last success and 300 is not one. 403
    // counts as unauthorized just like 401, so it also leads to a token renewal in the request
    // tests below.
    struct Case {
        int Status;
        bool Ok, Unauthorized, NotFound;
    } cases[] = {{200, true, false, false}, {204, true, false, false}, {299, true, false, false},
                 {300, false, false, false}, {401, false, true, false}, {403, false, true, false},
                 {404, false, false, true},  {500, false, false, false}};
    for (const Case &c : cases) {
        NetTransfer::TResult r;
        r.HasResponse = true;
        r.Status = c.Status;
        const TFirebaseResponse resp(r);
        EXPECT_EQ(resp.StatusOk(), c.Ok) << c.Status;
        EXPECT_EQ(resp.StatusIsUnauthorized(), c.Unauthorized) << c.Status;
        EXPECT_EQ(resp.StatusNotFound(), c.NotFound) << c.Status;
    }
}

TEST(FirebaseResponse, ServerTimeAndHeaders)
{
    NetTransfer::TResult r;
    r.HasResponse = true;
    r.Status = 200;
    // The two constructors are compared on the same headers. The blocking form finds X-Thing
    // whatever the case of the name, while the form built with callbacks returns an empty value
    // for it but still knows the server's time.
    r.Headers = {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"X-Thing", "v"}};
    const TFirebaseResponse blocking(r);
    const TFirebaseResponse async(r, TOnRequestError(), TOnSuccess());
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(blocking.GetServerTime(tzUTC), expected);
    // Converting back to UTC makes the comparison independent of the time zone of the machine that
    // runs the test.
    EXPECT_EQ(async.GetServerTime(tzLocalTime).toUTC(), expected);
    EXPECT_EQ(blocking.HeaderValue(QStringLiteral("x-thing")), QStringLiteral("v"));
    EXPECT_EQ(async.HeaderValue(QStringLiteral("X-Thing")), QString());
}

// ---------------------------------------------------------------- what goes on the wire

class RequestLayer : public CloudFixture {};

TEST_F(RequestLayer, AddressBodyAndVerbOnTheWire)
{
    Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
    TQueryParams q;
    // The values hold characters that need escaping. In the expected target the space becomes "+",
    // the "&" becomes %26, and a key with two values is written twice, as mask=a&mask=b%26c.
    q.insert(QStringLiteral("key"), {QStringLiteral("k 1")});
    q.insert(QStringLiteral("mask"), {QStringLiteral("a"), QStringLiteral("b&c")});
    const TJSON body{{"name", "Zürich"}, {"n", 1}, {"flag", true}};
    struct Case {
        TRESTRequestMethod Method;
        QByteArray Verb;
        bool Body;
    } cases[] = {{rmPOST, "POST", true}, {rmPUT, "PUT", true}, {rmPATCH, "PATCH", true},
                 {rmGET, "GET", false},  {rmDELETE, "DELETE", false}};
    for (const Case &c : cases) {
        // The server's list of requests grows over the whole loop, so each case counts from here
        // and then looks at the last entry.
        const int before = Server.RequestCount();
        TFirebaseRequest request(DataBase, QStringLiteral("wire"));
        // Each path segment is escaped on its own: the slash inside "a/b c" becomes %2F and cannot
        // split the segment, the space becomes %20, and the colon in "x:run" stays. The body is
        // passed for every verb, to show that GET and DELETE leave it out.
        IFirebaseResponsePtr resp = request.SendRequestSynchronous(
            {QStringLiteral("docs"), QStringLiteral("a/b c"), QStringLiteral("x:run")}, c.Method, body, q, tmNoToken);
        ASSERT_TRUE(resp->StatusOk());
        ASSERT_EQ(Server.RequestCount(), before + 1);
        const TRecordedRequest r = Server.Requests().last();
        EXPECT_EQ(r.Method, c.Verb);
        EXPECT_EQ(r.Target, QByteArray("/data/docs/a%2Fb%20c/x:run?key=k+1&mask=a&mask=b%26c"));
        EXPECT_EQ(r.Header("Authorization"), QByteArray());
        if (c.Body) {
            // The bytes are compared exactly: members keep the order they were written in (name,
            // n, flag), there is no white space, and the "ü" goes out as an ASCII escape.
            EXPECT_EQ(r.Body, QByteArray(R"({"name":"Z\u00fcrich","n":1,"flag":true})"));
            EXPECT_EQ(r.Header("Content-Type"), QByteArray("application/json"));
        } else {
            EXPECT_TRUE(r.Body.isEmpty()) << c.Verb.constData();
        }
    }
}

TEST_F(RequestLayer, TokenModes)
{
    SignIn();
    Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
    TQueryParams q;
    q.insert(QStringLiteral("x"), {QStringLiteral("1")});
    TFirebaseRequest request(DataBase, QStringLiteral("modes"), Auth);

    // The same request object is used again for every mode, so these calls also show that no token
    // placement carries over from one send to the next.
    request.SendRequestSynchronous({QStringLiteral("a")}, rmGET, std::nullopt, q, tmBearer);
    EXPECT_EQ(Server.Requests().last().Header("Authorization"), QByteArray("Bearer TOKEN-1"));
    EXPECT_EQ(Server.Requests().last().Query(), QByteArray("x=1"));

    request.SendRequestSynchronous({QStringLiteral("a")}, rmGET, std::nullopt, q, tmAuthParam);
    EXPECT_EQ(Server.Requests().last().Header("Authorization"), QByteArray());
    // In this mode the token travels as the "auth" parameter, placed before the caller's own, and
    // the Authorization header stays empty.
    EXPECT_EQ(Server.Requests().last().Query(), QByteArray("auth=TOKEN-1&x=1"));

    TOutcome out;
    request.SendRequest({QStringLiteral("a")}, rmGET, std::nullopt, q, tmBearer, out.OnResponse(), out.OnError(),
                        TOnSuccess());
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    EXPECT_EQ(out.Status, 200);
    EXPECT_EQ(Server.Requests().last().Header("Authorization"), QByteArray("Bearer TOKEN-1"));

    // Signed out: no token goes out at all.
    Auth->SignOut();
    // The request is still sent after the sign-out. A missing token is no error at this layer; the
    // server is left to decide.
    request.SendRequestSynchronous({QStringLiteral("a")}, rmGET, std::nullopt, q, tmBearer);
    EXPECT_EQ(Server.Requests().last().Header("Authorization"), QByteArray());
    TOutcome out2;
    request.SendRequest({QStringLiteral("a")}, rmGET, std::nullopt, q, tmAuthParam, out2.OnResponse(),
                        out2.OnError(), TOnSuccess());
    ASSERT_TRUE(WaitUntil([&] { return out2.Done(); }));
    // Without a token the "auth" parameter is left out altogether, not sent with an empty value.
    EXPECT_EQ(Server.Requests().last().Query(), QByteArray("x=1"));
}

// ---------------------------------------------------------------- refused and expiring tokens

TEST_F(RequestLayer, BlockingRefusalIsRenewedAndResentWithTheSameStreamBody)
{
    SignIn();
    // The server refuses TOKEN-1, the one from the sign-in, and accepts the one that the first
    // renewal hands out. A single refusal is therefore certain.
    Cloud.Resource = AcceptOnly("TOKEN-2");
    QBuffer stream;
    stream.setData("skip-PAYLOAD-bytes");
    stream.open(QIODevice::ReadOnly);
    // "skip-" is five bytes long, so the body has to start at "PAYLOAD". The resend must return to
    // this position: going back to 0 would send "skip-" as well, and not going back would send an
    // empty body.
    stream.seek(5);
    TFirebaseRequest request(DataBase, QStringLiteral("upload"), Auth);
    IFirebaseResponsePtr resp = request.SendRequestSynchronous(
        {QStringLiteral("obj")}, rmPOST, &stream, QStringLiteral("application/zip"), TQueryParams(), tmBearer);
    EXPECT_EQ(resp->StatusCode(), 200);
    const auto sent = Cloud.RequestsTo("/data/obj");
    // One send was refused and one followed the renewal. This must be an assertion that stops the
    // test, because the lines below index both entries.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Header("Authorization"), QByteArray("Bearer TOKEN-1"));
    EXPECT_EQ(sent[1].Header("Authorization"), QByteArray("Bearer TOKEN-2"));
    for (const auto &r : sent) {
        EXPECT_EQ(r.Body, QByteArray("PAYLOAD-bytes"));
        EXPECT_EQ(r.Header("Content-Type"), QByteArray("application/zip"));
    }
    EXPECT_EQ(Cloud.CountPath("/securetoken.googleapis.com/v1/token"), 1);
    const auto refresh = Cloud.RequestsTo("/v1/token")[0];
    // The refresh sends the refresh token from the sign-in in its body and the API key in the
    // query, and it does not carry the refused access token.
    EXPECT_EQ(refresh.Body, QByteArray(R"({"grant_type":"refresh_token","refresh_token":"REFRESH-1"})"));
    EXPECT_EQ(refresh.Query(), ("key=" + ApiKey).toUtf8());
    ExpectNoSecrets();
}

TEST_F(RequestLayer, RefusalThatARenewalDoesNotCureIsReturnedNotLooped)
{
    SignIn();
    // No token the server hands out is "NEVER", so the renewal succeeds but the resend is refused
    // as well. 403 is used here to show that it is handled like 401.
    Cloud.Resource = AcceptOnly("NEVER", 403);
    TFirebaseRequest request(DataBase, QStringLiteral("forbidden"), Auth);
    // Blocking.
    IFirebaseResponsePtr resp =
        request.SendRequestSynchronous({QStringLiteral("doc")}, rmGET, std::nullopt, TQueryParams(), tmBearer);
    EXPECT_EQ(resp->StatusCode(), 403);
    // Two sends: the original and one resend. A request that renewed after every refusal would
    // keep counting up here.
    EXPECT_EQ(Cloud.CountPath("/data/doc"), 2);
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    // Asynchronous: the second refusal reaches the response callback.
    TOutcome out;
    request.SendRequest({QStringLiteral("doc2")}, rmGET, std::nullopt, TQueryParams(), tmBearer, out.OnResponse(),
                        out.OnError(), TOnSuccess());
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    EXPECT_EQ(out.Responses, 1);
    EXPECT_EQ(out.Status, 403);
    EXPECT_EQ(Cloud.CountPath("/data/doc2"), 2);
    // The count includes the blocking part above: one refresh there and one here. Each request
    // pays for its own single renewal.
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 2);
    ExpectNoSecrets();
}

TEST_F(RequestLayer, AsyncRefusalIsRenewedAndResentOnce)
{
    SignIn();
    Cloud.Resource = AcceptOnly("TOKEN-2");
    TOutcome out;
    TFirebaseRequest request(DataBase, QStringLiteral("read"), Auth);
    request.SendRequest({QStringLiteral("doc")}, rmGET, std::nullopt, TQueryParams(), tmBearer, out.OnResponse(),
                        out.OnError(), TOnSuccess());
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    // The first refusal stays inside the request layer. The caller sees one response, the one to
    // the resend, and its status is 200.
    EXPECT_EQ(out.Responses, 1);
    EXPECT_EQ(out.Status, 200);
    const auto sent = Cloud.RequestsTo("/data/doc");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].Header("Authorization"), QByteArray("Bearer TOKEN-2"));
}

TEST_F(RequestLayer, ExpiringTokenIsRenewedOnceForAllWaitingRequests)
{
    SignIn(3); // within the renewal margin
    ASSERT_TRUE(Auth->NeedTokenRefresh());
    // A request that went out too early with TOKEN-1 would be refused and sent again, which the
    // count of one send per path below would reveal.
    Cloud.Resource = AcceptOnly("TOKEN-2");
    const int n = 4;
    // Sized before the loop because the callbacks keep pointers to the elements; growing the
    // vector later would move them.
    std::vector<TOutcome> outs(n);
    for (int i = 0; i < n; ++i) {
        // The request object is gone at the end of each pass, while its send still waits for the
        // renewal. What is pending must not depend on that object.
        TFirebaseRequest request(DataBase, QStringLiteral("r%1").arg(i), Auth);
        request.SendRequest({QStringLiteral("doc%1").arg(i)}, rmGET, std::nullopt, TQueryParams(), tmBearer,
                            outs[i].OnResponse(), outs[i].OnError(), TOnSuccess());
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (const TOutcome &o : outs)
            if (!o.Done())
                return false;
        return true;
    }));
    // Four requests find the token expiring, but only the first starts a refresh; the others wait
    // for the same one. Refreshing per request would give 4 here.
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(outs[i].Status, 200) << i;
        const auto sent = Cloud.RequestsTo(QStringLiteral("/data/doc%1").arg(i).toUtf8());
        ASSERT_EQ(sent.size(), 1) << i; // sent once, after the renewal
        EXPECT_EQ(sent[0].Header("Authorization"), QByteArray("Bearer TOKEN-2"));
    }
    EXPECT_FALSE(Auth->NeedTokenRefresh());
}

TEST_F(RequestLayer, FailedRenewalReachesEveryWaitingRequest)
{
    SignIn(3);
    // The resource handler would answer every request with 200, so the errors expected below can
    // only come from the failed renewal.
    Cloud.RefreshFails = true;
    Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
    std::vector<TOutcome> outs(3);
    // Counts the calls in which the error callback of the third request received its own id and
    // its own success record.
    int withSuccessRecord = 0;
    for (int i = 0; i < 2; ++i) {
        TFirebaseRequest request(DataBase, QStringLiteral("r%1").arg(i), Auth);
        request.SendRequest({QStringLiteral("doc")}, rmGET, std::nullopt, TQueryParams(), tmBearer,
                            outs[i].OnResponse(), outs[i].OnError(), TOnSuccess());
    }
    TFirebaseRequest third(DataBase, QStringLiteral("r2"), Auth);
    // The third request uses the form of error callback that is also given the success record.
    // This shows that the record survives the wait for the renewal and returns with the error.
    third.SendRequest({QStringLiteral("doc")}, rmGET, std::nullopt, TQueryParams(), tmBearer, outs[2].OnResponse(),
                      TOnRequestErrorWithOnSuccess([&](const QString &id, const QString &msg, const TOnSuccess &s) {
                          // This callback replaces OnError(), so it has to keep the counter
                          // itself; otherwise Done() would stay false and the wait below would run
                          // out.
                          ++outs[2].Errors;
                          outs[2].ErrorText = msg;
                          if (id == QStringLiteral("r2") && s.OnSuccessCase == TOnSuccess::oscFB)
                              ++withSuccessRecord;
                      }),
                      TOnSuccess::Create([](const QString &, IFirebaseResponsePtr) {}));
    ASSERT_TRUE(WaitUntil([&] { return outs[0].Done() && outs[1].Done() && outs[2].Done(); }));
    for (const TOutcome &o : outs) {
        EXPECT_EQ(o.Errors, 1);
        EXPECT_EQ(o.ErrorText, QStringLiteral("Authorisation token refresh failed"));
    }
    EXPECT_EQ(withSuccessRecord, 1);
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    // A request that waited for a failed renewal is dropped. It is not tried with the old token.
    EXPECT_EQ(Cloud.CountPath("/data/doc"), 0);
    EXPECT_FALSE(Auth->Authenticated());
    ExpectNoSecrets();
}

TEST_F(RequestLayer, RequestsDuringARenewalCarryThePreviousToken)
{
    // The stalled refresh ends only through this timeout, so it is kept short. It must still leave
    // enough time for the blocking request made in the meantime.
    TFirebaseServices::SetTransferTimeoutMs(1500);
    SignIn(3);
    Cloud.RefreshStalls = true;
    Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
    TOutcome waiting;
    TFirebaseRequest request(DataBase, QStringLiteral("waits"), Auth);
    request.SendRequest({QStringLiteral("later")}, rmGET, std::nullopt, TQueryParams(), tmBearer,
                        waiting.OnResponse(), waiting.OnError(), TOnSuccess());
    // Waiting until the refresh has reached the server makes sure the renewal really is running
    // before the next request is sent.
    ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == 1; }));
    // The renewal hangs; a request sent meanwhile still carries a token.
    ASSERT_TRUE(Auth->Authenticated());
    IFirebaseResponsePtr now =
        request.SendRequestSynchronous({QStringLiteral("now")}, rmGET, std::nullopt, TQueryParams(), tmBearer);
    // The blocking request returns while the renewal still hangs: it neither queues behind it nor
    // fails because of it.
    EXPECT_EQ(now->StatusCode(), 200);
    EXPECT_EQ(Cloud.RequestsTo("/data/now")[0].Header("Authorization"), QByteArray("Bearer TOKEN-1"));
    // The hung renewal times out and the waiting request hears of it.
    ASSERT_TRUE(WaitUntil([&] { return waiting.Done(); }, 20000));
    EXPECT_EQ(waiting.ErrorText, QStringLiteral("Authorisation token refresh failed"));
    EXPECT_EQ(Cloud.CountPath("/data/later"), 0);
}

TEST_F(RequestLayer, ConcurrentBlockingRenewalsSendOneRefresh)
{
    SignIn(3);
    // Each thread writes its own element and the main thread reads them only after both joins, so
    // no lock is needed.
    bool results[2] = {false, false};
    std::thread a([&] { results[0] = Auth->CheckAndRefreshTokenSynchronous(false); });
    std::thread b([&] { results[1] = Auth->CheckAndRefreshTokenSynchronous(false); });
    a.join();
    b.join();
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    // Exactly one call reports that it renewed the token; the other finds the work done and
    // returns false. Which of them wins is open, so only the difference is checked.
    EXPECT_NE(results[0], results[1]);
    EXPECT_EQ(Auth->Token(), QStringLiteral("TOKEN-2"));
    EXPECT_FALSE(Auth->NeedTokenRefresh());
}

// ---------------------------------------------------------------- failures of the transport and the server

TEST_F(RequestLayer, ScriptedFailuresReachTheErrorCallback)
{
    // The stalled cases end only when this time is up, and each is waited for twice, once
    // asynchronously and once in the blocking form.
    TFirebaseServices::SetTransferTimeoutMs(1000);
    struct Case {
        const char *Name;
        TScriptedReply Reply;
        bool StreamForm;
        QString Error;     // expected error text, empty when a response is expected
        int Status;        // expected status when a response is delivered
        QString ErrorText; // ErrorMsgOrStatusText of the delivered response
    } cases[] = {
        {"drop", TScriptedReply::Dropped(), false, "Connection to server broken", 0, ""},
        {"stall", TScriptedReply::Stalled(), false, "The server did not answer in time", 0, ""},
        {"stall-stream", TScriptedReply::Stalled(), true, "The server did not answer in time", 0, ""},
        {"500", TScriptedReply::Json(500, "<html>oops</html>"), false, "", 500, "Internal Server Error"},
        {"503-json", TScriptedReply::Json(503, R"({"error":{"code":503,"message":"UNAVAILABLE"}})"), false, "", 503,
         "UNAVAILABLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The reply is copied into the handler, which therefore does not depend on the table row.
        Cloud.Resource = [r = c.Reply](const TRecordedRequest &) { return r; };
        TOutcome out;
        QString errorText;
        TFirebaseRequest request(DataBase, QStringLiteral("fail"));
        TQueryParams key;
        // The key is part of the address, so an error text that quoted the address would contain
        // it.
        key.insert(QStringLiteral("key"), {ApiKey});
        // TOutcome does not keep the combined error text, so this callback fills in the counters
        // itself and stores the text beside them.
        auto onResponse = [&](const QString &, IFirebaseResponsePtr r) {
            ++out.Responses;
            out.Status = r->StatusCode();
            errorText = r->ErrorMsgOrStatusText();
        };
        // The buffer belongs to this pass of the loop. That is long enough, because the pass waits
        // for the asynchronous request to end before leaving.
        QBuffer stream;
        stream.setData("x");
        stream.open(QIODevice::ReadOnly);
        if (c.StreamForm)
            request.SendRequest({QStringLiteral("f")}, rmPOST, &stream, QStringLiteral("text/plain"), key, tmNoToken,
                                onResponse, out.OnError(), TOnSuccess());
        else
            request.SendRequest({QStringLiteral("f")}, rmPOST, TJSON{{"a", 1}}, key, tmNoToken, onResponse,
                                out.OnError(), TOnSuccess());
        ASSERT_TRUE(WaitUntil([&] { return out.Done(); }, 20000));
        // The two kinds of failure take different ways: without any answer the error callback
        // runs, while a 500 or 503 is an answer and reaches the response callback with its status.
        if (!c.Error.isEmpty()) {
            EXPECT_EQ(out.Errors, 1);
            EXPECT_EQ(out.ErrorText, c.Error);
        } else {
            EXPECT_EQ(out.Responses, 1);
            EXPECT_EQ(out.Status, c.Status);
            // The HTML body of the 500 case holds no message, so the status text is given; in the
            // 503 case the message inside the JSON wins.
            EXPECT_EQ(errorText, c.ErrorText);
        }
        // The blocking twin raises for a transport failure and returns a server error.
        try {
            IFirebaseResponsePtr r =
                request.SendRequestSynchronous({QStringLiteral("f")}, rmPOST, TJSON{{"a", 1}}, key, tmNoToken);
            // Only the server error cases may get this far. For a dropped or stalled connection
            // the call above has to raise.
            EXPECT_TRUE(c.Error.isEmpty()) << "no exception";
            EXPECT_EQ(r->StatusCode(), c.Status);
        } catch (const EFirebaseResponse &e) {
            EXPECT_FALSE(c.Error.isEmpty()) << e.what();
            EXPECT_FALSE(e.Message().isEmpty());
            ExpectNoSecrets({e.Message()});
        }
        ExpectNoSecrets({out.ErrorText});
    }
}

TEST_F(RequestLayer, MalformedReplyInAServiceHandlerReachesTheErrorCallback)
{
    // The status is 200 and the transfer succeeds; only the JSON breaks off in the middle. The
    // failure thus appears first when the callback checks the body.
    Cloud.Resource = [](const TRecordedRequest &) { return TScriptedReply::Json(200, "{\"truncated\": "); };
    TOutcome out;
    TFirebaseRequest request(DataBase, QStringLiteral("parse"));
    // The response callback raises. The request layer has to catch that and pass the message to
    // the error callback, since the exception has no caller to return to.
    request.SendRequest(
        {QStringLiteral("p")}, rmGET, std::nullopt, TQueryParams(), tmNoToken,
        [](const QString &, IFirebaseResponsePtr r) { r->CheckForJSONObj(); }, out.OnError(), TOnSuccess());
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    EXPECT_EQ(out.Errors, 1);
    EXPECT_EQ(out.ErrorText, QStringLiteral("The reponse from the firestore is not a JSON: {\"truncated\": "));
}

// ---------------------------------------------------------------- threads and termination

TEST_F(RequestLayer, AsyncRequestFromAWorkerThreadCompletesOnTheMainThread)
{
    Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
    TOutcome out;
    // The request object lives only inside this thread, which runs no event loop of its own.
    std::thread worker([&] {
        TFirebaseRequest request(DataBase, QStringLiteral("worker"));
        request.SendRequest({QStringLiteral("w")}, rmGET, std::nullopt, TQueryParams(), tmNoToken, out.OnResponse(),
                            out.OnError(), TOnSuccess());
    });
    // After the join both the thread and the request object are gone, so the answer can only be
    // delivered from elsewhere.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    EXPECT_EQ(out.Status, 200);
    // Meaningful only because Done() was true above: the flag keeps its initial true when no
    // callback ran.
    EXPECT_TRUE(out.OnMainThread);
}

TEST_F(RequestLayer, BlockingRequestsRunInWorkerThreads)
{
    SignIn();
    Cloud.Resource = AcceptOnly("TOKEN-1");
    // Sized in advance so that each worker writes to an element of its own. The main thread reads
    // them only after the joins.
    std::vector<int> status(3, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&, i] {
            // Each worker has its own request object but shares the signed-in Auth, so reading the
            // token has to work from several threads at once.
            TFirebaseRequest request(DataBase, QStringLiteral("t"), Auth);
            status[i] = request
                            .SendRequestSynchronous({QStringLiteral("t%1").arg(i)}, rmGET, std::nullopt,
                                                    TQueryParams(), tmBearer)
                            ->StatusCode();
        });
    // The joins block the main thread, so its event loop does not run meanwhile. Blocking requests
    // must finish without it, or this test would hang.
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(status, std::vector<int>(3, 200));
}

TEST_F(RequestLayer, NothingIsDeliveredOnceTerminationHasBegun)
{
    TFirebaseServices::SetTransferTimeoutMs(1000);
    // The answer never comes, so nothing can be delivered before termination begins.
    Cloud.Resource = [](const TRecordedRequest &r) {
        return r.Path().endsWith("/late") ? TScriptedReply::Stalled() : OkData();
    };
    TOutcome out;
    // Taken before the send. With no callback expected, a rise of this counter is the only sign
    // that the transfer has ended.
    const quint64 completed = NetTransfer::CompletedAsyncCount();
    TFirebaseRequest request(DataBase, QStringLiteral("late"));
    request.SendRequest({QStringLiteral("late")}, rmGET, std::nullopt, TQueryParams(), tmNoToken, out.OnResponse(),
                        out.OnError(), TOnSuccess());
    // The request has to be with the server first; otherwise the flag would stop the send, and the
    // test would not cover a request already under way.
    ASSERT_TRUE(Server.WaitForRequests(1));
    // Termination begins while the request is on its way; its end (a timeout) is not delivered.
    TFirebaseHelpers::SetAppTerminatingForTest(true);
    ASSERT_TRUE(WaitUntil([&] { return NetTransfer::CompletedAsyncCount() > completed; }, 20000));
    EXPECT_FALSE(out.Done());
    // And nothing new is sent: the blocking barrier request lets the queued send run first.
    request.SendRequest({QStringLiteral("after")}, rmGET, std::nullopt, TQueryParams(), tmNoToken, out.OnResponse(),
                        out.OnError(), TOnSuccess());
    TFirebaseRequest barrier(DataBase, QStringLiteral("barrier"));
    // This blocking request still gets through during termination, as the count of 1 below shows;
    // only the asynchronous send is held back.
    barrier.SendRequestSynchronous({QStringLiteral("barrier")}, rmGET, std::nullopt, TQueryParams(), tmNoToken);
    QCoreApplication::processEvents();
    // The flag is static and outlives this test, so it is set back before the checks; left on, it
    // would silence asynchronous requests in later tests.
    TFirebaseHelpers::SetAppTerminatingForTest(false);
    EXPECT_EQ(Cloud.CountPath("/data/after"), 0);
    EXPECT_EQ(Cloud.CountPath("/data/barrier"), 1);
    EXPECT_FALSE(out.Done());
}

TEST_F(RequestLayer, UnreadableStreamIsReportedLaterNotRaised)
{
    TOutcome out;
    // Never opened, so it cannot be read. The same buffer serves the asynchronous and the blocking
    // call below.
    QBuffer closed;
    TFirebaseRequest request(DataBase, QStringLiteral("closed"));
    EXPECT_NO_THROW(request.SendRequest({QStringLiteral("s")}, rmPOST, &closed, QStringLiteral("application/zip"),
                                        TQueryParams(), tmNoToken, out.OnResponse(), out.OnError(), TOnSuccess()));
    EXPECT_FALSE(out.Done()); // never inside the caller's SendRequest
    ASSERT_TRUE(WaitUntil([&] { return out.Done(); }));
    EXPECT_EQ(out.ErrorText, QStringLiteral("The request's stream is not open for reading"));
    // The stream is checked before anything goes out, so the server does not see even an empty
    // request.
    EXPECT_EQ(Server.RequestCount(), 0);
    // The blocking form has no callback to report to, so the same fault is raised directly to the
    // caller.
    EXPECT_THROW(request.SendRequestSynchronous({QStringLiteral("s")}, rmPOST, &closed, QStringLiteral("a/b"),
                                                TQueryParams(), tmNoToken),
                 EFirebaseResponse);
}

TEST_F(RequestLayer, ReadingTheTokenNeverWaitsForABlockingRenewal)
{
    TFirebaseServices::SetTransferTimeoutMs(3000);
    // The token gets its normal lifetime here, so it needs no renewal by itself. That is why
    // NeedTokenRefresh() is expected to be false further down.
    SignIn();
    Cloud.RefreshStalls = true;
    std::atomic<bool> raised{false};
    std::thread worker([&] {
        try {
            // The argument true forces the renewal although the token is still good; with false,
            // as in the test of concurrent renewals, a fresh token would not be renewed.
            Auth->CheckAndRefreshTokenSynchronous(true);
        } catch (const EFirebaseResponse &) {
            raised = true;
        }
    });
    // From here on the worker is known to be inside the renewal, so the reads below really do
    // compete with it.
    ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == 1; }));
    // The renewal hangs in the worker; the state is readable at once and still the old one
    // (a reader that waited for the renewal would see it failed and signed out).
    EXPECT_TRUE(Auth->Authenticated());
    EXPECT_EQ(Auth->Token(), QStringLiteral("TOKEN-1"));
    EXPECT_FALSE(Auth->NeedTokenRefresh());
    worker.join();
    EXPECT_TRUE(raised);
    // The join guarantees that the renewal has failed by now. The failure both raises in the
    // worker and ends the sign-in, so the state changes only at this point.
    EXPECT_FALSE(Auth->Authenticated());
}

// ---------------------------------------------------------------- the owner's context

// A request whose owner ended its context is neither sent nor delivered any more, wherever it
// stood at that moment.
TEST_F(RequestLayer, AnOwnerThatEndedIsNeverCalledBack)
{
    // The three places a request can be in when its owner ends: still queued, with the server, or
    // held back until the token is renewed.
    enum TStage { sBeforeTheSend, sAnswerOnItsWay, sWaitingForARefresh };
    struct TCase {
        const char *Name;
        TStage Stage;
        int Sent; // requests that reached the server
    };
    const TCase cases[] = {
        {"ended before the send", sBeforeTheSend, 0},
        {"ended while the answer is on its way", sAnswerOnItsWay, 1},
        {"ended while the request waits for a token refresh", sWaitingForARefresh, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Three seconds puts the token within the renewal margin, so the request has to wait for a
        // refresh. With 3600 it goes out directly.
        SignIn(c.Stage == sWaitingForARefresh ? 3 : 3600);
        // The record of requests spans all cases, so each stage has its own path, such as
        // /data/owned0, and its count cannot include another stage's request.
        const QByteArray path = QByteArray("/data/owned") + QByteArray::number(int(c.Stage));
        // Both start at zero, so whoever acquires them waits until the test releases them. This
        // lets the test hold the answer or the refresh at a chosen point.
        QSemaphore answer, refresh;
        Cloud.Resource = [&answer](const TRecordedRequest &) {
            // The time limit keeps the server from waiting forever if the release never comes.
            answer.tryAcquire(1, 20000);
            return OkData();
        };
        if (c.Stage == sWaitingForARefresh)
            Cloud.RefreshGate = &refresh;
        TOutcome out;
        const TRequestContextPtr owner = TRequestContext::Create();
        TFirebaseRequest request(DataBase, QStringLiteral("owned"), Auth);
        request.SetContext(owner);
        // Taken before the send, so the rise awaited in the second stage cannot be missed.
        const quint64 completed = NetTransfer::CompletedAsyncCount();
        // mid(6) cuts off "/data/", which the request adds itself; "/data/owned1" becomes
        // "owned1".
        request.SendRequest({QString::fromLatin1(path.mid(6))}, rmGET, std::nullopt, TQueryParams(), tmBearer,
                            out.OnResponse(), out.OnError(), TOnSuccess());
        switch (c.Stage) {
        case sBeforeTheSend:
            // The asynchronous send is only queued at this point and the event loop has not run
            // since, so the context ends before anything goes out.
            owner->End();
            break;
        case sAnswerOnItsWay:
            // The order matters: the server holds the request, the owner ends, and only then is
            // the answer let go. Waiting for the completed transfer shows that there was an answer
            // to suppress.
            ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath(path) == 1; }));
            owner->End();
            answer.release();
            ASSERT_TRUE(WaitUntil([&] { return NetTransfer::CompletedAsyncCount() > completed; }));
            break;
        case sWaitingForARefresh:
            ASSERT_TRUE(WaitUntil([&] { return Cloud.CountPath("/v1/token") == 1; }));
            owner->End();
            refresh.release();
            // The renewal is completed even though the owner that caused it is gone, because the
            // token serves the other requests as well.
            ASSERT_TRUE(WaitUntil([&] { return !Auth->NeedTokenRefresh(); }));
            break;
        }
        // A barrier through the main thread's queue and a request of another owner behind it.
        Cloud.Resource = [](const TRecordedRequest &) { return OkData(); };
        TOutcome other;
        // This temporary request has no context set and is destroyed right after the call; its
        // answer must still arrive.
        TFirebaseRequest(DataBase, QStringLiteral("other"), Auth)
            .SendRequest({QStringLiteral("other")}, rmGET, std::nullopt, TQueryParams(), tmBearer, other.OnResponse(),
                         other.OnError(), TOnSuccess());
        // Anything queued earlier for the ended owner has had its chance to run by now, so an
        // outcome that is still empty means suppressed, not merely late.
        ASSERT_TRUE(WaitUntil([&] { return other.Done(); }));
        QCoreApplication::processEvents();
        // The gate points to a semaphore local to this pass, so the pointer is cleared before the
        // semaphore goes away.
        Cloud.RefreshGate = nullptr;
        EXPECT_FALSE(out.Done());
        EXPECT_EQ(Cloud.CountPath(path), c.Sent);
        EXPECT_EQ(other.Status, 200);
    }
}

// The context itself: an owner may end it inside one of its own callbacks, and one that ends it
// on another thread waits until a callback running at that moment returned.
TEST(RequestContext, EndingInsideACallbackAndWhileOneRuns)
{
    {
        const TRequestContextPtr owner = TRequestContext::Create();
        int calls = 0;
        // End() is called from the very callback that is running. If it waited for running
        // callbacks here as it does for other threads, it would wait for itself.
        const TOnRequestError onError = owner->Bind([&](const QString &, const QString &) {
            ++calls;
            owner->End(); // returns at once: this callback is the last one
        });
        onError("a", "x");
        // The bound callback may still be called after the end; it then does nothing, which is why
        // the count stays at 1.
        onError("b", "y");
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(owner->Ended());
    }
    {
        const TRequestContextPtr owner = TRequestContext::Create();
        // entered tells the test that the callback is running, and leave keeps it running until
        // the test allows it to return.
        QSemaphore entered, leave;
        std::atomic<bool> endReturned{false};
        std::thread callback([&] {
            owner->Run([&] {
                entered.release();
                leave.acquire();
            });
        });
        // Without this wait End() could come before the callback, which would then not run at all,
        // and there would be nothing for End() to wait for.
        entered.acquire();
        std::thread ender([&] {
            owner->End();
            // Set only after End() has returned, so a false value means that End() has not
            // finished.
            endReturned = true;
        });
        // Ended() turns true as soon as End() begins, before it waits. New callbacks are thus
        // refused while the running one finishes.
        ASSERT_TRUE(WaitUntil([&] { return owner->Ended(); }));
        // End() has begun and the callback has not returned: End() still waits.
        EXPECT_FALSE(endReturned.load());
        // Lets the callback return, which in turn lets End() return. Joining either thread before
        // this release would block forever.
        leave.release();
        ender.join();
        callback.join();
        EXPECT_TRUE(endReturned.load());
        // After the end Run() does not call the function and reports that by returning false.
        EXPECT_FALSE(owner->Run([] { ADD_FAILURE() << "ran after the end"; }));
    }
}
