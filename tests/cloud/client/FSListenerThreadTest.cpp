// The listener thread against the scripted server, for what the emulator never does: the exact
// requests of the channel, every kind of telegram, telegrams sent again, a status message that
// refuses the token, handshakes that keep failing, a refused long poll, a long poll that falls
// silent, callbacks on the listener's own thread, and a listener stopped or freed by them.
#include "tests/cloud/client/CloudTestSupport.h"
#include "cloud/client/FSListenerThread.h"
#include "cloud/client/Firestore.h"
#include "tests/cloud/client/FirestoreTestUtil.h"
#include "cloud/client/StructuredQuery.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <deque>
#include <thread>

using namespace CloudTest;
using TestSupport::TRecordedRequest;
using TestSupport::TScriptedReply;
using TestSupport::WaitUntil;

namespace {

const QString Sid = QStringLiteral("SID-0123456789abcdefghij"); // 24 characters
const QString Db = QStringLiteral("projects/p/databases/(default)");

QByteArray Msg(const QString &Text) { return QByteArray::number(Text.size()) + '\n' + Text.toUtf8(); }

TScriptedReply Text(int Status, const QByteArray &Body)
{
    TScriptedReply r = TScriptedReply::Json(Status, Body);
    r.ContentType = "text/plain; charset=utf-8";
    return r;
}

TScriptedReply HandshakeOk(const QString &S = Sid)
{
    return Text(200, Msg(QStringLiteral("[[0,[\"c\",\"%1\",\"\",8,12,30000]]]").arg(S)));
}

// A telegram batch of one message: entries "[n,[telegram]]".
QByteArray Batch(const QList<QPair<int, QString>> &Telegrams)
{
    QStringList entries;
    for (const auto &t : Telegrams)
        entries << QStringLiteral("[%1,[%2]]").arg(t.first).arg(t.second);
    return Msg(QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']'));
}

QString DocChange(const QString &Id, const QString &Version, int Target = 2, int N = 1)
{
    return QStringLiteral(R"({"documentChange":{"document":{"name":"%1/documents/c/%2","fields":{"N":)"
                          R"({"integerValue":"%5"}},"createTime":"%3","updateTime":"%3"},"targetIds":[%4]}})")
        .arg(Db, Id, Version)
        .arg(Target)
        .arg(N);
}

// The channel's server side: handshakes and long polls answered from scripts; a long poll with
// nothing left to say is held open (as the real server does while nothing changes).
struct TChannel {
    std::mutex Lock;
    std::deque<TScriptedReply> Handshakes;
    std::deque<TScriptedReply> Polls;

    TScriptedReply Answer(const TRecordedRequest &r)
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (r.Method == "POST") {
            if (Handshakes.empty())
                return HandshakeOk();
            TScriptedReply reply = Handshakes.front();
            Handshakes.pop_front();
            return reply;
        }
        if (Polls.empty())
            return TScriptedReply::Stalled();
        TScriptedReply reply = Polls.front();
        Polls.pop_front();
        return reply;
    }
};

struct TEvents {
    QStringList Docs; // id and N
    QStringList Deleted;
    QStringList Errors;
    QStringList ErrorIds;
    std::vector<bool> States;
    std::vector<bool> Revoked;
    bool OnMainThread = true;
    bool OnOtherThread = true;

    void Seen()
    {
        const bool main = TFirebaseHelpers::IsMainThread();
        OnMainThread = OnMainThread && main;
        OnOtherThread = OnOtherThread && !main;
    }
};

