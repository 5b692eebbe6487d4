#pragma once
// The work of HLService as a step machine: the command line read at start, then one step per
// timer tick (the window stays responsive between steps), and the end of the program at the
// tick after the work is done. The window is reached only through IServiceView, so the whole
// machine runs in-process without a window (tests drive Tick themselves).
// Main thread only.
#include "service/ServiceCommandLine.h"
#include "schema/Servicedb.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLockFile;

// What the step machine needs from its window and from the system around it.
class IServiceView {
public:
    virtual ~IServiceView() = default;
    // A new line at the end of the log list; the list scrolls to it.
    virtual void LogLineAdded(const QString &Line) = 0;
    virtual void ProgressChanged(int Position, int Maximum, bool Error) = 0;
    virtual void CaptionChanged(const QString &Caption) = 0;
    // Lets the window repaint during a long step.
    virtual void ProcessMessages() = 0;
    // The hourglass cursor around long work.
    virtual void SetBusy(bool Busy) = 0;
    virtual void TimerChanged(bool Enabled, int IntervalMs) = 0;
    // An error message box.
    virtual void ShowMessage(const QString &Text) = 0;
    // Ends the program (exit code 0).
    virtual void Quit() = 0;
    // Starts another instance of this program with the arguments, detached. Pid receives its
    // process id. False when it could not be started.
    virtual bool StartInstance(const QStringList &Arguments, qint64 *Pid) = 0;
};

// The reorganisation wizard with its filtered copy. Until one is registered, "Reorg" and
// "Migrate" are refused with a log line and nothing is changed.
class IReorgWizard {
public:
    virtual ~IReorgWizard() = default;
    // Shows the wizard for the database file; when the user confirms, the wizard calls
    // TServiceSteps::StartReorg.
    virtual void Init(const QString &DatabaseFileName, bool Migration) = 0;
    // Copies the database into the new file (its tables exist already). True when the copy ran
    // to its end.
    virtual bool StartReorg(const QString &TempDBFileName) = 0;
};

class TServiceSteps : public IProgress {
public:
    static constexpr int TickMs = 2000;
    static constexpr int FinalTickMs = 4000;

    explicit TServiceSteps(IServiceView &View);
    ~TServiceSteps() override;

    // Start of the program: reads the command line (Params without the program name) and
    // prepares the run. False when the command line is refused: the message was shown and
    // the program ends.
    bool Start(const QStringList &Params, const QDateTime &StartTime = QDateTime::currentDateTime());
    // One timer tick.
    void Tick();

    // ---- Operations of the window, also used by the reorganisation wizard
    // Appends a non-empty message to the log; every call advances the progress bar one step.
    void WriteLog(const QString &msg);
    // The wizard was confirmed: the copy runs at the next tick.
    void StartReorg();
    // The wizard was cancelled: the program ends at once, nothing was copied or renamed.
    void CancelReorg();
    // The window is being closed during the copy: the copy stops at its next slice, the new file
    // is removed and nothing is swapped.
    void RequestCancel() { fCancelRequested = true; }
    bool CancelRequested() const { return fCancelRequested; }
    bool DeleteDBFile(const QString &FileName);
    bool RenameDBFile(const QString &FromFN, const QString &ToFN);
    QString GetLogFilename() const;
    void SaveLog();

    // ---- IProgress (CreateTables)
    void IncreaseMax(int by) override;
    void SetPosition(int pos) override;
    void ProcessMessages() override;

    // ---- Settings
    void SetReorgWizard(IReorgWizard *Wizard) { fReorgWizard = Wizard; }
    // The day the demo data is dated from; invalid: today.
    void SetToday(const QDate &Today) { fToday = Today; }
    // How long a run waits for another service in the same folder, and how long the end of a
    // copy waits for the swap run to take the folder's lock.
    void SetLockWaitMs(int Ms) { fLockWaitMs = Ms; }
    void SetHandoverWaitMs(int Ms) { fHandoverWaitMs = Ms; }
    // Called at each step boundary of the work that builds or swaps in a database, with the
    // boundary's name; tests stop a run there to see what a crash at that moment leaves.
    void SetStepHook(std::function<void(const char *Point)> Hook) { fStepHook = std::move(Hook); }

    // ---- State
    TServiceMode Mode() const { return fMode; }
    bool MigrateFlag() const { return fMigrateFlag; }
    bool InstallDemo() const { return fInstallDemo; }
    bool Fini() const { return fFini; }
    // A step ended early: the timer is off and the window stays open until the user closes it.
    bool Stopped() const { return fStopped; }
    bool CopySucceeded() const { return fCopySucceeded; }
    bool TimerEnabled() const { return fTimerEnabled; }
    int TimerInterval() const { return fTimerInterval; }
    const TServiceFiles &Files() const { return fFiles; }
    const QString &DBV1Path() const { return fDBV1Path; }
    const QStringList &LogLines() const { return fLog; }
    const QString &Caption() const { return fCaption; }
    int ProgressPosition() const { return fPosition; }
    int ProgressMaximum() const { return fMaximum; }
    bool ProgressError() const { return fProgressError; }
    // Whether this run holds the lock of its database folder right now.
    bool HoldsLock() const;
    static QString LockFileNameOf(const QString &DBPath);

private:
    void stopTimer();
    void enableTimer(int intervalMs);
    void setProgress(int position);
    void setProgressError();
    void setCaption(const QString &caption);
    // Ends the step early; the window stays open.
    void stop();
    // Takes the lock of the database folder; false when the step has to wait or give up
    // (then the timer or the stop is arranged already).
    bool acquireLock();
    void tryLockQuietly();
    void releaseLock();
    void handOverToSwap();
    // A backup name in the folder that no file has yet, from the start time on.
    QString freeBackupName() const;
    bool checkFolder(bool mayBeMissing);
    void boundary(const char *point);
    void logRemoved(const QStringList &files);
    // Removes a work file of a run that was cut short, with its journal.
    bool removeWorkFile(const QString &fileName);
    // Before a new database is built under the work name: the folder (made when missing), its
    // lock, and no work file left by an earlier run. False when the step ended or waits.
    bool prepareNewDatabase();
    // After the new database was built and committed: swaps it in and records its folder in the
    // settings file. False when the step ended.
    bool putNewDatabaseInPlace();
    // Puts the finished new file in place of the database, keeping the old one as a backup.
    bool swapIn(const QString &newFile, bool renameProgress);
    // The newest local backup of the folder, or empty.
    QString newestBackup() const;

    void stepReorgInit();
    void stepCopy();
    void stepRename();
    void stepInstall();
    void stepMigrateV1();

    IServiceView &fView;
    IReorgWizard *fReorgWizard = nullptr;
    TServiceMode fMode = _InitReorgMigrate;
    bool fMigrateFlag = false;
    bool fInstallDemo = false;
    bool fFini = false;
    bool fStopped = false;
    bool fCopySucceeded = false;
    bool fCancelRequested = false;
    TServiceFiles fFiles;
    QString fDBV1Path;
    QDateTime fStartTime;
    QDate fToday;

    QStringList fLog;
    QString fCaption;
    int fPosition = 0;
    int fMaximum = 2;
    bool fProgressError = false;
    bool fTimerEnabled = false;
    int fTimerInterval = TickMs;

    std::unique_ptr<QLockFile> fLock;
    bool fLockWaiting = false;
    qint64 fLockWaitStart = 0;
    int fLockWaitMs = 60000;
    int fHandoverWaitMs = 30000;
    std::function<void(const char *Point)> fStepHook;
};
