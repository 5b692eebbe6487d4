#pragma once
// The about box: program name, version and vendor, the cloud connection, and a hidden debug
// mode. Three keys typed in order (the debug access code, a setting of the build) switch the
// data module's debug mode; while it is on the box shows the long version text and a memo with
// the installation's paths, identifiers and table sizes. A user administrator connects the
// installation to its cloud account here while it is not signed in. Made per use by the main
// window and shown modally (ShowInfo). Main thread only.
#include "data/MainDataSeams.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDataMain;
class TfrmDBInHLCloud;
class TFormLoginCloud;

class TFormInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfo(TDataMain *DataModule, QWidget *parent = nullptr);
    ~TFormInfo() override;

    // The debug access code of this build: three Qt key codes.
    static std::array<int, 3> DebugAccessCode();

    // Fills the cloud memo and shows the box modally.
    void ShowInfo();
    // The cloud memo's lines (label and value separated by a tab); none without a cloud account.
    void FillCloudMemo();
    // The debug memo, cleared and refilled as one update.
    void FillDebugMemo();
    // A key typed anywhere in the box; the third key of the access code toggles the debug mode.
    void FormKeyDown(int Key);
    void ButtonHelpClick();
    // "Mit Horalog-Cloud verbinden...": without a cloud account it first asks for the account
    // and its sync key and stores them (the first connection); then the cloud sign-in while not
    // signed in, and at the first connection the restore offer and the alignment of the local
    // user with the cloud credentials.
    void ConnectCloudClick();
    // The connect command is offered while the installation is not signed in, and only to a
    // user administrator: it can overwrite a local user's password and add a user with the
    // caller's rights.
    void UpdateConnectCommand();

    // The cloud backup dialog in restore mode over this box, made for this use; true when a
    // backup was restored there. What the main window hands the connect command as ShowRestore.
    bool ShowCloudRestore();

    int DebugModeStep = 0;
    // True when a cloud backup was restored through this box; the caller then reloads.
    bool DBRestored = false;

    // ---- Seams (optional)
    // The calendar's pending hint, cancelled before the box opens.
    std::function<void()> CancelHint;
    // Makes the main window's sync-identifier columns and its "SID..." command visible; called
    // when the debug mode is switched on. Switching off leaves them visible until the program
    // ends.
    std::function<void()> ShowSyncIdColumns;
    // Called with the cloud backup dialog before it opens (tests drive it there).
    std::function<void(TfrmDBInHLCloud &Dialog)> CloudBackupOpened;
    // Shows the box; default exec(). Tests look at the box instead.
    std::function<void(TFormInfo &Box)> Execute;
    // The cloud backup dialog in restore mode; true when a backup was restored. Unset: no
    // restore is offered.
    std::function<bool(QWidget *Parent)> ShowRestore;
    // Asks for the account identifier and the sync key text; false when cancelled. Default: a
    // small dialog.
    std::function<bool(QString &AccountID, QString &SyncKeyText)> AskAccount;
    // Shows the sign-in dialog modally; its result code. Default exec().
    std::function<int(TFormLoginCloud &Dialog)> ExecuteLoginCloud;
    // Message and question boxes; default the program's boxes over this one.
    TMessageHook ShowMessage;
    std::function<bool(TMessageType Type, const QString &Text)> AskQuestion;

    // The cloud sign-in dialog, made on first use and kept (freed with the box).
    TFormLoginCloud *FormLoginCloud = nullptr;

    // ---- Controls
    QLabel *ImageLogo = nullptr;
    QLabel *LabelProgram = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelVendor = nullptr;
    QPlainTextEdit *MemoCloud = nullptr;
    QFrame *ShapeDebug = nullptr;
    QLabel *LabelDebug = nullptr;
    QPlainTextEdit *MemoDebug = nullptr;
    QPushButton *ButtonConnectCloud = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonHelp = nullptr;
    // Refreshes the debug memo every 5 seconds while the debug mode is on and the cloud
    // synchronisation is active.
    QTimer TimerDebugUpdate;

protected:
    // The box sees every key before the control with the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleDebugMode();
    void showDebugMode(bool On, bool Highlight);
    bool synchActive() const;
    bool enterAccount();
    void alignLocalUser();
    void message(TMessageType Type, const QString &Text);
    bool ask(const QString &Text);

    TDataMain *fDataModule = nullptr;
    // The key event the filter saw last and where (only compared, never read).
    const QEvent *fLastKey = nullptr;
    QPointer<QWidget> fLastKeyWidget;
};