class FSListener : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen,
                                          Server.BaseUrl() + QStringLiteral("/listen"));
        SignIn();
        Cloud.Resource = [this](const TRecordedRequest &r) { return Channel.Answer(r); };
    }

    void TearDown() override
    {
        if (Listener)
            Listener->StopListener();
        CloudFixture::TearDown();
    }

    // A listener with one query target (id 2) whose callbacks write into Events.
    void Start(bool DoNotSynchronizeEvents = false, int WatchdogMs = 61000)
    {
        Listener = std::make_unique<TFSListenerThread>(QStringLiteral("p"), QString(), Auth, WatchdogMs, 20);
        Listener->SubscribeQuery(TStructuredQuery::CreateForCollection("c"), {}, OnChanged(), OnDeleted());
        Listener->RegisterEvents(
            TOnStopListenEvent(),
            [this](const QString &id, const QString &msg) {
                std::lock_guard<std::mutex> guard(EventLock);
                Events.Seen();
                Events.Errors << msg;
                Events.ErrorIds << id;
            },
            [this](bool passed) {
                std::lock_guard<std::mutex> guard(EventLock);
                Events.Seen();
                Events.Revoked.push_back(passed);
            },
            [this](bool connected) {
                std::lock_guard<std::mutex> guard(EventLock);
                Events.Seen();
                Events.States.push_back(connected);
            },
            DoNotSynchronizeEvents);
        Listener->Start();
    }

    TOnChangedDocument OnChanged()
    {
        return [this](IFirestoreDocumentPtr doc) {
            if (doc->DocumentName(false) == "boom")
                throw EFirestoreDocument("the receiver failed");
            std::lock_guard<std::mutex> guard(EventLock);
            Events.Seen();
            Events.Docs << doc->DocumentName(false) + QLatin1Char('=') + QString::number(doc->GetIntegerValue("N"));
        };
    }
    TOnDeletedDocument OnDeleted()
    {
        return [this](const QString &path, const QDateTime &time) {
            std::lock_guard<std::mutex> guard(EventLock);
            Events.Seen();
            Events.Deleted << path + QLatin1Char('@') + time.toUTC().toString(Qt::ISODateWithMs);
        };
    }

    TEvents Snapshot()
    {
        std::lock_guard<std::mutex> guard(EventLock);
        return Events;
    }

    QList<TRecordedRequest> Gets() const { return Filter("GET"); }
    QList<TRecordedRequest> Filter(const QByteArray &Method) const
    {
        QList<TRecordedRequest> out;
        for (const TRecordedRequest &r : Cloud.RequestsTo("/listen/google.firestore.v1.Firestore/Listen/channel"))
            if (r.Method == Method)
                out << r;
        return out;
    }
    // Waits until the listener sent its N-th long poll: everything before it is handled, and
    // what it queued to the main thread is delivered by the events processed here.
    bool WaitForPoll(int N)
    {
        const bool ok = WaitUntil([&] { return Gets().size() >= N; });
        QCoreApplication::processEvents();
        return ok;
    }

    TChannel Channel;
    std::unique_ptr<TFSListenerThread> Listener;
    std::mutex EventLock;
    TEvents Events;
};

QUrlQuery QueryOf(const TRecordedRequest &r) { return QUrlQuery(QString::fromLatin1(r.Query())); }

QString FormValue(const QByteArray &Body, const QString &Name)
{
    return QUrlQuery(QString::fromLatin1(Body).replace(QLatin1Char('+'), QStringLiteral("%20")))
        .queryItemValue(Name, QUrl::FullyDecoded);
}

} // namespace

