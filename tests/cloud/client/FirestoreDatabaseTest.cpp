// The Firestore database client against the scripted server, for what the emulator cannot show:
// the exact requests on the wire (verb, address, query, body, token), the server time of the
// "Date" header, answers the emulator never gives ("not found" on a patch, a refusal without an
// error body, a success without the expected content) and their way to the error callback, and
// an owner gone before its answers came.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/Document.h"
#include "cloud/client/Firestore.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "cloud/client/StructuredQuery.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/RequestContext.h"
#include "cloud/client/WriteTransaction.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <atomic>
#include <functional>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// Expected targets are compared as whole strings, so this prefix has to match what the client
// builds: "/fs" comes from the base address set in SetUp, "p" is the project id given to Db, and
// the parentheses stay unescaped.
const QByteArray Root = "/fs/v1beta1/projects/p/databases/(default)/documents";
// The same document comes back whatever path was asked for. Its integer is JSON text, "1", which
// GetIntegerValue("a") must turn into the number 1, and its times (09:00:00) differ from the
// "Date" header (09:15:30), so the two cannot be mistaken for one another.
const QByteArray DocBody = R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{"a":{"integerValue":"1"}},)"
                           R"("createTime":"2025-03-12T09:00:00Z","updateTime":"2025-03-12T09:00:00Z"})";
const QByteArray DateHeader = "Wed, 12 Mar 2025 09:15:30 GMT";

// A well-formed answer for each kind of request.
TScriptedReply Answer(const TRecordedRequest &r)
{
    TScriptedReply reply;
    const QByteArray path = r.Path();
    // The suffixes are tested before the verb because queries, transactions and commits are POST
    // requests just like the creation of a document; the verb alone would not tell them apart.
    if (path.endsWith(":runQuery"))
        reply = TScriptedReply::Json(200, R"([{"document":)" + DocBody + R"(,"readTime":"2025-03-12T09:15:30Z"}])");
    else if (path.endsWith(":beginTransaction"))
        reply = TScriptedReply::Json(200, R"({"transaction":"T-1"})");
    else if (path.endsWith(":commit"))
        reply = TScriptedReply::Json(
            200, R"({"writeResults":[{"updateTime":"2025-03-12T09:15:30Z"}],"commitTime":"2025-03-12T09:15:30Z"})");
    else if (r.Method == "DELETE")
        reply = TScriptedReply::Json(200, "{}");
    else
        reply = TScriptedReply::Json(200, DocBody);
    // Added after the branches so that all kinds of answer carry the server time, even the "{}" of
    // a delete, which has no other source for it.
    reply.Headers.append({"Date", DateHeader});
    return reply;
}

// Collects what the callbacks of one asynchronous call deliver. The callbacks capture this
// object's address, so it must neither move nor end before the call has finished. The fields have
// no lock, so the callbacks must run in the thread that reads them.
struct TOutcome {
    // Counters rather than flags, so a test can tell one error from two and notice a call that
    // reported both a result and an error.
    int Results = 0;
    int Errors = 0;
    // Written by result and error callbacks alike; the last one to run wins.
    QString Info;
    QString ErrorText;
    IFirestoreDocumentPtr Document;
    IFirestoreDocumentsPtr Documents;
    QDateTime Time;

    TOnDocument OnDocument()
    {
        return [this](const QString &info, IFirestoreDocumentPtr d) {
            ++Results;
            Info = info;
            Document = d;
        };
    }
    TOnDocuments OnDocuments()
    {
        return [this](const QString &info, IFirestoreDocumentsPtr d) {
            ++Results;
            Info = info;
            Documents = d;
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString &info, const QString &msg) {
            ++Errors;
            Info = info;
            ErrorText = msg;
        };
    }
    // Returns at the first callback of either kind. True therefore means that the operation ended,
    // not that it succeeded; tests check Results, Errors or the delivered pointer afterwards.
    bool Wait() { return WaitUntil([this] { return Results + Errors > 0; }); }
};

