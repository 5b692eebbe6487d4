#pragma once
// The listen channel of Firestore (the web channel protocol, "VER=8"): one handshake POST opens a
// channel and registers every subscribed target, then long-poll GETs receive length-prefixed
// batches of numbered telegrams, which are interpreted into document changes, deletions, resume
// tokens and errors and handed to the subscribers' callbacks.
//
// Threads: the channel runs in a thread of its own (handshakes, GETs, parsing, interpreting).
// Document changes go to the main thread by a waiting call, so PendingDocumentChanges() is
// current while the main thread handles one; deletions, errors and connection states are queued
// to the main thread. Subscriptions, start and stop are called on one thread at a time: the main
// thread, or a callback that runs on the listener's own thread (DoNotSynchronizeEvents). Once a
// stop began, nothing but the stop event is called back. The state readers (IsRunning,
// LastReceivedMsg, PendingDocumentChanges) may be called on any thread.
//
// What the thread works on lives apart from this object and as long as the thread runs: a
// listener stopped or freed by a callback on its own thread cannot wait for itself, so its
// thread ends when the callback returned and is joined and freed on the main thread.
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Interfaces.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

class QThread;

// ---------------------------------------------------------------- method callbacks

// A callback made of an object and one of its methods. Unlike a lambda it can be compared, so
// subscribing the same target with the same methods twice gives the one target it already has.
template <class Sig>
class TMethodCallback;

template <class R, class... A>
class TMethodCallback<R(A...)> {
public:
    template <class Obj>
    TMethodCallback(Obj *Object, R (Obj::*Method)(A...))
        : fCall([Object, Method](A... Args) -> R { return (Object->*Method)(std::forward<A>(Args)...); }),
          fObject(Object), fClass(&typeid(Obj)), fMethod(sizeof(Method), '\0')
    {
        std::memcpy(&fMethod[0], &Method, sizeof(Method));
    }
    R operator()(A... Args) const { return fCall(std::forward<A>(Args)...); }
    bool operator==(const TMethodCallback &Other) const
    {
        return fObject == Other.fObject && *fClass == *Other.fClass && fMethod == Other.fMethod;
    }

private:
    std::function<R(A...)> fCall;
    const void *fObject;
    const std::type_info *fClass;
    std::string fMethod; // the bytes of the member pointer
};

// MethodCallback(this, &TMyClass::OnChanged) as a TOnChangedDocument, TOnDeletedDocument, ...
template <class Obj, class R, class... A>
std::function<R(A...)> MethodCallback(Obj *Object, R (Obj::*Method)(A...))
{
    return TMethodCallback<R(A...)>(Object, Method);
}

// Whether two callbacks are known to call the same: both unset, the same function, or the same
// method of the same object. Two lambdas never count as the same.
template <class R, class... A>
bool SameCallback(const std::function<R(A...)> &X, const std::function<R(A...)> &Y)
{
    if (!X || !Y)
        return !X && !Y;
    using TFn = R (*)(A...);
    if (const TFn *fx = X.template target<TFn>()) {
        const TFn *fy = Y.template target<TFn>();
        return fy && *fx == *fy;
    }
    if (const auto *mx = X.template target<TMethodCallback<R(A...)>>()) {
        const auto *my = Y.template target<TMethodCallback<R(A...)>>();
        return my && *mx == *my;
    }
    return false;
}

// ---------------------------------------------------------------- telegram parser

// Cuts the body of a listen GET into telegrams. The body is a sequence of messages, each a line
// with its decimal length and then that many characters, counted in UTF-16 code units (what the
// server counts; a character outside the basic plane counts twice). A message is a JSON array
// of entries [number, [telegram, ...]]. Each byte is looked at a fixed number of times however
// the data is split into chunks, so the work is linear in the size of what was received.
class TFSTelegramParser {
public:
    struct TTelegram {
        qint64 Number = 0;
        // The telegram: a text such as "noop" or "close", or an object such as
        // {"documentChange": {...}}.
        TJSON Content;
        // Further document changes, deletes or removes follow in the data received so far.
        bool DocumentChangesFollow = false;
    };

    // Appends received bytes (UTF-8).
    void Append(const char *Data, qint64 Size);
    void Append(const QByteArray &Data);
    // Takes the next complete telegram; false when none is complete yet. Malformed data raises
    // EFirestoreListener with "Invalid packet received: ", "Invalid telegram received: " or
    // "Invalid message length: " and the text; the parser is then empty.
    bool Next(TTelegram &Telegram);
    // Takes the next complete message as text (the handshake's answer is one message that is
    // not a telegram batch); false when none is complete yet.
    bool NextMessage(std::string &Message);
    // Forgets everything received.
    void Reset();
    // Bytes received and not yet taken as a message.
    qint64 Buffered() const;

private:
    // Cuts the next message out of the buffer when it is complete.
    bool CutMessage(std::string &Message, qint64 &MessageEnd);
    void ParsePacket(const std::string &Message, qint64 MessageEnd);
    void ScanMarkers(qint64 From);
    [[noreturn]] void Fail(const QString &Text);
    void Compact();

