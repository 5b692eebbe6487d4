#pragma once
// Starting other programs (the service program) and the name of the user that runs this one.
// Programs are started with an argument list, never through a shell, so no path or verb can
// turn into a command.
#include <QString>
#include <QStringList>

#include <stdexcept>

// A program could not be started; the text is the system's reason.
class EOSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts the program and waits for its end without a time limit; returns its exit code, or -1
// when it did not end normally (killed or crashed). Throws EOSError when it cannot be started.
int RunAndWait(const QString &program, const QStringList &arguments);

// Starts the program and returns at once; throws EOSError when it cannot be started.
void RunProgram(const QString &program, const QStringList &arguments);

// The login name of the user that runs the program; empty when it cannot be read.
QString GetWindowsUserName();