// Points the Firestore service at the scripted server, signs in and creates a new client for each
// test. A request reaches Cloud.Resource, which hands it to the current Reply; a test scripts
// other answers by assigning Reply.
class FirestoreDatabase : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, Server.BaseUrl() + QStringLiteral("/fs"));
        SignIn();
        Db = TFirestoreDatabase::Create("p", Auth);
        Reply = Answer;
        // Reply is looked up anew for each request, so a test can exchange it midway without
        // installing this handler again. When Reply.Call gives false, the request is answered with
        // 404.
        Cloud.Resource = [this](const TRecordedRequest &r) {
            TScriptedReply reply;
            return Reply.Call(r, reply) ? reply : TScriptedReply::Json(404, "{}");
        };
    }

    // Gives an empty request when there is none, so the comparisons fail instead of reading from
    // an empty list. Use it once the operation has ended; with several requests under way, the
    // last one may belong to any of them.
    TRecordedRequest Last() const
    {
        const QList<TRecordedRequest> all = Cloud.RequestsTo("");
        return all.isEmpty() ? TRecordedRequest() : all.last();
    }

    std::shared_ptr<TFirestoreDatabase> Db;
    TReplyHandler Reply; // replaced by the test while the server's thread answers
};

// A document with a single field, whose value 4711 differs from the 1 in DocBody, so what was sent
// can be told from what was received.
IFirestoreDocumentPtr Part(const TRequestResourceParam &Path)
{
    return TFirestoreDocument::Create(Path, "p")->AddOrUpdateField("storageSize", TFirestoreValue::SetInteger(4711));
}

} // namespace

// Verb, address, query, body and token of every blocking operation.
TEST_F(FirestoreDatabase, RequestsOnTheWire)
{
    const IStructuredQueryPtr query = TStructuredQuery::CreateForCollection("syncs")->Limit(3);
    auto other = TFirestoreDatabase::Create("p", Auth, "other-db");
    auto transaction = Db->BeginWriteTransaction();
    transaction->DeleteDoc("projects/p/databases/(default)/documents/c/d");
    // The integer goes out as a JSON number, not as text. The name is c/d in all the cases that
    // use this body, even where Part({"x", "y"}) is written to {"c", "d"}: the path given to the
    // call replaces the document's own.
    const QByteArray partBody = R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{"storageSize":{"integerValue":4711}}})";

    struct TCase {
        const char *Name;
        std::function<void()> Call;
        QByteArray Method;
        // Address and query together in their encoded form, so a space in a path segment is
        // expected as %20.
        QByteArray Target;
        QByteArray Body;
    };
    // With both masks, the call passes the update mask first, yet "mask" stands before
    // "updateMask" in the query, and each field path is a parameter of its own: storageSize and b
    // give two updateMask.fieldPaths. Empty masks leave no query at all.
    const TCase cases[] = {
        {"get with page size", [&] { Db->GetSynchronous({"c", "d e"}, {{"pageSize", {"2"}}}); }, "GET",
         Root + "/c/d%20e?pageSize=2", ""},
        {"get in another database", [&] { other->GetSynchronous({"c"}); }, "GET",
         "/fs/v1beta1/projects/p/databases/other-db/documents/c", ""},
        {"create", [&] { Db->CreateDocumentSynchronous({"c"}, {{"documentId", {"d"}}}); }, "POST",
         Root + "/c?documentId=d", ""},
        {"insert or update at the document's path",
         [&] { Db->InsertOrUpdateDocumentSynchronous(Part({"c", "d"})); }, "PATCH", Root + "/c/d", partBody},
        {"insert or update at a given path",
         [&] { Db->InsertOrUpdateDocumentSynchronous({"c", "d"}, Part({"x", "y"})); }, "PATCH", Root + "/c/d",
         partBody},
        {"patch with one field path", [&] { Db->PatchDocumentSynchronous({"c", "d"}, Part({"c", "d"}), {"storageSize"}); },
         "PATCH", Root + "/c/d?updateMask.fieldPaths=storageSize", partBody},
        {"patch with both masks",
         [&] { Db->PatchDocumentSynchronous(Part({"c", "d"}), {"storageSize", "b"}, {"a"}); }, "PATCH",
         Root + "/c/d?mask.fieldPaths=a&updateMask.fieldPaths=storageSize&updateMask.fieldPaths=b", partBody},
        {"patch without masks", [&] { Db->PatchDocumentSynchronous(Part({"c", "d"}), {}); }, "PATCH", Root + "/c/d",
         partBody},
        {"delete", [&] { Db->DeleteSynchronous({"c", "d"}); }, "DELETE", Root + "/c/d", ""},
        {"query", [&] { Db->RunQuerySynchronous(query); }, "POST", Root + ":runQuery",
         QByteArray::fromStdString(JSONText(query->AsJSON()))},
        {"query under a parent", [&] { Db->RunQuerySynchronous({"licenses", "-a"}, query, {{"x", {"1"}}}); }, "POST",
         Root + "/licenses/-a:runQuery?x=1", QByteArray::fromStdString(JSONText(query->AsJSON()))},
        {"read transaction", [&] { Db->BeginReadTransactionSynchronous(); }, "POST", Root + ":beginTransaction",
         R"({"options":{"readOnly":{}}})"},
        {"commit", [&] { Db->CommitWriteTransactionSynchronous(transaction); }, "POST", Root + ":commit",
         R"({"writes":[{"delete":"projects/p/databases/(default)/documents/c/d"}]})"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Read anew for each case, so requests sent by the set-up or by earlier cases do not
        // count.
        const int before = Server.RequestCount();
        EXPECT_NO_THROW(c.Call());
        // Exactly one request per operation. The test must stop here otherwise, because Last()
        // would return the request of the case before and the checks below would compare the wrong
        // one.
        ASSERT_EQ(Server.RequestCount(), before + 1);
        const TRecordedRequest r = Last();
        EXPECT_EQ(QString(r.Method), QString(c.Method));
        EXPECT_EQ(QString(r.Target), QString(c.Target));
        EXPECT_EQ(QString(r.Body), QString(c.Body));
        EXPECT_EQ(QString(r.Header("Authorization")), "Bearer TOKEN-1");
    }
    ExpectNoSecrets();
}

