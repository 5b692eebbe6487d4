// HLService, the service program of Horalog: creates, upgrades, reorganises and swaps the
// database, driven by its command line. The exit code is always 0; the results are the
// database files and the log file of the run.
#include "base/ProgramLocale.h"
#include "service/ServiceForm.h"
#include "service/ServiceStrings.h"
#include "base/GlobalDebug.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

// Keeps every exception out of the event loop: it is shown as an error message and the window
// stays with its log.
class TServiceApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            report(QStringLiteral("Unbekannter Fehler"));
        }
        return false;
    }

private:
    static void report(const QString &text)
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        if (!TFormService::FastTestMode())
            QMessageBox::critical(nullptr, ServiceText::Title, text);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The lock file of the database folder names the program by this name; it must be the
    // executable's own name, or another run would take a live lock for a stale one.
    QCoreApplication::setApplicationName(QStringLiteral("HLService"));
    TServiceApplication app(argc, argv);
    UseProgramLocale();
    // The debug channel names the program by its own file name.
    TDebugSenderInstance debugSender(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QGuiApplication::setApplicationDisplayName(ServiceText::Title);

    TFormService form;
    if (!form.Start(QCoreApplication::arguments().mid(1)))
        return 0;
    form.show();
    QApplication::exec();
    return 0;
}
