#include "service/ServiceSteps.h"

#include "schema/DatabaseFile.h"
#include "platform/FileOps.h"
#include "base/FormatText.h"
#include "platform/LockFileState.h"
#include "service/NewDatabase.h"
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

namespace {

// How soon a run that waits for another service in its folder looks again.
constexpr int LockRetryMs = 250;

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

void TServiceSteps::stepCopy()
{
    if (!acquireLock())
        return;
    bool ok = true;
    if (QFileInfo::exists(fFiles.TempDBFileName)) {
        WriteLog(FormatText(ServiceText::DeletingTempDB, {fFiles.TempDBFileName}));
        ok = DeleteDBFile(fFiles.TempDBFileName);
    }
    if (ok) {
        {
            TWorkConnection dest(fFiles.TempDBFileName);
            if (!dest.Open())
                throw EDatabaseError(dest.ErrorText().toStdString());
            WriteLog(ServiceText::CreatingDatabase + fFiles.TempDBFileName);
            fView.SetBusy(true);
            CreateTables(dest.Db(), this, [this](const QString &s) { WriteLog(s); });
            fView.SetBusy(false);
        }
        ok = fReorgWizard && fReorgWizard->StartReorg(fFiles.TempDBFileName);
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
    // Never move the database away without a new one to put in its place.
    if (!QFileInfo(fFiles.TempDBFileName).isFile()) {
        WriteLog(FormatText(ServiceText::NewDatabaseMissing, {fFiles.TempDBFileName}));
        setProgressError();
        stop();
        return;
    }
    if (!IsUsableDatabaseFile(fFiles.TempDBFileName)) {
        WriteLog(FormatText(ServiceText::NewDatabaseInvalid, {fFiles.TempDBFileName}));
        setProgressError();
        stop();
        return;
    }
    setProgress(20);
    fFiles.BackupDBFileName = freeBackupName();
    WriteLog(ServiceText::Renaming + fFiles.DatabaseFileName + QStringLiteral(" -> ") + fFiles.BackupDBFileName);
    if (RenameDBFile(fFiles.DatabaseFileName, fFiles.BackupDBFileName)) {
        setProgress(60);
        WriteLog(ServiceText::Renaming + fFiles.TempDBFileName + QStringLiteral(" -> ") + fFiles.DatabaseFileName);
        if (RenameDBFile(fFiles.TempDBFileName, fFiles.DatabaseFileName))
            setProgress(90);
    }
    enableTimer(TickMs);
    fFini = true;
    SaveLog();
}

void TServiceSteps::stepInstall()
{
    const QFileInfo folder(fFiles.DBPath);
    if (!checkFolder(true))
        return;
    const QFileInfo target(fFiles.DatabaseFileName);
    // A file the command line named explicitly is replaced only when it is a database of ours;
    // "Horalog.sdb" itself is kept as a backup whatever it holds.
    if (target.exists() && target.fileName() != QLatin1String("Horalog.sdb") &&
        !IsUsableDatabaseFile(fFiles.DatabaseFileName)) {
        WriteLog(FormatText(ServiceText::NotADatabase, {fFiles.DatabaseFileName}));
        setProgressError();
        stop();
        return;
    }
    if (!folder.exists()) {
        WriteLog(ServiceText::CreatingFolder + fFiles.DBPath);
        if (!QDir().mkpath(fFiles.DBPath)) {
            WriteLog(FormatText(ServiceText::CreateFolderFailed, {fFiles.DBPath}));
            setProgressError();
            stop();
            return;
        }
    }
    if (!acquireLock())
        return;

    if (QFileInfo::exists(fFiles.DatabaseFileName)) {
        fFiles.BackupDBFileName = freeBackupName();
        WriteLog(ServiceText::Renaming + fFiles.DatabaseFileName + QStringLiteral(" -> ") + fFiles.BackupDBFileName);
        if (!RenameDBFile(fFiles.DatabaseFileName, fFiles.BackupDBFileName)) {
            SaveLog();
            stop();
            return;
        }
    }

    const auto log = [this](const QString &s) { WriteLog(s); };
    {
        TWorkConnection conn(fFiles.DatabaseFileName);
        if (!conn.Open()) {
            WriteLog(FormatText(ServiceText::StepFailed, {conn.ErrorText()}));
            setProgressError();
            SaveLog();
            stop();
            return;
        }
        WriteLog(ServiceText::CreatingDatabase);
        WriteLog(fFiles.DatabaseFileName);
        fView.SetBusy(true);
        CreateTables(conn.Db(), this, log);
        fView.SetBusy(false);
        try {
            if (AllTablesEmpty(conn.Db())) {
                CreateDefaultUser(conn.Db(), log);
                if (fInstallDemo)
                    CreateDemoData(conn.Db(), log, this, fToday.isValid() ? fToday : QDate::currentDate());
            } else {
                WriteLog(ServiceText::DatabaseHasData);
            }
            InitControl(conn.Db(), log);
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            WriteLog(FormatText(ServiceText::StepFailed, {text}));
            setProgressError();
            SaveLog();
            stop();
            fView.ShowMessage(text);
            return;
        }
    }
    UpdateIniAfterInstall(fFiles.DatabaseFileName);
    enableTimer(TickMs);
    fFini = true;
    SaveLog();
}

void TServiceSteps::stepMigrateV1()
{
    WriteLog(ServiceText::CheckingV1);
    WriteLog(fDBV1Path);
    if (!QFileInfo(fDBV1Path).isDir()) {
        WriteLog(FormatText(ServiceText::V1Missing, {fDBV1Path}));
        setProgressError();
        stop();
        return;
    }
    WriteLog(ServiceText::MigrateV1NotAvailable);
    stop();
}
