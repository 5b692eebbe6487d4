/*
 * Starts and stops a Firestore emulator through a shell script and measures stalls of the event
 * loop. Start takes the process group and the port from files in the work folder and enters the
 * group in a table that the signal handler reads; Stop runs the script again and clears the entry.
 * The loop probe is independent of this and only needs a running event loop between its Start and
 * Stop.
 */
#include "bench/BenchCloud.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <sys/types.h>
#include <unistd.h>

namespace BenchCloud {

namespace {

// The process groups of the started emulators (their start script runs them with setsid); ended
// by the signal handler when the benchmark is interrupted. A benchmark may run a second one.
constexpr int MaxEmulators = 4;
// A slot of 0 is free. Start fills slots and Stop frees them, while OnSignal may read them at any
// moment.
volatile pid_t gEmulatorGroups[MaxEmulators] = {};

void OnSignal(int Signal)
{
    // The negative id addresses a whole process group. Free slots must be skipped: kill with 0
    // would signal the benchmark's own group.
    for (int i = 0; i < MaxEmulators; ++i)
        if (gEmulatorGroups[i] > 0)
            kill(-gEmulatorGroups[i], SIGTERM);
    // With the default action restored, raising the signal again ends the benchmark as if it had
    // not been caught.
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

} // namespace

void StopEmulatorOnSignals()
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

TEmulator::TEmulator(const QString &Folder, const QString &SourceDir) : fDir(Folder), fSourceDir(SourceDir) {}

TEmulator::~TEmulator() { Stop(); }

void TEmulator::Start()
{
    std::fprintf(stderr, "Starting the Firestore emulator in %s ...\n", qPrintable(fDir));
    QString output;
    if (!RunScript(QStringLiteral("start"), 300000, output))
        throw std::runtime_error("the Firestore emulator did not start:\n" + output.toStdString());
    // Set before the files are read, so that Stop still shuts the emulator down when the port is
    // missing and Start throws.
    fStarted = true;
    fGroup = pid_t(ReadFile(QStringLiteral("pid")).toLongLong());
    for (int i = 0; i < MaxEmulators; ++i)
        if (gEmulatorGroups[i] == 0) {
            gEmulatorGroups[i] = pid_t(fGroup);
            break;
        }
    // toUShort gives 0 for a missing file, for text that is no number and for values above 65535,
    // so one test covers them.
    fPort = ReadFile(QStringLiteral("port")).toUShort();
    if (fPort == 0)
        throw std::runtime_error("the Firestore emulator wrote no port");
    std::fprintf(stderr, "Firestore emulator on 127.0.0.1:%u\n", unsigned(fPort));
}

void TEmulator::Stop()
{
    if (!fStarted)
        return;
    // Cleared first, so the destructor does nothing after an explicit Stop, even one whose script
    // failed.
    fStarted = false;
    QString output;
    if (!RunScript(QStringLiteral("stop"), 60000, output))
        std::fprintf(stderr, "Stopping the Firestore emulator failed:\n%s\n", qPrintable(output));
    for (int i = 0; i < MaxEmulators; ++i)
        if (gEmulatorGroups[i] == fGroup)
            gEmulatorGroups[i] = 0;
    // An aborted channel makes the emulator log every message it cannot send: hundreds of
    // megabytes after a run with a large snapshot.
    QFile::remove(fDir + QStringLiteral("/emulator.log"));
}

// Searches at most the first 16 MiB, and a log that cannot be opened counts as no overflow. Call
// it before Stop, which deletes the log.
bool TEmulator::ChannelOverflowLogged() const
{
    QFile log(fDir + QStringLiteral("/emulator.log"));
    return log.open(QIODevice::ReadOnly) && log.read(16 * 1024 * 1024).contains("too many pending messagings");
}

bool TEmulator::RunScript(const QString &Action, int TimeoutMs, QString &Output) const
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {fSourceDir + QStringLiteral("/tests/support/firestore_emulator.sh"), Action, fDir});
    // False after a timeout and also when bash could not be started; Output is filled in either
    // case for the error text.
    const bool ended = script.waitForFinished(TimeoutMs);
    Output = QString::fromLocal8Bit(script.readAll());
    if (!ended) {
        script.kill();
        script.waitForFinished();
        return false;
    }
    return script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

QString TEmulator::ReadFile(const QString &Name) const
{
    QFile f(fDir + QLatin1Char('/') + Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

TLoopProbe::TLoopProbe()
{
    fTimer.setTimerType(Qt::PreciseTimer);
    fTimer.setInterval(1);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Turn(); });
}

void TLoopProbe::Start()
{
    fClock.start();
    fLast = 0;
    fMaxGap = 0;
    fOver50 = 0;
    fTurns = 0;
    fTimer.start();
}

void TLoopProbe::Stop()
{
    Turn();
    fTimer.stop();
}

void TLoopProbe::Turn()
{
    // The first gap counts from Start. With the last turn at 10 ms and this one at 75 ms the gap
    // is 65 ms and raises fOver50; exactly 50 ms does not.
    const qint64 now = fClock.nsecsElapsed();
    const qint64 gap = now - fLast;
    fLast = now;
    ++fTurns;
    fMaxGap = std::max(fMaxGap, gap);
    if (gap > 50 * 1000000LL)
        ++fOver50;
}

} // namespace BenchCloud
