#pragma once
// Looks at a lock file that another program holds with QLockFile, without taking it: taking it
// even for a moment could make that program fail to get its own lock.
#include <QString>

namespace HLLockFile {
// True while the file exists and names a live process (on another host: always true, as its
// process cannot be checked from here). A file of a process that is gone counts as free.
bool IsHeld(const QString &lockFileName);
}
