#pragma once
// What the cloud benchmarks share: a Firestore emulator of their own (started through the tests'
// fixture script in a work folder under the build folder, stopped at the end, after a failure
// and on SIGINT or SIGTERM), and a probe of the main thread's event loop.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

namespace BenchCloud {

inline double Ms(qint64 Ns) { return double(Ns) / 1e6; }

class TEmulator {
public:
    // Folder: the emulator's work folder; SourceDir: the repository (for the fixture script).
    TEmulator(const QString &Folder, const QString &SourceDir);
    ~TEmulator();

    void Start();
    void Stop();
    // Whether the emulator's log tells that it aborted a channel for too many unsent messages.
    bool ChannelOverflowLogged() const;

    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(fPort); }
    quint16 Port() const { return fPort; }

private:
    bool RunScript(const QString &Action, int TimeoutMs, QString &Output) const;
    QString ReadFile(const QString &Name) const;

    QString fDir;
    QString fSourceDir;
    quint16 fPort = 0;
    long long fGroup = 0;
    bool fStarted = false;
};

// Ends the started emulators' process groups on SIGINT and SIGTERM.
void StopEmulatorOnSignals();

// Records the gaps between two turns of the main thread's event loop with a 1 ms timer.
class TLoopProbe {
public:
    TLoopProbe();
    void Start();
    // Counts the gap up to now as well, so a stall at the very end is not missed.
    void Stop();
    double MaxGapMs() const { return Ms(fMaxGap); }
    int Over50() const { return fOver50; }
    qint64 Turns() const { return fTurns; }

private:
    void Turn();

    QTimer fTimer;
    QElapsedTimer fClock;
    qint64 fLast = 0;
    qint64 fMaxGap = 0;
    int fOver50 = 0;
    qint64 fTurns = 0;
};

} // namespace BenchCloud
