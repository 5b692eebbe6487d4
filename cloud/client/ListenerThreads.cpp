/*
 * Lets other threads end a listener thread's blocking waits, and carries its callbacks to the main
 * thread. The listener thread waits in a Qt event loop; a wake-up is queued to the context object,
 * so abort and quit run on that thread. The stop flag and the context pointer share one mutex.
 */
#include "cloud/client/ListenerThreads.h"

#include "cloud/client/Errors.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/NetTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

bool TListenerShared::IsStopping() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Stopping;
}

TListenerWaits::TListenerWaits(TListenerShared &Shared, std::function<void()> AbortRequest)
    : fShared(Shared), fAbortRequest(std::move(AbortRequest))
{
}

void TListenerWaits::SetContext(QObject *Context)
{
    std::lock_guard<std::mutex> guard(fShared.Lock);
    fShared.Context = Context;
}

void TListenerWaits::Wake()
{
    std::lock_guard<std::mutex> guard(fShared.Lock);
    // The lock is held while the call is queued, so SetContext cannot swap the context between
    // this test and the post.
    if (fShared.Context)
        QMetaObject::invokeMethod(
            fShared.Context,
            [this] {
                fAbortRequest();
                if (fLoop)
                    fLoop->quit();
            },
            Qt::QueuedConnection);
}

void TListenerWaits::Wait(QEventLoop &Loop)
{
    // A stop that began before this point is seen here; one that begins later finds the loop
    // running (its wake-up is handled only inside a wait).
    if (fShared.IsStopping())
        return;
    fLoop = &Loop;
    Loop.exec();
    fLoop = nullptr;
}

void TListenerWaits::Pause(int Ms)
{
    // Wait publishes this local loop in fLoop, so either the timer or a wake-up quits it.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(Ms);
    Wait(loop);
}

void PostUnlessStopped(const std::shared_ptr<TListenerShared> &Shared, const QString &LogPrefix,
                       std::function<void()> Call)
{
    NetTransfer::PostToMainThread([Shared, LogPrefix, Call = std::move(Call)] {
        // Tested when the call runs, not when it is queued; the captured shared_ptr keeps the flag
        // alive until then.
        if (Shared->IsStopping() || TFirebaseHelpers::AppIsTerminated())
            return;
        try {
            Call();
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(LogPrefix + QStringLiteral(": ") + ExceptionMessage(e));
        } catch (...) {
            TFirebaseHelpers::Log(LogPrefix);
        }
    });
}

void HandOverOwnThread(QThread *Thread)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(
            Thread, &QThread::finished, app,
            [Thread] {
                // finished is emitted just before the thread really ends, and deleting a QThread
                // that still runs aborts the program, so the join comes first.
                Thread->wait();
                delete Thread;
            },
            Qt::QueuedConnection);
}
