// The subscription of the realtime database: the event-stream parser on tables of streams cut at
// every place, and the listener thread against streaming replies of the scripted server (the
// service's "event: put|patch|keep-alive|cancel|auth_revoked" with "data: {...}", 307 redirects,
// refusals), with stops during a request and between two, and a listener freed by its own callback.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/RTDBListenerThread.h"
#include "cloud/client/RealTimeDB.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <deque>
#include <set>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::TScriptedStream;
using TestSupport::TScriptedStreamPtr;
using TestSupport::WaitUntil;

namespace {

using TParsed = std::vector<std::pair<std::string, std::string>>; // name ("" when unnamed), data

// Takes out everything the parser can complete at this moment. One event object is reused for all
// calls, so its name is read only when Named is set; a name left over from an earlier event can
// then not show up on an unnamed one.
TParsed ParseAll(TRTDBEventParser &Parser)
{
    TParsed out;
    TRTDBEventParser::TEvent e;
    while (Parser.Next(e))
        out.emplace_back(e.Named ? e.Name : std::string(), e.DataText());
    return out;
}

// The events of Stream fed in the given pieces.
TParsed Feed(const std::vector<std::string> &Pieces)
{
    // A single parser sees all the pieces and is drained after each one, so an event that is still
    // open has to survive in its buffer until a later Append completes it. Comparing the collected
    // list shows both lost and doubled events.
    TRTDBEventParser parser;
    TParsed out;
    for (const std::string &p : Pieces) {
        parser.Append(p.data(), qint64(p.size()));
        TParsed more = ParseAll(parser);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace

TEST(RTDBEventParser, EventsAreTheSameHoweverTheStreamIsCut)
{
    const std::string utf8Put = "event: put\ndata: {\"path\":\"/\",\"data\":\"Gr\xc3\xbc\xc3\x9f\xe2\x82\xac\"}\n\n";
    // The rows fix how lines are read: the name comes from the first line and the data only from
    // the second. So "event: put", "id: 7", "data: 1" gives empty data, and an event that opens
    // with its data line comes out unnamed and empty. Extra blank lines make no event, and an
    // event without its closing blank line is held back.
    const struct {
        const char *Name;
        std::string Stream;
        TParsed Events;
    } rows[] = {
        {"LF", "event: put\ndata: {\"a\":1}\n\n", {{"put", "{\"a\":1}"}}},
        {"CR LF", "event: patch\r\ndata: {\"a\":1}\r\n\r\n", {{"patch", "{\"a\":1}"}}},
        {"CR", "event: put\rdata: 1\r\r", {{"put", "1"}}},
        {"two in one", "event: put\ndata: 1\n\nevent: patch\ndata: 2\n\n", {{"put", "1"}, {"patch", "2"}}},
        {"blank lines between", "\n\nevent: put\ndata: 1\n\n\r\n\nevent: keep-alive\ndata: null\n\n",
         {{"put", "1"}, {"keep-alive", "null"}}},
        {"unnamed", "data: x\n\nevent: put\ndata: 1\n\n", {{"", ""}, {"put", "1"}}},
        {"no data line", "event: auth_revoked\n\n", {{"auth_revoked", ""}}},
        {"second line no data", "event: put\nid: 7\ndata: 1\n\n", {{"put", ""}}},
        {"data prefix needs its blank", "event: put\ndata:1\n\n", {{"put", ""}}},
        {"UTF-8", utf8Put, {{"put", "{\"path\":\"/\",\"data\":\"Gr\xc3\xbc\xc3\x9f\xe2\x82\xac\"}"}}},
        {"incomplete last", "event: put\ndata: 1\n\nevent: put\ndata: 2\n", {{"put", "1"}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        // Some cuts fall between CR and LF, which must still count as one line end: were "event:
        // patch" CR, then LF taken as two, the event would close with empty data. The CR row ends
        // on its second CR, so that event has to come out without waiting to see whether an LF
        // follows.
        EXPECT_EQ(Feed({r.Stream}), r.Events);
        // Cut once at every place, and byte by byte.
        for (size_t cut = 1; cut < r.Stream.size(); ++cut)
            EXPECT_EQ(Feed({r.Stream.substr(0, cut), r.Stream.substr(cut)}), r.Events) << "cut at " << cut;
        // One byte per piece also splits every multi-byte character, each line end and the field
        // names, all within the same run.
        std::vector<std::string> bytes;
        for (char c : r.Stream)
            bytes.emplace_back(1, c);
        EXPECT_EQ(Feed(bytes), r.Events);
    }
}

// Shows that Next leaves an unfinished event in the buffer untouched, and that Reset drops those
// bytes so they cannot become part of what is appended afterwards.
TEST(RTDBEventParser, AnOpenEventStaysBufferedAndResetForgetsIt)
{
    TRTDBEventParser parser;
    parser.Append(QByteArray("event: put\ndata: {\"a\""));
    TRTDBEventParser::TEvent e;
    EXPECT_FALSE(parser.Next(e));
    // 11 bytes for the first line with its LF, and 10 for the part of the data line received so
    // far.
    EXPECT_EQ(parser.Buffered(), 21);
    parser.Append(QByteArray(":1}\n\nevent: put\n"));
    ASSERT_TRUE(parser.Next(e));
    EXPECT_EQ(e.DataText(), "{\"a\":1}");
    EXPECT_FALSE(parser.Next(e));
    // The completed event has left the buffer; only the 11 bytes of the next event's first line
    // remain.
    EXPECT_EQ(parser.Buffered(), 11);
    parser.Reset();
    EXPECT_EQ(parser.Buffered(), 0);
    // Had the old first line survived the reset, this would complete it as a "put" with data 2. On
    // its own it opens a new event, which has no name.
    parser.Append(QByteArray("data: 2\n\n"));
    ASSERT_TRUE(parser.Next(e));
    EXPECT_FALSE(e.Named);
}

TEST(RTDBListenerThread, PausesAndEventPaths)
{
    // Each row is the previous pause and the one expected next, with a first pause of 2000 and a
    // maximum of 60000. Zero or a negative value starts at the first pause, others double: 16000
    // gives 32000, while 32000 would give 64000 and is cut to 60000.
    const int pauses[][2] = {{0, 2000}, {-5, 2000}, {2000, 4000}, {16000, 32000}, {32000, 60000}, {60000, 60000}};
    for (const auto &p : pauses)
        EXPECT_EQ(TRTDBListenerThread::NextPause(p[0], 2000, 60000), p[1]) << p[0];

    // The path is the address without its query and without a ".json" ending, split at the
    // slashes; the root gives an empty list. Percent escapes stay as they are, so "c%2Fd" remains
    // one part instead of falling into two.
    const struct {
        const char *Url;
        TRequestResourceParam Path;
    } paths[] = {
        {"https://x.firebaseio.com/users/a.json?auth=T", {"users", "a"}},
        {"https://x.firebaseio.com/.json", {}},
        {"http://127.0.0.1:9/a%20b/c%2Fd.json", {"a%20b", "c%2Fd"}},
        {"https://x.firebaseio.com/p/q", {"p", "q"}},
    };
    for (const auto &p : paths)
        EXPECT_EQ(TRTDBListenerThread::EventPath(QUrl(QLatin1String(p.Url))), p.Path) << p.Url;
}

namespace {

// What a subscription called back, and on which threads.
struct TRecorder {
    struct TEvent {
        QString Name;
        TRequestResourceParam Path;
        TJSON Obj;
    };
    // Guards all members below, as callbacks may write from the listener thread while the test
    // reads on the main thread. It is mutable so that the const readers can take it.
    mutable std::mutex Lock;
    std::vector<TEvent> Events;
    QStringList Errors; // "id|text"
    std::vector<bool> States;
    std::vector<bool> Renewals;
    QStringList Stops;
    // Filled through Note, which the event and error callbacks call; the stop, renewal and state
    // callbacks leave no trace here.
    std::set<QThread *> Threads;

    // The caller must already hold Lock. Taking it here as well would lock a non-recursive mutex
    // twice on the same thread.
    void Note() { Threads.insert(QThread::currentThread()); }
    size_t EventCount() const
    {
        std::lock_guard<std::mutex> g(Lock);
        return Events.size();
    }
    int ErrorCount() const
    {
        std::lock_guard<std::mutex> g(Lock);
        return Errors.size();
    }
    // Returns a copy made while the lock is held, so a test can look through a list at leisure
    // while callbacks go on adding to the original.
    template <class T>
    T Get(T TRecorder::*Member) const
    {
        std::lock_guard<std::mutex> g(Lock);
        return this->*Member;
    }
};
using TRecorderPtr = std::shared_ptr<TRecorder>;

// Each callback holds its own shared reference to the recorder, so one that comes late still
// writes into a living object. Direct is handed on as the last argument and decides whether events
// are called back on the listener thread.
void Register(TRTDBListenerThread &L, const TRecorderPtr &R, bool Direct = false)
{
    L.RegisterEvents(
        {"users", "a"},
        [R](const QString &name, const TRequestResourceParam &path, const TJSON &obj) {
            std::lock_guard<std::mutex> g(R->Lock);
            R->Note();
            R->Events.push_back({name, path, obj});
        },
        TOnStopListenEvent([R](const QString &id) {
            std::lock_guard<std::mutex> g(R->Lock);
            R->Stops << id;
        }),
        [R](const QString &id, const QString &text) {
            std::lock_guard<std::mutex> g(R->Lock);
            R->Note();
            R->Errors << id + QLatin1Char('|') + text;
        },
        [R](bool passed) {
            std::lock_guard<std::mutex> g(R->Lock);
            R->Renewals.push_back(passed);
        },
        [R](bool connected) {
            std::lock_guard<std::mutex> g(R->Lock);
            R->States.push_back(connected);
        },
        Direct);
}

// DataJson must be on a single line, since the parser takes data from the event's second line
// only. The blank line at the end is what closes the event.
QByteArray Put(const QByteArray &DataJson) { return "event: put\ndata: " + DataJson + "\n\n"; }

// The listening GETs get their replies in order from a script; each reply to come may be a
// stream the test drives. With nothing scripted a GET is held open.
class RTDBListener : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        SignIn();
        // Runs on the server's thread for each listening GET. ScriptLock covers the script, the
        // noted pauses and the Listener pointer, all of which the test's thread also uses.
        Cloud.Resource = [this](const TRecordedRequest &r) {
            std::lock_guard<std::mutex> g(ScriptLock);
            // The listener is null when a test subscribes through the database object instead, or
            // after the listener was freed. Otherwise the pause is noted as the GET arrives, so
            // entry i of PauseAtGet is the pause that came before request i, counted from 0.
            if (Listener)
                PauseAtGet.push_back(Listener->LastPauseMs());
            if (Script.empty())
                return TScriptedReply::Stalled();
            TScriptedReply reply = Script.front();
            Script.pop_front();
            return reply;
        };
    }
    void TearDown() override
    {
        // The handler reads the listener on the server's thread: take it away (this waits for a
        // call in progress) before the listener goes.
        Cloud.Resource = nullptr;
        // Must come before the base class's TearDown, because the listener was built on that
        // fixture's server address and Auth. ScriptLock is not needed any more, as no handler is
        // left to read the pointer.
        Listener.reset();
        CloudFixture::TearDown();
    }

    // The script and the test share the stream object. The test can therefore hold it before any
    // request exists, wait on Started for the GET that picks it up, and then send through it.
    // Streams are handed out in the order they were added.
    TScriptedStreamPtr AddStream()
    {
        auto stream = std::make_shared<TScriptedStream>();
        AddReply(TScriptedReply::Streamed(stream));
        return stream;
    }
    void AddReply(const TScriptedReply &Reply)
    {
        std::lock_guard<std::mutex> g(ScriptLock);
        Script.push_back(Reply);
    }
    // The defaults keep retries quick, with a first pause of 10 ms, and make the idle limit of 61
    // s far longer than the tests' waits, so that silence ends a request only where a test asks
    // for it.
    void Start(int IdleMs = 61000, int FirstPauseMs = 10, int MaxPauseMs = 60000, bool Direct = false)
    {
        {
            // The server's thread may read the pointer while it is being set. The lock ends with
            // this block, before the first GET can need it in the handler.
            std::lock_guard<std::mutex> g(ScriptLock);
            Listener = std::make_unique<TRTDBListenerThread>(Server.BaseUrl(), Auth, IdleMs, FirstPauseMs, MaxPauseMs);
        }
        // Callbacks are registered before the thread starts, so the first event already finds
        // them.
        Register(*Listener, Rec, Direct);
        Listener->Start();
    }
    // The filter keeps token requests, which go to "/v1/token", out of the counts.
    QList<TRecordedRequest> Gets() const { return Cloud.RequestsTo(".json"); }
    std::vector<int> Pauses() const
    {
        std::lock_guard<std::mutex> g(ScriptLock);
        return PauseAtGet;
    }

    mutable std::mutex ScriptLock;
    std::deque<TScriptedReply> Script;
    std::vector<int> PauseAtGet;
    std::unique_ptr<TRTDBListenerThread> Listener;
    TRecorderPtr Rec = std::make_shared<TRecorder>();
};

} // namespace

TEST_F(RTDBListener, EventsArriveWholeAndInOrder)
{
    TScriptedStreamPtr s = AddStream();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    // The token travels only in the query of the request: the listener's own URL, checked below,
    // is without it. The request ID is the path's parts joined by a comma.
    const TRecordedRequest get = Gets().first();
    EXPECT_EQ(get.Method, QByteArray("GET"));
    EXPECT_EQ(get.Target, QByteArray("/users/a.json?auth=TOKEN-1"));
    EXPECT_EQ(get.Header("Accept"), QByteArray("text/event-stream"));
    EXPECT_EQ(Listener->URL(), Server.BaseUrl() + "/users/a.json");
    EXPECT_EQ(Listener->RequestID(), "users,a");

    const QByteArray first = Put(R"({"path":"/","data":{"n":1}})");
    // One event over three pieces, two events in one piece with CR LF, and a character whose
    // bytes come in two pieces.
    s->Send(first.left(5));
    // The waits keep the pieces apart on the connection; sent back to back they could arrive as
    // one. The first cut falls inside the word "event: put", after "event", the second behind the
    // "path" key of the JSON.
    s->Pause(30);
    s->Send(first.mid(5, 20));
    s->Pause(30);
    s->Send(first.mid(25) + "event: patch\r\ndata: {\"path\":\"/b\",\"data\":2}\r\n\r\n" +
            "event: put\r\ndata: {\"path\":\"/c\",\"data\":\"\xc3");
    s->Pause(30);
    s->Send("\xa4\"}\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 3; }));
    const auto events = Rec->Get(&TRecorder::Events);
    EXPECT_EQ(events[0].Name, "put");
    EXPECT_EQ(events[0].Obj, TJSON::parse(R"({"path":"/","data":{"n":1}})"));
    EXPECT_EQ(events[1].Name, "patch");
    EXPECT_EQ(events[1].Obj, TJSON::parse(R"({"path":"/b","data":2})"));
    // The bytes C3 and A4 arrived in separate pieces and together are one character. Decoding each
    // piece by itself would have spoiled it.
    EXPECT_EQ(events[2].Obj["data"], TJSON("\u00e4"));
    for (const auto &e : events)
        EXPECT_EQ(e.Path, (TRequestResourceParam{"users", "a"}));
    // Three events, but the connection is reported once.
    EXPECT_EQ(Rec->Get(&TRecorder::States), std::vector<bool>{true});
    EXPECT_TRUE(Listener->LastReceivedMsg().isValid());
    // Without Direct, events are handed over to the main thread although they were read on the
    // listener's.
    EXPECT_EQ(Rec->Get(&TRecorder::Threads), std::set<QThread *>{QCoreApplication::instance()->thread()});
    EXPECT_EQ(Rec->ErrorCount(), 0);
    ExpectNoSecrets();
}

TEST_F(RTDBListener, KeepAliveTouchesOnlyItsTimeAndBadDataIsReported)
{
    TScriptedStreamPtr s = AddStream();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    EXPECT_FALSE(Listener->LastKeepAliveMsg().isValid());
    s->Send("event: keep-alive\ndata: null\n\n");
    // Not valid JSON: no event. Not an object: an error of the parser.
    s->Send("event: put\ndata: {broken\n\n");
    // Unlike the broken text before it, this parses and then fails for not being an object, so it
    // is the one entry expected in the error list.
    s->Send("event: put\ndata: [1,2]\n\n");
    // Serves as a marker: events come in order, so when this is the only one recorded, the three
    // before it made none.
    s->Send(Put(R"({"path":"/","data":"last"})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    EXPECT_EQ(Rec->Get(&TRecorder::Events)[0].Obj["data"], TJSON("last"));
    EXPECT_TRUE(Listener->LastKeepAliveMsg().isValid());
    EXPECT_EQ(Rec->Get(&TRecorder::Errors),
              QStringList{"Exception in event parser|Event put: JSON object expected, received [1,2]"});
    EXPECT_EQ(Gets().size(), 1) << "the stream goes on";
}

TEST_F(RTDBListener, RevokedTokenIsRenewedForTheNextRequest)
{
    TScriptedStreamPtr first = AddStream();
    TScriptedStreamPtr second = AddStream();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return first->Started(); }));
    first->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    // Sent in one piece, so the put is likely to be at hand already when the revocation is
    // handled. The data of auth_revoked is plain text, not JSON, and must not raise a parser
    // error; the error count below checks that.
    first->Send("event: auth_revoked\ndata: credential is no longer valid\n\n" + Put(R"({"path":"/","data":"lost"})"));
    ASSERT_TRUE(WaitUntil([&] { return second->Started(); }));
    second->Send(Put(R"({"path":"/","data":2})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 2; }));
    EXPECT_EQ(Rec->Get(&TRecorder::Events)[1].Obj["data"], TJSON(2)) << "what followed the revocation was dropped";
    EXPECT_EQ(Rec->Get(&TRecorder::Renewals), std::vector<bool>{true});
    // One renewal for one revocation; the new token then shows in the second request's address.
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[1].Target, QByteArray("/users/a.json?auth=TOKEN-2"));
    EXPECT_TRUE(WaitUntil([&] { return first->ClientGone(); }));
    EXPECT_EQ(Rec->ErrorCount(), 0);
    EXPECT_EQ(Listener->LastPauseMs(), 0) << "a renewal is no failure";
    ExpectNoSecrets();
}

TEST_F(RTDBListener, RefusedTokenIsRenewedBeforeTheNextRequest)
{
    AddReply(TScriptedReply::Json(401, R"({"error":"Unauthorized request."})"));
    TScriptedStreamPtr second = AddStream();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return second->Started(); }));
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[0].Target, QByteArray("/users/a.json?auth=TOKEN-1"));
    EXPECT_EQ(gets[1].Target, QByteArray("/users/a.json?auth=TOKEN-2"));
    // The reported text is the status "Unauthorized", not the "Unauthorized request." of the
    // reply's body.
    EXPECT_EQ(Rec->Get(&TRecorder::Errors), QStringList{"users,a|Unauthorized"});
    // The renewal is reported by a callback of its own, which may come after the second request
    // has begun.
    ASSERT_TRUE(WaitUntil([&] { return Rec->Get(&TRecorder::Renewals).size() == 1; }));
    EXPECT_EQ(Rec->Get(&TRecorder::Renewals), std::vector<bool>{true});
}

