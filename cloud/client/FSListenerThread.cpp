/*
 * Keeps a long-running connection to Firestore open on a thread of its own and turns what the
 * server sends into callbacks for changed and deleted documents. A loop opens a channel with a
 * handshake that sends the subscribed targets, then reads it with one long GET after another. The
 * received bytes go through a parser that cuts them into messages and numbered telegrams, and an
 * interpreter calls the matching targets. A refused token, a failure or silence leads to a new
 * channel that resumes from the last token received. Targets and events must be set before the
 * start. A stop flag under a shared lock is checked between the steps, so the thread can be joined
 * while calls to the main thread are still waiting.
 */
#include "cloud/client/FSListenerThread.h"

#include "cloud/client/Document.h"
#include "cloud/client/ListenerThreads.h"
#include "cloud/client/NetTransfer.h"
#include "cloud/client/Services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <string_view>

namespace {

// The longest excerpt of received data that goes into an error text.
constexpr int ExcerptChars = 300;
// The longest error body of a refused GET that is kept for its error text.
constexpr int ErrorBodyLimit = 64 * 1024;

QString Excerpt(const std::string &Text)
{
    // The cut at 1200 bytes may split a character, but it cannot show: 1200 bytes of UTF-8 give at
    // least 400 UTF-16 units (three bytes for one unit at the densest), so the damaged tail lies
    // behind the 300 that are kept.
    QString s = QString::fromUtf8(Text.data(), int(std::min<size_t>(Text.size(), ExcerptChars * 4)));
    if (s.size() > ExcerptChars)
        s = s.left(ExcerptChars) + QStringLiteral("...");
    return s;
}

QString Excerpt(const TJSON &Value) { return Excerpt(JSONText(Value)); }

// Whether a telegram (an object, or an array of them) is a document change, delete or remove.
bool IsDocumentChange(const TJSON &Telegram)
{
    if (Telegram.is_array()) {
        // Arrays are searched to their full depth, and one document change anywhere inside is
        // enough.
        for (const TJSON &t : Telegram)
            if (IsDocumentChange(t))
                return true;
        return false;
    }
    if (!Telegram.is_object() || Telegram.empty())
        return false;
    // The name of the first member alone decides, the same member that InterpreteOne later goes
    // by.
    const std::string &name = Telegram.begin().key();
    return name == "documentChange" || name == "documentDelete" || name == "documentRemove";
}

// Length in bytes of the UTF-8 sequence that begins with Lead, and its UTF-16 code units. A byte
// that cannot begin a sequence counts as one byte and one unit; the JSON parser refuses the
// packet later.
void Utf8Step(unsigned char Lead, int &Bytes, int &Units)
{
    // The first case takes ASCII, continuation bytes and bytes from 0xF8 up. Four-byte characters
    // lie beyond U+FFFF and need a surrogate pair in UTF-16. So 0xC3, the lead of "é", gives 2
    // bytes and 1 unit, while 0xF0, the lead of an emoji, gives 4 bytes and 2 units.
    if (Lead < 0xC0 || Lead >= 0xF8) {
        Bytes = 1;
        Units = 1;
    } else if (Lead < 0xE0) {
        Bytes = 2;
        Units = 1;
    } else if (Lead < 0xF0) {
        Bytes = 3;
        Units = 1;
    } else {
        Bytes = 4;
        Units = 2;
    }
}

// The common beginning of the three names searched for. It has 9 characters, and the 7 behind it
// ("Change", "Delete" or "Remove" with the closing quote) make up the 16 of MarkerLength, which
// therefore fits all three.
const std::string_view MarkerStart = "\"document";
constexpr int MarkerLength = 16; // "documentChange" with its quotes

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QDateTime LocalFromMs(qint64 Ms)
{
    return Ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(Ms, Qt::LocalTime);
}

QString HttpReason(QNetworkReply *Reply, int Status)
{
    // HTTP/2 has no reason phrase, so the text may be empty; the number then stands in for it, as
    // in "HTTP 503".
    QString reason = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(Status) : reason;
}

QString TransportText(QNetworkReply *Reply)
{
    // Qt ends a request whose transfer timeout ran out as a canceled one, hence the same text for
    // both codes.
    if (Reply->error() == QNetworkReply::OperationCanceledError || Reply->error() == QNetworkReply::TimeoutError)
        return QStringLiteral("The server did not answer in time");
    // Qt's error string can quote the address of the request, so it passes through RedactURL
    // before it reaches a log or a callback.
    QString text = TFirebaseHelpers::RedactURL(Reply->errorString());
    return text.isEmpty() ? QStringLiteral("Network error %1").arg(int(Reply->error())) : text;
}

} // namespace

// ================================================================ telegram parser

void TFSTelegramParser::Append(const QByteArray &Data) { Append(Data.constData(), Data.size()); }

void TFSTelegramParser::Append(const char *Data, qint64 Size)
{
    if (Size <= 0)
        return;
    fBuf.append(Data, size_t(Size));
    // A marker that reaches into the new bytes starts at most MarkerLength - 1 bytes before them;
    // one that starts earlier was complete at the last search and is recorded already.
    ScanMarkers(std::max(fPos, fMarkerScan - (MarkerLength - 1)));
}

// Positions are counted from the start of the stream, not of the buffer, so they stay valid when
// Compact drops bytes. With the last search ended at 100, the next starts at 85: a marker at 84
// covers bytes 84 to 99 and was complete then, one at 85 needs byte 100 and was not. That way each
// marker is recorded once.
void TFSTelegramParser::ScanMarkers(qint64 From)
{
    const qint64 end = fBase + qint64(fBuf.size());
    const std::string_view all(fBuf);
    size_t at = size_t(std::max(From, fBase) - fBase);
    while ((at = all.find(MarkerStart, at)) != std::string_view::npos) {
        const qint64 pos = fBase + qint64(at);
        if (pos + MarkerLength > end)
            break; // completed by later bytes; searched again from here
        // The closing quote is part of the comparison, so a longer name such as "documentChanges"
        // does not count.
        const std::string_view rest = all.substr(at + MarkerStart.size(), 7);
        if (rest == "Change\"" || rest == "Delete\"" || rest == "Remove\"")
            fMarkers.push_back(pos);
        at += MarkerStart.size();
    }
    fMarkerScan = end;
}

void TFSTelegramParser::Reset()
{
    // Also drops telegrams that were parsed but not yet handed out. A message size of -1 means
    // that a length line is expected next.
    fBuf.clear();
    fBase = 0;
    fPos = 0;
    fScan = 0;
    fMsgSize = -1;
    fMsgStart = 0;
    fUnits = 0;
    fMarkerScan = 0;
    fMarkers.clear();
    fReady.clear();
}

qint64 TFSTelegramParser::Buffered() const { return fBase + qint64(fBuf.size()) - fPos; }

void TFSTelegramParser::Fail(const QString &Text)
{
    // The text was built by the caller before this point, so the reset cannot take the quoted
    // bytes away. After the exception the parser stands at the beginning of a new stream.
    Reset();
    throw EFirestoreListener(Text);
}

void TFSTelegramParser::Compact()
{
    // Consumed bytes are dropped only when they exceed 64 KiB and make up more than half of the
    // buffer, so fewer bytes are moved than freed. With 70000 of 100000 bytes used, 30000 move;
    // with 70000 of 200000 used, nothing happens yet.
    const qint64 used = fPos - fBase;
    if (used > 65536 && used * 2 > qint64(fBuf.size())) {
        fBuf.erase(0, size_t(used));
        fBase = fPos;
    }
}

