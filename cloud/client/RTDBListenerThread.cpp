#include "cloud/client/RTDBListenerThread.h"

#include "cloud/client/JSONReader.h"
#include "cloud/client/ListenerThreads.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/RealTimeDB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The longest excerpt of received data that goes into an error text.
constexpr int ExcerptChars = 200;
constexpr qint64 ReadBufferBytes = 1024 * 1024;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QDateTime LocalFromMs(qint64 Ms)
{
    return Ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(Ms, Qt::LocalTime);
}

QString Excerpt(std::string_view Text)
{
    QString s = QString::fromUtf8(Text.data(), int(std::min<size_t>(Text.size(), ExcerptChars * 4)));
    if (s.size() > ExcerptChars)
        s = s.left(ExcerptChars) + QStringLiteral("...");
    return s;
}

} // namespace

// ================================================================ event parser

void TRTDBEventParser::Append(const char *Data, qint64 Size)
{
    if (Size > 0)
        Append(QByteArray(Data, int(Size)));
}

void TRTDBEventParser::Append(const QByteArray &Data)
{
    if (Data.isEmpty())
        return;
    Compact();
    fPieces.push_back(Data); // shared, not copied
    fEnd += Data.size();
}

// Pieces wholly behind the event being assembled are let go.
void TRTDBEventParser::Compact()
{
    while (!fPieces.empty() && fBase + fPieces.front().size() <= fPos) {
        fBase += fPieces.front().size();
        fPieces.pop_front();
        if (fScanPiece > 0)
            --fScanPiece;
        else
            fScanPieceStart = fBase;
    }
}

void TRTDBEventParser::Reset()
{
    fPieces.clear();
    fBase = 0;
    fEnd = 0;
    fPos = 0;
    fScan = 0;
    fScanPiece = 0;
    fScanPieceStart = 0;
    fLineStart = 0;
    fSkipLF = false;
    fLines = 0;
}

qint64 TRTDBEventParser::Buffered() const { return fEnd - fPos; }

std::vector<std::string_view> TRTDBEventParser::Views(qint64 From, qint64 To, std::vector<QByteArray> *Holders) const
{
    std::vector<std::string_view> views;
    qint64 start = fBase;
    for (const QByteArray &piece : fPieces) {
        const qint64 end = start + piece.size();
        if (end > From && start < To) {
            const qint64 a = std::max(From, start);
            const qint64 b = std::min(To, end);
            views.emplace_back(piece.constData() + (a - start), size_t(b - a));
            if (Holders)
                Holders->push_back(piece);
        }
        if (end >= To)
            break;
        start = end;
    }
    return views;
}

bool TRTDBEventParser::StartsWith(qint64 From, qint64 To, std::string_view Prefix) const
{
    if (To - From < qint64(Prefix.size()))
        return false;
    std::string head;
    for (std::string_view v : Views(From, From + qint64(Prefix.size())))
        head.append(v);
    return head == Prefix;
}