TEST_F(RTDBListener, SilenceGivesTheRequestUpWithoutDisconnectReport)
{
    TScriptedStreamPtr first = AddStream();
    TScriptedStreamPtr second = AddStream();
    // After 300 ms without data the request is dropped and made again. The second stream is under
    // the same limit, so the test has to send on it soon after it started.
    Start(300);
    ASSERT_TRUE(WaitUntil([&] { return first->Started(); }));
    first->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return second->Started(); }));
    EXPECT_TRUE(WaitUntil([&] { return first->ClientGone(); }));
    second->Send(Put(R"({"path":"/","data":2})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 2; }));
    // Going silent counts neither as a disconnect nor as a failure: no false is reported, no
    // second true, no error, and the next request follows without a pause.
    EXPECT_EQ(Rec->Get(&TRecorder::States), std::vector<bool>{true});
    EXPECT_EQ(Rec->ErrorCount(), 0);
    EXPECT_EQ(Listener->LastPauseMs(), 0);
}

TEST_F(RTDBListener, FailuresArePausedLongerUntilDataArrives)
{
    for (int i = 0; i < 3; ++i)
        AddReply(TScriptedReply::Json(500, R"({"error":"Internal error"})"));
    TScriptedStreamPtr withData = AddStream();
    TScriptedStreamPtr last = AddStream();
    // First pause 10, maximum 30: the three failures lead to 10, 20 and then 40, which is cut to
    // 30. The data received next sets this back, so the cancel is followed by 10 again.
    Start(61000, 10, 30);
    ASSERT_TRUE(WaitUntil([&] { return withData->Started(); }));
    // The event must have arrived before the cancel is sent, for it is the delivered data that
    // resets the pause.
    withData->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    // The server withdraws the subscription: the request counts as failed.
    withData->Send("event: cancel\ndata: null\n\n");
    ASSERT_TRUE(WaitUntil([&] { return last->Started(); }));
    // Pauses before each request: none, then doubling up to the maximum, then back to the first
    // after a request that delivered data.
    EXPECT_EQ(Pauses(), (std::vector<int>{0, 10, 20, 30, 10}));
    EXPECT_TRUE(WaitUntil([&] { return Rec->ErrorCount() == 4; }));
    EXPECT_EQ(Rec->Get(&TRecorder::Errors),
              (QStringList{"users,a|Internal Server Error", "users,a|Internal Server Error",
                           "users,a|Internal Server Error",
                           "Exception in event parser|Event cancel: JSON object expected, received null"}));
    // The three refused requests never connected and report no state. The true belongs to the
    // stream that delivered data, the false to its cancellation.
    EXPECT_TRUE(WaitUntil([&] { return Rec->Get(&TRecorder::States).size() == 2; }));
    EXPECT_EQ(Rec->Get(&TRecorder::States), (std::vector<bool>{true, false}));
}

TEST_F(RTDBListener, RedirectIsFollowed)
{
    // The database's host sends the listener to another one; the answers go by address, as the
    // HTTP layer may send the first request again while it follows.
    auto s = std::make_shared<TScriptedStream>();
    {
        // Replaces the fixture's handler, so neither the script nor the noted pauses are in use
        // here. The query alone decides the reply, which stays right however often the first
        // address is asked for.
        Cloud.Resource = [this, s](const TRecordedRequest &r) {
            if (r.Query().contains("ns=shard-2"))
                return TScriptedReply::Streamed(s);
            TScriptedReply redirect = TScriptedReply::Json(307, "", "Temporary Redirect");
            redirect.Headers.append(
                {"Location", (Server.BaseUrl() + "/users/a.json?auth=TOKEN-1&ns=shard-2").toUtf8()});
            return redirect;
        };
    }
    Start();
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    s->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    EXPECT_EQ(Gets().first().Target, QByteArray("/users/a.json?auth=TOKEN-1"));
    // Taken from the end of the list, not by position, since the first address may appear more
    // than once.
    EXPECT_EQ(Gets().last().Target, QByteArray("/users/a.json?auth=TOKEN-1&ns=shard-2"));
    // Events keep the path that was subscribed to; the redirect's additional query does not enter
    // it.
    EXPECT_EQ(Rec->Get(&TRecorder::Events)[0].Path, (TRequestResourceParam{"users", "a"}));
    EXPECT_EQ(Rec->ErrorCount(), 0);
}

TEST_F(RTDBListener, StopDuringALongRequest)
{
    TScriptedStreamPtr s = AddStream();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    s->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    EXPECT_TRUE(Listener->IsRunning());
    // The stream is still open and silent, so the stop has to break off a request that would
    // otherwise go on waiting.
    EXPECT_NO_THROW(Listener->StopListener());
    EXPECT_FALSE(Listener->IsRunning());
    EXPECT_TRUE(Listener->StopWaiting());
    EXPECT_TRUE(WaitUntil([&] { return s->ClientGone(); }));
    // The stop callback may reach the recorder only after StopListener has returned, hence the
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return Rec->Get(&TRecorder::Stops).size() == 1; }));
    EXPECT_EQ(Rec->Get(&TRecorder::Stops), QStringList{"users,a"});
    // Nothing more is delivered once stopped.
    s->Send(Put(R"({"path":"/","data":2})"));
    EXPECT_NO_THROW(Listener->StopListener());
    // Runs whatever is still queued for the main thread, so that a count of one means nothing was
    // sent on, not merely that it was not yet delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rec->EventCount(), 1u);
    EXPECT_EQ(Gets().size(), 1);
}

