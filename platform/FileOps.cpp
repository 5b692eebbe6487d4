#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace HLFiles {

QString LastSystemErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool MoveNoReplace(const QString &From, const QString &To, QString *error)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    int rc = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                        RENAME_NOREPLACE));
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the atomic variant: look first, then move.
        if (QFile::exists(To) || QFileInfo(To).isSymLink()) {
            errno = EEXIST;
            rc = -1;
        } else {
            rc = std::rename(from.constData(), to.constData());
        }
    }
    if (rc != 0) {
        if (error)
            *error = LastSystemErrorText();
        return false;
    }
    return true;
}

QString FindFileIgnoringCase(const QString &Folder, const QString &Name)
{
    const QDir dir(Folder);
    if (dir.exists(Name))
        return dir.filePath(Name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        if (entry.compare(Name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

} // namespace HLFiles
