// The listen channel against Google's Firestore emulator: the synchronisation's query ("syncs"
// newer than a time, ordered by "Updated") delivers what another client object commits, in
// order and each document once; a broken or silent connection is reopened with the resume token
// and nothing is lost or repeated although the emulator sends the whole result again; a stop
// aborts a waiting long poll or handshake at once; the database object keeps or drops its
// subscriptions over a stop; deletes reach the delete callback.
#include "tests/cloud/firestore_emulator/EmulatorSupport.h"

#include "cloud/client/FSListenerThread.h"
#include "cloud/client/StructuredQuery.h"
#include "tests/support/TcpProxy.h"
#include "cloud/client/WriteTransaction.h"

#include <QRegularExpression>

#include <thread>

using namespace EmulatorTest;

namespace {

// What the listener handed over. Every callback runs on the main thread.
struct TListenLog {
    struct TDoc {
        QString Id;
        QDateTime Updated;
        IFirestoreDocumentPtr Doc;
        bool Pending = false;
    };
    std::vector<TDoc> Docs;
    QStringList Errors;
    std::vector<bool> States;
    QStringList Deleted;
    QList<QDateTime> DeleteTimes;
    QStringList Stops;
    bool OnMainThread = true;
    std::function<bool()> PendingProbe;

    TOnChangedDocument OnChanged()
    {
        return [this](IFirestoreDocumentPtr doc) {
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
            TDoc d;
            d.Id = doc->DocumentName(false);
            d.Updated = doc->GetTimeStampValueDef("Updated", QDateTime());
            d.Doc = doc;
            d.Pending = PendingProbe ? PendingProbe() : false;
            Docs.push_back(d);
        };
    }
    TOnDeletedDocument OnDeleted()
    {
        return [this](const QString &path, const QDateTime &time) {
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
            Deleted << path;
            DeleteTimes << time;
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString &, const QString &msg) {
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
            Errors << msg;
        };
    }
    TOnConnectionStateChange OnState()
    {
        return [this](bool connected) {
            OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread();
            States.push_back(connected);
        };
    }
    TOnStopListenEvent OnStop()
    {
        return [this](const QString &id) { Stops << id; };
    }
    QStringList Ids() const
    {
        QStringList ids;
        for (const TDoc &d : Docs)
            ids << d.Id;
        return ids;
    }
    bool Connected() const { return !States.empty() && States.back(); }
    bool WaitForDocs(int Count) { return WaitUntil([this, Count] { return int(Docs.size()) >= Count; }); }
};

class ListenerEmulator : public FirestoreEmulator {
protected:
    void SetUp() override
    {
        FirestoreEmulator::SetUp();
        QFile portFile(QStringLiteral(HORALOG_FIRESTORE_EMULATOR_DIR "/port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
        Port = quint16(QString::fromLatin1(portFile.readAll()).trimmed().toUInt());
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen,
                                          QStringLiteral("http://127.0.0.1:%1").arg(Port));
        // The writer is another client object, as another installation would be.
        Writer = TFirestoreDatabase::Create(ProjectID, Auth);
        Parent = {Coll, QStringLiteral("-account")};
    }

    void TearDown() override
    {
        // Before the addresses go back to their defaults.
        Db->StopListener();
        FirestoreEmulator::TearDown();
    }

    // The synchronisation's query on "syncs" under Parent.
    static IStructuredQueryPtr SyncQuery(const QDateTime &After)
    {
        return TStructuredQuery::CreateForCollection(QStringLiteral("syncs"), false)
            ->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter(QStringLiteral("Updated"), woGreaterThan, After))
            ->OrderBy(QStringLiteral("Updated"), odAscending);
    }

