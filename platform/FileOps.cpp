/*
 * Moves, links, copies and flushes files through direct system calls, because the callers need
 * guarantees about replacing and about what is on disk. Failures travel through errno: the helper
 * fail turns it into the optional error text, so no other call may disturb errno between the
 * failure and that point. CopyNoReplace builds on MoveNoReplace for its last step. A rename or
 * link does not flush the folder's list of names; SyncFolder does that separately.
 */
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace HLFiles {

// Call it directly after the failed operation, since a later library call may change errno.
QString LastSystemErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool MoveNoReplace(const QString &From, const QString &To, QString *error)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    int rc = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                        RENAME_NOREPLACE));
    // exists() follows links and reports a dangling one as missing, hence the extra isSymLink
    // test: rename would replace such a link.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the atomic variant: look first, then move.
        if (QFile::exists(To) || QFileInfo(To).isSymLink()) {
            // Gives the caller the same error text as the atomic variant.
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

namespace {

bool fail(QString *error)
{
    if (error)
        *error = LastSystemErrorText();
    return false;
}

bool syncPath(const QString &Path, int flags, QString *error)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return fail(error);
    const bool ok = ::fsync(fd) == 0;
    // close may overwrite errno, so the result of fsync is kept across it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok || fail(error);
}

// Writes all of the buffer, also when the system takes it in parts.
bool writeAll(int fd, const char *data, ssize_t size)
{
    // If 40000 of 65536 bytes are taken, the next round starts 40000 further on with 25536 left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            // A signal interrupted the call before anything was written; simply try again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool HardLink(const QString &From, const QString &To, QString *error, bool *LinkUnsupported)
{
    // Set first, so that the flag is also defined after a success.
    if (LinkUnsupported)
        *LinkUnsupported = false;
    if (::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    // FAT and some network or FUSE file systems know no hard links.
    if (LinkUnsupported)
        *LinkUnsupported = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK;
    return fail(error);
}

bool CopyNoReplace(const QString &From, const QString &To, QString *error)
{
    // Spares a useless copy; MoveNoReplace checks again at the end, as To may have appeared
    // meanwhile.
    if (QFileInfo::exists(To) || QFileInfo(To).isSymLink()) {
        errno = EEXIST;
        return fail(error);
    }
    // Beside To and thus in the same folder, which lets the final step be a rename.
    const QString work = To + QStringLiteral(".part");
    const QByteArray workName = QFile::encodeName(work);
    // A work file of an earlier copy that was cut short is ours to replace.
    ::unlink(workName.constData());
    const int in = ::open(QFile::encodeName(From).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error);
    struct stat st {};
    // The copy takes over the permission bits, less the process's umask; 0644 serves when they
    // cannot be read.
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
    const int out = ::open(workName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return fail(error);
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    // The content must reach the disk before the rename, or a power cut could leave the final name
    // on an incomplete file.
    if (ok)
        ok = ::fsync(out) == 0;
    int saved = errno;
    // Closing can report a late write error. It counts only if nothing failed earlier, so the
    // first cause is the one reported.
    if (::close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    ::close(in);
    errno = saved;
    // MoveNoReplace has already filled error, so only the work file is left to remove.
    if (ok && !MoveNoReplace(work, To, error)) {
        ::unlink(workName.constData());
        return false;
    }
    if (!ok) {
        // Read errno before unlink can change it.
        fail(error);
        ::unlink(workName.constData());
        return false;
    }
    return true;
}

bool MoveReplace(const QString &From, const QString &To, QString *error)
{
    if (std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    return fail(error);
}

bool SyncFile(const QString &FileName, QString *error) { return syncPath(FileName, O_RDONLY, error); }

// O_DIRECTORY makes the open fail if the path is not a folder.
bool SyncFolder(const QString &Folder, QString *error) { return syncPath(Folder, O_RDONLY | O_DIRECTORY, error); }

QString FindFileIgnoringCase(const QString &Folder, const QString &Name)
{
    const QDir dir(Folder);
    // An exact spelling wins over entries that differ only in case.
    if (dir.exists(Name))
        return dir.filePath(Name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        if (entry.compare(Name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

} // namespace HLFiles
