#pragma once
// The HTTP transport under the request layer. Asynchronous transfers run on one network
// manager that lives on the main thread, so their completions arrive there; blocking transfers
// make a manager in the calling thread and wait in a local event loop. Every transfer has an
// inactivity timeout, so a server that stops answering cannot hold a caller for ever.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>

namespace NetTransfer {

// What one transfer sends and how it is run.
struct TTransfer {
    QUrl Url;
    QByteArray Verb = "GET";
    QByteArray Body;
    bool HasBody = false;
    QByteArray ContentType; // header "Content-Type" when not empty
    QList<QPair<QByteArray, QByteArray>> Headers;
    int TimeoutMs = 0;       // 0: the services' transfer timeout
    bool FollowRedirects = false;
};

struct TResult {
    bool HasResponse = false; // an HTTP status arrived (whatever it is)
    int Status = 0;
    QString StatusText;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    // Transport failure, free of query strings; with HasResponse a transfer that broke off
    // after the status arrived (or the service's error status as Qt names it).
    QString ErrorText;
    bool TimedOut = false;

    QByteArray Header(const QByteArray &Name) const;
};

using TDone = std::function<void(const TResult &)>;

// Starts the transfer on the main thread's manager (posting to the main thread when called
// elsewhere); Done runs on the main thread. Exceptions thrown by Done are caught and logged.
void StartAsync(const TTransfer &Transfer, TDone Done);

// Runs the transfer in the calling thread and returns when it ended or timed out.
TResult RunBlocking(const TTransfer &Transfer);

// Lets another thread end the blocking transfers of a thread (a writer that is being stopped):
// while a TAbortScope of the switch is open on a thread, Abort ends the transfer that thread is
// running, and every later one of it ends at once, as aborted (no answer).
class TAbortSwitch {
public:
    // Any thread.
    void Abort();
    bool Aborted() const;

private:
    friend TResult RunBlocking(const TTransfer &Transfer);
    mutable std::mutex fLock;
    bool fAborted = false;
    QNetworkReply *fReply = nullptr; // the transfer under way, guarded by fLock
};

class TAbortScope {
public:
    explicit TAbortScope(TAbortSwitch &Switch);
    ~TAbortScope();
    TAbortScope(const TAbortScope &) = delete;
    TAbortScope &operator=(const TAbortScope &) = delete;

private:
    TAbortSwitch *fPrevious;
};

// Runs Fn on the main thread: at once when already there, else queued.
void RunOnMainThread(std::function<void()> Fn);
// Queues Fn to the main thread's event loop, also when called there.
void PostToMainThread(std::function<void()> Fn);

// How many asynchronous transfers have ended, delivered or not (lets tests see that a transfer
// ended without a callback).
quint64 CompletedAsyncCount();

// The text the client reports for a transport failure.
QString TransportErrorText(const TResult &Result);

} // namespace NetTransfer
