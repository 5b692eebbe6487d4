#include "service/ServiceSteps.h"

#include "schema/DatabaseFile.h"
#include "schema/DatabaseSwap.h"
#include "platform/FileOps.h"
#include "base/FormatText.h"
#include "platform/LockFileState.h"
#include "service/NewDatabase.h"
#include "service/ReorgStrings.h"
#include "service/ServiceStrings.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <algorithm>

namespace {

// How soon a run that waits for another service in its folder looks again.
constexpr int LockRetryMs = 250;
// How old a lock file without its owner's process id must be before it counts as left behind.
constexpr qint64 UnwrittenLockMs = 3000;

// A run killed between creating its lock file and writing its process id into it leaves a
// file that QLockFile would wait for forever (our locks never become stale by age). Its owner
// writes the id right after creating it, so an empty file of some seconds is nobody's.
void removeUnwrittenLock(const QString &lockFile)
{
    const QFileInfo fi(lockFile);
    if (fi.isFile() && HLLockFile::HolderPid(lockFile) == 0 &&
        fi.lastModified().msecsTo(QDateTime::currentDateTime()) > UnwrittenLockMs)
        QFile::remove(lockFile);
}

// The locale's long time without a time-zone name.
QString longTimeText(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return QLocale().toString(time, format.trimmed());
}

// A folder without any write permission counts as read-only also for an administrator, who
// could otherwise write where the owner asked for no changes.
bool folderWritable(const QFileInfo &folder)
{
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return folder.isWritable() && (folder.permissions() & anyWrite);
}

// A connection of its own on a database file that the run creates or fills.
class TWorkConnection {
public:
    explicit TWorkConnection(const QString &fileName)
    {
        static QAtomicInt counter;
        fName = QStringLiteral("HLServiceWork%1").arg(counter.fetchAndAddRelaxed(1));
        fDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fName);
        fDb.setDatabaseName(fileName);
    }
    ~TWorkConnection()
    {
        fDb.close();
        fDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(fName);
    }
    bool Open() { return fDb.open(); }
    QString ErrorText() const { return fDb.lastError().text(); }
    QSqlDatabase &Db() { return fDb; }

private:
    QString fName;
    QSqlDatabase fDb;
};

} // namespace

TServiceSteps::TServiceSteps(IServiceView &View) : fView(View) {}

TServiceSteps::~TServiceSteps() { releaseLock(); }

QString TServiceSteps::LockFileNameOf(const QString &DBPath)
{
    return WithTrailingSeparator(DBPath) + HLLockFile::ServiceLockFileName;
}

bool TServiceSteps::HoldsLock() const { return fLock && fLock->isLocked(); }

// ---- Start

bool TServiceSteps::Start(const QStringList &Params, const QDateTime &StartTime)
{
    fStartTime = StartTime;
    const TServiceCommand cmd = ParseServiceCommandLine(Params);
    if (!cmd.Valid) {
        stopTimer();
        fView.ShowMessage(ServiceText::NotDirectly);
        fView.Quit();
        return false;
    }
    fFiles = ResolveServiceFiles(cmd.DatabaseArg, StartTime);
    fMode = cmd.Mode;
    fMigrateFlag = cmd.MigrateFlag;
    fInstallDemo = cmd.InstallDemo;
    fFini = false;

    QString firstLine = ServiceText::Initialising;
    switch (cmd.Mode) {
    case _InitReorgMigrate:
        if (fMigrateFlag) {
            const double version = ProbeDatabaseFile(fFiles.DatabaseFileName).Version;
            setCaption(FormatText(ServiceText::CaptionMigrate, {version, 2, 0}));
        } else {
            setCaption(ServiceText::CaptionReorg);
        }
        fMaximum = 2;
        break;
    case _ReName:
        setCaption(ServiceText::CaptionRename);
        firstLine = ServiceText::Starting;
        fMaximum = 3;
        break;
    case _Install:
        setCaption(ServiceText::CaptionInstall);
        firstLine = ServiceText::Starting;
        fMaximum = fInstallDemo ? 3 : 2;
        break;
    case _MigrateV1_12:
        setCaption(FormatText(ServiceText::CaptionMigrateV1, {2, 0}));
        fDBV1Path = WithTrailingSeparator(cmd.V1Arg);
        fMaximum = 2;
        break;
    case _Reorg:
    case _Migrate:
        break; // reached only through the wizard
    }
    setProgress(0);
    WriteLog(firstLine);
    // The lock is held from the start of the run where the folder allows it; otherwise the
    // first step takes it (or says why it cannot).
    tryLockQuietly();
    enableTimer(TickMs);
    return true;
}

