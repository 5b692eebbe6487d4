// Runs the service's step machine without a window, as HLService would with the same command
// line, and kills itself with SIGKILL at the N-th step boundary of the work that builds or swaps
// in a database: nothing is cleaned up, closed or rolled back, as in a crash or a kill.
//   service_crash_probe N verb path [path]
// N = 0 runs to the end. Each boundary's name is printed on its own line as it is reached.
// Exit code 0: the run ended; 3: a step stopped it (the window would stay open).
#include "service/ServiceSteps.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

class ProbeView : public IServiceView {
public:
    void LogLineAdded(const QString &Line) override { std::fprintf(stderr, "%s\n", Line.toUtf8().constData()); }
    void ProgressChanged(int, int, bool) override {}
    void CaptionChanged(const QString &) override {}
    void ProcessMessages() override {}
    void SetBusy(bool) override {}
    void TimerChanged(bool, int) override {}
    void ShowMessage(const QString &Text) override { std::fprintf(stderr, "%s\n", Text.toUtf8().constData()); }
    void Quit() override { quit = true; }
    bool StartInstance(const QStringList &, qint64 *) override { return false; }
    bool quit = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return 2;
    const int stopAt = args.at(1).toInt();
    ProbeView view;
    TServiceSteps steps(view);
    int reached = 0;
    steps.SetStepHook([&](const char *point) {
        std::printf("%s\n", point);
        std::fflush(stdout);
        if (++reached == stopAt)
            std::raise(SIGKILL);
    });
    if (!steps.Start(args.mid(2)))
        return 2;
    for (int ticks = 0; ticks < 100 && !view.quit && !steps.Stopped() && steps.TimerEnabled(); ++ticks)
        steps.Tick();
    return steps.Stopped() ? 3 : 0;
}
