// Horalog, the main program.
#include "app/Application.h"
#include "base/ProgramLocale.h"
#include "dialogs/DBWizardForm.h"
#include "app/Startup.h"

int main(int argc, char **argv)
{
    // The application's title; the windows set their own captions.
    QCoreApplication::setApplicationName(QStringLiteral("Horalog"));
    THLApplication app(argc, argv);
    UseProgramLocale();
    TStartupOptions options;
    options.DBWizard = RunStartupDBWizard;
    THoralogStartup program(options);
    return program.Run();
}