// The handshake and the long polls on the wire: a poll that ended normally is followed by one on
// the same channel that acknowledges the last telegram; a "close" opens a new channel that
// resumes with the last resume token.
TEST_F(FSListener, HandshakeAndLongPollsOnTheWire)
{
    Channel.Polls = {Text(200, Batch({{1, R"({"targetChange":{"targetChangeType":"ADD","targetIds":[2]}})"},
                                      {2, DocChange("a", "2025-03-12T09:00:00Z")},
                                      {3, R"({"targetChange":{"resumeToken":"RT/1+=","readTime":"2025-03-12T09:00:01Z"}})"}})),
                     Text(200, Batch({{4, R"("close")"}}))};
    Start();
    ASSERT_TRUE(WaitForPoll(3));
    const QList<TRecordedRequest> posts = Filter("POST");
    const QList<TRecordedRequest> gets = Gets();
    ASSERT_EQ(posts.size(), 2);

    const TRecordedRequest &hs = posts[0];
    EXPECT_EQ(hs.Path(), "/listen/google.firestore.v1.Firestore/Listen/channel");
    const QUrlQuery hq = QueryOf(hs);
    EXPECT_EQ(hq.queryItemValue("database", QUrl::FullyDecoded), Db);
    EXPECT_EQ(hq.queryItemValue("VER"), "8");
    EXPECT_EQ(hq.queryItemValue("RID"), "0");
    EXPECT_EQ(hq.queryItemValue("CVER"), "22");
    EXPECT_EQ(hq.queryItemValue("X-HTTP-Session-Id"), "gsessionid");
    EXPECT_EQ(QUrl::fromPercentEncoding(hq.queryItemValue("$httpHeaders", QUrl::FullyEncoded).replace('+', ' ').toLatin1()),
              "X-Goog-Api-Client:gl-js/ file(8.2.3\r\nContent-Type:text/plain");
    EXPECT_EQ(hs.Header("Content-Type"), "text/plain");
    EXPECT_EQ(hs.Header("Authorization"), "Bearer TOKEN-1");
    EXPECT_EQ(FormValue(hs.Body, "count"), "1");
    const QString target = FormValue(hs.Body, "req0___data__");
    EXPECT_TRUE(target.startsWith(R"j({"database":"projects/p/databases/(default)","addTarget":{"query":{)j"));
    EXPECT_TRUE(target.endsWith(R"("targetId":2}})")) << target.toStdString();

    // First poll of the channel, then one on the same channel after it ended normally.
    ASSERT_GE(gets.size(), 3);
    const QUrlQuery g1 = QueryOf(gets[0]);
    EXPECT_EQ(g1.queryItemValue("database", QUrl::FullyDecoded), Db);
    EXPECT_TRUE(g1.hasQueryItem("gsessionid"));
    EXPECT_EQ(g1.queryItemValue("gsessionid"), "");
    EXPECT_EQ(g1.queryItemValue("VER"), "8");
    EXPECT_EQ(g1.queryItemValue("RID"), "rpc");
    EXPECT_EQ(g1.queryItemValue("SID"), Sid);
    EXPECT_EQ(g1.queryItemValue("AID"), "0");
    EXPECT_EQ(g1.queryItemValue("TYPE"), "xmlhttp");
    EXPECT_EQ(gets[0].Header("Accept"), "*/*");
    EXPECT_EQ(QueryOf(gets[1]).queryItemValue("AID"), "3");
    EXPECT_EQ(QueryOf(gets[1]).queryItemValue("SID"), Sid);

    // "close": a new channel, resumed with the token, its telegrams counted from 0 again.
    const QString resumed = FormValue(posts[1].Body, "req0___data__");
    EXPECT_TRUE(resumed.endsWith(R"("targetId":2,"resumeToken":"RT/1+="}})")) << resumed.toStdString();
    EXPECT_EQ(QueryOf(gets[2]).queryItemValue("AID"), "0");

    const TEvents e = Snapshot();
    EXPECT_EQ(e.Docs, QStringList{"a=1"});
    EXPECT_TRUE(e.Errors.isEmpty()) << e.Errors.join('\n').toStdString();
    // Down when the server closed the channel, up again with the new one.
    EXPECT_EQ(e.States, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(e.OnMainThread);
}

// Every kind of telegram, each case on a channel of its own.
TEST_F(FSListener, InterpretsTelegrams)
{
    struct TCase {
        const char *Name;
        std::vector<QByteArray> Polls;
        QStringList Docs;
        QStringList Deleted;
        QStringList Errors;
        int Handshakes;
    };
    const QString del = QStringLiteral(R"({"%1":{"document":"%2/documents/c/x","readTime":"2025-03-12T09:15:30.5Z",)"
                                       R"("removedTargetIds":[%3]}})");
    const std::vector<TCase> cases = {
        {"document change for the target and for an unknown target",
         {Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}, {2, DocChange("b", "2025-03-12T09:00:00Z", 8)}})},
         {"a=1"}, {}, {}, 1},
        {"delete and remove",
         {Batch({{1, del.arg("documentDelete", Db).arg(2)}, {2, del.arg("documentRemove", Db).arg(2)},
                 {3, del.arg("documentDelete", Db).arg(6)}})},
         {},
         {Db + "/documents/c/x@2025-03-12T09:15:30.500Z", Db + "/documents/c/x@2025-03-12T09:15:30.500Z"},
         {}, 1},
        {"noop and filter do nothing", {Batch({{1, R"("noop")"}, {2, R"({"filter":{"count":3,"targetId":2}})"}})}, {}, {}, {}, 1},
        {"a target removed with a cause",
         {Batch({{1, R"({"targetChange":{"targetChangeType":"REMOVE","targetIds":[2],"cause":{"code":7,)"
                     R"("message":"Missing or insufficient permissions."}}})"}})},
         {}, {}, {"Missing or insufficient permissions."}, 1},
        {"unknown telegrams",
         {Batch({{1, R"({"somethingNew":{"a":1}})"}, {2, R"("what")"}, {3, "17"}})},
         {}, {},
         {R"(Unknown JSON telegram: {"somethingNew":{"a":1}})", R"(Unknown telegram: "what")", "Unknown telegram: 17"},
         1},
        {"a status message with another code",
         {Batch({{1, R"({"__sm__":{"status":[[{"error":{"code":503,"message":"later"}}]]}})"}})},
         {}, {},
         {R"(Unknown status msg 503: {"__sm__":{"status":[[{"error":{"code":503,"message":"later"}}]]}})"},
         1},
        {"telegrams sent again on the same channel are skipped, even with other content",
         {Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}, {2, DocChange("b", "2025-03-12T09:00:00Z")}}),
          Batch({{1, DocChange("a", "2025-03-12T10:00:00Z", 2, 9)}, {2, DocChange("b", "2025-03-12T10:00:00Z", 2, 9)},
                 {3, DocChange("c", "2025-03-12T09:00:00Z")}})},
         {"a=1", "b=1", "c=1"}, {}, {}, 1},
        {"after a reset: a version handed over already is not handed again, a newer one is",
         {Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}, {2, DocChange("b", "2025-03-12T09:00:00Z")}}),
          Batch({{3, R"({"targetChange":{"targetChangeType":"RESET","targetIds":[2]}})"},
                 {4, DocChange("a", "2025-03-12T09:00:00Z")}, {5, DocChange("b", "2025-03-12T09:30:00Z", 2, 2)},
                 {6, DocChange("c", "2025-03-12T09:00:00Z")}})},
         {"a=1", "b=1", "b=2", "c=1"}, {}, {}, 1},
        {"a receiver that fails is reported, the next document still comes",
         {Batch({{1, DocChange("boom", "2025-03-12T09:00:00Z")}, {2, DocChange("a", "2025-03-12T09:00:00Z")}})},
         {"a=1"}, {}, {"Exception in event interpreter: the receiver failed"}, 1},
        {"a packet that cannot be read: reported, a new channel",
         {Msg("[[1,[\"noop\"]],oops]")},
         {}, {}, {"Exception in event parser: Invalid packet received: [[1,[\"noop\"]],oops]"}, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (Listener)
            Listener->StopListener();
        {
            std::lock_guard<std::mutex> guard(EventLock);
            Events = TEvents();
        }
        const int postsBefore = Filter("POST").size();
        const int getsBefore = Gets().size();
        {
            std::lock_guard<std::mutex> guard(Channel.Lock);
            Channel.Polls.clear();
            for (const QByteArray &p : c.Polls)
                Channel.Polls.push_back(Text(200, p));
        }
        Start();
        ASSERT_TRUE(WaitForPoll(getsBefore + int(c.Polls.size()) + 1));
        const TEvents e = Snapshot();
        EXPECT_EQ(e.Docs, c.Docs);
        EXPECT_EQ(e.Deleted, c.Deleted);
        EXPECT_EQ(e.Errors, c.Errors);
        for (const QString &id : e.ErrorIds)
            EXPECT_EQ(id, "FSListener for 1 target(s)");
        EXPECT_EQ(Filter("POST").size() - postsBefore, c.Handshakes);
        EXPECT_TRUE(e.OnMainThread);
    }
}

