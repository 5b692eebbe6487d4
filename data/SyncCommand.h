#pragma once
// How the data module hands a local change to the cloud synchronisation, which lives in a
// higher layer and registers itself as the sink once it exists. Headless: no thread, no network.
#include "data/AuditTypes.h"
#include "data/SyncOps.h"

#include "cloud/client/Interfaces.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// What a change operation of the data module is for:
// uaNone        an internal write: audited as the program's own, never sent;
// uaCloudSynch  a user's edit in this installation: sent to the cloud when synchronisation is active;
// uaGUI         a change received from another installation: the views refresh at once;
// uaGUIDelayed  the same while more received changes wait: the views refresh once, after the last.
enum TDBUpdateAction { uaNone, uaCloudSynch, uaGUI, uaGUIDelayed };

// The audit trigger that belongs to an update action. Every change operation uses this rule.
constexpr TAuditTrigger AuditTriggerOf(TDBUpdateAction Action)
{
    switch (Action) {
    case uaCloudSynch: return taUser;
    case uaGUI:
    case uaGUIDelayed: return taCloud;
    case uaNone: break;
    }
    return taDB;
}

// True for a change that another installation sent us.
constexpr bool IsReceivedChange(TDBUpdateAction Action) { return Action == uaGUI || Action == uaGUIDelayed; }

// One outgoing change: the operation and the parameter slots of a sync document (also the
// columns of table Sync). Which value goes into which slot is fixed per operation by the
// store that builds the command and must match what every other installation reads.
struct TSyncCommandData {
    TSynchOp SyncOp = soInsertJournal;
    QString AccountID; // the cloud account the change belongs to (without the leading "-")
    QString PersSID;
    QString CostSID;
    QString CatSID;
    std::array<qint32, 6> PI{}; // PI1..PI6
    double PF = 0;              // PF1
    std::array<QString, 5> PS;  // PS1..PS5

    bool operator==(const TSyncCommandData &o) const
    {
        return SyncOp == o.SyncOp && AccountID == o.AccountID && PersSID == o.PersSID && CostSID == o.CostSID &&
               CatSID == o.CatSID && PI == o.PI && PF == o.PF && PS == o.PS;
    }
    bool operator!=(const TSyncCommandData &o) const { return !(*this == o); }
};

// The receiver of outgoing changes: the synchronisation registers one with the data module.
// Called on the main thread; must take the command at once and never wait (the command is
// copied, the caller keeps nothing).
class ISyncCommandSink {
public:
    virtual ~ISyncCommandSink() = default;
    virtual void SendCommand(const TSyncCommandData &Command) = 0;
    // The same for a command that is kept in row SyncRow of table Sync until it is written. A
    // DocumentID that is not empty is the id the command may already have in the cloud (it was
    // on its way when the program ended): it goes out under that id again.
    virtual void SendStoredCommand(const TSyncCommandData &Command, qint64 SyncRow, const QString &DocumentID)
    {
        Q_UNUSED(SyncRow)
        Q_UNUSED(DocumentID)
        SendCommand(Command);
    }
};

// How long before the position of the received documents (the largest "Updated" handled) the
// listening starts again: server times are not the order in which commits become visible.
constexpr qint64 SyncListenMarginMs = 2 * 60 * 1000;

// What an error report of the synchronisation concerns: no command (OnError, a warning), the
// stop, or a data command or received document (OnSyncDocReceive).
enum class TSyncErrorCategory { OnError, OnStop, OnSyncDocReceive };

// The synchronisation as the data module sees it: the object it starts after the login, owns
// and stops at shut-down. Its own part of the program (cloud/sync) makes it through the factory
// the start-up registers. Every operation is called on the main thread.
class ICloudSynch : public ISyncCommandSink {
public:
    enum TAuthState { asPending, asFailed, asLoggedIn };
    // Signed in (Auth) or not (null), after every sign-in the data module started.
    using TOnAuthenticated = std::function<void(IFirebaseAuthenticationPtr Auth)>;

