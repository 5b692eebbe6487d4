// The realtime database's REST operations against the scripted server, in the shapes of the
// service's REST interface (".json" paths, "?auth=" with the token, {".sv": ...}, {"error": ...}):
// every request is checked on the wire, every answer kind read blocking and asynchronously.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/Configuration.h"
#include "cloud/client/RealTimeDB.h"

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

// Runs the realtime database client against a scripted server and compares what it sends and
// returns with fixed expectations. A test installs one reply, makes a call, then reads back the
// recorded request and checks method, target, body and headers. Many tests are tables whose rows
// pair a reply with the request and result it should lead to. The fixture signs in before each
// test, so the expected targets start with TOKEN-1, and TOKEN-2 marks a request sent after a
// renewal. The address and configuration tests at the end need no server and do without the
// fixture.
class RealTimeDB : public CloudFixture {
protected:
    // The order matters: the client is built last because it takes the server's address and the
    // Auth object that has just been signed in. Without the sign-in there would be no token for
    // the targets that the tests expect.
    void SetUp() override
    {
        CloudFixture::SetUp();
        SignIn();
        Db = TRealTimeDB::CreateByURL(Server.BaseUrl(), Auth);
    }

    // Answers every data request with Reply and returns the requests that reached the data paths.
    void Answer(const TScriptedReply &Reply)
    {
        // The reply is captured by value because the handler stays installed after this method
        // returns, while the parameter is only a reference. It answers each later data request the
        // same way until the next Answer replaces it.
        Cloud.Resource = [Reply](const TRecordedRequest &) { return Reply; };
    }
    // The list is returned by value, so a test that keeps one holds a snapshot, and requests made
    // later show up only in a new call.
    QList<TRecordedRequest> DataRequests() const { return Cloud.RequestsTo(".json"); }

    std::shared_ptr<TRealTimeDB> Db;
};

// The expected form of one request. Target includes the query string, so the encoding and the
// order of the parameters are compared too.
struct TWire {
    QByteArray Method;
    QByteArray Target;
    QByteArray Body; // empty: none
};

// Compares exact bytes, so a change in JSON spacing or in percent-encoding fails here. The content
// type is checked only when a body is expected; for a request without one, the empty Body already
// requires that nothing was sent.
void ExpectWire(const TRecordedRequest &R, const TWire &W)
{
    EXPECT_EQ(R.Method, W.Method);
    EXPECT_EQ(R.Target, W.Target);
    EXPECT_EQ(R.Body, W.Body);
    EXPECT_TRUE(R.Header("Authorization").isEmpty()) << "the token travels in the query only";
    if (!W.Body.isEmpty()) {
        EXPECT_EQ(R.Header("Content-Type"), QByteArray("application/json"));
    }
}

} // namespace

