#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients. It runs in a thread of its
// own, records every request and answers each through a handler the test sets: a normal reply,
// a dropped connection, a reply that never comes (the connection stays open and silent), or a
// streaming reply whose pieces the test sends as it goes.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace TestSupport {

struct TRecordedRequest {
    QByteArray Method;
    QByteArray Target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    QByteArray Header(const QByteArray &Name) const;
    QByteArray Path() const;  // Target without the query
    QByteArray Query() const; // after "?", empty without one
};

// The body of a streaming reply: the status line and headers go out at once, then the pieces and
// pauses the test adds, in order, until the test closes the stream (the body ends with the
// connection). Every member may be called on any thread.
class TScriptedStream {
public:
    TScriptedStream();
    void Send(const QByteArray &Piece);
    void Pause(int Ms);
    void Close();
    // The status line and headers have been sent.
    bool Started() const;
    // The client closed or aborted the connection.
    bool ClientGone() const;
    // Pieces written to the connection so far.
    qint64 BytesSent() const;

    struct TState;
    std::shared_ptr<TState> State;
};
using TScriptedStreamPtr = std::shared_ptr<TScriptedStream>;

struct TScriptedReply {
    enum TKind { Normal, Drop, Stall, Stream };
    TKind Kind = Normal;
    int Status = 200;
    QByteArray Reason = "OK";
    QByteArray ContentType = "application/json";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    TScriptedStreamPtr StreamBody; // Kind Stream

    static TScriptedReply Json(int Status, const QByteArray &Body, const QByteArray &Reason = QByteArray());
    static TScriptedReply Dropped();
    static TScriptedReply Stalled();
    static TScriptedReply Streamed(TScriptedStreamPtr Stream, int Status = 200,
                                   const QByteArray &ContentType = "text/event-stream");
};

class TScriptedServer {
public:
    using THandler = std::function<TScriptedReply(const TRecordedRequest &)>;

    TScriptedServer();
    ~TScriptedServer();

    // "http://127.0.0.1:PORT"
    QString BaseUrl() const;
    quint16 Port() const;

    // Runs in the server's thread, once per request. Without a handler every request gets 404.
    void SetHandler(THandler Handler);
    QList<TRecordedRequest> Requests() const;
    int RequestCount() const;
    // Waits until at least Count requests arrived or the deadline passed, keeping the calling
    // thread's events flowing; returns whether they arrived.
    bool WaitForRequests(int Count, int DeadlineMs = 10000) const;

    struct TState;

private:
    std::shared_ptr<TState> fState;
    QThread *fThread = nullptr;
};

// Waits for a condition with a deadline while processing the calling thread's events.
bool WaitUntil(const std::function<bool()> &Condition, int DeadlineMs = 10000);

} // namespace TestSupport
