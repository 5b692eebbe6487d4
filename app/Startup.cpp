#include "app/Startup.h"

#include "app/Application.h"
#include "cloud/sync/CloudSynch.h"
#include "cloud/sync/UpdateInstaller.h"
#include "views/CalendarFrame.h"
#include "views/EditForm.h"
#include "data/CoreStrings.h"
#include "dialogs/EditCostForm.h"
#include "dialogs/EditExpForm.h"
#include "dialogs/EditPersForm.h"
#include "dialogs/EditWorkForm.h"
#include "dialogs/LoginForm.h"
#include "dialogs/NewUserForm.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "dialogs/PopupCostForm.h"
#include "reports/PrintForm.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/TipForm.h"
#include "views/SearchForm.h"
#include "base/Profiler.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

namespace {

const QString InstanceName = QStringLiteral("Horalog2EXE");

void showMessageBox(TMessageType type, const QString &text)
{
    switch (type) {
    case mtError:
        QMessageBox::critical(nullptr, CoreText::ProgramTitle, text);
        break;
    case mtWarning:
        QMessageBox::warning(nullptr, CoreText::ProgramTitle, text);
        break;
    case mtInformation:
        QMessageBox::information(nullptr, CoreText::ProgramTitle, text);
        break;
    }
}

} // namespace

void WireCloudSynch(TDataMain &DataModule, TFormMain &MainForm, TFormLogin &Login)
{
    TDataMain *dataModule = &DataModule;
    TFormMain *mainForm = &MainForm;
    TFormLogin *login = &Login;
    dataModule->CloudSynchFactory = TCloudSynchThread::Factory();
    dataModule->ShowNewVersion = [mainForm](const QString &Version) { mainForm->ShowNewVersion(Version); };
    login->StartCloudSync = [dataModule](const QString &EMail, const QString &Password) {
        dataModule->StartCloudSync(EMail, Password);
    };
    mainForm->IsCloudSynchActive = [dataModule] { return dataModule->IsCloudSynchActive(); };
    mainForm->IsCloudSynchRunning = [dataModule] { return dataModule->IsCloudSynchRunning(); };
    // The reconnect timer signs in again with the credentials of the current login, which the
    // login window keeps.
    mainForm->ReconnectCloud = [dataModule, login] {
        dataModule->ReconnectCloud(login->EditUser->text(), login->EditPassWord->text());
    };
}

void WireUpdateInstaller(TDataMain &DataModule, TFormMain &MainForm)
{
    TDataMain *dataModule = &DataModule;
    TFormMain *mainForm = &MainForm;
    TUpdateInstaller::TEnvironment env;
    env.ProjectID = TCloudSynchThread::ConfiguredProjectID();
    env.Bucket = TCloudSynchThread::ConfiguredBucket();
    // The results may come while the program ends: only the data module and the main window of
    // the running program are used.
    env.Audit = [dataModule](TAuditImportancy Importancy, const QString &Msg) {
        if (DataMain == dataModule)
            dataModule->AuditTrailNoThrow(taCloud, Importancy, QStringLiteral("%s"), {Msg});
    };
    env.ShowStatus = [mainForm](const QString &Msg) {
        if (FormMain == mainForm)
            mainForm->ShowErrorStatus(Msg);
    };
    env.ShowMessage = [dataModule](const QString &Msg) {
        if (DataMain == dataModule && dataModule->ShowMessage)
            dataModule->ShowMessage(mtInformation, Msg);
    };
    // Through the main window, which keeps its settings before the program ends.
    env.Terminate = [mainForm] {
        if (FormMain == mainForm)
            mainForm->close();
        else
            QCoreApplication::quit();
    };
    TUpdateInstaller::SetEnvironment(env);

    dataModule->StartVersionCheck = [dataModule](IFirebaseAuthenticationPtr Auth) {
        TUpdateInstaller::Create(
            [dataModule](bool NewVersionAvailable, const QString &NewVersionNumber, const QString &Error) {
                if (DataMain == dataModule)
                    dataModule->OnVersionCheck(NewVersionAvailable, NewVersionNumber, Error);
            },
            Auth);
    };
    dataModule->DownloadNewVersion = [dataModule] {
        // A new checker takes the synchronisation's sign-in when there is one.
        IFirebaseAuthenticationPtr auth;
        if (auto *thread = dynamic_cast<TCloudSynchThread *>(dataModule->CloudSynchThread.get()))
            if (thread->Config())
                auth = thread->Config()->Auth();
        TUpdateInstaller::DownloadNewVersion(auth);
    };
}

