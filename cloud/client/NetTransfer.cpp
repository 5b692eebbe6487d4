/*
 * Sends HTTP requests through Qt and turns each finished reply into a plain result. Both ways of
 * running a transfer build the request and read the reply with the same helpers; they differ in
 * the thread and in how the end is awaited. The asynchronous way hops to the main thread and
 * reports through a callback, while the blocking way spins a local event loop. An abort switch,
 * found through a thread-local pointer, connects a blocking transfer to the thread that wants to
 * end it.
 */
#include "cloud/client/NetTransfer.h"

#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace NetTransfer {

QByteArray TResult::Header(const QByteArray &Name) const
{
    // The first match wins, whatever its case; an absent header and an empty one both give an
    // empty array.
    for (const auto &h : Headers)
        if (h.first.compare(Name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

namespace {

std::atomic<quint64> gCompleted{0};

QNetworkRequest MakeRequest(const TTransfer &Transfer)
{
    QNetworkRequest req(Transfer.Url);
    // A positive TimeoutMs wins, so 5000 means five seconds; zero or a negative value takes the
    // services' timeout.
    req.setTransferTimeout(Transfer.TimeoutMs > 0 ? Transfer.TimeoutMs : TFirebaseServices::TransferTimeoutMs());
    // A redirect could carry the token or key elsewhere; the REST services never redirect.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     Transfer.FollowRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                          : QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!Transfer.ContentType.isEmpty())
        req.setRawHeader("Content-Type", Transfer.ContentType);
    for (const auto &h : Transfer.Headers)
        req.setRawHeader(h.first, h.second);
    return req;
}

QNetworkReply *Send(QNetworkAccessManager &nam, const TTransfer &Transfer)
{
    const QNetworkRequest req = MakeRequest(Transfer);
    // HasBody decides, not the length of Body, so an empty body can still be sent as one.
    if (Transfer.HasBody)
        return nam.sendCustomRequest(req, Transfer.Verb, Transfer.Body);
    return nam.sendCustomRequest(req, Transfer.Verb);
}

TResult Collect(QNetworkReply *reply)
{
    TResult r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.Error = reply->error();
    // Any status counts as an answer: a 404 gives HasResponse and Status 404, and also an
    // ErrorText, because Qt reports such a status as an error.
    if (status.isValid() && status.toInt() > 0) {
        r.HasResponse = true;
        r.Status = status.toInt();
        r.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // HTTP/2 carries no reason phrase, so a 503 then reads "HTTP 503".
        if (r.StatusText.isEmpty())
            r.StatusText = QStringLiteral("HTTP %1").arg(r.Status);
        r.Body = reply->readAll();
        r.Headers = reply->rawHeaderPairs();
    } else {
        // Qt may report an expired transfer timeout as a cancellation, so both codes count here.
        r.TimedOut = r.Error == QNetworkReply::OperationCanceledError ||
                     r.Error == QNetworkReply::TimeoutError;
    }
    // Also with a status: a body cut short after the headers shows only here.
    if (r.Error != QNetworkReply::NoError) {
        r.ErrorText = TFirebaseHelpers::RedactURL(reply->errorString());
        if (r.ErrorText.isEmpty())
            r.ErrorText = QStringLiteral("Network error %1").arg(int(r.Error));
    }
    return r;
}

// Owns the main thread's network manager; parented to the application object, so it goes
// away with it. Notes the start of termination, after which nothing more is delivered.
class TMainNet : public QObject {
public:
    explicit TMainNet(QObject *parent) : QObject(parent), Nam(this) {}
    QNetworkAccessManager Nam;
};

TMainNet *MainNet()
{
    // The QPointer turns null when the application object deletes its child, so a later
    // application object gets a new manager. There is no lock: StartAsync calls this on the main
    // thread.
    static QPointer<TMainNet> net;
    if (!net) {
        net = new TMainNet(QCoreApplication::instance());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, net,
                         [] { TFirebaseHelpers::SetAppTerminatingForTest(true); });
    }
    return net;
}

} // namespace

void RunOnMainThread(std::function<void()> Fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue to, and Fn is dropped.
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        Fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(Fn), Qt::QueuedConnection);
}

void PostToMainThread(std::function<void()> Fn)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(Fn), Qt::QueuedConnection);
}