// ---- Timer

void TServiceSteps::stopTimer()
{
    fTimerEnabled = false;
    fView.TimerChanged(false, fTimerInterval);
}

void TServiceSteps::enableTimer(int intervalMs)
{
    fTimerInterval = intervalMs;
    fTimerEnabled = true;
    fView.TimerChanged(true, fTimerInterval);
}

void TServiceSteps::stop()
{
    fStopped = true;
    fView.SetBusy(false);
    stopTimer();
    releaseLock();
}

void TServiceSteps::Tick()
{
    if (!fTimerEnabled)
        return; // a tick that was already queued when the timer stopped
    try {
        if (fFini) {
            stopTimer();
            if ((fMode == _Reorg || fMode == _Migrate) && fCopySucceeded)
                handOverToSwap();
            releaseLock();
            fView.Quit();
            return;
        }
        // A step never overlaps the next tick.
        stopTimer();
        switch (fMode) {
        case _InitReorgMigrate:
            stepReorgInit();
            break;
        case _Reorg:
        case _Migrate:
            stepCopy();
            break;
        case _ReName:
            stepRename();
            break;
        case _Install:
            stepInstall();
            break;
        case _MigrateV1_12:
            stepMigrateV1();
            break;
        }
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        WriteLog(FormatText(ServiceText::StepFailed, {text}));
        setProgressError();
        stop();
        fView.ShowMessage(text);
    }
}

// ---- Log and progress

void TServiceSteps::WriteLog(const QString &msg)
{
    if (!msg.isEmpty()) {
        fLog << msg;
        fView.LogLineAdded(msg);
    }
    setProgress(fPosition + 1);
}

void TServiceSteps::setProgress(int position)
{
    fPosition = qBound(0, position, fMaximum);
    fView.ProgressChanged(fPosition, fMaximum, fProgressError);
}

void TServiceSteps::setProgressError()
{
    fProgressError = true;
    fView.ProgressChanged(fPosition, fMaximum, fProgressError);
}

void TServiceSteps::setCaption(const QString &caption)
{
    fCaption = caption;
    fView.CaptionChanged(caption);
}

void TServiceSteps::IncreaseMax(int by)
{
    fMaximum += by;
    fView.ProgressChanged(fPosition, fMaximum, fProgressError);
}

void TServiceSteps::SetPosition(int pos) { setProgress(pos); }

void TServiceSteps::ProcessMessages() { fView.ProcessMessages(); }

QString TServiceSteps::GetLogFilename() const { return LogFileNameOf(fFiles.DBPath, fMode); }

