// Test helper: a program that uses the single-instance class like Horalog does.
//   single_instance_probe <folder>
// First instance: prints "READY", waits for a raise request, prints "RAISED" and ends with 0
// (or with 3 when none came within a minute). Second instance: asks the first to raise,
// prints "SECOND sent" or "SECOND unanswered" and ends with 0.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TSingleInstance instance(QStringLiteral("Horalog2EXE"), QString::fromLocal8Bit(argv[1]));
    if (!instance.TryAcquire()) {
        const bool sent = instance.SendRaise();
        std::printf("SECOND %s\n", sent ? "sent" : "unanswered");
        return 0;
    }
    QObject::connect(&instance, &TSingleInstance::RaiseRequested, &app, [&app]() {
        std::printf("RAISED\n");
        std::fflush(stdout);
        app.exit(0);
    });
    QTimer::singleShot(60000, &app, [&app]() { app.exit(3); });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