// A status message that refuses the token (in the second element of a status array): the token
// is renewed once and a new channel opened with the new token.
TEST_F(FSListener, StatusMessageWithCode401RenewsTheToken)
{
    Channel.Polls = {Text(200, Batch({{1, R"({"targetChange":{"resumeToken":"RT-1"}})"},
                                      {2, R"({"__sm__":{"status":[[{"info":1},{"error":{"code":401,)"
                                          R"("message":"Unauthenticated"}}]]}})"}}))};
    Start();
    ASSERT_TRUE(WaitForPoll(2));
    ASSERT_TRUE(WaitUntil([&] { return !Snapshot().Revoked.empty(); }));
    EXPECT_EQ(Cloud.CountPath("/v1/token"), 1);
    const QList<TRecordedRequest> posts = Filter("POST");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].Header("Authorization"), "Bearer TOKEN-1");
    EXPECT_EQ(posts[1].Header("Authorization"), "Bearer TOKEN-2");
    EXPECT_TRUE(FormValue(posts[1].Body, "req0___data__").endsWith(R"("resumeToken":"RT-1"}})"));
    const TEvents e = Snapshot();
    EXPECT_EQ(e.Revoked, std::vector<bool>{true});
    EXPECT_TRUE(e.Errors.isEmpty()) << e.Errors.join('\n').toStdString();
    // The renewal is no disconnection.
    EXPECT_EQ(e.States, std::vector<bool>{true});
}

