// The Firestore listen channel on a large initial snapshot: up to 20,000 sync documents of one
// account in the emulator, subscribed with the synchronisation's query ("syncs" newer than a
// time, ordered by "Updated").
//
// BM_CommitSyncDocs       writing the 20,000 documents with batched commits (each document and
//                         the server time of its "Updated", as the synchronisation writes them)
// BM_ListenInitialSnapshot the whole way: from StartListener until every document reached the
//                         main thread's callback; meanwhile a 1 ms timer on the main thread
//                         records the longest gap between two turns of its event loop
// BM_ListenOnListenerThread the same with the callback on the listener thread (no hand-over)
// BM_ParseSnapshot        the listener thread's own work without any network: the stream of the
//                         snapshot (recorded once through a relay) cut into telegrams and made
//                         into documents as the listener does
//
// Starts its own Firestore emulator through tests/support/firestore_emulator.sh in a work folder
// under the build folder and stops it at the end, after a failure and on SIGINT or SIGTERM.
#include "bench/BenchCloud.h"
#include "cloud/client/Document.h"
#include "cloud/client/FSListenerThread.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Firestore.h"
#include "cloud/client/Services.h"
#include "cloud/client/StructuredQuery.h"
#include "tests/support/TcpProxy.h"
#include "cloud/client/WriteTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The snapshot asked for. The emulator cannot deliver it: its web channel holds at most 10,000
// messages waiting to be sent and aborts the channel when a result is larger (one message per
// document; it logs "too many pending messagings in the back channel"). The listening runs
// therefore also take 5,000 and 9,900 documents (just under that limit), and the 20,000 run
// comes last and ends at the first error with its text.
constexpr int SnapshotDocs = 20000;
constexpr int LargestDeliverable = 9900;
// Two writes per document (the document and the transform of "Updated"): 250 documents are the
// 500 writes the service takes in one commit.
constexpr int DocsPerCommit = 250;
// Longest wait for one snapshot before a run counts as failed.
constexpr int DeadlineMs = 3 * 60 * 1000;

const QString ProjectID = QStringLiteral("demo-horalog");
using BenchCloud::Ms;
using BenchCloud::TEmulator;
using BenchCloud::TLoopProbe;
const TEmulator *gEmulator = nullptr;
// The emulator's address, and a relay in front of it that records what it sends.
QString gEmulatorUrl;
TestSupport::TTcpProxy *gEmulatorRelay = nullptr;


// ---------------------------------------------------------------- the documents

// The synchronisation's query on "syncs" under the account's document.
IStructuredQueryPtr SyncQuery()
{
    return TStructuredQuery::CreateForCollection(QStringLiteral("syncs"), false)
        ->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter(QStringLiteral("Updated"), woGreaterThan,
                                                                 QDateTime::fromSecsSinceEpoch(0, Qt::UTC)))
        ->OrderBy(QStringLiteral("Updated"), odAscending);
}

TRequestResourceParam AccountPath(const QString &Account)
{
    return {QStringLiteral("licenses"), QLatin1Char('-') + Account};
}