    // Commits one sync document with the server's time in "Updated" on a thread of its own, as
    // the synchronisation's writer does, and returns its stored form.
    IFirestoreDocumentPtr CommitSync(const QString &Id, const QString &Text, qint64 Op = 0)
    {
        IFirestoreDocumentPtr stored;
        std::string failure;
        std::thread writer([&] {
            try {
                auto doc = TFirestoreDocument::Create(Parent + QStringList{QStringLiteral("syncs"), Id}, *Writer);
                doc->AddOrUpdateField(QStringLiteral("SynchOp"), TFirestoreValue::SetInteger(Op));
                doc->AddOrUpdateField(QStringLiteral("Blob"), TFirestoreValue::SetString(Text));
                IFirestoreWriteTransactionPtr t = Writer->BeginWriteTransaction();
                t->UpdateDoc(doc);
                t->TransformDoc(doc->DocumentName(true),
                                TFirestoreDocTransform::Create()->SetServerTime(QStringLiteral("Updated")));
                Writer->CommitWriteTransactionSynchronous(t);
                stored = Writer->GetSynchronous(Parent + QStringList{QStringLiteral("syncs"), Id})->Document(0);
            } catch (const std::exception &e) {
                failure = e.what();
            }
        });
        writer.join();
        EXPECT_EQ(failure, "");
        return stored;
    }

    quint16 Port = 0;
    std::shared_ptr<TFirestoreDatabase> Writer;
    TRequestResourceParam Parent;
};

// The values of every resume token in received data, in order.
QStringList ResumeTokens(const QByteArray &Data)
{
    QStringList tokens;
    static const QRegularExpression re(QStringLiteral("\"resumeToken\":\"([^\"]+)\""));
    auto it = re.globalMatch(QString::fromUtf8(Data));
    while (it.hasNext())
        tokens << it.next().captured(1);
    return tokens;
}

} // namespace

// The synchronisation's subscription: what another client commits arrives in the order of its
// server time, each document once, with its content intact (also text outside the basic
// plane, which the channel counts in UTF-16 code units); older documents stay out.
TEST_F(ListenerEmulator, SyncQueryDeliversCommitsInOrder)
{
    const IFirestoreDocumentPtr old = CommitSync(QStringLiteral("old"), QStringLiteral("vorher"));
    ASSERT_TRUE(old);
    const QDateTime after = old->GetTimeStampValue(QStringLiteral("Updated")).addMSecs(1);

    TListenLog log;
    log.PendingProbe = [this] { return Db->CheckListenerHasUnprocessedDocuments(); };
    const quint32 id = Db->SubscribeQuery(SyncQuery(after), log.OnChanged(), log.OnDeleted(), Parent);
    EXPECT_EQ(id, 2u);
    Db->StartListener(log.OnStop(), log.OnError(), TOnAuthRevokedEvent(), log.OnState());
    ASSERT_TRUE(WaitUntil([&] { return log.Connected(); }));

    const QStringList texts = {QString::fromUtf8("Grüezi mitenand"), QString::fromUtf8("Fr. 12.50 € 😀 Spesen"),
                               QStringLiteral("plain"), QString::fromUtf8("\xF0\x9F\x8C\x8D\xF0\x9F\x8C\x8E \"quoted\" \\ / \n"),
                               QString::fromUtf8("ÄÖÜ äöü ß")};
    QStringList ids;
    for (int i = 0; i < texts.size(); ++i) {
        ids << TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID);
        ASSERT_TRUE(CommitSync(ids.last(), texts[i], i));
    }
    ASSERT_TRUE(log.WaitForDocs(texts.size())) << log.Ids().join(',').toStdString();
    // Every live push came with the emulator's whole result again (a RESET before the new
    // document); nothing was handed over twice.
    EXPECT_EQ(log.Ids(), ids);
    // The database object made no request itself: what its listener received counts.
    EXPECT_TRUE(Db->GetTimeStampOfLastAccess().isValid());
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.Docs[i].Doc->GetStringValue(QStringLiteral("Blob")), texts[i]);
        EXPECT_EQ(log.Docs[i].Doc->GetIntegerValue(QStringLiteral("SynchOp")), i);
        EXPECT_GT(log.Docs[i].Updated, after);
        if (i > 0) {
            EXPECT_GT(log.Docs[i].Updated, log.Docs[i - 1].Updated);
        }
        EXPECT_EQ(log.Docs[i].Doc->DocumentName(true),
                  FullName(Parent + QStringList{QStringLiteral("syncs"), ids[i]}));
    }
    // Nothing came after the last one.
    EXPECT_FALSE(log.Docs.back().Pending);
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('\n').toStdString();
    EXPECT_EQ(log.States, std::vector<bool>{true});
    EXPECT_TRUE(log.OnMainThread);
    Db->StopListener();
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('\n').toStdString();
}

