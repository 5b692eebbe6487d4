// The debug channel and the realtime database's subscription.
//
// BM_DebugSenderWithoutListener  10,000 debug lines while no logger listens: one connection
//                                attempt, every other line dropped at once
// BM_ListenInitialPut            a subscription whose server opens with one 50 MB "put" event, sent
//                                by the scripted server in 16 KiB pieces: from the start of the
//                                listener until the event's object reached the main thread's
//                                callback. In the same run curl -sN reads the same stream (closed
//                                after the event) for comparison; the listener's peak memory is
//                                measured against the size of the event
//                                Arg 0: an object of journal-like records; Arg 1: the same bytes
//                                as one long text (the stream without the building of many JSON
//                                values)
// BM_ParseInitialPut             the listener's own work on the same event without any network:
//                                cut into 16 KiB pieces, taken apart and read as JSON
// BM_ParseLibraryReference       the JSON library's own reader on the same data text
//
// The scripted server runs in a child process (this program started with --serve), so the
// memory counted is the listener's alone.
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/JSONReader.h"
#include "cloud/client/RTDBListenerThread.h"
#include "base/GlobalDebug.h"
#include "bench/BenchMemory.h"
#include "tests/support/ScriptedServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <benchmark/benchmark.h>


#include <cstdio>
#include <stdexcept>