void WireUserDialogCloud(TFormNewUser &Dialog, TDataMain *DataModule)
{
    Dialog.CloudSynchRunning = [DataModule] { return DataModule->IsCloudSynchRunning(); };
    Dialog.ChangeCloudPassword = [DataModule](const QString &NewPassword) {
        if (!DataModule->CloudSynchThread)
            return;
        // The results may come after the dialog closed; they name the user logged in now.
        const QString user = DataModule->CurrentUserName;
        DataModule->CloudSynchThread->ChangeOwnPassword(
            NewPassword,
            [user](const QString &RequestID, IFirebaseResponsePtr) { TFormNewUser::OnPasswordChanged(user, RequestID); },
            [user](const QString &, const QString &ErrMsg) { TFormNewUser::OnPasswordChangeFailed(user, ErrMsg); });
    };
}

THoralogStartup::THoralogStartup(TStartupOptions options) : fOptions(std::move(options)) {}

THoralogStartup::~THoralogStartup() { Shutdown(); }

THoralogStartup::TStartResult THoralogStartup::Start()
{
    fInstance = std::make_unique<TSingleInstance>(InstanceName, fOptions.InstanceFolder);
    if (!fInstance->TryAcquire()) {
        // Another instance runs: bring it to the front and end without any window of ours.
        fInstance->SendRaise();
        fInstance.reset();
        return srSecondInstance;
    }

    // The main window exists (hidden) before the data module, which asks it for its period.
    fMainForm = new TFormMain;
    FormMain = fMainForm;
    QObject::connect(fInstance.get(), &TSingleInstance::RaiseRequested, fMainForm, &TFormMain::BringToFront);
    // The login window is the splash screen while the rest is created.
    fLoginForm = new TFormLogin;
    FormLogin = fLoginForm;
    fLoginForm->show();
    fLoginForm->repaint();
    QCoreApplication::processEvents();

    fDataMain = new TDataMain;
    DataMain = fDataMain;
    fDataMain->ShowMessage = fOptions.ShowMessage ? fOptions.ShowMessage : TMessageHook(showMessageBox);
    fDataMain->SetMainForm(fMainForm);
    if (fOptions.DBWizard) {
        // The wizard takes the place of the splash screen while it is open.
        TDBWizardHook wizard = fOptions.DBWizard;
        TFormLogin *login = fLoginForm;
        fDataMain->DBWizard = [wizard, login](const QString &dbFileName, bool installFlag) {
            login->hide();
            const TDBWizardResult result = wizard(dbFileName, installFlag);
            login->show();
            return result;
        };
    }
    WireCloudSynch(*fDataMain, *fMainForm, *fLoginForm);
    WireUpdateInstaller(*fDataMain, *fMainForm);
    fDataMain->DataMainCreate();
    if (fDataMain->ApplicationTerminated) {
        fLoginForm->hide();
        return srTerminated;
    }

    QCoreApplication::processEvents();
    // The journal entry dialog loads its cost-unit and category lists now; the data module
    // reloads them after changes of cost units, groups and categories.
    fEditForm = new TFormEdit(fDataMain, fMainForm);
    FormEdit = fEditForm;
    TFormEdit *editForm = fEditForm;
    fDataMain->RefreshWorkCat = [editForm] { editForm->RefreshWorkCat(); };
    fDataMain->RefreshCostPos = [editForm] { editForm->RefreshCostPos(); };
    wireEntryCommands();
    QCoreApplication::processEvents();
    // The person and cost-unit dialogs, in this order, with pending events processed after each.
    fEditPersForm = new TFormEditPers(fDataMain, fMainForm);
    FormEditPers = fEditPersForm;
    QCoreApplication::processEvents();
    fEditCostForm = new TFormEditCost(fDataMain, fMainForm);
    FormEditCost = fEditCostForm;
    wireMasterDataCommands();
    QCoreApplication::processEvents();
    // The settings window reads the program-wide settings when it is created, so it comes
    // after the data module; from now on a reconnect or a setting received from another
    // installation reloads them.
    // A dialog of the main window: it opens centred on it.
    fSettingsForm = new TFormSettings(fDataMain, fMainForm);
    FormSettings = fSettingsForm;
    ProgramSettings = fSettingsForm;
    TFormSettings *settings = fSettingsForm;
    fDataMain->LoadSettings = [settings] {
        settings->LoadIni();
        settings->LoadSettings();
    };
    TFormLogin *login = fLoginForm;
    fSettingsForm->LoginUserName = [login] { return login->EditUser->text(); };
    TFormMain *mainForm = fMainForm;
    fSettingsForm->KeyLevel = [mainForm] { return mainForm->KeyLevel(); };
    fSettingsForm->MainFormMode = [mainForm] { return static_cast<int>(mainForm->Mode()); };
    fSettingsForm->ApplyToMainForm = [mainForm] { mainForm->ApplySettings(); };
    QCoreApplication::processEvents();
    // The print dialog (its reports are made when it first opens) hides the calendar's hint
    // before it opens.
    fPrintForm = new TFormPrint(fDataMain, fMainForm);
    FormPrint = fPrintForm;
    if (TFrameCalendar *calendar = fMainForm->FrameCalendar())
        fPrintForm->CancelHint = [calendar] { calendar->CancelHint(); };
    QCoreApplication::processEvents();
    // The cost-unit picker is a window of its own that the dialogs open under their combo boxes.
    fPopupCostForm = new TFormPopupCost(fDataMain);
    FormPopupCost = fPopupCostForm;
    QCoreApplication::processEvents();
    // The daily tips read their number and whether they come automatically from the database.
    fTipForm = new TFormTip(fDataMain, fMainForm);
    FormTip = fTipForm;
    QCoreApplication::processEvents();

    wireLogin();
    fLoginForm->EndShowLogo();
    return srRunning;
}

