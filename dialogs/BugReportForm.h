#pragma once
// The problem report: the user describes a fault; the description, a block of system
// information and, when the user agrees, a copy of the database go into a ZIP archive encrypted
// under the archive password. The archive is uploaded to the cloud storage for the vendor's
// support while the installation is signed in, otherwise (or after a failed upload) saved as a
// file the user mails to the support. Created for each use by the main window, shown modally and
// released afterwards. Main thread only.
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QDateTimeEdit;
class QCheckBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDataMain;
class TSymmetricCrypto;
class TZipWriter;

// The cloud state as the report's system information names it; the same states, in the same
// order, as the data module's cloud bookkeeping tells them.
enum class TReportCloudState { NoInstance, NoEMail, NoAccountId, AuthPending, AuthFailed, Authorized, Error };

// What the report says of the cloud synchronisation.
struct TReportCloudInfo {
    TReportCloudState State = TReportCloudState::NoInstance;
    QString CloudUser; // the signed-in user's text, shown only while Authorized

    // Only while a synchronisation thread exists:
    bool ThreadExists = false;
    QString AccountID;
    QString ProjectID; // of the thread's cloud configuration
    QString AuthUID;
    QDateTime LastUTCSynch;
    qint64 PendingQueueCmd = 0;
    qint64 TotalProcessedQueueCmd = 0;
    // Received changes: journal, expenses, persons, cost units, cost groups, categories, target times.
    qint64 RcvJournal = 0, RcvExpense = 0, RcvPerson = 0, RcvCost = 0, RcvCostGroup = 0, RcvCat = 0, RcvPTime = 0;
    // Whether the Rcv and Upd figures below are counted; their lines are left out otherwise.
    bool HasReceiveCounters = false;
    qint64 UpdImmediate = 0; // received changes applied with an immediate refresh
    qint64 UpdDelayed = 0;   // ... and with a delayed one
    QString AuthState;       // "Pending", "Failed" or "LoggedIn"
};

// One upload of the archive to the cloud storage. Done and Failed run on the main thread, at
// most one of them, and never after the cancel function returned. The stream is open for reading
// at its start; the uploader keeps its shared reference until a callback ran or it was cancelled,
// and the window never moves or closes it before, so an upload may read it to the end even when
// the window is gone.
struct TReportUploadCallbacks {
    std::function<void(qint64 Sent, qint64 Total)> Progress;
    std::function<void()> Done;
    std::function<void(const QString &ErrMsg)> Failed;
};
using TReportUploadCancel = std::function<void()>;
using TReportUploader = std::function<TReportUploadCancel(std::shared_ptr<QIODevice> Stream, const QString &ObjectName,
                                                          const QString &ContentType, TReportUploadCallbacks Callbacks)>;

class IFirebaseStorage;
// The upload through a storage client (the synchronisation thread's configuration's). The
// client reads the stream when the request starts and cannot stop a request under way: the
// cancel function only makes the answer reach nobody.
TReportUploader StorageUploader(std::shared_ptr<IFirebaseStorage> Storage);

class TfrmBugReport : public QDialog {
    Q_OBJECT
public:
    // DataModule defaults to the program's data module. The reporter is preset with the login
    // window's user name when that is an e-mail address.
    explicit TfrmBugReport(TDataMain *DataModule = nullptr, QWidget *parent = nullptr);
    // A running upload keeps what it reads; the temporary archive is removed.
    ~TfrmBugReport() override;

    // ---- Seams (set before sending)
    // The upload to the cloud storage; empty while none is available, then the archive is
    // offered for saving at once.
    TReportUploader Uploader;
    // The cloud facts of the system information; empty: no synchronisation runs, and the state
    // follows from the data module's user, account and system identifier.
    std::function<TReportCloudInfo()> CloudInfo;
    // The save dialog: the file chosen, empty when cancelled.
    std::function<QString(QWidget *Parent, const QString &Filter, const QString &Suffix)> ChooseSaveFile;
    // The clock of the object name and the report's time stamps; empty: the local time.
    std::function<QDateTime()> Now;
    // The AES helper that encrypts the database entry; set from the program's helper while it
    // holds a key, null without one.
    const TSymmetricCrypto *Crypto = nullptr;

    // ---- Handlers
    void CheckActions();
    void RadioGroupErrorKindClick();
    void btnSendClick();
    void btnCancelClick();
    void OnReportUploaded();
    void OnReportUploadError(const QString &ObjectName, const QString &ErrMsg);

    // ---- The archive's texts (lines ended by CR LF)
    QString ProblemReportText() const;
    QString SystemInfoText() const;
    // "reports/<account>/PR<YYMMDDHHMM>.hlpr"
    QString ReportObjectName() const;
    TReportCloudInfo CurrentCloudInfo() const;

    // What a test looks at.
    QString TempFilename() const { return fTempFilename; }
    bool IsUploading() const { return bool(fUploadCancel) || fUploading; }
    QString ProgressText() const;
    int ProgressValue() const;
    int ProgressMaximum() const;

    QPlainTextEdit *memSummary = nullptr;
    QPlainTextEdit *memErrorDesc = nullptr;
    QPlainTextEdit *memExpectedBehavior = nullptr;
    QButtonGroup *RadioGroupErrorKind = nullptr;
    QRadioButton *rbErrorKind[3] = {};
    QLabel *lblStepsToReproduce = nullptr;
    QPlainTextEdit *memStepsToReproduce = nullptr;
    QDateTimeEdit *DateTimePicker = nullptr;
    QLineEdit *edtAuthor = nullptr;
    QCheckBox *chbAddDatabase = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgress = nullptr;
    QPushButton *btnSend = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void reject() override;

private:
    void FormCreate();
    void UpdateMinimumSize();
    TDataMain *dataModule() const;
    QDateTime CurrentTime() const;
    void SetProgress(const QString &Text);
    void StepProgress();
    // Steps 1 to 6: the archive in fTempFilename, then open for reading as fUploadStream.
    // Throws on failure; the database connection is open again whatever happened.
    void BuildArchive();
    void AddDatabaseEntry(TZipWriter &Zip);
    void StartUpload();
    void SaveReport();
    void CopyArchiveTo(const QString &FileName);
    void FinishReport(const QString &FinishText);
    // Lets go of the archive: a running upload is cancelled but keeps its own reference to the
    // stream; the temporary file is removed (an open stream still reads it).
    void ReleaseArchive();
    void DeleteTempFile(bool AuditFailure);

    TDataMain *fDataModule = nullptr;
    QString fTempFilename;
    std::shared_ptr<QIODevice> fUploadStream;
    TReportUploadCancel fUploadCancel;
    bool fUploading = false;
    bool fFinished = false;
};