// A handshake that keeps failing is retried, and each new failure text is reported once.
TEST_F(FSListener, FailingHandshakesAreReportedOncePerText)
{
    const TScriptedReply badSid = Text(200, Msg(R"([[0,["c","short","",8]]])"));
    Channel.Handshakes = {Text(503, "{}"), Text(503, "{}"), Text(503, "{}"), TScriptedReply::Dropped(),
                          TScriptedReply::Dropped(), Text(500, "{}"), Text(500, "{}"), badSid, badSid,
                          Text(503, "{}")};
    Start();
    ASSERT_TRUE(WaitForPoll(1));
    EXPECT_EQ(Filter("POST").size(), 11);
    const TEvents e = Snapshot();
    ASSERT_EQ(e.Errors.size(), 5) << e.Errors.join('\n').toStdString();
    EXPECT_EQ(e.Errors[0], "Event listener start failed: Service Unavailable");
    EXPECT_TRUE(e.Errors[1].startsWith("Event listener start failed: ")) << e.Errors[1].toStdString();
    EXPECT_NE(e.Errors[1], e.Errors[0]);
    EXPECT_EQ(e.Errors[2], "Event listener start failed: Internal Server Error");
    EXPECT_EQ(e.Errors[3], R"(Invalid SID "short" response : [[0,["c","short","",8]]])");
    EXPECT_EQ(e.Errors[4], "Event listener start failed: Service Unavailable");
    // Never connected until the handshake succeeded.
    EXPECT_EQ(e.States, std::vector<bool>{true});
    ExpectNoSecrets(e.Errors);
}

// A long poll that the server refuses with its error page: reported with the page's details,
// the channel closed and opened again after a pause.
TEST_F(FSListener, RefusedLongPollReopensTheChannel)
{
    TScriptedReply page = TScriptedReply::Json(502, "<html><p><b>502.</b> <ins>That\u2019s an error.</ins><p>The "
                                                    "server encountered a temporary error.<p>Retry.",
                                               "Bad Gateway");
    page.ContentType = "text/html; charset=UTF-8";
    Channel.Polls = {page, Text(200, Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}}))};
    Start();
    ASSERT_TRUE(WaitForPoll(3));
    const TEvents e = Snapshot();
    EXPECT_EQ(e.Errors, QStringList{"Bad Gateway, Details: The server encountered a temporary error."});
    EXPECT_EQ(Filter("POST").size(), 2);
    EXPECT_EQ(e.States, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(e.Docs, QStringList{"a=1"});
}

// A long poll that falls silent is given up after the watchdog's time and a new channel opened.
TEST_F(FSListener, SilentLongPollIsGivenUp)
{
    Channel.Polls = {TScriptedReply::Stalled(), Text(200, Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}}))};
    Start(false, 300);
    ASSERT_TRUE(WaitForPoll(3));
    const TEvents e = Snapshot();
    EXPECT_EQ(Filter("POST").size(), 2);
    EXPECT_EQ(e.States, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(e.Docs, QStringList{"a=1"});
    EXPECT_TRUE(e.Errors.isEmpty()) << e.Errors.join('\n').toStdString();
}

// With DoNotSynchronizeEvents every callback runs on the listener's thread.
TEST_F(FSListener, EventsOnTheListenerThread)
{
    Channel.Polls = {Text(200, Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}, {2, R"("what")"}}))};
    Start(true);
    ASSERT_TRUE(WaitForPoll(2));
    const TEvents e = Snapshot();
    EXPECT_EQ(e.Docs, QStringList{"a=1"});
    EXPECT_EQ(e.Errors, QStringList{R"(Unknown telegram: "what")"});
    EXPECT_EQ(e.States, std::vector<bool>{true});
    EXPECT_TRUE(e.OnOtherThread);
}

