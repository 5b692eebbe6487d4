#pragma once
// The application object of Horalog. It keeps every exception out of the Qt event loop: an
// exception that reaches it is written to the audit trail as fatal and shown in the status bar;
// only when that write fails is a message box shown, once per run (later ones go to the debug
// output, so a broken database does not bury the user in boxes).
#include <QApplication>

#include <functional>

class THLApplication : public QApplication {
public:
    THLApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs one event delivery; an exception it throws is reported and the delivery counts as not
// handled. notify() runs every event through it.
bool DeliverGuarded(const std::function<bool()> &deliver);

// Records the exception being handled (call it only inside a catch block): its demangled class
// name and its message go to the audit trail as fatal and to the main window's status bar, so a
// failed action never looks like a success. Used by notify() and by the start-up around the code
// that runs before the event loop.
void ReportCurrentException();
// The same for an exception already taken apart.
void ReportUnhandledException(const QString &className, const QString &what);

// Shows the message when the audit trail could not take the failure; defaults to a message box.
// Tests put a recorder here.
extern std::function<void(const QString &)> UnhandledExceptionMessage;
// Lets a test see the once-per-run rule again from the start.
void ResetUnhandledExceptionMessage();