namespace {

constexpr qint64 EventBytes = 50 * 1024 * 1024;
constexpr int PieceBytes = 16 * 1024;

enum TShape { Records, Blob };

// "event: put", "data: " and about EventBytes of JSON: an object of journal-like records, or one
// long text (the same bytes for the stream, far fewer JSON values to build).
QByteArray MakeEvent(TShape Shape)
{
    QByteArray out;
    out.reserve(EventBytes + 4096);
    out += "event: put\ndata: {\"path\":\"/\",\"data\":";
    const QByteArray text = "Besprechung mit dem Kunden zur Planung der n\\u00e4chsten Etappe, "
                            "Protokoll und offene Punkte nachgef\\u00fchrt";
    if (Shape == Blob) {
        out += '"';
        while (out.size() < EventBytes - 512)
            out += text + ' ';
        out += "\"}\n\n";
        return out;
    }
    out += '{';
    for (int i = 0; out.size() < EventBytes - 512; ++i) {
        if (i > 0)
            out += ',';
        out += "\"-NbK" + QByteArray::number(1000000 + i) + "xQz7aW\":{\"person\":\"Person " +
               QByteArray::number(i % 97) + "\",\"day\":" + QByteArray::number(45000 + i % 365) +
               ",\"start\":" + QByteArray::number(80000 + i % 50000) + ",\"end\":" +
               QByteArray::number(140000 + i % 50000) + ",\"cost\":\"Projekt " + QByteArray::number(4000 + i % 300) +
               "/Phase 2\",\"text\":\"" + text + "\"}";
    }
    out += "}}\n\n";
    return out;
}

// ---------------------------------------------------------------- the server process

int Serve()
{
    const QByteArray records = MakeEvent(Records);
    const QByteArray blob = MakeEvent(Blob);
    TestSupport::TScriptedServer server;
    server.SetHandler([&](const TestSupport::TRecordedRequest &r) {
        const QByteArray &event = r.Path().startsWith("/blob") ? blob : records;
        auto stream = std::make_shared<TestSupport::TScriptedStream>();
        for (int at = 0; at < event.size(); at += PieceBytes)
            stream->Send(event.mid(at, PieceBytes));
        // curl asks for the end of the stream; the listener keeps it open.
        if (r.Query().contains("close=1"))
            stream->Close();
        return TestSupport::TScriptedReply::Streamed(stream);
    });
    std::printf("PORT %u %lld\n", unsigned(server.Port()), static_cast<long long>(records.size()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct TServer {
    QProcess Process;
    QString BaseUrl;
    qint64 EventSize = 0;

    TServer()
    {
        Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
        if (!Process.waitForStarted() || !Process.waitForReadyRead(120000))
            throw std::runtime_error("the scripted server did not start");
        const QList<QByteArray> words = Process.readLine().trimmed().split(' ');
        BaseUrl = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words.value(1));
        EventSize = words.value(2).toLongLong();
    }
    ~TServer()
    {
        Process.kill();
        Process.waitForFinished();
    }
};

TServer &Server()
{
    static TServer server;
    return server;
}

// ---------------------------------------------------------------- benchmarks

void BM_DebugSenderWithoutListener(benchmark::State &State)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    for (auto _ : State) {
        TGlobalDebugSender sender(atWinClient, QStringLiteral("localhost"), port);
        for (int i = 0; i < 10000; ++i)
            sender.OutputDebugStr(ctInfo, QStringLiteral("TDataMain"), QStringLiteral("Zeile %1").arg(i));
        if (sender.ConnectAttempts() != 1)
            State.SkipWithError("more than one connection attempt");
    }
    State.SetItemsProcessed(State.iterations() * 10000);
}
BENCHMARK(BM_DebugSenderWithoutListener)->Unit(benchmark::kMillisecond);

void BM_ListenInitialPut(benchmark::State &State)
{
    TServer &server = Server();
    const QString node = State.range(0) == Blob ? QStringLiteral("blob") : QStringLiteral("big");
    double curlMs = 0;
    double peakMb = 0;
    for (auto _ : State) {
        State.PauseTiming();
        // The same stream through curl.
        QElapsedTimer curlTimer;
        curlTimer.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sN"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                            server.BaseUrl + QLatin1Char('/') + node + QStringLiteral(".json?close=1")});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
            State.SkipWithError("curl failed");
        curlMs += double(curlTimer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const qint64 baseKb = BenchMemory::StartPeak();
        State.ResumeTiming();

        bool received = false;
        size_t members = 0;
        {
            TRTDBListenerThread listener(server.BaseUrl, nullptr);
            listener.RegisterEvents(
                {node},
                [&](const QString &, const TRequestResourceParam &, const TJSON &obj) {
                    members = obj["data"].is_string() ? 1 : obj["data"].size();
                    received = true;
                },
                TOnStopListenEvent(), nullptr, nullptr, nullptr);
            listener.Start();
            QElapsedTimer deadline;
            deadline.start();
            while (!received && deadline.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            State.PauseTiming();
            peakMb += BenchMemory::PeakMb(baseKb);
            listener.StopListener(0);
        }
        QCoreApplication::processEvents();
        if (!received || members == 0)
            State.SkipWithError("the event did not arrive");
        State.ResumeTiming();
    }
    const double n = double(State.iterations());
    State.counters["curl_ms"] = curlMs / n;
    State.counters["peak_MB"] = peakMb / n;
    State.counters["event_MB"] = double(server.EventSize) / (1024.0 * 1024.0);
    State.counters["peak_per_event"] = (peakMb / n) / (double(server.EventSize) / (1024.0 * 1024.0));
    State.SetBytesProcessed(State.iterations() * server.EventSize);
}
BENCHMARK(BM_ListenInitialPut)->Arg(Records)->Arg(Blob)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ParseInitialPut(benchmark::State &State)
{
    const QByteArray event = MakeEvent(TShape(State.range(0)));
    for (auto _ : State) {
        TRTDBEventParser parser;
        TRTDBEventParser::TEvent e;
        size_t members = 0;
        for (int at = 0; at < event.size(); at += PieceBytes) {
            parser.Append(event.constData() + at, std::min<qint64>(PieceBytes, event.size() - at));
            while (parser.Next(e)) {
                const std::optional<TJSON> obj = ReadJSON(e.Data);
                members = obj ? (*obj)["data"].size() : 0;
            }
        }
        benchmark::DoNotOptimize(members);
    }
    State.SetBytesProcessed(State.iterations() * event.size());
}
BENCHMARK(BM_ParseInitialPut)->Arg(Records)->Arg(Blob)->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison: the JSON library's own reader into its unordered JSON type (which has no
// quadratic member lookup) on the same data text.
void BM_ParseLibraryReference(benchmark::State &State)
{
    const QByteArray event = MakeEvent(Records);
    const int from = event.indexOf("data: ") + 6;
    const std::string_view data(event.constData() + from, size_t(event.size() - from - 2));
    for (auto _ : State) {
        const nlohmann::json obj = nlohmann::json::parse(data.begin(), data.end());
        benchmark::DoNotOptimize(obj["data"].size());
    }
    State.SetBytesProcessed(State.iterations() * qint64(data.size()));
}
BENCHMARK(BM_ParseLibraryReference)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0)
        return Serve();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