void TServiceSteps::SaveLog()
{
    const QString fileName = GetLogFilename();
    const QString when =
        QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') + longTimeText(QTime::currentTime());
    WriteLog(FormatText(ServiceText::LogSaved, {fileName, when}));
    QSaveFile file(fileName);
    QString error;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write((fLog.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        if (!file.commit())
            error = file.errorString();
    } else {
        error = file.errorString();
    }
    if (!error.isEmpty()) {
        WriteLog(FormatText(ServiceText::LogSaveFailed, {fileName, error}));
        setProgressError();
    }
    setProgress(fMaximum);
}

// ---- Files

bool TServiceSteps::DeleteDBFile(const QString &FileName)
{
    if (QFile::remove(FileName)) {
        WriteLog(FormatText(ServiceText::FileDeleted, {FileName}));
        return true;
    }
    WriteLog(FormatText(ServiceText::FileDeleteFailed, {FileName}));
    setProgressError();
    return false;
}

bool TServiceSteps::RenameDBFile(const QString &FromFN, const QString &ToFN)
{
    QString error;
    if (HLFiles::MoveNoReplace(FromFN, ToFN, &error))
        return true;
    WriteLog(FormatText(ServiceText::RenameFailed, {FromFN, ToFN, error}));
    setProgressError();
    return false;
}

QString TServiceSteps::freeBackupName() const
{
    // Two runs within one second would want the same name; the later one takes the next free
    // second instead of replacing the earlier backup.
    return FreeBackupFileName(fFiles.DBPath, fStartTime);
}

void TServiceSteps::boundary(const char *point)
{
    if (fStepHook)
        fStepHook(point);
}

void TServiceSteps::logRemoved(const QStringList &files)
{
    for (const QString &f : files)
        WriteLog(FormatText(ServiceText::FileDeleted, {f}));
}

bool TServiceSteps::removeWorkFile(const QString &fileName)
{
    QString error;
    QStringList removed;
    const bool ok = RemoveDatabaseFile(fileName, &error, &removed);
    logRemoved(removed);
    if (!ok) {
        WriteLog(FormatText(ServiceText::FileDeleteFailed, {fileName}));
        setProgressError();
    }
    return ok;
}

QString TServiceSteps::newestBackup() const
{
    QStringList names = QDir(fFiles.DBPath).entryList({QStringLiteral("Back_*_HL.sdb")}, QDir::Files | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return !IsBackupFileName(n); }),
                names.end());
    if (names.isEmpty())
        return QString();
    // The names carry their time from the year on: the greatest is the newest.
    return fFiles.DBPath + *std::max_element(names.begin(), names.end());
}

bool TServiceSteps::swapIn(const QString &newFile, bool renameProgress)
{
    const QString &db = fFiles.DatabaseFileName;
    if (QFileInfo::exists(db))
        fFiles.BackupDBFileName = freeBackupName();
    TDatabaseSwap swap;
    swap.Moving = [&](const QString &from, const QString &to) {
        if (renameProgress && to == db)
            setProgress(60);
        WriteLog(ServiceText::Renaming + from + QStringLiteral(" -> ") + to);
    };
    swap.Reached = [this](const char *point) { boundary(point); };
    const TSwapResult r = swap.Run(newFile, db, fFiles.BackupDBFileName);
    logRemoved(r.Removed);
    if (r.Ok) {
        if (renameProgress)
            setProgress(90);
        return true;
    }
    if (!r.From.isEmpty())
        WriteLog(FormatText(ServiceText::RenameFailed, {r.From, r.To, r.Error}));
    else
        WriteLog(FormatText(ServiceText::SwapFailed, {db, r.Error}));
    setProgressError();
    return false;
}

bool TServiceSteps::checkFolder(bool mayBeMissing)
{
    const QFileInfo fi(fFiles.DBPath);
    if (!fi.exists() && mayBeMissing)
        return true;
    if (!fi.isDir()) {
        WriteLog(FormatText(ServiceText::FolderMissing, {fFiles.DBPath}));
        setProgressError();
        stop();
        return false;
    }
    if (!folderWritable(fi)) {
        WriteLog(FormatText(ServiceText::FolderReadOnly, {fFiles.DBPath}));
        setProgressError();
        stop();
        return false;
    }
    return true;
}

// ---- The folder's lock