// Cuts one message of the form length, line feed, text. For "5\nhello" the size becomes 5, the
// text starts at 2 and the scan ends at 7, which is the new fPos. When bytes are missing it
// returns false and keeps its progress in fMsgSize, fScan and fUnits, so the next call goes on
// where this one stood instead of starting over.
bool TFSTelegramParser::CutMessage(std::string &Message, qint64 &MessageEnd)
{
    const qint64 end = fBase + qint64(fBuf.size());
    for (;;) {
        if (fMsgSize < 0) {
            // The length line. Line ends between messages are tolerated.
            if (fScan < fPos)
                fScan = fPos;
            while (fPos < end && (fBuf[size_t(fPos - fBase)] == '\n' || fBuf[size_t(fPos - fBase)] == '\r')) {
                ++fPos;
                fScan = fPos;
            }
            // Starts behind the bytes that an earlier call searched in vain for the line feed.
            qint64 nl = fScan;
            while (nl < end && fBuf[size_t(nl - fBase)] != '\n')
                ++nl;
            if (nl == end) {
                fScan = end;
                // A length line is short. Without this limit a stream that has no line feed would
                // be buffered on and on in the hope of one.
                if (end - fPos > 20)
                    Fail(QStringLiteral("Invalid message length: ") + Excerpt(fBuf.substr(size_t(fPos - fBase), 20)));
                return false;
            }
            std::string line = fBuf.substr(size_t(fPos - fBase), size_t(nl - fPos));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // At most ten digits and nothing else: a sign, a blank or an empty line is refused,
            // and std::stoll below cannot overflow. A length of 0 passes and yields an empty
            // message, which ParsePacket refuses because it is not JSON.
            bool digits = !line.empty() && line.size() <= 10;
            for (char c : line)
                digits = digits && c >= '0' && c <= '9';
            if (!digits)
                Fail(QStringLiteral("Invalid message length: ") + Excerpt(line));
            fMsgSize = std::stoll(line);
            fMsgStart = nl + 1;
            fScan = fMsgStart;
            fUnits = 0;
        }
        // Count the message's characters in UTF-16 code units; a character is taken only when
        // all its bytes are there.
        while (fUnits < fMsgSize && fScan < end) {
            int bytes = 1;
            int units = 1;
            Utf8Step(static_cast<unsigned char>(fBuf[size_t(fScan - fBase)]), bytes, units);
            if (fScan + bytes > end)
                break;
            fScan += bytes;
            fUnits += units;
        }
        // Happens when the stated length ends in the middle of a surrogate pair: a length of 1
        // before an emoji counts 2 units. The next length line could not be found after that, so
        // the stream is given up.
        if (fUnits > fMsgSize)
            Fail(QStringLiteral("Invalid message length: ") + QString::number(fMsgSize));
        if (fUnits < fMsgSize)
            return false;
        // The text is copied out before Compact, which may erase the bytes it came from.
        Message = fBuf.substr(size_t(fMsgStart - fBase), size_t(fScan - fMsgStart));
        MessageEnd = fScan;
        fPos = fScan;
        fMsgSize = -1;
        Compact();
        return true;
    }
}

// A packet is an array of pairs of number and content, such as
// [[7,["noop"]],[8,{"targetChange":{}}]]. The telegrams gather in a local list and join fReady
// only after the whole packet has passed, so a bad entry lets no part of its packet through.
void TFSTelegramParser::ParsePacket(const std::string &Message, qint64 MessageEnd)
{
    TJSON packet;
    try {
        packet = TJSON::parse(Message);
    } catch (const TJSON::exception &) {
        Fail(QStringLiteral("Invalid packet received: ") + Excerpt(Message));
    }
    if (!packet.is_array())
        Fail(QStringLiteral("Invalid packet received: ") + Excerpt(Message));
    // Markers inside this packet are no longer needed, since its own telegrams are examined in
    // parsed form below. What stays in the list lies in data behind the packet.
    while (!fMarkers.empty() && fMarkers.front() < MessageEnd)
        fMarkers.pop_front();
    std::vector<TTelegram> telegrams;
    telegrams.reserve(packet.size());
    for (TJSON &entry : packet) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_integer() ||
            !(entry[1].is_array() || entry[1].is_object()))
            Fail(QStringLiteral("Invalid telegram received: ") + Excerpt(entry));
        TTelegram t;
        t.Number = entry[0].get<qint64>();
        t.Content = std::move(entry[1]);
        telegrams.push_back(std::move(t));
    }
    // Whether document changes follow each telegram: those later in this packet, or markers in
    // the data received behind it.
    bool follow = !fMarkers.empty();
    // Goes from the last telegram to the first, so one pass is enough. For targetChange,
    // documentChange, noop with no marker behind them, noop and documentChange get false and
    // targetChange gets true.
    for (auto it = telegrams.rbegin(); it != telegrams.rend(); ++it) {
        it->DocumentChangesFollow = follow;
        follow = follow || IsDocumentChange(it->Content);
    }
    for (TTelegram &t : telegrams)
        fReady.push_back(std::move(t));
}

bool TFSTelegramParser::Next(TTelegram &Telegram)
{
    // A loop, because an empty packet "[]" is valid but brings no telegram; the next message is
    // then cut at once.
    while (fReady.empty()) {
        std::string message;
        qint64 messageEnd = 0;
        if (!CutMessage(message, messageEnd))
            return false;
        ParsePacket(message, messageEnd);
    }
    Telegram = std::move(fReady.front());
    fReady.pop_front();
    // A telegram handed out may have been the last of its packet while markers still wait.
    if (fReady.empty() && !Telegram.DocumentChangesFollow) {
        // The flag was worked out when the packet was parsed, and more data may have been appended
        // since. Markers before fPos belong to messages already cut, so those that remain announce
        // changes still to come.
        while (!fMarkers.empty() && fMarkers.front() < fPos)
            fMarkers.pop_front();
        Telegram.DocumentChangesFollow = !fMarkers.empty();
    }
    return true;
}

// Hands out the text of a message without reading it as a telegram packet. ParseHandshakeReply
// needs this, as it checks the session answer by its own rules.
bool TFSTelegramParser::NextMessage(std::string &Message)
{
    qint64 messageEnd = 0;
    return CutMessage(Message, messageEnd);
}

// ================================================================ listener thread

// What the listener thread shares with the calls it hands to the main thread and with the stop:
// a call that reaches the main thread after a stop began does nothing.
struct TFSListenerThread::TShared : TListenerShared {
    // Used together with Lock. It is notified when a stop begins and when a call handed to the
    // main thread is done, the two events that end the wait in CallWaiting.
    std::condition_variable Cond;
    bool StopReported = false;
    // A stop asked for on the listener's own thread: reported when the thread ends.
    bool ReportAtEnd = false;
};

// What the listener's thread works on. The thread keeps it alive until its last line, so the
// listener object may go away while a callback runs on the thread.
class TFSListenerThread::TCore {
public:
    // Moves forward only, from idle to running to ended. Members that must not change while the
    // thread works are guarded by the middle value alone.
    enum TPhase { phIdle, phRunning, phEnded };
    // The order counts: ResetState compares with >=, so each depth also clears what the ones
    // before it clear.
    enum TResetDepth { rdGet, rdHandshake, rdThreadStart };

    TCore(const QString &Database, IFirebaseAuthenticationPtr Auth, int WatchdogMs, int RetryPauseMs);

    bool IsRunning() const { return fPhase.load() == phRunning; }
    void CheckNotRunning(const char *Operation) const;
    bool Stopping() const;
    // Marks the stop and ends the running wait of the thread.
    void RequestStop();
    std::function<void()> StopReport() const;

    void Execute();
    void RunLoop(QNetworkAccessManager &Nam);
    bool Handshake(QNetworkAccessManager &Nam);
    void RunGet(QNetworkAccessManager &Nam);
    void OnRecData(QNetworkReply *Reply);
    void OnEndListenerGet(QNetworkReply *Reply);
    void Interprete(const TFSTelegramParser::TTelegram &Telegram);
    void InterpreteOne(const TJSON &Telegram, bool MoreFollow);
    void HandleDocChanged(const TJSON &Change);
    void HandleDocDeleted(const TJSON &Delete);
    void HandleStatusMessage(const TJSON &Status, const TJSON &Telegram);
    void RenewToken();
    void ResetState(TResetDepth Depth);
    QString ListenAddress() const;

