#pragma once
// The application object of Horalog. It keeps every exception out of the Qt event loop: an
// exception that reaches it is written to the audit trail as fatal; only when that write fails
// is a message box shown, once per run.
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

// Records an exception nobody caught. Used by notify() and by the start-up around the code
// that runs before the event loop.
void ReportUnhandledException(const QString &what);

// Shows the message when the audit trail could not take the failure; defaults to a message box.
// Tests put a recorder here.
extern std::function<void(const QString &)> UnhandledExceptionMessage;
// Lets a test see the once-per-run rule again from the start.
void ResetUnhandledExceptionMessage();