bool TServiceSteps::acquireLock()
{
    if (fLock)
        return true;
    removeUnwrittenLock(LockFileNameOf(fFiles.DBPath));
    auto lock = std::make_unique<QLockFile>(LockFileNameOf(fFiles.DBPath));
    // A long run must not lose its lock to another service just because the file got old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        fLock = std::move(lock);
        fLockWaiting = false;
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        if (!fLockWaiting) {
            fLockWaiting = true;
            fLockWaitStart = clock.elapsed();
            WriteLog(FormatText(ServiceText::FolderBusy, {fFiles.DBPath}));
        } else if (clock.elapsed() - fLockWaitStart >= fLockWaitMs) {
            WriteLog(FormatText(ServiceText::FolderStillBusy, {fFiles.DBPath}));
            setProgressError();
            stop();
            return false;
        }
        enableTimer(LockRetryMs);
        return false;
    }
    WriteLog(FormatText(ServiceText::FolderReadOnly, {fFiles.DBPath}));
    setProgressError();
    stop();
    return false;
}

void TServiceSteps::tryLockQuietly()
{
    const QFileInfo folder(fFiles.DBPath);
    if (fLock || !folder.isDir() || !folderWritable(folder))
        return;
    removeUnwrittenLock(LockFileNameOf(fFiles.DBPath));
    auto lock = std::make_unique<QLockFile>(LockFileNameOf(fFiles.DBPath));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        fLock = std::move(lock);
}

void TServiceSteps::releaseLock()
{
    if (fLock) {
        fLock->unlock();
        fLock.reset();
    }
}

void TServiceSteps::handOverToSwap()
{
    qint64 pid = 0;
    if (!fView.StartInstance({QStringLiteral("Rename"), fFiles.DBPath}, &pid))
        return;
    // The swap run takes the folder's lock as soon as we give it up. We end only when it has
    // done so: whoever waits for our end then finds the lock taken until the files are swapped.
    const QString lockFile = LockFileNameOf(fFiles.DBPath);
    releaseLock();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < fHandoverWaitMs) {
        if (HLLockFile::HolderPid(lockFile) == pid || !HLLockFile::IsProcessAlive(pid))
            break;
        fView.ProcessMessages();
        QThread::msleep(20);
    }
}

// ---- Steps

void TServiceSteps::stepReorgInit()
{
    if (!checkFolder(false))
        return;
    if (!IsUsableDatabaseFile(fFiles.DatabaseFileName)) {
        WriteLog(FormatText(ServiceText::NotADatabase, {fFiles.DatabaseFileName}));
        setProgressError();
        stop();
        return;
    }
    if (!fReorgWizard) {
        WriteLog(fMigrateFlag ? FormatText(ServiceText::MigrateNotAvailable, {2, 0}) : ServiceText::ReorgNotAvailable);
        stop();
        return;
    }
    if (!acquireLock())
        return;
    fReorgWizard->Init(fFiles.DatabaseFileName, fMigrateFlag);
    fMode = fMigrateFlag ? _Migrate : _Reorg;
    // The timer stays off until the wizard is confirmed (StartReorg).
}

void TServiceSteps::StartReorg() { enableTimer(TickMs); }

void TServiceSteps::CancelReorg()
{
    stopTimer();
    releaseLock();
    fView.Quit();
}

