// The data module's side of the cloud synchronisation: starting it after the login, the
// hand-over of local changes (written ahead to table Sync in the transaction of the change),
// the bookkeeping the synchronisation reports back (commands written, on their way, refused),
// the position of the received documents, the cloud state, and the delayed refresh of the views
// while received changes arrive one after the other. Main thread only.
#include "data/MainData.h"

#include "base/SqlUtil.h"
#include "base/WinCrypto.h"
#include "cloud/client/FirebaseHelpers.h"
#include "data/CoreStrings.h"
#include "data/DbTransaction.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString InFlightRow = QStringLiteral("Synch.InFlight");
const QString PositionRow = QStringLiteral("Synch.LastJournalId");
const QString PositionDocsRow = QStringLiteral("Synch.LastJournalDocs");
// "<from> <until>": the span of the installation's own documents a restore lets through.
const QString RestoredRow = QStringLiteral("Synch.Restored");
// The ids of this installation's documents whose changes the restored file already held.
const QString RestoredHeldRow = QStringLiteral("Synch.RestoredHeld");
const QString NextCheckRow = QStringLiteral("VersionCheck.NextCheck");
const QString NewVersionRow = QStringLiteral("VersionCheck.NewVersion");

QString savepointName(int Level) { return QStringLiteral("hlwrite%1").arg(Level); }

bool execute(const QSqlDatabase &db, const QString &sql, QString *error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QString categoryName(TSyncErrorCategory Category)
{
    switch (Category) {
    case TSyncErrorCategory::OnError: return QStringLiteral("OnError");
    case TSyncErrorCategory::OnStop: return QStringLiteral("OnStop");
    case TSyncErrorCategory::OnSyncDocReceive: return QStringLiteral("OnSyncDocReceive");
    }
    return QStringLiteral("?");
}

// "row:id row:id ..." of the commands on their way.
QString inFlightText(const std::map<qint64, QString> &InFlight)
{
    QStringList parts;
    for (const auto &entry : InFlight)
        parts << QString::number(entry.first) + QLatin1Char(':') + entry.second;
    return parts.join(QLatin1Char(' '));
}

std::map<qint64, QString> parseInFlight(const QString &Text)
{
    std::map<qint64, QString> result;
    for (const QString &part : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        bool ok = false;
        const qint64 row = colon > 0 ? part.left(colon).toLongLong(&ok) : 0;
        if (ok && row > 0 && colon < part.size() - 1)
            result[row] = part.mid(colon + 1);
    }
    return result;
}

// The position as stored: ISO 8601 in UTC with milliseconds. Earlier versions wrote the time
// (UTC) in the locale's date and time format; that is still read.
QDateTime parsePosition(const QString &Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return QDateTime();
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid())
        return t.toUTC();
    const QLocale locale;
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    const QStringList formats = {date + QStringLiteral(" HH:mm:ss"), date + QStringLiteral(" HH:mm"),
                                 QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm"),
                                 locale.dateTimeFormat(QLocale::ShortFormat),
                                 locale.dateTimeFormat(QLocale::LongFormat)};
    for (const QString &format : formats) {
        t = locale.toDateTime(text, format);
        if (t.isValid()) {
            // Two-digit years read as 19xx; the synchronisation is younger than that.
            if (t.date().year() < 1950)
                t = t.addYears(100);
            return QDateTime(t.date(), t.time(), Qt::UTC);
        }
    }
    return QDateTime();
}

} // namespace

// ---- The write scope of a local edit

TDataMain::TWriteScope::TWriteScope(TDataMain *Owner) : fOwner(Owner), fUncaught(std::uncaught_exceptions()) {}

TDataMain::TWriteScope::TWriteScope(TWriteScope &&Other) noexcept : fOwner(Other.fOwner), fUncaught(Other.fUncaught)
{
    Other.fOwner = nullptr;
}

TDataMain::TWriteScope::~TWriteScope() noexcept(false)
{
    if (!fOwner)
        return;
    TDataMain *owner = fOwner;
    fOwner = nullptr;
    owner->EndWriteScope(std::uncaught_exceptions() > fUncaught, false);
}

void TDataMain::TWriteScope::Commit()
{
    if (!fOwner)
        return;
    TDataMain *owner = fOwner;
    fOwner = nullptr;
    owner->EndWriteScope(false, true);
}

