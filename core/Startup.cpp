#include "Startup.h"

#include "Application.h"
#include "CoreStrings.h"
#include "MainData.h"
#include "MainForm.h"
#include "Profiler.h"
#include "SingleInstance.h"

#include <QApplication>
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
    // The login window is created and shown here as the splash screen once it exists.

    fDataMain = new TDataMain;
    DataMain = fDataMain;
    fDataMain->ShowMessage = fOptions.ShowMessage ? fOptions.ShowMessage : TMessageHook(showMessageBox);
    fDataMain->SetMainForm(fMainForm);
    fDataMain->DBWizard = fOptions.DBWizard;
    fDataMain->DataMainCreate();
    if (fDataMain->ApplicationTerminated)
        return srTerminated;

    QCoreApplication::processEvents();
    // The entry dialog, the person and cost-unit dialogs, the settings window, the print
    // dialog, the cost-unit picker and the tips window are created here, in this order, with
    // pending events processed after each; then the login window ends its splash phase and
    // shows the main window after the login. Until the login exists the main window is shown
    // right away.
    fMainForm->show();
    return srRunning;
}

void THoralogStartup::Shutdown()
{
    if (fShutDown)
        return;
    fShutDown = true;
    // Reverse order of creation: the data module (its last rows, the purge, the database
    // closed), then the main window, and only then the lock.
    if (fDataMain) {
        DataMain = nullptr;
        delete fDataMain;
        fDataMain = nullptr;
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
    } catch (const std::exception &e) {
        ReportUnhandledException(QString::fromUtf8(e.what()));
        exitCode = 1;
    } catch (...) {
        ReportUnhandledException(CoreText::UnknownException);
        exitCode = 1;
    }
    Shutdown();
    TProfiler::Ende(QStringLiteral("HLProg"));
    return exitCode;
}