// A journal entry's sync document as the synchronisation stores it: the sender, the three sync
// identifiers, date and times in PI, the encrypted text in Blob.
IFirestoreDocumentPtr SyncDoc(const TFirestoreDatabase &Db, const QString &Account, int No)
{
    auto doc = TFirestoreDocument::Create(
        AccountPath(Account) + QStringList{QStringLiteral("syncs"), TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID)},
        Db);
    doc->AddOrUpdateField(QStringLiteral("Created"), TFirestoreValue::SetString(QStringLiteral("Xq3bT0bHwPZk4S2cQ1mJvK8aY7d2")));
    doc->AddOrUpdateField(QStringLiteral("DBID"), TFirestoreValue::SetString(QStringLiteral("nR0c8oWw2eUq6ZbLk5yPsA==")));
    doc->AddOrUpdateField(QStringLiteral("Instance"), TFirestoreValue::SetString(QStringLiteral("3f9a1c0e7b4d2a6f8e1c3b5d7f9a0c2e")));
    doc->AddOrUpdateField(QStringLiteral("SynchOp"), TFirestoreValue::SetInteger(0));
    doc->AddOrUpdateField(QStringLiteral("PersSID"), TFirestoreValue::SetString(QStringLiteral("-Nq8ZkT3bW1xYc5vR7mJpL0a")));
    doc->AddOrUpdateField(QStringLiteral("CostSID"), TFirestoreValue::SetString(QStringLiteral("-Nq8ZlA9cV2wXd6uS8nKqM1b")));
    doc->AddOrUpdateField(QStringLiteral("CatSID"), TFirestoreValue::SetString(QStringLiteral("-Nq8ZmB0dU3vWe7tT9oLrN2c")));
    const qint64 day = 45000 + No / 8;
    const qint64 start = 7 * 10000 + (No % 8) * 10000;
    doc->AddOrUpdateField(QStringLiteral("PI"), TFirestoreValue::SetArray({TFirestoreValue::SetInteger(day),
                                                                           TFirestoreValue::SetInteger(start),
                                                                           TFirestoreValue::SetInteger(start + 9500),
                                                                           TFirestoreValue::SetInteger(0),
                                                                           TFirestoreValue::SetInteger(0),
                                                                           TFirestoreValue::SetInteger(0)}));
    doc->AddOrUpdateField(QStringLiteral("Blob"),
                          TFirestoreValue::SetString(QStringLiteral("U2FsdGVkX1+3v0c2kq1YyJm8d0ZQ5o3Xh0v9nq5s1wE=%1").arg(No)));
    return doc;
}

// Writes Count documents into the account's "syncs" with Threads writers, each committing
// DocsPerCommit documents at a time. Returns the number of commits.
int WriteSyncDocs(const QString &Account, int Count, int Threads)
{
    auto db = TFirestoreDatabase::Create(ProjectID, nullptr);
    const int commits = (Count + DocsPerCommit - 1) / DocsPerCommit;
    std::atomic<int> next{0};
    std::mutex lock;
    std::string failure;
    std::vector<std::thread> writers;
    for (int w = 0; w < Threads; ++w)
        writers.emplace_back([&] {
            try {
                for (int c = next++; c < commits; c = next++) {
                    IFirestoreWriteTransactionPtr t = db->BeginWriteTransaction();
                    for (int i = c * DocsPerCommit; i < std::min(Count, (c + 1) * DocsPerCommit); ++i) {
                        IFirestoreDocumentPtr doc = SyncDoc(*db, Account, i);
                        t->UpdateDoc(doc);
                        t->TransformDoc(doc->DocumentName(true),
                                        TFirestoreDocTransform::Create()->SetServerTime(QStringLiteral("Updated")));
                    }
                    db->CommitWriteTransactionSynchronous(t);
                }
            } catch (const std::exception &e) {
                std::lock_guard<std::mutex> guard(lock);
                failure = e.what();
                next = commits;
            }
        });
    for (std::thread &w : writers)
        w.join();
    if (!failure.empty())
        throw std::runtime_error("commit failed: " + failure);
    return commits;
}

QString NewAccount() { return QStringLiteral("bench") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID); }

// The accounts that hold a snapshot of a given size; each written once, the one of 20,000 by the
// first complete BM_CommitSyncDocs run or here.
std::map<int, QString> gSnapshotAccounts;

QString SnapshotAccount(int Docs)
{
    QString &account = gSnapshotAccounts[Docs];
    if (account.isEmpty()) {
        const QString name = NewAccount();
        QElapsedTimer clock;
        clock.start();
        WriteSyncDocs(name, Docs, 8);
        std::fprintf(stderr, "Snapshot of %d documents written in %.1f s\n", Docs, clock.elapsed() / 1000.0);
        account = name;
    }
    return account;
}

// ---------------------------------------------------------------- writing