// Subscriptions and events change only while the listener does not run; stops are harmless
// whenever they come, and the stop is reported once.
TEST_F(FSListener, WhatARunningListenerRefuses)
{
    Start();
    ASSERT_TRUE(WaitForPoll(1));
    ASSERT_TRUE(Listener->IsRunning());
    const auto query = TStructuredQuery::CreateForCollection("d");
    EXPECT_EQ(MessageOf<EFirestoreListener>([&] { Listener->SubscribeQuery(query, {}, nullptr, nullptr); }),
              "SubscribeQuery must not be called for started Listener");
    EXPECT_EQ(MessageOf<EFirestoreListener>([&] { Listener->SubscribeDocument({"c", "d"}, nullptr, nullptr); }),
              "SubscribeDocument must not be called for started Listener");
    EXPECT_EQ(MessageOf<EFirestoreListener>([&] { Listener->Unsubscribe(2); }),
              "Unsubscribe must not be called for started Listener");
    EXPECT_EQ(MessageOf<EFirestoreListener>([&] {
                  Listener->RegisterEvents(TOnStopListenEvent(), nullptr, nullptr, nullptr);
              }),
              "RegisterEvents must not be called for started Listener");

    // The stop event, once.
    Listener->StopListener();
    QStringList stops;
    TFSListenerThread other(QStringLiteral("p"), QString(), Auth, 61000, 20);
    other.SubscribeDocument({"c", "d"}, nullptr, nullptr);
    other.RegisterEvents([&](const QString &id) { stops << id; }, nullptr, nullptr, nullptr);
    other.Start();
    ASSERT_TRUE(WaitForPoll(2));
    other.StopListener();
    other.StopListener();
    QCoreApplication::processEvents();
    EXPECT_EQ(stops, QStringList{"FSListener for 1 target(s)"});
    EXPECT_FALSE(other.IsRunning());
    EXPECT_EQ(MessageOf<std::logic_error>([&] { other.Start(); }), "A listener thread is started once");

    // Never started: nothing to stop, nothing reported.
    int deprecated = 0;
    TFSListenerThread idle(QStringLiteral("p"), QString(), Auth);
    idle.RegisterEvents(TNotifyEvent([&] { ++deprecated; }), nullptr, nullptr, nullptr);
    idle.StopNotStarted();
    idle.StopListener();
    QCoreApplication::processEvents();
    EXPECT_EQ(deprecated, 0);
    EXPECT_EQ(MessageOf<std::logic_error>([&] { idle.Start(); }), "A stopped listener thread cannot be started");
}

// ---------------------------------------------------------------- stopped and freed by its own callbacks

namespace {

// A database whose first document callback runs the case's action: it stops the listener,
// stops and starts it again, or drops the last reference to the database.
struct TOwnCallbackProbe : std::enable_shared_from_this<TOwnCallbackProbe> {
    enum TAction { aStop, aStopAndStart, aRelease };

    TAction Action = aStop;
    bool OnListenerThread = true;
    std::shared_ptr<TFirestoreDatabase> Db;
    std::atomic<bool> First{true};
    std::mutex Lock;
    QStringList Docs;
    int Stops = 0;
    QStringList Errors;
    bool ActionDone = false;

    void Start()
    {
        std::weak_ptr<TOwnCallbackProbe> weak = weak_from_this();
        Db->StartListener(
            TOnStopListenEvent([weak](const QString &) {
                if (auto self = weak.lock()) {
                    std::lock_guard<std::mutex> guard(self->Lock);
                    ++self->Stops;
                }
            }),
            [weak](const QString &, const QString &msg) {
                if (auto self = weak.lock()) {
                    std::lock_guard<std::mutex> guard(self->Lock);
                    self->Errors << msg;
                }
            },
            nullptr, nullptr, OnListenerThread);
    }

    void OnChanged(IFirestoreDocumentPtr Doc)
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Docs << Doc->DocumentName(false) + QLatin1Char('=') + QString::number(Doc->GetIntegerValue("N"));
        }
        if (!First.exchange(false))
            return;
        switch (Action) {
        case aStop:
            Db->StopListener(false);
            break;
        case aStopAndStart:
            Db->StopListener(false);
            Start();
            break;
        case aRelease:
            Db.reset();
            break;
        }
        std::lock_guard<std::mutex> guard(Lock);
        ActionDone = true;
    }

    bool Acted()
    {
        std::lock_guard<std::mutex> guard(Lock);
        return ActionDone;
    }

    int DocCount()
    {
        std::lock_guard<std::mutex> guard(Lock);
        return Docs.size();
    }
    int StopCount()
    {
        std::lock_guard<std::mutex> guard(Lock);
        return Stops;
    }
};

} // namespace