bool TRTDBEventParser::Next(TEvent &Event)
{
    Compact();
    qint64 &pieceStart = fScanPieceStart;
    while (fScan < fEnd) {
        const QByteArray &piece = fPieces[fScanPiece];
        const qint64 pieceEnd = pieceStart + piece.size();
        if (fScan >= pieceEnd) {
            pieceStart = pieceEnd;
            ++fScanPiece;
            continue;
        }
        const char *buf = piece.constData();
        if (fSkipLF) {
            fSkipLF = false;
            if (buf[fScan - pieceStart] == '\n') {
                ++fScan;
                fLineStart = fScan;
                continue;
            }
        }
        // The next line end in this piece: memchr for each of the two characters, the nearer
        // one counts.
        const char *from = buf + (fScan - pieceStart);
        const size_t rest = size_t(pieceEnd - fScan);
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', rest));
        const size_t crRange = lf ? size_t(lf - from) : rest;
        const char *cr = static_cast<const char *>(std::memchr(from, '\r', crRange));
        const char *eol = cr ? cr : lf;
        if (!eol) {
            fScan = pieceEnd;
            continue;
        }
        const qint64 lineEnd = pieceStart + (eol - buf);
        fScan = lineEnd + 1;
        if (*eol == '\r')
            fSkipLF = true;
        const qint64 lineStart = fLineStart;
        fLineStart = fScan;
        if (lineEnd > lineStart) {
            if (fLines < 2) {
                fLine[fLines][0] = lineStart;
                fLine[fLines][1] = lineEnd;
            }
            ++fLines;
            continue;
        }
        // An empty line: the end of an event, or a blank between two.
        const int lines = fLines;
        fLines = 0;
        fPos = fScan;
        if (lines == 0)
            continue;
        static constexpr std::string_view EventPrefix = "event: ";
        static constexpr std::string_view DataPrefix = "data: ";
        Event = TEvent();
        Event.Named = StartsWith(fLine[0][0], fLine[0][1], EventPrefix);
        if (Event.Named)
            for (std::string_view v : Views(fLine[0][0] + qint64(EventPrefix.size()), fLine[0][1]))
                Event.Name.append(v);
        if (lines >= 2 && StartsWith(fLine[1][0], fLine[1][1], DataPrefix))
            Event.Data = Views(fLine[1][0] + qint64(DataPrefix.size()), fLine[1][1], &Event.DataPieces);
        // The event holds what it needs; a large one is then kept only as long as it is read.
        Compact();
        return true;
    }
    return false;
}

std::string TRTDBEventParser::TEvent::DataText() const
{
    std::string text;
    for (std::string_view v : Data)
        text.append(v);
    return text;
}

// ================================================================ listener thread

// What the thread shares with the calls it queues to the main thread and with the stop: a call
// that reaches the main thread after a stop began does nothing.
struct TRTDBListenerThread::TShared : TListenerShared {};

// What the listener's thread works on. The thread keeps it alive until its last line, so the
// listener object may go away while a callback runs on the thread.
class TRTDBListenerThread::TCore {
public:
    TCore(const QString &BaseURL, IFirebaseAuthenticationPtr Auth, int IdleTimeoutMs, int FirstPauseMs,
          int MaxPauseMs);

    bool Stopping() const;
    // Marks the stop and ends the running wait of the thread.
    void RequestStop();

    void Execute();
    void RunLoop(QNetworkAccessManager &Nam);
    void RunGet(QNetworkAccessManager &Nam);
    void OnRecData(QNetworkReply *Reply);
    void OnEndListenerGet(QNetworkReply *Reply);
    void Interprete(const TRTDBEventParser::TEvent &Event, const TRequestResourceParam &Path, QNetworkReply *Reply);
    void RenewToken();
    void AbortRequest(QNetworkReply *Reply);

    void Call(std::function<void()> Fn);
    // To the error event, or without one the log line.
    void ReportError(const QString &Id, const QString &Text, const QString &LogLine);
    void ReportState(bool Connected);
    void OnEndThread();

    // Set at construction or registration; read by the thread.
    const QString fBaseURL;
    const IFirebaseAuthenticationPtr fAuth;
    const int fIdleTimeoutMs;
    const int fFirstPauseMs;
    const int fMaxPauseMs;
    const std::shared_ptr<TShared> fShared;
    TListenerWaits fWaits;
    QString fURL;
    QString fRequestID;
    TRequestResourceParam fResParams;
    TOnRequestError fOnListenError;
    TOnStopListenEvent fOnStopListening;
    TNotifyEvent fOnStopListeningDeprecated;
    TOnReceiveEvent fOnListenEvent;
    TOnAuthRevokedEvent fOnAuthRevoked;
    TOnConnectionStateChange fOnConnectionStateChange;
    bool fDoNotSynchronizeEvents = false;

    // Listener thread only.
    TRTDBEventParser fParser;
    QNetworkReply *fReply = nullptr; // the running request
    bool fConnected = false;
    bool fRequireTokenRenew = false;
    bool fCloseRequest = false;   // the running request failed
    bool fCancelled = false;      // the running request was aborted by the listener itself
    bool fAbortAfterEvents = false;
    bool fGotData = false;        // the running request delivered stream data