void THoralogStartup::wireLogin()
{
    TFormMain *mainForm = fMainForm;
    fLoginForm->SetUser = [mainForm](const QString &name, quint32 key, qint64 persId, bool start) {
        mainForm->SetUser(name, key, persId, start);
    };
    fLoginForm->ShowMainForm = [this] { fMainForm->show(); };
    TFormTip *tipForm = fTipForm;
    fLoginForm->ShowAutoTip = [tipForm] { tipForm->ShowAutoTip(); };
    // The cloud synchronisation is wired with the data module.
}

void THoralogStartup::wireEntryCommands()
{
    TFormMain *mainForm = fMainForm;
    TFormEdit *editForm = fEditForm;
    // Every page without a dialog of its own opens the journal entry dialog for a new entry;
    // on the journal page "Eintrag mutieren" opens the journal's current row. The pages of
    // persons, cost units, categories and expenses get their commands with their dialogs, the
    // users page its "Eintrag mutieren" with the users grid.
    const auto newEntry = [mainForm, editForm] { editForm->New(mainForm->PersonID()); };
    for (TMainPage page : {piJournal, piCalendar, piAnalyse, piAuditTrail})
        mainForm->SetEntryCommands(page, newEntry,
                                   page == piJournal ? std::function<void()>([editForm] { editForm->MutateJournalRow(); })
                                                     : std::function<void()>());
    TDataMain *dataModule = fDataMain;
    mainForm->SetEntryCommands(piUser, [mainForm, dataModule] {
        // Created for this use and released when it closes.
        TFormNewUser dialog(mainForm);
        dialog.SetDataModule(dataModule);
        WireUserDialogCloud(dialog, dataModule);
        dialog.SetUser = [mainForm](const QString &name, quint32 key, qint64 persId, bool start) {
            mainForm->SetUser(name, key, persId, start);
        };
        dialog.New();
    }, [mainForm, dataModule] {
        // The users grid's current row.
        TDataTable &users = dataModule->UserTable();
        if (users.CurrentRow() < 0)
            return;
        TFormNewUser dialog(mainForm);
        dialog.SetDataModule(dataModule);
        dialog.SetUser = [mainForm](const QString &name, quint32 key, qint64 persId, bool start) {
            mainForm->SetUser(name, key, persId, start);
        };
        dialog.Mutate(users.Field(QStringLiteral("UserName")).toString(),
                      static_cast<quint32>(users.Field(QStringLiteral("KeyBit")).toLongLong()),
                      users.Field(QStringLiteral("PersID")).toLongLong());
    });

    // The calendar opens the dialog for a drawn range and for a click on an entry; the dialog
    // redraws the calendar after its changes and hides the calendar's hint before it opens.
    TFrameCalendar *calendar = fMainForm->FrameCalendar();
    if (!calendar)
        return;
    calendar->OnNewCalendar = [editForm](qint64 persId, const QDate &date, double start, double finish) {
        editForm->NewCalendar(persId, date, start, finish);
    };
    calendar->OnMutate = [editForm](qint64 persId, const QDate &date, double start, double finish,
                                    const QString &text, qint64 costId, qint64 catId) {
        editForm->Mutate(persId, date, start, finish, text, costId, catId);
    };
    calendar->IsEditDialogVisible = [editForm] { return editForm->isVisible(); };
    editForm->RedrawCalendar = [calendar] { calendar->DrawCalendar(true); };
    editForm->CancelHint = [calendar] { calendar->CancelHint(); };
}