// The initial snapshot arrives as one batch: while a document is handled, the listener tells
// that more are waiting, up to the last one.
TEST_F(ListenerEmulator, UnprocessedDocumentsDuringTheInitialSnapshot)
{
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        ids << QStringLiteral("s%1").arg(i);
        ASSERT_TRUE(CommitSync(ids.last(), QStringLiteral("t%1").arg(i)));
    }
    TListenLog log;
    log.PendingProbe = [this] { return Db->CheckListenerHasUnprocessedDocuments(); };
    Db->SubscribeQuery(SyncQuery(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), log.OnChanged(), log.OnDeleted(), Parent);
    EXPECT_FALSE(Db->CheckListenerHasUnprocessedDocuments());
    Db->StartListener(TOnStopListenEvent(), log.OnError(), TOnAuthRevokedEvent(), log.OnState());
    ASSERT_TRUE(log.WaitForDocs(4));
    EXPECT_EQ(log.Ids(), ids);
    std::vector<bool> pending;
    for (const auto &d : log.Docs)
        pending.push_back(d.Pending);
    EXPECT_EQ(pending, (std::vector<bool>{true, true, true, false}));
    Db->StopListener();
    EXPECT_FALSE(Db->CheckListenerHasUnprocessedDocuments());
}

// A connection that breaks (dropped, then refused for a while) or falls silent (the watchdog
// gives it up) is reopened with the last resume token. The emulator then sends every document
// again; the subscriber gets each once, and those written meanwhile in order.
TEST_F(ListenerEmulator, ResumesAfterABrokenOrSilentConnection)
{
    enum TBreak { Dropped, Silent };
    for (const TBreak kind : {Dropped, Silent}) {
        SCOPED_TRACE(kind == Dropped ? "dropped" : "silent");
        Parent = {Coll, kind == Dropped ? QStringLiteral("-dropped") : QStringLiteral("-silent")};
        TestSupport::TTcpProxy proxy(Port);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, proxy.BaseUrl());

        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            ids << QStringLiteral("a%1").arg(i);
            ASSERT_TRUE(CommitSync(ids.last(), QStringLiteral("vor %1").arg(i)));
        }
        TListenLog log;
        TFSListenerThread listener(ProjectID, QString(), Auth, /*WatchdogMs*/ 1500, /*RetryPauseMs*/ 100);
        listener.SubscribeQuery(SyncQuery(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), Parent, log.OnChanged(),
                                log.OnDeleted());
        listener.RegisterEvents(log.OnStop(), log.OnError(), TOnAuthRevokedEvent(), log.OnState());
        listener.Start();
        ASSERT_TRUE(log.WaitForDocs(3));
        ASSERT_TRUE(WaitUntil([&] { return log.Connected(); }));
        // The last resume token the server sent before the break.
        ASSERT_TRUE(WaitUntil([&] { return !ResumeTokens(proxy.ServerData()).isEmpty(); }));
        const QString lastToken = ResumeTokens(proxy.ServerData()).last();
        const int sentBefore = proxy.ClientData().size();

        if (kind == Dropped) {
            proxy.SetRefuse(true);
            proxy.DropAll();
        } else {
            proxy.SetHoldServerData(true);
        }
        ASSERT_TRUE(WaitUntil([&] { return !log.Connected(); }));
        for (int i = 3; i < 5; ++i) {
            ids << QStringLiteral("a%1").arg(i);
            ASSERT_TRUE(CommitSync(ids.last(), QStringLiteral("während %1").arg(i)));
        }
        if (kind == Dropped)
            proxy.SetRefuse(false);
        else
            proxy.SetHoldServerData(false);
        ASSERT_TRUE(log.WaitForDocs(5)) << log.Ids().join(',').toStdString();
        ASSERT_TRUE(WaitUntil([&] { return log.Connected(); }));
        // A further commit on the new channel comes once too.
        ids << QStringLiteral("a5");
        ASSERT_TRUE(CommitSync(ids.last(), QStringLiteral("nachher")));
        ASSERT_TRUE(log.WaitForDocs(6));
        EXPECT_EQ(log.Ids(), ids);

        // The new channel asked to resume with the token the old one had last.
        const QByteArray after = proxy.ClientData().mid(sentBefore);
        const QByteArray resume = "%22resumeToken%22%3A%22" + TFirebaseHelpers::EncodeFormValue(lastToken).toUtf8();
        EXPECT_TRUE(after.contains("POST /google.firestore.v1.Firestore/Listen/channel?"));
        EXPECT_TRUE(after.contains(resume)) << lastToken.toStdString();

        EXPECT_EQ(log.States.front(), true);
        EXPECT_EQ(log.States.back(), true);
        EXPECT_NE(std::find(log.States.begin(), log.States.end(), false), log.States.end());
        // Failed reconnects (refused connections) are reported, each text once.
        for (const QString &e : log.Errors)
            EXPECT_TRUE(e.startsWith(QStringLiteral("Event listener start failed: "))) << e.toStdString();
        EXPECT_EQ(QSet<QString>(log.Errors.begin(), log.Errors.end()).size(), log.Errors.size())
            << log.Errors.join('\n').toStdString();
        if (kind == Silent) {
            EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('\n').toStdString();
            // The silent connection was given up by the client.
            EXPECT_GE(proxy.ClosedByClient(), 1);
        }
        EXPECT_TRUE(log.OnMainThread);
        listener.StopListener();
    }
}