    // True when FBID is empty or names, ignoring case, the configured cloud project.
    virtual bool CheckFBID(const QString &FBID) const = 0;
    virtual QString ProjectID() const = 0;
    // The time (UTC) of the last applied document; the listening starts a margin before it.
    virtual void SetLastUTCSynch(const QDateTime &Value) = 0;
    virtual QDateTime LastUTCSynch() const = 0;
    // Connects the handlers of received changes to the data module the object was made for.
    virtual void AttachHandlers() = 0;
    // Signs in; the result goes to OnAuthenticated. The first successful sign-in starts the
    // listening and the writing.
    virtual void StartUserLogin(const QString &EMail, const QString &Password, TOnAuthenticated OnAuthenticated) = 0;
    virtual TAuthState AuthState() const = 0;
    // The listening and the writing were started (after the first sign-in).
    virtual bool Started() const = 0;
    virtual QString AuthUID() const = 0;
    virtual QString UserInfo() const = 0;
    // Changes the signed-in user's cloud password; the results come back on the main thread.
    virtual void ChangeOwnPassword(const QString &NewPassword, TOnFirebaseResp OnOk, TOnRequestError OnError) = 0;
    // Ends the writing (a commit under way is aborted) and the listening; nothing reaches the
    // data module afterwards. The commands not yet written stay in table Sync.
    virtual void Stop() = 0;

    // ---- Cloud backups of the database. Asynchronous; exactly one of the two callbacks runs,
    // on the main thread. An object that cannot reach the cloud answers with the error callback.
    // Stores a new backup document of the account with the signed-in user, this installation,
    // the synchronisation's position and the row counts; OnDocument gets the stored document.
    virtual void StoreNewDBBackupDoc(int NoJournal, int NoExpenses, int NoCost, int NoCostGroup, int NoPersonal,
                                     int NoCat, TOnDocument OnDocument, TOnRequestError OnRequestError)
    {
        Q_UNUSED(NoJournal) Q_UNUSED(NoExpenses) Q_UNUSED(NoCost) Q_UNUSED(NoCostGroup) Q_UNUSED(NoPersonal)
        Q_UNUSED(NoCat) Q_UNUSED(OnDocument)
        if (OnRequestError)
            OnRequestError(QString(), NoCloudBackupText());
    }
    // Uploads the whole stream (rewound first) as the archive of backup DocID; once the upload
    // succeeded, the document's "storageSize" is patched to the stream's size. The object keeps
    // the stream alive until a callback ran.
    virtual void UploadDBBackupFile(const QString &DocID, std::shared_ptr<QIODevice> ZipStream, TOnStorage OnUploaded,
                                    TOnStorageError OnFailed)
    {
        Q_UNUSED(ZipStream) Q_UNUSED(OnUploaded)
        if (OnFailed)
            OnFailed(DocID, NoCloudBackupText());
    }
    // Looks up the archive of backup DocID; OnFound gets its storage object (to download from).
    virtual void DownloadDBBackupFile(const QString &DocID, TOnStorage OnFound, TOnStorageError OnFailed)
    {
        Q_UNUSED(OnFound)
        if (OnFailed)
            OnFailed(DocID, NoCloudBackupText());
    }
    // The synchronisation position (UTC) the backup document DocID recorded; invalid when the
    // document cannot be read or has none.
    virtual void RequestDBBackupSynchTime(const QString &DocID, std::function<void(const QDateTime &LastSynchUTC)> OnResult)
    {
        Q_UNUSED(DocID)
        if (OnResult)
            OnResult(QDateTime());
    }
    // Before the database file is copied into a backup: every command still waiting gets its
    // document id kept with its row of table Sync, so that a restore of the copy sends each of
    // them under the id it may have in the cloud by then (and the cloud refuses it as existing).
    virtual void ReservePendingCommands() {}
    // After the database file was replaced by a restored one: the commands that still wait
    // belong to the file given up (their rows stay in it) and are dropped, nothing of theirs
    // touches the new file's table Sync any more, and the listening starts again from the
    // position set by SetLastUTCSynch.
    virtual void RestartAfterRestore() {}
    static QString NoCloudBackupText() { return QStringLiteral("Keine Verbindung zur Horalog-Cloud"); }
};