void THoralogStartup::wireMasterDataCommands()
{
    TFormMain *mainForm = fMainForm;
    TDataMain *dataModule = fDataMain;
    // What the master-data dialogs read of the main window: the cost tree's selected node, where a
    // new cost unit goes, and the title colour of the cost page.
    TMainWindowLink link;
    link.NewEntryEnabled = [mainForm] { return mainForm->TB_New && mainForm->TB_New->isEnabled(); };
    link.KeyLevel = [mainForm] { return mainForm->KeyLevel(); };
    link.PersonID = [mainForm] { return mainForm->PersonID(); };
    link.IsCloudSynchRunning = [mainForm] { return mainForm->IsCloudSynchRunning && mainForm->IsCloudSynchRunning(); };
    link.CostTree = [mainForm] { return mainForm->CostTree(); };
    link.SelectedCostNode = [mainForm] { return mainForm->SelectedCostIndex(); };
    link.SelectCostNode = [mainForm](const QModelIndex &node) { mainForm->SelectCostNode(node); };
    link.SetCostTitleColour = [mainForm](const QColor &text, const QColor &background) {
        mainForm->SetCostTitleColour(text, background);
    };
    fEditPersForm->MainWindow = link;
    fEditCostForm->MainWindow = link;
    TFormEditPers *persForm = fEditPersForm;
    TFormEditCost *costForm = fEditCostForm;
    mainForm->SetEntryCommands(piPers, [persForm] { persForm->New(); }, [persForm] { persForm->MutatePersTableRow(); });
    mainForm->SetEntryCommands(piCostPos, [costForm] { costForm->New(); },
                               [costForm] { costForm->MutateCostTableRow(); });
    // The category dialog is made for each use and released when it closes.
    mainForm->SetEntryCommands(
        piCategory,
        [mainForm, dataModule, link] {
            TFormEditWork dialog(dataModule, mainForm);
            dialog.MainWindow = link;
            dialog.New();
        },
        [mainForm, dataModule, link] {
            TFormEditWork dialog(dataModule, mainForm);
            dialog.MainWindow = link;
            if (dialog.PrepareMutateCatTableRow())
                dialog.exec();
        });
    // The expense dialog is made for each use and released when it closes; the search window's
    // double click on an expense opens it too.
    mainForm->EditExpense = [mainForm, dataModule, link](const TSearchHit &hit) {
        TFormEditExp dialog(dataModule, link, QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                                 : static_cast<QWidget *>(mainForm));
        dialog.Mutate(static_cast<TDateTime>(hit.Date), hit.PersId, hit.CostId, hit.BelegNo, hit.Text, hit.Typ,
                      hit.Amount, hit.Param1, hit.Param2, hit.Param3, hit.Param4);
    };
    mainForm->SetEntryCommands(
        piSpesen,
        [mainForm, dataModule, link] {
            TFormEditExp dialog(dataModule, link, mainForm);
            dialog.New();
        },
        [mainForm, dataModule, link] {
            TFormEditExp dialog(dataModule, link, mainForm);
            if (dialog.PrepareMutateSpesenRow())
                dialog.Execute();
        });
}