TDataMain::TWriteScope TDataMain::OpenWriteScope()
{
    const int level = fWriteScopeDepth + 1;
    QString error;
    if (!execute(Database(), QStringLiteral("SAVEPOINT ") + savepointName(level), &error))
        throw EDatabaseError(("Transaktion kann nicht beginnen: " + error).toStdString());
    fWriteScopeDepth = level;
    fWriteScopeLive = level;
    // The stores' own transactions become savepoints of this write.
    TDbTransaction::SetOuterWrite(fConnectionName, true);
    return TWriteScope(this);
}

void TDataMain::EndWriteScope(bool Unwinding, bool RaiseHandOver)
{
    if (fWriteScopeDepth <= 0)
        return;
    const int level = fWriteScopeDepth--;
    const QSqlDatabase db = Database();
    QString error;
    bool failed = false;
    // A savepoint that a rollback of an outer level took along is gone already.
    if (level <= fWriteScopeLive) {
        if (Unwinding) {
            execute(db, QStringLiteral("ROLLBACK TO ") + savepointName(level));
            execute(db, QStringLiteral("RELEASE ") + savepointName(level));
        } else if (!execute(db, QStringLiteral("RELEASE ") + savepointName(level), &error)) {
            failed = true;
            if (level == 1)
                execute(db, QStringLiteral("ROLLBACK"));
            else
                execute(db, QStringLiteral("ROLLBACK TO ") + savepointName(level));
        }
        fWriteScopeLive = level - 1;
    }
    if (Unwinding || failed) {
        // What this level wrote is gone: so are its commands, and the caches may hold pairs
        // of rows that are no longer there.
        fScopeCommands.erase(std::remove_if(fScopeCommands.begin(), fScopeCommands.end(),
                                            [level](const TScopeCommand &c) { return c.Level >= level; }),
                             fScopeCommands.end());
        ++fWriteGeneration;
        RebuildSIDCaches();
    }
    if (level == 1) {
        TDbTransaction::SetOuterWrite(fConnectionName, false);
        fWriteScopeLive = 0;
        if (!Unwinding && !failed)
            HandOverScopeCommands(RaiseHandOver);
        fScopeCommands.clear();
    } else if (!Unwinding && !failed) {
        // The outer level hands them over after its commit.
        for (TScopeCommand &c : fScopeCommands)
            c.Level = std::min(c.Level, level - 1);
    }
    if (failed && !Unwinding)
        throw EDatabaseError(("Transaktion kann nicht abgeschlossen werden: " + error).toStdString());
}

void TDataMain::RollBackWriteScope()
{
    // The whole change is refused: back to the start of the outermost level, which stays open
    // for what its store still writes (the entry of the refusal).
    if (fWriteScopeDepth <= 0 || fWriteScopeLive < 1)
        return;
    execute(Database(), QStringLiteral("ROLLBACK TO ") + savepointName(1));
    fWriteScopeLive = 1;
    fScopeCommands.clear();
    ++fWriteGeneration;
    RebuildSIDCaches();
}

