// Horalog, the main program.
#include "Application.h"
#include "Startup.h"

int main(int argc, char **argv)
{
    THLApplication app(argc, argv);
    THoralogStartup program;
    return program.Run();
}