// The asynchronous forms send the same requests as their twins.
TEST_F(FirestoreDatabase, AsynchronousRequestsOnTheWire)
{
    TOutcome patch;
    Db->PatchDocument({"c", "d"}, Part({"c", "d"}), {"storageSize"}, patch.OnDocument(), patch.OnError());
    ASSERT_TRUE(patch.Wait());
    EXPECT_EQ(Last().Method, "PATCH");
    EXPECT_EQ(Last().Target, Root + "/c/d?updateMask.fieldPaths=storageSize");
    EXPECT_EQ(Last().Header("Authorization"), "Bearer TOKEN-1");
    // The info text names the operation and joins the path segments with a comma: {"c", "d"}
    // becomes "c,d".
    EXPECT_EQ(patch.Info, "Patch document for c,d");
    ASSERT_TRUE(patch.Document);
    // The 1 comes from the server's answer; the document sent has no field "a". The callback thus
    // gets the parsed answer, not the object passed in.
    EXPECT_EQ(patch.Document->GetIntegerValue("a"), 1);

    TOutcome query;
    const IStructuredQueryPtr q = TStructuredQuery::CreateForCollection("syncs");
    Db->RunQuery({"licenses", "-a"}, q, query.OnDocuments(), query.OnError());
    ASSERT_TRUE(query.Wait());
    EXPECT_EQ(Last().Target, Root + "/licenses/-a:runQuery");
    // The expected body is the query's own JSON, so this checks that it is sent unchanged, not how
    // a query is written.
    EXPECT_EQ(Last().Body, QByteArray::fromStdString(JSONText(q->AsJSON())));
    ASSERT_TRUE(query.Documents);
    EXPECT_EQ(query.Documents->Count(), 1);

    TOutcome created;
    // Without parameters the target ends at the collection, with no documentId, and the body is
    // empty.
    Db->CreateDocument({"c"}, {}, created.OnDocument(), created.OnError());
    ASSERT_TRUE(created.Wait());
    EXPECT_EQ(Last().Method, "POST");
    EXPECT_EQ(Last().Target, Root + "/c");
    EXPECT_TRUE(Last().Body.isEmpty());
    ExpectNoSecrets();
}

