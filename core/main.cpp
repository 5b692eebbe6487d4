// Horalog, the main program.
#include "Application.h"
#include "Startup.h"

int main(int argc, char **argv)
{
    // The application's title; the windows set their own captions.
    QCoreApplication::setApplicationName(QStringLiteral("Horalog"));
    THLApplication app(argc, argv);
    THoralogStartup program;
    return program.Run();
}
