/*
 * Checks that one holder at a time has the lock in a folder and that a later one can ask the
 * holder to raise itself. Real processes take part through a probe program that reports by lines
 * on its output, and lock files written by hand stand for dead, foreign and half-written holders.
 * HLLockFile::IsHeld is checked on such files as an observer that leaves the lock alone.
 */
#include "platform/LockFileState.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

// The probe must lie beside the test program.
QString probeProgram() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("single_instance_probe")); }

// Reads the probe's output until a line appears or the deadline passes.
bool waitForLine(QProcess &p, const QByteArray &line, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Output can arrive in pieces, so it is collected and split anew; a line that came earlier
        // still counts.
        seen += p.readAllStandardOutput();
        if (seen.split('\n').contains(line))
            return true;
        // One last read catches what came between the read above and the end of the process.
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) {
            seen += p.readAllStandardOutput();
            return seen.split('\n').contains(line);
        }
        p.waitForReadyRead(100);
    }
    return false;
}

void writeLock(const QString &file, qint64 pid, const QString &host)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("%1\nHLService\n%2\n").arg(pid).arg(host).toUtf8());
}

// The id must be read before waitForFinished, as QProcess reports 0 once the process has ended.
qint64 pidOfEndedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

TEST(SingleInstance, SecondProcessEndsWithZeroAndTheFirstIsAskedToRaise)
{
    const QString folder = TestSupport::NewTempDir();
    TSingleInstance first(QStringLiteral("Horalog2EXE"), folder);
    ASSERT_TRUE(first.TryAcquire());
    // Set up before the second process starts, so that no request is missed.
    QSignalSpy raised(&first, &TSingleInstance::RaiseRequested);

    QProcess second;
    second.start(probeProgram(), {folder});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("SECOND sent"));
    // The count comes first because wait returns true just for a signal that arrives during the
    // wait.
    EXPECT_TRUE(raised.count() > 0 || raised.wait(30000));
    EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstance, ThisProcessAsSecondRaisesTheRunningOne)
{
    const QString folder = TestSupport::NewTempDir();
    QProcess first;
    first.start(probeProgram(), {folder});
    // Without this wait the lock could be taken here before the probe has it.
    ASSERT_TRUE(waitForLine(first, "READY"));

    TSingleInstance second(QStringLiteral("Horalog2EXE"), folder);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(second.SendRaise());
    EXPECT_TRUE(waitForLine(first, "RAISED"));
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstance, ReleasedOrAbandonedLocksCanBeTakenAgain)
{
    const QString folder = TestSupport::NewTempDir();
    {
        TSingleInstance a(QStringLiteral("Horalog2EXE"), folder);
        ASSERT_TRUE(a.TryAcquire());
        // Two objects in one process exclude each other just like two processes.
        TSingleInstance b(QStringLiteral("Horalog2EXE"), folder);
        EXPECT_FALSE(b.TryAcquire());
        a.Release();
        EXPECT_FALSE(a.IsHeld());
        EXPECT_TRUE(b.TryAcquire());
    }
    // A lock file left behind by a process that died does not block the next start.
    TSingleInstance probe(QStringLiteral("Horalog2EXE"), folder);
    // Same host but an ended process: the lock counts as abandoned, and TryAcquire takes it over.
    writeLock(probe.LockFileName(), pidOfEndedProcess(), QSysInfo::machineHostName());
    EXPECT_TRUE(probe.TryAcquire());
}

TEST(SingleInstance, NobodyAnswersWhenNoInstanceRuns)
{
    TSingleInstance alone(QStringLiteral("Horalog2EXE"), TestSupport::NewTempDir());
    EXPECT_FALSE(alone.SendRaise(2000));
}

TEST(LockFileState, TellsTakenFromFreeWithoutTakingTheLock)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = QDir(folder).filePath(QStringLiteral("HLService.lock"));
    EXPECT_FALSE(HLLockFile::IsHeld(file)); // no file

    // The test's own id is that of a live process.
    writeLock(file, QCoreApplication::applicationPid(), QSysInfo::machineHostName());
    EXPECT_TRUE(HLLockFile::IsHeld(file));
    EXPECT_TRUE(QFile::exists(file)); // looking did not remove it

    writeLock(file, pidOfEndedProcess(), QSysInfo::machineHostName());
    EXPECT_FALSE(HLLockFile::IsHeld(file));

    // A process on another host cannot be checked from here: taken.
    writeLock(file, pidOfEndedProcess(), QStringLiteral("some-other-host"));
    EXPECT_TRUE(HLLockFile::IsHeld(file));

    // A file that is being written (no process id yet) counts as taken.
    QFile empty(file);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();
    EXPECT_TRUE(HLLockFile::IsHeld(file));

    // The real lock of a live process, as the single-instance class writes it.
    QFile::remove(file);
    TSingleInstance holder(QStringLiteral("HLService"), folder);
    ASSERT_TRUE(holder.TryAcquire());
    EXPECT_TRUE(HLLockFile::IsHeld(holder.LockFileName()));
    // Release must free the lock at once, while the holder object still exists.
    holder.Release();
    EXPECT_FALSE(HLLockFile::IsHeld(holder.LockFileName()));
}
