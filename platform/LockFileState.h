#pragma once
// Looks at a lock file that another program holds with QLockFile, without taking it: taking it
// even for a moment could make that program fail to get its own lock.
#include <QString>

namespace HLLockFile {
// The lock that HLService holds in the database folder for its whole run. The main program
// waits for it before it opens a database that the service may still be swapping.
inline const QString ServiceLockFileName = QStringLiteral("HLService.lock");

// True while the file exists and names a live process (on another host: always true, as its
// process cannot be checked from here). A file of a process that is gone counts as free.
bool IsHeld(const QString &lockFileName);
// The process id written in the lock file; 0 when there is none or it cannot be read.
qint64 HolderPid(const QString &lockFileName);
// True while a process of that id runs on this host (a finished one that was not yet reaped
// does not count).
bool IsProcessAlive(qint64 pid);
}
