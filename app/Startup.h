#pragma once
// The main block of Horalog: one instance per user, the windows and the data module created
// in their fixed order, the message loop, and the end in the reverse order. The single-instance
// lock is given up only after the data module has written its last rows and closed the
// database, so a new instance never opens the file while this one still writes to it.
#include "data/MainDataSeams.h"

#include <QString>

#include <memory>

class TDataMain;
class TFormEdit;
class TFormEditCost;
class TFormEditPers;
class TFormLogin;
class TFormMain;
class TFormNewUser;
class TFormPopupCost;
class TFormPrint;
class TFormSettings;
class TFormTip;
class TSingleInstance;

struct TStartupOptions {
    // Where the single-instance lock and socket live; empty: the user's runtime folder.
    QString InstanceFolder;
    // Message boxes of the data module; empty: real message boxes.
    TMessageHook ShowMessage;
    // The database set-up wizard for a database that fails the check; empty: the program ends
    // with a message that says why.
    TDBWizardHook DBWizard = {};
};

// The cloud synchronisation: the data module makes it after the login (through the login
// window), the main window shows its state and signs in again with the login's credentials, and
// shows a newer version.
void WireCloudSynch(TDataMain &DataModule, TFormMain &MainForm, TFormLogin &Login);

// The update check and the installer download: the data module starts the check (with the
// sign-in's authentication or without) and the download; their audit rows, status-bar texts and
// message boxes go to the data module and the main window; the program ends through the main
// window once an installer started.
void WireUpdateInstaller(TDataMain &DataModule, TFormMain &MainForm);

// Gives the users dialog the cloud side: whether the synchronisation runs, and the change of
// the logged-in cloud user's password.
void WireUserDialogCloud(TFormNewUser &Dialog, TDataMain *DataModule);

class THoralogStartup {
public:
    enum TStartResult { srRunning, srSecondInstance, srTerminated };

    explicit THoralogStartup(TStartupOptions options = {});
    // Shuts down when Shutdown has not run yet.
    ~THoralogStartup();

    // The whole program: Start, the message loop while running, Shutdown. Exit code.
    int Run();

    // Takes the single-instance lock (a second instance only asks the first to come to the
    // front), creates the hidden main window, the login window as splash screen, the data
    // module and, when the database is usable, the settings window; then the login window asks
    // for the user. The main window is shown by a successful login.
    TStartResult Start();
    // Frees the settings window (it stores the per-user rows), the data module (final audit
    // rows, purge, database closed), then the login and main windows, then releases the lock.
    void Shutdown();

    TFormMain *MainForm() const { return fMainForm; }
    TFormLogin *LoginForm() const { return fLoginForm; }
    TFormSettings *SettingsForm() const { return fSettingsForm; }
    TFormEdit *EditForm() const { return fEditForm; }
    TFormEditPers *EditPersForm() const { return fEditPersForm; }
    TFormEditCost *EditCostForm() const { return fEditCostForm; }
    TFormPopupCost *PopupCostForm() const { return fPopupCostForm; }
    TFormPrint *PrintForm() const { return fPrintForm; }
    TFormTip *TipForm() const { return fTipForm; }
    TDataMain *DataModule() const { return fDataMain; }
    TSingleInstance *Instance() const { return fInstance.get(); }

private:
    void wireLogin();
    void wireEntryCommands();
    void wireMasterDataCommands();

    TStartupOptions fOptions;
    std::unique_ptr<TSingleInstance> fInstance;
    TFormMain *fMainForm = nullptr;
    TFormLogin *fLoginForm = nullptr;
    TFormSettings *fSettingsForm = nullptr;
    TFormEdit *fEditForm = nullptr;
    TFormEditPers *fEditPersForm = nullptr;
    TFormEditCost *fEditCostForm = nullptr;
    TFormPopupCost *fPopupCostForm = nullptr;
    TFormPrint *fPrintForm = nullptr;
    TFormTip *fTipForm = nullptr;
    TDataMain *fDataMain = nullptr;
    bool fShutDown = false;
};