TEST_F(RealTimeDB, BlockingOperationsOnTheWire)
{
    const TJSON data = TJSON::parse(R"({"name":"Müller","n":1})");
    const QByteArray dataText = R"({"name":"M\u00fcller","n":1})";
    // Lands in the target after the token, as orderBy=%22$key%22&print=pretty: the quotes are
    // encoded, while the dollar sign stays as it is.
    const TQueryParams query{{QStringLiteral("orderBy"), {QStringLiteral("\"$key\"")}},
                             {QStringLiteral("print"), {QStringLiteral("pretty")}}};
    // Call runs the operation, Reply is what the server answers, Wire is the request expected and
    // Result the value returned. The root row shows that an empty path becomes "/.json". In the
    // encoded row the slash inside "c/d" turns into %2F, so it stays one segment instead of adding
    // a level. The missing row shows that a 404 reads as JSON null here and raises nothing.
    const struct {
        const char *Name;
        std::function<TJSON(TRealTimeDB &)> Call;
        TScriptedReply Reply;
        TWire Wire;
        TJSON Result;
    } rows[] = {
        {"get", [](TRealTimeDB &db) { return db.GetSynchronous({"users", "a"}); },
         TScriptedReply::Json(200, R"({"name":"A"})"), {"GET", "/users/a.json?auth=TOKEN-1", ""},
         TJSON::parse(R"({"name":"A"})")},
        {"root", [](TRealTimeDB &db) { return db.GetSynchronous({}); }, TScriptedReply::Json(200, "null"),
         {"GET", "/.json?auth=TOKEN-1", ""}, TJSON(nullptr)},
        {"query", [&](TRealTimeDB &db) { return db.GetSynchronous({"users"}, query); },
         TScriptedReply::Json(200, "[1,2]"), {"GET", "/users.json?auth=TOKEN-1&orderBy=%22$key%22&print=pretty", ""},
         TJSON::parse("[1,2]")},
        {"encoded segment", [](TRealTimeDB &db) { return db.GetSynchronous({"a b", "c/d"}); },
         TScriptedReply::Json(200, "\"text\""), {"GET", "/a%20b/c%2Fd.json?auth=TOKEN-1", ""}, TJSON("text")},
        {"missing", [](TRealTimeDB &db) { return db.GetSynchronous({"none"}); },
         TScriptedReply::Json(404, "null"), {"GET", "/none.json?auth=TOKEN-1", ""}, TJSON(nullptr)},
        {"put", [&](TRealTimeDB &db) { return db.PutSynchronous({"users", "a"}, data); },
         TScriptedReply::Json(200, dataText), {"PUT", "/users/a.json?auth=TOKEN-1", dataText}, data},
        {"post", [&](TRealTimeDB &db) { return db.PostSynchronous({"users"}, data); },
         TScriptedReply::Json(200, R"({"name":"-NxYz0123456789abcd"})"), {"POST", "/users.json?auth=TOKEN-1", dataText},
         TJSON::parse(R"({"name":"-NxYz0123456789abcd"})")},
        {"patch", [](TRealTimeDB &db) { return db.PatchSynchronous({"users", "a"}, TJSON{{"n", 2}}); },
         TScriptedReply::Json(200, R"({"n":2})"), {"PATCH", "/users/a.json?auth=TOKEN-1", R"({"n":2})"},
         TJSON{{"n", 2}}},
        {"number", [](TRealTimeDB &db) { return db.GetSynchronous({"n"}); }, TScriptedReply::Json(200, "5"),
         {"GET", "/n.json?auth=TOKEN-1", ""}, TJSON(5)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        Answer(r.Reply);
        // The server's record grows across the rows, so the count before the call is needed to
        // show that the call sent exactly one request, with no hidden repeat.
        const int before = DataRequests().size();
        EXPECT_EQ(r.Call(*Db), r.Result);
        const auto requests = DataRequests();
        // Fatal on purpose: if nothing had been sent, last() would return the previous row's
        // request or, in the first row, read from an empty list.
        ASSERT_EQ(requests.size(), before + 1);
        ExpectWire(requests.last(), r.Wire);
    }
    ExpectNoSecrets();
}

TEST_F(RealTimeDB, BlockingRefusalsAndDeletes)
{
    // For a delete the status decides the result: 200 gives true, and 404 gives false without an
    // exception.
    Answer(TScriptedReply::Json(200, "null"));
    EXPECT_TRUE(Db->DeleteSynchronous({"users", "a"}));
    ExpectWire(DataRequests().last(), {"DELETE", "/users/a.json?auth=TOKEN-1", ""});
    Answer(TScriptedReply::Json(404, "null"));
    EXPECT_FALSE(Db->DeleteSynchronous({"users", "a"}));

    // A refused request raises the server's text; a refusal of the token is repeated once after a
    // renewal, and the second refusal is what the caller gets.
    Answer(TScriptedReply::Json(403, R"({"error":"Permission denied"})"));
    try {
        Db->DeleteSynchronous({"users", "a"});
        // The explicit failure is needed because a call that returns normally never enters the
        // catch block and would otherwise pass unnoticed.
        ADD_FAILURE() << "403 not raised";
    } catch (const EFirebaseResponse &e) {
        EXPECT_EQ(e.Message(), "Permission denied");
    }
    EXPECT_EQ(DataRequests().last().Target, QByteArray("/users/a.json?auth=TOKEN-2"));

    // Three sources of the message: the "error" string itself, the status text when the body is
    // not JSON (a 500 with HTML gives "Internal Server Error"), and the "message" member when
    // "error" is an object.
    const struct {
        TScriptedReply Reply;
        const char *Message;
    } refusals[] = {
        {TScriptedReply::Json(400, R"({"error":"Invalid data; couldn't parse JSON object"})"),
         "Invalid data; couldn't parse JSON object"},
        {TScriptedReply::Json(500, "<html>oops</html>"), "Internal Server Error"},
        {TScriptedReply::Json(400, R"({"error":{"message":"Bad"}})"), "Bad"},
    };
    for (const auto &r : refusals) {
        Answer(r.Reply);
        // Each refusal is met by both a read and a write, since both have to raise the same text.
        for (auto call : {std::function<void()>([&] { Db->GetSynchronous({"x"}); }),
                          std::function<void()>([&] { Db->PutSynchronous({"x"}, TJSON(1)); })}) {
            try {
                call();
                ADD_FAILURE() << "not raised: " << r.Message;
            } catch (const EFirebaseResponse &e) {
                EXPECT_EQ(e.Message(), QLatin1String(r.Message));
            }
        }
    }
    // A successful answer that is no JSON is no value.
    Answer(TScriptedReply::Json(200, "not json"));
    EXPECT_THROW(Db->GetSynchronous({"x"}), EFirebaseResponse);
}

TEST_F(RealTimeDB, AsynchronousValuesReachTheCallbackWithThePath)
{
    // Collects what either callback reports. Called is kept apart from Value because the value
    // callback may run with a null pointer, which means it was called but there is no value.
    struct TOutcome {
        bool Called = false;
        TRequestResourceParam Path;
        std::optional<TJSON> Value;
        QString ErrorId;
        QString Error;
    };
    // HasValue separates two answers that look alike: a 404 reaches the callback as a null
    // pointer, while a 200 with the body null arrives as a pointer to a JSON null. A non-null
    // Error means that the error callback is expected instead of the value callback.
    const struct {
        const char *Name;
        TScriptedReply Reply;
        std::function<void(TRealTimeDB &, TOnRTDBValue, TOnRequestError)> Call;
        TWire Wire;
        bool HasValue;
        TJSON Value;
        const char *Error;
    } rows[] = {
        {"get", TScriptedReply::Json(200, R"({"a":[1,"x"]})"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Get({"users", "a"}, v, e); },
         {"GET", "/users/a.json?auth=TOKEN-1", ""}, true, TJSON::parse(R"({"a":[1,"x"]})"), nullptr},
        {"get missing", TScriptedReply::Json(404, "null"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Get({"users", "a"}, v, e); },
         {"GET", "/users/a.json?auth=TOKEN-1", ""}, false, TJSON(), nullptr},
        {"get null", TScriptedReply::Json(200, "null"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Get({"users", "a"}, v, e); },
         {"GET", "/users/a.json?auth=TOKEN-1", ""}, true, TJSON(nullptr), nullptr},
        {"put", TScriptedReply::Json(200, "true"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Put({"f"}, TJSON(true), v, e); },
         {"PUT", "/f.json?auth=TOKEN-1", "true"}, true, TJSON(true), nullptr},
        {"post", TScriptedReply::Json(200, R"({"name":"-Nabc"})"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Post({"list"}, TJSON{{"t", 1}}, v, e); },
         {"POST", "/list.json?auth=TOKEN-1", R"({"t":1})"}, true, TJSON{{"name", "-Nabc"}}, nullptr},
        {"patch refused", TScriptedReply::Json(400, R"({"error":"Invalid path"})"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Patch({"p"}, TJSON{{"x", 1}}, v, e); },
         {"PATCH", "/p.json?auth=TOKEN-1", R"({"x":1})"}, false, TJSON(), "Invalid path"},
        {"no json", TScriptedReply::Json(200, "<html>"),
         [](TRealTimeDB &db, TOnRTDBValue v, TOnRequestError e) { db.Get({"g"}, v, e); },
         {"GET", "/g.json?auth=TOKEN-1", ""}, false, TJSON(), "The reponse from the firestore is not a JSON: <html>"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        Answer(r.Reply);
        // Shared ownership lets the callbacks keep the outcome alive themselves. If the wait below
        // fails and the test returns early, a late answer still writes into valid memory.
        auto out = std::make_shared<TOutcome>();
        r.Call(
            *Db,
            [out](const TRequestResourceParam &path, const TJSON *value) {
                out->Called = true;
                out->Path = path;
                // The value is copied inside the callback, so the checks below do not depend on
                // how long the pointed-to JSON lives.
                if (value)
                    out->Value = *value;
            },
            [out](const QString &id, const QString &msg) {
                out->ErrorId = id;
                out->Error = msg;
            });
        // Either callback ends the wait, so a row that takes the wrong branch fails in the
        // comparisons below and not by running out of time.
        ASSERT_TRUE(WaitUntil([&] { return out->Called || !out->Error.isEmpty(); }));
        ExpectWire(DataRequests().last(), r.Wire);
        if (r.Error) {
            EXPECT_FALSE(out->Called);
            EXPECT_EQ(out->Error, QLatin1String(r.Error));
            continue;
        }
        EXPECT_TRUE(out->Error.isEmpty()) << out->Error.toStdString();
        EXPECT_EQ(out->Value.has_value(), r.HasValue);
        // The optional is tested again because the check above is not fatal, and reading an empty
        // optional would be undefined behaviour.
        if (r.HasValue && out->Value) {
            EXPECT_EQ(*out->Value, r.Value);
        }
    }
}

TEST_F(RealTimeDB, AsynchronousPathAndErrorIdAreTheSegments)
{
    Answer(TScriptedReply::Json(200, "1"));
    TRequestResourceParam path;
    Db->Get({"users", "a"}, [&](const TRequestResourceParam &p, const TJSON *) { path = p; }, nullptr);
    // The path doubles as the signal that the callback ran, which works only because the requested
    // path has segments and so cannot arrive empty.
    ASSERT_TRUE(WaitUntil([&] { return !path.isEmpty(); }));
    EXPECT_EQ(path, (TRequestResourceParam{"users", "a"}));

    Answer(TScriptedReply::Json(500, "x"));
    QString id;
    QString error;
    // The value callback may be null, and the failure still reaches the error callback. Its id is
    // the path joined with commas, so {"users", "b"} arrives as "users,b".
    Db->Put({"users", "b"}, TJSON(1), nullptr, [&](const QString &i, const QString &e) {
        id = i;
        error = e;
    });
    ASSERT_TRUE(WaitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(id, "users,b");
    EXPECT_EQ(error, "Internal Server Error");

    // Without an error callback the failure is one log line with the handler's name.
    Db->Get({"users", "c"}, [](const TRequestResourceParam &, const TJSON *) {}, nullptr);
    // The 500 reply installed for the Put is still in force, which is why this read fails too and
    // the line ends in "Internal Server Error".
    ASSERT_TRUE(WaitUntil([&] {
        return Logs->Lines().contains("RealTimeDB.OnResponse Firebase failure in users,c: Internal Server Error");
    }));
}

TEST_F(RealTimeDB, AsynchronousDeletes)
{
    // Called and Success differ on purpose: a 404 still runs the callback, but with false, whereas
    // a refusal runs only the error callback. The refusal stands last because it renews the token,
    // and the rows before it expect TOKEN-1.
    const struct {
        TScriptedReply Reply;
        bool Called;
        bool Success;
        const char *Error;
    } rows[] = {
        {TScriptedReply::Json(200, "null"), true, true, nullptr},
        {TScriptedReply::Json(404, "null"), true, false, nullptr},
        {TScriptedReply::Json(403, R"({"error":"Permission denied"})"), false, false, "Permission denied"},
    };
    for (const auto &r : rows) {
        Answer(r.Reply);
        bool called = false;
        bool success = false;
        TRequestResourceParam path;
        QString error;
        Db->Delete(
            {"users", "a"},
            [&](const TRequestResourceParam &p, bool s) {
                called = true;
                success = s;
                path = p;
            },
            [&](const QString &, const QString &e) { error = e; });
        ASSERT_TRUE(WaitUntil([&] { return called || !error.isEmpty(); }));
        EXPECT_EQ(called, r.Called);
        EXPECT_EQ(success, r.Success);
        if (r.Called) {
            EXPECT_EQ(path, (TRequestResourceParam{"users", "a"}));
        }
        EXPECT_EQ(error, r.Error ? QString::fromLatin1(r.Error) : QString());
        // Copied out of the list, because DataRequests returns a temporary and a reference into it
        // would dangle after this statement.
        const TRecordedRequest last = DataRequests().last();
        EXPECT_EQ(last.Method, QByteArray("DELETE"));
        EXPECT_TRUE(last.Body.isEmpty());
        // A refusal is repeated once with a renewed token.
        EXPECT_EQ(last.Target, r.Error ? QByteArray("/users/a.json?auth=TOKEN-2") : QByteArray("/users/a.json?auth=TOKEN-1"));
    }
}

TEST_F(RealTimeDB, ServerVariables)
{
    // The server answers the write with the resolved value and not with the placeholder that was
    // sent. The number is too large for 32 bits, so the comparison also shows that it is not cut
    // short.
    Answer(TScriptedReply::Json(200, "1700000000123"));
    const std::optional<TJSON> stamp = Db->GetServerVariablesSynchronous("timestamp", {"meta", "t"});
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(*stamp, TJSON(1700000000123LL));
    ExpectWire(DataRequests().last(), {"PUT", "/meta/t.json?auth=TOKEN-1", R"({".sv":"timestamp"})"});

    QString name;
    std::optional<TJSON> value;
    Db->GetServerVariables("timestamp", {"meta", "t"},
                           [&](const QString &n, const TJSON &v) {
                               name = n;
                               value = v;
                           },
                           nullptr);
    // The callback receives the name of the variable, "timestamp", and not the path that the other
    // asynchronous operations report.
    ASSERT_TRUE(WaitUntil([&] { return value.has_value(); }));
    EXPECT_EQ(name, "timestamp");
    EXPECT_EQ(*value, TJSON(1700000000123LL));

    Answer(TScriptedReply::Json(400, R"({"error":"Invalid .sv"})"));
    // Unlike the blocking reads and writes, this call does not raise a refusal: the 400 comes back
    // as an empty optional, without the server's text.
    EXPECT_FALSE(Db->GetServerVariablesSynchronous("nonsense", {"t"}).has_value());
    QString errorId;
    QString error;
    Db->GetServerVariables("nonsense", {"t"}, nullptr, [&](const QString &i, const QString &e) {
        errorId = i;
        error = e;
    });
    // The asynchronous form does deliver the text of the refusal. The id that comes with it is
    // again the variable's name, where Put reports the joined path.
    ASSERT_TRUE(WaitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(errorId, "nonsense");
    EXPECT_EQ(error, "Invalid .sv");
}

TEST(RealTimeDBAddress, DatabaseAddressesAndIds)
{
    const struct {
        const char *Given;
        const char *Base;
        const char *Id;
    } rows[] = {
        {"https://proj-default-rtdb.firebaseio.com", "https://proj-default-rtdb.firebaseio.com", "proj-default-rtdb"},
        {"proj-default-rtdb.europe-west1.firebasedatabase.app/",
         "https://proj-default-rtdb.europe-west1.firebasedatabase.app", "proj-default-rtdb"},
        {"HTTPS://Abc.firebaseio.com", "https://abc.firebaseio.com", "abc"},
        {"https://nodot", "https://nodot", "nodot"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000", "127"},
        {"http://localhost:9000/", "http://localhost:9000", "localhost:9000"},
    };
    for (const auto &r : rows) {
        // A null Auth is enough here because only the address is examined and no request is sent.
        auto db = TRealTimeDB::CreateByURL(QLatin1String(r.Given), nullptr);
        EXPECT_EQ(db->BaseURL(), QLatin1String(r.Base)) << r.Given;
        EXPECT_EQ(db->GetDatabaseID(), QLatin1String(r.Id)) << r.Given;
    }
    // Given only a project id, the client derives the database name by appending "-default-rtdb".
    // The addresses refused after this also cover a foreign scheme, an address that already
    // carries a query, and one without a host.
    EXPECT_EQ(TRealTimeDB::Create("p1", nullptr)->GetDatabaseID(), "p1-default-rtdb");
    // The token travels in the address: plain http only to the own machine.
    for (const char *bad : {"http://proj.firebaseio.com", "ftp://x.y", "https://x.y?ns=a", "https://"})
        EXPECT_THROW(TRealTimeDB::CreateByURL(QLatin1String(bad), nullptr), EFirebaseConfiguration) << bad;
}

TEST(RealTimeDBAddress, ConfigurationMakesOneClientEach)
{
    auto config = TFirebaseConfiguration::Create("key", "proj", "", "", "us-central1");
    // Asking again has to return the same pointer, so all users of one configuration share a
    // client. As the database address was left empty, the id comes from the project.
    const IRealTimeDBPtr db = config->RealTimeDB();
    EXPECT_EQ(config->RealTimeDB(), db);
    EXPECT_EQ(db->GetDatabaseID(), "proj-default-rtdb");
    const IFirebaseFunctionsPtr functions = config->Functions();
    EXPECT_EQ(config->Functions(), functions);

    // An explicit database address wins over the project id: the result is "other" and not
    // "proj-default-rtdb".
    auto withURL = TFirebaseConfiguration::Create("key", "proj", "", "other.firebaseio.com", "us-central1");
    EXPECT_EQ(withURL->RealTimeDB()->GetDatabaseID(), "other");

    // Creating a configuration without a project succeeds, since this line stands outside the try
    // block. The refusal comes only when a client that needs the project is requested.
    auto noProject = TFirebaseConfiguration::Create("key", "");
    for (auto call : {std::function<void()>([&] { noProject->RealTimeDB(); }),
                      std::function<void()>([&] { noProject->Functions(); })}) {
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const EFirebaseConfiguration &e) {
            EXPECT_TRUE(e.Message() == "ProjectID is required for RealTimeDB" ||
                        e.Message() == "ProjectID is required for Functions")
                << e.Message().toStdString();
        }
    }
}