    // Read by other threads; milliseconds since 1970, 0 = never.
    std::atomic<qint64> fLastKeepAliveMsg{0};
    std::atomic<qint64> fLastReceivedMsg{0};
    std::atomic<int> fLastPauseMs{0};
};

TRTDBListenerThread::TCore::TCore(const QString &BaseURL, IFirebaseAuthenticationPtr Auth, int IdleTimeoutMs,
                                  int FirstPauseMs, int MaxPauseMs)
    : fBaseURL(BaseURL), fAuth(std::move(Auth)),
      fIdleTimeoutMs(IdleTimeoutMs > 0 ? IdleTimeoutMs : DefaultIdleTimeoutMs),
      fFirstPauseMs(FirstPauseMs >= 0 ? FirstPauseMs : DefaultFirstPauseMs),
      fMaxPauseMs(std::max(MaxPauseMs, fFirstPauseMs)), fShared(std::make_shared<TShared>()),
      fWaits(*fShared, [this] {
          if (fReply && !fReply->isFinished())
              AbortRequest(fReply);
      })
{
}

TRTDBListenerThread::TRTDBListenerThread(const QString &FirebaseURL, IFirebaseAuthenticationPtr Auth,
                                         int IdleTimeoutMs, int FirstPauseMs, int MaxPauseMs)
    : fCore(std::make_shared<TCore>(
          FirebaseURL.endsWith(QLatin1Char('/')) ? FirebaseURL.left(FirebaseURL.size() - 1) : FirebaseURL,
          std::move(Auth), IdleTimeoutMs, FirstPauseMs, MaxPauseMs))
{
}

TRTDBListenerThread::~TRTDBListenerThread()
{
    StopListener(0);
    if (OnOwnThread())
        HandOverOwnThread(fThread.release());
}

bool TRTDBListenerThread::OnOwnThread() const { return fThread && QThread::currentThread() == fThread.get(); }

void TRTDBListenerThread::RegisterEvents(const TRequestResourceParam &ResParams, TOnReceiveEvent OnListenEvent,
                                         TOnStopListenEvent OnStopListening, TOnRequestError OnError,
                                         TOnAuthRevokedEvent OnAuthRevoked,
                                         TOnConnectionStateChange OnConnectionStateChange,
                                         bool DoNotSynchronizeEvents)
{
    if (fThread)
        throw ERTDBListener("RegisterEvents must not be called for started Listener");
    TCore &c = *fCore;
    c.fResParams = ResParams;
    // The same address rule as the single requests, so the root is "/.json".
    c.fURL = c.fBaseURL + TFirebaseHelpers::EncodeResourceParams(TRealTimeDB::JsonPath(ResParams));
    c.fRequestID = TFirebaseHelpers::ArrStrToCommaStr(ResParams);
    c.fOnListenEvent = std::move(OnListenEvent);
    c.fOnStopListening = std::move(OnStopListening);
    c.fOnStopListeningDeprecated = nullptr;
    c.fOnListenError = std::move(OnError);
    c.fOnAuthRevoked = std::move(OnAuthRevoked);
    c.fOnConnectionStateChange = std::move(OnConnectionStateChange);
    c.fDoNotSynchronizeEvents = DoNotSynchronizeEvents;
}

void TRTDBListenerThread::RegisterEvents(const TRequestResourceParam &ResParams, TOnReceiveEvent OnListenEvent,
                                         TNotifyEvent OnStopListening, TOnRequestError OnError,
                                         TOnAuthRevokedEvent OnAuthRevoked,
                                         TOnConnectionStateChange OnConnectionStateChange,
                                         bool DoNotSynchronizeEvents)
{
    RegisterEvents(ResParams, std::move(OnListenEvent), TOnStopListenEvent(), std::move(OnError),
                   std::move(OnAuthRevoked), std::move(OnConnectionStateChange), DoNotSynchronizeEvents);
    fCore->fOnStopListeningDeprecated = std::move(OnStopListening);
}