TEST_F(RTDBListener, StopBetweenTwoRequests)
{
    AddReply(TScriptedReply::Json(500, "{}"));
    Start(61000, 3600 * 1000, 3600 * 1000); // the pause after the failure lasts an hour
    ASSERT_TRUE(WaitUntil([&] { return Rec->ErrorCount() == 1; }));
    // The error can be reported before the pause is set. Waiting for the value makes sure the
    // thread has got as far as its pause, which the stop must then cut short.
    ASSERT_TRUE(WaitUntil([&] { return Listener->LastPauseMs() == 3600 * 1000; }));
    EXPECT_NO_THROW(Listener->StopListener(0));
    EXPECT_FALSE(Listener->IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return Rec->Get(&TRecorder::Stops).size() == 1; }));
    EXPECT_EQ(Gets().size(), 1);

    // A listener that never ran stops without a word.
    TRTDBListenerThread idle(Server.BaseUrl(), Auth);
    EXPECT_NO_THROW(idle.StopListener());
    EXPECT_FALSE(idle.IsRunning());
}

TEST_F(RTDBListener, EventsOnTheListenerThreadWhenAsked)
{
    TScriptedStreamPtr s = AddStream();
    Start(61000, 10, 60000, true);
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    s->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return Rec->EventCount() == 1; }));
    // Holds the threads of the event callbacks; with Direct there must be exactly one, and it is
    // not the main thread.
    const auto threads = Rec->Get(&TRecorder::Threads);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), QCoreApplication::instance()->thread());
}