// The server time of an answer comes from its "Date" header.
TEST_F(FirestoreDatabase, ServerTimeFromTheDateHeader)
{
    // The same moment as DateHeader, which is in GMT.
    const QDateTime date(QDate(2025, 3, 12), QTime(9, 15, 30), Qt::UTC);
    EXPECT_EQ(Db->GetSynchronous({"c", "d"})->ServerTimeStamp(tzUTC).toString(Qt::ISODate), "2025-03-12T09:15:30Z");
    const QDateTime queried =
        Db->RunQuerySynchronous(TStructuredQuery::CreateForCollection("c"))->ServerTimeStamp(tzLocalTime);
    // QDateTime compares moments, whatever the time zone they are expressed in, so a UTC value
    // would pass here too. The check of timeSpec below is what proves the conversion to local
    // time.
    EXPECT_TRUE(queried == date.toLocalTime()) << queried.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(queried.timeSpec(), Qt::LocalTime);

    TOutcome o;
    QDateTime deletedAt;
    QString deletedPath;
    // TOutcome has no callback for deletions, so this one raises o.Results itself; without that,
    // o.Wait() would not notice a success.
    Db->Delete({"c", "d"}, {},
               TOnDeletedDocument([&](const QString &path, const QDateTime &at) {
                   ++o.Results;
                   deletedPath = path;
                   deletedAt = at;
               }),
               o.OnError());
    ASSERT_TRUE(o.Wait());
    // The answer's body is "{}", so the path stems from the request: the resource path with a
    // leading slash, without the server's "/fs/v1beta1" prefix.
    EXPECT_EQ(deletedPath, "/projects/p/databases/(default)/documents/c/d");
    EXPECT_TRUE(deletedAt == date.toLocalTime()) << deletedAt.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(deletedAt.timeSpec(), Qt::LocalTime);
}

