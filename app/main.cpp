// Horalog, the main program.
#include "app/Application.h"
#include "base/ProgramLocale.h"
#include "dialogs/DBWizardForm.h"
#include "app/Startup.h"
#include "base/GlobalDebug.h"

#include <QFileInfo>

int main(int argc, char **argv)
{
    // The application's title; the windows set their own captions.
    QCoreApplication::setApplicationName(QStringLiteral("Horalog"));
    THLApplication app(argc, argv);
    UseProgramLocale();
    // The debug channel names the program by its own file name.
    TDebugSenderInstance debugSender(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    TStartupOptions options;
    options.DBWizard = RunStartupDBWizard;
    THoralogStartup program(options);
    return program.Run();
}
