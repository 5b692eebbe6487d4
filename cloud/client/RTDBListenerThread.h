#pragma once
// The subscription of the realtime database: one long GET with "Accept: text/event-stream" is kept
// open on a thread of its own; every event the server sends ("event: put" and "data: {...}", an
// empty line after each) is handed to the subscriber. A failed request is replaced by a new one
// after a pause that grows while the failures go on; a request that stays silent is given up and
// opened again; a revoked or refused token is renewed before the next request.
//
// Threads: the listener thread runs the requests, reads the stream and interprets it. Events,
// errors, connection states and renewal outcomes are queued to the main thread (or called on the
// listener thread when the subscriber asked for that); once a stop began, nothing but the stop
// event is called back. Register, start and stop are called on the main thread; a callback on
// the listener's own thread may stop or free the listener.
//
// What the thread works on lives apart from this object and as long as the thread runs: a
// listener freed by a callback on its own thread cannot wait for itself, so its thread ends when
// the callback returned and is joined and freed on the main thread.
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Interfaces.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QThread;
class QUrl;

// Cuts a received event stream into events. An event is the run of lines up to the next empty
// line; lines end at LF, CR LF or CR (also when the CR and the LF arrive in different pieces).
// The bytes are kept as they came, so a character split between two pieces is whole in its
// event. Each byte is looked at a fixed number of times however the data is split, so the work
// is linear in the bytes received.
class TRTDBEventParser {
public:
    struct TEvent {
        // Whether the first line began with "event: "; an event without it is passed over.
        bool Named = false;
        std::string Name; // the rest of the "event: " line
        // The rest of a second line that begins with "data: ", else empty, in the pieces it came
        // in; DataPieces[i] holds the memory of Data[i] (the parser lets go of it).
        std::vector<std::string_view> Data;
        std::vector<QByteArray> DataPieces;
        std::string DataText() const;
    };

    // The pieces are kept as they came (a QByteArray is shared, not copied) until their events
    // are taken.
    void Append(const char *Data, qint64 Size);
    void Append(const QByteArray &Data);
    // Takes the next complete event; false when none is complete yet.
    bool Next(TEvent &Event);
    // Forgets everything received.
    void Reset();
    // Bytes received and not yet taken as an event.
    qint64 Buffered() const;

private:
    void Compact();
    std::vector<std::string_view> Views(qint64 From, qint64 To, std::vector<QByteArray> *Holders = nullptr) const;
    bool StartsWith(qint64 From, qint64 To, std::string_view Prefix) const;

    std::deque<QByteArray> fPieces;
    qint64 fBase = 0;        // stream offset of the first piece
    qint64 fEnd = 0;         // stream offset behind the last piece
    qint64 fPos = 0;         // stream offset where the event being assembled starts
    qint64 fScan = 0;        // stream offset up to which line ends were searched
    size_t fScanPiece = 0;   // the piece that holds fScan
    qint64 fScanPieceStart = 0; // stream offset where that piece starts
    qint64 fLineStart = 0;   // stream offset of the line being read
    bool fSkipLF = false;    // the last line ended with a CR: an LF right after belongs to it
    int fLines = 0;          // complete lines of the event being assembled
    qint64 fLine[2][2] = {}; // start and end offsets of its first two lines
};

class TRTDBListenerThread {
public:
    static constexpr int DefaultIdleTimeoutMs = 61000;
    static constexpr int DefaultFirstPauseMs = 2000;
    static constexpr int DefaultMaxPauseMs = 60000;

    // FirebaseURL: the database address (one trailing "/" is dropped). IdleTimeoutMs: silence
    // after which a request is given up and a new one opened; FirstPauseMs, MaxPauseMs: the pause
    // after a failed request, doubled for every further failure in a row up to the maximum and
    // back to the first once data arrived.
    TRTDBListenerThread(const QString &FirebaseURL, IFirebaseAuthenticationPtr Auth,
                        int IdleTimeoutMs = DefaultIdleTimeoutMs, int FirstPauseMs = DefaultFirstPauseMs,
                        int MaxPauseMs = DefaultMaxPauseMs);
    // Stops a running listener and waits for its thread; freed by a callback on its own thread, it
    // lets the thread end when the callback returned.
    ~TRTDBListenerThread();
    TRTDBListenerThread(const TRTDBListenerThread &) = delete;
    TRTDBListenerThread &operator=(const TRTDBListenerThread &) = delete;

    // The listened path and the callbacks; raises ERTDBListener once started. Each form clears the
    // other form's stop event.
    void RegisterEvents(const TRequestResourceParam &ResParams, TOnReceiveEvent OnListenEvent,
                        TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false);
    void RegisterEvents(const TRequestResourceParam &ResParams, TOnReceiveEvent OnListenEvent,
                        TNotifyEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false);

    // Starts the thread; a listener is started once. The stop event is queued to the main thread
    // when the thread ends, whatever ended it.
    void Start();
    // Aborts the running request (or the pause between two), lets the caller's events flow for up
    // to TimeOutInMS while the thread ends, then waits for it in any case. Never raises; does
    // nothing more on a later call or for a listener that never started. Called by a callback on
    // the listener's own thread, it does not wait: the thread ends when the callback returned.
    void StopListener(int TimeOutInMS = 500);
    // Started and not finished.
    bool IsRunning() const;

    TRequestResourceParam ResParams() const;
    bool StopWaiting() const;
    // Local times; invalid before the first.
    QDateTime LastKeepAliveMsg() const;
    QDateTime LastReceivedMsg() const;
    // The pause taken after the last failed request (0 before the first).
    int LastPauseMs() const;
    // The listened address without the token.
    QString URL() const;
    // The path's segments joined by commas; names the subscription in error and stop events.
    QString RequestID() const;

    // The pause after a failure that follows a pause of PreviousPauseMs (0: the first failure).
    static int NextPause(int PreviousPauseMs, int FirstPauseMs, int MaxPauseMs);
    // The event path of a request address: its path without one leading "/" and the trailing
    // ".json", split at "/"; the segments stay encoded.
    static TRequestResourceParam EventPath(const QUrl &Address);

    struct TShared;
    class TCore;

private:
    bool OnOwnThread() const;

    std::shared_ptr<TCore> fCore;
    std::unique_ptr<QThread> fThread;
};