// A 404 on a write is a failure in both forms; on a read it means "nothing there".
TEST_F(FirestoreDatabase, NotFoundOnWritesGoesToTheErrorCallback)
{
    // The message in the body differs from the status text "Not Found", so the checks below show
    // which of the two is reported.
    Reply = [](const TRecordedRequest &) {
        return TScriptedReply::Json(404, R"({"error":{"code":404,"message":"Document c/d not found."}})", "Not Found");
    };
    struct TCase {
        const char *Name;
        std::function<void(TOutcome &)> Async;
        std::function<void()> Blocking;
    };
    const TCase cases[] = {
        {"create", [&](TOutcome &o) { Db->CreateDocument({"c"}, {}, o.OnDocument(), o.OnError()); },
         [&] { Db->CreateDocumentSynchronous({"c"}); }},
        {"insert or update",
         [&](TOutcome &o) { Db->InsertOrUpdateDocument(Part({"c", "d"}), {}, o.OnDocument(), o.OnError()); },
         [&] { Db->InsertOrUpdateDocumentSynchronous(Part({"c", "d"})); }},
        {"patch",
         [&](TOutcome &o) { Db->PatchDocument(Part({"c", "d"}), {"storageSize"}, o.OnDocument(), o.OnError()); },
         [&] { Db->PatchDocumentSynchronous(Part({"c", "d"}), {"storageSize"}); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TOutcome o;
        c.Async(o);
        ASSERT_TRUE(o.Wait());
        EXPECT_EQ(o.Results, 0);
        // Just one error: a 404 must not reach the caller twice.
        EXPECT_EQ(o.Errors, 1);
        EXPECT_EQ(o.ErrorText, "Document c/d not found.");
        // The blocking form raises with the same text that the callback received.
        EXPECT_EQ(MessageOf<EFirebaseResponse>(c.Blocking), "Document c/d not found.");
    }

    TOutcome get;
    Db->Get({"c", "d"}, {}, get.OnDocuments(), get.OnError());
    ASSERT_TRUE(get.Wait());
    // The result callback does run, but with a null pointer, so a caller of Get must test the
    // pointer before using it. The blocking form returns null in the same way instead of raising.
    EXPECT_EQ(get.Results, 1);
    EXPECT_EQ(get.Errors, 0);
    EXPECT_FALSE(get.Documents);
    EXPECT_FALSE(Db->GetSynchronous({"c", "d"}));
}

// A refusal without an error body, or a success without the content the operation reads, never
// passes as a result.
TEST_F(FirestoreDatabase, FailuresWithoutErrorBodyAreNoResults)
{
    struct TCase {
        const char *Name;
        int Status;
        QByteArray Body;
        QString Expected;
    };
    // In the first case the body names no error, so the status text is reported. In the second,
    // "error" is plain text instead of an object, and that text is taken.
    const TCase replies[] = {
        {"refusal with an empty object", 503, "{}", "Service Unavailable"},
        {"refusal with an error text", 400, R"({"error":"quota"})", "quota"},
    };
    for (const TCase &c : replies) {
        SCOPED_TRACE(c.Name);
        // The status text is the same in both cases, even for 400, so "quota" can only have come
        // from the body.
        Reply = [&c](const TRecordedRequest &) { return TScriptedReply::Json(c.Status, c.Body, "Service Unavailable"); };
        const std::function<void()> blocking[] = {
            [&] { Db->GetSynchronous({"c"}); },
            [&] { Db->CreateDocumentSynchronous({"c"}); },
            [&] { Db->RunQuerySynchronous(TStructuredQuery::CreateForCollection("c")); },
            [&] { Db->BeginReadTransactionSynchronous(); },
        };
        for (const auto &call : blocking)
            EXPECT_EQ(MessageOf<EFirebaseResponse>(call), c.Expected.toStdString());

        TOutcome get, create, query;
        // All three are started before the first wait, so each needs an outcome of its own.
        Db->Get({"c"}, {}, get.OnDocuments(), get.OnError());
        Db->CreateDocument({"c"}, {}, create.OnDocument(), create.OnError());
        Db->RunQuery(TStructuredQuery::CreateForCollection("c"), query.OnDocuments(), query.OnError());
        for (TOutcome *o : {&get, &create, &query}) {
            ASSERT_TRUE(o->Wait());
            EXPECT_EQ(o->Results, 0);
            EXPECT_EQ(o->ErrorText, c.Expected);
        }
        // The transaction callbacks have other signatures than those TOutcome offers, so their
        // results are kept in local variables, which must outlive both calls.
        int transactions = 0, commits = 0;
        QString transactionError, commitError;
        Db->BeginReadTransaction([&](const TFirestoreReadTransaction &) { ++transactions; },
                                 [&](const QString &, const QString &msg) { transactionError = msg; });
        auto t = Db->BeginWriteTransaction();
        t->DeleteDoc("projects/p/databases/(default)/documents/c/d");
        Db->CommitWriteTransaction(t, [&](IFirestoreCommitTransactionPtr) { ++commits; },
                                   [&](const QString &, const QString &msg) { commitError = msg; });
        // Waits for both error texts. A call that wrongly succeeded would leave its text empty,
        // and the wait would fail.
        ASSERT_TRUE(WaitUntil([&] { return !transactionError.isEmpty() && !commitError.isEmpty(); }));
        EXPECT_EQ(transactions + commits, 0);
        EXPECT_EQ(transactionError, c.Expected);
        EXPECT_EQ(commitError, c.Expected);
    }

    // Successes that lack what the operation reads.
    Reply = [](const TRecordedRequest &r) {
        // A transaction without its id, and for the other requests an answer without commitTime;
        // the status is 200 in both.
        if (r.Path().endsWith(":beginTransaction"))
            return TScriptedReply::Json(200, "{}");
        return TScriptedReply::Json(200, R"({"writeResults":[]})");
    };
    // The exception is EFirestoreDatabase here, not the EFirebaseResponse of a refusal: the server
    // accepted the request, and the failure arises when the answer is read.
    EXPECT_EQ(MessageOf<EFirestoreDatabase>([&] { Db->BeginReadTransactionSynchronous(); }),
              "JSON field transaction missing");
    auto t = Db->BeginWriteTransaction();
    t->DeleteDoc("projects/p/databases/(default)/documents/c/d");
    EXPECT_EQ(MessageOf<EFirestoreDatabase>([&] { Db->CommitWriteTransactionSynchronous(t); }),
              "JSON field commitTime missing");
    QString commitError;
    // No result callback is passed; the missing field has to arrive at the error callback with the
    // text the blocking form raises.
    Db->CommitWriteTransaction(t, nullptr, [&](const QString &, const QString &msg) { commitError = msg; });
    ASSERT_TRUE(WaitUntil([&] { return !commitError.isEmpty(); }));
    EXPECT_EQ(commitError, "JSON field commitTime missing");
}

// Transport failures: the blocking form raises, the asynchronous one reports; the time of the
// last access counts answers only.
TEST_F(FirestoreDatabase, TransportFailureAndTimeOfLastAccess)
{
    Reply = [](const TRecordedRequest &) { return TScriptedReply::Dropped(); };
    EXPECT_THROW(Db->GetSynchronous({"c", "d"}), EFirebaseResponse);
    TOutcome o;
    Db->Get({"c", "d"}, {}, o.OnDocuments(), o.OnError());
    ASSERT_TRUE(o.Wait());
    EXPECT_EQ(o.Results, 0);
    EXPECT_EQ(o.Errors, 1);
    EXPECT_EQ(o.Info, "Get document for c,d");
    // Db is new in this test, and both of its requests were dropped without an answer, so there is
    // no time of access yet.
    EXPECT_FALSE(Db->GetTimeStampOfLastAccess().isValid());

    Reply = Answer;
    TOutcome ok;
    Db->Get({"c", "d"}, {}, ok.OnDocuments(), ok.OnError());
    ASSERT_TRUE(ok.Wait());
    EXPECT_TRUE(Db->GetTimeStampOfLastAccess().isValid());
    ExpectNoSecrets({o.ErrorText});
}

// Checks the database id a client falls back to, first through the getters without sending
// anything, then on the wire, where the request must land under Root.
TEST_F(FirestoreDatabase, EmptyDatabaseIdIsTheDefault)
{
    const TFirestoreDatabase db("p", nullptr, "");
    EXPECT_EQ(db.GetDatabaseID(), "(default)");
    EXPECT_EQ(db.GetProjectID(), "p");
    // Without an authentication object no token is sent.
    TFirestoreDatabase anonymous("p", nullptr);
    // The returned document is ignored; the call is made for the request it leaves at the server.
    anonymous.GetSynchronous({"c", "d"});
    EXPECT_EQ(Last().Target, Root + "/c/d");
    EXPECT_TRUE(Last().Header("Authorization").isEmpty());
}

// An owner that binds its callbacks to its context and goes away with requests under way is
// never called back, whether the requests succeed or fail.
TEST_F(FirestoreDatabase, AnOwnerGoneWithRequestsUnderWayIsNotCalledBack)
{
    struct TOwner {
        const TRequestContextPtr Requests = TRequestContext::Create();
        QStringList Heard; // written by its callbacks, so a call after its end writes freed memory
        // The destructor's body runs before the members are destroyed, so the callbacks are cut
        // off while Heard still exists.
        ~TOwner() { Requests->End(); }
    };
    // One round for the result callbacks and one for the error callbacks, as both are bound to the
    // owner's context.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing requests" : "answered requests");
        QSemaphore answer;
        Reply = [&answer, fail](const TRecordedRequest &r) {
            // Holds the answer back until the test releases it. The limit of 20 seconds keeps the
            // server's thread from blocking forever if the test stops early; the answer goes out
            // either way.
            answer.tryAcquire(1, 20000);
            return fail ? TScriptedReply::Json(503, R"({"error":{"code":503,"message":"UNAVAILABLE"}})") : Answer(r);
        };
        // Lives outside the owner, so it can still be read after the owner is gone.
        std::atomic<int> calls{0};
        const int sent = Server.RequestCount();
        auto owner = std::make_unique<TOwner>();
        // A plain pointer, so the callbacks do not keep the owner alive.
        TOwner *o = owner.get();
        auto heard = [o, &calls](const QString &info) {
            ++calls;
            o->Heard << info;
        };
        const auto onError = o->Requests->Bind([heard](const QString &info, const QString &) { heard(info); });
        Db->Get({"c", "d"}, {}, o->Requests->Bind([heard](const QString &info, IFirestoreDocumentsPtr) { heard(info); }),
                onError);
        Db->PatchDocument(Part({"c", "d"}), {"storageSize"},
                          o->Requests->Bind([heard](const QString &info, IFirestoreDocumentPtr) { heard(info); }),
                          onError);
        Db->Delete({"c", "d"}, {},
                   TOnDeletedDocument(o->Requests->Bind([heard](const QString &path, const QDateTime &) { heard(path); })),
                   onError);
        // The first request has reached the server; its answer and the others' wait.
        ASSERT_TRUE(WaitUntil([&] { return Server.RequestCount() == sent + 1; }));
        // Taken while the answers are still held back, so the three requests raise it by three
        // later on.
        const quint64 completed = NetTransfer::CompletedAsyncCount();
        // The owner must end before the answers are released; the other way round, a callback
        // could rightly reach an owner that still exists.
        owner.reset();
        answer.release(3);
        // No callback is expected, so the end of the requests can only be seen from the count of
        // completed transfers.
        ASSERT_TRUE(WaitUntil([&] { return NetTransfer::CompletedAsyncCount() >= completed + 3; }));
        // Delivers what may still be queued in this thread, so that a late callback would be
        // counted before the check.
        QCoreApplication::processEvents();
        // All three requests were sent although the owner had ended: its end silences the
        // callbacks but does not withdraw the requests.
        EXPECT_EQ(Server.RequestCount(), sent + 3);
        EXPECT_EQ(calls.load(), 0);
        // The handler refers to the semaphore of this round, which ends here, so it must be
        // replaced before the next request.
        Reply = Answer;
    }
}
