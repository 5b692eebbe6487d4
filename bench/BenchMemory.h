#pragma once
// Peak memory of a piece of work, from the kernel's counts of this process: the resident size is
// brought down to what is in use (memory freed earlier goes back to the system), the peak is
// reset to it, and the peak after the work is compared with it.
#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace BenchMemory {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline qint64 StatusKb(const char *Field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(int(qstrlen(Field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Returns the resident size in KiB from which the next peak counts.
inline qint64 StartPeak()
{
    malloc_trim(0);
    const qint64 base = StatusKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return base;
}

// The peak in MiB above Base since StartPeak.
inline double PeakMb(qint64 Base) { return double(StatusKb("VmHWM:") - Base) / 1024.0; }

} // namespace BenchMemory