void TRTDBListenerThread::Start()
{
    if (fThread)
        throw ERTDBListener("A listener thread is started once");
    if (fCore->fURL.isEmpty())
        throw ERTDBListener("RegisterEvents first");
    if (fCore->Stopping())
        throw ERTDBListener("A stopped listener thread cannot be started");
    // The thread holds the core until its last line; the core goes with it when the listener
    // object is gone by then.
    fThread.reset(QThread::create([core = fCore]() mutable {
        core->Execute();
        core.reset();
    }));
    fThread->setObjectName(QStringLiteral("Kavro.RTListenerThread"));
    fThread->start();
}

void TRTDBListenerThread::StopListener(int TimeOutInMS)
{
    fCore->RequestStop();
    if (!fThread || OnOwnThread())
        return; // a callback on the listener's own thread: the thread ends when it returns
    const bool mainThread = TFirebaseHelpers::IsMainThread();
    for (int left = TimeOutInMS; left > 0 && fThread->isRunning(); left -= 5) {
        if (mainThread)
            TFirebaseHelpers::SleepAndMessageLoop(5);
        else
            QThread::msleep(5);
    }
    // The request is aborted, so the thread ends promptly; it is never left running.
    fThread->wait();
}

bool TRTDBListenerThread::IsRunning() const { return fThread && fThread->isRunning(); }

void TRTDBListenerThread::TCore::RequestStop()
{
    {
        std::lock_guard<std::mutex> guard(fShared->Lock);
        fShared->Stopping = true;
    }
    fWaits.Wake();
}

bool TRTDBListenerThread::TCore::Stopping() const { return fShared->IsStopping(); }

bool TRTDBListenerThread::StopWaiting() const { return fCore->Stopping(); }
QDateTime TRTDBListenerThread::LastKeepAliveMsg() const { return LocalFromMs(fCore->fLastKeepAliveMsg.load()); }
QDateTime TRTDBListenerThread::LastReceivedMsg() const { return LocalFromMs(fCore->fLastReceivedMsg.load()); }
TRequestResourceParam TRTDBListenerThread::ResParams() const { return fCore->fResParams; }
int TRTDBListenerThread::LastPauseMs() const { return fCore->fLastPauseMs.load(); }
QString TRTDBListenerThread::URL() const { return fCore->fURL; }
QString TRTDBListenerThread::RequestID() const { return fCore->fRequestID; }

int TRTDBListenerThread::NextPause(int PreviousPauseMs, int FirstPauseMs, int MaxPauseMs)
{
    if (PreviousPauseMs <= 0)
        return FirstPauseMs;
    return int(std::min<qint64>(qint64(PreviousPauseMs) * 2, MaxPauseMs));
}

TRequestResourceParam TRTDBListenerThread::EventPath(const QUrl &Address)
{
    QString path = Address.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.endsWith(QLatin1String(".json")))
        path.chop(5);
    return path.isEmpty() ? TRequestResourceParam() : path.split(QLatin1Char('/'));
}

void TRTDBListenerThread::TCore::AbortRequest(QNetworkReply *Reply)
{
    fCancelled = true;
    Reply->abort();
}

// ---------------------------------------------------------------- calls back

void TRTDBListenerThread::TCore::Call(std::function<void()> Fn)
{
    if (TFirebaseHelpers::AppIsTerminated())
        return;
    if (fDoNotSynchronizeEvents) {
        try {
            Fn();
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread event failed: ") + ExceptionMessage(e));
        }
        return;
    }
    PostUnlessStopped(fShared, QStringLiteral("RTDBListenerThread event failed"), std::move(Fn));
}

void TRTDBListenerThread::TCore::ReportError(const QString &Id, const QString &Text, const QString &LogLine)
{
    if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
        Call([OnError = fOnListenError, Id, Text] { OnError(Id, Text); });
    else
        TFirebaseHelpers::Log(LogLine);
}

void TRTDBListenerThread::TCore::ReportState(bool Connected)
{
    if (fOnConnectionStateChange)
        Call([OnState = fOnConnectionStateChange, Connected] { OnState(Connected); });
}