void TDataMain::HandOverScopeCommands(bool Raise)
{
    std::vector<TScopeCommand> commands;
    commands.swap(fScopeCommands);
    std::exception_ptr first;
    for (const TScopeCommand &c : commands) {
        if (!fSyncSink)
            return;
        // A command that is not taken is kept in table Sync: the next start sends it.
        try {
            fSyncSink->SendStoredCommand(c.Command, c.Row, QString());
        } catch (const std::exception &e) {
            if (Raise) {
                if (!first)
                    first = std::current_exception();
            } else {
                AuditTrailNoThrow(taCloud, iError, CoreText::SyncHandOverFailed,
                                  {QString::number(c.Row), QString::fromUtf8(e.what())});
            }
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void TDataMain::RebuildSIDCaches()
{
    PersSID.clear();
    PersSIDRe.clear();
    if (!IsConnected())
        return;
    SetCostOrder();
    SetCatOrder();
    SetPersOrder();
}

// ---- Hand-over of local changes

qint64 TDataMain::NextSyncRow()
{
    if (fNextSyncRow <= 0) {
        qint64 highest = ScalarInt(Database(), QStringLiteral("SELECT MAX(SyncID) FROM Sync"), 0);
        // A number still named by a command on its way is never given to another command.
        QString inFlight;
        if (ReadControlRow(InFlightRow, &inFlight)) {
            const std::map<qint64, QString> rows = parseInFlight(inFlight);
            if (!rows.empty())
                highest = std::max(highest, rows.rbegin()->first);
        }
        fNextSyncRow = highest + 1;
    }
    return fNextSyncRow++;
}

void TDataMain::StoreSync(qint64 Id, TSynchOp SyncOp, const QString &PersSID, const QString &CostSID,
                          const QString &CatSID, const std::array<qint32, 6> &PI, const std::array<QString, 5> &PS,
                          double PF)
{
    if (!IsConnected())
        throw std::logic_error("StoreSync without an open database");
    QSqlQuery q(Database());
    RunSql(q,
           QStringLiteral("INSERT INTO Sync (SyncID, SyncOp, PersSID, CostSID, CatSID, PI1, PI2, PI3, PI4, PI5, PI6, "
                          "PS1, PS2, PS3, PS4, PS5, PF1) VALUES (:id, :op, :pers, :cost, :cat, :pi1, :pi2, :pi3, "
                          ":pi4, :pi5, :pi6, :ps1, :ps2, :ps3, :ps4, :ps5, :pf)"),
           {{":id", Id},       {":op", static_cast<int>(SyncOp)},
            {":pers", PersSID}, {":cost", CostSID},
            {":cat", CatSID},   {":pi1", PI[0]},
            {":pi2", PI[1]},    {":pi3", PI[2]},
            {":pi4", PI[3]},    {":pi5", PI[4]},
            {":pi6", PI[5]},    {":ps1", PS[0]},
            {":ps2", PS[1]},    {":ps3", PS[2]},
            {":ps4", PS[3]},    {":ps5", PS[4]},
            {":pf", PF}});
    ++PendingSyncs;
}

void TDataMain::ClearSyncs()
{
    if (!IsConnected())
        throw std::logic_error("ClearSyncs without an open database");
    QSqlQuery q(Database());
    RunSql(q, QStringLiteral("DELETE FROM Sync"), {});
    PendingSyncs = 0;
}

bool TDataMain::SendSyncCommand(TDBUpdateAction DBUpdateAction, const TSyncCommandData &Command)
{
    // Received changes are never sent back, internal writes never leave the installation.
    if (DBUpdateAction != uaCloudSynch || !fSyncSink)
        return false;
    if (fHeldCommands) {
        fHeldCommands->push_back(Command);
        return true;
    }
    // Written ahead: the command is in table Sync before anybody can send it, so neither a
    // crash nor a refusal of the cloud can lose it; the row goes once the cloud has it.
    const qint64 row = NextSyncRow();
    if (fWriteScopeDepth > 0) {
        try {
            StoreSync(row, Command.SyncOp, Command.PersSID, Command.CostSID, Command.CatSID, Command.PI, Command.PS,
                      Command.PF);
        } catch (...) {
            RollBackWriteScope();
            throw;
        }
        fScopeCommands.push_back({Command, row, fWriteScopeDepth});
        return true;
    }
    StoreSync(row, Command.SyncOp, Command.PersSID, Command.CostSID, Command.CatSID, Command.PI, Command.PS,
              Command.PF);
    fSyncSink->SendStoredCommand(Command, row, QString());
    return true;
}

// ---- Starting the synchronisation

void TDataMain::StartCloudSync(const QString &EMail, const QString &Pwd)
{
    ValidUserEMail = TFirebaseHelpers::IsEMailAdress(EMail);
    if (!ValidUserEMail || AccountID.isEmpty()) {
        OnAuthenticated(nullptr);
        return;
    }
    if (CloudSynchThread)
        throw std::logic_error(CoreText::CloudSyncNotRestartable.toStdString());
    if (!CloudSynchFactory)
        return; // no synchronisation in this program: the state says so (csError)
    CloudSynchThread = CloudSynchFactory(*this);
    if (!CloudSynchThread)
        return;
    SetSyncCommandSink(CloudSynchThread.get());
    if (!CloudSynchThread->CheckFBID(SynchFBProId)) {
        // The database belongs to another cloud project. The object stays without being
        // started: local changes still wait in table Sync.
        AuditTrailNoThrow(taCloud, iWarning, CoreText::FBIDMismatch);
        Message(mtWarning, CoreText::FBIDMismatch);
        return;
    }
    if (!PrepareCloudSync())
        return;
    CloudSynchThread->StartUserLogin(EMail, Pwd, [this](IFirebaseAuthenticationPtr Auth) { OnAuthenticated(Auth); });
    if (SynchFBProId.isEmpty()) {
        SynchFBProId = CloudSynchThread->ProjectID();
        try {
            WriteBareControlRow(QStringLiteral("Synch.FBID"), SynchFBProId);
            AuditTrail(taCloud, iInfo, CoreText::FBIDStored);
        } catch (const std::exception &e) {
            AuditTrailNoThrow(taCloud, iError, CoreText::CloudSyncError,
                              {QStringLiteral("Synch.FBID"), QString::fromUtf8(e.what())});
        }
    }
}

bool TDataMain::PrepareCloudSync()
{
    if (!SyncKeyText.isEmpty()) {
        try {
            TSymmetricCrypto::GetSingleton().SetKeyAndIV(SyncKeyText);
        } catch (const std::exception &e) {
            // Without the key the texts would go out in clear: nothing starts. The message
            // names the fault, never the key.
            const QString text = FormatText(CoreText::SyncKeyRefused, {QString::fromUtf8(e.what())});
            AuditTrailNoThrow(taCloud, iError, text);
            Message(mtError, text);
            return false;
        }
    }
    ReadSyncPosition();
    CloudSynchThread->SetLastUTCSynch(fSyncPosition);
    const QDateTime start = fSyncPosition.isValid()
                                ? fSyncPosition.toLocalTime()
                                : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    const QLocale locale;
    AuditTrailNoThrow(taDB, iHint, CoreText::CloudSyncStartFrom,
                      {locale.toString(start, locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss"))});
    LoadStoredSyncs();
    CloudSynchThread->AttachHandlers();
    return true;
}

void TDataMain::LoadStoredSyncs()
{
    PendingSyncs = 0;
    QString inFlight;
    ReadControlRow(InFlightRow, &inFlight);
    const std::map<qint64, QString> kept = parseInFlight(inFlight);
    fInFlight.clear();
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT * FROM Sync ORDER BY SyncID ASC"), {});
    const QSqlRecord r = q.record();
    const int id = r.indexOf(QStringLiteral("SyncID"));
    const int op = r.indexOf(QStringLiteral("SyncOp"));
    const int pers = r.indexOf(QStringLiteral("PersSID"));
    const int cost = r.indexOf(QStringLiteral("CostSID"));
    const int cat = r.indexOf(QStringLiteral("CatSID"));
    const int pi1 = r.indexOf(QStringLiteral("PI1"));
    const int ps1 = r.indexOf(QStringLiteral("PS1"));
    const int pf = r.indexOf(QStringLiteral("PF1"));
    struct TStored {
        TSyncCommandData Command;
        qint64 Row;
        QString DocumentID;
    };
    std::vector<TStored> stored;
    while (q.next()) {
        TStored s;
        s.Row = q.value(id).toLongLong();
        s.Command.SyncOp = static_cast<TSynchOp>(q.value(op).toInt());
        s.Command.AccountID = AccountID;
        s.Command.PersSID = q.value(pers).toString();
        s.Command.CostSID = q.value(cost).toString();
        s.Command.CatSID = q.value(cat).toString();
        for (int i = 0; i < 6; ++i)
            s.Command.PI[i] = static_cast<qint32>(q.value(pi1 + i).toLongLong());
        for (int i = 0; i < 5; ++i)
            s.Command.PS[i] = q.value(ps1 + i).toString();
        s.Command.PF = q.value(pf).toDouble();
        // A command that was on its way goes out under the id it may already have.
        const auto found = kept.find(s.Row);
        if (found != kept.end()) {
            s.DocumentID = found->second;
            fInFlight[s.Row] = found->second;
        }
        stored.push_back(s);
    }
    q.finish();
    PendingSyncs = static_cast<int>(stored.size());
    if (!stored.empty())
        AuditTrailNoThrow(taDB, iHint, CoreText::SyncsLoaded, {PendingSyncs});
    for (const TStored &s : stored)
        fSyncSink->SendStoredCommand(s.Command, s.Row, s.DocumentID);
}

void TDataMain::ReconnectCloud(const QString &EMail, const QString &Pwd)
{
    if (CloudSynchThread && !IsCloudSynchRunning())
        CloudSynchThread->StartUserLogin(EMail, Pwd,
                                         [this](IFirebaseAuthenticationPtr Auth) { OnAuthenticated(Auth); });
}

void TDataMain::OnAuthenticated(IFirebaseAuthenticationPtr Auth)
{
    if (!fNewHLVersion.isEmpty()) {
        if (ShowNewVersion)
            ShowNewVersion(fNewHLVersion);
        return;
    }
    if (fPendingVersionCheck && StartVersionCheck) {
        fPendingVersionCheck = false;
        StartVersionCheck(Auth);
    }
}

void TDataMain::OnVersionCheck(bool NewVersionAvailable, const QString &NewVersionNumber, const QString &Error)
{
    // Spread over a few days, so the installations of one account do not all ask on one day.
    const qint64 today = static_cast<qint64>(std::floor(CurrentTime()));
    const qint64 next = AccountID.isEmpty() ? today + 25 + QRandomGenerator::global()->bounded(10)
                                            : today + 2 + QRandomGenerator::global()->bounded(2);
    try {
        WriteBareControlRow(NextCheckRow, QString::number(next));
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taCloud, iError, CoreText::VersionCheckFailed, {QString::fromUtf8(e.what())});
    }
    if (NewVersionNumber == QLatin1String("?"))
        AuditTrailNoThrow(taCloud, iError, CoreText::VersionCheckFailed, {Error});
    if (!NewVersionAvailable)
        return;
    fNewHLVersion = NewVersionNumber;
    try {
        WriteBareControlRow(NewVersionRow, fNewHLVersion);
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taCloud, iError, CoreText::VersionCheckFailed, {QString::fromUtf8(e.what())});
    }
    if (ShowNewVersion)
        ShowNewVersion(fNewHLVersion);
}

void TDataMain::DownloadNewHLVersion()
{
    fNewHLVersion.clear();
    try {
        WriteBareControlRow(NewVersionRow, QString());
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taCloud, iError, CoreText::VersionCheckFailed, {QString::fromUtf8(e.what())});
    }
    if (DownloadNewVersion)
        DownloadNewVersion();
}

void TDataMain::OnSyncError(TSyncErrorCategory Operation, const QString &Msg)
{
    if (QCoreApplication::closingDown())
        return;
    if (Operation == TSyncErrorCategory::OnError)
        AuditTrailNoThrow(taCloud, iWarning, CoreText::CloudSyncWarning, {Msg});
    else
        AuditTrailNoThrow(taCloud, iError, CoreText::CloudSyncError, {categoryName(Operation), Msg});
}

// ---- State

bool TDataMain::IsCloudSynchRunning() const
{
    return CloudSynchThread && CloudSynchThread->AuthState() == ICloudSynch::asLoggedIn &&
           CloudSynchThread->Started();
}

TCloudState TDataMain::GetCloudState() const
{
    if (!CloudSynchThread) {
        if (!ValidUserEMail)
            return csNoEMail;
        if (AccountID.isEmpty())
            return csNoAccountId;
        if (SystemID.isEmpty())
            return csNoInstance;
        return csError;
    }
    switch (CloudSynchThread->AuthState()) {
    case ICloudSynch::asPending: return csAuthPending;
    case ICloudSynch::asFailed: return csAuthFailed;
    case ICloudSynch::asLoggedIn: return csAuthorized;
    }
    return csError;
}

QString TDataMain::GetCloudStateStr() const
{
    switch (GetCloudState()) {
    case csNoInstance: return CoreText::CloudStateNoInstance;
    case csNoEMail: return CoreText::CloudStateNoEMail;
    case csNoAccountId: return CoreText::CloudStateNoAccountId;
    case csAuthPending: return CoreText::CloudStateAuthPending;
    case csAuthFailed: return CoreText::CloudStateAuthFailed;
    case csAuthorized: return CoreText::CloudStateAuthorized + CoreText::CloudStateBuildKind;
    case csError: return CoreText::CloudStateError;
    }
    return CoreText::CloudStateUnknown;
}

QString TDataMain::GetCloudUser() const
{
    if (!CloudSynchThread || CloudSynchThread->AuthState() != ICloudSynch::asLoggedIn)
        return QString();
    QString text = CloudSynchThread->UserInfo();
    if (DebugMode)
        text += QStringLiteral("\r\n\t") + CloudSynchThread->AuthUID();
    return text;
}

// ---- What the synchronisation reports back

void TDataMain::WriteInFlight()
{
    if (fInFlight.empty()) {
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("DELETE FROM Control WHERE CtrlName = :name"), {{":name", InFlightRow}});
        return;
    }
    WriteBareControlRow(InFlightRow, inFlightText(fInFlight));
}

void TDataMain::SyncBookkeeping(const std::vector<qint64> &Written,
                                const std::vector<std::pair<qint64, QString>> &Reserve)
{
    if (Written.empty() && Reserve.empty())
        return;
    // What the writer is about to send must be stored before it goes: received changes still
    // in their batch go first, in a commit of their own.
    CommitReceivedBatch();
    const std::map<qint64, QString> before = fInFlight;
    try {
        TDbTransaction transaction(Database());
        if (!Written.empty()) {
            QSqlQuery q(Database());
            PrepareOrThrow(q, QStringLiteral("DELETE FROM Sync WHERE SyncID = :id"));
            for (qint64 row : Written) {
                q.bindValue(QStringLiteral(":id"), row);
                ExecOrThrow(q);
                fInFlight.erase(row);
            }
        }
        for (const auto &entry : Reserve)
            fInFlight[entry.first] = entry.second;
        WriteInFlight();
        transaction.commit();
    } catch (...) {
        fInFlight = before;
        throw;
    }
    PendingSyncs = std::max(0, PendingSyncs - static_cast<int>(Written.size()));
}

void TDataMain::SyncCommandParked(qint64 Row, const QString &Reason)
{
    CommitReceivedBatch();
    const std::map<qint64, QString> before = fInFlight;
    try {
        TDbTransaction transaction(Database());
        QSqlQuery q(Database());
        RunSql(q, QStringLiteral("DELETE FROM Sync WHERE SyncID = :id"), {{":id", Row}});
        fInFlight.erase(Row);
        WriteInFlight();
        AuditTrail(taCloud, iError, CoreText::SyncCommandParked, {Reason});
        transaction.commit();
    } catch (...) {
        fInFlight = before;
        throw;
    }
    PendingSyncs = std::max(0, PendingSyncs - 1);
}

// ---- The position of the received documents

void TDataMain::ReadSyncPosition()
{
    fSyncPosition = QDateTime();
    fAppliedDocs.clear();
    fAppliedByTime.clear();
    fPositionPending = false;
    fRestoredFrom = fRestoredUntil = QDateTime();
    fRestoredHeld.clear();
    QString held;
    if (ReadControlRow(RestoredHeldRow, &held))
        for (const QString &id : held.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            fRestoredHeld.insert(id);
    QString restored;
    if (ReadControlRow(RestoredRow, &restored)) {
        const QStringList span = restored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (span.size() == 2) {
            fRestoredFrom = QDateTime::fromString(span[0], Qt::ISODateWithMs).toUTC();
            fRestoredUntil = QDateTime::fromString(span[1], Qt::ISODateWithMs).toUTC();
            if (!fRestoredFrom.isValid() || !fRestoredUntil.isValid())
                fRestoredFrom = fRestoredUntil = QDateTime();
        }
    }
    QString text;
    if (ReadControlRow(PositionRow, &text))
        fSyncPosition = parsePosition(text);
    if (!fSyncPosition.isValid())
        return;
    QString docs;
    if (!ReadControlRow(PositionDocsRow, &docs))
        return;
    for (const QString &entry : docs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        bool ok = false;
        const qint64 ms = colon > 0 ? entry.left(colon).toLongLong(&ok) : 0;
        if (ok && colon < entry.size() - 1) {
            fAppliedDocs.insert(entry.mid(colon + 1), ms);
            fAppliedByTime.emplace(ms, entry.mid(colon + 1));
        }
    }
}

void TDataMain::WriteSyncPosition()
{
    if (!fSyncPosition.isValid())
        return;
    QString docs;
    docs.reserve(static_cast<int>(fAppliedByTime.size()) * 40);
    for (const auto &entry : fAppliedByTime) {
        if (!docs.isEmpty())
            docs += QLatin1Char(' ');
        docs += QString::number(entry.first);
        docs += QLatin1Char(':');
        docs += entry.second;
    }
    WriteBareControlRow(PositionRow, fSyncPosition.toUTC().toString(Qt::ISODateWithMs));
    WriteBareControlRow(PositionDocsRow, docs);
    fPositionPending = false;
}

void TDataMain::RestartSyncPositionAt(const QDateTime &PositionUTC)
{
    const QDateTime position = PositionUTC.isValid() ? PositionUTC.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TDbTransaction transaction(Database());
    WriteBareControlRow(RestoredRow, position.toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                                         now.toString(Qt::ISODateWithMs));
    fSyncPosition = position;
    fAppliedDocs.clear();
    fAppliedByTime.clear();
    WriteSyncPosition();
    transaction.commit();
    fRestoredFrom = position;
    fRestoredUntil = now;
    if (CloudSynchThread)
        CloudSynchThread->SetLastUTCSynch(position);
}

void TDataMain::RestartSyncAfterRestore()
{
    // The restored file's own position; a file without one (made before its first received
    // document was stored) starts where the backup document says the synchronisation stood.
    ReadSyncPosition();
    const QDateTime position = fSyncPosition.isValid() ? fSyncPosition : fRestoreDocPosition;
    // The commands waiting in the restored file's table Sync were reserved when the backup was
    // made: their documents may be in the cloud already, and their changes are in the file.
    QString inFlight;
    ReadControlRow(InFlightRow, &inFlight);
    fRestoredHeld.clear();
    for (const auto &entry : parseInFlight(inFlight))
        fRestoredHeld.insert(entry.second);
    {
        TDbTransaction transaction(Database());
        if (fRestoredHeld.isEmpty()) {
            QSqlQuery q(Database());
            RunSql(q, QStringLiteral("DELETE FROM Control WHERE CtrlName = :name"), {{":name", RestoredHeldRow}});
        } else {
            QStringList ids = fRestoredHeld.values();
            ids.sort();
            WriteBareControlRow(RestoredHeldRow, ids.join(QLatin1Char(' ')));
        }
        transaction.commit();
    }
    RestartSyncPositionAt(position);
    if (!CloudSynchThread)
        return;
    // From here on the restored file is the synchronisation's: a failure to send its waiting
    // commands now leaves them in its table Sync for the next start.
    CloudSynchThread->RestartAfterRestore();
    try {
        if (fSyncSink)
            LoadStoredSyncs();
    } catch (const std::exception &e) {
        AuditTrailNoThrow(taCloud, iError, CoreText::CloudSyncError,
                          {QStringLiteral("Sync"), QString::fromUtf8(e.what())});
    }
}

void TDataMain::NoteSyncPosition(const QDateTime &UpdatedUTC, const QString &DocId)
{
    if (!UpdatedUTC.isValid())
        return;
    const QDateTime updated = UpdatedUTC.toUTC();
    // Never back: a document that becomes visible late does not move the position back.
    if (!fSyncPosition.isValid() || updated > fSyncPosition)
        fSyncPosition = updated;
    const qint64 ms = updated.toMSecsSinceEpoch();
    const qint64 oldest = fSyncPosition.toMSecsSinceEpoch() - SyncListenMarginMs;
    if (ms >= oldest && !DocId.isEmpty() && !fAppliedDocs.contains(DocId)) {
        fAppliedDocs.insert(DocId, ms);
        fAppliedByTime.emplace(ms, DocId);
    }
    while (!fAppliedByTime.empty() && fAppliedByTime.begin()->first < oldest) {
        fAppliedDocs.remove(fAppliedByTime.begin()->second);
        fAppliedByTime.erase(fAppliedByTime.begin());
    }
    fPositionPending = true;
    // A batch of delayed changes stores it with its commit; otherwise it goes now, inside the
    // write scope of the change when there is one.
    if (fReceivedBatch || !IsConnected())
        return;
    TDbTransaction transaction(Database());
    WriteSyncPosition();
    transaction.commit();
}

bool TDataMain::ApplyReceivedSync(TDBUpdateAction Action, const QDateTime &UpdatedUTC, const QString &DocId,
                                  const std::function<bool()> &Apply)
{
    if (Action == uaGUIDelayed) {
        // Opens the batch that the delayed refresh commits, with the position in it.
        { const TWriteScope none = BeginWrite(uaGUIDelayed); }
        const bool applied = Apply();
        NoteSyncPosition(UpdatedUTC, DocId);
        return applied;
    }
    CommitReceivedBatch();
    if (!IsConnected()) {
        const bool applied = Apply();
        NoteSyncPosition(UpdatedUTC, DocId);
        return applied;
    }
    TWriteScope scope = OpenWriteScope();
    const bool applied = Apply();
    NoteSyncPosition(UpdatedUTC, DocId);
    scope.Commit();
    return applied;
}

// ---- Delayed refresh

void TDataMain::ScheduleDelayedGUIUpdate(TDelayedGUIUpdateSet Bits)
{
    TimerDelayedGUIUpdate.stop();
    PendingGUIUpdate |= Bits;
    TimerDelayedGUIUpdate.start();
}

TDataMain::TWriteScope TDataMain::BeginWrite(TDBUpdateAction DBUpdateAction)
{
    // Whatever this write changes, the plans read before it are no longer known to be current.
    ++fWriteGeneration;
    if (DBUpdateAction != uaGUIDelayed) {
        CommitReceivedBatch();
        // A local edit and its command in table Sync are stored together or not at all.
        if (DBUpdateAction == uaCloudSynch && fSyncSink && !fHeldCommands && IsConnected())
            return OpenWriteScope();
        return TWriteScope();
    }
    if (fReceivedBatch || !IsConnected() || fWriteScopeDepth > 0)
        return TWriteScope();
    // A burst of received changes would otherwise wait for the disk once per statement. The
    // changes and the position of the synchronisation are committed together by the delayed
    // refresh; a crash before makes the next start receive them again. Without a transaction
    // the writes simply go one by one.
    if (!Database().transaction())
        return TWriteScope();
    fReceivedBatch = true;
    // The delayed refresh commits the batch; it must come also when this change is refused.
    if (!TimerDelayedGUIUpdate.isActive())
        TimerDelayedGUIUpdate.start();
    return TWriteScope();
}

void TDataMain::CommitReceivedBatch()
{
    if (!fReceivedBatch)
        return;
    fReceivedBatch = false;
    QSqlDatabase db = Database();
    QString error;
    try {
        if (fPositionPending)
            WriteSyncPosition();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty() && db.commit())
        return;
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    ++fWriteGeneration;
    // Runs from the event loop and at shut-down: nothing may escape from here.
    AuditTrailNoThrow(taDB, iFatal, CoreText::ReceivedBatchFailed, {error});
}

void TDataMain::TimerDelayedGUIUpdateTimer()
{
    TimerDelayedGUIUpdate.stop();
    CommitReceivedBatch();
    // Taken out first: a refresh that schedules again keeps its own bits for the next round.
    const TDelayedGUIUpdateSet pending = PendingGUIUpdate;
    PendingGUIUpdate = {};
    bool failed = false;
    QString failure;
    try {
        if (pending.testFlag(duJournal) && fMainForm) {
            RefreshJournal(fMainForm->StartDay());
            fMainForm->JournalUpdated(static_cast<qint64>(std::trunc(fMainForm->StartDay())));
        }
        if (pending.testFlag(duExpense) && fMainForm) {
            RefreshSpesen(fMainForm->StartDay());
            fMainForm->ExpenseUpdated(static_cast<qint64>(std::trunc(fMainForm->StartDay())));
        }
        if (pending.testFlag(duCat)) {
            SetCatOrder();
            fCatTable.Refresh();
            if (RefreshWorkCat)
                RefreshWorkCat();
        }
        if (pending.testFlag(duDate) && fMainForm)
            fMainForm->ActualiseDate();
        if (pending.testFlag(duPersonal)) {
            fPersTable.Refresh();
            SetPersOrder();
            if (ActualisePers)
                ActualisePers();
        }
        // Received cost units leave their table and caches to this refresh; the journal
        // dialog's list and the tree are reloaded once for cost units and groups together.
        if (pending.testFlag(duCost)) {
            fCostTable.Refresh();
            SetCostOrder();
        }
        if (pending.testFlag(duCostGroup))
            RefreshGroupTable();
        if (pending & (duCost | duCostGroup)) {
            if (RefreshCostPos)
                RefreshCostPos();
            if (fMainForm)
                fMainForm->ReloadCostTree();
        }
        if (pending.testFlag(duPTime)) {
            fPTimeTable.Refresh();
            fSTimeTable.Refresh();
        }
        if (pending.testFlag(duControl))
            ApplyChangedSettings();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = CoreText::UnknownException;
    }
    if (!failed)
        return;
    // This runs from the event loop: nothing may escape from here.
    AuditTrailNoThrow(taDB, iFatal, CoreText::DelayedUpdateFailed, {failure});
}
