#include "platform/LockFileState.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace HLLockFile {

bool IsHeld(const QString &lockFileName)
{
    QFile f(lockFileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // QLockFile writes the process id, the application name and the host name, one a line.
    const QList<QByteArray> lines = f.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return true; // being written right now, or not ours to judge: treat as taken
    const QString host = QString::fromUtf8(lines.value(2).trimmed());
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return IsProcessAlive(pid);
}

qint64 HolderPid(const QString &lockFileName)
{
    QFile f(lockFileName);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = f.readLine(64).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool IsProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == EPERM; // alive, but owned by another user
    // A process that has ended but was not yet reaped still answers kill(); it holds nothing.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return false;
    }
    return true;
}

} // namespace HLLockFile