    // Hands a call to the main thread and waits for it (or a stop); false when it was not run.
    bool CallWaiting(std::function<void()> Call);
    void CallQueued(std::function<void()> Call);
    void ReportError(const QString &Text);
    void ReportHandshakeError(const QString &Text);
    void ReportState(bool Connected);
    void OnEndThread();

    // Set at construction.
    const QString fDatabase;
    const IFirebaseAuthenticationPtr fAuth;
    const int fWatchdogMs;
    const int fRetryPauseMs;
    // Held by shared pointer because calls posted to the main thread keep a copy and may run after
    // the core is gone.
    const std::shared_ptr<TShared> fShared;
    // Built from *fShared, so it has to be declared after it: members are initialized in the order
    // of their declaration.
    TListenerWaits fWaits;
    std::atomic<int> fPhase{phIdle};

    // Changed only while the thread does not run (on the thread that owns the listener).
    TTargets fTargets;
    QString fRequestID;
    TOnStopListenEvent fOnStopListening;
    TNotifyEvent fOnStopListeningDeprecated;
    TOnRequestError fOnListenError;
    TOnAuthRevokedEvent fOnAuthRevoked;
    TOnConnectionStateChange fOnConnectionStateChange;
    bool fDoNotSynchronizeEvents = false;

    // Listener thread only.
    quint32 fLastTokenRefreshCount = 0;
    // Empty means that no channel is open; RunLoop then begins with a handshake.
    QString fSID;
    QString fGSessionID;
    TFSTelegramParser fParser;
    // The state last passed to ReportState. It is compared before each report, so the callback
    // hears of changes only.
    bool fConnected = false;
    // Set when the server answers 401 or 403, or sends a status message with code 401. RunLoop
    // then calls RenewToken before it opens the next channel.
    bool fRequireTokenRenew = false;
    // The current channel is finished and the next round makes a handshake. Together with
    // fGetFailed it decides whether a pause comes first.
    bool fCloseRequest = false;
    bool fGetFailed = false;        // the last GET ended by an error
    // Number of the last telegram taken for interpretation. It goes to the server as AID with each
    // GET and also sorts out telegrams that arrive a second time.
    qint64 fLastTelegramNo = 0;
    // Outlives the handshake on purpose: a new channel sends it along, so the server can go on
    // from there instead of delivering everything again. Only the start of the thread clears it.
    QString fResumeToken;
    QString fLastHandshakeError;    // reported once until it changes or a handshake succeeds
    // Null except while a request runs, because the wake function given to fWaits aborts whatever
    // it finds here.
    QNetworkReply *fReply = nullptr; // the running request
    QByteArray fErrorBody;           // body of a refused GET, for its error text

    // Read by other threads.
    std::atomic<qint64> fLastReceivedMsg{0}; // ms since 1970, 0 = never
    std::atomic<qint64> fLastKeepAliveMsg{0};
    std::atomic<bool> fPendingDocumentChanges{false};
};

namespace {

// The stop is reported once per started listener: by the stop itself, or, for a thread that
// ended by itself, by a queued call that no stop overtook.
bool ClaimStopReport(const std::shared_ptr<TFSListenerThread::TShared> &Shared)
{
    // Test and set happen under one lock, so of two callers that arrive together just one gets
    // true.
    std::lock_guard<std::mutex> guard(Shared->Lock);
    if (Shared->StopReported)
        return false;
    Shared->StopReported = true;
    return true;
}

} // namespace

// A watchdog time of 0 or less is replaced by the default, since silence could not be measured
// with it. A retry pause of 0 is a valid choice and stays; only a negative one gets the default.
TFSListenerThread::TCore::TCore(const QString &Database, IFirebaseAuthenticationPtr Auth, int WatchdogMs,
                                int RetryPauseMs)
    : fDatabase(Database), fAuth(std::move(Auth)), fWatchdogMs(WatchdogMs > 0 ? WatchdogMs : DefaultWatchdogMs),
      fRetryPauseMs(RetryPauseMs >= 0 ? RetryPauseMs : DefaultRetryPauseMs), fShared(std::make_shared<TShared>()),
      fWaits(*fShared, [this] {
          if (fReply && !fReply->isFinished())
              fReply->abort();
      })
{
    fRequestID = QStringLiteral("FSListener for 0 target(s)");
}

void TFSListenerThread::TCore::CheckNotRunning(const char *Operation) const
{
    // An ended listener passes, as does one not yet started; only the running phase refuses.
    if (IsRunning())
        throw EFirestoreListener(QLatin1String(Operation) + QStringLiteral(" must not be called for started Listener"));
}

// An empty DatabaseID selects Firestore's default database, so the project "demo" gives
// "projects/demo/databases/(default)". This name prefixes the document names and query parents
// sent to the server.
TFSListenerThread::TFSListenerThread(const QString &ProjectID, const QString &DatabaseID,
                                     IFirebaseAuthenticationPtr Auth, int WatchdogMs, int RetryPauseMs)
    : fCore(std::make_shared<TCore>(QStringLiteral("projects/") + ProjectID + QStringLiteral("/databases/") +
                                        (DatabaseID.isEmpty() ? QStringLiteral("(default)") : DatabaseID),
                                    std::move(Auth), WatchdogMs, RetryPauseMs))
{
}

// Whoever frees the listener is going away itself: the stop is not reported (unless a stop on
// the listener's own thread asked for it before).
TFSListenerThread::~TFSListenerThread()
{
    Stop(false);
    // Still true only if a callback on the listener's own thread frees the listener, because
    // elsewhere Stop has joined the thread. Qt aborts the program when a running QThread is
    // deleted, so the object is released and handed over instead.
    if (OnOwnThread())
        HandOverOwnThread(fThread.release());
}

bool TFSListenerThread::OnOwnThread() const { return fThread && QThread::currentThread() == fThread.get(); }

namespace {

// The callbacks belong to the identity of a target: the same path with another callback is a
// subscription of its own.
bool SameTarget(const TFSListenerThread::TTarget &T, int Kind, const QString &Path, const QString &Query,
                const TOnChangedDocument &OnChanged, const TOnDeletedDocument &OnDeleted)
{
    return T.TargetKind == Kind && T.DocumentPath == Path && T.QueryJSON == Query &&
           SameCallback(T.OnChangedDoc, OnChanged) && SameCallback(T.OnDeletedDoc, OnDeleted);
}

// A subscription that is already in the list is not added again but answered with its id.
// Subscribing A, B and A once more on an empty list returns 2, 4 and 2.
quint32 AddTarget(TFSListenerThread::TTargets &Targets, TFSListenerThread::TTarget Target)
{
    for (const auto &t : Targets)
        if (SameTarget(t, Target.TargetKind, Target.DocumentPath, Target.QueryJSON, Target.OnChangedDoc,
                             Target.OnDeletedDoc))
            return t.TargetID;
    // Even ids, each above every id in use: after an unsubscribe no id is given twice.
    quint32 highest = 0;
    for (const auto &t : Targets)
        highest = std::max(highest, t.TargetID);
    Target.TargetID = highest + 2;
    Targets.push_back(std::move(Target));
    return Targets.back().TargetID;
}

} // namespace