// A listener stopped, renewed or freed by a callback on its own thread cannot wait for itself:
// its thread ends when the callback returned, is joined on the main thread, and nothing runs on
// a freed listener. The same actions from a callback on the main thread join at once.
TEST_F(FSListener, StoppedRenewedOrFreedByItsOwnCallback)
{
    using P = TOwnCallbackProbe;
    struct TCase {
        const char *Name;
        P::TAction Action;
        bool OnListenerThread;
        int Docs;  // documents handed over in all
        int Stops; // stop events in all, including the stop at the end of the case
    };
    const TCase cases[] = {
        {"stop on the listener thread", P::aStop, true, 1, 1},
        {"stop and start again on the listener thread", P::aStopAndStart, true, 2, 2},
        {"last reference released on the listener thread", P::aRelease, true, 1, 0},
        {"stop on the main thread", P::aStop, false, 1, 1},
        {"stop and start again on the main thread", P::aStopAndStart, false, 2, 2},
        {"last reference released on the main thread", P::aRelease, false, 1, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        {
            std::lock_guard<std::mutex> guard(Channel.Lock);
            Channel.Polls.clear();
            // One batch per channel; a second listener gets the same document again.
            for (int i = 0; i < 2; ++i)
                Channel.Polls.push_back(Text(200, Batch({{1, DocChange("a", "2025-03-12T09:00:00Z")}})));
        }
        auto auth = TFirebaseAuthentication::Create(ApiKey);
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.ch"), Password);
        const std::weak_ptr<TFirebaseAuthentication> authAlive = auth;
        auto probe = std::make_shared<P>();
        probe->Action = c.Action;
        probe->OnListenerThread = c.OnListenerThread;
        probe->Db = TFirestoreDatabase::Create("p", auth);
        auth.reset();
        probe->Db->SubscribeQuery(TStructuredQuery::CreateForCollection("c"),
                                  MethodCallback(probe.get(), &P::OnChanged), nullptr);
        probe->Start();

        ASSERT_TRUE(WaitUntil([&] { return probe->Acted() && probe->DocCount() >= c.Docs; }));
        if (c.Action == P::aStopAndStart) {
            ASSERT_TRUE(WaitUntil([&] { return probe->StopCount() == 1; }));
            probe->Db->StopListener(false);
        }
        if (c.Action != P::aRelease) {
            ASSERT_TRUE(WaitUntil([&] { return probe->StopCount() == c.Stops; }));
            EXPECT_FALSE(probe->Db->CheckListenerHasUnprocessedDocuments());
            probe->Db.reset();
        }
        // Every listener thread ended and let go of what it held; its thread object is freed
        // on the main thread.
        ASSERT_TRUE(WaitUntil([&] { return authAlive.expired(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(probe->DocCount(), c.Docs);
        EXPECT_EQ(probe->StopCount(), c.Stops);
        std::lock_guard<std::mutex> guard(probe->Lock);
        EXPECT_TRUE(probe->Errors.isEmpty()) << probe->Errors.join('\n').toStdString();
    }
}

// The sync thread reads the time of the last access and the pending-documents flag while the
// main thread stops and starts the listener: the readings stay consistent (the time never goes
// back) and nothing is read from a listener that is being replaced.
TEST_F(FSListener, StateReadersRunOnAnyThreadWhileTheListenerIsReplaced)
{
    auto db = TFirestoreDatabase::Create("p", Auth);
    db->SubscribeQuery(TStructuredQuery::CreateForCollection("c"), nullptr, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> readings{0};
    std::atomic<int> backwards{0};
    std::thread reader([&] {
        QDateTime last;
        while (!done) {
            const QDateTime t = db->GetTimeStampOfLastAccess();
            db->CheckListenerHasUnprocessedDocuments();
            if (last.isValid() && (!t.isValid() || t < last))
                ++backwards;
            if (t.isValid())
                last = t;
            ++readings;
        }
    });
    for (int round = 1; round <= 10; ++round) {
        db->StartListener(TOnStopListenEvent(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Gets().size() >= round; }));
        db->StopListener(false);
    }
    const int seen = readings.load();
    ASSERT_TRUE(WaitUntil([&] { return readings.load() > seen; }));
    done = true;
    reader.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_TRUE(db->GetTimeStampOfLastAccess().isValid());
}