void TRTDBListenerThread::TCore::OnEndThread()
{
    if (TFirebaseHelpers::AppIsTerminated())
        return;
    TOnStopListenEvent onStop = fOnStopListening;
    TNotifyEvent onStopDeprecated = fOnStopListeningDeprecated;
    if (!onStop && !onStopDeprecated)
        return;
    // Queued also after a stop: the stop event is what a stop reports.
    NetTransfer::PostToMainThread([onStop, onStopDeprecated, id = fRequestID] {
        if (TFirebaseHelpers::AppIsTerminated())
            return;
        try {
            if (onStop)
                onStop(id);
            else
                onStopDeprecated();
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread stop event failed: ") + ExceptionMessage(e));
        }
    });
}

// ---------------------------------------------------------------- thread body

void TRTDBListenerThread::TCore::Execute()
{
    QObject context;
    QNetworkAccessManager nam;
    fWaits.SetContext(&context);
    try {
        RunLoop(nam);
    } catch (const std::exception &e) {
        const QString msg = ExceptionMessage(e);
        ReportError(fRequestID, msg,
                    TFirebaseHelpers::Format(QStringLiteral("RTDBListenerThread.Listener Event listener for %s failed: %s"),
                                             {fRequestID, msg}));
    }
    fWaits.SetContext(nullptr);
    OnEndThread();
}

void TRTDBListenerThread::TCore::RunLoop(QNetworkAccessManager &Nam)
{
    fReply = nullptr;
    fParser.Reset();
    fLastKeepAliveMsg = 0;
    fLastReceivedMsg = 0;
    fConnected = false;
    fRequireTokenRenew = false;
    int pause = 0;
    while (!Stopping()) {
        if (fRequireTokenRenew)
            RenewToken();
        if (Stopping())
            break;
        RunGet(Nam);
        if (fCloseRequest && fConnected) {
            fConnected = false;
            ReportState(false);
        }
        if (fGotData)
            pause = 0;
        // A failed request is followed by a pause, so a failing server is not hammered; a
        // request given up for silence or for a token renewal is replaced at once.
        if (fCloseRequest && !Stopping()) {
            pause = NextPause(pause, fFirstPauseMs, fMaxPauseMs);
            fLastPauseMs = pause;
            if (pause > 0)
                fWaits.Pause(pause);
        }
    }
}

void TRTDBListenerThread::TCore::RenewToken()
{
    bool passed = false;
    if (fAuth) {
        const quint32 before = fAuth->GetTokenRefreshCount();
        try {
            // The server refused the token, so it is renewed whatever its expiry says.
            passed = fAuth->CheckAndRefreshTokenSynchronous(true) || fAuth->GetTokenRefreshCount() != before;
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread token renewal failed: ") + ExceptionMessage(e));
        }
    }
    // Without an authentication nothing can be renewed; the next request goes out as it is.
    if (passed || !fAuth)
        fRequireTokenRenew = false;
    if (fOnAuthRevoked)
        Call([OnAuthRevoked = fOnAuthRevoked, passed] { OnAuthRevoked(passed); });
}

void TRTDBListenerThread::TCore::RunGet(QNetworkAccessManager &Nam)
{
    fParser.Reset();
    fCloseRequest = false;
    fCancelled = false;
    fAbortAfterEvents = false;
    fGotData = false;

    QString address = fURL;
    if (fAuth)
        address += TFirebaseHelpers::EncodeToken(fAuth->Token());
    QNetworkRequest request(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
    // The stream stays open while nothing happens; the idle check below decides on silence.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "text/event-stream");

    std::unique_ptr<QNetworkReply> reply(Nam.get(request));
    QNetworkReply *r = reply.get();
    // The transport holds at most this much unread: a large event is kept once, in the parser.
    r->setReadBufferSize(ReadBufferBytes);
    fReply = r;
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::readyRead, r, [this, r] { OnRecData(r); });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // Waits in steps of the idle time; a step in which nothing arrived gives the request up.
    qint64 received = fLastReceivedMsg.load();
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, r, [&] {
        const qint64 now = fLastReceivedMsg.load();
        if (now == received && !r->isFinished())
            AbortRequest(r);
        received = now;
    });
    idle.start(fIdleTimeoutMs);
    if (!r->isFinished())
        fWaits.Wait(loop);
    idle.stop();
    if (!r->isFinished())
        AbortRequest(r); // stopping
    fReply = nullptr;
    try {
        OnEndListenerGet(r);
    } catch (const std::exception &e) {
        TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread.OnEndListenerGet Exception ") + ExceptionMessage(e));
    }
}