quint32 TFSListenerThread::SubscribeDocument(const TRequestResourceParam &DocumentPath,
                                             TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
{
    // The thread reads the target list without a lock and sends it only in the handshake, so it
    // has to be complete before the start.
    fCore->CheckNotRunning("SubscribeDocument");
    TTarget t;
    t.TargetKind = 0;
    // A resource name, not an address: the segments stay as they are.
    t.DocumentPath = TFirestorePath::GetDocPath(DocumentPath);
    t.OnChangedDoc = std::move(OnChangedDoc);
    t.OnDeletedDoc = std::move(OnDeletedDoc);
    return AddTarget(fCore->fTargets, std::move(t));
}

quint32 TFSListenerThread::SubscribeQuery(const IStructuredQueryPtr &Query, const TRequestResourceParam &DocumentPath,
                                          TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
{
    fCore->CheckNotRunning("SubscribeQuery");
    if (!Query)
        throw std::logic_error("Query missing in SubscribeQuery");
    // The query is turned into text here, so changes made to the query object afterwards do not
    // reach the target. The parent is stored with the full database name, whereas a document
    // target gets that prefix only in TargetJSON.
    TJSON query = Query->AsJSON();
    query["parent"] = ToStd(fCore->fDatabase + QStringLiteral("/documents") + TFirestorePath::GetDocPath(DocumentPath));
    TTarget t;
    t.TargetKind = 1;
    t.QueryJSON = FromStd(JSONText(query));
    t.OnChangedDoc = std::move(OnChangedDoc);
    t.OnDeletedDoc = std::move(OnDeletedDoc);
    return AddTarget(fCore->fTargets, std::move(t));
}

void TFSListenerThread::Unsubscribe(quint32 TargetID)
{
    fCore->CheckNotRunning("Unsubscribe");
    TTargets &targets = fCore->fTargets;
    for (auto it = targets.begin(); it != targets.end(); ++it)
        if (it->TargetID == TargetID) {
            // erase() makes the iterator invalid, so the loop must be left here. An id that is not
            // in the list changes nothing.
            targets.erase(it);
            return;
        }
}

TFSListenerThread::TTargets TFSListenerThread::CloneTargets() const
{
    // A callback on the listener's own thread that stopped it may take the targets along: the
    // thread touches them no more once the callback returned.
    if (!(OnOwnThread() && fCore->Stopping()))
        fCore->CheckNotRunning("CloneTargets");
    return fCore->fTargets;
}

void TFSListenerThread::RestoreClonedTargets(TTargets Targets)
{
    if (!fCore->fTargets.empty())
        throw std::logic_error("RestoreClonedTargets expects empty target list");
    fCore->CheckNotRunning("RestoreClonedTargets");
    // The ids and the noted versions in Delivered come along with the targets, so a listener that
    // takes over from another skips document versions the other one delivered.
    fCore->fTargets = std::move(Targets);
}

int TFSListenerThread::TargetCount() const { return int(fCore->fTargets.size()); }
QString TFSListenerThread::RequestID() const { return fCore->fRequestID; }

void TFSListenerThread::RegisterEvents(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
                                       TOnAuthRevokedEvent OnAuthRevoked,
                                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents)
{
    TCore &c = *fCore;
    c.CheckNotRunning("RegisterEvents");
    c.ResetState(TCore::rdThreadStart);
    // The count is taken now, so the subscriptions should come first: two targets give "FSListener
    // for 2 target(s)", and later ones do not change the text.
    c.fRequestID = QStringLiteral("FSListener for %1 target(s)").arg(c.fTargets.size());
    c.fOnStopListening = std::move(OnStopListening);
    c.fOnStopListeningDeprecated = nullptr;
    c.fOnListenError = std::move(OnError);
    c.fOnAuthRevoked = std::move(OnAuthRevoked);
    c.fOnConnectionStateChange = std::move(OnConnectionStateChange);
    c.fDoNotSynchronizeEvents = DoNotSynchronizeEvents;
}

void TFSListenerThread::RegisterEvents(TNotifyEvent OnStopListening, TOnRequestError OnError,
                                       TOnAuthRevokedEvent OnAuthRevoked,
                                       TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents)
{
    // The typed empty event selects the other overload. That one clears the deprecated callback,
    // so it can be set only after this call.
    RegisterEvents(TOnStopListenEvent(), std::move(OnError), std::move(OnAuthRevoked),
                   std::move(OnConnectionStateChange), DoNotSynchronizeEvents);
    fCore->fOnStopListeningDeprecated = std::move(OnStopListening);
}

void TFSListenerThread::Start()
{
    // The thread object stays after the thread has ended, so a second start is refused then too.
    if (fThread)
        throw std::logic_error("A listener thread is started once");
    if (fCore->Stopping())
        throw std::logic_error("A stopped listener thread cannot be started");
    // Set before the thread exists, not in Execute: otherwise a subscription could still slip in
    // between the return of Start and the first line of the thread.
    fCore->fPhase = TCore::phRunning;
    // The thread holds the core until its last line; the core goes with it when the listener
    // object is gone by then.
    fThread.reset(QThread::create([core = fCore]() mutable {
        core->Execute();
        core.reset();
    }));
    fThread->setObjectName(QStringLiteral("Kavro.FSListenerThread"));
    fThread->start();
}

void TFSListenerThread::StopListener() { Stop(true); }

void TFSListenerThread::Stop(bool Report)
{
    // Comes before the join, which would otherwise wait for a loop that has no reason to end.
    // Without a thread it still leaves the stop mark, and a later Start throws.
    fCore->RequestStop();
    if (!fThread)
        return;
    const std::shared_ptr<TShared> &shared = fCore->fShared;
    // A callback on the listener's own thread cannot wait for it; the thread ends when the
    // callback returned and reports the stop then.
    if (OnOwnThread()) {
        if (Report) {
            std::lock_guard<std::mutex> guard(shared->Lock);
            shared->ReportAtEnd = true;
        }
        return;
    }
    // This may block the main thread while the listener waits for a call posted to that same
    // thread. It does not lock up, because CallWaiting gives up its wait as soon as the stop is
    // marked.
    fThread->wait();
    // Claimed first, so a second StopListener, or a thread that ended by itself and has reported
    // already, does not lead to a second report.
    if (Report && ClaimStopReport(shared))
        fCore->StopReport()();
}

void TFSListenerThread::StopNotStarted()
{
    if (fThread) {
        StopListener();
        return;
    }
    // Only the mark is needed: no thread exists that would have to be woken.
    std::lock_guard<std::mutex> guard(fCore->fShared->Lock);
    fCore->fShared->Stopping = true;
}

bool TFSListenerThread::IsRunning() const { return fCore->IsRunning(); }
bool TFSListenerThread::WasStarted() const { return fCore->fPhase.load() != TCore::phIdle; }

QDateTime TFSListenerThread::LastReceivedMsg() const { return LocalFromMs(fCore->fLastReceivedMsg.load()); }
bool TFSListenerThread::PendingDocumentChanges() const { return fCore->fPendingDocumentChanges.load(); }

void TFSListenerThread::TCore::RequestStop()
{
    {
        // The mark is set under the lock that CallWaiting holds while it checks it, so the
        // notification cannot fall between check and wait. Wake then ends a pause or a running
        // request.
        std::lock_guard<std::mutex> guard(fShared->Lock);
        fShared->Stopping = true;
    }
    fShared->Cond.notify_all();
    fWaits.Wake();
}

bool TFSListenerThread::TCore::Stopping() const { return fShared->IsStopping(); }

QString TFSListenerThread::TCore::ListenAddress() const
{
    return TFirebaseServices::BaseAddress(TFirebaseServices::svcFirestoreListen) +
           QStringLiteral("/google.firestore.v1.Firestore/Listen/channel");
}

// ---------------------------------------------------------------- calls to the main thread

bool TFSListenerThread::TCore::CallWaiting(std::function<void()> Call)
{
    // The callback runs right here on the listener thread, and its exception goes straight to the
    // caller.
    if (fDoNotSynchronizeEvents) {
        // A callback before may have stopped the listener.
        if (Stopping())
            return false;
        Call();
        return true;
    }
    struct TDone {
        bool Done = false;
        bool Ran = false;
        bool Failed = false;
        QString Error;
    };
    // Shared with the posted call, because the wait below can end at a stop while that call is
    // still queued or running.
    auto done = std::make_shared<TDone>();
    std::shared_ptr<TShared> shared = fShared;
    NetTransfer::PostToMainThread([shared, done, Call = std::move(Call)] {
        bool run;
        {
            std::lock_guard<std::mutex> guard(shared->Lock);
            run = !shared->Stopping;
        }
        bool failed = false;
        QString error;
        run = run && !TFirebaseHelpers::AppIsTerminated();
        if (run) {
            try {
                // Runs without the lock, since the callback may itself call StopListener, which
                // takes it.
                Call();
            } catch (const std::exception &e) {
                failed = true;
                error = ExceptionMessage(e);
            } catch (...) {
                failed = true;
                error = QStringLiteral("Unknown exception");
            }
        }
        {
            // Result and mark are written under the lock the waiting thread reads them with; the
            // notification follows once it is free.
            std::lock_guard<std::mutex> guard(shared->Lock);
            done->Done = true;
            done->Ran = run;
            done->Failed = failed;
            done->Error = error;
        }
        shared->Cond.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->Lock);
    // Ends with the call or with a stop, whichever comes first. The step of 100 ms serves only to
    // notice that the application object is gone.
    while (!done->Done && !shared->Stopping) {
        shared->Cond.wait_for(lock, std::chrono::milliseconds(100));
        // Without an application nothing runs the call any more.
        if (!done->Done && QCoreApplication::instance() == nullptr)
            return false;
    }
    // An exception of the callback is raised again on the listener thread, where InterpreteOne
    // reports it as an error.
    if (done->Failed)
        throw EFirestoreListener(done->Error);
    // False if a stop came first, even when the callback is running at that moment.
    // HandleDocChanged relies on this and does not note the version.
    return done->Ran;
}

void TFSListenerThread::TCore::CallQueued(std::function<void()> Call)
{
    if (fDoNotSynchronizeEvents) {
        if (Stopping())
            return;
        // Nobody waits for the result of a queued call, so its exception is logged. Passing it on
        // could lead from a failing error callback back into the error reporting.
        try {
            Call();
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(QStringLiteral("FSListenerThread event failed: ") + ExceptionMessage(e));
        }
        return;
    }
    if (TFirebaseHelpers::AppIsTerminated())
        return;
    PostUnlessStopped(fShared, QStringLiteral("FSListenerThread event failed"), std::move(Call));
}

void TFSListenerThread::TCore::ReportError(const QString &Text)
{
    // Callback and id are copied into the call, because it may run on the main thread after the
    // core is gone.
    if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
        CallQueued([OnError = fOnListenError, id = fRequestID, Text] { OnError(id, Text); });
    else
        TFirebaseHelpers::Log(QStringLiteral("FSListenerThread.ReportErrorInThread ") + Text);
}

void TFSListenerThread::TCore::ReportHandshakeError(const QString &Text)
{
    // A handshake that keeps failing the same way is reported once, not at every retry.
    if (Text == fLastHandshakeError)
        return;
    fLastHandshakeError = Text;
    ReportError(Text);
}

void TFSListenerThread::TCore::ReportState(bool Connected)
{
    if (fOnConnectionStateChange)
        CallQueued([OnState = fOnConnectionStateChange, Connected] { OnState(Connected); });
}

std::function<void()> TFSListenerThread::TCore::StopReport() const
{
    // The returned function works on copies, so it needs neither the core nor the listener while
    // it runs. The deprecated callback is used only if the newer one is not set.
    TOnStopListenEvent onStop = fOnStopListening;
    TNotifyEvent onStopDeprecated = fOnStopListeningDeprecated;
    return [onStop, onStopDeprecated, id = fRequestID] {
        if (TFirebaseHelpers::AppIsTerminated())
            return;
        try {
            if (onStop)
                onStop(id);
            else if (onStopDeprecated)
                onStopDeprecated();
        } catch (const std::exception &e) {
            TFirebaseHelpers::Log(QStringLiteral("FSListenerThread stop event failed: ") + ExceptionMessage(e));
        }
    };
}

// Tells three ends apart. After a stop from another thread it does nothing, as that stop reports
// after the join. After a stop from a callback on this thread it delivers the report left open
// then. If the thread ended without a stop, it reports an error first and the stop after it.
void TFSListenerThread::TCore::OnEndThread()
{
    if (TFirebaseHelpers::AppIsTerminated())
        return;
    bool requested;
    {
        std::lock_guard<std::mutex> guard(fShared->Lock);
        // A stop from another thread is reported by that stop once the thread is joined; a
        // listener freed without a stop reports nothing.
        if (fShared->Stopping && !fShared->ReportAtEnd)
            return;
        requested = fShared->Stopping;
    }
    if (!requested)
        ReportError(QStringLiteral("Listener unexpected stopped"));
    std::shared_ptr<TShared> shared = fShared;
    std::function<void()> report = StopReport();
    if (fDoNotSynchronizeEvents) {
        if (ClaimStopReport(shared))
            report();
        return;
    }
    NetTransfer::PostToMainThread([shared, report, requested] {
        if (!requested) {
            // A stop that began meanwhile reports the end itself.
            std::lock_guard<std::mutex> guard(shared->Lock);
            if (shared->Stopping)
                return;
        }
        if (ClaimStopReport(shared))
            report();
    });
}

// ---------------------------------------------------------------- channel state

void TFSListenerThread::TCore::ResetState(TResetDepth Depth)
{
    // Each GET answers with a stream of its own that begins with a length line, so half a message
    // of the previous one must not stay in the buffer.
    fParser.Reset();
    fRequireTokenRenew = false;
    fCloseRequest = false;
    fGetFailed = false;
    fErrorBody.clear();
    fPendingDocumentChanges = false;
    // A new channel numbers its telegrams from the beginning. With the old number kept, its first
    // telegrams would be skipped as already seen.
    if (Depth >= rdHandshake) {
        fLastTelegramNo = 0;
        fSID.clear();
        fGSessionID.clear();
    }
    // Only a fresh start forgets the resume token; between two channels of one run it has to
    // survive.
    if (Depth >= rdThreadStart) {
        fConnected = false;
        fResumeToken.clear();
        fLastHandshakeError.clear();
        fLastTokenRefreshCount = 0;
        fLastReceivedMsg = 0;
    }
}

// ---------------------------------------------------------------- wire format

QString TFSListenerThread::TargetJSON(const QString &Database, const TTarget &Target, const QString &ResumeToken)
{
    TJSON add = TJSON::object();
    if (Target.TargetKind == 0) {
        TJSON names = TJSON::array();
        names.push_back(ToStd(Database + QStringLiteral("/documents") + Target.DocumentPath));
        add["documents"] = TJSON{{"documents", names}};
    } else {
        // Stored as text and parsed again here, so that it is nested as an object and not sent as
        // a quoted string.
        add["query"] = TJSON::parse(ToStd(Target.QueryJSON));
    }
    add["targetId"] = Target.TargetID;
    // Empty until the server has sent a token, so the first handshake goes without one. Later each
    // target gets the same token.
    if (!ResumeToken.isEmpty())
        add["resumeToken"] = ToStd(ResumeToken);
    TJSON obj = TJSON::object();
    obj["database"] = ToStd(Database);
    obj["addTarget"] = add;
    return FromStd(JSONText(obj));
}

QByteArray TFSListenerThread::HandshakeBody(const QString &Database, const TTargets &Targets,
                                            const QString &ResumeToken)
{
    // Builds a form body. Two targets give "count=2&ofs=0&req0___data__=…&req1___data__=…",
    // numbered from 0. The JSON has to be encoded, as an "&" or "=" inside a path or a query value
    // would otherwise split the form.
    QString body = QStringLiteral("count=%1&ofs=0").arg(Targets.size());
    for (size_t k = 0; k < Targets.size(); ++k)
        body += QStringLiteral("&req%1___data__=").arg(k) +
                TFirebaseHelpers::EncodeFormValue(TargetJSON(Database, Targets[k], ResumeToken));
    return body.toUtf8();
}

// Takes the session id out of an answer such as [[0,["c","<id>","",8]]] behind its length line.
// The checks are strict, and each failure throws EFirestoreListener, which Handshake turns into a
// failed attempt.
QString TFSListenerThread::ParseHandshakeReply(const QByteArray &Body)
{
    TFSTelegramParser parser;
    parser.Append(Body);
    std::string message;
    if (!parser.NextMessage(message))
        throw EFirestoreListener(QStringLiteral("Invalid SID response start: ") + QString::fromUtf8(Body));
    const QString reply = QString::fromUtf8(message.data(), int(message.size()));
    QString text = reply;
    // The service ends the message with a line feed; the emulator sends none.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (!text.startsWith(QLatin1String("[[0,[")))
        throw EFirestoreListener(QStringLiteral("Invalid SID response start: ") + reply);
    if (!text.endsWith(QLatin1String("]]]")))
        throw EFirestoreListener(QStringLiteral("Invalid SID response end: ") + reply);
    // Cuts off the 5 characters "[[0,[" and the 3 of "]]]". From [[0,["c","ABC","",8]]] with 22
    // characters, 14 remain, and the second part is "ABC" with its quotes.
    const QStringList parts = text.mid(5, text.size() - 8).split(QLatin1Char(','));
    if (parts.size() < 2)
        throw EFirestoreListener(QStringLiteral("Invalid SID response array size: ") + reply);
    const QString sid = parts[1];
    // The size includes the two quotes, so an id needs at least 22 characters of its own.
    if (sid.size() <= 23 || !sid.startsWith(QLatin1Char('"')) || !sid.endsWith(QLatin1Char('"')))
        throw EFirestoreListener(QStringLiteral("Invalid SID ") + sid + QStringLiteral(" response : ") + reply);
    return sid.mid(1, sid.size() - 2);
}

// Adds the readable sentence of an HTML error page to the status text. If the marker is followed
// by "</ins><p>Not here.<ins>", the text behind "<p>" up to the next "<" is taken, and "Not Found"
// becomes "Not Found, Details: Not here." A body without the marker adds nothing.
QString TFSListenerThread::GetErrorText(const QString &StatusText, const QByteArray &Body)
{
    QString text = StatusText;
    const QString body = QString::fromUtf8(Body);
    const QString marker = QStringLiteral("That\u2019s an error.");
    const int at = body.indexOf(marker);
    if (at >= 0) {
        QString rest = body.mid(at + marker.size());
        const int p = rest.indexOf(QLatin1String("<p>"));
        if (p >= 0)
            rest = rest.mid(p + 3);
        const int lt = rest.indexOf(QLatin1Char('<'));
        if (lt >= 0)
            rest = rest.left(lt);
        text += QStringLiteral(", Details: ") + rest.trimmed();
    }
    return text;
}

// ---------------------------------------------------------------- thread body

void TFSListenerThread::TCore::Execute()
{
    // Created here and not as members, because Qt ties such objects to the thread that creates
    // them and the network manager must be used on that thread.
    QObject context;
    QNetworkAccessManager nam;
    fWaits.SetContext(&context);
    try {
        RunLoop(nam);
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Event listener failed: ") + ExceptionMessage(e));
    } catch (...) {
        ReportError(QStringLiteral("Event listener failed: unknown exception"));
    }
    // Withdrawn before the context object dies at the end of this method, as a stop may still call
    // Wake later.
    fWaits.SetContext(nullptr);
    // Set before the end is reported, so callbacks run by that report find the listener no longer
    // running.
    fPhase = phEnded;
    OnEndThread();
}

// Each round makes sure that a channel is open and then runs one GET on it. A round that ended
// normally leaves the session in place, and the next GET goes on from fLastTelegramNo. The return
// after each long wait is followed by a check for a stop, so the thread ends without reporting its
// own abort as a failure.
void TFSListenerThread::TCore::RunLoop(QNetworkAccessManager &Nam)
{
    ResetState(rdThreadStart);
    while (!Stopping()) {
        try {
            const quint32 refreshCount = fAuth ? fAuth->GetTokenRefreshCount() : 0;
            // A changed refresh count means that the token was renewed elsewhere; the channel
            // still rests on the old one and is replaced.
            if (refreshCount != fLastTokenRefreshCount || fSID.isEmpty() || fCloseRequest) {
                if (Handshake(Nam)) {
                    fLastHandshakeError.clear();
                    if (!fConnected) {
                        fConnected = true;
                        ReportState(true);
                    }
                } else {
                    if (Stopping())
                        break;
                    fCloseRequest = true;
                    if (fConnected) {
                        fConnected = false;
                        ReportState(false);
                    }
                }
            } else {
                ResetState(rdGet);
            }
            if (Stopping())
                break;
            // Still empty after a failed handshake, so there is no session to read from. The round
            // starts over, after a token renewal or after a pause.
            if (fSID.isEmpty()) {
                if (fRequireTokenRenew)
                    RenewToken();
                else
                    fWaits.Pause(fRetryPauseMs);
                continue;
            }

            RunGet(Nam);
            if (Stopping())
                break;
            // A refused token is left out: it is renewed below and a new channel follows, without
            // a report of a lost connection in between.
            if (fCloseRequest && !fRequireTokenRenew) {
                if (fConnected) {
                    fConnected = false;
                    ReportState(false);
                }
                // Reopened at once after the server asked for it; after a failure or silence
                // only after a pause, so a failing server is not hammered.
                if (fGetFailed)
                    fWaits.Pause(fRetryPauseMs);
            } else if (!fConnected) {
                fConnected = true;
                ReportState(true);
            }
            if (fRequireTokenRenew)
                RenewToken();
        } catch (const std::exception &e) {
            // The loop goes on after an exception, but with a new channel and after a pause, so an
            // error that returns at once does not spin.
            ReportError(QStringLiteral("Event listener failed: InnerException=") + ExceptionMessage(e));
            fCloseRequest = true;
            fWaits.Pause(fRetryPauseMs);
        }
    }
}

void TFSListenerThread::TCore::RenewToken()
{
    if (!fAuth) {
        fRequireTokenRenew = false;
        return;
    }
    // Remembered to notice a renewal made elsewhere in the meantime: a higher count afterwards
    // passes too, even if the call itself reports no success.
    const quint32 before = fAuth->GetTokenRefreshCount();
    bool passed = false;
    try {
        // The server refused the token, so it is renewed whatever its expiry says.
        passed = fAuth->CheckAndRefreshTokenSynchronous(true) || fAuth->GetTokenRefreshCount() != before;
    } catch (const std::exception &e) {
        TFirebaseHelpers::Log(QStringLiteral("FSListenerThread token renewal failed: ") + ExceptionMessage(e));
    }
    if (passed)
        fRequireTokenRenew = false;
    // The callback learns of both outcomes, the renewed token as well as the failed attempt.
    if (fOnAuthRevoked && !TFirebaseHelpers::AppIsTerminated())
        CallQueued([OnAuthRevoked = fOnAuthRevoked, passed] { OnAuthRevoked(passed); });
    if (!passed)
        fWaits.Pause(fRetryPauseMs);
}

// Opens a channel: posts the targets, waits for the answer and takes the session id from it. On
// failure it returns false with fSID empty and the reason reported, and it asks for a token
// renewal after 401 or 403. A stop returns false without a report.
bool TFSListenerThread::TCore::Handshake(QNetworkAccessManager &Nam)
{
    ResetState(rdHandshake);
    // Read before the token is. If the token is renewed while the request runs, the counts differ
    // in the next round and the channel is opened again with the new token.
    const quint32 refreshCount = fAuth ? fAuth->GetTokenRefreshCount() : 0;
    TQueryParams params;
    params.insert(QStringLiteral("database"), {fDatabase});
    params.insert(QStringLiteral("VER"), {QStringLiteral("8")});
    params.insert(QStringLiteral("RID"), {QStringLiteral("0")});
    params.insert(QStringLiteral("CVER"), {QStringLiteral("22")});
    // Asks the server to return a session id in the header that is read at the end of this method
    // and sent back with each GET.
    params.insert(QStringLiteral("X-HTTP-Session-Id"), {QStringLiteral("gsessionid")});
    params.insert(QStringLiteral("$httpHeaders"),
                  {QStringLiteral("X-Goog-Api-Client:gl-js/ file(8.2.3\r\nContent-Type:text/plain")});
    const QString address = ListenAddress() + TFirebaseHelpers::EncodeQueryParams(params);
    // The address is already percent-encoded; fromEncoded takes it as it is instead of encoding it
    // a second time.
    QNetworkRequest request(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
    request.setTransferTimeout(TFirebaseServices::TransferTimeoutMs());
    // A redirect is not followed, so it arrives as a status outside 200 to 299 and fails the
    // handshake. The token and the targets are not posted to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Content-Type", "text/plain");
    if (fAuth && fAuth->Authenticated())
        request.setRawHeader("Authorization",
                             "Bearer " + TFirebaseHelpers::EncodeFormValue(fAuth->Token()).toUtf8());

    std::unique_ptr<QNetworkReply> reply(Nam.post(request, HandshakeBody(fDatabase, fTargets, fResumeToken)));
    fReply = reply.get();
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the answer is already finished, its signal has gone by and nothing would end the loop any
    // more.
    if (!reply->isFinished())
        fWaits.Wait(loop);
    if (!reply->isFinished())
        reply->abort();
    // Cleared before the reply is freed, so a wake cannot reach for a deleted object.
    fReply = nullptr;
    if (Stopping())
        return false;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the attribute is missing and reads as 0; the transport error then
    // tells the cause.
    if (status <= 0) {
        ReportHandshakeError(QStringLiteral("Event listener start failed: ") + TransportText(reply.get()));
        return false;
    }
    // A refusal counts as received data too, since the server did answer.
    fLastReceivedMsg = NowMs();
    if (status < 200 || status >= 300) {
        if (status == 401 || status == 403)
            fRequireTokenRenew = true;
        ReportHandshakeError(QStringLiteral("Event listener start failed: ") + HttpReason(reply.get(), status));
        return false;
    }
    // An answer that broke off after its status line.
    if (reply->error() != QNetworkReply::NoError) {
        ReportHandshakeError(QStringLiteral("Event listener start failed: ") + TransportText(reply.get()));
        return false;
    }
    try {
        fSID = ParseHandshakeReply(reply->readAll());
    } catch (const EFirestoreListener &e) {
        ReportHandshakeError(e.Message());
        return false;
    }
    fGSessionID = QString::fromUtf8(reply->rawHeader("x-http-session-id"));
    // Stored only after success, as the count this channel was opened with.
    fLastTokenRefreshCount = refreshCount;
    return true;
}

// Runs one long GET and returns when the server ends it, the connection breaks, the watchdog gives
// up or a stop comes. Data is handled while the event loop runs; the outcome is left in
// fCloseRequest, fGetFailed and fRequireTokenRenew for RunLoop.
void TFSListenerThread::TCore::RunGet(QNetworkAccessManager &Nam)
{
    TQueryParams params;
    params.insert(QStringLiteral("database"), {fDatabase});
    params.insert(QStringLiteral("gsessionid"), {fGSessionID});
    params.insert(QStringLiteral("VER"), {QStringLiteral("8")});
    params.insert(QStringLiteral("RID"), {QStringLiteral("rpc")});
    params.insert(QStringLiteral("SID"), {fSID});
    // Tells the server which telegram was the last one taken, so it continues behind it.
    params.insert(QStringLiteral("AID"), {QString::number(fLastTelegramNo)});
    params.insert(QStringLiteral("TYPE"), {QStringLiteral("xmlhttp")});
    const QString address = ListenAddress() + TFirebaseHelpers::EncodeQueryParams(params);
    QNetworkRequest request(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
    // The long poll stays open while nothing happens; the watchdog below decides on silence.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "*/*");

    std::unique_ptr<QNetworkReply> reply(Nam.get(request));
    QNetworkReply *r = reply.get();
    fReply = r;
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::readyRead, r, [this, r] { OnRecData(r); });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // Waits in steps of the watchdog time; a step in which nothing arrived gives the GET up.
    qint64 received = fLastReceivedMsg.load();
    bool silent = false;
    QTimer watchdog;
    // Silence is noticed after one to two steps. With steps of 30 s and the last data at 31 s, the
    // tick at 60 s still sees a new stamp and the one at 90 s does not, so the GET is aborted
    // after 59 s without data. The flags are set before abort(), which emits finished at once.
    QObject::connect(&watchdog, &QTimer::timeout, r, [&] {
        const qint64 now = fLastReceivedMsg.load();
        if (now == received) {
            silent = true;
            fCloseRequest = true;
            fGetFailed = true;
            r->abort();
        }
        received = now;
    });
    watchdog.start(fWatchdogMs);
    if (!r->isFinished())
        fWaits.Wait(loop);
    watchdog.stop();
    if (!r->isFinished())
        r->abort();
    fReply = nullptr;
    // After silence the flags are already set, and the error of the reply would only describe our
    // own abort.
    if (!silent)
        OnEndListenerGet(r);
}

void TFSListenerThread::TCore::OnRecData(QNetworkReply *Reply)
{
    if (Stopping()) {
        Reply->abort();
        return;
    }
    // Stamped per chunk: the watchdog compares stamps, so two chunks within one millisecond
    // must still differ from a step without data.
    const qint64 now = NowMs();
    fLastReceivedMsg = now > fLastReceivedMsg.load() ? now : fLastReceivedMsg.load() + 1;
    const QByteArray data = Reply->readAll();
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of a refusal is not in the telegram format. It is collected here, because reading
    // it empties the reply, and is used for the error text when the GET ends.
    if (status < 200 || status >= 300) {
        if (fErrorBody.size() < ErrorBodyLimit)
            fErrorBody += data.left(ErrorBodyLimit - fErrorBody.size());
        return;
    }
    fParser.Append(data);
    try {
        TFSTelegramParser::TTelegram telegram;
        // The conditions are checked before each telegram, because a callback may stop the
        // listener while the next ones are already parsed.
        while (!Stopping() && !Reply->isFinished() && fParser.Next(telegram)) {
            // A telegram already interpreted on this channel (sent again after a new GET) is skipped.
            if (telegram.Number <= fLastTelegramNo)
                continue;
            // Noted before the interpretation, so a telegram that causes an error is not taken up
            // again when the server repeats it.
            fLastTelegramNo = telegram.Number;
            Interprete(telegram);
        }
    } catch (const EFirestoreListener &e) {
        // The stream cannot be followed any more: a new channel resumes where this one stood.
        ReportError(QStringLiteral("Exception in event parser: ") + e.Message());
        fCloseRequest = true;
        fGetFailed = true;
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Exception in listener: ") + ExceptionMessage(e));
    }
    // A channel closed by the server or by a refused token would otherwise keep its long poll
    // open. As fGetFailed is not set in these cases, RunLoop opens the next channel without a
    // pause.
    if (fCloseRequest && !Reply->isFinished())
        Reply->abort();
}

// Sorts the end of a GET. A refusal is reported and closes the channel, and 401 or 403 also asks
// for a new token. A broken connection closes it as well. A normal end sets no flag, so the same
// session is polled again.
void TFSListenerThread::TCore::OnEndListenerGet(QNetworkReply *Reply)
{
    if (Stopping())
        return;
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0 && (status < 200 || status >= 300)) {
        fErrorBody += Reply->readAll().left(ErrorBodyLimit);
        if (status == 401 || status == 403)
            fRequireTokenRenew = true;
        ReportError(GetErrorText(HttpReason(Reply, status), fErrorBody));
        fCloseRequest = true;
        fGetFailed = true;
        return;
    }
    if (Reply->error() != QNetworkReply::NoError) {
        // A broken connection; an abort of our own has set the close request already.
        if (!fCloseRequest) {
            // No error is reported for this; the application learns of it through the connection
            // state that RunLoop reports.
            fCloseRequest = true;
            fGetFailed = true;
        }
        return;
    }
    if (Reply->bytesAvailable() > 0)
        OnRecData(Reply);
}

// ---------------------------------------------------------------- interpreter

void TFSListenerThread::TCore::Interprete(const TFSTelegramParser::TTelegram &Telegram)
{
    // The content may be a list of telegrams. For each one it is worked out whether changes
    // follow, later in the list or behind it: for documentChange, documentChange, targetChange
    // with nothing after them the result is true, false, false.
    if (Telegram.Content.is_array()) {
        const size_t n = Telegram.Content.size();
        for (size_t i = 0; i < n && !Stopping(); ++i) {
            bool follow = Telegram.DocumentChangesFollow;
            for (size_t j = i + 1; j < n && !follow; ++j)
                follow = IsDocumentChange(Telegram.Content[j]);
            InterpreteOne(Telegram.Content[i], follow);
        }
    } else {
        InterpreteOne(Telegram.Content, Telegram.DocumentChangesFollow);
    }
}

void TFSListenerThread::TCore::InterpreteOne(const TJSON &Telegram, bool MoreFollow)
{
    // An exception ends here and is reported, so one unusable telegram does not cost the channel;
    // the next ones are still interpreted.
    try {
        // Set before the telegram is handled, so a document callback that asks
        // PendingDocumentChanges learns whether more changes are on their way and can put off
        // costly work until the last.
        fPendingDocumentChanges = MoreFollow;
        if (Telegram.is_string()) {
            const std::string &text = Telegram.get_ref<const std::string &>();
            if (text == "noop")
                return; // keep-alive: its arrival is all that counts
            if (text == "close") {
                // Set without fGetFailed: the server asked for this, so the new channel follows
                // without a pause.
                fCloseRequest = true;
                return;
            }
            ReportError(QStringLiteral("Unknown telegram: ") + Excerpt(Telegram));
            return;
        }
        if (!Telegram.is_object() || Telegram.empty()) {
            ReportError(QStringLiteral("Unknown telegram: ") + Excerpt(Telegram));
            return;
        }
        const std::string &name = Telegram.begin().key();
        const TJSON &value = Telegram.begin().value();
        if (name == "targetChange") {
            const auto token = value.find("resumeToken");
            if (token != value.end() && token->is_string()) {
                // Replaces the previous token, so the next handshake resumes from the latest point
                // the server has named.
                fResumeToken = FromStd(token->get<std::string>());
            } else if (value.value("targetChangeType", std::string()) == "REMOVE") {
                // The server ended a target. Its reason is reported if it gives one; the channel
                // stays open for the other targets.
                const auto cause = value.find("cause");
                if (cause != value.end() && cause->is_object() && cause->contains("message"))
                    ReportError(FromStd(cause->value("message", std::string())));
            }
        } else if (name == "filter") {
            // The server's count of matching documents; nothing to do.
        } else if (name == "documentChange") {
            HandleDocChanged(value);
        } else if (name == "documentDelete" || name == "documentRemove") {
            HandleDocDeleted(value);
        } else if (name == "__sm__") {
            HandleStatusMessage(value, Telegram);
        } else {
            ReportError(QStringLiteral("Unknown JSON telegram: ") + Excerpt(Telegram));
        }
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Exception in event interpreter: ") + ExceptionMessage(e));
    }
}

namespace {

// A missing member or one of another type gives an empty list, and the message then concerns no
// target. Elements that are not integers are passed over.
std::vector<quint32> TargetIds(const TJSON &Obj, const char *Member)
{
    std::vector<quint32> ids;
    const auto it = Obj.find(Member);
    if (it != Obj.end() && it->is_array())
        for (const TJSON &id : *it)
            if (id.is_number_integer())
                ids.push_back(id.get<quint32>());
    return ids;
}

} // namespace

// Passes a changed document to the targets named in the message. One document object is made and
// given to each of them in turn, and each callback is waited for before the next.
void TFSListenerThread::TCore::HandleDocChanged(const TJSON &Change)
{
    const auto docIt = Change.find("document");
    if (docIt == Change.end() || !docIt->is_object())
        throw EFirestoreListener("documentChange without document");
    IFirestoreDocumentPtr doc = TFirestoreDocument::CreateFromJSONObj(*docIt);
    const QString name = doc->DocumentName(true);
    const QString version = FromStd(docIt->value("updateTime", std::string()));
    for (quint32 id : TargetIds(Change, "targetIds")) {
        for (TTarget &t : fTargets) {
            if (t.TargetID != id || !t.OnChangedDoc)
                continue;
            // After a resume the server may send a version again. It is skipped if this target got
            // the same updateTime for the same document before; without an updateTime the document
            // is delivered each time.
            if (!version.isEmpty()) {
                const auto seen = t.Delivered.find(name);
                if (seen != t.Delivered.end() && seen->second == version)
                    continue;
            }
            // Noted only once handed over: a version cut off by a stop comes again after the
            // next start.
            if (!CallWaiting([OnChanged = t.OnChangedDoc, doc] { OnChanged(doc); }))
                return;
            if (!version.isEmpty())
                t.Delivered[name] = version;
        }
    }
}

void TFSListenerThread::TCore::HandleDocDeleted(const TJSON &Delete)
{
    const QString path = FromStd(Delete.value("document", std::string()));
    const QDateTime readTime =
        TFirebaseHelpers::DecodeRFC3339DateTime(FromStd(Delete.value("readTime", std::string()))).toLocalTime();
    for (quint32 id : TargetIds(Delete, "removedTargetIds"))
        for (TTarget &t : fTargets) {
            if (t.TargetID != id)
                continue;
            // The noted version is forgotten even without a callback, so a document that comes
            // back unchanged, for instance into the result of a query, is delivered again.
            t.Delivered.erase(path);
            if (t.OnDeletedDoc)
                CallQueued([OnDeleted = t.OnDeletedDoc, path, readTime] { OnDeleted(path, readTime); });
        }
}

void TFSListenerThread::TCore::HandleStatusMessage(const TJSON &Status, const TJSON &Telegram)
{
    // Expects lists within a list, such as {"status":[[{"error":{"code":401}}]]}. Elements of
    // another shape are passed over.
    const auto list = Status.find("status");
    if (list == Status.end() || !list->is_array())
        return;
    for (const TJSON &group : *list) {
        if (!group.is_array())
            continue;
        for (const TJSON &element : group) {
            if (!element.is_object())
                continue;
            const auto error = element.find("error");
            if (error == element.end() || !error->is_object())
                continue;
            // An error without a code counts as 0 and is reported like the other codes, while the
            // channel stays open. Only 401 leads to a new token and a new channel, and it does so
            // without an error report.
            const int code = error->value("code", 0);
            if (code == 401) {
                // The token was refused: renew it and open a new channel with it.
                fRequireTokenRenew = true;
                fCloseRequest = true;
            } else {
                ReportError(QStringLiteral("Unknown status msg %1: %2").arg(code).arg(Excerpt(Telegram)));
            }
        }
    }
}