// A stop aborts what the listener waits for at once (a long poll that the server holds open,
// or a handshake whose answer does not come), ends the thread, reports the stop and calls
// nothing else afterwards.
TEST_F(ListenerEmulator, StopAbortsAWaitingRequest)
{
    enum TWaiting { LongPoll, Handshake };
    for (const TWaiting waiting : {LongPoll, Handshake}) {
        SCOPED_TRACE(waiting == LongPoll ? "long poll" : "handshake");
        Parent = {Coll, waiting == LongPoll ? QStringLiteral("-poll") : QStringLiteral("-handshake")};
        TestSupport::TTcpProxy proxy(Port);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, proxy.BaseUrl());
        ASSERT_TRUE(CommitSync(QStringLiteral("first"), QStringLiteral("eins")));

        TListenLog log;
        // With the watchdog at an hour, only an abort ends the waiting request.
        auto listener = std::make_unique<TFSListenerThread>(ProjectID, QString(), Auth, 3600 * 1000, 100);
        listener->SubscribeQuery(SyncQuery(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), Parent, log.OnChanged(),
                                 log.OnDeleted());
        listener->RegisterEvents(log.OnStop(), log.OnError(), TOnAuthRevokedEvent(), log.OnState());
        if (waiting == Handshake)
            proxy.SetHoldServerData(true);
        listener->Start();
        if (waiting == LongPoll) {
            ASSERT_TRUE(log.WaitForDocs(1));
            ASSERT_TRUE(WaitUntil([&] { return log.Connected(); }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return proxy.ClientData().contains("count=1&ofs=0"); }));
        }
        EXPECT_TRUE(listener->IsRunning());
        const int open = proxy.OpenConnections();
        ASSERT_GE(open, 1);

        listener->StopListener();
        EXPECT_FALSE(listener->IsRunning());
        EXPECT_EQ(log.Stops, QStringList{QStringLiteral("FSListener for 1 target(s)")});
        // The client closed its connections: the request was aborted, not left to time out.
        EXPECT_TRUE(WaitUntil([&] { return proxy.OpenConnections() == 0; }));
        EXPECT_EQ(proxy.ClosedByClient(), open);

        // A commit after the stop reaches nobody; what was queued before the stop is dropped.
        const size_t docs = log.Docs.size();
        const size_t states = log.States.size();
        proxy.SetHoldServerData(false);
        ASSERT_TRUE(CommitSync(QStringLiteral("late"), QStringLiteral("zu spät")));
        QCoreApplication::processEvents();
        EXPECT_EQ(log.Docs.size(), docs);
        EXPECT_EQ(log.States.size(), states);
        EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('\n').toStdString();
        // Stopping again, and freeing the stopped listener, are harmless.
        listener->StopListener();
        listener.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(log.Stops.size(), 1);
    }
}

