#pragma once
// The cloud backup dialog: lists the database backups of the cloud account, makes a new backup of
// the current database and restores a chosen backup into the local database file. The work is
// the data module's and the synchronisation's; the dialog starts it and shows its progress.
// Created per use by its caller (the main window's menu, the about box after a first cloud
// sign-in), shown modally and released afterwards. Main thread only.
//
// While a backup or restore runs the dialog cannot be closed (OK, Escape, the window's close
// button): the operation reports to it until its final report. Every report and list answer
// reaches the dialog through a guarded pointer, so one that arrives after it is gone reaches
// nobody.
#include "cloud/sync/DBBackup.h"
#include "data/MainData.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The backups the list request found (the receiver owns them), or none and a text that says why.
using TOnDBBackupList = std::function<void(std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg)>;

class TfrmDBInHLCloud : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBInHLCloud(TDataMain *DataModule, QWidget *parent = nullptr);
    ~TfrmDBInHLCloud() override;

    // Both action buttons; modal.
    void ShowBackupAndRestore();
    // Restoring only (after a cloud sign-in); modal.
    void ShowRestore();
    // Backing up only; modal.
    void StartBackup();

    // A restore ended without error; read by the caller after the dialog closed.
    bool DBRestored = false;
    // A backup or restore runs: the dialog stays open until its final report.
    bool Busy() const { return fBusy; }

    void StartRequestDBList();
    void lstDBBackupsClick();
    void btnCreateDBBackupClick();
    void btnRestoreDBClick();
    void ButtonHelpClick();

    // ---- Seams (optional; by default the data module and its synchronisation thread)
    // Asks for the account's backups; the answer comes later on the main thread.
    std::function<void(TOnDBBackupList OnList)> RequestDBList;
    // Starts a backup of the current database / a restore of the backup with that identifier.
    // Each reports its progress until its last report: 100, or an error after which it runs no
    // more (OperationRunning false).
    std::function<void(TOnDBCloudBackup OnProgress)> CreateAndUploadDBBackup;
    std::function<void(const QString &DBBackupDocId, TOnDBCloudBackup OnProgress)> RestoreDBFromCloudBackup;
    std::function<bool()> OperationRunning;
    // The restore question (Yes, No); true for Yes.
    std::function<bool(const QString &Text)> AskRestore;
    // Shows the dialog; default exec(). Tests drive the open dialog from here.
    std::function<void(TfrmDBInHLCloud &Dialog)> Execute;

    // ---- Controls
    QLabel *lblListOfBackups = nullptr;
    QListWidget *lstDBBackups = nullptr;
    QPlainTextEdit *memDBInfo = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnCreateDBBackup = nullptr;
    QPushButton *btnRestoreDB = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonOk = nullptr;

    // The identifier of the selected backup; empty without one.
    QString CloudDBBackupId() const { return fCloudDBBackupId; }
    const TDBBackupDocList &DBList() const { return fDBList; }

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showModal(bool Backup, bool Restore);
    void bindDataModule();
    void onDBList(std::unique_ptr<TDBBackupDocList> List, const QString &ErrMsg);
    void fitListWidth();
    void startProgress();
    void onProgress(int Percent, const QString &Text, bool IsError, bool Restore);
    void endOperation();
    bool askRestore(const QString &Text);

    TDataMain *fDataModule = nullptr;
    TDBBackupDocList fDBList;
    QString fCloudDBBackupId;
    bool fBusy = false;
    // Only the newest list request's answer counts; an older one that arrives late is dropped.
    int fListRequest = 0;
};