void TRTDBListenerThread::TCore::OnEndListenerGet(QNetworkReply *Reply)
{
    if (fCancelled || Stopping())
        return;
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0 && (status < 200 || status > 299)) {
        fCloseRequest = true;
        // A refused token is renewed before the next request, as after "auth_revoked".
        if (status == 401 || status == 403)
            fRequireTokenRenew = true;
        QString text = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (text.isEmpty())
            text = QStringLiteral("HTTP %1").arg(status);
        ReportError(fRequestID, text,
                    TFirebaseHelpers::Format(
                        QStringLiteral("RTDBListenerThread.OnEndListenerGet Event listener start for %s failed: %s"),
                        {fRequestID, text}));
        return;
    }
    if (Reply->error() != QNetworkReply::NoError) {
        fCloseRequest = true; // the connection broke or was never made
        return;
    }
    if (Reply->bytesAvailable() > 0)
        OnRecData(Reply);
}

void TRTDBListenerThread::TCore::OnRecData(QNetworkReply *Reply)
{
    if (Stopping()) {
        AbortRequest(Reply);
        return;
    }
    // Stamped per piece: the idle check compares stamps, so two pieces within one millisecond
    // must still differ from a step without data.
    const qint64 now = NowMs();
    fLastReceivedMsg = now > fLastReceivedMsg.load() ? now : fLastReceivedMsg.load() + 1;
    const QByteArray data = Reply->readAll();
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299 || fCancelled)
        return; // the body of a refusal is no event stream
    if (!fConnected) {
        fConnected = true;
        ReportState(true);
    }
    if (data.isEmpty())
        return;
    fGotData = true;
    fParser.Append(data);
    const TRequestResourceParam path = EventPath(Reply->url());
    TRTDBEventParser::TEvent event;
    while (!fCancelled && !Stopping() && fParser.Next(event))
        Interprete(event, path, Reply);
    if (fAbortAfterEvents && !fCancelled) {
        fCloseRequest = true;
        AbortRequest(Reply);
    }
}

void TRTDBListenerThread::TCore::Interprete(const TRTDBEventParser::TEvent &Event, const TRequestResourceParam &Path,
                                     QNetworkReply *Reply)
{
    if (!Event.Named)
        return;
    const QString name = QString::fromStdString(Event.Name);
    try {
        if (name == QLatin1String("keep-alive")) {
            fLastKeepAliveMsg = NowMs();
            return;
        }
        if (name == QLatin1String("auth_revoked")) {
            fRequireTokenRenew = true;
            fParser.Reset();
            AbortRequest(Reply);
            return;
        }
        // The server withdrew the subscription (its rules no longer allow the read): the request
        // counts as failed, and the next one waits.
        if (name == QLatin1String("cancel"))
            fAbortAfterEvents = true;
        if (Event.Data.empty())
            return;
        // Each piece goes as soon as it is read.
        TRTDBEventParser::TEvent &event = const_cast<TRTDBEventParser::TEvent &>(Event);
        std::optional<TJSON> parsed =
            ReadJSON(Event.Data, [&event](size_t Piece) { event.DataPieces[Piece] = QByteArray(); });
        if (!parsed)
            return;
        TJSON &value = *parsed;
        if (!value.is_object())
            throw ERTDBListener(QStringLiteral("Event %1: JSON object expected, received %2")
                                    .arg(name, Excerpt(Event.Data.front().substr(0, ExcerptChars * 4))));
        if (fOnListenEvent && !TFirebaseHelpers::AppIsTerminated())
            Call([OnEvent = fOnListenEvent, name, Path, obj = std::make_shared<TJSON>(std::move(value))] {
                OnEvent(name, Path, *obj);
            });
    } catch (const std::exception &e) {
        // Named by the parser, not by the subscription.
        const QString parser = QStringLiteral("Exception in event parser");
        ReportError(parser, ExceptionMessage(e),
                    QStringLiteral("RTDBListenerThread.OnRecData ") + parser + QStringLiteral(": ") + ExceptionMessage(e));
    }
}