void TServiceSteps::stepCopy()
{
    if (!acquireLock())
        return;
    if (QFileInfo::exists(fFiles.TempDBFileName))
        WriteLog(FormatText(ServiceText::DeletingTempDB, {fFiles.TempDBFileName}));
    // Also a journal without its file goes: it would be rolled back into the new one.
    bool ok = removeWorkFile(fFiles.TempDBFileName);
    if (ok) {
        bool tables = false;
        {
            TWorkConnection dest(fFiles.TempDBFileName);
            if (!dest.Open())
                throw EDatabaseError(dest.ErrorText().toStdString());
            WriteLog(ServiceText::CreatingDatabase + fFiles.TempDBFileName);
            fView.SetBusy(true);
            // One commit for all tables of the work file instead of one per table.
            const bool inTransaction = dest.Db().transaction();
            tables = CreateTables(dest.Db(), this, [this](const QString &s) { WriteLog(s); });
            if (inTransaction && !dest.Db().commit())
                tables = false;
            fView.SetBusy(false);
        }
        ok = tables && !fCancelRequested && fReorgWizard && fReorgWizard->StartReorg(fFiles.TempDBFileName);
        if (fCancelRequested) {
            // The window was closed: the half-made file goes, the database stays as it is.
            WriteLog(FormatText(ReorgText::Cancelled,
                                {fMode == _Migrate ? ReorgText::OperationMigration : ReorgText::OperationReorg}));
            removeWorkFile(fFiles.TempDBFileName);
            SaveLog();
            stopTimer();
            releaseLock();
            fView.Quit();
            return;
        }
        TWorkConnection dest(fFiles.TempDBFileName);
        if (!dest.Open())
            throw EDatabaseError(dest.ErrorText().toStdString());
        InitControl(dest.Db(), [this](const QString &s) { WriteLog(s); });
    }
    fCopySucceeded = ok;
    enableTimer(FinalTickMs);
    fFini = true;
    SaveLog();
}

void TServiceSteps::stepRename()
{
    if (!checkFolder(false))
        return;
    if (!acquireLock())
        return;
    const QString &db = fFiles.DatabaseFileName;
    const QString &temp = fFiles.TempDBFileName;
    // Never move the database away without a new one to put in its place.
    if (!QFileInfo(temp).isFile()) {
        WriteLog(FormatText(ServiceText::NewDatabaseMissing, {temp}));
        setProgressError();
        stop();
        return;
    }
    // The new file is judged as the program judges a database at start, after a journal of
    // a copy that was cut short has been rolled back, and SQLite must find it sound.
    QString error;
    QStringList removed;
    const bool settled = SettleDatabaseFile(temp, &error, &removed);
    logRemoved(removed);
    if (!settled) {
        WriteLog(FormatText(ServiceText::SettleFailed, {temp, error}));
        setProgressError();
        stop();
        return;
    }
    const TDBCheck check = CheckDatabaseFile(temp, true);
    if (check.Result != dcOk || check.DBVers < 2000) {
        WriteLog(FormatText(ServiceText::NewDatabaseInvalid, {temp}));
        setProgressError();
        stop();
        return;
    }
    boundary("checked");
    setProgress(20);
    if (!QFileInfo::exists(db)) {
        const QString backup = newestBackup();
        if (backup.isEmpty()) {
            // No sign of a swap that was cut short: say why the database cannot be kept.
            fFiles.BackupDBFileName = freeBackupName();
            WriteLog(ServiceText::Renaming + db + QStringLiteral(" -> ") + fFiles.BackupDBFileName);
            RenameDBFile(db, fFiles.BackupDBFileName);
            enableTimer(TickMs);
            fFini = true;
            SaveLog();
            return;
        }
        // An earlier swap moved the database away and ended before the new one took its name.
        // A journal left under the name belongs to the moved file.
        WriteLog(FormatText(ServiceText::SwapCutShort, {db, backup}));
        const QString journal = db + QStringLiteral("-journal");
        const QString backupJournal = backup + QStringLiteral("-journal");
        if (QFileInfo::exists(journal) && !QFileInfo::exists(backupJournal)) {
            WriteLog(ServiceText::Renaming + journal + QStringLiteral(" -> ") + backupJournal);
            if (RenameDBFile(journal, backupJournal)) {
                removed.clear();
                if (!SettleDatabaseFile(backup, &error, &removed))
                    WriteLog(FormatText(ServiceText::SettleFailed, {backup, error}));
                logRemoved(removed);
            }
        }
    }
    swapIn(temp, true);
    enableTimer(TickMs);
    fFini = true;
    SaveLog();
}

