/*
 * Runs a small HTTP/1.1 server on the loopback address in a thread of its own, so tests can script
 * replies and inspect what a client sent. Incoming bytes are buffered per connection, cut into
 * requests, recorded and passed to the test's handler, whose reply is sent, dropped, stalled or
 * streamed. A stream plays a queue of pieces, pauses and a close that the test may extend while
 * the client is reading. Test and server thread share their data through mutex-guarded state
 * objects, while sockets are used in the server thread. The waiting helper keeps the test's own
 * event loop running meanwhile.
 */
#include "tests/support/ScriptedServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <mutex>

namespace TestSupport {

// The first header of that name wins, in any letter case. An absent header and one with an empty
// value both give an empty result.
QByteArray TRecordedRequest::Header(const QByteArray &Name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(Name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// For "/list?id=7" this gives "/list" and Query gives "id=7". Neither decodes percent escapes.
QByteArray TRecordedRequest::Path() const
{
    const int q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray TRecordedRequest::Query() const
{
    const int q = Target.indexOf('?');
    return q < 0 ? QByteArray() : Target.mid(q + 1);
}

TScriptedReply TScriptedReply::Json(int Status, const QByteArray &Body, const QByteArray &Reason)
{
    TScriptedReply r;
    r.Status = Status;
    r.Body = Body;
    if (!Reason.isEmpty())
        r.Reason = Reason;
    else
        r.Reason = Status == 200 ? "OK"
                   : Status == 400 ? "Bad Request"
                   : Status == 401 ? "Unauthorized"
                   : Status == 403 ? "Forbidden"
                   : Status == 404 ? "Not Found"
                   : Status == 500 ? "Internal Server Error"
                   : Status == 503 ? "Service Unavailable"
                                   : "Status";
    return r;
}

TScriptedReply TScriptedReply::Dropped()
{
    TScriptedReply r;
    r.Kind = Drop;
    return r;
}

TScriptedReply TScriptedReply::Stalled()
{
    TScriptedReply r;
    r.Kind = Stall;
    return r;
}

TScriptedReply TScriptedReply::Streamed(TScriptedStreamPtr Stream, int Status, const QByteArray &ContentType)
{
    TScriptedReply r = Json(Status, QByteArray());
    // Qualified because the parameter Stream hides the enumerator of the same name.
    r.Kind = TScriptedReply::Stream;
    r.ContentType = ContentType;
    // The reply shares the stream with the test, which can go on adding to it after the handler
    // has returned.
    r.StreamBody = std::move(Stream);
    return r;
}

// The script of one stream and how far it has been played. The test's thread appends and the
// server thread plays, both under Lock. It is held by shared_ptr so that timers and queued calls
// can outlast the TScriptedStream that created it.
struct TScriptedStream::TState {
    struct TAction {
        enum { Send, Pause, Close } Kind;
        QByteArray Bytes;
        int Ms = 0;
    };
    mutable std::mutex Lock;
    std::deque<TAction> Script;
    QPointer<QTcpSocket> Socket; // set in the server thread when the reply starts
    bool Started = false;
    // True while a pause timer runs. Pieces added meanwhile wait in Script, because Pump returns
    // at once.
    bool Pausing = false;
    bool Closed = false;
    bool ClientGone = false;
    // Counts bytes handed to the socket, not those the client has received; the reply's header is
    // not included.
    qint64 BytesSent = 0;

    // Plays the script as far as it goes; runs in the server thread.
    void Pump(const std::shared_ptr<TState> &Self)
    {
        // Takes one action per turn under the lock and carries it out after releasing it. Send
        // "a", Pause 50, Send "b" runs as two calls: the first writes "a", starts the timer and
        // returns, the second writes "b" 50 ms later.
        for (;;) {
            TAction action;
            QTcpSocket *socket;
            {
                std::lock_guard<std::mutex> guard(Lock);
                if (!Started || Pausing || Closed || Script.empty())
                    return;
                action = Script.front();
                Script.pop_front();
                socket = Socket;
                if (!socket) {
                    ClientGone = true;
                    return;
                }
                if (action.Kind == TAction::Pause)
                    Pausing = true;
                // Set before disconnecting, so that the disconnect handler in StartStream can tell
                // a scripted close from a client that left.
                if (action.Kind == TAction::Close)
                    Closed = true;
            }
            switch (action.Kind) {
            case TAction::Send:
                socket->write(action.Bytes);
                {
                    std::lock_guard<std::mutex> guard(Lock);
                    BytesSent += action.Bytes.size();
                }
                break;
            case TAction::Pause:
                // A timer instead of a sleep keeps the server's other connections going. With the
                // socket as context, the timer does not fire once the socket has been deleted.
                QTimer::singleShot(action.Ms, socket, [Self] {
                    {
                        std::lock_guard<std::mutex> guard(Self->Lock);
                        Self->Pausing = false;
                    }
                    Self->Pump(Self);
                });
                return;
            case TAction::Close:
                // May emit disconnected at once, and that handler takes Lock; calling this with
                // the lock held would deadlock.
                socket->disconnectFromHost();
                return;
            }
        }
    }

    // Called from the test's thread. It only queues the action and asks the socket's thread to
    // pump, since a QTcpSocket must be used in its own thread. Before the reply starts there is no
    // socket, and the action waits for StartStream.
    void Add(const std::shared_ptr<TState> &Self, TAction Action)
    {
        QPointer<QTcpSocket> socket;
        {
            std::lock_guard<std::mutex> guard(Lock);
            Script.push_back(std::move(Action));
            socket = Socket;
        }
        if (socket)
            QMetaObject::invokeMethod(socket, [Self] { Self->Pump(Self); }, Qt::QueuedConnection);
    }
};

TScriptedStream::TScriptedStream() : State(std::make_shared<TState>()) {}

void TScriptedStream::Send(const QByteArray &Piece) { State->Add(State, {TState::TAction::Send, Piece, 0}); }
void TScriptedStream::Pause(int Ms) { State->Add(State, {TState::TAction::Pause, QByteArray(), Ms}); }
void TScriptedStream::Close() { State->Add(State, {TState::TAction::Close, QByteArray(), 0}); }

// Becomes true after the reply's header has been written, so a test can wait for it with
// WaitUntil.
bool TScriptedStream::Started() const
{
    std::lock_guard<std::mutex> guard(State->Lock);
    return State->Started;
}

bool TScriptedStream::ClientGone() const
{
    std::lock_guard<std::mutex> guard(State->Lock);
    return State->ClientGone;
}

qint64 TScriptedStream::BytesSent() const
{
    std::lock_guard<std::mutex> guard(State->Lock);
    return State->BytesSent;
}

// Shared by the server's owner and the object in the server thread. Lock guards the handler and
// the requests; Port is set before the thread starts and is read without it.
struct TScriptedServer::TState {
    mutable std::mutex Lock;
    THandler Handler;
    QList<TRecordedRequest> Requests;
    quint16 Port = 0;
};

namespace {

// Lives in the server thread.
class TServerObject : public QTcpServer {
public:
    explicit TServerObject(std::shared_ptr<TScriptedServer::TState> state) : fState(std::move(state))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop empties the queue.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Feed(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    // TCP may split a request over several reads or join several in one, so bytes collect per
    // connection and each complete request is answered in turn. The reference buf points into
    // fBuffers and is invalid once the entry is removed; the paths that remove it return without
    // touching it again.
    void Feed(QTcpSocket *s)
    {
        QByteArray &buf = fBuffers[s];
        buf += s->readAll();
        for (;;) {
            const int end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            TRecordedRequest req;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.Method = first.value(0);
            req.Target = first.value(1);
            qint64 length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                req.Headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // Nothing has been removed yet, so an incomplete request is simply parsed again on the
            // next read. With the blank line found at 35 and a Content-Length of 5, the body
            // starts at 39 and 44 bytes are needed.
            if (buf.size() < end + 4 + length)
                return;
            req.Body = buf.mid(end + 4, int(length));
            buf.remove(0, end + 4 + int(length));

            TScriptedServer::THandler handler;
            {
                // Recorded before the handler runs, so dropped and stalled requests count too. The
                // handler is copied and called without the lock, which lets it call SetHandler or
                // Requests. It runs in the server thread: data it shares with the test needs its
                // own protection, and blocking in it holds up every connection.
                std::lock_guard<std::mutex> guard(fState->Lock);
                fState->Requests.append(req);
                handler = fState->Handler;
            }
            const TScriptedReply reply = handler ? handler(req) : TScriptedReply::Json(404, "{}");
            if (reply.Kind == TScriptedReply::Drop) {
                fBuffers.remove(s);
                // Closes immediately, so the client sees the connection end without a reply.
                s->abort();
                return;
            }
            if (reply.Kind == TScriptedReply::Stall)
                return; // the connection stays open and nothing is ever sent
            if (reply.Kind == TScriptedReply::Stream) {
                StartStream(s, reply);
                return; // the connection carries this stream only
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
            // The reply's own "Date" replaces the current time (a test may fix the server time).
            bool ownDate = false;
            for (const auto &h : reply.Headers)
                ownDate = ownDate || h.first.compare("Date", Qt::CaseInsensitive) == 0;
            // The C locale keeps day and month names English, as HTTP requires, whatever the
            // system's language.
            if (!ownDate)
                out += "Date: " +
                       QLocale::c()
                           .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                           .toLatin1() +
                       "\r\n";
            if (!reply.ContentType.isEmpty())
                out += "Content-Type: " + reply.ContentType + "\r\n";
            for (const auto &h : reply.Headers)
                out += h.first + ": " + h.second + "\r\n";
            // The connection stays open, so this length is what tells the client where the body
            // ends.
            out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
            out += "Connection: keep-alive\r\n\r\n";
            out += reply.Body;
            s->write(out);
        }
    }

    // The header of a body that ends with the connection, then whatever the script holds.
    void StartStream(QTcpSocket *s, const TScriptedReply &reply)
    {
        // From here on, input from the client is no longer read as requests. The header written
        // below carries no Content-Length: the body lasts until the connection closes.
        fBuffers.remove(s);
        disconnect(s, &QTcpSocket::readyRead, this, nullptr);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
        if (!reply.ContentType.isEmpty())
            out += "Content-Type: " + reply.ContentType + "\r\n";
        for (const auto &h : reply.Headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
        s->write(out);
        std::shared_ptr<TScriptedStream::TState> stream = reply.StreamBody->State;
        connect(s, &QTcpSocket::disconnected, s, [stream] {
            std::lock_guard<std::mutex> guard(stream->Lock);
            stream->ClientGone = !stream->Closed;
        });
        {
            // Socket and Started change together under the lock. An action added earlier is found
            // by the Pump below, and one added later sees the socket and queues its own Pump, so
            // none is left waiting.
            std::lock_guard<std::mutex> guard(stream->Lock);
            stream->Socket = s;
            stream->Started = true;
        }
        stream->Pump(stream);
    }

    std::shared_ptr<TScriptedServer::TState> fState;
    // Bytes received but not yet consumed, by connection. Used in the server thread alone, hence
    // without a lock.
    QHash<QTcpSocket *, QByteArray> fBuffers;
};

} // namespace

TScriptedServer::TScriptedServer() : fState(std::make_shared<TState>())
{
    auto *server = new TServerObject(fState);
    // Port 0 lets the system pick a free port, so test programs can run side by side. Listening
    // before the move to the thread makes the port known when the constructor returns.
    server->listen(QHostAddress::LocalHost, 0);
    fState->Port = server->serverPort();
    fThread = new QThread;
    server->moveToThread(fThread);
    // The server has no parent, as moveToThread requires, so it is deleted when its thread
    // finishes.
    QObject::connect(fThread, &QThread::finished, server, &QObject::deleteLater);
    fThread->start();
}

// Waits for the thread to end, so a handler that never returns would hang here.
TScriptedServer::~TScriptedServer()
{
    fThread->quit();
    fThread->wait();
    delete fThread;
}

QString TScriptedServer::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
quint16 TScriptedServer::Port() const { return fState->Port; }

// Takes effect from the next request; one already being answered keeps the handler it copied.
void TScriptedServer::SetHandler(THandler Handler)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->Handler = std::move(Handler);
}

QList<TRecordedRequest> TScriptedServer::Requests() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    // A copy of its own: a list shared with the server's thread would be copied there later,
    // while the server appends to it.
    QList<TRecordedRequest> copy = fState->Requests;
    copy.detach();
    return copy;
}

int TScriptedServer::RequestCount() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return int(fState->Requests.size());
}

// Counts from the server's construction, not from this call: after two requests, waiting for one
// more needs a Count of 3.
bool TScriptedServer::WaitForRequests(int Count, int DeadlineMs) const
{
    return WaitUntil([this, Count] { return RequestCount() >= Count; }, DeadlineMs);
}

// Processes the calling thread's events between checks, so a Qt client living in that thread can
// make progress. Condition runs repeatedly, and once more after the deadline, so that a result
// arriving during the last round still counts.
bool WaitUntil(const std::function<bool()> &Condition, int DeadlineMs)
{
    QDeadlineTimer deadline(DeadlineMs);
    while (!Condition()) {
        if (deadline.hasExpired())
            return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace TestSupport
