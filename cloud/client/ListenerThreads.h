#pragma once
// What the two listener threads (the realtime database's and Firestore's) do alike: the stop
// that ends a running wait at once from any thread, the calls queued to the main thread that a
// stop cancels, and the hand-over of a thread whose listener was freed on the thread itself.
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QObject;
class QThread;

// What a listener thread shares with the stop and with the calls it queues to the main thread.
struct TListenerShared {
    mutable std::mutex Lock;
    bool Stopping = false;
    QObject *Context = nullptr; // lives in the listener thread while it runs

    bool IsStopping() const;
};

// The waits of a listener thread. Wait and Pause run on the listener thread; Wake may be called
// on any thread.
class TListenerWaits {
public:
    // AbortRequest aborts the running request; it is called on the listener thread when a wake-up
    // arrives, so it never races with the request's handlers.
    TListenerWaits(TListenerShared &Shared, std::function<void()> AbortRequest);

    // Listener thread, while it runs: the object whose thread receives the wake-ups.
    void SetContext(QObject *Context);
    // Ends the running wait of the listener thread at once: aborts its request and quits the wait.
    void Wake();
    // Runs Loop until it quits; returns at once when a stop began.
    void Wait(QEventLoop &Loop);
    // Waits Ms milliseconds, or until a stop.
    void Pause(int Ms);

private:
    TListenerShared &fShared;
    const std::function<void()> fAbortRequest;
    QEventLoop *fLoop = nullptr; // the running wait
};

// Queues Call to the main thread. It does nothing there when a stop began meanwhile or the
// application is ending; an exception it raises goes to the log after LogPrefix.
void PostUnlessStopped(const std::shared_ptr<TListenerShared> &Shared, const QString &LogPrefix,
                       std::function<void()> Call);

// For the destructor of a listener freed by a callback on its own thread, which cannot join the
// thread: the thread ends when the callback returned (its work lives on apart from the
// listener), and the main thread joins and frees it then.
void HandOverOwnThread(QThread *Thread);