    std::string fBuf;
    qint64 fBase = 0;       // stream offset of fBuf[0]
    qint64 fPos = 0;        // stream offset where the next message starts
    qint64 fScan = 0;       // stream offset up to which the current message was counted
    qint64 fMsgSize = -1;   // length of the message being assembled, -1 while its line is read
    qint64 fMsgStart = 0;   // stream offset of the message's first character
    qint64 fUnits = 0;      // UTF-16 code units counted of the message so far
    qint64 fMarkerScan = 0; // stream offset up to which document markers were searched
    std::deque<qint64> fMarkers; // stream offsets of document markers not yet taken
    std::deque<TTelegram> fReady;
};

// ---------------------------------------------------------------- listener thread

class TFSListenerThread {
public:
    // One subscription.
    struct TTarget {
        quint32 TargetID = 0;
        int TargetKind = 0;   // 0 = document, 1 = query
        QString DocumentPath; // kind 0: "/" before every segment
        QString QueryJSON;    // kind 1: the query with its "parent"
        TOnChangedDocument OnChangedDoc;
        TOnDeletedDocument OnDeletedDoc;
        // The version (update time) of every document handed to this target. After a RESET the
        // server sends the whole result again; a version already handed over is not handed
        // over twice.
        std::map<QString, QString> Delivered;
    };
    using TTargets = std::vector<TTarget>;

    static constexpr int DefaultWatchdogMs = 61000;
    static constexpr int DefaultRetryPauseMs = 2000;

    // WatchdogMs: silence after which a GET is given up and the channel opened again;
    // RetryPauseMs: the pause before a new attempt after a failure.
    TFSListenerThread(const QString &ProjectID, const QString &DatabaseID, IFirebaseAuthenticationPtr Auth,
                      int WatchdogMs = DefaultWatchdogMs, int RetryPauseMs = DefaultRetryPauseMs);
    // Stops a running listener (see StopListener).
    ~TFSListenerThread();
    TFSListenerThread(const TFSListenerThread &) = delete;
    TFSListenerThread &operator=(const TFSListenerThread &) = delete;

    // DocumentPath: the document's path segments.
    quint32 SubscribeDocument(const TRequestResourceParam &DocumentPath, TOnChangedDocument OnChangedDoc,
                              TOnDeletedDocument OnDeletedDoc);
    // DocumentPath: the parent document of the query; empty for the database root.
    quint32 SubscribeQuery(const IStructuredQueryPtr &Query, const TRequestResourceParam &DocumentPath,
                           TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc);
    void Unsubscribe(quint32 TargetID);
    // Raises while running, unless a stop began on the listener's own thread.
    TTargets CloneTargets() const;
    // Expects no targets of its own.
    void RestoreClonedTargets(TTargets Targets);

    // Resets the whole channel state, including the resume token. Raises while running.
    void RegisterEvents(TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false);
    void RegisterEvents(TNotifyEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false);

    // Starts the thread; a listener is started once.
    void Start();
    // Aborts the running request, ends the thread and waits for it, then calls the stop event
    // (once per started listener; not at all when the listener was never started). Nothing else
    // is called back once the stop began. Never raises. Called by a callback on the listener's
    // own thread, it does not wait: the thread ends when the callback returned and reports the
    // stop then.
    void StopListener();
    // For a listener that was never started: it never will be.
    void StopNotStarted();
    // Started and not yet ended.
    bool IsRunning() const;
    bool WasStarted() const;

    // Local time of the last data received; invalid before the first.
    QDateTime LastReceivedMsg() const;
    bool PendingDocumentChanges() const;
    QString RequestID() const;
    int TargetCount() const;

    // ---- the pieces of the channel, public for tests of the wire format
    // The handshake's body ("count=...&ofs=0&req0___data__=...").
    static QByteArray HandshakeBody(const QString &Database, const TTargets &Targets, const QString &ResumeToken);
    // The JSON text that registers one target.
    static QString TargetJSON(const QString &Database, const TTarget &Target, const QString &ResumeToken);
    // The channel id of a handshake's answer; raises EFirestoreListener.
    static QString ParseHandshakeReply(const QByteArray &Body);
    // The error text of a GET that the server refused.
    static QString GetErrorText(const QString &StatusText, const QByteArray &Body);

    struct TShared;
    class TCore;

private:
    void Stop(bool Report);
    bool OnOwnThread() const;

    std::shared_ptr<TCore> fCore;
    std::unique_ptr<QThread> fThread;
};