void StartAsync(const TTransfer &Transfer, TDone Done)
{
    // Transfer is captured by value because the call may run after the caller returned; mutable
    // lets Done be moved on into the handler.
    RunOnMainThread([Transfer, Done = std::move(Done)]() mutable {
        if (TFirebaseHelpers::AppIsTerminated())
            return;
        TMainNet *net = MainNet();
        QNetworkReply *reply = Send(net->Nam, Transfer);
        // With net as the context the handler runs on the main thread, and not at all once net is
        // destroyed.
        QObject::connect(reply, &QNetworkReply::finished, net, [reply, Done = std::move(Done)] {
            // The reply is the sender of the signal being handled, so it is freed later from the
            // event loop and can still be read below.
            reply->deleteLater();
            const TResult result = Collect(reply);
            // The destructor counts the transfer on every way out: after Done returned, after it
            // threw, and when termination skips it.
            struct TCount {
                ~TCount() { ++gCompleted; }
            } count;
            if (TFirebaseHelpers::AppIsTerminated())
                return;
            try {
                Done(result);
            } catch (const std::exception &e) {
                TFirebaseHelpers::Log(QStringLiteral("Exception in transfer completion: %1")
                                          .arg(TFirebaseHelpers::RedactURL(ExceptionMessage(e))));
            } catch (...) {
                TFirebaseHelpers::Log(QStringLiteral("Unknown exception in transfer completion"));
            }
        });
    });
}

namespace {
// One pointer per thread, so a scope affects only the blocking transfers of the thread that opened
// it.
thread_local TAbortSwitch *gAbortSwitch = nullptr;

TResult Aborted()
{
    TResult r;
    r.Error = QNetworkReply::OperationCanceledError;
    r.ErrorText = QStringLiteral("Transfer aborted");
    return r;
}
} // namespace

void TAbortSwitch::Abort()
{
    std::lock_guard<std::mutex> guard(fLock);
    fAborted = true;
    // The reply lives on the transferring thread, whose event loop runs while it waits; it
    // unregisters under the lock before it frees the reply, and a queued call to a freed
    // object is dropped.
    if (fReply)
        QMetaObject::invokeMethod(fReply, "abort", Qt::QueuedConnection);
}

bool TAbortSwitch::Aborted() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fAborted;
}

// Scopes nest: each puts back the switch it found, so they must close in reverse order on the
// thread that opened them.
TAbortScope::TAbortScope(TAbortSwitch &Switch) : fPrevious(gAbortSwitch) { gAbortSwitch = &Switch; }
TAbortScope::~TAbortScope() { gAbortSwitch = fPrevious; }

TResult RunBlocking(const TTransfer &Transfer)
{
    TAbortSwitch *abortSwitch = gAbortSwitch;
    if (abortSwitch && abortSwitch->Aborted())
        return Aborted();
    // Declared before the reply so that it is destroyed after it; the manager is the reply's
    // parent and would otherwise delete it first.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(Send(nam, Transfer));
    if (abortSwitch) {
        // Test and registration happen under one lock. An Abort since the first test is seen in
        // fAborted; a later one finds fReply and queues its call, which the loop below delivers.
        std::lock_guard<std::mutex> guard(abortSwitch->fLock);
        if (abortSwitch->fAborted)
            reply->abort();
        else
            abortSwitch->fReply = reply.get();
    }
    // An abort just above has already emitted finished, before the loop is connected; entering the
    // loop then would wait for a signal that does not come again.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // User input stays queued during the wait, so it cannot re-enter the caller.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (abortSwitch) {
        // Must come before reply is freed at return, so that Abort never uses a dangling pointer.
        std::lock_guard<std::mutex> guard(abortSwitch->fLock);
        abortSwitch->fReply = nullptr;
    }
    return Collect(reply.get());
}

quint64 CompletedAsyncCount() { return gCompleted.load(); }

QString TransportErrorText(const TResult &Result)
{
    // A timeout gets a fixed text in place of Qt's wording for a cancelled operation.
    if (Result.TimedOut)
        return QStringLiteral("The server did not answer in time");
    return Result.ErrorText;
}

} // namespace NetTransfer