TEST_F(RTDBListener, ReleasingTheHandleStopsTheSubscription)
{
    TScriptedStreamPtr s = AddStream();
    // The fixture's Listener stays null in this test; the subscription belongs to the handle,
    // while the GET still takes its reply from the script.
    auto db = TRealTimeDB::CreateByURL(Server.BaseUrl(), Auth);
    TRecorderPtr rec = std::make_shared<TRecorder>();
    IFirebaseEventPtr handle = db->ListenForValueEvents(
        {"users", "a"},
        [rec](const QString &name, const TRequestResourceParam &path, const TJSON &obj) {
            std::lock_guard<std::mutex> g(rec->Lock);
            rec->Events.push_back({name, path, obj});
        },
        TNotifyEvent([rec] {
            // This form of the stop callback gets no ID, so a fixed text is recorded in its place.
            std::lock_guard<std::mutex> g(rec->Lock);
            rec->Stops << QStringLiteral("notify");
        }),
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    s->Send(Put(R"({"path":"/","data":1})"));
    ASSERT_TRUE(WaitUntil([&] { return rec->EventCount() == 1; }));
    EXPECT_EQ(handle->GetResourceParams(), (TRequestResourceParam{"users", "a"}));
    EXPECT_TRUE(handle->GetLastReceivedMsg().isValid());
    EXPECT_FALSE(handle->IsStopped());
    // The database object is still alive at this point, so the end of the request and the stop
    // callback come from releasing the handle alone.
    handle.reset();
    EXPECT_TRUE(WaitUntil([&] { return s->ClientGone(); }));
    ASSERT_TRUE(WaitUntil([&] { return rec->Get(&TRecorder::Stops).size() == 1; }));
    EXPECT_EQ(rec->Get(&TRecorder::Stops), QStringList{"notify"});
}

// A listener freed by its own callback on the listener thread cannot wait for itself: its thread
// ends when the callback returned and is joined and freed on the main thread. The event behind
// the one that freed it is not delivered; the stop still is.
TEST_F(RTDBListener, FreedByItsOwnCallbackOnTheListenerThread)
{
    struct TProbe {
        std::mutex Lock;
        int Events = 0;
        // Becomes null when the thread object is destroyed, which is how the test notices that it
        // was freed.
        QPointer<QThread> Thread;
    };
    auto probe = std::make_shared<TProbe>();
    TScriptedStreamPtr s = AddStream();
    {
        // Built by hand instead of through Start, because the event callback has to free the
        // listener itself.
        std::lock_guard<std::mutex> g(ScriptLock);
        Listener = std::make_unique<TRTDBListenerThread>(Server.BaseUrl(), Auth);
    }
    TRecorderPtr rec = Rec;
    Listener->RegisterEvents(
        {"users", "a"},
        [this, probe](const QString &, const TRequestResourceParam &, const TJSON &) {
            {
                // Held only for this block. The callback thus never has both locks at once, and
                // the main thread can take this one and then ScriptLock at the end without a
                // deadlock.
                std::lock_guard<std::mutex> g(probe->Lock);
                ++probe->Events;
                probe->Thread = QThread::currentThread();
            }
            std::lock_guard<std::mutex> g(ScriptLock);
            // Runs the destructor on the listener's own thread, inside its callback. Nothing after
            // it may touch the listener; the guard still to be released is on the stack and refers
            // to the fixture's mutex.
            Listener.reset();
        },
        TOnStopListenEvent([rec](const QString &id) {
            std::lock_guard<std::mutex> g(rec->Lock);
            rec->Stops << id;
        }),
        nullptr, nullptr, nullptr, true);
    Listener->Start();
    ASSERT_TRUE(WaitUntil([&] { return s->Started(); }));
    // Both events go out together, so the second may already be received when the first one's
    // callback frees the listener.
    s->Send(Put(R"({"path":"/","data":1})") + Put(R"({"path":"/","data":2})"));

    ASSERT_TRUE(WaitUntil([&] { return s->ClientGone(); }));
    ASSERT_TRUE(WaitUntil([&] { return rec->Get(&TRecorder::Stops).size() == 1; }));
    EXPECT_EQ(rec->Get(&TRecorder::Stops), QStringList{"users,a"});
    // The thread object goes once the thread ended.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(probe->Lock);
        return probe->Thread.isNull();
    }));
    // The thread object is gone by now, so no further callback can change the count: a 2 here
    // would mean the second event was delivered after the release.
    std::lock_guard<std::mutex> g(probe->Lock);
    EXPECT_EQ(probe->Events, 1);
    std::lock_guard<std::mutex> gs(ScriptLock);
    EXPECT_EQ(Listener, nullptr);
}