bool TServiceSteps::prepareNewDatabase()
{
    if (!checkFolder(true))
        return false;
    const QFileInfo target(fFiles.DatabaseFileName);
    // A file the command line named explicitly is replaced only when it is a database of ours;
    // "Horalog.sdb" itself is kept as a backup whatever it holds.
    if (target.exists() && target.fileName() != QLatin1String("Horalog.sdb") &&
        !IsUsableDatabaseFile(fFiles.DatabaseFileName)) {
        WriteLog(FormatText(ServiceText::NotADatabase, {fFiles.DatabaseFileName}));
        setProgressError();
        stop();
        return false;
    }
    if (!QFileInfo::exists(fFiles.DBPath)) {
        WriteLog(ServiceText::CreatingFolder + fFiles.DBPath);
        if (!QDir().mkpath(fFiles.DBPath)) {
            WriteLog(FormatText(ServiceText::CreateFolderFailed, {fFiles.DBPath}));
            setProgressError();
            stop();
            return false;
        }
    }
    if (!acquireLock())
        return false;

    // The new database is built whole under the work name and only then takes the database's
    // name; the old one stays in place until that moment.
    const QString &temp = fFiles.TempDBFileName;
    if (QFileInfo::exists(temp))
        WriteLog(FormatText(ServiceText::DeletingTempDB, {temp}));
    if (!removeWorkFile(temp)) {
        SaveLog();
        stop();
        return false;
    }
    return true;
}

bool TServiceSteps::putNewDatabaseInPlace()
{
    boundary("committed");
    if (!swapIn(fFiles.TempDBFileName, false)) {
        SaveLog();
        stop();
        return false;
    }
    UpdateIniAfterInstall(fFiles.DatabaseFileName);
    boundary("settings written");
    return true;
}

void TServiceSteps::stepInstall()
{
    if (!prepareNewDatabase())
        return;
    const QString &temp = fFiles.TempDBFileName;
    const auto log = [this](const QString &s) { WriteLog(s); };
    const auto fail = [&](const QString &text, bool message) {
        WriteLog(FormatText(ServiceText::StepFailed, {text}));
        setProgressError();
        QString ignored;
        RemoveDatabaseFile(temp, &ignored);
        SaveLog();
        stop();
        if (message)
            fView.ShowMessage(text);
    };
    {
        TWorkConnection conn(temp);
        if (!conn.Open()) {
            fail(conn.ErrorText(), false);
            return;
        }
        WriteLog(ServiceText::CreatingDatabase);
        WriteLog(fFiles.DatabaseFileName);
        try {
            // One transaction: a run that ends early leaves no database with half its rows.
            if (!conn.Db().transaction())
                throw EDatabaseError(conn.Db().lastError().text().toStdString());
            fView.SetBusy(true);
            const bool tables = CreateTables(conn.Db(), this, log);
            fView.SetBusy(false);
            if (!tables)
                throw EDatabaseError(ServiceText::TablesFailed.toStdString());
            boundary("tables created");
            if (AllTablesEmpty(conn.Db())) {
                CreateDefaultUser(conn.Db(), log);
                if (fInstallDemo)
                    CreateDemoData(conn.Db(), log, this, fToday.isValid() ? fToday : QDate::currentDate());
            } else {
                WriteLog(ServiceText::DatabaseHasData);
            }
            InitControl(conn.Db(), log);
            boundary("rows written");
            if (!conn.Db().commit())
                throw EDatabaseError(conn.Db().lastError().text().toStdString());
        } catch (const std::exception &e) {
            fView.SetBusy(false);
            conn.Db().rollback();
            const QString text = QString::fromUtf8(e.what());
            conn.Db().close();
            fail(text, true);
            return;
        }
    }
    if (!putNewDatabaseInPlace())
        return;
    enableTimer(TickMs);
    fFini = true;
    SaveLog();
}

// stepMigrateV1, the take-over of Horalog 1.12 data, is in MigrateV1Step.cpp.