void THoralogStartup::Shutdown()
{
    if (fShutDown)
        return;
    fShutDown = true;
    // Reverse order of creation: the tips, the picker, the print dialog (with its reports), the
    // entry dialog (it writes its last positions and text history), the settings window (it stores the per-user rows), the data module (its
    // last rows, the purge, the database closed), then the login and the main window, and only
    // then the lock.
    if (fTipForm) {
        if (fLoginForm)
            fLoginForm->ShowAutoTip = nullptr;
        FormTip = nullptr;
        delete fTipForm;
        fTipForm = nullptr;
    }
    if (fPopupCostForm) {
        FormPopupCost = nullptr;
        delete fPopupCostForm;
        fPopupCostForm = nullptr;
    }
    if (fPrintForm) {
        FormPrint = nullptr;
        delete fPrintForm;
        fPrintForm = nullptr;
    }
    if (fMainForm) {
        for (int page : {piPers, piCostPos, piSpesen, piCategory})
            fMainForm->SetEntryCommands(static_cast<TMainPage>(page), nullptr, nullptr);
        fMainForm->EditExpense = nullptr;
    }
    if (fEditCostForm) {
        FormEditCost = nullptr;
        delete fEditCostForm;
        fEditCostForm = nullptr;
    }
    if (fEditPersForm) {
        FormEditPers = nullptr;
        delete fEditPersForm;
        fEditPersForm = nullptr;
    }
    if (fEditForm) {
        if (fMainForm) {
            for (int page = 0; page < MainPageCount; ++page)
                fMainForm->SetEntryCommands(static_cast<TMainPage>(page), nullptr, nullptr);
            if (TFrameCalendar *calendar = fMainForm->FrameCalendar()) {
                calendar->OnNewCalendar = nullptr;
                calendar->OnMutate = nullptr;
                calendar->IsEditDialogVisible = nullptr;
            }
        }
        if (fDataMain) {
            fDataMain->RefreshWorkCat = nullptr;
            fDataMain->RefreshCostPos = nullptr;
        }
        FormEdit = nullptr;
        delete fEditForm;
        fEditForm = nullptr;
    }
    if (fSettingsForm) {
        if (fDataMain)
            fDataMain->LoadSettings = nullptr;
        ProgramSettings = nullptr;
        FormSettings = nullptr;
        delete fSettingsForm;
        fSettingsForm = nullptr;
    }
    if (fDataMain) {
        // The windows that stay a moment longer no longer reach the data module.
        if (fMainForm) {
            fMainForm->IsCloudSynchActive = nullptr;
            fMainForm->IsCloudSynchRunning = nullptr;
            fMainForm->ReconnectCloud = nullptr;
        }
        if (fLoginForm)
            fLoginForm->StartCloudSync = nullptr;
        DataMain = nullptr;
        delete fDataMain;
        fDataMain = nullptr;
    }
    if (fLoginForm) {
        FormLogin = nullptr;
        delete fLoginForm;
        fLoginForm = nullptr;
    }
    if (fMainForm) {
        FormMain = nullptr;
        delete fMainForm;
        fMainForm = nullptr;
    }
    if (fInstance) {
        fInstance->Release();
        fInstance.reset();
    }
}

int THoralogStartup::Run()
{
    TProfiler::Start(QStringLiteral("HLProg"));
    int exitCode = 0;
    try {
        if (Start() == srRunning)
            QApplication::exec();
    } catch (...) {
        ReportCurrentException();
        exitCode = 1;
    }
    Shutdown();
    TProfiler::Ende(QStringLiteral("HLProg"));
    return exitCode;
}