// The database object's stop keeps the subscriptions for the next start, or drops them.
TEST_F(ListenerEmulator, StopKeepsOrDropsTheSubscriptions)
{
    ASSERT_TRUE(CommitSync(QStringLiteral("one"), QStringLiteral("1")));
    TListenLog first;
    Db->SubscribeQuery(SyncQuery(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), first.OnChanged(), first.OnDeleted(),
                       Parent);
    Db->StartListener(TOnStopListenEvent(), first.OnError(), TOnAuthRevokedEvent(), first.OnState());
    ASSERT_TRUE(first.WaitForDocs(1));

    // Kept: the next start delivers the new document only, the one before is not handed again.
    Db->StopListener(false);
    ASSERT_TRUE(CommitSync(QStringLiteral("two"), QStringLiteral("2")));
    Db->StartListener(TOnStopListenEvent(), first.OnError(), TOnAuthRevokedEvent(), first.OnState());
    ASSERT_TRUE(first.WaitForDocs(2));
    EXPECT_EQ(first.Ids(), QStringList({"one", "two"}));

    // Dropped: a new subscription under another parent is all there is.
    Db->StopListener(true);
    const TRequestResourceParam otherParent = {Coll, QStringLiteral("-other")};
    TListenLog second;
    const TRequestResourceParam keep = Parent;
    Parent = otherParent;
    ASSERT_TRUE(CommitSync(QStringLiteral("three"), QStringLiteral("3")));
    Parent = keep;
    ASSERT_TRUE(CommitSync(QStringLiteral("four"), QStringLiteral("4")));
    const quint32 id = Db->SubscribeQuery(SyncQuery(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), second.OnChanged(),
                                          second.OnDeleted(), otherParent);
    EXPECT_EQ(id, 2u);
    Db->StartListener(TOnStopListenEvent(), second.OnError(), TOnAuthRevokedEvent(), second.OnState());
    ASSERT_TRUE(second.WaitForDocs(1));
    ASSERT_TRUE(WaitUntil([&] { return second.Connected(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(second.Ids(), QStringList({"three"}));
    EXPECT_EQ(first.Ids(), QStringList({"one", "two"}));
    EXPECT_TRUE(first.Errors.isEmpty() && second.Errors.isEmpty());
    EXPECT_TRUE(Db->GetTimeStampOfLastAccess().isValid());
}

// A subscribed document: its changes, then its deletion with the server's time.
TEST_F(ListenerEmulator, DocumentTargetSeesChangeAndDelete)
{
    Db->InsertOrUpdateDocumentSynchronous(NewDoc(QStringLiteral("watched"), {{"N", TFirestoreValue::SetInteger(1)}}));
    TListenLog log;
    Db->SubscribeDocument({Coll, QStringLiteral("watched")}, log.OnChanged(), log.OnDeleted());
    Db->StartListener(TOnStopListenEvent(), log.OnError(), TOnAuthRevokedEvent(), log.OnState());
    ASSERT_TRUE(log.WaitForDocs(1));
    Writer->InsertOrUpdateDocumentSynchronous(NewDoc(QStringLiteral("watched"), {{"N", TFirestoreValue::SetInteger(2)}}));
    ASSERT_TRUE(log.WaitForDocs(2));
    EXPECT_EQ(log.Docs[0].Doc->GetIntegerValue("N"), 1);
    EXPECT_EQ(log.Docs[1].Doc->GetIntegerValue("N"), 2);

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    Writer->DeleteSynchronous({Coll, QStringLiteral("watched")});
    ASSERT_TRUE(WaitUntil([&] { return !log.Deleted.isEmpty(); }));
    EXPECT_EQ(log.Deleted, QStringList{FullName({Coll, QStringLiteral("watched")})});
    EXPECT_TRUE(log.DeleteTimes[0].isValid());
    EXPECT_GT(log.DeleteTimes[0], before);
    EXPECT_EQ(log.Docs.size(), 2u);
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('\n').toStdString();
    EXPECT_TRUE(log.OnMainThread);
}