// Writing 20,000 documents into a new account with 1 to 16 writers. The first
// complete run's account becomes the snapshot of the listening runs.
void BM_CommitSyncDocs(benchmark::State &state)
{
    // The emulator compiles its code paths on first use; a few commits first keep that out of
    // whichever run comes first.
    static const bool warmedUp = [] {
        WriteSyncDocs(NewAccount(), 4 * DocsPerCommit, 4);
        return true;
    }();
    (void)warmedUp;
    const int threads = int(state.range(0));
    int commits = 0;
    double seconds = 0;
    for (auto _ : state) {
        const QString account = NewAccount();
        QElapsedTimer clock;
        clock.start();
        try {
            commits = WriteSyncDocs(account, SnapshotDocs, threads);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
        seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (gSnapshotAccounts[SnapshotDocs].isEmpty())
            gSnapshotAccounts[SnapshotDocs] = account;
    }
    state.counters["docs_per_s"] = SnapshotDocs / seconds;
    state.counters["ms_per_commit"] = seconds * 1000.0 / commits * threads;
}
BENCHMARK(BM_CommitSyncDocs)->ArgName("writers")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---------------------------------------------------------------- listening

// What one listening run received. With events on the main thread every member is touched
// there only; on the listener thread the count is atomic and the rest taken under the lock.
struct TReceipt {
    std::atomic<int> Count{0};
    std::mutex Lock;
    std::set<QString> Names;
    QStringList Errors;
    bool OnMainThread = true;
    int Disconnects = 0;
    qint64 FirstNs = -1;
    qint64 LastNs = -1;
};

struct TListenResult {
    bool Ok = false;
    QString Failure;
    double FirstMs = 0;
    double AllMs = 0;
    double MaxGapMs = 0;
    int Over50 = 0;
    int Disconnects = 0;
};

// Subscribes the snapshot account's "syncs" on a new database object, starts the listener and
// waits until every document was delivered (to the main thread, or on the listener thread when
// OnListenerThread). The time runs from StartListener to the last delivery.
TListenResult Listen(int Docs, bool OnListenerThread)
{
    TListenResult result;
    auto db = TFirestoreDatabase::Create(ProjectID, nullptr);
    TReceipt r;
    QEventLoop loop;
    QElapsedTimer clock;
    TFirestoreDatabase *dbp = db.get();

    auto onChanged = [&r, &loop, &clock, dbp, Docs](IFirestoreDocumentPtr doc) {
        // What the synchronisation reads first of every document it receives.
        const QString name = doc->DocumentName(false);
        const QDateTime updated = doc->GetTimeStampValueDef(QStringLiteral("Updated"), QDateTime());
        const bool pending = dbp->CheckListenerHasUnprocessedDocuments();
        const qint64 now = clock.nsecsElapsed();
        std::lock_guard<std::mutex> guard(r.Lock);
        r.OnMainThread = r.OnMainThread && TFirebaseHelpers::IsMainThread();
        if (r.FirstNs < 0)
            r.FirstNs = now;
        r.LastNs = now;
        if (!updated.isValid())
            r.Errors << QStringLiteral("a document without \"Updated\"");
        r.Names.insert(name);
        const int count = ++r.Count;
        if (count == 1 && !pending)
            r.Errors << QStringLiteral("no further documents reported pending after the first one");
        if (count == Docs) {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    };
    // An error ends the run: the listener would only open the channel again and again.
    auto onError = [&r, &loop](const QString &, const QString &Message) {
        std::lock_guard<std::mutex> guard(r.Lock);
        r.Errors << Message;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    // A channel given up (after 61 s of silence) and opened again.
    auto onState = [&r](bool Connected) {
        std::lock_guard<std::mutex> guard(r.Lock);
        if (!Connected)
            ++r.Disconnects;
    };
    db->SubscribeQuery(SyncQuery(), onChanged, TOnDeletedDocument(), AccountPath(SnapshotAccount(Docs)));

    TLoopProbe probe;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(DeadlineMs);
    probe.Start();
    clock.start();
    db->StartListener(TOnStopListenEvent(), onError, TOnAuthRevokedEvent(), onState, OnListenerThread);
    if (r.Count < Docs)
        loop.exec();
    probe.Stop();
    db->StopListener();

    std::lock_guard<std::mutex> guard(r.Lock);
    result.FirstMs = Ms(r.FirstNs);
    result.AllMs = Ms(r.LastNs);
    result.MaxGapMs = probe.MaxGapMs();
    result.Over50 = probe.Over50();
    result.Disconnects = r.Disconnects;
    if (r.Count != Docs)
        result.Failure = QStringLiteral("%1 of %2 documents delivered").arg(r.Count.load()).arg(Docs);
    else if (int(r.Names.size()) != Docs)
        result.Failure = QStringLiteral("%1 different documents delivered").arg(r.Names.size());
    else if (r.OnMainThread == OnListenerThread)
        result.Failure = QStringLiteral("callbacks on the wrong thread");
    if (!r.Errors.isEmpty())
        result.Failure += QStringLiteral(" errors: ") + r.Errors.join(QStringLiteral("; "));
    result.Ok = result.Failure.isEmpty();
    return result;
}

void ReportListen(benchmark::State &state, int Docs, const TListenResult &r)
{
    if (!r.Ok) {
        QString text = r.Failure;
        if (gEmulator->ChannelOverflowLogged())
            text += QStringLiteral(" (the emulator logged: too many pending messages in the back channel)");
        state.SkipWithError(text.toStdString().c_str());
        return;
    }
    state.SetIterationTime(r.AllMs / 1000.0);
    state.counters["first_doc_ms"] = r.FirstMs;
    state.counters["all_docs_ms"] = r.AllMs;
    state.counters["max_stall_ms"] = r.MaxGapMs;
    state.counters["stalls_over_50ms"] = r.Over50;
    state.counters["docs_per_s"] = Docs / (r.AllMs / 1000.0);
}

// Over all runs of a benchmark: the slowest run and the channels given up on the way.
struct TListenTotals {
    double SlowestMs = 0;
    double WorstStallMs = 0;
    int Disconnects = 0;
    void Add(const TListenResult &r)
    {
        SlowestMs = std::max(SlowestMs, r.AllMs);
        WorstStallMs = std::max(WorstStallMs, r.MaxGapMs);
        Disconnects += r.Disconnects;
    }
    void Report(benchmark::State &state) const
    {
        state.counters["slowest_run_ms"] = SlowestMs;
        state.counters["worst_stall_ms"] = WorstStallMs;
        state.counters["channels_reopened"] = Disconnects;
    }
};

// The whole way to the main thread. first_doc_ms, all_docs_ms and max_stall_ms are those of the
// last run (max_stall_ms: the longest gap between two turns of the main thread's event loop);
// slowest_run_ms, worst_stall_ms and channels_reopened cover every run.
void BM_ListenInitialSnapshot(benchmark::State &state)
{
    const int docs = int(state.range(0));
    SnapshotAccount(docs);
    TListenTotals totals;
    for (auto _ : state) {
        const TListenResult r = Listen(docs, false);
        ReportListen(state, docs, r);
        if (!r.Ok)
            break;
        totals.Add(r);
    }
    totals.Report(state);
}
BENCHMARK(BM_ListenInitialSnapshot)->ArgName("docs")->Arg(5000)->Arg(LargestDeliverable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the callback on the listener thread: the difference to the run above is the
// hand-over to the main thread.
void BM_ListenOnListenerThread(benchmark::State &state)
{
    const int docs = int(state.range(0));
    SnapshotAccount(docs);
    TListenTotals totals;
    for (auto _ : state) {
        const TListenResult r = Listen(docs, true);
        ReportListen(state, docs, r);
        if (!r.Ok)
            break;
        totals.Add(r);
    }
    totals.Report(state);
}
BENCHMARK(BM_ListenOnListenerThread)->ArgName("docs")->Arg(5000)->Arg(LargestDeliverable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- the received stream

// The bodies of the long polls that carried the snapshot (the emulator ends a long poll now and
// then; the next one continues), each in the chunks the emulator sent, for BM_ParseSnapshot.
// Taken once from a listening run through a relay that records what the emulator sends.
using TPolls = std::vector<std::vector<QByteArray>>;
TPolls gPolls;

// Cuts what the emulator sent over the relay into HTTP responses and returns the body chunks of
// those that carry document changes.
TPolls PollBodies(const QByteArray &Data)
{
    TPolls polls;
    int at = 0;
    while (at < Data.size()) {
        const int headEnd = Data.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        const QByteArray head = Data.mid(at, headEnd - at).toLower();
        at = headEnd + 4;
        std::vector<QByteArray> chunks;
        if (head.contains("transfer-encoding: chunked")) {
            // The long poll was cut off by the stop: its last chunk may be incomplete.
            for (;;) {
                const int lineEnd = Data.indexOf("\r\n", at);
                bool ok = false;
                const int size = lineEnd < 0 ? 0 : Data.mid(at, lineEnd - at).trimmed().toInt(&ok, 16);
                if (!ok || size == 0 || lineEnd + 2 + size > Data.size()) {
                    at = ok ? lineEnd + 2 + size + 2 : int(Data.size());
                    break;
                }
                chunks.push_back(Data.mid(lineEnd + 2, size));
                at = lineEnd + 2 + size + 2;
            }
        } else {
            const int cl = head.indexOf("content-length:");
            const int size = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
            chunks.push_back(Data.mid(at, size));
            at += size;
        }
        for (const QByteArray &c : chunks)
            if (c.contains("\"documentChange\"")) {
                polls.push_back(std::move(chunks));
                break;
            }
    }
    return polls;
}

const TPolls &ReceivedStream()
{
    if (gPolls.empty()) {
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, gEmulatorRelay->BaseUrl());
        const TListenResult r = Listen(LargestDeliverable, true);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, gEmulatorUrl);
        if (!r.Ok)
            throw std::runtime_error("listening through the relay failed: " + r.Failure.toStdString());
        gPolls = PollBodies(gEmulatorRelay->ServerData());
    }
    return gPolls;
}

// The listener thread's own work on the received stream: cutting it into telegrams and making
// a document of every change (with its name and version), chunk by chunk as it arrived.
void BM_ParseSnapshot(benchmark::State &state)
{
    try {
        ReceivedStream();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    if (gPolls.empty()) {
        state.SkipWithError("the long poll's body was not found in the relayed data");
        return;
    }
    // Split into the cutting of telegrams (the JSON parse of each message included) and the
    // making of documents.
    qint64 telegramNs = 0;
    qint64 documentNs = 0;
    qint64 largestMessage = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        TFSTelegramParser::TTelegram telegram;
        int docs = 0;
        for (const auto &poll : gPolls) {
          TFSTelegramParser parser;
          for (const QByteArray &chunk : poll) {
            parser.Append(chunk);
            largestMessage = std::max(largestMessage, parser.Buffered());
            for (;;) {
                clock.start();
                const bool more = parser.Next(telegram);
                telegramNs += clock.nsecsElapsed();
                if (!more)
                    break;
                clock.start();
                const TJSON &content = telegram.Content;
                for (const TJSON &t : content.is_array() ? content : TJSON::array({content})) {
                    if (!t.is_object() || t.empty() || t.begin().key() != "documentChange")
                        continue;
                    const TJSON &doc = t.begin().value().at("document");
                    IFirestoreDocumentPtr d = TFirestoreDocument::CreateFromJSONObj(doc);
                    benchmark::DoNotOptimize(d->DocumentName(true));
                    benchmark::DoNotOptimize(doc.value("updateTime", std::string()));
                    ++docs;
                }
                documentNs += clock.nsecsElapsed();
            }
          }
        }
        if (docs != LargestDeliverable) {
            state.SkipWithError(QStringLiteral("%1 documents parsed").arg(docs).toStdString().c_str());
            break;
        }
    }
    qint64 bytes = 0;
    int chunks = 0;
    for (const auto &poll : gPolls)
        for (const QByteArray &chunk : poll) {
            bytes += chunk.size();
            ++chunks;
        }
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["telegrams_ms"] = Ms(telegramNs) / runs;
    state.counters["documents_ms"] = Ms(documentNs) / runs;
    state.counters["chunks"] = chunks;
    state.counters["long_polls"] = double(gPolls.size());
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["largest_buffered_MB"] = double(largestMessage) / 1e6;
}
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

// The full snapshot, last: after the emulator aborted a channel for its size, it leaves later
// listen channels waiting for ever.
BENCHMARK(BM_ListenInitialSnapshot)->ArgName("docs")->Arg(SnapshotDocs)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchCloud::StopEmulatorOnSignals();
    int exitCode = 0;
    TEmulator emulator(QStringLiteral(HORALOG_BENCH_EMULATOR_DIR), QStringLiteral(HORALOG_SOURCE_DIR));
    gEmulator = &emulator;
    try {
        emulator.Start();
        gEmulatorUrl = emulator.BaseUrl();
        TestSupport::TTcpProxy relay(emulator.Port());
        gEmulatorRelay = &relay;
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, gEmulatorUrl);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, gEmulatorUrl);
        benchmark::RunSpecifiedBenchmarks();
        gEmulatorRelay = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_listener: %s\n", e.what());
        exitCode = 1;
    }
    benchmark::Shutdown();
    emulator.Stop();
    return exitCode;
}
